/*
 * Tests the stock repair. A copy of the small company or of a generated one is damaged with raw
 * SQL, and Integrity::RepairCompany is run on it. The wrapper Repair collects what the per-product
 * callback is given: the display line and a journal-shaped line of each change, plus what was left
 * for each product. ExpectRepaired then holds the repair to its word: the check finds exactly what
 * it left, the journal holds exactly its changes, and a second run changes nothing. Other tests
 * cover dry runs, reporting only after commit, untouched unplaceable records, and refusal while a
 * login or another repair holds the company.
 */
#include "demo/company_builder.h"
#include "editing/editing_support.h"
#include "integrity/company_claim.h"
#include "integrity/company_review.h"
#include "integrity/repair_run.h"
#include "integrity/small_company_test_base.h"
#include "integrity/stock_check.h"
#include "sage/embedded_stock_data.h"
#include "support/status_assertions.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using EditingTests::ChecksClean;
using EditingTests::Records;

using IntegrityTests::kGI;
using IntegrityTests::kGO;
using IntegrityTests::Repeated;

// What one repair said and did.
struct RepairRun {
    // Holds the status and error, the count of changes, and what was left for the company as a
    // whole.
    Integrity::RepairOutcome Outcome;
    std::vector<std::string> Changes;                     // ChangeLine of each change
    std::map<std::string, std::vector<std::string>> Left; // by product code
    std::vector<std::string> Journal;                     // table|key|field|old|new of each
};

// Runs one repair, real or dry, and records what its callback is given. Each journal line is built
// in the table|key|field|old|new shape that JournalRows reads back. A product change is keyed by
// its code and named by ProductFieldName, and a transaction change is keyed by its record number
// and named by TranFieldName.
RepairRun Repair(const std::string& path, bool dryRun = false) {
    RepairRun run;
    Integrity::RepairOptions options;
    options.DryRun = dryRun;
    run.Outcome = Integrity::RepairCompany(
        path, options,
        [&](const Integrity::CompanyRecords& records, const Integrity::ProductRepair& product) {
            for (const auto& change : product.Changes) {
                // ChangeLine gives lines such as "BOLT: NO_OF_TRAN 7 -> 4" or "BOLT: record 2
                // NEXT_ITEM 5 -> 3", the form the cases below expect.
                run.Changes.push_back(Integrity::ChangeLine(records, change));
                run.Journal.push_back(
                    std::string(
                        change.InProduct
                            ? "products|" + records.Products[change.Index].Code
                            : "transactions|" +
                                  std::to_string(records.Transactions[change.Index].Record)) +
                    "|" +
                    (change.InProduct ? Integrity::ProductFieldName(change.Column)
                                      : Integrity::TranFieldName(change.Column)) +
                    "|" + change.OldText + "|" + change.NewText);
            }
            // Only products with something left get an entry, so Left can be compared directly
            // with the check's per-product problems.
            if (!product.Left.empty())
                run.Left[records.Products[product.Product].Code] = product.Left;
        });
    return run;
}

// Takes its copy by value and sorts it, so two lists of lines compare regardless of order.
std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Every row of the store's tables, each value with its kind and exactly as
// stored, for comparing one state with another.
std::string Dump(const std::string& path) {
    SageTests::RawStore raw(path);
    std::string dump;
    // Rows are ordered by rowid, record number and journal id, so two dumps of the same state give
    // equal strings.
    for (const char* sql : {"SELECT * FROM products ORDER BY rowid",
                            "SELECT * FROM transactions ORDER BY RECORD_NUMBER",
                            "SELECT * FROM journal ORDER BY JOURNAL_ID"}) {
        Sage::Sql::Statement statement(raw.Database, sql);
        while (statement.Step()) {
            // Each value is written as its storage kind as a number, a colon and its stored text,
            // so a change of kind, say from text 4 to integer 4, shows even where the text stays
            // the same.
            for (int c = 0; c < statement.ColumnCount(); ++c)
                dump += std::to_string(static_cast<int>(statement.Type(c))) + ":" +
                        statement.StoredText(c) + "|";
            dump += "\n";
        }
    }
    return dump;
}

