#pragma once

#include "sage/stored_value.h"

#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace Sage::Sql {

// A failed SQLite call. Only the store's own code sees it: the component turns
// it into a false answer or a ComponentError at its boundary.
class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& text, int systemError = 0)
        : std::runtime_error(text), m_code(code), m_systemError(systemError) {}
    // The primary result code (SQLITE_BUSY, SQLITE_NOTADB ...).
    int Code() const { return m_code; }
    // The operating system's errno behind the failure, 0 when none: an I/O
    // error may be a full disk or a read-only file system underneath.
    int SystemError() const { return m_systemError; }

private:
    int m_code;
    int m_systemError;
};

// One open database connection, closed with the object.
class Database {
public:
    enum class Mode { ReadWrite, Create, ReadOnly };

    Database() = default;
    Database(const std::string& path, Mode mode);
    // Takes over a connection opened elsewhere (a reader's special opening).
    explicit Database(sqlite3* adopted) : m_handle(adopted) {}
    ~Database();
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool IsOpen() const { return m_handle != nullptr; }
    void Close();

    // Runs fixed SQL text that carries no values (schema, pragmas, BEGIN ...).
    void Execute(const char* sql);
    // The first column of the first row of fixed SQL text, as text.
    std::string QueryText(const char* sql);
    long long QueryInteger(const char* sql);

    void SetBusyTimeout(int milliseconds);
    bool InTransaction() const;
    // True when SQLite opened the file for reading only (file permissions,
    // a read-only file system).
    bool ReadOnly() const;
    sqlite3* Handle() const { return m_handle; }

    [[noreturn]] void Throw(int code, std::string_view what) const;

private:
    sqlite3* m_handle = nullptr;
};

// A prepared statement with bound values. Reset() makes it ready to run again.
class Statement {
public:
    Statement() = default;
    Statement(Database& database, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool IsPrepared() const { return m_handle != nullptr; }

    // Parameters are numbered from 1, as SQLite numbers them.
    Statement& Bind(int index, long long value);
    Statement& Bind(int index, int value) { return Bind(index, static_cast<long long>(value)); }
    Statement& Bind(int index, double value);
    Statement& Bind(int index, std::string_view value);
    Statement& Bind(int index, const char* value) { return Bind(index, std::string_view(value)); }
    Statement& Bind(int index, const std::string& value) {
        return Bind(index, std::string_view(value));
    }
    // Binds a text without a copy: it must stay as it is until the statement
    // has run (Run clears the binding). For a bulk load of many rows.
    Statement& BindUncopied(int index, std::string_view value);

    // True while a row is there to read; false when the statement is done.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();
    void Reset() noexcept;
    // True while the statement holds a row or an unfinished run.
    bool Busy() const;

    // Columns are numbered from 0.
    bool IsNull(int column) const;
    // True when the column holds a whole or a real number, not a text that
    // reads as one or nothing at all.
    bool HoldsNumber(int column) const;
    long long Integer(int column) const;
    double Real(int column) const;
    std::string Text(int column) const;
    std::string_view TextView(int column) const;
    // The value exactly as the store holds it (see StoredValueText).
    std::string StoredText(int column) const;
    // The same with its kind and its readings as numbers, into `value`,
    // whose text keeps its room for the next row. A text is read as a
    // number (as SQLite reads it) only when `textAsNumber`; else it reads 0.
    void ReadStored(int column, StoredValue& value, bool textAsNumber = true) const;
    StoredValue Stored(int column) const {
        StoredValue value;
        ReadStored(column, value);
        return value;
    }
    int ColumnCount() const;

private:
    sqlite3_stmt* m_handle = nullptr;
    sqlite3* m_database = nullptr;
};

// Resets a statement when leaving the scope, so a throw never leaves it busy.
class ResetOnExit {
public:
    explicit ResetOnExit(Statement& statement) : m_statement(statement) {}
    ~ResetOnExit() { m_statement.Reset(); }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    Statement& m_statement;
};

// A database transaction that rolls back unless committed. Immediate takes
// the write lock at once (BEGIN IMMEDIATE), so a write never fails half-way
// for want of it; Savepoint nests inside a transaction that is already open,
// so one refused write leaves the rest of the group as it was.
class Transaction {
public:
    enum class Kind { Immediate, Savepoint };

    Transaction(Database& database, Kind kind);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit();

private:
    Database& m_database;
    Kind m_kind;
    bool m_open = true;
};

// A column's value exactly as the store holds it, whatever the column was
// meant to hold: a text as it is, a whole number in digits, a real number as
// NumberToText writes it when that reads back as the same number (otherwise
// in the shortest form that does), binary data as X'..' in hexadecimal and a
// missing value as NULL. What the journal records as a value replaced.
std::string StoredValueText(sqlite3_stmt* statement, int column);
std::string StoredRealText(double value);

} // namespace Sage::Sql
