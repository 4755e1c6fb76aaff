#include "exchange/copy_tables.h"

#include "sage/store_fields.h"

#include <climits>
#include <cmath>
#include <optional>

namespace Exchange {
namespace {

namespace Sql = Sage::Sql;
using Kind = Sage::StoredValue::Kind;

// Rows a server insert carries: one round trip for many rows, well within
// the server's limit of parameters a statement.
constexpr int kServerRowsPerInsert = 100;
// Rows read from the source a statement: a server sends a statement's
// whole result at once, so a large table is read a page at a time.
constexpr int kRowsPerPage = 10000;
constexpr std::size_t kProgressEvery = 20000;

CopiedTable FieldTableCopy(const Sage::FieldTable& fields, std::string record, int namingColumn,
                           bool rowNumber) {
    CopiedTable table;
    table.Name = fields.TableName();
    table.Numbered = true;
    table.Record = std::move(record);
    table.NamingColumn = namingColumn;
    table.Repaired = true;
    if (rowNumber)
        table.Columns.push_back({"rowid", "rowid", ColumnHolds::Whole64});
    for (int i = 0; i < fields.Size(); ++i)
        table.Columns.push_back({fields[i].Name, fields[i].Name, HoldsOf(fields[i])});
    return table;
}

// Why the target cannot hold the value; nothing when it can. An embedded
// target holds whatever an embedded source holds, damage and all, but for
// what no column holds; the server's columns hold only their own kind.
std::optional<std::string> Unholdable(const Sage::StoredValue& value, ColumnHolds holds,
                                      bool server) {
    const bool anywhere = value.Type == Kind::Null || value.Type == Kind::Blob ||
                          (value.Type == Kind::Real && !std::isfinite(value.Real));
    if (!server && !anywhere)
        return std::nullopt;
    return NotHeld(value, holds);
}

void BindCopied(Sql::Statement& insert, int index, const Sage::StoredValue& value,
                ColumnHolds holds) {
    switch (value.Type) {
    case Kind::Integer:
        if (holds == ColumnHolds::Real)
            insert.Bind(index, static_cast<double>(value.Integer));
        else if (holds == ColumnHolds::Text)
            insert.Bind(index, Sql::StoredValueText(value));
        else
            insert.Bind(index, value.Integer);
        return;
    case Kind::Real:
        if (holds == ColumnHolds::Text)
            insert.Bind(index, Sql::StoredValueText(value));
        else
            insert.Bind(index, value.Real);
        return;
    case Kind::Text:
        // The row stays in the batch until the insert has run.
        insert.BindUncopied(index, value.Text);
        return;
    case Kind::Null:
    case Kind::Blob:
        return; // refused before it gets here
    }
}

// Rows gathered for one insert, a single row on an embedded target, many in
// one statement on a server.
class BatchInsert {
public:
    BatchInsert(Sql::Database& target, const CopiedTable& table, int rowsPerInsert)
        : m_target(target), m_table(table),
          m_rows(static_cast<std::size_t>(rowsPerInsert), Sage::StoredRow(table.Columns.size())) {}

    Sage::StoredRow& Next() { return m_rows[m_count]; }
    void Added() {
        if (++m_count == m_rows.size())
            Flush();
    }

    void Flush() {
        if (m_count == 0)
            return;
        Sql::Statement& insert = m_count == m_rows.size() ? Full() : Statement(m_count, m_rest);
        const int columns = static_cast<int>(m_table.Columns.size());
        for (std::size_t row = 0; row < m_count; ++row)
            for (int column = 0; column < columns; ++column)
                BindCopied(insert, static_cast<int>(row) * columns + column + 1,
                           m_rows[row][static_cast<std::size_t>(column)],
                           m_table.Columns[static_cast<std::size_t>(column)].Holds);
        insert.Run();
        m_count = 0;
    }

private:
    Sql::Statement& Full() { return Statement(m_rows.size(), m_full); }

    Sql::Statement& Statement(std::size_t rows, Sql::Statement& statement) {
        if (statement.IsPrepared() && m_preparedRows[&statement == &m_full ? 0 : 1] == rows)
            return statement;
        std::string sql = "INSERT INTO " + m_table.Name + "(";
        for (std::size_t c = 0; c < m_table.Columns.size(); ++c)
            sql += (c ? ", " : "") + m_table.Columns[c].Target;
        sql += ") VALUES";
        int parameter = 0;
        for (std::size_t row = 0; row < rows; ++row) {
            sql += row ? ", (" : " (";
            for (std::size_t c = 0; c < m_table.Columns.size(); ++c)
                sql += (c ? ", ?" : "?") + std::to_string(++parameter);
            sql += ")";
        }
        statement = Sql::Statement(m_target, sql);
        m_preparedRows[&statement == &m_full ? 0 : 1] = rows;
        return statement;
    }

