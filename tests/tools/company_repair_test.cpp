/*
 * Drives the company tool's repair, check, journal and undo commands as child processes against
 * generated companies whose stock.db is damaged straight through SQLite, then compares exit codes,
 * exact output and whole-store dumps. Dump turns the products, transactions, journal and SQLite's
 * integrity check into one string, so two equal dumps stand for "nothing changed". The
 * CompanyRepairRun fixture gives each test a folder for companies and one for the tool's standard
 * error, with helpers to create and damage a company. Tests cover password-checked users, a login
 * held by another process, kills at random moments, a read-only folder used by another user, and
 * escaping of control characters.
 */
#include "sage/embedded_stock_data.h"
#include "support/other_user.h"
#include "support/test_environment.h"
#include "tools/child_process.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

using ToolTests::RunTool;
namespace fs = std::filesystem;

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The store's tables, the journal without its times, for comparing states.
std::string Dump(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2((path + "/stock.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    std::string dump;
    // Rows of each query are appended in turn, each column's text followed by '|' and each row by
    // a newline; a NULL column prints as empty, so NULL and '' dump alike.
    for (const char* sql :
         {"SELECT * FROM products ORDER BY rowid",
          "SELECT * FROM transactions ORDER BY RECORD_NUMBER",
          "SELECT USER_NAME, TABLE_NAME, RECORD_KEY, FIELD_NAME, OLD_VALUE, NEW_VALUE FROM journal "
          "ORDER BY JOURNAL_ID",
          "PRAGMA integrity_check"}) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const auto* text = sqlite3_column_text(statement, c);
                dump += (text ? reinterpret_cast<const char*>(text) : "") + std::string("|");
            }
            dump += "\n";
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return dump;
}

// Logs receives the tool's standard error; Work holds the companies made by each test.
class CompanyRepairRun : public ::testing::Test {
protected:
    ToolTests::ToolResult Run(const std::vector<std::string>& arguments) {
        return RunTool(arguments, Logs.File("stderr"));
    }
    // The seed is fixed at 3, so the first test can expect exactly 59 transactions for the default
    // 6 products.
    std::string MakeCompany(const std::string& name, int products = 6) {
        const std::string path = Work.Path() + "/" + name;
        const auto made =
            Run({"create", path, "--products", std::to_string(products), "--seed", "3"});
        EXPECT_EQ(made.ExitCode, 0) << made.Errors;
        return path;
    }
    // Writes to stock.db with sqlite3_exec outside the tool; the ASSERT returns from this helper
    // on a failed open.
    void Damage(const std::string& path, const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((path + "/stock.db").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    TestSupport::TempDir Logs;
    TestSupport::TempDir Work;
};

// The clean company needs no repair; then product 2 gets a text monthly quantity and a zero
// transaction count, which a dry run lists and a real run fixes under a named user.
TEST_F(CompanyRepairRun, RepairsReportsEachChangeAndExitsByWhatIsLeft) {
    const std::string path = MakeCompany("Accdata");
    EXPECT_EQ(Run({"repair", path}).Output,
              "Nothing to repair: 6 products and 59 transactions agree.\n");
    Damage(path, "UPDATE products SET QTY_SOLD_MTH3 = 'lots', NO_OF_TRAN = 0 WHERE rowid = 2");
    const auto dry = Run({"repair", path, "--dry-run"});
    EXPECT_EQ(dry.ExitCode, 0) << dry.Errors;
    // 8 is the count the test expects for product 2 of this seed.
    EXPECT_TRUE(Holds(dry.Output, ": NO_OF_TRAN 0 -> 8\n")) << dry.Output;
    EXPECT_TRUE(Holds(dry.Output, ": QTY_SOLD_MTH3 \"lots\" -> ")) << dry.Output;
    EXPECT_TRUE(Holds(dry.Output, "Would change 2 fields in 1 product of 6 (59 transactions); "
                                  "the company would then agree. Dry run: nothing was changed.\n"))
        << dry.Output;
    // A user of the company, typed in any letter case, is journalled as stored.
    const auto run = Run({"repair", path, "--user", "manager"});
    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    // The change lines before the summary must match the dry run's exactly, so the dry run
    // predicts the real run.
    EXPECT_EQ(run.Output.substr(0, run.Output.find("Changed")),
              dry.Output.substr(0, dry.Output.find("Would")));
    EXPECT_TRUE(Holds(run.Output, "Changed 2 fields in 1 product of 6 (59 transactions), each "
                                  "journalled under MANAGER; the company agrees.\n"))
        << run.Output;
    EXPECT_EQ(Run({"check", path}).ExitCode, 0);
    const auto journal = Run({"journal", path});
    EXPECT_TRUE(Holds(journal.Output, "\tMANAGER\tproducts\t")) << journal.Output;
    // The journal keeps the replaced value "lots" as the old value.
    EXPECT_TRUE(Holds(journal.Output, "\tQTY_SOLD_MTH3\tlots\t")) << journal.Output;

    // A transaction whose QUANTITY is not a number is reported as not repairable, and the exit is
    // 1.
    Damage(path, "UPDATE transactions SET QUANTITY = 'many' WHERE RECORD_NUMBER = 9");
    const auto left = Run({"repair", path});
    EXPECT_EQ(left.ExitCode, 1) << left.Errors;
    EXPECT_TRUE(Holds(left.Output, ": cannot repair: QUANTITY of record 9 is \"many\", which is "
                                   "not a number\n"))
        << left.Output;
    // Missing folder, missing or empty user value, a password flag without a user, and a missing
    // company all exit 2 with an error message; arguments.back() identifies the failing case.
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"repair"},
                                               {"repair", path, "--user"},
                                               {"repair", path, "--user="},
                                               {"repair", path, "--password-stdin"},
                                               {"repair", Work.Path() + "/missing"},
                                               {"repair", Work.Path() + "/missing", "--dry-run"}}) {
        const auto refused = Run(arguments);
        EXPECT_EQ(refused.ExitCode, 2) << arguments.back();
        EXPECT_FALSE(refused.Errors.empty());
    }
    EXPECT_EQ(Run({"repair", "--help"}).ExitCode, 0);
}

