/*
 * Drives the company tool's export, import and journal commands, and its usage checks, end to end
 * through the fixture's Run. Companies are made with create, exported to CSV, imported again and
 * compared, or damaged directly through RawStore to see exports refused. Expected texts cover CSV
 * quoting with CRLF line ends, problem lists given as path:line: COLUMN: reason, and refusals that
 * name the record, the field and the remedy. Exit code 0 means done, 1 means the work was refused
 * and 2 a usage error.
 */
#include "sage/company_fixture.h"
#include "sage/embedded_stock_data.h"
#include "shared/files.h"
#include "support/test_environment.h"
#include "tools/child_process.h"

#include <gtest/gtest.h>

namespace {

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each test gets fresh Logs and Work folders: Logs takes the tool's error file, Work the companies
// and CSVs.
class ExchangeCommands : public ::testing::Test {
protected:
    ToolTests::ToolResult Run(const std::vector<std::string>& arguments) {
        return ToolTests::RunTool(arguments, Logs.File("stderr"));
    }
    TestSupport::TempDir Logs;
    TestSupport::TempDir Work;
};

TEST_F(ExchangeCommands, ExportAndImportThroughTheToolAndCheckTheResult) {
    const std::string first = Work.File("First");
    // A fixed seed with 12 products; the products export goes to standard output and its header
    // must open with these columns.
    ASSERT_EQ(Run({"create", first, "--products", "12", "--seed", "3"}).ExitCode, 0);
    const auto products = Run({"export", first, "--products"});
    ASSERT_EQ(products.ExitCode, 0) << products.Errors;
    EXPECT_TRUE(products.Output.starts_with("STOCK_CODE,DESCRIPTION,LAST_PURCHASE_PRICE,"
                                            "AVERAGE_COST_PRICE,LAST_COST_DISCOUNT,QTY_SOLD_BF,"));
    const auto transactions = Run({"export", first, "--transactions"});
    ASSERT_EQ(transactions.ExitCode, 0) << transactions.Errors;
    // The exports are saved as files because import reads its input from paths.
    ASSERT_TRUE(MKesLib::WriteTextFile(Work.File("p.csv"), products.Output).Ok());
    ASSERT_TRUE(MKesLib::WriteTextFile(Work.File("t.csv"), transactions.Output).Ok());

    const std::string second = Work.File("Second");
    // Importing the exports into a new folder must report 12 products, pass check and export the
    // very same transactions text, so the round trip loses nothing.
    auto result = Run({"import", second, "--products", Work.File("p.csv"), "--transactions",
                       Work.File("t.csv"), "--financial-year", "2026"});
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_TRUE(Holds(result.Output, "Imported 12 products")) << result.Output;
    EXPECT_EQ(Run({"check", second}).ExitCode, 0);
    EXPECT_EQ(Run({"export", second, "--transactions"}).Output, transactions.Output);

    // The first stock code is the text between the header's CRLF and the next comma: for
    // "STOCK_CODE,...\r\nABC,..." it starts at the CRLF position plus 2, ends before that comma,
    // and gives ABC.
    const std::string code = products.Output.substr(
        products.Output.find("\r\n") + 2,
        products.Output.find(',', products.Output.find("\r\n")) - products.Output.find("\r\n") - 2);
    // Filtered to that code, the export holds a row that starts with it; a code with no product is
    // refused with exit 1.
    const auto one = Run({"export", second, "--transactions", "--product", code});
    ASSERT_EQ(one.ExitCode, 0) << one.Errors;
    EXPECT_TRUE(Holds(one.Output, "\r\n" + code + ","));
    EXPECT_EQ(Run({"export", second, "--transactions", "--product", "NO SUCH"}).ExitCode, 1);

    // Second now holds a company, so a second import into it is refused.
    result = Run(
        {"import", second, "--products", Work.File("p.csv"), "--transactions", Work.File("t.csv")});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_TRUE(Holds(result.Errors, "already holds a company"));
}

TEST_F(ExchangeCommands, ImportListsProblemsAsFileLineColumnThenHowManyMore) {
    std::string transactions = "STOCK_CODE,DATE,TYPE,QUANTITY\n";
    for (int i = 0; i < 105; ++i)
        transactions += "A,2026-13-01,GI,1\n";
    ASSERT_TRUE(
        MKesLib::WriteTextFile(Work.File("p.csv"), "STOCK_CODE,DESCRIPTION\nA,Apple\n").Ok());
    ASSERT_TRUE(MKesLib::WriteTextFile(Work.File("t.csv"), transactions).Ok());
    const auto result = Run({"import", Work.File("Co"), "--products", Work.File("p.csv"),
                             "--transactions", Work.File("t.csv")});
    EXPECT_EQ(result.ExitCode, 1);
    // Each problem is written as path:line: COLUMN: reason, with the rejected value quoted.
    EXPECT_TRUE(Holds(result.Errors, Work.File("t.csv") + ":2: DATE: must be a date written "
                                                          "dd/mm/yyyy or yyyy-mm-dd, not "
                                                          "\"2026-13-01\"\n"))
        << result.Errors;
    EXPECT_TRUE(Holds(result.Errors, Work.File("t.csv") + ":101: DATE:"));
    EXPECT_FALSE(Holds(result.Errors, Work.File("t.csv") + ":102: DATE:"));
    EXPECT_TRUE(Holds(result.Errors, "... and 5 more problems\n"));
    // One problem stops the whole import, so no stock.db is made.
    EXPECT_TRUE(Holds(result.Errors, "nothing was imported"));
    EXPECT_FALSE(MKesLib::FileExists(Work.File("Co") + "/stock.db"));
}

TEST_F(ExchangeCommands, JournalAsCsvKeepsValuesWithCommasQuotesAndLineEnds) {
    const std::string path = Work.File("Co");
    ASSERT_EQ(Run({"create", path, "--products", "1"}).ExitCode, 0);
    std::string code;
    {
        // The braces end this direct session before the tool reads the journal.
        Sage::EmbeddedStockData data;
        ASSERT_TRUE(data.Login(path, "MANAGER", ""));
        ASSERT_TRUE(data.StartProductScan("", ""));
        ASSERT_TRUE(data.NextProduct());
        code = data.GetProductField("STOCK_CODE");
        // A description holding quotes, a comma and a line break, each of which CSV must quote.
        ASSERT_TRUE(data.SetProductField("DESCRIPTION", "say \"hi\",\nthen go"));
    }
    const auto result = Run({"journal", path, "--csv"});
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_TRUE(result.Output.starts_with(
        "CHANGE_NUMBER,CHANGE_KIND,CHANGED_AT,USER_NAME,TABLE_NAME,RECORD_KEY,FIELD_NAME,"
        "OLD_VALUE,NEW_VALUE\r\n"));
    // The change row names the user, the table and the stock code; the new value is wrapped in
    // quotes with each inner quote doubled and the line break kept inside, and the record ends in
    // CRLF.
    EXPECT_TRUE(Holds(result.Output, ",MANAGER,products," + code + ",DESCRIPTION,") &&
                result.Output.ends_with(",\"say \"\"hi\"\",\nthen go\"\r\n"))
        << result.Output;
}

// A value an export would write as another one, or that an import could not
// take back: refused by its record and field with what puts it right, and
// nothing written.
TEST_F(ExchangeCommands, ExportRefusesAValueItCannotWriteAsItIsStored) {
    const std::string original = Work.File("Original");
    ASSERT_EQ(Run({"create", original, "--products", "4", "--seed", "2"}).ExitCode, 0);
    // Products are damaged at rowid 2, so the product refusals are expected to name this code.
    const std::string code =
        SageTests::RawStore(original).Text("SELECT STOCK_CODE FROM products WHERE rowid = 2");
    // The two remedies: numbers a repair can put right, and texts or dates that only a person can
    // correct.
    const std::string repair = "Repair the company first (tallyrow-company repair ";
    const std::string correct = "No repair changes a text or a date: correct the value first";
    // Advice refers to repair or correct, which are declared above and outlive the array.
    const struct {
        const char* Table;
        std::string Damage;
        std::string Refusal;
        const std::string& Advice;
    } cases[] = {
        {"--transactions", "UPDATE transactions SET QUANTITY = 'abc' WHERE RECORD_NUMBER = 7",
         "The transaction 7 cannot be exported: its QUANTITY is \"abc\", which is not a number",
         repair},
        {"--transactions", "UPDATE transactions SET TYPE = 4.5 WHERE RECORD_NUMBER = 3",
         "The transaction 3 cannot be exported: its TYPE is 4.5, which is not a whole number",
         repair},
        {"--transactions", "UPDATE transactions SET SALES_PRICE = 9e999 WHERE RECORD_NUMBER = 2",
         "The transaction 2 cannot be exported: its SALES_PRICE is Infinity, which is not a "
         "finite number",
         repair},
        {"--transactions",
         "UPDATE transactions SET DETAILS = CAST(x'41004200' AS TEXT) WHERE RECORD_NUMBER = 5",
         "The transaction 5 cannot be exported: its DETAILS holds a zero byte", correct},
        {"--transactions", "UPDATE transactions SET DATE = x'3230' WHERE RECORD_NUMBER = 4",
         "The transaction 4 cannot be exported: its DATE holds binary data", correct},
        {"--products", "UPDATE products SET COST_MTH2 = 'lots' WHERE rowid = 2",
         "The product \"" + code +
             "\" cannot be exported: its COST_MTH2 is \"lots\", which is not a number",
         repair},
        {"--products", "UPDATE products SET DESCRIPTION = x'c328' WHERE rowid = 2",
         "The product \"" + code + "\" cannot be exported: its DESCRIPTION holds binary data",
         correct},
    };
    // Counts the copies, so each case damages a fresh copy of its own, Damaged1 to Damaged7, and
    // no damage reaches a later case.
    int made = 0;
    for (const auto& [table, damage, refusal, advice] : cases) {
        SCOPED_TRACE(damage);
        const std::string path = Work.File("Damaged" + std::to_string(++made));
        SageTests::CopyCompany(original, path);
        SageTests::RawStore(path).Execute(damage);
        const auto result = Run({"export", path, table});
        EXPECT_EQ(result.ExitCode, 1);
        // The refusal and its remedy must come on consecutive lines, and nothing at all is written
        // to standard output.
        EXPECT_TRUE(Holds(result.Errors, refusal + "\n" + advice)) << result.Errors;
        EXPECT_TRUE(result.Output.empty()) << "written: " << result.Output.size() << " bytes";
    }
}

// An export that is refused after its first megabyte has gone to a file
// takes it back: the file holds what it held before, not a part to import.
TEST_F(ExchangeCommands, ARefusedExportLeavesTheFileItWasSentToAsItWas) {
    const std::string path = Work.File("Large");
    // 1500 products give a long transactions export; the highest RECORD_NUMBER is damaged so the
    // refusal comes after most of the rows.
    ASSERT_EQ(Run({"create", path, "--products", "1500", "--seed", "1"}).ExitCode, 0);
    SageTests::RawStore(path).Execute(
        "UPDATE transactions SET QUANTITY = 'abc' WHERE RECORD_NUMBER = "
        "(SELECT max(RECORD_NUMBER) FROM transactions)");
    const std::string file = Work.File("t.csv");
    // For > the shell empties the file before the tool starts, so the old text is already gone and
    // an empty file is expected; for >> the tool must cut the file back to the "kept\r\n" it held.
    for (const std::string redirect : {">", ">>"}) {
        SCOPED_TRACE(redirect);
        ASSERT_TRUE(MKesLib::WriteTextFile(file, "kept\r\n").Ok());
        // Under sh -c the words after the script become $0, $1 and $2, which keeps paths with
        // spaces whole; exec makes the tool the process whose exit code is waited for.
        ToolTests::ChildProcess child(
            {"/bin/sh", "-c", "exec \"$0\" export \"$1\" --transactions " + redirect + " \"$2\"",
             ToolTests::CompanyTool(), path, file},
            "", Logs.File("stderr"));
        EXPECT_EQ(child.Wait(), 1);
        std::string text;
        MKesLib::Result<std::string> readText = MKesLib::ReadTextFile(file);
        ASSERT_TRUE(readText.Ok()) << readText.Reason();
        text = std::move(readText).Value();
        EXPECT_TRUE(text == (redirect == ">>" ? "kept\r\n" : "")) << text.size() << " bytes";
    }
}

TEST_F(ExchangeCommands, UsageErrors) {
    // Each case leaves out or combines options wrongly: no files, one file, a start month of 13,
    // no table, both tables, --product with --products, and an unknown journal format.
    const std::vector<std::vector<std::string>> cases = {
        {"import", "dir"},
        {"import", "dir", "--products", "p.csv"},
        {"import", "dir", "--products", "p", "--transactions", "t", "--start-month", "13"},
        {"export", "dir"},
        {"export", "dir", "--products", "--transactions"},
        {"export", "dir", "--products", "--product", "A"},
        {"journal", "dir", "--tsv"},
    };
    for (const auto& arguments : cases) {
        // The trace names the command and its last argument.
        SCOPED_TRACE(arguments[0] + " " + arguments.back());
        const auto result = Run(arguments);
        // A usage error exits with 2 and prints the usage line of the command that was given.
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_TRUE(Holds(result.Errors, "Usage: tallyrow-company " + arguments[0]));
    }
}

} // namespace
