/*
 * Lays out and prints a stock card: a product's rows in seven columns between an opening and a
 * closing balance, across as many pages as needed. LayOutStockCard measures texts with the
 * device's font metrics, fixes the column widths, wraps the heading and splits rows into per-page
 * slices of lines. It also records the balance carried from page to page. PaintCardPage draws one
 * page from that layout, wrapping each cell again with the same widths so the lines match the
 * count. PrintStockCard drives both through a QPainter, and for file output paints into a separate
 * file that PrintedFile puts under the chosen name once it is finished.
 */
#include "transactions/stock_card.h"

#include "transactions/printed_file.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

namespace Transactions {
namespace {

// Column indices are used as numbers throughout: 3 is Details, the column that takes the leftover
// width, and 4 to 6 are In, Out and Balance.
constexpr const char* kCaptions[kCardColumns] = {"Date", "Type", "Reference", "Details",
                                                 "In",   "Out",  "Balance"};
constexpr double kPointSize = 8.5;

// In, Out and Balance are right-aligned; the others are left-aligned.
bool RightAligned(std::size_t column) {
    return column >= 4;
}

// Maps a column index to its field; any index above 5 gives Balance.
const QString& Cell(const StockCardRow& row, std::size_t column) {
    switch (column) {
    case 0:
        return row.Date;
    case 1:
        return row.Type;
    case 2:
        return row.Reference;
    case 3:
        return row.Details;
    case 4:
        return row.In;
    case 5:
        return row.Out;
    default:
        return row.Balance;
    }
}

std::vector<QString> Wrap(const QString& text, double width, const QFontMetricsF& metrics);

// How many lines each cell of a row takes, and so the row.
int RowLines(const StockCardRow& row, const CardLayout& layout, const QFontMetricsF& metrics) {
    // The cell with the most wrapped lines sets the row's height. An all-empty row still takes one
    // line, because Wrap returns one line for empty text.
    int lines = 1;
    for (std::size_t column = 0; column < kCardColumns; ++column) {
        const int count = static_cast<int>(
            Wrap(PrintedText(Cell(row, column)), layout.Width[column], metrics).size());
        lines = std::max(lines, count);
    }
    return lines;
}

// The widest text of a column, never wider than `most`.
double Widest(const StockCard& card, std::size_t column, const QFontMetricsF& metrics,
              const QFontMetricsF& bold, double most) {
    // Starts from the bold caption, so a column is never narrower than its caption unless the cap
    // is smaller.
    double widest = bold.horizontalAdvance(QString::fromLatin1(kCaptions[column]));
    for (const StockCardRow& row : card.Rows) {
        const QString& text = Cell(row, column);
        // Any cell over 200 characters ends the measuring and takes the cap outright.
        if (text.size() > 200) // wider than any column may be anyway
            return most;
        widest = std::max(widest, metrics.horizontalAdvance(text));
        // Once the cap is reached, no later row can change the result.
        if (widest >= most)
            return most;
    }
    // The number columns also make room for the raw opening and closing balances.
    if (column >= 4)
        for (const QString& balance : {card.Opening, card.Closing})
            widest = std::max(widest, metrics.horizontalAdvance(balance));
    return std::min(widest, most);
}

} // namespace

QString PrintedText(const QString& whole) {
    const bool cut = whole.size() > kMostPrintedCharacters;
    const QStringView text = cut ? QStringView(whole).first(kMostPrintedCharacters) : whole;
    bool plain = true;
    // The first pass only decides whether escaping is needed, so a plain text that is not cut is
    // returned without copying.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F) ||
            c.unicode() == 0x2028 || c.unicode() == 0x2029) {
            plain = false;
            break;
        }
    if (plain && !cut)
        return whole;
    QString printed;
    if (plain) {
        printed = text.toString();
    } else {
        printed.reserve(text.size() + 16);
        for (const QChar c : text) {
            const char16_t unit = c.unicode();
            if (unit == u'\t')
                printed += QLatin1Char(' ');
            else if (unit == u'\n')
                printed += QStringLiteral("\\n");
            else if (unit == u'\r')
                printed += QStringLiteral("\\r");
            else if (unit < 0x20 || unit == 0x7F)
                printed += QStringLiteral("\\x%1").arg(unit, 2, 16, QLatin1Char('0'));
            else if ((unit >= 0x80 && unit <= 0x9F) || unit == 0x2028 || unit == 0x2029)
                printed += QStringLiteral("\\u%1").arg(unit, 4, 16, QLatin1Char('0'));
            else
                printed += c;
        }
    }
    if (cut)
        printed += QStringLiteral(" [... %1 more characters not printed]")
                       .arg(whole.size() - kMostPrintedCharacters);
    return printed;
}

