#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Sage {
class StockData;
}

namespace Editing {

// The company's financial year as the period endings need it.
struct FinancialYear {
    int Year = 0;
    int StartMonth = 1;
};

// The year from the setup texts FINANCIAL_YEAR and START_MONTH; nothing when
// either is not a plain whole number in range, since a guessed year would
// put figures into the wrong periods.
std::optional<FinancialYear> FinancialYearFromTexts(std::string_view year,
                                                    std::string_view startMonth);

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
