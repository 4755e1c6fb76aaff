/*
 * Tests reading dates from text, the store's own date format, and the label of the financial
 * period a date falls in. TextToDate takes day/month/year with optional leading zeros and
 * whitespace and rejects impossible dates. ParseStoreDate and FormatStoreDate keep the stricter
 * two-digit day and month form. PeriodSuffix places a date relative to a financial year that
 * starts in a given month.
 */
#include "shared/dates.h"

#include <gtest/gtest.h>

using namespace MKesLib;

TEST(Dates, TextToDateAcceptsWhatTheStoreAndTheUserWrite) {
    // Fields run day, month, year: "05/04/2026" is 5 April.
    EXPECT_EQ(TextToDate("05/04/2026"), (Date{2026, 4, 5}));
    EXPECT_EQ(TextToDate(" 5/4/2026 "), (Date{2026, 4, 5}));
    EXPECT_EQ(TextToDate("29/02/2024"), (Date{2024, 2, 29}));
    // Rejected: a non-leap 29 February, 31 April, month 13, day 0, a two-digit year, year-first
    // form, an empty field, letters, and trailing text.
    for (const char* bad : {"", "29/02/2026", "31/04/2026", "1/13/2026", "00/01/2026", "1/1/26",
                            "2026-01-01", "1//2026", "a/b/cdef", "01/01/2026x"})
        EXPECT_FALSE(TextToDate(bad).has_value()) << bad;
    // The store form needs two-digit day and month, so the text TextToDate accepts is refused
    // here.
    EXPECT_FALSE(ParseStoreDate("5/4/2026").has_value());
    EXPECT_EQ(FormatStoreDate(Date{2026, 4, 5}), "05/04/2026");
}

// Inside the twelve months from StartMonth of Year, the label is MTH and the month's position in
// that span. Before the span it is BF, after it FUTURE. For example, 15 October 2026 with an April
// start is the seventh month, MTH7.
TEST(Dates, PeriodSuffixCountsMonthsFromTheFinancialYearStart) {
    struct Case {
        Date When;
        int Year;
        int StartMonth;
        const char* Expected;
    } cases[] = {
        {{2026, 1, 1}, 2026, 1, "MTH1"},   {{2026, 12, 31}, 2026, 1, "MTH12"},
        {{2025, 12, 31}, 2026, 1, "BF"},   {{2027, 1, 1}, 2026, 1, "FUTURE"},
        {{2026, 4, 1}, 2026, 4, "MTH1"},   {{2027, 3, 31}, 2026, 4, "MTH12"},
        {{2026, 3, 31}, 2026, 4, "BF"},    {{2027, 4, 1}, 2026, 4, "FUTURE"},
        {{2026, 10, 15}, 2026, 4, "MTH7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PeriodSuffix(c.When, c.Year, c.StartMonth), c.Expected)
            << c.When.Day << "/" << c.When.Month << "/" << c.When.Year;
}
