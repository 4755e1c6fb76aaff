#include "integrity/store_reader.h"

#include "sage/store_fields.h"
#include "shared/paths.h"
#include "shared/setup_file.h"
#include "shared/text_rules.h"

#include "sage/company_store.h"
#include "sage/sqlite_connection.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <unistd.h>

namespace Integrity {
namespace {

using Sage::Sql::ErrorKind;
using Sage::Sql::StoreError;

// Reading a store in write-ahead mode makes its shared-memory file, which a
// full disk refuses (SQLite says I/O error, or full).
bool DiskFull(const StoreError& error) {
    return error.Kind() == ErrorKind::Full ||
           ((error.Kind() == ErrorKind::Io || error.Kind() == ErrorKind::CannotOpen) &&
            (error.SystemError() == ENOSPC || error.SystemError() == EDQUOT));
}

std::string Reason(const StoreError& error) {
    std::string reason = error.what();
    if (DiskFull(error))
        reason += " (the disk that holds the company is full)";
    return reason;
}

Sage::Sql::Database Open(const std::string& storePath, bool asOnDisk) {
    try {
        Sage::Sql::Database database =
            asOnDisk ? Sage::Sql::OpenEmbeddedAsOnDisk(storePath)
                     : Sage::Sql::OpenEmbedded(storePath, Sage::Sql::OpenMode::ReadOnly);
        database.SetBusyTimeout(5000);
        return database;
    } catch (const StoreError& error) {
        throw ReadFailure("The company store " + storePath + " cannot be opened: " + Reason(error));
    }
}

// The failure of the first read, or nothing when it read.
std::optional<StoreError> FirstRead(Sage::Sql::Database& database) {
    try {
        Sage::Sql::Statement statement(database, "SELECT count(*) FROM sqlite_schema");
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

void RequireTables(Sage::Sql::Database& database, const std::string& storePath,
                   const std::vector<std::pair<std::string, std::vector<std::string>>>& needs,
                   const char* purpose) {
    std::vector<std::string> missing;
    Sage::Sql::Statement columns =
        Prepare(database, database.Kind() == Sage::Sql::Backend::Embedded
                              ? "SELECT name FROM pragma_table_info(?1)"
                              : "SELECT column_name FROM information_schema.columns "
                                "WHERE table_schema = current_schema() AND table_name = lower(?1)");
    for (const auto& [table, needed] : needs) {
        Sage::Sql::ResetOnExit reset(columns);
        columns.Bind(1, table);
        std::set<std::string> present;
        while (Step(columns))
            present.insert(MKesLib::UpperAscii(columns.Text(0)));
        if (present.empty()) {
            missing.push_back("the table " + table);
            continue;
        }
        std::string lacking;
        int count = 0;
        for (const std::string& column : needed)
            if (present.count(MKesLib::UpperAscii(column)) == 0) {
                if (count++ > 0)
                    lacking += ", ";
                lacking += column;
            }
        if (count > 0)
            missing.push_back(std::string(count == 1 ? "the column " : "the columns ")
                                  .append(lacking)
                                  .append(" of ")
                                  .append(table));
    }
    if (missing.empty())
        return;
    std::string text = "The company store " + storePath + " lacks what " + purpose + " needs: ";
    for (std::size_t i = 0; i < missing.size(); ++i)
        text += (i > 0 ? "; " : "") + missing[i];
    throw ReadFailure(text);
}

std::vector<std::string> Names(const Sage::FieldTable& table) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(table.Size()));
    for (int i = 0; i < table.Size(); ++i)
        names.push_back(table[i].Name);
    return names;
}

// What every readable version's journal has; a login's upgrade adds the rest.
const std::vector<std::string>& JournalColumns() {
    static const std::vector<std::string> columns = {"JOURNAL_ID", "CHANGED_AT", "USER_NAME",
                                                     "TABLE_NAME", "RECORD_KEY", "FIELD_NAME",
                                                     "OLD_VALUE",  "NEW_VALUE"};
    return columns;
}

const std::vector<std::string>& ChangeJournalColumns() {
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> all = JournalColumns();
        for (const char* column : {"CHANGE_NUMBER", "CHANGE_KIND", "UNDOES"})
            all.emplace_back(column);
        return all;
    }();
    return columns;
}

} // namespace

Sage::Sql::Statement Prepare(Sage::Sql::Database& database, const std::string& sql) {
    try {
        return Sage::Sql::Statement(database, sql);
    } catch (const StoreError& error) {
        throw ReadFailure("The company store cannot be read: " + Reason(error));
    }
}

bool Step(Sage::Sql::Statement& statement) {
    try {
        return statement.Step();
    } catch (const StoreError& error) {
        throw ReadFailure("The company store cannot be read: " + Reason(error));
    }
}

void BeginRead(Sage::Sql::Database& database) {
    try {
        database.Open().Begin(Sage::Sql::TransactionKind::Read);
    } catch (const StoreError& error) {
        throw ReadFailure("The company store cannot be read: " + Reason(error));
    }
}

ReadSnapshot::ReadSnapshot(Sage::Sql::Database& database) try
    : m_transaction(database, Sage::Sql::TransactionKind::Read) {
} catch (const StoreError& error) {
    throw ReadFailure("The company store cannot be read: " + Reason(error));
}

void ReadSnapshot::End() {
    try {
        m_transaction.Commit();
    } catch (const StoreError& error) {
        throw ReadFailure("The company store cannot be read: " + Reason(error));
    }
}

