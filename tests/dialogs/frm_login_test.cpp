/*
 * Checks the login dialog: it shows the company named in the data folder's setup file and the
 * current user code, and keeps a fixed tab order. On OK it hands the user code and password back
 * to the app state and login credentials. It stores the user code in settings and the password
 * only in the credential store. Cancel and closing leave all of these untouched.
 */
#include "dialogs/frm_login.h"
#include "shared/files.h"
#include "shared/setup_file.h"
#include "support/focus_chain.h"
#include "support/test_environment.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class LoginDialog : public ::testing::Test {
protected:
    TestSupport::TempDir Company;
    MKesLib::AppState State;
    MKesLib::MemorySettings Store;
    MKesLib::MemoryCredentialStore Credentials;
    MKesLib::ProgramSettings Settings{Store, Credentials};
    Sage::LoginCredentials Login;

    void SetUp() override {
        // The setup file makes the temporary folder a company, so the dialog can read its name
        // from it.
        ASSERT_TRUE(MKesLib::WriteTextFile(Company.File(MKesLib::kSetupFileName),
                                           MKesLib::SetupText("Acme Trading Ltd", "27.0"))
                        .Ok());
        State.DataPath = Company.Path();
        // Prefilled so the tests can tell whether cancelling left it alone.
        State.UserCode = "Manager";
    }
};

TEST_F(LoginDialog, ShowsTheCompanyAndHandsBackWhatWasEntered) {
    Dialogs::FrmLogin dialog(State, Login, Settings);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Login"));
    EXPECT_EQ(dialog.lblCompany->text(), QStringLiteral("Acme Trading Ltd"));
    EXPECT_EQ(dialog.txtUsercode->text(), QStringLiteral("Manager"));
    EXPECT_EQ(dialog.txtPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.cmdOK->toolTip(),
              QStringLiteral("Press this button to Log On to the program."));
    EXPECT_EQ(dialog.cmdCancel->toolTip(),
              QStringLiteral("Press this button to exit without logging on."));
    EXPECT_TRUE(dialog.cmdOK->isDefault());
    // Tab order: password, OK, Cancel, user name.
    const std::vector<QWidget*> order = {dialog.txtPassword, dialog.cmdOK, dialog.cmdCancel,
                                         dialog.txtUsercode};
    // The order in which focus moves through these four widgets must match the list.
    EXPECT_EQ(TestSupport::FocusChainAmong(order), order);

    dialog.txtUsercode->setText(QStringLiteral("clerk"));
    QTest::keyClicks(dialog.txtPassword, QStringLiteral("pa55"));
    QTest::mouseClick(dialog.cmdOK, Qt::LeftButton);
    EXPECT_FALSE(State.LoginCancelled);
    EXPECT_EQ(State.UserCode, "clerk");
    EXPECT_EQ(Login.Password, "pa55");
    EXPECT_EQ(Store.Value("UserCode"), "clerk");
    EXPECT_EQ(Credentials.ReadSecret(MKesLib::kPasswordKey), "pa55");
    // Scans every stored setting to prove the password went only to the credential store.
    for (const auto& [key, value] : Store.All())
        EXPECT_NE(value, "pa55") << key << " holds the password in the clear";
}

TEST_F(LoginDialog, CancelOrCloseGivesUpAndKeepsTheOldCredentials) {
    Login.Password = "old";
    // Covers the Cancel button and reject(), which closing a dialog calls.
    for (bool viaButton : {true, false}) {
        Dialogs::FrmLogin dialog(State, Login, Settings);
        dialog.txtUsercode->setText(QStringLiteral("someone"));
        if (viaButton)
            QTest::mouseClick(dialog.cmdCancel, Qt::LeftButton);
        else
            dialog.reject();
        EXPECT_TRUE(State.LoginCancelled);
        EXPECT_EQ(State.UserCode, "Manager");
        EXPECT_EQ(Login.Password, "old");
        // The typed user code never reaches settings.
        EXPECT_FALSE(Store.Value("UserCode").has_value());
    }
}

TEST_F(LoginDialog, WithoutACompanyItSaysCompanyName) {
    // A path with no setup file leaves the label at its default text.
    State.DataPath = Company.File("nothing-here");
    Dialogs::FrmLogin dialog(State, Login, Settings);
    EXPECT_EQ(dialog.lblCompany->text(), QStringLiteral("Company Name"));
}

} // namespace
