#pragma once

#include "shared/app_state.h"

namespace MKesLib {

// Prepares AltUserCode for a stored user name of the reserved prefix. This
// installation has no alternative users, so it always answers false and the
// stored name is tried unchanged.
bool PrepareAltUser(AppState& state, bool finished);

} // namespace MKesLib
