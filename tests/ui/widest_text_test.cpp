/*
 * Checks a widest-text tracker against the plain way of measuring every text and keeping the
 * largest width, never less than a starting width. The tests vary the font, how many texts are
 * added and in what order, and kerning pairs that stand wider than their letters, and they feed
 * random printable ASCII. One test also checks that the tracker measures only a handful of texts
 * when most of them cannot be wider. In each test a label supplies the font that the measurer and
 * the tracker share.
 */
#include "ui/widest_text.h"

#include "ui/look.h"
#include "ui/text_measure.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// The texts that could trip a shortcut: kerning and ligature pairs, spaces at
// the ends, tabs, characters beyond ASCII, widths that tie.
const QStringList kTexts = {
    "NUT-M6",
    "AVAVAVAVAV",
    "WAW-WAW",
    "T.T.T.T.T.",
    "fifififlffi",
    "LT-VA-YA-To",
    " LEADING",
    "TRAILING   ",
    "tab\there",
    "\u00c9\u00c9\u00c9\u00c9\u20ac",
    "iiiiiiiiiiii",
    "WWWWWWWWWW",
    "MMMMMMMMMW",
    "11111111",
    "00000000",
    "&&&&&&",
    "",
    "a\u0301a\u0301a\u0301",
    "BOLT-M6",
    "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX",
    "r,r,r,r,r,",
    "Jj_Jj_Jj_",
};

// The reference result: the largest measured width, starting from start. An empty list gives start
// back unchanged.
int MeasureEach(const Ui::TextMeasurer& measurer, const QStringList& texts, int start) {
    int widest = start;
    for (const QString& text : texts)
        widest = std::max(widest, measurer.WidthTwips(text));
    return widest;
}

// Four fonts are tried: the design font, a larger design font, the system font and an italic
// design font, so that no result depends on one font's metrics.
TEST(WidestText, GivesWhatMeasuringEveryTextGivesWhateverTheFontAndOrder) {
    std::vector<QFont> fonts = {Ui::DesignFont(), Ui::DesignFont(true, 14),
                                QFontDatabase::systemFont(QFontDatabase::GeneralFont)};
    QFont italic = Ui::DesignFont(false, 11);
    italic.setItalic(true);
    fonts.push_back(italic);
    for (const QFont& font : fonts) {
        QLabel label(QStringLiteral("X"));
        label.setFont(font);
        label.setFrameStyle(QFrame::Box | QFrame::Plain);
        label.setLineWidth(1);
        const Ui::TextMeasurer measurer(&label);
        // Every subset that ends at each text, so each one gets to be the widest.
        for (qsizetype end = 1; end <= kTexts.size(); ++end) {
            // Prefixes of kTexts, so each text in turn is the last one added; the reversed pass
            // then makes it the first one added.
            QStringList texts = kTexts.mid(0, end);
            for (int order = 0; order < 2; ++order) {
                if (order == 1)
                    std::reverse(texts.begin(), texts.end());
                // A fresh tracker for each order and prefix, so nothing carries over from the
                // forward pass into the reversed one.
                Ui::WidestText widest(&label, 1, 600);
                for (const QString& text : texts)
                    widest.Add(0, text);
                EXPECT_EQ(widest.Twips(0), MeasureEach(measurer, texts, 600))
                    << font.toString().toStdString() << " up to " << end << " order " << order;
            }
        }
    }
}

// Pixels of a text as the label lays it out, without its frame.
int TextPixels(const QFont& font, const QString& text) {
    return QFontMetrics(font)
        .boundingRect(0, 0, 2000000, 2000, Qt::AlignLeft | Qt::TextSingleLine, text)
        .width();
}

