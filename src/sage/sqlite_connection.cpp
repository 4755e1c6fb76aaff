/*
 * Puts the store's Connection and Cursor interfaces on the SQLite C library. SqliteConnection owns
 * an open sqlite3 handle and runs transactions as SQL text; each SqliteCursor prepares one
 * statement on that handle, binds, steps and reads its columns. Every failure is thrown as a
 * StoreError carrying an ErrorKind from the result code, SQLite's message and the operating
 * system's error number. OpenEmbedded and OpenEmbeddedAsOnDisk build a Database around a new
 * connection.
 */
#include "sage/sqlite_connection.h"

#include "shared/hex_digits.h"

#include <sqlite3.h>

#include <utility>

namespace Sage::Sql {
namespace {

ErrorKind KindOf(int code) {
    // Extended result codes are on for every connection, so the low byte is taken to reach the
    // primary code; SQLITE_IOERR_READ, for one, maps to Io.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ErrorKind::Busy;
    case SQLITE_FULL:
        return ErrorKind::Full;
    case SQLITE_READONLY:
        return ErrorKind::ReadOnly;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ErrorKind::Permission;
    case SQLITE_CANTOPEN:
        return ErrorKind::CannotOpen;
    case SQLITE_NOTADB:
        return ErrorKind::NotAStore;
    case SQLITE_CORRUPT:
        return ErrorKind::Corrupt;
    case SQLITE_IOERR:
        return ErrorKind::Io;
    case SQLITE_RANGE:
        return ErrorKind::Range;
    case SQLITE_MISUSE:
        return ErrorKind::Misuse;
    default:
        return ErrorKind::Other;
    }
}

// With a connection the message is its last error; without one, only the generic text for the
// code. A given what comes first, joined by ": ".
[[noreturn]] void Throw(sqlite3* database, int code, std::string_view what = {}) {
    std::string text(what);
    if (database) {
        if (!text.empty())
            text += ": ";
        text += sqlite3_errmsg(database);
    } else {
        if (!text.empty())
            text += ": ";
        text += sqlite3_errstr(code);
    }
    throw StoreError(KindOf(code), text, database ? sqlite3_system_errno(database) : 0);
}

class SqliteCursor final : public Cursor {
public:
    SqliteCursor(sqlite3* database, std::string_view sql) : m_database(database) {
        // The length is passed, so the view need not end in a zero byte, and only the first
        // statement in the text is compiled. The persistent flag tells SQLite the statement will
        // be kept and reused.
        const int code = sqlite3_prepare_v3(m_database, sql.data(), static_cast<int>(sql.size()),
                                            SQLITE_PREPARE_PERSISTENT, &m_handle, nullptr);
        if (code != SQLITE_OK) {
            sqlite3_finalize(m_handle);
            m_handle = nullptr;
            Throw(m_database, code);
        }
    }
    ~SqliteCursor() override { sqlite3_finalize(m_handle); }
    SqliteCursor(const SqliteCursor&) = delete;
    SqliteCursor& operator=(const SqliteCursor&) = delete;

