#include "app/guarded_application.h"
#include "shared/last_resort.h"
#include "support/scripted_seam.h"
#include "ui/dialog_seam.h"

#include <gtest/gtest.h>

#include <new>

namespace {

TEST(UnexpectedFailure, IsShownWithTheStopIconBeforeTheProgramEnds) {
    TestSupport::ScriptedSeam seam;
    App::ShowUnexpectedFailure(seam, "out of memory");
    ASSERT_EQ(seam.Messages().size(), 1u);
    EXPECT_EQ(seam.Messages()[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(seam.Messages()[0].Title, "Tallyrow Stopped");
    EXPECT_TRUE(seam.Messages()[0].Text.contains("out of memory"));
}

// The window's last resort: the message goes through the seam (a run without
// a user names it on stderr) and the program ends with its status.
TEST(UnexpectedFailureDeathTest, EndsTheWindowProgramAfterTheMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Ui::UnattendedSeam seam;
            MKesLib::InstallLastResort("tallyrow");
            MKesLib::SetLastResortDisplay(
                [&seam](const std::string& what) { App::ShowUnexpectedFailure(seam, what); });
            MKesLib::RunGuarded([]() -> int { throw std::bad_alloc(); });
        },
        ::testing::ExitedWithCode(MKesLib::kExitUnexpectedFailure),
        "tallyrow: stopped by an unexpected failure: out of memory(.|\n)*Tallyrow Stopped");
}

} // namespace
