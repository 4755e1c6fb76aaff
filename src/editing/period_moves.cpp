#include "editing/period_moves.h"

#include "sage/field_values.h"
#include "sage/stock_data.h"
#include "shared/dates.h"
#include "shared/text_rules.h"
#include "shared/tran_types.h"

#include <array>
#include <cmath>

namespace Editing {
namespace {

constexpr std::array<const char*, 3> kPrefixes = {"QTY_SOLD_", "COST_", "SALES_"};

std::optional<long long> PlainWhole(std::string_view text) {
    return Sage::ParseWholeNumber(MKesLib::TrimSpaces(text));
}

// The transaction's contribution to one figure group (0 quantity, 1 cost,
// 2 sales).
double GroupAmount(const TranFigures& figures, std::size_t group) {
    switch (group) {
    case 0:
        return figures.Quantity;
    case 1:
        return figures.Quantity * figures.CostPrice;
    default:
        return figures.Quantity * figures.SalesPrice;
    }
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

} // namespace

std::optional<FinancialYear> ReadFinancialYear(Sage::StockData& component) {
    const std::string year = component.GetSetupField("FINANCIAL_YEAR");
    const std::string month = component.GetSetupField("START_MONTH");
    return FinancialYearFromTexts(year, month);
}

std::optional<bool> IsGoodsOutType(std::string_view typeText) {
    if (const auto number = PlainWhole(typeText))
        return *number == MKesLib::kTypeGoodsOut;
    if (const auto number = MKesLib::TranTypeNumber(typeText))
        return *number == MKesLib::kTypeGoodsOut;
    return std::nullopt;
}

bool FiguresMayMove(const TranFigures& before, const TranFigures& after) {
    if (before.GoodsOut == std::optional<bool>(false) &&
        after.GoodsOut == std::optional<bool>(false))
        return false;
    return before.GoodsOut != after.GoodsOut || before.DateText != after.DateText ||
           before.Quantity != after.Quantity || before.CostPrice != after.CostPrice ||
           before.SalesPrice != after.SalesPrice;
}

MovePlan PlanPeriodMoves(const TranFigures& before, const TranFigures& after,
                         const FinancialYear& year) {
    MovePlan plan;
    if (!FiguresMayMove(before, after))
        return plan;
    if (!before.GoodsOut || !after.GoodsOut) {
        plan.Problem = "The transaction's type is not one this program knows, so it cannot tell "
                       "whether its figures belong in the product's sales periods";
        return plan;
    }
    auto periodOf = [&](const TranFigures& figures,
                        const char* which) -> std::optional<std::string> {
        const auto date = MKesLib::TextToDate(figures.DateText);
        if (!date) {
            plan.Problem = std::string("The ") + which + " date " + Quoted(figures.DateText) +
                           " is no date, so its sales period cannot be worked out";
            return std::nullopt;
        }
        return MKesLib::PeriodSuffix(*date, year.Year, year.StartMonth);
    };

    std::array<PeriodStep, 3> out;
    std::array<PeriodStep, 3> in;
    std::array<bool, 3> moves{};
    std::optional<std::string> oldPeriod;
    std::optional<std::string> newPeriod;
    if (*before.GoodsOut && !(oldPeriod = periodOf(before, "old")))
        return plan;
    if (*after.GoodsOut && !(newPeriod = periodOf(after, "new")))
        return plan;
    for (std::size_t group = 0; group < kPrefixes.size(); ++group) {
        const double oldAmount = *before.GoodsOut ? GroupAmount(before, group) : 0;
        const double newAmount = *after.GoodsOut ? GroupAmount(after, group) : 0;
        if (!std::isfinite(oldAmount) || !std::isfinite(newAmount)) {
            plan.Problem = "The transaction's figures are too large to be worked out";
            return plan;
        }
        if (*before.GoodsOut == *after.GoodsOut && oldPeriod == newPeriod && oldAmount == newAmount)
            continue;
        moves[group] = true;
        if (*before.GoodsOut)
            out[group] = {kPrefixes[group] + *oldPeriod, -oldAmount};
        if (*after.GoodsOut)
            in[group] = {kPrefixes[group] + *newPeriod, newAmount};
    }
    for (std::size_t group = 0; group < kPrefixes.size(); ++group)
        if (moves[group] && *before.GoodsOut)
            plan.Steps.push_back(out[group]);
    for (std::size_t group = 0; group < kPrefixes.size(); ++group)
        if (moves[group] && *after.GoodsOut)
            plan.Steps.push_back(in[group]);
    return plan;
}

std::string ApplyPeriodMoves(Sage::StockData& component, const std::vector<PeriodStep>& steps) {
    for (const PeriodStep& step : steps) {
        const double current = MKesLib::TextToNumber(component.GetProductField(step.Field));
        const double result = current + step.Amount;
        if (!std::isfinite(result))
            return step.Field + " would no longer be a number that can be stored";
        const std::string text = MKesLib::NumberToText(result);
        if (!component.SetProductField(step.Field, text))
            return "The company refused " + text + " for " + step.Field + ": " +
                   component.GetLastError();
    }
    return {};
}

} // namespace Editing
