#include "editing/save_correction.h"

#include "editing/typed_number.h"
#include "sage/stock_data.h"
#include "shared/text_rules.h"

#include <stdexcept>

namespace Editing {
namespace {

// Ends a save that cannot be completed soundly; everything it wrote is undone.
class SaveAbandoned : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool IsNumberField(const std::string& field) {
    return field == "QUANTITY" || field == "QTY_USED" || field == "COST_PRICE" ||
           field == "SALES_PRICE";
}

// What the transaction holds once a write of `text` to `field` was taken.
void TakeWrittenValue(TranFigures& figures, const std::string& field, const std::string& text) {
    if (field == "DATE")
        figures.DateText = text;
    else if (field == "TYPE")
        figures.GoodsOut = IsGoodsOutType(text);
    else if (field == "QUANTITY")
        figures.Quantity = MKesLib::TextToNumber(text);
    else if (field == "COST_PRICE")
        figures.CostPrice = MKesLib::TextToNumber(text);
    else if (field == "SALES_PRICE")
        figures.SalesPrice = MKesLib::TextToNumber(text);
}

void WriteLastCost(Sage::StockData& component, const std::string& shown, char separator,
                   SaveOutcome& outcome) {
    const auto value = ComponentNumberText(shown, separator);
    if (!value) {
        outcome.LastCostSaved = false;
        return;
    }
    const bool lastPurchase = component.SetProductField("LAST_PURCHASE_PRICE", *value);
    const bool averageCost = component.SetProductField("AVERAGE_COST_PRICE", *value);
    outcome.LastCostSaved = lastPurchase && averageCost;
    component.SetProductField("LAST_COST_DISCOUNT", *value);
}

void RunSave(Sage::StockData& component, const SaveRequest& request,
             const FinancialYearSource& financialYear, SaveOutcome& outcome) {
    // The product is made current again: every product write below lands on
    // whatever product is current, and a search or scan since the load may
    // have moved it.
    if (!component.FindProduct(request.StockCode))
        throw SaveAbandoned("The product " + request.StockCode +
                            " is no longer in the company: " + component.GetLastError());
    const auto before = ReadTranFigures(component, request.RecordNumber);
    if (!before)
        throw SaveAbandoned("Transaction " + request.RecordNumber +
                            " is no longer in the chain of " + request.StockCode + ".");
    TranFigures after = *before;

    for (std::size_t i = 0; i < request.Edits.size(); ++i) {
        const FieldEdit& edit = request.Edits[i];
        const auto value = ValueForField(edit.Field, edit.Text, request.DecimalSeparator);
        const bool saved =
            value && component.SetTranField(request.RecordNumber, edit.Field, *value);
        outcome.Saved[i] = saved;
        if (saved)
            TakeWrittenValue(after, edit.Field, *value);
    }
    if (request.LastCostText)
        WriteLastCost(component, *request.LastCostText, request.DecimalSeparator, outcome);

    if (FiguresMayMove(*before, after)) {
        const auto year = financialYear();
        if (!year)
            throw SaveAbandoned("The company's financial year (FINANCIAL_YEAR, START_MONTH) cannot "
                                "be read, so the sales periods cannot be worked out.");
        const MovePlan plan = PlanPeriodMoves(*before, after, *year);
        if (!plan.Problem.empty())
            throw SaveAbandoned(plan.Problem + ".");
        if (const std::string failure = ApplyPeriodMoves(component, plan.Steps); !failure.empty())
            throw SaveAbandoned(failure);
    }
    if (!component.CommitChanges())
        throw SaveAbandoned("The company could not store the save: " + component.GetLastError());
}

} // namespace

std::optional<std::string> ValueForField(const std::string& field, const std::string& text,
                                         char decimalSeparator) {
    if (IsNumberField(field))
        return ComponentNumberText(text, decimalSeparator);
    return text;
}

std::optional<TranFigures> ReadTranFigures(Sage::StockData& component,
                                           const std::string& recordNumber) {
    if (!component.StartTranScan(true))
        return std::nullopt;
    while (component.NextTran()) {
        if (component.GetTranField("RECORD_NUMBER") != recordNumber)
            continue;
        TranFigures figures;
        figures.DateText = component.GetTranField("DATE");
        figures.GoodsOut = IsGoodsOutType(component.GetTranField("TYPE"));
        figures.Quantity = MKesLib::TextToNumber(component.GetTranField("QUANTITY"));
        figures.CostPrice = MKesLib::TextToNumber(component.GetTranField("COST_PRICE"));
        figures.SalesPrice = MKesLib::TextToNumber(component.GetTranField("SALES_PRICE"));
        return figures;
    }
    return std::nullopt;
}

SaveOutcome SaveCorrection(Sage::StockData& component, const SaveRequest& request,
                           const FinancialYearSource& financialYear) {
    SaveOutcome outcome;
    outcome.Saved.assign(request.Edits.size(), false);
    if (request.Edits.empty() && !request.LastCostText) {
        outcome.Committed = true;
        return outcome;
    }
    try {
        if (!component.BeginChanges()) {
            outcome.Failure = "The company could not begin the save: " + component.GetLastError();
            return outcome;
        }
    } catch (const std::exception& error) {
        // Busy past the timeout, read-only, a disk that fails: nothing began.
        outcome.Failure = error.what();
        return outcome;
    }
    try {
        RunSave(component, request, financialYear, outcome);
        outcome.Committed = true;
        return outcome;
    } catch (const std::exception& error) {
        outcome.Failure = error.what();
    } catch (...) {
        outcome.Failure = "An unexpected error stopped the save.";
    }
    try {
        component.RollbackChanges();
    } catch (...) {
        // A component that cannot even roll back has lost its connection,
        // which undoes an uncommitted group by itself.
    }
    outcome.Saved.assign(request.Edits.size(), false);
    outcome.LastCostSaved = false;
    return outcome;
}

} // namespace Editing