// --user names a person: the repair asks for their password as a login does
// and journals them as the company stores their name.
TEST_F(CompanyRepairRun, ARepairUnderAUsersNameNeedsTheirPassword) {
    const std::string path = Work.Path() + "/Accdata";
    // The third argument to RunTool is fed to the tool's standard input, giving Clerk the password
    // s3cret.
    const auto made = RunTool(
        {"create", path, "--products", "4", "--seed", "3", "--user", "Clerk", "--password-stdin"},
        Logs.File("stderr"), "s3cret\n");
    ASSERT_EQ(made.ExitCode, 0) << made.Errors;
    Damage(path, "UPDATE products SET NO_OF_TRAN = 0 WHERE rowid = 2");
    // Snapshot used to show that each refused attempt changes nothing.
    const std::string before = Dump(path);
    const struct {
        std::vector<std::string> Arguments;
        std::string Input;
    } refused[] = {
        {{"--user", "clerk"}, ""},
        {{"--user", "clerk", "--password-stdin"}, "wrong\n"},
        {{"--user", "clerk", "--password-stdin"}, "\n"},
        {{"--user", "nobody", "--password-stdin"}, "s3cret\n"},
    };
    // No password, a wrong one, an empty one, and an unknown user with the right password: each
    // must exit 2 with the same message, no output and an unchanged store.
    for (const auto& [arguments, input] : refused) {
        SCOPED_TRACE(arguments.front() + " " + arguments[1] + " <<< " + input);
        std::vector<std::string> command{"repair", path};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const auto result = RunTool(command, Logs.File("stderr"), input);
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_TRUE(Holds(result.Errors, "The user name or password is not correct"))
            << result.Errors;
        EXPECT_EQ(result.Output, "");
        EXPECT_EQ(Dump(path), before);
    }
    // Typed as CLERK, the user is journalled as Clerk, the spelling given at creation.
    const auto run = RunTool({"repair", path, "--user", "CLERK", "--password-stdin"},
                             Logs.File("stderr"), "s3cret\n");
    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    EXPECT_TRUE(Holds(run.Output, "each journalled under Clerk; the company agrees")) << run.Output;
    const auto journal = Run({"journal", path});
    const std::size_t field = journal.Output.find("\tNO_OF_TRAN\t0\t");
    ASSERT_NE(field, std::string::npos) << journal.Output;
    // rfind gives the newline before the change, or npos when it is on the first line, and npos +
    // 1 wraps to 0; either way line is where that journal line starts.
    const std::size_t line = journal.Output.rfind('\n', field) + 1;
    EXPECT_TRUE(Holds(journal.Output.substr(line, field - line), "\tClerk\tproducts\t"))
        << journal.Output;
}

