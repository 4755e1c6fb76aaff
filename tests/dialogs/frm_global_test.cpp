/*
 * Tests the Global Options dialog, whose switches apply to the whole computer. The fixture keeps
 * the user's settings (Store) apart from the computer's (Machine) and hands both to
 * ProgramSettings. Machine refuses every write with its Refusal text when that is set, as a
 * settings file this user may not change would. The tests check the layout, that OK writes all
 * five switches to Machine in one write while Cancel writes none, what the Test button reports,
 * and that one rule reads a stored switch everywhere.
 */
#include "dialogs/frm_about.h"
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

// The computer's settings, which may refuse a write as a file this user may
// not change does.
class RefusingSettings : public MKesLib::MemorySettings {
public:
    std::string Refusal;
    // The whole batch goes through one WriteAll call, so a refusal leaves every stored value as it
    // was; with an empty Refusal the write goes to the in-memory base.
    std::string WriteAll(const std::vector<std::pair<std::string, std::string>>& values) override {
        return Refusal.empty() ? MKesLib::MemorySettings::WriteAll(values) : Refusal;
    }
};

class GlobalOptionsDialog : public ::testing::Test {
protected:
    // The user's settings and the computer's, kept apart as the program keeps them.
    MKesLib::MemorySettings Store;
    // Holds the computer-wide values; the dialog must write here and never into Store.
    RefusingSettings Machine;
    MKesLib::MemoryCredentialStore Credentials;
    // Built after the three stores it refers to, which the member order ensures.
    MKesLib::ProgramSettings Settings{Store, Credentials, Machine};
    TestSupport::ScriptedSeam Seam;
};

// One switch: the index of its checkbox and caption in the dialog's arrays, its settings key, and
// the expected caption and tooltip.
struct SwitchRow {
    int index;
    const char* key;
    const char* caption;
    const char* toolTip;
};

