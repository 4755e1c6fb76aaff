/*
 * Loads one product's stock transactions from the Sage component into the transaction list, keeps
 * the detail boxes showing the chosen row, and keeps the Balance column in step with edited cells.
 * LoadTransactions guards against re-entry and runs RunLoad, which resets every per-load member,
 * walks the chain through WalkChain and AddRow, checks the stored rows for disagreements, sizes
 * the columns, writes the status and shows the first row. m_chainRecords, m_chainLinks and m_steps
 * grow together, one entry per chain row, and ChainIndex maps a record number back to that
 * position for tooltips and balance recalculation. A click, a selection change or ChooseShownRow
 * ends in ShowTransaction, which fills the boxes and emits TransactionShown.
 */
#include "transactions/transaction_history.h"

#include "sage/field_values.h"
#include "sage/sage_session.h"
#include "sage/stock_data.h"
#include "sage/store_fields.h"
#include "shared/text_rules.h"
#include "shared/tran_types.h"
#include "ui/look.h"
#include "ui/qt_text.h"
#include "ui/report_list.h"
#include "ui/shown_text.h"
#include "ui/text_measure.h"
#include "ui/twips.h"

#include <QApplication>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QStyle>
#include <algorithm>
#include <stdexcept>

namespace Transactions {
namespace {

constexpr const char* kLoadFailedTitle = "Loading Transactions Failed";
constexpr const char* kShowFailedTitle = "Showing Transaction Failed";
constexpr auto kPauseInterval = std::chrono::milliseconds(50);

using MKesLib::DetailBox;
using Ui::Q;

} // namespace

// Wires the list's clicks, selection changes and cell changes to this object; the tooltip source
// captures this, so the model calls StoredRowToolTip with a row's stored index.
TransactionHistory::TransactionHistory(const HistoryControls& controls,
                                       MKesLib::WindowStatus& status, MKesLib::AppState& state,
                                       Sage::SageSession& session,
                                       Sage::SageSession::Component component, QObject* parent)
    : QObject(parent), m_controls(controls), m_status(status), m_state(state), m_session(session),
      m_component(std::move(component)) {
    Ui::ReportListView* list = m_controls.lviTran;
    connect(list, &Ui::ReportListView::RowClicked, this, &TransactionHistory::OnRowClicked);
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TransactionHistory::OnSelectionChanged);
    m_press = new Ui::PressChoice(*list);
    list->Model()->SetNoteIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning));
    connect(list->Model(), &QAbstractItemModel::dataChanged, this,
            &TransactionHistory::OnCellsChanged);
    list->Model()->SetToolTipSource(
        [this](std::uint32_t stored) { return StoredRowToolTip(stored); });
}

// The position in the text is 1-based: stored index 2 gives "Tran: 3 ...". An index past either
// vector gets an empty tooltip.
QString TransactionHistory::StoredRowToolTip(std::uint32_t stored) const {
    // The chain's rows are stored first and in chain order, so a row's
    // place in the store is its place in the chain.
    if (stored >= m_chainRecords.size() || stored >= m_chainLinks.size())
        return {};
    const auto& [previous, next] = m_chainLinks[stored];
    return Q(RowToolTip(static_cast<int>(stored) + 1, m_chainRecords[stored], previous, next));
}

void TransactionHistory::LoadProduct(const std::string& stockCode) {
    m_stockCode = stockCode;
    LoadTransactions();
}

// Does nothing when no product has been loaded or after Clear emptied the stock code.
void TransactionHistory::ReloadProduct() {
    if (!m_stockCode.empty())
        LoadTransactions();
}

// A call made while a load runs, such as one from events handled during its pauses, only sets
// m_loadAgain; the running walk sees it and returns early, and the loop starts RunLoad again with
// whatever m_stockCode holds by then. A failure ends only that pass, and Loaded is emitted once,
// after the last pass.
void TransactionHistory::LoadTransactions() {
    if (m_loading) {
        m_loadAgain = true;
        return;
    }
    m_loading = true;
    do {
        m_loadAgain = false;
        try {
            RunLoad();
        } catch (const std::exception& error) {
            RecoverFromFailure(error.what());
        } catch (...) {
            RecoverFromFailure("An unexpected error stopped the load.");
        }
    } while (m_loadAgain);
    m_loading = false;
    emit Loaded();
}

