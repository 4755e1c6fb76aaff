/*
 * Tests the stock card of a 200-row chain. CurrentCard from the window's FilterCommands gathers
 * the rows, balances, description and date range; LayOutStockCard cuts them into page slices that
 * carry balances forward; and PrintStockCard writes a PDF that pdftotext reads back. The menu
 * command is then driven through the print dialog with a filter, an unwritable path, a cancel and
 * a disk that fills mid-print. Balances records each row's running balance as the fixture builds
 * the chain, so expected figures come from it rather than from the code under test.
 */
#include "shared/files.h"
#include "support/main_window_fixture.h"
#include "support/screen_capture.h"
#include "support/small_disk.h"
#include "support/status_assertions.h"
#include "transactions/filter_commands.h"
#include "transactions/stock_card.h"
#include "ui/report_list.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using TestSupport::MainWindowFixture;

namespace {

constexpr int kGI = 3, kGO = 4;

// Two decimals, the form the card uses for balances.
QString Number(double value) {
    return QString::number(value, 'f', 2);
}

// A PDF's text as pdftotext reads it, in the page's layout.
QString PdfText(const QString& file) {
    // pdftotext is started by name, and "-" sends its text to standard output, which is read once
    // the process ends.
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"),
                 {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // The reader gets up to a minute to finish.
    EXPECT_TRUE(reader.waitForFinished(60000));
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    return QString::fromUtf8(reader.readAllStandardOutput());
}

std::unique_ptr<QPrinter> PdfPrinter(const QString& file) {
    // High resolution, A4 with 15 mm margins, written as a PDF to the given file.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    return printer;
}

// 2,000 characters of words that each appear once, so that a word left out
// or cut in two is seen.
std::string LongDetails() {
    std::string text;
    // Each part is six characters long, from "w0001 " onward; 334 parts make 2004 characters,
    // which are cut back to 2000.
    for (int word = 1; text.size() < 2000; ++word) {
        char part[16];
        std::snprintf(part, sizeof part, "w%04d ", word);
        text += part;
    }
    text.resize(2000);
    return text;
}

// The stock card laid out and printed: the rows on their pages, the brought
// and carried forward balances, and texts wrapped rather than cut.
class StockCardTest : public MainWindowFixture {
protected:
    std::vector<double> Balances; // after each row of CHAIN-200
    std::string Details = LongDetails();

    // 200 rows: a goods-in of 1000, then goods-out of 1 to 5; row 100 has
    // the long details text.
    void BuildChainCompany() {
        auto builder = BuildCompany();
        ASSERT_TRUE(builder);
        builder->AddProduct("CHAIN-200", "A product with a long chain", 1.25);
        double balance = 0;
        for (int i = 0; i < 200; ++i) {
            char date[16];
            // The day cycles from 1 to 28 and the month moves on every 28 rows: row 0 is
            // 01/01/2026, row 28 is 01/02/2026 and row 199 is 04/08/2026, so March holds rows 56
            // to 83.
            std::snprintf(date, sizeof date, "%02d/%02d/2026", 1 + i % 28, 1 + i / 28 % 12);
            const bool in = i == 0;
            // Only row 0 brings stock in; every later row takes out 1 to 5, so the balance falls
            // from 1000.
            const double quantity = in ? 1000 : 1 + i % 5;
            balance += in ? quantity : -quantity;
            Balances.push_back(balance);
            // Only row 100 carries the long details.
            builder->AddTransaction("CHAIN-200", date, in ? kGI : kGO, "REF" + std::to_string(i),
                                    i == 100 ? Details : "Row " + std::to_string(i), quantity, 0,
                                    1.25, 2);
        }
        ASSERT_TRUE(TestSupport::Succeeded(builder->Finish()));
    }

    Transactions::FilterCommands& Commands() {
        // The commands object is a child of the window.
        return *Window->findChild<Transactions::FilterCommands*>();
    }

    void OpenChain() {
        BuildChainCompany();
        Open();
        Window->History().LoadProduct("CHAIN-200");
        // Unfiltered, the list holds the 200 rows with no opening row.
        ASSERT_EQ(Controls().lviTran->RowCount(), 200);
    }
};

TEST_F(StockCardTest, PagesCarryEachBalanceForwardAndHoldEveryLineOfEveryRow) {
    OpenChain();
    const Transactions::StockCard card = Commands().CurrentCard();
    ASSERT_EQ(card.Rows.size(), 200u);
    // Without a filter the opening is 0.00 and the closing is the chain's last balance.
    EXPECT_EQ(card.Opening, QStringLiteral("0.00"));
    EXPECT_EQ(card.Closing, Number(Balances.back()));
    EXPECT_EQ(card.Description, QStringLiteral("A product with a long chain"));
    EXPECT_EQ(card.DateRange, QStringLiteral("01/01/2026 to 04/08/2026"));

    const auto printer = PdfPrinter(QString::fromStdString(Root.Path() + "/unused.pdf"));
    // This is the printable area in device pixels at the printer's resolution; the layout gets a
    // rectangle of that size at the origin.
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
    const auto layout =
        Transactions::LayOutStockCard(card, QRectF(QPointF(), page.size()), printer.get());
    ASSERT_GE(layout.Pages.size(), 3u);
    // linesOf counts the lines of each row laid out so far, and carried follows the balance that
    // the next page should bring forward.
    std::vector<int> linesOf(card.Rows.size());
    QString carried = card.Opening;
    for (std::size_t p = 0; p < layout.Pages.size(); ++p) {
        SCOPED_TRACE(p);
        const auto& shown = layout.Pages[p];
        // The first page brings nothing forward; each later page brings the balance of the last
        // row begun before it.
        EXPECT_EQ(shown.BroughtForward, p == 0 ? QString() : carried);
        for (const auto& slice : shown.Slices) {
            EXPECT_EQ(slice.FirstLine, linesOf[slice.Row]) << "a row goes on where it stopped";
            linesOf[slice.Row] += slice.Lines;
            // A row's balance counts from the page where its first line is laid, so a row split
            // across a page break has already carried its balance.
            if (slice.FirstLine == 0)
                carried = card.Rows[slice.Row].Balance;
        }
        if (p + 1 < layout.Pages.size())
            EXPECT_EQ(shown.CarriedForward, carried);
        else
            EXPECT_TRUE(shown.CarriedForward.isEmpty());
    }
    for (std::size_t row = 0; row < card.Rows.size(); ++row)
        EXPECT_EQ(linesOf[row], row == 100 ? linesOf[row] : 1) << row;
    EXPECT_GT(linesOf[100], 5) << "the long details wrap";

    // A row taller than a page goes on over the next.
    Transactions::StockCard tall = card;
    // Three rows are kept, and the middle one is given kMostPrintedCharacters of details, more
    // than a page can hold.
    tall.Rows.resize(3);
    tall.Rows[1].Details = QString(Transactions::kMostPrintedCharacters, QLatin1Char('x'));
    const auto tallLayout =
        Transactions::LayOutStockCard(tall, QRectF(QPointF(), page.size()), printer.get());
    ASSERT_GE(tallLayout.Pages.size(), 3u);
    // The first slice on page 1 goes on with row 1 from a line past its first.
    EXPECT_EQ(tallLayout.Pages[1].Slices.front().Row, 1u);
    EXPECT_GT(tallLayout.Pages[1].Slices.front().FirstLine, 0);
}

TEST_F(StockCardTest, ThePdfHoldsTheBalancesAndTheLongDetailsWhole) {
    OpenChain();
    const QString file = QString::fromStdString(Root.Path() + "/card.pdf");
    const auto printer = PdfPrinter(file);
    const Transactions::StockCard card = Commands().CurrentCard();
    std::vector<std::size_t> progress;
    const std::string error = Transactions::PrintStockCard(
        *printer, card, {}, [&](std::size_t page, std::size_t) { progress.push_back(page); });
    // An empty error string means the print succeeded.
    ASSERT_EQ(error, "");
    ASSERT_GE(progress.size(), 3u);
    if (const char* folder = std::getenv("TALLYROW_SHOT_DIR"))
        QFile::copy(file, QString::fromLocal8Bit(folder) + QStringLiteral("/card.pdf"));

    const QString text = PdfText(file);
    // pdftotext ends each page with a form feed.
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(static_cast<std::size_t>(pages.size()), progress.size());
    // simplified collapses the layout's runs of spaces and line breaks to single spaces, so
    // phrases can be matched whole.
    const auto simplified = [](const QString& page) { return page.simplified(); };
    EXPECT_TRUE(simplified(pages.front()).contains(QStringLiteral("Opening balance 0.00")));
    EXPECT_TRUE(simplified(pages.front())
                    .contains(QStringLiteral("Product: CHAIN-200 - A product "
                                             "with a long chain")));
    EXPECT_TRUE(simplified(pages.back())
                    .contains(QStringLiteral("Closing balance ") + Number(Balances.back())));
    // Each page carries its last balance to the top of the next.
    const QRegularExpression carried(QStringLiteral("Carried forward (-?[0-9.]+)"));
    // The captures allow a minus sign.
    const QRegularExpression brought(QStringLiteral("Brought forward (-?[0-9.]+)"));
    for (qsizetype p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p);
        const QString page = simplified(pages[p]);
        EXPECT_TRUE(page.contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages.size())));
        EXPECT_EQ(page.contains(QStringLiteral("Brought forward")), p > 0);
        EXPECT_EQ(page.contains(QStringLiteral("Carried forward")), p + 1 < pages.size());
        if (p + 1 < pages.size()) {
            const auto out = carried.match(page);
            const auto in = brought.match(simplified(pages[p + 1]));
            ASSERT_TRUE(out.hasMatch() && in.hasMatch());
            // What a page carries forward is what the next page brings forward.
            EXPECT_EQ(out.captured(1), in.captured(1));
            // The balance of the last row on the page, as the list shows it.
            const QStringList words = page.split(QLatin1Char(' '));
            const qsizetype at = words.indexOf(QStringLiteral("Carried"));
            ASSERT_GT(at, 1);
            EXPECT_EQ(words[at - 1], out.captured(1)) << "the row just above the line";
        }
    }
    // Every word of the long details, in order: wrapped, nothing cut.
    const QString all = simplified(text);
    // Each word is searched for after the end of the last one found, so a word out of order fails
    // as well.
    qsizetype from = 0;
    for (const QString& word :
         QString::fromStdString(Details).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype found = all.indexOf(word, from);
        ASSERT_GE(found, 0) << word.toStdString();
        from = found + word.size();
    }
}

