/*
 * Runs the tallyrow-company tool as a child process and checks its exit codes (0 for help, 2 for
 * usage errors, 1 for refusals) and its messages. It covers create with and without --force, the
 * demo and practice companies in the root folder with their ini file, and open holding a login
 * while it is listed among running instances. It also covers allow for the quantity permission,
 * which is journalled and loaded into option entry five. Passwords reach the child on standard
 * input through --password-stdin, which the Run helper supplies.
 */
#include "sage/company_permissions.h"
#include "sage/embedded_stock_data.h"
#include "sage/running_instance.h"
#include "shared/company_options.h"
#include "shared/files.h"
#include "shared/paths.h"
#include "shared/setup_file.h"
#include "support/test_environment.h"
#include "tools/child_process.h"

#include <gtest/gtest.h>

namespace {

using ToolTests::RunTool;

// A plain substring test on the captured output.
bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class CompanyToolRun : public ::testing::Test {
protected:
    // Input is written to the child's standard input, which --password-stdin reads; by default it
    // is empty.
    ToolTests::ToolResult Run(const std::vector<std::string>& arguments,
                              const std::string& input = {}) {
        return RunTool(arguments, Logs.File("stderr"), input);
    }
    TestSupport::TempDir Logs;
    TestSupport::TempDir Work;
};

TEST_F(CompanyToolRun, HelpAndUsageErrorsHaveTheirExitCodes) {
    // Every help form must exit 0, and every missing, extra or malformed argument must exit 2.
    const std::vector<std::pair<std::vector<std::string>, int>> cases = {
        {{"--help"}, 0},
        {{"-h"}, 0},
        {{"help"}, 0},
        {{"create", "--help"}, 0},
        {{"open", "--help"}, 0},
        {{"path", "--help"}, 0},
        {{"check", "--help"}, 0},
        {{"journal", "--help"}, 0},
        {{"allow", "--help"}, 0},
        {{"allow"}, 2},
        {{"allow", "dir", "--quantity"}, 2},
        {{}, 2},
        {{"destroy"}, 2},
        {{"create"}, 2},
        {{"create", "a", "b"}, 2},
        {{"create", "--demo", "--practice"}, 2},
        {{"create", "dir", "--products", "many"}, 2},
        {{"create", "dir", "--seed"}, 2},
        {{"create", "dir", "--colour", "red"}, 2},
        {{"open", "dir"}, 2},
    };
    for (const auto& [arguments, code] : cases) {
        // The joined arguments, each followed by a space, only label the trace.
        std::string line;
        for (const auto& argument : arguments)
            line += argument + " ";
        SCOPED_TRACE(line);
        const auto result = Run(arguments);
        EXPECT_EQ(result.ExitCode, code);
        // Help goes to standard output and usage errors to standard error; either must show the
        // usage line.
        const std::string& shown = code == 0 ? result.Output : result.Errors;
        EXPECT_TRUE(Holds(shown, "Usage: tallyrow-company"));
        // A shell prompt after it starts on a line of its own.
        EXPECT_TRUE(!shown.empty() && shown.back() == '\n');
    }
}

TEST_F(CompanyToolRun, CreatesACompanyForItsUserAndReplacesOneOnlyWhenForced) {
    const std::string path = Work.Path() + "/Old/Accdata";
    auto result = Run({"create", path, "--name", "Old Ledger Ltd", "--version", "11.0",
                       "--products", "5", "--user", "clerk", "--password-stdin"},
                      "pa ss\n");
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_EQ(MKesLib::GetCompanyName(path), "Old Ledger Ltd");
    EXPECT_EQ(MKesLib::GetCompanyVersion(path), "11.0");
    {
        Sage::EmbeddedStockData data;
        // The user was created as "clerk", and logging in as "CLERK" succeeds.
        ASSERT_TRUE(data.Login(path, "CLERK", "pa ss")) << data.GetLastError();
        EXPECT_EQ(data.GetProductCount(), "5");
    }

    // Without --force an existing company is refused with exit 1, and its name stays unchanged.
    result = Run({"create", path, "--products", "3"});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_TRUE(Holds(result.Errors, "already holds a company"));
    EXPECT_EQ(MKesLib::GetCompanyName(path), "Old Ledger Ltd");

    {
        // While this login is held, even a forced create is refused. The block ends the holder
        // before the next forced create, which then succeeds.
        Sage::EmbeddedStockData holder;
        ASSERT_TRUE(holder.Login(path, "CLERK", "pa ss"));
        result = Run({"create", path, "--products", "3", "--force"});
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_TRUE(Holds(result.Errors, "logged in"));
    }
    result = Run({"create", path, "--products", "3", "--force"});
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    Sage::EmbeddedStockData data;
    // A create without --user leaves MANAGER with an empty password.
    ASSERT_TRUE(data.Login(path, "MANAGER", "")) << data.GetLastError();
    EXPECT_EQ(data.GetProductCount(), "3");
}

TEST_F(CompanyToolRun, DemoGoesToTheRootFolderAndLeavesAnExistingIniAlone) {
    const std::string root = MKesLib::SageRootFolder();
    const std::string ini = MKesLib::SageIniPath(root);
    // The ini is removed first so that the demo create must write it.
    MKesLib::DeleteFile(ini);
    auto result = Run({"create", "--demo", "--force"});
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_EQ(MKesLib::GetCompanyName(MKesLib::DemoDataPath(root)), "Tallyrow Demo Trading Ltd");
    std::string text;
    MKesLib::Result<std::string> readText = MKesLib::ReadTextFile(ini);
    ASSERT_TRUE(readText.Ok()) << readText.Reason();
    text = std::move(readText).Value();
    EXPECT_EQ(text, "lastdatapath=" + MKesLib::DemoDataPath(root) + "\n");

    // An ini that already exists, even one pointing elsewhere, is left byte for byte as it was.
    ASSERT_TRUE(MKesLib::WriteTextFile(ini, "lastdatapath=/elsewhere\n").Ok());
    result = Run({"create", "--demo", "--force"});
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    MKesLib::Result<std::string> readAgain = MKesLib::ReadTextFile(ini);
    ASSERT_TRUE(readAgain.Ok()) << readAgain.Reason();
    text = std::move(readAgain).Value();
    EXPECT_EQ(text, "lastdatapath=/elsewhere\n");

    result = Run({"create", "--practice"});
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    Sage::EmbeddedStockData data;
    EXPECT_TRUE(data.Login(MKesLib::PracticeDataPath(root), "MANAGER", "")) << data.GetLastError();
}

TEST_F(CompanyToolRun, OpenHoldsTheLoginAndAnnouncesItUntilStopped) {
    const std::string path = Work.Path() + "/Accdata";
    // Without --user, the password read from standard input becomes MANAGER's, as the later login
    // with "secret" shows.
    ASSERT_EQ(Run({"create", path, "--products", "2", "--password-stdin"}, "secret\n").ExitCode, 0);

    auto refused = Run({"open", path, "--user", "MANAGER", "--password-stdin"}, "wrong\n");
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_TRUE(Holds(refused.Errors, "password")) << refused.Errors;

    // The child keeps the login until signalled. WaitForLine returns an empty string if the line
    // never appears.
    ToolTests::ChildProcess holder(
        {ToolTests::CompanyTool(), "open", path, "--user", "MANAGER", "--password-stdin"},
        "secret\n", Logs.File("holder-stderr"));
    ASSERT_NE(holder.WaitForLine("Holding the login"), "") << holder.Output();
    // While holding the login, the child is listed as a running instance with its path and user.
    const auto running = Sage::ReadRunningInstance();
    ASSERT_TRUE(running);
    EXPECT_EQ(running->DataPath, path);
    EXPECT_EQ(running->UserName, "MANAGER");

    // SIGTERM ends it with exit 0, removes its listing, and leaves the company able to log in.
    holder.Signal(SIGTERM);
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_FALSE(Sage::ReadRunningInstance());
    Sage::EmbeddedStockData data;
    EXPECT_TRUE(data.Login(path, "MANAGER", "secret")) << data.GetLastError();
}

TEST_F(CompanyToolRun, SeveralOpenCopiesAreAllAnnouncedInTheOrderTheyStarted) {
    std::vector<std::string> paths;
    for (const char* name : {"/First/Accdata", "/Second/Accdata"}) {
        paths.push_back(Work.Path() + name);
        ASSERT_EQ(Run({"create", paths.back(), "--products", "1"}).ExitCode, 0);
    }
    // Without --password-stdin the child logs in as MANAGER with the empty password that create
    // gave it.
    ToolTests::ChildProcess first({ToolTests::CompanyTool(), "open", paths[0], "--user", "MANAGER"},
                                  "", Logs.File("first-stderr"));
    ASSERT_NE(first.WaitForLine("Holding the login"), "") << first.Output();
    ToolTests::ChildProcess second(
        {ToolTests::CompanyTool(), "open", paths[1], "--user", "MANAGER"}, "",
        Logs.File("second-stderr"));
    ASSERT_NE(second.WaitForLine("Holding the login"), "") << second.Output();

    // Both children are listed in the order they started. After the first stops, only the second
    // remains.
    const auto running = Sage::ReadRunningInstances();
    ASSERT_EQ(running.size(), 2u);
    EXPECT_EQ(running[0].DataPath, paths[0]);
    EXPECT_EQ(running[1].DataPath, paths[1]);
    // If the second child's stderr cannot be read, errors stays empty and the check below passes.
    std::string errors;
    if (MKesLib::Result<std::string> read = MKesLib::ReadTextFile(Logs.File("second-stderr"));
        read.Ok())
        errors = std::move(read).Value();
    EXPECT_FALSE(Holds(errors, "not announced")) << errors;

    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(), 0);
    ASSERT_EQ(Sage::ReadRunningInstances().size(), 1u);
    EXPECT_EQ(Sage::ReadRunningInstance()->DataPath, paths[1]);
    second.Signal(SIGTERM);
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_TRUE(Sage::ReadRunningInstances().empty());
}

