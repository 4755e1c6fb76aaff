// Attacks a hostile local user can make on a shared machine: links planted in
// the runtime folder and the company folder, lock files removed, FIFOs where
// files belong, crafted password hashes, stops while logging in.

#include "sage/company_fixture.h"
#include "sage/embedded_stock_data.h"
#include "sage/journal_mode.h"
#include "sage/login_lock.h"
#include "sage/password_hash.h"
#include "sage/running_instance.h"
#include "sage/sqlite_connection.h"
#include "shared/files.h"
#include "shared/setup_file.h"
#include "support/other_user.h"
#include "support/scoped_environment.h"
#include "tools/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using SageTests::Contains;
using SageTests::RawStore;
using SageTests::SmallCompany;

// Uses lstat, so a symbolic link reports its own mode and not its target's. Masking with 07777
// keeps the permission, setuid, setgid and sticky bits and drops the file-type bits, so results
// compare directly with values like 0600u. If lstat fails, the test is marked failed and the
// zeroed struct yields 0.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

using TestSupport::ScopedEnvironment;

// A folder the other user may write in, like /tmp or a shared company
// folder: every user may add to it.
std::string SharedFolder(const TestSupport::TempDir& root, const std::string& name) {
    // The root gets only execute for group and others, so other users can pass through to the
    // shared folder but cannot list or change the root. The folder itself gets 0777 plus the
    // sticky bit: anyone may add entries, but only an entry's owner or the folder's owner may
    // remove it.
    fs::permissions(root.Path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const std::string folder = root.File(name);
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
    return folder;
}

// Runs with XDG_RUNTIME_DIR unset and TMPDIR pointing at a sticky folder that the other user can
// also write in. The other user first plants a link at the predictable name, then a link standing
// in for the folder itself. In both cases the announcement must land in the user's fallback
// folder. The victim file must come through unchanged.
TEST(SharedMachine, RuntimeFolderMadeFirstByAnotherUserIsPassedOverAndNothingIsWrittenThroughIt) {
    TestSupport::OtherUser attacker;
    // Every test that needs a second account skips when OtherUser could not make one, and reports
    // SkipReason instead.
    if (!attacker.Made())
        GTEST_SKIP() << attacker.SkipReason();
    TestSupport::TempDir root;
    const std::string shared = SharedFolder(root, "tmp");
    const std::string victim = root.File("precious.txt");
    ASSERT_TRUE(MKesLib::WriteTextFile(victim, "precious\n").Ok());

    // With XDG_RUNTIME_DIR gone, the folder name comes from TMPDIR. rfind(shared, 0) == 0 is a
    // prefix check confirming that the predictable folder really lies inside the shared one.
    ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnvironment temporary("TMPDIR", shared.c_str());
    const std::string folder = Sage::RunningInstanceFolderPath();
    ASSERT_EQ(folder.rfind(shared, 0), 0u) << folder;

    // The attacker makes the predictable folder first and fills it with
    // links to the victim's file, under the name and a likely temporary name.
    ASSERT_EQ(attacker.Run("mkdir -m 777 '" + folder + "' && ln -s '" + victim + "' '" +
                           Sage::RunningInstancePath() + "'"),
              0);
    // The user's own folder takes over: a sticky temporary folder lets
    // nobody but its owner remove the attacker's, so refusing would stop
    // every announcement of the user for good.
    {
        // The block scope ends this announcement before the squatted folder is counted below.
        Sage::RunningInstance instance;
        const MKesLib::Status announced = instance.Announce("/srv/Accdata", "MANAGER");
        EXPECT_TRUE(announced.Ok()) << announced.Reason();
        // Before Announce, the same query named the shared folder. The choice of folder is
        // therefore made again against what is on disk, not fixed once.
        EXPECT_EQ(Sage::RunningInstanceFolderPath(), Sage::RunningInstanceFallbackFolderPath());
        // & 0777 drops the sticky and setuid bits, so only the access bits are compared: 0700 is
        // the user alone.
        EXPECT_EQ(ModeOf(Sage::RunningInstanceFallbackFolderPath()) & 0777, 0700u);
        const auto found = Sage::ReadRunningInstance();
        ASSERT_TRUE(found);
        EXPECT_EQ(found->DataPath, "/srv/Accdata");
    }
    // The squatted folder held only the planted link. A count of 1 afterwards means no file of
    // ours was added beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
        << "nothing of ours in the attacker's folder";

    // So is `open`, which holds the login and is announced all the same.
    SmallCompany company;
    TestSupport::TempDir logs;
    {
        // Runs the company tool as a child process, with its stderr sent to a file that is read
        // back below. The tool keeps running until the ChildProcess leaves this block.
        ToolTests::ChildProcess open(
            {ToolTests::CompanyTool(), "open", company.Path, "--user", "MANAGER"}, "",
            logs.File("stderr"));
        // WaitForLine returns an empty string when the line never comes. Otherwise the login is
        // held at this point, and the announcement can be read while the tool still runs.
        ASSERT_NE(open.WaitForLine("Holding the login"), "") << open.Output();
        std::string errors;
        if (MKesLib::Result<std::string> read = MKesLib::ReadTextFile(logs.File("stderr"));
            read.Ok())
            errors = std::move(read).Value();
        EXPECT_FALSE(Contains(errors, "not announced")) << errors;
        const auto found = Sage::ReadRunningInstance();
        ASSERT_TRUE(found);
        EXPECT_EQ(found->DataPath, company.Path);
    }

    // A link in its place, to a folder the attacker owns, is passed over as well.
    fs::remove_all(folder);
    const std::string attackerFolder = shared + "/attacker";
    // The other user makes a private 0700 folder and puts a link to it at the predictable name.
    ASSERT_EQ(attacker.Run("mkdir -m 700 '" + attackerFolder + "' && ln -s '" + attackerFolder +
                           "' '" + folder + "'"),
              0);
    Sage::RunningInstance instance;
    const MKesLib::Status announced = instance.Announce("/srv/Accdata", "MANAGER");
    EXPECT_TRUE(announced.Ok()) << announced.Reason();
    EXPECT_TRUE(fs::is_empty(attackerFolder));

    // The victim holds what was written at the start, so nothing was ever written through either
    // planted link.
    std::string content;
    MKesLib::Result<std::string> readContent = MKesLib::ReadTextFile(victim);
    ASSERT_TRUE(readContent.Ok()) << readContent.Reason();
    content = std::move(readContent).Value();
    EXPECT_EQ(content, "precious\n");
}

// Whatever another user puts under the predictable name, the user's own
// folder takes over. The user is a third, unprivileged one: a folder closed to
// them (0700) is one the superuser could still open.
TEST(SharedMachine, RuntimeFolderNameSquattedInAnyWayIsPassedOverForTheUsersOwnFolder) {
    // A third account is needed so that the 0700 squat is one the announcing user really cannot
    // open.
    TestSupport::OtherUser attacker;
    TestSupport::OtherUser clerk("clk");
    if (!attacker.Made() || !clerk.Made())
        GTEST_SKIP() << attacker.SkipReason() << clerk.SkipReason();
    TestSupport::TempDir root;
    const std::string shared = SharedFolder(root, "tmp");
    // The clerk's own home, 0700 and owned by the clerk, is given as XDG_DATA_HOME in the child.
    // The fallback folder can then be made there.
    const std::string home = root.File("clerk");
    fs::create_directory(home);
    ASSERT_EQ(::chown(home.c_str(), clerk.Uid(), clerk.Gid()), 0);
    fs::permissions(home, fs::perms::owner_all);
    // The predictable name is built by hand from the clerk's uid, since the library computes it
    // only inside the clerk's process. Each squat below is planted at this path.
    const std::string squatted = shared + "/tallyrow-runtime-" + std::to_string(clerk.Uid());
    const std::string attackerFolder = shared + "/attacker";
    ASSERT_EQ(attacker.Run("mkdir -m 700 '" + attackerFolder + "'"), 0);

    // One way of occupying the predictable name. Command runs as the other user, and Closed marks
    // the squat that the test first confirms the clerk cannot list.
    struct Squat {
        const char* What;
        std::string Command;
        bool Closed; // the user cannot even open it
    };
    // The four squats are: a world-readable folder, a private folder, a link to the other user's
    // folder, and a plain file that umask 077 leaves at 0600.
    const Squat squats[] = {
        {"a folder others may read", "mkdir -m 755 '" + squatted + "'", false},
        {"a folder closed to others", "mkdir -m 700 '" + squatted + "'", true},
        {"a link to a folder", "ln -s '" + attackerFolder + "' '" + squatted + "'", false},
        {"a plain file", "umask 077 && touch '" + squatted + "'", false},
    };
    for (const Squat& squat : squats) {
        SCOPED_TRACE(squat.What);
        ASSERT_EQ(attacker.Run(squat.Command), 0);
        if (squat.Closed) {
            EXPECT_NE(clerk.Run("ls '" + squatted + "' >/dev/null 2>&1"), 0)
                << "the folder is closed to the user";
        }
        // RunChild runs the lambda in a process of the clerk and returns its string, so the
        // environment changes touch only that child. The lambda returns "CLERK" only when every
        // step succeeds. Otherwise it returns text naming the failed step, which EXPECT_EQ prints.
        const std::string answer = clerk.RunChild([&] {
            ::unsetenv("XDG_RUNTIME_DIR");
            ::setenv("TMPDIR", shared.c_str(), 1);
            ::setenv("XDG_DATA_HOME", home.c_str(), 1);
            if (Sage::RunningInstanceFolderPath() != Sage::RunningInstanceFallbackFolderPath())
                return "announced in " + Sage::RunningInstanceFolderPath();
            Sage::RunningInstance instance;
            const MKesLib::Status announced = instance.Announce("/srv/Accdata", "CLERK");
            if (!announced.Ok())
                return "not announced: " + announced.Reason();
            const auto found = Sage::FindRunningInstance();
            if (!found.Ok())
                return "not found: " + found.Reason();
            // A successful search that finds nothing gives an empty result, reported as "not
            // found: ".
            return found.Value() ? found.Value()->UserName : std::string("not found: ");
        });
        EXPECT_EQ(answer, "CLERK");
        EXPECT_TRUE(fs::is_empty(attackerFolder));
        // symlink_status does not follow links, so only a real folder is checked here. The link
        // case is covered by the empty target folder just above.
        if (fs::is_directory(fs::symlink_status(squatted))) {
            EXPECT_TRUE(fs::is_empty(squatted)) << "nothing of ours in the attacker's folder";
        }
        // fs::remove clears the squat so the next one can be planted. For a folder it works only
        // if the folder is empty, which the check above asserts.
        fs::remove(squatted);
    }
}

// Uses a folder of the user's own, not a shared one. Once others are given read and execute on it,
// a second announcement is refused outright rather than moved elsewhere.
TEST(SharedMachine, RuntimeFolderOfOurOwnIsUsedOnlyWhileNobodyElseHasAccess) {
    TestSupport::TempDir root;
    ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnvironment temporary("TMPDIR", root.Path().c_str());
    const std::string folder = Sage::RunningInstanceFolderPath();
    {
        Sage::RunningInstance instance;
        const MKesLib::Status announced = instance.Announce("/srv/Accdata", "MANAGER");
        ASSERT_TRUE(announced.Ok()) << announced.Reason();
        // A fresh folder is made 0700 whatever the umask of the run.
        EXPECT_EQ(ModeOf(folder) & 0777, 0700u);
        EXPECT_EQ(Sage::ReadRunningInstance()->UserName, "MANAGER");
        // Only the announcement: every temporary file was renamed into place.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
    // Gives others read and execute (0705), leaving the folder's owner unchanged.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    Sage::RunningInstance instance;
    const MKesLib::Status refused = instance.Announce("/srv/Accdata", "MANAGER");
    const std::string& error = refused.Reason();
    EXPECT_FALSE(refused.Ok());
    EXPECT_TRUE(Contains(error, "other users have access")) << error;
}

// With a second account, the company folders are opened so that the other user can plant the link.
// The parent gets owner rwx plus others execute, and the company folder becomes 0777. Without a
// second account the test plants the link itself. Either way the login must fail naming a symbolic
// link, and the victim must keep mode 0600.
TEST(SharedMachine, LockFileLinkPlantedInASharedCompanyFolderIsNeverFollowed) {
    SmallCompany company;
    TestSupport::OtherUser attacker;
    TestSupport::TempDir root;
    const std::string victim = root.File("private.txt");
    ASSERT_TRUE(MKesLib::WriteTextFile(victim, "secret\n").Ok());
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    // The lock file lives directly in the company folder, under the name LoginLock::FileName makes
    // for the user.
    const std::string lock = company.Path + "/" + Sage::LoginLock::FileName("MANAGER");
    if (attacker.Made()) {
        fs::permissions(company.Folder.Path(), fs::perms::owner_all | fs::perms::others_exec);
        fs::permissions(company.Path, fs::perms::all);
        ASSERT_EQ(attacker.Run("ln -s '" + victim + "' '" + lock + "'"), 0);
    } else {
        // Without a second user, the link is planted by ourselves: the login
        // must not follow it either way.
        fs::create_symlink(victim, lock);
    }
    Sage::EmbeddedStockData data;
    EXPECT_FALSE(data.Login(company.Path, "MANAGER", ""));
    EXPECT_TRUE(Contains(data.GetLastError(), "is a symbolic link")) << data.GetLastError();
    // Had the login followed the link, the victim's file would now be open
    // to everyone (mode 0666).
    EXPECT_EQ(ModeOf(victim), 0600u);
}

TEST(SharedMachine, LockFileIsOpenToEveryUserWhateverTheUmaskAndTakenInTurn) {
    SmallCompany company;
    // A umask of 077 would normally strip group and other bits from any new file. The lock is
    // still expected at 0666, so its mode must be set apart from the umask. The old mask is
    // restored at once so that later files in the test are unaffected.
    const mode_t oldMask = ::umask(077);
    Sage::EmbeddedStockData data;
    const bool loggedIn = data.Login(company.Path, "MANAGER", "");
    ::umask(oldMask);
    ASSERT_TRUE(loggedIn) << data.GetLastError();
    const std::string lock = company.Path + "/" + Sage::LoginLock::FileName("MANAGER");
    EXPECT_EQ(ModeOf(lock), 0666u);

    TestSupport::OtherUser other;
    if (!other.Made())
        GTEST_SKIP() << other.SkipReason();
    fs::permissions(company.Folder.Path(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(company.Path, fs::perms::all);
    // flock(1) without waiting. It exits 9 when another process holds a conflicting lock, and runs
    // true (exit 0) when it gets the lock.
    const std::string take = "flock --nonblock --conflict-exit-code 9 '" + lock + "' true";
    // The other user is refused while our login is held. This shows the login holds a lock that
    // flock(1) conflicts with.
    EXPECT_EQ(other.Run(take), 9); // held by us
    data.Logout();
    EXPECT_EQ(other.Run(take), 0); // the next user takes the file we made
}

TEST(SharedMachine, AnyUserNameGetsALockOfItsOwn) {
    SmallCompany company;
    // The names are a 5000-character name, a name with path separators, a colon, a star, a
    // newline, a control byte, a space and non-ASCII bytes, and "..". Each must map to a short
    // file name of lowercase letters, digits, '-' and '.'. That name must be recognised by
    // IsLockFileName and lockable once.
    const std::string longName(5000, 'x');
    const std::string odd = std::string("a/b\\c:d*e\n\x01 ") + "\xC3\xA9";
    for (const std::string& name : {longName, odd, std::string("..")}) {
        const std::string file = Sage::LoginLock::FileName(name);
        EXPECT_LT(file.size(), 64u);
        EXPECT_TRUE(Sage::LoginLock::IsLockFileName(file)) << file;
        EXPECT_EQ(file.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-."),
                  std::string::npos)
            << file;
        // Both locks are in one process, and the second still gets Busy. Both go out of scope at
        // the end of each pass, and AnyHeld turning false after the loop shows that this releases
        // them.
        Sage::LoginLock first;
        Sage::LoginLock second;
        const MKesLib::Status taken = first.Acquire(company.Path, name);
        EXPECT_TRUE(taken.Ok()) << taken.Reason();
        EXPECT_TRUE(second.Acquire(company.Path, name).Is(MKesLib::FailureKind::Busy));
    }
    // Names that differ only in case share one lock file.
    EXPECT_EQ(Sage::LoginLock::FileName("Manager"), Sage::LoginLock::FileName("MANAGER"));
    EXPECT_NE(Sage::LoginLock::FileName("MANAGER"), Sage::LoginLock::FileName("CLERK"));
    EXPECT_FALSE(Sage::LoginLock::AnyHeld(company.Path));
    Sage::LoginLock held;
    ASSERT_TRUE(held.Acquire(company.Path, longName).Ok());
    EXPECT_TRUE(Sage::LoginLock::AnyHeld(company.Path));
}

TEST(SharedMachine, LockFileThatIsNoFileIsRefusedAtOnce) {
    SmallCompany company;
    const std::string lock = company.Path + "/" + Sage::LoginLock::FileName("MANAGER");
    // Opening a FIFO for reading blocks until a writer appears. The login must notice the type and
    // fail at once, not wait on it.
    ASSERT_EQ(::mkfifo(lock.c_str(), 0666), 0);
    Sage::EmbeddedStockData data;
    EXPECT_FALSE(data.Login(company.Path, "MANAGER", ""));
    EXPECT_TRUE(Contains(data.GetLastError(), "not a regular file")) << data.GetLastError();
}

// Unlinking the lock file while the first login holds it must not let a second login in. The
// second login uses "manager", which maps to the same file as "MANAGER".
TEST(SharedMachine, LockFileRemovedWhileHeldLetsNoSecondLoginIn) {
    SmallCompany company;
    const std::string lock = company.Path + "/" + Sage::LoginLock::FileName("MANAGER");
    Sage::EmbeddedStockData first;
    ASSERT_TRUE(first.Login(company.Path, "MANAGER", "")) << first.GetLastError();
    ASSERT_TRUE(MKesLib::DeleteFile(lock));
    Sage::EmbeddedStockData second;
    EXPECT_FALSE(second.Login(company.Path, "manager", ""));
    // "(23)" is the marker this suite also expects when a login is refused because it is already
    // held.
    EXPECT_TRUE(Contains(second.GetLastError(), "(23)")) << second.GetLastError();
    // AnyHeld still reports the held login even though its file was unlinked.
    EXPECT_TRUE(Sage::LoginLock::AnyHeld(company.Path));
    first.Logout();
    EXPECT_FALSE(Sage::LoginLock::AnyHeld(company.Path));
    EXPECT_TRUE(second.Login(company.Path, "MANAGER", "")) << second.GetLastError();
    second.Logout();
    // What is left is the lock file alone: no second name outlives its login.
    std::vector<std::string> names;
    // Only entries that IsLockFileName accepts are collected, so the company's other files do not
    // count.
    for (const auto& entry : fs::directory_iterator(company.Path))
        if (Sage::LoginLock::IsLockFileName(entry.path().filename().string()))
            names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{Sage::LoginLock::FileName("MANAGER")});
}

// A company folder that every user may write in and remove from (no sticky
// bit), as an office shares one.
void ShareCompanyFolder(const SmallCompany& company) {
    // The parent gets owner rwx plus execute for others, so other users can reach the company
    // folder. The company folder becomes 0777 with no sticky bit, so any user may remove or
    // replace another's file in it.
    fs::permissions(company.Folder.Path(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(company.Path, fs::perms::all);
}

std::string LockOf(const SmallCompany& company, const std::string& user) {
    return company.Path + "/" + Sage::LoginLock::FileName(user);
}

// The other user replaces the lock file with a hard link to a file of the user. The login must
// refuse the link with a message giving the path and advice, and must leave the file's mode alone.
// Once the link is gone, the login makes its own 0666 lock file again.
TEST(SharedMachine, LockFileSwappedForAHardLinkToTheUsersFileLeavesThatFileAsItWas) {
    TestSupport::OtherUser attacker;
    if (!attacker.Made())
        GTEST_SKIP() << attacker.SkipReason();
    SmallCompany company;
    ShareCompanyFolder(company);
    const std::string lock = LockOf(company, "MANAGER");
    {
        Sage::EmbeddedStockData data;
        ASSERT_TRUE(data.Login(company.Path, "MANAGER", "")) << data.GetLastError();
    }
    // A file of the user that the attacker may link to: one the attacker's
    // group shares (where hard links are not protected, any file at all).
    const std::string ledger = company.Folder.File("ledger.txt");
    ASSERT_TRUE(MKesLib::WriteTextFile(ledger, "opening balances\n").Ok());
    // Owner uid 0 in the other user's group with mode 0660 lets the other user read and write the
    // ledger, so the kernel lets that user hard-link it.
    ASSERT_EQ(::chown(ledger.c_str(), 0, attacker.Gid()), 0);
    fs::permissions(ledger, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write);
    // With no sticky bit, the other user may remove our lock file and put the hard link under the
    // same name.
    ASSERT_EQ(attacker.Run("rm -f '" + lock + "' && ln '" + ledger + "' '" + lock + "'"), 0);

    Sage::EmbeddedStockData data;
    EXPECT_FALSE(data.Login(company.Path, "MANAGER", ""));
    EXPECT_TRUE(Contains(data.GetLastError(), lock)) << data.GetLastError();
    EXPECT_TRUE(Contains(data.GetLastError(), "hard link")) << data.GetLastError();
    EXPECT_TRUE(Contains(data.GetLastError(), "Remove it")) << data.GetLastError();
    // Had the login taken it, the ledger would now be open to everyone.
    EXPECT_EQ(ModeOf(ledger), 0660u);

    // Without the link the login makes its own file again, open to all.
    ASSERT_TRUE(MKesLib::DeleteFile(lock));
    EXPECT_TRUE(data.Login(company.Path, "MANAGER", "")) << data.GetLastError();
    EXPECT_EQ(ModeOf(lock), 0666u);
    data.Logout();

    // A lock file of a user who may not make files in the folder is not
    // theirs to have made: refused, naming its owner.
    const std::string clerkLock = LockOf(company, "CLERK");
    // The CLERK lock is made 0666 by the other user. The folder is then narrowed to 0755, so the
    // other user could no longer have made a file there.
    ASSERT_EQ(attacker.Run("touch '" + clerkLock + "' && chmod 666 '" + clerkLock + "'"), 0);
    fs::permissions(company.Path, fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    Sage::LoginLock clerk;
    const MKesLib::Status taken = clerk.Acquire(company.Path, "CLERK");
    const std::string& error = taken.Reason();
    // The refusal must be a failure other than Busy, so it is not reported as a login someone
    // already holds.
    EXPECT_TRUE(!taken.Ok() && !taken.Is(MKesLib::FailureKind::Busy));
    EXPECT_TRUE(Contains(error, clerkLock + " belongs to " + attacker.Name())) << error;
}

// The other user leaves a 0600 lock file that the clerk cannot open. The refusal must name the
// file's owner and mode, and its advice depends on whether the folder is sticky. In a sticky
// folder, only the file's owner or the folder's owner may remove the file.
TEST(SharedMachine, LockFileMadeUnreadableByAnotherUserIsNamedWithItsOwnerAndWhatToDo) {
    TestSupport::OtherUser attacker;
    TestSupport::OtherUser clerk("clk");
    if (!attacker.Made() || !clerk.Made())
        GTEST_SKIP() << attacker.SkipReason() << clerk.SkipReason();
    // Where the folder lets the user remove the file, that is the advice;
    // in a sticky folder only its owner or the folder's can.
    const std::pair<bool, std::string> cases[] = {
        {false, "Remove it, then log in again"},
        {true, "Ask " + attacker.Name() +
                   " (its owner) or root (the owner of the folder) to "
                   "remove it"},
    };
    for (const auto& [sticky, advice] : cases) {
        // A fresh company in each pass, so the sticky bit and the planted file of one case do not
        // leak into the next.
        SmallCompany company;
        ShareCompanyFolder(company);
        if (sticky)
            fs::permissions(company.Path, fs::perms::all | fs::perms::sticky_bit);
        const std::string lock = LockOf(company, "MANAGER");
        ASSERT_EQ(attacker.Run("umask 077 && touch '" + lock + "'"), 0);
        const std::string error = clerk.RunChild([&] {
            Sage::LoginLock taken;
            const MKesLib::Status status = taken.Acquire(company.Path, "MANAGER");
            return !status.Ok() && !status.Is(MKesLib::FailureKind::Busy)
                       ? status.Reason()
                       : std::string("not refused");
        });
        EXPECT_TRUE(Contains(error, lock + " belongs to " + attacker.Name())) << error;
        EXPECT_TRUE(Contains(error, "(0600)")) << error;
        EXPECT_TRUE(Contains(error, advice)) << error;
    }
}

// A shared lock taken by another user on the lock file must be reported as exactly that, not as
// someone logged in. Once that holder dies, the login works, and a second login gets the usual
// held-login message.
TEST(SharedMachine, SharedLockOfAnotherUserOnALockFileIsNotTakenForALogin) {
    TestSupport::OtherUser attacker;
    if (!attacker.Made())
        GTEST_SKIP() << attacker.SkipReason();
    SmallCompany company;
    ShareCompanyFolder(company);
    const std::string lock = LockOf(company, "MANAGER");
    Sage::EmbeddedStockData data;
    ASSERT_TRUE(data.Login(company.Path, "MANAGER", "")) << data.GetLastError();
    // Logging in and out once leaves the lock file in place for flock to open.
    data.Logout();

    TestSupport::TempDir logs;
    std::vector<std::string> command = attacker.CommandPrefix();
    // --no-fork makes flock exec the command instead of waiting on a child. exec sleep then keeps
    // the same process, so SIGKILL below ends the very process whose open file carries the shared
    // lock.
    command.insert(command.end(), {"/usr/bin/flock", "--shared", "--no-fork", lock, "/bin/sh", "-c",
                                   "echo held; exec sleep 60"});
    ToolTests::ChildProcess reader(command, "", logs.File("stderr"));
    ASSERT_NE(reader.WaitForLine("held"), "") << reader.Output();
    EXPECT_FALSE(data.Login(company.Path, "MANAGER", ""));
    const std::string error = data.GetLastError();
    EXPECT_FALSE(Contains(error, "(23)")) << error;
    EXPECT_TRUE(Contains(error, lock)) << error;
    EXPECT_TRUE(Contains(error, "shared lock")) << error;
    EXPECT_TRUE(Contains(error, "of user " + attacker.Name())) << error;
    EXPECT_TRUE(Contains(error, "nobody is logged in as MANAGER")) << error;

    // The kernel drops the lock when the holder's last descriptor closes. Wait makes sure that has
    // happened before the login is retried.
    reader.Signal(SIGKILL);
    reader.Wait();
    ASSERT_TRUE(data.Login(company.Path, "MANAGER", "")) << data.GetLastError();
    // A login held is still told as one.
    Sage::EmbeddedStockData second;
    EXPECT_FALSE(second.Login(company.Path, "MANAGER", ""));
    EXPECT_TRUE(Contains(second.GetLastError(), "(23)")) << second.GetLastError();
}

TEST(SharedMachine, CraftedPasswordHashFailsTheLoginAtOnceAsADamagedRecord) {
    // The salt and digest segments only have to look well-formed. Each crafted entry differs from
    // a valid hash in its parameters, its algorithm name or its length.
    const std::string salt = "c2FsdHNhbHRzYWx0c2FsdA";
    const std::string tail = "$" + salt + "$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g";
    const std::string damaged[] = {
        "$argon2id$v=19$m=8,t=4294967295,p=1" + tail,                    // hours of passes
        "$argon2id$v=19$m=4194304,t=1,p=1" + tail,                       // 4 GiB of memory
        "$argon2id$v=19$m=262145,t=2,p=1" + tail,                        // just over 256 MiB
        "$argon2id$v=19$m=65536,t=11,p=1" + tail,                        // 11 passes
        "$argon2id$v=19$m=65536,t=2,p=2" + tail,                         // 2 lanes
        "$argon2id$v=19$m=65536,t=2,p=1" + tail + std::string(200, 'A'), // too long
        "$argon2i$v=19$m=65536,t=2,p=1" + tail,                          // another algorithm
        "$argon2id$v=19$m=99999999999999999999999,t=2,p=1" + tail,
        "$argon2id$v=19$m=,t=2,p=1" + tail,
        "",
        "plain text",
    };
    // CheckPassword must classify each of these as DamagedHash, which keeps it apart from Wrong.
    for (const std::string& hash : damaged)
        EXPECT_EQ(Sage::CheckPassword("", hash), Sage::PasswordCheck::DamagedHash) << hash;
    // The comparison is case-sensitive: "S3cret" is Wrong, not Matches.
    const auto good = Sage::HashPassword("s3cret");
    ASSERT_TRUE(good);
    EXPECT_EQ(Sage::CheckPassword("s3cret", *good), Sage::PasswordCheck::Matches);
    EXPECT_EQ(Sage::CheckPassword("S3cret", *good), Sage::PasswordCheck::Wrong);

    // Through a login in another process, with a deadline: today's login
    // would still be hashing.
    SmallCompany company;
    {
        // The UPDATE has no WHERE, so every user row gets the crafted hash. The scope closes the
        // store before the tool opens it.
        RawStore store(company.Path);
        store.Execute("UPDATE users SET password_hash = '" + damaged[0] + "'");
    }
    TestSupport::TempDir logs;
    ToolTests::ChildProcess login(
        {ToolTests::CompanyTool(), "open", company.Path, "--user", "MANAGER"}, "",
        logs.File("stderr"));
    // WaitWithin takes milliseconds. Exit code 1 within 20 s shows the hash was rejected, since
    // running its t=4294967295 passes would take far longer.
    const int code = login.WaitWithin(20000);
    EXPECT_EQ(code, 1) << "the login did not end within 20 s";
    std::string errors;
    if (MKesLib::Result<std::string> read = MKesLib::ReadTextFile(logs.File("stderr")); read.Ok())
        errors = std::move(read).Value();
    EXPECT_TRUE(Contains(errors, "The record of user MANAGER is damaged")) << errors;
}

// A FIFO, a folder and an oversized file standing as setup.dta must each be refused with a message
// naming what the file is. The FIFO case is run through the tool with a deadline, so a login that
// blocked on it would show up as a timeout.
TEST(SharedMachine, SetupFileThatIsAFifoIsRefusedAtOnceNotWaitedOn) {
    SmallCompany company;
    const std::string setup = company.Path + "/setup.dta";
    ASSERT_TRUE(MKesLib::DeleteFile(setup));
    ASSERT_EQ(::mkfifo(setup.c_str(), 0666), 0);
    TestSupport::TempDir logs;
    ToolTests::ChildProcess login(
        {ToolTests::CompanyTool(), "open", company.Path, "--user", "MANAGER"}, "",
        logs.File("stderr"));
    const int code = login.WaitWithin(20000);
    EXPECT_EQ(code, 1) << "the login still waits on the FIFO after 20 s";
    std::string errors;
    if (MKesLib::Result<std::string> read = MKesLib::ReadTextFile(logs.File("stderr")); read.Ok())
        errors = std::move(read).Value();
    EXPECT_TRUE(Contains(errors, "setup.dta is a named pipe (FIFO), not a regular file")) << errors;
    // GetCompanyName also returns, with an empty name, rather than blocking on the FIFO.
    EXPECT_EQ(MKesLib::GetCompanyName(company.Path), "");

    // A folder or an oversized file in its place is refused as plainly.
    Sage::EmbeddedStockData data;
    ASSERT_TRUE(MKesLib::DeleteFile(setup));
    fs::create_directory(setup);
    EXPECT_FALSE(data.Login(company.Path, "MANAGER", ""));
    EXPECT_TRUE(Contains(data.GetLastError(), "setup.dta is a folder, not a regular file"))
        << data.GetLastError();
    fs::remove(setup);
    ASSERT_TRUE(
        MKesLib::WriteTextFile(setup, "COMPANY_NAME=Big\n" + std::string(1024 * 1024, '#')).Ok());
    EXPECT_FALSE(data.Login(company.Path, "MANAGER", ""));
    EXPECT_TRUE(Contains(data.GetLastError(), "larger than 1048576 bytes")) << data.GetLastError();
}

TEST(SharedMachine, OpenAnswersAStopWhileItIsStillLoggingIn) {
    SmallCompany company;
    // Another program holds the store in the old journal mode with a write
    // under way: the login waits its busy time (5 s) to change the mode.
    RawStore store(company.Path);
    ASSERT_EQ(store.Text("PRAGMA journal_mode=DELETE"), "delete");
    store.Execute("BEGIN EXCLUSIVE");
    TestSupport::TempDir logs;
    ToolTests::ChildProcess login(
        {ToolTests::CompanyTool(), "open", company.Path, "--user", "MANAGER"}, "",
        logs.File("stderr"));
    // After 700 ms, well inside the 5 s busy wait, the child should be waiting on the store when
    // SIGTERM arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    login.Signal(SIGTERM);
    const int code = login.WaitWithin(20000);
    // ROLLBACK comes only after the child has ended. The child could not have got the store, so
    // its exit came from handling the stop.
    store.Execute("ROLLBACK");
    std::string errors;
    if (MKesLib::Result<std::string> read = MKesLib::ReadTextFile(logs.File("stderr")); read.Ok())
        errors = std::move(read).Value();
    EXPECT_EQ(code, 1) << errors;
    // This message keeps the stop apart from a busy-timeout failure.
    EXPECT_TRUE(Contains(errors, "stopped before the login was held")) << errors;
}

TEST(SharedMachine, NetworkFileSystemsAreToldApartFromLocalOnes) {
    // Each filesystem type number is paired with the name NetworkFileSystemOfType must give. Local
    // types give an empty name.
    const std::pair<unsigned long long, const char*> cases[] = {
        {0x6969, "NFS"},
        {0x517B, "SMB/CIFS"},
        {0xFF534D42, "SMB/CIFS"},
        {0xFE534D42, "SMB/CIFS"},
        {0xEF53, ""} /* ext4 */,
        {0x01021994, ""} /* tmpfs */,
        {0x58465342, ""} /* xfs */,
    };
    for (const auto& [type, name] : cases)
        EXPECT_EQ(Sage::NetworkFileSystemOfType(type), name) << std::hex << type;
    TestSupport::TempDir local;
    // A temporary folder on local disk is given the write-ahead log.
    EXPECT_EQ(Sage::JournalModeFor(local.Path()).Mode, Sage::JournalMode::WriteAheadLog);
}

// ApplyJournalMode with a rollback choice switches a closed store to SQLite's delete journal. Both
// the report line and the check tool then show the rollback journal. While another connection has
// the store open in write-ahead mode with a read under way, the switch is refused and names the
// file system.
TEST(SharedMachine, StoreOnANetworkShareUsesTheRollbackJournal) {
    SmallCompany company;
    EXPECT_EQ(Sage::JournalModeLine(company.Path), "Journal mode: write-ahead log");
    {
        Sage::Sql::Database database =
            Sage::Sql::OpenEmbedded(company.Path + "/stock.db", Sage::Sql::OpenMode::ReadWrite);
        const MKesLib::Status applied = Sage::ApplyJournalMode(
            database, {Sage::JournalMode::Rollback, "NFS"}, company.Path + "/stock.db");
        ASSERT_TRUE(applied.Ok()) << applied.Reason();
        EXPECT_EQ(database.QueryText("PRAGMA journal_mode"), "delete");
    }
    EXPECT_EQ(Sage::JournalModeLine(company.Path), "Journal mode: rollback journal");
    TestSupport::TempDir logs;
    const auto checked = ToolTests::RunTool({"check", company.Path}, logs.File("stderr"));
    EXPECT_EQ(checked.ExitCode, 0) << checked.Errors;
    EXPECT_TRUE(Contains(checked.Output, "Journal mode: rollback journal\n")) << checked.Output;
    // A store another program holds in write-ahead mode cannot leave it.
    Sage::EmbeddedStockData holder;
    // A login sets the store back to write-ahead mode, as the next line shows.
    ASSERT_TRUE(holder.Login(company.Path, "MANAGER", "")) << holder.GetLastError();
    EXPECT_EQ(Sage::JournalModeLine(company.Path), "Journal mode: write-ahead log");
    // The fixture company holds three products, and GetProductCount reports the count as text.
    ASSERT_EQ(holder.GetProductCount(), "3");
    // Starting a scan and fetching a row keeps a read open on the holder's connection. The mode
    // change attempted below therefore meets a store in use.
    holder.StartProductScan("", "");
    ASSERT_TRUE(holder.NextProduct());
    Sage::Sql::Database database =
        Sage::Sql::OpenEmbedded(company.Path + "/stock.db", Sage::Sql::OpenMode::ReadWrite);
    const MKesLib::Status refused = Sage::ApplyJournalMode(
        database, {Sage::JournalMode::Rollback, "SMB/CIFS"}, company.Path + "/stock.db");
    const std::string& reason = refused.Reason();
    EXPECT_FALSE(refused.Ok());
    // The reason repeats the file system name that was passed in with the mode.
    EXPECT_TRUE(Contains(reason, "network file system (SMB/CIFS)")) << reason;
}

} // namespace
