#pragma once

#include "sage/running_instance.h"

#include <optional>
#include <string>
#include <string_view>

namespace Sage {

// The text of a running-instance announcement: one "Key=value" line each for
// DataPath, UserName and Pid. A value is written so that nothing in it can
// end its line or pass for another key: a backslash, a line end and every
// other control character are escaped (\\, \n, \r, \t, \xHH).
std::string AnnouncementText(const RunningInstanceInfo& info);

// The announcement in `text`, or nothing when it is damaged: a key missing,
// given twice or unknown, a line without "=", a bad escape, a control
// character, a process number that is no number, or a data path that is not
// absolute. A damaged announcement is skipped, never half used.
std::optional<RunningInstanceInfo> ParseAnnouncementText(std::string_view text);

// The longest announcement a reader takes in.
inline constexpr std::size_t kMostAnnouncementBytes = std::size_t{256} * 1024;

} // namespace Sage
