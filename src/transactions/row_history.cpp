/*
 * Explains a transaction row from the company's journal in two ways. The list's tooltip gains the
 * record's last three changes, and a History... Menu entry lists every change of the selected row
 * in a modal dialog. An event filter on the list's viewport catches tooltip events and builds the
 * text only when it is asked for. Both paths read through History, which returns nothing without a
 * component, without a connection, or for a row with no record number. Journal texts pass through
 * PrintableText before they are shown. Exceptions from the journal stop at the tooltip or at the
 * dialog's handlers.
 */
#include "transactions/row_history.h"

#include "sage/stock_data.h"
#include "shared/printable_text.h"
#include "ui/dialog_seam.h"
#include "ui/qt_text.h"
#include "ui/report_list.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QToolTip>
#include <QVBoxLayout>

namespace Transactions {
namespace {

constexpr const char* kHistoryTitle = "History";
// The number of newest journal rows added to a row's tooltip.
constexpr std::size_t kToolTipChanges = 3;

using Ui::Q;

// The journal's UTC time as a reader takes it in.
std::string ShownTime(const std::string& changedAt) {
    // Only a text of at least 19 characters with 'T' at index 10 is reshaped:
    // "YYYY-MM-DDThh:mm:ss.fffZ" becomes "YYYY-MM-DD hh:mm:ss UTC", dropping anything after the
    // seconds. Any other text is shown as it is.
    std::string text = changedAt;
    if (text.size() >= 19 && text[10] == 'T')
        text = text.substr(0, 10) + " " + text.substr(11, 8) + " UTC";
    return text;
}

std::string Printable(const std::string& text) {
    return MKesLib::PrintableText(text);
}

} // namespace

std::string HistoryLine(const Sage::JournalRow& row) {
    // Every line ends with the change number and kind, e.g. "(change 12, save)".
    const std::string change = "(change " + std::to_string(row.Change) + ", " + row.Kind + ")";
    // A NOTE row shows only its new value as "note ..."; every other field shows "FIELD old to
    // new".
    if (row.Field == "NOTE")
        return ShownTime(row.ChangedAt) + " " + Printable(row.UserName) + ": note " +
               Printable(row.NewValue) + " " + change;
    return ShownTime(row.ChangedAt) + " " + Printable(row.UserName) + ": " + Printable(row.Field) +
           " " + Printable(row.OldValue) + " to " + Printable(row.NewValue) + " " + change;
}

RowHistory::RowHistory(QWidget* frmMain, QMenu* mnuMenu, Ui::ReportListView* lviTran,
                       MKesLib::AppState& state, Ui::DialogSeam& seam,
                       Sage::SageSession::Component component, QObject* parent)
    : QObject(parent), m_state(state), m_seam(seam), m_component(std::move(component)) {
    m_controls.frmMain = frmMain;
    m_controls.mnuMenu = mnuMenu;
    m_controls.lviTran = lviTran;
    // Item views receive ToolTip events on their viewport, so the filter goes there rather than on
    // the view.
    if (m_controls.lviTran)
        m_controls.lviTran->viewport()->installEventFilter(this);
    // Without a Menu, only the tooltip works and mnuHistory stays null.
    if (!mnuMenu)
        return;
    m_controls.mnuHistory = mnuMenu->addAction(QStringLiteral("History..."));
    m_controls.mnuHistory->setObjectName(QStringLiteral("mnuHistory"));
    connect(m_controls.mnuHistory, &QAction::triggered, this, &RowHistory::ShowHistory);
}

std::vector<Sage::JournalRow> RowHistory::History(const std::string& recordNumber) {
    // The component is fetched on every call rather than held, so reading follows the session as
    // it stands now.
    Sage::StockData* component = m_component();
    // A row without a record number gives no history instead of a query.
    if (!component || !m_state.Connected || recordNumber.empty())
        return {};
    return component->RecordHistory("transactions", recordNumber);
}

QString RowHistory::ToolTipOf(int row) {
    // Expects lviTran to be set; eventFilter calls this only after checking it.
    Ui::ReportListModel& model = *m_controls.lviTran->Model();
    QString tip = model.RowToolTip(row);
    // If reading fails, tip keeps the row's own text and any lines already added.
    try {
        const auto rows = History(model.RowTag(row).toStdString());
        // Keeps only the last kToolTipChanges rows in the order the journal returns them: of 5
        // rows, indices 2, 3 and 4 are added; of 2 rows, both.
        const std::size_t first = rows.size() > kToolTipChanges ? rows.size() - kToolTipChanges : 0;
        for (std::size_t i = first; i < rows.size(); ++i)
            tip += QStringLiteral("\n") + Q(HistoryLine(rows[i]));
    } catch (...) {
        // The row's own text is still worth showing; History... says why.
    }
    return tip;
}

bool RowHistory::eventFilter(QObject* watched, QEvent* event) {
    // The journal is not read while a load walks the chain.
    if (event->type() != QEvent::ToolTip || m_state.Busy || !m_controls.lviTran ||
        watched != m_controls.lviTran->viewport())
        return QObject::eventFilter(watched, event);
    // Only ToolTip events get past the check above, and Qt delivers those as QHelpEvent, so the
    // cast holds.
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = m_controls.lviTran->indexAt(help->pos());
    // Over empty space below the rows, the event goes on to the default handling and no journal is
    // read.
    if (!index.isValid())
        return QObject::eventFilter(watched, event);
    QToolTip::showText(help->globalPos(), ToolTipOf(index.row()), m_controls.lviTran->viewport());
    // Returning true marks the event handled, so the view does not replace this tooltip with its
    // own.
    return true;
}

void RowHistory::ShowHistory() {
    try {
        // As with the tooltip, the journal is not read while a load is running.
        if (m_state.Busy)
            return;
        // -1 also stands for a missing list, which sends it to the message below.
        const int row = m_controls.lviTran ? m_controls.lviTran->SelectedRow() : -1;
        if (row < 0) {
            m_seam.StopMessage(m_controls.frmMain, QString::fromLatin1(kHistoryTitle),
                               QStringLiteral("No transaction is selected."));
            return;
        }
        const std::string record = m_controls.lviTran->Model()->RowTag(row).toStdString();
        // The journal is read before any dialog is built, so a failure goes straight to the
        // handlers below and no half-made dialog appears.
        const auto rows = History(record);
        QDialog dialog(m_controls.frmMain);
        dialog.setObjectName(QStringLiteral("frmHistory"));
        dialog.setWindowTitle(QStringLiteral("History of Transaction %1").arg(Q(record)));
        // The layout, list, label and buttons are all parented to the dialog on the stack, which
        // deletes them when it goes out of scope.
        auto* layout = new QVBoxLayout(&dialog);
        auto* list = new Ui::ReportListView({{QStringLiteral("When"), 2400, Qt::AlignLeft, {}},
                                             {QStringLiteral("User"), 1200, Qt::AlignLeft, {}},
                                             {QStringLiteral("Change"), 1100, Qt::AlignLeft, {}},
                                             {QStringLiteral("Field"), 1500, Qt::AlignLeft, {}},
                                             {QStringLiteral("Old"), 1500, Qt::AlignLeft, {}},
                                             {QStringLiteral("New"), 1500, Qt::AlignLeft, {}}},
                                            &dialog);
        list->setObjectName(QStringLiteral("lviHistory"));
        for (const Sage::JournalRow& entry : rows) {
            Ui::ReportRow line;
            line.Cells = {Q(ShownTime(entry.ChangedAt)),
                          Q(Printable(entry.UserName)),
                          QStringLiteral("%1 %2").arg(entry.Change).arg(Q(entry.Kind)),
                          Q(Printable(entry.Field)),
                          Q(Printable(entry.OldValue)),
                          Q(Printable(entry.NewValue))};
            list->Model()->AddRow(line);
        }
        layout->addWidget(list);
        // An empty history still opens the dialog, with a line saying the journal holds nothing.
        if (rows.empty())
            layout->addWidget(new QLabel(QStringLiteral("The journal holds no change of this "
                                                        "transaction."),
                                         &dialog));
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
        // Close emits rejected, which ends Exec.
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(buttons);
        dialog.resize(760, 360);
        m_seam.Exec(dialog);
    } catch (const std::exception& error) {
        // A std::exception adds its message; anything else gets the bare message below.
        m_seam.StopMessage(m_controls.frmMain, QString::fromLatin1(kHistoryTitle),
                           Q(std::string("The history cannot be read: ") + error.what()));
    } catch (...) {
        m_seam.StopMessage(m_controls.frmMain, QString::fromLatin1(kHistoryTitle),
                           QStringLiteral("The history cannot be read."));
    }
}

} // namespace Transactions
