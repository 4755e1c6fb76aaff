/*
 * Describes the columns of the products and transactions tables, finds a caller's field name among
 * them, and builds the SQL that makes a new store or upgrades an old one. Each FieldTable keeps
 * its fields in column order, so an index from Find and a ProductColumn or TranColumn constant
 * name the same column of a row. Both tables are built once, on first use. The CREATE TABLE text
 * comes from those same tables, which keeps the schema and the column positions in step.
 */
#include "sage/store_fields.h"

#include "shared/dates.h"
#include "shared/text_rules.h"

namespace Sage {

FieldTable::FieldTable(std::string tableName, std::vector<FieldInfo> fields)
    : m_tableName(std::move(tableName)), m_fields(std::move(fields)) {}

// Two linear passes: an exact match first, then the name's upper-case form. For example,
// "stock_code" finds STOCK_CODE at index 0, and an unknown name gives nullopt.
std::optional<int> FieldTable::Find(std::string_view name) const {
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].Name == name)
            return static_cast<int>(i);
    const std::string upper = MKesLib::UpperAscii(name);
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].Name == upper)
            return static_cast<int>(i);
    return std::nullopt;
}

std::string FieldTable::ColumnList() const {
    std::string list;
    for (const auto& field : m_fields) {
        if (!list.empty())
            list += ", ";
        list += field.Name;
    }
    return list;
}

const FieldTable& ProductFields() {
    // A function-local static, built on the first call only; C++ runs that initialisation once
    // even across threads.
    static const FieldTable table = [] {
        // The order must match ProductColumn: StockCode at 0 through LastCostDiscount at 7.
        std::vector<FieldInfo> fields = {
            {"STOCK_CODE", FieldKind::Text, 30, true},
            {"DESCRIPTION", FieldKind::Text, 60, false},
            {"FIRST_TRAN", FieldKind::Link, 0, true},
            {"LAST_TRAN", FieldKind::Link, 0, true},
            {"NO_OF_TRAN", FieldKind::Link, 0, true},
            {"LAST_PURCHASE_PRICE", FieldKind::Number, 0, false},
            {"AVERAGE_COST_PRICE", FieldKind::Number, 0, false},
            {"LAST_COST_DISCOUNT", FieldKind::Number, 0, false},
        };
        // These are appended after index 7, so the figures start at
        // ProductColumn::FirstPeriodFigure (8): every suffix of QTY_SOLD_ first, then COST_, then
        // SALES_.
        for (const char* prefix : kPeriodFigurePrefixes)
            for (const auto& suffix : MKesLib::PeriodSuffixes())
                fields.push_back({std::string(prefix) + suffix, FieldKind::Number, 0, false});
        return FieldTable("products", std::move(fields));
    }();
    return table;
}

const FieldTable& TransactionFields() {
    // The order must match TranColumn: RECORD_NUMBER at 0 through SALES_PRICE at 11.
    static const FieldTable table("transactions", {
                                                      {"RECORD_NUMBER", FieldKind::Link, 0, true},
                                                      {"STOCK_CODE", FieldKind::Text, 30, true},
                                                      {"PREV_ITEM", FieldKind::Link, 0, true},
                                                      {"NEXT_ITEM", FieldKind::Link, 0, true},
                                                      {"DATE", FieldKind::Date, 0, false},
                                                      {"TYPE", FieldKind::Type, 0, false},
                                                      {"REFERENCE", FieldKind::Text, 30, false},
                                                      {"DETAILS", FieldKind::Text, 60, false},
                                                      {"QUANTITY", FieldKind::Number, 0, false},
                                                      {"QTY_USED", FieldKind::Number, 0, false},
                                                      {"COST_PRICE", FieldKind::Number, 0, false},
                                                      {"SALES_PRICE", FieldKind::Number, 0, false},
                                                  });
    return table;
}

