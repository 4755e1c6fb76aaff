#include "editing/transaction_editor.h"

#include "shared/text_rules.h"
#include "ui/look.h"
#include "ui/report_list.h"

#include <QLineEdit>
#include <QPushButton>

namespace Editing {

TransactionEditor::TransactionEditor(Ui::MainControls& controls, MKesLib::MainShell& shell,
                                     MKesLib::AppState& state, QObject* parent)
    : QObject(parent), m_controls(controls), m_shell(shell), m_state(state) {}

void TransactionEditor::BeginEdit() {}

void TransactionEditor::EndEdit() {
    auto& c = m_controls;
    for (std::size_t k = 1; k <= 9; ++k) {
        c.txtBox[k]->setReadOnly(true);
        Ui::SetBackground(c.txtBox[k], Ui::Background(c.txtBox[0]));
        c.txtBox[k]->setFocusPolicy(Qt::ClickFocus);
    }
    c.cmdMenu->setEnabled(true);
    c.cmdFind->setEnabled(!MKesLib::TrimSpaces(c.txtFind->text().toStdString()).empty());
    c.cmdEdit->setText(QStringLiteral("Edit"));
    c.cmdExit->setText(QStringLiteral("Exit"));
    for (QWidget* list : {static_cast<QWidget*>(c.lviMain), static_cast<QWidget*>(c.lviTran)}) {
        list->setEnabled(true);
        Ui::SetBackground(list, c.frmMain->palette().color(QPalette::Base));
    }
}

void TransactionEditor::SaveTransaction() {}

std::string TransactionEditor::GetSageFinYear(const std::string& /*dataPath*/) { return {}; }

} // namespace Editing