// Listed top to bottom, because the loop below checks that each caption lies lower than the one
// before. Index 4 is absent, and the dialog has no checkbox there.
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
    // Only NoUpCheck is on. NoMultiWin stores "0" and the other keys are not stored at all, and
    // both cases must show unticked.
    Machine.SetValue("NoUpCheck", "1");
    Machine.SetValue("NoMultiWin", "0");
    Dialogs::FrmGlobal dialog(Settings, Seam);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Global Options"));
    EXPECT_EQ(dialog.fraMain->title(), QStringLiteral("Global Options"));
    // The frame's rectangle must equal exactly the one TwipRect gives for these four numbers.
    EXPECT_EQ(dialog.fraMain->geometry(), Ui::TwipRect(120, 120, 4695, 2775));
    EXPECT_EQ(dialog.lblLabel[0]->text(),
              QStringLiteral("These option will affect all the Kestrel software on this computer"));
    EXPECT_EQ(Ui::TextColour(dialog.lblLabel[0]), QColor(0, 0, 255));
    // Holds the bottom of the caption above, so each row must start below it and still lie inside
    // the frame.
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
    // Centres within 2 pixels of each other count as the same row.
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
        // Ticks NoInternet by its box and NoQuikList by its caption, then cancels; nothing may
        // reach the computer's settings.
        QTest::mouseClick(dialog.chkBox[1], Qt::LeftButton);
        QTest::mouseClick(dialog.lblLabel[6], Qt::LeftButton); // by its caption
        QTest::mouseClick(dialog.cmdCancel, Qt::LeftButton);
        EXPECT_TRUE(Machine.All().empty());
    }
    {
        Dialogs::FrmGlobal dialog(Settings, Seam);
        QTest::mouseClick(dialog.chkBox[1], Qt::LeftButton);
        QTest::mouseClick(dialog.lblLabel[6], Qt::LeftButton);
        QTest::mouseClick(dialog.cmdOk, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // OK writes every switch, "1" for ticked and "0" otherwise, including switches left untouched.
    const std::map<std::string, std::string> expected = {{"NoInternet", "1"},
                                                         {"NoUpCheck", "0"},
                                                         {"UseAppObj", "0"},
                                                         {"NoMultiWin", "0"},
                                                         {"NoQuikList", "1"}};
    EXPECT_EQ(Machine.All(), expected);
    EXPECT_TRUE(Store.All().empty()) << "the user's own settings hold none of the computer's";

    // The company dialog takes the switch as meant.
    MKesLib::AppState state;
    // With NoQuikList now stored as on in the computer's settings, the path dialog must hide its
    // lviMain list.
    Dialogs::FrmPath path(state, Settings, Seam);
    EXPECT_TRUE(path.lviMain->isHidden());
}

TEST_F(GlobalOptionsDialog, TestSaysWhatTheRunningInstanceHoldsOrThatThereIsNone) {
    Dialogs::FrmGlobal dialog(Settings, Seam);
    // With nothing announced, Test reports the object missing and gives the reason.
    QTest::mouseClick(dialog.cmdTest, Qt::LeftButton);
    ASSERT_EQ(Seam.Messages().size(), 1u);
    EXPECT_EQ(Seam.Messages()[0].Title, QStringLiteral("Sage Application Object"));
    EXPECT_TRUE(Seam.Messages()[0].Text.startsWith(
        QStringLiteral("The Sage Application Object is Missing")));
    EXPECT_TRUE(Seam.Messages()[0].Text.contains(
        QStringLiteral("Sage have discontinued the Application Object in Sage 50 v29 and higher")));

    // Announcing a data path and user through RunningInstance makes the next Test report both in
    // an information message.
    Sage::RunningInstance running;
    const MKesLib::Status announced = running.Announce("/srv/Acme/Accdata", "MANAGER");
    ASSERT_TRUE(announced.Ok()) << announced.Reason();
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
    EXPECT_TRUE(Machine.All().empty());
}

TEST_F(GlobalOptionsDialog, OkWhereTheComputersSettingsMayNotBeChangedSaysSoAndKeepsTheDialog) {
    // The starting value is stored before Refusal is set, so only the write on OK is refused.
    Machine.SetValue("NoInternet", "0");
    Machine.Refusal =
        "The settings file /etc/xdg/tallyrow/tallyrow.ini may not be changed by this user.";
    Dialogs::FrmGlobal dialog(Settings, Seam);
    QTest::mouseClick(dialog.chkBox[1], Qt::LeftButton);
    QTest::mouseClick(dialog.chkBox[6], Qt::LeftButton);
    QTest::mouseClick(dialog.cmdOk, Qt::LeftButton);
    ASSERT_EQ(Seam.Messages().size(), 1u);
    EXPECT_EQ(Seam.Messages()[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(Seam.Messages()[0].Title, QStringLiteral("Saving Global Options Failed"));
    const QString text = Seam.Messages()[0].Text;
    EXPECT_TRUE(text.contains(QStringLiteral("/etc/xdg/tallyrow/tallyrow.ini")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("whole computer"))) << text.toStdString();
    // Nothing is half-saved, and the user's ticks wait for another try.
    EXPECT_EQ(Machine.All(), (std::map<std::string, std::string>{{"NoInternet", "0"}}));
    EXPECT_TRUE(Store.All().empty());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.chkBox[1]->isChecked());
}

TEST(GlobalSwitches, AreReadByOneRuleEverywhere) {
    // Only "1", "Y", "y" and "true" count as on; anything else, including "yes", "TRUE" and an
    // empty value, is off.
    const std::pair<const char*, bool> cases[] = {{"1", true},    {"Y", true},    {"y", true},
                                                  {"true", true}, {"0", false},   {"N", false},
                                                  {"", false},    {"yes", false}, {"TRUE", false}};
    for (const auto& [stored, on] : cases)
        EXPECT_EQ(MKesLib::SwitchIsOn(stored), on) << stored;

    // The About box's update check and the Menu's take the same reading.
    MKesLib::MemorySettings store;
    MKesLib::MemoryCredentialStore credentials;
    MKesLib::ProgramSettings settings(store, credentials);
    // With ProgramSettings built from just these two stores, "Y" for NoUpCheck must still disable
    // the About box's update button.
    store.SetValue("NoUpCheck", "Y");
    MKesLib::AppState state;
    TestSupport::ScriptedSeam seam;
    Dialogs::FrmAbout about(state, settings, seam, nullptr);
    EXPECT_FALSE(about.cmdWebUpdate->isEnabled());
}

// Points XDG_RUNTIME_DIR at a folder owned by a second user made for the test. Test must say the
// object is missing and that the folder belongs to another user. The test is skipped when such a
// user cannot be made.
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