// Every per-load member is reset before anything is read, so a load after a failure or an
// abandoned pass starts from nothing.
void TransactionHistory::RunLoad() {
    const HistoryControls& c = m_controls;
    Ui::ReportListView* list = c.lviTran;
    m_loaded = 0;

    m_status.SetBusy(true);
    m_status.SetHourglass(true);
    m_status.SetProgressValue(0);
    m_status.SetStatusText("Loading Transactions");

    m_lastInRowIndex = 0;
    m_currentTranRecord.clear();
    m_widths.Reset();
    m_steps.clear();
    m_chainRecords.clear();
    m_chainLinks.clear();
    m_chainIndex.clear();
    m_quantityPlacesRead.reset();
    m_unitPlacesRead.reset();
    m_running = RunningBalance();
    m_belowZeroFrom.clear();
    m_check.reset();
    m_checking = false;
    m_chainWhole = false;
    m_loadedStatus.clear();

    list->hide();
    {
        // Quiet while rows are cleared, so the selection change this causes does not reach
        // ChooseRow for a row that is going away.
        const QScopedValueRollback quiet(m_selectingQuietly, true);
        list->ClearRows();
        m_chosenRow = -1;
    }
    list->show();

    emit PanelReplacing();
    ClearDetails();
    // Pending events handled here may call LoadTransactions, which only sets m_loadAgain; the scan
    // below is then skipped.
    m_status.ProcessPendingEvents();

    // With no product the component is not touched, and the status names no stock code.
    if (m_stockCode.empty()) {
        m_loadedStatus = "Loaded 0 Transactions";
        m_status.SetStatusText(m_loadedStatus);
        m_status.SetHourglass(false);
        m_status.SetBusy(false);
        list->setFocusPolicy(Qt::ClickFocus);
        return;
    }

    if (!m_state.Connected)
        m_session.SageLogin();
    Sage::StockData* component = m_component();
    bool broken = false;
    std::size_t findings = 0;
    // The connection is tested again after the login attempt. A missing component or a product
    // that cannot be found skips the walk and leaves a loaded count of 0 for the status below.
    if (m_state.Connected && component && component->FindProduct(m_stockCode)) {
        FillLastCostBox();
        const int count = TranCountFromText(component->GetTranCount());
        // The check starts before the walk so that AddRow can add each stored row as it reads it.
        StartCheck(count);
        if (count > 0)
            m_status.SetProgressMaximum(count);
        list->hide();
        m_status.SetStatusText(LoadingStatusText(0, count));
        m_status.Repaint();
        m_lastPause = Clock::now();
        m_cellWidths.emplace(c.lblSize, kTranColumns, kMinimumColumnTwips);
        // Edit mode, the only one to change these tags, is off during a load,
        // so they are read once rather than for every cell.
        for (std::size_t k = 2; k <= 8; ++k) {
            m_columnFields[k] = Ui::Tag(c.Box(MKesLib::BoxOfNumber(k))).toStdString();
            // An index from Find lets AddRow take the field by position from the component's
            // current row; without one the field is asked for by name.
            m_columnIndexes[k] = Sage::TransactionFields().Find(m_columnFields[k]);
        }
        if (!m_loadAgain && component->StartTranScan(true)) {
            // The rows reach the list in one step when the walk ends: the list
            // is hidden meanwhile, and a view told of every row would lay out
            // all rows again at every pause. No room is reserved from the
            // count, which a damaged product could make absurd.
            list->Model()->BeginAppend();
            WalkChain(count);
            ShowProgress(count);
            list->Model()->EndAppend();
        }
        // A reload asked for during the walk abandons this pass before the check and the status;
        // the loop in LoadTransactions then runs RunLoad again, which clears what was read.
        if (m_loadAgain) {
            list->show();
            FinishBusy();
            return;
        }
        broken = component->ChainBroken();
        findings = FinishCheck(broken);
        m_chainWhole = !broken;
        Ui::SetBaseToolTip(c.Box(DetailBox::LastCost), Q(m_lastInCostText));
        list->show();
    }

    // Runs also when no chain was walked, so the columns still get at least their minimum widths,
    // and after MarkFindings so its widening of the date column is applied.
    ApplyColumnWidths();
    m_status.ArrangeControls();
    std::string status;
    if (broken) {
        const int rows = list->RowCount();
        // The broken-chain text names the last row's tag, the record number of the last link that
        // could be followed; with no rows it says the chain broke at its first record.
        const QString last = rows > 0 ? list->Model()->RowTag(rows - 1) : QString();
        status = BrokenChainStatusText(m_loaded, m_stockCode, last.toStdString());
    } else {
        status = LoadedStatusText(m_loaded, m_stockCode);
    }
    // The below-zero ending comes before the disagreement count when both apply.
    if (!m_belowZeroFrom.empty())
        status += BelowZeroStatusSuffix(m_belowZeroFrom);
    if (findings > 0)
        status += DisagreementStatusSuffix(findings);
    m_loadedStatus = status;
    m_status.SetStatusText(status);
    FinishBusy();
    list->setFocusPolicy(m_loaded > 0 ? Qt::StrongFocus : Qt::ClickFocus);
    if (m_loaded > 0) {
        SelectFirstRow();
        ShowTransaction();
    }
}

