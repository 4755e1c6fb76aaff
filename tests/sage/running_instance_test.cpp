/*
 * Tests the announcement that tells other programs a copy of this one is running, with which data
 * path and user. A RunningInstance writes it with Announce or AnnounceInFreeSlot, and
 * ReadRunningInstance or ReadRunningInstances reads back only announcements whose holder is still
 * there. The text goes through AnnouncementText and back through ParseAnnouncementText. Tests
 * cover one slot refusing a second announcer, several slots filled and freed in order, a file left
 * by an ended process, and damaged or held-but-damaged texts being rejected whole.
 */
#include "sage/announcement_text.h"
#include "sage/running_instance.h"
#include "shared/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

TEST(RunningInstance, IsReportedOnlyWhileItsAnnouncementIsHeld) {
    // Nothing is announced before the first instance exists.
    EXPECT_FALSE(Sage::ReadRunningInstance());
    {
        Sage::RunningInstance instance;
        const MKesLib::Status announced = instance.Announce("/srv/companies/Accdata", "MANAGER");
        ASSERT_TRUE(announced.Ok()) << announced.Reason();
        const auto info = Sage::ReadRunningInstance();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->DataPath, "/srv/companies/Accdata");
        EXPECT_EQ(info->UserName, "MANAGER");
        // The announcement carries the process id of the process that made it.
        EXPECT_EQ(info->ProcessId, ::getpid());

        Sage::RunningInstance second;
        // A second Announce while the first is held is refused with a reason naming the holding
        // user, and the first announcement stays as it was.
        const MKesLib::Status refused = second.Announce("/srv/other/Accdata", "CLERK");
        const std::string& error = refused.Reason();
        EXPECT_FALSE(refused.Ok());
        EXPECT_NE(error.find("MANAGER"), std::string::npos) << error;
        EXPECT_EQ(Sage::ReadRunningInstance()->DataPath, "/srv/companies/Accdata");
    }
    // When the instance goes out of scope its announcement is no longer reported.
    EXPECT_FALSE(Sage::ReadRunningInstance());
}

TEST(RunningInstance, SeveralCopiesAnnounceThemselvesSideBySideInTheOrderTheyCame) {
    MKesLib::Status announced;
    std::vector<std::unique_ptr<Sage::RunningInstance>> copies;
    // Each copy stays alive in the vector, so it keeps its slot while the next one takes a new
    // slot.
    for (const char* company : {"/srv/a/Accdata", "/srv/b/Accdata", "/srv/c/Accdata"}) {
        copies.push_back(std::make_unique<Sage::RunningInstance>());
        announced = copies.back()->AnnounceInFreeSlot(company, "CLERK");
        ASSERT_TRUE(announced.Ok()) << announced.Reason();
    }
    auto all = Sage::ReadRunningInstances();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].DataPath, "/srv/a/Accdata");
    EXPECT_EQ(all[2].DataPath, "/srv/c/Accdata");

    // The first one ends: the others are still found, and the first of them
    // is the one the application object reports; a newcomer takes the free slot.
    copies[0].reset();
    EXPECT_EQ(Sage::ReadRunningInstance()->DataPath, "/srv/b/Accdata");
    Sage::RunningInstance late;
    announced = late.AnnounceInFreeSlot("/srv/d/Accdata", "CLERK");
    ASSERT_TRUE(announced.Ok()) << announced.Reason();
    all = Sage::ReadRunningInstances();
    ASSERT_EQ(all.size(), 3u);
    // The newcomer takes slot 0, the one the first copy freed, so it is listed first.
    EXPECT_EQ(all[0].DataPath, "/srv/d/Accdata");

    // Every slot taken: refused, and said why.
    while (copies.size() < static_cast<std::size_t>(Sage::kRunningInstanceSlots) + 1) {
        copies.push_back(std::make_unique<Sage::RunningInstance>());
        announced = copies.back()->AnnounceInFreeSlot("/srv/x/Accdata", "CLERK");
        if (!announced.Ok())
            break;
    }
    EXPECT_EQ(Sage::ReadRunningInstances().size(),
              static_cast<std::size_t>(Sage::kRunningInstanceSlots));
    EXPECT_NE(announced.Reason().find("announced already"), std::string::npos)
        << announced.Reason();
}

