#include "sage/company_login.h"

#include "sage/journal_mode.h"
#include "sage/login_texts.h"
#include "sage/sqlite_connection.h"
#include "sage/stock_data.h"
#include "sage/store_errors.h"
#include "sage/store_fields.h"
#include "sage/store_upgrade.h"
#include "sage/stored_user.h"
#include "shared/files.h"
#include "shared/paths.h"
#include "shared/setup_file.h"
#include "shared/text_rules.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace Sage {
namespace {

using namespace LoginTexts;
using MKesLib::Status;

// Writing needs the folder as well as the store: the write-ahead log beside
// it and the login lock files are made there. Asked before the store is
// opened, so that a company this user may only read is refused as such, not
// taken for a damaged one.
Status MayWrite(const std::string& dataPath, const std::string& storePath,
                const std::string& company) {
    if (::access(storePath.c_str(), R_OK) != 0)
        return Status::Unreadable("The company store " + storePath +
                                  " cannot be read: " + std::strerror(errno));
    const auto writable = [&](const std::string& path, const char* what) {
        if (::access(path.c_str(), W_OK) == 0)
            return Status();
        const int error = errno;
        return Status::Refused(ReadOnlyText(
            company, error == EROFS
                         ? std::string(what) + " " + path + " lies on a read-only file system"
                         : "this user may not write to " + std::string(what) + " " + path + " (" +
                               std::strerror(error) + ")"));
    };
    if (Status folder = writable(dataPath, "its folder"); !folder.Ok())
        return folder;
    if (Status store = writable(storePath, "its store"); !store.Ok())
        return store;
    // Left by another user's login: the log and its index must be writable too.
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string path = storePath + suffix;
        if (::access(path.c_str(), F_OK) != 0)
            continue;
        if (Status file = writable(path, "the file"); !file.Ok())
            return file;
    }
    return {};
}

// A store that fails, as opposed to one the login refuses, passes up.
ComponentError LoginFailed(const std::string& company, const Sql::StoreError& error) {
    return ComponentError(StoreFailureText("Logging in", company, error));
}

} // namespace

Status CompanyLogin::LogIn(const std::string& dataPath, const std::string& userName,
                           const std::string& password, const std::function<void()>& prepare) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (dataPath.empty())
        return Status::Refused("No company folder was given");
    if (!fs::is_directory(dataPath, ec))
        return Status::NotFound("The company folder " + dataPath + " does not exist");
    if (::access(dataPath.c_str(), R_OK | X_OK) != 0)
        return Status::Unreadable("The company folder " + dataPath +
                                  " cannot be read: " + std::strerror(errno));
    const std::string setupPath = MKesLib::JoinPath(dataPath, MKesLib::kSetupFileName);
    if (!fs::exists(setupPath, ec))
        return Status::NotFound(dataPath + " is not a company folder: it holds no " +
                                MKesLib::kSetupFileName);
    const MKesLib::Result<std::string> setupText = MKesLib::ReadSetupText(dataPath);
    if (!setupText.Ok())
        return Status::Unreadable("The company's setup file cannot be read: " + setupText.Reason());
    const auto setupFile = MKesLib::ParseSetupText(setupText.Value());
    MKesLib::Result<StoreLocation> located = LocateStore(dataPath);
    if (!located.Ok())
        return Status::Refused(located.Reason());
    m_where = std::move(located).Value();
    if (!m_where.OnServer() && !fs::is_regular_file(m_where.FilePath, ec))
        return Status::NotFound(dataPath + " is not a company folder: it holds no " +
                                kStoreFileName);
    if (userName.empty())
        return Status::Refused("No user name was given");
    const auto name = setupFile.find("COMPANY_NAME");
    m_company = name == setupFile.end() || name->second.empty()
                    ? dataPath
                    : name->second + " (" + dataPath + ")";
    const auto version = setupFile.find("VERSION");
    m_referenceLength = MKesLib::ReferenceLength(version == setupFile.end() ? "" : version->second);
    if (m_where.OnServer())
        return LogInToServer(userName, password, prepare);
    return LogInToFile(dataPath, userName, password, prepare);
}

