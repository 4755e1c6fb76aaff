#include "editing/period_moves.h"
#include "editing/save_correction.h"
#include "editing/typed_number.h"
#include "shared/text_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Editing::ComponentNumberText;

TEST(TypedNumbers, OnlyPlainNumbersInTheUsersOwnFormReachTheCompany) {
    struct Case {
        const char* Typed;
        char Separator;
        std::optional<std::string> Sent;
    };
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
        {std::string(400, '9').c_str(), '.', std::nullopt}, // no finite number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Typed).substr(0, 20) + " with " + c.Separator);
        EXPECT_EQ(ComponentNumberText(c.Typed, c.Separator), c.Sent);
    }
    // Only the number fields are turned into the company's form.
    EXPECT_EQ(Editing::ValueForField("QTY_USED", "1,5", ','), "1.5");
    EXPECT_EQ(Editing::ValueForField("DETAILS", "1,5", ','), "1,5");
    EXPECT_EQ(Editing::ValueForField("DATE", "1/2/2026", ','), "1/2/2026");
    EXPECT_EQ(Editing::ValueForField("SALES_PRICE", "n/a", ','), std::nullopt);
}

TEST(FinancialYearTexts, OnlyAPlainYearAndMonthMakeAYear) {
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

TEST(GoodsOutTypes, NumbersAndExactTypeTexts) {
    EXPECT_EQ(Editing::IsGoodsOutType("4"), true);
    EXPECT_EQ(Editing::IsGoodsOutType("GO"), true);
    EXPECT_EQ(Editing::IsGoodsOutType("3"), false);
    EXPECT_EQ(Editing::IsGoodsOutType("GI"), false);
    EXPECT_EQ(Editing::IsGoodsOutType("99"), false);
    EXPECT_EQ(Editing::IsGoodsOutType("go"), std::nullopt);
    EXPECT_EQ(Editing::IsGoodsOutType("??"), std::nullopt);
}

std::vector<std::string> Lines(const Editing::MovePlan& plan) {
    std::vector<std::string> lines;
    for (const auto& step : plan.Steps)
        lines.push_back(step.Field + " " + MKesLib::NumberToText(step.Amount));
    return lines;
}

TEST(PeriodMovePlans, TakeTheOldContributionOutAndPutTheNewOneIn) {
    const Editing::FinancialYear year{2026, 4}; // April 2026 is MTH1
    const Editing::TranFigures sale{"10/06/2026", true, 5, 4, 10};
    struct Case {
        const char* Name;
        Editing::TranFigures After;
        std::vector<std::string> Steps;
    };
    auto with = [&](auto change) {
        Editing::TranFigures figures = sale;
        change(figures);
        return figures;
    };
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
        EXPECT_EQ(Editing::FiguresMayMove(sale, c.After),
                  !c.Steps.empty() || c.After.DateText != sale.DateText);
    }

    // Becoming goods out puts the whole contribution in; never goods out moves nothing.
    Editing::TranFigures goodsIn = sale;
    goodsIn.GoodsOut = false;
    EXPECT_EQ(Lines(Editing::PlanPeriodMoves(goodsIn, sale, year)),
              (std::vector<std::string>{"QTY_SOLD_MTH3 5", "COST_MTH3 20", "SALES_MTH3 50"}));
    Editing::TranFigures otherGoodsIn = goodsIn;
    otherGoodsIn.Quantity = 1;
    otherGoodsIn.DateText = "no date";
    EXPECT_FALSE(Editing::FiguresMayMove(goodsIn, otherGoodsIn));
    EXPECT_TRUE(Editing::PlanPeriodMoves(goodsIn, otherGoodsIn, year).Steps.empty());
}

TEST(PeriodMovePlans, RefuseWhatCannotBeMovedSoundly) {
    const Editing::FinancialYear year{2026, 1};
    const Editing::TranFigures sale{"10/06/2026", true, 5, 4, 10};
    struct Case {
        const char* Name;
        Editing::TranFigures Before;
        Editing::TranFigures After;
        const char* Problem;
    };
    Editing::TranFigures badOldDate = sale;
    badOldDate.DateText = "31/02/2026";
    Editing::TranFigures badNewDate = sale;
    badNewDate.DateText = "soon";
    Editing::TranFigures unknownType = sale;
    unknownType.GoodsOut = std::nullopt;
    unknownType.Quantity = 6;
    Editing::TranFigures huge = sale;
    huge.Quantity = 1e300;
    huge.CostPrice = 1e300;
    const std::vector<Case> cases = {
        {"old date", badOldDate, sale, "old date \"31/02/2026\" is no date"},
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

} // namespace
