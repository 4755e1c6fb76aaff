/*
 * Drives the company tool's copy command between file stores and databases on a shared server
 * cluster, and compares the results table by table through Everything. SourceCompany makes a
 * company with the parts a copy must keep: a gap in the product row numbers, a password hash and
 * journal entries. The tests cover copies in every direction, refusals of values the server's
 * columns cannot hold, targets that already hold something, and how Exchange::ExportsAgree reports
 * the first differing line.
 */
#include "exchange/export_compare.h"
#include "sage/company_fixture.h"
#include "sage/embedded_stock_data.h"
#include "sage/store_fields.h"
#include "shared/files.h"
#include "support/pg_cluster.h"
#include "support/test_environment.h"
#include "tools/child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using SageTests::Contains;
using SageTests::RawStore;

// Each call makes a new, empty database on the shared cluster and returns its connection string,
// so no copy lands in another test's data.
std::string NewDatabase() {
    TestSupport::PgCluster& cluster = TestSupport::PgCluster::Shared();
    return cluster.ConnInfo(cluster.CreateDatabase());
}

// Every table whole, each value exactly as stored, in the order of each
// row's own number: what a copy must keep.
std::vector<std::string> Everything(const std::string& path) {
    RawStore store(path);
    std::vector<std::string> everything;
    // The products query selects rowid explicitly, so the copy must keep any gap left by a deleted
    // product.
    const std::string queries[] = {
        "SELECT name, value FROM setup",
        "SELECT name, password_hash FROM users",
        "SELECT rowid, " + Sage::ProductFields().ColumnList() + " FROM products ORDER BY rowid",
        "SELECT * FROM transactions ORDER BY RECORD_NUMBER",
        "SELECT JOURNAL_ID, CHANGED_AT, USER_NAME, TABLE_NAME, RECORD_KEY, FIELD_NAME, "
        "OLD_VALUE, NEW_VALUE, CHANGE_NUMBER, CHANGE_KIND, UNDOES FROM journal ORDER BY JOURNAL_ID",
    };
    for (const std::string& query : queries) {
        Sage::Sql::Statement statement(store.Database, query);
        // Only the setup and users queries lack ORDER BY, so only their rows are sorted below; the
        // others keep the order of their own row numbers.
        std::vector<std::string> rows;
        while (statement.Step()) {
            std::string row;
            for (int c = 0; c < statement.ColumnCount(); ++c)
                row += (c ? "|" : "") + statement.StoredText(c);
            rows.push_back(row);
        }
        // Names sort alike on both backends only byte by byte.
        if (!query.ends_with("ORDER BY rowid") && query.find("ORDER BY") == std::string::npos)
            std::sort(rows.begin(), rows.end());
        everything.insert(everything.end(), rows.begin(), rows.end());
    }
    // The schema version is compared too, so a copy must also carry it.
    everything.push_back("version " + std::to_string(store.Database.SchemaVersion()));
    return everything;
}

// Run can feed standard input, which --password-stdin reads.
class CompanyCopy : public ::testing::Test {
protected:
    ToolTests::ToolResult Run(const std::vector<std::string>& arguments,
                              const std::string& input = {}) {
        return ToolTests::RunTool(arguments, Logs.File("stderr"), input);
    }
    // Gives an empty text when the file cannot be read, so a missing setup.dta fails the
    // comparisons rather than the test run.
    std::string ReadFile(const std::string& path) {
        std::string text;
        if (MKesLib::Result<std::string> read = MKesLib::ReadTextFile(path); read.Ok())
            text = std::move(read).Value();
        return text;
    }
    // A company with a journal, a deleted product (a gap in the row
    // numbers) and a user with a password.
    std::string SourceCompany() {
        const std::string path = Work.File("Source");
        EXPECT_EQ(
            Run({"create", path, "--products", "25", "--seed", "9", "--password-stdin"}, "s3cret\n")
                .ExitCode,
            0);
        // Deleting product 3 and its transactions leaves 24 products with a gap in the rowids, and
        // each copy's report must show that count.
        RawStore(path).Execute("DELETE FROM transactions WHERE STOCK_CODE = "
                               "(SELECT STOCK_CODE FROM products WHERE rowid = 3)");
        RawStore(path).Execute("DELETE FROM products WHERE rowid = 3");
        // Raises one product's COST_MTH2 so that the repair below has something to put right.
        RawStore(path).Execute("UPDATE products SET COST_MTH2 = COST_MTH2 + 1 WHERE rowid = 5");
        EXPECT_EQ(Run({"repair", path}).ExitCode, 0);
        // The password is given on standard input, the same one that create set.
        EXPECT_EQ(
            Run({"allow", path, "--quantity", "yes", "--password-stdin"}, "s3cret\n").ExitCode, 0);
        return path;
    }
    TestSupport::TempDir Logs;
    TestSupport::TempDir Work;
};

