/*
 * Backend-neutral wrappers that prepare statements on Database::Open()'s connection and forward
 * binds and reads to the backend's Cursor. Transactions begin as they are built and roll back on
 * leaving scope unless committed. Also writes stored values in their exact text form.
 */
#include "sage/store_connection.h"

#include "shared/text_rules.h"

#include <charconv>
#include <cmath>

namespace Sage::Sql {

// Every use of a closed or never-opened database ends here as a Misuse StoreError instead of a
// null dereference.
Connection& Database::Open() const {
    if (!m_connection)
        throw StoreError(ErrorKind::Misuse, "The database is not open");
    return *m_connection;
}

std::string Database::QueryText(std::string_view sql) {
    Statement statement(*this, sql);
    // An empty text when the query gives no row.
    return statement.Step() ? statement.Text(0) : std::string();
}

long long Database::QueryInteger(std::string_view sql) {
    Statement statement(*this, sql);
    return statement.Step() ? statement.Integer(0) : 0;
}

Statement::Statement(Database& database, std::string_view sql)
    : m_cursor(database.Open().Prepare(sql)) {}

Statement& Statement::Bind(int index, long long value) {
    m_cursor->BindInteger(index, value);
    return *this;
}

Statement& Statement::Bind(int index, double value) {
    // Every number the store holds is finite, whoever writes it (a save, a
    // repair, an import): SQLite would keep an infinity, and a NaN as NULL.
    if (!std::isfinite(value))
        throw StoreError(ErrorKind::Range, "a number that is not finite (" + StoredRealText(value) +
                                               ") cannot be stored");
    m_cursor->BindReal(index, value);
    return *this;
}

Statement& Statement::Bind(int index, std::string_view value) {
    m_cursor->BindText(index, value, true);
    return *this;
}

Statement& Statement::BindUncopied(int index, std::string_view value) {
    m_cursor->BindText(index, value, false);
    return *this;
}

// The ResetOnExit resets the statement even when Step throws. Changes() is read before that reset,
// since locals are destroyed only after the return value is computed.
long long Statement::Run() {
    ResetOnExit reset(*this);
    while (Step()) {
    }
    return m_cursor->Changes();
}

bool Statement::HoldsNumber(int column) const {
    const auto type = m_cursor->Type(column);
    return type == StoredValue::Kind::Integer || type == StoredValue::Kind::Real;
}

// Only the kind and text are wanted here, so a text is not also read as a number.
std::string Statement::StoredText(int column) const {
    StoredValue value;
    m_cursor->ReadStored(column, value, false);
    return StoredValueText(value);
}

Transaction::Transaction(Database& database, TransactionKind kind)
    : m_database(database), m_kind(kind) {
    // If Begin throws, the constructor has not finished, so no destructor runs and no rollback is
    // sent.
    m_database.Open().Begin(m_kind);
}

Transaction::~Transaction() {
    // A closed database is skipped because Open() would throw inside a destructor.
    if (m_open && m_database.IsOpen())
        m_database.Open().Rollback(m_kind);
}

void Transaction::Commit() {
    m_database.Open().Commit(m_kind);
    // Cleared only after Commit returns, so a failed commit still rolls back in the destructor.
    m_open = false;
}

std::string StoredRealText(double value) {
    std::string text = MKesLib::NumberToText(value);
    // A non-finite value is returned as NumberToText writes it, with no read-back check.
    if (!std::isfinite(value))
        return text;
    double back = 0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), back);
    if (read.ec == std::errc() && back == value)
        return text;
    // The fallback is to_chars' shortest text that reads back exactly, with the exponent
    // upper-cased, as in 1E+20.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error;
    text.assign(buffer, end);
    for (char& c : text)
        if (c == 'e')
            c = 'E';
    return text;
}

std::string StoredValueText(const StoredValue& value) {
    switch (value.Type) {
    case StoredValue::Kind::Null:
        return "NULL";
    case StoredValue::Kind::Integer:
        return std::to_string(value.Integer);
    case StoredValue::Kind::Real:
        return StoredRealText(value.Real);
    case StoredValue::Kind::Blob:
    // A blob's text already holds its X'..' form, so blobs and texts both return Text as it is.
    case StoredValue::Kind::Text:
        break;
    }
    return value.Text;
}

} // namespace Sage::Sql
