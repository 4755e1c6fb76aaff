#include "dialogs/frm_global.h"
#include "dialogs/frm_path.h"
#include "sage/running_instance.h"
#include "support/other_user.h"
#include "support/scoped_environment.h"
#include "support/scripted_seam.h"
#include "support/test_environment.h"
#include "ui/look.h"
#include "ui/report_list.h"
#include "ui/twips.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace {

class GlobalOptionsDialog : public ::testing::Test {
protected:
    MKesLib::MemorySettings Store;
    MKesLib::MemoryCredentialStore Credentials;
    MKesLib::ProgramSettings Settings{Store, Credentials};
    TestSupport::ScriptedSeam Seam;
};

struct SwitchRow {
    int index;
    const char* key;
    const char* caption;
    const char* toolTip;
};

const SwitchRow kRows[] = {
    {1, "NoInternet", "Disable Internet RSS version checking",
     "Tick this box to disable the mechanism which shows a yellow light bulb icon when there is an "
     "update "
     "available for your software."},
    {2, "NoUpCheck", "Disable Internet Check for Updates",
     "Tick this box to disable the \"Check for Updates\" button or menu option."},
    {3, "UseAppObj", "Enable Application Object Path Detection",
     "This option is normally used for Citrix or Terminal Server installations."},
    {5, "NoMultiWin", "Disable Multiple Sage Window Detection",
     "Tick this box to disable the detection of multiple copies of Sage 50 running."},
    {6, "NoQuikList", "Disable Quick Access Company Selection",
     "Tick this box to disable the Quick Access Sage Company Selection feature"},
};

TEST_F(GlobalOptionsDialog, ShowsEachSwitchWithItsCaptionTooltipAndStoredState) {
    Store.SetValue("NoUpCheck", "1");
    Store.SetValue("NoMultiWin", "0");
    Dialogs::FrmGlobal dialog(Settings, Seam);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Global Options"));
    EXPECT_EQ(dialog.fraMain->title(), QStringLiteral("Global Options"));
    EXPECT_EQ(dialog.fraMain->geometry(), Ui::TwipRect(120, 120, 4695, 2775));
    EXPECT_EQ(dialog.lblLabel[0]->text(),
              QStringLiteral("These option will affect all the Kestrel software on this computer"));
    EXPECT_EQ(Ui::TextColour(dialog.lblLabel[0]), QColor(0, 0, 255));
    int previousTop = dialog.lblLabel[0]->geometry().bottom();
    for (const SwitchRow& row : kRows) {
        SCOPED_TRACE(row.key);
        ASSERT_TRUE(dialog.chkBox[row.index] && dialog.lblLabel[row.index]);
        EXPECT_EQ(dialog.lblLabel[row.index]->text(), QString::fromLatin1(row.caption));
        EXPECT_EQ(dialog.chkBox[row.index]->toolTip(), QString::fromLatin1(row.toolTip));
        EXPECT_EQ(dialog.chkBox[row.index]->isChecked(), std::string(row.key) == "NoUpCheck");
        EXPECT_GT(dialog.lblLabel[row.index]->y(), previousTop);
        previousTop = dialog.lblLabel[row.index]->geometry().bottom();
        EXPECT_TRUE(dialog.fraMain->rect().contains(dialog.lblLabel[row.index]->geometry()));
    }
    EXPECT_EQ(dialog.chkBox[4], nullptr);
    // The Test button stands beside the Application Object switch, clear of its caption.
    EXPECT_GE(dialog.cmdTest->x(), Ui::ToPixels(3840));
    EXPECT_TRUE(dialog.fraMain->rect().contains(dialog.cmdTest->geometry()));
    EXPECT_GT(dialog.cmdTest->x(), dialog.lblLabel[3]->geometry().right());
    EXPECT_LT(std::abs(dialog.cmdTest->geometry().center().y() -
                       dialog.lblLabel[3]->geometry().center().y()),
              3);
    EXPECT_EQ(dialog.picButtons->geometry(), Ui::TwipRect(1920, 3000, 2895, 375));
    EXPECT_EQ(dialog.cmdOk->toolTip(),
              QStringLiteral("Press this button to save any changes and close this window."));
    EXPECT_TRUE(dialog.lblCid->text().startsWith(QStringLiteral("CID: ")));
}

