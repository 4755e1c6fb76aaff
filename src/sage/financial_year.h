#pragma once

#include <optional>
#include <string_view>

namespace Sage {

// The company's financial year as the period endings need it: the year in
// which it starts and its first month.
struct FinancialYear {
    int Year = 0;
    int StartMonth = 1;
};

// The year from the setup texts FINANCIAL_YEAR and START_MONTH; nothing when
// either is not a plain whole number in range, since a guessed year would
// put figures into the wrong periods.
std::optional<FinancialYear> FinancialYearFromTexts(std::string_view year,
                                                    std::string_view startMonth);

} // namespace Sage
