/*
 * Tests how start-up adopts a company already open in a running copy of the accounting program,
 * and how the main window then uses it. RunningCompanyAtStartUp keeps the settings store,
 * credential store and scripted dialog seam that TakeRunningCompany reads. It creates companies
 * under a temporary root and has RunningInstance objects announce them. Take reports whether a
 * running copy was adopted, and ExpectUnchanged checks that the stored path and user were left
 * alone. Further tests cover a folder name holding a line end, an announcement folder owned by
 * another user, the listing dialog, and the running user code and start-up note at load.
 */
#include "app/running_company.h"
#include "demo/company_builder.h"
#include "dialogs/frm_running.h"
#include "sage/running_instance.h"
#include "support/main_window_fixture.h"
#include "support/other_user.h"
#include "support/scoped_environment.h"
#include "support/screen_capture.h"
#include "support/scripted_seam.h"
#include "support/status_assertions.h"
#include "support/test_environment.h"
#include "ui/report_list.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

// Start-up without a company folder named, with copies of the accounting
// program announcing themselves as `tallyrow-company open` does.
class RunningCompanyAtStartUp : public ::testing::Test {
protected:
    TestSupport::TempDir Root;
    MKesLib::AppState State;
    MKesLib::MemorySettings Store;
    MKesLib::MemoryCredentialStore Credentials;
    MKesLib::ProgramSettings Settings{Store, Credentials};
    TestSupport::ScriptedSeam Seam;
    // Held by the fixture so that each announcing copy outlives every call to Take that must find
    // it.
    std::vector<std::unique_ptr<Sage::RunningInstance>> Copies;

    // A known stored path, so ExpectUnchanged can tell whether Take replaced it.
    void SetUp() override { State.DataPath = "/stored/Accdata"; }

    // Creates a one-product company named after the folder with " Ltd" added, and returns its data
    // path for comparison.
    std::string Company(const std::string& name) {
        const std::string path = Root.Path() + "/" + name + "/Accdata";
        Sage::CompanyOptions options;
        options.Name = name + " Ltd";
        options.Products = 1;
        EXPECT_TRUE(TestSupport::Succeeded(Sage::CreateCompany(path, options)));
        return path;
    }
    void Running(const std::string& path, const std::string& user) {
        Copies.push_back(std::make_unique<Sage::RunningInstance>());
        // A failed announcement stops the test with its reason, since every later check depends on
        // it.
        const MKesLib::Status announced = Copies.back()->AnnounceInFreeSlot(path, user);
        ASSERT_TRUE(announced.Ok()) << announced.Reason();
    }
    bool Take() { return App::TakeRunningCompany(State, Settings, Seam); }
    void ExpectUnchanged() {
        EXPECT_EQ(State.DataPath, "/stored/Accdata");
        EXPECT_EQ(State.RunningUserCode, "");
    }
};

TEST_F(RunningCompanyAtStartUp, OnlyWithTheSwitchOnAndOnlyWhenTheProgramRuns) {
    // With the switch never set, Take counts it as off.
    EXPECT_FALSE(Take()); // switch off, none running
    Store.SetValue("UseAppObj", "1");
    EXPECT_FALSE(Take()); // none running: the usual way
    ExpectUnchanged();

    const std::string acme = Company("Acme");
    Running(acme, "CLERK");
    // A copy is running, but the switch at 0 still keeps the stored company and user.
    Store.SetValue("UseAppObj", "0");
    EXPECT_FALSE(Take());
    ExpectUnchanged();

    Store.SetValue("UseAppObj", "1");
    EXPECT_TRUE(Take());
    EXPECT_EQ(State.DataPath, acme);
    EXPECT_EQ(State.RunningUserCode, "CLERK");
    // A single running copy is taken directly, without showing the listing dialog.
    EXPECT_TRUE(Seam.DialogsShown().empty()) << "one copy needs no choice";
}

TEST_F(RunningCompanyAtStartUp, SeveralCopiesAreListedForTheUserToPickOne) {
    Store.SetValue("UseAppObj", "1");
    const std::string acme = Company("Acme");
    const std::string bolts = Company("Bolts");
    Running(acme, "CLERK");
    // A user code with multi-byte UTF-8 characters, checked later for both the list cell and the
    // state.
    Running(bolts, "jos\xc3\xa9");

    // Cancelled: the usual way.
    EXPECT_FALSE(Take());
    ExpectUnchanged();
    ASSERT_EQ(Seam.DialogsShown().size(), 1u);
    EXPECT_EQ(Seam.DialogsShown()[0], QStringLiteral("frmRunning"));

    Seam.AnswerNextDialog([&](QDialog& shown) {
        auto& list = dynamic_cast<Dialogs::FrmRunning&>(shown);
        auto& model = *list.lviMain->Model();
        EXPECT_EQ(model.Columns()[0].Header, QStringLiteral("Company Name"));
        EXPECT_EQ(model.Columns()[1].Header, QStringLiteral("Data Path"));
        EXPECT_EQ(model.Columns()[2].Header, QStringLiteral("User Name"));
        EXPECT_EQ(model.RowCount(), 2);
        EXPECT_EQ(model.CellText(0, 0), QStringLiteral("Acme Ltd"));
        EXPECT_EQ(model.CellText(1, 1).toStdString(), bolts);
        EXPECT_EQ(model.CellText(1, 2), QString::fromUtf8("jos\xc3\xa9"));
        EXPECT_EQ(list.lviMain->SelectedRow(), 0) << "the first one is offered";
        // Clicks the centre of the second row's first cell, so the selection moves the way a user
        // would move it rather than being set directly.
        const QRect second = list.lviMain->visualRect(model.index(1, 0));
        QTest::mouseClick(list.lviMain->viewport(), Qt::LeftButton, {}, second.center());
        list.cmdOk->click();
        return list.result();
    });
    EXPECT_TRUE(Take());
    EXPECT_EQ(State.DataPath, bolts);
    EXPECT_EQ(State.RunningUserCode, "jos\xc3\xa9");

    // With the detection of several copies switched off, the first one found.
    Store.SetValue("NoMultiWin", "1");
    EXPECT_TRUE(Take());
    EXPECT_EQ(State.DataPath, acme);
    EXPECT_EQ(State.RunningUserCode, "CLERK");
    EXPECT_EQ(Seam.DialogsShown().size(), 2u);
}

