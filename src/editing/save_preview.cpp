/*
 * Shows, over the product list, the plan a save would make, and keeps it current while the user
 * types in edit mode. Start places and shows the list and works the plan out at once; Schedule
 * asks for it again through a zero-interval single-shot timer; Stop hides and empties the list.
 * Refresh gathers the request from the editor, has PlanSave work it out against the component, and
 * Show turns the plan into rows. The rows are any problem, then the transaction fields in box
 * order, a Last CP refusal, the figures, and the journal notes. While active, the event filter
 * keeps the list on the product list's geometry.
 */
#include "editing/save_preview.h"

#include "editing/transaction_editor.h"
#include "sage/stock_data.h"
#include "ui/look.h"
#include "ui/qt_text.h"
#include "ui/report_list.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <map>

namespace Editing {
namespace {

using Ui::Q;

// The transaction fields in the order of the detail boxes, with the boxes'
// own captions.
using MKesLib::DetailBox;

// Keys are the names the plan uses in TranNow and in a transaction write's Field; a box with no
// label falls back to its key as the caption.
constexpr std::pair<const char*, DetailBox> kTranFields[] = {
    {"DATE", DetailBox::Date},
    {"TYPE", DetailBox::Type},
    {"REFERENCE", DetailBox::Reference},
    {"DETAILS", DetailBox::Details},
    {"QUANTITY", DetailBox::Quantity},
    {"QTY_USED", DetailBox::QtyUsed},
    {"COST_PRICE", DetailBox::CostPrice},
    {"SALES_PRICE", DetailBox::SalesPrice}};

} // namespace

SavePreview::SavePreview(const PreviewControls& controls, TransactionEditor& editor,
                         QObject* parent)
    : QObject(parent), m_controls(controls), m_editor(editor) {
    // The list shares lviMain's parent, so Place can copy lviMain's geometry and lie exactly over
    // it.
    QWidget* host = controls.lviMain ? controls.lviMain->parentWidget() : controls.frmMain;
    m_list = new Ui::ReportListView({{QStringLiteral("Field"), 1500, Qt::AlignLeft, {}},
                                     {QStringLiteral("Now"), 1300, Qt::AlignLeft, {}},
                                     {QStringLiteral("After Save"), 1300, Qt::AlignLeft, {}},
                                     {QStringLiteral("Note"), 2000, Qt::AlignLeft, {}}},
                                    host);
    m_list->setObjectName(QStringLiteral("lviPreview"));
    m_list->setToolTip(QStringLiteral("What Save will write"));
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->hide();
    m_timer.setSingleShot(true);
    // With a zero interval the timeout comes once the event loop is free again, and restarting a
    // pending timer drops the earlier request.
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &SavePreview::Refresh);
    if (controls.lviMain)
        controls.lviMain->installEventFilter(this);
}

