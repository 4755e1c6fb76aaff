/*
 * Tests of the main window's start-up, busy state, layout and closing, each built on a fresh
 * company made by the fixture and opened with Open. Start-up tests change the company's options,
 * the stored user code or the credential store before opening, then read State, the user panel and
 * the controls. Busy-state tests drive SetBusy and loads directly and check which buttons are
 * enabled, while layout tests compare widget geometry, field tags and focus order with the design
 * in twips. The close tests show that Escape, the Exit button and closing while busy all end in
 * logging out.
 */
#include "app/main_layout.h"
#include "shared/company_options.h"
#include "support/focus_chain.h"
#include "support/main_window_fixture.h"
#include "ui/look.h"
#include "ui/report_list.h"
#include "ui/twips.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <vector>

using TestSupport::MainWindowFixture;

namespace {

class MainWindowStartUp : public MainWindowFixture {};

TEST_F(MainWindowStartUp, StoredCredentialsThatWorkConnectWithoutAnyDialog) {
    MakeCompany();
    auto& window = Open();
    EXPECT_TRUE(State.Connected);
    EXPECT_TRUE(State.MainLoaded);
    EXPECT_FALSE(State.Busy);
    EXPECT_EQ(UserPanel(), QStringLiteral("MANAGER"));
    EXPECT_EQ(window.windowTitle(), App::FrmMain::Caption());
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Tallyrow v")));
    EXPECT_EQ(Controls().lblCompany->text(), QStringLiteral("Tallyrow Demo Trading Ltd"));
    EXPECT_EQ(Controls().lblCompany->toolTip(), QString::fromStdString(DataPath));
    EXPECT_TRUE(Seam.DialogsShown().empty());
    EXPECT_TRUE(Seam.Messages().empty());
    // A start-up that works from stored credentials calls the component's Login exactly once.
    EXPECT_EQ(Component->Calls("Login"), 1);
    // Buttons come back once the start-up's busy state ends.
    EXPECT_TRUE(Controls().cmdMenu->isEnabled());
    EXPECT_TRUE(Controls().cmdExit->isEnabled());
    EXPECT_TRUE(Controls().cmdRefresh->isEnabled());
}

TEST_F(MainWindowStartUp, AFailedLoginLeavesTheProgramOpenAndDisconnected) {
    MakeCompany();
    // A user code the company lacks makes the login fail; the window must stay usable so the user
    // can still leave it.
    Store.SetValue("UserCode", "NOBODY");
    Open();
    EXPECT_FALSE(State.Connected);
    EXPECT_EQ(UserPanel(), QString());
    EXPECT_TRUE(Window->isVisible());
    EXPECT_TRUE(Controls().cmdExit->isEnabled());
}

TEST_F(MainWindowStartUp, ReadsTheStoredUserNameAndThePasswordFromTheCredentialStore) {
    Sage::CompanyOptions options = SmallCompany();
    options.UserName = "CLERK";
    options.Password = "s3cret";
    MakeCompany(options);
    // The company's user is "CLERK" but the stored code is "clerk", and the test expects the login
    // to succeed and the panel to show "CLERK".
    Store.SetValue("UserCode", "clerk");
    Credentials.WriteSecret(MKesLib::kPasswordKey, "s3cret");
    Open();
    EXPECT_TRUE(State.Connected);
    EXPECT_EQ(UserPanel(), QStringLiteral("CLERK"));
    // The password never reaches the settings file.
    for (const auto& [key, value] : Store.All())
        EXPECT_EQ(value.find("s3cret"), std::string::npos) << key;
}

TEST_F(MainWindowStartUp, TheReferenceBoxFollowsTheCompanysDataVersion) {
    // Data version to reference-box length: "11.0" gives 8, while "12" and "27.0" both give 30.
    const std::pair<const char*, int> cases[] = {{"11.0", 8}, {"12", 30}, {"27.0", 30}};
    for (const auto& [version, length] : cases) {
        TestSupport::TempDir folder;
        DataPath = folder.Path() + "/Accdata";
        Sage::CompanyOptions options = SmallCompany();
        options.Version = version;
        MakeCompany(options);
        Open();
        EXPECT_EQ(Controls().txtBox[3]->maxLength(), length) << version;
        Window->close();
        Window.reset();
    }
}

TEST_F(MainWindowStartUp, AKnownUpdateShowsTheYellowBulbWithItsTooltip) {
    MakeCompany();
    State.RssCheckDue = false;
    State.NewVersion = "3.1";
    Open();
    EXPECT_TRUE(Controls().picBulbY->isVisible());
    EXPECT_FALSE(Controls().picBulbR->isVisible());
    EXPECT_EQ(Controls().picBulbY->toolTip(),
              QStringLiteral("A program update to 3.1 is available - Click the Bulb for details"));
    // Both bulbs share one spot, so whichever is lit appears in the same place.
    EXPECT_EQ(Controls().picBulbR->pos(), Controls().picBulbY->pos());
}

class MainWindowBusyState : public MainWindowFixture {};

TEST_F(MainWindowBusyState, EachButtonFollowsItsOwnRule) {
    MakeCompany();
    Open();
    auto& c = Controls();
    // Permissions holds the letters for entries 1 to 9, Rows says whether the transaction list has
    // a row, and Edit and FindEnabled are the expected states. For example "NNYNNNNNN" with a row,
    // not busy and "B" typed expects both Edit and Find on.
    struct Case {
        const char* Permissions; // entries 1 to 9
        bool Rows;
        bool Busy;
        const char* Find;
        bool Edit;
        bool FindEnabled;
    } cases[] = {
        {"NNNNNNNNN", true, false, "", false, false},
        {"NNYNNNNNN", true, false, "B", true, true},
        {"NNNNNNNNY", true, false, "B", false, true},    // Last CP alone never allows Edit
        {"YYYYYYYYY", false, false, "  ", false, false}, // no rows; blanks only
        {"YYYYYYYYY", true, true, "B", false, false},    // busy
        {"yNNNNNNNN", true, false, " B ", false, true},  // the test is case-sensitive
        {"NNNNNNNyY", true, false, "", false, false},
    };
    for (const auto& k : cases) {
        State.AllowUpdate = MKesLib::PermissionsOfLetters(k.Permissions);
        // Each case clears the list and adds at most one row, so the row count is 0 or 1.
        c.lviTran->ClearRows();
        if (k.Rows)
            c.lviTran->Model()->AddRow(
                {{QStringLiteral("01/01/2026")}, QStringLiteral("1"), {}, {}});
        c.txtFind->setText(QString::fromLatin1(k.Find));
        Window->SetBusy(k.Busy);
        EXPECT_EQ(c.cmdEdit->isEnabled(), k.Edit)
            << k.Permissions << " rows " << k.Rows << " busy " << k.Busy;
        EXPECT_EQ(c.cmdFind->isEnabled(), k.FindEnabled)
            << '"' << k.Find << '"' << " busy " << k.Busy;
        // Menu, Exit and Refresh follow only the busy flag, whatever the permissions, rows or find
        // text.
        EXPECT_EQ(c.cmdMenu->isEnabled(), !k.Busy);
        EXPECT_EQ(c.cmdExit->isEnabled(), !k.Busy);
        EXPECT_EQ(c.cmdRefresh->isEnabled(), !k.Busy);
    }
}

// Counts the moments a button comes on while the window is busy: a button
// that looks live then would only ignore the click.
class LiveWhileBusy : public QObject {
public:
    // Counts each EnabledChange that leaves a watched button enabled while the shared state is
    // busy; it keeps a reference to that state, so it must not outlive it.
    LiveWhileBusy(const MKesLib::AppState& state, std::initializer_list<QWidget*> buttons)
        : m_state(state) {
        for (QWidget* button : buttons)
            button->installEventFilter(this);
    }
    int Count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange && static_cast<QWidget*>(watched)->isEnabled() &&
            m_state.Busy)
            ++Count;
        // The event is passed on, so watching never changes what the buttons do.
        return QObject::eventFilter(watched, event);
    }

