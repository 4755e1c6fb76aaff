/*
 * Tests the import that builds a new company from a products CSV and a transactions CSV. The
 * fixture writes both texts into a temporary work folder and imports them into a data folder
 * beside them. ExpectNothingMade confirms that a refused import leaves only the two input files.
 * The good import reads the result back through the component and the company check to confirm CSV
 * quoting, mixed line ends, header and type letter case, and both date forms. Other tests cover
 * each bad value reported by file, line and column, the cap on listed problems, caller-given
 * figures and options, and the journal entry the import leaves.
 */
#include "demo/staged_company_folder.h"
#include "exchange/company_import.h"
#include "integrity/company_records.h"
#include "integrity/stock_check.h"
#include "sage/embedded_stock_data.h"
#include "shared/files.h"
#include "shared/setup_file.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class CompanyImport : public ::testing::Test {
protected:
    // Uses EXPECT, not ASSERT, because the helper returns a value. A file that fails to write
    // still shows up as a failure of the test.
    Exchange::ImportReport Import(const std::string& products, const std::string& transactions) {
        EXPECT_TRUE(MKesLib::WriteTextFile(ProductsFile, products).Ok());
        EXPECT_TRUE(MKesLib::WriteTextFile(TransactionsFile, transactions).Ok());
        Exchange::ImportRequest request;
        request.DataPath = DataPath;
        request.ProductsFile = ProductsFile;
        request.TransactionsFile = TransactionsFile;
        // With no name given, the first test expects the company name to match the data folder's
        // name.
        request.Company.Name.clear();
        return Exchange::ImportCompany(request);
    }

    // Nothing in the work folder but the two files: no company, no staging.
    void ExpectNothingMade() {
        EXPECT_FALSE(Sage::HoldsCompany(DataPath));
        // Counting every entry also catches a folder left under another name, which HoldsCompany
        // on DataPath would not see.
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Work.Path()))
            ++entries;
        EXPECT_EQ(entries, 2u);
    }

    TestSupport::TempDir Work;
    std::string DataPath = Work.File("Imported Ltd");
    std::string ProductsFile = Work.File("products.csv");
    std::string TransactionsFile = Work.File("transactions.csv");
};