TEST(RunningInstance, AnnouncementLeftByAnEndedProcessIsIgnoredAndReplaced) {
    // Makes the folder that holds the announcement file, which is the path up to its last slash.
    ASSERT_TRUE(MKesLib::EnsureFolder(
                    Sage::RunningInstancePath().substr(0, Sage::RunningInstancePath().rfind('/')))
                    .Ok());
    ASSERT_TRUE(MKesLib::WriteTextFile(Sage::RunningInstancePath(),
                                       "DataPath=/old/Accdata\nUserName=OLD\nPid=1\n")
                    .Ok());
    // The file is well formed, but no process holds it, so it is not reported.
    EXPECT_FALSE(Sage::ReadRunningInstance());

    Sage::RunningInstance instance;
    const MKesLib::Status announced = instance.Announce("/new/Accdata", "MANAGER");
    ASSERT_TRUE(announced.Ok()) << announced.Reason();
    // A new announcement overwrites the one that was left behind.
    EXPECT_EQ(Sage::ReadRunningInstance()->DataPath, "/new/Accdata");
}

TEST(RunningInstance, DamagedAnnouncementsAreSkippedWhole) {
    const std::string good = "DataPath=/srv/Accdata\nUserName=MANAGER\nPid=12\n";
    const auto parsed = Sage::ParseAnnouncementText(good);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->DataPath, "/srv/Accdata");
    EXPECT_EQ(parsed->UserName, "MANAGER");
    EXPECT_EQ(parsed->ProcessId, 12);
    // Each text must be refused whole rather than read in part.
    const std::string damaged[] = {
        good + "DataPath=/elsewhere/Accdata\n",           // a key twice
        "DataPath=/srv/Accdata\nUserName=MANAGER\n",      // a key missing
        good + "Colour=red\n",                            // a key unknown
        good + "a line without its sign\n",               //
        "DataPath=/srv/Acc\rdata\nUserName=M\nPid=1\n",   // a control character
        "DataPath=/srv/Acc\\qdata\nUserName=M\nPid=1\n",  // an escape unknown
        "DataPath=/srv/Acc\\x4\nUserName=M\nPid=1\n",     // half an escape
        "DataPath=/srv/Acc\\\nUserName=M\nPid=1\n",       // a backslash at the end
        "DataPath=relative/Accdata\nUserName=M\nPid=1\n", // not absolute
        "DataPath=/srv/Accdata\nUserName=M\nPid=12x\n",   // no number
        "DataPath=/srv/Accdata\nUserName=M\nPid=1",       // cut short
        "",
        "DataPath=/" + std::string(300 * 1024, 'a') + "\nUserName=M\nPid=1\n", // too long
    };
    for (const std::string& text : damaged)
        EXPECT_FALSE(Sage::ParseAnnouncementText(text)) << text.substr(0, 80);

    // Whatever a value holds, it comes back as it was, on its own line.
    const Sage::RunningInstanceInfo odd{"/srv/a\nDataPath=/b\\n\r\t\x01\x7f\xc3\xa9",
                                        "jos\xc3\xa9\n", 42};
    const std::string text = Sage::AnnouncementText(odd);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    const auto back = Sage::ParseAnnouncementText(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->DataPath, odd.DataPath);
    EXPECT_EQ(back->UserName, odd.UserName);
    EXPECT_EQ(back->ProcessId, 42);

    // A damaged announcement that a process holds is passed over, not half read.
    ASSERT_TRUE(Sage::PrepareRunningInstanceFolder().Ok());
    ASSERT_TRUE(MKesLib::WriteTextFile(Sage::RunningInstancePath(), damaged[0]).Ok());
    // Holding an exclusive flock makes the file look like a live announcement; the duplicate key
    // must still make the reader report nothing.
    const int held = ::open(Sage::RunningInstancePath().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_FALSE(Sage::ReadRunningInstance());
    ::close(held);
}

} // namespace
