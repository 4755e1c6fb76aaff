#include "transactions/tran_rows.h"

#include <climits>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace Transactions;

namespace {

TEST(TypeColumnText, ReadsTheTypeAsAWholeNumberOrRefusesIt) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"1", "AI"},     {"3", "GI"},      {"5", "MI"},  {"10", "WO"},   {" 4 ", "GO"},
        {"+4", "GO"},    {"4.0", "GO"},    {"4.", "GO"}, {"0", "??"},    {"11", "??"},
        {"-3", "??"},    {"99999999999999999999999", "??"},
        {"", std::nullopt},  {" ", std::nullopt}, {"3.5", std::nullopt}, {"GO", std::nullopt},
        {"3x", std::nullopt}, {"1e1", std::nullopt}, {"-", std::nullopt}, {".5", std::nullopt}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(TypeColumnText(text), expected) << '"' << text << '"';
}

TEST(WholeNumber, ClampsNumbersBeyondTheRangeInsteadOfWrapping) {
    EXPECT_EQ(WholeNumber("9223372036854775807"), LLONG_MAX);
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
    const std::pair<const char*, int> cases[] = {
        {"57", 57},    {"2.5", 2},          {"3.5", 4},         {"-0.5", 0},
        {"abc", 0},    {"", 0},             {"12 rows", 12},    {"-7", -7},
        {"1e12", INT_MAX}, {"-1e12", INT_MIN}};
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
    EXPECT_EQ(BrokenChainStatusText(0, "BOLT-M6", ""),
              "Loaded 0 Transactions for BOLT-M6 - chain broken at its first record");
    EXPECT_EQ(RowToolTip(3, "412", "398", "437"), "Tran: 3 Record No: 412 Previous: 398 Next: 437");
}

TEST(ColumnWidths, KeepTheWidestTextButNeverLessThanTheMinimum) {
    ColumnWidths widths;
    widths.Measure(0, 300);
    widths.Measure(1, 900);
    widths.Measure(1, 700);
    widths.Measure(7, 541);
    EXPECT_EQ(widths.FinalWidth(0), 720);
    EXPECT_EQ(widths.FinalWidth(1), 1080);
    EXPECT_EQ(widths.FinalWidth(7), 721);
    widths.Reset();
    EXPECT_EQ(widths.FinalWidth(1), 720);
}

} // namespace
