/*
 * Drives the company path dialog against companies built on disk under a temporary root. SetUp
 * publishes that root through an environment variable, so the dialog's demo, practice and
 * settings-file paths resolve under it. The seam records message boxes and scripts answers,
 * including the file dialog that Browse opens. Tests cover OK accepting only a folder that holds a
 * company, Cancel, the Demo, Practice, Last, Browse and All buttons, and the quick access list
 * kept in settings. They also cover creating the demo or practice company on demand, compared with
 * what the command-line tool makes.
 */
#include "demo/company_builder.h"
#include "dialogs/frm_path.h"
#include "editing/editing_support.h"
#include "shared/files.h"
#include "shared/paths.h"
#include "support/scripted_seam.h"
#include "support/status_assertions.h"
#include "support/test_environment.h"
#include "ui/report_list.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// State starts on a made-up company and version, so each test can tell whether the dialog changed
// them.
class CompanyPathDialog : public ::testing::Test {
protected:
    TestSupport::TempDir Root;
    std::string SageRoot = Root.Path() + "/sage";
    MKesLib::AppState State;
    MKesLib::MemorySettings Store;
    MKesLib::MemoryCredentialStore Credentials;
    MKesLib::ProgramSettings Settings{Store, Credentials};
    TestSupport::ScriptedSeam Seam;

    void SetUp() override {
        ::setenv("TALLYROW_SAGE_ROOT", SageRoot.c_str(), 1);
        State.DataPath = "/old/company";
        State.SageVersion = "11.0";
    }

    std::string MakeCompany(const std::string& path, const std::string& name,
                            const std::string& version = "27.0") {
        Sage::CompanyOptions options;
        options.Name = name;
        options.Version = version;
        // One product and one transaction keep each built company small.
        options.Products = 1;
        options.TransactionsPerProduct = 1;
        // A failure is recorded but the path is still returned, so the test carries on and fails
        // where the company is needed.
        EXPECT_TRUE(TestSupport::Succeeded(Sage::CreateCompany(path, options)));
        return path;
    }

    // Returned by pointer so a test can drop the dialog and open a new one on the same settings,
    // as the persistence checks do.
    std::unique_ptr<Dialogs::FrmPath> OpenDialog() {
        return std::make_unique<Dialogs::FrmPath>(State, Settings, Seam);
    }
};

