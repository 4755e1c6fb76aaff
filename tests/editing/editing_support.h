/*
 * Helpers for the editing tests that read a company's files back after the UI has acted on them.
 * `StoreDump` turns the products, the transactions and the audit trail's row count into one
 * comparable text. `Records` feeds `Figure` and `ChecksClean`, which look up one period figure and
 * run the integrity check. `JournalOf` lists the audit entries for one table. Read failures are
 * reported as non-fatal test failures, and the helper then returns an empty or sentinel value so
 * the calling test can carry on.
 */
#pragma once

#include "integrity/company_records.h"
#include "integrity/stock_check.h"
#include "sage/company_store.h"
#include "sage/sqlite_connection.h"
#include "shared/dates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace EditingTests {

// Everything the company holds in its products and transactions, and the
// length of its audit trail, as one text: two stores hold the same records
// exactly when their dumps are equal. Either backend.
inline std::string StoreDump(const std::string& dataPath) {
    // Every column of a row is followed by '|' and every row ends in '\n', so a product row
    // "W|Widget|" differs from "W|Widget||" by its column count.
    std::string dump;
    try {
        const MKesLib::Result<Sage::StoreLocation> located = Sage::LocateStore(dataPath);
        // A missing store and a `StoreError` both give "unreadable", so two unreadable stores
        // compare equal.
        if (!located.Ok())
            return "unreadable";
        const Sage::StoreLocation& where = located.Value();
        Sage::Sql::Database database =
            where.OnServer()
                ? Sage::OpenServerStore(where, true)
                : Sage::Sql::OpenEmbedded(where.FilePath, Sage::Sql::OpenMode::ReadOnly);
        // The journal is reduced to its count, so only the last line of a dump reflects the audit
        // trail; callers rely on this when they strip that line.
        for (const char* sql : {"SELECT * FROM products ORDER BY rowid",
                                "SELECT * FROM transactions ORDER BY RECORD_NUMBER",
                                "SELECT count(*) FROM journal"}) {
            Sage::Sql::Statement statement(database, sql);
            while (statement.Step()) {
                for (int i = 0; i < statement.ColumnCount(); ++i) {
                    // NULL is written as the word NULL, so an empty text and a null column dump
                    // differently.
                    dump += statement.IsNull(i) ? std::string("NULL") : statement.Text(i);
                    dump += '|';
                }
                dump += '\n';
            }
        }
    } catch (const Sage::Sql::StoreError&) {
        return "unreadable";
    }
    return dump;
}

inline Integrity::CompanyRecords Records(const std::string& dataPath) {
    auto records = Integrity::ReadCompanyRecords(dataPath);
    EXPECT_TRUE(records.Ok()) << records.Reason();
    // On failure the expectation has already failed the test, and an empty record set is returned
    // so the callers find no products.
    return records.Ok() ? records.Value() : Integrity::CompanyRecords{};
}

// A period figure by its field name ("COST_MTH3"); NaN when there is no such
// product or field.
inline double Figure(const std::string& dataPath, const std::string& code,
                     const std::string& field) {
    // The figures are laid out group by group with one entry per period suffix, so with n
    // suffixes, "COST_" plus the third suffix is found at index 1*n + 2.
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
    // A missing product or field name gives NaN, which compares unequal to every number, so an
    // `EXPECT_EQ` against it fails.
    return std::nan("");
}

inline ::testing::AssertionResult ChecksClean(const std::string& dataPath) {
    const Integrity::CheckReport report = Integrity::CheckCompany(Records(dataPath));
    if (report.Clean())
        return ::testing::AssertionSuccess();
    // The failure message lists each product's problems prefixed with its code, then the
    // company-wide problems, one per line.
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
    std::vector<std::string> lines;
    // A failed read counts as a test failure and then yields an empty list, which looks the same
    // as a table with no changes.
    const auto entries = Integrity::ReadJournal(dataPath);
    EXPECT_TRUE(entries.Ok()) << entries.Reason();
    if (entries.Ok())
        for (const auto& entry : entries.Value())
            if (entry.Table == table)
                lines.push_back(entry.Field + " " + entry.OldValue + ">" + entry.NewValue);
    return lines;
}

} // namespace EditingTests