namespace {

// Maps a field's kind to a column type; only the first column of a table is given the primary key.
// Other columns are NOT NULL with a default of 0 or '', so a row inserted without them reads as
// zero or empty.
std::string ColumnDefinition(const FieldInfo& field, bool primaryKey) {
    std::string definition = field.Name;
    switch (field.Kind) {
    case FieldKind::Link:
    case FieldKind::Type:
        // As a table's only INTEGER PRIMARY KEY, SQLite makes the column an alias of the rowid, so
        // a transaction inserted without RECORD_NUMBER gets one.
        definition += primaryKey ? " INTEGER PRIMARY KEY" : " INTEGER NOT NULL DEFAULT 0";
        break;
    case FieldKind::Number:
        definition += " REAL NOT NULL DEFAULT 0";
        break;
    case FieldKind::Text:
    case FieldKind::Date:
        definition += primaryKey ? " TEXT NOT NULL PRIMARY KEY" : " TEXT NOT NULL DEFAULT ''";
        break;
    }
    return definition;
}

// For example, transactions gives "CREATE TABLE transactions(RECORD_NUMBER INTEGER PRIMARY KEY,
// STOCK_CODE TEXT NOT NULL DEFAULT '', ...)".
std::string CreateTable(const FieldTable& table) {
    std::string sql = "CREATE TABLE " + table.TableName() + "(";
    for (int i = 0; i < table.Size(); ++i) {
        if (i > 0)
            sql += ", ";
        sql += ColumnDefinition(table[i], i == 0);
    }
    return sql + ")";
}

// The change a row belongs to, its kind, and for an undo the change it
// takes back (0 for none).
constexpr const char* kChangeColumns =
    "CHANGE_NUMBER INTEGER NOT NULL DEFAULT 0, CHANGE_KIND TEXT NOT NULL DEFAULT 'save', "
    "UNDOES INTEGER NOT NULL DEFAULT 0";

// Finding a change, the next change number, a record's history and the
// undo of a change, without reading the whole journal.
constexpr const char* kJournalIndexes[] = {
    "CREATE INDEX journal_change ON journal(CHANGE_NUMBER)",
    "CREATE INDEX journal_record ON journal(TABLE_NAME, RECORD_KEY)",
    "CREATE INDEX journal_undoes ON journal(UNDOES) WHERE UNDOES <> 0",
};

// The transactions of one product, stray ones included, without reading
// every transaction of the company: what each check of a product asks.
constexpr const char* kProductTransactionsIndex =
    "CREATE INDEX IF NOT EXISTS transactions_stock_code ON transactions(STOCK_CODE)";

} // namespace

std::vector<std::string> StoreSchemaStatements() {
    // Tables come before the indexes that name them, and the journal's indexes need its
    // CHANGE_NUMBER and UNDOES columns to exist.
    return {
        "CREATE TABLE setup(name TEXT PRIMARY KEY, value TEXT NOT NULL)",
        "CREATE TABLE users(name TEXT PRIMARY KEY COLLATE NOCASE, password_hash TEXT NOT NULL)",
        CreateTable(ProductFields()),
        CreateTable(TransactionFields()),
        // The audit trail: every accepted write, with the text before and
        // after, grouped into changes. The columns of the change come last,
        // as an upgraded store has them, so both stores look alike.
        "CREATE TABLE journal(JOURNAL_ID INTEGER PRIMARY KEY, CHANGED_AT TEXT NOT NULL, "
        "USER_NAME TEXT NOT NULL, TABLE_NAME TEXT NOT NULL, RECORD_KEY TEXT NOT NULL, "
        "FIELD_NAME TEXT NOT NULL, OLD_VALUE TEXT NOT NULL, NEW_VALUE TEXT NOT NULL, " +
            std::string(kChangeColumns) + ")",
        kJournalIndexes[0],
        kJournalIndexes[1],
        kJournalIndexes[2],
        kProductTransactionsIndex,
    };
}

const char* ProductTransactionsIndexStatement() {
    // The same text as in a new store's schema; IF NOT EXISTS lets it run on a store that already
    // has the index without failing.
    return kProductTransactionsIndex;
}

std::vector<std::string> StoreUpgradeStatements() {
    // The columns are added before the UPDATE and the indexes that use them. Their defaults give
    // every old row kind 'save' and UNDOES 0, and copying JOURNAL_ID into CHANGE_NUMBER makes each
    // old row a change of its own.
    return {
        "ALTER TABLE journal ADD COLUMN CHANGE_NUMBER INTEGER NOT NULL DEFAULT 0",
        "ALTER TABLE journal ADD COLUMN CHANGE_KIND TEXT NOT NULL DEFAULT 'save'",
        "ALTER TABLE journal ADD COLUMN UNDOES INTEGER NOT NULL DEFAULT 0",
        "UPDATE journal SET CHANGE_NUMBER = JOURNAL_ID",
        kJournalIndexes[0],
        kJournalIndexes[1],
        kJournalIndexes[2],
    };
}

} // namespace Sage
