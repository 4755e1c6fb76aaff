/*
 * Drives the help viewer dialog through a scripted seam, which records each message box and can
 * answer dialogs. It checks that the viewer loads the help and licence documents from a resource
 * folder, swaps between them, reports missing files, prints, and runs the first-use agreement. A
 * printer factory sends prints to a PDF in a scratch folder. The tests count the page objects in
 * that PDF and, when pdftotext is installed, read its text back. The fixture members are declared
 * in the order they depend on each other: the scratch folder before the PDF path, and the store
 * and credentials before the settings built on them.
 */
#include "dialogs/frm_help.h"
#include "support/scripted_seam.h"
#include "support/test_environment.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

// The folder is fixed at build time. The missing-file test shows that the viewer looks in the
// given folder for Help.rtf and Eula.rtf.
const QString kResources = QStringLiteral(TALLYROW_RESOURCES_DIR);

// Each test gets its own scratch folder, in-memory settings and a fresh seam, so messages recorded
// in one test never show up in another.
class HelpViewer : public ::testing::Test {
protected:
    TestSupport::TempDir Scratch;
    TestSupport::ScriptedSeam Seam;
    MKesLib::MemorySettings Store;
    MKesLib::MemoryCredentialStore Credentials;
    MKesLib::ProgramSettings Settings{Store, Credentials};
    // Every print in a test writes to this file, and a later print overwrites it, so a test that
    // prints more than once removes it first.
    QString Pdf = QString::fromStdString(Scratch.File("printed.pdf"));

    // Prints go to a PDF file instead of a printer.
    void PrintToPdf(Dialogs::FrmHelp& viewer) {
        // The factory runs on each print, so each print gets a new printer aimed at the same file.
        // The lambda captures this, so the viewer must not outlive the fixture.
        viewer.SetPrinterFactory([this] {
            auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(Pdf);
            return printer;
        });
    }

    // Counts page objects in the raw PDF bytes; the trailing newline keeps a /Type /Pages entry
    // from matching. Returns 0 when no file was written.
    int PrintedPages() const {
        QFile file(Pdf);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return static_cast<int>(file.readAll().count("/Type /Page\n"));
    }

    // The printed text with its line breaks and spacing evened out; empty
    // when the PDF text tool is not installed.
    static QString PdfText(const QString& pdf) {
        // Looks the tool up on the PATH. Without it the caller gets an empty string and skips its
        // text checks, and the simplified output lets whole texts be compared.
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (tool.isEmpty())
            return {};
        QProcess process;
        // The "-" argument makes pdftotext write to standard output, which is read below; the wait
        // is capped at 30 seconds.
        process.start(tool, {pdf, QStringLiteral("-")});
        process.waitForFinished(30000);
        // The printer joins "fi" and the like into ligatures; read them as letters.
        return QString::fromUtf8(process.readAllStandardOutput())
            .normalized(QString::NormalizationForm_KC)
            .simplified();
    }

    static void Select(Dialogs::FrmHelp& viewer, const QString& text) {
        // Makes the first match the text cursor, which is how the viewer sees a selection when it
        // prints.
        QTextCursor found = viewer.rtbHelp->document()->find(text);
        ASSERT_FALSE(found.isNull()) << text.toStdString();
        viewer.rtbHelp->setTextCursor(found);
    }
};