// The journal as the repair wrote it, in Repair's line shape. Every entry must be by REPAIR, and
// an unreadable journal fails the test and gives no rows.
std::vector<std::string> JournalRows(const std::string& path) {
    const auto entries = Integrity::ReadJournal(path);
    EXPECT_TRUE(entries.Ok()) << entries.Reason();
    std::vector<std::string> rows;
    if (entries.Ok())
        for (const auto& entry : entries.Value()) {
            EXPECT_EQ(entry.UserName, "REPAIR");
            rows.push_back(entry.Table + "|" + entry.RecordKey + "|" + entry.Field + "|" +
                           entry.OldValue + "|" + entry.NewValue);
        }
    return rows;
}

// After a repair, the check finds exactly what the repair said it left, the
// journal holds every change it made, and a second repair changes nothing.
void ExpectRepaired(const std::string& path, const RepairRun& run) {
    // If the repair did not finish, the comparisons below mean nothing, so the function stops
    // here.
    ASSERT_EQ(run.Outcome.Status, Integrity::RepairOutcome::Result::Done) << run.Outcome.Error;
    const auto report = Integrity::CheckCompany(Records(path));
    // The check lists only products with problems, so this map and Left must hold the same
    // products, with the same lines in any order.
    std::map<std::string, std::vector<std::string>> found;
    for (const auto& product : report.Products)
        found[product.Code] = Sorted(product.Problems);
    std::map<std::string, std::vector<std::string>> left;
    for (const auto& [code, lines] : run.Left)
        left[code] = Sorted(lines);
    EXPECT_EQ(found, left);
    // Company problems must equal what the repair said it left for the company, in the same order.
    EXPECT_EQ(report.CompanyProblems, run.Outcome.CompanyLeft);
    EXPECT_EQ(report.Clean(), !run.Outcome.LeftSomething());
    EXPECT_EQ(JournalRows(path), run.Journal);
    // The outcome's count of changes must match the number of lines the callback reported.
    EXPECT_EQ(run.Outcome.Changes, run.Changes.size());
    // A second, real repair must find nothing to change. The message reads front() only when the
    // expectation fails, which is only when there is a change.
    const RepairRun again = Repair(path);
    EXPECT_TRUE(again.Changes.empty()) << again.Changes.front();
}

// A damage, and the changes the repair makes of it.
struct RepairCase {
    std::string Damage;
    // ChangeLine texts, compared in any order.
    std::vector<std::string> Changes;
    // Whether the repair says it left something, for the company or for a product.
    bool LeavesSomething = false;
};

class StockRepairTest : public IntegrityTests::SmallCompanyTest {
protected:
    // Each damage on a fresh company, repaired.
    void ExpectPutRight(const std::vector<RepairCase>& cases) {
        // Each case starts from a fresh copy, damages it and repairs it. The changes are compared
        // as sorted lists before ExpectRepaired runs.
        for (const RepairCase& c : cases) {
            SCOPED_TRACE(c.Damage);
            const std::string path = MakeCompany();
            Damage(path, c.Damage);
            const RepairRun run = Repair(path);
            EXPECT_EQ(Sorted(run.Changes), Sorted(c.Changes));
            EXPECT_EQ(run.Outcome.LeftSomething(), c.LeavesSomething);
            ExpectRepaired(path, run);
        }
    }

    // A value a number column cannot hold as a number: SQLite keeps the
    // text; the server's typed columns take only a number, so there it is
    // the one number that is none.
    std::string NoNumber(const std::string& text) const {
        return OnServer() ? "'NaN'" : "'" + text + "'";
    }