// The box shows the product's last purchase price at the unit decimals. m_lastInCostText starts as
// zero at those decimals; AddRow overwrites it with each incoming row's cost text, so after the
// walk it holds the last incoming row's, which RunLoad sets as the box's tooltip.
void TransactionHistory::FillLastCostBox() {
    Sage::StockData& component = *m_component();
    const std::string price = component.GetProductField("LAST_PURCHASE_PRICE");
    const int places = MKesLib::DecimalPlaces(component.GetSetupField("STOCK_UNITDP"));
    QLineEdit* box = m_controls.Box(DetailBox::LastCost);
    // Edit mode compares the box with its tag to see whether the user changed it.
    Ui::SetTag(box, Q(MKesLib::FormatFixed(MKesLib::TextToNumber(price), places,
                                           m_state.DecimalSeparator)));
    Ui::ShowStoredValue(box, Ui::Tag(box));
    m_lastInCostText = MKesLib::ZeroPattern(
        MKesLib::DecimalPlaces(component.GetSetupField("STOCK_UNITDP")), m_state.DecimalSeparator);
}

// m_checking, cleared by RunLoad, becomes true only when the stored product row yields exactly one
// product; otherwise the walk feeds no records to the check.
void TransactionHistory::StartCheck(int count) {
    Sage::StockData& component = *m_component();
    m_checkRecords = Integrity::CompanyRecords();
    m_checkRecords.ReferenceLength = MKesLib::ReferenceLength(m_state.SageVersion);
    // A component that cannot give the values as stored gives no check.
    const Sage::StoredRow product = component.StoredProductRow();
    if (product.empty())
        return;
    // A setup value missing is a financial year the check cannot read, and
    // says so; it does not stop the load.
    for (auto [name, text] : {std::pair{"FINANCIAL_YEAR", &m_checkRecords.FinancialYearText},
                              std::pair{"START_MONTH", &m_checkRecords.StartMonthText}}) {
        try {
            *text = component.GetSetupField(name);
        } catch (const Sage::ComponentError&) {
            text->clear();
        }
    }
    Integrity::AddStoredProduct(m_checkRecords, product);
    m_checking = m_checkRecords.Products.size() == 1;
    // Room for the chain at once, but not for whatever a damaged count says.
    constexpr int kMostReserved = 1 << 20;
    // For a count above 1 << 20, only 1,048,576 entries are reserved.
    if (count > 0)
        m_checkRecords.Transactions.reserve(
            static_cast<std::size_t>(std::min(count, kMostReserved)));
}

