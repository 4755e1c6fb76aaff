/*
 * Tests the pure editing helpers with no window or store: typed numbers and dates turned into the
 * company's form, financial year and goods-out type parsing, and PlanPeriodMoves, which turns a
 * before and after TranFigures into the steps that keep a product's period figures in line. Most
 * tests are tables of cases run in a loop under SCOPED_TRACE. Lines flattens a plan's steps into
 * "FIELD amount" strings so a whole plan compares as one vector. Plans also carry Problem, which
 * refuses the move, and Notes, which explain what a damaged record could not move.
 */
#include "editing/period_moves.h"
#include "editing/save_correction.h"
#include "editing/typed_date.h"
#include "editing/typed_number.h"
#include "shared/text_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Editing::ComponentNumberText;

// A number is accepted only in the plain form with the given separator as its decimal mark; the
// result always uses '.', drops a leading '+' and trailing zeros, and adds a leading 0, so "5,00"
// under ',' becomes "5" and ".5" becomes "0.5". Signs alone, exponents, spaces and stray text are
// refused.
TEST(TypedNumbers, OnlyPlainNumbersInTheUsersOwnFormReachTheCompany) {
    struct Case {
        const char* Typed;
        char Separator;
        // std::nullopt means the typed text is refused and nothing is sent.
        std::optional<std::string> Sent;
    };
    // Kept for the whole table, which holds only a pointer to its text.
    const std::string noFiniteNumber(400, '9');
    const std::vector<Case> cases = {
        {"12.5", '.', "12.5"},
        {"12,5", ',', "12.5"},
        {"5,00", ',', "5"},
        {"-3,25", ',', "-3.25"},
        {"+7", '.', "7"},
        {"12.", '.', "12"}, // as shown with no decimal places
        {"12,", ',', "12"},
        {".5", '.', "0.5"},
        {"0", '.', "0"},
        {"0.1", '.', "0.1"},
        // A "," under a "." locale and a "." under a "," one may be grouping.
        {"12,5", '.', std::nullopt},
        {"1.250", ',', std::nullopt},
        {"1.250,00", ',', std::nullopt},
        {"12.5abc", '.', std::nullopt},
        {"abc", '.', std::nullopt},
        {"", '.', std::nullopt},
        {"-", '.', std::nullopt},
        {".", '.', std::nullopt},
        {"1.2.3", '.', std::nullopt},
        {"1e3", '.', std::nullopt},
        {" 5", '.', std::nullopt},
        {noFiniteNumber.c_str(), '.', std::nullopt},
    };
    for (const Case& c : cases) {
        // The trace is cut to 20 characters so the 400-digit case does not flood the failure
        // output.
        SCOPED_TRACE(std::string(c.Typed).substr(0, 20) + " with " + c.Separator);
        EXPECT_EQ(ComponentNumberText(c.Typed, c.Separator), c.Sent);
    }
    // Only the number fields are turned into the company's form.
    EXPECT_EQ(Editing::ValueForField("QTY_USED", "1,5", ',').Value(), "1.5");
    EXPECT_EQ(Editing::ValueForField("DETAILS", "1,5", ',').Value(), "1,5");
    EXPECT_EQ(Editing::ValueForField("DATE", "1/2/2026", ',').Value(), "1/2/2026");
    EXPECT_FALSE(Editing::ValueForField("SALES_PRICE", "n/a", ',').Ok());
}

// Day, month and year are split by one kind of separator ('/', '.' or '-') and padded to
// dd/mm/yyyy. Spaces around the whole text are dropped but not inside it; the day must exist, so
// 29/2/24 is a leap day and 29/2/25 is refused.
TEST(TypedDates, BecomeTheCompanysFormOnlyWhenTheyNameARealDay) {
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {"06/03/2026", "06/03/2026"},
        {"6/3/2026", "06/03/2026"},
        {" 6/3/2026 ", "06/03/2026"},
        {"6.3.2026", "06/03/2026"},
        {"6-3-2026", "06/03/2026"},
        {"06.03.26", "06/03/2026"},
        // Two-digit years: 30 and over in the 1900s, under 30 in the 2000s.
        {"6/3/26", "06/03/2026"},
        {"31/12/29", "31/12/2029"},
        {"1/1/30", "01/01/1930"},
        {"1/1/99", "01/01/1999"},
        {"1/1/00", "01/01/2000"},
        {"29/2/24", "29/02/2024"},
        // Not a real day, or not a date as anyone writes one: left to be refused.
        {"29/2/25", std::nullopt},
        {"31/02/2026", std::nullopt},
        {"32/13/2026", std::nullopt},
        {"0/1/2026", std::nullopt},
        {"6/3/226", std::nullopt},
        {"6/3/2", std::nullopt},
        {"6/3/20260", std::nullopt},
        {"6/3-2026", std::nullopt},
        {"6/3", std::nullopt},
        {"6//2026", std::nullopt},
        {"006/3/2026", std::nullopt},
        {"6 /3/2026", std::nullopt},
        {"+6/3/2026", std::nullopt},
        {"2026-03-06", std::nullopt},
        {"", std::nullopt},
        {"today", std::nullopt},
    };
    // The text is quoted in the failure message so leading and trailing spaces stay visible.
    for (const auto& [typed, company] : cases)
        EXPECT_EQ(Editing::CompanyDateText(typed), company) << '"' << typed << '"';
}

