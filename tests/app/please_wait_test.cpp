/*
 * Checks when the please-wait notice covers the main window. A stock component built for the test
 * calls a hook as each login starts and again as the product count is first read. The fixture
 * records that step only if the notice is visible at that moment. OpenWithHoldBack builds the main
 * window around that component, replaces the notice's hold-back delay and loads, so each test
 * picks a delay and then reads SeenAt. BeforeLogin lets a test slow the login or capture the
 * screen while the login is pending.
 */
#include "dialogs/frm_path.h"
#include "dialogs/frm_please_wait.h"
#include "shared/company_options.h"
#include "support/main_window_fixture.h"
#include "support/screen_capture.h"
#include "support/status_assertions.h"
#include "ui/report_list.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <thread>

using TestSupport::MainWindowFixture;

namespace {

// The component as the fixture makes it, telling the test when the login and
// the first read of the company (the product count) begin.
class ObservedStockData : public TestSupport::CountingStockData {
public:
    using CountingStockData::CountingStockData;
    // Both hooks are optional: an empty function is skipped, and the counting base then behaves as
    // it would alone.
    std::function<void()> OnLogin;
    std::function<void()> OnFirstRead;

    bool Login(const std::string& path, const std::string& user,
               const std::string& password) override {
        // The hook runs before the real login, so the observer sees the window while the login is
        // still pending.
        if (OnLogin)
            OnLogin();
        return CountingStockData::Login(path, user, password);
    }
    std::string GetProductCount() override {
        if (OnFirstRead)
            OnFirstRead();
        return CountingStockData::GetProductCount();
    }
};

class PleaseWaitWindow : public MainWindowFixture {
protected:
    // The steps at which the window was up, in order.
    std::vector<std::string> SeenAt;
    // Runs inside the login hook before the step is noted, so any delay here counts as part of the
    // login.
    std::function<void()> BeforeLogin;

    Dialogs::FrmPleaseWait& Wait() { return Window->PleaseWaitWindow(); }

    void OpenWithHoldBack(int holdBackMs) {
        State.DataPath = DataPath;
        State.SageVersion = MKesLib::GetCompanyVersion(DataPath);
        State.StartupCaption = "Tallyrow";
        State.CacheTag = "Prod";
        // The factory hands the window its component through the returned unique_ptr and keeps
        // only a raw pointer in Component.
        Window = std::make_unique<App::FrmMain>(State, Settings, Seam, [this] {
            auto observed =
                std::make_unique<ObservedStockData>(std::make_unique<Sage::EmbeddedStockData>());
            observed->OnLogin = [this] {
                if (BeforeLogin)
                    BeforeLogin();
                Note("login");
            };
            observed->OnFirstRead = [this] { Note("first read"); };
            Component = observed.get();
            return observed;
        });
        // The window's own default is checked before it is overridden, so a change to that value
        // shows up here.
        EXPECT_EQ(Wait().HoldBackMs, 400) << "the window's own hold-back";
        Wait().HoldBackMs = holdBackMs;
        Window->Load();
    }
    void Note(const char* step) {
        // Only steps reached while the notice is visible are kept, so SeenAt lists, in order, the
        // steps the notice covered.
        if (Wait().isVisible())
            SeenAt.emplace_back(step);
    }
};

TEST_F(PleaseWaitWindow, StepsShorterThanTheHoldBackShowNothing) {
    MakeCompany();
    // An hour of hold-back is longer than anything in the test, so the notice must never appear.
    OpenWithHoldBack(60 * 60 * 1000);
    EXPECT_TRUE(State.Connected);
    EXPECT_TRUE(SeenAt.empty());
    EXPECT_FALSE(Wait().isVisible());
    EXPECT_FALSE(Wait().Waiting());
}

TEST_F(PleaseWaitWindow, ALoginThatOutlastsTheHoldBackBringsItUpUntilTheProductsAreIn) {
    MakeCompany();
    // The login takes a moment; the first point at which the window lets
    // events run afterwards brings the notice up.
    BeforeLogin = [] { std::this_thread::sleep_for(std::chrono::milliseconds(120)); };
    // With a 30 ms hold-back and a 120 ms login, the delay has run out, but the notice is not yet
    // up when the login step is noted. It is up by the first read.
    OpenWithHoldBack(30);
    EXPECT_EQ(SeenAt, std::vector<std::string>{"first read"});
    EXPECT_FALSE(Wait().isVisible()) << "gone once the products are in";
    EXPECT_EQ(Controls().lviMain->RowCount(), 5);
}

TEST_F(PleaseWaitWindow, ShownForTheLoginTheFirstReadAndTheChangeOfCompanyButNeverOverADialog) {
    MakeCompany();
    const std::string other = Root.Path() + "/Other/Accdata";
    {
        ASSERT_TRUE(TestSupport::Succeeded(Sage::CreateCompany(other, SmallCompany())));
        const MKesLib::UpdatePermissions entries;
        ASSERT_TRUE(MKesLib::SaveCompanyOptions(Store, other, entries));
    }
    // With this stored user code, the test expects the window to ask for a login through a dialog.
    Store.SetValue("UserCode", "NOBODY");
    // Starts true so that the assertion below fails if the login dialog is never shown at all.
    bool coveredTheDialog = true;
    Seam.AnswerNextDialog([&](QDialog& login) {
        coveredTheDialog = Wait().isVisible();
        login.reject();
        return static_cast<int>(QDialog::Rejected);
    });
    // A zero hold-back lets the notice come up at the first chance, yet it must be hidden whenever
    // a dialog is open.
    OpenWithHoldBack(0);
    // Cancelled: the product load tries once more, and is cancelled too.
    EXPECT_FALSE(coveredTheDialog);
    EXPECT_FALSE(State.Connected);
    // Two logins, each seen under the notice, and no first read, because both logins were
    // cancelled.
    EXPECT_EQ(SeenAt, (std::vector<std::string>{"login", "login"}));
    EXPECT_FALSE(Wait().isVisible());

    SeenAt.clear();
    Store.SetValue("UserCode", "MANAGER");
    State.UserCode = "MANAGER";
    QImage during;
    // The capture runs inside the second company's login, so the picture shows the notice over the
    // main window.
    BeforeLogin = [&] { during = TestSupport::CaptureWithPopups(*Window); };
    Seam.AnswerNextDialog([&](QDialog& shown) {
        auto& dialog = dynamic_cast<Dialogs::FrmPath&>(shown);
        dialog.txtPath->setText(QString::fromStdString(other));
        dialog.cmdOk->click();
        return dialog.result();
    });
    // Changing company through the menu shows the path dialog, then logs in to the new folder and
    // reads its products again.
    Controls().mnuPath->trigger();
    ASSERT_EQ(State.DataPath, other);
    EXPECT_TRUE(State.Connected);
    EXPECT_EQ(SeenAt, (std::vector<std::string>{"login", "first read"}));
    EXPECT_FALSE(Wait().isVisible());
    // Busy must be cleared once the change of company is done, along with the notice.
    EXPECT_FALSE(State.Busy);

    // What the user sees while the other company opens.
    ASSERT_FALSE(during.isNull());
    TestSupport::SaveScreenshot(during, QStringLiteral("please-wait-change-of-company.png"));
}

} // namespace