// The records gathered during the walk are completed with the transaction that owns the broken
// link, if any, and with rows the walk did not reach, then checked. m_checkRecords is then
// replaced by an empty set, so the gathered rows are not kept. Answers the number of problems, or
// 0 when no check ran.
std::size_t TransactionHistory::FinishCheck(bool broken) {
    if (!m_checking)
        return 0;
    m_checking = false;
    Sage::StockData& component = *m_component();
    if (broken) {
        const Sage::StoredRow owner = component.StoredBreakRow();
        if (!owner.empty() && Integrity::AddStoredTransaction(m_checkRecords, owner)) {
            // Only to name the product the link leads to; it is not checked.
            m_checkRecords.Products.emplace_back().Code = m_checkRecords.Transactions.back().Code;
        }
    }
    for (const Sage::StoredRow& row : component.StoredRowsOutsideWalk())
        Integrity::AddStoredTransaction(m_checkRecords, row);
    Integrity::PutInRecordOrder(m_checkRecords);
    m_check = Integrity::CheckProduct(m_checkRecords);
    m_checkRecords = Integrity::CompanyRecords();
    MarkFindings();
    return m_check->Problems.size();
}

// Each problem lists the record numbers it concerns. These become a map from record number to
// problem indexes, and every row whose tag holds one of those numbers gets a note on its date
// cell: its own tooltip, then each problem on a line of its own. A row named by two problems gets
// both lines.
void TransactionHistory::MarkFindings() {
    if (!m_check || m_check->Agrees())
        return;
    Ui::ReportListModel& model = *m_controls.lviTran->Model();
    std::unordered_map<long long, std::vector<std::size_t>> byRecord;
    for (std::size_t i = 0; i < m_check->Problems.size(); ++i)
        for (const long long record : m_check->ProblemRecords[i])
            byRecord[record].push_back(i);
    if (byRecord.empty())
        return;
    bool marked = false;
    for (int row = 0; row < model.RowCount(); ++row) {
        const auto found = byRecord.find(model.RowTag(row).toLongLong());
        if (found == byRecord.end())
            continue;
        // The row's own tooltip first, so the mark hides nothing of it.
        QString note = model.RowToolTip(row);
        for (const std::size_t i : found->second)
            note += QStringLiteral("\n") + Q(m_check->Problems[i]);
        model.SetCellNote(row, 0, note);
        marked = true;
    }
    // The mark stands beside the date, which must still show whole.
    if (marked) {
        const Ui::ReportListView* list = m_controls.lviTran;
        // With a 16-pixel icon and a 2-pixel focus margin this is 16 + 4 + 4 = 24 pixels, added in
        // twips to the date column's widest text.
        const int iconPixels =
            list->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, list) +
            list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) * 2 + 4;
        m_widths.Measure(0, m_widths.Widest(0) + static_cast<int>(Ui::ToTwips(iconPixels)));
    }
}

void TransactionHistory::WalkChain(int count) {
    Sage::StockData& component = *m_component();
    while (component.NextTran()) {
        AddRow();
        // A pause every 10th row, but a repaint of the whole window costs
        // more than reading hundreds of rows: on a long chain the window
        // shows progress and answers events some 20 times a second instead.
        if (m_loaded % 10 == 0 && Clock::now() - m_lastPause >= kPauseInterval) {
            ShowProgress(count);
            m_status.SetStatusText(LoadingStatusText(m_loaded, count));
            m_status.Repaint();
            m_lastPause = Clock::now();
            // Events handled during the repaint may have asked for a new load; the walk then stops
            // here, and RunLoad abandons the pass.
            if (m_loadAgain)
                return;
        }
    }
}

void TransactionHistory::ShowProgress(int count) {
    // The bar repaints itself on every visible step, so it is moved where the
    // window shows it, not for every row; it never passes the count.
    if (count > 0)
        m_status.SetProgressValue(std::min(m_loaded, count));
}

