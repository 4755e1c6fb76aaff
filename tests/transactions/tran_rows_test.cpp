/*
 * Checks the helpers behind the transaction list. They read TYPE and count texts into numbers,
 * build the status and tooltip texts, size the columns, keep running stock balances and format the
 * number columns. Each test feeds literal texts, or chains of type and quantity pairs, and
 * compares the result with the exact strings the list shows. A change in rounding, clamping or
 * wording therefore fails here before it reaches the window.
 */
#include "transactions/tran_rows.h"

#include "shared/text_rules.h"

#include <climits>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace Transactions;

namespace {

TEST(TypeColumnText, ReadsTheTypeAsAWholeNumberOrRefusesIt) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"1", "AI"},          {"3", "GI"},          {"5", "MI"},
        {"10", "WO"},         {" 4 ", "GO"},        {"+4", "GO"},
        {"4.0", "GO"},        {"4.", "GO"},         {"0", "??"},
        {"11", "??"},         {"-3", "??"},         {"99999999999999999999999", "??"},
        {"", std::nullopt},   {" ", std::nullopt},  {"3.5", std::nullopt},
        {"GO", std::nullopt}, {"3x", std::nullopt}, {"1e1", std::nullopt},
        {"-", std::nullopt},  {".5", std::nullopt}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(TypeColumnText(text), expected) << '"' << text << '"';
}

TEST(WholeNumber, ClampsNumbersBeyondTheRangeInsteadOfWrapping) {
    EXPECT_EQ(WholeNumber("9223372036854775807"), LLONG_MAX);
    // One past LLONG_MAX stays at LLONG_MAX instead of wrapping round to LLONG_MIN.
    EXPECT_EQ(WholeNumber("9223372036854775808"), LLONG_MAX);
    EXPECT_EQ(WholeNumber("-99999999999999999999"), LLONG_MIN);
    EXPECT_EQ(WholeNumber("-12"), -12);
}

TEST(IsIncomingType, OnlyTheExactInTypesCount) {
    for (const char* text : {"AI", "GI", "MI"})
        EXPECT_TRUE(IsIncomingType(text)) << text;
    for (const char* text : {"ai", "GO", "DI", "??", "", "GI "})
        EXPECT_FALSE(IsIncomingType(text)) << text;
}

TEST(TranCountFromText, RoundsHalfToEvenAndStaysIn32Bits) {
    // Halves go to the even neighbour, so 2.5 gives 2, 3.5 gives 4 and -0.5 gives 0. A leading
    // number is read from "12 rows", and text with no number gives 0. 1e12 is clamped to INT_MAX
    // rather than overflowing an int.
    const std::pair<const char*, int> cases[] = {
        {"57", 57}, {"2.5", 2},      {"3.5", 4}, {"-0.5", 0},       {"abc", 0},
        {"", 0},    {"12 rows", 12}, {"-7", -7}, {"1e12", INT_MAX}, {"-1e12", INT_MIN}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(TranCountFromText(text), expected) << text;
}

TEST(StatusTexts, CountTheRowsWithTheRightPlural) {
    EXPECT_EQ(LoadedStatusText(0, "BOLT-M6"), "Loaded 0 Transactions for BOLT-M6");
    EXPECT_EQ(LoadedStatusText(1, "BOLT-M6"), "Loaded 1 Transaction for BOLT-M6");
    EXPECT_EQ(LoadedStatusText(57, "BOLT-M6"), "Loaded 57 Transactions for BOLT-M6");
    EXPECT_EQ(LoadingStatusText(10, 57), "Loading Transaction 10 of 57");
    EXPECT_EQ(BrokenChainStatusText(3, "BOLT-M6", "412"),
              "Loaded 3 Transactions for BOLT-M6 - chain broken after record 412");
    // An empty record number means the chain failed at its very first link, so the wording says so
    // instead of naming a record.
    EXPECT_EQ(BrokenChainStatusText(0, "BOLT-M6", ""),
              "Loaded 0 Transactions for BOLT-M6 - chain broken at its first record");
    EXPECT_EQ(RowToolTip(3, "412", "398", "437"), "Tran: 3 Record No: 412 Previous: 398 Next: 437");
}

TEST(ColumnWidths, KeepTheWidestTextButNeverLessThanTheMinimum) {
    ColumnWidths widths;
    // Measure keeps the widest text per column, and FinalWidth adds 180 twips of padding with a
    // floor of 720. Column 1 keeps 900 over the later 700 and ends at 1080. Column 0's 300 is
    // lifted to 720, and column 7's 541 plus 180 gives 721, just over the floor.
    widths.Measure(0, 300);
    widths.Measure(1, 900);
    widths.Measure(1, 700);
    widths.Measure(7, 541);
    EXPECT_EQ(widths.FinalWidth(0), 720);
    EXPECT_EQ(widths.FinalWidth(1), 1080);
    EXPECT_EQ(widths.FinalWidth(7), 721);
    // After Reset every column falls back to the 720 minimum.
    widths.Reset();
    EXPECT_EQ(widths.FinalWidth(1), 720);
}

} // namespace

