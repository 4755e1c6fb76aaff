#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class QPaintDevice;
class QPainter;
class QPrinter;

namespace Transactions {

// The stock card of one product: the opening balance, one line per
// transaction and the closing balance, for an accountant or an auditor.
// Every text is as the transaction list shows it.
struct StockCardRow {
    QString Date, Type, Reference, Details, In, Out, Balance;
};

struct StockCard {
    QString Company;
    QString StockCode;
    QString Description;
    QString DateRange; // "01/03/2026 to 31/03/2026"
    QString Filter;    // what a filter asks for; empty when none is on
    QString PrintedAt;
    QString Opening;
    QString Closing;
    std::vector<StockCardRow> Rows;
};

// A stored text may be of any length; beyond this many characters a cell
// prints its start and says how much is left out, rather than run to
// thousands of pages.
inline constexpr int kMostPrintedCharacters = 20000;

// The card's seven columns: date, type, reference, details, in, out, balance.
inline constexpr std::size_t kCardColumns = 7;

// Lines [FirstLine, FirstLine + Lines) of a row's wrapped cells: a row
// taller than a page goes on over the next.
struct CardSlice {
    std::size_t Row = 0;
    int FirstLine = 0;
    int Lines = 0;
};

struct CardPage {
    std::vector<CardSlice> Slices;
    QString BroughtForward; // empty on the first page, which has the opening
    QString CarriedForward; // empty on the last page, which has the closing
};

struct CardLayout {
    QFont Font;
    QFont Bold;
    QRectF Page; // the printable area, in the device's pixels
    double LineHeight = 0;
    double Gap = 0;
    std::array<double, kCardColumns> Left{};
    std::array<double, kCardColumns> Width{};
    std::vector<QString> Heading; // the lines above the column captions
    std::vector<CardPage> Pages;
};

// Texts of the card as the page shows them: no control character can start
// a line of its own, and a text beyond the bound says what is left out.
QString PrintedText(const QString& text);

// The lines a text takes in a width: broken at spaces, and inside a word
// only where the word alone is wider than the line. Nothing is dropped.
std::vector<QString> WrapText(const QString& text, double width, const QFont& font,
                              QPaintDevice* device);

// Lays the card out on pages of `page` (device pixels of `device`). Called
// back with the rows laid out so far.
CardLayout LayOutStockCard(const StockCard& card, const QRectF& page, QPaintDevice* device,
                           const std::function<void(std::size_t rows)>& progress = {});

void PaintCardPage(QPainter& painter, const StockCard& card, const CardLayout& layout,
                   std::size_t pageIndex);

// Prints the whole card on the printer as it is set up (a PDF file, say).
// Called back after each page with (pages printed, pages). Answers why the
// card could not be printed, or nothing when every page was.
std::string
PrintStockCard(QPrinter& printer, const StockCard& card,
               const std::function<void(std::size_t rows)>& laidOut = {},
               const std::function<void(std::size_t page, std::size_t pages)>& printed = {});

} // namespace Transactions
