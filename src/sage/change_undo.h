#pragma once

#include "sage/journal_rows.h"
#include "sage/journal_writer.h"
#include "sage/store_connection.h"

#include <string>
#include <vector>

namespace Sage {

// Works out the undo of `change` from the journal and the records as they
// are; writes nothing. `referenceLength` is what REFERENCE holds in this
// company. The undo is refused when the journal does not hold the change
// whole and sound (no such change, its number given twice, a value that no
// longer fits its field, undo links that loop or name a missing change),
// when it was undone already, when a later change wrote any of its fields,
// when a field no longer holds what the change wrote, when it is a change of
// what the company allows, or when it was journalled before the journal kept
// changes (it may be a part of a save only). A failing store passes up as
// StoreError.
UndoPlan PlanUndo(Sql::Database& database, long long change, int referenceLength);

// Inside the caller's write transaction: plans the undo again and, unless it
// is refused, writes every field back and journals each write as one change
// of kind "undo". A refused plan writes nothing.
UndoPlan ApplyUndo(Sql::Database& database, JournalWriter& journal, long long change,
                   int referenceLength);

// The newest change of `userName` that is still in effect and is not itself
// the undo of a correction: what "Undo Last Correction" takes back. 0 when
// there is none. The journal's user names match in any letter case. Undo
// links that loop or name a missing change throw ComponentError, saying the
// journal is damaged.
long long LastCorrectionOf(Sql::Database& database, const std::string& userName);

// Every journal row about one record, oldest first.
std::vector<JournalRow> RecordHistory(Sql::Database& database, const std::string& table,
                                      const std::string& recordKey);

} // namespace Sage
