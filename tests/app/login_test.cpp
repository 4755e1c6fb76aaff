/*
 * Exercises the login step of opening the main window and the User Name menu command, with a
 * dialog seam scripting the login dialog's answers in order. The stored user code is tried first;
 * when it fails, the dialog is shown. Each later failure brings a critical message and another
 * dialog, and a dialog left without a scripted answer counts as cancelled. Further tests cover a
 * corrupted store file, a user name held by another process, the upper-case user panel and
 * cancelling at start-up or from the menu.
 */
#include "dialogs/frm_login.h"
#include "support/main_window_fixture.h"
#include "ui/report_list.h"

#include <QAction>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <filesystem>
#include <fstream>

using TestSupport::MainWindowFixture;

namespace {

// Fills the login dialog and presses OK.
std::function<int(QDialog&)> EnterLogin(const QString& user, const QString& password) {
    // The strings are captured by copy because the function runs later, when the dialog is shown;
    // it returns the dialog's result after OK, so the seam sees whether the dialog accepted.
    return [user, password](QDialog& shown) {
        auto& login = dynamic_cast<Dialogs::FrmLogin&>(shown);
        login.txtUsercode->setText(user);
        login.txtPassword->setText(password);
        login.cmdOK->click();
        return login.result();
    };
}

class SageLoginThroughTheWindow : public MainWindowFixture {};

TEST_F(SageLoginThroughTheWindow, StoredCredentialsThatFailShowTheDialogWithNoMessageFirst) {
    MakeCompany();
    Store.SetValue("UserCode", "NOBODY");
    // NOBODY fails on the silent attempt, so the first dialog appears with no message before it;
    // manager with an empty password then succeeds.
    Seam.AnswerNextDialog(EnterLogin(QStringLiteral("manager"), QString()));
    Open();
    EXPECT_TRUE(Seam.Messages().empty());
    ASSERT_FALSE(Seam.DialogsShown().empty());
    EXPECT_EQ(Seam.DialogsShown()[0], QStringLiteral("frmLogin"));
    EXPECT_TRUE(State.Connected);
    // The panel shows the user code in capitals, MANAGER for manager.
    EXPECT_EQ(UserPanel(), QStringLiteral("MANAGER"));
}

TEST_F(SageLoginThroughTheWindow, ThePanelShowsTheUserInCapitalsOfAnyAlphabet) {
    auto options = SmallCompany();
    // The name is given as UTF-8 bytes with a non-ASCII letter and is stored both as the company
    // user and as the remembered code, so the silent login succeeds without a dialog.
    options.UserName = "jos\xc3\xa9";
    MakeCompany(options);
    Store.SetValue("UserCode", "jos\xc3\xa9");
    Open();
    EXPECT_TRUE(Seam.DialogsShown().empty());
    ASSERT_TRUE(State.Connected);
    EXPECT_EQ(UserPanel(), QString::fromUtf8("JOS\xc3\x89"));
    EXPECT_EQ(State.UserCode, "jos\xc3\xa9") << "only the panel is in capitals";
}

TEST_F(SageLoginThroughTheWindow, EveryFailedAttemptFromTheDialogIsShownAndAsksAgain) {
    MakeCompany();
    Store.SetValue("UserCode", "NOBODY");
    // A wrong password and an unknown user each fail with a message, then Manager in mixed case
    // succeeds, so two messages are expected.
    Seam.AnswerNextDialog(EnterLogin(QStringLiteral("manager"), QStringLiteral("wrong")));
    Seam.AnswerNextDialog(EnterLogin(QStringLiteral("ghost"), QString()));
    Seam.AnswerNextDialog(EnterLogin(QStringLiteral("Manager"), QString()));
    Open();
    ASSERT_EQ(Seam.Messages().size(), 2u);
    for (const auto& message : Seam.Messages()) {
        EXPECT_EQ(message.Title, QStringLiteral("Sage Login Failed"));
        EXPECT_EQ(message.Icon, QMessageBox::Critical);
        EXPECT_FALSE(message.Text.isEmpty());
        // The in-use explanation belongs to the name-in-use case and must not be added to ordinary
        // failures.
        EXPECT_FALSE(message.Text.contains(QStringLiteral("must not be in use")));
    }
    EXPECT_TRUE(State.Connected);
    // The stored user code is the one typed in the successful attempt, in the case typed, not the
    // upper-case panel text.
    EXPECT_EQ(Store.Value("UserCode"), "Manager");
}

TEST_F(SageLoginThroughTheWindow, CancellingAtStartUpLeavesTheProgramOpenAndDisconnected) {
    MakeCompany();
    Store.SetValue("UserCode", "NOBODY");
    // No answer is scripted, so the login dialog is cancelled; the window stays visible but the
    // product list stays empty.
    Open();
    EXPECT_FALSE(State.Connected);
    EXPECT_EQ(UserPanel(), QString());
    EXPECT_TRUE(Window->isVisible());
    EXPECT_EQ(Controls().lviMain->RowCount(), 0);
}

// A store that fails is no wrong password: it is shown at once, also on the
// silent attempt, and no dialog asks for a password that cannot mend it.
// (Loading the products tries to connect once more, and shows it again.)
TEST_F(SageLoginThroughTheWindow, ADamagedStoreIsShownAtOnceWithoutAskingForAPassword) {
    MakeCompany();
    {
        // Truncating the store file and writing plain text into it makes it unreadable as a
        // database.
        std::ofstream junk(DataPath + "/stock.db", std::ios::binary | std::ios::trunc);
        junk << "this is not a database at all, just some bytes";
    }
    Open();
    ASSERT_GE(Seam.Messages().size(), 1u);
    for (const auto& message : Seam.Messages()) {
        EXPECT_EQ(message.Title, QStringLiteral("Sage Login Failed"));
        EXPECT_TRUE(message.Text.contains(QStringLiteral("is damaged or is not a company store")))
            << message.Text.toStdString();
    }
    EXPECT_TRUE(Seam.DialogsShown().empty());
    EXPECT_FALSE(State.Connected);
}

TEST_F(SageLoginThroughTheWindow, AUserNameInUseByAnotherProgramGetsTheExplanation) {
    MakeCompany();
    // A separate process opens the company as MANAGER; its first output is taken as the sign that
    // it holds the name.
    QProcess other;
    other.start(QStringLiteral(TALLYROW_COMPANY_TOOL),
                {QStringLiteral("open"), QString::fromStdString(DataPath), QStringLiteral("--user"),
                 QStringLiteral("MANAGER")});
    ASSERT_TRUE(other.waitForStarted(10000));
    ASSERT_TRUE(other.waitForReadyRead(30000)) << other.readAllStandardError().toStdString();

    Seam.AnswerNextDialog(EnterLogin(QStringLiteral("manager"), QString()));
    Open();
    ASSERT_EQ(Seam.Messages().size(), 1u);
    const QString text = Seam.Messages()[0].Text;
    // The message carries the code (23) and ends with the fixed explanation, with its lines
    // separated by CR LF.
    EXPECT_TRUE(text.contains(QStringLiteral("(23)")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n\r\nThe Sage User Name that you use for this\r\n"
                                             "add-on must not be in use anywhere else\r\n"
                                             "and that includes the copy of Sage that\r\n"
                                             "is running on this computer.")));
    EXPECT_FALSE(State.Connected);

