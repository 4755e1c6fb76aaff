#pragma once

#include "shared/app_state.h"
#include "shared/window_status.h"

#include <QObject>
#include <string>

class QAction;
class QMenu;
class QWidget;

namespace Ui {
class DialogSeam;
}

namespace Transactions {

class TransactionHistory;

// The controls of the product's commands: the window their dialogs belong
// to, the Menu, and the two entries they add to it.
struct ProductCommandControls {
    QWidget* frmMain = nullptr;
    QMenu* mnuMenu = nullptr;
    QAction* mnuCheck = nullptr;
    QAction* mnuRepair = nullptr;
};

// The Menu's two commands on the current product, below the five of the
// window: "Check Product..." lists what the last load's check found, and
// "Repair Product" puts right what follows from the transactions (the
// engine's repair of that product) and loads the product again.
class ProductCommands : public QObject {
    Q_OBJECT
public:
    // Adds mnuCheck and mnuRepair to the end of the given window's mnuMenu.
    ProductCommands(QWidget* frmMain, QMenu* mnuMenu, MKesLib::WindowStatus& status,
                    MKesLib::AppState& state, Ui::DialogSeam& seam, TransactionHistory& history,
                    QObject* parent = nullptr);

    // Never throw: a failure is shown to the user.
    void CheckProduct();
    void RepairProduct();

    // Repair Product is offered only for a product whose check found
    // something, and never while busy or in edit mode.
    void UpdateEnabled();

    const ProductCommandControls& Controls() const { return m_controls; }

    // "Repaired BOLT-M10: 3 fields".
    static std::string RepairedStatusText(const std::string& stockCode, std::size_t fields);

    // The editor's edit mode, as it announces it: no command of these runs
    // on a transaction being edited.
    void SetEditing(bool editing) { m_editing = editing; }

private:
    void RunRepair();

    ProductCommandControls m_controls;
    MKesLib::WindowStatus& m_status;
    MKesLib::AppState& m_state;
    Ui::DialogSeam& m_seam;
    bool m_editing = false;
    TransactionHistory& m_history;
};

} // namespace Transactions