TEST_F(CompanyRepairRun, ALoginHeldAnywhereIsNamedAndNothingChanges) {
    const std::string path = MakeCompany("Accdata");
    // Damages every product, so there is something to repair once the login is gone.
    Damage(path, "UPDATE products SET NO_OF_TRAN = 0");
    const std::string before = Dump(path);
    ToolTests::ChildProcess login({ToolTests::CompanyTool(), "open", path, "--user", "manager"}, "",
                                  Logs.File("login"));
    // WaitForLine blocks until the open process reports its login, so the repairs below run while
    // it is held.
    ASSERT_FALSE(login.WaitForLine("Holding the login").empty());
    // Both the real and the dry run must be refused, print nothing, and leave the store as it was.
    for (const bool dryRun : {false, true}) {
        const auto refused = dryRun ? Run({"repair", path, "--dry-run"}) : Run({"repair", path});
        EXPECT_EQ(refused.ExitCode, 2);
        EXPECT_TRUE(Holds(refused.Errors, "MANAGER is logged in to the company in " + path +
                                              " (23); the repair needs the company to itself"))
            << refused.Errors;
        EXPECT_EQ(refused.Output, "");
    }
    EXPECT_EQ(Dump(path), before);
    // Once the login process ends on SIGTERM with exit 0, the same repair succeeds and check
    // agrees.
    login.Signal(SIGTERM);
    EXPECT_EQ(login.Wait(), 0);
    EXPECT_EQ(Run({"repair", path}).ExitCode, 0);
    EXPECT_EQ(Run({"check", path}).ExitCode, 0);
}

// A repair of 400 damaged products is killed at different moments on fresh copies; each copy must
// dump as the damaged original or as a fully repaired one.
TEST_F(CompanyRepairRun, ARepairKilledAtAnyMomentLeavesTheStoreAsBeforeOrAsAfter) {
    const std::string original = MakeCompany("original", 400);
    Damage(original, "UPDATE products SET NO_OF_TRAN = NO_OF_TRAN + 1, QTY_SOLD_MTH1 = 1, "
                     "QTY_SOLD_MTH2 = 2, QTY_SOLD_MTH3 = 3, COST_MTH1 = 1, COST_MTH2 = 2, "
                     "SALES_MTH1 = 1");
    const std::string before = Dump(original);
    const std::string repaired = Work.Path() + "/repaired";
    fs::copy(original, repaired);
    // The uninterrupted run's duration bounds the random kill delays below.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Run({"repair", repaired}).ExitCode, 0);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    const std::string after = Dump(repaired);
    // The repair must change something; otherwise before and after would be equal and the test
    // would prove nothing.
    ASSERT_NE(before, after);

    std::mt19937 random(7);
    int seenBefore = 0;
    int seenAfter = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const std::string path = Work.Path() + "/attempt" + std::to_string(attempt);
        fs::copy(original, path);
        ToolTests::ChildProcess repair({ToolTests::CompanyTool(), "repair", path}, "",
                                       Logs.File("repair"));
        // The first attempt stops it at once; the others at a random moment
        // of its run, the last after its summary.
        if (attempt == 7) {
            repair.WaitForLine("Changed");
        } else if (attempt > 0) {
            // The delay is drawn from 1 to the measured time in milliseconds; max with 2 keeps the
            // range valid when the run took 0 or 1, giving 1 to 2.
            repair.WaitWithin(std::uniform_int_distribution<int>(
                1, static_cast<int>(std::max<long long>(took, 2)))(random));
        }
        repair.Signal(SIGKILL);
        // Waited on so the killed process has ended before its store is dumped.
        repair.Wait();
        const std::string state = Dump(path);
        EXPECT_TRUE(state == before || state == after);
        seenBefore += state == before ? 1 : 0;
        seenAfter += state == after ? 1 : 0;
        // A change line is printed only once every change is committed.
        if (Holds(repair.Output(), " -> ")) {
            EXPECT_EQ(state, after) << "a change was reported that did not land";
        }
        if (attempt == 0) {
            EXPECT_EQ(state, before) << "stopped at once, yet something landed";
        }
    }
    // Attempt 0 must leave the store as before and attempt 7, having printed its change lines, as
    // after, so both counts reach at least 1 when those checks hold.
    EXPECT_GE(seenBefore, 1);
    EXPECT_GE(seenAfter, 1);
}

