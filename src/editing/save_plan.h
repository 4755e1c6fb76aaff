#pragma once

#include "editing/period_moves.h"
#include "shared/status.h"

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

// One write of a save, in the order the save makes them.
struct PlannedWrite {
    enum class Kind { Transaction, LastCost, PeriodFigure };
    Kind What = Kind::Transaction;
    std::string Field;
    std::string Now; // as the company gives the field now
    // The value in the company's form (a number with "."), as the company
    // was asked about it.
    std::string Sent;
    // The checked value: what the company said it keeps for Sent. The write
    // sends it, and the journal records it.
    std::string After;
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
    // Why the save cannot go in at all; nothing is written then. Ok when it
    // can.
    MKesLib::Status Problem;
    // The transaction's fields as the company holds them now, by name.
    std::map<std::string, std::string> TranNow;
    // Refusals of the Last CP box that the company was never asked about.
    std::string LastCostRefusal;
};

// Reads what the save needs (the product made current again, the
// transaction read by its record, the company's financial year when figures
// may move, the period figures) and works out every write, asking the company
// about each value once. A failing component call passes up as its
// ComponentError.
SavePlan PlanSave(Sage::StockData& component, const SaveRequest& request);

// The text the company is sent for a field: numbers turned from the user's
// form into the company's, other fields as they are. Refused when a number
// field holds no plain number, saying so.
MKesLib::Result<std::string> ValueForField(const std::string& field, const std::string& text,
                                           char decimalSeparator);

// What a transaction's fields contribute to the period figures.
TranFigures FiguresOf(const std::map<std::string, std::string>& fields);

} // namespace Editing
