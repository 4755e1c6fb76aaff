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
           field == "SALES_PRICE" || field == "LAST_PURCHASE_PRICE";
}

// What the transaction holds once `field` holds `text`, read or written.
void TakeFieldValue(TranFigures& figures, const std::string& field, const std::string& text) {
    if (field == "DATE")
        figures.DateText = text;
    else if (field == "TYPE")
        figures.GoodsOut = IsGoodsOutType(text);
    else if (field == "QUANTITY")
        figures.Quantity = StoredFigure(figures, field, text);
    else if (field == "COST_PRICE")
        figures.CostPrice = StoredFigure(figures, field, text);
    else if (field == "SALES_PRICE")
        figures.SalesPrice = StoredFigure(figures, field, text);
}

void WriteLastCost(Sage::StockData& component, const std::string& shown, char separator,
                   SaveOutcome& outcome) {
    const auto value =
        ValueForField("LAST_PURCHASE_PRICE", shown, separator, &outcome.LastCostRefusal);
    if (!value) {
        outcome.LastCostSaved = false;
        return;
    }
    const bool lastPurchase = component.SetProductField("LAST_PURCHASE_PRICE", *value);
    if (!lastPurchase)
        outcome.LastCostRefusal = component.GetLastError();
    const bool averageCost = component.SetProductField("AVERAGE_COST_PRICE", *value);
    if (!averageCost && lastPurchase)
        outcome.LastCostRefusal = component.GetLastError();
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
        const auto value =
            ValueForField(edit.Field, edit.Text, request.DecimalSeparator, &outcome.Refusals[i]);
        if (!value)
            continue;
        const bool saved = component.SetTranField(request.RecordNumber, edit.Field, *value);
        outcome.Saved[i] = saved;
        if (saved)
            TakeFieldValue(after, edit.Field, *value);
        else
            outcome.Refusals[i] = component.GetLastError();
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
        for (const std::string& note : plan.Notes)
            if (!component.AddJournalNote(request.RecordNumber, note + "."))
                throw SaveAbandoned("The company could not record in its journal why the figures "
                                    "moved as they did: " +
                                    component.GetLastError());
        if (const std::string failure = ApplyPeriodMoves(component, plan.Steps); !failure.empty())
            throw SaveAbandoned(failure);
    }
    if (!component.CommitChanges())
        throw SaveAbandoned("The company could not store the save: " + component.GetLastError());
}

} // namespace

std::optional<std::string> ValueForField(const std::string& field, const std::string& text,
                                         char decimalSeparator, std::string* reason) {
    if (!IsNumberField(field))
        return text;
    auto value = ComponentNumberText(text, decimalSeparator);
    if (!value && reason)
        *reason = field + " must be a plain number (digits, at most one \"" +
                  std::string(1, decimalSeparator) + "\" and no other marks), not \"" + text + "\"";
    return value;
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
        for (const char* field : {"QUANTITY", "COST_PRICE", "SALES_PRICE"})
            TakeFieldValue(figures, field, component.GetTranField(field));
        return figures;
    }
    return std::nullopt;
}

SaveOutcome SaveCorrection(Sage::StockData& component, const SaveRequest& request,
                           const FinancialYearSource& financialYear) {
    SaveOutcome outcome;
    outcome.Saved.assign(request.Edits.size(), false);
    outcome.Refusals.assign(request.Edits.size(), std::string());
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
    outcome.Refusals.assign(request.Edits.size(), std::string());
    outcome.LastCostSaved = false;
    outcome.LastCostRefusal.clear();
    return outcome;
}

} // namespace Editing
