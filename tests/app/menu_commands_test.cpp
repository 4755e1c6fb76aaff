/*
 * Tests the main window's menu commands through a dialog seam: changing the company folder, the
 * menu button's contents and busy guard, the busy and edit state held while each command's dialog
 * is open, and options taking effect on the edit button. Helper functions return seam answers that
 * fill the path or options dialog and press OK. ChangeOfCompany builds extra companies under the
 * fixture root and counts component calls to show which changes log out, log in and reload.
 */
#include "demo/company_builder.h"
#include "dialogs/frm_options.h"
#include "dialogs/frm_path.h"
#include "shared/company_options.h"
#include "support/main_window_fixture.h"
#include "support/status_assertions.h"
#include "ui/report_list.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using TestSupport::MainWindowFixture;

namespace {

// Types a company folder into the data path dialog and presses OK.
std::function<int(QDialog&)> ChooseCompany(const std::string& path) {
    // The path is captured by copy because the function runs later, when the dialog is shown; the
    // dialog's own result is returned to the seam.
    return [path](QDialog& shown) {
        auto& dialog = dynamic_cast<Dialogs::FrmPath&>(shown);
        dialog.txtPath->setText(QString::fromStdString(path));
        dialog.cmdOk->click();
        return dialog.result();
    };
}

// Ticks some boxes of the options dialog and presses OK.
std::function<int(QDialog&)> AllowFields(std::vector<int> indexes) {
    // Each index ticks the box of that number in chkBox before OK is pressed.
    return [indexes](QDialog& shown) {
        auto& dialog = dynamic_cast<Dialogs::FrmOptions&>(shown);
        for (int k : indexes)
            dialog.chkBox[k]->setChecked(true);
        dialog.cmdOk->click();
        return dialog.result();
    };
}

class ChangeOfCompany : public MainWindowFixture {
protected:
    std::string OtherCompany(const std::string& version, const std::string& name = "Other Ltd") {
        // Each version gets its own folder, so several companies can coexist under the root.
        const std::string path = Root.Path() + "/Other" + version + "/Accdata";
        Sage::CompanyOptions options = SmallCompany();
        options.Name = name;
        options.Version = version;
        options.Seed = 11;
        EXPECT_TRUE(TestSupport::Succeeded(Sage::CreateCompany(path, options)));
        return path;
    }
    // Saves options that allow the Reference box for the company at path, so choosing that company
    // later does not bring up the options dialog.
    void GiveOptions(const std::string& path) {
        MKesLib::UpdatePermissions entries;
        entries.Allow(MKesLib::DetailBox::Reference);
        ASSERT_TRUE(MKesLib::SaveCompanyOptions(Store, path, entries));
    }
};

TEST_F(ChangeOfCompany, TheSameCompanyAgainOrACancelledDialogChangesNothing) {
    MakeCompany();
    Open();
    Component->ResetCounts();
    // The trailing slash still names the current folder, so it counts as the same company; the
    // second trigger has no scripted answer and is cancelled.
    Seam.AnswerNextDialog(ChooseCompany(DataPath + "/"));
    Controls().mnuPath->trigger();
    Controls().mnuPath->trigger(); // cancelled
    EXPECT_EQ(Component->Calls("Logout"), 0);
    EXPECT_EQ(Component->Calls("Login"), 0);
    EXPECT_EQ(Component->Calls("GetProductCount"), 0);
    EXPECT_TRUE(State.Connected);
    EXPECT_FALSE(State.Busy);
    // Both dialogs were shown even though neither changed anything.
    EXPECT_EQ(Seam.DialogsShown().size(), 2u);
}

TEST_F(ChangeOfCompany, AnotherCompanyLogsOutLogsInAndReloadsWithItsOwnReferenceLength) {
    MakeCompany();
    Open();
    const std::string older = OtherCompany("11.0", "Older Ltd");
    const std::string newer = OtherCompany("12.0", "Newer Ltd");
    GiveOptions(older);
    GiveOptions(newer);
    // Each move pairs a company with the reference box length expected after switching to it: 8
    // for the older version, 30 for the newer.
    const std::pair<std::string, int> moves[] = {{older, 8}, {newer, 30}};
    for (const auto& [path, length] : moves) {
        // Counts are reset for each move, so each expects exactly one logout, one login and one
        // product count.
        Component->ResetCounts();
        Seam.AnswerNextDialog(ChooseCompany(path));
        Controls().mnuPath->trigger();
        EXPECT_EQ(State.DataPath, path);
        EXPECT_EQ(Component->Calls("Logout"), 1);
        EXPECT_EQ(Component->Calls("Login"), 1);
        EXPECT_EQ(Component->Calls("GetProductCount"), 1);
        EXPECT_TRUE(State.Connected);
        EXPECT_EQ(Controls().txtBox[3]->maxLength(), length) << path;
        EXPECT_EQ(Controls().lblCompany->toolTip().toStdString(), path);
        // Box 3, which shows the reference, is allowed through the options GiveOptions saved for
        // that company.
        EXPECT_TRUE(State.AllowUpdate.Allows(MKesLib::BoxOfNumber(3)));
        EXPECT_FALSE(State.Busy);
    }
    EXPECT_EQ(Controls().lblCompany->text(), QStringLiteral("Newer Ltd"));
}

TEST_F(ChangeOfCompany, ACompanyWithoutOptionsAsksForThemAndEndsWhenTheyAreNotGiven) {
    MakeCompany();
    Open();
    const std::string other = OtherCompany("27.0");
    Seam.AnswerNextDialog(ChooseCompany(other));
    // The second answer ticks boxes 1 and 7 in the options dialog that a company without saved
    // options brings up.
    Seam.AnswerNextDialog(AllowFields({1, 7}));
    Controls().mnuPath->trigger();
    ASSERT_GE(Seam.DialogsShown().size(), 2u);
    EXPECT_EQ(Seam.DialogsShown()[1], QStringLiteral("frmOptions"));
    EXPECT_TRUE(State.MainLoaded);
    EXPECT_TRUE(State.AllowUpdate.Allows(MKesLib::BoxOfNumber(1)));
    EXPECT_TRUE(State.AllowUpdate.Allows(MKesLib::BoxOfNumber(7)));
    EXPECT_TRUE(State.Connected);

    // Back to the first company, which has no options either, and the
    // options dialog is closed without setting any: the program ends.
    Seam.AnswerNextDialog(ChooseCompany(DataPath));
    Controls().mnuPath->trigger();
    EXPECT_FALSE(State.MainLoaded);
    EXPECT_FALSE(State.Connected);
    EXPECT_FALSE(Window->isVisible());
    EXPECT_TRUE(Seam.Messages().empty()) << "the program ends without a message";
}

class MenuButton : public MainWindowFixture {};

TEST_F(MenuButton, PopsUpTheFiveCommandsInOrderOnlyWhenNotBusy) {
    MakeCompany();
    Open();
    // The five, then the journal's and the current product's commands below them.
    const auto actions = Controls().mnuMenu->actions();
    ASSERT_EQ(actions.size(), 12);
    const char* captions[] = {"&Options", "&Sage Path", "&User Name", "&About", "&Help"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(actions[i]->text(), QString::fromLatin1(captions[i]));
    // The journal's commands come below the five.
    QStringList below;
    // Everything after the first five fixed commands is gathered so the checks below do not depend
    // on the journal commands' exact order.
    for (int i = 5; i < actions.size(); ++i)
        below << actions[i]->text();
    EXPECT_TRUE(below.contains(QStringLiteral("Undo Last Correction")))
        << below.join(',').toStdString();
    EXPECT_TRUE(below.contains(QStringLiteral("History..."))) << below.join(',').toStdString();
    EXPECT_TRUE(below.contains(QStringLiteral("&Check Product...")))
        << below.join(',').toStdString();
    EXPECT_TRUE(below.contains(QStringLiteral("&Repair Product"))) << below.join(',').toStdString();
    // The chain's slices and the stock card come last.
    EXPECT_EQ(below.mid(below.size() - 3), (QStringList{QStringLiteral("&Filter Transactions..."),
                                                        QStringLiteral("C&lear Filter"),
                                                        QStringLiteral("&Print Stock Card...")}));
    // With the button forced enabled while busy, a click still must not show the menu, so the
    // guard lies in the click handling and not only in the button's enabled state.
    Window->SetBusy(true);
    Window->findChild<QPushButton*>(QStringLiteral("cmdMenu"))
        ->setEnabled(true); // even if it were pressable
    Controls().cmdMenu->click();
    EXPECT_FALSE(Controls().mnuMenu->isVisible());
    Window->SetBusy(false);
    // Once the window is not busy, the same click shows the menu, which is closed again so it does
    // not stay open.
    Controls().cmdMenu->click();
    EXPECT_TRUE(Controls().mnuMenu->isVisible());
    Controls().mnuMenu->close();
}

TEST_F(MenuButton, EachCommandHoldsTheBusyStateWhileItsDialogIsUp) {
    MakeCompany();
    Open();
    // The filter and stock card commands are listed both first and last, so they are checked
    // before and after the other dialogs have opened and closed.
    struct Command {
        QAction* Action;
        const char* Dialog;
    } commands[] = {
        // The product's commands first, while one is loaded.
        {MenuAction("mnuFilter"), "frmFilter"},  {MenuAction("mnuStockCard"), "frmPrint"},
        {Controls().mnuOptions, "frmOptions"},   {Controls().mnuAbout, "frmAbout"},
        {Controls().mnuHelp, "frmHelp"},         {Controls().mnuPath, "frmPath"},
        {Controls().mnuUser, "frmLogin"},        {MenuAction("mnuFilter"), "frmFilter"},
        {MenuAction("mnuStockCard"), "frmPrint"}};
    for (const auto& command : commands) {
        bool busyWhileUp = false;
        bool editWhileUp = true;
        // The answer records the state while the dialog is up; busyWhileUp starts false and
        // editWhileUp starts true, so a dialog that is never shown fails both checks.
        Seam.AnswerNextDialog([&](QDialog&) {
            busyWhileUp = State.Busy;
            editWhileUp = Controls().cmdExit->isEnabled();
            return static_cast<int>(QDialog::Rejected);
        });
        command.Action->trigger();
        EXPECT_EQ(Seam.DialogsShown().back(), QString::fromLatin1(command.Dialog));
        EXPECT_TRUE(busyWhileUp) << command.Dialog;
        EXPECT_FALSE(editWhileUp) << command.Dialog;
        // After the rejected dialog closes, the busy state must be cleared again.
        EXPECT_FALSE(State.Busy) << command.Dialog;
    }
}

TEST_F(MenuButton, OptionsTakeEffectOnTheEditButtonAtOnce) {
    MakeCompany();
    Open();
    // The edit button starts disabled even with transactions listed; allowing box 4 through the
    // options dialog enables it without reopening the company.
    ASSERT_GT(Controls().lviTran->RowCount(), 0);
    EXPECT_FALSE(Controls().cmdEdit->isEnabled());
    Seam.AnswerNextDialog(AllowFields({4}));
    Controls().mnuOptions->trigger();
    EXPECT_TRUE(State.AllowUpdate.Allows(MKesLib::BoxOfNumber(4)));
    EXPECT_TRUE(Controls().cmdEdit->isEnabled());
}

} // namespace
