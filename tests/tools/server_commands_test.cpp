/*
 * Runs the company tool against companies whose store lives in a PostgreSQL database instead of in
 * the company folder. NewDatabase gives each company a fresh database on one shared cluster;
 * create or import writes its connection string into setup.dta as a STORE= line, and later
 * commands find the store through that file. RawStore opens the same store directly, so the tests
 * set up damage, hold locks and read results without the tool. They cover refused server strings,
 * replacing a file company, every command in turn, waiting on an outside writer, failures on the
 * server and refused imports.
 */
#include "sage/company_fixture.h"
#include "shared/files.h"
#include "support/pg_cluster.h"
#include "support/test_environment.h"
#include "tools/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

namespace {

using SageTests::Contains;
using SageTests::RawStore;

// Creates a new, empty database on the shared cluster and returns the connection string that
// reaches it, so no two companies share a database.
std::string NewDatabase() {
    TestSupport::PgCluster& cluster = TestSupport::PgCluster::Shared();
    return cluster.ConnInfo(cluster.CreateDatabase());
}

class ServerCompanyCommands : public ::testing::Test {
protected:
    ToolTests::ToolResult Run(const std::vector<std::string>& arguments,
                              const std::string& input = {}) {
        return ToolTests::RunTool(arguments, Logs.File("stderr"), input);
    }
    // Reads a whole text file and gives an empty string when it cannot be read, so a missing file
    // fails the comparison it feeds.
    std::string ReadFile(const std::string& path) {
        std::string text;
        if (MKesLib::Result<std::string> read = MKesLib::ReadTextFile(path); read.Ok())
            text = std::move(read).Value();
        return text;
    }
    TestSupport::TempDir Logs;
    TestSupport::TempDir Work;
};

TEST_F(ServerCompanyCommands, CreateMakesAServerCompanyAndRefusesWhatItCannotUse) {
    const std::string address = NewDatabase();
    const std::string path = Work.File("Acme");
    // A server create says where it put the store, writes the address into setup.dta as a STORE=
    // line, makes no stock.db and puts exactly 5 products on the server.
    auto result = Run({"create", path, "--server", address, "--products", "5", "--seed", "2"});
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_TRUE(Contains(result.Output, "on the database server"));
    EXPECT_TRUE(Contains(ReadFile(path + "/setup.dta"), "\nSTORE=" + address + "\n"));
    EXPECT_FALSE(MKesLib::FileExists(path + "/stock.db"));
    EXPECT_EQ(RawStore(path).Integer("SELECT count(*) FROM products"), 5);

    // Each of these must be refused with exit 1, a reason naming the problem and no setup.dta in
    // the new folder: a string carrying a password, one carrying options, an address with no
    // server behind it, and the first company's database, which already holds tables.
    const struct {
        std::string Server;
        std::string Reason;
    } refused[] = {
        {address + " password=secret", "password"},
        // A second company in another schema of the same database would
        // share the first one's logins.
        {address + " options='-c search_path=second'", "may not hold options"},
        {"host=" + Work.File("nowhere") + " port=1 dbname=none", "cannot be reached"},
        {address, "is not empty"},
    };
    for (const auto& [server, reason] : refused) {
        SCOPED_TRACE(server);
        const std::string other = Work.File("Other");
        result = Run({"create", other, "--server", server, "--products", "2"});
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_TRUE(Contains(result.Errors, reason));
        EXPECT_FALSE(MKesLib::FileExists(other + "/setup.dta"));
    }
    // The refused create left the company it found as it was.
    EXPECT_EQ(Run({"check", path}).ExitCode, 0);
}

// A folder that already holds files, or a company being replaced, takes a
// server company as it takes one in a file; the file store it replaces goes.
TEST_F(ServerCompanyCommands, CreateIntoAFolderInUseOrOverAFileCompany) {
    const std::string used = Work.File("Used");
    std::filesystem::create_directories(used);
    ASSERT_TRUE(MKesLib::WriteTextFile(used + "/notes.txt", "kept\n").Ok());
    // A folder that already holds a user's file takes a server company and keeps the file.
    auto result = Run({"create", used, "--server", NewDatabase(), "--products", "2"});
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_EQ(ReadFile(used + "/notes.txt"), "kept\n");
    EXPECT_EQ(Run({"check", used}).ExitCode, 0);

    const std::string replaced = Work.File("Replaced");
    ASSERT_EQ(Run({"create", replaced, "--products", "2"}).ExitCode, 0);
    // Forcing a server create over a file company removes its stock.db, and the server store holds
    // the new 3 products.
    result = Run({"create", replaced, "--server", NewDatabase(), "--products", "3", "--force"});
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_FALSE(MKesLib::FileExists(replaced + "/stock.db"));
    EXPECT_EQ(RawStore(replaced).Integer("SELECT count(*) FROM products"), 3);

    // Nobody's books are swapped away under them.
    {
        // While this session is logged in, a forced create is refused with a message about the
        // login, and the server store still holds its 3 products.
        Sage::EmbeddedStockData desk;
        ASSERT_TRUE(desk.Login(replaced, "MANAGER", "")) << desk.GetLastError();
        result = Run({"create", replaced, "--products", "4", "--force"});
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_TRUE(Contains(result.Errors, "logged in")) << result.Errors;
    }
    EXPECT_EQ(RawStore(replaced).Integer("SELECT count(*) FROM products"), 3);
}

// Every command a user runs on a company, in the order a day's work might
// take them, on a company whose store is on the server.
TEST_F(ServerCompanyCommands, EveryCommandTakesAServerCompanyAsAnyOther) {
    const std::string path = Work.File("Acme");
    ASSERT_EQ(Run({"create", path, "--server", NewDatabase(), "--products", "6"}).ExitCode, 0);
    // Adding 5 to QTY_SOLD_MTH1 on row 1 makes that product disagree, so the first check exits 1
    // and names its code and the field.
    const std::string code = RawStore(path).Text("SELECT STOCK_CODE FROM products WHERE rowid = 1");
    RawStore(path).Execute("UPDATE products SET QTY_SOLD_MTH1 = QTY_SOLD_MTH1 + 5 WHERE rowid = 1");

    // The steps run in order and each builds on the last: repair sets the field back, the journal
    // shows it going from 5 to 0, quantity correction is switched on, and undoing change 1, the
    // repair, brings the disagreement back, so the last check exits 1 again.
    const struct {
        std::vector<std::string> Arguments;
        int ExitCode;
        std::string Output;
    } steps[] = {
        {{"check", path}, 1, code + ":\n  QTY_SOLD_MTH1"},
        {{"repair", path, "--dry-run"}, 0, "Dry run: nothing was changed"},
        {{"repair", path}, 0, "the company agrees"},
        {{"check", path}, 0, "all agree"},
        {{"journal", path}, 0, "\trepair\t"},
        {{"journal", path, "--csv"}, 0, ",products," + code + ",QTY_SOLD_MTH1,5,0"},
        {{"allow", path}, 0, "Quantity may not be corrected"},
        {{"allow", path, "--quantity", "yes"}, 0, "Quantity may be corrected"},
        {{"export", path, "--products"}, 0, "\r\n" + code + ","},
        {{"export", path, "--transactions", "--product", code}, 0, "\r\n" + code + ","},
        {{"undo", path, "--change", "1", "--user", "MANAGER", "--dry-run"}, 0, "would write back"},
        {{"undo", path, "--change", "1", "--user", "MANAGER"}, 0, "Undid"},
        {{"check", path}, 1, "1 product does not agree"},
    };
    for (const auto& step : steps) {
        // The trace line joins the arguments, each followed by a space.
        std::string line;
        for (const std::string& argument : step.Arguments)
            line += argument + " ";
        SCOPED_TRACE(line);
        const auto result = Run(step.Arguments);
        EXPECT_EQ(result.ExitCode, step.ExitCode) << result.Errors;
        EXPECT_TRUE(Contains(result.Output, step.Output));
    }

    // A login held by 'open' is the server's: a second one is refused, and
    // it goes with the process.
    ToolTests::ChildProcess login({ToolTests::CompanyTool(), "open", path, "--user", "MANAGER"}, "",
                                  Logs.File("open"));
    // The test goes on only once open has printed that it holds the login.
    ASSERT_FALSE(login.WaitForLine("Holding the login").empty());
    // No lock file: the folder holds its setup file alone.
    std::vector<std::string> files;
    // The folder must list setup.dta and nothing else.
    for (const auto& entry : std::filesystem::directory_iterator(path))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"setup.dta"});
    // A second login for the same user is refused with exit 1 while open holds the first, and the
    // error must carry "(23)".
    const auto second = Run({"undo", path, "--change", "1", "--user", "MANAGER"});
    EXPECT_EQ(second.ExitCode, 1);
    EXPECT_TRUE(Contains(second.Errors, "(23)"));
    // Once open is killed its login is gone, so allow succeeds.
    login.Signal(SIGKILL);
    login.Wait();
    EXPECT_EQ(Run({"allow", path, "--quantity", "no"}).ExitCode, 0);
}

