/*
 * Checks that the company tool's create and import either finish a whole company or leave nothing
 * that could be taken for one. Each test runs the tool through the fixture's Run, or as a
 * ChildProcess it can kill, and then looks at the folders under Work. The store is built in a
 * dot-named staging folder beside the target, and the tests poll for its stock.db to know a run is
 * under way. Staging folders must be gone after a failure and removed by the next import, while
 * look-alikes that are not leftovers stay.
 */
#include "demo/staged_company_folder.h"
#include "support/small_disk.h"
#include "support/test_environment.h"
#include "tools/child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// True when part occurs anywhere in text; used to find a phrase in the tool's error output.
bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The names in a folder, the hidden ones too.
std::vector<std::string> Entries(const std::string& folder) {
    // Errors such as a missing folder go into ec and end the loop at once, so a folder that is
    // gone lists as empty instead of throwing.
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    return names;
}

// Each test gets two fresh temporary folders: Logs takes the tool's error file and, in one test,
// the input CSVs; Work holds the companies, so a listing of Work sees what the tool left there.
class CreateAllOrNothing : public ::testing::Test {
protected:
    // Runs the tool with these arguments, passing the stderr path in Logs; the result carries the
    // exit code, output and errors.
    ToolTests::ToolResult Run(const std::vector<std::string>& arguments) {
        return ToolTests::RunTool(arguments, Logs.File("stderr"));
    }
    TestSupport::TempDir Logs;
    TestSupport::TempDir Work;
};

TEST_F(CreateAllOrNothing, AFullDiskLeavesNothingBehind) {
    const std::string disk = Work.File("disk");
    // A disk of 600 << 10 = 614400 bytes; where it cannot be mounted the test is skipped with the
    // reason instead of failing.
    TestSupport::SmallDisk small(disk, 600 << 10);
    if (!small.Mounted())
        GTEST_SKIP() << small.WhyNot();
    // Each pass must end with the disk empty, so the import pass meets the same free space that
    // create did.
    for (const char* command : {"create", "import"}) {
        SCOPED_TRACE(command);
        const std::string company = disk + "/Full Ltd";
        ToolTests::ToolResult result;
        if (std::string(command) == "create") {
            // 3000 generated products are expected not to fit in 614400 bytes.
            result = Run({"create", company, "--products", "3000"});
        } else {
            // The files live elsewhere; only the company meets the full disk.
            std::string products = "STOCK_CODE,DESCRIPTION\n";
            std::string transactions = "STOCK_CODE,DATE,TYPE,QUANTITY\n";
            // 4000 rows, each product with a long description, give the import more than the small
            // disk can hold.
            for (int i = 0; i < 4000; ++i) {
                products += "P" + std::to_string(i) + ",A product with a long description " +
                            std::to_string(i) + "\n";
                transactions += "P" + std::to_string(i) + ",01/02/2026,GO,1\n";
            }
            std::ofstream(Work.File("p.csv")) << products;
            std::ofstream(Work.File("t.csv")) << transactions;
            result = Run({"import", company, "--products", Work.File("p.csv"), "--transactions",
                          Work.File("t.csv")});
        }
        // A full disk must end in exit code 1, an error that calls it full, no company at the
        // target and no entry at all left on the disk, staging folders included.
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_TRUE(Holds(result.Errors, "full")) << result.Errors;
        EXPECT_FALSE(Sage::HoldsCompany(company));
        // The message after << is only built when the check fails, so front() is only called on a
        // non-empty list.
        EXPECT_TRUE(Entries(disk).empty()) << Entries(disk).front();
    }
    // A company that fits is made as usual.
    const auto result = Run({"create", disk + "/Small Ltd", "--products", "3"});
    EXPECT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_TRUE(Sage::HoldsCompany(disk + "/Small Ltd"));
}