    void BindInteger(int index, long long value) override {
        Check(sqlite3_bind_int64(m_handle, index, value));
    }
    void BindReal(int index, double value) override {
        Check(sqlite3_bind_double(m_handle, index, value));
    }
    void BindText(int index, std::string_view value, bool copy) override {
        // Without copy SQLite keeps pointing at the caller's bytes, which must then stay alive
        // until the parameter is bound again, the bindings are cleared or the statement is
        // finalised.
        Check(sqlite3_bind_text64(m_handle, index, value.data(), value.size(),
                                  copy ? SQLITE_TRANSIENT : SQLITE_STATIC, SQLITE_UTF8));
    }
    bool Step() override {
        const int code = sqlite3_step(m_handle);
        if (code == SQLITE_ROW)
            return true;
        if (code == SQLITE_DONE)
            return false;
        // Message and error number are taken before the reset, so they describe the failed step;
        // the reset leaves the statement ready to run again.
        const std::string text = sqlite3_errmsg(m_database);
        const int systemError = sqlite3_system_errno(m_database);
        sqlite3_reset(m_handle);
        throw StoreError(KindOf(code), text, systemError);
    }
    void Reset() noexcept override {
        sqlite3_reset(m_handle);
        // Clearing the bindings makes a reused statement start with every parameter NULL rather
        // than the last run's values.
        sqlite3_clear_bindings(m_handle);
    }
    bool Busy() const override { return sqlite3_stmt_busy(m_handle) != 0; }
    int ColumnCount() const override { return sqlite3_column_count(m_handle); }
    StoredValue::Kind Type(int column) const override {
        switch (sqlite3_column_type(m_handle, column)) {
        case SQLITE_NULL:
            return StoredValue::Kind::Null;
        case SQLITE_INTEGER:
            return StoredValue::Kind::Integer;
        case SQLITE_FLOAT:
            return StoredValue::Kind::Real;
        case SQLITE_BLOB:
            return StoredValue::Kind::Blob;
        default:
            return StoredValue::Kind::Text;
        }
    }
    long long Integer(int column) const override { return sqlite3_column_int64(m_handle, column); }
    double Real(int column) const override { return sqlite3_column_double(m_handle, column); }
    std::string_view TextView(int column) const override {
        const auto* text = sqlite3_column_text(m_handle, column);
        if (!text)
            return {};
        return {reinterpret_cast<const char*>(text),
                static_cast<std::size_t>(sqlite3_column_bytes(m_handle, column))};
    }
    // Every field is cleared first, so nothing from a previous column survives in a field the new
    // type does not set.
    void ReadStored(int column, StoredValue& value, bool textAsNumber) const override {
        value.Integer = 0;
        value.Real = 0;
        value.Text.clear();
        value.Type = Type(column);
        switch (value.Type) {
        case StoredValue::Kind::Null:
            return;
        case StoredValue::Kind::Integer:
            value.Integer = sqlite3_column_int64(m_handle, column);
            // As SQLite itself reads a whole number as a real one.
            value.Real = static_cast<double>(value.Integer);
            return;
        case StoredValue::Kind::Real:
            value.Integer = sqlite3_column_int64(m_handle, column);
            value.Real = sqlite3_column_double(m_handle, column);
            return;
        case StoredValue::Kind::Blob: {
            const auto* bytes =
                static_cast<const unsigned char*>(sqlite3_column_blob(m_handle, column));
            const auto size = static_cast<std::size_t>(sqlite3_column_bytes(m_handle, column));
            value.Text = "X'";
            // X', two digits a byte and the closing quote: a blob of 3 bytes reserves 9
            // characters.
            value.Text.reserve(size * 2 + 3);
            for (std::size_t i = 0; i < size; ++i)
                MKesLib::AppendHex(value.Text, bytes[i], 2, true);
            value.Text.push_back('\'');
            return;
        }
        case StoredValue::Kind::Text:
            break;
        }
        // A walk reads every transaction this way: a text is read as a number
        // only where a number belongs, and only then does it cost the parse.
        if (textAsNumber) {
            value.Integer = sqlite3_column_int64(m_handle, column);
            value.Real = sqlite3_column_double(m_handle, column);
        }
        // The text is read last: SQLite allows a conversion call on a column to invalidate a text
        // pointer taken from it earlier.
        value.Text.assign(TextView(column));
    }
    // Counts rows changed by the connection's most recent INSERT, UPDATE or DELETE, whichever
    // cursor ran it.
    long long Changes() const override { return sqlite3_changes64(m_database); }

private:
    void Check(int code) const {
        if (code != SQLITE_OK)
            throw StoreError(KindOf(code), sqlite3_errmsg(m_database),
                             sqlite3_system_errno(m_database));
    }

