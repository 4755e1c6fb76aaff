#pragma once

#include "sage/sqlite_handle.h"

namespace Sage {

// Brings a store of an older schema version that this program reads up to
// its own, in one write transaction: a crash part way leaves the old
// version whole. Nothing happens when another login upgraded it first.
// A failing store passes up as SqliteError.
void UpgradeStore(Sql::Database& database);

} // namespace Sage