TEST_F(CompanyPathDialog, OkTakesOnlyAFolderThatHoldsACompany) {
    const std::string company = MakeCompany(Root.Path() + "/Acme/Accdata", "Acme Ltd", "12.0");
    auto dialog = OpenDialog();
    // Only a subfolder of the root holds a company, not the root itself, so OK must refuse it.
    dialog->txtPath->setText(QString::fromStdString(Root.Path()));
    QTest::mouseClick(dialog->cmdOk, Qt::LeftButton);
    ASSERT_EQ(Seam.Messages().size(), 1u);
    EXPECT_EQ(Seam.Messages()[0].Icon, QMessageBox::Critical);
    // A result of 0 means neither accepted nor rejected: the error kept the dialog open.
    EXPECT_EQ(dialog->result(), 0) << "the dialog stays open";
    EXPECT_EQ(State.DataPath, "/old/company");

    // Setting the text fills in name and version straight away. The trailing slash is dropped,
    // since the accepted path equals the folder without it.
    dialog->txtPath->setText(QString::fromStdString(company + "/"));
    EXPECT_EQ(dialog->txtCompany->text(), QStringLiteral("Acme Ltd"));
    EXPECT_EQ(dialog->txtVer->text(), QStringLiteral("12.0"));
    QTest::mouseClick(dialog->cmdOk, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(State.DataPath, company);
    EXPECT_EQ(State.SageVersion, "12.0");
    // OK also saves the path under this settings key.
    EXPECT_EQ(Settings.ReadSetting("GlobalSettings/DataPath", ""), company);
}

TEST_F(CompanyPathDialog, CancelChangesNothing) {
    const std::string company = MakeCompany(Root.Path() + "/Acme/Accdata", "Acme Ltd");
    auto dialog = OpenDialog();
    dialog->txtPath->setText(QString::fromStdString(company));
    QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(State.DataPath, "/old/company");
    EXPECT_EQ(State.SageVersion, "11.0");
    EXPECT_FALSE(Store.Value("GlobalSettings/DataPath").has_value());
}

TEST_F(CompanyPathDialog, DemoPracticeAndGetAllFindTheCompaniesUnderTheRoot) {
    const std::string demo = MakeCompany(MKesLib::DemoDataPath(SageRoot), "Demo Ltd");
    const std::string practice = MakeCompany(MKesLib::PracticeDataPath(SageRoot), "Practice Ltd");
    auto dialog = OpenDialog();
    // Each button puts its standard path under the root into the path box and shows that company's
    // name.
    QTest::mouseClick(dialog->cmdDemo, Qt::LeftButton);
    EXPECT_EQ(dialog->txtPath->text().toStdString(), demo);
    EXPECT_EQ(dialog->txtCompany->text(), QStringLiteral("Demo Ltd"));
    QTest::mouseClick(dialog->cmdPractice, Qt::LeftButton);
    EXPECT_EQ(dialog->txtPath->text().toStdString(), practice);

    QTest::mouseClick(dialog->cmdAll, Qt::LeftButton);
    // All finds both companies under the root and records their count under SageCoyMax.
    ASSERT_EQ(dialog->lviMain->RowCount(), 2);
    EXPECT_EQ(Store.Value("SageCoyMax"), "2");
    // The columns are name, version and path, with the demo company listed first.
    EXPECT_EQ(dialog->lviMain->Model()->CellText(0, 0), QStringLiteral("Demo Ltd"));
    EXPECT_EQ(dialog->lviMain->Model()->CellText(0, 1), QStringLiteral("27.0"));
    EXPECT_EQ(dialog->lviMain->Model()->CellText(0, 2).toStdString(), demo);
    // Asking twice adds nothing twice.
    QTest::mouseClick(dialog->cmdAll, Qt::LeftButton);
    EXPECT_EQ(dialog->lviMain->RowCount(), 2);
}

TEST_F(CompanyPathDialog, AddAndRemoveFollowWhetherTheShownCompanyIsListed) {
    const std::string company = MakeCompany(Root.Path() + "/Acme/Accdata", "Acme Ltd");
    auto dialog = OpenDialog();
    dialog->txtPath->setText(QString::fromStdString(company));
    // The company is not listed yet, so the button offers Add.
    EXPECT_EQ(dialog->cmdAdd->text(), QStringLiteral("Add"));
    EXPECT_EQ(
        dialog->cmdAdd->toolTip(),
        QStringLiteral(
            "Click this button to add this company to your quick access company selection list"));
    QTest::mouseClick(dialog->cmdAdd, Qt::LeftButton);
    EXPECT_EQ(dialog->lviMain->RowCount(), 1);
    EXPECT_EQ(dialog->cmdAdd->text(), QStringLiteral("Remove"));
    EXPECT_EQ(dialog->cmdAdd->toolTip(),
              QStringLiteral("Click this button to remove this company from your quick access "
                             "company selection list"));
    // List entries are numbered from 1, with path and name under separate keys.
    EXPECT_EQ(Store.Value("SageCoyPth1"), company);
    EXPECT_EQ(Store.Value("SageCoyNam1"), "Acme Ltd");

    // The list survives the dialog; a click on it shows that company.
    dialog = OpenDialog();
    ASSERT_EQ(dialog->lviMain->RowCount(), 1);
    dialog->txtPath->clear();
    emit dialog->lviMain->RowClicked(0);
    EXPECT_EQ(dialog->txtPath->text().toStdString(), company);
    // The shown company is listed now, so the same button removes it.
    QTest::mouseClick(dialog->cmdAdd, Qt::LeftButton);
    EXPECT_EQ(dialog->lviMain->RowCount(), 0);
    EXPECT_EQ(Store.Value("SageCoyMax"), "0");
    // A folder without a company is not added.
    dialog->txtPath->setText(QString::fromStdString(Root.Path()));
    QTest::mouseClick(dialog->cmdAdd, Qt::LeftButton);
    EXPECT_EQ(dialog->lviMain->RowCount(), 0);
    // That folder's refusal is the only message in this test.
    EXPECT_EQ(Seam.Messages().size(), 1u);
}

TEST_F(CompanyPathDialog, LastSaysWhyWhenItHasNothingToFill) {
    const std::string company = MakeCompany(Root.Path() + "/Acme/Accdata", "Acme Ltd");
    // The settings file that the Last button reads its last data path from.
    const std::string ini = MKesLib::SageIniPath(SageRoot);
    std::filesystem::create_directories(SageRoot);
    struct Case {
        const char* Content; // nullptr: no file at all
        bool Fills;
    } cases[] = {
        {nullptr, false},
        {"[Settings]\r\nother=1\r\n", false},
        {"LastDataPath=/no/such/folder\r\n", false},
        {"x=1\r\nlastdatapath=@\r\n", true},
    };
    // The cases are: no file, a file without the key, a key naming a missing folder, and a
    // lower-case key whose @ becomes the company path. Only the last fills the box; the files use
    // CRLF line ends.
    for (const auto& c : cases) {
        // Removed each round so one case's file never carries into the next.
        MKesLib::DeleteFile(ini);
        if (c.Content) {
            std::string content = c.Content;
            auto at = content.find('@');
            if (at != std::string::npos)
                content.replace(at, 1, company);
            ASSERT_TRUE(MKesLib::WriteTextFile(ini, content).Ok());
        }
        auto dialog = OpenDialog();
        const std::size_t before = Seam.Messages().size();
        QTest::mouseClick(dialog->cmdLast, Qt::LeftButton);
        if (c.Fills) {
            EXPECT_EQ(dialog->txtPath->text().toStdString(), company);
            EXPECT_EQ(Seam.Messages().size(), before);
        } else {
            // When nothing fills, the box keeps the path it opened with and exactly one new
            // message says why.
            EXPECT_EQ(dialog->txtPath->text().toStdString(), "/old/company")
                << (c.Content ? c.Content : "no file");
            EXPECT_EQ(Seam.Messages().size(), before + 1);
        }
    }
}

TEST_F(CompanyPathDialog, BrowseTakesTheFolderOfTheChosenSetupFile) {
    const std::string company = MakeCompany(Root.Path() + "/Acme/Accdata", "Acme Ltd");
    // Files written by other systems may carry the name in any letter case.
    const std::string other = Root.Path() + "/Other";
    ASSERT_TRUE(MKesLib::EnsureFolder(other).Ok());
    // An upper-case name, plus a text file that must not be offered.
    ASSERT_TRUE(MKesLib::WriteTextFile(other + "/SETUP.DTA", "COMPANY_NAME=Other\n").Ok());
    ASSERT_TRUE(MKesLib::WriteTextFile(other + "/notes.txt", "not a company\n").Ok());
    auto dialog = OpenDialog();
    // Answers the file dialog opened by Browse: it checks the single filter, then lists the other
    // folder to see which files are offered.
    Seam.AnswerNextDialog([&](QDialog& shown) {
        auto& files = dynamic_cast<QFileDialog&>(shown);
        auto* types = files.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        EXPECT_EQ(types ? types->count() : 0, 1);
        EXPECT_EQ(types ? types->currentText() : QString(),
                  QStringLiteral("Sage Data Files (Setup.dta)"));
        EXPECT_EQ(files.nameFilters(), QStringList{QStringLiteral("Sage Data Files (Setup.dta)")});
        files.setDirectory(QString::fromStdString(other));
        auto* model = files.findChild<QFileSystemModel*>();
        EXPECT_TRUE(model);
        if (model) {
            const QModelIndex folder = model->index(QString::fromStdString(other));
            // The file system model fills in the background, so this waits up to 5 seconds for
            // rows.
            EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(folder) > 0; }, 5000));
            QStringList shownNames;
            for (int row = 0; row < model->rowCount(folder); ++row) {
                const QModelIndex entry = model->index(row, 0, folder);
                // Files the filter does not match may be listed but disabled, so only enabled ones
                // count.
                if (!model->isDir(entry) && (model->flags(entry) & Qt::ItemIsEnabled))
                    shownNames << model->fileName(entry);
            }
            // SETUP.DTA matches despite its case; notes.txt does not.
            EXPECT_EQ(shownNames, QStringList{QStringLiteral("SETUP.DTA")});
        }
        // The chosen setup file's folder, not the file itself, ends up in the path box.
        files.selectFile(QString::fromStdString(company + "/setup.dta"));
        return static_cast<int>(QDialog::Accepted);
    });
    QTest::mouseClick(dialog->cmdBrowse, Qt::LeftButton);
    EXPECT_EQ(dialog->txtPath->text().toStdString(), company);
    // Cancelled browsing leaves the path alone.
    QTest::mouseClick(dialog->cmdBrowse, Qt::LeftButton);
    EXPECT_EQ(dialog->txtPath->text().toStdString(), company);
}