TEST_F(CompanyRepairRun, CheckAndJournalReadAFolderThisUserMayOnlyRead) {
    const TestSupport::OtherUser user;
    // The test is skipped when no second user can be used.
    if (!user.Made())
        GTEST_SKIP() << user.SkipReason();
    // Others may enter Work to reach the company, and may write in Logs, where their runs'
    // standard error goes.
    fs::permissions(Work.Path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    fs::permissions(Logs.Path(), fs::perms::all);
    const std::string path = MakeCompany("Accdata");
    {
        // A change made through the library's own login puts a "Changed by hand" entry in the
        // journal; the block ends before the folder is made read-only.
        Sage::EmbeddedStockData data;
        ASSERT_TRUE(data.Login(path, "MANAGER", ""));
        ASSERT_TRUE(data.StartProductScan("", "") && data.NextProduct());
        ASSERT_TRUE(data.SetProductField("DESCRIPTION", "Changed by hand"));
    }
    // What a company folder on a shared disk looks like to someone who may
    // only look: every file and the folder readable, nothing writable.
    const auto readOnly = [](const std::string& folder) {
        // Each file gets owner read-write and read for everyone else; the folder stays enterable
        // by others but writable only by its owner.
        for (const auto& entry : fs::directory_iterator(folder))
            fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write |
                                              fs::perms::group_read | fs::perms::others_read);
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    };
    readOnly(path);
    // Runs the tool as the other user through its command prefix and collects the exit code,
    // output and error file.
    const auto as = [&](std::vector<std::string> arguments) {
        std::vector<std::string> command = user.CommandPrefix();
        command.push_back(ToolTests::CompanyTool());
        command.insert(command.end(), arguments.begin(), arguments.end());
        ToolTests::ChildProcess child(command, "", Logs.File("other"));
        ToolTests::ToolResult result;
        result.ExitCode = child.Wait();
        result.Output = child.Output();
        std::ifstream errors(Logs.File("other"));
        result.Errors.assign(std::istreambuf_iterator<char>(errors), {});
        return result;
    };
    const auto check = as({"check", path});
    EXPECT_EQ(check.ExitCode, 0) << check.Errors;
    EXPECT_TRUE(Holds(check.Output, "all agree.")) << check.Output;
    // The check succeeds and warns that it cannot write to the folder, without calling anything
    // damaged.
    EXPECT_TRUE(Holds(check.Errors, "may not write to " + path)) << check.Errors;
    EXPECT_FALSE(Holds(check.Errors, "damaged")) << check.Errors;
    const auto journal = as({"journal", path});
    EXPECT_EQ(journal.ExitCode, 0) << journal.Errors;
    EXPECT_TRUE(Holds(journal.Output, "\tChanged by hand\n")) << journal.Output;
    const auto dry = as({"repair", path, "--dry-run"});
    EXPECT_EQ(dry.ExitCode, 0) << dry.Errors;
    const auto repair = as({"repair", path});
    // A dry run is allowed read-only, but a real repair exits 2; none of these runs may create the
    // shared-memory file.
    EXPECT_EQ(repair.ExitCode, 2);
    EXPECT_TRUE(Holds(repair.Errors, "can only be read by this user")) << repair.Errors;
    EXPECT_EQ(fs::exists(path + "/stock.db-shm"), false);

    // Changes still waiting in the write-ahead log cannot be read without
    // its shared-memory file: said so, never called damage.
    const std::string waiting = Work.Path() + "/Waiting";
    const std::string source = MakeCompany("Source");
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open((source + "/stock.db").c_str(), &writer), SQLITE_OK);
    // With automatic checkpoints off, the update stays in stock.db-wal instead of reaching
    // stock.db.
    sqlite3_exec(writer,
                 "PRAGMA wal_autocheckpoint = 0; UPDATE products SET DESCRIPTION = 'pending'",
                 nullptr, nullptr, nullptr);
    fs::create_directory(waiting);
    // Copied while the writer is still open, since closing the last connection would checkpoint
    // the log into stock.db; the -shm file is not copied.
    for (const char* name : {"setup.dta", "stock.db", "stock.db-wal"})
        fs::copy_file(source + "/" + name, waiting + "/" + name);
    sqlite3_close(writer);
    readOnly(waiting);
    // Both commands must exit 2 naming the write-ahead log rather than calling the store damaged.
    for (const char* command : {"check", "journal"}) {
        const auto refused = as({command, waiting});
        EXPECT_EQ(refused.ExitCode, 2) << command;
        EXPECT_TRUE(Holds(refused.Errors, "write-ahead log")) << refused.Errors;
        EXPECT_FALSE(Holds(refused.Errors, "damaged")) << refused.Errors;
    }
}

