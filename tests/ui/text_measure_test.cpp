/*
 * Checks that a text measurer built on a framed, auto-sized label gives, for each caption (wide,
 * narrow, empty or beyond ASCII), the same width in twips that the label takes when it auto-sizes
 * to that caption.
 */
#include "ui/text_measure.h"
#include "ui/twips.h"

#include <QLabel>
#include <cmath>
#include <gtest/gtest.h>

TEST(TextMeasurer, GivesWhatTheAutoSizingLabelGives) {
    QLabel label(QStringLiteral("X"));
    label.setFrameStyle(QFrame::Box | QFrame::Plain);
    label.setLineWidth(1);
    label.adjustSize();
    const Ui::TextMeasurer measurer(&label);
    for (const char* text : {"X", "BOLT-M6", "PAINT-WHT5L", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "i",
                             "Hex bolt M6 zinc plated", "12.50", "", "é€ x"}) {
        const QString caption = QString::fromUtf8(text);
        label.setText(caption);
        label.adjustSize();
        // The label's pixel width is converted to twips and rounded to the nearest whole, so the
        // measurer's result must match that rounding exactly.
        EXPECT_EQ(measurer.WidthTwips(caption), std::lround(Ui::ToTwips(label.width()))) << text;
    }
}