TEST_F(CompanyImport, TakesEveryCsvHazardAndMakesACompanyThatAgrees) {
    // Headers come in mixed case and order, with CR LF line ends. One quoted field holds a comma
    // and doubled quotes; another holds a CR LF inside its quotes.
    const std::string products = "\xEF\xBB\xBF"
                                 "description,Stock_Code,LAST_PURCHASE_PRICE\r\n"
                                 "\"Bolt, M6 \"\"zinc\"\"\",BOLT-M6,0.12\r\n"
                                 "\"Caf\xC3\xA9 ^ blend\r\n(two lines)\",COFFEE,4.5\r\n"
                                 "Nothing moves,IDLE,0\r\n";
    // The transactions use LF line ends, dates in both forms, and types given as letters in any
    // case or as the number 3. GI becomes type 3, go becomes 4, and AO becomes 2, as the chain
    // read below shows.
    const std::string transactions = "STOCK_CODE,DATE,TYPE,QUANTITY,COST_PRICE,SALES_PRICE,"
                                     "REFERENCE,DETAILS\n"
                                     "BOLT-M6,02/01/2025,GI,100,0.1,0,PO1,\"Bought, boxed\"\n"
                                     "COFFEE,2025-01-03,3,10,4,0,,\n"
                                     "BOLT-M6,15/03/2025,go,40,0.1,0.25,INV1,\"say \"\"hi\"\"\"\n"
                                     "COFFEE,2025-12-31,GO,2.5,4,6,INV2,\"line\nend\"\n"
                                     "BOLT-M6,01/01/2024,AO,1,0.1,0,,before the year\n";
    const auto report = Import(products, transactions);
    ASSERT_TRUE(report.Created) << report.Error
                                << (report.Problems.empty() ? "" : report.Problems[0]);
    // Three product lines and five transaction lines, none refused, including the one dated before
    // the year.
    EXPECT_EQ(report.Products, 3u);
    EXPECT_EQ(report.Transactions, 5u);
    EXPECT_EQ(MKesLib::GetCompanyName(DataPath), "Imported Ltd");

    const auto records = Integrity::ReadCompanyRecords(DataPath);
    ASSERT_TRUE(records.Ok()) << records.Reason();
    // The newest transaction, 31/12/2025, makes the financial year 2025.
    EXPECT_EQ(records.Value().FinancialYearText, "2025");
    EXPECT_EQ(records.Value().StartMonthText, "1");
    const auto check = Integrity::CheckCompany(records.Value());
    EXPECT_TRUE(check.Clean());

    Sage::EmbeddedStockData data;
    ASSERT_TRUE(data.Login(DataPath, "MANAGER", "")) << data.GetLastError();
    ASSERT_TRUE(data.FindProduct("COFFEE"));
    EXPECT_EQ(data.GetProductField("DESCRIPTION"), "Caf\xC3\xA9 ^ blend\r\n(two lines)");
    // COFFEE's 2.5 sold on 31/12/2025 goes to month 12, and its sales are 2.5 × 6 = 15.
    EXPECT_EQ(data.GetProductField("QTY_SOLD_MTH12"), "2.5");
    EXPECT_EQ(data.GetProductField("SALES_MTH12"), "15");
    ASSERT_TRUE(data.FindProduct("BOLT-M6"));
    EXPECT_EQ(data.GetProductField("DESCRIPTION"), "Bolt, M6 \"zinc\"");
    // Record numbers follow the file's lines across both products. BOLT-M6 holds 1, 3 and 5, while
    // COFFEE's lines took 2 and 4.
    EXPECT_EQ(data.GetTranCount(), "3");
    // The chain follows the file's order, whatever the dates say.
    ASSERT_TRUE(data.StartTranScan(true));
    std::vector<std::string> seen;
    while (data.NextTran())
        seen.push_back(data.GetTranField("RECORD_NUMBER") + " " + data.GetTranField("DATE") + " " +
                       data.GetTranField("TYPE") + " " + data.GetTranField("DETAILS"));
    EXPECT_EQ(seen,
              (std::vector<std::string>{"1 02/01/2025 3 Bought, boxed", "3 15/03/2025 4 say \"hi\"",
                                        "5 01/01/2024 2 before the year"}));
}

