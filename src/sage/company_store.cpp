#include "sage/company_store.h"

#include "sage/server_connection.h"
#include "sage/store_fields.h"
#include "shared/paths.h"
#include "shared/setup_file.h"

#include <optional>

namespace Sage {
namespace {

// Login locks are the connection's advisory locks in the company's
// database. Each user's is a number made from the company's users table
// (its oid: a second company in the same database has another) and the
// user's own login_key in it, so no two users or companies ever share one:
// -1 - (oid * 2^31 + login_key) fills the one-number key space below zero
// without overlap (an oid is below 2^32, a login_key below 2^31), where no
// other lock of ours lives.
constexpr const char* kLoginKey = "-1 - ('users'::regclass::oid::bigint * 2147483648 + ?1)";

// The lock an older program takes for a login, and this one too where the
// users table has no login_key yet: a 32-bit hash of the name, in which
// two names may meet. Beside its own key this program holds it shared, so
// that during a rollout an older program's login and a newer one's of the
// same user still keep each other out.
constexpr const char* kNameHashKey = "1414682738, hashtext(lower(?1))";

bool HasLoginKeys(Sql::Database& database) {
    return database.QueryInteger(
               "SELECT count(*) FROM pg_attribute WHERE attrelid = 'users'::regclass "
               "AND attname = 'login_key' AND NOT attisdropped") == 1;
}

// The user's login_key; none for a name no user carries (the repair's own)
// or a store whose users have none yet. Read as one field of the whole row,
// so that the one statement serves a store with the column and one without.
std::optional<long long> LoginKeyOf(Sql::Database& database, const std::string& userName) {
    Sql::Statement key(database, "SELECT (to_jsonb(users) ->> 'login_key')::bigint FROM users "
                                 "WHERE lower(name) = lower(?1)");
    key.Bind(1, userName);
    if (!key.Step() || key.IsNull(0))
        return std::nullopt;
    return key.Integer(0);
}

// Runs one lock call, `key` standing for its ?1.
template <typename Key>
bool RunLockCall(Sql::Database& database, const std::string& call, const Key& key) {
    Sql::Statement statement(database, "SELECT " + call);
    statement.Bind(1, key);
    return statement.Step() && statement.Integer(0) == 1;
}

// Which lock calls take and let go of a user's login: the name's hash
// exclusive, or shared beside the user's own key.
struct LoginLockCalls {
    std::string TakeHash;
    std::string ReleaseHash;
    std::string TakeKey;
    std::string ReleaseKey;
};

LoginLockCalls CallsFor(bool ownKey) {
    const std::string hash = std::string("(") + kNameHashKey + ")";
    const std::string key = std::string("(") + kLoginKey + ")";
    if (!ownKey)
        return {"pg_try_advisory_lock" + hash, "pg_advisory_unlock" + hash, {}, {}};
    return {"pg_try_advisory_lock_shared" + hash, "pg_advisory_unlock_shared" + hash,
            "pg_try_advisory_lock" + key, "pg_advisory_unlock" + key};
}

// Takes the user's login lock; the key it was taken with, for letting go.
bool TakeLoginLock(Sql::Database& database, const std::string& userName,
                   std::optional<long long>& loginKey) {
    loginKey = LoginKeyOf(database, userName);
    const LoginLockCalls calls = CallsFor(loginKey.has_value());
    if (!RunLockCall(database, calls.TakeHash, userName))
        return false;
    if (!loginKey || RunLockCall(database, calls.TakeKey, *loginKey))
        return true;
    RunLockCall(database, calls.ReleaseHash, userName);
    return false;
}

} // namespace

std::string StoreLocation::Label() const {
    return OnServer() ? "on the database server (" + ServerAddress + ")" : FilePath;
}

MKesLib::Result<StoreLocation> LocateStore(const std::string& dataPath) {
    StoreLocation where;
    where.DataPath = dataPath;
    where.FilePath = MKesLib::JoinPath(dataPath, kStoreFileName);
    const MKesLib::Result<std::string> text = MKesLib::ReadSetupText(dataPath);
    if (!text.Ok())
        return MKesLib::Status::Unreadable("The company's setup file cannot be read: " +
                                           text.Reason());
    const auto values = MKesLib::ParseSetupText(text.Value());
    const auto store = values.find("STORE");
    if (store == values.end())
        return where;
    if (const MKesLib::Status usable = CheckStoreAddress(store->second); !usable.Ok())
        return MKesLib::Status::Refused("The STORE= line of " +
                                        MKesLib::JoinPath(dataPath, MKesLib::kSetupFileName) +
                                        " cannot be used: " + usable.Reason());
    where.ServerAddress = store->second;
    return where;
}

Sql::Database OpenServerStore(const StoreLocation& where, bool readOnly) {
    Sql::Database database(Sql::OpenServer(where.ServerAddress));
    if (readOnly)
        database.Execute("SET default_transaction_read_only = on");
    return database;
}

bool TryServerLoginLock(Sql::Database& database, const std::string& userName) {
    std::optional<long long> loginKey;
    return TakeLoginLock(database, userName, loginKey);
}

bool ServerLoginHeld(Sql::Database& database, const std::string& userName) {
    // Taking it and letting go at once: pg_locks would show it only to a
    // user who may see every session.
    std::optional<long long> loginKey;
    if (!TakeLoginLock(database, userName, loginKey))
        return true;
    const LoginLockCalls calls = CallsFor(loginKey.has_value());
    if (loginKey)
        RunLockCall(database, calls.ReleaseKey, *loginKey);
    RunLockCall(database, calls.ReleaseHash, userName);
    return false;
}

void AddLoginKeys(Sql::Database& database) {
    if (HasLoginKeys(database))
        return;
    Sql::Transaction adding(database, Sql::TransactionKind::Write);
    // Read again under the write lock: another login may have added them.
    if (HasLoginKeys(database))
        return;
    database.Execute(AddLoginKeysStatement());
    adding.Commit();
}

bool AnyServerLoginHeld(const std::string& dataPath) {
    const MKesLib::Result<StoreLocation> located = LocateStore(dataPath);
    if (!located.Ok() || !located.Value().OnServer())
        return false;
    const StoreLocation& where = located.Value();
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