// The viewer starts on the help document. The EULA button loads the licence and relabels itself,
// and a second click restores the very same help text.
TEST_F(HelpViewer, ShowsEitherDocumentWithTheProgramsNameAndTogglesBetweenThem) {
    Dialogs::FrmHelp viewer(Seam, nullptr, Dialogs::HelpDocument::Help, kResources);
    EXPECT_TRUE(Seam.Messages().empty());
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Tallyrow - Help Document"));
    // Kept to prove that toggling back reloads identical text.
    const QString help = viewer.rtbHelp->toPlainText();
    EXPECT_TRUE(help.startsWith(QStringLiteral("Tallyrow Help")));
    // The placeholder must already be replaced by the program's name at load.
    EXPECT_FALSE(help.contains(QStringLiteral("~ProgramName~")));
    EXPECT_TRUE(viewer.rtbHelp->isReadOnly());
    EXPECT_EQ(viewer.cmdEula->text(), QStringLiteral("EULA"));
    EXPECT_EQ(viewer.cmdEula->toolTip(), QStringLiteral("Click this button to view the EULA."));
    EXPECT_EQ(
        viewer.cmdPrint->toolTip(),
        QStringLiteral("Click this button to print the above document to your default printer."));
    EXPECT_EQ(viewer.picButtons->toolTip(),
              QStringLiteral("Click this button to toggle between the Help file and the EULA"));
    // The agreement box belongs to the first-use flow only; isVisibleTo checks this without
    // showing the window.
    EXPECT_FALSE(viewer.chkAgree->isVisibleTo(&viewer));

    QTest::mouseClick(viewer.cmdEula, Qt::LeftButton);
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Tallyrow - End User Licence Agreement (EULA)"));
    EXPECT_TRUE(viewer.rtbHelp->toPlainText().startsWith(
        QStringLiteral("Tallyrow End User Licence Agreement")));
    EXPECT_EQ(viewer.cmdEula->text(), QStringLiteral("Help"));
    EXPECT_EQ(viewer.cmdEula->toolTip(),
              QStringLiteral("Click this button to view the Help Document"));

    QTest::mouseClick(viewer.cmdEula, Qt::LeftButton);
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Tallyrow - Help Document"));
    EXPECT_EQ(viewer.rtbHelp->toPlainText(), help);
    EXPECT_EQ(viewer.cmdEula->toolTip(), QStringLiteral("Click this button to view the EULA."));
}

