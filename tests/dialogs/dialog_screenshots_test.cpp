/*
 * Opens each dialog with fixed state and settings and saves a PNG of it into the folder named by
 * TALLYROW_SCREENSHOT_DIR; the test is skipped when that variable is empty or unset. The windows
 * share one AppState, one in-memory settings store and one ScriptedSeam. So what is set before a
 * dialog is built shapes what that dialog shows: the user code before the login dialog, the quick
 * access list before the path dialog, and the news location before the news dialog.
 */
#include "dialogs/company_choice.h"
#include "dialogs/frm_about.h"
#include "dialogs/frm_get_rss.h"
#include "dialogs/frm_global.h"
#include "dialogs/frm_help.h"
#include "dialogs/frm_login.h"
#include "dialogs/frm_options.h"
#include "dialogs/frm_path.h"
#include "dialogs/frm_please_wait.h"
#include "shared/company_options.h"
#include "support/scripted_seam.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Pictures of this room's windows for people to look at, saved only when
// TALLYROW_SCREENSHOT_DIR names a folder.
TEST(DialogScreenshots, SavesEachWindowWhenAskedTo) {
    const QString folder = qEnvironmentVariable("TALLYROW_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "TALLYROW_SCREENSHOT_DIR is not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    // Help, licence and news files are read from the resource folder fixed at build time.
    const QString resources = QStringLiteral(TALLYROW_RESOURCES_DIR);
    // Shows the window, waits until it is exposed and then another 50 ms for painting, and grabs
    // its pixels into name.png in the chosen folder; the ASSERT inside ends only the lambda.
    auto save = [&](QWidget& window, const char* name) {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);
        EXPECT_TRUE(
            window.grab().save(QDir(folder).filePath(QString::fromLatin1(name) + ".png"), "PNG"))
            << name;
    };

    MKesLib::AppState state;
    state.DataPath = "/srv/Acme/Accdata";
    state.AllowUpdate = MKesLib::PermissionsOfLetters("YNYNNNYNY");
    MKesLib::MemorySettings store;
    store.SetValue("UseAppObj", "1");
    MKesLib::MemoryCredentialStore credentials;
    MKesLib::ProgramSettings settings(store, credentials);
    TestSupport::ScriptedSeam seam;

    Dialogs::FrmOptions options(state, settings);
    save(options, "frmOptions");
    Dialogs::FrmGlobal global(settings, seam);
    save(global, "frmGlobal");
    Dialogs::FrmHelp help(seam, nullptr, Dialogs::HelpDocument::Help, resources);
    save(help, "frmHelp");
    Dialogs::FrmHelp agreement(seam, nullptr, Dialogs::HelpDocument::Eula, resources);
    agreement.AskForAgreement();
    save(agreement, "frmHelp-first-use");
    Dialogs::FrmAbout about(state, settings, seam, nullptr);
    save(about, "frmAbout");
    Dialogs::FrmPleaseWait wait;
    wait.Begin(0);
    save(wait, "frmPleaseWait");

    state.UserCode = "Manager";
    Sage::LoginCredentials password;
    Dialogs::FrmLogin login(state, password, settings);
    save(login, "frmLogin");
    Dialogs::SaveQuickAccessList(store, {{"/srv/Acme/Accdata", "Acme Trading Ltd"},
                                         {"/srv/Demodata/Accdata", "Tallyrow Demo Trading Ltd"}});
    Dialogs::FrmPath path(state, settings, seam);
    save(path, "frmPath");

    store.SetValue(Dialogs::FrmGetRss::kLocationSetting,
                   (resources + QStringLiteral("/News.xml")).toStdString());
    Dialogs::FrmGetRss news(state, settings, QStringLiteral("1.0.0"), nullptr);
    news.StartCheck();
    save(news, "frmGetRss");
}

} // namespace
