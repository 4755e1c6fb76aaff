/*
 * Runs the Filter, Clear Filter and Print Stock Card menu commands for the transaction list. A
 * rule chosen in the filter dialog is remembered with the product code and data path it was made
 * for; Show turns it into the kept stored rows below an opening-balance row and locks editing, and
 * each new load of the history either shows the rule again or drops it. Drop and ShowWholeChain
 * bring back the whole chain and lift the lock. Printing builds a StockCard from what the list
 * shows and reports progress through WindowStatus while the lists are held disabled.
 */
#include "transactions/filter_commands.h"

#include "shared/tran_types.h"
#include "transactions/frm_filter.h"
#include "transactions/transaction_history.h"
#include "ui/dialog_seam.h"
#include "ui/look.h"
#include "ui/qt_text.h"
#include "ui/report_list.h"
#include "ui/text_measure.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <array>
#include <numeric>

namespace Transactions {
namespace {

constexpr const char* kPrintFailedTitle = "Print Stock Card Failed";
constexpr const char* kFilterFailedTitle = "Filter Transactions Failed";
constexpr auto kPauseInterval = std::chrono::milliseconds(50);
// Column positions in the transaction list, counted from 0; the balance column is kBalanceColumn.
constexpr int kDateColumn = 0;
constexpr int kTypeColumn = 1;
constexpr int kReferenceColumn = 2;
constexpr int kDetailsColumn = 3;
constexpr int kQuantityColumn = 4;

// The lists take no clicks while the card prints: the window lets events
// run to show its progress, and a product chosen meanwhile would load (and
// end the busy state) under the print.
class ListsHeld {
public:
    // Each list's enabled state is saved before it is disabled, so the destructor restores it as
    // found instead of enabling a list that was already off.
    explicit ListsHeld(const FilterControls& controls)
        : m_lists{controls.lviMain, controls.lviTran} {
        for (std::size_t k = 0; k < m_lists.size(); ++k) {
            m_enabled[k] = m_lists[k]->isEnabled();
            m_lists[k]->setEnabled(false);
        }
    }
    // Runs on every way out of the scope that holds it, a thrown error included.
    ~ListsHeld() {
        for (std::size_t k = 0; k < m_lists.size(); ++k)
            m_lists[k]->setEnabled(m_enabled[k]);
    }
    ListsHeld(const ListsHeld&) = delete;
    ListsHeld& operator=(const ListsHeld&) = delete;

private:
    std::array<QWidget*, 2> m_lists;
    std::array<bool, 2> m_enabled{};
};

using Ui::Q;

std::optional<MKesLib::Date> RowDate(QStringView text) {
    return MKesLib::TextToDate(text.toUtf8().toStdString());
}

} // namespace

FilterCommands::FilterCommands(const FilterControls& controls, MKesLib::WindowStatus& status,
                               MKesLib::AppState& state, Ui::DialogSeam& seam,
                               TransactionHistory& history, QObject* parent)
    : QObject(parent), m_controls(controls), m_status(status), m_state(state), m_seam(seam),
      m_history(history) {
    // The three actions are added to the given menu and kept in m_controls, where UpdateEnabled
    // and the handlers read their enabled state.
    QMenu* menu = m_controls.mnuMenu;
    auto add = [menu](const char* name, const char* caption) {
        QAction* action = menu->addAction(QString::fromLatin1(caption));
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    m_controls.mnuFilter = add("mnuFilter", "&Filter Transactions...");
    m_controls.mnuClearFilter = add("mnuClearFilter", "C&lear Filter");
    m_controls.mnuStockCard = add("mnuStockCard", "&Print Stock Card...");
    connect(m_controls.mnuFilter, &QAction::triggered, this, &FilterCommands::FilterTransactions);
    connect(m_controls.mnuClearFilter, &QAction::triggered, this, &FilterCommands::ClearFilter);
    connect(m_controls.mnuStockCard, &QAction::triggered, this, &FilterCommands::PrintStockCard);
    // Enabled states are worked out again each time the menu opens, so they follow the busy state
    // and the loaded product.
    connect(menu, &QMenu::aboutToShow, this, &FilterCommands::UpdateEnabled);
    connect(&m_history, &TransactionHistory::Loaded, this, &FilterCommands::OnLoaded);
    UpdateEnabled();
}

void FilterCommands::UpdateEnabled() {
    // No command runs while the application is busy, while m_editing is set, or with no product
    // loaded.
    const bool free = !m_state.Busy && !m_editing && !m_history.StockCode().empty();
    m_controls.mnuFilter->setEnabled(free);
    m_controls.mnuClearFilter->setEnabled(free && m_rule.has_value());
    m_controls.mnuStockCard->setEnabled(free);
}

void FilterCommands::FilterTransactions() {
    // Checked again here because the action may be triggered without the menu having just opened.
    UpdateEnabled();
    if (!m_controls.mnuFilter->isEnabled())
        return;
    m_status.SetBusy(true);
    // The dialog opens on the current rule, or on a rule that keeps every row when none is set.
    FrmFilter dialog(m_rule.value_or(FilterRule()), m_controls.frmMain);
    const bool accepted = m_seam.Exec(dialog) == QDialog::Accepted;
    m_status.SetBusy(false);
    if (accepted)
        Apply(dialog.Rule());
}

void FilterCommands::ClearFilter() {
    UpdateEnabled();
    if (!m_controls.mnuClearFilter->isEnabled())
        return;
    Drop();
}

// The rule is tied to the product and data path it was made for, so OnLoaded can tell whether a
// new load still belongs to it.
void FilterCommands::Apply(const FilterRule& rule) {
    m_rule = rule;
    m_stockCode = m_history.StockCode();
    m_dataPath = m_state.DataPath;
    try {
        Show();
    } catch (const std::exception& error) {
        Drop();
        m_status.ShowStopMessage(kFilterFailedTitle, error.what());
    }
    UpdateEnabled();
}

void FilterCommands::OnLoaded() {
    UpdateEnabled();
    if (!m_rule)
        return;
    // The list was loaded afresh: the rule goes on for the same product of
    // the same company, and ends with any other.
    m_shown = false;
    if (m_stockCode.empty() || m_stockCode != m_history.StockCode() ||
        m_dataPath != m_state.DataPath) {
        Drop();
        return;
    }
    try {
        Show();
    } catch (const std::exception& error) {
        Drop();
        m_status.ShowStopMessage(kFilterFailedTitle, error.what());
    }
}

std::int64_t FilterCommands::ChosenStoredRow() const {
    const Ui::ReportListView* list = m_controls.lviTran;
    // The stored index of the selected row holds across a change of the shown order; -1 when
    // nothing is selected.
    const int row = list->SelectedRow();
    return row >= 0 ? static_cast<std::int64_t>(list->Model()->StoredIndex(row)) : -1;
}

void FilterCommands::RechooseRow(std::int64_t storedRow) {
    // The transaction the panel showed stays chosen where it is still shown;
    // otherwise the first transaction shown is.
    const Ui::ReportListModel& model = *m_controls.lviTran->Model();
    int chosen = -1;
    // Only selectable rows can be chosen; the first one found stays the fallback while the search
    // goes on, and -1 reaches ChooseShownRow when there is none.
    for (int row = 0; row < model.RowCount(); ++row) {
        if (!model.RowSelectable(row))
            continue;
        if (chosen < 0)
            chosen = row;
        if (static_cast<std::int64_t>(model.StoredIndex(row)) == storedRow) {
            chosen = row;
            break;
        }
    }
    m_history.ChooseShownRow(chosen);
}

void FilterCommands::Show() {
    Ui::ReportListModel& model = *m_controls.lviTran->Model();
    const std::vector<BalanceStep>& steps = m_history.ChainSteps();
    const std::size_t chain = steps.size();
    // Stored index i is read as chain row i below, so the store must hold at least the whole
    // chain.
    if (model.StoredRows() < chain)
        throw std::runtime_error("The transaction list does not hold the chain it was loaded "
                                 "with; load the product again.");
    const FilterRule& rule = *m_rule;
    std::vector<std::optional<MKesLib::Date>> dates(chain);
    // Dates are read once from the stored date cells, so the rule, the stock date and the opening
    // balance all judge by the same dates.
    for (std::size_t i = 0; i < chain; ++i)
        dates[i] = RowDate(model.StoredCellView(static_cast<std::uint32_t>(i), kDateColumn));
    const std::vector<std::optional<double>> balances = RunningBalances(steps);
    const int places = m_history.QuantityPlaces();
    const char separator = m_state.DecimalSeparator;

    std::optional<double> stockAt;
    std::string stockAtText;
    if (rule.StockAt) {
        stockAt = StockAtEndOf(*rule.StockAt, dates, steps);
        stockAtText = StockAtText(*rule.StockAt, stockAt, places, separator);
    }
    // Taken before the shown rows change, so RechooseRow can look for the same stored row in the
    // new order.
    const std::int64_t chosen = ChosenStoredRow();

    // A rule that hides nothing, even one that only asks for a stock date, shows the whole chain
    // and lifts the edit lock.
    if (!rule.Restricts()) {
        ShowWholeChain();
        m_shown = true;
        RechooseRow(chosen);
        m_status.SetStatusText(m_history.LoadedStatus() + " - " + stockAtText);
        return;
    }

    const QString needle = Q(rule.Contains);
    std::vector<std::size_t> kept;
    // Date and type are tested first; only rows that pass have their reference and details
    // searched, ignoring letter case.
    for (std::size_t i = 0; i < chain; ++i) {
        if (!rule.Keeps(dates[i], steps[i].Type))
            continue;
        const auto stored = static_cast<std::uint32_t>(i);
        if (!needle.isEmpty() &&
            !model.StoredCellView(stored, kReferenceColumn).contains(needle, Qt::CaseInsensitive) &&
            !model.StoredCellView(stored, kDetailsColumn).contains(needle, Qt::CaseInsensitive))
            continue;
        kept.push_back(i);
    }
    // Example: kept rows 4 and 9 open with the chain's balance after row 3, so the first row shown
    // continues from the right stock.
    m_opening = OpeningBalance(kept, balances, rule, dates, steps);

    // The opening row goes into the model's store as a new hidden row and is placed first in the
    // order, the kept rows after it by stored index.
    Ui::ReportRow opening;
    opening.Cells.resize(static_cast<std::size_t>(kTranColumns));
    QString caption = QStringLiteral("Opening balance");
    if (rule.StockAt)
        caption += QStringLiteral(" - ") + Q(stockAtText);
    opening.Cells[kDetailsColumn] = caption;
    opening.Cells[kBalanceColumn] = Q(BalanceText(m_opening, places, separator));
    // The tooltip says it whole where the details column is too narrow.
    opening.ToolTip = QStringLiteral("Opening balance: the stock before the first row shown");
    if (rule.StockAt)
        opening.ToolTip += QStringLiteral("\n") + Q(stockAtText);
    if (m_opening && BelowZero(*m_opening)) {
        opening.CellColours.resize(static_cast<std::size_t>(kTranColumns));
        opening.CellColours[kBalanceColumn] = Ui::kBelowZero;
    }
    std::vector<std::uint32_t> order;
    order.reserve(kept.size() + 1);
    order.push_back(model.StoreHiddenRow(opening, false));
    for (const std::size_t i : kept)
        order.push_back(static_cast<std::uint32_t>(i));
    model.ShowStoredRows(std::move(order));
    // The opening balance shows whole, as every balance the load measured
    // does; the details column takes what the list leaves, as for any row.
    const int wanted =
        Ui::TextMeasurer(m_controls.lblSize).WidthTwips(opening.Cells[kBalanceColumn]) +
        kColumnPaddingTwips;
    // The balance column only ever widens here, and the layout is redone only when it did.
    if (wanted > m_controls.lviTran->ColumnWidthTwips(kBalanceColumn)) {
        m_controls.lviTran->SetColumnWidthTwips(kBalanceColumn, wanted);
        m_status.ArrangeControls();
    }
    m_shown = true;
    // The lock goes out with the text that explains it; ShowWholeChain sends an empty text to lift
    // it.
    m_editLocked = true;
    emit EditLockChanged(
        "Edit is off while a filter is on: a correction of the last goods-in row's cost price "
        "must follow into Last CP, and only the whole list says which row that is. Use Clear "
        "Filter first.");
    RechooseRow(chosen);
    // The Edit button follows the lock at once.
    m_status.SetBusy(m_state.Busy);
    // Example: 12 of 57 rows kept gives "Filter on: 12 of 57 rows shown for " and the product
    // code.
    std::string status = FilterStatusText(kept.size(), chain) + " for " + m_stockCode;
    if (rule.StockAt)
        status += " - " + stockAtText;
    m_status.SetStatusText(status);
}

void FilterCommands::ShowWholeChain() {
    Ui::ReportListModel& model = *m_controls.lviTran->Model();
    const std::size_t chain =
        std::min<std::size_t>(m_history.ChainSteps().size(), model.StoredRows());
    // Only a list that shows something else is shown again: the rows as they
    // are need no reset.
    bool whole = static_cast<std::size_t>(model.RowCount()) == chain;
    for (int row = 0; whole && row < model.RowCount(); ++row)
        whole = model.StoredIndex(row) == static_cast<std::uint32_t>(row);
    if (!whole) {
        // Stored indexes 0 up to the chain length, in order; stored rows past the chain length are
        // not shown.
        std::vector<std::uint32_t> order(chain);
        std::iota(order.begin(), order.end(), 0U);
        model.ShowStoredRows(std::move(order));
    }
    m_opening.reset();
    // Only a lock that was on is lifted, so EditLockChanged is not sent again for nothing.
    if (!m_editLocked)
        return;
    m_editLocked = false;
    emit EditLockChanged({});
    m_status.SetBusy(m_state.Busy);
}

void FilterCommands::Drop() {
    // Whether a filtered list was on screen decides below whether the row is reselected and the
    // loaded status restored.
    const bool wasShown = m_shown;
    m_rule.reset();
    m_shown = false;
    const std::int64_t chosen = ChosenStoredRow();
    // The shown row count is compared before ShowWholeChain changes it.
    const bool filtered =
        m_controls.lviTran->RowCount() !=
        static_cast<int>(std::min<std::size_t>(m_history.ChainSteps().size(),
                                               m_controls.lviTran->Model()->StoredRows()));
    ShowWholeChain();
    if (wasShown && filtered)
        RechooseRow(chosen);
    if (wasShown)
        m_status.SetStatusText(m_history.LoadedStatus());
    UpdateEnabled();
}

std::string FilterCommands::ProductDescription() const {
    const Ui::ReportListModel& products = *m_controls.lviMain->Model();
    const QString code = Q(m_history.StockCode());
    // The description is column 1 of the product list row whose column 0 equals the loaded code;
    // with no such row it is empty.
    for (int row = 0; row < products.RowCount(); ++row)
        if (products.CellView(row, 0) == code)
            return products.CellView(row, 1).toString().toStdString();
    return {};
}

StockCard FilterCommands::CurrentCard() const {
    const Ui::ReportListModel& model = *m_controls.lviTran->Model();
    StockCard card;
    card.Company = m_controls.lblCompany->text();
    card.StockCode = Q(m_history.StockCode());
    card.Description = Q(ProductDescription());
    card.PrintedAt = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    const int places = m_history.QuantityPlaces();
    const char separator = m_state.DecimalSeparator;
    // Without a filter the card opens at 0, the stock before the chain's first row.
    const bool filtered = FilterOn();
    card.Opening =
        Q(BalanceText(filtered ? m_opening : std::optional<double>(0.0), places, separator));
    if (filtered)
        card.Filter = Q(FilterDescription(*m_rule));

    std::optional<MKesLib::Date> earliest;
    std::optional<MKesLib::Date> latest;
    card.Rows.reserve(static_cast<std::size_t>(model.RowCount()));
    // Only selectable rows go on the card; each type's direction puts the quantity in the In or
    // the Out column.
    for (int row = 0; row < model.RowCount(); ++row) {
        if (!model.RowSelectable(row))
            continue;
        StockCardRow line;
        line.Date = model.CellText(row, kDateColumn);
        line.Type = model.CellText(row, kTypeColumn);
        line.Reference = model.CellText(row, kReferenceColumn);
        line.Details = model.CellText(row, kDetailsColumn);
        const QString quantity = model.CellText(row, kQuantityColumn);
        const auto type = MKesLib::TranTypeNumber(line.Type.toStdString());
        const auto direction = type ? MKesLib::StockDirection(*type) : std::nullopt;
        if (!direction) {
            // A type outside the table moves the stock neither way that can
            // be told; the balance from it on is unknown too.
            line.In = line.Out = QStringLiteral("?");
        } else if (*direction > 0) {
            line.In = quantity;
        } else {
            line.Out = quantity;
        }
        line.Balance = model.CellText(row, kBalanceColumn);
        // Earliest and latest are found by key, since the shown order need not be date order;
        // unreadable dates are passed over.
        if (const auto date = RowDate(line.Date)) {
            if (!earliest || DateKey(*date) < DateKey(*earliest))
                earliest = date;
            if (!latest || DateKey(*date) > DateKey(*latest))
                latest = date;
        }
        card.Rows.push_back(std::move(line));
    }
    // The closing balance is the last row's balance, or the opening one when no row is shown.
    card.Closing = card.Rows.empty() ? card.Opening : card.Rows.back().Balance;
    // A filter's own From and To win over the dates found; a missing end shows as "the start" or
    // "the end".
    const auto from = filtered && m_rule->From ? m_rule->From : earliest;
    const auto to = filtered && m_rule->To ? m_rule->To : latest;
    if (from || to)
        card.DateRange = Q((from ? MKesLib::FormatStoreDate(*from) : std::string("the start")) +
                           " to " + (to ? MKesLib::FormatStoreDate(*to) : std::string("the end")));
    else
        card.DateRange = QStringLiteral("no transactions");
    return card;
}

void FilterCommands::PrintStockCard() {
    UpdateEnabled();
    if (!m_controls.mnuStockCard->isEnabled())
        return;
    try {
        RunPrint();
    } catch (const std::exception& error) {
        // Resets the progress, hourglass and busy state that RunPrint may have set before it
        // threw.
        m_status.SetProgressValue(0);
        m_status.SetHourglass(false);
        m_status.SetBusy(false);
        m_status.ShowStopMessage(kPrintFailedTitle, error.what());
    }
}

void FilterCommands::PauseForEvents() {
    const auto now = std::chrono::steady_clock::now();
    // At most one repaint per kPauseInterval; m_lastPause is taken after the repaint, so the
    // repaint's own time does not count.
    if (now - m_lastPause < kPauseInterval)
        return;
    m_status.Repaint();
    m_lastPause = std::chrono::steady_clock::now();
}

void FilterCommands::RunPrint() {
    const std::string code = m_history.StockCode();
    // Refused before the busy state is set, so nothing needs undoing.
    if (!m_history.ChainWhole()) {
        m_status.ShowStopMessage(kPrintFailedTitle,
                                 "The stock card of " + code +
                                     " is not printed: the last load did not read the whole chain, "
                                     "so its balances could be wrong. Load the product again, or "
                                     "repair it, first.");
        return;
    }
    // The card is built before the print dialog opens, so what prints is what the list showed when
    // the command was chosen.
    const StockCard card = CurrentCard();
    m_status.SetBusy(true);
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Stock Card ") + card.StockCode);
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    QPrintDialog dialog(&printer, m_controls.frmMain);
    dialog.setObjectName(QStringLiteral("frmPrint"));
    dialog.setWindowTitle(QStringLiteral("Print Stock Card"));
    // A cancelled dialog only ends the busy state; no hourglass or progress has been set yet.
    if (m_seam.Exec(dialog) != QDialog::Accepted) {
        m_status.SetBusy(false);
        return;
    }
    const ListsHeld held(m_controls);
    m_status.SetHourglass(true);
    m_status.SetStatusText("Printing the stock card of " + code);
    // At least 1, so an empty card still has a valid progress maximum.
    m_status.SetProgressMaximum(static_cast<int>(std::max<std::size_t>(card.Rows.size(), 1)));
    m_status.SetProgressValue(0);
    m_status.Repaint();
    // The pause clock starts here, so the first callback does not repaint straight after this
    // Repaint.
    m_lastPause = std::chrono::steady_clock::now();
    std::size_t pagesPrinted = 0;
    const std::string error = Transactions::PrintStockCard(
        printer, card,
        [this](std::size_t rows) {
            m_status.SetProgressValue(static_cast<int>(rows));
            PauseForEvents();
        },
        [this, &code, &pagesPrinted](std::size_t page, std::size_t pages) {
            // From the first page on, the bar counts pages instead of rows.
            if (page == 1)
                m_status.SetProgressMaximum(static_cast<int>(pages));
            m_status.SetProgressValue(static_cast<int>(page));
            pagesPrinted = page;
            // The page text changes only on every tenth page and on the last, so a long card does
            // not rewrite the status bar for each page.
            if (page % 10 == 0 || page == pages) {
                m_status.SetStatusText("Printing the stock card of " + code + ": page " +
                                       std::to_string(page) + " of " + std::to_string(pages));
                PauseForEvents();
            }
        });
    m_status.SetProgressValue(0);
    m_status.SetHourglass(false);
    m_status.SetBusy(false);
    if (!error.empty()) {
        m_status.SetStatusText("The stock card of " + code + " was not printed");
        m_status.ShowStopMessage(kPrintFailedTitle,
                                 "The stock card of " + code + " could not be printed: " + error);
        return;
    }
    // Example: three pages give "Printed the stock card of ", the code and ": 3 pages".
    m_status.SetStatusText("Printed the stock card of " + code + ": " +
                           std::to_string(pagesPrinted) + (pagesPrinted == 1 ? " page" : " pages"));
}

} // namespace Transactions
