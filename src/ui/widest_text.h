#pragma once

#include "ui/text_measure.h"

#include <QFontMetricsF>
#include <QString>
#include <QStringView>
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QLabel;

namespace Ui {

// The widest text of each column of a list being filled, in twips, as the
// hidden auto-sizing label would measure each text as the list shows it.
// Measuring a text costs microseconds; a million stock codes or a long
// chain's tens of thousands of cells would cost seconds, and only the widest
// matters, so most texts are never measured:
// - a text of printable ASCII whose width, added up from the advances of its
//   characters and of the pairs they form, cannot exceed the column's widest
//   so far is passed over;
// - a text already measured in the column is remembered, and texts that
//   differ only in their digits ("12.50", "47.25") count as one when the
//   font sets every digit alike.
class WidestText {
public:
    // Every column starts at startTwips: nothing narrower changes it.
    WidestText(const QLabel* lblSize, int columns, int startTwips);

    // Columns are counted from 0.
    void Add(int column, QStringView text);
    void AddUtf8(int column, std::string_view text);
    // The widest width of the column so far, in twips.
    int Twips(int column) const { return m_columns[static_cast<std::size_t>(column)].WidestTwips; }
    // How many texts were measured in full, over all columns.
    int Measured() const { return m_measured; }

private:
    struct Column {
        int WidestTwips = 0;
        int MostPixels = -1; // the widest text, in text pixels, that leaves WidestTwips as it is
        std::unordered_map<QString, int> Known; // text pixels by remembered text
        // The last text of printable ASCII that was found in Known, digits
        // as 0 when they are alike: a column of texts that differ only in
        // their digits ("Details of 1024", "Details of 1025") passes the next
        // such text over without making a QString of it.
        std::u16string LastKnown;
    };

    template <typename Unit> void AddUnits(int column, const Unit* units, std::size_t size);
    // No narrower than the laid-out text can be, or negative when the text
    // holds characters the tables do not cover.
    template <typename Unit> qreal UpperBound(const Unit* units, std::size_t size);
    template <typename Unit> bool DigitsAlike(const Unit* units, std::size_t size);
    qreal PairAdjustment(char16_t first, char16_t second);
    float PairStep(char16_t first, char16_t second);
    // True when the text was in Known (and so could not widen the column).
    bool MeasureShown(Column& column, const QString& key, const QString& shown);
    void Widen(Column& column, int twips);

    // A column of texts that never repeat (references, say) stops
    // remembering here, so memory stays small on a long chain.
    static constexpr std::size_t kMostRemembered = 4096;

    TextMeasurer m_measurer;
    QFontMetricsF m_exactMetrics;
    std::array<qreal, 128> m_advance{};
    // What a pair of characters adds to their own advances (kerning,
    // ligatures), filled as pairs turn up; NaN until then.
    std::vector<float> m_pairAdjustment;
    // The second character's advance plus what the pair adds where that is
    // positive; NaN until the pair turns up.
    std::vector<float> m_pairStep;
    bool m_tabularDigits = false;
    std::vector<Column> m_columns;
    int m_measured = 0;
    std::u16string m_key; // room for a text's key, kept from text to text
};

} // namespace Ui
