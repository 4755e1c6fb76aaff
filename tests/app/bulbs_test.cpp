/*
 * Tests of the main window's two update bulbs, where the red one stands for a check still running
 * and the yellow one for a newer version already known. Each test sets up a company, the shared
 * State and the settings Store before Open, then either calls GetRssExit directly, as a finished
 * check would with its found-or-not flag, or clicks the yellow bulb so the news window runs its
 * own check. Outcomes are read from the bulbs' visibility, their tooltips and the dialogs and
 * messages Seam records instead of showing them.
 */
#include "dialogs/frm_get_rss.h"
#include "dialogs/frm_global.h"
#include "shared/files.h"
#include "support/main_window_fixture.h"

#include "support/screen_capture.h"
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QNetworkProxy>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolTip>

using TestSupport::MainWindowFixture;

namespace {

class Bulbs : public MainWindowFixture {
protected:
    // A local news feed announcing a version of the program.
    void FeedAnnouncing(const std::string& version) {
        // The feed is written to a local file and set as the check's location, so no test depends
        // on the network; the tests expect "Tallyrow 99.0.0 released" to yield the version
        // "99.0.0".
        const std::string feed = Root.File("news.xml");
        ASSERT_TRUE(MKesLib::WriteTextFile(
                        feed, "<?xml version=\"1.0\"?><rss "
                              "version=\"2.0\"><channel><title>News</title><item><title>Tallyrow " +
                                  version + " released</title></item></channel></rss>")
                        .Ok());
        Store.SetValue(Dialogs::FrmGetRss::kLocationSetting, feed);
    }
    bool RedShown() { return Controls().picBulbR->isVisible(); }
    bool YellowShown() { return Controls().picBulbY->isVisible(); }
};

// Showing the red bulb by hand stands in for a check in progress, which a report of no update must
// put out without lighting the yellow bulb or opening anything.
TEST_F(Bulbs, ACheckThatFindsNoUpdateOnlyHidesTheRedBulb) {
    MakeCompany();
    Open();
    Controls().picBulbR->show();
    Window->GetRssExit(false);
    EXPECT_FALSE(RedShown());
    EXPECT_FALSE(YellowShown());
    EXPECT_TRUE(Seam.DialogsShown().empty());
}

// Busy is set before the report, so the yellow bulb lights but no dialog may interrupt the work in
// hand.
TEST_F(Bulbs, AnUpdateReportedWhileBusyShowsTheYellowBulbButNoAboutBox) {
    MakeCompany();
    Open();
    State.NewVersion = "9.9.9";
    Window->SetBusy(true);
    Window->GetRssExit(true);
    EXPECT_FALSE(RedShown());
    EXPECT_TRUE(YellowShown());
    EXPECT_EQ(
        Controls().picBulbY->toolTip(),
        QStringLiteral("A program update to 9.9.9 is available - Click the Bulb for details"));
    EXPECT_TRUE(Seam.DialogsShown().empty());
}

// NewVersion is set before Open, so the window lights the yellow bulb as it opens; a click on it
// while busy must leave it lit and open nothing.
TEST_F(Bulbs, TheYellowBulbIsIgnoredWhileBusy) {
    MakeCompany();
    State.NewVersion = "9.9.9";
    Open();
    ASSERT_TRUE(YellowShown());
    Window->SetBusy(true);
    QTest::mouseClick(Controls().picBulbY, Qt::LeftButton);
    EXPECT_TRUE(YellowShown());
    EXPECT_TRUE(Seam.DialogsShown().empty());
}

TEST_F(Bulbs, TheStartUpCheckRunsFromTheFeedAndReportsBack) {
    MakeCompany();
    FeedAnnouncing("99.0.0");
    State.RssCheckDue = true;
    Open();
    // The start-up check runs through the event loop after Open returns; 50 ms lets it read the
    // local file and report back.
    QTest::qWait(50);
    EXPECT_FALSE(RedShown());
    EXPECT_TRUE(YellowShown());
    EXPECT_EQ(State.NewVersion, "99.0.0");
    EXPECT_EQ(Store.Value(Dialogs::FrmGetRss::kNewVersionSetting), "99.0.0");
    EXPECT_TRUE(Store.Value(Dialogs::FrmGetRss::kLastCheckSetting).has_value());
}

TEST_F(Bulbs, AFeedThatCannotBeReadOrAnnouncesNothingNewerShowsNoUpdate) {
    // An empty version stands for a feed file that does not exist; "0.0.1" is a feed older than
    // the running program. Each pass uses its own folder and drops its window, so the next Open
    // starts afresh.
    for (const char* version : {"", "0.0.1"}) {
        TestSupport::TempDir folder;
        DataPath = folder.Path() + "/Accdata";
        MakeCompany();
        if (*version)
            FeedAnnouncing(version);
        else
            Store.SetValue(Dialogs::FrmGetRss::kLocationSetting, Root.File("missing.xml"));
        State.RssCheckDue = true;
        Open();
        QTest::qWait(50);
        EXPECT_FALSE(RedShown()) << version;
        EXPECT_FALSE(YellowShown()) << version;
        Window->close();
        Window.reset();
    }
}

// NoInternet "1" is the switch that turns checking off; it must hide a version stored earlier, and
// block even a report that an update was found.
TEST_F(Bulbs, WithRssCheckingSwitchedOffNoYellowBulbIsEverShown) {
    MakeCompany();
    Store.SetValue("NoInternet", "1");
    State.NewVersion = "9.9.9"; // stored by a check before the switch was ticked
    Open();
    EXPECT_FALSE(YellowShown());
    // Nor from a check the user asked for.
    Controls().picBulbR->show();
    Window->GetRssExit(true);
    EXPECT_FALSE(RedShown());
    EXPECT_FALSE(YellowShown());

    // Ticking the switch while the bulb is lit takes it away at once.
    Store.SetValue("NoInternet", "0");
    // With the switch off again the same report lights the bulb, so the dialog below starts from a
    // lit bulb.
    Window->GetRssExit(true);
    ASSERT_TRUE(YellowShown());
    Seam.AnswerNextDialog([](QDialog& shown) {
        auto& global = dynamic_cast<Dialogs::FrmGlobal&>(shown);
        global.chkBox[1]->setChecked(true);
        global.cmdOk->click();
        return global.result();
    });
    // The options menu is triggered with Shift held, which the test expects to open frmGlobal; the
    // ASSERT checks that the key press reached the application's modifier state before the menu is
    // used.
    QTest::keyPress(Window.get(), Qt::Key_Shift, Qt::ShiftModifier);
    ASSERT_TRUE(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    Controls().mnuOptions->trigger();
    QTest::keyRelease(Window.get(), Qt::Key_Shift);
    ASSERT_EQ(Seam.DialogsShown().back(), QStringLiteral("frmGlobal"));
    EXPECT_EQ(Store.Value("NoInternet"), "1");
    EXPECT_FALSE(YellowShown());
}

// The location names a missing file, so the check the news window starts fails at once; the answer
// records whether the bulbs had switched over (red on or yellow off) while the window was up.
TEST_F(Bulbs, ClickingTheYellowBulbOpensTheNewsWindowAndTheRedBulbStaysUntilItReports) {
    MakeCompany();
    State.NewVersion = "1.0.1";
    State.OpenAboutDefault = false;
    Store.SetValue(Dialogs::FrmGetRss::kLocationSetting, Root.File("missing.xml"));
    Open();
    bool redWhileOpen = false;
    Seam.AnswerNextDialog([&](QDialog&) {
        redWhileOpen = RedShown() || !YellowShown();
        return static_cast<int>(QDialog::Accepted);
    });
    QTest::mouseClick(Controls().picBulbY, Qt::LeftButton);
    ASSERT_EQ(Seam.DialogsShown().size(), 1u);
    EXPECT_EQ(Seam.DialogsShown()[0], QStringLiteral("frmGetRss"));
    EXPECT_TRUE(redWhileOpen);
    EXPECT_FALSE(RedShown()) << "the unreadable feed reported no update";
    EXPECT_FALSE(State.Busy);
}

// A server that accepts the connection and never replies keeps the news window's check running
// until the window is closed.
TEST_F(Bulbs, ClosingTheNewsWindowBeforeTheFeedAnswersEndsTheCheckAsFailed) {
    // A feed address that takes the connection and never answers.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // The accepted sockets are kept here so the connections stay open instead of being dropped.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (silent.hasPendingConnections())
            held.emplace_back(silent.nextPendingConnection());
    });
    MakeCompany();
    State.NewVersion = "1.0.1";
    State.OpenAboutDefault = false;
    Store.SetValue(Dialogs::FrmGetRss::kLocationSetting,
                   "http://127.0.0.1:" + std::to_string(silent.serverPort()) + "/news.xml");
    Open();
    bool askedBeforeClose = false;
    Seam.AnswerNextDialog([&](QDialog& shown) {
        auto& news = dynamic_cast<Dialogs::FrmGetRss&>(shown);
        // Waits up to 100 × 10 ms, one second, for the news window's request to reach the silent
        // server.
        for (int i = 0; i < 100 && held.empty(); ++i)
            QTest::qWait(10);
        askedBeforeClose = !held.empty() && news.CheckRunning() && RedShown();
        news.cmdClose->click();
        return news.result();
    });
    QTest::mouseClick(Controls().picBulbY, Qt::LeftButton);
    EXPECT_TRUE(askedBeforeClose);
    EXPECT_FALSE(RedShown());
    EXPECT_FALSE(YellowShown());
    EXPECT_FALSE(State.Busy);
    EXPECT_TRUE(Seam.Messages().empty());
    // The closed window's check leaves no result behind and the program
    // carries on: nothing arrives later.
    QTest::qWait(50);
    EXPECT_FALSE(RedShown());
    EXPECT_EQ(Store.Value(Dialogs::FrmGetRss::kLastCheckSetting), std::nullopt);
}

} // namespace

