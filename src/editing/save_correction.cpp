#include "editing/save_correction.h"

#include "sage/change_group.h"
#include "sage/stock_data.h"

#include <exception>

namespace Editing {
namespace {

using MKesLib::Status;

// A value the plan found refused that the company then takes: the figures
// were planned without it, so the save cannot stand.
Status TakenAfterAll(const PlannedWrite& write) {
    return Status::Other("The company took " + write.Field + " \"" + write.Sent +
                         "\", which it had refused a moment before; nothing was saved.");
}

// A value the plan found acceptable that the company then refuses: it
// changed its mind underneath, and the figures were planned with the value.
Status RefusedAfterAll(Sage::StockData& component, const std::string& what) {
    return Status::Other("The company refused " + what + ": " + component.GetLastError());
}

Status WriteNotes(Sage::StockData& component, const SaveRequest& request, const SavePlan& plan) {
    for (const std::string& note : plan.Notes)
        if (!component.AddJournalNote(request.RecordNumber, note))
            return Status::WriteFailed("The company could not record in its journal why the "
                                       "figures moved as they did: " +
                                       component.GetLastError());
    return {};
}

// Carries out a plan made inside the save's group of changes: each write
// sends the value the plan checked. The first failure ends it, and the
// group then undoes everything written.
Status ApplySave(Sage::StockData& component, const SaveRequest& request, const SavePlan& plan,
                 SaveOutcome& outcome) {
    bool notesWritten = false;
    bool lastCostPlanned = false;
    bool lastCostSaved = true;
    for (const PlannedWrite& write : plan.Writes) {
        if (write.What == PlannedWrite::Kind::PeriodFigure && !notesWritten) {
            if (Status notes = WriteNotes(component, request, plan); !notes.Ok())
                return notes;
            notesWritten = true;
        }
        switch (write.What) {
        case PlannedWrite::Kind::Transaction: {
            const auto edit = static_cast<std::size_t>(write.Edit);
            if (!write.Refusal.empty()) {
                outcome.Refusals[edit] = write.Refusal;
                if (write.CompanyRefuses &&
                    component.SetTranField(request.RecordNumber, write.Field, write.Sent))
                    return TakenAfterAll(write);
                break;
            }
            if (!component.SetTranField(request.RecordNumber, write.Field, write.After))
                return RefusedAfterAll(component, write.Field + " \"" + write.After + "\"");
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
                    return TakenAfterAll(write);
                break;
            }
            // Its result is not looked at for the discount, as before.
            const bool saved = component.SetProductField(write.Field, write.After);
            if (!saved && counts) {
                if (lastCostSaved)
                    outcome.LastCostRefusal = component.GetLastError();
                lastCostSaved = false;
            }
            break;
        }
        case PlannedWrite::Kind::PeriodFigure:
            if (!component.SetProductField(write.Field, write.After))
                return RefusedAfterAll(component, write.After + " for " + write.Field);
            break;
        }
    }
    if (!notesWritten)
        if (Status notes = WriteNotes(component, request, plan); !notes.Ok())
            return notes;
    if (request.LastCostText) {
        outcome.LastCostSaved = lastCostPlanned && lastCostSaved;
        if (!lastCostPlanned)
            outcome.LastCostRefusal = plan.LastCostRefusal;
    }
    return {};
}

// The save from its beginning to its commit. The plan is made inside the
// group, so that it is made from what the writes then change.
Status SaveInGroup(Sage::StockData& component, const SaveRequest& request, SaveOutcome& outcome) {
    if (!component.BeginChanges())
        return Status::Other("The company could not begin the save: " + component.GetLastError());
    // Everything the save wrote is undone as the group leaves, unless it was
    // committed.
    Sage::ChangeGroup group(component);
    const SavePlan plan = PlanSave(component, request);
    if (!plan.Problem.Ok())
        return plan.Problem;
    if (Status applied = ApplySave(component, request, plan, outcome); !applied.Ok())
        return applied;
    if (!group.Commit())
        return Status::WriteFailed("The company could not store the save: " +
                                   component.GetLastError());
    return {};
}

} // namespace

SaveOutcome SaveCorrection(Sage::StockData& component, const SaveRequest& request) {
    SaveOutcome outcome;
    outcome.Saved.assign(request.Edits.size(), false);
    outcome.Refusals.assign(request.Edits.size(), std::string());
    if (request.Edits.empty() && !request.LastCostText)
        return outcome;
    // The component says it could not do something (busy past the timeout,
    // read-only, a disk that fails, a connection gone) by throwing; here,
    // where the save ends, that becomes the save's one way to fail. Any group
    // begun was rolled back as it left.
    try {
        outcome.Status = SaveInGroup(component, request, outcome);
    } catch (const std::exception& error) {
        outcome.Status = Status::Other(error.what());
    } catch (...) {
        outcome.Status = Status::Other("An unexpected error stopped the save.");
    }
    if (outcome.Status.Ok())
        return outcome;
    outcome.Saved.assign(request.Edits.size(), false);
    outcome.Refusals.assign(request.Edits.size(), std::string());
    outcome.LastCostSaved = false;
    outcome.LastCostRefusal.clear();
    return outcome;
}

} // namespace Editing