TEST_F(StockCardTest, TheMenuCommandPrintsThroughThePrintDialogAndSaysWhatItDid) {
    OpenChain();
    // A filter prints the rows it keeps, under their opening balance.
    Transactions::FilterRule rule;
    rule.From = Transactions::FilterDate("01/03/2026");
    rule.To = Transactions::FilterDate("31/03/2026");
    // The filter is applied before printing, so the card the menu prints is the filtered one.
    Commands().Apply(rule);
    const QString file = QString::fromStdString(Root.Path() + "/menu.pdf");
    Seam.AnswerNextDialog([&](QDialog& shown) {
        // The window is busy while the print dialog is up.
        EXPECT_TRUE(State.Busy);
        auto& dialog = dynamic_cast<QPrintDialog&>(shown);
        // The dialog's printer is pointed at a PDF file, so nothing goes to a real printer.
        dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog.printer()->setOutputFileName(file);
        return static_cast<int>(QDialog::Accepted);
    });
    emit Controls().mnuMenu->aboutToShow();
    ASSERT_TRUE(MenuAction("mnuStockCard")->isEnabled());
    MenuAction("mnuStockCard")->trigger();
    // A good print raises no message.
    EXPECT_TRUE(Seam.Messages().empty());
    EXPECT_FALSE(State.Busy);
    // The progress bar is back at 0 after the print.
    EXPECT_EQ(Controls().ProgressBar->value(), 0);
    EXPECT_TRUE(StatusText().startsWith(QStringLiteral("Printed the stock card of CHAIN-200: ")))
        << StatusText().toStdString();
    const QString text = PdfText(file).simplified();
    // March holds rows 56 to 83; before it the stock was Balances[55].
    EXPECT_TRUE(text.contains(QStringLiteral("Dates: 01/03/2026 to 31/03/2026")));
    // The card's header states the dates and the filter's description.
    EXPECT_TRUE(text.contains(QStringLiteral("Filter: from 01/03/2026 to 31/03/2026")));
    EXPECT_TRUE(text.contains(QStringLiteral("Opening balance ") + Number(Balances[55])));
    EXPECT_TRUE(text.contains(QStringLiteral("Closing balance ") + Number(Balances[83])));
    // The trailing space makes each match a whole reference.
    EXPECT_FALSE(text.contains(QStringLiteral("REF55 ")));
    EXPECT_TRUE(text.contains(QStringLiteral("REF56 ")));

    // A file that cannot be written is a failure, and said.
    Seam.AnswerNextDialog([&](QDialog& shown) {
        auto& dialog = dynamic_cast<QPrintDialog&>(shown);
        dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
        // The path lies under folders that are not created here, so the file cannot be made.
        dialog.printer()->setOutputFileName(QString::fromStdString(Root.Path() + "/no/such/x.pdf"));
        return static_cast<int>(QDialog::Accepted);
    });
    MenuAction("mnuStockCard")->trigger();
    // One message is raised, titled as a failed print.
    ASSERT_EQ(Seam.Messages().size(), 1u);
    EXPECT_EQ(Seam.Messages()[0].Title, QStringLiteral("Print Stock Card Failed"));
    EXPECT_TRUE(Seam.Messages()[0].Text.contains(QStringLiteral("could not be printed")));
    EXPECT_FALSE(State.Busy);

    // Cancel prints nothing and says nothing.
    MenuAction("mnuStockCard")->trigger();
    // The count is still the one earlier message, so nothing new is said.
    EXPECT_EQ(Seam.Messages().size(), 1u);
    EXPECT_FALSE(State.Busy);
}

