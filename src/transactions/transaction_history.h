#pragma once

#include "shared/app_state.h"
#include "shared/main_shell.h"
#include "ui/main_controls.h"

#include <QObject>

namespace Transactions {

// The current product's transaction chain in the transaction list, and the
// detail panel that shows the selected transaction.
class TransactionHistory : public QObject {
    Q_OBJECT
public:
    TransactionHistory(Ui::MainControls& controls, MKesLib::MainShell& shell,
                       MKesLib::AppState& state, QObject* parent = nullptr);

    void LoadTransactions();
    void ClearDetails();
    void ShowTransaction();

private:
    Ui::MainControls& m_controls;
    MKesLib::MainShell& m_shell;
    MKesLib::AppState& m_state;
};

} // namespace Transactions