TEST_F(CompanyPathDialog, TheQuickAccessListCanBeSwitchedOff) {
    // With this key set to "1", the list is hidden and the buttons that fill it are disabled.
    Store.SetValue("NoQuikList", "1");
    auto dialog = OpenDialog();
    EXPECT_TRUE(dialog->lviMain->isHidden());
    EXPECT_FALSE(dialog->cmdAll->isEnabled());
    EXPECT_FALSE(dialog->cmdAdd->isEnabled());
}

// A new user's first start: no company anywhere. Picking the demo company
// offers to make it, on the same code as `tallyrow-company create --demo`,
// and the dialog then goes on as with any company.
TEST_F(CompanyPathDialog, TheDemoCompanyIsOfferedAndMadeWhenItIsNotThereYet) {
    // No previous company, so the dialog starts with nothing shown.
    State.DataPath.clear();
    const std::string demo = MKesLib::DemoDataPath(SageRoot);
    auto dialog = OpenDialog();
    // Demo fills in the standard path even though nothing exists there yet.
    QTest::mouseClick(dialog->cmdDemo, Qt::LeftButton);
    ASSERT_EQ(dialog->txtPath->text().toStdString(), demo);

    // Declined: nothing is made and the dialog stays open.
    Seam.AnswerNextMessage(QMessageBox::No);
    QTest::mouseClick(dialog->cmdOk, Qt::LeftButton);
    ASSERT_EQ(Seam.Messages().size(), 1u);
    EXPECT_EQ(Seam.Messages()[0].Icon, QMessageBox::Question);
    EXPECT_TRUE(Seam.Messages()[0].Text.contains(QStringLiteral("no demo company")));
    EXPECT_EQ(dialog->result(), 0);
    // Declining leaves no folder on disk.
    EXPECT_FALSE(std::filesystem::exists(demo));

    // Yes builds the company, and OK then accepts it like any other.
    Seam.AnswerNextMessage(QMessageBox::Yes);
    QTest::mouseClick(dialog->cmdOk, Qt::LeftButton);
    EXPECT_EQ(Seam.Messages().size(), 2u);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(State.DataPath, demo);
    // Version and name come from the builder's demo company.
    EXPECT_EQ(State.SageVersion, "27.0");
    EXPECT_EQ(dialog->txtCompany->text(), QStringLiteral("Tallyrow Demo Trading Ltd"));
    // The Last button now finds it.
    EXPECT_TRUE(MKesLib::FileExists(MKesLib::SageIniPath(SageRoot)));

    // The tool makes the very same company.
    const std::string toolRoot = Root.Path() + "/tool";
    // Runs the command-line tool under a second root with its output silenced; the macro holds the
    // tool's path.
    const std::string command = "TALLYROW_SAGE_ROOT='" + toolRoot + "' '" + TALLYROW_COMPANY_TOOL +
                                "' create --demo >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Both stores must dump identically, so the dialog and the tool build the same demo.
    EXPECT_EQ(EditingTests::StoreDump(demo),
              EditingTests::StoreDump(MKesLib::DemoDataPath(toolRoot)));

    // A demo company that is there is opened without a question.
    auto again = OpenDialog();
    QTest::mouseClick(again->cmdDemo, Qt::LeftButton);
    QTest::mouseClick(again->cmdOk, Qt::LeftButton);
    EXPECT_EQ(again->result(), QDialog::Accepted);
    // Still two messages: an existing demo company is opened without asking.
    EXPECT_EQ(Seam.Messages().size(), 2u);
}

