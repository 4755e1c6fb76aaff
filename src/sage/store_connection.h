#pragma once

#include "sage/stored_value.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Sage::Sql {

// What went wrong in the store, whichever backend holds the company: the
// words for the user are chosen from this (see StoreErrorText), the
// backend's own message goes along as the error's text.
enum class ErrorKind {
    Other,
    Busy,        // another program holds a lock for longer than we wait
    Full,        // the disk (or the server's disk) is full
    ReadOnly,    // the store can only be read
    Permission,  // this user may not do it
    CannotOpen,  // the store or a file beside it cannot be opened
    NotAStore,   // the file or database is no company store
    Corrupt,     // the store is damaged
    Io,          // the disk failed to read or write
    Range,       // a value the store cannot hold (a number that is not finite ...)
    Misuse,      // the program used the store wrongly (a closed connection ...)
    Unreachable, // the server cannot be reached or refused the connection
    Lost,        // the connection to the server broke off
};

// A failed call into the store. Only the store's own code sees it: the
// component turns it into a false answer or a ComponentError at its boundary.
class StoreError : public std::runtime_error {
public:
    StoreError(ErrorKind kind, const std::string& text, int systemError = 0)
        : std::runtime_error(text), m_kind(kind), m_systemError(systemError) {}
    ErrorKind Kind() const { return m_kind; }
    // The operating system's errno behind the failure, 0 when none: an I/O
    // error may be a full disk or a read-only file system underneath.
    int SystemError() const { return m_systemError; }

private:
    ErrorKind m_kind;
    int m_systemError;
};

enum class Backend {
    Embedded, // an SQLite file in the company folder
    Server,   // a PostgreSQL database named by the company's setup file
};

// What a transaction is for; each backend begins and ends it in its own words.
enum class TransactionKind {
    Read,      // one snapshot, for reads that must agree with each other
    Write,     // takes the write lock at once, so a write never fails half-way for want of it
    Savepoint, // nests inside an open transaction, so one refused write leaves the rest as it was
};

// The backend's side of one prepared statement. SQL text is written once
// for both backends: parameters as ?1, ?2 ... (numbered from 1), names
// unquoted, and only what both backends read alike; where they differ the
// caller asks Connection::Kind.
class Cursor {
public:
    virtual ~Cursor() = default;
    virtual void BindInteger(int index, long long value) = 0;
    // The value is finite: Statement refuses any other before it gets here.
    virtual void BindReal(int index, double value) = 0;
    // `copy` false: the text stays as it is until the statement has run.
    virtual void BindText(int index, std::string_view value, bool copy) = 0;
    // True while a row is there to read; false when the statement is done.
    virtual bool Step() = 0;
    // Makes the statement ready to run again and clears its bindings.
    virtual void Reset() noexcept = 0;
    virtual bool Busy() const = 0;
    virtual int ColumnCount() const = 0;
    // Of the current row; columns are numbered from 0.
    virtual StoredValue::Kind Type(int column) const = 0;
    virtual long long Integer(int column) const = 0;
    virtual double Real(int column) const = 0;
    // Valid until the next Step or Reset.
    virtual std::string_view TextView(int column) const = 0;
    // The value with its kind and its readings as numbers, into `value`,
    // whose text keeps its room for the next row. A text is read as a number
    // only when `textAsNumber`; else it reads 0. A blob's text is X'..'.
    virtual void ReadStored(int column, StoredValue& value, bool textAsNumber) const = 0;
    // Rows changed by the statement's last run.
    virtual long long Changes() const = 0;
    // Goes back to a row of the result, counted from 0 in the order stepped,
    // where the backend holds the result whole (the server's); false where it
    // reads as it steps, and for a row the result does not have.
    virtual bool MoveTo(long long row) {
        (void)row;
        return false;
    }
    // From the next run on, rows are read as the backend sends them instead
    // of the whole result first, where that is not how it reads anyway (the
    // server); until the last row is read or the statement is reset, no
    // other statement runs on the connection.
    virtual void Stream() {}
};

