#pragma once

#include "transactions/tran_rows.h"
#include "ui/text_measure.h"

#include <array>
#include <string>
#include <unordered_map>

class QLabel;

namespace Transactions {

// Widens the columns of one load to their texts as the hidden auto-sizing
// label would measure them. Measuring a text costs several microseconds, a
// long chain brings tens of thousands of them, and only the widest matters,
// so most are never measured:
// - a text of printable ASCII whose sum of character advances, with room for
//   kerning and rounding, cannot reach the column's widest so far is passed
//   over;
// - texts that differ only in their digits ("12.50", "47.25") have one width
//   when the font's digits share one advance, so one of them is measured for
//   all; other texts are remembered as measured.
class CellWidths {
public:
    explicit CellWidths(const QLabel* lblSize);
    // Column counted from 0 (the date column).
    void Measure(int column, const std::string& text, ColumnWidths& widths);

private:
    // A column of texts that never repeat (references, say) stops
    // remembering here, so memory stays small on a long chain.
    static constexpr std::size_t kMostRemembered = 4096;

    Ui::TextMeasurer m_measurer;
    std::array<double, 128> m_advance{}; // pixels, for printable ASCII
    bool m_tabularDigits = false;
    int m_emptyTwips = 0; // what the label adds around any text
    std::array<std::unordered_map<std::string, int>, kTranColumns> m_known;
};

} // namespace Transactions
