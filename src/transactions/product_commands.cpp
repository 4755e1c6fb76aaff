/*
 * Adds two commands to the window's Menu for the product whose transactions TransactionHistory
 * holds. The first shows the problems from the last check in an FrmCheck dialog. The second runs
 * the integrity engine's repair on that stock code and then reloads the transactions.
 * UpdateEnabled decides which entry is offered from the last check, AppState's Busy flag and the
 * edit mode; it runs on construction, whenever the Menu is about to show, and again at the start
 * of each command. WindowStatus carries the busy flag, hourglass, status text and stop messages,
 * and DialogSeam runs the dialogs.
 */
#include "transactions/product_commands.h"

#include "integrity/repair_run.h"
#include "transactions/frm_check.h"
#include "transactions/tran_rows.h"
#include "transactions/transaction_history.h"
#include "ui/dialog_seam.h"
#include "ui/qt_text.h"

#include <QAction>
#include <QMenu>

namespace Transactions {
namespace {

constexpr const char* kRepairTitle = "Repair Product";
constexpr const char* kRepairFailedTitle = "Repair Product Failed";

using Ui::Q;

// Puts each line on its own new line after "- ", so the result reads well after a colon: {"a",
// "b"} gives "\n- a\n- b", and an empty vector gives an empty string.
std::string Listed(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += "\n- " + line;
    return text;
}

} // namespace

ProductCommands::ProductCommands(QWidget* frmMain, QMenu* mnuMenu, MKesLib::WindowStatus& status,
                                 MKesLib::AppState& state, Ui::DialogSeam& seam,
                                 TransactionHistory& history, QObject* parent)
    : QObject(parent), m_status(status), m_state(state), m_seam(seam), m_history(history) {
    m_controls.frmMain = frmMain;
    m_controls.mnuMenu = mnuMenu;
    QMenu* menu = m_controls.mnuMenu;
    m_controls.mnuCheck = menu->addAction(QStringLiteral("&Check Product..."));
    m_controls.mnuCheck->setObjectName(QStringLiteral("mnuCheck"));
    m_controls.mnuRepair = menu->addAction(QStringLiteral("&Repair Product"));
    m_controls.mnuRepair->setObjectName(QStringLiteral("mnuRepair"));
    connect(m_controls.mnuCheck, &QAction::triggered, this, &ProductCommands::CheckProduct);
    connect(m_controls.mnuRepair, &QAction::triggered, this, &ProductCommands::RepairProduct);
    // The last check and the busy flag change without this object being told, so enablement is
    // worked out again each time the Menu opens.
    connect(menu, &QMenu::aboutToShow, this, &ProductCommands::UpdateEnabled);
    UpdateEnabled();
}

void ProductCommands::UpdateEnabled() {
    const Integrity::ProductCheck* check = m_history.LastCheck();
    // Neither command may start while a load or repair holds the busy flag, or while the editor is
    // in edit mode.
    const bool free = !m_state.Busy && !m_editing;
    m_controls.mnuCheck->setEnabled(free && check != nullptr);
    // A product with no check, or one whose check agrees with its transactions, has nothing to
    // repair.
    m_controls.mnuRepair->setEnabled(free && check != nullptr && !check->Agrees());
}

std::string ProductCommands::RepairedStatusText(const std::string& stockCode, std::size_t fields) {
    // The singular is used only for exactly one: 1 gives "1 field", while 0 and 3 give "0 fields"
    // and "3 fields".
    return "Repaired " + stockCode + ": " + std::to_string(fields) +
           (fields == 1 ? " field" : " fields");
}

void ProductCommands::CheckProduct() {
    // Enablement is worked out again before acting, so an action triggered after the state changed
    // (for example, busy set meanwhile) does nothing.
    UpdateEnabled();
    const Integrity::ProductCheck* check = m_history.LastCheck();
    if (!m_controls.mnuCheck->isEnabled() || !check)
        return;
    // The busy flag stays set while the modal dialog is open, so both entries stay disabled until
    // it closes.
    m_status.SetBusy(true);
    {
        // The dialog lives in its own block, so it is destroyed before the busy flag is cleared.
        FrmCheck dialog(m_history.StockCode(), check->Problems, m_controls.frmMain);
        m_seam.Exec(dialog);
    }
    m_status.SetBusy(false);
}

void ProductCommands::RepairProduct() {
    UpdateEnabled();
    if (!m_controls.mnuRepair->isEnabled())
        return;
    // RunRepair may have set the hourglass and the busy flag before it threw, so both are cleared
    // before the failure is shown; otherwise the window would stay locked.
    try {
        RunRepair();
    } catch (const std::exception& error) {
        m_status.SetHourglass(false);
        m_status.SetBusy(false);
        m_status.ShowStopMessage(kRepairFailedTitle, error.what());
    }
}

void ProductCommands::RunRepair() {
    const std::string code = m_history.StockCode();
    // This check comes before anything is set busy, so the early return has no state to undo.
    if (!m_state.Connected) {
        m_status.ShowStopMessage(kRepairFailedTitle,
                                 "The program is not logged in to the company, so nothing was "
                                 "repaired.");
        return;
    }
    m_status.SetBusy(true);
    m_status.SetHourglass(true);
    m_status.SetStatusText("Repairing " + code);
    // The repaint makes the status text and hourglass visible before the repair call below.
    m_status.Repaint();
    const Integrity::ProductRepairOutcome outcome =
        Integrity::RepairOneProduct(m_state.DataPath, code, m_state.UserCode);
    m_status.SetHourglass(false);
    m_status.SetBusy(false);
    // Any result other than Done is treated as nothing repaired, and the engine's Error text is
    // shown as it stands.
    if (outcome.Status != Integrity::RepairOutcome::Result::Done) {
        m_status.SetStatusText("Nothing was repaired for " + code);
        m_status.ShowStopMessage(kRepairFailedTitle, outcome.Error);
        return;
    }
    if (outcome.Changed.empty()) {
        // Refused, and seen: what is wrong is for a person to put right.
        m_history.LoadTransactions();
        m_status.SetStatusText("Nothing was repaired for " + code);
        // The repair leaves nothing unsaid; should it find nothing at all
        // (someone else put it right meanwhile), the reload's check says why.
        const Integrity::ProductCheck* check = m_history.LastCheck();
        // If the repair reports nothing left but the reloaded check still finds problems, those
        // problems are listed instead. If both are empty, the product is reported as agreeing.
        // Both branches are lvalues that outlive the reference.
        const std::vector<std::string>& left =
            outcome.Left.empty() && check ? check->Problems : outcome.Left;
        m_status.ShowStopMessage(kRepairTitle,
                                 left.empty() ? code + " agrees with its transactions: there is "
                                                       "nothing to repair."
                                              : "Nothing of " + code +
                                                    " was repaired. Only a person can put this "
                                                    "right:" +
                                                    Listed(left));
        return;
    }
    // The product as it now stands, marks and all.
    m_history.LoadTransactions();
    std::string status = RepairedStatusText(code, outcome.Changed.size());
    // If the fresh check still disagrees, the status line gets the suffix for that number of
    // problems after the "Repaired ..." text.
    if (const Integrity::ProductCheck* check = m_history.LastCheck(); check && !check->Agrees())
        status += DisagreementStatusSuffix(check->Problems.size());
    m_status.SetStatusText(status);
    // After a partial repair, the status line says what changed and a warning lists what remains
    // for a person; the same count is worded again in the warning.
    if (!outcome.Left.empty())
        m_seam.Message(m_controls.frmMain, QMessageBox::Warning, Q(kRepairTitle),
                       Q(RepairedStatusText(code, outcome.Changed.size()) +
                         ". Only a person can put the rest right:" + Listed(outcome.Left)),
                       QMessageBox::Ok);
}

} // namespace Transactions