std::vector<QString> WrapText(const QString& text, double width, const QFont& font,
                              QPaintDevice* device) {
    // The same wrapping as the card's cells, with metrics built from a font and device; the
    // heading uses it below.
    return Wrap(text, width, QFontMetricsF(font, device));
}

namespace {

std::vector<QString> Wrap(const QString& text, double width, const QFontMetricsF& metrics) {
    // Empty or fitting text comes back as one unchanged line, so the result is never an empty
    // vector.
    if (text.isEmpty() || metrics.horizontalAdvance(text) <= width)
        return {text};
    std::vector<QString> lines;
    QString line;
    auto fits = [&](const QString& candidate) {
        return metrics.horizontalAdvance(candidate) <= width;
    };
    // Spaces are kept as they stand inside a line; only the one a line
    // breaks at is left out.
    const QStringList words = text.split(QLatin1Char(' '));
    for (qsizetype w = 0; w < words.size(); ++w) {
        const QString& word = words[w];
        // The first word starts the line with no space before it.
        QString candidate = w == 0 ? word : line + QLatin1Char(' ') + word;
        if (fits(candidate)) {
            line = std::move(candidate);
            continue;
        }
        // At the first word nothing has been gathered yet, so there is no line to push.
        if (w > 0)
            lines.push_back(line);
        line.clear();
        // A word that fits alone starts the next line.
        if (fits(word)) {
            line = word;
            continue;
        }
        // A word wider than the line breaks where the line is full, never
        // between the halves of a character that takes two units.
        qsizetype start = 0;
        // Greedy split: each part grows one character at a time, or by a surrogate pair as one,
        // until the next would overflow. A part's first character is always taken, so a part is
        // never empty and the loop always advances, even when one character is wider than the
        // column. The last part stays open so the next words can join it.
        while (start < word.size()) {
            qsizetype end = start;
            while (end < word.size()) {
                qsizetype next = end + 1;
                // A high surrogate takes its low half along, so a pair is never split across
                // lines.
                if (word[end].isHighSurrogate() && next < word.size())
                    ++next;
                if (end > start && !fits(word.mid(start, next - start)))
                    break;
                end = next;
            }
            const QString part = word.mid(start, end - start);
            start = end;
            if (start < word.size())
                lines.push_back(part);
            else
                line = part;
        }
    }
    // The open line is always pushed, so the last words are never lost.
    lines.push_back(line);
    return lines;
}

} // namespace