TEST_F(ServerCompanyCommands, ImportMakesAServerCompany) {
    ASSERT_TRUE(
        MKesLib::WriteTextFile(Work.File("p.csv"), "STOCK_CODE,DESCRIPTION\nA,Apple\n").Ok());
    ASSERT_TRUE(MKesLib::WriteTextFile(Work.File("t.csv"),
                                       "STOCK_CODE,DATE,TYPE,QUANTITY,SALES_PRICE\n"
                                       "A,02/03/2026,AI,10,0\nA,05/03/2026,GO,4,1.5\n")
                    .Ok());
    const std::string path = Work.File("Fruit");
    const auto result = Run({"import", path, "--server", NewDatabase(), "--products",
                             Work.File("p.csv"), "--transactions", Work.File("t.csv")});
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_FALSE(MKesLib::FileExists(path + "/stock.db"));
    EXPECT_EQ(RawStore(path).Text("SELECT SALES_MTH3 FROM products"), "6");
    EXPECT_EQ(Run({"check", path}).ExitCode, 0);

    const auto refused =
        Run({"import", Work.File("Other"), "--server", "service=x password=y", "--products",
             Work.File("p.csv"), "--transactions", Work.File("t.csv")});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_TRUE(Contains(refused.Errors, "password"));
}

// A writer from outside the program (psql) holds the row of a product the
// repair must write; while the repair waits, it changes one of that
// product's sales and commits. The repair works from what the company holds
// once it may write, and says it agrees only when it does.
TEST_F(ServerCompanyCommands, ARepairWaitingForAnOutsideWriterWorksFromWhatWasCommitted) {
    const std::string path = Work.File("Acme");
    ASSERT_EQ(Run({"create", path, "--server", NewDatabase(), "--products", "6"}).ExitCode, 0);
    // outside is a direct connection to the store, acting as the outside writer.
    RawStore outside(path);
    // The lowest RECORD_NUMBER among row 1's transactions of TYPE 4 picks the record the writer
    // will change later.
    const long long sale =
        outside.Integer("SELECT min(t.RECORD_NUMBER) FROM transactions t JOIN products p ON "
                        "p.STOCK_CODE = t.STOCK_CODE WHERE p.rowid = 1 AND t.TYPE = 4");
    ASSERT_GT(sale, 0);
    // Setting NO_OF_TRAN to 0 gives the repair a figure it must write on row 1.
    outside.Execute("UPDATE products SET NO_OF_TRAN = 0 WHERE rowid = 1");

    // SELECT ... FOR UPDATE inside an open transaction locks row 1, so the repair blocks when it
    // comes to write that row.
    outside.Execute("BEGIN");
    ASSERT_EQ(outside.Integer("SELECT rowid FROM products WHERE rowid = 1 FOR UPDATE"), 1);
    ToolTests::ChildProcess repair({ToolTests::CompanyTool(), "repair", path}, "",
                                   Logs.File("repair"));
    // Until the repair waits for a lock the outside writer holds.
    RawStore watcher(path);
    // watcher is a second connection, since outside must stay in its transaction; it polls every
    // 10 ms for up to 60 seconds until a session in this database waits on a lock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (watcher.Integer("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                           "current_database() AND wait_event_type = 'Lock'") == 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the repair never waited";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The sale's quantity changes and is committed while the repair waits; the commit also frees
    // the row lock and lets the repair go on.
    outside.Execute("UPDATE transactions SET QUANTITY = QUANTITY + 1 WHERE RECORD_NUMBER = " +
                    std::to_string(sale));
    outside.Execute("COMMIT");

    // The repair must succeed and say the company agrees, and a fresh check must agree too, which
    // holds only if the repair read the committed quantity.
    EXPECT_EQ(repair.Wait(), 0) << ReadFile(Logs.File("repair"));
    EXPECT_TRUE(Contains(repair.Output(), "the company agrees")) << repair.Output();
    const auto check = Run({"check", path});
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
}

