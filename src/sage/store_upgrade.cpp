#include "sage/store_upgrade.h"

#include "sage/store_fields.h"

#include <sqlite3.h>

namespace Sage {

void UpgradeStore(Sql::Database& database) {
    Sql::Transaction transaction(database, Sql::Transaction::Kind::Immediate);
    // Read again under the write lock: another login may have upgraded it
    // since this one first looked.
    const long long version = database.QueryInteger("PRAGMA user_version");
    if (version == kStoreSchemaVersion)
        return;
    if (version != kOldestReadableSchemaVersion)
        database.Throw(SQLITE_ERROR, "The company store has schema version " +
                                         std::to_string(version) + ", which cannot be upgraded");
    for (const std::string& statement : StoreUpgradeStatements())
        database.Execute(statement.c_str());
    transaction.Commit();
}

} // namespace Sage
