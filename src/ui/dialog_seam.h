#pragma once

#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

namespace Ui {

// Every modal dialog and message box of the program is opened through this
// seam, so that tests can script a user's answers and a run without a user
// (a screenshot) can answer them itself.
class DialogSeam {
public:
    virtual ~DialogSeam() = default;
    // Runs the dialog modally; answers QDialog::Accepted or QDialog::Rejected.
    virtual int Exec(QDialog& dialog) = 0;
    virtual QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon,
                                                const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons) = 0;

    // The common case: the stop icon and an OK button, titled by the action.
    void StopMessage(QWidget* parent, const QString& title, const QString& text) {
        Message(parent, QMessageBox::Critical, title, text, QMessageBox::Ok);
    }
};

// A person at the screen answers.
class InteractiveSeam : public DialogSeam {
public:
    int Exec(QDialog& dialog) override;
    QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon,
                                        const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons) override;
};

// Nobody is there: every dialog is cancelled and every message answered with
// its Cancel (or else OK, or else its first) button, each named on stderr.
class UnattendedSeam : public DialogSeam {
public:
    int Exec(QDialog& dialog) override;
    QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon,
                                        const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons) override;
};

} // namespace Ui