Sage::StoreLocation RequireStore(const std::string& dataPath) {
    Sage::StoreLocation where;
    where.DataPath = dataPath;
    where.FilePath = MKesLib::JoinPath(dataPath, Sage::kStoreFileName);
    std::error_code missing;
    // Without a setup file no server is named; what the folder lacks is said below.
    if (std::filesystem::exists(MKesLib::JoinPath(dataPath, MKesLib::kSetupFileName), missing)) {
        std::string reason;
        if (!Sage::LocateStore(dataPath, where, reason))
            throw ReadFailure(reason);
        if (where.OnServer())
            return where;
    }
    const std::string& path = where.FilePath;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        throw ReadFailure(dataPath + " is not a company folder: it holds no " +
                          Sage::kStoreFileName);
    // SQLite would wait forever on a FIFO and cannot read a folder.
    if (!std::filesystem::is_regular_file(path, ec))
        throw ReadFailure("The company store " + path + " is not a regular file");
    if (::access(path.c_str(), R_OK) != 0)
        throw ReadFailure("The company store " + path +
                          " cannot be opened: this user may not read it");
    return where;
}

std::string StoreLabel(Sage::Sql::Database& database, const std::string& dataPath) {
    if (database.Kind() == Sage::Sql::Backend::Embedded)
        return MKesLib::JoinPath(dataPath, Sage::kStoreFileName);
    Sage::StoreLocation where;
    std::string reason;
    // The setup file named this server a moment ago; should it have changed
    // since, the message still says where the store was.
    return Sage::LocateStore(dataPath, where, reason) && where.OnServer()
               ? where.Label()
               : std::string("on the database server");
}

void RequireReadableVersion(long long version, const std::string& storeLabel) {
    // An older store is read as it is: only a login that may write upgrades it.
    if (version == 0)
        throw ReadFailure("The store " + storeLabel + " holds no company store");
    if (version < Sage::kOldestReadableSchemaVersion || version > Sage::kStoreSchemaVersion)
        throw ReadFailure("The company store " + storeLabel + " has schema version " +
                          std::to_string(version) + "; this program reads version " +
                          std::to_string(Sage::kStoreSchemaVersion));
}

Sage::Sql::Database OpenServerForReading(const Sage::StoreLocation& where, bool readOnly) {
    try {
        Sage::Sql::Database database = Sage::OpenServerStore(where, readOnly);
        database.SetBusyTimeout(5000);
        return database;
    } catch (const StoreError& error) {
        throw ReadFailure("The company store " + where.Label() +
                          " cannot be opened: " + Reason(error));
    }
}

ReadOnlyStore OpenReadOnly(const std::string& dataPath) {
    const Sage::StoreLocation where = RequireStore(dataPath);
    if (where.OnServer()) {
        ReadOnlyStore store{OpenServerForReading(where, true), {}};
        try {
            store.SchemaVersion = store.Database.SchemaVersion();
        } catch (const StoreError& error) {
            throw ReadFailure("The company store cannot be read: " + Reason(error));
        }
        RequireReadableVersion(store.SchemaVersion, where.Label());
        return store;
    }
    const std::string& path = where.FilePath;
    ReadOnlyStore store{Open(path, false), {}};
    if (const auto failure = FirstRead(store.Database)) {
        const bool full = DiskFull(*failure);
        if (!full && !SharedMemoryRefused(*failure, dataPath))
            throw ReadFailure("The company store " + path + " cannot be read: " + Reason(*failure));
        const std::string log = path + "-wal";
        if (full && SizeOrZero(log) > 0)
            throw ReadFailure("The company store " + path +
                              " cannot be read now: the disk that holds it is full, and while "
                              "its write-ahead log (" +
                              Sage::kStoreFileName +
                              "-wal) holds changes, reading it needs a little room on that disk "
                              "for its shared-memory file (" +
                              Sage::kStoreFileName + "-shm). Make room on the disk and try again");
        if (SizeOrZero(log) > 0)
            throw ReadFailure("The company store " + path +
                              " cannot be read by this user: its write-ahead log (" +
                              Sage::kStoreFileName +
                              "-wal) holds changes that are read through a shared-memory file (" +
                              Sage::kStoreFileName +
                              "-shm), and this user may not make that file in " + dataPath +
                              ". Run this as a user who may write to the folder, or once the "
                              "programs using the company have closed it");
        // Nothing waits in a log, so the store file holds every change.
        store.Database = Open(path, true);
        if (const auto again = FirstRead(store.Database))
            throw ReadFailure("The company store " + path + " cannot be read: " + Reason(*again));
        store.Note = (full ? "The disk that holds " + dataPath + " is full"
                           : "This user may not write to " + dataPath) +
                     ", so the store's shared-memory file cannot be made; the store was read as "
                     "it stands on disk";
    }
    try {
        store.SchemaVersion = store.Database.SchemaVersion();
    } catch (const StoreError& error) {
        throw ReadFailure("The company store cannot be read: " + Reason(error));
    }
    RequireReadableVersion(store.SchemaVersion, path);
    return store;
}

void RequireLoginSchema(Sage::Sql::Database& database, const std::string& storePath) {
    RequireTables(database, storePath,
                  {{"setup", {"name", "value"}},
                   {"users", {"name", "password_hash"}},
                   {Sage::ProductFields().TableName(), Names(Sage::ProductFields())},
                   {Sage::TransactionFields().TableName(), Names(Sage::TransactionFields())},
                   {"journal", JournalColumns()}},
                  "a login");
}

void RequireJournalSchema(Sage::Sql::Database& database, const std::string& storePath,
                          long long schemaVersion) {
    RequireTables(database, storePath,
                  {{"journal", schemaVersion >= 2 ? ChangeJournalColumns() : JournalColumns()}},
                  "the journal");
}

} // namespace Integrity
