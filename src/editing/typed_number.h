#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Editing {

// The "." text the company takes for a number that the user typed or was
// shown in a detail box, or nothing when the text is no plain number in the
// user's own form.
//
// Only an optional sign, digits and at most one of the user's decimal
// separators make such a number ("12." as shown with no decimal places, ".5",
// "-3,25" under a "," locale). Everything else is refused rather than read
// as far as it goes: "12.5abc" is not 12.5, and under a "," locale "1.250"
// may be a grouped 1250, so neither may reach the company as a figure.
std::optional<std::string> ComponentNumberText(std::string_view typed, char decimalSeparator);

} // namespace Editing
