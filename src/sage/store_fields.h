#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Sage {

// How a field's value is held in the store and how it crosses the component.
enum class FieldKind {
    Link,   // a whole number that ties records together; never written by callers
    Number, // REAL, crosses as decimal text with "."
    Text,   // TEXT of at most MaxLength characters
    Date,   // TEXT "yyyy-mm-dd" in the store, "dd/mm/yyyy" across the component
    Type,   // INTEGER from the transaction type table
};

struct FieldInfo {
    std::string Name;
    FieldKind Kind = FieldKind::Number;
    int MaxLength = 0;
    bool ReadOnly = false;
};

// The known fields of one record, in column order. The names are the store's
// column names; a caller's field name reaches SQL only by being found here.
class FieldTable {
public:
    FieldTable(std::string tableName, std::vector<FieldInfo> fields);

    const std::string& TableName() const { return m_tableName; }
    int Size() const { return static_cast<int>(m_fields.size()); }
    const FieldInfo& operator[](int index) const {
        return m_fields[static_cast<std::size_t>(index)];
    }
    // Exact names first; a name in other letter case is accepted as well.
    std::optional<int> Find(std::string_view name) const;
    // "A, B, C": the column list of a SELECT or INSERT.
    std::string ColumnList() const;

private:
    std::string m_tableName;
    std::vector<FieldInfo> m_fields;
};

const FieldTable& ProductFields();
const FieldTable& TransactionFields();

// Column positions of the fields the component itself needs.
namespace ProductColumn {
inline constexpr int StockCode = 0;
inline constexpr int Description = 1;
inline constexpr int FirstTran = 2;
inline constexpr int LastTran = 3;
inline constexpr int NoOfTran = 4;
inline constexpr int LastPurchasePrice = 5;
inline constexpr int AverageCostPrice = 6;
inline constexpr int LastCostDiscount = 7;
// QTY_SOLD_, COST_ and SALES_ follow, each with BF, MTH1..MTH12, FUTURE.
inline constexpr int FirstPeriodFigure = 8;
inline constexpr int PeriodFigureCount = 14;
} // namespace ProductColumn

namespace TranColumn {
inline constexpr int RecordNumber = 0;
inline constexpr int StockCode = 1;
inline constexpr int PrevItem = 2;
inline constexpr int NextItem = 3;
inline constexpr int Date = 4;
inline constexpr int Type = 5;
inline constexpr int Reference = 6;
inline constexpr int Details = 7;
inline constexpr int Quantity = 8;
inline constexpr int QtyUsed = 9;
inline constexpr int CostPrice = 10;
inline constexpr int SalesPrice = 11;
} // namespace TranColumn

// The three groups of period figures of a product, in column order.
inline constexpr const char* kPeriodFigurePrefixes[] = {"QTY_SOLD_", "COST_", "SALES_"};

// Every period figure of a product, the groups one after another in column
// order from ProductColumn::FirstPeriodFigure.
inline constexpr std::size_t kPeriodFigureCount =
    std::size(kPeriodFigurePrefixes) * ProductColumn::PeriodFigureCount;
using PeriodFigures = std::array<double, kPeriodFigureCount>;

// Bumped whenever the tables change shape; a store of another version is
// refused rather than misread. Version 1 kept the journal without changes;
// it is still read, and a login that may write upgrades it in place.
inline constexpr int kStoreSchemaVersion = 2;
inline constexpr int kOldestReadableSchemaVersion = 1;
inline constexpr const char* kStoreFileName = "stock.db";

// The statements that make the tables of an empty store of this version;
// the caller then sets the store's schema version.
// `server`: for a database server rather than an SQLite file. An empty
// statement is one the backend does without.
std::vector<std::string> StoreSchemaStatements(bool server = false);
// The index that finds a product's transactions. A new store makes it once
// its transactions are in (one sort instead of an insert into it for each);
// the first login that may write to a store made before it existed makes it.
const char* ProductTransactionsIndexStatement();
// Gives each user of a server store made without them a login_key.
std::string AddLoginKeysStatement();
// The statements that turn a store of version 1 into one of this version,
// run in one transaction: each old journal row becomes its own change of
// kind "save", since nothing tells which rows were written together, and
// the setup row kOldJournalLastChangeName keeps the last of those changes.
std::vector<std::string> StoreUpgradeStatements();

// The setup row that holds the number of the last change the upgrade made of
// an old journal row. Such a change may be a part of its save only (a
// quantity's period figures were rows of their own), so it is never undone.
inline constexpr const char* kOldJournalLastChangeName = "OLD_JOURNAL_LAST_CHANGE";

// The kinds of change the journal groups its rows into. A journal written
// before "allow" had a kind of its own holds a permission's change as a
// "save" of the setup table.
inline constexpr const char* kChangeSave = "save";
inline constexpr const char* kChangeRepair = "repair";
inline constexpr const char* kChangeImport = "import";
inline constexpr const char* kChangeUndo = "undo";
inline constexpr const char* kChangeAllow = "allow";

} // namespace Sage