TEST(WidestText, CountsPairsThatStandWiderThanTheirLetters) {
    // DejaVu Sans sets "-J" wider than "-" and "J" apart; a text made of such
    // pairs must be measured after a text just one pixel narrower.
    QFont font(QStringLiteral("DejaVu Sans"), 14);
    if (QFontInfo(font).family() != QStringLiteral("DejaVu Sans"))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    const QString pairs = QStringLiteral("-J-J-J-J-J-J-J-J");
    // The filler text must come out exactly one pixel narrower than the pair text, so the two are
    // as close as a pixel allows.
    const int target = TextPixels(font, pairs) - 1;
    QString narrower;
    // Tries 0 to 11 W's padded with 0 to 39 of one filler. The break leaves only the innermost
    // loop; the isEmpty conditions stop the outer two at the first match.
    for (int wide = 0; wide < 12 && narrower.isEmpty(); ++wide)
        for (int thin = 0; thin < 40 && narrower.isEmpty(); ++thin)
            for (const QChar filler : {QLatin1Char('i'), QLatin1Char('.'), QLatin1Char('1')}) {
                const QString candidate = QString(wide, QLatin1Char('W')) + QString(thin, filler);
                if (TextPixels(font, candidate) == target) {
                    narrower = candidate;
                    break;
                }
            }
    ASSERT_FALSE(narrower.isEmpty()) << "no text of " << target << " pixels";
    QLabel label(QStringLiteral("X"));
    label.setFont(font);
    const Ui::TextMeasurer measurer(&label);
    // Guards the premise: if the measurer did not rank the pair text wider, the final expectation
    // would prove nothing.
    ASSERT_LT(measurer.WidthTwips(narrower), measurer.WidthTwips(pairs));
    Ui::WidestText widest(&label, 1, 600);
    // The narrower text is added first, so the tracker already holds a near width when the pair
    // text arrives.
    widest.Add(0, narrower);
    widest.Add(0, pairs);
    EXPECT_EQ(widest.Twips(0), measurer.WidthTwips(pairs));
}

TEST(WidestText, MeasuresOnlyTextsThatCouldBeWider) {
    QLabel label(QStringLiteral("X"));
    label.setFont(Ui::DesignFont());
    QStringList codes;
    for (int k = 0; k < 2000; ++k)
        codes << QStringLiteral("CODE-%1").arg(k);
    codes << QStringLiteral("CODE-WIDEST-OF-ALL");
    Ui::WidestText widest(&label, 1, 600);
    for (const QString& code : codes)
        widest.Add(0, code);
    EXPECT_EQ(widest.Twips(0), MeasureEach(Ui::TextMeasurer(&label), codes, 600));
    // 2001 codes are added, yet fewer than 20 measurements are allowed. The widest code comes
    // last, so it must still be found.
    EXPECT_LT(widest.Measured(), 20);
    // Nothing measured narrower than the start leaves the start.
    Ui::WidestText narrow(&label, 1, 5000);
    narrow.Add(0, QStringLiteral("I"));
    EXPECT_EQ(narrow.Twips(0), 5000);
}

// The shortcuts must find what measuring every text finds.
TEST(WidestText, FindsInEachColumnTheWidestTextThatMeasuringEveryTextFinds) {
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
    // A fixed seed of 7 gives the same three noise columns on every run.
    std::mt19937 random(7);
    for (int c = 0; c < 3; ++c) {
        std::vector<std::string> noise;
        for (int i = 0; i < 600; ++i) {
            std::string text;
            // Lengths run from 1 to 40, and the characters are printable ASCII from 32 to 126.
            const int length = 1 + static_cast<int>(random() % 40);
            for (int k = 0; k < length; ++k)
                text.push_back(static_cast<char>(32 + random() % 95));
            noise.push_back(text);
        }
        columns.push_back(noise);
    }

    for (const auto& texts : columns) {
        // Eight columns starting at 540; only column 2 is fed, and its result is compared with a
        // running maximum that also starts at 540.
        Ui::WidestText cells(&lblSize, 8, 540);
        int widest = 540;
        for (const std::string& text : texts) {
            cells.AddUtf8(2, text);
            widest = std::max(widest, measurer.WidthTwips(QString::fromStdString(text)));
        }
        EXPECT_EQ(cells.Twips(2), widest) << texts.front();
    }
}

} // namespace
