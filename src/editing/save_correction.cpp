#include "editing/save_correction.h"

#include "sage/change_group.h"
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

// A value the plan found refused that the company then takes: the figures
// were planned without it, so the save cannot stand.
std::string TakenAfterAll(const PlannedWrite& write) {
    return "The company took " + write.Field + " \"" + write.Sent +
           "\", which it had refused a moment before; nothing was saved.";
}

// Carries out a plan made inside the save's group of changes. A value the
// plan found acceptable and the company then refuses means the company
// changed its mind underneath: the figures were planned with that value, so
// the whole save is undone rather than leave them disagreeing.
void ApplySave(Sage::StockData& component, const SaveRequest& request, const SavePlan& plan,
               SaveOutcome& outcome) {
    if (!plan.Problem.empty())
        throw SaveAbandoned(plan.Problem);
    bool notesWritten = false;
    bool lastCostPlanned = false;
    bool lastCostSaved = true;
    for (const PlannedWrite& write : plan.Writes) {
        if (write.What == PlannedWrite::Kind::PeriodFigure && !notesWritten) {
            for (const std::string& note : plan.Notes)
                if (!component.AddJournalNote(request.RecordNumber, note))
                    throw SaveAbandoned("The company could not record in its journal why the "
                                        "figures moved as they did: " +
                                        component.GetLastError());
            notesWritten = true;
        }
        switch (write.What) {
        case PlannedWrite::Kind::Transaction: {
            const auto edit = static_cast<std::size_t>(write.Edit);
            if (!write.Refusal.empty()) {
                outcome.Refusals[edit] = write.Refusal;
                if (write.CompanyRefuses &&
                    component.SetTranField(request.RecordNumber, write.Field, write.Sent))
                    throw SaveAbandoned(TakenAfterAll(write));
                break;
            }
            if (!component.SetTranField(request.RecordNumber, write.Field, write.Sent))
                throw SaveAbandoned("The company refused " + write.Field + " \"" + write.Sent +
                                    "\": " + component.GetLastError());
            outcome.Saved[edit] = true;
            break;
        }
        case PlannedWrite::Kind::LastCost: {
            const bool counts = write.Field != "LAST_COST_DISCOUNT";
            lastCostPlanned = true;
            if (!write.Refusal.empty()) {
                if (counts && lastCostSaved)
                    outcome.LastCostRefusal = write.Refusal;
                lastCostSaved = lastCostSaved && !counts;
                if (write.CompanyRefuses && component.SetProductField(write.Field, write.Sent))
                    throw SaveAbandoned(TakenAfterAll(write));
                break;
            }
            // Its result is not looked at for the discount, as before.
            const bool saved = component.SetProductField(write.Field, write.Sent);
            if (!saved && counts) {
                if (lastCostSaved)
                    outcome.LastCostRefusal = component.GetLastError();
                lastCostSaved = false;
            }
            break;
        }
        case PlannedWrite::Kind::PeriodFigure:
            if (!component.SetProductField(write.Field, write.Sent))
                throw SaveAbandoned("The company refused " + write.Sent + " for " + write.Field +
                                    ": " + component.GetLastError());
            break;
        }
    }
    if (!notesWritten)
        for (const std::string& note : plan.Notes)
            if (!component.AddJournalNote(request.RecordNumber, note))
                throw SaveAbandoned("The company could not record in its journal why the "
                                    "figures moved as they did: " +
                                    component.GetLastError());
    if (request.LastCostText) {
        outcome.LastCostSaved = lastCostPlanned && lastCostSaved;
        if (!lastCostPlanned)
            outcome.LastCostRefusal = plan.LastCostRefusal;
    }
}

void RunSave(Sage::StockData& component, Sage::ChangeGroup& group, const SaveRequest& request,
             const FinancialYearSource& financialYear, SaveOutcome& outcome) {
    ApplySave(component, request, PlanSave(component, request, financialYear), outcome);
    if (!group.Commit())
        throw SaveAbandoned("The company could not store the save: " + component.GetLastError());
}

} // namespace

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
        // Everything the save wrote is undone as the group leaves, unless
        // it was committed.
        Sage::ChangeGroup group(component);
        RunSave(component, group, request, financialYear, outcome);
        outcome.Committed = true;
        return outcome;
    } catch (const std::exception& error) {
        outcome.Failure = error.what();
    } catch (...) {
        outcome.Failure = "An unexpected error stopped the save.";
    }
    outcome.Saved.assign(request.Edits.size(), false);
    outcome.Refusals.assign(request.Edits.size(), std::string());
    outcome.LastCostSaved = false;
    outcome.LastCostRefusal.clear();
    return outcome;
}

} // namespace Editing