    // One of three generated companies (each with its own first month), copied.
    std::string MakeGenerated(std::uint64_t seed) {
        const std::string path = Root.Path() + "/generated" + std::to_string(++Made);
        // Originals are keyed by seed % 3, so seeds 1 to 12 share three originals. The first seed
        // of each residue makes its original with its own seed, and later seeds only copy it.
        // StartMonth is 1 + (seed % 3) * 5: seed 1 gives month 6, seed 2 month 11 and seed 3 month
        // 1.
        const std::string original = Root.Path() + "/original" + std::to_string(seed % 3);
        if (!std::filesystem::exists(original)) {
            Sage::CompanyOptions options;
            options.Products = 30;
            options.Seed = seed;
            options.StartMonth = static_cast<int>(1 + seed % 3 * 5);
            EXPECT_TRUE(TestSupport::Succeeded(Sage::CreateCompany(original, Options(options))));
        }
        SageTests::CopyCompany(original, path);
        return path;
    }
};

INSTANTIATE_TEST_SUITE_P(Backends, StockRepairTest, SageTests::kBothBackends,
                         SageTests::BackendName);

// Damage only an SQLite store can hold: a text in a whole-number column, a
// fraction in one.
class EmbeddedStockRepairTest : public StockRepairTest {};

// The same repair tests, on the SQLite backend only.
INSTANTIATE_TEST_SUITE_P(Embedded, EmbeddedStockRepairTest, IntegrityTests::kEmbeddedOnly,
                         SageTests::BackendName);