// m_loaded counts this row before any field is read, so a row whose TYPE fails below is counted in
// m_loaded but never appended; this is why RecoverFromFailure reports the list's row count.
void TransactionHistory::AddRow() {
    Sage::StockData& component = *m_component();
    ++m_loaded;

    // The row's fields are read where the component keeps them when it hands
    // them out at once, else asked for one by one.
    const std::vector<std::string>* current = component.CurrentTranFields();
    // A field vector of the wrong size is not used by position; every field is then asked for by
    // name.
    if (current && current->size() != static_cast<std::size_t>(Sage::TransactionFields().Size()))
        current = nullptr;
    // Thirteen slots cover the most names one row can ask for: date, record, previous, next and
    // the seven boxes 2 to 8. The array never grows, so the views returned into it stay valid for
    // the whole row.
    std::array<std::string, 4 + kTranColumns> asked;
    std::size_t nextAsked = 0;
    const auto field = [&](std::optional<int> column, const std::string& name) -> std::string_view {
        if (current && column)
            return (*current)[static_cast<std::size_t>(*column)];
        std::string& text = asked[nextAsked++];
        text = component.GetTranField(name);
        return text;
    };
    namespace TranColumn = Sage::TranColumn;
    std::array<std::string_view, kTranColumns> cells;
    std::array<std::string, kTranColumns> made; // the texts a row shows other than as read
    cells[0] = field(TranColumn::Date, "DATE");
    const std::string_view record = field(TranColumn::RecordNumber, "RECORD_NUMBER");
    const std::string_view previous = field(TranColumn::PrevItem, "PREV_ITEM");
    const std::string_view next = field(TranColumn::NextItem, "NEXT_ITEM");
    BalanceStep step;
    const Integrity::TranRecord* stored =
        m_checking ? Integrity::AddStoredTransaction(m_checkRecords, component.StoredTranRow())
                   : nullptr;
    // Boxes 2 to 8 feed list columns; ListColumn gives each box's column, so cells is filled by
    // column rather than by k.
    for (std::size_t k = 2; k <= 8; ++k) {
        const DetailBox box = MKesLib::BoxOfNumber(k);
        const std::string_view text = field(m_columnIndexes[k], m_columnFields[k]);
        const auto column = static_cast<std::size_t>(MKesLib::ListColumn(box));
        std::string& shown = made[column];
        if (box == DetailBox::Type) {
            step.Type = WholeNumber(text);
            auto type = TypeColumnText(text);
            // A TYPE that is not a whole number stops the whole load: the exception reaches
            // LoadTransactions, and the rows already appended stay in the list.
            if (!type)
                throw std::runtime_error(std::string("Transaction ")
                                             .append(record)
                                             .append(" has the type \"")
                                             .append(text)
                                             .append("\", which is not a whole number."));
            shown = std::move(*type);
        } else if (box == DetailBox::Quantity) {
            step.Quantity = Sage::ParseStrictNumber(MKesLib::TrimSpaces(text));
            // Only the quantity passes m_quantityPlaces, which the Balance text below uses, so
            // balances show at the quantity's decimals.
            shown = FormattedNumber(text, "STOCK_QTYDP", &m_quantityPlaces);
        } else if (box == DetailBox::QtyUsed) {
            shown = FormattedNumber(text, "STOCK_QTYDP");
        } else if (box == DetailBox::CostPrice || box == DetailBox::SalesPrice) {
            shown = FormattedNumber(text, "STOCK_UNITDP");
        } else {
            // Other boxes show the field as read, with the view pointing straight into the
            // component's vector or the asked array.
            cells[column] = text;
            continue;
        }
        cells[column] = shown;
    }
    // A quantity or type its field cannot hold reads as 0 in the texts; the
    // balance from that row on is unknown instead.
    if (stored && stored->Odd(Sage::TranColumn::Type))
        step.Type.reset();
    if (stored && stored->Odd(Sage::TranColumn::Quantity))
        step.Quantity.reset();
    const std::optional<double> balance = m_running.Add(step);
    made[kBalanceColumn] = BalanceText(balance, m_quantityPlaces, m_state.DecimalSeparator);
    cells[kBalanceColumn] = made[kBalanceColumn];
    // m_belowZeroFrom keeps only the date of the first row below zero; later rows leave it
    // unchanged.
    const bool belowZero = balance && BelowZero(*balance);
    if (belowZero && m_belowZeroFrom.empty())
        m_belowZeroFrom = cells[0];
    for (int column = 0; column < kTranColumns; ++column) {
        m_cellWidths->AddUtf8(column, cells[static_cast<std::size_t>(column)]);
        m_widths.Measure(column, m_cellWidths->Twips(column));
    }

    // cells[1] is the type column's shown text, so the incoming test sees a type text such as "GI"
    // rather than a number. The cost text and the row's 1-based position are kept for the Last CP
    // tooltip and TransactionShown.
    if (IsIncomingType(cells[1])) {
        m_lastInCostText = cells[6];
        m_lastInRowIndex = m_loaded;
    }
    // The row's tooltip is made from these when it is asked for.
    m_chainRecords.emplace_back(record);
    // These vectors stay parallel: entry i of each belongs to chain row i, which StoredRowToolTip
    // and ChainIndex rely on.
    m_chainLinks.push_back({std::string(previous), std::string(next)});
    m_steps.push_back(step);
    // The record number becomes the row's tag, the key that MarkFindings, ChainIndex lookups and
    // the broken-chain status read back.
    m_controls.lviTran->Model()->AppendRowUtf8(
        {cells[0], cells[1], cells[2], cells[3], cells[4], cells[5], cells[6], cells[7], cells[8]},
        {}, record);
    if (belowZero)
        m_controls.lviTran->Model()->SetAppendedCellColour(kBalanceColumn, Ui::kBelowZero);
}

