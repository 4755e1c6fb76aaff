#pragma once

#include "ui/dialog_seam.h"

#include <QDialog>
#include <QString>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace TestSupport {

// Plays the user at the screen: each dialog that opens takes the next
// scripted answer (a function that may fill the dialog and returns Accepted
// or Rejected); with none left it is cancelled. Every message is recorded and
// answered with OK unless scripted otherwise.
class ScriptedSeam : public Ui::DialogSeam {
public:
    struct ShownMessage {
        QMessageBox::Icon Icon;
        QString Title;
        QString Text;
    };

    void AnswerNextDialog(std::function<int(QDialog&)> answer) {
        m_dialogs.push_back(std::move(answer));
    }
    void AnswerNextMessage(QMessageBox::StandardButton answer) {
        m_messageAnswers.push_back(answer);
    }

    int Exec(QDialog& dialog) override {
        m_dialogNames.push_back(dialog.objectName());
        if (m_dialogs.empty())
            return QDialog::Rejected;
        auto answer = std::move(m_dialogs.front());
        m_dialogs.pop_front();
        return answer(dialog);
    }

    QMessageBox::StandardButton Message(QWidget*, QMessageBox::Icon icon, const QString& title,
                                        const QString& text,
                                        QMessageBox::StandardButtons) override {
        m_messages.push_back({icon, title, text});
        if (m_messageAnswers.empty())
            return QMessageBox::Ok;
        auto answer = m_messageAnswers.front();
        m_messageAnswers.pop_front();
        return answer;
    }

    const std::vector<QString>& DialogsShown() const { return m_dialogNames; }
    const std::vector<ShownMessage>& Messages() const { return m_messages; }
    std::size_t ScriptedDialogsLeft() const { return m_dialogs.size(); }

private:
    std::deque<std::function<int(QDialog&)>> m_dialogs;
    std::deque<QMessageBox::StandardButton> m_messageAnswers;
    std::vector<QString> m_dialogNames;
    std::vector<ShownMessage> m_messages;
};

} // namespace TestSupport
