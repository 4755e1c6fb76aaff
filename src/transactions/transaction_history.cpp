#include "transactions/transaction_history.h"

#include "ui/look.h"

#include <QLineEdit>

namespace Transactions {

TransactionHistory::TransactionHistory(Ui::MainControls& controls, MKesLib::MainShell& shell,
                                       MKesLib::AppState& state, QObject* parent)
    : QObject(parent), m_controls(controls), m_shell(shell), m_state(state) {}

void TransactionHistory::LoadTransactions() {}

void TransactionHistory::ClearDetails() {
    for (std::size_t k = 0; k <= 8; ++k) {
        m_controls.txtBox[k]->setText({});
        Ui::SetTextColour(m_controls.txtBox[k], Ui::kBlack);
    }
}

void TransactionHistory::ShowTransaction() {}

} // namespace Transactions
