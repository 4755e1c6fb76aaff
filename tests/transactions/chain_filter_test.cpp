/*
 * Tests the filter's pure functions on chains built from rows: reading a typed date, a
 * FilterRule's date range and type ticks, the stock at the end of a day, the opening balance above
 * the kept rows, and the status and description texts. Make turns rows into the parallel dates and
 * steps that StockAtEndOf, RunningBalances and OpeningBalance take, where index i of each vector
 * is the same row.
 */
#include "transactions/chain_filter.h"

#include <gtest/gtest.h>

namespace Transactions {
namespace {

using MKesLib::Date;

// Type codes of the rows; FilterRule::Types is indexed by code minus one.
constexpr long long kAI = 1, kGI = 3, kGO = 4, kDO = 9;

struct Row {
    Date When;
    long long Type;
    double Quantity;
};

struct Chain {
    std::vector<std::optional<Date>> Dates;
    std::vector<BalanceStep> Steps;
};

Chain Make(const std::vector<Row>& rows) {
    Chain chain;
    for (const Row& row : rows) {
        chain.Dates.push_back(row.When);
        chain.Steps.push_back({row.Type, row.Quantity});
    }
    return chain;
}

// Day, month and year may be split by a slash, a dot or a dash, with surrounding spaces dropped,
// so "1.2.26" reads as 1 February 2026. An impossible day, a missing year, mixed separators and a
// three-digit year are refused.
TEST(FilterDate, TakesTheFormsOfTheDateBoxAndNothingElse) {
    EXPECT_EQ(FilterDate("01/02/2026"), (Date{2026, 2, 1}));
    EXPECT_EQ(FilterDate(" 1.2.26 "), (Date{2026, 2, 1}));
    EXPECT_EQ(FilterDate("1-2-1999"), (Date{1999, 2, 1}));
    for (const char* text : {"", "31/02/2026", "1/2", "yesterday", "1/2-2026", "01/02/202"})
        EXPECT_FALSE(FilterDate(text)) << text;
}

TEST(FilterRule, KeepsRowsByDateRangeAndTicksOfType) {
    FilterRule rule;
    EXPECT_FALSE(rule.Restricts());
    EXPECT_TRUE(rule.Keeps(std::nullopt, std::nullopt)) << "nothing asked, nothing hidden";
    EXPECT_TRUE(rule.Keeps(Date{2026, 1, 1}, 42)) << "a type outside the table, all ticked";

    rule.From = Date{2026, 2, 1};
    rule.To = Date{2026, 2, 28};
    EXPECT_TRUE(rule.Restricts());
    EXPECT_TRUE(rule.Keeps(Date{2026, 2, 1}, kGI)) << "both ends are in";
    EXPECT_TRUE(rule.Keeps(Date{2026, 2, 28}, kGI));
    EXPECT_FALSE(rule.Keeps(Date{2026, 1, 31}, kGI));
    EXPECT_FALSE(rule.Keeps(Date{2026, 3, 1}, kGI));
    EXPECT_FALSE(rule.Keeps(std::nullopt, kGI)) << "an unreadable date is in no range";

    FilterRule types;
    // Every type is unticked and then GO alone is ticked, so only its code is kept and the
    // description names only it.
    types.Types.fill(false);
    types.Types[kGO - 1] = true;
    EXPECT_TRUE(types.Keeps(Date{2026, 1, 1}, kGO));
    EXPECT_FALSE(types.Keeps(Date{2026, 1, 1}, kGI));
    EXPECT_FALSE(types.Keeps(Date{2026, 1, 1}, 42)) << "a type outside the table";
    EXPECT_FALSE(types.Keeps(Date{2026, 1, 1}, std::nullopt));
    EXPECT_EQ(FilterDescription(types), "types GO");
}

// Rows are counted by date, not by place. At 31 January the 100 in and the late 5 out give 95; at
// 5 February the 10 out makes 85; after the chain the 2 in gives 87.
TEST(StockAtEndOf, CountsEveryRowDatedOnOrBeforeTheDayWhereverItStands) {
    // The last row was entered late: it belongs to January.
    const Chain chain = Make({{{2026, 1, 10}, kGI, 100},
                              {{2026, 2, 5}, kGO, 10},
                              {{2026, 3, 1}, kAI, 2},
                              {{2026, 1, 20}, kDO, 5}});
    struct Case {
        Date Day;
        double Stock;
    } const cases[] = {
        {{2025, 12, 31}, 0},                        // before the chain
        {{2026, 1, 10}, 100},                       // the end of the first row's day
        {{2026, 1, 31}, 95},                        // the late row counts in its own month
        {{2026, 2, 5}, 85},   {{2026, 12, 31}, 87}, // after the chain: its closing stock
    };
    for (const Case& c : cases) {
        const auto stock = StockAtEndOf(c.Day, chain.Dates, chain.Steps);
        ASSERT_TRUE(stock) << MKesLib::FormatStoreDate(c.Day);
        EXPECT_DOUBLE_EQ(*stock, c.Stock) << MKesLib::FormatStoreDate(c.Day);
    }
}

TEST(StockAtEndOf, IsUnknownOnlyWhereARowItCountsCannotBeCounted) {
    Chain chain = Make({{{2026, 1, 10}, kGI, 100}, {{2026, 2, 5}, 42, 10}});
    // On 31 January the row of type 42 lies after the day, so it is not needed and the stock is
    // known.
    EXPECT_DOUBLE_EQ(*StockAtEndOf({2026, 1, 31}, chain.Dates, chain.Steps), 100);
    EXPECT_FALSE(StockAtEndOf({2026, 2, 5}, chain.Dates, chain.Steps)) << "a type outside";
    chain.Steps[1] = {kGO, std::nullopt};
    EXPECT_FALSE(StockAtEndOf({2026, 3, 1}, chain.Dates, chain.Steps)) << "no quantity";
    chain.Steps[1] = {kGO, 10};
    // With row 1 undated, not even 31 January can be answered.
    chain.Dates[1].reset();
    EXPECT_FALSE(StockAtEndOf({2026, 1, 31}, chain.Dates, chain.Steps))
        << "a row of no known day may lie on either side";
    // The third argument is the number of decimals and the fourth is the decimal separator; an
    // unknown stock prints as "?".
    EXPECT_EQ(StockAtText({2026, 1, 31}, std::nullopt, 2, '.'), "Stock at 31/01/2026: ?");
    EXPECT_EQ(StockAtText({2026, 1, 31}, 95.5, 2, ','), "Stock at 31/01/2026: 95,50");
}

TEST(OpeningBalance, IsTheChainsBalanceBeforeTheFirstRowKeptOrTheStockBeforeTheRange) {
    const Chain chain =
        Make({{{2026, 1, 1}, kGI, 100}, {{2026, 1, 5}, kGO, 10}, {{2026, 2, 10}, kAI, 2}});
    // The running balances after each row are 100, 90 and 92.
    const auto balances = RunningBalances(chain.Steps);
    FilterRule rule;
    rule.From = Date{2026, 2, 1};
    // The opening is the balance before the first kept row: before row 2 it is 90, and with row 0
    // kept first it is 0.
    EXPECT_DOUBLE_EQ(*OpeningBalance({2}, balances, rule, chain.Dates, chain.Steps), 90);
    EXPECT_DOUBLE_EQ(*OpeningBalance({0, 2}, balances, rule, chain.Dates, chain.Steps), 0);
    // Nothing kept: the stock before From, whatever comes after it.
    EXPECT_DOUBLE_EQ(*OpeningBalance({}, balances, rule, chain.Dates, chain.Steps), 90);
    // With nothing kept, a From before the chain gives 0, a From after it gives the closing 92,
    // and no From gives 0.
    rule.From = Date{2025, 1, 1};
    EXPECT_DOUBLE_EQ(*OpeningBalance({}, balances, rule, chain.Dates, chain.Steps), 0);
    rule.From = Date{2027, 1, 1};
    EXPECT_DOUBLE_EQ(*OpeningBalance({}, balances, rule, chain.Dates, chain.Steps), 92);
    rule.From.reset();
    EXPECT_DOUBLE_EQ(*OpeningBalance({}, balances, rule, chain.Dates, chain.Steps), 0);
}

TEST(FilterTexts, SayWhatIsShownAndWhatWasAskedFor) {
    // "row" or "rows" follows the total, so "0 of 1" says "row".
    EXPECT_EQ(FilterStatusText(12, 57), "Filter on: 12 of 57 rows shown");
    EXPECT_EQ(FilterStatusText(0, 1), "Filter on: 0 of 1 row shown");
    FilterRule rule;
    EXPECT_EQ(FilterDescription(rule), "");
    rule.From = Date{2026, 3, 1};
    rule.To = Date{2026, 3, 31};
    rule.Types.fill(false);
    // Types are listed in code order and joined by commas, and the Contains text is quoted.
    rule.Types[kGI - 1] = rule.Types[kGO - 1] = true;
    rule.Contains = "ACME";
    EXPECT_EQ(FilterDescription(rule),
              "from 01/03/2026 to 31/03/2026; types GI, GO; reference or details contains "
              "\"ACME\"");
}

} // namespace
} // namespace Transactions
