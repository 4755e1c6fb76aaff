#include "sage/company_permissions.h"

#include "sage/company_store.h"
#include "sage/sqlite_connection.h"
#include "sage/store_fields.h"
#include "sage/store_session.h"
#include "shared/files.h"
#include "shared/paths.h"

namespace Sage {
namespace {

constexpr const char* kGranted = "Y";
constexpr const char* kWithdrawn = "N";
constexpr int kBusyMilliseconds = 5000;

} // namespace

MKesLib::CompanyGrants ReadCompanyGrants(const std::string& dataPath) {
    MKesLib::CompanyGrants grants;
    if (dataPath.empty())
        return grants;
    const MKesLib::Result<StoreLocation> located = LocateStore(dataPath);
    if (!located.Ok() ||
        (!located.Value().OnServer() && !MKesLib::FileExists(located.Value().FilePath)))
        return grants;
    const StoreLocation& where = located.Value();
    try {
        Sql::Database database =
            where.OnServer()
                ? OpenServerStore(where, true)
                : Sage::Sql::OpenEmbedded(where.FilePath, Sage::Sql::OpenMode::ReadOnly);
        database.SetBusyTimeout(kBusyMilliseconds);
        Sql::Statement read(database, "SELECT value FROM setup WHERE name = ?1");
        read.Bind(1, kAllowQuantityName);
        // Only the plain "Y" grants: a damaged value allows nothing.
        grants.Quantity = read.Step() && read.StoredText(0) == kGranted;
    } catch (const Sql::StoreError&) {
        // A company that cannot be read here cannot be logged in to either,
        // and the login says why.
    }
    return grants;
}

MKesLib::Status SetQuantityGrant(StoreSession& session, bool allowed) {
    return session.Setup().Write(kAllowQuantityName, allowed ? kGranted : kWithdrawn);
}

} // namespace Sage
