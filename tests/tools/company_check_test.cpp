/*
 * Runs the company tool's check and journal commands on companies it made, some of them then
 * damaged through SQLite, and checks their exit codes and listings. Exit code 0 means all agree, 1
 * means a disagreement, and 2 means a company that cannot be read or a wrong call.
 */
#include "sage/embedded_stock_data.h"
#include "shared/paths.h"
#include "support/test_environment.h"
#include "tools/child_process.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

namespace {

using ToolTests::RunTool;

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class CompanyCheckRun : public ::testing::Test {
protected:
    ToolTests::ToolResult Run(const std::vector<std::string>& arguments) {
        return RunTool(arguments, Logs.File("stderr"));
    }
    // Makes six products from seed 3 at Work/Accdata. It uses EXPECT, since ASSERT cannot be used
    // in a helper that returns a value.
    std::string MakeCompany() {
        const std::string path = Work.Path() + "/Accdata";
        const auto made = Run({"create", path, "--products", "6", "--seed", "3"});
        EXPECT_EQ(made.ExitCode, 0) << made.Errors;
        return path;
    }
    void Damage(const std::string& path, const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((path + "/stock.db").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    TestSupport::TempDir Logs;
    TestSupport::TempDir Work;
};

TEST_F(CompanyCheckRun, TheDemoCompanyChecksClean) {
    ASSERT_EQ(Run({"create", "--demo", "--force"}).ExitCode, 0);
    const auto result = Run({"check", MKesLib::DemoDataPath(MKesLib::SageRootFolder())});
    EXPECT_EQ(result.ExitCode, 0) << result.Output << result.Errors;
    // The demo company holds 40 products; the transaction count is left open.
    EXPECT_TRUE(Holds(result.Output, "Checked 40 products and ")) << result.Output;
    EXPECT_TRUE(Holds(result.Output, "transactions: all agree.")) << result.Output;
}

TEST_F(CompanyCheckRun, ADisagreementIsReportedUnderItsProductWithExitStatusOne) {
    const std::string path = MakeCompany();
    // Makes two disagreements on one product: a sales quantity raised by one and its transaction
    // count zeroed.
    Damage(path, "UPDATE products SET QTY_SOLD_MTH2 = QTY_SOLD_MTH2 + 1, NO_OF_TRAN = 0 "
                 "WHERE rowid = 2");
    std::string code;
    {
        // Scoped so that the data object is gone before the tool opens the same company.
        Sage::EmbeddedStockData data;
        ASSERT_TRUE(data.Login(path, "MANAGER", ""));
        ASSERT_TRUE(data.StartProductScan("", ""));
        // Two steps reach the second product in scan order, which the test expects to be the row
        // it damaged.
        ASSERT_TRUE(data.NextProduct() && data.NextProduct());
        code = data.GetProductField("STOCK_CODE");
    }
    const auto result = Run({"check", path});
    EXPECT_EQ(result.ExitCode, 1) << result.Errors;
    EXPECT_TRUE(Holds(result.Output, code + ":\n  NO_OF_TRAN is 0, but the chain holds "))
        << result.Output;
    EXPECT_TRUE(Holds(result.Output, "\n  QTY_SOLD_MTH2 is ")) << result.Output;
    EXPECT_TRUE(Holds(result.Output, "Checked 6 products and ")) << result.Output;
    // One product with two wrong fields still counts once, in the singular.
    EXPECT_TRUE(Holds(result.Output, ": 1 product does not agree.\n")) << result.Output;
}

TEST_F(CompanyCheckRun, ACompanyThatCannotBeReadOrAWrongCallGivesExitStatusTwo) {
    // A missing folder, no folder at all, two folders or an unknown option must each give exit
    // code 2 with a message on standard error.
    const std::vector<std::vector<std::string>> cases = {
        {"check", Work.Path() + "/missing"},
        {"journal", Work.Path() + "/missing"},
        {"check"},
        {"journal"},
        {"check", "a", "b"},
        {"check", Work.Path(), "--colour"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.back());
        const auto result = Run(arguments);
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_FALSE(result.Errors.empty());
    }
    EXPECT_EQ(Run({"check", "--help"}).ExitCode, 0);
    EXPECT_EQ(Run({"journal", "--help"}).ExitCode, 0);
}

TEST_F(CompanyCheckRun, TheJournalListsEveryChangeWithItsOldAndNewText) {
    const std::string path = MakeCompany();
    std::string code;
    {
        Sage::EmbeddedStockData data;
        ASSERT_TRUE(data.Login(path, "MANAGER", ""));
        ASSERT_TRUE(data.StartProductScan("", "") && data.NextProduct());
        code = data.GetProductField("STOCK_CODE");
        ASSERT_TRUE(data.FindProduct(code));
        // The new description holds a tab and a trailing backslash, and the tab-separated listing
        // has to escape both.
        ASSERT_TRUE(data.SetProductField("DESCRIPTION", "Two\twords\\"));
        ASSERT_TRUE(data.SetProductField("LAST_PURCHASE_PRICE", "4.5"));
    }
    const auto result = Run({"journal", path});
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_TRUE(Holds(result.Output,
                      "CHANGE_NUMBER\tCHANGE_KIND\tCHANGED_AT\tUSER_NAME\tTABLE_NAME\t"
                      "RECORD_KEY\tFIELD_NAME\tOLD_VALUE\tNEW_VALUE\n"));
    EXPECT_TRUE(Holds(result.Output, "\tMANAGER\tproducts\t" + code + "\tDESCRIPTION\t"))
        << result.Output;
    // The tab comes out as backslash-t and the backslash is doubled, at the end of the line, since
    // NEW_VALUE is the last column.
    EXPECT_TRUE(Holds(result.Output, "\tTwo\\twords\\\\\n")) << result.Output;
    EXPECT_TRUE(Holds(result.Output, "\tLAST_PURCHASE_PRICE\t")) << result.Output;
    EXPECT_TRUE(Holds(result.Output, "\t4.5\n")) << result.Output;
    const auto lines = std::count(result.Output.begin(), result.Output.end(), '\n');
    // There are three lines: the header and one for each of the two fields set.
    EXPECT_EQ(lines, 3);
}

} // namespace