TEST_F(GlobalOptionsDialog, OkStoresEverySwitchUnderItsKeyAndCancelStoresNothing) {
    {
        Dialogs::FrmGlobal dialog(Settings, Seam);
        QTest::mouseClick(dialog.chkBox[1], Qt::LeftButton);
        QTest::mouseClick(dialog.lblLabel[6], Qt::LeftButton); // by its caption
        QTest::mouseClick(dialog.cmdCancel, Qt::LeftButton);
        EXPECT_TRUE(Store.All().empty());
    }
    {
        Dialogs::FrmGlobal dialog(Settings, Seam);
        QTest::mouseClick(dialog.chkBox[1], Qt::LeftButton);
        QTest::mouseClick(dialog.lblLabel[6], Qt::LeftButton);
        QTest::mouseClick(dialog.cmdOk, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    const std::map<std::string, std::string> expected = {{"NoInternet", "1"},
                                                         {"NoUpCheck", "0"},
                                                         {"UseAppObj", "0"},
                                                         {"NoMultiWin", "0"},
                                                         {"NoQuikList", "1"}};
    EXPECT_EQ(Store.All(), expected);

    // The company dialog takes the switch as meant.
    MKesLib::AppState state;
    Dialogs::FrmPath path(state, Settings, Seam);
    EXPECT_TRUE(path.lviMain->isHidden());
}

TEST_F(GlobalOptionsDialog, TestSaysWhatTheRunningInstanceHoldsOrThatThereIsNone) {
    Dialogs::FrmGlobal dialog(Settings, Seam);
    QTest::mouseClick(dialog.cmdTest, Qt::LeftButton);
    ASSERT_EQ(Seam.Messages().size(), 1u);
    EXPECT_EQ(Seam.Messages()[0].Title, QStringLiteral("Sage Application Object"));
    EXPECT_TRUE(Seam.Messages()[0].Text.startsWith(
        QStringLiteral("The Sage Application Object is Missing")));
    EXPECT_TRUE(Seam.Messages()[0].Text.contains(
        QStringLiteral("Sage have discontinued the Application Object in Sage 50 v29 and higher")));

    Sage::RunningInstance running;
    std::string error;
    ASSERT_TRUE(running.Announce("/srv/Acme/Accdata", "MANAGER", &error)) << error;
    QTest::mouseClick(dialog.cmdTest, Qt::LeftButton);
    ASSERT_EQ(Seam.Messages().size(), 2u);
    EXPECT_EQ(Seam.Messages()[1].Title, QStringLiteral("Sage Application Object"));
    EXPECT_EQ(Seam.Messages()[1].Icon, QMessageBox::Information);
    const QString text = Seam.Messages()[1].Text;
    EXPECT_TRUE(text.contains(QStringLiteral(" Application Object returned:")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Data Path = /srv/Acme/Accdata")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("User Name = MANAGER"))) << text.toStdString();
    // Nothing is stored by testing.
    EXPECT_TRUE(Store.All().empty());
}

TEST_F(GlobalOptionsDialog, TestSaysWhyWhenTheAnnouncementsLieInAFolderOfAnotherUser) {
    TestSupport::OtherUser attacker;
    if (!attacker.Made())
        GTEST_SKIP() << attacker.SkipReason();
    TestSupport::TempDir root;
    const std::string runtime = root.File("runtime");
    std::filesystem::create_directory(runtime);
    ASSERT_EQ(::chown(runtime.c_str(), attacker.Uid(), attacker.Gid()), 0);
    TestSupport::ScopedEnvironment environment("XDG_RUNTIME_DIR", runtime.c_str());
    Dialogs::FrmGlobal dialog(Settings, Seam);
    QTest::mouseClick(dialog.cmdTest, Qt::LeftButton);
    ASSERT_EQ(Seam.Messages().size(), 1u);
    const QString text = Seam.Messages()[0].Text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("The Sage Application Object is Missing")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("belongs to another user"))) << text.toStdString();
}

} // namespace