TEST_F(CompanyRepairRun, CheckAndJournalPrintNoControlCharacter) {
    const std::string path = MakeCompany("Accdata");
    {
        Sage::EmbeddedStockData data;
        ASSERT_TRUE(data.Login(path, "MANAGER", ""));
        ASSERT_TRUE(data.StartProductScan("", "") && data.NextProduct());
        // The description holds escape sequences, BEL, CR, LF, a UTF-8 encoded U+009B and DEL.
        ASSERT_TRUE(data.SetProductField("DESCRIPTION", "\x1B]0;owned\x07\x1B[2J\r\nOK \xC2\x9B"
                                                        "1m\x7F"));
    }
    // Product 3's code holds ESC, a newline and a fake summary line, ending in char(155);
    // transaction 2's code holds two backspaces.
    Damage(path, "UPDATE products SET STOCK_CODE = 'EVIL' || char(27) || '[31m' || char(10) || "
                 "'Checked 6 products: all agree.' || char(155) WHERE rowid = 3; "
                 "UPDATE transactions SET STOCK_CODE = 'NO' || char(8, 8) || 'WAY' "
                 "WHERE RECORD_NUMBER = 2");
    const auto check = Run({"check", path});
    const auto journal = Run({"journal", path});
    const auto repair = Run({"repair", path, "--dry-run"});
    EXPECT_EQ(check.ExitCode, 1);
    EXPECT_TRUE(Holds(check.Output, "EVIL\\x1B[31m\\nChecked 6 products: all agree.\\u009B:\n"))
        << check.Output;
    EXPECT_TRUE(Holds(check.Output, "names product \"NO\\x08\\x08WAY\"")) << check.Output;
    EXPECT_TRUE(Holds(journal.Output, "\\x1B]0;owned\\x07\\x1B[2J\\r\\nOK \\u009B1m\\x7F\n"))
        << journal.Output;
    // Every byte of the three outputs is scanned for C0 controls other than newline and tab, for
    // DEL, and for C2 followed by a byte below A0, which is how UTF-8 encodes U+0080 to U+009F.
    for (const auto* output : {&check.Output, &journal.Output, &repair.Output}) {
        for (std::size_t i = 0; i < output->size(); ++i) {
            const auto c = static_cast<unsigned char>((*output)[i]);
            const bool control = (c < 0x20 && c != '\n' && c != '\t') || c == 0x7F ||
                                 (c == 0xC2 && i + 1 < output->size() &&
                                  static_cast<unsigned char>((*output)[i + 1]) < 0xA0);
            ASSERT_FALSE(control) << "control character at " << i << " of\n" << *output;
        }
    }
}

} // namespace

