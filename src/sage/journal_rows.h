#pragma once

#include <string>
#include <vector>

namespace Sage {

// One row of the journal with the change it belongs to.
struct JournalRow {
    long long Id = 0;
    long long Change = 0;
    std::string Kind;
    long long Undoes = 0; // for an undo, the change it took back
    std::string ChangedAt;
    std::string UserName;
    std::string Table;
    std::string RecordKey;
    std::string Field;
    std::string OldValue;
    std::string NewValue;
};

// One field an undo writes back.
struct UndoWrite {
    std::string Table;
    std::string RecordKey;
    std::string Field;
    std::string Now;  // what the store holds, as the journal shows a value
    std::string Back; // the value the change replaced, which the undo writes
};

// What undoing one change would write, or why it cannot be undone.
struct UndoPlan {
    long long Change = 0;
    std::string Kind;
    std::string UserName;
    std::string ChangedAt;
    std::vector<UndoWrite> Writes;
    // Each reason the undo is refused; empty when it may go ahead.
    std::vector<std::string> Refusals;
    // Once undone: the number of the undo's own change.
    long long UndoneAs = 0;
    bool Refused() const { return !Refusals.empty(); }
};

} // namespace Sage