// Each decimals setting is read from the component once per load and then cached; RunLoad resets
// both caches. Any field name other than STOCK_QTYDP uses the unit cache.
std::string TransactionHistory::FormattedNumber(std::string_view text, const char* placesField,
                                                int* placesRead) {
    std::optional<int>& read =
        std::string_view(placesField) == "STOCK_QTYDP" ? m_quantityPlacesRead : m_unitPlacesRead;
    if (!read)
        read = MKesLib::DecimalPlaces(m_component()->GetSetupField(placesField));
    const int places = *read;
    if (placesRead)
        *placesRead = places;
    return NumberColumnText(text, places, m_state.DecimalSeparator);
}

// FinalWidth adds 180 twips to the widest measured text, so a column whose texts all measured
// below 540 gets 720.
void TransactionHistory::ApplyColumnWidths() {
    for (int column = 0; column < kTranColumns; ++column)
        m_controls.lviTran->SetColumnWidthTwips(column, m_widths.FinalWidth(column));
}

void TransactionHistory::FinishBusy() {
    m_status.SetProgressValue(0);
    m_status.SetHourglass(false);
    m_status.SetBusy(false);
}

// The selection is made quietly so OnSelectionChanged does not choose the row a second time; the
// caller then shows it.
void TransactionHistory::SelectFirstRow() {
    Ui::ReportListView* list = m_controls.lviTran;
    SelectQuietly(0);
    list->ScrollToRow(0);
    m_chosenRow = 0;
    m_currentTranRecord = list->Model()->RowTag(0).toStdString();
}

void TransactionHistory::RecoverFromFailure(const std::string& reason) {
    Ui::ReportListView* list = m_controls.lviTran;
    // The append the walk may have left open is closed before the rows are counted.
    list->Model()->EndAppend();
    const int rows = list->RowCount();
    // The rows read before the failure stay, with the panel showing the first
    // of them, so the list, the panel and CurrentTranRecord still agree.
    try {
        list->show();
        ApplyColumnWidths();
        m_status.ArrangeControls();
        m_chainWhole = false;
        m_loadedStatus = FailedLoadStatusText(rows, m_stockCode);
        m_status.SetStatusText(m_loadedStatus);
        FinishBusy();
        list->setFocusPolicy(rows > 0 ? Qt::StrongFocus : Qt::ClickFocus);
        if (rows > 0) {
            SelectFirstRow();
            ShowTransaction();
        }
    } catch (...) {
        // If restoring the window throws, only the list and the busy state are restored; the
        // failure message is shown either way.
        list->show();
        m_status.SetHourglass(false);
        m_status.SetBusy(false);
    }
    m_status.ShowStopMessage(kLoadFailedTitle, reason);
}