TEST_F(CreateAllOrNothing, AKilledCreateLeavesNothingThatLooksLikeACompany) {
    const std::string company = Work.File("Killed Ltd");
    {
        // 400000 products give the create enough work that the poll below can see its store before
        // it ends; the enclosing braces end the ChildProcess object before the folder is
        // inspected.
        ToolTests::ChildProcess child(
            {ToolTests::CompanyTool(), "create", company, "--products", "400000"}, {},
            Logs.File("child-stderr"));
        ASSERT_TRUE(child.Started());
        // Wait until the store is being written beside the target.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool building = false;
        while (!building && std::chrono::steady_clock::now() < deadline) {
            for (const std::string& name : Entries(Work.Path()))
                if (name.starts_with(".Killed Ltd.") && fs::exists(Work.File(name) + "/stock.db"))
                    building = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Without a staging store under way the kill would show nothing, so the test stops here.
        ASSERT_TRUE(building);
        child.Signal(SIGKILL);
        // A killed child is expected to be reported as 128 plus the signal number: 128 + 9 = 137
        // for SIGKILL.
        EXPECT_EQ(child.Wait(), 128 + SIGKILL);
    }
    EXPECT_FALSE(fs::exists(company));
    // SIGKILL cannot be caught, so a staging folder may stay; what must not stay is any entry that
    // holds a company and a setup.dta together.
    for (const std::string& name : Entries(Work.Path()))
        EXPECT_FALSE(Sage::HoldsCompany(Work.File(name)) &&
                     fs::exists(Work.File(name) + "/setup.dta"))
            << name;
    EXPECT_EQ(Run({"check", company}).ExitCode, 2);
    // A company that is absent makes check exit 2; a fresh create at the same path must then
    // succeed despite whatever the killed run left beside it.
    const auto again = Run({"create", company, "--products", "3"});
    EXPECT_EQ(again.ExitCode, 0) << again.Errors;
    EXPECT_EQ(Run({"check", company}).ExitCode, 0);
}

TEST_F(CreateAllOrNothing, AForcedCreateKeepsTheOldCompanyUntilTheNewOneIsComplete) {
    const std::string company = Work.File("Kept Ltd");
    // Makes the old company, named Old, with 4 products, then adds a file of the user's own that a
    // forced replace must keep.
    ASSERT_EQ(Run({"create", company, "--products", "4", "--name", "Old"}).ExitCode, 0);
    std::ofstream(company + "/notes.txt") << "the user's own file";
    // A create that fails half-way (an unwritable staging folder is hard to
    // make, so a bad option that passes the command line stands in) keeps the old.
    auto result = Run({"create", company, "--products", "4", "--force", "--user", ""});
    // An empty --user gets past the command line but makes the forced create fail with exit 1, and
    // check must still find the old company whole.
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(Run({"check", company}).ExitCode, 0);
    // A forced create that succeeds replaces the company with 2 products named New.
    result = Run({"create", company, "--products", "2", "--force", "--name", "New"});
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    const auto names = Entries(company);
    // The user's notes.txt survives the replace.
    EXPECT_NE(std::find(names.begin(), names.end(), "notes.txt"), names.end());
    // No dot-named staging entry is left inside the company.
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.starts_with("."); }),
              0);
    // Work holds the company folder alone, so no staging folder stayed beside it either.
    EXPECT_EQ(Entries(Work.Path()).size(), 1u);
    EXPECT_EQ(Run({"check", company}).ExitCode, 0);
}

