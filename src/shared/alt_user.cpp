/*
 * Clears AltUserCode once finished and always reports no alternative user.
 */
#include "shared/alt_user.h"

namespace MKesLib {

bool PrepareAltUser(AppState& state, bool finished) {
    if (finished)
        state.AltUserCode.clear();
    return false;
}

} // namespace MKesLib
