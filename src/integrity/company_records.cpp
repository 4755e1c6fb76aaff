/*
 * Reads a company's store into CompanyRecords and marks each value that its column, by the field
 * tables, cannot hold. ValueCheck judges one cell at a time through either StatementCell (a row
 * straight from the store) or ComponentCell (a value the component read), so both paths apply the
 * same rules. Each odd cell sets a bit in its record's OddColumns and adds an OddValue naming the
 * table, the record's position and the column. ReadAll reads setup, users, products and then
 * transactions, and PutInRecordOrder puts transactions in record order while keeping each OddValue
 * pointing at its record. VisitJournal streams the change journal to a callback.
 */
#include "integrity/company_records.h"

#include "integrity/store_reader.h"
#include "sage/field_values.h"
#include "sage/store_connection.h"
#include "sage/store_fields.h"
#include "shared/paths.h"
#include "shared/setup_file.h"
#include "shared/text_rules.h"
#include "shared/tran_types.h"
#include "shared/utf8.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Integrity {
namespace {

using MKesLib::Result;

using Sage::Sql::Database;
using Sage::Sql::Statement;

// Characters of a stored value that a message shows.
constexpr std::size_t kShownCharacters = 40;

using Sage::FieldKind;
using Kind = Sage::StoredValue::Kind;

bool PlainAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The first bytes of a text, cut at a character boundary, as Shown() needs them.
std::string Beginning(std::string_view text) {
    // Each step takes one UTF-8 sequence, or a single byte when Utf8SequenceLength answers 0, so a
    // text that is not UTF-8 still moves forward, one character per bad byte. A text of 40
    // characters or fewer comes back whole, which Shown takes to mean it was not cut.
    std::size_t end = 0;
    for (std::size_t characters = 0; end < text.size() && characters <= kShownCharacters;
         ++characters) {
        const std::size_t length = MKesLib::Utf8SequenceLength(text, end);
        end += length == 0 ? 1 : length;
    }
    return std::string(text.substr(0, end));
}

// The caller has already checked the length, so from + count stays inside the text. The first
// non-digit gives -1, a value no run of digits can give.
int Digits(std::string_view text, std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// A DATE as the store keeps it, "yyyy-mm-dd"; read here without building a
// text for every one of a million transactions.
std::optional<MKesLib::Date> StoredDate(std::string_view text) {
    // Only the exact ten-character yyyy-mm-dd shape is read; a one-digit month or day is refused
    // here before any digit is looked at.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const MKesLib::Date date{Digits(text, 0, 4), Digits(text, 5, 2), Digits(text, 8, 2)};
    if (!MKesLib::IsValidDate(date.Year, date.Month, date.Day))
        return std::nullopt;
    return date;
}

// A column of a row being read straight from the store.
struct StatementCell {
    // Holds a reference to the statement, so a cell stands for the row of the current step only.
    const Sage::Sql::Statement& Row;
    int Column;
    Kind Type() const { return Row.Type(Column); }
    long long Integer() const { return Row.Integer(Column); }
    double Real() const { return Row.Real(Column); }
    std::string_view Text() const { return Row.TextView(Column); }
    // Exact is the stored value in full, for the repair's journal, while Text is a view used only
    // for checking.
    std::string Exact() const { return Row.StoredText(Column); }
};

// A value the component read for us (Sage::StoredValue), seen the same way.
struct ComponentCell {
    const Sage::StoredValue& Value;
    Kind Type() const { return Value.Type; }
    long long Integer() const { return Value.Integer; }
    double Real() const { return Value.Real; }
    // A value that is not text gives an empty view, so a date check on a number fails in
    // StoredDate instead of reading another member.
    std::string_view Text() const {
        return Value.Type == Sage::StoredValue::Kind::Text ? std::string_view(Value.Text)
                                                           : std::string_view();
    }
    std::string Exact() const { return Sage::Sql::StoredValueText(Value); }
};

// What is wrong with a stored value for `field`; empty when the field can
// hold the value.
class ValueCheck {
public:
    // The REFERENCE field is kept by address, so OddText can tell it apart from every other field
    // with one pointer compare.
    explicit ValueCheck(int referenceLength)
        : m_referenceLength(referenceLength),
          m_reference(&Sage::TransactionFields()[Sage::TranColumn::Reference]),
          m_known(KnownTypes()) {}

    // Fills `odd` (Stored, StoredAsText, Why) and answers true when the value is odd.
    template <typename Cell>
    bool Odd(const Cell& cell, const Sage::FieldInfo& field, OddValue& odd) const {
        const Kind type = cell.Type();
        // A Link must be an integer, and a Type an integer listed as a transaction type. A Number
        // must be an integer or a finite real, so a stored NaN or infinity is odd. A Date must be
        // text in valid yyyy-mm-dd form, and Text goes to OddText.
        switch (field.Kind) {
        case FieldKind::Link:
            if (type == Kind::Integer)
                return false;
            return Describe(cell, type, "which is not a whole number", odd);
        case FieldKind::Type:
            if (type == Kind::Integer) {
                if (KnownType(cell.Integer()))
                    return false;
                return Describe(cell, type, "which is no transaction type", odd);
            }
            return Describe(cell, type, "which is not a number", odd);
        case FieldKind::Number:
            if (type == Kind::Integer || (type == Kind::Real && std::isfinite(cell.Real())))
                return false;
            return Describe(
                cell, type,
                type == Kind::Real ? "which is not a finite number" : "which is not a number", odd);
        case FieldKind::Date:
            if (type == Kind::Text && StoredDate(cell.Text()))
                return false;
            return Describe(cell, type, "which is no date", odd);
        case FieldKind::Text:
            return OddText(cell, type, field, odd);
        }
        return false;
    }

private:
    template <typename Cell>
    bool OddText(const Cell& cell, Kind type, const Sage::FieldInfo& field, OddValue& odd) const {
        if (type == Kind::Integer || type == Kind::Real)
            return false; // a number written into a text field reads as its digits
        // NULL and binary values have no text to show, so Stored holds "NULL" or nothing and
        // StoredAsText is false.
        if (type == Kind::Null || type == Kind::Blob) {
            odd.Stored = type == Kind::Null ? "NULL" : "";
            odd.StoredAsText = false;
            odd.Why = type == Kind::Null ? "holds no value (NULL)" : "holds binary data, not text";
            return true;
        }
        const std::string_view text = cell.Text();
        // No writer stores one any more (an import once did): a server
        // cannot hold it, and a reader of C strings sees the text end there.
        if (text.find('\0') != std::string_view::npos) {
            odd.Stored = Beginning(text);
            odd.StoredAsText = true;
            odd.Why = "holds a zero byte";
            return true;
        }
        const auto limit =
            static_cast<std::size_t>(&field == m_reference ? m_referenceLength : field.MaxLength);
        // Thirty copies of "é" are 60 bytes. With a limit of 30 the ASCII quick path fails,
        // CodePointCount gives 30, and the value is held. An empty answer from CodePointCount
        // means the bytes are not UTF-8, which Why then says.
        if (text.size() <= limit && PlainAscii(text))
            return false;
        const auto characters = Sage::CodePointCount(text);
        if (characters && *characters <= limit)
            return false;
        odd.Stored = Beginning(text);
        odd.StoredAsText = true;
        odd.Why = characters ? "is " + std::to_string(*characters) +
                                   " characters long; it holds at most " + std::to_string(limit)
                             : "is not UTF-8 text";
        return true;
    }

    template <typename Cell>
    static bool Describe(const Cell& cell, Kind type, const char* which, OddValue& odd) {
        // Whole, as the repair's journal needs it when it replaces the value.
        odd.StoredAsText = type == Kind::Text;
        odd.Stored = cell.Exact();
        // Only Why uses the shortened Shown form: a Number cell holding the text "lots" gets Why
        // 'is "lots", which is not a number', while Stored keeps all of it.
        odd.Why = type == Kind::Null ? std::string("holds no value (NULL)")
                                     : "is " + Shown(odd.Stored, odd.StoredAsText) + ", " + which;
        return true;
    }

    // Types 0 to 63 are answered from the table built once; any other type, including a negative
    // one, asks TranTypeText every time.
    bool KnownType(long long type) const {
        if (type >= 0 && type < static_cast<long long>(m_known.size()))
            return m_known[static_cast<std::size_t>(type)];
        return MKesLib::TranTypeText(type) != "??";
    }

    int m_referenceLength;
    // REFERENCE's length depends on the company's data version.
    const Sage::FieldInfo* m_reference;
    // The type table, asked once rather than for every transaction.
    static const std::array<bool, 64>& KnownTypes() {
        // Built on first use, as a function-local static is, and shared by every ValueCheck
        // through m_known.
        static const std::array<bool, 64> known = [] {
            std::array<bool, 64> table{};
            for (std::size_t type = 0; type < table.size(); ++type)
                table[type] = MKesLib::TranTypeText(static_cast<long long>(type)) != "??";
            return table;
        }();
        return known;
    }
    const std::array<bool, 64>& m_known;
};

void ReadSetup(Database& database, CompanyRecords& records) {
    // Only FINANCIAL_YEAR and START_MONTH are kept, as the stored texts. Other names are ignored,
    // and a name given twice keeps its last value.
    Statement setup = Prepare(database, "SELECT name, value FROM setup");
    while (Step(setup)) {
        const std::string name = setup.Text(0);
        if (name == "FINANCIAL_YEAR")
            records.FinancialYearText = setup.Text(1);
        else if (name == "START_MONTH")
            records.StartMonthText = setup.Text(1);
    }
}

void ReadUsers(Database& database, CompanyRecords& records) {
    // Ordered by name, so the list comes out in the same order on every read.
    Statement users = Prepare(database, "SELECT name FROM users ORDER BY name");
    while (Step(users))
        records.UserNames.push_back(users.Text(0));
}

// Room for the rows of a table at once: a million transactions grown one by
// one would be copied over and over.
std::size_t RowsExpected(Database& database, const char* sql) {
    // The largest rowid or record number stands in for the row count, since an estimate is enough
    // for reserve. No row, a value of 0 or less, or one of 50,000,000 or more gives 0, and then
    // nothing is reserved.
    Statement largest = Prepare(database, sql);
    if (!Step(largest))
        return 0;
    const long long rows = largest.Integer(0);
    return rows > 0 && rows < 50'000'000 ? static_cast<std::size_t>(rows) : 0;
}

// `onlyCode`: the one product to read, or null for all of them.
void ReadProducts(Database& database, const ValueCheck& check, CompanyRecords& records,
                  const std::string* onlyCode = nullptr) {
    namespace Column = Sage::ProductColumn;
    const Sage::FieldTable& fields = Sage::ProductFields();
    // rowid is selected after all the field columns, so its index is fields.Size().
    Statement row =
        Prepare(database, "SELECT " + fields.ColumnList() + ", rowid FROM products " +
                              (onlyCode ? "WHERE STOCK_CODE = ?1 " : "") + "ORDER BY rowid");
    // A read of one product binds its code and skips the reserve, which would size the vector for
    // the whole table.
    if (onlyCode)
        row.Bind(1, *onlyCode);
    else
        records.Products.reserve(RowsExpected(database, "SELECT max(rowid) FROM products"));
    // One OddValue is reused. Odd fills only Stored, StoredAsText and Why, the loop adds the
    // position, and after the move the value is reset so nothing of one odd value reaches the
    // next.
    OddValue odd;
    while (Step(row)) {
        // The typed members are read even from odd cells; the bit set in OddColumns marks which of
        // them came from an odd value.
        ProductRecord& product = records.Products.emplace_back();
        product.Code = row.Text(Column::StockCode);
        product.RowId = row.Integer(fields.Size());
        product.FirstTran = row.Integer(Column::FirstTran);
        product.LastTran = row.Integer(Column::LastTran);
        product.NoOfTran = row.Integer(Column::NoOfTran);
        for (std::size_t i = 0; i < product.Figures.size(); ++i)
            product.Figures[i] = row.Real(Column::FirstPeriodFigure + static_cast<int>(i));
        for (int column = 0; column < fields.Size(); ++column) {
            if (!check.Odd(StatementCell{row, column}, fields[column], odd))
                continue;
            // One bit per column in a 64-bit mask, so products can have at most 64 fields;
            // transactions use a 32-bit mask and so at most 32.
            product.OddColumns |= std::uint64_t{1} << column;
            odd.InProduct = true;
            // Index is the product's position in records.Products, not its rowid.
            odd.Index = records.Products.size() - 1;
            odd.Column = column;
            records.OddValues.push_back(std::move(odd));
            odd = OddValue();
        }
    }
}

void ReadTransactions(Database& database, const ValueCheck& check, CompanyRecords& records,
                      const std::string* onlyCode = nullptr) {
    namespace Column = Sage::TranColumn;
    const Sage::FieldTable& fields = Sage::TransactionFields();
    Statement row = Prepare(database, "SELECT " + fields.ColumnList() + " FROM transactions " +
                                          (onlyCode ? "WHERE STOCK_CODE = ?1 " : "") +
                                          "ORDER BY RECORD_NUMBER");
    if (onlyCode)
        row.Bind(1, *onlyCode);
    else
        records.Transactions.reserve(
            RowsExpected(database, "SELECT max(RECORD_NUMBER) FROM transactions"));
    OddValue odd;
    while (Step(row)) {
        TranRecord& tran = records.Transactions.emplace_back();
        tran.Record = row.Integer(Column::RecordNumber);
        tran.Code = row.Text(Column::StockCode);
        tran.PrevItem = row.Integer(Column::PrevItem);
        tran.NextItem = row.Integer(Column::NextItem);
        tran.Type = row.Integer(Column::Type);
        tran.Quantity = row.Real(Column::Quantity);
        tran.CostPrice = row.Real(Column::CostPrice);
        tran.SalesPrice = row.Real(Column::SalesPrice);
        for (int column = 0; column < fields.Size(); ++column) {
            if (!check.Odd(StatementCell{row, column}, fields[column], odd))
                continue;
            tran.OddColumns |= std::uint32_t{1} << column;
            odd.InProduct = false;
            odd.Index = records.Transactions.size() - 1;
            odd.Column = column;
            records.OddValues.push_back(std::move(odd));
            odd = OddValue();
        }
        // The date is parsed only when its column was not odd. For a Date field that means
        // StoredDate has already succeeded on this text, so the dereference has a value.
        if (!tran.Odd(Column::Date))
            tran.Date = *StoredDate(row.TextView(Column::Date));
    }
}

int ReferenceLengthOf(const std::string& dataPath) {
    const std::string version = MKesLib::GetCompanyVersion(dataPath);
    // Without a data version the store's own limit is all there is to go by.
    return version.empty() ? 30 : MKesLib::ReferenceLength(version);
}

CompanyRecords ReadAll(Database& database, const std::string& dataPath,
                       const std::string* onlyCode = nullptr) {
    // A ReadFailure from these schema checks or from the reads below ends the whole read; the
    // public readers catch it and answer Unreadable.
    const std::string storePath = Sage::StoreLabel(database, dataPath);
    RequireLoginSchema(database, storePath);
    RequireSoundPages(database, storePath);
    CompanyRecords records;
    // The reference length is found before the ValueCheck is built, because the check's REFERENCE
    // limit is fixed when it is constructed.
    records.ReferenceLength = ReferenceLengthOf(dataPath);
    const ValueCheck check(records.ReferenceLength);
    ReadSetup(database, records);
    ReadUsers(database, records);
    // Products come before transactions, each in its own query order, so OddValues already lists
    // products first.
    ReadProducts(database, check, records, onlyCode);
    ReadTransactions(database, check, records, onlyCode);
    return records;
}

// Products first, each in record order, as a read of the store gives them.
void SortOddValues(CompanyRecords& records) {
    // The sort is stable, so the odd values of one record keep the column order in which they were
    // found.
    std::stable_sort(records.OddValues.begin(), records.OddValues.end(),
                     [](const OddValue& a, const OddValue& b) {
                         if (a.InProduct != b.InProduct)
                             return a.InProduct;
                         return a.Index < b.Index;
                     });
}

} // namespace

std::string Shown(const std::string& stored, bool storedAsText) {
    // A 50-character text shows its beginning, then "...", all inside double quotes. A text of 40
    // characters shows whole, and a number shows without quotes.
    const std::string beginning = Beginning(stored);
    const std::string cut = beginning.size() < stored.size() ? beginning + "..." : beginning;
    return storedAsText ? "\"" + cut + "\"" : cut;
}

Result<CompanyRecords> ReadCompanyRecords(const std::string& dataPath) {
    try {
        Sage::ReadableStore store = OpenReadOnly(dataPath);
        // One read transaction: the setup, products and transactions are seen
        // as of one moment even while another program writes.
        ReadSnapshot snapshot(store.Database);
        CompanyRecords records = ReadAll(store.Database, dataPath);
        // The read transaction ends before the store's Note and Where are copied onto the records;
        // if ReadAll throws, the catch below answers Unreadable.
        snapshot.End();
        records.ReadNote = store.Note;
        records.Store = store.Where;
        return records;
    } catch (const ReadFailure& failure) {
        return MKesLib::Status::Unreadable(failure.what());
    }
}

Result<CompanyRecords> ReadCompanyRecords(Database& database, const std::string& dataPath) {
    try {
        // Reads through the caller's connection as it is; no read transaction is begun here.
        return ReadAll(database, dataPath);
    } catch (const ReadFailure& failure) {
        return MKesLib::Status::Unreadable(failure.what());
    }
}

void AddStoredProduct(CompanyRecords& records, const Sage::StoredRow& row) {
    namespace Column = Sage::ProductColumn;
    const Sage::FieldTable& fields = Sage::ProductFields();
    // A row of any other width is ignored and adds no record.
    if (row.size() != static_cast<std::size_t>(fields.Size()))
        return;
    // Built for each row; the type table is shared, and the REFERENCE limit comes from
    // records.ReferenceLength, which must be set before rows are added.
    const ValueCheck check(records.ReferenceLength);
    ProductRecord& product = records.Products.emplace_back();
    // RowId is the product's 1-based position in Products, not a store rowid.
    product.RowId = static_cast<long long>(records.Products.size());
    product.Code = row[Column::StockCode].Text;
    product.FirstTran = row[Column::FirstTran].Integer;
    product.LastTran = row[Column::LastTran].Integer;
    product.NoOfTran = row[Column::NoOfTran].Integer;
    for (std::size_t i = 0; i < product.Figures.size(); ++i)
        product.Figures[i] = row[Column::FirstPeriodFigure + i].Real;
    OddValue odd;
    for (int column = 0; column < fields.Size(); ++column) {
        // Marked as in ReadProducts, but through ComponentCell, so the component's values are
        // judged by the same rules.
        if (!check.Odd(ComponentCell{row[static_cast<std::size_t>(column)]}, fields[column], odd))
            continue;
        product.OddColumns |= std::uint64_t{1} << column;
        odd.InProduct = true;
        odd.Index = records.Products.size() - 1;
        odd.Column = column;
        records.OddValues.push_back(std::move(odd));
        odd = OddValue();
    }
}

// The pointer returned points into records.Transactions and stays good only until that vector next
// grows.
const TranRecord* AddStoredTransaction(CompanyRecords& records, const Sage::StoredRow& row) {
    namespace Column = Sage::TranColumn;
    const Sage::FieldTable& fields = Sage::TransactionFields();
    if (row.size() != static_cast<std::size_t>(fields.Size()))
        return nullptr;
    const ValueCheck check(records.ReferenceLength);
    TranRecord& tran = records.Transactions.emplace_back();
    tran.Record = row[Column::RecordNumber].Integer;
    tran.Code = row[Column::StockCode].Text;
    tran.PrevItem = row[Column::PrevItem].Integer;
    tran.NextItem = row[Column::NextItem].Integer;
    tran.Type = row[Column::Type].Integer;
    tran.Quantity = row[Column::Quantity].Real;
    tran.CostPrice = row[Column::CostPrice].Real;
    tran.SalesPrice = row[Column::SalesPrice].Real;
    OddValue odd;
    for (int column = 0; column < fields.Size(); ++column) {
        if (!check.Odd(ComponentCell{row[static_cast<std::size_t>(column)]}, fields[column], odd))
            continue;
        tran.OddColumns |= std::uint32_t{1} << column;
        odd.InProduct = false;
        odd.Index = records.Transactions.size() - 1;
        odd.Column = column;
        records.OddValues.push_back(std::move(odd));
        odd = OddValue();
    }
    if (!tran.Odd(Column::Date))
        tran.Date = *StoredDate(row[Column::Date].Text);
    return &tran;
}

void PutInRecordOrder(CompanyRecords& records) {
    auto& transactions = records.Transactions;
    // A sound chain is usually read in record order already: then only the
    // odd values need their order, and no record is moved.
    const bool inOrder = std::is_sorted(
        transactions.begin(), transactions.end(),
        [](const TranRecord& a, const TranRecord& b) { return a.Record < b.Record; });
    if (inOrder) {
        SortOddValues(records);
        return;
    }
    // Records 7, 3 and 5 at positions 0, 1 and 2 sort to the order [1, 2, 0], so placeOf[1] = 0,
    // placeOf[2] = 1 and placeOf[0] = 2. An odd value that pointed at position 0 (record 7) now
    // points at 2. The sort is stable, so repeats of one record number keep their read order.
    std::vector<std::size_t> order(transactions.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return transactions[a].Record < transactions[b].Record;
    });
    std::vector<std::size_t> placeOf(order.size());
    std::vector<TranRecord> sorted;
    sorted.reserve(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        placeOf[order[k]] = k;
        // Records are moved, not copied, into a new vector that replaces the old one.
        sorted.push_back(std::move(transactions[order[k]]));
    }
    transactions = std::move(sorted);
    // Product odd values keep their indexes; only transaction ones are remapped before the final
    // sort.
    for (OddValue& odd : records.OddValues)
        if (!odd.InProduct)
            odd.Index = placeOf[odd.Index];
    SortOddValues(records);
}