bool SavePreview::eventFilter(QObject* watched, QEvent* event) {
    if (m_active && watched == m_controls.lviMain &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        Place();
    // Events are only watched, never eaten: the base result lets lviMain handle its resize or move
    // as usual.
    return QObject::eventFilter(watched, event);
}

void SavePreview::Place() {
    if (m_controls.lviMain)
        m_list->setGeometry(m_controls.lviMain->geometry());
}

void SavePreview::Start() {
    m_active = true;
    Place();
    m_list->show();
    // Raised so it lies above the product list, its sibling.
    m_list->raise();
    Refresh();
}

void SavePreview::Stop() {
    m_active = false;
    m_timer.stop();
    m_list->hide();
    m_list->ClearRows();
}

void SavePreview::Schedule() {
    if (m_active)
        m_timer.start();
}

void SavePreview::Refresh() {
    if (!m_active)
        return;
    try {
        // false leaves the boxes untouched, since trimming them would set their text, fire
        // textChanged and schedule yet another refresh.
        const auto request = m_editor.GatherRequest(false);
        Sage::StockData* component = m_editor.Component();
        if (!request || !component) {
            m_list->ClearRows();
            return;
        }
        Show(PlanSave(*component, *request));
    } catch (const std::exception& error) {
        m_list->ClearRows();
        Ui::ReportRow row;
        row.Cells = {QStringLiteral("Save"), QString(), QString(),
                     QStringLiteral("Cannot be worked out: ") + Q(error.what())};
        row.CellColours = {Ui::kRed, {}, {}, Ui::kRed};
        m_list->Model()->AddRow(row);
    } catch (...) {
        m_list->ClearRows();
    }
}

void SavePreview::Show(const SavePlan& plan) {
    Ui::ReportListModel& model = *m_list->Model();
    m_list->ClearRows();
    auto add = [&](const QString& field, const QString& now, const QString& after,
                   const QString& note, const QColor& colour) {
        Ui::ReportRow row;
        row.Cells = {field, now, after, note};
        row.CellColours = {colour, colour, colour, colour};
        model.AddRow(row);
    };
    if (!plan.Problem.Ok())
        add(QStringLiteral("Save"), QString(), QString(),
            QStringLiteral("Nothing would be saved: ") + Q(plan.Problem.Reason()), Ui::kRed);
    std::map<std::string, const PlannedWrite*> tranWrites;
    for (const PlannedWrite& write : plan.Writes)
        if (write.What == PlannedWrite::Kind::Transaction)
            tranWrites[write.Field] = &write;
    for (const auto& [field, box] : kTranFields) {
        const auto now = plan.TranNow.find(field);
        const QString nowText = now != plan.TranNow.end() ? Q(now->second) : QString();
        const QString caption =
            m_controls.Label(box) ? m_controls.Label(box)->text() : QString::fromLatin1(field);
        const auto write = tranWrites.find(field);
        // With no write, Now repeats in After, uncoloured. A refused write also keeps Now in
        // After, in red with the reason. An accepted write shows the company's checked value in
        // magenta.
        if (write == tranWrites.end())
            add(caption, nowText, nowText, QString(), {});
        else if (!write->second->Refusal.empty())
            add(caption, nowText, nowText, QStringLiteral("Refused: ") + Q(write->second->Refusal),
                Ui::kRed);
        else
            add(caption, nowText, Q(write->second->After), QString(), Ui::kMagenta);
    }
    // A figure written twice (out of and back into one period) shows once,
    // from what it holds now to what it holds after.
    std::vector<std::string> order;
    std::map<std::string, std::pair<std::string, const PlannedWrite*>> figures;
    for (const PlannedWrite& write : plan.Writes) {
        if (write.What == PlannedWrite::Kind::Transaction)
            continue;
        const auto found = figures.find(write.Field);
        // The first write of a field fixes its row position and its Now; later writes only move
        // the pointer, so After comes from the last write. For example, a figure taken out of a
        // period and put back shows once: from its value before the first write to the second
        // write's After.
        if (found == figures.end()) {
            order.push_back(write.Field);
            figures[write.Field] = {write.Now, &write};
        } else {
            found->second.second = &write;
        }
    }
    if (!plan.LastCostRefusal.empty())
        add(QStringLiteral("Last CP"), QString(), QString(),
            QStringLiteral("Refused: ") + Q(plan.LastCostRefusal), Ui::kRed);
    for (const std::string& field : order) {
        const auto& [now, last] = figures[field];
        // Only the last write's refusal decides how the row is shown.
        if (!last->Refusal.empty())
            add(Q(field), Q(now), Q(now), QStringLiteral("Refused: ") + Q(last->Refusal), Ui::kRed);
        else
            add(Q(field), Q(now), Q(last->After), QString(), Ui::kMagenta);
    }
    for (const std::string& note : plan.Notes)
        add(QStringLiteral("Journal note"), QString(), QString(), Q(note), {});
}

} // namespace Editing