// Qt's printer says nothing when the disk cuts its file short: the print
// must find it out, say so, and leave the chosen name as it was.
TEST_F(StockCardTest, APrintCutShortByAFullDiskFailsAndLeavesTheChosenNameAsItWas) {
    OpenChain();
    const std::string folder = Root.Path() + "/small";
    // A one-megabyte disk is mounted at folder; the test needs Mounted and stops with WhyNot
    // otherwise.
    TestSupport::SmallDisk disk(folder, 1024 * 1024);
    ASSERT_TRUE(disk.Mounted()) << disk.WhyNot();
    const std::string chosen = folder + "/card.pdf";
    // Queues an answer that points the printer at file, then runs the menu command.
    auto printTo = [&](const std::string& file) {
        Seam.AnswerNextDialog([file](QDialog& shown) {
            auto& dialog = dynamic_cast<QPrintDialog&>(shown);
            dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog.printer()->setOutputFileName(QString::fromStdString(file));
            return static_cast<int>(QDialog::Accepted);
        });
        MenuAction("mnuStockCard")->trigger();
    };
    // The folder's entry names, sorted, show what the print left behind.
    auto names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    // One page, as the printer finishes it without a word: a card of
    // several pages at least fails at the next page.
    Transactions::FilterRule rule;
    rule.From = Transactions::FilterDate("01/03/2026");
    rule.To = Transactions::FilterDate("31/03/2026");
    Commands().Apply(rule);
    emit Controls().mnuMenu->aboutToShow();
    ASSERT_TRUE(MenuAction("mnuStockCard")->isEnabled());

    // With no file of that name, and with one the user had.
    for (const bool hadOne : {false, true}) {
        SCOPED_TRACE(hadOne ? "over a file the user had" : "under a new name");
        const std::string old = "the user's own file\n";
        if (hadOne) {
            // The user's own file sits under the chosen name before the disk is filled.
            ASSERT_TRUE(MKesLib::WriteTextFile(chosen, old).Ok());
        }
        // 8 KB left: the printer starts the file and the disk cuts it short.
        ASSERT_TRUE(disk.Fill());
        const std::string filler = folder + "/filler";
        ASSERT_EQ(::truncate(filler.c_str(),
                             static_cast<off_t>(std::filesystem::file_size(filler) - 8192)),
                  0);
        // The count is taken first, so exactly one new message is expected.
        const std::size_t shown = Seam.Messages().size();
        printTo(chosen);
        ASSERT_EQ(Seam.Messages().size(), shown + 1);
        const auto& message = Seam.Messages().back();
        EXPECT_EQ(message.Icon, QMessageBox::Critical);
        EXPECT_EQ(message.Title, QStringLiteral("Print Stock Card Failed"));
        {
            // The recorded message is shown in a real box only to save a picture of it.
            QMessageBox box(message.Icon, message.Title, message.Text, QMessageBox::Ok);
            box.show();
            QCoreApplication::processEvents();
            TestSupport::SaveScreenshot(box.grab().toImage(),
                                        hadOne ? QStringLiteral("print-failed-kept.png")
                                               : QStringLiteral("print-failed-new.png"));
        }
        // The message says the file was cut short and the disk is full.
        EXPECT_TRUE(message.Text.contains(QStringLiteral("was not written whole")))
            << message.Text.toStdString();
        EXPECT_TRUE(message.Text.contains(QStringLiteral("is full"))) << message.Text.toStdString();
        // Its last part depends on whether a file stood under the chosen name before the print.
        EXPECT_TRUE(message.Text.contains(hadOne ? QStringLiteral("is as it was before the print")
                                                 : QStringLiteral("No file ")))
            << message.Text.toStdString();
        EXPECT_FALSE(StatusText().startsWith(QStringLiteral("Printed")))
            << StatusText().toStdString();
        EXPECT_FALSE(State.Busy);
        if (hadOne) {
            std::string content;
            MKesLib::Result<std::string> readContent = MKesLib::ReadTextFile(chosen);
            ASSERT_TRUE(readContent.Ok()) << readContent.Reason();
            content = std::move(readContent).Value();
            // The user's file still holds exactly what it held, and no other file remains beside
            // filler.
            EXPECT_TRUE(content == old) << "the user's file was replaced";
            EXPECT_EQ(names(), (std::vector<std::string>{"card.pdf", "filler"}));
        } else {
            // Nothing of the print is left in the folder.
            EXPECT_EQ(names(), std::vector<std::string>{"filler"}) << "nothing half written";
        }
        // Free gives the space back before the next pass.
        disk.Free();
    }

    // With room again the whole card replaces the user's file.
    printTo(chosen);
    EXPECT_TRUE(StatusText().startsWith(QStringLiteral("Printed the stock card of CHAIN-200: ")))
        << StatusText().toStdString();
    // Only card.pdf remains: filler is gone after Free, and no spare file is left behind.
    EXPECT_EQ(names(), std::vector<std::string>{"card.pdf"});
    // The file holds the whole filtered card, down to March's closing balance.
    EXPECT_TRUE(PdfText(QString::fromStdString(chosen))
                    .simplified()
                    .contains(QStringLiteral("Closing balance ") + Number(Balances[83])));
}

} // namespace
