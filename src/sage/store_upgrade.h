#pragma once

#include "sage/store_connection.h"

namespace Sage {

// Brings a store of an older schema version that this program reads up to
// its own, in one write transaction: a crash part way leaves the old
// version whole. Nothing happens when another login upgraded it first.
// A failing store passes up as StoreError.
void UpgradeStore(Sql::Database& database);

} // namespace Sage