// What went wrong on the server is said as the server said it, and the
// store is named as the server's, never as a file in the company's folder.
TEST_F(ServerCompanyCommands, AReadThatFailsOnTheServerSaysWhyAndNamesTheServer) {
    const std::string path = Work.File("Acme");
    ASSERT_EQ(Run({"create", path, "--server", NewDatabase(), "--products", "3"}).ExitCode, 0);
    const std::string setup = ReadFile(path + "/setup.dta");
    RawStore outside(path);
    // A clerk whose right to read the transactions was taken away.
    outside.Execute("DO $$ BEGIN CREATE ROLE tallyrow_clerk LOGIN; EXCEPTION WHEN "
                    "duplicate_object THEN NULL; END $$");
    // Roles belong to the whole cluster, which the tests share, so the DO block above ignores a
    // role that already exists; the clerk is then granted everything except reading transactions.
    outside.Execute("GRANT ALL ON ALL TABLES IN SCHEMA public TO tallyrow_clerk; GRANT ALL ON "
                    "ALL SEQUENCES IN SCHEMA public TO tallyrow_clerk; REVOKE SELECT ON "
                    "transactions FROM tallyrow_clerk");
    std::string asClerk = setup;
    // Copies the setup with "user=postgres", 13 characters, replaced by the clerk's user, so the
    // tool logs in as the clerk.
    const std::size_t user = asClerk.find("user=postgres");
    ASSERT_NE(user, std::string::npos) << setup;
    asClerk.replace(user, 13, "user=tallyrow_clerk");

    const std::vector<std::string> dryRun{"repair", path, "--dry-run"};
    // Outside runs on the direct connection and is left open while the commands run; Setup is
    // written to setup.dta first; Said lists texts every error must contain.
    const struct {
        const char* Case;
        std::string Outside; // run and left open while the command runs
        std::string Setup;
        std::vector<std::vector<std::string>> Commands;
        std::vector<std::string> Said;
    } cases[] = {
        {"a table locked by another client",
         "BEGIN; LOCK TABLE transactions IN ACCESS EXCLUSIVE MODE",
         setup,
         {dryRun},
         {"lock timeout"}},
        {"a right taken away", "", asClerk, {dryRun}, {"permission denied"}},
        {"the tables dropped",
         "DROP TABLE transactions; DROP TABLE journal",
         setup,
         {{"check", path}, dryRun, {"journal", path}},
         {"The company store on the database server (", "the table journal"}},
    };
    // The order matters: the lock case's transaction is rolled back at the end of its turn, and
    // the dropped tables, committed with no BEGIN, come last because nothing brings them back.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Case);
        // Each case writes its own setup, so only the second case logs in as the clerk and the
        // third is back on the original.
        ASSERT_TRUE(MKesLib::WriteTextFile(path + "/setup.dta", test.Setup).Ok());
        if (!test.Outside.empty())
            outside.Execute(test.Outside);
        for (const auto& command : test.Commands) {
            SCOPED_TRACE(command.front());
            const auto result = Run(command);
            // A failure on the server means exit 2 and the server's own words, without a claim of
            // a half-done change and without naming a stock.db file.
            EXPECT_EQ(result.ExitCode, 2);
            for (const std::string& said : test.Said)
                EXPECT_TRUE(Contains(result.Errors, said)) << result.Errors;
            EXPECT_FALSE(Contains(result.Errors, "failed part way")) << result.Errors;
            EXPECT_FALSE(Contains(result.Errors, "stock.db")) << result.Errors;
        }
        // Ends any transaction the case opened, which frees the table lock before the next case.
        if (outside.Database.InTransaction())
            outside.Execute("ROLLBACK");
    }
}

