#pragma once

#include "shared/app_state.h"
#include "shared/window_status.h"
#include "transactions/chain_filter.h"
#include "transactions/stock_card.h"

#include <QObject>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QWidget;

namespace Ui {
class DialogSeam;
class ReportListView;
} // namespace Ui

namespace Transactions {

class TransactionHistory;

// The controls of the chain's slices: the window their dialogs belong to,
// the Menu, the two lists (the product list only held while a card prints,
// and read for the product's description), the measuring label and the
// company's name for the card, and the three entries they add to the Menu.
struct FilterControls {
    QWidget* frmMain = nullptr;
    QMenu* mnuMenu = nullptr;
    Ui::ReportListView* lviMain = nullptr;
    Ui::ReportListView* lviTran = nullptr;
    QLabel* lblSize = nullptr;
    QLabel* lblCompany = nullptr;
    QAction* mnuFilter = nullptr;      // "Filter Transactions..."
    QAction* mnuClearFilter = nullptr; // "Clear Filter"
    QAction* mnuStockCard = nullptr;   // "Print Stock Card..."
};

// The Menu's slices of the current product's chain, below the product's
// check and repair: "Filter Transactions..." shows only the rows a filter
// keeps, under an opening balance, and the stock at a day's end; "Clear
// Filter" shows the whole chain again; "Print Stock Card..." prints the rows
// shown through the print dialog.
//
// The rows keep the balances of the whole chain. A filter lasts until it is
// cleared, another product is loaded or the company changes; a load of the
// same product (a repair, an undo) shows it again. While it is on, Edit is
// off: the edit of the last goods-in's cost price follows into Last CP only
// when the whole list is there to say which row that is.
class FilterCommands : public QObject {
    Q_OBJECT
public:
    // Adds mnuFilter, mnuClearFilter and mnuStockCard to the end of
    // controls.mnuMenu.
    FilterCommands(const FilterControls& controls, MKesLib::WindowStatus& status,
                   MKesLib::AppState& state, Ui::DialogSeam& seam, TransactionHistory& history,
                   QObject* parent = nullptr);

    // The Menu commands; never throw: a failure is shown to the user.
    void FilterTransactions();
    void ClearFilter();
    void PrintStockCard();

    // What the dialog's OK does: the rule goes on for the current product.
    void Apply(const FilterRule& rule);
    // A filter that hides rows is on.
    bool FilterOn() const { return m_shown && m_rule && m_rule->Restricts(); }
    // The rule in force (also one that only asks for the stock at a day).
    const std::optional<FilterRule>& Rule() const { return m_rule; }

    // The card of the rows the list shows now.
    StockCard CurrentCard() const;

    void UpdateEnabled();

    const FilterControls& Controls() const { return m_controls; }

    // The editor's edit mode, as it announces it: no command of these runs
    // on a transaction being edited.
    void SetEditing(bool editing) { m_editing = editing; }

signals:
    // Why Edit is not to be offered while the filter is on; empty once it
    // may be again.
    void EditLockChanged(const std::string& reason);

private:
    void OnLoaded();
    void Show();
    void ShowWholeChain();
    void Drop();
    void RechooseRow(std::int64_t storedRow);
    std::int64_t ChosenStoredRow() const;
    std::string ProductDescription() const;
    void RunPrint();
    void PauseForEvents();

    FilterControls m_controls;
    MKesLib::WindowStatus& m_status;
    MKesLib::AppState& m_state;
    Ui::DialogSeam& m_seam;
    bool m_editing = false;
    bool m_editLocked = false;
    TransactionHistory& m_history;

    std::optional<FilterRule> m_rule;
    std::string m_stockCode; // the product and company the rule was made for
    std::string m_dataPath;
    bool m_shown = false;
    std::optional<double> m_opening;
    std::chrono::steady_clock::time_point m_lastPause;
};

} // namespace Transactions
