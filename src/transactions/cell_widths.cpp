/*
 * Measures transaction-list texts into column widths while skipping most real measurements: the
 * constructor caches the label font's advance for each printable ASCII character and checks
 * whether all ten digits share one advance; Measure uses these for a cheap upper bound and for a
 * cache key shared by texts differing only in digits.
 */
#include "transactions/cell_widths.h"

#include "ui/twips.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QString>
#include <cmath>

namespace Transactions {
namespace {

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

} // namespace

CellWidths::CellWidths(const QLabel* lblSize)
    : m_measurer(lblSize), m_emptyTwips(m_measurer.WidthTwips(QString())) {
    const QFontMetricsF metrics(lblSize->font());
    for (char16_t ch = 32; ch < 127; ++ch)
        m_advance[ch] = metrics.horizontalAdvance(QChar(ch));
    m_tabularDigits = true;
    for (char ch = '1'; ch <= '9'; ++ch)
        m_tabularDigits = m_tabularDigits && m_advance[static_cast<std::size_t>(ch)] == m_advance['0'];
}

void CellWidths::Measure(int column, const std::string& text, ColumnWidths& widths) {
    double advances = 0;
    bool printableAscii = true;
    for (const char ch : text) {
        const auto code = static_cast<unsigned char>(ch);
        if (code < 32 || code > 126) {
            printableAscii = false;
            break;
        }
        advances += m_advance[code];
    }
    if (printableAscii) {
        // Kerning and rounding stay well inside this margin in the fonts
        // tried; were one to pass it, the column would still be wider than
        // the text by most of the padding.
        const double mostPixels = advances + 3 + advances / 16;
        const int mostTwips =
            static_cast<int>(std::lround(Ui::ToTwips(static_cast<int>(std::ceil(mostPixels))))) +
            m_emptyTwips + 1;
        if (mostTwips <= widths.Widest(column))
            return;
    }

    std::string key = text;
    // Digits fold to '0' only for printable ASCII and only when the digits share one advance;
    // otherwise the text itself is the key.
    if (printableAscii && m_tabularDigits)
        for (char& ch : key)
            if (IsDigit(ch))
                ch = '0';
    auto& known = m_known[static_cast<std::size_t>(column)];
    int twips = 0;
    if (const auto found = known.find(key); found != known.end()) {
        twips = found->second;
    } else {
        twips = m_measurer.WidthTwips(QString::fromStdString(text));
        // Past the limit a width is still measured and applied, just not stored.
        if (known.size() < kMostRemembered)
            known.emplace(std::move(key), twips);
    }
    widths.Measure(column, twips);
}

} // namespace Transactions