    // Once the other process has stopped, a direct login through the session succeeds, which ties
    // the failure to the shared name.
    other.terminate();
    ASSERT_TRUE(other.waitForFinished(10000));
    EXPECT_TRUE(Window->Session().SageLogin())
        << "the login is free once the other program has stopped";
}

class UserNameCommand : public MainWindowFixture {};

TEST_F(UserNameCommand, CancelledAtOnceChangesNothing) {
    MakeCompany();
    Open();
    // Counts are reset after opening so that only calls made by the command are counted; with no
    // scripted answer the dialog is cancelled and no logout happens.
    Component->ResetCounts();
    Controls().mnuUser->trigger();
    EXPECT_TRUE(State.Connected);
    EXPECT_EQ(UserPanel(), QStringLiteral("MANAGER"));
    EXPECT_EQ(Component->Calls("Logout"), 0);
    EXPECT_FALSE(State.Busy);
}

TEST_F(UserNameCommand, OneFailedAttemptThenCancelLeavesTheProgramDisconnected) {
    MakeCompany();
    Open();
    const QString status = StatusText();
    // An unknown user fails with a message, and the next dialog has no answer and is cancelled.
    // This leaves the program disconnected with an empty panel and the status text unchanged.
    Seam.AnswerNextDialog(EnterLogin(QStringLiteral("ghost"), QString()));
    Controls().mnuUser->trigger();
    EXPECT_FALSE(State.Connected);
    EXPECT_EQ(UserPanel(), QString());
    EXPECT_EQ(StatusText(), status);
    ASSERT_EQ(Seam.Messages().size(), 1u);
    EXPECT_EQ(Seam.Messages()[0].Title, QStringLiteral("Sage Login Failed"));
    EXPECT_FALSE(State.Busy);
}

} // namespace
