#pragma once

#include "shared/app_state.h"
#include "shared/settings.h"

namespace Ui {
class DialogSeam;
}

namespace App {

// At start-up, when no company folder was named: with "Enable Application
// Object Path Detection" ticked, the company and the user name come from the
// accounting program running in this session. When several copies run, the
// user picks one from a list, unless "Disable Multiple Sage Window Detection"
// is ticked, which takes the first one found. Answers false, changing
// nothing, when the switch is off, none runs or the user cancels the list:
// the company is then found the usual way. Where the announcements cannot be
// looked at safely, StartupNote says why.
bool TakeRunningCompany(MKesLib::AppState& state, const MKesLib::ProgramSettings& settings,
                        Ui::DialogSeam& seam);

} // namespace App