Status CompanyLogin::LogInToFile(const std::string& dataPath, const std::string& userName,
                                 const std::string& password,
                                 const std::function<void()>& prepare) {
    const std::string& storePath = m_where.FilePath;
    if (Status writable = MayWrite(dataPath, storePath, m_company); !writable.Ok())
        return writable;
    try {
        m_database = Sage::Sql::OpenEmbedded(storePath, Sage::Sql::OpenMode::ReadWrite);
        m_database.SetBusyTimeout(kStoreBusyMilliseconds);
    } catch (const Sql::StoreError& error) {
        if (error.Kind() != Sql::ErrorKind::CannotOpen)
            throw LoginFailed(m_company, error);
        return Status::Unreadable("The company store " + storePath +
                                  " cannot be opened: " + StoreErrorText(error));
    }
    if (m_database.ReadOnly())
        return Status::Refused(ReadOnlyText(m_company, "the system opens its store " + storePath +
                                                           " for reading only"));

    // Nothing in the file is changed, not even its journal mode, before it is
    // known to be a company store of the schema this program reads.
    StoredUser user;
    long long schemaVersion = 0;
    try {
        schemaVersion = m_database.SchemaVersion();
        if (schemaVersion < kOldestReadableSchemaVersion || schemaVersion > kStoreSchemaVersion)
            return Status::Unreadable("The company store " + storePath + " has schema version " +
                                      std::to_string(schemaVersion) +
                                      "; this program reads version " +
                                      std::to_string(kStoreSchemaVersion));
        prepare();
        user = StoredUser(m_database);
    } catch (const Sql::StoreError& error) {
        // Here that is a table or column the schema lacks.
        if (error.Kind() != Sql::ErrorKind::Other)
            throw LoginFailed(m_company, error);
        return Status::Damaged(NotAStoreText(storePath, error));
    }
    try {
        if (Status mode = ApplyJournalMode(m_database, JournalModeFor(dataPath), storePath);
            !mode.Ok())
            return mode;
        m_database.Execute("PRAGMA synchronous=FULL");
    } catch (const Sql::StoreError& error) {
        if (error.Kind() != Sql::ErrorKind::ReadOnly &&
            error.Kind() != Sql::ErrorKind::Permission &&
            error.Kind() != Sql::ErrorKind::CannotOpen)
            throw LoginFailed(m_company, error);
        return Status::Refused(ReadOnlyText(m_company, StoreErrorText(error)));
    }

    try {
        auto storedName = user.Check(userName, password);
        if (!storedName.Ok())
            return storedName.GetStatus();
        m_userName = std::move(storedName).Value();
        if (Status locked = m_lock.Acquire(dataPath, m_userName); !locked.Ok())
            return locked.Is(MKesLib::FailureKind::Busy)
                       ? Status::Busy(AlreadyLoggedInText(m_userName))
                       : locked;
        // Only once the user is known and holds the login: a stranger's
        // attempt leaves an old store as it was.
        if (schemaVersion != kStoreSchemaVersion)
            UpgradeStore(m_database);
        m_database.Execute(ProductTransactionsIndexStatement());
    } catch (const Sql::StoreError& error) {
        throw LoginFailed(m_company, error);
    }
    return {};
}

Status CompanyLogin::LogInToServer(const std::string& userName, const std::string& password,
                                   const std::function<void()>& prepare) {
    try {
        m_database = OpenServerStore(m_where, false);
        m_database.SetBusyTimeout(kStoreBusyMilliseconds);
    } catch (const Sql::StoreError& error) {
        if (error.Kind() != Sql::ErrorKind::Unreachable)
            throw LoginFailed(m_company, error);
        // The error names the server and whether it was reached at all.
        return Status::Unreachable("The company " + m_company +
                                   " cannot be opened: " + error.what());
    }

    StoredUser user;
    try {
        if (m_database.ReadOnly())
            return Status::Refused(ReadOnlyText(m_company, "the database server " +
                                                               m_where.ServerAddress +
                                                               " lets this connection only read"));
        const long long schemaVersion = m_database.SchemaVersion();
        if (schemaVersion != kStoreSchemaVersion)
            return Status::Unreadable(
                schemaVersion == 0
                    ? "The database " + m_where.ServerAddress + " holds no company store"
                    : "The company store " + m_where.Label() + " has schema version " +
                          std::to_string(schemaVersion) + "; this program reads version " +
                          std::to_string(kStoreSchemaVersion));
        prepare();
        user = StoredUser(m_database);
    } catch (const Sql::StoreError& error) {
        // A table or column the schema lacks, or one of another type.
        if (error.Kind() != Sql::ErrorKind::Other)
            throw LoginFailed(m_company, error);
        return Status::Damaged(NotAStoreText(m_where.Label(), error));
    }

    try {
        auto storedName = user.Check(userName, password);
        if (!storedName.Ok())
            return storedName.GetStatus();
        m_userName = std::move(storedName).Value();
        // Only once the user is known, as an upgrade. A user who may not
        // alter the users table logs in all the same: the logins then lock
        // as an older program's do, which keeps a user from logging in
        // twice as well, while two names may still meet in one lock.
        try {
            AddLoginKeys(m_database);
        } catch (const Sql::StoreError& error) {
            if (error.Kind() == Sql::ErrorKind::Lost)
                throw;
        }
        if (!TryServerLoginLock(m_database, m_userName))
            return Status::Busy(AlreadyLoggedInText(m_userName));
    } catch (const Sql::StoreError& error) {
        throw LoginFailed(m_company, error);
    }
    return {};
}

Status CompanyLogin::Reconnect(const std::function<void()>& letGo) {
    if (!m_where.OnServer())
        return Status::Refused("the company store is no server's");
    Sql::Database database;
    try {
        database = OpenServerStore(m_where, false);
        database.SetBusyTimeout(kStoreBusyMilliseconds);
        if (!TryServerLoginLock(database, m_userName))
            return Status::Busy(AlreadyLoggedInText(m_userName));
    } catch (const Sql::StoreError& error) {
        return Status::Unreachable(StoreErrorText(error));
    }
    // Every statement belongs to the connection that prepared it.
    letGo();
    m_database = std::move(database);
    return {};
}

} // namespace Sage
