#include "integrity/company_records.h"

#include "sage/field_values.h"
#include "sage/store_fields.h"
#include "shared/files.h"
#include "shared/paths.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace Integrity {
namespace {

class ReadFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CloseDatabase {
    void operator()(sqlite3* handle) const { sqlite3_close_v2(handle); }
};
struct FinishStatement {
    void operator()(sqlite3_stmt* handle) const { sqlite3_finalize(handle); }
};
using DatabaseHandle = std::unique_ptr<sqlite3, CloseDatabase>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, FinishStatement>;

std::string ErrorText(sqlite3* database) {
    return sqlite3_errmsg(database);
}

StatementHandle Prepare(sqlite3* database, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw ReadFailure("The company store cannot be read: " + ErrorText(database));
    return StatementHandle(statement);
}

bool Step(sqlite3* database, sqlite3_stmt* statement) {
    const int result = sqlite3_step(statement);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    throw ReadFailure("The company store cannot be read: " + ErrorText(database));
}

std::string Text(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                : std::string();
}

void Execute(sqlite3* database, const char* sql) {
    if (sqlite3_exec(database, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw ReadFailure("The company store cannot be read: " + ErrorText(database));
}

// The store opened for reading only, at this program's schema version.
DatabaseHandle OpenStore(const std::string& dataPath) {
    const std::string path = MKesLib::JoinPath(dataPath, Sage::kStoreFileName);
    if (!MKesLib::FileExists(path))
        throw ReadFailure(dataPath + " is not a company folder: it holds no " +
                          Sage::kStoreFileName);
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    DatabaseHandle database(raw);
    if (opened != SQLITE_OK)
        throw ReadFailure("The company store " + path + " cannot be opened: " +
                          (raw ? ErrorText(raw) : std::string(sqlite3_errstr(opened))));
    sqlite3_busy_timeout(database.get(), 5000);
    StatementHandle version = Prepare(database.get(), "PRAGMA user_version");
    if (!Step(database.get(), version.get()) ||
        sqlite3_column_int64(version.get(), 0) != Sage::kStoreSchemaVersion)
        throw ReadFailure("The company store " + path +
                          " is not a company store of the version this program reads");
    return database;
}

void ReadSetup(sqlite3* database, CompanyRecords& records) {
    StatementHandle setup = Prepare(database, "SELECT name, value FROM setup");
    while (Step(database, setup.get())) {
        const std::string name = Text(setup.get(), 0);
        if (name == "FINANCIAL_YEAR")
            records.FinancialYearText = Text(setup.get(), 1);
        else if (name == "START_MONTH")
            records.StartMonthText = Text(setup.get(), 1);
    }
}

void ReadProducts(sqlite3* database, CompanyRecords& records) {
    namespace Column = Sage::ProductColumn;
    StatementHandle products = Prepare(database, "SELECT " + Sage::ProductFields().ColumnList() +
                                                     " FROM products ORDER BY rowid");
    while (Step(database, products.get())) {
        ProductRecord& product = records.Products.emplace_back();
        product.Code = Text(products.get(), Column::StockCode);
        product.FirstTran = sqlite3_column_int64(products.get(), Column::FirstTran);
        product.LastTran = sqlite3_column_int64(products.get(), Column::LastTran);
        product.NoOfTran = sqlite3_column_int64(products.get(), Column::NoOfTran);
        for (std::size_t i = 0; i < product.Figures.size(); ++i)
            product.Figures[i] = sqlite3_column_double(products.get(), Column::FirstPeriodFigure +
                                                                           static_cast<int>(i));
    }
}

void ReadTransactions(sqlite3* database, CompanyRecords& records) {
    namespace Column = Sage::TranColumn;
    StatementHandle transactions =
        Prepare(database, "SELECT " + Sage::TransactionFields().ColumnList() +
                              " FROM transactions ORDER BY RECORD_NUMBER");
    sqlite3_stmt* row = transactions.get();
    while (Step(database, row)) {
        TranRecord& tran = records.Transactions.emplace_back();
        tran.Record = sqlite3_column_int64(row, Column::RecordNumber);
        tran.Code = Text(row, Column::StockCode);
        tran.PrevItem = sqlite3_column_int64(row, Column::PrevItem);
        tran.NextItem = sqlite3_column_int64(row, Column::NextItem);
        tran.DateText = Sage::DateTextFromStore(Text(row, Column::Date));
        tran.Type = sqlite3_column_int64(row, Column::Type);
        tran.Quantity = sqlite3_column_double(row, Column::Quantity);
        tran.CostPrice = sqlite3_column_double(row, Column::CostPrice);
        tran.SalesPrice = sqlite3_column_double(row, Column::SalesPrice);
    }
}

} // namespace

std::optional<CompanyRecords> ReadCompanyRecords(const std::string& dataPath, std::string& error) {
    try {
        DatabaseHandle database = OpenStore(dataPath);
        // One read transaction: the setup, products and transactions are seen
        // as of one moment even while another program writes.
        Execute(database.get(), "BEGIN");
        CompanyRecords records;
        ReadSetup(database.get(), records);
        ReadProducts(database.get(), records);
        ReadTransactions(database.get(), records);
        Execute(database.get(), "COMMIT");
        return records;
    } catch (const ReadFailure& failure) {
        error = failure.what();
    }
    return std::nullopt;
}

std::optional<std::vector<JournalEntry>> ReadJournal(const std::string& dataPath,
                                                     std::string& error) {
    try {
        DatabaseHandle database = OpenStore(dataPath);
        StatementHandle journal =
            Prepare(database.get(), "SELECT CHANGED_AT, USER_NAME, TABLE_NAME, RECORD_KEY, "
                                    "FIELD_NAME, OLD_VALUE, NEW_VALUE FROM journal "
                                    "ORDER BY JOURNAL_ID");
        std::vector<JournalEntry> entries;
        while (Step(database.get(), journal.get())) {
            sqlite3_stmt* row = journal.get();
            entries.push_back({Text(row, 0), Text(row, 1), Text(row, 2), Text(row, 3), Text(row, 4),
                               Text(row, 5), Text(row, 6)});
        }
        return entries;
    } catch (const ReadFailure& failure) {
        error = failure.what();
    }
    return std::nullopt;
}

} // namespace Integrity
