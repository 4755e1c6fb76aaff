#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Editing {

// The company's "dd/mm/yyyy" for a date as a user types it: day, month and
// year separated by "/", "." or "-" (the same mark twice), one or two digits
// for day and month, two or four for the year, surrounding spaces ignored.
// A two-digit year of 30 and over is in the 1900s, under 30 in the 2000s, as
// the desktop's own date rules read them. Nothing when the text names no
// real day, so that the company refuses it as typed and says why.
std::optional<std::string> CompanyDateText(std::string_view typed);

} // namespace Editing
