/*
 * Takes the company from a running copy of the accounting program at start-up. It checks the
 * global switch, asks Sage::FindRunningInstances, and copies the chosen instance's DataPath and
 * UserName into the state. A failed search leaves a StartupNote and is then treated as finding no
 * instance.
 */
#include "app/running_company.h"

#include "dialogs/frm_global.h"
#include "dialogs/frm_running.h"
#include "sage/running_instance.h"
#include "ui/dialog_seam.h"

namespace App {

bool TakeRunningCompany(MKesLib::AppState& state, const MKesLib::ProgramSettings& settings,
                        Ui::DialogSeam& seam) {
    if (!settings.SwitchOn(Dialogs::FrmGlobal::kUseAppObjKey))
        return false;
    const auto found = Sage::FindRunningInstances();
    // A folder another user could have arranged turns the detection off;
    // the program starts the usual way and says why.
    if (!found.Ok())
        state.StartupNote = "Running Sage not detected: " + found.Reason();
    const std::vector<Sage::RunningInstanceInfo> running =
        found.Ok() ? found.Value() : std::vector<Sage::RunningInstanceInfo>();
    if (running.empty())
        return false;
    std::size_t chosen = 0;
    // With one instance, or with the multi-window switch on, index 0 is taken without a list. A
    // cancelled list, or one that returns a negative choice, gives false and leaves the state
    // unchanged.
    if (running.size() > 1 && !settings.SwitchOn(Dialogs::FrmGlobal::kNoMultiWinKey)) {
        Dialogs::FrmRunning list(running);
        if (seam.Exec(list) != QDialog::Accepted || list.Chosen() < 0)
            return false;
        chosen = static_cast<std::size_t>(list.Chosen());
    }
    state.DataPath = running[chosen].DataPath;
    state.RunningUserCode = running[chosen].UserName;
    return true;
}

} // namespace App
