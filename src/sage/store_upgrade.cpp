#include "sage/store_upgrade.h"

#include "sage/store_fields.h"

#include <string>

namespace Sage {

void UpgradeStore(Sql::Database& database) {
    // Every journal row is rewritten and indexed: with the default cache the
    // pages would be spilled and read back several times over.
    const long long cache = database.QueryInteger("PRAGMA cache_size");
    database.Execute("PRAGMA cache_size = -65536");
    struct RestoreCache {
        Sql::Database& Database;
        long long Size;
        ~RestoreCache() {
            try {
                Database.Execute("PRAGMA cache_size = " + std::to_string(Size));
            } catch (const Sql::StoreError&) {
                // Only the speed of this connection's later reads is at stake.
            }
        }
    } restore{database, cache};
    Sql::Transaction transaction(database, Sql::TransactionKind::Write);
    // Read again under the write lock: another login may have upgraded it
    // since this one first looked.
    const long long version = database.SchemaVersion();
    if (version == kStoreSchemaVersion)
        return;
    if (version != kOldestReadableSchemaVersion)
        throw Sql::StoreError(Sql::ErrorKind::Other, "The company store has schema version " +
                                                         std::to_string(version) +
                                                         ", which cannot be upgraded");
    for (const std::string& statement : StoreUpgradeStatements())
        database.Execute(statement);
    database.SetSchemaVersion(kStoreSchemaVersion);
    transaction.Commit();
}

} // namespace Sage