void TransactionHistory::OnCellsChanged(const QModelIndex& topLeft,
                                        const QModelIndex& bottomRight) {
    // A save shows its values in the Type and Qty cells; the balances follow.
    // The Balance cells this writes are no reason to look again.
    constexpr int kTypeColumn = 1;
    constexpr int kQuantityColumn = 4;
    // A range counts when it overlaps columns 1 to 4 at all: a change to columns 0 to 2 counts, a
    // change to column 8 alone does not.
    if (m_loading || topLeft.column() > kQuantityColumn || bottomRight.column() < kTypeColumn)
        return;
    const Ui::ReportListModel& model = *m_controls.lviTran->Model();
    const auto& chainIndex = ChainIndex();
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const auto found = chainIndex.find(model.RowTag(row).toStdString());
        if (found == chainIndex.end())
            continue;
        BalanceStep& step = m_steps[found->second];
        const std::string type = model.CellText(row, kTypeColumn).toStdString();
        const auto typeNumber = MKesLib::TranTypeNumber(type);
        // A type text such as "GI" is turned back into its number; otherwise the text is read as a
        // whole number. If neither works, the type is unknown and so is every balance from that
        // row on.
        step.Type = typeNumber ? std::optional<long long>(*typeNumber) : WholeNumber(type);
        // A saved quantity is shown as it was typed, which the company only
        // takes with "." as the decimal point; a listed one in the user's form.
        std::string quantity =
            MKesLib::TrimSpaces(model.CellText(row, kQuantityColumn).toStdString());
        // With ',' as the separator, "12,5" fails the strict parse, becomes "12.5" and reads as
        // 12.5.
        auto number = Sage::ParseStrictNumber(quantity);
        if (!number) {
            std::replace(quantity.begin(), quantity.end(), m_state.DecimalSeparator, '.');
            number = Sage::ParseStrictNumber(quantity);
        }
        step.Quantity = number;
    }
    // Every balance is summed again from the first step, since one changed row changes every
    // balance after it.
    ShowBalancesAgain();
}

void TransactionHistory::ShowBalancesAgain() {
    Ui::ReportListModel& model = *m_controls.lviTran->Model();
    // Summed from an opening of 0, as during the load.
    const auto balances = RunningBalances(m_steps);
    m_belowZeroFrom.clear();
    const auto& chainIndex = ChainIndex();
    for (int row = 0; row < model.RowCount(); ++row) {
        const auto found = chainIndex.find(model.RowTag(row).toStdString());
        if (found == chainIndex.end())
            continue;
        const std::optional<double>& balance = balances[found->second];
        const QString text = Q(BalanceText(balance, m_quantityPlaces, m_state.DecimalSeparator));
        // Only changed cells are written, so dataChanged signals go out only for rows whose
        // balance text or colour changed.
        if (model.CellView(row, kBalanceColumn) != text)
            model.SetCellText(row, kBalanceColumn, text);
        const bool belowZero = balance && BelowZero(*balance);
        if (belowZero != (model.CellColour(row, kBalanceColumn) == Ui::kBelowZero))
            model.SetCellColour(row, kBalanceColumn, belowZero ? Ui::kBelowZero : QColor());
    }
}

// Built on first use after a load, while m_chainIndex is still empty; RunLoad clears it. A record
// number seen twice maps to its first position, because emplace keeps the entry already there.
const std::unordered_map<std::string, std::size_t>& TransactionHistory::ChainIndex() {
    if (m_chainIndex.empty())
        for (std::size_t step = 0; step < m_chainRecords.size(); ++step)
            m_chainIndex.emplace(m_chainRecords[step], step);
    return m_chainIndex;
}

void TransactionHistory::ClearDetails() {
    // Last CP belongs to the product, not to the transaction.
    for (std::size_t k = 0; k < MKesLib::kDetailBoxCount; ++k) {
        const DetailBox cleared = MKesLib::BoxOfNumber(k);
        if (cleared == DetailBox::LastCost)
            continue;
        m_controls.Box(cleared)->setText({});
        Ui::SetTextColour(m_controls.Box(cleared), Ui::kBlack);
    }
}