TEST_F(RunningCompanyAtStartUp, TheListAsTheUserSeesIt) {
    std::vector<Sage::RunningInstanceInfo> copies;
    for (const char* name : {"Acme", "Bolts", "Northern Fixings"})
        copies.push_back({Company(name), std::string(name) == "Bolts" ? "CLERK" : "MANAGER", 0});
    Dialogs::FrmRunning list(copies);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_EQ(list.lviMain->RowCount(), 3);
    EXPECT_TRUE(list.cmdOk->isDefault());
    // Every column and button is inside the window.
    for (QWidget* control :
         {static_cast<QWidget*>(list.lviMain), static_cast<QWidget*>(list.cmdOk),
          static_cast<QWidget*>(list.cmdCancel), static_cast<QWidget*>(list.lblText)})
        EXPECT_TRUE(list.rect().contains(
            control->geometry().translated(control->parentWidget()->mapTo(&list, QPoint(0, 0)))))
            << control->objectName().toStdString();
    TestSupport::SaveScreenshot(list.grab().toImage(), QStringLiteral("frmRunning.png"));
}

TEST_F(RunningCompanyAtStartUp, AFolderNameWithALineEndIsTakenAsItStands) {
    TestSupport::OtherUser attacker;
    if (!attacker.Made())
        GTEST_SKIP() << attacker.SkipReason();
    namespace fs = std::filesystem;
    Store.SetValue("UseAppObj", "1");
    const std::string theirs = Company("Theirs");
    // Others may only pass through the root, so the other user can reach the shared folder but
    // cannot list the root or change it.
    fs::permissions(Root.Path(), fs::perms::owner_all | fs::perms::others_exec);
    const std::string shared = Root.File("shared");
    fs::create_directory(shared);
    // World-writable with the sticky bit, so the other user can create a folder there but cannot
    // remove anyone else's.
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    // The name of the folder the user opens carries a line naming the
    // attacker's company.
    const std::string crafted = shared + "/Books\nDataPath=" + theirs;
    // The other user creates the folder, so it belongs to someone other than the test's user.
    ASSERT_EQ(attacker.Run("mkdir -p '" + crafted + "'"), 0);
    Running(crafted, "CLERK");
    EXPECT_TRUE(Take());
    EXPECT_EQ(State.DataPath, crafted);
    EXPECT_EQ(State.RunningUserCode, "CLERK");
}

TEST_F(RunningCompanyAtStartUp, AnAnnouncementFolderOfAnotherUserTurnsDetectionOffWithANote) {
    TestSupport::OtherUser attacker;
    if (!attacker.Made())
        GTEST_SKIP() << attacker.SkipReason();
    namespace fs = std::filesystem;
    Store.SetValue("UseAppObj", "1");
    fs::permissions(Root.Path(), fs::perms::owner_all | fs::perms::others_exec);
    const std::string runtime = Root.File("runtime");
    std::filesystem::create_directory(runtime);
    // The runtime folder is handed to the other user, who then closes it and the subfolder inside
    // it to mode 700.
    ASSERT_EQ(::chown(runtime.c_str(), attacker.Uid(), attacker.Gid()), 0);
    ASSERT_EQ(
        attacker.Run("chmod 700 '" + runtime + "' && mkdir -m 700 '" + runtime + "/tallyrow'"), 0);
    // XDG_RUNTIME_DIR points at that folder only for the rest of this test.
    TestSupport::ScopedEnvironment environment("XDG_RUNTIME_DIR", runtime.c_str());
    EXPECT_FALSE(Take());
    ExpectUnchanged();
    // Detection is skipped rather than failing start-up, and the reason is left in StartupNote.
    EXPECT_TRUE(State.StartupNote.find("belongs to another user") != std::string::npos)
        << State.StartupNote;
}

class RunningUserAtLoad : public TestSupport::MainWindowFixture {};

TEST_F(RunningUserAtLoad, TheUserReportedByTheRunningProgramIsTriedInsteadOfTheStoredOne) {
    MakeCompany();
    Store.SetValue("UserCode", "NOBODY");
    // Lower case and unlike the stored code. The assertions show the login uses it as given and
    // leaves the store unchanged.
    State.RunningUserCode = "manager";
    Open();
    EXPECT_TRUE(Seam.DialogsShown().empty());
    EXPECT_TRUE(State.Connected);
    EXPECT_EQ(State.UserCode, "manager");
    EXPECT_EQ(Store.Value("UserCode"), "NOBODY") << "the stored name stays for the usual way";
}

TEST_F(RunningUserAtLoad, AStartUpNoteIsAddedToTheStatusTextOnceLoaded) {
    MakeCompany();
    State.StartupNote = "Running Sage not detected: the folder is not safe";
    Open();
    EXPECT_TRUE(State.Connected);
    EXPECT_TRUE(StatusText().startsWith(QStringLiteral("Loaded "))) << StatusText().toStdString();
    // The note is added after the usual load message, separated by " - ".
    EXPECT_TRUE(StatusText().endsWith(QStringLiteral(" - Running Sage not detected: the folder is "
                                                     "not safe")))
        << StatusText().toStdString();
}

} // namespace