CardLayout LayOutStockCard(const StockCard& card, const QRectF& page, QPaintDevice* device,
                           const std::function<void(std::size_t rows)>& progress) {
    CardLayout layout;
    layout.Font = QFont(QStringLiteral("DejaVu Sans"), 1);
    layout.Font.setPointSizeF(kPointSize);
    // Measured as the page draws it: hinting for a screen would make texts
    // seem wider than they print.
    layout.Font.setHintingPreference(QFont::PreferNoHinting);
    layout.Bold = layout.Font;
    layout.Bold.setBold(true);
    layout.Page = page;
    const QFontMetricsF metrics(layout.Font, device);
    const QFontMetricsF bold(layout.Bold, device);
    // The taller of the regular and bold spacing, so bold captions and balance lines fit the same
    // grid as the rows.
    layout.LineHeight = std::max(metrics.lineSpacing(), bold.lineSpacing());
    // The gap between columns is the width of "MM" in the body font.
    layout.Gap = metrics.horizontalAdvance(QStringLiteral("MM"));

    // Numbers and dates as wide as their widest text; the details take what
    // is left, and every column wraps what does not fit.
    const double width = page.width();
    // Each cap is a fraction of the page width: on a page 1000 pixels wide, Date may take at most
    // 140. Details is not measured here.
    std::array<double, kCardColumns> most = {0.14, 0.06, 0.16, 1.0, 0.13, 0.13, 0.13};
    for (std::size_t column = 0; column < kCardColumns; ++column)
        if (column != 3)
            layout.Width[column] = Widest(card, column, metrics, bold, width * most[column]);
    double used = layout.Gap * (kCardColumns - 1);
    for (std::size_t column = 0; column < kCardColumns; ++column)
        if (column != 3)
            used += layout.Width[column];
    // Details takes what remains after the six other columns and six gaps, but never less than a
    // fifth of the page. With width 1000, others totalling 600 and gaps of 10, that is 340; if the
    // others total 900, it is 200.
    layout.Width[3] = std::max(width * 0.2, width - used);
    double left = page.left();
    // Left edges add up in order: each column starts one gap after the end of the one before.
    for (std::size_t column = 0; column < kCardColumns; ++column) {
        layout.Left[column] = left;
        left += layout.Width[column] + layout.Gap;
    }

    layout.Heading.push_back(QStringLiteral("Company: ") + PrintedText(card.Company));
    layout.Heading.push_back(QStringLiteral("Product: ") + PrintedText(card.StockCode) +
                             QStringLiteral(" - ") + PrintedText(card.Description));
    layout.Heading.push_back(QStringLiteral("Dates: ") + PrintedText(card.DateRange));
    if (!card.Filter.isEmpty())
        layout.Heading.push_back(QStringLiteral("Filter: ") + PrintedText(card.Filter));
    // The heading is wrapped once, here, so its line count feeds the page budget below and
    // PaintCardPage draws the lines as stored.
    std::vector<QString> heading;
    for (const QString& line : layout.Heading)
        for (QString& part : WrapText(line, width, layout.Font, device))
            heading.push_back(std::move(part));
    layout.Heading = std::move(heading);

    // Each page: the title, the heading, the captions with a rule, the
    // opening or brought forward line, the rows, the carried forward or
    // closing line with a rule, and the page number.
    // In lines: the title, the heading, half a line, the captions and a
    // quarter below their rule, the opening line; after the rows, half a
    // line around the rule, the closing line and the page number.
    const double fixedLines =
        1 + static_cast<double>(layout.Heading.size()) + 0.5 + 1.25 + 1 + 0.5 + 1 + 1 + 0.25;
    // At least one row line per page, even when the heading fills it.
    const int rowLines =
        std::max(1, static_cast<int>(page.height() / layout.LineHeight - fixedLines));

    // Starts with one page, so a card with no rows still prints one page with both balances.
    std::vector<CardPage> pages(1);
    int linesLeft = rowLines;
    QString lastBalance = card.Opening;
    // The balance after the last row begun so far ends this page and heads the next.
    auto newPage = [&] {
        pages.back().CarriedForward = lastBalance;
        pages.emplace_back().BroughtForward = lastBalance;
        linesLeft = rowLines;
    };
    for (std::size_t index = 0; index < card.Rows.size(); ++index) {
        const int lines = RowLines(card.Rows[index], layout, metrics);
        // A row that does not fit in what is left moves whole to a new page. It stays and splits
        // where it is if the page has no rows yet or the row is taller than a whole page.
        if (lines > linesLeft && linesLeft < rowLines && lines <= rowLines)
            newPage();
        int first = 0;
        while (first < lines) {
            // A split row goes on at the top of a new page.
            if (linesLeft == 0)
                newPage();
            const int take = std::min(linesLeft, lines - first);
            pages.back().Slices.push_back({index, first, take});
            // The balance is taken when the row's first line is placed, so a split row already
            // counts in the carried-forward balance of the page where it begins.
            if (first == 0)
                lastBalance = PrintedText(card.Rows[index].Balance);
            first += take;
            linesLeft -= take;
        }
        // Progress is reported after every 1000 rows (1000, 2000, ...); a final partial count is
        // not reported.
        if (progress && (index + 1) % 1000 == 0)
            progress(index + 1);
    }
    layout.Pages = std::move(pages);
    return layout;
}

