#pragma once

#include "ui/text_measure.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QStringView>
#include <array>
#include <vector>

class QLabel;

namespace Catalogue {

// The width of the widest of many texts, as the auto-sizing label would
// measure each of them. Measuring a text costs microseconds; a million stock
// codes would cost seconds. A text whose width, added up from the advances of
// its characters, cannot exceed the widest text measured so far is therefore
// left unmeasured: it cannot change the answer.
class WidestText {
public:
    WidestText(const QLabel* lblSize, int startTwips);

    void Add(QStringView text);
    // The widest width so far, in twips, at least the starting width.
    int Twips() const { return m_widestTwips; }
    // How many texts were measured in full.
    int Measured() const { return m_measured; }

private:
    // No narrower than the laid-out text can be, or negative when the text
    // holds characters the tables do not cover.
    qreal UpperBound(QStringView text);
    qreal PairExcess(char16_t first, char16_t second);

    Ui::TextMeasurer m_measurer;
    QFontMetrics m_metrics;
    QFontMetricsF m_exactMetrics;
    std::array<qreal, 128> m_advance{};
    // What a pair of characters adds beyond their own advances (kerning,
    // ligatures), filled as pairs turn up; NaN until then.
    std::vector<float> m_pairExcess;
    int m_widestTwips;
    int m_widestPixels = -1; // text pixels of the widest text measured, -1 before any
    int m_measured = 0;
};

} // namespace Catalogue
