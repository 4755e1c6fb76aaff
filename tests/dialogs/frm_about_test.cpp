/*
 * Tests the About dialog and the please-wait notice. AboutBox gives each test its own in-memory
 * settings, a ScriptedSeam that records messages and answers dialogs, and a component whose
 * reported version is fixed, so the version line can be matched exactly. The tests check the
 * labels and buttons, and that the licence and help open as dialogs through the seam. They check
 * Check for Update with and without a check set up and when switched off, and when the wait notice
 * becomes visible.
 */
#include "dialogs/frm_about.h"
#include "dialogs/frm_please_wait.h"
#include "sage/embedded_stock_data.h"
#include "support/counting_stock_data.h"
#include "support/scripted_seam.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Folder of the help and licence documents, fixed at build time.
const QString kResources = QStringLiteral(TALLYROW_RESOURCES_DIR);

// A component that says which version it is.
class VersionedStockData : public TestSupport::CountingStockData {
public:
    // Wraps a real EmbeddedStockData and overrides only ComponentVersion, so the SDO text in the
    // version line is known in advance.
    VersionedStockData() : CountingStockData(std::make_unique<Sage::EmbeddedStockData>()) {}
    std::string ComponentVersion() override { return "9.8.7 (test)"; }
};

class AboutBox : public ::testing::Test {
protected:
    MKesLib::AppState State;
    MKesLib::MemorySettings Store;
    MKesLib::MemoryCredentialStore Credentials;
    // Settings refers to Store and Credentials, which are declared first so that they are built
    // before it.
    MKesLib::ProgramSettings Settings{Store, Credentials};
    TestSupport::ScriptedSeam Seam;
    VersionedStockData Component;
};

TEST_F(AboutBox, ShowsTheProgramAndComponentVersions) {
    Dialogs::FrmAbout about(State, Settings, Seam, &Component);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(about.lblTitle->text(), QStringLiteral("Tallyrow"));
    EXPECT_EQ(about.lblVersion->text(), QStringLiteral("Version: %1.%2.%3   SDO: 9.8.7 (test)")
                                            .arg(TALLYROW_VERSION_MAJOR)
                                            .arg(TALLYROW_VERSION_MINOR)
                                            .arg(TALLYROW_VERSION_PATCH));
    EXPECT_TRUE(about.lblRegion->text().startsWith(QStringLiteral("Region: ")));
    EXPECT_EQ(about.lblLg->text(), QStringLiteral("Legal:"));
    EXPECT_TRUE(about.lblPnote->text().contains(QStringLiteral("Privacy Notice")));
    EXPECT_EQ(about.lblHp->text(), QStringLiteral("Help:"));
    EXPECT_TRUE(about.lblHlp->text().contains(QStringLiteral("Kestrel Installation Notes")));
    EXPECT_EQ(about.lblWeb->text(), QStringLiteral("Your Kestrel Reseller"));

    // Each button's caption and tooltip are checked, and so is whether it lies wholly inside the
    // dialog, so that none is cut off.
    const struct {
        QPushButton* button;
        const char* caption;
        const char* toolTip;
    } buttons[] = {
        {about.cmdEula, "EULA", "Click this button to view the End User Licence Agreement (EULA)"},
        {about.cmdOK, "Exit", "Click this button to close the About dialog"},
        {about.cmdWebUpdate, "Check for Update",
         "Click this button to check whether there are any updates available for this program.  If "
         "there are they "
         "will be installed automatically."},
    };
    for (const auto& b : buttons) {
        EXPECT_EQ(b.button->text(), QString::fromLatin1(b.caption));
        EXPECT_EQ(b.button->toolTip(), QString::fromLatin1(b.toolTip));
        EXPECT_TRUE(about.rect().contains(b.button->geometry())) << b.caption;
    }

    // Without a component of its own the box asks one of the kind the program uses.
    Dialogs::FrmAbout alone(State, Settings, Seam, nullptr);
    // Given nullptr, the box takes the version from an EmbeddedStockData of its own, so its text
    // ends as that component's does.
    EXPECT_TRUE(alone.lblVersion->text().endsWith(
        QStringLiteral("   SDO: ") +
        QString::fromStdString(Sage::EmbeddedStockData().ComponentVersion())));
}

