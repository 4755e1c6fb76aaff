// Filters a 100,000-row chain in the main window and prints its stock card
// to a PDF file, as the Menu commands do, each beside a floor measured in the
// same run: for the filter, one pass over the list reading each row's date,
// reference and details (what any filter has to look at); for the card, the
// same rows drawn as plain lines on as many PDF pages, with no wrapping,
// headings or balances.

#include "app/frm_main.h"
#include "demo/company_builder.h"
#include "sage/embedded_stock_data.h"
#include "shared/settings.h"
#include "shared/setup_file.h"
#include "support/scripted_seam.h"
#include "support/test_environment.h"
#include "transactions/filter_commands.h"
#include "transactions/transaction_history.h"
#include "ui/main_controls.h"
#include "ui/report_list.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLength = 100000;

// Converts a steady_clock duration into fractional seconds, the unit every time in this file is
// printed in.
double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Builds a company holding one product whose chain has kLength transactions, and prints the reason
// to stderr and returns false if creating or finishing it fails. Dates cycle day 1 to 28, then
// month, then year 2020 to 2029: for i = 1000, the day is 1 + 1000 % 28 = 21, the month is 1 + 35
// % 12 = 12 and the year is 2020 + 2 = 2022, giving "21/12/2022".
bool MakeChainCompany(const std::string& dataPath, const std::string& code) {
    auto created = Sage::CompanyBuilder::Create(dataPath, Sage::CompanyOptions{});
    if (!created.Ok()) {
        std::fprintf(stderr, "cannot create the company: %s\n", created.Reason().c_str());
        return false;
    }
    auto builder = std::move(created).Value();
    builder->AddProduct(code, "Long chain", 1.25);
    // The type pattern repeats every ten rows, so each type's share of the chain is fixed; for
    // example, 4 is half of all rows.
    const int types[] = {3, 4, 4, 1, 4, 5, 4, 7, 4, 2};
    for (int i = 0; i < kLength; ++i) {
        char date[16];
        std::snprintf(date, sizeof date, "%02d/%02d/%04d", 1 + i % 28, 1 + (i / 28) % 12,
                      2020 + i / 336 % 10);
        // Every 50th row's details end with " for ACME Supplies", so 2,000 of the 100,000 rows
        // contain "acme".
        builder->AddTransaction(code, date, types[i % 10], "REF" + std::to_string(i),
                                "Details of transaction " + std::to_string(i) +
                                    (i % 50 == 0 ? " for ACME Supplies" : ""),
                                1 + i % 97 * 0.5, i % 3, 1 + i % 13 * 0.01, 2.5 + i % 7 * 0.1);
    }
    if (const MKesLib::Status finished = builder->Finish(); !finished.Ok()) {
        std::fprintf(stderr, "cannot finish the company: %s\n", finished.Reason().c_str());
        return false;
    }
    return true;
}

// Reads the date, reference and details cells of every stored row once: a length test on the date
// and a case-insensitive "acme" search in the other two. The hit count decides the result, so a
// list with nothing to find gives -1. Because main keeps the smallest of three runs, that -1
// becomes the floor and turns the run into FAIL.
double FilterFloor(const Ui::ReportListModel& model) {
    const auto start = Clock::now();
    std::size_t found = 0;
    for (std::uint32_t row = 0; row < model.StoredRows(); ++row) {
        found += model.StoredCellView(row, 0).size() == 10;
        found += model.StoredCellView(row, 2).contains(u"acme", Qt::CaseInsensitive);
        found += model.StoredCellView(row, 3).contains(u"acme", Qt::CaseInsensitive);
    }
    const double seconds = Seconds(Clock::now() - start);
    return found > 0 ? seconds : -1;
}

// Both the real card and its floor print through this setup (A4 PDF, high resolution, 15 mm
// margins), so both draw on the same page geometry.
std::unique_ptr<QPrinter> PdfPrinter(const QString& file) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    return printer;
}

// The clock starts before the QPainter is built, because building it begins the PDF. The real
// print's page-opening cost is therefore counted here too.
double CardFloor(const Transactions::StockCard& card, const QString& file, std::size_t pages) {
    const auto printer = PdfPrinter(file);
    const auto start = Clock::now();
    QPainter painter(printer.get());
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(8.5);
    painter.setFont(font);
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
    const double line = QFontMetricsF(font, printer.get()).lineSpacing();
    // This is a ceiling division, so the rows fit in the given page count: 100,000 rows on 1,500
    // pages gives (100,000 + 1,499) / 1,500 = 67 per page. The caller only gets here when pages >
    // 0.
    const std::size_t perPage = (card.Rows.size() + pages - 1) / pages;
    // Seven equal columns, one for each cell drawn below.
    const double column = page.width() / 7;
    for (std::size_t row = 0; row < card.Rows.size(); ++row) {
        if (row > 0 && row % perPage == 0)
            printer->newPage();
        // The line position restarts at the top of each new page.
        const double y = static_cast<double>(row % perPage) * line;
        const auto& cells = card.Rows[row];
        int k = 0;
        for (const QString* text : {&cells.Date, &cells.Type, &cells.Reference, &cells.Details,
                                    &cells.In, &cells.Out, &cells.Balance})
            painter.drawText(QRectF(column * k++, y, column, line), Qt::AlignLeft, *text);
    }
    // Ending the painter finishes writing the PDF, so that cost falls inside the timing.
    painter.end();
    return Seconds(Clock::now() - start);
}

} // namespace

