/*
 * Turns the two setup texts into a FinancialYear, trimming spaces and parsing each as a whole
 * number, and gives nothing when either is missing or out of range.
 */
#include "sage/financial_year.h"

#include "sage/field_values.h"
#include "shared/text_rules.h"

namespace Sage {

std::optional<FinancialYear> FinancialYearFromTexts(std::string_view year,
                                                    std::string_view startMonth) {
    const auto yearNumber = ParseWholeNumber(MKesLib::TrimSpaces(year));
    const auto monthNumber = ParseWholeNumber(MKesLib::TrimSpaces(startMonth));
    if (!yearNumber || !monthNumber || *yearNumber < 1 || *yearNumber > 9999 || *monthNumber < 1 ||
        *monthNumber > 12)
        return std::nullopt;
    // Both values were range-checked above, so narrowing to int cannot change them.
    return FinancialYear{static_cast<int>(*yearNumber), static_cast<int>(*monthNumber)};
}

} // namespace Sage