// Year and month must both be plain whole numbers: 0 and 10000 are refused as years, and 0 and 13
// as months.
TEST(FinancialYearTexts, OnlyAPlainYearAndMonthMakeAYear) {
    // The result tests true only when both texts parsed; StartMonth keeps the month as given.
    EXPECT_TRUE(Editing::FinancialYearFromTexts("2026", "4"));
    EXPECT_EQ(Editing::FinancialYearFromTexts("2026", "4")->StartMonth, 4);
    for (const auto& [year, month] :
         std::vector<std::pair<const char*, const char*>>{{"", "1"},
                                                          {"2026", ""},
                                                          {"2026", "13"},
                                                          {"2026", "0"},
                                                          {"20x6", "1"},
                                                          {"2026.5", "1"},
                                                          {"0", "1"},
                                                          {"10000", "1"}})
        EXPECT_FALSE(Editing::FinancialYearFromTexts(year, month)) << year << " " << month;
}

// Three answers: true or false for a type the program knows, std::nullopt for one it does not.
// Codes compare exactly, so lowercase "go" is unknown while "GO" is goods out.
TEST(GoodsOutTypes, NumbersAndExactTypeTexts) {
    EXPECT_EQ(Editing::IsGoodsOutType("4"), true);
    EXPECT_EQ(Editing::IsGoodsOutType("GO"), true);
    EXPECT_EQ(Editing::IsGoodsOutType("3"), false);
    EXPECT_EQ(Editing::IsGoodsOutType("GI"), false);
    EXPECT_EQ(Editing::IsGoodsOutType("99"), false);
    EXPECT_EQ(Editing::IsGoodsOutType("go"), std::nullopt);
    EXPECT_EQ(Editing::IsGoodsOutType("??"), std::nullopt);
}

// Each amount goes through NumberToText, so expected steps read as, for example, "COST_MTH3 -20".
std::vector<std::string> Lines(const Editing::MovePlan& plan) {
    std::vector<std::string> lines;
    for (const auto& step : plan.Steps)
        lines.push_back(step.Field + " " + MKesLib::NumberToText(step.Amount));
    return lines;
}