TEST_F(HelpViewer, SaysWhichFileIsMissing) {
    // An empty scratch folder has neither document, so each load raises one critical message
    // naming the full path.
    const QString folder = QString::fromStdString(Scratch.Path());
    Dialogs::FrmHelp viewer(Seam, nullptr, Dialogs::HelpDocument::Help, folder);
    ASSERT_EQ(Seam.Messages().size(), 1u);
    EXPECT_EQ(Seam.Messages()[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(Seam.Messages()[0].Text, QStringLiteral("Sorry - The help file ") + folder +
                                           QStringLiteral("/Help.rtf is missing."));
    // On failure the viewer shows nothing, rather than stale text.
    EXPECT_TRUE(viewer.rtbHelp->toPlainText().isEmpty());

    // Switching to the licence tries to load it as well and reports its own missing file as the
    // second message.
    QTest::mouseClick(viewer.cmdEula, Qt::LeftButton);
    ASSERT_EQ(Seam.Messages().size(), 2u);
    EXPECT_EQ(Seam.Messages()[1].Text, QStringLiteral("Sorry - The help file ") + folder +
                                           QStringLiteral("/Eula.rtf is missing."));
}

TEST_F(HelpViewer, PrintsTheWholeDocumentWithoutAskingWhenNothingIsSelected) {
    Dialogs::FrmHelp viewer(Seam, nullptr, Dialogs::HelpDocument::Help, kResources);
    PrintToPdf(viewer);
    // With no selection, the seam must see no question and the whole document prints.
    QTest::mouseClick(viewer.cmdPrint, Qt::LeftButton);
    EXPECT_TRUE(Seam.Messages().empty()) << "asked about a partial print without a selection";
    // More than three pages can only come from the full help document; the part-only print below
    // gives exactly one.
    EXPECT_GT(PrintedPages(), 3);
    const QString printed = PdfText(Pdf);
    // The page count is checked before the skip, so it still counts when the text tool is missing.
    if (printed.isEmpty())
        GTEST_SKIP()
            << "pdftotext (poppler-utils) is not installed: the printed text is not checked";
    EXPECT_TRUE(printed.contains(QStringLiteral("Tallyrow Help")));
    EXPECT_TRUE(printed.contains(QStringLiteral("Take a backup of the company data first.")))
        << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Keyboard")));
    EXPECT_FALSE(printed.contains(QStringLiteral("~ProgramName~")));
}

TEST_F(HelpViewer, WithASelectionAsksAndPrintsThePartOrTheWholeAsAnswered) {
    const QString part = QStringLiteral("Take a backup of the company data first.");
    for (auto answer : {QMessageBox::Yes, QMessageBox::No}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
        // Removed each round so PrintedPages reads only this round's output.
        QFile::remove(Pdf);
        // A fresh seam per round, so the message list starts empty and holds only this round's
        // queued answer.
        TestSupport::ScriptedSeam seam;
        // Answers the Partial Print question the viewer is expected to ask.
        seam.AnswerNextMessage(answer);
        Dialogs::FrmHelp viewer(seam, nullptr, Dialogs::HelpDocument::Help, kResources);
        PrintToPdf(viewer);
        Select(viewer, part);
        QTest::mouseClick(viewer.cmdPrint, Qt::LeftButton);

        ASSERT_EQ(seam.Messages().size(), 1u);
        EXPECT_EQ(seam.Messages()[0].Title, QStringLiteral("Partial Print"));
        EXPECT_EQ(seam.Messages()[0].Icon, QMessageBox::Question);
        EXPECT_EQ(seam.Messages()[0].Text,
                  QStringLiteral("A portion of the document has been selected.\n"
                                 "Do you want to restrict the print to the selected "
                                 "portion only ?"));
        const bool partOnly = answer == QMessageBox::Yes;
        if (partOnly) {
            EXPECT_EQ(PrintedPages(), 1);
        } else {
            EXPECT_GT(PrintedPages(), 3);
        }
        const QString printed = PdfText(Pdf);
        // Continue rather than skip, so the other answer's page count still runs without the text
        // tool.
        if (printed.isEmpty())
            continue;
        EXPECT_TRUE(printed.contains(part)) << printed.toStdString();
        EXPECT_EQ(printed.contains(QStringLiteral("Tallyrow Help")), !partOnly);
        if (partOnly) {
            // With Yes, the page holds only the selection followed by its page number, 1, once
            // whitespace is collapsed.
            EXPECT_EQ(printed, part + QStringLiteral(" 1"))
                << "the selection and its page number only";
        }
    }
}

TEST_F(HelpViewer, WithoutAPrinterSaysSoAndPrintsNothing) {
    Dialogs::FrmHelp viewer(Seam, nullptr, Dialogs::HelpDocument::Help, kResources);
    // A factory returning an empty pointer means no printer is available, and the viewer must
    // report that instead of printing.
    viewer.SetPrinterFactory([] { return std::unique_ptr<QPrinter>(); });
    QTest::mouseClick(viewer.cmdPrint, Qt::LeftButton);
    ASSERT_EQ(Seam.Messages().size(), 1u);
    EXPECT_EQ(Seam.Messages()[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(Seam.Messages()[0].Title, QStringLiteral("Print Failed"));
}

TEST_F(HelpViewer, PrivacyNoticeLinkOpensThePrivacySectionOfTheLicence) {
    Dialogs::FrmHelp viewer(Seam, nullptr, Dialogs::HelpDocument::Help, kResources);
    // Shown and exposed so the text edit has a real viewport to scroll and measure.
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    // Emitted directly, as a click on the label's link would, carrying the privacy anchor.
    emit viewer.lblPnote->linkActivated(QStringLiteral("#privacy"));
    EXPECT_EQ(viewer.Shown(), Dialogs::HelpDocument::Eula);
    // The cursor is left in the block holding the Privacy heading.
    const QTextBlock block = viewer.rtbHelp->textCursor().block();
    EXPECT_TRUE(block.text().contains(QStringLiteral("Privacy"))) << block.text().toStdString();
    // Its heading is at the top of the view.
    const QRect place = viewer.rtbHelp->cursorRect();
    // The heading must sit in the top quarter of the viewport, and a scroll value above 0 proves
    // the view had to move there.
    EXPECT_LT(place.top(), viewer.rtbHelp->viewport()->height() / 4);
    EXPECT_GT(viewer.rtbHelp->verticalScrollBar()->value(), 0);
}

// What the user does with the first-use viewer.
enum class UserDoes { ClosesWithoutTicking, TicksAndCloses, TicksUnticksAndCloses };

TEST_F(HelpViewer, FirstUseAgreementEndsTheProgramUnlessTickedAndIsNotAskedOnceAgreed) {
    const struct {
        const char* name;
        UserDoes action;
        bool goesOn;
    } cases[] = {
        {"closed without ticking", UserDoes::ClosesWithoutTicking, false},
        {"ticked, then unticked", UserDoes::TicksUnticksAndCloses, false},
        {"ticked", UserDoes::TicksAndCloses, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own store, so an agreement recorded in one case cannot skip the
        // dialog in the next.
        MKesLib::MemorySettings store;
        MKesLib::ProgramSettings settings(store, Credentials);
        TestSupport::ScriptedSeam seam;
        bool sawAgreement = false;
        // The seam hands over the dialog it would run. This callback plays the user and returns
        // the dialog's result as the answer.
        seam.AnswerNextDialog([&](QDialog& dialog) {
            auto& viewer = static_cast<Dialogs::FrmHelp&>(dialog);
            // Shown so that isVisible reports the agreement widgets, since it is true only for
            // shown windows.
            viewer.show();
            sawAgreement = viewer.windowTitle() ==
                               QStringLiteral("Tallyrow - End User Licence Agreement (EULA)") &&
                           viewer.chkAgree->isVisible() && viewer.lblAgree->isVisible() &&
                           viewer.lblTick->isVisible() &&
                           viewer.cmdExit->text() == QStringLiteral("Close");
            if (c.action != UserDoes::ClosesWithoutTicking)
                QTest::mouseClick(viewer.chkAgree, Qt::LeftButton);
            if (c.action == UserDoes::TicksUnticksAndCloses)
                QTest::mouseClick(viewer.lblAgree, Qt::LeftButton);
            QTest::mouseClick(viewer.cmdExit, Qt::LeftButton);
            // Whatever result Close leaves is what AgreeToLicenceOnFirstUse gets back.
            return viewer.result();
        });
        EXPECT_EQ(Dialogs::AgreeToLicenceOnFirstUse(settings, seam, kResources), c.goesOn);
        EXPECT_TRUE(sawAgreement);
        // Exactly one dialog is run, registered under the name frmHelp.
        EXPECT_EQ(seam.DialogsShown(), std::vector<QString>{QStringLiteral("frmHelp")});

        // The next start asks again only if it was not agreed.
        TestSupport::ScriptedSeam nextStart;
        // Rejects any agreement dialog shown on the next start.
        nextStart.AnswerNextDialog([](QDialog&) { return int(QDialog::Rejected); });
        EXPECT_EQ(Dialogs::AgreeToLicenceOnFirstUse(settings, nextStart, kResources), c.goesOn);
        // Once agreed, no dialog appears and the stored agreement alone makes the call return
        // true.
        EXPECT_EQ(nextStart.DialogsShown().size(), c.goesOn ? 0u : 1u);
        // The agreement is stored as "1" and the first-run flag as "0" only after ticking;
        // otherwise neither key is written.
        EXPECT_EQ(store.Value(Dialogs::kEulaAgreeSetting),
                  c.goesOn ? std::optional<std::string>("1") : std::nullopt);
        EXPECT_EQ(store.Value(Dialogs::kFirstRunSetting),
                  c.goesOn ? std::optional<std::string>("0") : std::nullopt);
    }
}

} // namespace