// The backend's side of one connection to a company store.
class Connection {
public:
    virtual ~Connection() = default;
    virtual Backend Kind() const = 0;
    virtual std::unique_ptr<Cursor> Prepare(std::string_view sql) = 0;
    // Fixed SQL text that carries no values; may hold several statements.
    virtual void Execute(std::string_view sql) = 0;
    virtual void Begin(TransactionKind kind) = 0;
    virtual void Commit(TransactionKind kind) = 0;
    // Never throws: it runs on the way out of a failure, when the backend
    // may already have rolled back on its own.
    virtual void Rollback(TransactionKind kind) noexcept = 0;
    virtual bool InTransaction() const = 0;
    // True when this connection may only read the store.
    virtual bool ReadOnly() const = 0;
    virtual void SetBusyTimeout(int milliseconds) = 0;
    // The version of the store's tables (0 for an empty store).
    virtual long long SchemaVersion() = 0;
    virtual void SetSchemaVersion(long long version) = 0;
    // A number that changes whenever another connection may have committed
    // a change since it was last asked. A backend that cannot tell answers a
    // new number each time, so that what was read is read again.
    virtual long long DataVersion() { return ++m_dataVersion; }

private:
    long long m_dataVersion = 0;
};

// One open connection, closed with the object.
class Database {
public:
    Database() = default;
    explicit Database(std::unique_ptr<Connection> connection)
        : m_connection(std::move(connection)) {}

    bool IsOpen() const { return m_connection != nullptr; }
    void Close() { m_connection.reset(); }
    Backend Kind() const { return Open().Kind(); }

    void Execute(std::string_view sql) { Open().Execute(sql); }
    // The first column of the first row of fixed SQL text.
    std::string QueryText(std::string_view sql);
    long long QueryInteger(std::string_view sql);

    void SetBusyTimeout(int milliseconds) { Open().SetBusyTimeout(milliseconds); }
    bool InTransaction() const { return m_connection && m_connection->InTransaction(); }
    bool ReadOnly() const { return m_connection && m_connection->ReadOnly(); }
    long long SchemaVersion() { return Open().SchemaVersion(); }
    long long DataVersion() { return Open().DataVersion(); }
    void SetSchemaVersion(long long version) { Open().SetSchemaVersion(version); }

    Connection& Open() const;

private:
    std::unique_ptr<Connection> m_connection;
};

// A prepared statement with bound values. Reset() makes it ready to run again.
class Statement {
public:
    Statement() = default;
    Statement(Database& database, std::string_view sql);

    bool IsPrepared() const { return m_cursor != nullptr; }

    // Parameters are numbered from 1.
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

    bool Step() { return m_cursor->Step(); }
    bool MoveTo(long long row) { return m_cursor->MoveTo(row); }
    // Rows as they come, for a long result read once from start to end (a
    // journal, an export): memory holds one row, not all of them.
    Statement& Stream() {
        m_cursor->Stream();
        return *this;
    }
    // Runs a statement that returns no rows; answers how many rows it changed.
    long long Run();
    void Reset() noexcept {
        if (m_cursor)
            m_cursor->Reset();
    }
    bool Busy() const { return m_cursor && m_cursor->Busy(); }

    // Columns are numbered from 0.
    bool IsNull(int column) const { return m_cursor->Type(column) == StoredValue::Kind::Null; }
    // True when the column holds a whole or a real number, not a text that
    // reads as one or nothing at all.
    bool HoldsNumber(int column) const;
    StoredValue::Kind Type(int column) const { return m_cursor->Type(column); }
    long long Integer(int column) const { return m_cursor->Integer(column); }
    double Real(int column) const { return m_cursor->Real(column); }
    std::string Text(int column) const { return std::string(m_cursor->TextView(column)); }
    std::string_view TextView(int column) const { return m_cursor->TextView(column); }
    // The value exactly as the store holds it (see StoredValueText).
    std::string StoredText(int column) const;
    void ReadStored(int column, StoredValue& value, bool textAsNumber = true) const {
        m_cursor->ReadStored(column, value, textAsNumber);
    }
    StoredValue Stored(int column) const {
        StoredValue value;
        ReadStored(column, value);
        return value;
    }
    int ColumnCount() const { return m_cursor->ColumnCount(); }

private:
    std::unique_ptr<Cursor> m_cursor;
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

// A database transaction that rolls back when it leaves its scope unless
// committed, so no way out of a failure leaves it open.
class Transaction {
public:
    Transaction(Database& database, TransactionKind kind);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit();
    // For a transaction the store has ended by itself (a connection that
    // broke or is about to close, a rollback after a failure): nothing is
    // sent for it any more.
    void Forget() noexcept { m_open = false; }

private:
    Database& m_database;
    TransactionKind m_kind;
    bool m_open = true;
};

// A value exactly as the store holds it, whatever the column was meant to
// hold: a text as it is, a whole number in digits, a real number as
// NumberToText writes it when that reads back as the same number (otherwise
// in the shortest form that does), binary data as X'..' in hexadecimal and a
// missing value as NULL. What the journal records as a value replaced.
std::string StoredValueText(const StoredValue& value);
std::string StoredRealText(double value);

} // namespace Sage::Sql