private:
    const MKesLib::AppState& m_state;
};

TEST_F(MainWindowBusyState, MenuAndFindStayOffWhileALoadEndsEditMode) {
    MakeCompany();
    Open();
    auto& c = Controls();
    QTest::keyClicks(c.txtFind, QStringLiteral("P"));
    ASSERT_TRUE(c.cmdFind->isEnabled());
    LiveWhileBusy watch(State, {c.cmdMenu, c.cmdFind, c.cmdRefresh, c.cmdExit, c.cmdEdit});
    // A refresh loads the products and then the first product's transactions, and a second
    // transaction load follows; a count of 0 means no button came on in between.
    QTest::mouseClick(c.cmdRefresh, Qt::LeftButton); // products, then the first one's transactions
    Window->History().LoadTransactions();
    EXPECT_EQ(watch.Count, 0);
    EXPECT_TRUE(c.cmdMenu->isEnabled());
    EXPECT_TRUE(c.cmdFind->isEnabled());
}

class MainWindowLayout : public MainWindowFixture {};

TEST_F(MainWindowLayout, EveryControlStandsWhereTheDesignPutsIt) {
    MakeCompany();
    auto& window = Open();
    // The window is sized to the design so each expected rectangle can be taken straight from the
    // design's twips.
    window.resize(Ui::ToPixels(App::kDesignWidth), Ui::ToPixels(App::kDesignHeight));
    QApplication::processEvents();
    auto& c = Controls();
    EXPECT_EQ(c.picButtons->geometry(), Ui::TwipRect(6495, 90, 4215, 480));
    EXPECT_EQ(c.lviMain->geometry().topLeft(), Ui::TwipRect(120, 600, 0, 0).topLeft());
    EXPECT_EQ(c.lviMain->width(), Ui::ToPixels(5235));
    EXPECT_EQ(c.fraTran->geometry(), Ui::TwipRect(5475, 1320, 5235, 3495));
    EXPECT_EQ(c.fraFind->geometry(), Ui::TwipRect(5475, 600, 5235, 660));
    EXPECT_EQ(c.fraProd->geometry(), Ui::TwipRect(5475, 4920, 5235, 735));
    EXPECT_EQ(c.lviTran->geometry(), Ui::TwipRect(120, 5760, 10590, 1395));
    EXPECT_EQ(c.txtBox[4]->geometry(), Ui::TwipRect(1320, 1680, 3795, 285));
    EXPECT_EQ(c.ProgressBar->geometry(), Ui::TwipRect(60, 7350, 2205, 255));
    EXPECT_EQ(c.StatusBar->geometry().bottom(), window.height() - 1);
    EXPECT_FALSE(c.lblSize->isVisible());
    // Widening moves the strip and grows both halves.
    window.resize(Ui::ToPixels(App::kDesignWidth + 1500), Ui::ToPixels(App::kDesignHeight));
    QApplication::processEvents();
    EXPECT_EQ(c.picButtons->x(), Ui::ToPixels(6495 + 1500));
    EXPECT_EQ(c.lviTran->width(), Ui::ToPixels(10590 + 1500));
}