// A text with a zero byte is refused at its line whichever store the
// company goes to, and nothing is made: the database takes a sound import
// afterwards.
TEST_F(ServerCompanyCommands, ImportRefusesATextWithAZeroByteAtItsLineOnEitherBackend) {
    // A one-character string holding a zero byte, placed inside a quoted field of each CSV.
    const std::string zero(1, '\0');
    const std::string products = Work.File("p.csv");
    const std::string transactions = Work.File("t.csv");
    ASSERT_TRUE(MKesLib::WriteTextFile(products, "STOCK_CODE,DESCRIPTION\r\nA,Apple\r\n"
                                                 "B,\"Bo" +
                                                     zero + "lt\"\r\n")
                    .Ok());
    ASSERT_TRUE(MKesLib::WriteTextFile(transactions, "STOCK_CODE,DATE,TYPE,QUANTITY,REFERENCE\r\n"
                                                     "A,02/03/2026,AI,10,PO1\r\n"
                                                     "A,05/03/2026,GI,4,\"PO" +
                                                         zero + "2\"\r\n")
                    .Ok());
    const std::string address = NewDatabase();
    // An empty server means a company in a file; --server is added only for the address.
    for (const std::string& server : {std::string(), address}) {
        SCOPED_TRACE(server.empty() ? "in a file" : "on the server");
        const std::string path = Work.File("Co");
        std::vector<std::string> arguments{"import",         path,        "--products", products,
                                           "--transactions", transactions};
        if (!server.empty())
            arguments.insert(arguments.end(), {"--server", server});
        const auto result = Run(arguments);
        // The problems of both files are reported together and no company folder is made, on
        // either store.
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_TRUE(
            Contains(result.Errors, products + ":3: DESCRIPTION: must not hold a zero byte\n"))
            << result.Errors;
        EXPECT_TRUE(
            Contains(result.Errors, transactions + ":3: REFERENCE: must not hold a zero byte\n"));
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // Sound files imported into the same database succeed, so the refused import left nothing
    // there that a create would refuse.
    ASSERT_TRUE(MKesLib::WriteTextFile(products, "STOCK_CODE,DESCRIPTION\r\nA,Apple\r\n").Ok());
    ASSERT_TRUE(MKesLib::WriteTextFile(transactions, "STOCK_CODE,DATE,TYPE,QUANTITY\r\n"
                                                     "A,02/03/2026,AI,10\r\n")
                    .Ok());
    const auto sound = Run({"import", Work.File("Co"), "--products", products, "--transactions",
                            transactions, "--server", address});
    EXPECT_EQ(sound.ExitCode, 0) << sound.Errors;
}

// A server's number columns hold what a figure written by hand can hold
// there: an infinity or NaN, which an export would write as text that no
// import takes back.
TEST_F(ServerCompanyCommands, ExportRefusesAFigureThatIsNoFiniteNumber) {
    const std::string path = Work.File("Acme");
    ASSERT_EQ(Run({"create", path, "--server", NewDatabase(), "--products", "3"}).ExitCode, 0);
    // rowid 2 is the product given a NaN cost below, so its code is expected in the refusal.
    const std::string code = RawStore(path).Text("SELECT STOCK_CODE FROM products WHERE rowid = 2");
    // Written as text, Infinity and NaN are taken by the server's number columns.
    RawStore(path).Execute("UPDATE transactions SET QUANTITY = 'Infinity' WHERE RECORD_NUMBER = 2");
    RawStore(path).Execute("UPDATE products SET COST_MTH2 = 'NaN' WHERE rowid = 2");
    const struct {
        const char* Table;
        std::string Refusal;
    } cases[] = {
        {"--transactions", "The transaction 2 cannot be exported: its QUANTITY is Infinity, "
                           "which is not a finite number\n"},
        {"--products", "The product \"" + code +
                           "\" cannot be exported: its COST_MTH2 is NaN, which is not a finite "
                           "number\nRepair the company first"},
    };
    // Each export is refused with exit 1 and its message, and nothing goes to standard output.
    for (const auto& [table, refusal] : cases) {
        SCOPED_TRACE(table);
        const auto result = Run({"export", path, table});
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_TRUE(Contains(result.Errors, refusal)) << result.Errors;
        EXPECT_TRUE(result.Output.empty()) << "written: " << result.Output.size() << " bytes";
    }
}

} // namespace