TEST_F(CompanyImport, ReportsEveryBadValueByFileLineAndColumnAndMakesNothing) {
    const std::string goodProducts = "STOCK_CODE,DESCRIPTION\nA,Apple\nB,Banana\n";
    const std::string goodTransactions = "STOCK_CODE,DATE,TYPE,QUANTITY\nA,01/01/2026,GI,1\n";
    const std::string P = "products.csv";
    const std::string T = "transactions.csv";
    const struct {
        std::string Products;
        std::string Transactions;
        std::string File;
        std::string Expected; // LINE: COLUMN: start of the reason
    } cases[] = {
        {"STOCK_CODE,DESCRIPTION\nA,Apple\nA,Again\n", goodTransactions, P,
         "3: STOCK_CODE: \"A\" is given twice (first on line 2)"},
        {"STOCK_CODE,DESCRIPTION\n,Nothing\n", goodTransactions, P,
         "2: STOCK_CODE: the stock code is empty"},
        {"STOCK_CODE,DESCRIPTION\nA," + std::string(61, 'x') + "\n", goodTransactions, P,
         "2: DESCRIPTION: holds at most 60 characters"},
        {"STOCK_CODE,DESCRIPTION,LAST_PURCHASE_PRICE\nA,Apple,1\nB,Banana,\"1,5\"\n",
         goodTransactions, P, "3: LAST_PURCHASE_PRICE: must be a number"},
        {"STOCK_CODE,DESCRIPTION,COST_MTH3\nA,Apple,nan\n", goodTransactions, P,
         "2: COST_MTH3: must be a number"},
        {"STOCK_CODE,DESCRIPTION\nA,\"caf\xE9\"\n", goodTransactions, P,
         "2: DESCRIPTION: must be UTF-8 text"},
        {"STOCK_CODE,DESCRIPTION,COLOUR\nA,Apple,red\n", goodTransactions, P,
         "1: COLOUR: not a column of the products"},
        {"STOCK_CODE,DESCRIPTION,NO_OF_TRAN\nA,Apple,1\n", goodTransactions, P,
         "1: NO_OF_TRAN: cannot be imported"},
        {"STOCK_CODE\nA\n", goodTransactions, P, "1: DESCRIPTION: the column is missing"},
        {"STOCK_CODE,DESCRIPTION\nA\n", goodTransactions, P,
         "2: DESCRIPTION: the line ends before this column"},
        {"STOCK_CODE,DESCRIPTION\nA,Apple,extra\n", goodTransactions, P,
         "2: column 3: the line has more fields"},
        {"STOCK_CODE,DESCRIPTION\nA,\"App\"le\n", goodTransactions, P,
         "2: DESCRIPTION: a quote is out of place"},
        {"", goodTransactions, P, "1: the file is empty"},
        {goodProducts, "STOCK_CODE,DATE,TYPE,QUANTITY\nA,01/01/2026,GI,1\nC,01/01/2026,GI,1\n", T,
         "3: STOCK_CODE: no product \"C\" in"},
        {goodProducts, "STOCK_CODE,DATE,TYPE,QUANTITY\nA,31/02/2026,GI,1\n", T,
         "2: DATE: must be a date written dd/mm/yyyy or yyyy-mm-dd, not \"31/02/2026\""},
        {goodProducts, "STOCK_CODE,DATE,TYPE,QUANTITY\nA,1/1/2026,GI,1\n", T,
         "2: DATE: must be a date"},
        {goodProducts, "STOCK_CODE,DATE,TYPE,QUANTITY\nA,01/01/2026,XX,1\n", T,
         "2: TYPE: must be a stock transaction type"},
        {goodProducts, "STOCK_CODE,DATE,TYPE,QUANTITY\nA,01/01/2026,11,1\n", T,
         "2: TYPE: must be a stock transaction type"},
        {goodProducts, "STOCK_CODE,DATE,TYPE,QUANTITY\nA,01/01/2026,GI,ten\n", T,
         "2: QUANTITY: must be a number"},
        {goodProducts,
         "STOCK_CODE,DATE,TYPE,QUANTITY,REFERENCE\n\"A\",01/01/2026,GI,1," + std::string(31, 'r') +
             "\n",
         T, "2: REFERENCE: holds at most 30 characters"},
        {goodProducts, "STOCK_CODE,DATE,TYPE\nA,01/01/2026,GI\n", T,
         "1: QUANTITY: the column is missing"},
        {goodProducts, "STOCK_CODE,DATE,TYPE,QUANTITY,RECORD_NUMBER\nA,01/01/2026,GI,1,7\n", T,
         "1: RECORD_NUMBER: cannot be imported"},
        {goodProducts, "STOCK_CODE,DATE,TYPE,QUANTITY\nA,01/01/2026,GI,1\n\"B,02/01/2026,GI,1\n", T,
         "3: STOCK_CODE: a quoted field is never closed"},
        // Figures past the largest number the store holds: the line that makes one.
        {goodProducts, "STOCK_CODE,DATE,TYPE,QUANTITY,COST_PRICE\nA,01/01/2026,GO,1e308,1e308\n", T,
         "2: COST_PRICE: QUANTITY times COST_PRICE is larger than the store can hold"},
        {goodProducts, "STOCK_CODE,DATE,TYPE,QUANTITY,SALES_PRICE\nA,01/01/2026,GO,-1e308,-1e308\n",
         T, "2: SALES_PRICE: QUANTITY times SALES_PRICE is larger than the store can hold"},
        {goodProducts,
         "STOCK_CODE,DATE,TYPE,QUANTITY,COST_PRICE\nA,01/01/2026,GI,1,1\n"
         "A,02/01/2026,GO,8e307,2\nB,02/01/2026,GO,8e307,2\nA,03/01/2026,GO,8e307,2\n",
         T,
         "5: COST_PRICE: with this line, COST_MTH1 of product \"A\" adds up to more than the "
         "store can hold"},
        {goodProducts,
         "STOCK_CODE,DATE,TYPE,QUANTITY\nA,02/01/2026,GO,1e308\nA,03/01/2026,GO,1e308\n", T,
         "3: QUANTITY: with this line, QTY_SOLD_MTH1 of product \"A\" adds up to more than the "
         "store can hold"},
        // The financial year comes from the newest transaction's year.
        {goodProducts,
         "STOCK_CODE,DATE,TYPE,QUANTITY\nA,01/01/2026,GI,1\nA,31/12/9999,GI,1\nA,01/01/2027,GI,1\n",
         T, "3: DATE: the financial year is taken from the newest transaction, and 9999"},
    };
    // Every case reuses the same work folder and overwrites both files. ExpectNothingMade after
    // each case shows that no failed import left anything for the next case to meet.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Expected);
        const auto report = Import(entry.Products, entry.Transactions);
        EXPECT_FALSE(report.Created);
        ASSERT_FALSE(report.Problems.empty());
        const std::string path = Work.File(entry.File);
        // rfind from position 0 matches only at the start, so this tests that the problem text
        // begins with the file path, ":" and the expected text.
        EXPECT_EQ(report.Problems.front().rfind(path + ":" + entry.Expected, 0), 0u)
            << report.Problems.front();
        ExpectNothingMade();
    }
}

