/*
 * Tests the stock check. Each case copies the small company from the base fixture and damages its
 * store with raw SQL. It then reads the store back through EditingTests::Records and looks for one
 * expected line in the report from Integrity::CheckCompany, which splits problems into those of
 * the company and those of each product. The main suite runs on both backends, while
 * EmbeddedStockCheckTest runs only on SQLite, for values the server's typed columns refuse.
 * Further tests pin the tolerance of FiguresAgree and make ReadCompanyRecords and ReadJournal
 * refuse a store that lacks columns or tables, has another version, or is missing or no database.
 */
#include "demo/company_builder.h"
#include "editing/editing_support.h"
#include "integrity/small_company_test_base.h"
#include "integrity/stock_check.h"
#include "support/status_assertions.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

namespace {

using EditingTests::ChecksClean;

using IntegrityTests::kGI;
using IntegrityTests::kGO;

// A value its field cannot hold, and the line the check reports for it.
struct ValueCase {
    // SQL run straight on the store of a fresh copy of the small company, behind the check's back.
    std::string Damage;
    const char* Product; // "" for the company
    const char* Problem;
};

// Adds to the base fixture the loop that runs a list of ValueCase damages, one fresh company for
// each.
class StockCheckTest : public IntegrityTests::SmallCompanyTest {
protected:
    // Each damage on a fresh company; the check reports the case's line.
    void ExpectReported(const std::vector<ValueCase>& cases) {
        for (const ValueCase& c : cases) {
            SCOPED_TRACE(c.Damage);
            // A fresh copy for every case, so the damages of earlier cases never add up.
            const std::string path = MakeCompany();
            Damage(path, c.Damage);
            const auto report = Integrity::CheckCompany(EditingTests::Records(path));
            EXPECT_FALSE(report.Clean());
            // Each problem becomes one line wrapped in newlines, so the search for "\n" + Problem
            // + "\n" matches a whole line only: an expected "NO_OF_TRAN is 4.5" would not be met
            // by a longer line that starts with it.
            std::string all = "\n";
            for (const auto& problem : report.CompanyProblems)
                all += (std::string(c.Product).empty() ? "" : "company: ") + problem + "\n";
            for (const auto& product : report.Products)
                for (const auto& problem : product.Problems)
                    all += (product.Code == c.Product ? "" : product.Code + ": ") + problem + "\n";
            EXPECT_NE(all.find("\n" + std::string(c.Problem) + "\n"), std::string::npos)
                << "expected the line \"" << c.Problem << "\" in\n"
                << all;
        }
    }
};

// Runs every StockCheckTest on each backend, naming each run after its backend.
INSTANTIATE_TEST_SUITE_P(Backends, StockCheckTest, SageTests::kBothBackends,
                         SageTests::BackendName);

// What only an SQLite store can hold: a store file that is no database, a
// text or binary data in a number column, which the server's typed columns
// refuse.
class EmbeddedStockCheckTest : public StockCheckTest {};

// The same tests, on the SQLite backend only.
INSTANTIATE_TEST_SUITE_P(Embedded, EmbeddedStockCheckTest, IntegrityTests::kEmbeddedOnly,
                         SageTests::BackendName);

using IntegrityTests::Repeated;

// Generated companies must check clean before any damage. The three start months get their own
// seeds (7, 28 and 84), with whole quantities in the April company and three decimals in the
// others.
TEST_P(StockCheckTest, GeneratedCompaniesAgreeWithThemselves) {
    for (const int startMonth : {1, 4, 12}) {
        Sage::CompanyOptions options;
        options.Products = 30;
        options.Seed = static_cast<std::uint64_t>(startMonth) * 7;
        options.StartMonth = startMonth;
        options.QuantityDecimals = startMonth == 4 ? 0 : 3;
        const std::string path = Root.Path() + "/generated" + std::to_string(startMonth);
        ASSERT_TRUE(TestSupport::Succeeded(Sage::CreateCompany(path, Options(options))));
        EXPECT_TRUE(ChecksClean(path)) << "start month " << startMonth;
        const auto report = Integrity::CheckCompany(EditingTests::Records(path));
        // All 30 products are checked, along with more than 30 transactions, so the chains are not
        // all empty.
        EXPECT_EQ(report.ProductsChecked, 30);
        EXPECT_GT(report.TransactionsChecked, 30);
    }
    // The small company the damage tests start from must check clean too, so every problem they
    // see comes from their damage.
    EXPECT_TRUE(ChecksClean(MakeCompany()));
}

// Each damage to a link, count or period figure is reported against its own product alone. BOLT
// holds records 1 to 4, chained in that order; HOSE holds record 5, and EMPTY holds nothing.
TEST_P(StockCheckTest, ReportsWhatDisagreesProductByProduct) {
    struct Case {
        const char* Damage;
        const char* Product; // the one product reported, if any
        const char* Problem;
    };
    // The figures come from the fixture's transactions. BOLT's March sale is 5 at cost 1.1 and
    // price 2.5, so COST_MTH3 is 5.5 and SALES_MTH3 is 12.5; adding 0.01 or 0.000002 goes past the
    // millionth that FiguresAgree allows. HOSE's only sale is dated December 2025, so it counts in
    // QTY_SOLD_BF.
    const std::vector<Case> cases = {
        {"UPDATE products SET FIRST_TRAN = 99 WHERE STOCK_CODE = 'BOLT'", "BOLT",
         "FIRST_TRAN is 99, which is no transaction"},
        {"UPDATE transactions SET NEXT_ITEM = 5 WHERE RECORD_NUMBER = 2", "BOLT",
         "NEXT_ITEM of record 2 is 5, a transaction of product HOSE"},
        {"UPDATE transactions SET NEXT_ITEM = 1 WHERE RECORD_NUMBER = 4", "BOLT",
         "NEXT_ITEM of record 4 leads back to record 1: the chain loops"},
        {"UPDATE transactions SET PREV_ITEM = 1 WHERE RECORD_NUMBER = 3", "BOLT",
         "PREV_ITEM of record 3 is 1, but record 2 comes before it"},
        {"UPDATE transactions SET PREV_ITEM = 4 WHERE RECORD_NUMBER = 1", "BOLT",
         "PREV_ITEM of record 1 is 4, but it is the first record"},
        {"UPDATE products SET LAST_TRAN = 3 WHERE STOCK_CODE = 'BOLT'", "BOLT",
         "LAST_TRAN is 3, but the chain ends at record 4"},
        {"UPDATE products SET LAST_TRAN = 5 WHERE STOCK_CODE = 'EMPTY'", "EMPTY",
         "LAST_TRAN is 5, but the chain is empty"},
        {"UPDATE products SET NO_OF_TRAN = 5 WHERE STOCK_CODE = 'BOLT'", "BOLT",
         "NO_OF_TRAN is 5, but the chain holds 4 transactions"},
        // A chain cut short: the end found from the other side, and the stray.
        {"UPDATE transactions SET NEXT_ITEM = 0 WHERE RECORD_NUMBER = 2", "BOLT",
         "record 3 belongs to this product but is not in its chain"},
        {"UPDATE transactions SET NEXT_ITEM = 77 WHERE RECORD_NUMBER = 2", "BOLT",
         "NEXT_ITEM of record 2 is 77, but record 3 comes after it"},
        {"INSERT INTO transactions(RECORD_NUMBER, STOCK_CODE, DATE, TYPE) "
         "VALUES(6, 'HOSE', '2026-01-01', 3)",
         "HOSE", "record 6 belongs to this product but is not in its chain"},
        {"UPDATE products SET COST_MTH3 = COST_MTH3 + 0.01 WHERE STOCK_CODE = 'BOLT'", "BOLT",
         "COST_MTH3 is 5.51, but the goods-out transactions dated in it make 5.5"},
        {"UPDATE products SET SALES_MTH3 = SALES_MTH3 + 0.000002 WHERE STOCK_CODE = 'BOLT'", "BOLT",
         "SALES_MTH3 is 12.500002"},
        {"UPDATE transactions SET QUANTITY = 4 WHERE RECORD_NUMBER = 3", "BOLT",
         "QTY_SOLD_MTH5 is 3, but the goods-out transactions dated in it make 4"},
        {"UPDATE transactions SET TYPE = 3 WHERE RECORD_NUMBER = 5", "HOSE",
         "QTY_SOLD_BF is 2, but the goods-out transactions dated in it make 0"},
        {"UPDATE transactions SET DATE = '2026-02-30' WHERE RECORD_NUMBER = 2", "BOLT",
         "record 2 is goods out, but its date \"2026-02-30\" is no date"},
        {"UPDATE transactions SET STOCK_CODE = 'GONE' WHERE RECORD_NUMBER = 5", "HOSE",
         "record 5 names product \"GONE\", which is not in the company"},
        {"UPDATE setup SET value = '13' WHERE name = 'START_MONTH'", "",
         "START_MONTH \"13\") cannot be read, so no period figure was checked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Damage);
        const std::string path = MakeCompany();
        Damage(path, c.Damage);
        const auto report = Integrity::CheckCompany(EditingTests::Records(path));
        EXPECT_FALSE(report.Clean());
        // Company problems are always searched, since some damage, such as an unreadable
        // START_MONTH, is reported for the company as a whole.
        std::vector<std::string> problems = report.CompanyProblems;
        for (const auto& product : report.Products) {
            // Any product other than the expected one that reports anything fails the case, so a
            // damage must not spill into other products' reports.
            if (product.Code == c.Product)
                problems.insert(problems.end(), product.Problems.begin(), product.Problems.end());
            else
                ADD_FAILURE() << product.Code << " reported: " << product.Problems.front();
        }
        std::string all;
        for (const auto& problem : problems)
            all += problem + "\n";
        // A plain substring search, unlike ExpectReported, so the expected text may be the start
        // or middle of a longer line.
        EXPECT_NE(all.find(c.Problem), std::string::npos) << all;
    }
}

TEST_P(StockCheckTest, ReportsEveryValueItsFieldCannotHold) {
    // A number that is no finite number: SQLite makes infinity of an
    // overflowing literal; the server takes it only by its name.
    const std::string infinity = OnServer() ? "'Infinity'" : "9e999";
    // 'NaN' becomes a floating value on the server and is reported as not finite, but SQLite keeps
    // it as text and reports it as not a number. Lengths one past the limit (61 of 60, 31 of 30)
    // are reported. A record with an unknown type, or a quantity that is no number, stops its
    // product's period figures from being worked out, and the report names that record.
    ExpectReported({
        {"UPDATE transactions SET SALES_PRICE = " + infinity + " WHERE RECORD_NUMBER = 2", "BOLT",
         "SALES_PRICE of record 2 is Infinity, which is not a finite number"},
        {"UPDATE products SET QTY_SOLD_BF = " + infinity + " WHERE STOCK_CODE = 'HOSE'", "HOSE",
         "QTY_SOLD_BF is Infinity, which is not a finite number"},
        {"UPDATE transactions SET COST_PRICE = 'NaN' WHERE RECORD_NUMBER = 2", "BOLT",
         OnServer() ? "COST_PRICE of record 2 is NaN, which is not a finite number"
                    : "COST_PRICE of record 2 is \"NaN\", which is not a number"},
        {"UPDATE transactions SET TYPE = 11 WHERE RECORD_NUMBER = 5", "HOSE",
         "TYPE of record 5 is 11, which is no transaction type"},
        {"UPDATE transactions SET DATE = '31/12/2025' WHERE RECORD_NUMBER = 4", "BOLT",
         "DATE of record 4 is \"31/12/2025\", which is no date"},
        {"UPDATE transactions SET DATE = 20260101 WHERE RECORD_NUMBER = 4", "BOLT",
         "DATE of record 4 is \"20260101\", which is no date"},
        {"UPDATE transactions SET DETAILS = " + Repeated('x', 61) + " WHERE RECORD_NUMBER = 1",
         "BOLT", "DETAILS of record 1 is 61 characters long; it holds at most 60"},
        {"UPDATE transactions SET REFERENCE = " + Repeated('r', 31) + " WHERE RECORD_NUMBER = 1",
         "BOLT", "REFERENCE of record 1 is 31 characters long; it holds at most 30"},
        {"UPDATE transactions SET TYPE = 99 WHERE RECORD_NUMBER = 5", "HOSE",
         "the period figures cannot be worked out until record 5 is corrected"},
        {"UPDATE transactions SET QUANTITY = 'NaN' WHERE RECORD_NUMBER = 2", "BOLT",
         "the period figures cannot be worked out until record 2 is corrected"},
    });
}

// Values only an untyped SQLite column holds: text or binary data in number columns, a fraction in
// a whole-number column, and text that is binary, is not UTF-8 or holds a zero byte. Binary values
// are shown as SQL hex literals.
TEST_P(EmbeddedStockCheckTest, ReportsEveryValueOnlyAnUntypedColumnHolds) {
    // The last case moves record 5 to a product that does not exist. With an empty Product, its
    // QUANTITY problem must appear among the company's problems, since no product in the company
    // owns the record.
    ExpectReported({
        {"UPDATE transactions SET QUANTITY = 'lots' WHERE RECORD_NUMBER = 1", "BOLT",
         "QUANTITY of record 1 is \"lots\", which is not a number"},
        {"UPDATE transactions SET QTY_USED = x'00ff' WHERE RECORD_NUMBER = 4", "BOLT",
         "QTY_USED of record 4 is X'00FF', which is not a number"},
        {"UPDATE transactions SET TYPE = 'GO' WHERE RECORD_NUMBER = 5", "HOSE",
         "TYPE of record 5 is \"GO\", which is not a number"},
        {"UPDATE transactions SET PREV_ITEM = 'one' WHERE RECORD_NUMBER = 1", "BOLT",
         "PREV_ITEM of record 1 is \"one\", which is not a whole number"},
        {"UPDATE products SET DESCRIPTION = x'c328' WHERE STOCK_CODE = 'EMPTY'", "EMPTY",
         "DESCRIPTION holds binary data, not text"},
        {"UPDATE products SET DESCRIPTION = CAST(x'c328' AS TEXT) WHERE STOCK_CODE = 'EMPTY'",
         "EMPTY", "DESCRIPTION is not UTF-8 text"},
        {"UPDATE products SET DESCRIPTION = CAST(x'426f006c74' AS TEXT) WHERE STOCK_CODE = "
         "'EMPTY'",
         "EMPTY", "DESCRIPTION holds a zero byte"},
        {"UPDATE transactions SET REFERENCE = CAST(x'504f0031' AS TEXT) WHERE RECORD_NUMBER = 3",
         "BOLT", "REFERENCE of record 3 holds a zero byte"},
        {"UPDATE products SET LAST_PURCHASE_PRICE = 'abc' WHERE STOCK_CODE = 'HOSE'", "HOSE",
         "LAST_PURCHASE_PRICE is \"abc\", which is not a number"},
        {"UPDATE products SET SALES_MTH3 = 'twelve' WHERE STOCK_CODE = 'BOLT'", "BOLT",
         "SALES_MTH3 is \"twelve\", which is not a number"},
        {"UPDATE products SET NO_OF_TRAN = 4.5 WHERE STOCK_CODE = 'BOLT'", "BOLT",
         "NO_OF_TRAN is 4.5, which is not a whole number"},
        // A goods-out value that is no number leaves its periods unknown.
        {"UPDATE transactions SET QUANTITY = '5 boxes' WHERE RECORD_NUMBER = 2", "BOLT",
         "the period figures cannot be worked out until record 2 is corrected"},
        {"UPDATE transactions SET STOCK_CODE = 'GONE', QUANTITY = 'x' WHERE RECORD_NUMBER = 5", "",
         "QUANTITY of record 5 is \"x\", which is not a number"},
    });
}

// Under data version 11.0 a reference holds 8 characters. The fixture's 8-character PO123456
// checks clean, and a ninth character is then the only problem reported.
TEST_P(StockCheckTest, AnOldDataVersionHoldsEightCharactersOfReference) {
    Sage::CompanyOptions options;
    options.Version = "11.0";
    const std::string path = Root.Path() + "/old";
    auto created = Sage::CompanyBuilder::Create(path, Options(options));
    ASSERT_TRUE(created.Ok()) << created.Reason();
    auto builder = std::move(created).Value();
    builder->AddProduct("NUT", "Nut", 1);
    builder->AddTransaction("NUT", "01/01/2026", kGI, "PO123456", "In", 1, 0, 1, 0);
    ASSERT_TRUE(TestSupport::Succeeded(builder->Finish()));
    EXPECT_TRUE(ChecksClean(path));
    // No WHERE clause is needed, since this company holds one transaction.
    Damage(path, "UPDATE transactions SET REFERENCE = 'PO1234567'");
    const auto report = Integrity::CheckCompany(EditingTests::Records(path));
    ASSERT_EQ(report.Products.size(), 1U);
    EXPECT_EQ(
        report.Products[0].Problems,
        std::vector<std::string>{"REFERENCE of record 1 is 9 characters long; it holds at most 8"});
}

// Dropping two product columns and the journal table makes ReadCompanyRecords refuse, naming
// everything missing in one reason. ReadJournal refuses as well, naming only the table it needs.
TEST_P(StockCheckTest, AStoreWithoutWhatALoginNeedsIsNotChecked) {
    const std::string path = MakeCompany();
    Damage(path, "ALTER TABLE products DROP COLUMN COST_MTH3; ALTER TABLE products DROP COLUMN "
                 "SALES_BF; DROP TABLE journal");
    const auto records = Integrity::ReadCompanyRecords(path);
    EXPECT_FALSE(records.Ok());
    EXPECT_NE(records.Reason().find("lacks what a login needs: the columns COST_MTH3, SALES_BF of "
                                    "products; the table journal"),
              std::string::npos)
        << records.Reason();
    const auto journal = Integrity::ReadJournal(path);
    EXPECT_FALSE(journal.Ok());
    EXPECT_NE(journal.Reason().find("lacks what the journal needs: the table journal"),
              std::string::npos)
        << journal.Reason();
}

// Figures agree within a millionth either way, so 12.5000009 matches 12.5 but 12.5000011 does not.
TEST(StockCheck, FiguresAgreeToAMillionth) {
    EXPECT_TRUE(Integrity::FiguresAgree(12.5, 12.5000009));
    EXPECT_FALSE(Integrity::FiguresAgree(12.5, 12.5000011));
    EXPECT_TRUE(Integrity::FiguresAgree(0, -0.0000009));
    EXPECT_FALSE(Integrity::FiguresAgree(0, 0.00001));
    // Where 15 digits no longer reach a millionth, a millionth of a millionth.
    EXPECT_TRUE(Integrity::FiguresAgree(123456789012.0, 123456789012.0 + 0.05));
    EXPECT_FALSE(Integrity::FiguresAgree(123456789012.0, 123456789012.0 + 0.5));
    // Infinity never agrees, not even with itself, so a figure that is not finite cannot pass as
    // correct.
    EXPECT_FALSE(Integrity::FiguresAgree(std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::infinity()));
}

// A folder without a stock.db is refused with a reason that names the file. A stock.db that is
// plain text is refused with some reason, whose wording is not pinned.
TEST_P(EmbeddedStockCheckTest, AFolderThatHoldsNoReadableCompanyIsNotChecked) {
    const auto nothing = Integrity::ReadCompanyRecords(Root.Path() + "/nothing");
    EXPECT_FALSE(nothing.Ok());
    EXPECT_NE(nothing.Reason().find("holds no stock.db"), std::string::npos) << nothing.Reason();

    const std::string garbage = Root.Path() + "/garbage";
    std::filesystem::create_directories(garbage);
    std::ofstream(garbage + "/stock.db") << "this is no database, just text long enough to look";
    const auto notADatabase = Integrity::ReadCompanyRecords(garbage);
    EXPECT_FALSE(notADatabase.Ok());
    EXPECT_FALSE(notADatabase.Reason().empty());
}

TEST_P(StockCheckTest, AStoreOfAnotherVersionIsNotChecked) {
    const std::string other = MakeCompany();
    Damage(other, OnServer() ? "UPDATE store_version SET version = 7" : "PRAGMA user_version = 7");
    const auto records = Integrity::ReadCompanyRecords(other);
    EXPECT_FALSE(records.Ok());
    // Both readers refuse, and the records reader gives a reason that mentions the version.
    EXPECT_NE(records.Reason().find("version"), std::string::npos) << records.Reason();
    EXPECT_FALSE(Integrity::ReadJournal(other).Ok());
}

} // namespace
