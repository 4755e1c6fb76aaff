/*
 * Checks the generated demo company in two ways: raw rows compared straight from the store through
 * RawStore, and the default company read back through EmbeddedStockData as the program reads it.
 * The DemoCompany fixture builds one company for the whole suite in a temporary folder, and each
 * test logs in afresh. Codes walks the products, and Chain walks the transaction chain of
 * whichever product was last found, so FindProduct must come before each Chain call. The tests
 * then compare what the generator stored against sums, orders and shapes worked out from those
 * chains.
 */
#include "demo/company_builder.h"
#include "sage/company_fixture.h"
#include "sage/embedded_stock_data.h"
#include "shared/dates.h"
#include "shared/text_rules.h"
#include "shared/tran_types.h"
#include "support/status_assertions.h"

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace {

using SageTests::RawStore;

// Returns every row of one table in insertion order, each as one string from RawStore; ordering by
// rowid makes two stores comparable row by row. The table name is pasted into the query, and only
// fixed names are passed here.
std::vector<std::string> TableRows(const std::string& company, const std::string& table) {
    return RawStore(company).Rows("SELECT * FROM " + table + " ORDER BY rowid");
}

// Returns the path whether or not creation succeeded, so a failure shows first as this expectation
// and then in whatever the later reads find.
std::string Create(const TestSupport::TempDir& folder, const std::string& name,
                   const Sage::CompanyOptions& options) {
    const std::string path = folder.Path() + "/" + name;
    EXPECT_TRUE(TestSupport::Succeeded(Sage::CreateCompany(path, options)));
    return path;
}

// The generated company depends only on the options: the same seed must give identical rows in all
// three tables, and another seed must change products and transactions. The emptiness check stops
// the equality from passing on two empty tables.
TEST(GeneratedCompany, SameSeedGivesTheSameCompanyFieldByField) {
    TestSupport::TempDir folder;
    Sage::CompanyOptions options;
    options.Products = 60;
    options.Seed = 7;
    const std::string first = Create(folder, "first", options);
    const std::string second = Create(folder, "second", options);
    options.Seed = 8;
    const std::string other = Create(folder, "other", options);
    for (const char* table : {"setup", "products", "transactions"}) {
        SCOPED_TRACE(table);
        EXPECT_FALSE(TableRows(first, table).empty());
        EXPECT_EQ(TableRows(first, table), TableRows(second, table));
    }
    EXPECT_NE(TableRows(first, "products"), TableRows(other, "products"));
    EXPECT_NE(TableRows(first, "transactions"), TableRows(other, "transactions"));
}

// CreateCompany must refuse two cases: a path that already holds a company, with a reason saying
// so, and options that cannot describe a year, here start month 13, with some non-empty reason.
TEST(GeneratedCompany, RefusesAFolderThatHoldsACompanyAndOptionsThatMakeNone) {
    TestSupport::TempDir folder;
    Sage::CompanyOptions options;
    options.Products = 2;
    const std::string path = Create(folder, "company", options);
    const MKesLib::Status taken = Sage::CreateCompany(path, options);
    EXPECT_FALSE(taken.Ok());
    EXPECT_NE(taken.Reason().find("already holds a company"), std::string::npos) << taken.Reason();
    options.StartMonth = 13;
    const MKesLib::Status noMonth = Sage::CreateCompany(folder.Path() + "/bad", options);
    EXPECT_FALSE(noMonth.Ok());
    EXPECT_NE(noMonth.Reason(), "");
}

// The demo company, read back through the component as the program reads it.
class DemoCompany : public ::testing::Test {
protected:
    // The company is built once for the suite because every test only reads it. The folder is held
    // by pointer so it lives across tests and is removed in TearDownTestSuite.
    static void SetUpTestSuite() {
        s_folder = new TestSupport::TempDir;
        s_path = s_folder->Path() + "/Demodata/Accdata";
        ASSERT_TRUE(TestSupport::Succeeded(Sage::CreateCompany(s_path, Sage::CompanyOptions{})));
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    // Each test gets its own EmbeddedStockData logged in as MANAGER with an empty password; on
    // failure the component's last error is shown.
    void SetUp() override { ASSERT_TRUE(Data.Login(s_path, "MANAGER", "")) << Data.GetLastError(); }

    // One transaction as read through the component, with the stored type number turned into its
    // two-letter text and the figures parsed from text.
    struct Row {
        long long Record;
        MKesLib::Date Date;
        std::string Type;
        std::string Reference;
        std::string Details;
        double Quantity;
        double QtyUsed;
        double Cost;
        double Sales;
    };

    // Walks the found product's chain in the order the component follows its links, then checks
    // that the walk met no broken link. An unparsable date is reported and stored as a default
    // Date, so the row still counts.
    std::vector<Row> Chain() {
        std::vector<Row> rows;
        EXPECT_TRUE(Data.StartTranScan(true));
        while (Data.NextTran()) {
            const auto date = MKesLib::ParseStoreDate(Data.GetTranField("DATE"));
            EXPECT_TRUE(date) << Data.GetTranField("DATE");
            rows.push_back({std::stoll(Data.GetTranField("RECORD_NUMBER")),
                            date.value_or(MKesLib::Date{}),
                            MKesLib::TranTypeText(std::stoll(Data.GetTranField("TYPE"))),
                            Data.GetTranField("REFERENCE"), Data.GetTranField("DETAILS"),
                            MKesLib::TextToNumber(Data.GetTranField("QUANTITY")),
                            MKesLib::TextToNumber(Data.GetTranField("QTY_USED")),
                            MKesLib::TextToNumber(Data.GetTranField("COST_PRICE")),
                            MKesLib::TextToNumber(Data.GetTranField("SALES_PRICE"))});
        }
        EXPECT_FALSE(Data.ChainBroken()) << Data.BrokenChainText();
        return rows;
    }

    std::vector<std::string> Codes() {
        std::vector<std::string> codes;
        EXPECT_TRUE(Data.StartProductScan("", ""));
        while (Data.NextProduct())
            codes.push_back(Data.GetProductField("STOCK_CODE"));
        return codes;
    }

    static TestSupport::TempDir* s_folder;
    static std::string s_path;
    Sage::EmbeddedStockData Data;
};

TestSupport::TempDir* DemoCompany::s_folder = nullptr;
std::string DemoCompany::s_path;

// Each product stores per-period sold quantity, cost and sales. Per period suffix these must equal
// the sums of quantity, quantity times cost and quantity times sales over its GO rows. Example: GO
// rows of 3 at cost 2 and 1 at cost 4 in one period give QTY_SOLD 4 and COST 10.
TEST_F(DemoCompany, PeriodFiguresAreTheSumsOfTheGoodsOutTransactions) {
    const int year = std::stoi(Data.GetSetupField("FINANCIAL_YEAR"));
    const int month = std::stoi(Data.GetSetupField("START_MONTH"));
    std::set<std::string> periodsWithSales;
    for (const std::string& code : Codes()) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(Data.FindProduct(code));
        // Maps a period suffix to {quantity, cost, sales}; operator[] makes a zeroed entry, so
        // periods without goods out are compared against 0 below.
        std::map<std::string, std::array<double, 3>> sums;
        for (const Row& row : Chain())
            if (row.Type == "GO") {
                auto& sum = sums[MKesLib::PeriodSuffix(row.Date, year, month)];
                sum[0] += row.Quantity;
                sum[1] += row.Quantity * row.Cost;
                sum[2] += row.Quantity * row.Sales;
            }
        // Every period suffix is checked, not only those with sales, so a non-zero figure stored
        // in an empty period fails too.
        for (const std::string& period : MKesLib::PeriodSuffixes()) {
            const auto& sum = sums[period];
            const char* prefixes[] = {"QTY_SOLD_", "COST_", "SALES_"};
            for (int k = 0; k < 3; ++k) {
                const double stored =
                    MKesLib::TextToNumber(Data.GetProductField(prefixes[k] + period));
                EXPECT_NEAR(stored, sum[static_cast<std::size_t>(k)], 1e-9)
                    << prefixes[k] << period;
            }
            if (sum[0] > 0)
                periodsWithSales.insert(period);
        }
    }
    // Sales all through the year, and some brought forward from the last.
    EXPECT_TRUE(periodsWithSales.count("BF"));
    // At least twelve distinct period suffixes must carry some sales.
    EXPECT_GE(periodsWithSales.size(), 12u);
}

// Checks the default company's shape. There must be 40 distinct products with bounded code and
// description lengths. Each chain must open with an AI row and have rising record numbers and
// non-decreasing dates. Quantities must be positive, costs must have at most two decimals, and
// sales must be above cost.
TEST_F(DemoCompany, LooksLikeASmallTradingBusinessLedger) {
    const std::vector<std::string> codes = Codes();
    EXPECT_EQ(codes.size(), 40u);
    EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), codes.size());
    std::map<std::string, int> types;
    std::set<long long> records;
    bool chainsInterleave = false;
    for (const std::string& code : codes) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(Data.FindProduct(code));
        EXPECT_LE(code.size(), 30u);
        EXPECT_LE(Data.GetProductField("DESCRIPTION").size(), 60u);
        EXPECT_GT(Data.GetProductField("DESCRIPTION").size(), 8u);
        const std::vector<Row> chain = Chain();
        ASSERT_FALSE(chain.empty());
        // The chain's length must equal the product's stored transaction count, which the
        // component returns as text.
        EXPECT_EQ(std::to_string(chain.size()), Data.GetTranCount());
        EXPECT_EQ(chain.front().Type, "AI"); // the opening balance
        double lastIn = 0;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            const Row& row = chain[i];
            ++types[row.Type];
            records.insert(row.Record);
            if (i > 0) {
                const Row& before = chain[i - 1];
                EXPECT_LT(before.Record, row.Record);
                // Dates are compared as (year, month, day) tuples, so no ordering on Date itself
                // is needed.
                EXPECT_LE(std::tie(before.Date.Year, before.Date.Month, before.Date.Day),
                          std::tie(row.Date.Year, row.Date.Month, row.Date.Day));
                // A gap of more than one record between neighbours means another product's
                // transaction lies between them; at least one such gap must occur across all
                // products.
                chainsInterleave = chainsInterleave || row.Record > before.Record + 1;
            }
            EXPECT_LE(row.Reference.size(), 8u) << row.Reference;
            EXPECT_FALSE(row.Details.empty());
            EXPECT_GT(row.Quantity, 0);
            // Rounding to two decimals and back must give the same double, so the cost carries no
            // more than two decimal places.
            EXPECT_EQ(row.Cost, std::round(row.Cost * 100) / 100);
            EXPECT_GT(row.Sales, row.Cost);
            // LAST_PURCHASE_PRICE must match the cost of the last AI, GI or MI row in the chain;
            // lastIn starts at 0 before the walk.
            if (row.Type == "AI" || row.Type == "GI" || row.Type == "MI")
                lastIn = row.Cost;
        }
        EXPECT_EQ(MKesLib::TextToNumber(Data.GetProductField("LAST_PURCHASE_PRICE")), lastIn);
        EXPECT_GT(MKesLib::TextToNumber(Data.GetProductField("AVERAGE_COST_PRICE")), 0);
        EXPECT_EQ(Data.GetProductField("LAST_COST_DISCOUNT"), "0");
    }
    EXPECT_TRUE(chainsInterleave);
    // Record numbers run from 1 without a gap across all chains.
    EXPECT_EQ(*records.rbegin(), static_cast<long long>(records.size()));
    // Goods out must outnumber goods in, and goods in must outnumber the MO, AO, DO, WO and GR
    // rows taken together.
    EXPECT_GT(types["GO"], types["GI"]);
    EXPECT_GT(types["GI"], types["MO"] + types["AO"] + types["DO"] + types["WO"] + types["GR"]);
    for (const char* type : {"AI", "GI", "GO"})
        EXPECT_GT(types[type], 0) << type;
}

} // namespace
