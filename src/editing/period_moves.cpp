/*
 * Works out how a corrected transaction's contribution moves between its product's period figures,
 * and checks that those figures can take the move. TranFigures hold what a transaction
 * contributes; StoredFigure fills them from stored texts and records any text that is no number.
 * FiguresMayMove decides whether a plan is needed. PlanPeriodMoves turns the before and after
 * figures and the financial year into PeriodSteps plus notes or a problem. DamagedFiguresProblem
 * then checks each step's stored period figure before anything is written.
 */
#include "editing/period_moves.h"

#include "sage/field_values.h"
#include "sage/stock_data.h"
#include "shared/dates.h"
#include "shared/text_rules.h"
#include "shared/tran_types.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Editing {
namespace {

// A prefix's index is the group number used by GroupAmount and the moves arrays; a step's field is
// a prefix followed by the period suffix.
constexpr std::array<const char*, 3> kPrefixes = {"QTY_SOLD_", "COST_", "SALES_"};

// Spaces are trimmed before parsing, so a padded TYPE text still reads as a number.
std::optional<long long> PlainWhole(std::string_view text) {
    return Sage::ParseWholeNumber(MKesLib::TrimSpaces(text));
}

// The transaction's contribution to one figure group (0 quantity, 1 cost,
// 2 sales).
double GroupAmount(const TranFigures& figures, std::size_t group) {
    // Cost and sales are amounts, quantity times price: quantity 4 at cost price 2.5 contributes
    // 10 to the cost group.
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

// A figure as a text that is no number counts: its leading number, or 0 when
// that is too large to work with.
double CountedFigure(const std::string& text) {
    // An infinite or NaN result counts as 0.
    const double value = MKesLib::TextToNumber(text);
    return std::isfinite(value) ? value : 0;
}

// Notes each figure that is no number and was counted in steps that were
// planned: the quantity for every group that moves, the cost and sales
// prices for their own groups.
void NoteFiguresUsed(MovePlan& plan, const TranFigures& figures, const std::array<bool, 3>& moves,
                     bool stepsPlanned, const char* direction) {
    // A side with no named period was counted in no step, so its figures get no note.
    if (!stepsPlanned)
        return;
    // Quantity feeds all three groups, so it is used whenever any group moves; each price feeds
    // only its own group.
    const std::array<std::pair<const char*, bool>, 3> used = {{
        {"QUANTITY", moves[0] || moves[1] || moves[2]},
        {"COST_PRICE", moves[1]},
        {"SALES_PRICE", moves[2]},
    }};
    for (const auto& [field, isUsed] : used) {
        const auto found = figures.NotNumbers.find(field);
        if (!isUsed || found == figures.NotNumbers.end())
            continue;
        plan.Notes.push_back(
            std::string(field) + " " + Quoted(found->second) + " is not a number; it counted as " +
            MKesLib::NumberToText(CountedFigure(found->second)) + " in the figures " + direction);
    }
}

} // namespace

std::optional<FinancialYear> ReadFinancialYear(Sage::StockData& component) {
    const std::string year = component.GetSetupField("FINANCIAL_YEAR");
    const std::string month = component.GetSetupField("START_MONTH");
    return FinancialYearFromTexts(year, month);
}

std::optional<bool> IsGoodsOutType(std::string_view typeText) {
    // A plain whole number is compared as a type number first; any other text is looked up as a
    // type text.
    if (const auto number = PlainWhole(typeText))
        return *number == MKesLib::kTypeGoodsOut;
    if (const auto number = MKesLib::TranTypeNumber(typeText))
        return *number == MKesLib::kTypeGoodsOut;
    return std::nullopt;
}

double StoredFigure(TranFigures& figures, const std::string& field, const std::string& text) {
    // A strictly parsed text clears any earlier note for the field, so a figure rewritten as a
    // number no longer counts as damaged.
    if (const auto number = Sage::ParseStrictNumber(text)) {
        figures.NotNumbers.erase(field);
        return *number;
    }
    figures.NotNumbers[field] = text;
    return CountedFigure(text);
}

bool FiguresMayMove(const TranFigures& before, const TranFigures& after) {
    // When both sides are known not to be goods out, neither contributes to period figures,
    // whatever else changed.
    if (before.GoodsOut == std::optional<bool>(false) &&
        after.GoodsOut == std::optional<bool>(false))
        return false;
    // Raw date texts are compared, so a date change within one period still returns true;
    // PlanPeriodMoves then leaves such groups alone.
    return before.GoodsOut != after.GoodsOut || before.DateText != after.DateText ||
           before.Quantity != after.Quantity || before.CostPrice != after.CostPrice ||
           before.SalesPrice != after.SalesPrice;
}

MovePlan PlanPeriodMoves(const TranFigures& before, const TranFigures& after,
                         const FinancialYear& year) {
    MovePlan plan;
    if (!FiguresMayMove(before, after))
        return plan;
    // Either side's unknown type stops the plan, since it is then unclear what to take out or put
    // in.
    if (!before.GoodsOut || !after.GoodsOut) {
        plan.Problem = "The transaction's type is not one this program knows, so it cannot tell "
                       "whether its figures belong in the product's sales periods";
        return plan;
    }
    auto periodOf = [&](const TranFigures& figures) -> std::optional<std::string> {
        const auto date = MKesLib::TextToDate(figures.DateText);
        if (!date)
            return std::nullopt;
        return MKesLib::PeriodSuffix(*date, year.Year, year.StartMonth);
    };
    // The old contribution comes out only if the old type was goods out; the new one goes in only
    // if the new type is.
    const bool takeOut = *before.GoodsOut;
    const bool putIn = *after.GoodsOut;
    const std::optional<std::string> oldPeriod = takeOut ? periodOf(before) : std::nullopt;
    const std::optional<std::string> newPeriod = putIn ? periodOf(after) : std::nullopt;
    // The company holds the same damaged date as before unless a new one was
    // written; a new one that cannot be placed would take figures out of a
    // named period and put them nowhere.
    if (putIn && !newPeriod && after.DateText != before.DateText) {
        plan.Problem = "The new date " + Quoted(after.DateText) +
                       " is no date, so its sales period cannot be worked out";
        return plan;
    }

    std::array<PeriodStep, 3> out;
    std::array<PeriodStep, 3> in;
    std::array<bool, 3> moves{};
    for (std::size_t group = 0; group < kPrefixes.size(); ++group) {
        const double oldAmount = takeOut ? GroupAmount(before, group) : 0;
        const double newAmount = putIn ? GroupAmount(after, group) : 0;
        if (!std::isfinite(oldAmount) || !std::isfinite(newAmount)) {
            plan.Problem = "The transaction's figures are too large to be worked out";
            return plan;
        }
        // A group is skipped only when type, period and amount all match; a date moved within its
        // period with equal figures leaves every group alone.
        if (takeOut == putIn && oldPeriod == newPeriod && oldAmount == newAmount)
            continue;
        moves[group] = true;
        // A side with no named period gets no step, but the group still counts as moving for the
        // notes below.
        if (oldPeriod)
            out[group] = {kPrefixes[group] + *oldPeriod, -oldAmount};
        if (newPeriod)
            in[group] = {kPrefixes[group] + *newPeriod, newAmount};
    }
    // All takings out precede all puttings in, so when both periods match, the field first loses
    // the old amount and then gains the new.
    for (std::size_t group = 0; group < kPrefixes.size(); ++group)
        if (moves[group] && oldPeriod)
            plan.Steps.push_back(out[group]);
    for (std::size_t group = 0; group < kPrefixes.size(); ++group)
        if (moves[group] && newPeriod)
            plan.Steps.push_back(in[group]);

    const bool anyMove = moves[0] || moves[1] || moves[2];
    // Reached only when the stored date was already no date.
    if (anyMove && takeOut && !oldPeriod)
        plan.Notes.push_back("Nothing was taken out of the product's period figures: the stored "
                             "date " +
                             Quoted(before.DateText) +
                             " is no date, so its period cannot be named");
    // Reached only when the new date text equals the old unreadable one, since any other
    // unplaceable new date was refused above.
    if (anyMove && putIn && !newPeriod)
        plan.Notes.push_back("Nothing was put into the product's period figures: the date " +
                             Quoted(after.DateText) + " is no date, so its period cannot be named");
    NoteFiguresUsed(plan, before, moves, oldPeriod.has_value(), "taken out");
    NoteFiguresUsed(plan, after, moves, newPeriod.has_value(), "put in");
    return plan;
}

std::string DamagedFiguresProblem(Sage::StockData& component,
                                  const std::vector<PeriodStep>& steps) {
    // Each damaged field is named once even when several steps touch it, as when a period loses
    // and gains in one save.
    std::vector<std::string> damaged;
    for (const PeriodStep& step : steps) {
        const std::string stored = component.GetProductField(step.Field);
        const auto number = Sage::ParseStrictNumber(stored);
        const std::string named = step.Field + " (" + Quoted(stored) + ")";
        // A figure is damaged when it does not parse strictly or parses to an infinity or NaN.
        if ((!number || !std::isfinite(*number)) &&
            std::find(damaged.begin(), damaged.end(), named) == damaged.end())
            damaged.push_back(named);
    }
    if (damaged.empty())
        return {};
    std::string names;
    for (std::size_t i = 0; i < damaged.size(); ++i)
        names += (i == 0 ? "" : (i + 1 == damaged.size() ? " and " : ", ")) + damaged[i];
    const bool one = damaged.size() == 1;
    return std::string(one ? "The period figure " : "The period figures ") + names +
           " of product " + component.GetProductField("STOCK_CODE") + (one ? " holds" : " hold") +
           " no number, and this correction would write a new figure over what is there, "
           "hiding what went wrong. Run the product's check (Menu, Check Product..., or "
           "tallyrow-company check with the company's folder) to see what it should hold; Menu, "
           "Repair Product or tallyrow-company repair sets the period figures from the "
           "transactions. Then correct this transaction again";
}

} // namespace Editing