namespace {

using Step = BalanceStep;
// Type numbers as the balance table reads them; GR adds like the in types, as the first case below
// shows.
constexpr long long AI = 1, AO = 2, GI = 3, GO = 4, MI = 5, MO = 6, GR = 7, DI = 8, DO = 9, WO = 10;

// The Balance column of a chain, as the list shows it with two places.
std::vector<std::string> BalanceColumn(const std::vector<Step>& chain) {
    std::vector<std::string> texts;
    // An unknown balance comes out of BalanceText as "?", which is what the cases below expect.
    for (const auto& balance : RunningBalances(chain))
        texts.push_back(BalanceText(balance, 2, '.'));
    return texts;
}

TEST(RunningBalances, SumTheChainInOrderByTheTypeTable) {
    struct Case {
        const char* What;
        std::vector<Step> Chain;
        std::vector<std::string> Expected;
    };
    // Adding two of these overflows to infinity, which must turn the balance unknown rather than
    // print.
    const double huge = 1e308;
    const Case cases[] = {
        {"every in type adds",
         {{AI, 1}, {GI, 2}, {MI, 3}, {DI, 4}, {GR, 5}},
         {"1.00", "3.00", "6.00", "10.00", "15.00"}},
        {"every out type takes away",
         {{GI, 100}, {AO, 1}, {GO, 2}, {MO, 3}, {DO, 4}, {WO, 5}},
         {"100.00", "99.00", "97.00", "94.00", "90.00", "85.00"}},
        {"below zero and back",
         {{GI, 2}, {GO, 5}, {GI, 3}, {GO, 0.5}},
         {"2.00", "-3.00", "0.00", "-0.50"}},
        {"a type outside the table", {{GI, 5}, {42, 1}, {GI, 5}}, {"5.00", "?", "?"}},
        {"a type that is no whole number",
         {{GI, 5}, {std::nullopt, 1}, {GO, 1}},
         {"5.00", "?", "?"}},
        {"a quantity that is no number",
         {{GI, 5}, {GO, std::nullopt}, {GI, 1}},
         {"5.00", "?", "?"}},
        {"a sum that is no finite number",
         {{GI, huge}, {GI, huge}, {GO, 1}},
         {"1" + std::string(308, '0') + ".00", "?", "?"}},
        {"decimal drift comes back to nothing",
         {{GI, 0.3}, {GO, 0.1}, {GO, 0.2}},
         {"0.30", "0.20", "0.00"}},
        {"an empty chain", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BalanceColumn(c.Chain), c.Expected) << c.What;
}

TEST(RunningBalances, StartFromAnOpeningBalanceAndStayUnknownOnceUnknown) {
    // From an opening balance of 10, GO 4 gives 6. Type 7 with no quantity makes the balance
    // unknown, and the GI 1 after it cannot bring the balance back.
    const auto balances = RunningBalances({{GO, 4}, {7, std::nullopt}, {GI, 1}}, 10);
    ASSERT_EQ(balances.size(), 3U);
    EXPECT_EQ(balances[0], 6.0);
    EXPECT_FALSE(balances[1]);
    EXPECT_FALSE(balances[2]);
    // RunningBalance starts at zero and takes one step per Add: GI 2.5 gives 2.5, then MO 3 gives
    // -0.5.
    RunningBalance running;
    EXPECT_EQ(running.Add({GI, 2.5}), 2.5);
    EXPECT_EQ(running.Add({MO, 3}), -0.5);
}

TEST(BelowZero, IgnoresTheDriftOfDecimalSumsOnly) {
    EXPECT_TRUE(BelowZero(-0.01));
    EXPECT_TRUE(BelowZero(-1e-5));
    EXPECT_FALSE(BelowZero(0));
    // -2.7e-17 is about what 0.3 - 0.1 - 0.2 leaves in doubles, so it counts as zero, while -1e-5
    // still counts as below.
    EXPECT_FALSE(BelowZero(-2.7e-17));
    EXPECT_FALSE(BelowZero(5));
    EXPECT_EQ(BalanceText(-2.7e-17, 2, ','), "0,00");
    // Zero places keep the separator, and -12.5 rounds to -13.
    EXPECT_EQ(BalanceText(-12.5, 0, '.'), "-13.");
}

TEST(StatusTexts, SayBelowZeroAndCountTheDisagreements) {
    EXPECT_EQ(LoadedStatusText(14, "BOLT-M10") + BelowZeroStatusSuffix("06/03/2026"),
              "Loaded 14 Transactions for BOLT-M10 - below zero from 06/03/2026");
    EXPECT_EQ(DisagreementStatusSuffix(1), " - 1 disagreement");
    EXPECT_EQ(DisagreementStatusSuffix(3), " - 3 disagreements");
}

} // namespace

// Whatever the text, a number column shows what FormatFixed makes of the
// number the text reads as: the store's own forms, texts at and past the
// fifteen digits a double keeps, more decimals than shown (which round),
// signs, zeros and texts that are no plain decimal at all.
TEST(NumberColumnText, ShowsWhatFormatFixedShowsOfTheNumber) {
    // Each text is tried at every place count, including -1, and with both separators. Any place
    // where NumberColumnText and FormatFixed part shows as a failure naming the text and places.
    const std::vector<std::string> texts = {"0",
                                            "-0",
                                            "0.0",
                                            "-0.000",
                                            "12.5",
                                            "-12.5",
                                            "0.05",
                                            "1.005",
                                            "0.125",
                                            "2.675",
                                            "123456789012345",
                                            "1234567890123456",
                                            "99999999999999.9",
                                            "999999999999999",
                                            "0.000000000000001",
                                            "1E-05",
                                            "1e+20",
                                            "007",
                                            "+5",
                                            " 5",
                                            "5 ",
                                            "5.",
                                            ".5",
                                            "1.2.3",
                                            "abc",
                                            "",
                                            "-",
                                            "12,5",
                                            "9.995",
                                            "-9.995",
                                            "0.0000001",
                                            "100",
                                            "-100.10",
                                            "1.7976931348623157E+308",
                                            "4.94065645841247E-324",
                                            "Infinity",
                                            "NaN"};
    for (const std::string& text : texts)
        for (const int places : {-1, 0, 1, 2, 3, 6, 15})
            for (const char separator : {'.', ','})
                EXPECT_EQ(Transactions::NumberColumnText(text, places, separator),
                          MKesLib::FormatFixed(MKesLib::TextToNumber(text), places, separator))
                    << "\"" << text << "\" at " << places << " places";
    // The store writes numbers as NumberToText does: a sweep of such texts.
    std::uint64_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        // A 64-bit linear congruential step. The shifted state gives a whole number in [-1000000,
        // 1000000), another shift picks one of six scales, and the division by 1000 spreads values
        // from about 1e-9 up to about 1e15.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const double scale[] = {1e-6, 1e-2, 1, 100, 1e6, 1e12};
        const double value =
            static_cast<double>(static_cast<std::int64_t>(state >> 11) % 2000000 - 1000000) *
            scale[(state >> 3) % 6] / 1000.0;
        // Texts in the store's own form, checked at three place counts.
        const std::string text = MKesLib::NumberToText(value);
        for (const int places : {0, 2, 4})
            ASSERT_EQ(Transactions::NumberColumnText(text, places, '.'),
                      MKesLib::FormatFixed(MKesLib::TextToNumber(text), places, '.'))
                << "\"" << text << "\" at " << places << " places";
    }
}
