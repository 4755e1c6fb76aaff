#pragma once

#include "editing/period_moves.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Sage {
class StockData;
}

namespace Editing {

// One detail box whose text differs from the transaction's row.
struct FieldEdit {
    std::string Field; // the box's tag
    std::string Text;  // trimmed, as the user sees it
};

// A corrected transaction, as the detail panel holds it.
struct SaveRequest {
    std::string StockCode;
    std::string RecordNumber;
    std::vector<FieldEdit> Edits;
    // The Last CP box's text when the product's last cost price is to be written.
    std::optional<std::string> LastCostText;
    // The user's separator, in which the boxes show numbers.
    char DecimalSeparator = '.';
};

// Called before the period endings are worked out, to bring the company's
// financial year up to date; nothing when it cannot be read.
using FinancialYearSource = std::function<std::optional<FinancialYear>()>;

// One write of a save, in the order the save makes them.
struct PlannedWrite {
    enum class Kind { Transaction, LastCost, PeriodFigure };
    Kind What = Kind::Transaction;
    std::string Field;
    std::string Now;   // as the company gives the field now
    std::string Sent;  // the text the save sends
    std::string After; // what the company will hold: what its journal records
    // Why the value would be refused; such a write changes nothing.
    std::string Refusal;
    // The refusal is the company's own: the save still sends it the value,
    // as it sends every value it can read, and the company refuses it again.
    bool CompanyRefuses = false;
    // For a transaction field, its edit in the request; -1 otherwise.
    int Edit = -1;
};

// What a save will write, worked out from the company as it is, without
// writing anything. The save itself makes this plan inside its group of
// changes and carries it out, so a preview made from it shows what the
// save does.
struct SavePlan {
    std::vector<PlannedWrite> Writes;
    // What goes into the journal beside the writes (figures that could not
    // be taken out or put in as usual).
    std::vector<std::string> Notes;
    // Why the save cannot go in at all; nothing is written then.
    std::string Problem;
    // The transaction's fields as the company holds them now, by name.
    std::map<std::string, std::string> TranNow;
    // Refusals of the Last CP box that the company was never asked about.
    std::string LastCostRefusal;
};

// Reads what the save needs (the product made current again, the
// transaction found in its chain, the period figures) and works out every
// write. A failing component call passes up, as does the year source's.
SavePlan PlanSave(Sage::StockData& component, const SaveRequest& request,
                  const FinancialYearSource& financialYear);

// The text the company is sent for a field: numbers turned from the user's
// form into the company's, other fields as they are. Nothing when a number
// field holds no plain number, and then `reason` says so.
std::optional<std::string> ValueForField(const std::string& field, const std::string& text,
                                         char decimalSeparator, std::string* reason = nullptr);

// The transaction's fields as the company holds them, found by walking the
// current product's chain; nothing when the chain does not reach it.
std::optional<std::map<std::string, std::string>> ReadTranFields(Sage::StockData& component,
                                                                 const std::string& recordNumber);

// What a transaction's fields contribute to the period figures.
TranFigures FiguresOf(const std::map<std::string, std::string>& fields);

} // namespace Editing