TEST_F(MainWindowLayout, TheBoxesCarryTheirFieldNamesAndLengths) {
    MakeCompany();
    Open();
    const std::pair<const char*, int> boxes[] = {
        {"STOCK_CODE", 30}, {"DATE", 10},       {"TYPE", 2},
        {"REFERENCE", 30},  {"DETAILS", 60},    {"QUANTITY", 20},
        {"QTY_USED", 20},   {"COST_PRICE", 20}, {"SALES_PRICE", 20}};
    // The first nine boxes show record fields: each carries its field name as a tag and its
    // length, and is pale yellow and read-only.
    for (std::size_t k = 0; k < 9; ++k) {
        EXPECT_EQ(Ui::Tag(Controls().txtBox[k]), QString::fromLatin1(boxes[k].first));
        EXPECT_EQ(Controls().txtBox[k]->maxLength(), boxes[k].second) << k;
        EXPECT_EQ(Ui::Background(Controls().txtBox[k]), Ui::kPaleYellow) << k;
        EXPECT_TRUE(Controls().txtBox[k]->isReadOnly());
    }
    // Box 9 is checked only for its length of 20.
    EXPECT_EQ(Controls().txtBox[9]->maxLength(), 20);
}

TEST_F(MainWindowLayout, TabOrderFollowsTheDesign) {
    MakeCompany();
    Open();
    auto& c = Controls();
    // Expected focus order: find box, find button, both lists, boxes 0 to 8, then the four buttons
    // and box 9 last.
    std::vector<QWidget*> expected = {c.txtFind, c.cmdFind, c.lviMain, c.lviTran};
    for (std::size_t k = 0; k <= 8; ++k)
        expected.push_back(c.txtBox[k]);
    for (QWidget* w : {static_cast<QWidget*>(c.cmdMenu), static_cast<QWidget*>(c.cmdEdit),
                       static_cast<QWidget*>(c.cmdRefresh), static_cast<QWidget*>(c.cmdExit),
                       static_cast<QWidget*>(c.txtBox[9])})
        expected.push_back(w);
    EXPECT_EQ(TestSupport::FocusChainAmong(expected), expected);
}

class MainWindowClose : public MainWindowFixture {};

// Escape closes the window and unloading logs out; a second component logging in as "manager"
// shows that the login has been released.
TEST_F(MainWindowClose, EscapeClosesTheWindowAndUnloadReleasesTheLogin) {
    MakeCompany();
    auto& window = Open();
    ASSERT_TRUE(State.Connected);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(State.MainLoaded);
    EXPECT_FALSE(State.Connected);
    EXPECT_EQ(Window->Component(), nullptr);
    // The login is free again for anyone else.
    Sage::EmbeddedStockData other;
    EXPECT_TRUE(other.Login(DataPath, "manager", "")) << other.GetLastError();
    other.Logout();
}

// While busy the Exit button is off and Escape follows it; once busy ends the same button closes
// the window.
TEST_F(MainWindowClose, EscapeDoesNothingWhileTheExitButtonIsDisabled) {
    MakeCompany();
    auto& window = Open();
    window.SetBusy(true);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());
    window.SetBusy(false);
    QTest::mouseClick(Controls().cmdExit, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindowClose, TheMenuButtonDoesNothingWhileBusy) {
    MakeCompany();
    auto& window = Open();
    window.SetBusy(true);
    Controls().cmdMenu->click();
    EXPECT_FALSE(Controls().mnuMenu->isVisible());
}

} // namespace

namespace {

class MainWindowCloseWhileBusy : public MainWindowFixture {};

// A close asked for while busy is held: the window and its component stay until busy ends, and 20
// ms lets the delayed close finish and log out.
TEST_F(MainWindowCloseWhileBusy, AClosedWindowWaitsForTheBusyStateToEnd) {
    MakeCompany();
    auto& window = Open();
    window.SetBusy(true);
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_NE(Window->Component(), nullptr) << "the component stays while the window is busy";
    window.SetBusy(false);
    QTest::qWait(20);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(Window->Component(), nullptr);
    EXPECT_FALSE(State.Connected);
}

} // namespace