// Quantity is allowed per company by a permission the company keeps, set by
// the tool under a login and journalled; LoadCompanyOptions reads it into
// entry 5, on top of the program's options, and nothing else with it.
TEST_F(CompanyToolRun, AllowQuantityIsKeptInTheCompanyJournalledAndLoadedIntoEntryFive) {
    const std::string path = Work.Path() + "/Accdata";
    ASSERT_EQ(
        Run({"create", path, "--products", "2", "--user", "clerk", "--password-stdin"}, "secret\n")
            .ExitCode,
        0);
    MKesLib::AppState state;
    state.DataPath = path;
    MKesLib::MemorySettings settings;
    // Reloads the options on each call and returns AllowUpdate as nine letters, where the fifth is
    // the quantity entry.
    auto entries = [&] {
        MKesLib::LoadCompanyOptions(state, settings, &Sage::ReadCompanyGrants);
        return MKesLib::PermissionLetters(state.AllowUpdate);
    };
    EXPECT_EQ(entries(), "NNNNNNNNN");
    // Without --quantity, allow only reports the current permission and exits 0.
    auto result = Run({"allow", path});
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Output, "Quantity may not be corrected in " + path + "\n");

    // Refused without a good login, and while the user is logged in elsewhere.
    const std::vector<std::pair<std::vector<std::string>, int>> refused = {
        {{"allow", path, "--quantity", "maybe", "--user", "clerk"}, 2},
        {{"allow", path, "--quantity", "yes"}, 1},                    // no user MANAGER
        {{"allow", path, "--quantity", "yes", "--user", "clerk"}, 1}, // blank password
        {{"allow", Work.Path() + "/nowhere", "--quantity", "yes"}, 1},
    };
    for (const auto& [arguments, code] : refused) {
        // The trace shows the path or option in third place and the last argument.
        SCOPED_TRACE(arguments[2] + " " + arguments.back());
        result = Run(arguments);
        EXPECT_EQ(result.ExitCode, code) << result.Errors;
        EXPECT_FALSE(result.Errors.empty());
    }
    {
        // While clerk is logged in here, the change is refused and the error carries "(23)".
        Sage::EmbeddedStockData held;
        ASSERT_TRUE(held.Login(path, "clerk", "secret"));
        result = Run({"allow", path, "--quantity", "yes", "--user", "clerk", "--password-stdin"},
                     "secret\n");
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_TRUE(Holds(result.Errors, "(23)")) << result.Errors;
    }
    // No refused attempt changed the permission.
    EXPECT_EQ(entries(), "NNNNNNNNN");

    result = Run({"allow", path, "--quantity", "yes", "--user", "clerk", "--password-stdin"},
                 "secret\n");
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_EQ(result.Output, "Quantity may be corrected in " + path + "\n");
    EXPECT_EQ(entries(), "NNNNYNNNN") << "Type and Qty Used stay locked";
    // With the program's own options set up, the grant comes on top of them.
    MKesLib::SaveCompanyOptions(settings, path, MKesLib::PermissionsOfLetters("YNYNNNYNN"));
    EXPECT_EQ(entries(), "YNYNYNYNN");
    // Said twice, it is one change; withdrawn, a second.
    ASSERT_EQ(
        Run({"allow", path, "--quantity", "yes", "--user", "clerk", "--password-stdin"}, "secret\n")
            .ExitCode,
        0);
    // The second "yes" writes nothing: the journal below holds only the "" to Y and Y to N rows.
    ASSERT_EQ(
        Run({"allow", path, "--quantity", "no", "--user", "clerk", "--password-stdin"}, "secret\n")
            .ExitCode,
        0);
    EXPECT_EQ(entries(), "YNYNNNYNN");
    result = Run({"journal", path});
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    std::vector<std::string> rows;
    std::vector<std::string> changes;
    // The output is split on newlines, and any text after the last newline is ignored.
    for (std::size_t start = 0, end; (end = result.Output.find('\n', start)) != std::string::npos;
         start = end + 1) {
        const std::string line = result.Output.substr(start, end - start);
        // The change's number and kind, then everything after the time (or their captions).
        const std::size_t kind = line.find('\t');
        const std::size_t time = line.find('\t', kind + 1);
        changes.push_back(line.substr(0, time));
        // Takes the text after the third tab, skipping the number, kind and time.
        rows.push_back(line.substr(line.find('\t', time + 1) + 1));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "USER_NAME\tTABLE_NAME\tRECORD_KEY\tFIELD_NAME\tOLD_VALUE\tNEW_VALUE",
                        "clerk\tsetup\tALLOW_QUANTITY\tvalue\t\tY",
                        "clerk\tsetup\tALLOW_QUANTITY\tvalue\tY\tN"}));
    // Each permission change is a change of its own, of its own kind; an
    // undo refuses it plainly and writes nothing.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0], "CHANGE_NUMBER\tCHANGE_KIND");
    EXPECT_TRUE(changes[1].ends_with("\tallow") && changes[2].ends_with("\tallow"));
    EXPECT_NE(changes[1], changes[2]);
    // The change number of the withdrawal, which is the last change made.
    const std::string last = changes[2].substr(0, changes[2].find('\t'));
    result =
        Run({"undo", path, "--change", last, "--user", "clerk", "--password-stdin"}, "secret\n");
    EXPECT_EQ(result.ExitCode, 1);
    // The undo must be refused with its own reason and without calling the company damaged. The
    // permission stays as the withdrawal left it.
    EXPECT_TRUE(result.Errors.find("changed what the company allows") != std::string::npos &&
                result.Errors.find("damaged") == std::string::npos)
        << result.Errors;
    EXPECT_EQ(entries(), "YNYNNNYNN");
}

} // namespace