Result<CompanyRecords> ReadProductRecords(Database& database, const std::string& dataPath,
                                          const std::string& stockCode) {
    try {
        // With a stock code, both queries filter by STOCK_CODE and nothing is reserved.
        return ReadAll(database, dataPath, &stockCode);
    } catch (const ReadFailure& failure) {
        return MKesLib::Status::Unreadable(failure.what());
    }
}

Result<std::vector<JournalEntry>> ReadJournal(const std::string& dataPath) {
    std::vector<JournalEntry> entries;
    // The visitor copies each entry, because VisitJournal passes the same reused entry for every
    // row, and answers true to keep reading. The store's note is not passed on.
    const Result<std::string> visited = VisitJournal(dataPath, [&](const JournalEntry& entry) {
        entries.push_back(entry);
        return true;
    });
    if (!visited.Ok())
        return visited.GetStatus();
    return entries;
}

Result<std::string> VisitJournal(const std::string& dataPath, const JournalVisitor& visit) {
    try {
        Sage::ReadableStore store = OpenReadOnly(dataPath);
        Database& database = store.Database;
        RequireJournalSchema(database, Sage::StoreLabel(database, dataPath), store.SchemaVersion);
        // An old store's rows read as the upgrade would make them: each its
        // own change of kind "save".
        Statement row = Prepare(
            database, store.SchemaVersion >= 2
                          ? "SELECT CHANGED_AT, USER_NAME, TABLE_NAME, RECORD_KEY, FIELD_NAME, "
                            "OLD_VALUE, NEW_VALUE, CHANGE_NUMBER, CHANGE_KIND FROM journal "
                            "ORDER BY JOURNAL_ID"
                          : "SELECT CHANGED_AT, USER_NAME, TABLE_NAME, RECORD_KEY, FIELD_NAME, "
                            "OLD_VALUE, NEW_VALUE, JOURNAL_ID, 'save' FROM journal "
                            "ORDER BY JOURNAL_ID");
        // A journal may hold millions of rows: they are read as they come.
        row.Stream();
        // One entry is reused: assign copies each text into its existing string, so room is kept
        // from row to row, and a visitor that keeps an entry must copy it.
        JournalEntry entry;
        const auto assign = [&](std::string& text, int column) {
            const std::string_view value = row.TextView(column);
            text.assign(value.data(), value.size());
        };
        while (Step(row)) {
            assign(entry.ChangedAt, 0);
            assign(entry.UserName, 1);
            assign(entry.Table, 2);
            assign(entry.RecordKey, 3);
            assign(entry.Field, 4);
            assign(entry.OldValue, 5);
            assign(entry.NewValue, 6);
            // For a schema before version 2 this column is JOURNAL_ID, and the kind is the
            // constant text 'save'.
            entry.ChangeNumber = row.Integer(7);
            assign(entry.ChangeKind, 8);
            // A false answer stops the read; the note is still returned, as after a full read.
            if (!visit(entry))
                break;
        }
        return store.Note;
    } catch (const ReadFailure& failure) {
        return MKesLib::Status::Unreadable(failure.what());
    }
}

} // namespace Integrity
