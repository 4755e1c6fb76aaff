#pragma once

#include <QFontMetrics>
#include <QString>

class QLabel;

namespace Ui {

// Measures texts as the hidden auto-sizing label would size itself to them,
// without setting the label's caption for every text: the lists measure one
// text per cell, and a label's layout per cell costs far more than the font
// metrics it comes down to.
class TextMeasurer {
public:
    explicit TextMeasurer(const QLabel* lblSize);
    // The width, in whole twips, that the label would take for this caption.
    int WidthTwips(const QString& text) const;
    // The same in two steps: the pixels of the text alone, then the twips
    // of the label around that many pixels of text.
    int TextPixels(const QString& text) const;
    int TwipsAround(int textPixels) const;

private:
    QFontMetrics m_metrics;
    int m_extraPixels;
};

} // namespace Ui
