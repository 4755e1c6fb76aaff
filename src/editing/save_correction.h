#pragma once

#include "editing/save_plan.h"
#include "shared/status.h"

#include <string>
#include <vector>

namespace Sage {
class StockData;
}

namespace Editing {

struct SaveOutcome {
    // Ok when the save is in the company; otherwise nothing of it is, and
    // the status says why.
    MKesLib::Status Status;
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

// Writes one corrected transaction and moves its goods-out figures between
// the product's periods, all in one group of changes, so that the company
// holds the whole save or, after a failure or a crash, none of it. Inside
// the group it makes the plan of PlanSave (which reads the company's
// financial year, when figures may move) and carries out its writes, no
// others: what a preview of the plan showed is what the save writes.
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
//
// Never throws: every way the save can fail ends in the outcome's Status.
SaveOutcome SaveCorrection(Sage::StockData& component, const SaveRequest& request);

} // namespace Editing
