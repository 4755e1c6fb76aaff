#pragma once

#include <string>
#include <string_view>

namespace CompanyTool {

// Writes text to standard output; false once anything written there has
// been lost (a full disk, a closed pipe), so a long listing can stop early.
bool WriteOut(std::string_view text);
// Sends what is written so far on its way (a watcher sees it at once); false
// as WriteOut.
bool FlushOut();

// Flushes and closes standard output. Empty when everything the command
// wrote there reached it; otherwise why not, for the user. A command's
// output that is lost is a failure even when the command did its work.
std::string FinishStandardOutput();

} // namespace CompanyTool
