/*
 * Checks that CellWidths, given a column's texts one by one, ends with the same widest width that
 * the TextMeasurer finds by measuring them all, and never below kMinimumColumnTwips. The fixed
 * columns hold short, numeric, accented and ligature texts, and three more columns hold 600 random
 * strings each.
 */
#include "transactions/cell_widths.h"
#include "ui/look.h"
#include "ui/text_measure.h"

#include <QLabel>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// The shortcuts must find what measuring every text finds.
TEST(CellWidths, FindTheWidestTextThatMeasuringEveryTextFinds) {
    // The measurer and CellWidths both read this one label, so they measure with the same font and
    // frame.
    QLabel lblSize(QStringLiteral("X"));
    lblSize.setFont(Ui::DesignFont());
    lblSize.setFrameStyle(QFrame::Box | QFrame::Plain);
    lblSize.setLineWidth(1);
    const Ui::TextMeasurer measurer(&lblSize);

    std::vector<std::vector<std::string>> columns = {
        {"GI", "GO", "AI", "??", "WO"},
        {"01/01/2026", "11/11/2026", "28/02/2026", "00/00/0000"},
        {"1.00", "111.11", "-12345.678", "0.", "99999999.99", "7"},
        {"INV1", "INV1111", "REF-WIDE-WWWWWWW", "PO 4521/a", "iiiiiiiiiiiiiiiiiiii"},
        {"Sale", "Café crème", "Ünïcödé ﬁligree", "Goods in", "WAVE AVATAR ToTo Ty.", "x"},
    };
    // A fixed seed makes the random columns the same on every run.
    std::mt19937 random(7);
    for (int c = 0; c < 3; ++c) {
        std::vector<std::string> noise;
        for (int i = 0; i < 600; ++i) {
            std::string text;
            // Lengths run from 1 to 40 characters, and each character is from the printable ASCII
            // range 32 to 126.
            const int length = 1 + static_cast<int>(random() % 40);
            for (int k = 0; k < length; ++k)
                text.push_back(static_cast<char>(32 + random() % 95));
            noise.push_back(text);
        }
        columns.push_back(noise);
    }

    for (const auto& texts : columns) {
        Transactions::ColumnWidths widths;
        // Each column gets fresh widths and cells, so one column's widest text does not carry into
        // the next.
        Transactions::CellWidths cells(&lblSize);
        int widest = Transactions::kMinimumColumnTwips;
        for (const std::string& text : texts) {
            cells.Measure(2, text, widths);
            widest = std::max(widest, measurer.WidthTwips(QString::fromStdString(text)));
        }
        EXPECT_EQ(widths.Widest(2), widest) << texts.front();
    }
}

} // namespace
