#include "dialogs/frm_get_rss.h"
#include "shared/files.h"
#include "support/main_window_fixture.h"

#include <QLabel>
#include <QTest>
#include <QToolTip>
#include "support/screen_capture.h"
#include <QMenu>
#include <QPushButton>

using TestSupport::MainWindowFixture;

namespace {

class Bulbs : public MainWindowFixture {
protected:
    // A local news feed announcing a version of the program.
    void FeedAnnouncing(const std::string& version) {
        const std::string feed = Root.File("news.xml");
        ASSERT_TRUE(MKesLib::WriteTextFile(
            feed, "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>News</title><item><title>Tallyrow " +
                      version + " released</title></item></channel></rss>"));
        Store.SetValue(Dialogs::FrmGetRss::kLocationSetting, feed);
    }
    bool RedShown() { return Controls().picBulbR->isVisible(); }
    bool YellowShown() { return Controls().picBulbY->isVisible(); }
};

TEST_F(Bulbs, ACheckThatFindsNoUpdateOnlyHidesTheRedBulb) {
    MakeCompany();
    Open();
    Controls().picBulbR->show();
    Window->GetRssExit(false);
    EXPECT_FALSE(RedShown());
    EXPECT_FALSE(YellowShown());
    EXPECT_TRUE(Seam.DialogsShown().empty());
}

TEST_F(Bulbs, AnUpdateReportedWhileBusyShowsTheYellowBulbButNoAboutBox) {
    MakeCompany();
    Open();
    State.NewVersion = "9.9.9";
    Window->SetBusy(true);
    Window->GetRssExit(true);
    EXPECT_FALSE(RedShown());
    EXPECT_TRUE(YellowShown());
    EXPECT_EQ(Controls().picBulbY->toolTip(),
              QStringLiteral("A program update to 9.9.9 is available - Click the Bulb for details"));
    EXPECT_TRUE(Seam.DialogsShown().empty());
}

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
    QTest::qWait(50);
    EXPECT_FALSE(RedShown());
    EXPECT_TRUE(YellowShown());
    EXPECT_EQ(State.NewVersion, "99.0.0");
    EXPECT_EQ(Store.Value(Dialogs::FrmGetRss::kNewVersionSetting), "99.0.0");
    EXPECT_TRUE(Store.Value(Dialogs::FrmGetRss::kLastCheckSetting).has_value());
}

TEST_F(Bulbs, AFeedThatCannotBeReadOrAnnouncesNothingNewerShowsNoUpdate) {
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

} // namespace

namespace {

class Screenshots : public MainWindowFixture {};

TEST_F(Screenshots, TheMenuPopsUpBesideTheYellowBulbAndItsTooltip) {
    MakeCompany();
    State.NewVersion = "1.2.0";
    auto& window = Open();
    window.move(40, 40);
    QApplication::processEvents();
    Controls().mnuMenu->popup(Controls().cmdMenu->mapToGlobal(QPoint(0, Controls().cmdMenu->height())));
    QTest::qWait(50);
    QToolTip::showText(Controls().picBulbY->mapToGlobal(QPoint(8, 24)), Controls().picBulbY->toolTip(),
                       Controls().picBulbY, QRect(), 60000);
    QApplication::processEvents();
    EXPECT_TRUE(Controls().mnuMenu->isVisible());
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(),
              QStringLiteral("A program update to 1.2.0 is available - Click the Bulb for details"));
    const QImage image = TestSupport::CaptureWithPopups(window);
    EXPECT_FALSE(image.isNull());
    TestSupport::SaveScreenshot(image, QStringLiteral("main-menu-and-bulb.png"));
    Controls().mnuMenu->close();
    QToolTip::hideText();
}

} // namespace