int main(int argc, char** argv) {
    TestSupport::TempDir root;
    TestSupport::IsolateFromUser(root.Path());
    // A caller's choice of platform is kept. Otherwise the offscreen one lets the window run
    // without a display.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);

    const std::string dataPath = root.Path() + "/Chain/Accdata";
    const std::string code = "CHAIN-100000";
    if (!MakeChainCompany(dataPath, code))
        return 1;
    MKesLib::AppState state;
    MKesLib::MemorySettings store;
    MKesLib::MemoryCredentialStore credentials;
    MKesLib::ProgramSettings settings{store, credentials};
    TestSupport::ScriptedSeam seam;
    state.DataPath = dataPath;
    state.SageVersion = MKesLib::GetCompanyVersion(dataPath);
    state.StartupCaption = "Tallyrow";
    state.CacheTag = "Prod";
    App::FrmMain window(state, settings, seam,
                        [] { return std::make_unique<Sage::EmbeddedStockData>(); });
    window.Load();
    window.History().LoadProduct(code);
    auto* commands = window.findChild<Transactions::FilterCommands*>();
    const Ui::ReportListModel& model = *window.Controls().lviTran->Model();
    // The filter commands must exist and the list must show exactly kLength rows before anything
    // is timed. Otherwise the ratios would compare different amounts of work.
    if (!commands || model.RowCount() != kLength) {
        std::fprintf(stderr, "the chain did not load: %d rows\n", model.RowCount());
        return 1;
    }

    // The floor is the best of three passes, as each filter case below is.
    double floor = 1e9;
    for (int i = 0; i < 3; ++i)
        floor = std::min(floor, FilterFloor(model));
    struct Case {
        const char* What;
        Transactions::FilterRule Rule;
    };
    std::vector<Case> cases(4);
    cases[0].What = "a year";
    cases[0].Rule.From = Transactions::FilterDate("01/01/2024");
    cases[0].Rule.To = Transactions::FilterDate("31/12/2024");
    cases[1].What = "goods in and out";
    // Only type entries 2 and 3 stay on; every other type is filtered out.
    cases[1].Rule.Types.fill(false);
    cases[1].Rule.Types[2] = cases[1].Rule.Types[3] = true;
    cases[2].What = "\"acme\" in the texts";
    cases[2].Rule.Contains = "acme";
    cases[3].What = "all of it, with the stock at a day";
    // The combined case copies the year's date range and the type mask, then adds the text search
    // and the stock date.
    cases[3].Rule = cases[0].Rule;
    cases[3].Rule.Types = cases[1].Rule.Types;
    cases[3].Rule.Contains = "acme";
    cases[3].Rule.StockAt = Transactions::FilterDate("30/06/2024");
    bool ok = floor > 0;
    std::printf("filter of a chain of %d rows: floor (one pass over the texts) %.4f s\n", kLength,
                floor);
    for (const Case& c : cases) {
        double best = 1e9;
        for (int i = 0; i < 3; ++i) {
            // Each run starts from the unfiltered list, so no Apply can benefit from the one
            // before it.
            commands->ClearFilter();
            const auto start = Clock::now();
            commands->Apply(c.Rule);
            best = std::min(best, Seconds(Clock::now() - start));
        }
        // A case passes only if its best time is under 0.2 s and the filter is still reported as
        // on afterwards.
        const bool fast = best < 0.2 && commands->FilterOn();
        ok = ok && fast;
        std::printf("  %-36s %.4f s, ratio %.2f, %s 0.2 s; %d rows shown\n", c.What, best,
                    best / floor, fast ? "under" : "OVER", model.RowCount() - 1);
    }

    commands->ClearFilter();
    // The filter is cleared first, so the card holds the whole chain.
    const Transactions::StockCard card = commands->CurrentCard();
    const QString file = QString::fromStdString(root.Path() + "/card.pdf");
    const auto printer = PdfPrinter(file);
    std::size_t pages = 0;
    const auto start = Clock::now();
    const std::string error = Transactions::PrintStockCard(
        *printer, card, {}, [&pages](std::size_t, std::size_t total) { pages = total; });
    const double cardSeconds = Seconds(Clock::now() - start);
    // The floor writes to its own file next to the card, so it does not overwrite the card whose
    // size is checked below.
    const double cardFloor =
        pages > 0 ? CardFloor(card, file + QStringLiteral(".floor.pdf"), pages) : 0;
    const bool printed = error.empty() && pages > 0 && QFileInfo(file).size() > 0;
    std::printf("stock card of %zu rows: %zu pages, %.1f MB, %.2f s (%s 30 s); floor (plain lines "
                "on as many pages) %.2f s, ratio %.2f%s%s\n",
                card.Rows.size(), pages, static_cast<double>(QFileInfo(file).size()) / 1e6,
                cardSeconds, cardSeconds < 30 ? "under" : "OVER", cardFloor,
                cardFloor > 0 ? cardSeconds / cardFloor : 0.0, error.empty() ? "" : ": ",
                error.c_str());
    // The overall result needs every filter case, a non-empty card file with no error, and a print
    // under 30 s.
    ok = ok && printed && cardSeconds < 30;
    window.close();
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