namespace {

class Screenshots : public MainWindowFixture {};

// The tooltip is shown for 60000 ms so it is still up when the window is captured together with
// the popped-up menu.
TEST_F(Screenshots, TheMenuPopsUpBesideTheYellowBulbAndItsTooltip) {
    MakeCompany();
    State.NewVersion = "1.2.0";
    auto& window = Open();
    window.move(40, 40);
    QApplication::processEvents();
    Controls().mnuMenu->popup(
        Controls().cmdMenu->mapToGlobal(QPoint(0, Controls().cmdMenu->height())));
    QTest::qWait(50);
    QToolTip::showText(Controls().picBulbY->mapToGlobal(QPoint(8, 24)),
                       Controls().picBulbY->toolTip(), Controls().picBulbY, QRect(), 60000);
    QApplication::processEvents();
    EXPECT_TRUE(Controls().mnuMenu->isVisible());
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(
        QToolTip::text(),
        QStringLiteral("A program update to 1.2.0 is available - Click the Bulb for details"));
    const QImage image = TestSupport::CaptureWithPopups(window);
    EXPECT_FALSE(image.isNull());
    TestSupport::SaveScreenshot(image, QStringLiteral("main-menu-and-bulb.png"));
    Controls().mnuMenu->close();
    QToolTip::hideText();
}

} // namespace
