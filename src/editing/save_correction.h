#pragma once

#include "editing/period_moves.h"

#include <functional>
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

struct SaveOutcome {
    // False: nothing of the save is in the company, and Failure says why.
    bool Committed = false;
    std::string Failure;
    // Per edit: the company took the value. A refused value is only a
    // refusal; the rest of the save still goes in.
    std::vector<bool> Saved;
    // Per edit: why the value was refused, in the company's words (or ours,
    // for a number the company was never sent); empty when it was saved.
    std::vector<std::string> Refusals;
    // Both price writes of the Last CP box were taken; if not, why.
    bool LastCostSaved = false;
    std::string LastCostRefusal;
};

// Called before the period endings are worked out, to bring the company's
// financial year up to date; nothing when it cannot be read.
using FinancialYearSource = std::function<std::optional<FinancialYear>()>;

// Writes one corrected transaction and moves its goods-out figures between
// the product's periods, all in one group of changes, so that the company
// holds the whole save or, after a failure or a crash, none of it.
//
// The figures are moved by what the transaction holds in the company before
// and after the writes, read from the company itself: the list shows values
// rounded to the company's decimal places, so figures taken from it would
// be off by whatever the rounding hid. A refused write therefore moves
// nothing. When a figure cannot be moved soundly (a new date whose period
// cannot be worked out, a figure the company refuses, a failing component
// call), the whole save is undone rather than leave the product disagreeing
// with its transactions. A damaged stored date or figure does not stop the
// save: the plan's notes on what could not be taken out, and why, go into
// the company's journal with the rest.
SaveOutcome SaveCorrection(Sage::StockData& component, const SaveRequest& request,
                           const FinancialYearSource& financialYear);

// The transaction's figures as the company holds them, found by walking the
// current product's chain; nothing when the chain does not reach it.
std::optional<TranFigures> ReadTranFigures(Sage::StockData& component,
                                           const std::string& recordNumber);

// The text the company is sent for a field: numbers turned from the user's
// form into the company's, other fields as they are. Nothing when a number
// field holds no plain number, and then `reason` says so.
std::optional<std::string> ValueForField(const std::string& field, const std::string& text,
                                         char decimalSeparator, std::string* reason = nullptr);

} // namespace Editing
