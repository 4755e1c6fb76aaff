#pragma once

#include "editing/shown_transaction.h"
#include "integrity/company_records.h"
#include "integrity/product_check.h"
#include "sage/sage_session.h"
#include "shared/app_state.h"
#include "shared/window_status.h"
#include "transactions/tran_rows.h"
#include "ui/detail_panel.h"
#include "ui/press_choice.h"
#include "ui/widest_text.h"

#include <QObject>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QItemSelection;
class QLabel;
class QModelIndex;

namespace Ui {
class ReportListView;
}

namespace Transactions {

// The controls of the transaction history: the list of the chain, the
// detail panel whose boxes show the chosen row (the captions are not its
// business), and the window's hidden label that measures texts.
struct HistoryControls : Ui::DetailPanel {
    Ui::ReportListView* lviTran = nullptr; // the chain, a row per transaction
    QLabel* lblSize = nullptr;             // measures the cells for the columns' widths
};

// The current product's transaction chain in the transaction list, and the
// detail panel that shows the selected transaction.
//
// The selected row, CurrentTranRecord and the panel are kept in agreement:
// whatever selects a row (a click, the keyboard) chooses it the same way, and
// a user's attempt to leave the list without a selection is undone, because
// a save writes to CurrentTranRecord and compares with the selected row.
// Before it replaces what the panel shows it says so (PanelReplacing), so
// that an edit under way ends first; once the panel is full it says so too
// (TransactionShown), with the transaction it shows.
class TransactionHistory : public QObject {
    Q_OBJECT
public:
    TransactionHistory(const HistoryControls& controls, MKesLib::WindowStatus& status,
                       MKesLib::AppState& state, Sage::SageSession& session,
                       Sage::SageSession::Component component, QObject* parent = nullptr);

    // Shows the chain of this product from now on, and loads it. Never
    // throws, as LoadTransactions.
    void LoadProduct(const std::string& stockCode);
    // Loads the chain of the product shown again. Never throws: a failure is
    // shown to the user and the window is left usable, because every caller
    // is an event handler.
    void LoadTransactions();
    // After the company changed under the list (an undo): the product shown
    // is loaded again, when there is one.
    void ReloadProduct();
    void ClearDetails();
    void ShowTransaction();
    // After an edit ended (saved or cancelled): the selected row again, and
    // the list takes the focus back from the boxes.
    void ShowAgain();
    // No product is chosen any more (the product list is loading afresh):
    // the list, the chosen transaction and the panel are emptied.
    void Clear();

    // The check of the product the last load read, made from what it read;
    // null when that load did not read the whole chain (or found no product).
    const Integrity::ProductCheck* LastCheck() const { return m_check ? &*m_check : nullptr; }

    // The chain the last load read, in chain order (the list's rows in the
    // order they were added), for the views that show slices of it.
    const std::vector<BalanceStep>& ChainSteps() const { return m_steps; }
    int QuantityPlaces() const { return m_quantityPlaces; }
    // True when the last load read the product's whole chain: no failure, no
    // broken link.
    bool ChainWhole() const { return m_chainWhole; }
    // The status text the last load ended with.
    const std::string& LoadedStatus() const { return m_loadedStatus; }
    // The cost price of the chain's last goods-in row as the list shows it
    // (zero when there is none): the Last CP box's tooltip.
    const std::string& LastInCostText() const { return m_lastInCostText; }

    // The product whose chain the list shows; empty while none is.
    const std::string& StockCode() const { return m_stockCode; }
    // The record the panel shows; empty when it shows no transaction.
    const std::string& CurrentTranRecord() const { return m_currentTranRecord; }
    // The row of the chain's last goods-in transaction, counted from 1 as the
    // load listed the rows; 0 when the chain has none.
    int LastInRowIndex() const { return m_lastInRowIndex; }

    // Chooses a row of the list as a click does (-1: none, and the panel
    // shows no transaction), for a view that has changed the rows shown.
    void ChooseShownRow(int row);

signals:
    // Every LoadTransactions ends with this, however it ended.
    void Loaded();
    // The panel is about to show something else (or nothing).
    void PanelReplacing();
    // The panel shows the selected row (or only the stock code), every box
    // filled.
    void TransactionShown(const Editing::ShownTransaction& shown);

private:
    void RunLoad();
    void FillLastCostBox();
    void StartCheck(int count);
    std::size_t FinishCheck(bool broken);
    void MarkFindings();
    void WalkChain(int count);
    void AddRow();
    QString StoredRowToolTip(std::uint32_t stored) const;
    void ShowProgress(int count);
    std::string FormattedNumber(std::string_view text, const char* placesField,
                                int* places = nullptr);
    void ApplyColumnWidths();
    void FinishBusy();
    void SelectFirstRow();
    void RecoverFromFailure(const std::string& reason);

    void OnCellsChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void ShowBalancesAgain();
    const std::unordered_map<std::string, std::size_t>& ChainIndex();

    void OnRowClicked(int row);
    void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void ChooseRow(int row);
    void SelectQuietly(int row);
    void ReportHandlerFailure(const std::string& reason);

    HistoryControls m_controls;
    MKesLib::WindowStatus& m_status;
    MKesLib::AppState& m_state;
    Sage::SageSession& m_session;
    Sage::SageSession::Component m_component;

    std::string m_stockCode;
    std::string m_currentTranRecord;
    int m_lastInRowIndex = 0;

    ColumnWidths m_widths;
    using Clock = std::chrono::steady_clock;
    Clock::time_point m_lastPause;
    std::optional<Ui::WidestText> m_cellWidths;
    // The fields that the boxes from Type to Sales Price show, by the box's
    // number (MKesLib::DetailBox), as the boxes' tags name them.
    std::array<std::string, MKesLib::kDetailBoxCount> m_columnFields;
    // Each of those fields' place among the transaction's fields (TranColumn).
    std::array<std::optional<int>, MKesLib::kDetailBoxCount> m_columnIndexes;
    int m_loaded = 0;
    // The chain as the balance reads it, in chain order, and where each
    // record stands in it, so that a save can have the balances worked out
    // again from the saved values.
    std::vector<BalanceStep> m_steps;
    // The record of each step; the index by record is made from it when a
    // save first asks, not for every row of every load.
    std::vector<std::string> m_chainRecords;
    std::vector<std::array<std::string, 2>> m_chainLinks; // each row's Previous and Next as read
    std::unordered_map<std::string, std::size_t> m_chainIndex;
    RunningBalance m_running;
    int m_quantityPlaces = 0;
    // STOCK_QTYDP and STOCK_UNITDP as decimal places, read at the first row
    // that shows them: no setup value changes during a load.
    std::optional<int> m_quantityPlacesRead;
    std::optional<int> m_unitPlacesRead;
    std::string m_belowZeroFrom; // the date of the first row below zero
    bool m_chainWhole = false;
    std::string m_loadedStatus;
    std::string m_lastInCostText;
    // The product's records as the load reads them, for the check.
    Integrity::CompanyRecords m_checkRecords;
    bool m_checking = false;
    std::optional<Integrity::ProductCheck> m_check;
    // A load lets window events run; one asked for meanwhile (another product
    // clicked) stops the running walk and starts once it has wound down.
    bool m_loading = false;
    bool m_loadAgain = false;

    // Selections the program makes itself are not a user's choice.
    bool m_selectingQuietly = false;
    // A mouse press that changed the selection has already chosen the row;
    // the click that follows must not choose it again.
    Ui::PressChoice* m_press = nullptr;
    // The row the panel shows, to restore when the user deselects it.
    int m_chosenRow = -1;
};

} // namespace Transactions