namespace {

// Undo from the command line: a repair taken back, its exit statuses, the
// dry run, and a login held elsewhere.
TEST_F(CompanyRepairRun, UndoTakesARepairBackAndSaysWhyWhenItCannot) {
    // Damages product 2 and repairs it, so the journal's first change is that repair.
    const std::string path = MakeCompany("Accdata");
    Damage(path, "UPDATE products SET NO_OF_TRAN = 0 WHERE rowid = 2");
    const std::string damaged = Dump(path);
    ASSERT_EQ(Run({"repair", path}).ExitCode, 0);
    const std::string repaired = Dump(path);
    ASSERT_TRUE(Holds(Run({"journal", path}).Output, "\n1\trepair\t"));

    // The dry run shows the repaired count going back to 0 and leaves the store as repaired.
    const auto dry = Run({"undo", path, "--change", "1", "--user", "manager", "--dry-run"});
    EXPECT_EQ(dry.ExitCode, 0) << dry.Errors;
    EXPECT_TRUE(Holds(dry.Output, "NO_OF_TRAN: 8 -> 0\n")) << dry.Output;
    EXPECT_EQ(Dump(path), repaired);

    ToolTests::ChildProcess login({ToolTests::CompanyTool(), "open", path, "--user", "manager"}, "",
                                  Logs.File("login"));
    ASSERT_FALSE(login.WaitForLine("Holding the login").empty());
    // With a login held, undo exits 1, not 2 as repair does, and the store is untouched.
    const auto held = Run({"undo", path, "--change", "1", "--user", "MANAGER"});
    EXPECT_EQ(held.ExitCode, 1);
    EXPECT_TRUE(Holds(held.Errors, "(23)")) << held.Errors;
    login.Signal(SIGTERM);
    EXPECT_EQ(login.Wait(), 0);
    EXPECT_EQ(Dump(path), repaired);

    // The undo is itself journalled, as change 2.
    const auto undone = Run({"undo", path, "--change", "1", "--user", "MANAGER"});
    EXPECT_EQ(undone.ExitCode, 0) << undone.Errors;
    EXPECT_TRUE(Holds(undone.Output, "as change 2")) << undone.Output;
    // The records are as damaged; the journal has the repair and its undo.
    const auto records = [](const std::string& dump) {
        // Keeps the dump up to the first "REPAIR|", leaving out that text and everything after it.
        return dump.substr(0, dump.find("REPAIR|"));
    };
    // Part of the current dump before "REPAIR|" must be a prefix of the damaged dump, which has no
    // such text and so is kept whole.
    EXPECT_EQ(records(Dump(path)), records(damaged).substr(0, records(Dump(path)).size()));
    EXPECT_EQ(Run({"check", path}).ExitCode, 1);

    // Undoing change 1 again is refused by naming change 2; change 7 does not exist; both exit 1.
    const auto again = Run({"undo", path, "--change", "1", "--user", "MANAGER"});
    EXPECT_EQ(again.ExitCode, 1);
    EXPECT_TRUE(Holds(again.Errors, "was already undone by change 2")) << again.Errors;
    EXPECT_EQ(Run({"undo", path, "--change", "7", "--user", "MANAGER"}).ExitCode, 1);
    // No --change, a non-numeric change, no --user and no company folder are usage errors with
    // exit 2.
    for (const std::vector<std::string>& usage :
         {std::vector<std::string>{"undo", path, "--user", "MANAGER"},
          {"undo", path, "--change", "x", "--user", "MANAGER"},
          {"undo", path, "--change", "1"},
          {"undo", "--change", "1", "--user", "MANAGER"}})
        EXPECT_EQ(Run(usage).ExitCode, 2);
    EXPECT_EQ(
        Run({"undo", Work.Path() + "/missing", "--change", "1", "--user", "MANAGER"}).ExitCode, 2);
    // The undo of the undo puts the repair back.
    EXPECT_EQ(Run({"undo", path, "--change", "2", "--user", "MANAGER"}).ExitCode, 0);
    // With the repair back in place, check agrees again.
    EXPECT_EQ(Run({"check", path}).ExitCode, 0);
}

} // namespace