// A bad field of a product line is that line's problem alone: its
// transactions do not each say that there is no such product.
TEST_F(CompanyImport, ABadProductFieldIsReportedOnceNotForEachOfItsTransactions) {
    const auto report =
        Import("STOCK_CODE,DESCRIPTION,LAST_PURCHASE_PRICE\nA,Apple,cheap\nB,Banana,1\n",
               "STOCK_CODE,DATE,TYPE,QUANTITY\nA,01/01/2026,GI,1\nA,02/01/2026,GO,1\n"
               "B,01/01/2026,GI,1\nC,01/01/2026,GI,1\n");
    EXPECT_FALSE(report.Created);
    ASSERT_EQ(report.ProblemCount, 2u);
    EXPECT_EQ(
        report.Problems[0].rfind(ProductsFile + ":2: LAST_PURCHASE_PRICE: must be a number", 0), 0u)
        << report.Problems[0];
    EXPECT_EQ(report.Problems[1].rfind(TransactionsFile + ":5: STOCK_CODE: no product \"C\"", 0),
              0u)
        << report.Problems[1];
    ExpectNothingMade();
}

TEST_F(CompanyImport, CountsAllProblemsButListsTheFirstHundred) {
    std::string transactions = "STOCK_CODE,DATE,TYPE,QUANTITY\n";
    for (int i = 0; i < 130; ++i)
        transactions += "A,01/01/2026,GI,x\n";
    transactions += "Z,01/01/2026,GI,1\n";
    const auto report = Import("STOCK_CODE,DESCRIPTION\nA,Apple\n", transactions);
    EXPECT_FALSE(report.Created);
    EXPECT_EQ(report.ProblemCount, 131u);
    ASSERT_EQ(report.Problems.size(), Exchange::kMaxReportedProblems);
    // The full message, beyond the "must be a number" start the table of cases checks.
    EXPECT_EQ(report.Problems.back(), TransactionsFile +
                                          ":101: QUANTITY: must be a number written "
                                          "with \".\" as the decimal point, not \"x\"");
    ExpectNothingMade();
}

