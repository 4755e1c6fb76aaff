#include "integrity/store_reader.h"

#include "sage/store_fields.h"
#include "shared/paths.h"
#include "shared/text_rules.h"

#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <unistd.h>

namespace Integrity {

void CloseDatabase::operator()(sqlite3* handle) const {
    sqlite3_close_v2(handle);
}
void FinishStatement::operator()(sqlite3_stmt* handle) const {
    sqlite3_finalize(handle);
}

namespace {

std::string Reason(sqlite3* database) {
    std::string reason = sqlite3_errmsg(database);
    const int code = sqlite3_extended_errcode(database) & 0xff;
    const int system = sqlite3_system_errno(database);
    if (code == SQLITE_FULL || ((code == SQLITE_IOERR || code == SQLITE_CANTOPEN) &&
                                (system == ENOSPC || system == EDQUOT)))
        reason += " (the disk that holds the company is full)";
    return reason;
}

// A file path as an SQLite URI path: every byte that could end or change the
// path written as %XX.
std::string UriPath(const std::string& path) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || c == '/' || c == '-' || c == '.' ||
                           c == '_' || c == '~';
        if (plain) {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            uri.push_back(digits[byte >> 4]);
            uri.push_back(digits[byte & 0x0F]);
        }
    }
    return uri;
}

DatabaseHandle Open(const std::string& name, int flags, const std::string& storePath) {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
    DatabaseHandle database(raw);
    if (opened != SQLITE_OK)
        throw ReadFailure("The company store " + storePath + " cannot be opened: " +
                          (raw ? Reason(raw) : std::string(sqlite3_errstr(opened))));
    sqlite3_extended_result_codes(database.get(), 1);
    sqlite3_busy_timeout(database.get(), 5000);
    return database;
}

// The result of the first read: SQLITE_OK, or the extended code of the failure.
int FirstRead(sqlite3* database) {
    sqlite3_stmt* raw = nullptr;
    int code =
        sqlite3_prepare_v2(database, "SELECT count(*) FROM sqlite_schema", -1, &raw, nullptr);
    StatementHandle statement(raw);
    if (code == SQLITE_OK) {
        code = sqlite3_step(statement.get());
        if (code == SQLITE_ROW)
            code = SQLITE_OK;
    }
    return code == SQLITE_OK ? code : sqlite3_extended_errcode(database);
}

// Write-ahead logging keeps an index of its log in a shared-memory file
// beside the store, which a reader must be able to make when it is not there.
bool SharedMemoryRefused(int code, const std::string& dataPath) {
    // SQLite says READONLY_CANTINIT or READONLY_DIRECTORY where it finds no
    // file it may use, CANTOPEN where it finds a log but no index of it.
    const bool refused = (code & 0xff) == SQLITE_READONLY || (code & 0xff) == SQLITE_CANTOPEN;
    return refused && ::access(dataPath.c_str(), W_OK) != 0;
}

// Reading a store in write-ahead mode makes its shared-memory file, which a
// full disk refuses (SQLite says I/O error, or full).
bool DiskFull(int code, int systemError) {
    return (code & 0xff) == SQLITE_FULL ||
           (((code & 0xff) == SQLITE_IOERR || (code & 0xff) == SQLITE_CANTOPEN) &&
            (systemError == ENOSPC || systemError == EDQUOT));
}

std::uintmax_t SizeOrZero(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}

void RequireTables(sqlite3* database, const std::string& storePath,
                   const std::vector<std::pair<std::string, std::vector<std::string>>>& needs,
                   const char* purpose) {
    std::vector<std::string> missing;
    StatementHandle columns = Prepare(database, "SELECT name FROM pragma_table_info(?1)");
    for (const auto& [table, needed] : needs) {
        sqlite3_reset(columns.get());
        sqlite3_bind_text(columns.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT);
        std::set<std::string> present;
        while (Step(database, columns.get()))
            present.insert(MKesLib::UpperAscii(ColumnText(columns.get(), 0)));
        if (present.empty()) {
            missing.push_back("the table " + table);
            continue;
        }
        std::string lacking;
        int count = 0;
        for (const std::string& column : needed)
            if (present.count(MKesLib::UpperAscii(column)) == 0) {
                lacking += (count++ > 0 ? ", " : "") + column;
            }
        if (count > 0)
            missing.push_back((count == 1 ? "the column " : "the columns ") + lacking + " of " +
                              table);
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
            all.push_back(column);
        return all;
    }();
    return columns;
}

} // namespace

StatementHandle Prepare(sqlite3* database, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw ReadFailure("The company store cannot be read: " + Reason(database));
    return StatementHandle(statement);
}

bool Step(sqlite3* database, sqlite3_stmt* statement) {
    const int result = sqlite3_step(statement);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    throw ReadFailure("The company store cannot be read: " + Reason(database));
}

void Execute(sqlite3* database, const char* sql) {
    if (sqlite3_exec(database, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw ReadFailure("The company store cannot be read: " + Reason(database));
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                : std::string();
}

std::string RequireStoreFile(const std::string& dataPath) {
    const std::string path = MKesLib::JoinPath(dataPath, Sage::kStoreFileName);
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
    return path;
}

ReadOnlyStore OpenReadOnly(const std::string& dataPath) {
    const std::string path = RequireStoreFile(dataPath);
    // One thread per connection: SQLite's own locking of every call would
    // cost a tenth of the read.
    ReadOnlyStore store{Open(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, path), {}};
    const int code = FirstRead(store.Database.get());
    if (code != SQLITE_OK) {
        const bool full = DiskFull(code, sqlite3_system_errno(store.Database.get()));
        if (!full && !SharedMemoryRefused(code, dataPath))
            throw ReadFailure("The company store " + path +
                              " cannot be read: " + Reason(store.Database.get()));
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
        store.Database = Open(UriPath(path) + "?immutable=1",
                              SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, path);
        if (FirstRead(store.Database.get()) != SQLITE_OK)
            throw ReadFailure("The company store " + path +
                              " cannot be read: " + Reason(store.Database.get()));
        store.Note = (full ? "The disk that holds " + dataPath + " is full"
                           : "This user may not write to " + dataPath) +
                     ", so the store's shared-memory file cannot be made; the store was read as "
                     "it stands on disk";
    }
    StatementHandle version = Prepare(store.Database.get(), "PRAGMA user_version");
    if (Step(store.Database.get(), version.get()))
        store.SchemaVersion = sqlite3_column_int64(version.get(), 0);
    // An older store is read as it is: only a login that may write upgrades it.
    if (store.SchemaVersion < Sage::kOldestReadableSchemaVersion ||
        store.SchemaVersion > Sage::kStoreSchemaVersion)
        throw ReadFailure("The company store " + path + " has schema version " +
                          std::to_string(store.SchemaVersion) + "; this program reads version " +
                          std::to_string(Sage::kStoreSchemaVersion));
    return store;
}

void RequireLoginSchema(sqlite3* database, const std::string& storePath) {
    RequireTables(database, storePath,
                  {{"setup", {"name", "value"}},
                   {"users", {"name", "password_hash"}},
                   {Sage::ProductFields().TableName(), Names(Sage::ProductFields())},
                   {Sage::TransactionFields().TableName(), Names(Sage::TransactionFields())},
                   {"journal", JournalColumns()}},
                  "a login");
}

void RequireJournalSchema(sqlite3* database, const std::string& storePath,
                          long long schemaVersion) {
    RequireTables(database, storePath,
                  {{"journal", schemaVersion >= 2 ? ChangeJournalColumns() : JournalColumns()}},
                  "the journal");
}

} // namespace Integrity