TEST(PeriodMovePlans, TakeTheOldContributionOutAndPutTheNewOneIn) {
    // With April as MTH1, the sale on 10/06/2026 falls in MTH3.
    const Editing::FinancialYear year{2026, 4}; // April 2026 is MTH1
    // Date, goods out, quantity, cost price, sales price: the sale's contribution is quantity 5,
    // cost 5 × 4 = 20 and sales 5 × 10 = 50.
    const Editing::TranFigures sale{"10/06/2026", true, 5, 4, 10};
    struct Case {
        const char* Name;
        Editing::TranFigures After;
        std::vector<std::string> Steps;
    };
    // Copies the sale, applies one change to the copy and returns it, so each case differs from
    // the sale in a single field.
    auto with = [&](auto change) {
        Editing::TranFigures figures = sale;
        change(figures);
        return figures;
    };
    // The old contribution is always taken out in full before the new one goes in: quantity 5 to 3
    // takes out 5, 20, 50 and puts in 3, 3 × 4 = 12, 3 × 10 = 30. A cost change moves only the
    // cost group. A date still in June moves nothing; 31/03/2026 falls before the year and lands
    // in the BF fields, and 1/4/2027 falls past it and lands in FUTURE.
    const std::vector<Case> cases = {
        {"nothing", sale, {}},
        {"quantity 5 to 3",
         with([](auto& f) { f.Quantity = 3; }),
         {"QTY_SOLD_MTH3 -5", "COST_MTH3 -20", "SALES_MTH3 -50", "QTY_SOLD_MTH3 3", "COST_MTH3 12",
          "SALES_MTH3 30"}},
        {"cost 4 to 5", with([](auto& f) { f.CostPrice = 5; }), {"COST_MTH3 -20", "COST_MTH3 25"}},
        {"sales 10 to 11",
         with([](auto& f) { f.SalesPrice = 11; }),
         {"SALES_MTH3 -50", "SALES_MTH3 55"}},
        {"date within the period", with([](auto& f) { f.DateText = "30/06/2026"; }), {}},
        {"date into the year before",
         with([](auto& f) { f.DateText = "31/03/2026"; }),
         {"QTY_SOLD_MTH3 -5", "COST_MTH3 -20", "SALES_MTH3 -50", "QTY_SOLD_BF 5", "COST_BF 20",
          "SALES_BF 50"}},
        {"date beyond the year",
         with([](auto& f) { f.DateText = "1/4/2027"; }),
         {"QTY_SOLD_MTH3 -5", "COST_MTH3 -20", "SALES_MTH3 -50", "QTY_SOLD_FUTURE 5",
          "COST_FUTURE 20", "SALES_FUTURE 50"}},
        {"no longer goods out",
         with([](auto& f) { f.GoodsOut = false; }),
         {"QTY_SOLD_MTH3 -5", "COST_MTH3 -20", "SALES_MTH3 -50"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto plan = Editing::PlanPeriodMoves(sale, c.After, year);
        EXPECT_EQ(plan.Problem, "");
        EXPECT_EQ(Lines(plan), c.Steps);
        // FiguresMayMove also holds for a date moved within its own period, which plans no steps:
        // a changed date alone is enough to make the figures worth checking.
        EXPECT_EQ(Editing::FiguresMayMove(sale, c.After),
                  !c.Steps.empty() || c.After.DateText != sale.DateText);
    }

    // Becoming goods out puts the whole contribution in; never goods out moves nothing.
    Editing::TranFigures goodsIn = sale;
    // The reverse direction: the sale starts as goods in, so nothing is taken out and only 5, 20,
    // 50 are put in.
    goodsIn.GoodsOut = false;
    EXPECT_EQ(Lines(Editing::PlanPeriodMoves(goodsIn, sale, year)),
              (std::vector<std::string>{"QTY_SOLD_MTH3 5", "COST_MTH3 20", "SALES_MTH3 50"}));
    Editing::TranFigures otherGoodsIn = goodsIn;
    otherGoodsIn.Quantity = 1;
    otherGoodsIn.DateText = "no date";
    // Both versions are goods in, so neither the new quantity nor the unreadable date matters:
    // nothing may move and no problem arises from the date.
    EXPECT_FALSE(Editing::FiguresMayMove(goodsIn, otherGoodsIn));
    EXPECT_TRUE(Editing::PlanPeriodMoves(goodsIn, otherGoodsIn, year).Steps.empty());
}

// Each problem is matched as a substring of plan.Problem, so its wording around the quoted part
// may change freely.
TEST(PeriodMovePlans, RefuseWhatCannotBeMovedSoundly) {
    const Editing::FinancialYear year{2026, 1};
    const Editing::TranFigures sale{"10/06/2026", true, 5, 4, 10};
    struct Case {
        const char* Name;
        Editing::TranFigures Before;
        Editing::TranFigures After;
        const char* Problem;
    };
    Editing::TranFigures badNewDate = sale;
    badNewDate.DateText = "soon";
    Editing::TranFigures unknownType = sale;
    // An unknown type with a changed quantity leaves no way to tell whether any contribution
    // exists to move.
    unknownType.GoodsOut = std::nullopt;
    unknownType.Quantity = 6;
    Editing::TranFigures huge = sale;
    // 1e300 × 1e300 overflows a double, so the planned cost would not be finite.
    huge.Quantity = 1e300;
    huge.CostPrice = 1e300;
    const std::vector<Case> cases = {
        {"new date", sale, badNewDate, "new date \"soon\" is no date"},
        {"type", sale, unknownType, "type is not one this program knows"},
        {"too large", sale, huge, "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto plan = Editing::PlanPeriodMoves(c.Before, c.After, year);
        EXPECT_NE(plan.Problem.find(c.Problem), std::string::npos) << plan.Problem;
    }
}

// A damaged record is corrected: nothing leaves a period that cannot be
// named, and the notes say what was not moved and what a figure counted as.
TEST(PeriodMovePlans, DamagedRecordsMoveWhatCanBePlacedAndSayWhy) {
    // A January start puts June in MTH6 and July in MTH7.
    const Editing::FinancialYear year{2026, 1};
    const Editing::TranFigures sale{"10/06/2026", true, 5, 4, 10};
    auto with = [](Editing::TranFigures figures, auto change) {
        change(figures);
        return figures;
    };
    // 31 February is no real day, so the stored date names no period.
    const auto noDate = with(sale, [](auto& f) { f.DateText = "31/02/26"; });
    Editing::TranFigures lots = sale;
    // StoredFigure records the raw text on the figures and returns the number it counts as: "lots"
    // counts as 0, "12abc" as its leading 12 and "Infinity" as 0, as the expected notes show.
    lots.Quantity = Editing::StoredFigure(lots, "QUANTITY", "lots");
    Editing::TranFigures leading = sale;
    leading.SalesPrice = Editing::StoredFigure(leading, "SALES_PRICE", "12abc");
    Editing::TranFigures infinite = sale;
    infinite.CostPrice = Editing::StoredFigure(infinite, "COST_PRICE", "Infinity");
    const std::string notTakenOut =
        "Nothing was taken out of the product's period figures: the stored date \"31/02/26\" is "
        "no date, so its period cannot be named";
    const std::string notPutIn = "Nothing was put into the product's period figures: the date "
                                 "\"31/02/26\" is no date, so its period cannot be named";
    struct Case {
        const char* Name;
        Editing::TranFigures Before;
        Editing::TranFigures After;
        std::vector<std::string> Steps;
        std::vector<std::string> Notes;
    };
    // A missing date blocks only the half of the move that needs it: correcting the date still
    // puts 5, 20, 50 into MTH7, while a quantity change with the date still broken moves nothing
    // and gives both notes. A record that moves nothing gives no notes. A stored figure that is no
    // number still yields steps, so "lots" takes out zeros; "12abc" counts as 12, giving sales 5 ×
    // 12 = 60 on both sides.
    const std::vector<Case> cases = {
        {"no date, corrected",
         noDate,
         with(noDate, [](auto& f) { f.DateText = "15/07/2026"; }),
         {"QTY_SOLD_MTH7 5", "COST_MTH7 20", "SALES_MTH7 50"},
         {notTakenOut}},
        {"no date, quantity corrected",
         noDate,
         with(noDate, [](auto& f) { f.Quantity = 3; }),
         {},
         {notTakenOut, notPutIn}},
        {"no date, a goods in made goods out",
         with(noDate, [](auto& f) { f.GoodsOut = false; }),
         noDate,
         {},
         {notPutIn}},
        {"no date, nothing that moves", noDate, noDate, {}, {}},
        {"quantity no number, corrected",
         lots,
         with(lots, [](auto& f) { f.Quantity = Editing::StoredFigure(f, "QUANTITY", "3"); }),
         {"QTY_SOLD_MTH6 0", "COST_MTH6 0", "SALES_MTH6 0", "QTY_SOLD_MTH6 3", "COST_MTH6 12",
          "SALES_MTH6 30"},
         {"QUANTITY \"lots\" is not a number; it counted as 0 in the figures taken out"}},
        {"sales price with a leading number, date moved",
         leading,
         with(leading, [](auto& f) { f.DateText = "15/07/2026"; }),
         {"QTY_SOLD_MTH6 -5", "COST_MTH6 -20", "SALES_MTH6 -60", "QTY_SOLD_MTH7 5", "COST_MTH7 20",
          "SALES_MTH7 60"},
         {"SALES_PRICE \"12abc\" is not a number; it counted as 12 in the figures taken out",
          "SALES_PRICE \"12abc\" is not a number; it counted as 12 in the figures put in"}},
        // Only figures that take part are noted: a move of the date takes the
        // cost group along, a change of the sales price does not.
        {"infinite cost price, date moved",
         infinite,
         with(infinite, [](auto& f) { f.DateText = "15/07/2026"; }),
         {"QTY_SOLD_MTH6 -5", "COST_MTH6 0", "SALES_MTH6 -50", "QTY_SOLD_MTH7 5", "COST_MTH7 0",
          "SALES_MTH7 50"},
         {"COST_PRICE \"Infinity\" is not a number; it counted as 0 in the figures taken out",
          "COST_PRICE \"Infinity\" is not a number; it counted as 0 in the figures put in"}},
        {"infinite cost price, sales price corrected",
         infinite,
         with(infinite, [](auto& f) { f.SalesPrice = 11; }),
         {"SALES_MTH6 -50", "SALES_MTH6 55"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto plan = Editing::PlanPeriodMoves(c.Before, c.After, year);
        EXPECT_EQ(plan.Problem, "");
        EXPECT_EQ(Lines(plan), c.Steps);
        // Notes are compared whole and in order: taken-out notes come before put-in notes.
        EXPECT_EQ(plan.Notes, c.Notes);
    }
    // A plain number written over the damaged text is no longer noted.
    Editing::TranFigures mended = lots;
    // The return value is ignored here: only the side effect on NotNumbers is checked, which shows
    // a plain number written over a damaged text clears its entry.
    Editing::StoredFigure(mended, "QUANTITY", "3");
    EXPECT_TRUE(mended.NotNumbers.empty());
}

} // namespace
