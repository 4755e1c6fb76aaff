/*
 * Finds the width of the widest of many texts in twips without laying out every text. Each text
 * first gets a cheap upper bound: the sum of the cached character advances plus any extra width
 * that adjacent pairs add. A text is measured in full only when that bound could pass the widest
 * pixel width measured so far. The bound does not cover control characters, non-ASCII text or a
 * space at either end, so those texts are always measured.
 */
#include "catalogue/widest_text.h"

#include <QLabel>
#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>

namespace Catalogue {
namespace {

constexpr char16_t kFirstPrintable = 0x21; // a space at either end is left to the full measure
constexpr char16_t kLastPrintable = 0x7E;

// The range starts at 0x20 rather than kFirstPrintable, so a space inside a text is covered;
// UpperBound refuses a space at either end on its own.
bool Printable(char16_t unit) {
    return unit >= 0x20 && unit <= kLastPrintable;
}

// The same flags as the label's own single-line layout.
int TextPixels(const QFontMetrics& metrics, const QString& text) {
    // The box is far wider than any stock code, so single-line text is never clipped and only its
    // own width counts.
    return metrics.boundingRect(0, 0, 2000000, 2000, Qt::AlignLeft | Qt::TextSingleLine, text)
        .width();
}

} // namespace

// Advances are cached only for 0x20..0x7E. The pair table holds 128×128 entries that all start as
// NaN and are filled on demand.
WidestText::WidestText(const QLabel* lblSize, int startTwips)
    : m_measurer(lblSize), m_metrics(lblSize->font()), m_exactMetrics(lblSize->font()),
      m_pairExcess(128 * 128, std::numeric_limits<float>::quiet_NaN()), m_widestTwips(startTwips) {
    for (char16_t unit = 0x20; unit <= kLastPrintable; ++unit)
        m_advance[unit] = m_exactMetrics.horizontalAdvance(QChar(unit));
}

qreal WidestText::PairExcess(char16_t first, char16_t second) {
    // Both units are at most 0x7E here, so first×128+second stays inside the 16384 entries.
    float& excess = m_pairExcess[first * 128u + second];
    if (std::isnan(excess)) {
        const QChar pair[2] = {QChar(first), QChar(second)};
        const qreal together = m_exactMetrics.horizontalAdvance(QString(pair, 2));
        // Pairs that come closer are counted as not closing up at all.
        excess =
            static_cast<float>(std::max<qreal>(0, together - m_advance[first] - m_advance[second]));
    }
    return excess;
}

qreal WidestText::UpperBound(QStringView text) {
    // A result of -1 means the text has no bound and Add measures it in full.
    if (text.isEmpty() || text.front().unicode() < kFirstPrintable ||
        text.back().unicode() < kFirstPrintable)
        return -1;
    qreal width = 0;
    char16_t previous = 0;
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        if (!Printable(unit))
            return -1;
        width += m_advance[unit];
        if (previous) {
            // A cached excess is read directly, so PairExcess is called only for a pair seen for
            // the first time.
            const float excess = m_pairExcess[previous * 128u + unit];
            width += std::isnan(excess) ? PairExcess(previous, unit) : excess;
        }
        previous = unit;
    }
    // Advances are kept to 1/64 pixel: allow that much per character.
    return width + static_cast<qreal>(text.size() + 1) / 64;
}

void WidestText::Add(QStringView text) {
    // Until one text is measured there is nothing to compare against, so the first text is always
    // measured.
    if (m_widestPixels >= 0) {
        const qreal bound = UpperBound(text);
        // A bound at or below the widest pixel width means this text cannot be wider, so it is
        // skipped.
        if (bound >= 0 && bound <= m_widestPixels)
            return;
    }
    // fromRawData wraps the view's characters without copying them; the view must stay valid for
    // the rest of this call.
    const QString whole = QString::fromRawData(text.data(), text.size());
    ++m_measured;
    // Twips and pixels are tracked as separate maxima: twips give the answer, and pixels are what
    // the bounds are compared with.
    m_widestTwips = std::max(m_widestTwips, m_measurer.WidthTwips(whole));
    m_widestPixels = std::max(m_widestPixels, TextPixels(m_metrics, whole));
}

} // namespace Catalogue
