/*
 * Wraps the SQLite C library directly in owning types. Database holds the sqlite3 handle and is
 * move-only; a Statement prepares one statement on it and keeps the raw connection pointer it was
 * built with; a Transaction begins in its constructor and rolls back in its destructor unless
 * Commit ran. Failures are thrown as SqliteError with the primary result code. StoredRealText and
 * StoredValueText write a column's value as text, with NULL and blobs written as in SQL.
 */
#include "sage/sqlite_handle.h"

#include "shared/text_rules.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <utility>

namespace Sage::Sql {

// Only Create adds the create flag; every mode opens without SQLite's per-call locking, so the
// connection must not be used by two threads at once.
Database::Database(const std::string& path, Mode mode) {
    const int access = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    const int flags =
        access | (mode == Mode::Create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    const int code = sqlite3_open_v2(path.c_str(), &m_handle, flags, nullptr);
    if (code != SQLITE_OK) {
        const std::string text = m_handle ? sqlite3_errmsg(m_handle) : sqlite3_errstr(code);
        const int systemError = m_handle ? sqlite3_system_errno(m_handle) : 0;
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
        // The low byte is the primary code, so SqliteError never sees an extended one.
        throw SqliteError(code & 0xff, text, systemError);
    }
    sqlite3_extended_result_codes(m_handle, 1);
}

Database::~Database() {
    Close();
}

Database::Database(Database&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}

// The old handle is closed before the other's is taken; the other is left with none, so its
// destructor closes nothing.
Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        Close();
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

// Calling it again, or on a moved-from Database, does nothing.
void Database::Close() {
    if (m_handle) {
        // v2 defers the close until every statement is finalised, so the order
        // in which owners are destroyed cannot leak the connection.
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
    }
}

// The connection's last error message follows what, joined by ": "; a closed Database gives what
// alone.
void Database::Throw(int code, std::string_view what) const {
    std::string text(what);
    if (m_handle) {
        if (!text.empty())
            text += ": ";
        text += sqlite3_errmsg(m_handle);
    }
    throw SqliteError(code & 0xff, text, m_handle ? sqlite3_system_errno(m_handle) : 0);
}

void Database::Execute(const char* sql) {
    if (!m_handle)
        throw SqliteError(SQLITE_MISUSE, "The database is not open");
    // sqlite3_exec runs every statement in the text in turn, which the savepoint rollback below
    // relies on.
    const int code = sqlite3_exec(m_handle, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        Throw(code, {});
}

// Column 0 of the first row, or empty when there is none.
std::string Database::QueryText(const char* sql) {
    Statement statement(*this, sql);
    return statement.Step() ? statement.Text(0) : std::string();
}

long long Database::QueryInteger(const char* sql) {
    Statement statement(*this, sql);
    return statement.Step() ? statement.Integer(0) : 0;
}

void Database::SetBusyTimeout(int milliseconds) {
    if (m_handle)
        sqlite3_busy_timeout(m_handle, milliseconds);
}

bool Database::InTransaction() const {
    return m_handle && !sqlite3_get_autocommit(m_handle);
}

bool Database::ReadOnly() const {
    return m_handle && sqlite3_db_readonly(m_handle, "main") == 1;
}

// A closed Database is refused as misuse. The length is passed, so the view need not end in a zero
// byte, and only its first statement is compiled.
Statement::Statement(Database& database, std::string_view sql) : m_database(database.Handle()) {
    if (!m_database)
        throw SqliteError(SQLITE_MISUSE, "The database is not open");
    const int code = sqlite3_prepare_v3(m_database, sql.data(), static_cast<int>(sql.size()),
                                        SQLITE_PREPARE_PERSISTENT, &m_handle, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(m_handle);
        m_handle = nullptr;
        database.Throw(code, {});
    }
}

// Finalising a null handle does nothing, so a moved-from Statement is destroyed without effect.
Statement::~Statement() {
    sqlite3_finalize(m_handle);
}

Statement::Statement(Statement&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)),
      m_database(std::exchange(other.m_database, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
        m_database = std::exchange(other.m_database, nullptr);
    }
    return *this;
}

namespace {

void CheckBind(sqlite3* database, int code) {
    if (code != SQLITE_OK)
        throw SqliteError(code & 0xff, sqlite3_errmsg(database), sqlite3_system_errno(database));
}

} // namespace

// Each Bind returns the statement, so binds chain as Bind(1, name).Bind(2, value).
Statement& Statement::Bind(int index, long long value) {
    CheckBind(m_database, sqlite3_bind_int64(m_handle, index, value));
    return *this;
}

// Example: an infinity throws SQLITE_RANGE with the number written by StoredRealText in the
// message, and nothing is bound.
Statement& Statement::Bind(int index, double value) {
    // Every number the store holds is finite, whoever writes it (a save, a
    // repair, an import): SQLite would keep an infinity, and a NaN as NULL.
    if (!std::isfinite(value))
        throw SqliteError(SQLITE_RANGE, "a number that is not finite (" + StoredRealText(value) +
                                            ") cannot be stored");
    CheckBind(m_database, sqlite3_bind_double(m_handle, index, value));
    return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end once this returns.
Statement& Statement::Bind(int index, std::string_view value) {
    CheckBind(m_database, sqlite3_bind_text64(m_handle, index, value.data(), value.size(),
                                              SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

// SQLite keeps pointing at the caller's bytes; they must outlive the binding, until Reset clears
// it, it is bound again or the statement is destroyed.
Statement& Statement::BindUncopied(int index, std::string_view value) {
    CheckBind(m_database, sqlite3_bind_text64(m_handle, index, value.data(), value.size(),
                                              SQLITE_STATIC, SQLITE_UTF8));
    return *this;
}

bool Statement::Step() {
    const int code = sqlite3_step(m_handle);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    const std::string text = sqlite3_errmsg(m_database);
    const int systemError = sqlite3_system_errno(m_database);
    sqlite3_reset(m_handle);
    throw SqliteError(code & 0xff, text, systemError);
}

// Steps until SQLITE_DONE, dropping any rows; a failing step throws from Step, which has already
// reset the statement.
void Statement::Run() {
    ResetOnExit reset(*this);
    while (Step()) {
    }
}

void Statement::Reset() noexcept {
    if (m_handle) {
        sqlite3_reset(m_handle);
        sqlite3_clear_bindings(m_handle);
    }
}

// True once a step has run and the statement has neither been reset nor run to its end.
bool Statement::Busy() const {
    return m_handle && sqlite3_stmt_busy(m_handle);
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(m_handle, column) == SQLITE_NULL;
}

// The storage type decides: a text "12" is not a number here, though Integer would read it as 12.
bool Statement::HoldsNumber(int column) const {
    const int type = sqlite3_column_type(m_handle, column);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

// SQLite converts other types by its own rules; NULL reads as 0.
long long Statement::Integer(int column) const {
    return sqlite3_column_int64(m_handle, column);
}

double Statement::Real(int column) const {
    return sqlite3_column_double(m_handle, column);
}

// The view points into SQLite's memory and holds only until the next step, reset or finalise; NULL
// gives an empty view.
std::string_view Statement::TextView(int column) const {
    const auto* text = sqlite3_column_text(m_handle, column);
    if (!text)
        return {};
    return {reinterpret_cast<const char*>(text),
            static_cast<std::size_t>(sqlite3_column_bytes(m_handle, column))};
}

std::string Statement::Text(int column) const {
    return std::string(TextView(column));
}

// NULL comes back as the word NULL and a blob as X'..', so the text tells a missing value from an
// empty one.
std::string Statement::StoredText(int column) const {
    return StoredValueText(m_handle, column);
}

// Every field is cleared first, so nothing from an earlier column survives in a field the new type
// leaves alone.
void Statement::ReadStored(int column, StoredValue& value, bool textAsNumber) const {
    value.Integer = 0;
    value.Real = 0;
    value.Text.clear();
    switch (sqlite3_column_type(m_handle, column)) {
    case SQLITE_NULL:
        value.Type = StoredValue::Kind::Null;
        return;
    case SQLITE_INTEGER:
        value.Type = StoredValue::Kind::Integer;
        value.Integer = sqlite3_column_int64(m_handle, column);
        // As SQLite itself reads a whole number as a real one.
        value.Real = static_cast<double>(value.Integer);
        return;
    case SQLITE_FLOAT:
        value.Type = StoredValue::Kind::Real;
        value.Integer = sqlite3_column_int64(m_handle, column);
        value.Real = sqlite3_column_double(m_handle, column);
        return;
    case SQLITE_BLOB:
        value.Type = StoredValue::Kind::Blob;
        value.Text = StoredValueText(m_handle, column);
        return;
    default:
        break;
    }
    value.Type = StoredValue::Kind::Text;
    // A walk reads every transaction this way: a text is read as a number
    // only where a number belongs, and only then does it cost the parse.
    if (textAsNumber) {
        value.Integer = sqlite3_column_int64(m_handle, column);
        value.Real = sqlite3_column_double(m_handle, column);
    }
    // Read after the numeric conversions, since SQLite allows those to invalidate a text pointer
    // taken earlier.
    const auto* text = sqlite3_column_text(m_handle, column);
    value.Text.assign(text ? reinterpret_cast<const char*>(text) : "",
                      static_cast<std::size_t>(sqlite3_column_bytes(m_handle, column)));
}

int Statement::ColumnCount() const {
    return sqlite3_column_count(m_handle);
}

Transaction::Transaction(Database& database, Kind kind) : m_database(database), m_kind(kind) {
    // Any kind other than Immediate opens a savepoint, which nests inside a transaction already
    // open.
    m_database.Execute(kind == Kind::Immediate ? "BEGIN IMMEDIATE" : "SAVEPOINT tallyrow_write");
}

Transaction::~Transaction() {
    if (!m_open)
        return;
    // SQLite may already have rolled back on its own (a full disk, an I/O
    // error); the rollback then has nothing to do and its error means nothing.
    const char* sql = m_kind == Kind::Immediate
                          ? "ROLLBACK"
                          : "ROLLBACK TO tallyrow_write; RELEASE tallyrow_write";
    // sqlite3_exec is called directly rather than Execute, so a failed rollback throws nothing
    // from the destructor.
    sqlite3_exec(m_database.Handle(), sql, nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
    m_database.Execute(m_kind == Kind::Immediate ? "COMMIT" : "RELEASE tallyrow_write");
    // Cleared only after the commit succeeds: a commit that throws leaves the transaction open,
    // and the destructor rolls it back.
    m_open = false;
}

} // namespace Sage::Sql

namespace Sage::Sql {

std::string StoredRealText(double value) {
    std::string text = MKesLib::NumberToText(value);
    if (!std::isfinite(value))
        return text;
    double back = 0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), back);
    // The text from NumberToText is kept when it reads back as exactly the same double.
    if (read.ec == std::errc() && back == value)
        return text;
    // Otherwise std::to_chars gives the shortest text that reads back exactly; e becomes E, so
    // 1e+300 is written 1E+300.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error;
    text.assign(buffer, end);
    for (char& c : text)
        if (c == 'e')
            c = 'E';
    return text;
}

std::string StoredValueText(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return "NULL";
    case SQLITE_INTEGER:
        return std::to_string(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return StoredRealText(sqlite3_column_double(statement, column));
    case SQLITE_BLOB: {
        const auto* bytes =
            static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
        static constexpr char digits[] = "0123456789ABCDEF";
        std::string text = "X'";
        text.reserve(size * 2 + 3);
        for (std::size_t i = 0; i < size; ++i) {
            // High half of each byte first: bytes 0x0A and 0xFF give X'0AFF'.
            text.push_back(digits[bytes[i] >> 4]);
            text.push_back(digits[bytes[i] & 0x0F]);
        }
        return text + "'";
    }
    default:
        break;
    }
    // Text, or an empty string when SQLite gives no pointer.
    const auto* text = sqlite3_column_text(statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                : std::string();
}

} // namespace Sage::Sql
