#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace MKesLib {

struct Date {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    friend bool operator==(const Date&, const Date&) = default;
};

bool IsValidDate(int year, int month, int day);

// The company's own date form, exactly "dd/mm/yyyy".
std::optional<Date> ParseStoreDate(std::string_view text);
std::string FormatStoreDate(const Date& date);

// A transaction date text as the user sees or types it: "d/m/yyyy" with one
// or two digit day and month, surrounding spaces ignored. Accepts every text
// the company returns for DATE.
std::optional<Date> TextToDate(std::string_view text);

// The ending of the product's period fields for a date, counted from the
// first day of `startMonth` in `financialYear`: "BF" before the year,
// "MTH1".."MTH12" in it, "FUTURE" after it.
std::string PeriodSuffix(const Date& date, int financialYear, int startMonth);
// The same period as a position in PeriodSuffixes() (0 BF .. 13 FUTURE).
std::size_t PeriodIndex(const Date& date, int financialYear, int startMonth);

// All period endings in order: BF, MTH1..MTH12, FUTURE.
const std::array<std::string, 14>& PeriodSuffixes();

} // namespace MKesLib
