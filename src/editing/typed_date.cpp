/*
 * Turns a typed day, month and year into the company's stored date text, refusing anything that is
 * not a real day. DigitsOf checks each part's length and digits; then two-digit years are widened
 * and IsValidDate is asked before formatting.
 */
#include "editing/typed_date.h"

#include "shared/dates.h"
#include "shared/text_rules.h"

namespace Editing {
namespace {

// A part of digits only, of one of the allowed lengths.
std::optional<int> DigitsOf(std::string_view part, std::size_t shortest, std::size_t longest) {
    if (part.size() < shortest || part.size() > longest)
        return std::nullopt;
    int value = 0;
    for (const char c : part) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::optional<std::string> CompanyDateText(std::string_view typed) {
    const std::string text = MKesLib::TrimSpaces(typed);
    const std::size_t first = text.find_first_of("/.-");
    if (first == std::string::npos)
        return std::nullopt;
    const char mark = text[first];
    // The second mark must match the first, so "1/2.99" is refused.
    const std::size_t second = text.find(mark, first + 1);
    if (second == std::string::npos)
        return std::nullopt;
    const std::string_view all(text);
    const auto day = DigitsOf(all.substr(0, first), 1, 2);
    const auto month = DigitsOf(all.substr(first + 1, second - first - 1), 1, 2);
    const std::string_view yearPart = all.substr(second + 1);
    // A three-digit year passes DigitsOf's 2 to 4 range, so it is refused here.
    if (yearPart.size() == 3)
        return std::nullopt;
    auto year = DigitsOf(yearPart, 2, 4);
    if (!day || !month || !year)
        return std::nullopt;
    if (yearPart.size() == 2)
        *year += *year >= 30 ? 1900 : 2000;
    if (!MKesLib::IsValidDate(*year, *month, *day))
        return std::nullopt;
    return MKesLib::FormatStoreDate({*year, *month, *day});
}

} // namespace Editing
