#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sage/financial_year.h"

namespace Sage {
class StockData;
}

namespace Editing {

// The financial year is the store's own fact; the period moves work in it.
using Sage::FinancialYear;
using Sage::FinancialYearFromTexts;

// Reads FINANCIAL_YEAR and START_MONTH from the component, which reads them
// again when another program has changed them. A failing read passes up.
std::optional<FinancialYear> ReadFinancialYear(Sage::StockData& component);

// Whether a TYPE text is goods out: a type number, or a two-letter type text
// exactly as the list shows it. Nothing when the text is neither.
std::optional<bool> IsGoodsOutType(std::string_view typeText);

// What a transaction contributes to its product's period figures.
struct TranFigures {
    std::string DateText; // as the company gives DATE
    std::optional<bool> GoodsOut;
    double Quantity = 0;
    double CostPrice = 0;
    double SalesPrice = 0;
};

// One line of a move: the period field and what is added to it (negative to
// take out).
struct PeriodStep {
    std::string Field;
    double Amount = 0;
};

struct MovePlan {
    std::vector<PeriodStep> Steps;
    // Why no sound move exists; empty when the steps are the whole move.
    std::string Problem;
};

// True when the transaction's contribution may differ between the two, so
// that the financial year must be read and a plan made.
bool FiguresMayMove(const TranFigures& before, const TranFigures& after);

// The steps that take the transaction's old contribution out of its
// period and put the new one in: for each of the quantity, cost and sales
// figures whose period or amount differs, first the three takings out, then
// the three puttings in. A figure group whose contribution is the same before
// and after is left alone, so a change of DETAILS or of a date within its
// period touches nothing.
MovePlan PlanPeriodMoves(const TranFigures& before, const TranFigures& after,
                         const FinancialYear& year);

// Carries out the steps in order, each a read of the current figure, an
// addition and a write, so that a second step on the same field sees the
// first one's result. Returns why it stopped, or an empty text when all
// were written. A failing component call passes up.
std::string ApplyPeriodMoves(Sage::StockData& component, const std::vector<PeriodStep>& steps);

} // namespace Editing