TEST_F(CompanyPathDialog, APracticeCompanyThatCannotBeMadeSaysWhy) {
    // A file where the practice company's folder would go.
    std::filesystem::create_directories(SageRoot);
    // A plain file where the practice folder would go makes creating it fail.
    ASSERT_TRUE(MKesLib::WriteTextFile(SageRoot + "/Practice", "in the way\n").Ok());
    auto dialog = OpenDialog();
    QTest::mouseClick(dialog->cmdPractice, Qt::LeftButton);
    // Queued after Practice and before OK, to answer the offer to create the company.
    Seam.AnswerNextMessage(QMessageBox::Yes);
    QTest::mouseClick(dialog->cmdOk, Qt::LeftButton);
    // The offer is the first message and the failure report the second.
    ASSERT_EQ(Seam.Messages().size(), 2u);
    EXPECT_EQ(Seam.Messages()[1].Icon, QMessageBox::Critical);
    EXPECT_EQ(Seam.Messages()[1].Title, QStringLiteral("Creating the Practice Company Failed"));
    EXPECT_TRUE(Seam.Messages()[1].Text.startsWith(
        QStringLiteral("Could not create the practice company")));
    EXPECT_EQ(dialog->result(), 0);
    // The failure leaves the dialog open and the state unchanged.
    EXPECT_EQ(State.DataPath, "/old/company");

    // Any other folder without a company is only refused, as before.
    dialog->txtPath->setText(QString::fromStdString(Root.Path() + "/elsewhere"));
    QTest::mouseClick(dialog->cmdOk, Qt::LeftButton);
    // Third message: a folder that is neither demo nor practice gets no offer, only a refusal.
    ASSERT_EQ(Seam.Messages().size(), 3u);
    EXPECT_TRUE(
        Seam.Messages()[2].Text.startsWith(QStringLiteral("There is no company in the folder")));
}

} // namespace
