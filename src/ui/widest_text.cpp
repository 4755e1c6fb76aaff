#include "ui/widest_text.h"

#include "ui/shown_text.h"

#include <QLabel>
#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace Ui {
namespace {

constexpr char16_t kFirstPrintable = 0x21; // a space at either end is left to the full measure
constexpr char16_t kLastPrintable = 0x7E;

template <typename Unit> char16_t Code(Unit unit) {
    return static_cast<char16_t>(static_cast<std::make_unsigned_t<Unit>>(unit));
}

bool Printable(char16_t unit) {
    return unit >= 0x20 && unit <= kLastPrintable;
}

bool IsDigit(char16_t unit) {
    return unit >= u'0' && unit <= u'9';
}

char16_t DigitAsZero(char16_t unit) {
    return IsDigit(unit) ? u'0' : unit;
}

QString ToQString(const char* units, std::size_t size) {
    return QString::fromUtf8(units, static_cast<qsizetype>(size));
}

QString ToQString(const char16_t* units, std::size_t size) {
    return QString(reinterpret_cast<const QChar*>(units), static_cast<qsizetype>(size));
}

} // namespace

WidestText::WidestText(const QLabel* lblSize, int columns, int startTwips)
    : m_measurer(lblSize), m_exactMetrics(lblSize->font()),
      m_pairAdjustment(std::size_t{128} * 128, std::numeric_limits<float>::quiet_NaN()),
      m_pairStep(m_pairAdjustment), m_columns(static_cast<std::size_t>(std::max(columns, 0))) {
    for (char16_t unit = 0x20; unit <= kLastPrintable; ++unit)
        m_advance[unit] = m_exactMetrics.horizontalAdvance(QChar(unit));
    m_tabularDigits = true;
    for (char16_t digit = u'1'; digit <= u'9'; ++digit)
        m_tabularDigits = m_tabularDigits && m_advance[digit] == m_advance[u'0'];
    for (Column& column : m_columns)
        Widen(column, startTwips);
}

void WidestText::Widen(Column& column, int twips) {
    column.WidestTwips = twips;
    // The most text pixels the label can hold within that width: any text
    // no wider cannot widen the column.
    int low = -1;
    int high = 1 << 24;
    while (low < high) {
        const int middle = low + (high - low + 1) / 2;
        if (m_measurer.TwipsAround(middle) <= twips)
            low = middle;
        else
            high = middle - 1;
    }
    column.MostPixels = low;
}

qreal WidestText::PairAdjustment(char16_t first, char16_t second) {
    float& adjustment = m_pairAdjustment[first * 128u + second];
    if (std::isnan(adjustment)) {
        const QChar pair[2] = {QChar(first), QChar(second)};
        const qreal together = m_exactMetrics.horizontalAdvance(QString(pair, 2));
        adjustment = static_cast<float>(together - m_advance[first] - m_advance[second]);
    }
    return adjustment;
}

float WidestText::PairStep(char16_t first, char16_t second) {
    // Kept to a little over the sum, so that the bound never falls short.
    const qreal step = m_advance[second] + std::max<qreal>(0, PairAdjustment(first, second));
    float& kept = m_pairStep[first * 128u + second];
    kept = std::nextafter(static_cast<float>(step), std::numeric_limits<float>::infinity());
    return kept;
}

template <typename Unit> qreal WidestText::UpperBound(const Unit* units, std::size_t size) {
    if (size == 0 || Code(units[0]) < kFirstPrintable || Code(units[size - 1]) < kFirstPrintable)
        return -1;
    // A text is mostly passed over here: one look-up per character, for its
    // advance and what it adds to the character before it (counted as
    // nothing where the pair comes closer), filled the first time the pair
    // turns up.
    char16_t previous = Code(units[0]);
    if (previous > kLastPrintable)
        return -1;
    qreal width = m_advance[previous];
    for (std::size_t i = 1; i < size; ++i) {
        const char16_t unit = Code(units[i]);
        if (unit > kLastPrintable || unit < 0x20)
            return -1;
        const float step = m_pairStep[previous * 128u + unit];
        width += std::isnan(step) ? PairStep(previous, unit) : step;
        previous = unit;
    }
    // Advances are kept to 1/64 pixel: allow that much per character.
    return width + static_cast<qreal>(size + 1) / 64;
}

template <typename Unit> bool WidestText::DigitsAlike(const Unit* units, std::size_t size) {
    if (!m_tabularDigits)
        return false;
    for (std::size_t i = 0; i < size; ++i)
        if (!Printable(Code(units[i])))
            return false;
    // A digit set closer to or further from its neighbour than a 0 would be
    // makes the text's width depend on which digit it is.
    for (std::size_t i = 1; i < size; ++i) {
        const char16_t first = Code(units[i - 1]);
        const char16_t second = Code(units[i]);
        if ((IsDigit(first) || IsDigit(second)) &&
            PairAdjustment(first, second) !=
                PairAdjustment(DigitAsZero(first), DigitAsZero(second)))
            return false;
    }
    return true;
}

template <typename Unit> void WidestText::AddUnits(int index, const Unit* units, std::size_t size) {
    Column& column = m_columns[static_cast<std::size_t>(index)];
    const qreal bound = UpperBound(units, size);
    if (bound >= 0 && bound <= column.MostPixels)
        return;
    const bool digitsAlike = DigitsAlike(units, size);
    // A bound was found: every unit is printable ASCII, the same in UTF-8
    // and UTF-16, so the key can be made without a QString.
    if (bound >= 0) {
        m_key.resize(size);
        for (std::size_t i = 0; i < size; ++i) {
            const char16_t unit = Code(units[i]);
            m_key[i] = digitsAlike ? DigitAsZero(unit) : unit;
        }
        if (m_key == column.LastKnown)
            return;
    }
    const QString text = ToQString(units, size);
    QString key = text;
    if (digitsAlike)
        for (QChar& unit : key)
            unit = QChar(DigitAsZero(unit.unicode()));
    const bool known = MeasureShown(column, key, text);
    if (bound >= 0 && known)
        column.LastKnown = m_key;
}

bool WidestText::MeasureShown(Column& column, const QString& key, const QString& shown) {
    int pixels = 0;
    bool known = false;
    if (const auto found = column.Known.find(key); found != column.Known.end()) {
        pixels = found->second;
        known = true;
    } else {
        ++m_measured;
        pixels = m_measurer.TextPixels(shown);
        if (column.Known.size() < kMostRemembered)
            column.Known.emplace(key, pixels);
    }
    const int twips = m_measurer.TwipsAround(pixels);
    if (twips > column.WidestTwips)
        Widen(column, twips);
    return known;
}

void WidestText::Add(int column, QStringView text) {
    if (!ShownWhole(text)) {
        const QString shown = ShownText(text);
        MeasureShown(m_columns[static_cast<std::size_t>(column)], shown, shown);
        return;
    }
    AddUnits(column, text.utf16(), static_cast<std::size_t>(text.size()));
}

void WidestText::AddUtf8(int column, std::string_view text) {
    if (text.size() > static_cast<std::size_t>(kMostShownCharacters)) {
        const QString shown = ShownTextUtf8(text);
        MeasureShown(m_columns[static_cast<std::size_t>(column)], shown, shown);
        return;
    }
    AddUnits(column, text.data(), text.size());
}

} // namespace Ui
