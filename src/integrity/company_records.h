#pragma once

#include "sage/company_store.h"
#include "sage/store_connection.h"
#include "sage/store_fields.h"
#include "sage/stored_value.h"
#include "shared/dates.h"
#include "shared/status.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Integrity {

// The product and transaction records of a company as its store holds them,
// read in one snapshot without a login and without writing anything, so a
// company can be looked at while the accounting program or this one is
// working in it. Numbers are read as the component reads them (a value that
// is no number counts as 0); every value its field cannot hold is marked in
// OddColumns and described in CompanyRecords::OddValues.
struct ProductRecord {
    long long RowId = 0;
    std::string Code;
    long long FirstTran = 0;
    long long LastTran = 0;
    long long NoOfTran = 0;
    // QTY_SOLD_, COST_ and SALES_, each BF, MTH1..MTH12, FUTURE.
    Sage::PeriodFigures Figures{};
    // Bit k: column k (Sage::ProductColumn) holds a value its field cannot.
    std::uint64_t OddColumns = 0;

    bool Odd(int column) const { return (OddColumns >> column) & 1U; }
};

struct TranRecord {
    long long Record = 0;
    std::string Code;
    long long PrevItem = 0;
    long long NextItem = 0;
    MKesLib::Date Date; // when DATE is not odd (else its OddValue holds it)
    long long Type = 0;
    double Quantity = 0;
    double CostPrice = 0;
    double SalesPrice = 0;
    // Bit k: column k (Sage::TranColumn) holds a value its field cannot.
    std::uint32_t OddColumns = 0;

    bool Odd(int column) const { return (OddColumns >> column) & 1U; }
};

// A stored value that its field cannot hold as it stands: a number field
// holding text, binary data, nothing or an infinity; a link or TYPE that is
// no whole number; a TYPE outside the type table; a DATE that is no date; a
// text longer than its field, or not UTF-8, or binary data.
struct OddValue {
    bool InProduct = false; // else in a transaction
    std::size_t Index = 0;  // into CompanyRecords::Products or ::Transactions
    int Column = 0;         // Sage::ProductColumn or Sage::TranColumn
    // The value as stored (Sage::Sql::StoredValueText); for a text field only
    // its beginning, since nothing writes those.
    std::string Stored;
    bool StoredAsText = false;
    // What is wrong, to follow the field's name and value: "is not a number".
    std::string Why;
};

struct CompanyRecords {
    std::string FinancialYearText;
    std::string StartMonthText;
    std::vector<std::string> UserNames;
    // Characters REFERENCE holds, by the data version in setup.dta.
    int ReferenceLength = 30;
    std::vector<ProductRecord> Products;  // in record order
    std::vector<TranRecord> Transactions; // by record number
    std::vector<OddValue> OddValues;      // products first, each in record order
    // How the store was read, when the user should know; empty otherwise.
    std::string ReadNote;
    // Where the store was found, for a read of a company folder.
    Sage::StoreLocation Store;
};

// Fails, saying why, when the folder holds no company store of this
// program's version with every table and column a login needs, or it cannot
// be read.
MKesLib::Result<CompanyRecords> ReadCompanyRecords(const std::string& dataPath);

// The same from a connection the caller holds open (the repair reads inside
// its own write transaction); `dataPath` is for setup.dta and the texts.
MKesLib::Result<CompanyRecords> ReadCompanyRecords(Sage::Sql::Database& database,
                                                   const std::string& dataPath);

// Records as the stock data component read them for us (one product's, in
// the window), judged by the same rules as a read of the store: each call
// adds one record with its odd values (ReferenceLength must be set first).
// A row of the wrong length is left out. The transaction added, or null.
void AddStoredProduct(CompanyRecords& records, const Sage::StoredRow& row);
const TranRecord* AddStoredTransaction(CompanyRecords& records, const Sage::StoredRow& row);
// Orders the transactions by record number, as the review needs them, and
// the odd values as a read of the store gives them.
void PutInRecordOrder(CompanyRecords& records);

// The same for one product and the transactions that name it, alone: a
// link to another product's record reads as a link to no transaction.
MKesLib::Result<CompanyRecords> ReadProductRecords(Sage::Sql::Database& database,
                                                   const std::string& dataPath,
                                                   const std::string& stockCode);

// A stored value for a message: quoted when it is text, cut after a few dozen
// characters. Control characters are left for the printer to escape.
std::string Shown(const std::string& stored, bool storedAsText);

// One change of the audit trail.
struct JournalEntry {
    std::string ChangedAt;
    std::string UserName;
    std::string Table;
    std::string RecordKey;
    std::string Field;
    std::string OldValue;
    std::string NewValue;
    long long ChangeNumber = 0;
    std::string ChangeKind;
};

// The audit trail of a company in the order the changes were made, read
// without writing anything.
MKesLib::Result<std::vector<JournalEntry>> ReadJournal(const std::string& dataPath);

// The same one entry at a time, so a journal of any length is listed in the
// memory of one entry; `visit` answers false to stop. Answers how the store
// was read, as CompanyRecords::ReadNote, or fails, saying why, when the
// journal cannot be read.
using JournalVisitor = std::function<bool(const JournalEntry&)>;
MKesLib::Result<std::string> VisitJournal(const std::string& dataPath, const JournalVisitor& visit);

} // namespace Integrity