TEST_F(CompanyImport, KeepsGivenPeriodFiguresAndOptionsAndRefusesAnExistingCompany) {
    const std::string products = "STOCK_CODE,DESCRIPTION,QTY_SOLD_MTH1,AVERAGE_COST_PRICE,"
                                 "LAST_COST_DISCOUNT\nA,Apple,99,1.25,5\n";
    const std::string transactions = "STOCK_CODE,DATE,TYPE,QUANTITY\nA,05/07/2026,GO,3\n";
    ASSERT_TRUE(MKesLib::WriteTextFile(ProductsFile, products).Ok());
    ASSERT_TRUE(MKesLib::WriteTextFile(TransactionsFile, transactions).Ok());
    Exchange::ImportRequest request;
    request.DataPath = DataPath;
    request.ProductsFile = ProductsFile;
    request.TransactionsFile = TransactionsFile;
    request.Company.Name = "Given Name";
    request.Company.FinancialYear = 2026;
    request.Company.StartMonth = 7;
    // FinancialYearGiven makes the import use the year and start month given here instead of
    // taking them from the newest transaction.
    request.FinancialYearGiven = true;
    auto report = Exchange::ImportCompany(request);
    ASSERT_TRUE(report.Created) << report.Error;

    Sage::EmbeddedStockData data;
    ASSERT_TRUE(data.Login(DataPath, "MANAGER", ""));
    EXPECT_EQ(data.GetSetupField("START_MONTH"), "7");
    EXPECT_EQ(data.GetSetupField("COMPANY_NAME"), "Given Name");
    ASSERT_TRUE(data.FindProduct("A"));
    // QTY_SOLD_MTH1 stays at the 99 given in the products file, even though the transactions hold
    // one sale of 3.
    EXPECT_EQ(data.GetProductField("QTY_SOLD_MTH1"), "99");
    EXPECT_EQ(data.GetProductField("AVERAGE_COST_PRICE"), "1.25");
    EXPECT_EQ(data.GetProductField("LAST_COST_DISCOUNT"), "5");
    data.Logout();

    // Given figures are kept, and the check says where they disagree.
    const auto records = Integrity::ReadCompanyRecords(DataPath);
    ASSERT_TRUE(records.Ok());
    // Because the given figures disagree with the transactions, the check is not clean.
    EXPECT_FALSE(Integrity::CheckCompany(records.Value()).Clean());

    // The same request again is refused, since the data folder now holds the first import's
    // company.
    report = Exchange::ImportCompany(request);
    EXPECT_FALSE(report.Created);
    EXPECT_NE(report.Error.find("already holds a company"), std::string::npos) << report.Error;
}

} // namespace

namespace {

// The import is the company's first change, of its own kind; an undo
// refuses it, since taking it back would leave no company.
TEST_F(CompanyImport, IsTheFirstChangeOfTheJournal) {
    const auto report = Import("STOCK_CODE,DESCRIPTION\nBOLT,Bolt\n",
                               "STOCK_CODE,DATE,TYPE,QUANTITY\nBOLT,02/01/2025,GI,5\n");
    ASSERT_TRUE(report.Created) << report.Error;
    const auto journal = Integrity::ReadJournal(DataPath);
    ASSERT_TRUE(journal.Ok()) << journal.Reason();
    // One product and one transaction still make a single journal entry: change 1, of kind import,
    // a NOTE naming the count and the products file.
    ASSERT_EQ(journal.Value().size(), 1u);
    EXPECT_EQ(journal.Value().front().ChangeNumber, 1);
    EXPECT_EQ(journal.Value().front().ChangeKind, "import");
    EXPECT_EQ(journal.Value().front().Field, "NOTE");
    EXPECT_NE(journal.Value().front().NewValue.find("Imported 1 product from " + ProductsFile),
              std::string::npos)
        << journal.Value().front().NewValue;
    Sage::EmbeddedStockData company;
    ASSERT_TRUE(company.Login(DataPath, "MANAGER", "")) << company.GetLastError();
    Sage::UndoPlan plan;
    // Change 1 cannot be undone, and the last error says it is the import that made the company.
    EXPECT_FALSE(company.UndoChange(1, plan));
    EXPECT_NE(company.GetLastError().find("is the import that made the company"), std::string::npos)
        << company.GetLastError();
}

} // namespace