// The repair works out links, counts and period figures afresh from the transactions. Deleting
// record 3, BOLT's May sale of 3 at cost 1.1 and price 2.5, drops the count from 4 to 3 and links
// record 2 straight to 4. It also zeroes May's quantity 3, its cost (stored as 3.3000000000000003)
// and its sales of 7.5. Moving record 2 into April moves its 5, 5.5 and 12.5 from month 3 to month
// 4.
TEST_P(StockRepairTest, PutsRightWhatFollowsFromTheTransactions) {
    // A duplicate record 5 needs a copy of the table made by CREATE TABLE AS, which carries no
    // key. HOSE is then left, while BOLT and EMPTY get their true counts of 4 and 0. A quantity
    // that is no number leaves QTY_SOLD_MTH3 at 99, yet the count is still put right. Record
    // number 0, an unknown type, a date that is no date and over-long details are all left
    // unchanged.
    ExpectPutRight({
        {"UPDATE products SET NO_OF_TRAN = 7, LAST_TRAN = 3 WHERE STOCK_CODE = 'BOLT'",
         {"BOLT: LAST_TRAN 3 -> 4", "BOLT: NO_OF_TRAN 7 -> 4"}},
        // Broken chains are relinked in record-number order: a link to
        // another product's record, a loop, a missing record, a one-way link.
        {"UPDATE transactions SET NEXT_ITEM = 5 WHERE RECORD_NUMBER = 2",
         {"BOLT: record 2 NEXT_ITEM 5 -> 3"}},
        {"UPDATE transactions SET NEXT_ITEM = 1 WHERE RECORD_NUMBER = 4",
         {"BOLT: record 4 NEXT_ITEM 1 -> 0"}},
        {"UPDATE products SET FIRST_TRAN = 99 WHERE STOCK_CODE = 'BOLT'",
         {"BOLT: FIRST_TRAN 99 -> 1"}},
        {"UPDATE transactions SET PREV_ITEM = 1 WHERE RECORD_NUMBER = 3",
         {"BOLT: record 3 PREV_ITEM 1 -> 2"}},
        {"DELETE FROM transactions WHERE RECORD_NUMBER = 3",
         {"BOLT: NO_OF_TRAN 4 -> 3", "BOLT: record 2 NEXT_ITEM 3 -> 4",
          "BOLT: record 4 PREV_ITEM 3 -> 2", "BOLT: QTY_SOLD_MTH5 3 -> 0",
          "BOLT: COST_MTH5 3.3000000000000003 -> 0", "BOLT: SALES_MTH5 7.5 -> 0"}},
        {"INSERT INTO transactions(RECORD_NUMBER, STOCK_CODE, DATE, TYPE) "
         "VALUES(6, 'HOSE', '2026-01-01', 3)",
         {"HOSE: LAST_TRAN 5 -> 6", "HOSE: NO_OF_TRAN 1 -> 2", "HOSE: record 5 NEXT_ITEM 0 -> 6",
          "HOSE: record 6 PREV_ITEM 0 -> 5"}},
        // A whole chain in another order than the records' is kept.
        {"UPDATE transactions SET PREV_ITEM = CASE RECORD_NUMBER WHEN 1 THEN 0 WHEN 3 THEN 1 "
         "WHEN 2 THEN 3 ELSE 2 END, NEXT_ITEM = CASE RECORD_NUMBER WHEN 1 THEN 3 WHEN 3 THEN 2 "
         "WHEN 2 THEN 4 ELSE 0 END WHERE STOCK_CODE = 'BOLT'",
         {}},
        {"UPDATE products SET QTY_SOLD_MTH3 = 12, COST_MTH5 = " + NoNumber("lots") +
             " WHERE STOCK_CODE = 'BOLT'",
         {"BOLT: QTY_SOLD_MTH3 12 -> 5",
          OnServer() ? "BOLT: COST_MTH5 NaN -> 3.3" : "BOLT: COST_MTH5 \"lots\" -> 3.3"}},
        {"UPDATE transactions SET TYPE = 3 WHERE RECORD_NUMBER = 5",
         {"HOSE: QTY_SOLD_BF 2 -> 0", "HOSE: COST_BF 4 -> 0", "HOSE: SALES_BF 6 -> 0"}},
        {"UPDATE transactions SET DATE = '2026-04-02' WHERE RECORD_NUMBER = 2",
         {"BOLT: QTY_SOLD_MTH3 5 -> 0", "BOLT: QTY_SOLD_MTH4 0 -> 5", "BOLT: COST_MTH3 5.5 -> 0",
          "BOLT: COST_MTH4 0 -> 5.5", "BOLT: SALES_MTH3 12.5 -> 0", "BOLT: SALES_MTH4 0 -> 12.5"}},
        // A transaction of no product is never moved, and a chain that runs
        // into one is not shortened on a guess: both are left as they stand.
        {"UPDATE transactions SET STOCK_CODE = 'GONE' WHERE RECORD_NUMBER = 5", {}, true},
        {"UPDATE transactions SET STOCK_CODE = 'bolt' WHERE RECORD_NUMBER = 3", {}, true},
        {"UPDATE transactions SET STOCK_CODE = 'Bolt' WHERE RECORD_NUMBER = 4; "
         "UPDATE transactions SET NEXT_ITEM = 0 WHERE RECORD_NUMBER = 3",
         {},
         true},
        // A record number held twice names no one transaction: its product is
        // left, the others are repaired.
        {"ALTER TABLE transactions RENAME TO damaged; "
         "CREATE TABLE transactions AS SELECT * FROM damaged; DROP TABLE damaged; "
         "INSERT INTO transactions SELECT * FROM transactions WHERE RECORD_NUMBER = 5; "
         "UPDATE products SET NO_OF_TRAN = 9",
         {"BOLT: NO_OF_TRAN 9 -> 4", "EMPTY: NO_OF_TRAN 9 -> 0"},
         true},
        // Values only a person can correct are left, with what depends on them.
        {"UPDATE transactions SET QUANTITY = " + NoNumber("lots") +
             " WHERE RECORD_NUMBER = 2; "
             "UPDATE products SET QTY_SOLD_MTH3 = 99, NO_OF_TRAN = 0 WHERE STOCK_CODE = 'BOLT'",
         {"BOLT: NO_OF_TRAN 0 -> 4"},
         true},
        {"UPDATE transactions SET DATE = '2026-02-30', DETAILS = " + Repeated('x', 61) +
             " WHERE RECORD_NUMBER = 2",
         {},
         true},
        {"UPDATE transactions SET TYPE = 12 WHERE RECORD_NUMBER = 4", {}, true},
        {"INSERT INTO transactions(RECORD_NUMBER, STOCK_CODE, DATE, TYPE) "
         "VALUES(0, 'BOLT', '2026-01-01', 3)",
         {},
         true},
    });
}

