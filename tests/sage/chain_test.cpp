/*
 * Tests the read side of Sage::EmbeddedStockData against the SmallCompany fixture. It checks the
 * text form of fields, forward and backward walks of a product's transaction chain,
 * single-transaction lookup by record number, how a damaged chain stops a walk, and that the
 * current product, scan position and setup values survive reads and writes made in between. The
 * Reads cases run on both store kinds, each with a freshly built company that SetUp logs in to.
 * The BrokenChains cases build their own default, embedded company and damage it through RawStore
 * before logging in.
 */
#include "sage/company_fixture.h"
#include "sage/embedded_stock_data.h"

namespace {

using SageTests::Contains;
using SageTests::RawStore;
using SageTests::SmallCompany;
using SageTests::WalkChain;
using Records = std::vector<std::string>;

// Gtest constructs this once per test and parameter, so every case starts from an unchanged
// company.
class Reads : public ::testing::TestWithParam<SageTests::StoreKind> {
protected:
    // The fixture's manager login has an empty password; if it fails, the test stops here with the
    // component's last error attached.
    void SetUp() override {
        ASSERT_TRUE(Data.Login(Company.Path, "MANAGER", "")) << Data.GetLastError();
    }

    // Company is declared before Data, so the company exists before any login and is destroyed
    // only after Data.
    SmallCompany Company{{}, GetParam()};
    Sage::EmbeddedStockData Data;
};

// Each Reads test runs twice, named Embedded and Server by BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, Reads, SageTests::kBothBackends, SageTests::BackendName);

// Fields come back as text: numbers use "." with trailing zeros dropped (the fixture's 4.10 reads
// "4.1"), and dates read as dd/mm/yyyy.
TEST_P(Reads, FieldsCrossAsTextWithPointDecimalsAndDayFirstDates) {
    ASSERT_TRUE(Data.FindProduct("BOLT-M6"));
    // This is the product's stored count, matching the four chain records 1, 3, 4 and 6.
    EXPECT_EQ(Data.GetTranCount(), "4");
    ASSERT_TRUE(Data.StartTranScan(true));
    ASSERT_TRUE(Data.NextTran());
    // Two steps from the start of a forward scan reach the chain's second record, record 3.
    ASSERT_TRUE(Data.NextTran());
    const std::vector<std::pair<const char*, const char*>> transaction = {
        {"RECORD_NUMBER", "3"},   {"STOCK_CODE", "BOLT-M6"}, {"PREV_ITEM", "1"},
        {"NEXT_ITEM", "4"},       {"DATE", "14/02/2026"},    {"TYPE", "4"},
        {"REFERENCE", "INV1043"}, {"DETAILS", "Cash sale"},  {"QUANTITY", "2.5"},
        {"QTY_USED", "0"},        {"COST_PRICE", "4.1"},     {"SALES_PRICE", "7.2"},
    };
    // Streaming the field name makes a failed expectation say which field differed.
    for (const auto& [field, text] : transaction)
        EXPECT_EQ(Data.GetTranField(field), text) << field;
    // The month figures agree with the fixture: record 3 gives 2.5 sold, 2.5 × 4.10 = 10.25 cost
    // and 2.5 × 7.20 = 18 sales, and record 6 gives 10 × 7.50 = 75.
    const std::vector<std::pair<const char*, const char*>> product = {
        {"STOCK_CODE", "BOLT-M6"},
        {"FIRST_TRAN", "1"},
        {"LAST_TRAN", "6"},
        {"NO_OF_TRAN", "4"},
        {"LAST_PURCHASE_PRICE", "4.25"},
        {"AVERAGE_COST_PRICE", "4.1"},
        {"LAST_COST_DISCOUNT", "0"},
        {"QTY_SOLD_MTH2", "2.5"},
        {"COST_MTH2", "10.25"},
        {"SALES_MTH2", "18"},
        {"QTY_SOLD_MTH3", "10"},
        {"SALES_MTH3", "75"},
        {"QTY_SOLD_BF", "0"},
    };
    for (const auto& [field, text] : product)
        EXPECT_EQ(Data.GetProductField(field), text) << field;
    // An unknown field name throws instead of reading as empty, and a month suffix beyond the ones
    // read above counts as unknown.
    EXPECT_THROW(Data.GetTranField("COLOUR"), Sage::ComponentError);
    EXPECT_THROW(Data.GetProductField("QTY_SOLD_MTH13"), Sage::ComponentError);
    // The throw also leaves the offending name in GetLastError.
    EXPECT_TRUE(Contains(Data.GetLastError(), "QTY_SOLD_MTH13"));
}

// Forward walks follow the chain from its first link and backward walks from its last. BOLT-M6's
// records are interleaved with HOSE-15M's records 2 and 5, so the walk must skip them.
TEST_P(Reads, ChainsAreWalkedInLinkOrderBothWays) {
    ASSERT_TRUE(Data.FindProduct("BOLT-M6"));
    EXPECT_EQ(WalkChain(Data), (Records{"1", "3", "4", "6"}));
    // Passing false starts the scan at the last record and steps backwards.
    ASSERT_TRUE(Data.StartTranScan(false));
    Records backwards;
    while (Data.NextTran())
        backwards.push_back(Data.GetTranField("RECORD_NUMBER"));
    EXPECT_EQ(backwards, (Records{"6", "4", "3", "1"}));
    // A walk that reaches the end is not flagged broken and leaves no error text.
    EXPECT_FALSE(Data.ChainBroken());
    EXPECT_EQ(Data.GetLastError(), "");

    ASSERT_TRUE(Data.FindProduct("PAINT-WHT5L"));
    // A product with no transactions gives an empty walk that is not broken, and leaves no current
    // transaction, so reading a transaction field throws.
    EXPECT_EQ(WalkChain(Data), Records{});
    EXPECT_FALSE(Data.ChainBroken());
    EXPECT_THROW(Data.GetTranField("DATE"), Sage::ComponentError);
}

// What a save does to read the one transaction it corrects: by its record,
// never another product's, and with no walk along the chain.
TEST_P(Reads, ATransactionIsFoundByItsRecordButNeverAnotherProducts) {
    // Without a current product, FindTran refuses rather than looking across all products.
    EXPECT_FALSE(Data.FindTran("3"));
    EXPECT_EQ(Data.GetLastError(), "No product is current");
    ASSERT_TRUE(Data.FindProduct("BOLT-M6"));
    ASSERT_TRUE(Data.FindTran("4")) << Data.GetLastError();
    EXPECT_EQ(Data.GetTranField("RECORD_NUMBER"), "4");
    EXPECT_EQ(Data.GetTranField("REFERENCE"), "PO2211");
    EXPECT_EQ(Data.GetTranField("DATE"), "03/03/2026");

    // Record 5 exists but is HOSE-15M's. The refusal names both stock codes, and the failed find
    // drops the previously current record 4, so DETAILS then throws.
    EXPECT_FALSE(Data.FindTran("5"));
    EXPECT_EQ(Data.GetLastError(), "Record 5 belongs to product HOSE-15M, not to BOLT-M6");
    EXPECT_THROW(Data.GetTranField("DETAILS"), Sage::ComponentError);
    // A missing record, a zero and a non-numeric text each get their own wording.
    const std::vector<std::pair<const char*, const char*>> refused = {
        {"412", "There is no transaction with record number 412"},
        {"0", "\"0\" is not a record number"},
        {"4x", "\"4x\" is not a record number"},
    };
    for (const auto& [record, why] : refused) {
        SCOPED_TRACE(record);
        EXPECT_FALSE(Data.FindTran(record));
        EXPECT_EQ(Data.GetLastError(), why);
    }

    // A walk under way ends there.
    ASSERT_TRUE(Data.StartTranScan(true));
    // The scan's first step makes record 1 current. FindTran then jumps to record 6, and the next
    // NextTran returns false instead of carrying on from either record.
    ASSERT_TRUE(Data.NextTran());
    ASSERT_TRUE(Data.FindTran("6")) << Data.GetLastError();
    EXPECT_EQ(Data.GetTranField("DETAILS"), "Oak Lane Joinery");
    EXPECT_FALSE(Data.NextTran());
}

// One damage case: Damage is SQL run on the raw store before login, Walked is the records read
// before the walk stops, and Where is a piece of the expected broken-chain text.
struct BrokenChain {
    const char* Name;
    const char* Damage;
    Records Walked;
    const char* Where;
};

// Each case builds its own company because the damage is written into the store. The last two
// cases spoil FIRST_TRAN, so nothing is walked before the stop.
TEST(BrokenChains, StopAtTheFirstBadLinkAndSayWhere) {
    const std::vector<BrokenChain> cases = {
        {"loop back into the chain",
         "UPDATE transactions SET NEXT_ITEM = 3 WHERE RECORD_NUMBER = 4",
         {"1", "3", "4"},
         "Chain of BOLT-M6 broken after record 4: record 3 was already read"},
        {"record linked to itself",
         "UPDATE transactions SET NEXT_ITEM = 3 WHERE RECORD_NUMBER = 3",
         {"1", "3"},
         "after record 3: record 3 was already read"},
        {"link into another product's chain",
         "UPDATE transactions SET NEXT_ITEM = 5 WHERE RECORD_NUMBER = 3",
         {"1", "3"},
         "after record 3: record 5 belongs to product HOSE-15M"},
        {"link to a record that does not exist",
         "UPDATE transactions SET NEXT_ITEM = 412 WHERE RECORD_NUMBER = 4",
         {"1", "3", "4"},
         "after record 4: record 412 does not exist"},
        {"first link to a record that does not exist",
         "UPDATE products SET FIRST_TRAN = 398 WHERE STOCK_CODE = 'BOLT-M6'",
         {},
         "Chain of BOLT-M6 broken at its first link: record 398 does not exist"},
        {"first link into another product's chain",
         "UPDATE products SET FIRST_TRAN = 2 WHERE STOCK_CODE = 'BOLT-M6'",
         {},
         "record 2 belongs to product HOSE-15M"},
    };
    for (const BrokenChain& test : cases) {
        SCOPED_TRACE(test.Name);
        SmallCompany company;
        // The damage is made before the component logs in.
        RawStore(company.Path).Execute(test.Damage);
        Sage::EmbeddedStockData data;
        ASSERT_TRUE(data.Login(company.Path, "MANAGER", "")) << data.GetLastError();
        ASSERT_TRUE(data.FindProduct("BOLT-M6"));
        // The walk returns the records read up to the first bad link.
        EXPECT_EQ(WalkChain(data), test.Walked);
        EXPECT_TRUE(data.ChainBroken());
        EXPECT_TRUE(Contains(data.BrokenChainText(), test.Where));
        // The broken-chain text doubles as the last error.
        EXPECT_EQ(data.GetLastError(), data.BrokenChainText());
        EXPECT_FALSE(data.NextTran()); // stays stopped

        // The next walk starts afresh.
        ASSERT_TRUE(data.FindProduct("HOSE-15M"));
        // HOSE-15M's chain, records 2 and 5, is undamaged in every case, and walking it clears the
        // broken flag.
        EXPECT_EQ(WalkChain(data), (Records{"2", "5"}));
        EXPECT_FALSE(data.ChainBroken());
    }
}

// NO_OF_TRAN is set below (2) and above (9) the chain's four records. GetTranCount reports the
// stored figure, but the walk still follows the links to the end and is not flagged broken.
TEST(BrokenChains, CountThatDisagreesWithTheChainDoesNotShortenTheWalk) {
    for (const char* count : {"2", "9"}) {
        SCOPED_TRACE(count);
        SmallCompany company;
        RawStore(company.Path)
            .Execute(std::string("UPDATE products SET NO_OF_TRAN = ") + count +
                     " WHERE STOCK_CODE = 'BOLT-M6'");
        Sage::EmbeddedStockData data;
        ASSERT_TRUE(data.Login(company.Path, "MANAGER", "")) << data.GetLastError();
        ASSERT_TRUE(data.FindProduct("BOLT-M6"));
        EXPECT_EQ(data.GetTranCount(), count);
        EXPECT_EQ(WalkChain(data), (Records{"1", "3", "4", "6"}));
        EXPECT_FALSE(data.ChainBroken());
    }
}

TEST_P(Reads, FoundProductStaysCurrentThroughTransactionReadsAndWrites) {
    ASSERT_TRUE(Data.FindProduct("HOSE-15M"));
    ASSERT_TRUE(Data.StartTranScan(true));
    ASSERT_TRUE(Data.NextTran());
    // The write goes by record number while record 2 is current and does not move the scan, so the
    // next step reads record 5's new text.
    EXPECT_TRUE(Data.SetTranField("5", "DETAILS", "Hill Top Builders Ltd"));
    // Unlike FindTran, writing by record number accepts another product's record, and the current
    // product stays HOSE-15M.
    EXPECT_TRUE(Data.SetTranField("3", "DETAILS", "another product's record")); // BOLT-M6
    EXPECT_EQ(Data.GetSetupField("STOCK_UNITDP"), "2");
    ASSERT_TRUE(Data.NextTran());
    EXPECT_EQ(Data.GetTranField("DETAILS"), "Hill Top Builders Ltd");
    // HOSE-15M has two records, so a third step ends the walk.
    EXPECT_FALSE(Data.NextTran());

    EXPECT_EQ(Data.GetProductField("STOCK_CODE"), "HOSE-15M");
    EXPECT_TRUE(Data.SetProductField("LAST_PURCHASE_PRICE", "12.95"));
    EXPECT_EQ(Data.GetProductField("LAST_PURCHASE_PRICE"), "12.95");
    // A fresh raw connection confirms the product write reached the store.
    EXPECT_EQ(RawStore(Company.Path)
                  .Text("SELECT LAST_PURCHASE_PRICE FROM products WHERE STOCK_CODE = 'HOSE-15M'"),
              "12.95");
}

// Setup reads made between scan steps must not move the current transaction.
TEST_P(Reads, SetupReadsLeaveTheCurrentTransactionAsItWas) {
    ASSERT_TRUE(Data.FindProduct("BOLT-M6"));
    ASSERT_TRUE(Data.StartTranScan(true));
    ASSERT_TRUE(Data.NextTran());
    ASSERT_TRUE(Data.NextTran());
    for (const char* name :
         {"STOCK_QTYDP", "STOCK_UNITDP", "FINANCIAL_YEAR", "START_MONTH", "COMPANY_NAME"})
        EXPECT_NE(Data.GetSetupField(name), "") << name;
    // An unknown setup name throws, and the scan still resumes from record 3.
    EXPECT_THROW(Data.GetSetupField("NO_SUCH_SETTING"), Sage::ComponentError);
    EXPECT_EQ(Data.GetTranField("RECORD_NUMBER"), "3");
    ASSERT_TRUE(Data.NextTran());
    EXPECT_EQ(Data.GetTranField("RECORD_NUMBER"), "4");
}

// The accounting program may move the company into its next year while we
// are logged in; the year and its first month must not be answered stale.
TEST_P(Reads, YearChangedByAnotherProgramIsSeenAndOtherSetupValuesOnReload) {
    EXPECT_EQ(Data.GetSetupField("FINANCIAL_YEAR"), "2026");
    EXPECT_EQ(Data.GetSetupField("STOCK_QTYDP"), "2");
    // A second raw connection stands in for the other program changing setup while Data is logged
    // in.
    RawStore other(Company.Path);
    other.Execute("UPDATE setup SET value = '2027' WHERE name = 'FINANCIAL_YEAR'");
    other.Execute("UPDATE setup SET value = '4' WHERE name = 'START_MONTH'");
    other.Execute("UPDATE setup SET value = '3' WHERE name = 'STOCK_QTYDP'");
    // The year and start month are expected fresh at once, but STOCK_QTYDP is only checked after
    // ReloadSetup.
    EXPECT_EQ(Data.GetSetupField("FINANCIAL_YEAR"), "2027");
    EXPECT_EQ(Data.GetSetupField("START_MONTH"), "4");
    EXPECT_TRUE(Data.ReloadSetup());
    EXPECT_EQ(Data.GetSetupField("STOCK_QTYDP"), "3");
}

TEST_P(Reads, ScanDeliversProductsInRecordOrderAndSurvivesWritesOnTheWay) {
    EXPECT_EQ(Data.GetProductCount(), "3");
    // NextProduct returns false until a product scan has been started.
    EXPECT_FALSE(Data.NextProduct()); // no scan yet
    // Empty bounds scan every product.
    ASSERT_TRUE(Data.StartProductScan("", ""));
    Records codes;
    while (Data.NextProduct()) {
        codes.push_back(Data.GetProductField("STOCK_CODE"));
        // A write and a full chain walk made mid-scan must not lose the scan's place, so HOSE-15M
        // and PAINT-WHT5L still follow.
        if (codes.back() == "BOLT-M6") {
            EXPECT_EQ(Data.GetProductField("LAST_PURCHASE_PRICE"), "4.25");
            EXPECT_TRUE(Data.SetProductField("DESCRIPTION", "Hex bolt M6 x 40mm (box 100)"));
            EXPECT_EQ(Data.GetProductField("DESCRIPTION"), "Hex bolt M6 x 40mm (box 100)");
            EXPECT_EQ(WalkChain(Data).size(), 4u);
        }
    }
    EXPECT_EQ(codes, (Records{"BOLT-M6", "HOSE-15M", "PAINT-WHT5L"}));
    // Once the scan has run out, no product is current and reading a product field throws.
    EXPECT_THROW(Data.GetProductField("STOCK_CODE"), Sage::ComponentError);

    // Only HOSE-15M is expected, since in byte order "BOLT-M6" < "C" and "PAINT-WHT5L" > "P".
    ASSERT_TRUE(Data.StartProductScan("C", "P"));
    codes.clear();
    while (Data.NextProduct())
        codes.push_back(Data.GetProductField("STOCK_CODE"));
    EXPECT_EQ(codes, (Records{"HOSE-15M"}));
}

} // namespace
