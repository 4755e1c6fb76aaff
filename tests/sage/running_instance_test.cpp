#include "sage/running_instance.h"
#include "shared/files.h"

#include <gtest/gtest.h>

#include <unistd.h>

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
