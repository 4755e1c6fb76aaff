#include "sage/company_store.h"

#include "sage/server_connection.h"
#include "sage/store_fields.h"
#include "shared/paths.h"
#include "shared/setup_file.h"

namespace Sage {
namespace {

// The first key of every login lock, so that no other use of the server's
// advisory locks in the company's database meets ours; the second is the
// user name in any letter case.
constexpr const char* kLoginLockKeys = "1414682738, hashtext(lower(?1))";

} // namespace

std::string StoreLocation::Label() const {
    return OnServer() ? "on the database server (" + ServerAddress + ")" : FilePath;
}

bool LocateStore(const std::string& dataPath, StoreLocation& where, std::string& reason) {
    where = StoreLocation();
    where.DataPath = dataPath;
    where.FilePath = MKesLib::JoinPath(dataPath, kStoreFileName);
    std::string text;
    std::string readError;
    if (!MKesLib::ReadSetupText(dataPath, text, &readError)) {
        reason = "The company's setup file cannot be read: " + readError;
        return false;
    }
    const auto values = MKesLib::ParseSetupText(text);
    const auto store = values.find("STORE");
    if (store == values.end())
        return true;
    std::string why;
    if (!CheckStoreAddress(store->second, why)) {
        reason = "The STORE= line of " + MKesLib::JoinPath(dataPath, MKesLib::kSetupFileName) +
                 " cannot be used: " + why;
        return false;
    }
    where.ServerAddress = store->second;
    return true;
}

Sql::Database OpenServerStore(const StoreLocation& where, bool readOnly) {
    Sql::Database database(Sql::OpenServer(where.ServerAddress));
    if (readOnly)
        database.Execute("SET default_transaction_read_only = on");
    return database;
}

bool TryServerLoginLock(Sql::Database& database, const std::string& userName) {
    Sql::Statement lock(database,
                        std::string("SELECT pg_try_advisory_lock(") + kLoginLockKeys + ")");
    lock.Bind(1, userName);
    return lock.Step() && lock.Integer(0) == 1;
}

bool ServerLoginHeld(Sql::Database& database, const std::string& userName) {
    // Taking it and letting go at once: pg_locks would show it only to a
    // user who may see every session.
    if (!TryServerLoginLock(database, userName))
        return true;
    Sql::Statement unlock(database,
                          std::string("SELECT pg_advisory_unlock(") + kLoginLockKeys + ")");
    unlock.Bind(1, userName);
    unlock.Step();
    return false;
}

bool AnyServerLoginHeld(const std::string& dataPath) {
    StoreLocation where;
    std::string reason;
    if (!LocateStore(dataPath, where, reason) || !where.OnServer())
        return false;
    try {
        Sql::Database database = OpenServerStore(where, true);
        Sql::Statement users(database, "SELECT name FROM users");
        std::vector<std::string> names;
        while (users.Step())
            names.push_back(users.Text(0));
        for (const std::string& name : names)
            if (ServerLoginHeld(database, name))
                return true;
    } catch (const Sql::StoreError&) {
        return false;
    }
    return false;
}

} // namespace Sage