// The text link 'one' becomes 0, since record 1 has no record before it. The fraction 4.5 becomes
// 4, the number of records in the chain.
TEST_P(EmbeddedStockRepairTest, PutsRightWhatOnlyAnUntypedColumnHolds) {
    ExpectPutRight({
        {"UPDATE transactions SET PREV_ITEM = 'one' WHERE RECORD_NUMBER = 1",
         {"BOLT: record 1 PREV_ITEM \"one\" -> 0"}},
        {"UPDATE products SET NO_OF_TRAN = 4.5 WHERE STOCK_CODE = 'BOLT'",
         {"BOLT: NO_OF_TRAN 4.5 -> 4"}},
    });
}

// What cannot be placed is said with the record and the reason.
TEST_P(StockRepairTest, WhatCannotBePlacedIsLeftWithItsReason) {
    // The cases are a stock code that differs only in letter case, a record of an unknown product,
    // and a record number held twice. Each must be left for its product with a line that starts
    // with the given reason.
    const struct {
        const char* Damage;
        const char* Product;
        const char* Said;
    } cases[] = {
        {"UPDATE transactions SET STOCK_CODE = 'bolt' WHERE RECORD_NUMBER = 3", "BOLT",
         "record 3 has STOCK_CODE \"bolt\", which differs from \"BOLT\" only in letter case; "
         "the chain is left as it stands until that is corrected"},
        {"UPDATE transactions SET STOCK_CODE = 'GONE' WHERE RECORD_NUMBER = 5", "HOSE",
         "the chain runs into record 5 of product \"GONE\", which is not in the company; the "
         "chain is left as it stands until that is corrected"},
        {"ALTER TABLE transactions RENAME TO damaged; "
         "CREATE TABLE transactions AS SELECT * FROM damaged; DROP TABLE damaged; "
         "INSERT INTO transactions SELECT * FROM transactions WHERE RECORD_NUMBER = 5",
         "HOSE", "record number 5 is held by 2 transactions; each needs a number of its own"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Damage);
        const std::string path = MakeCompany();
        Damage(path, entry.Damage);
        // The whole store before the repair, which must be unchanged afterwards.
        const std::string before = Dump(path);
        const RepairRun run = Repair(path);
        ASSERT_EQ(run.Outcome.Status, Integrity::RepairOutcome::Result::Done) << run.Outcome.Error;
        // at() throws when the product has nothing left, which fails the case.
        const auto& left = run.Left.at(entry.Product);
        // Matched by prefix, so the line may go on past the expected text.
        EXPECT_NE(
            std::find_if(left.begin(), left.end(),
                         [&](const std::string& line) { return line.starts_with(entry.Said); }),
            left.end())
            << left.front();
        EXPECT_EQ(Dump(path), before);
    }
}

// The repair says what it changed only once it is committed: a repair
// stopped before its commit has said nothing that did not happen.
TEST_P(StockRepairTest, ChangesAreReportedOnlyOnceCommitted) {
    const std::string path = MakeCompany();
    Damage(path, "UPDATE products SET NO_OF_TRAN = 7 WHERE STOCK_CODE = 'BOLT'");
    std::vector<long long> seen;
    const auto outcome = Integrity::RepairCompany(
        path, {}, [&](const Integrity::CompanyRecords&, const Integrity::ProductRepair&) {
            // Another connection sees only what is committed.
            seen.push_back(SageTests::RawStore(path).Integer(
                "SELECT NO_OF_TRAN FROM products WHERE STOCK_CODE = 'BOLT'"));
        });
    ASSERT_EQ(outcome.Status, Integrity::RepairOutcome::Result::Done) << outcome.Error;
    // The callback runs after the commit: a fresh connection reads 4 there, not the damaged 7, and
    // the callback runs exactly once here.
    EXPECT_EQ(seen, std::vector<long long>{4});
}

