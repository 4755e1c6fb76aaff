// Attacks on the announcement of the running program by another user of the
// machine: folder names that would add lines, runtime folders made by them,
// slots filled with what cannot be used.

#include "sage/company_fixture.h"
#include "sage/running_instance.h"
#include "shared/files.h"
#include "support/other_user.h"
#include "support/scoped_environment.h"
#include "tools/child_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using SageTests::Contains;
using TestSupport::ScopedEnvironment;

// A temporary folder every user may pass through, holding a folder every
// user may add to, like /tmp.
std::string SharedFolder(const TestSupport::TempDir& root) {
    fs::permissions(root.Path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const std::string folder = root.File("shared");
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
    return folder;
}

TEST(SharedAnnouncement, FolderNameWithALineEndAnnouncesExactlyThatFolder) {
    TestSupport::OtherUser attacker;
    if (!attacker.Made())
        GTEST_SKIP() << attacker.SkipReason();
    TestSupport::TempDir root;
    const std::string shared = SharedFolder(root);
    // The attacker's company, and a folder whose name carries a second
    // "DataPath=" line naming it, for the user to open.
    const std::string theirs = shared + "/theirs";
    const std::string crafted = shared + "/Books\nDataPath=" + theirs + "/Accdata";
    ASSERT_EQ(attacker.Run("mkdir -p '" + crafted + "' '" + theirs + "/Accdata'"), 0);
    ASSERT_TRUE(fs::is_directory(crafted));

    const std::string names[] = {"MANAGER", "MANAGER\nDataPath=" + theirs + "/Accdata",
                                 "MANAGER\r\nPid=1", "back\\nslash\\", "tab\there\x01\x7f"};
    for (const std::string& user : names) {
        Sage::RunningInstance instance;
        const MKesLib::Status announced = instance.Announce(crafted, user);
        ASSERT_TRUE(announced.Ok()) << announced.Reason();
        const auto found = Sage::ReadRunningInstances();
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].DataPath, crafted);
        EXPECT_EQ(found[0].UserName, user);
        EXPECT_EQ(found[0].ProcessId, ::getpid());
    }
}

// Another user's announcement of their own company, held by their process,
// in a runtime folder arranged as each case says.
TEST(SharedAnnouncement, RuntimeFolderMadeByAnotherUserTurnsDetectionOffAndSaysWhy) {
    TestSupport::OtherUser attacker;
    if (!attacker.Made())
        GTEST_SKIP() << attacker.SkipReason();
    struct Case {
        const char* What;
        bool RuntimeTheirs;   // they made the runtime folder itself
        bool RuntimeOpenLeft; // ours, but others may still write in it
        const char* Fault;
    };
    const Case cases[] = {
        {"their runtime folder", true, false, "belongs to another user"},
        {"our runtime folder open to all", false, true, "other users have access"},
        {"their folder inside our closed one", false, false, "belongs to another user"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.What);
        TestSupport::TempDir root;
        fs::permissions(root.Path(), fs::perms::owner_all | fs::perms::others_exec);
        const std::string runtime = root.File("runtime");
        const std::string file = runtime + "/tallyrow/running-instance";
        fs::create_directory(runtime);
        if (test.RuntimeTheirs) {
            ASSERT_EQ(::chown(runtime.c_str(), attacker.Uid(), attacker.Gid()), 0);
            fs::permissions(runtime, fs::perms::owner_all);
        } else {
            fs::permissions(runtime, fs::perms::all);
        }
        ASSERT_EQ(attacker.Run("mkdir -m 755 '" + runtime +
                               "/tallyrow' && printf "
                               "'DataPath=/theirs/Accdata\\nUserName=MANAGER\\nPid=1\\n' > '" +
                               file + "'"),
                  0);
        TestSupport::TempDir logs;
        std::vector<std::string> command = attacker.CommandPrefix();
        command.insert(command.end(), {"/usr/bin/flock", "--no-fork", file, "/bin/sh", "-c",
                                       "echo held; exec sleep 60"});
        ToolTests::ChildProcess holder(command, "", logs.File("stderr"));
        ASSERT_NE(holder.WaitForLine("held"), "") << holder.Output();
        if (!test.RuntimeTheirs && !test.RuntimeOpenLeft)
            fs::permissions(runtime, fs::perms::owner_all);

        ScopedEnvironment environment("XDG_RUNTIME_DIR", runtime.c_str());
        const auto found = Sage::FindRunningInstances();
        const std::string problem = found.Ok() ? std::string() : found.Reason();
        EXPECT_TRUE(!found.Ok() || found.Value().empty());
        EXPECT_TRUE(Contains(problem, test.Fault)) << problem;
        EXPECT_TRUE(Contains(problem, "not safe")) << problem;
        EXPECT_FALSE(Sage::ReadRunningInstance());
        // Nothing of ours is announced there either.
        Sage::RunningInstance instance;
        const MKesLib::Status refused = instance.Announce("/srv/Accdata", "MANAGER");
        const std::string& error = refused.Reason();
        EXPECT_FALSE(refused.Ok());
        EXPECT_TRUE(Contains(error, test.Fault)) << error;
        holder.Signal(SIGKILL);
        holder.Wait();
    }
}

TEST(SharedAnnouncement, SlotsThatCannotBeUsedArePassedOver) {
    TestSupport::OtherUser clerk("clk");
    if (!clerk.Made())
        GTEST_SKIP() << clerk.SkipReason();
    TestSupport::TempDir root;
    fs::permissions(root.Path(), fs::perms::owner_all | fs::perms::others_exec);
    const std::string runtime = root.File("runtime");
    for (const std::string& folder : {runtime, runtime + "/tallyrow"}) {
        fs::create_directory(folder);
        ASSERT_EQ(::chown(folder.c_str(), clerk.Uid(), clerk.Gid()), 0);
        fs::permissions(folder, fs::perms::owner_all);
    }
    // A folder where the first slot's file belongs, and a leftover of
    // another user that the clerk cannot open in the second's.
    fs::create_directory(runtime + "/tallyrow/running-instance");
    const std::string leftover = runtime + "/tallyrow/running-instance-1";
    ASSERT_TRUE(
        MKesLib::WriteTextFile(leftover, "DataPath=/old/Accdata\nUserName=X\nPid=1\n").Ok());
    fs::permissions(leftover, fs::perms::owner_read | fs::perms::owner_write);

    const std::string answer = clerk.RunChild([&] {
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        Sage::RunningInstance instance;
        const MKesLib::Status announced = instance.AnnounceInFreeSlot("/srv/Accdata", "CLERK");
        if (!announced.Ok())
            return "refused: " + announced.Reason();
        const auto found = Sage::ReadRunningInstances();
        const bool third = ::access((runtime + "/tallyrow/running-instance-2").c_str(), F_OK) == 0;
        return found.size() == 1 && third ? found[0].DataPath
                                          : "found " + std::to_string(found.size());
    });
    EXPECT_EQ(answer, "/srv/Accdata");
}

} // namespace
