/*
 * Parses and checks day/month/year date texts in a strict stored form and a looser typed form,
 * writes dates back in the stored form, and maps a date to one of fourteen period positions in a
 * financial year. Both parsers share ParseParts, which splits at the first two slashes, reads each
 * part as plain digits and only then checks the calendar, so 31/02/2024 is refused. PeriodSuffix
 * indexes the table of PeriodSuffixes by PeriodIndex, so the two always agree.
 */
#include "shared/dates.h"

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <stdexcept>

namespace MKesLib {
namespace {

// 2024 and 2000 are leap years; 1900 is not.
bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12; IsValidDate checks it before calling here. February 2024 gives
    // 29.
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// Only ASCII digits pass, so a sign or space is refused, and at most four digits always fit in an
// int. Both callers ask for at least one digit, so an empty part fails.
bool ReadPart(std::string_view part, std::size_t minDigits, std::size_t maxDigits, int& out) {
    if (part.size() < minDigits || part.size() > maxDigits)
        return false;
    for (char c : part)
        if (c < '0' || c > '9')
            return false;
    std::from_chars(part.data(), part.data() + part.size(), out);
    return true;
}

std::optional<Date> ParseParts(std::string_view text, std::size_t minDayMonthDigits) {
    auto first = text.find('/');
    if (first == std::string_view::npos)
        return std::nullopt;
    auto second = text.find('/', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    Date date;
    // Everything after the second slash is the year, so a third slash fails the digit check:
    // "1/2/20/24" is refused.
    if (!ReadPart(text.substr(0, first), minDayMonthDigits, 2, date.Day) ||
        !ReadPart(text.substr(first + 1, second - first - 1), minDayMonthDigits, 2, date.Month) ||
        !ReadPart(text.substr(second + 1), 4, 4, date.Year))
        return std::nullopt;
    if (!IsValidDate(date.Year, date.Month, date.Day))
        return std::nullopt;
    return date;
}

} // namespace

bool IsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

std::optional<Date> ParseStoreDate(std::string_view text) {
    // Two-digit day and month, two slashes and a four-digit year make exactly ten characters, so
    // "1/2/2024" is refused here but taken by TextToDate.
    if (text.size() != 10)
        return std::nullopt;
    return ParseParts(text, 2);
}

std::string FormatStoreDate(const Date& date) {
    // Room for any three ints, so that a date out of range is written whole
    // rather than cut short into another date.
    char buffer[40];
    const int length =
        std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d", date.Day, date.Month, date.Year);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof buffer)
        throw std::logic_error("A date could not be written as text");
    return buffer;
}

std::optional<Date> TextToDate(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return ParseParts(text, 1);
}

std::size_t PeriodIndex(const Date& date, int financialYear, int startMonth) {
    // With financialYear 2023 and startMonth 4: 15/03/2024 gives 11, index 12 (MTH12); 01/04/2024
    // gives 12 (FUTURE); 31/03/2023 gives -1 (BF). The day never counts.
    const int months = (date.Year - financialYear) * 12 + (date.Month - startMonth);
    if (months < 0)
        return 0;
    if (months >= 12)
        return 13;
    return static_cast<std::size_t>(months) + 1;
}

std::string PeriodSuffix(const Date& date, int financialYear, int startMonth) {
    return PeriodSuffixes()[PeriodIndex(date, financialYear, startMonth)];
}

const std::array<std::string, 14>& PeriodSuffixes() {
    static const std::array<std::string, 14> suffixes = {"BF",    "MTH1",  "MTH2",  "MTH3",  "MTH4",
                                                         "MTH5",  "MTH6",  "MTH7",  "MTH8",  "MTH9",
                                                         "MTH10", "MTH11", "MTH12", "FUTURE"};
    return suffixes;
}

} // namespace MKesLib