TEST_F(CompanyCopy, CopiesEveryTableToTheServerAndBackInEveryDirection) {
    const std::string source = SourceCompany();
    const std::vector<std::string> original = Everything(source);
    // The journal must hold more than one entry before copying, or comparing it would show little.
    ASSERT_GT(RawStore(source).Integer("SELECT count(*) FROM journal"), 1);

    // There are four hops: file to server, server to file, file to file and server to server, each
    // starting from an earlier hop's result.
    const struct {
        std::string From;
        std::string To;
        bool Server;
    } copies[] = {
        {"Source", "OnServer", true},
        {"OnServer", "BackHome", false},
        {"BackHome", "Beside", false},
        {"OnServer", "OtherServer", true},
    };
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy.From + " -> " + copy.To);
        std::vector<std::string> arguments{"copy", Work.File(copy.From), Work.File(copy.To)};
        std::string address;
        if (copy.Server) {
            // Each server hop gets a fresh database, since a copy refuses a database that is not
            // empty.
            address = NewDatabase();
            arguments.insert(arguments.end(), {"--server", address});
        }
        const auto result = Run(arguments);
        ASSERT_EQ(result.ExitCode, 0) << result.Errors;
        EXPECT_TRUE(Contains(result.Output, "24 products"));
        const std::string to = Work.File(copy.To);
        const std::string setup = ReadFile(to + "/setup.dta");
        EXPECT_TRUE(Contains(setup, "COMPANY_NAME=Tallyrow Demo Trading Ltd\n"));
        // Only a server copy writes a STORE= line into setup.dta, and only a file copy has a
        // stock.db.
        EXPECT_EQ(setup.find("STORE=") != std::string::npos, copy.Server);
        EXPECT_EQ(MKesLib::FileExists(to + "/stock.db"), !copy.Server);
        if (copy.Server) {
            EXPECT_TRUE(Contains(setup, "STORE=" + address + "\n"));
        }
        // Each hop is compared with the source's contents as taken before any copy, so a loss
        // anywhere in the chain shows.
        EXPECT_EQ(Everything(to), original);
    }
    // The password came along with its hash.
    EXPECT_EQ(
        Run({"allow", Work.File("OtherServer"), "--quantity", "no", "--password-stdin"}, "wrong\n")
            .ExitCode,
        1);
    // OtherServer came from Source by way of OnServer, so the hash survived two server hops.
    EXPECT_EQ(
        Run({"allow", Work.File("OtherServer"), "--quantity", "no", "--password-stdin"}, "s3cret\n")
            .ExitCode,
        0);

    // New rows on the server are numbered after the copied ones.
    RawStore server(Work.File("OnServer"));
    // The new row's number follows the source's highest rowid, not the row count, which the gap at
    // 3 makes smaller.
    server.Execute("INSERT INTO products(STOCK_CODE) VALUES('NEW')");
    EXPECT_EQ(server.Integer("SELECT rowid FROM products WHERE STOCK_CODE = 'NEW'"),
              RawStore(source).Integer("SELECT max(rowid) FROM products") + 1);
    const long long lastJournal = server.Integer("SELECT max(JOURNAL_ID) FROM journal");
    server.Execute("INSERT INTO journal(CHANGED_AT, USER_NAME, TABLE_NAME, RECORD_KEY, FIELD_NAME, "
                   "OLD_VALUE, NEW_VALUE) VALUES('', '', '', '', '', '', '')");
    // In the same way, an inserted journal row takes the next JOURNAL_ID after the copied ones.
    EXPECT_EQ(server.Integer("SELECT max(JOURNAL_ID) FROM journal"), lastJournal + 1);
}