// Twelve seeds, each damaging a generated company with eight random statements of nine kinds. A
// dry run must leave the store as it was and foresee exactly the changes and leftovers of the real
// run. The real run must then pass ExpectRepaired.
TEST_P(StockRepairTest, RandomDamageIsRepairedUntilTheCheckFindsOnlyWhatWasLeft) {
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string path = MakeGenerated(seed);
        const auto records = Records(path);
        // Damage picks record numbers from 1 to this count, and link values up to three past it.
        const auto transactions = static_cast<long long>(records.Transactions.size());
        std::mt19937_64 random(seed);
        const auto pick = [&](long long low, long long high) {
            return std::uniform_int_distribution<long long>(low, high)(random);
        };
        const auto code = [&] {
            return records
                .Products[static_cast<std::size_t>(
                    pick(0, static_cast<long long>(records.Products.size()) - 1))]
                .Code;
        };
        const auto record = [&] { return std::to_string(pick(1, transactions)); };
        const char* links[] = {"FIRST_TRAN", "LAST_TRAN", "NO_OF_TRAN"};
        const char* figures[] = {"QTY_SOLD_MTH2", "COST_BF", "SALES_FUTURE", "COST_MTH12"};
        std::string sql;
        for (int k = 0; k < 8; ++k) {
            // The nine kinds, 0 to 8, are: links and counts; chain links; period figures (a number
            // from -50 to 50 three times in four, else no number); types; quantity and date;
            // deletion; a move to another product; a cost that is no number; and a move to a
            // product that does not exist.
            switch (pick(0, 8)) {
            case 0:
                sql += "UPDATE products SET " + std::string(links[pick(0, 2)]) + " = " +
                       std::to_string(pick(0, transactions + 3)) + " WHERE STOCK_CODE = '" +
                       code() + "';";
                break;
            case 1:
                sql += "UPDATE transactions SET " +
                       std::string(pick(0, 1) ? "PREV_ITEM" : "NEXT_ITEM") + " = " +
                       std::to_string(pick(0, transactions + 3)) +
                       " WHERE RECORD_NUMBER = " + record() + ";";
                break;
            case 2:
                sql += "UPDATE products SET " + std::string(figures[pick(0, 3)]) + " = " +
                       (pick(0, 3) ? std::to_string(pick(-50, 50)) : NoNumber("junk")) +
                       " WHERE STOCK_CODE = '" + code() + "';";
                break;
            case 3:
                sql += "UPDATE transactions SET TYPE = " + std::to_string(pick(1, 10)) +
                       " WHERE RECORD_NUMBER = " + record() + ";";
                break;
            case 4:
                // The date falls in 2026, month 1 to 9, day 10 to 19, so it is always a real date;
                // it may still move the transaction into another period, and the quantity gains a
                // fraction.
                sql += "UPDATE transactions SET QUANTITY = QUANTITY + 1.5, DATE = '2026-0" +
                       std::to_string(pick(1, 9)) + "-1" + std::to_string(pick(0, 9)) +
                       "' WHERE RECORD_NUMBER = " + record() + ";";
                break;
            case 5:
                sql += "DELETE FROM transactions WHERE RECORD_NUMBER = " + record() + ";";
                break;
            case 6:
                sql += "UPDATE transactions SET STOCK_CODE = '" + code() +
                       "' WHERE RECORD_NUMBER = " + record() + ";";
                break;
            case 7:
                sql += "UPDATE transactions SET COST_PRICE = " + NoNumber("n/a") +
                       " WHERE RECORD_NUMBER = " + record() + ";";
                break;
            default:
                sql += "UPDATE transactions SET STOCK_CODE = 'NO-SUCH' WHERE RECORD_NUMBER = " +
                       record() + ";";
            }
        }
        Damage(path, sql);
        const std::string before = Dump(path);
        const RepairRun dry = Repair(path, true);
        // The dump after the dry run must match the damaged store's dump exactly.
        EXPECT_EQ(Dump(path), before);
        const RepairRun run = Repair(path);
        EXPECT_EQ(dry.Changes, run.Changes);
        EXPECT_EQ(dry.Left, run.Left);
        ExpectRepaired(path, run);
    }
}

