#pragma once

#include <map>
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
    // The figures above that the company holds as no number: field name and
    // stored text. Each counts as the text's leading number, 0 when it has
    // none or it is too large to work with.
    std::map<std::string, std::string> NotNumbers{};
};

// A stored QUANTITY, COST_PRICE or SALES_PRICE text as a figure, noting in
// `figures` a text that is no number.
double StoredFigure(TranFigures& figures, const std::string& field, const std::string& text);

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
    // What the audit trail must say beside the steps: a figure that could not
    // be taken out or put in, or was counted from a text that is no number.
    std::vector<std::string> Notes;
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
//
// A damaged record can still be corrected: when the stored date is no date,
// nothing is taken out of a period that cannot be named, the new figures go
// into the new date's period, and a note says so. A new date that cannot be
// placed while the old one could is a problem, since figures would leave a
// period for nowhere.
MovePlan PlanPeriodMoves(const TranFigures& before, const TranFigures& after,
                         const FinancialYear& year);

// Why the steps must not run: a period figure they would change holds no
// number (a text, nothing, an infinity), which the new figure would hide.
// Names each such figure with what it holds; empty when all are numbers.
std::string DamagedFiguresProblem(Sage::StockData& component, const std::vector<PeriodStep>& steps);

} // namespace Editing
