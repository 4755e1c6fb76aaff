/*
 * Checks the options dialog that sets per-company update permissions: six check boxes at fixed
 * design positions, OK saving and applying the ticks, Cancel changing nothing, each company folder
 * keeping its own set, and stored entries without a box surviving. Permissions are compared as a
 * string of Y and N letters, where the box at index k sets letter k; ticking 1 and 9 gives
 * "YNNNNNNNY". The helpers load options into the shared app state, as the main window does before
 * opening the dialog. They read results back through a fresh state to see what a new start would
 * put in force.
 */
#include "dialogs/frm_options.h"
#include "shared/company_options.h"
#include "support/test_environment.h"
#include "ui/twips.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

std::string Letters(const MKesLib::UpdatePermissions& permissions) {
    return MKesLib::PermissionLetters(permissions);
}

// Two company folders under one root, with options for both kept in the same in-memory store.
class OptionsDialog : public ::testing::Test {
protected:
    TestSupport::TempDir Root;
    std::string First = Root.Path() + "/First/Accdata";
    std::string Second = Root.Path() + "/Second/Accdata";
    MKesLib::AppState State;
    MKesLib::MemorySettings Store;
    MKesLib::MemoryCredentialStore Credentials;
    MKesLib::ProgramSettings Settings{Store, Credentials};

    // Opens the options for the company at dataPath, as the main window does
    // after loading them, ticks the given indexes as a user would and presses
    // the button.
    void SetOptions(const std::string& dataPath, std::initializer_list<int> ticked, bool ok) {
        State.DataPath = dataPath;
        // Loads first so the boxes start from what is stored, as a user would see them.
        MKesLib::LoadCompanyOptions(State, Store);
        Dialogs::FrmOptions dialog(State, Settings);
        // Clicks only the boxes whose state differs from the wanted one, so each click is a real
        // toggle.
        for (int k : Dialogs::FrmOptions::kIndexes)
            if (dialog.chkBox[k]->isChecked() !=
                (std::find(ticked.begin(), ticked.end(), k) != ticked.end()))
                QTest::mouseClick(dialog.chkBox[k], Qt::LeftButton);
        QTest::mouseClick(ok ? dialog.cmdOk : dialog.cmdCancel, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), ok ? QDialog::Accepted : QDialog::Rejected);
    }

    // What a fresh start for the company would put in force.
    std::string LoadedFor(const std::string& dataPath, bool* found = nullptr) {
        // A fresh state, so the result reflects the store rather than what the dialog left in
        // State.
        MKesLib::AppState fresh;
        fresh.DataPath = dataPath;
        const bool loaded = MKesLib::LoadCompanyOptions(fresh, Store);
        if (found)
            *found = loaded;
        return Letters(fresh.AllowUpdate);
    }
};

TEST_F(OptionsDialog, ShowsTheSixSwitchesAtTheirDesignPlaces) {
    Dialogs::FrmOptions dialog(State, Settings);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Options"));
    EXPECT_EQ(dialog.fraMain->title(), QStringLiteral("Allow Update"));
    // Twip values are converted to pixels the same way as the dialog's own layout.
    EXPECT_EQ(dialog.fraMain->geometry(), Ui::TwipRect(120, 120, 2895, 2535));
    const struct {
        int index;
        const char* caption;
        double top;
    } rows[] = {{1, "Date Field", 360},         {3, "Reference Field", 720},
                {4, "Details Field", 1080},     {7, "Cost Price Field", 1440},
                {8, "Sales Price Field", 1800}, {9, "Last CP Field", 2160}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.caption);
        QLabel* label = dialog.lblLabel[row.index];
        QCheckBox* box = dialog.chkBox[row.index];
        ASSERT_TRUE(label && box);
        EXPECT_EQ(label->text(), QString::fromLatin1(row.caption));
        EXPECT_EQ(label->parentWidget(), dialog.fraMain);
        EXPECT_EQ(label->pos(), QPoint(Ui::ToPixels(240), Ui::ToPixels(row.top)));
        // Beside its caption: on the same line, to its right, inside the frame.
        EXPECT_GT(box->x(), label->geometry().right());
        // Centres within 3 pixels count as the same line, which allows for differing widget
        // heights.
        EXPECT_LT(std::abs(box->geometry().center().y() - label->geometry().center().y()), 3);
        EXPECT_TRUE(dialog.fraMain->rect().contains(box->geometry()));
    }
    // The dialog leaves these slots null.
    for (int k : {0, 2, 5, 6})
        EXPECT_EQ(dialog.chkBox[k], nullptr) << k;
    EXPECT_EQ(dialog.picButtons->geometry(), Ui::TwipRect(120, 2760, 2895, 375));
    EXPECT_EQ(dialog.cmdOk->geometry(), Ui::TwipRect(0, 0, 1335, 375));
    EXPECT_EQ(dialog.cmdCancel->geometry(), Ui::TwipRect(1560, 0, 1335, 375));
    EXPECT_EQ(dialog.cmdOk->toolTip(),
              QStringLiteral("Press this button to save any changes and close this window."));
    EXPECT_EQ(dialog.cmdCancel->toolTip(),
              QStringLiteral("Press this button to close this window without saving any changes."));

    // The caption ticks its box too.
    QTest::mouseClick(dialog.lblLabel[4], Qt::LeftButton);
    EXPECT_TRUE(dialog.chkBox[4]->isChecked());
}

