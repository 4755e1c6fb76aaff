#include "sage/running_instance.h"
#include "shared/files.h"

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>
#include <vector>

namespace {

TEST(RunningInstance, IsReportedOnlyWhileItsAnnouncementIsHeld) {
    EXPECT_FALSE(Sage::ReadRunningInstance());
    {
        Sage::RunningInstance instance;
        std::string error;
        ASSERT_TRUE(instance.Announce("/srv/companies/Accdata", "MANAGER", &error)) << error;
        const auto info = Sage::ReadRunningInstance();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->DataPath, "/srv/companies/Accdata");
        EXPECT_EQ(info->UserName, "MANAGER");
        EXPECT_EQ(info->ProcessId, ::getpid());

        Sage::RunningInstance second;
        EXPECT_FALSE(second.Announce("/srv/other/Accdata", "CLERK", &error));
        EXPECT_NE(error.find("MANAGER"), std::string::npos) << error;
        EXPECT_EQ(Sage::ReadRunningInstance()->DataPath, "/srv/companies/Accdata");
    }
    EXPECT_FALSE(Sage::ReadRunningInstance());
}

TEST(RunningInstance, SeveralCopiesAnnounceThemselvesSideBySideInTheOrderTheyCame) {
    std::string error;
    std::vector<std::unique_ptr<Sage::RunningInstance>> copies;
    for (const char* company : {"/srv/a/Accdata", "/srv/b/Accdata", "/srv/c/Accdata"}) {
        copies.push_back(std::make_unique<Sage::RunningInstance>());
        ASSERT_TRUE(copies.back()->AnnounceInFreeSlot(company, "CLERK", &error)) << error;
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
    ASSERT_TRUE(late.AnnounceInFreeSlot("/srv/d/Accdata", "CLERK", &error)) << error;
    all = Sage::ReadRunningInstances();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].DataPath, "/srv/d/Accdata");

    // Every slot taken: refused, and said why.
    while (copies.size() < static_cast<std::size_t>(Sage::kRunningInstanceSlots) + 1) {
        copies.push_back(std::make_unique<Sage::RunningInstance>());
        if (!copies.back()->AnnounceInFreeSlot("/srv/x/Accdata", "CLERK", &error))
            break;
    }
    EXPECT_EQ(Sage::ReadRunningInstances().size(),
              static_cast<std::size_t>(Sage::kRunningInstanceSlots));
    EXPECT_NE(error.find("announced already"), std::string::npos) << error;
}

TEST(RunningInstance, AnnouncementLeftByAnEndedProcessIsIgnoredAndReplaced) {
    std::string error;
    ASSERT_TRUE(MKesLib::EnsureFolder(
        Sage::RunningInstancePath().substr(0, Sage::RunningInstancePath().rfind('/'))));
    ASSERT_TRUE(MKesLib::WriteTextFile(Sage::RunningInstancePath(),
                                       "DataPath=/old/Accdata\nUserName=OLD\nPid=1\n"));
    EXPECT_FALSE(Sage::ReadRunningInstance());

    Sage::RunningInstance instance;
    ASSERT_TRUE(instance.Announce("/new/Accdata", "MANAGER", &error)) << error;
    EXPECT_EQ(Sage::ReadRunningInstance()->DataPath, "/new/Accdata");
}

} // namespace
