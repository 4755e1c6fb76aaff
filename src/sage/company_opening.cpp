#include "sage/company_opening.h"

#include "sage/journal_mode.h"
#include "sage/login_lock.h"
#include "sage/sqlite_connection.h"
#include "sage/store_fields.h"
#include "shared/paths.h"
#include "shared/setup_file.h"

#include <cerrno>
#include <filesystem>
#include <unistd.h>

namespace Sage {
namespace {

using MKesLib::Result;
using MKesLib::Status;
using Sql::ErrorKind;
using Sql::StoreError;

constexpr int kBusyMilliseconds = 5000;

// Reading a store in write-ahead mode makes its shared-memory file, which a
// full disk refuses (SQLite says I/O error, or full).
bool DiskFull(const StoreError& error) {
    return error.Kind() == ErrorKind::Full ||
           ((error.Kind() == ErrorKind::Io || error.Kind() == ErrorKind::CannotOpen) &&
            (error.SystemError() == ENOSPC || error.SystemError() == EDQUOT));
}

Status CannotBeRead(const StoreError& error) {
    return Status::Unreadable("The company store cannot be read: " + StoreFailureReason(error));
}

Result<Sql::Database> OpenFile(const std::string& storePath, bool asOnDisk) {
    try {
        Sql::Database database = asOnDisk ? Sql::OpenEmbeddedAsOnDisk(storePath)
                                          : Sql::OpenEmbedded(storePath, Sql::OpenMode::ReadOnly);
        database.SetBusyTimeout(kBusyMilliseconds);
        return database;
    } catch (const StoreError& error) {
        return Status::Unreadable("The company store " + storePath +
                                  " cannot be opened: " + StoreFailureReason(error));
    }
}

Result<Sql::Database> OpenServer(const StoreLocation& where, bool readOnly) {
    try {
        Sql::Database database = OpenServerStore(where, readOnly);
        database.SetBusyTimeout(kBusyMilliseconds);
        return database;
    } catch (const StoreError& error) {
        return Status::Failure(error.Kind() == ErrorKind::Unreachable ||
                                       error.Kind() == ErrorKind::Lost
                                   ? MKesLib::FailureKind::Unreachable
                                   : MKesLib::FailureKind::Unreadable,
                               "The company store " + where.Label() +
                                   " cannot be opened: " + StoreFailureReason(error));
    }
}

// The failure of the first read, or nothing when it read.
std::optional<StoreError> FirstRead(Sql::Database& database) {
    try {
        Sql::Statement statement(database, "SELECT count(*) FROM sqlite_schema");
        statement.Step();
    } catch (const StoreError& error) {
        return error;
    }
    return std::nullopt;
}

// Write-ahead logging keeps an index of its log in a shared-memory file
// beside the store, which a reader must be able to make when it is not there.
bool SharedMemoryRefused(const StoreError& error, const std::string& dataPath) {
    // SQLite says READONLY_CANTINIT or READONLY_DIRECTORY where it finds no
    // file it may use, CANTOPEN where it finds a log but no index of it.
    const bool refused =
        error.Kind() == ErrorKind::ReadOnly || error.Kind() == ErrorKind::CannotOpen;
    return refused && ::access(dataPath.c_str(), W_OK) != 0;
}

std::uintmax_t SizeOrZero(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}

Result<ReadableStore> ReadServer(const StoreLocation& where) {
    auto opened = OpenServer(where, true);
    if (!opened.Ok())
        return opened.GetStatus();
    ReadableStore store{std::move(opened).Value(), {}, 0, where};
    try {
        store.SchemaVersion = store.Database.SchemaVersion();
    } catch (const StoreError& error) {
        return CannotBeRead(error);
    }
    if (Status readable = CheckReadableVersion(store.SchemaVersion, where.Label()); !readable.Ok())
        return readable;
    return store;
}

Result<ReadableStore> ReadFile(const StoreLocation& where) {
    const std::string& dataPath = where.DataPath;
    const std::string& path = where.FilePath;
    auto opened = OpenFile(path, false);
    if (!opened.Ok())
        return opened.GetStatus();
    ReadableStore store{std::move(opened).Value(), {}, 0, where};
    if (const auto failure = FirstRead(store.Database)) {
        const bool full = DiskFull(*failure);
        if (!full && !SharedMemoryRefused(*failure, dataPath))
            return Status::Unreadable("The company store " + path +
                                      " cannot be read: " + StoreFailureReason(*failure));
        const std::string log = path + "-wal";
        if (full && SizeOrZero(log) > 0)
            return Status::WriteFailed(
                "The company store " + path +
                " cannot be read now: the disk that holds it is full, and while its write-ahead "
                "log (" +
                kStoreFileName +
                "-wal) holds changes, reading it needs a little room on that disk for its "
                "shared-memory file (" +
                kStoreFileName + "-shm). Make room on the disk and try again");
        if (SizeOrZero(log) > 0)
            return Status::Refused(
                "The company store " + path +
                " cannot be read by this user: its write-ahead log (" + kStoreFileName +
                "-wal) holds changes that are read through a shared-memory file (" +
                kStoreFileName + "-shm), and this user may not make that file in " + dataPath +
                ". Run this as a user who may write to the folder, or once the programs using the "
                "company have closed it");
        // Nothing waits in a log, so the store file holds every change.
        auto asOnDisk = OpenFile(path, true);
        if (!asOnDisk.Ok())
            return asOnDisk.GetStatus();
        store.Database = std::move(asOnDisk).Value();
        if (const auto again = FirstRead(store.Database))
            return Status::Unreadable("The company store " + path +
                                      " cannot be read: " + StoreFailureReason(*again));
        store.Note = (full ? "The disk that holds " + dataPath + " is full"
                           : "This user may not write to " + dataPath) +
                     ", so the store's shared-memory file cannot be made; the store was read as "
                     "it stands on disk";
    }
    try {
        store.SchemaVersion = store.Database.SchemaVersion();
    } catch (const StoreError& error) {
        return CannotBeRead(error);
    }
    if (Status readable = CheckReadableVersion(store.SchemaVersion, path); !readable.Ok())
        return readable;
    return store;
}

Status NotOfThisVersion(const std::string& storeLabel) {
    return Status::Unreadable("The company store " + storeLabel +
                              " is not a company store of the version this program reads");
}

// A store the repair cannot open for writing: busy when another program
// holds it, unreadable otherwise.
Status CannotOpen(const StoreLocation& where, const StoreError& error) {
    return Status::Failure(error.Kind() == ErrorKind::Busy ? MKesLib::FailureKind::Busy
                                                           : MKesLib::FailureKind::Unreadable,
                           "The company store " + where.Label() +
                               " cannot be opened: " + StoreFailureReason(error));
}

} // namespace

Result<StoreLocation> FindCompanyStore(const std::string& dataPath) {
    StoreLocation where;
    where.DataPath = dataPath;
    where.FilePath = MKesLib::JoinPath(dataPath, kStoreFileName);
    std::error_code missing;
    // Without a setup file no server is named; what the folder lacks is said below.
    if (std::filesystem::exists(MKesLib::JoinPath(dataPath, MKesLib::kSetupFileName), missing)) {
        Result<StoreLocation> located = LocateStore(dataPath);
        if (!located.Ok())
            return Status::Unreadable(located.Reason());
        if (located.Value().OnServer())
            return located;
    }
    const std::string& path = where.FilePath;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return Status::NotFound(dataPath + " is not a company folder: it holds no " +
                                kStoreFileName);
    // SQLite would wait forever on a FIFO and cannot read a folder.
    if (!std::filesystem::is_regular_file(path, ec))
        return Status::Unreadable("The company store " + path + " is not a regular file");
    if (::access(path.c_str(), R_OK) != 0)
        return Status::Refused("The company store " + path +
                               " cannot be opened: this user may not read it");
    return where;
}

Result<ReadableStore> OpenCompanyForReading(const std::string& dataPath) {
    auto where = FindCompanyStore(dataPath);
    if (!where.Ok())
        return where.GetStatus();
    return where.Value().OnServer() ? ReadServer(where.Value()) : ReadFile(where.Value());
}

Result<ReadableStore> OpenCompanyAsFound(const std::string& dataPath) {
    auto found = FindCompanyStore(dataPath);
    if (!found.Ok())
        return found.GetStatus();
    const StoreLocation& where = found.Value();
    if (where.OnServer()) {
        auto opened = OpenServer(where, true);
        if (!opened.Ok())
            return opened.GetStatus();
        return ReadableStore{std::move(opened).Value(), {}, 0, where};
    }
    const std::string& storePath = where.FilePath;
    if (::access(dataPath.c_str(), W_OK) != 0 || ::access(storePath.c_str(), W_OK) != 0)
        return ReadFile(where);
    try {
        ReadableStore store{Sql::OpenEmbedded(storePath, Sql::OpenMode::ReadWrite), {}, 0, where};
        store.Database.SetBusyTimeout(kBusyMilliseconds);
        store.SchemaVersion = store.Database.SchemaVersion();
        if (store.SchemaVersion < kOldestReadableSchemaVersion ||
            store.SchemaVersion > kStoreSchemaVersion)
            return NotOfThisVersion(storePath);
        return store;
    } catch (const StoreError& failure) {
        // A full disk refuses the write-ahead log's files; the reader that
        // only reads knows how to do without them, or says why it cannot.
        if (failure.Kind() == ErrorKind::Full || failure.SystemError() == ENOSPC ||
            failure.SystemError() == EDQUOT)
            return ReadFile(where);
        return Status::Unreadable("The company store " + storePath +
                                  " cannot be read: " + failure.what());
    }
}

Result<Sql::Database> OpenCompanyForWriting(const StoreLocation& where) {
    Sql::Database database;
    if (where.OnServer()) {
        auto opened = OpenServer(where, false);
        if (!opened.Ok())
            return opened.GetStatus();
        database = std::move(opened).Value();
    } else {
        try {
            database = Sql::OpenEmbedded(where.FilePath, Sql::OpenMode::ReadWrite);
            database.SetBusyTimeout(kBusyMilliseconds);
        } catch (const StoreError& error) {
            return CannotOpen(where, error);
        }
    }
    if (database.ReadOnly())
        return Status::Refused(
            "The company store " + where.Label() +
            (where.OnServer()
                 ? " can only be read through this connection; the repair needs to write it"
                 : " can only be read by this user (file or folder permissions); the repair "
                   "needs to write it"));
    if (!where.OnServer()) {
        try {
            database.Execute("PRAGMA synchronous=FULL");
        } catch (const StoreError& error) {
            return CannotOpen(where, error);
        }
    }
    return database;
}

std::string StoreFailureReason(const StoreError& error) {
    std::string reason = error.what();
    if (DiskFull(error))
        reason += " (the disk that holds the company is full)";
    return reason;
}

Status CheckReadableVersion(long long version, const std::string& storeLabel) {
    // An older store is read as it is: only a login that may write upgrades it.
    if (version == 0)
        return Status::NotFound("The store " + storeLabel + " holds no company store");
    if (version < kOldestReadableSchemaVersion || version > kStoreSchemaVersion)
        return Status::Unreadable("The company store " + storeLabel + " has schema version " +
                                  std::to_string(version) + "; this program reads version " +
                                  std::to_string(kStoreSchemaVersion));
    return {};
}

std::string StoreLabel(Sql::Database& database, const std::string& dataPath) {
    if (database.Kind() == Sql::Backend::Embedded)
        return MKesLib::JoinPath(dataPath, kStoreFileName);
    // The setup file named this server a moment ago; should it have changed
    // since, the message still says where the store was.
    const Result<StoreLocation> where = LocateStore(dataPath);
    return where.Ok() && where.Value().OnServer() ? where.Value().Label()
                                                  : std::string("on the database server");
}

ReadingSnapshot::ReadingSnapshot(Sql::Database& database) {
    try {
        m_transaction.emplace(database, Sql::TransactionKind::Read);
    } catch (const StoreError& error) {
        m_began = CannotBeRead(error);
    }
}

Status ReadingSnapshot::End() {
    if (!m_transaction)
        return m_began;
    try {
        m_transaction->Commit();
    } catch (const StoreError& error) {
        return CannotBeRead(error);
    }
    return {};
}

Status BeginReading(Sql::Database& database) {
    try {
        database.Open().Begin(Sql::TransactionKind::Read);
    } catch (const StoreError& error) {
        return CannotBeRead(error);
    }
    return {};
}

std::string TableColumnsQuery(const Sql::Database& database) {
    return database.Kind() == Sql::Backend::Embedded
               ? "SELECT name FROM pragma_table_info(?1)"
               : "SELECT column_name FROM information_schema.columns "
                 "WHERE table_schema = current_schema() AND table_name = lower(?1)";
}

std::string DamagedPages(Sql::Database& database) {
    // A server keeps its own pages sound.
    if (database.Kind() != Sql::Backend::Embedded)
        return {};
    Sql::Statement check(database, "PRAGMA quick_check(5)");
    std::string found;
    while (check.Step()) {
        const std::string line = check.Text(0);
        if (line != "ok")
            found += (found.empty() ? "" : "; ") + line;
    }
    return found;
}

bool LoginLocksInStore(const Sql::Database& database) {
    return database.Kind() == Sql::Backend::Server;
}

void LockForRepair(Sql::Database& database) {
    // An SQLite store's write transaction shuts out every other writer
    // already; on a server a writer from outside (psql, another program)
    // takes no part in this program's write lock, so the tables are locked
    // before they are read: whoever holds one of their rows is waited for
    // (within the lock timeout), and nobody changes them after the read.
    if (database.Kind() == Sql::Backend::Server)
        database.Execute("LOCK TABLE products, transactions IN EXCLUSIVE MODE");
}

Sql::Database OpenNewStore(const std::string& storePath, const std::string& serverAddress) {
    if (!serverAddress.empty())
        return OpenServerStore(StoreLocation{{}, {}, serverAddress}, false);
    Sql::Database database = Sql::OpenEmbedded(storePath, Sql::OpenMode::Create);
    // Nothing needs to survive a crash until the company is complete, so the
    // bulk load keeps its rollback journal in memory; it is one transaction,
    // so the disk is synced only when it commits.
    database.Execute("PRAGMA journal_mode=MEMORY");
    database.Execute("PRAGMA synchronous=FULL");
    database.Execute("PRAGMA cache_size=-65536");
    return database;
}

bool HoldsTables(Sql::Database& database) {
    if (database.Kind() == Sql::Backend::Embedded)
        return false;
    return database.QueryInteger("SELECT count(*) FROM information_schema.tables "
                                 "WHERE table_schema = current_schema()") != 0;
}

void IndexNewStore(Sql::Database& database) {
    // SQLite sorts an index's keys in runs as large as the page cache and
    // merges them; a run of a million keys far outgrows the processor's
    // caches and sorts twice as slowly as runs of a couple of megabytes
    // merged, so the cache is small while the index is built.
    if (database.Kind() == Sql::Backend::Embedded)
        database.Execute("PRAGMA cache_size=-2048");
    database.Execute(ProductTransactionsIndexStatement());
}

void FinishNewStore(Sql::Database& database) {
    if (database.Kind() == Sql::Backend::Embedded)
        database.Execute("PRAGMA journal_mode=WAL");
}

void TidyStoreFile(const std::string& storePath) {
    try {
        Sql::OpenEmbedded(storePath, Sql::OpenMode::ReadWrite)
            .Execute("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const StoreError&) {
        // Harmless files beside a whole store.
    }
}

bool AnyoneLoggedIn(const std::string& dataPath) {
    return LoginLock::AnyHeld(dataPath) || AnyServerLoginHeld(dataPath);
}

std::string StoreKeepingLine(const StoreLocation& where) {
    // A server keeps its changes safe its own way: there is no file header to read.
    if (where.OnServer())
        return "Store: on the database server at " + where.ServerAddress;
    return JournalModeLine(where.DataPath);
}

} // namespace Sage
