#pragma once

#include "integrity/company_records.h"
#include "integrity/stock_check.h"
#include "shared/dates.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <string>
#include <vector>

namespace EditingTests {

// Everything the company holds in its products and transactions, and the
// length of its audit trail, as one text: two stores hold the same records
// exactly when their dumps are equal.
inline std::string StoreDump(const std::string& dataPath) {
    sqlite3* db = nullptr;
    std::string dump;
    if (sqlite3_open_v2((dataPath + "/stock.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return "unreadable";
    }
    for (const char* sql :
         {"SELECT * FROM products ORDER BY rowid",
          "SELECT * FROM transactions ORDER BY RECORD_NUMBER", "SELECT count(*) FROM journal"}) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = sqlite3_column_text(statement, i);
                dump += text ? reinterpret_cast<const char*>(text) : "NULL";
                dump += '|';
            }
            dump += '\n';
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return dump;
}

inline Integrity::CompanyRecords Records(const std::string& dataPath) {
    std::string error;
    auto records = Integrity::ReadCompanyRecords(dataPath, error);
    EXPECT_TRUE(records) << error;
    return records ? *records : Integrity::CompanyRecords{};
}

// A period figure by its field name ("COST_MTH3"); NaN when there is no such
// product or field.
inline double Figure(const std::string& dataPath, const std::string& code,
                     const std::string& field) {
    static const char* prefixes[] = {"QTY_SOLD_", "COST_", "SALES_"};
    const auto& suffixes = MKesLib::PeriodSuffixes();
    for (const auto& product : Records(dataPath).Products) {
        if (product.Code != code)
            continue;
        for (std::size_t group = 0; group < 3; ++group)
            for (std::size_t period = 0; period < suffixes.size(); ++period)
                if (field == prefixes[group] + suffixes[period])
                    return product.Figures[group * suffixes.size() + period];
    }
    return std::nan("");
}

inline ::testing::AssertionResult ChecksClean(const std::string& dataPath) {
    const Integrity::CheckReport report = Integrity::CheckCompany(Records(dataPath));
    if (report.Clean())
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    for (const auto& product : report.Products)
        for (const auto& problem : product.Problems)
            failure << product.Code << ": " << problem << "\n";
    for (const auto& problem : report.CompanyProblems)
        failure << problem << "\n";
    return failure;
}

// The changes of the audit trail to one table, as "FIELD old>new" lines.
inline std::vector<std::string> JournalOf(const std::string& dataPath, const std::string& table) {
    std::string error;
    std::vector<std::string> lines;
    const auto entries = Integrity::ReadJournal(dataPath, error);
    EXPECT_TRUE(entries) << error;
    if (entries)
        for (const auto& entry : *entries)
            if (entry.Table == table)
                lines.push_back(entry.Field + " " + entry.OldValue + ">" + entry.NewValue);
    return lines;
}

} // namespace EditingTests