void PaintCardPage(QPainter& painter, const StockCard& card, const CardLayout& layout,
                   std::size_t pageIndex) {
    // pageIndex must be below layout.Pages.size().
    const CardPage& page = layout.Pages[pageIndex];
    const double lineHeight = layout.LineHeight;
    const QRectF& area = layout.Page;
    // Metrics from the painter's device, so cells wrap here as they did in the layout when it was
    // measured on the same device.
    const QFontMetricsF metrics(layout.Font, painter.device());
    double y = area.top();
    auto text = [&](double x, double width, const QString& line, bool right) {
        painter.drawText(
            QRectF(x, y, width, lineHeight),
            static_cast<int>((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter), line);
    };
    auto rule = [&](double at) {
        painter.drawLine(QPointF(area.left(), at), QPointF(area.right(), at));
    };
    auto balanceLine = [&](const QString& caption, const QString& balance) {
        painter.setFont(layout.Bold);
        // The caption spans columns 0 to 3, and the balance is right-aligned in column 6.
        text(layout.Left[0], layout.Left[3] + layout.Width[3] - layout.Left[0], caption, false);
        text(layout.Left[6], layout.Width[6], balance, true);
        painter.setFont(layout.Font);
        y += lineHeight;
    };

    // The pen is a sixteenth of a line high, but at least 1.
    painter.setPen(QPen(Qt::black, std::max(1.0, lineHeight / 16)));
    painter.setFont(layout.Bold);
    text(area.left(), area.width(), QStringLiteral("Stock Card"), false);
    y += lineHeight;
    painter.setFont(layout.Font);
    for (const QString& line : layout.Heading) {
        text(area.left(), area.width(), line, false);
        y += lineHeight;
    }
    y += lineHeight / 2;
    painter.setFont(layout.Bold);
    for (std::size_t column = 0; column < kCardColumns; ++column)
        text(layout.Left[column], layout.Width[column], QString::fromLatin1(kCaptions[column]),
             RightAligned(column));
    y += lineHeight;
    rule(y);
    y += lineHeight / 4;
    painter.setFont(layout.Font);

    if (pageIndex == 0)
        balanceLine(QStringLiteral("Opening balance"), PrintedText(card.Opening));
    else
        balanceLine(QStringLiteral("Brought forward"), page.BroughtForward);

    for (const CardSlice& slice : page.Slices) {
        const StockCardRow& row = card.Rows[slice.Row];
        double bottom = y;
        for (std::size_t column = 0; column < kCardColumns; ++column) {
            // Each cell is wrapped again as in RowLines, and only this slice's lines, from
            // FirstLine on for Lines lines, are drawn.
            const std::vector<QString> lines =
                Wrap(PrintedText(Cell(row, column)), layout.Width[column], metrics);
            double at = y;
            for (int k = slice.FirstLine;
                 k < slice.FirstLine + slice.Lines && k < static_cast<int>(lines.size()); ++k) {
                painter.drawText(
                    QRectF(layout.Left[column], at, layout.Width[column], lineHeight),
                    static_cast<int>((RightAligned(column) ? Qt::AlignRight : Qt::AlignLeft) |
                                     Qt::AlignVCenter),
                    lines[static_cast<std::size_t>(k)]);
                at += lineHeight;
            }
            // A slice moves y down by its full line count even where some cells have fewer lines,
            // so the next row starts below all of them.
            bottom = std::max(bottom, y + lineHeight * slice.Lines);
        }
        y = bottom;
    }

    const bool last = pageIndex + 1 == layout.Pages.size();
    // A carried forward balance stands at the page's foot, where the next
    // page's brought forward one is looked for; the closing one ends the rows.
    if (!last)
        y = std::max(y, area.bottom() - lineHeight * 2.5);
    y += lineHeight / 4;
    rule(y);
    y += lineHeight / 4;
    if (last)
        balanceLine(QStringLiteral("Closing balance"), PrintedText(card.Closing));
    else
        balanceLine(QStringLiteral("Carried forward"), page.CarriedForward);

    // The footer always takes the page's last line, wherever the rows ended.
    y = area.bottom() - lineHeight;
    text(area.left(), area.width() / 2, QStringLiteral("Printed ") + card.PrintedAt, false);
    text(area.left() + area.width() / 2, area.width() / 2,
         QStringLiteral("Page %1 of %2").arg(pageIndex + 1).arg(layout.Pages.size()), true);
}

namespace {

// Paints every page on the printer as it is set up.
std::string PaintCard(QPrinter& printer, const StockCard& card, const QString& shownName,
                      const std::function<void(std::size_t rows)>& laidOut,
                      const std::function<void(std::size_t page, std::size_t pages)>& printed) {
    QPainter painter;
    // If the painter cannot start, the message depends on whether a file was the target.
    if (!painter.begin(&printer))
        return shownName.isEmpty()
                   ? "The printer could not be started."
                   : "The file " + shownName.toStdString() + " could not be written.";
    // The printable area in device pixels at the printer's resolution; only its size is used.
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    // The painter's origin is the printable area's corner.
    const CardLayout layout =
        LayOutStockCard(card, QRectF(0, 0, page.width(), page.height()), &printer, laidOut);
    for (std::size_t index = 0; index < layout.Pages.size(); ++index) {
        // Every page but the first needs newPage. If it fails, the message gives the count already
        // printed: at index 3, pages 1 to 3 were printed.
        if (index > 0 && !printer.newPage()) {
            painter.end();
            return "The printer took no more pages after page " + std::to_string(index) + ".";
        }
        PaintCardPage(painter, card, layout, index);
        if (printed)
            printed(index + 1, layout.Pages.size());
    }
    // A failed end or an Error state is a failure, checked before Aborted.
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        return "The printer did not finish the card.";
    if (printer.printerState() == QPrinter::Aborted)
        return "The print was cancelled.";
    // An empty string means the card printed.
    return {};
}

} // namespace

std::string
PrintStockCard(QPrinter& printer, const StockCard& card,
               const std::function<void(std::size_t rows)>& laidOut,
               const std::function<void(std::size_t page, std::size_t pages)>& printed) {
    const QString chosen = printer.outputFileName();
    // With no file name the card goes to a real printer and is painted directly.
    if (chosen.isEmpty())
        return PaintCard(printer, card, chosen, laidOut, printed);

    // The printer writes a file of our own beside the chosen one, which
    // takes the chosen name only once it is whole: the printer does not
    // tell when a full disk cut its file short.
    PrintedFile file(QFile::encodeName(chosen).toStdString());
    if (std::string error = file.Create(); !error.empty())
        return error;
    printer.setOutputFileName(QFile::decodeName(file.TemporaryPath().c_str()));
    std::string error = PaintCard(printer, card, chosen, laidOut, printed);
    // The output format is noted for Place before the chosen name is put back.
    const bool pdf = printer.outputFormat() == QPrinter::PdfFormat;
    // The printer gets the chosen name back whatever happened, so its settings are as the caller
    // left them.
    printer.setOutputFileName(chosen);
    if (error.empty())
        error = file.Place(pdf);
    // When painting or placing failed and the file did not take the chosen name, PrintedFile's
    // account of the chosen file is added to the error.
    if (!error.empty() && !file.Placed())
        error += " " + file.LeftAsItWas();
    return error;
}

} // namespace Transactions
