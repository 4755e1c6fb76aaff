/*
 * Runs the company tool as a child process against companies made in fresh temporary folders, and
 * checks what it writes and how it ends. Every run truncates the one stderr file in Logs, so
 * Errors() only ever shows the latest run. Damage edits stock.db straight through SQLite to plant
 * journal rows or disagreements the tool would not make itself. The tests cover output that cannot
 * be written, a long journal in both formats, refused setup values, imports through links with
 * leftover staging folders, and reads from a full disk.
 */
#include "shared/files.h"
#include "support/small_disk.h"
#include "support/test_environment.h"
#include "tools/child_process.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <utime.h>

namespace {

namespace fs = std::filesystem;
using ToolTests::RunTool;

// An empty part is found in any text, so a case that expects no message passes whatever was
// written.
bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The tool with its standard output on a file (/dev/full: a disk that is
// always full) and its standard error in `errorFile`; the exit code.
int RunToolInto(const std::vector<std::string>& arguments, const std::string& outputFile,
                const std::string& errorFile) {
    // Spawns the tool directly rather than through ChildProcess, because standard output has to be
    // a named file instead of a pipe.
    std::vector<std::string> command{ToolTests::CompanyTool()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : command)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // There is no O_CREAT, so the file must already exist; /dev/full does, and every write to it
    // fails with ENOSPC, which the tool is expected to report.
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // -1 cannot be mistaken for an exit code, because waitpid only yields 0 to 255 or 128 plus a
    // signal.
    if (spawned != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // This follows the same convention as ChildProcess::Wait: a child killed by signal 9 gives
    // 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs a semicolon-separated SQL script on the company's stock.db behind the tool's back;
// sqlite3_exec executes each statement in turn.
void Damage(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((path + "/stock.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// gtest builds a new fixture for each test, so every test gets its own empty Logs and Work
// folders, and both are removed when it ends.
class CommandOutput : public ::testing::Test {
protected:
    ToolTests::ToolResult Run(const std::vector<std::string>& arguments) {
        return RunTool(arguments, Logs.File("stderr"));
    }
    // Reads the stderr file as it stands now, and gives an empty text when the file cannot be
    // read.
    std::string Errors() {
        std::string text;
        if (MKesLib::Result<std::string> read = MKesLib::ReadTextFile(Logs.File("stderr"));
            read.Ok())
            text = std::move(read).Value();
        return text;
    }
    TestSupport::TempDir Logs;
    TestSupport::TempDir Work;
};

// Output that never arrives is a failure with its reason, for every command
// that lists something: a listing cut short must never pass for a whole one.
TEST_F(CommandOutput, OutputThatCannotBeWrittenFailsEveryCommandWithItsReason) {
    const std::string company = Work.File("Co");
    // Thirty products give every listing below something to write, so a write is attempted and can
    // fail.
    ASSERT_EQ(Run({"create", company, "--products", "30"}).ExitCode, 0);
    // A journal with an entry of each kind of value, and something to repair.
    Damage(company, "INSERT INTO journal(CHANGED_AT, USER_NAME, TABLE_NAME, RECORD_KEY, "
                    "FIELD_NAME, OLD_VALUE, NEW_VALUE) VALUES('2026-01-01T00:00:00Z', 'ME', "
                    "'products', 'A', 'DESCRIPTION', 'old', 'new, \"quoted\"');"
                    "UPDATE products SET NO_OF_TRAN = NO_OF_TRAN + 1");
    // The list holds every command that lists something, in each format, plus both kinds of help
    // text, and all of them must fail the same way.
    const std::vector<std::vector<std::string>> commands = {
        {"journal", company},
        {"journal", company, "--csv"},
        {"repair", company, "--dry-run"},
        {"check", company},
        {"export", company, "--products"},
        {"export", company, "--transactions"},
        {"--help"},
        {"export", "--help"},
    };
    for (const auto& arguments : commands) {
        // The trace names the command and its last argument, such as "journal --csv" or "export
        // --help".
        SCOPED_TRACE(arguments[0] + " " + arguments.back());
        EXPECT_EQ(RunToolInto(arguments, "/dev/full", Logs.File("stderr")), 1);
        // Errors() must be read here, before the Run below truncates the same stderr file with a
        // run that succeeds.
        EXPECT_TRUE(Holds(Errors(), "the output cannot be written (No space left on device)"))
            << Errors();
        // The same command with somewhere to write says nothing of the kind.
        EXPECT_FALSE(Holds(Run(arguments).Errors, "cannot be written"));
    }
}

TEST_F(CommandOutput, TheJournalStreamsEveryEntryInOrder) {
    const std::string company = Work.File("Co");
    ASSERT_EQ(Run({"create", company, "--products", "1"}).ExitCode, 0);
    // A recursive CTE plants 5000 entries numbered 1 to 5000, and each new value holds a real tab
    // character.
    Damage(company, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                    "5000) INSERT INTO journal(CHANGED_AT, USER_NAME, TABLE_NAME, RECORD_KEY, "
                    "FIELD_NAME, OLD_VALUE, NEW_VALUE) SELECT '2026', 'ME', 'products', 'A', "
                    "'DESCRIPTION', 'old ' || i, 'new\tvalue ' || i FROM n");
    for (const bool csv : {false, true}) {
        const auto result = csv ? Run({"journal", company, "--csv"}) : Run({"journal", company});
        ASSERT_EQ(result.ExitCode, 0) << result.Errors;
        // The plain listing separates fields by tabs, so a tab inside a value comes out as a
        // backslash and t. CSV keeps the tab as it is and ends each row with CRLF.
        EXPECT_TRUE(
            Holds(result.Output, csv ? ",old 1,new\tvalue 1\r\n" : "\told 1\tnew\\tvalue 1\n"));
        // The last entry planted comes last, so the listing keeps the journal's order right to the
        // end.
        EXPECT_TRUE(result.Output.ends_with(csv ? ",old 5000,new\tvalue 5000\r\n"
                                                : "\told 5000\tnew\\tvalue 5000\n"));
        // 5001 is one header line plus 5000 entries. Each CSV row's CRLF still holds one newline,
        // so the count is the same for both formats.
        EXPECT_EQ(std::count(result.Output.begin(), result.Output.end(), '\n'), 5001);
    }
}

// setup.dta holds one value a line: no value may bring a line of its own.
TEST_F(CommandOutput, SetupValuesWithControlCharactersOrAVersionNotUnderstoodAreRefused) {
    ASSERT_TRUE(
        MKesLib::WriteTextFile(Work.File("p.csv"), "STOCK_CODE,DESCRIPTION\nA,Apple\n").Ok());
    ASSERT_TRUE(MKesLib::WriteTextFile(Work.File("t.csv"), "STOCK_CODE,DATE,TYPE,QUANTITY\n").Ok());
    const std::string import[] = {"--products", Work.File("p.csv"), "--transactions",
                                  Work.File("t.csv")};
    // Exit code 2 marks an argument the tool rejects as malformed, and 1 a value it refuses while
    // making the company. Each case names a fresh folder, so no case sees another's leftovers.
    const struct {
        std::vector<std::string> Arguments;
        int ExitCode;
        std::string Said;
    } cases[] = {
        {{"create", Work.File("A"), "--version", "abc"}, 2, "--version needs a data version"},
        {{"create", Work.File("B"), "--version", "27.0\nSTORE=x"}, 2, "--version needs"},
        {{"create", Work.File("C"), "--version", "27."}, 2, "--version needs"},
        {{"create", Work.File("D"), "--name", "Two\nLines"}, 1, "may not hold control characters"},
        {{"create", Work.File("E"), "--name", "Tab\there"}, 1, "may not hold control characters"},
        {{"import", Work.File("F"), "--version", "x1", import[0], import[1], import[2], import[3]},
         2,
         "--version needs"},
        {{"import", Work.File("G\nVERSION=1"), import[0], import[1], import[2], import[3]},
         1,
         "may not hold control characters"},
        {{"create", Work.File("H"), "--version", "11", "--products", "1"}, 0, ""},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Arguments[1]);
        const auto result = Run(entry.Arguments);
        EXPECT_EQ(result.ExitCode, entry.ExitCode) << result.Errors;
        EXPECT_TRUE(Holds(result.Errors, entry.Said)) << result.Errors;
        // A refused value must leave no setup.dta at the folder the case named.
        if (entry.ExitCode != 0) {
            EXPECT_FALSE(fs::exists(entry.Arguments[1] + "/setup.dta"));
        }
    }
    std::string setup;
    MKesLib::Result<std::string> readSetup = MKesLib::ReadTextFile(Work.File("H") + "/setup.dta");
    ASSERT_TRUE(readSetup.Ok()) << readSetup.Reason();
    setup = std::move(readSetup).Value();
    // The leading newline proves that VERSION=11 stands on a line of its own.
    EXPECT_TRUE(Holds(setup, "\nVERSION=11\n"));
}

TEST_F(CommandOutput, ImportGoesThroughALinkedFolderAndClearsStagingLeftByAKilledOne) {
    ASSERT_TRUE(
        MKesLib::WriteTextFile(Work.File("p.csv"), "STOCK_CODE,DESCRIPTION\nA,Apple\n").Ok());
    ASSERT_TRUE(MKesLib::WriteTextFile(Work.File("t.csv"),
                                       "STOCK_CODE,DATE,TYPE,QUANTITY\nA,01/01/2026,GI,1\n")
                    .Ok());
    // Link leads to a real folder and Dangling to a folder that does not exist, so both kinds of
    // symbolic link are tried as a target.
    fs::create_directory(Work.File("Real"));
    fs::create_directory_symlink(Work.File("Real"), Work.File("Link"));
    fs::create_directory_symlink(Work.File("Nowhere"), Work.File("Dangling"));
    // Left by a killed import: this program's name and unlocked, old or new
    // (a maker locks its folder before it puts anything in it, and makes
    // another should its own be taken meanwhile); one in use (locked) and
    // one that only looks alike stay.
    const std::string old = Work.File(".Real.tallyrow-new-0123456789ab");
    const std::string locked = Work.File(".Other.tallyrow-new-00000000000f");
    // This folder is unlocked and just made, yet it is still expected to go: neither its age nor
    // another company name in its name keeps a staging folder whose lock is free.
    const std::string young = Work.File(".Young.tallyrow-new-0000000000aa");
    // Its suffix is not twelve hex digits, so it does not match the staging pattern and is kept,
    // although it is old and unlocked.
    const std::string alike = Work.File(".Real.tallyrow-new-notours");
    for (const std::string& folder : {old, locked, young, alike}) {
        fs::create_directory(folder);
        ASSERT_TRUE(MKesLib::WriteTextFile(folder + "/stock.db", "half").Ok());
    }
    // Sets both the access time and the modification time one hour back, so three of the folders
    // look long abandoned.
    const utimbuf longAgo{::time(nullptr) - 3600, ::time(nullptr) - 3600};
    for (const std::string& folder : {old, locked, alike})
        ASSERT_EQ(::utime(folder.c_str(), &longAgo), 0);
    // The test holds an exclusive flock on the folder for the whole import and releases it only
    // after the checks.
    const int lock = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    auto result = Run({"import", Work.File("Link"), "--products", Work.File("p.csv"),
                       "--transactions", Work.File("t.csv")});
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_TRUE(fs::is_symlink(Work.File("Link")));
    EXPECT_TRUE(fs::exists(Work.File("Real") + "/setup.dta"));
    EXPECT_EQ(Run({"check", Work.File("Link")}).ExitCode, 0);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(locked));
    EXPECT_FALSE(fs::exists(young));
    EXPECT_TRUE(fs::exists(alike));
    ::close(lock);

    // A link leading nowhere is refused with exit code 1, and the folder it names is not created.
    result = Run({"import", Work.File("Dangling"), "--products", Work.File("p.csv"),
                  "--transactions", Work.File("t.csv")});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_TRUE(Holds(result.Errors, "is a symbolic link that leads to no folder"))
        << result.Errors;
    EXPECT_FALSE(fs::exists(Work.File("Nowhere")));
}

// A company on a disk with no room left is still read: its shared-memory
// file cannot be made, so it is read as it stands, and the user is told.
TEST_F(CommandOutput, CheckExportAndJournalReadACompanyOnAFullDisk) {
    // 2 << 20 is 2097152 bytes. Where the disk cannot be mounted, the test is skipped with the
    // reason given.
    TestSupport::SmallDisk disk(Work.File("disk"), 2 << 20);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.WhyNot();
    const std::string company = Work.File("disk/Co");
    ASSERT_EQ(Run({"create", company, "--products", "5"}).ExitCode, 0);
    // No shared-memory file is left after the create, so every read below would have to make one
    // on the full disk.
    ASSERT_FALSE(fs::exists(company + "/stock.db-shm"));
    ASSERT_TRUE(disk.Fill());
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"check", company},
          std::vector<std::string>{"export", company, "--transactions"},
          std::vector<std::string>{"journal", company}}) {
        SCOPED_TRACE(arguments[0]);
        const auto result = Run(arguments);
        EXPECT_EQ(result.ExitCode, 0) << result.Errors;
        EXPECT_FALSE(Holds(result.Errors, "disk I/O error")) << result.Errors;
        EXPECT_FALSE(result.Output.empty());
    }
    // check warns on standard error that the disk is full, while still exiting 0 as above.
    EXPECT_TRUE(Holds(Run({"check", company}).Errors, "is full")) << Errors();
}

} // namespace