TEST_F(CompanyCopy, RefusesDamageTheServerCannotHoldNamingItsRecordAndField) {
    const std::string source = Work.File("Source");
    ASSERT_EQ(Run({"create", source, "--products", "4"}).ExitCode, 0);
    const std::string code =
        RawStore(source).Text("SELECT STOCK_CODE FROM products WHERE rowid = 2");
    // Puts a text in a numeric column, which the file store holds as written.
    RawStore(source).Execute("UPDATE products SET COST_MTH2 = 'lots' WHERE rowid = 2");
    const std::string address = NewDatabase();
    const std::string target = Work.File("Target");

    auto result = Run({"copy", source, target, "--server", address});
    EXPECT_EQ(result.ExitCode, 1);
    // The message names the product by its code, and the field with its value.
    EXPECT_TRUE(Contains(result.Errors, "The product \"" + code +
                                            "\" cannot be copied: its COST_MTH2 is \"lots\", "
                                            "which is not a number; the database server's column "
                                            "cannot hold it"));
    EXPECT_TRUE(Contains(result.Errors, "Repair the company first"));
    // A refused copy makes no target folder.
    EXPECT_FALSE(std::filesystem::exists(target));
    // The file takes it as it is, damage and all.
    EXPECT_EQ(Run({"copy", source, Work.File("Beside")}).ExitCode, 0);
    EXPECT_EQ(RawStore(Work.File("Beside")).Text("SELECT COST_MTH2 FROM products WHERE rowid = 2"),
              "lots");

    // The database is as empty as it was: the same address takes the copy
    // once the source is repaired.
    ASSERT_EQ(Run({"repair", source}).ExitCode, 0);
    result = Run({"copy", source, target, "--server", address});
    EXPECT_EQ(result.ExitCode, 0) << result.Errors;
    // check on the server copy must find everything in agreement after the repair.
    EXPECT_EQ(Run({"check", target}).ExitCode, 0);

    // What only a person can correct is named as well.
    RawStore(source).Execute("UPDATE transactions SET QUANTITY = 'many' WHERE RECORD_NUMBER = 7");
    result = Run({"copy", source, Work.File("Third"), "--server", NewDatabase()});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_TRUE(Contains(result.Errors, "The transaction 7 cannot be copied: its QUANTITY is "
                                        "\"many\", which is not a number"));
}

// No repair changes a text, so the refusal of a text with a zero byte
// advises none: it says to correct the value, which is what mends it.
TEST_F(CompanyCopy, ATextWithAZeroByteIsNamedWithWhatPutsItRight) {
    const std::string source = Work.File("Source");
    ASSERT_EQ(Run({"create", source, "--products", "4"}).ExitCode, 0);
    // Stores a reference with a zero byte inside it, cast to TEXT so that the column holds text
    // and not a blob.
    const std::string damage =
        "UPDATE transactions SET REFERENCE = CAST(x'504f0031' AS TEXT) WHERE RECORD_NUMBER = 6";
    RawStore(source).Execute(damage);
    const auto check = Run({"check", source});
    EXPECT_EQ(check.ExitCode, 1);
    EXPECT_TRUE(Contains(check.Output, "REFERENCE of record 6 holds a zero byte")) << check.Output;

    const std::string target = Work.File("Target");
    const auto refused = Run({"copy", source, target, "--server", NewDatabase()});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_TRUE(Contains(refused.Errors,
                         "The transaction 6 cannot be copied: its REFERENCE holds a zero byte"));
    EXPECT_FALSE(Contains(refused.Errors, "Repair the company"));
    EXPECT_TRUE(Contains(refused.Errors, "No repair changes a text or a date: correct the value "
                                         "first (the program corrects a transaction's DATE, "
                                         "REFERENCE and DETAILS"))
        << refused.Errors;

    // The advice holds: a repair leaves the text as it stands; the program
    // corrects it.
    const std::string stored = "SELECT hex(REFERENCE) FROM transactions WHERE RECORD_NUMBER = 6";
    Run({"repair", source});
    // A repair leaves the stored bytes exactly as they were, as the hex comparison shows.
    EXPECT_EQ(RawStore(source).Text(stored), "504F0031");
    {
        Sage::EmbeddedStockData data;
        ASSERT_TRUE(data.Login(source, "MANAGER", "")) << data.GetLastError();
        // The program's own setter replaces the reference with a text the server can hold.
        ASSERT_TRUE(data.SetTranField("6", "REFERENCE", "PO1")) << data.GetLastError();
    }
    // The journal keeps the text replaced as the check shows it, which a
    // server holds too.
    EXPECT_EQ(RawStore(source).Text("SELECT OLD_VALUE FROM journal WHERE FIELD_NAME = 'REFERENCE'"),
              "PO\\x001");
    // With the zero byte gone from the row and escaped in the journal, the server copy now goes
    // through.
    const auto copied = Run({"copy", source, target, "--server", NewDatabase()});
    EXPECT_EQ(copied.ExitCode, 0) << copied.Errors;
}

