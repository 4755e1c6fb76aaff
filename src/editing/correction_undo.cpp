/*
 * Adds an Undo Last Correction entry to the given menu and, when it is chosen, undoes the user's
 * last correction in the current company. UndoLastCorrection wraps Run so that any exception
 * becomes a stop message saying nothing was undone. Run checks the shared app state and holds the
 * busy state through BusyWhile. It then asks the company for its last correction, plans the undo,
 * lists the writes and asks before writing. A refusal is reported through Refused; a finished undo
 * emits ProductChanged and puts the new change number in the status text.
 */
#include "editing/correction_undo.h"

#include "sage/stock_data.h"
#include "ui/dialog_seam.h"
#include "ui/qt_text.h"

#include <QAction>
#include <QMenu>

namespace Editing {
namespace {

constexpr const char* kTitle = "Undo Last Correction";
// A question box stays readable; the rest of a long change is counted.
constexpr std::size_t kWritesShown = 30;

using Ui::Q;

// Holds the busy state for the command's length, whatever way it ends.
class BusyWhile {
public:
    // Busy is set on construction and cleared by the destructor, so every return and every
    // exception out of Run leaves the status not busy.
    explicit BusyWhile(MKesLib::WindowStatus& status) : m_status(status) { m_status.SetBusy(true); }
    // A destructor must not let an exception escape, so a throwing SetBusy(false) is swallowed
    // here.
    ~BusyWhile() {
        try {
            m_status.SetBusy(false);
        } catch (...) {
            // The buttons stay as they are; nothing else is left to do.
        }
    }
    // Copies are deleted so that only one object clears the busy state it set.
    BusyWhile(const BusyWhile&) = delete;
    BusyWhile& operator=(const BusyWhile&) = delete;

private:
    MKesLib::WindowStatus& m_status;
};

// Rows of the products table are named as products and every other table's rows as transactions,
// so Field PRICE, Table products and key A1 give "PRICE of product A1".
std::string FieldName(const Sage::UndoWrite& write) {
    const bool product = write.Table == "products";
    return write.Field + " of " + (product ? "product " : "transaction ") + write.RecordKey;
}

} // namespace

std::string ChangeText(const Sage::UndoPlan& plan) {
    return "change " + std::to_string(plan.Change) + " (" + plan.Kind + " by " + plan.UserName +
           ", " + plan.ChangedAt + ")";
}

std::string UndoWritesText(const Sage::UndoPlan& plan) {
    std::string text;
    // Each line reads the field, its current value, an arrow, and the value written back.
    for (std::size_t i = 0; i < plan.Writes.size() && i < kWritesShown; ++i) {
        const Sage::UndoWrite& write = plan.Writes[i];
        text += FieldName(write) + ": " + write.Now + " -> " + write.Back + "\n";
    }
    if (plan.Writes.size() > kWritesShown)
        text += "and " + std::to_string(plan.Writes.size() - kWritesShown) + " more fields\n";
    return text;
}

CorrectionUndo::CorrectionUndo(QWidget* frmMain, QMenu* mnuMenu, MKesLib::WindowStatus& status,
                               MKesLib::AppState& state, Ui::DialogSeam& seam,
                               Sage::SageSession::Component component, QObject* parent)
    : QObject(parent), m_status(status), m_state(state), m_seam(seam),
      m_component(std::move(component)) {
    m_controls.frmMain = frmMain;
    m_controls.mnuMenu = mnuMenu;
    // Without a menu, mnuUndo stays null and nothing is connected.
    if (!mnuMenu)
        return;
    m_controls.mnuUndo = mnuMenu->addAction(QStringLiteral("Undo Last Correction"));
    m_controls.mnuUndo->setObjectName(QStringLiteral("mnuUndo"));
    connect(m_controls.mnuUndo, &QAction::triggered, this, &CorrectionUndo::UndoLastCorrection);
}

void CorrectionUndo::UndoLastCorrection() {
    try {
        Run();
    } catch (const std::exception& error) {
        m_seam.StopMessage(m_controls.frmMain, QString::fromLatin1(kTitle),
                           Q(std::string(error.what()) + "\n\nNothing was undone."));
    } catch (...) {
        m_seam.StopMessage(m_controls.frmMain, QString::fromLatin1(kTitle),
                           QStringLiteral("An unexpected error stopped the undo. Nothing was "
                                          "undone."));
    }
}

void CorrectionUndo::Refused(const Sage::UndoPlan& plan, const std::string& failure) {
    std::string text = ChangeText(plan) + " cannot be undone; nothing was written.\n";
    // Each of the plan's refusals gets its own line; the failure text is used only when the plan
    // gave no reasons.
    for (const std::string& reason : plan.Refusals)
        text += "\n" + reason;
    if (plan.Refusals.empty())
        text += "\n" + failure;
    m_seam.StopMessage(m_controls.frmMain, QString::fromLatin1(kTitle), Q(text));
}

void CorrectionUndo::Run() {
    Sage::StockData* component = m_component();
    // When busy, the command returns without a message; otherwise a missing component or lost
    // connection is reported as not logged in.
    if (m_state.Busy || !component || !m_state.Connected) {
        if (!m_state.Busy)
            m_seam.StopMessage(m_controls.frmMain, QString::fromLatin1(kTitle),
                               QStringLiteral("The program is not logged in to a company."));
        return;
    }
    Sage::StockData& company = *component;
    // Set only after the checks above, so an early return here never clears a busy state another
    // command set.
    const BusyWhile busy(m_status);
    const long long change = company.LastCorrection();
    // A LastCorrection of 0 means there is nothing left to undo.
    if (change == 0) {
        m_seam.Message(m_controls.frmMain, QMessageBox::Information, QString::fromLatin1(kTitle),
                       QStringLiteral("There is no correction of yours in this company left to "
                                      "undo."),
                       QMessageBox::Ok);
        return;
    }
    Sage::UndoPlan plan = company.PlanUndo(change);
    if (plan.Refused()) {
        Refused(plan, {});
        return;
    }
    const std::string question =
        "Undo " + ChangeText(plan) + "?\n\nThis writes back:\n" + UndoWritesText(plan);
    if (m_seam.Message(m_controls.frmMain, QMessageBox::Question, QString::fromLatin1(kTitle),
                       Q(question), QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // UndoChange can still refuse after the question; the company's last error is then shown if
    // the plan lists no refusals.
    if (!company.UndoChange(change, plan)) {
        Refused(plan, company.GetLastError());
        return;
    }
    // The lists show what the company now holds.
    emit ProductChanged();
    // UndoneAs is the number under which the undo itself was recorded.
    m_status.SetStatusText("Undid " + ChangeText(plan) + " as change " +
                           std::to_string(plan.UndoneAs));
}

} // namespace Editing
