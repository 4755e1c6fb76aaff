#include "ui/text_measure.h"

#include "ui/twips.h"

#include <QLabel>
#include <cmath>

namespace Ui {

TextMeasurer::TextMeasurer(const QLabel* lblSize) : m_metrics(lblSize->font()), m_extraPixels(0) {
    // What the label adds around its text (frame, margins, indent) is taken
    // from a twin of it, so the measure follows the label's own rules.
    QLabel twin;
    twin.setFont(lblSize->font());
    twin.setFrameStyle(lblSize->frameStyle());
    twin.setLineWidth(lblSize->lineWidth());
    twin.setMargin(lblSize->margin());
    twin.setIndent(lblSize->indent());
    twin.setContentsMargins(lblSize->contentsMargins());
    const QString probe = QStringLiteral("X");
    twin.setText(probe);
    m_extraPixels = twin.sizeHint().width() - TextPixels(probe);
}

int TextMeasurer::TextPixels(const QString& text) const {
    return m_metrics.boundingRect(0, 0, 2000000, 2000, Qt::AlignLeft | Qt::TextSingleLine, text)
        .width();
}

int TextMeasurer::TwipsAround(int textPixels) const {
    return static_cast<int>(std::lround(ToTwips(textPixels + m_extraPixels)));
}

int TextMeasurer::WidthTwips(const QString& text) const {
    return TwipsAround(TextPixels(text));
}

} // namespace Ui