TEST_F(CompanyCopy, NeverTouchesACompanyOrADatabaseThatIsThere) {
    const std::string source = Work.File("Source");
    const std::string other = Work.File("Other");
    const std::string address = NewDatabase();
    ASSERT_EQ(Run({"create", source, "--products", "3"}).ExitCode, 0);
    // Other lives on the server at this address, so both a folder and a database are already
    // taken.
    ASSERT_EQ(
        Run({"create", other, "--server", address, "--products", "2", "--seed", "5"}).ExitCode, 0);
    const std::vector<std::string> before = Everything(other);
    const std::string setup = ReadFile(other + "/setup.dta");

    // The refusals cover a folder that holds a company, with and without a server, a non-empty
    // database, an address carrying a password, and a source that holds no company.
    const struct {
        std::vector<std::string> Arguments;
        std::string Reason;
    } refused[] = {
        {{"copy", source, other}, "already holds a company"},
        {{"copy", source, other, "--server", NewDatabase()}, "already holds a company"},
        {{"copy", source, Work.File("New"), "--server", address}, "is not empty"},
        {{"copy", source, Work.File("New"), "--server", address + " password=x"}, "password"},
        {{"copy", Work.File("Nothing"), Work.File("New")}, "holds no company"},
    };
    for (const auto& [arguments, reason] : refused) {
        SCOPED_TRACE(reason);
        const auto result = Run(arguments);
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_TRUE(Contains(result.Errors, reason));
        // No refused copy may create the target folder New.
        EXPECT_FALSE(std::filesystem::exists(Work.File("New")));
    }
    // Other's tables and its setup.dta are unchanged by all the refusals.
    EXPECT_EQ(Everything(other), before);
    EXPECT_EQ(ReadFile(other + "/setup.dta"), setup);
    EXPECT_EQ(Run({"copy", "--help"}).ExitCode, 0);
    // A copy given only a source is a wrong call, with exit code 2.
    EXPECT_EQ(Run({"copy", source}).ExitCode, 2);
}

TEST_F(CompanyCopy, ExportsThatDifferAreNamedWithTheirFirstDifferingLine) {
    const std::string first = Work.File("First");
    const std::string second = Work.File("Second");
    ASSERT_EQ(Run({"create", first, "--products", "30", "--seed", "1"}).ExitCode, 0);
    ASSERT_EQ(Run({"copy", first, second}).ExitCode, 0);
    // A file copy of a company must export the same as the company itself.
    MKesLib::Status agree = Exchange::ExportsAgree(first, second, Work.Path());
    EXPECT_TRUE(agree.Ok()) << agree.Reason();

    // OFFSET 11 picks the twelfth product; after the header line, its export line is 13.
    const long long rowid =
        RawStore(second).Integer("SELECT rowid FROM products ORDER BY rowid LIMIT 1 OFFSET 11");
    RawStore(second).Execute("UPDATE products SET DESCRIPTION = DESCRIPTION || 'x' WHERE rowid = " +
                             std::to_string(rowid));
    agree = Exchange::ExportsAgree(first, second, Work.Path());
    EXPECT_FALSE(agree.Ok());
    EXPECT_TRUE(Contains(agree.Reason(), "its products differ from line 13 on")) << agree.Reason();
    // A copy with a row more differs where the original ended.
    RawStore(second).Execute("UPDATE products SET DESCRIPTION = substr(DESCRIPTION, 1, "
                             "length(DESCRIPTION) - 1) WHERE rowid = " +
                             std::to_string(rowid));
    agree = Exchange::ExportsAgree(first, second, Work.Path());
    ASSERT_TRUE(agree.Ok()) << agree.Reason();
    RawStore(second).Execute("INSERT INTO products(STOCK_CODE) VALUES('ZZZ')");
    agree = Exchange::ExportsAgree(first, second, Work.Path());
    EXPECT_FALSE(agree.Ok());
    EXPECT_TRUE(Contains(agree.Reason(), "its products differ from line 32 on")) << agree.Reason();
    // Nothing of the comparison is left behind.
    std::vector<std::string> files;
    // Work was passed to every comparison, and it must end up holding just the two company
    // folders.
    for (const auto& entry : std::filesystem::directory_iterator(Work.Path()))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"First", "Second"}));
}

} // namespace