    sqlite3* m_database;
    sqlite3_stmt* m_handle = nullptr;
};

class SqliteConnection final : public Connection {
public:
    SqliteConnection(const std::string& name, int flags) {
        // SQLite may return a handle even when the open fails; its message is used when present,
        // and it is closed before the throw.
        const int code = sqlite3_open_v2(name.c_str(), &m_handle, flags, nullptr);
        if (code != SQLITE_OK) {
            const std::string text = m_handle ? sqlite3_errmsg(m_handle) : sqlite3_errstr(code);
            const int systemError = m_handle ? sqlite3_system_errno(m_handle) : 0;
            sqlite3_close_v2(m_handle);
            m_handle = nullptr;
            throw StoreError(KindOf(code), text, systemError);
        }
        // From here errors carry extended codes, which KindOf masks back to primary ones.
        sqlite3_extended_result_codes(m_handle, 1);
    }
    // v2 defers the close until every statement is finalised, so the order
    // in which owners are destroyed cannot leak the connection.
    ~SqliteConnection() override { sqlite3_close_v2(m_handle); }
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    Backend Kind() const override { return Backend::Embedded; }
    std::unique_ptr<Cursor> Prepare(std::string_view sql) override {
        return std::make_unique<SqliteCursor>(m_handle, sql);
    }
    void Execute(std::string_view sql) override {
        const std::string text(sql);
        const int code = sqlite3_exec(m_handle, text.c_str(), nullptr, nullptr, nullptr);
        if (code != SQLITE_OK)
            Throw(m_handle, code);
    }
    void Begin(TransactionKind kind) override {
        switch (kind) {
        case TransactionKind::Read:
            // Deferred takes no lock until the first read.
            Execute("BEGIN DEFERRED");
            return;
        case TransactionKind::Write:
            // Immediate takes the write lock at once, so a busy store fails here rather than part
            // way through the writes.
            Execute("BEGIN IMMEDIATE");
            return;
        case TransactionKind::Savepoint:
            // A named savepoint nests inside an already open transaction.
            Execute("SAVEPOINT tallyrow_write");
            return;
        }
    }
    void Commit(TransactionKind kind) override {
        Execute(kind == TransactionKind::Savepoint ? "RELEASE tallyrow_write" : "COMMIT");
    }
    void Rollback(TransactionKind kind) noexcept override {
        // SQLite may already have rolled back on its own (a full disk, an I/O
        // error); the rollback then has nothing to do and its error means
        // nothing.
        const char* sql = kind == TransactionKind::Savepoint
                              ? "ROLLBACK TO tallyrow_write; RELEASE tallyrow_write"
                              : "ROLLBACK";
        // ROLLBACK TO undoes the savepoint's changes but leaves it open, so the RELEASE that
        // follows removes it; sqlite3_exec runs both statements in turn.
        sqlite3_exec(m_handle, sql, nullptr, nullptr, nullptr);
    }
    // SQLite is in autocommit mode exactly when no transaction is open.
    bool InTransaction() const override { return !sqlite3_get_autocommit(m_handle); }
    // sqlite3_db_readonly gives -1 for no such database, which this reads as not read-only.
    bool ReadOnly() const override { return sqlite3_db_readonly(m_handle, "main") == 1; }
    void SetBusyTimeout(int milliseconds) override { sqlite3_busy_timeout(m_handle, milliseconds); }
    long long SchemaVersion() override { return QueryInteger("PRAGMA user_version"); }
    void SetSchemaVersion(long long version) override {
        Execute("PRAGMA user_version = " + std::to_string(version));
    }
    // The data version changes when another connection commits to the file; SetupValues compares
    // it to decide when to reload.
    long long DataVersion() override { return QueryInteger("PRAGMA data_version"); }

private:
    // 0 when the query yields no row; the cursor is finalised on return.
    long long QueryInteger(const char* sql) {
        SqliteCursor cursor(m_handle, sql);
        return cursor.Step() ? cursor.Integer(0) : 0;
    }

    sqlite3* m_handle = nullptr;
};

// A file path as an SQLite URI path: every byte that could end or change the
// path written as %XX.
std::string UriPath(const std::string& path) {
    // Example: "my file#1.db" becomes "file:my%20file%231.db"; a relative path stays relative.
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
            MKesLib::AppendHex(uri, byte, 2, true);
        }
    }
    return uri;
}

} // namespace

Database OpenEmbedded(const std::string& path, OpenMode mode) {
    // Only Create adds the create flag, so ReadWrite and ReadOnly fail on a missing file.
    const int access = mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    // One thread per connection: SQLite's own locking of every call would
    // cost a tenth of a bulk read.
    const int flags =
        access | (mode == OpenMode::Create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    return Database(std::make_unique<SqliteConnection>(path, flags));
}

Database OpenEmbeddedAsOnDisk(const std::string& path) {
    // The URI flag makes SQLite read the name as a file: URI, and immutable=1 tells it the file
    // cannot change, so it takes no locks and does not look for changes.
    return Database(std::make_unique<SqliteConnection>(UriPath(path) + "?immutable=1",
                                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI |
                                                           SQLITE_OPEN_NOMUTEX));
}

} // namespace Sage::Sql