TEST_F(OptionsDialog, OkSetsUpTheCompanysOptionsAndPutsThemInForce) {
    bool found = true;
    // Nothing is stored yet, so all nine letters are N and found is reported false.
    EXPECT_EQ(LoadedFor(First, &found), "NNNNNNNNN");
    EXPECT_FALSE(found);

    SetOptions(First, {1, 9}, true);
    // Ticks at 1 and 9 become the first and last letters, both in State and in the store.
    EXPECT_EQ(Letters(State.AllowUpdate), "YNNNNNNNY");
    EXPECT_EQ(LoadedFor(First, &found), "YNNNNNNNY");
    EXPECT_TRUE(found);

    // Opened again, the dialog shows what is in force.
    Dialogs::FrmOptions again(State, Settings);
    // A new dialog takes its ticks from State.
    for (int k : Dialogs::FrmOptions::kIndexes)
        EXPECT_EQ(again.chkBox[k]->isChecked(), k == 1 || k == 9) << k;
}

TEST_F(OptionsDialog, CancelOrClosingChangesNothing) {
    SetOptions(First, {3, 4}, true);
    // The first OK stored 3 and 4; this cancelled change to 1, 7, 8 and 9 must leave them.
    SetOptions(First, {1, 7, 8, 9}, false);
    EXPECT_EQ(Letters(State.AllowUpdate), "NNYYNNNNN");
    EXPECT_EQ(LoadedFor(First), "NNYYNNNNN");

    // A company without options stays without them.
    SetOptions(Second, {1}, false);
    // Set to true first, so only the load can clear it.
    bool found = true;
    LoadedFor(Second, &found);
    EXPECT_FALSE(found);
}

TEST_F(OptionsDialog, EachCompanyKeepsItsOwnPermissions) {
    SetOptions(First, {1, 3, 4, 7, 8, 9}, true);

    State.DataPath = Second;
    // Loading a company with nothing stored returns false and resets State to all N, dropping the
    // first company's ticks.
    EXPECT_FALSE(MKesLib::LoadCompanyOptions(State, Store));
    EXPECT_EQ(Letters(State.AllowUpdate), "NNNNNNNNN");
    {
        Dialogs::FrmOptions dialog(State, Settings);
        for (int k : Dialogs::FrmOptions::kIndexes)
            EXPECT_FALSE(dialog.chkBox[k]->isChecked()) << k;
    }
    SetOptions(Second, {3}, true);

    // All six boxes ticked on the first company give Y at 1, 3, 4, 7, 8 and 9 and N at 2, 5 and 6.
    EXPECT_EQ(LoadedFor(First), "YNYYNNYYY");
    EXPECT_EQ(LoadedFor(Second), "NNYNNNNNN");
    // The same company under another spelling of its folder.
    EXPECT_EQ(LoadedFor(First + "/"), "YNYYNNYYY");
}

TEST_F(OptionsDialog, EntriesWithoutACheckBoxKeepWhatIsStored) {
    // Y at 2, 5 and 6, the three entries that have no box.
    const MKesLib::UpdatePermissions stored = MKesLib::PermissionsOfLetters("NYNNYYNNN");
    ASSERT_TRUE(MKesLib::SaveCompanyOptions(Store, First, stored));

    // Ticking only 7 keeps 2, 5 and 6 as stored and adds 7, giving "NYNNYYYNN".
    SetOptions(First, {7}, true);
    EXPECT_EQ(Letters(State.AllowUpdate), "NYNNYYYNN");
    EXPECT_EQ(LoadedFor(First), "NYNNYYYNN");
}

} // namespace