TEST_F(AboutBox, OpensTheLicenceAndTheHelpFromItsButtonAndLinks) {
    std::vector<QString> titles;
    // Queues three answers for the three dialogs opened below; each records the title and rejects.
    // The titles show that the privacy link opens the licence document too, and no message box may
    // appear.
    for (int i = 0; i < 3; ++i)
        Seam.AnswerNextDialog([&](QDialog& dialog) {
            titles.push_back(dialog.windowTitle());
            return int(QDialog::Rejected);
        });
    Dialogs::FrmAbout about(State, Settings, Seam, &Component);
    about.SetDocumentFolder(kResources);
    QTest::mouseClick(about.cmdEula, Qt::LeftButton);
    // Link clicks are simulated by emitting linkActivated directly; both links pass "#" yet open
    // different documents, so the target does not choose the document.
    emit about.lblHlp->linkActivated(QStringLiteral("#"));
    emit about.lblPnote->linkActivated(QStringLiteral("#"));
    EXPECT_EQ(titles, (std::vector<QString>{
                          QStringLiteral("Tallyrow - End User Licence Agreement (EULA)"),
                          QStringLiteral("Tallyrow - Help Document"),
                          QStringLiteral("Tallyrow - End User Licence Agreement (EULA)")}));
    EXPECT_TRUE(Seam.Messages().empty());
}

TEST_F(AboutBox, CheckForUpdateSaysThereIsNoneSetUpAndIsOffWhenSwitchedOff) {
    {
        Dialogs::FrmAbout about(State, Settings, Seam, &Component);
        ASSERT_TRUE(about.cmdWebUpdate->isEnabled());
        QTest::mouseClick(about.cmdWebUpdate, Qt::LeftButton);
        ASSERT_EQ(Seam.Messages().size(), 1u);
        EXPECT_EQ(Seam.Messages()[0].Title, QStringLiteral("Check for Update"));
        EXPECT_TRUE(Seam.Messages()[0].Text.contains(QStringLiteral("No update check is set up")));

        int checks = 0;
        // Once an update check is set, the button runs it instead of showing the message: the
        // count reaches 1 and no second message is added.
        about.SetUpdateCheck([&](Dialogs::FrmAbout&) { ++checks; });
        QTest::mouseClick(about.cmdWebUpdate, Qt::LeftButton);
        EXPECT_EQ(checks, 1);
        EXPECT_EQ(Seam.Messages().size(), 1u);
    }
    Store.SetValue("NoUpCheck", "1");
    Dialogs::FrmAbout about(State, Settings, Seam, &Component);
    EXPECT_FALSE(about.cmdWebUpdate->isEnabled());

    // Exit accepts the dialog without asking the program to close.
    QTest::mouseClick(about.cmdOK, Qt::LeftButton);
    EXPECT_EQ(about.result(), QDialog::Accepted);
    EXPECT_FALSE(State.CloseRequested);
}

// The notice must be bold 24-point text, blue on yellow, fill its window exactly and be wide
// enough for its text.
TEST(PleaseWait, ShowsItsYellowNoticeOnlyWhenTheStepLastsAMoment) {
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    Dialogs::FrmPleaseWait wait(&owner);
    EXPECT_EQ(wait.lblText->text(), QStringLiteral(">> Please Wait <<"));
    EXPECT_TRUE(wait.lblText->font().bold());
    EXPECT_EQ(wait.lblText->font().pointSizeF(), 24.0);
    EXPECT_EQ(wait.lblText->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(wait.lblText->palette().color(QPalette::Window), QColor(255, 255, 0));
    EXPECT_EQ(wait.lblText->pos(), QPoint(0, 0));
    EXPECT_EQ(wait.size(), wait.lblText->size());
    EXPECT_GT(wait.lblText->width(),
              wait.lblText->fontMetrics().horizontalAdvance(wait.lblText->text()) - 1);

    // A quick step: never seen.
    wait.Begin(50);
    wait.End();
    QTest::qWait(120);
    EXPECT_FALSE(wait.isVisible());

    // A long step that lets events run: seen until it ends.
    wait.Begin(20);
    EXPECT_FALSE(wait.isVisible());
    // Waits in 20 ms steps, up to two seconds, so the event loop can run and the delayed showing
    // can fire.
    for (int i = 0; i < 100 && !wait.isVisible(); ++i)
        QTest::qWait(20);
    EXPECT_TRUE(wait.isVisible());
    wait.End();
    EXPECT_FALSE(wait.isVisible());
}

} // namespace