// PanelReplacing goes out before the boxes change. With no row selected only the stock code box is
// filled, and TransactionShown carries the current record, which is empty after ChooseShownRow
// clears the choice.
void TransactionHistory::ShowTransaction() {
    emit PanelReplacing();
    ClearDetails();
    const Ui::ReportListView* list = m_controls.lviTran;
    const int row = list->SelectedRow();
    Ui::ShowStoredValue(m_controls.Box(DetailBox::StockCode), Q(m_stockCode));
    if (row >= 0)
        for (const DetailBox field : MKesLib::kTransactionBoxes)
            Ui::ShowStoredValue(m_controls.Box(field),
                                list->Model()->CellView(row, MKesLib::ListColumn(field)));
    emit TransactionShown({m_stockCode, m_currentTranRecord, m_lastInRowIndex});
}

// A failure is shown as a message instead of escaping the slot.
void TransactionHistory::ShowAgain() {
    try {
        ShowTransaction();
        m_controls.lviTran->setFocus();
    } catch (const std::exception& error) {
        ReportHandlerFailure(error.what());
    } catch (...) {
        ReportHandlerFailure("An unexpected error stopped showing the transaction.");
    }
}

// Emptying m_stockCode makes a later ReloadProduct do nothing.
void TransactionHistory::Clear() {
    Ui::ReportListView* list = m_controls.lviTran;
    m_stockCode.clear();
    m_currentTranRecord.clear();
    list->hide();
    list->ClearRows();
    list->show();
    emit PanelReplacing();
    ClearDetails();
}

void TransactionHistory::OnRowClicked(int row) {
    // A true answer from TakeChosen, which pairs with the NoteChosen call in OnSelectionChanged,
    // means this click needs no further choice.
    if (m_press->TakeChosen())
        return;
    ChooseRow(row);
}

void TransactionHistory::OnSelectionChanged(const QItemSelection&, const QItemSelection&) {
    // Selections made under the quiet flag come from this code itself and are not the user's
    // choices.
    if (m_selectingQuietly)
        return;
    Ui::ReportListView* list = m_controls.lviTran;
    const int row = list->SelectedRow();
    if (row < 0) {
        // The panel keeps showing its row, so that row stays selected.
        if (m_chosenRow >= 0 && m_chosenRow < list->RowCount())
            SelectQuietly(m_chosenRow);
        return;
    }
    ChooseRow(row);
    m_press->NoteChosen();
}

// An out-of-range or unselectable row clears the selection and the current record, and the panel
// then shows only the stock code.
void TransactionHistory::ChooseShownRow(int row) {
    Ui::ReportListView* list = m_controls.lviTran;
    if (row >= 0 && row < list->RowCount() && list->Model()->RowSelectable(row)) {
        ChooseRow(row);
        list->ScrollToRow(row);
        return;
    }
    {
        const QScopedValueRollback quiet(m_selectingQuietly, true);
        list->SelectRow(-1);
    }
    m_chosenRow = -1;
    m_currentTranRecord.clear();
    ShowTransaction();
}

void TransactionHistory::ChooseRow(int row) {
    Ui::ReportListView* list = m_controls.lviTran;
    // A row that stands for no record (an opening balance) is never chosen.
    if (row < 0 || row >= list->RowCount() || !list->Model()->RowSelectable(row))
        return;
    try {
        // The row is selected only when it differs from the current selection, which avoids a
        // selection change for a row already selected.
        if (list->SelectedRow() != row)
            SelectQuietly(row);
        m_chosenRow = row;
        m_currentTranRecord = list->Model()->RowTag(row).toStdString();
        ShowTransaction();
    } catch (const std::exception& error) {
        ReportHandlerFailure(error.what());
    } catch (...) {
        ReportHandlerFailure("An unexpected error stopped showing the transaction.");
    }
}

void TransactionHistory::SelectQuietly(int row) {
    // The rollback restores the earlier value on leaving, even when SelectRow throws, and a nested
    // quiet scope leaves the flag true.
    const QScopedValueRollback quiet(m_selectingQuietly, true);
    m_controls.lviTran->SelectRow(row);
}

void TransactionHistory::ReportHandlerFailure(const std::string& reason) {
    m_status.ShowStopMessage(kShowFailedTitle, reason);
}

} // namespace Transactions