    Sql::Database& m_target;
    const CopiedTable& m_table;
    std::vector<Sage::StoredRow> m_rows;
    std::size_t m_count = 0;
    Sql::Statement m_full;
    Sql::Statement m_rest;
    std::size_t m_preparedRows[2] = {0, 0};
};

std::string SelectSql(const CopiedTable& table) {
    std::string sql = "SELECT ";
    for (std::size_t c = 0; c < table.Columns.size(); ++c)
        sql += (c ? ", " : "") + table.Columns[c].Source;
    sql += " FROM " + table.Name;
    const std::string& first = table.Columns.front().Source;
    if (table.Numbered)
        return sql + " WHERE " + first + " > ?1 ORDER BY " + first + " LIMIT " +
               std::to_string(kRowsPerPage);
    return sql + " ORDER BY " + first;
}

[[noreturn]] void Refuse(const CopiedTable& table, const Sage::StoredRow& row, std::size_t column,
                         const std::string& why, bool server) {
    const std::string record = RecordName(row[static_cast<std::size_t>(table.NamingColumn)]);
    const CopiedColumn& field = table.Columns[column];
    // A password hash is never shown, not even in part.
    const std::string value = field.Secret ? std::string("is a value") : why;
    throw CopyRefused("The " + table.Record + " " + record + " cannot be copied: its " +
                          field.Target + " " + value + "; " +
                          (server ? "the database server's column" : "the copy") +
                          " cannot hold it",
                      table.Repaired ? MendingOf(field.Holds) : Mending::None);
}

// Runs a read of the source; its failure is the source's, not the copy's.
template <typename Read> auto FromSource(const Read& read) {
    try {
        return read();
    } catch (const Sql::StoreError& failure) {
        throw SourceFailure(failure.what());
    }
}

} // namespace

CopyPlan::CopyPlan(long long sourceSchemaVersion) {
    m_tables.push_back(
        {"setup",
         false,
         "setup value",
         0,
         false,
         {{"name", "name", ColumnHolds::Text}, {"value", "value", ColumnHolds::Text}}});
    m_tables.push_back({"users",
                        false,
                        "user",
                        0,
                        false,
                        {{"name", "name", ColumnHolds::Text},
                         {"password_hash", "password_hash", ColumnHolds::Text, true}}});
    m_tables.push_back(FieldTableCopy(Sage::ProductFields(), "product", 1, true));
    m_tables.push_back(FieldTableCopy(Sage::TransactionFields(), "transaction", 0, false));
    CopiedTable journal{"journal", true, "journal row", 0, false, {}};
    journal.Columns.push_back({"JOURNAL_ID", "JOURNAL_ID", ColumnHolds::Whole64});
    for (const char* name : {"CHANGED_AT", "USER_NAME", "TABLE_NAME", "RECORD_KEY", "FIELD_NAME",
                             "OLD_VALUE", "NEW_VALUE"})
        journal.Columns.push_back({name, name, ColumnHolds::Text});
    // An older journal has no changes: each row becomes a change of its
    // own, of kind "save", as the upgrade of a login that may write makes it.
    const bool old = sourceSchemaVersion < Sage::kStoreSchemaVersion;
    journal.Columns.push_back(
        {old ? "JOURNAL_ID" : "CHANGE_NUMBER", "CHANGE_NUMBER", ColumnHolds::Whole32});
    journal.Columns.push_back({old ? "'save'" : "CHANGE_KIND", "CHANGE_KIND", ColumnHolds::Text});
    journal.Columns.push_back({old ? "0" : "UNDOES", "UNDOES", ColumnHolds::Whole32});
    m_tables.push_back(std::move(journal));
}

long long CopyTable(Sql::Database& source, Sql::Database& target, const CopiedTable& table,
                    bool server, const CopyProgress& progress) {
    BatchInsert batch(target, table, server ? kServerRowsPerInsert : 1);
    Sql::Statement page = FromSource([&] { return Sql::Statement(source, SelectSql(table)); });
    const std::string stage = "Copying " + table.Name;
    long long copied = 0;
    long long last = LLONG_MIN;
    for (;;) {
        if (table.Numbered)
            page.Bind(1, last);
        Sql::ResetOnExit resetting(page);
        int read = 0;
        while (FromSource([&page] { return page.Step(); })) {
            Sage::StoredRow& row = batch.Next();
            for (std::size_t c = 0; c < row.size(); ++c) {
                page.ReadStored(static_cast<int>(c), row[c], false);
                if (const auto why = Unholdable(row[c], table.Columns[c].Holds, server))
                    Refuse(table, row, c, *why, server);
            }
            if (table.Numbered)
                last = row[0].Integer;
            batch.Added();
            ++read;
            if (++copied % kProgressEvery == 0 && progress)
                progress(stage, static_cast<std::size_t>(copied));
        }
        if (!table.Numbered || read < kRowsPerPage)
            break;
    }
    batch.Flush();
    return copied;
}

} // namespace Exchange