// Imports killed part way leave their staging folders; the next import
// removes them at once, yet never what is not a leftover of this program:
// a folder a running process holds, another user's, a link, or a folder
// that holds a folder of its own.
TEST_F(CreateAllOrNothing, TheNextImportRemovesWhatKilledImportsLeft) {
    // 20000 rows give each import enough work that the poll below can catch its store before the
    // run ends.
    std::string products = "STOCK_CODE,DESCRIPTION\n";
    std::string transactions = "STOCK_CODE,DATE,TYPE,QUANTITY\n";
    for (int i = 0; i < 20000; ++i) {
        products += "P" + std::to_string(i) + ",Product " + std::to_string(i) + "\n";
        transactions += "P" + std::to_string(i) + ",01/02/2026,GO,1\n";
    }
    std::ofstream(Logs.File("p.csv")) << products;
    std::ofstream(Logs.File("t.csv")) << transactions;
    const std::string company = Work.File("co");
    // The same argument list serves the killed runs, with the tool's path put in front, and the
    // final run through the fixture.
    const std::vector<std::string> import{"import",           company,          "--products",
                                          Logs.File("p.csv"), "--transactions", Logs.File("t.csv")};
    // An entry with this company's staging prefix that already holds a stock.db.
    const auto hasStore = [&](const std::string& name) {
        return name.starts_with(".co.tallyrow-new-") && fs::exists(Work.File(name) + "/stock.db");
    };
    // Three imports are killed in turn. Each must be caught on a staging folder that was not in
    // Work before it started, so each kill leaves a leftover of its own and none is matched to an
    // earlier one.
    for (int killed = 0; killed < 3; ++killed) {
        const std::vector<std::string> before = Entries(Work.Path());
        std::vector<std::string> command{ToolTests::CompanyTool()};
        command.insert(command.end(), import.begin(), import.end());
        ToolTests::ChildProcess child(command, {}, Logs.File("child-stderr"));
        ASSERT_TRUE(child.Started());
        // Killed once its own store is being written.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool building = false;
        while (!building && std::chrono::steady_clock::now() < deadline) {
            for (const std::string& name : Entries(Work.Path()))
                building = building || (hasStore(name) && std::find(before.begin(), before.end(),
                                                                    name) == before.end());
            // Polls every 5 ms for up to 20 seconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(building);
        child.Signal(SIGKILL);
        ASSERT_EQ(child.Wait(), 128 + SIGKILL);
    }
    // None of the killed imports got as far as making the company.
    ASSERT_FALSE(fs::exists(company));

    // What looks like a leftover by its name and is none.
    const std::string held = Work.File(".co.tallyrow-new-0000000000a1");
    const std::string others = Work.File(".co.tallyrow-new-0000000000a2");
    const std::string nested = Work.File(".co.tallyrow-new-0000000000a3");
    const std::string link = Work.File(".co.tallyrow-new-0000000000a4");
    const std::string linked = Logs.File("linked");
    for (const std::string& folder : {held, others, nested + "/inside", linked})
        fs::create_directories(folder);
    for (const std::string& folder : {held, others, nested, linked})
        std::ofstream(folder + "/stock.db") << "kept";
    fs::create_directory_symlink(linked, link);
    // O_CLOEXEC keeps the descriptor out of the tool's process, so the exclusive lock is the
    // test's alone until it is closed after the run.
    const int lock = ::open(held.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    // As the superuser the folder can be given away; as anyone else it is
    // someone else's only in name, and stays as this user's would be removed.
    const bool givenAway = ::chown(others.c_str(), 65534, 65534) == 0;

    // This import must succeed and clear the staging folders of the three killed runs.
    const auto result = Run(import);
    ::close(lock);
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    std::vector<std::string> left = Entries(Work.Path());
    std::sort(left.begin(), left.end());
    // A dot sorts before 'c', so the kept look-alikes come before co in the sorted list; a2 goes
    // at index 1, between a1 and a3, only when it was given away, since otherwise it is this
    // user's and removed.
    std::vector<std::string> expected{".co.tallyrow-new-0000000000a1",
                                      ".co.tallyrow-new-0000000000a3",
                                      ".co.tallyrow-new-0000000000a4", "co"};
    if (givenAway)
        expected.insert(expected.begin() + 1, ".co.tallyrow-new-0000000000a2");
    EXPECT_EQ(left, expected);
    // The kept folders keep their contents, and the link stays a link with the folder it points to
    // untouched.
    for (const std::string& folder : {held, nested, linked})
        EXPECT_TRUE(fs::exists(folder + "/stock.db")) << folder;
    EXPECT_TRUE(fs::is_symlink(link));
    if (givenAway) {
        EXPECT_TRUE(fs::exists(others + "/stock.db"));
    }
}

} // namespace