// Two changes are due: QTY_SOLD_MTH3 from 12 to 5 and NO_OF_TRAN from 1 to 4. The dry run must
// report both, yet leave every file in the folder with the same bytes, the stored rows the same
// and the journal empty.
TEST_P(StockRepairTest, ADryRunLeavesTheFolderAsItWasByteForByte) {
    const std::string path = MakeCompany();
    Damage(path,
           "UPDATE products SET QTY_SOLD_MTH3 = 12, NO_OF_TRAN = 1 WHERE STOCK_CODE = 'BOLT'");
    // Reads every file in the folder into a map keyed by name, so a file the dry run created,
    // changed or removed shows up as a difference.
    const auto files = [&] {
        std::map<std::string, std::string> contents;
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            std::ifstream file(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << file.rdbuf();
            contents[entry.path().filename().string()] = bytes.str();
        }
        return contents;
    };
    const auto before = files();
    const std::string stored = Dump(path);
    const RepairRun dry = Repair(path, true);
    EXPECT_EQ(dry.Outcome.Status, Integrity::RepairOutcome::Result::Done);
    EXPECT_EQ(dry.Changes.size(), 2U);
    EXPECT_EQ(dry.Outcome.Changes, 2U);
    EXPECT_TRUE(files() == before) << "the folder changed";
    EXPECT_EQ(Dump(path), stored);
    EXPECT_TRUE(JournalRows(path).empty());
    // The real run then makes exactly the changes the dry run reported, and the company checks
    // clean.
    const RepairRun run = Repair(path);
    EXPECT_EQ(run.Changes, dry.Changes);
    EXPECT_TRUE(ChecksClean(path));
}

// A login holds the company, so both a real and a dry repair are refused as InUse. The error names
// the user, the folder and code 23, and nothing is changed.
TEST_P(StockRepairTest, TheRepairNeedsTheCompanyToItselfAndKeepsLoginsOut) {
    const std::string path = MakeCompany();
    Damage(path, "UPDATE products SET NO_OF_TRAN = 9 WHERE STOCK_CODE = 'HOSE'");
    {
        Sage::EmbeddedStockData data;
        ASSERT_TRUE(data.Login(path, "MANAGER", "")) << data.GetLastError();
        for (const bool dryRun : {false, true}) {
            const RepairRun refused = Repair(path, dryRun);
            EXPECT_EQ(refused.Outcome.Status, Integrity::RepairOutcome::Result::InUse);
            EXPECT_NE(refused.Outcome.Error.find("MANAGER is logged in to the company in " + path +
                                                 " (23)"),
                      std::string::npos)
                << refused.Outcome.Error;
            EXPECT_TRUE(refused.Changes.empty());
        }
    }
    {
        // A server company's locks are held by a connection to its database.
        SageTests::RawStore server(path);
        // While a CompanyClaim is held, a login (here as manager) is refused with code 23, and
        // another repair is refused as InUse.
        Integrity::CompanyClaim claim;
        const MKesLib::Status claimed =
            claim.Claim(path, {"MANAGER"}, OnServer() ? &server.Database : nullptr);
        ASSERT_TRUE(claimed.Ok()) << claimed.Reason();
        Sage::EmbeddedStockData data;
        EXPECT_FALSE(data.Login(path, "manager", ""));
        EXPECT_NE(data.GetLastError().find("(23)"), std::string::npos) << data.GetLastError();
        const RepairRun second = Repair(path);
        EXPECT_EQ(second.Outcome.Status, Integrity::RepairOutcome::Result::InUse);
        EXPECT_NE(second.Outcome.Error.find("Another repair"), std::string::npos)
            << second.Outcome.Error;
    }
    // Once the login and the claim are out of scope, the repair runs and logging in works again.
    const RepairRun run = Repair(path);
    EXPECT_EQ(run.Changes, std::vector<std::string>{"HOSE: NO_OF_TRAN 9 -> 1"});
    Sage::EmbeddedStockData data;
    EXPECT_TRUE(data.Login(path, "MANAGER", "")) << data.GetLastError();
}

} // namespace
