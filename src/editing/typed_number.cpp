/*
 * Checks the text's shape itself (optional sign, digits, at most one separator) before the shared
 * parser reads it, then rewrites the value in "." form.
 */
#include "editing/typed_number.h"

#include "shared/text_rules.h"

#include <cmath>

namespace Editing {

std::optional<std::string> ComponentNumberText(std::string_view typed, char decimalSeparator) {
    std::size_t i = 0;
    if (i < typed.size() && (typed[i] == '+' || typed[i] == '-'))
        ++i;
    bool digits = false;
    bool separator = false;
    for (; i < typed.size(); ++i) {
        const char c = typed[i];
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c == decimalSeparator && !separator)
            separator = true;
        else
            return std::nullopt;
    }
    // A lone sign or separator passes the loop but holds no digit.
    if (!digits)
        return std::nullopt;
    const double value = MKesLib::DisplayTextToNumber(typed, decimalSeparator);
    // Refuses an infinite or NaN parse.
    if (!std::isfinite(value))
        return std::nullopt;
    return MKesLib::NumberToText(value);
}

} // namespace Editing
