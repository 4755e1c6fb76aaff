#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace Integrity {

// The product and transaction records of a company as its store holds them,
// read in one snapshot without a login and without writing anything, so a
// company can be looked at while the accounting program or this one is
// working in it.
struct ProductRecord {
    std::string Code;
    long long FirstTran = 0;
    long long LastTran = 0;
    long long NoOfTran = 0;
    // QTY_SOLD_, COST_ and SALES_, each BF, MTH1..MTH12, FUTURE.
    std::array<double, 42> Figures{};
};

struct TranRecord {
    long long Record = 0;
    std::string Code;
    long long PrevItem = 0;
    long long NextItem = 0;
    std::string DateText; // dd/mm/yyyy, or the stored text when it is no date
    long long Type = 0;
    double Quantity = 0;
    double CostPrice = 0;
    double SalesPrice = 0;
};

struct CompanyRecords {
    std::string FinancialYearText;
    std::string StartMonthText;
    std::vector<ProductRecord> Products;  // in record order
    std::vector<TranRecord> Transactions; // by record number
};

// Nothing, and `error` saying why, when the folder holds no company store of
// this program's version or it cannot be read.
std::optional<CompanyRecords> ReadCompanyRecords(const std::string& dataPath, std::string& error);

// One change of the audit trail.
struct JournalEntry {
    std::string ChangedAt;
    std::string UserName;
    std::string Table;
    std::string RecordKey;
    std::string Field;
    std::string OldValue;
    std::string NewValue;
};

// The audit trail in the order the changes were made.
std::optional<std::vector<JournalEntry>> ReadJournal(const std::string& dataPath,
                                                     std::string& error);

} // namespace Integrity
