#include "editing/save_plan.h"

#include "editing/typed_number.h"
#include "sage/stock_data.h"
#include "shared/text_rules.h"

#include <cmath>

namespace Editing {
namespace {

// The transaction fields a save may write and a preview shows.
constexpr const char* kTranFields[] = {"DATE",     "TYPE",     "REFERENCE",  "DETAILS",
                                       "QUANTITY", "QTY_USED", "COST_PRICE", "SALES_PRICE"};

constexpr const char* kLastCostFields[] = {"LAST_PURCHASE_PRICE", "AVERAGE_COST_PRICE",
                                           "LAST_COST_DISCOUNT"};

bool IsNumberField(const std::string& field) {
    return field == "QUANTITY" || field == "QTY_USED" || field == "COST_PRICE" ||
           field == "SALES_PRICE" || field == "LAST_PURCHASE_PRICE";
}

// What the transaction holds once `field` holds `text`.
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

// The transaction's fields as the company holds them, read by its record;
// nothing when the current product holds no such record.
std::optional<std::map<std::string, std::string>> ReadTranFields(Sage::StockData& component,
                                                                 const std::string& recordNumber) {
    if (!component.FindTran(recordNumber))
        return std::nullopt;
    std::map<std::string, std::string> fields;
    for (const char* field : kTranFields)
        fields[field] = component.GetTranField(field);
    return fields;
}

void PlanLastCost(Sage::StockData& component, const std::string& shown, char separator,
                  SavePlan& plan) {
    const auto value = ValueForField("LAST_PURCHASE_PRICE", shown, separator);
    if (!value.Ok()) {
        plan.LastCostRefusal = value.Reason();
        return;
    }
    for (const char* field : kLastCostFields) {
        PlannedWrite write;
        write.What = PlannedWrite::Kind::LastCost;
        write.Field = field;
        write.Now = component.GetProductField(field);
        write.Sent = value.Value();
        if (const auto kept = component.CheckProductField(field, write.Sent)) {
            write.After = *kept;
        } else {
            write.Refusal = component.GetLastError();
            write.CompanyRefuses = true;
        }
        plan.Writes.push_back(std::move(write));
    }
}

// Each step reads the figure as the steps before it leave it, so a period
// that loses and gains in one save ends with new minus old.
MKesLib::Status PlanPeriodFigures(Sage::StockData& component, const std::vector<PeriodStep>& steps,
                                  SavePlan& plan) {
    // A damaged figure is never silently replaced: the save is refused whole.
    if (std::string problem = DamagedFiguresProblem(component, steps); !problem.empty())
        return MKesLib::Status::Damaged(problem + ".");
    std::map<std::string, std::string> held;
    for (const PeriodStep& step : steps) {
        const auto earlier = held.find(step.Field);
        const std::string now =
            earlier != held.end() ? earlier->second : component.GetProductField(step.Field);
        const double result = MKesLib::TextToNumber(now) + step.Amount;
        if (!std::isfinite(result))
            return MKesLib::Status::Refused(step.Field +
                                            " would no longer be a number that can be stored");
        PlannedWrite write;
        write.What = PlannedWrite::Kind::PeriodFigure;
        write.Field = step.Field;
        write.Now = now;
        write.Sent = MKesLib::NumberToText(result);
        const auto kept = component.CheckProductField(step.Field, write.Sent);
        if (!kept)
            return MKesLib::Status::Refused("The company refused " + write.Sent + " for " +
                                            step.Field + ": " + component.GetLastError());
        write.After = *kept;
        held[step.Field] = write.After;
        plan.Writes.push_back(std::move(write));
    }
    return {};
}

} // namespace

MKesLib::Result<std::string> ValueForField(const std::string& field, const std::string& text,
                                           char decimalSeparator) {
    if (!IsNumberField(field))
        return text;
    if (auto value = ComponentNumberText(text, decimalSeparator))
        return *std::move(value);
    return MKesLib::Status::Refused(field + " must be a plain number (digits, at most one \"" +
                                    std::string(1, decimalSeparator) +
                                    "\" and no other marks), not \"" + text + "\"");
}

TranFigures FiguresOf(const std::map<std::string, std::string>& fields) {
    TranFigures figures;
    for (const char* field : {"DATE", "TYPE", "QUANTITY", "COST_PRICE", "SALES_PRICE"}) {
        const auto found = fields.find(field);
        if (found != fields.end())
            TakeFieldValue(figures, field, found->second);
    }
    return figures;
}

SavePlan PlanSave(Sage::StockData& component, const SaveRequest& request) {
    SavePlan plan;
    // Every product read and write below lands on whatever product is
    // current, and a search or scan since the load may have moved it.
    if (!component.FindProduct(request.StockCode)) {
        plan.Problem =
            MKesLib::Status::NotFound("The product " + request.StockCode +
                                      " is no longer in the company: " + component.GetLastError());
        return plan;
    }
    const auto fields = ReadTranFields(component, request.RecordNumber);
    if (!fields) {
        plan.Problem =
            MKesLib::Status::NotFound("Transaction " + request.RecordNumber +
                                      " is no longer in the chain of " + request.StockCode + ".");
        return plan;
    }
    plan.TranNow = *fields;
    const TranFigures before = FiguresOf(*fields);
    TranFigures after = before;

    for (std::size_t i = 0; i < request.Edits.size(); ++i) {
        const FieldEdit& edit = request.Edits[i];
        PlannedWrite write;
        write.What = PlannedWrite::Kind::Transaction;
        write.Field = edit.Field;
        write.Edit = static_cast<int>(i);
        const auto now = fields->find(edit.Field);
        write.Now = now != fields->end() ? now->second : std::string();
        // Checked once, here: a value in the user's form turned into the
        // company's, then asked about; the write takes what the company said
        // it keeps.
        const auto value = ValueForField(edit.Field, edit.Text, request.DecimalSeparator);
        if (!value.Ok()) {
            write.Refusal = value.Reason();
        } else {
            write.Sent = value.Value();
            if (const auto kept = component.CheckTranField(edit.Field, write.Sent)) {
                write.After = *kept;
                TakeFieldValue(after, edit.Field, *kept);
            } else {
                write.Refusal = component.GetLastError();
                write.CompanyRefuses = true;
                if (write.Refusal.empty())
                    write.Refusal = "refused by the company";
            }
        }
        plan.Writes.push_back(std::move(write));
    }
    if (request.LastCostText)
        PlanLastCost(component, *request.LastCostText, request.DecimalSeparator, plan);

    if (!FiguresMayMove(before, after))
        return plan;
    // Read here, once, and only when figures may move: the accounting
    // program may have moved the company into its next year since the load.
    const auto year = ReadFinancialYear(component);
    if (!year) {
        plan.Problem = MKesLib::Status::Damaged(
            "The company's financial year (FINANCIAL_YEAR, START_MONTH) cannot be read, so the "
            "sales periods cannot be worked out.");
        return plan;
    }
    const MovePlan moves = PlanPeriodMoves(before, after, *year);
    if (!moves.Problem.empty()) {
        plan.Problem = MKesLib::Status::Refused(moves.Problem + ".");
        return plan;
    }
    for (const std::string& note : moves.Notes)
        plan.Notes.push_back(note + ".");
    plan.Problem = PlanPeriodFigures(component, moves.Steps, plan);
    return plan;
}

} // namespace Editing
