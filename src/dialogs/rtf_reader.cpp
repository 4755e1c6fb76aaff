#include "dialogs/rtf_reader.h"

#include <QColor>
#include <QFont>
#include <QStringConverter>
#include <QStringList>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Dialogs {
namespace {

// The documents come from outside the program (anyone can replace Help.rtf),
// so every figure taken from them is held to a range that keeps the reader,
// the layout and the printer out of trouble.
constexpr std::size_t kMaxDepth = 1000;
constexpr int kMaxParameter = 1'000'000'000;
constexpr int kMaxUnicodeSkip = 16;
constexpr int kDefaultSizeHalfPoints = 24;
constexpr int kMinSizeHalfPoints = 4;
constexpr int kMaxSizeHalfPoints = 288;
constexpr int kMaxTwips = 31680;
constexpr std::size_t kMaxTableEntries = 4096;
constexpr std::size_t kMaxTabStops = 32;
constexpr int kMaxFontNameLength = 128;
constexpr double kTwipsPerPixel = 15.0;
constexpr char32_t kReplacementCharacter = 0xFFFD;

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; 0 marks the five
// bytes the code page leaves undefined.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t FromWindows1252(unsigned char byte) {
    if (byte < 0x80 || byte >= 0xA0)
        return byte;
    const char16_t mapped = kWindows1252High[byte - 0x80];
    return mapped != 0 ? mapped : kReplacementCharacter;
}

QString DecodeWindows1252(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes)
        text.append(
            QChar(static_cast<char16_t>(FromWindows1252(static_cast<unsigned char>(byte)))));
    return text;
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexValue(char c) {
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int Clamp(std::int64_t value, int low, int high) {
    return static_cast<int>(std::clamp<std::int64_t>(value, low, high));
}

enum class Destination { Text, Skip, FontTable, ColourTable };

struct CharState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    int vertical = 0; // -1 subscript, 1 superscript
    int sizeHalfPoints = kDefaultSizeHalfPoints;
    int font = -1;      // -1: the document's default font
    int colour = -1;    // -1: automatic
    int highlight = -1; // -1: none
    bool operator==(const CharState&) const = default;
};

struct ParagraphState {
    Qt::Alignment alignment = Qt::AlignLeft;
    int leftTwips = 0;
    int rightTwips = 0;
    int firstLineTwips = 0;
    int beforeTwips = 0;
    int afterTwips = 0;
    std::array<int, kMaxTabStops> tabStopsTwips{};
    std::size_t tabStopCount = 0;
    bool operator==(const ParagraphState&) const = default;
};

// What a group restores when it closes.
struct GroupState {
    Destination destination = Destination::Text;
    CharState chars;
    ParagraphState paragraph;
    int unicodeSkip = 1;
};

enum class Word {
    Paragraph,
    ParagraphDefaults,
    Plain,
    Line,
    Tab,
    Cell,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    Strike,
    Superscript,
    Subscript,
    NoSuperSub,
    Hidden,
    FontSize,
    Font,
    DefaultFont,
    FontRoman,
    FontSwiss,
    FontModern,
    FontScript,
    FontDecorative,
    Colour,
    Highlight,
    Red,
    Green,
    Blue,
    Unicode,
    UnicodeSkip,
    AlignLeft,
    AlignRight,
    AlignCentre,
    AlignJustify,
    LeftIndent,
    RightIndent,
    FirstLineIndent,
    SpaceBefore,
    SpaceAfter,
    TabStop,
    FontTable,
    ColourTable,
    SkippedDestination
};

using WordTable = std::unordered_map<std::string_view, Word>;

// Names are separated by single spaces; the views point into the literals.
void AddWords(WordTable& table, std::string_view names, Word word) {
    while (!names.empty()) {
        const std::size_t space = std::min(names.find(' '), names.size());
        table.emplace(names.substr(0, space), word);
        names.remove_prefix(std::min(space + 1, names.size()));
    }
}

const WordTable& Words() {
    static const WordTable words = [] {
        WordTable table;
        AddWords(table, "par sect page row", Word::Paragraph);
        AddWords(table, "pard", Word::ParagraphDefaults);
        AddWords(table, "plain", Word::Plain);
        AddWords(table, "line", Word::Line);
        AddWords(table, "tab", Word::Tab);
        AddWords(table, "cell nestcell", Word::Cell);
        AddWords(table, "b", Word::Bold);
        AddWords(table, "i", Word::Italic);
        AddWords(table,
                 "ul uld uldash uldashd uldashdd uldb ulhwave ulldash ulth ulthd ulthdash "
                 "ulthdashd ulthdashdd ulthldash ululdbwave ulw ulwave",
                 Word::Underline);
        AddWords(table, "ulnone", Word::UnderlineNone);
        AddWords(table, "strike", Word::Strike);
        AddWords(table, "super", Word::Superscript);
        AddWords(table, "sub", Word::Subscript);
        AddWords(table, "nosupersub", Word::NoSuperSub);
        AddWords(table, "v", Word::Hidden);
        AddWords(table, "fs", Word::FontSize);
        AddWords(table, "f", Word::Font);
        AddWords(table, "deff", Word::DefaultFont);
        AddWords(table, "froman", Word::FontRoman);
        AddWords(table, "fswiss", Word::FontSwiss);
        AddWords(table, "fmodern", Word::FontModern);
        AddWords(table, "fscript", Word::FontScript);
        AddWords(table, "fdecor", Word::FontDecorative);
        AddWords(table, "cf", Word::Colour);
        AddWords(table, "highlight cb", Word::Highlight);
        AddWords(table, "red", Word::Red);
        AddWords(table, "green", Word::Green);
        AddWords(table, "blue", Word::Blue);
        AddWords(table, "u", Word::Unicode);
        AddWords(table, "uc", Word::UnicodeSkip);
        AddWords(table, "ql", Word::AlignLeft);
        AddWords(table, "qr", Word::AlignRight);
        AddWords(table, "qc", Word::AlignCentre);
        AddWords(table, "qj", Word::AlignJustify);
        AddWords(table, "li", Word::LeftIndent);
        AddWords(table, "ri", Word::RightIndent);
        AddWords(table, "fi", Word::FirstLineIndent);
        AddWords(table, "sb", Word::SpaceBefore);
        AddWords(table, "sa", Word::SpaceAfter);
        AddWords(table, "tx", Word::TabStop);
        AddWords(table, "fonttbl", Word::FontTable);
        AddWords(table, "colortbl", Word::ColourTable);
        // Destinations whose text is not part of what the reader sees.
        AddWords(table,
                 "stylesheet info pict header headerl headerr headerf footer footerl footerr "
                 "footerf fldinst object objdata objclass objname themedata colorschememapping "
                 "latentstyles datastore xmlnstbl listtable listoverridetable rsidtbl generator "
                 "filetbl revtbl pgdsctbl ftnsep ftnsepc aftnsep aftnsepc footnote annotation "
                 "atnid atnauthor bkmkstart bkmkend nonshppict shpinst sp sn sv xe tc txe pn "
                 "pnseclvl author operator title subject keywords comment doccomm company "
                 "creatim revtim printim buptim template fldtype formfield datafield userprops "
                 "docvar falt panose fontemb fontfile listpicture background mmathPr",
                 Word::SkippedDestination);
        return table;
    }();
    return words;
}

const std::unordered_map<std::string_view, char32_t>& SpecialCharacters() {
    static const std::unordered_map<std::string_view, char32_t> characters = {
        {"emdash", 0x2014},    {"endash", 0x2013},    {"emspace", 0x2003}, {"enspace", 0x2002},
        {"qmspace", 0x2005},   {"bullet", 0x2022},    {"lquote", 0x2018},  {"rquote", 0x2019},
        {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"zwj", 0x200D},     {"zwnj", 0x200C},
        {"ltrmark", 0x200E},   {"rtlmark", 0x200F},
    };
    return characters;
}

// One pass over an RTF source into a text cursor. Text is gathered into runs
// of one format and handed to the cursor when the format changes, so a
// document costs a few cursor calls per formatting change, not per character.
class RtfParser {
public:
    RtfParser(std::string_view source, QTextDocument& document)
        : m_source(source), m_cursor(&document) {
        m_stack.emplace_back();
    }

    void Run() {
        m_cursor.beginEditBlock();
        while (m_position < m_source.size()) {
            const char c = m_source[m_position++];
            if (c == '{') {
                OpenGroup();
            } else if (c == '}') {
                if (CloseGroup())
                    break;
            } else if (c == '\\') {
                ControlSequence();
            } else if (c == '\t' || static_cast<unsigned char>(c) >= 0x20) {
                if (!SkipFallbackUnit())
                    Character(FromWindows1252(static_cast<unsigned char>(c)));
            }
            // Line ends in the source are only there to keep lines short;
            // other control bytes are noise.
        }
        DropHighSurrogate();
        FlushText();
        m_cursor.endEditBlock();
    }

private:
    GroupState& State() { return m_stack.back(); }

    bool InOverflow() const { return m_overflowDepth > 0; }

    void OpenGroup() {
        DropHighSurrogate();
        m_skipUnits = 0;
        if (InOverflow() || m_stack.size() > kMaxDepth) {
            ++m_overflowDepth;
            return;
        }
        const GroupState inherited = m_stack.back();
        m_stack.push_back(inherited);
    }

    // Answers true when the document's outermost group has closed.
    bool CloseGroup() {
        DropHighSurrogate();
        m_skipUnits = 0;
        if (InOverflow()) {
            --m_overflowDepth;
            return false;
        }
        if (State().destination == Destination::FontTable && !m_fontName.isEmpty())
            CommitFont();
        if (m_stack.size() > 1)
            m_stack.pop_back();
        return m_stack.size() == 1;
    }

    // Takes the next unit off the \uN fallback count; true when this unit is
    // part of the fallback and must not be shown.
    bool SkipFallbackUnit() {
        if (m_skipUnits == 0)
            return false;
        --m_skipUnits;
        return true;
    }

    void ControlSequence() {
        if (m_position >= m_source.size())
            return;
        if (IsLetter(m_source[m_position])) {
            ControlWord();
            return;
        }
        const char symbol = m_source[m_position++];
        if (symbol == '\'') {
            HexCharacter();
            return;
        }
        if (SkipFallbackUnit() || InOverflow())
            return;
        switch (symbol) {
        case '\\':
        case '{':
        case '}':
            Character(static_cast<unsigned char>(symbol));
            break;
        case '~':
            Character(0x00A0);
            break;
        case '-':
            Character(0x00AD);
            break;
        case '_':
            Character(0x2011);
            break;
        case '*':
            // We show no destination that needs this mark to be recognised.
            State().destination = Destination::Skip;
            break;
        case '\r':
        case '\n':
            Paragraph();
            break;
        default:
            break;
        }
    }

    void HexCharacter() {
        int value = 0;
        int digits = 0;
        while (digits < 2 && m_position < m_source.size()) {
            const int digit = HexValue(m_source[m_position]);
            if (digit < 0)
                break;
            value = value * 16 + digit;
            ++digits;
            ++m_position;
        }
        if (SkipFallbackUnit() || InOverflow() || digits < 2)
            return;
        Character(FromWindows1252(static_cast<unsigned char>(value)));
    }

    void ControlWord() {
        const std::size_t start = m_position;
        while (m_position < m_source.size() && IsLetter(m_source[m_position]))
            ++m_position;
        const std::string_view name = m_source.substr(start, m_position - start);

        bool negative = false;
        if (m_position + 1 < m_source.size() && m_source[m_position] == '-' &&
            IsDigit(m_source[m_position + 1])) {
            negative = true;
            ++m_position;
        }
        bool hasParameter = false;
        std::int64_t parameter = 0;
        while (m_position < m_source.size() && IsDigit(m_source[m_position])) {
            hasParameter = true;
            parameter = std::min<std::int64_t>(parameter * 10 + (m_source[m_position] - '0'),
                                               kMaxParameter);
            ++m_position;
        }
        if (negative)
            parameter = -parameter;
        if (m_position < m_source.size() && m_source[m_position] == ' ')
            ++m_position;

        if (name == "bin") {
            // Binary data is never text; it is stepped over even where it
            // stands in for a \uN character.
            const std::size_t remaining = m_source.size() - m_position;
            m_position += static_cast<std::size_t>(
                std::clamp<std::int64_t>(parameter, 0, static_cast<std::int64_t>(remaining)));
            SkipFallbackUnit();
            return;
        }
        if (SkipFallbackUnit() || InOverflow())
            return;
        Apply(name, hasParameter, parameter);
    }

    void Apply(std::string_view name, bool hasParameter, std::int64_t parameter) {
        const auto special = SpecialCharacters().find(name);
        if (special != SpecialCharacters().end()) {
            Character(special->second);
            return;
        }
        const auto word = Words().find(name);
        if (word == Words().end())
            return;
        const bool on = !hasParameter || parameter != 0;
        CharState& chars = State().chars;
        ParagraphState& paragraph = State().paragraph;
        switch (word->second) {
        case Word::Paragraph:
            Paragraph();
            break;
        case Word::ParagraphDefaults:
            paragraph = ParagraphState{};
            break;
        case Word::Plain:
            chars = CharState{};
            break;
        case Word::Line:
            Character(QChar::LineSeparator);
            break;
        case Word::Tab:
        case Word::Cell:
            Character(U'\t');
            break;
        case Word::Bold:
            chars.bold = on;
            break;
        case Word::Italic:
            chars.italic = on;
            break;
        case Word::Underline:
            chars.underline = on;
            break;
        case Word::UnderlineNone:
            chars.underline = false;
            break;
        case Word::Strike:
            chars.strike = on;
            break;
        case Word::Superscript:
            chars.vertical = 1;
            break;
        case Word::Subscript:
            chars.vertical = -1;
            break;
        case Word::NoSuperSub:
            chars.vertical = 0;
            break;
        case Word::Hidden:
            chars.hidden = on;
            break;
        case Word::FontSize:
            chars.sizeHalfPoints = hasParameter
                                       ? Clamp(parameter, kMinSizeHalfPoints, kMaxSizeHalfPoints)
                                       : kDefaultSizeHalfPoints;
            break;
        case Word::Font:
            if (!hasParameter)
                break;
            if (State().destination == Destination::FontTable) {
                if (!m_fontName.isEmpty())
                    CommitFont();
                m_fontBeingDefined = Clamp(parameter, 0, kMaxParameter);
                m_fontHint = QFont::AnyStyle;
            } else {
                chars.font = Clamp(parameter, 0, kMaxParameter);
            }
            break;
        case Word::DefaultFont:
            if (hasParameter)
                m_defaultFont = Clamp(parameter, 0, kMaxParameter);
            break;
        case Word::FontRoman:
            m_fontHint = QFont::Serif;
            break;
        case Word::FontSwiss:
            m_fontHint = QFont::SansSerif;
            break;
        case Word::FontModern:
            m_fontHint = QFont::Monospace;
            break;
        case Word::FontScript:
            m_fontHint = QFont::Cursive;
            break;
        case Word::FontDecorative:
            m_fontHint = QFont::Decorative;
            break;
        case Word::Colour:
            chars.colour = hasParameter ? Clamp(parameter, 0, kMaxParameter) : -1;
            break;
        case Word::Highlight:
            // Index 0 means "no highlight" for these words.
            chars.highlight =
                hasParameter && parameter > 0 ? Clamp(parameter, 0, kMaxParameter) : -1;
            break;
        case Word::Red:
            m_red = Clamp(parameter, 0, 255);
            m_colourGiven = true;
            break;
        case Word::Green:
            m_green = Clamp(parameter, 0, 255);
            m_colourGiven = true;
            break;
        case Word::Blue:
            m_blue = Clamp(parameter, 0, 255);
            m_colourGiven = true;
            break;
        case Word::Unicode:
            if (hasParameter) {
                Unicode(parameter);
                m_skipUnits = State().unicodeSkip;
            }
            break;
        case Word::UnicodeSkip:
            if (hasParameter)
                State().unicodeSkip = Clamp(parameter, 0, kMaxUnicodeSkip);
            break;
        case Word::AlignLeft:
            paragraph.alignment = Qt::AlignLeft;
            break;
        case Word::AlignRight:
            paragraph.alignment = Qt::AlignRight;
            break;
        case Word::AlignCentre:
            paragraph.alignment = Qt::AlignHCenter;
            break;
        case Word::AlignJustify:
            paragraph.alignment = Qt::AlignJustify;
            break;
        case Word::LeftIndent:
            paragraph.leftTwips = Clamp(parameter, 0, kMaxTwips);
            break;
        case Word::RightIndent:
            paragraph.rightTwips = Clamp(parameter, 0, kMaxTwips);
            break;
        case Word::FirstLineIndent:
            paragraph.firstLineTwips = Clamp(parameter, -kMaxTwips, kMaxTwips);
            break;
        case Word::SpaceBefore:
            paragraph.beforeTwips = Clamp(parameter, 0, kMaxTwips);
            break;
        case Word::SpaceAfter:
            paragraph.afterTwips = Clamp(parameter, 0, kMaxTwips);
            break;
        case Word::TabStop:
            if (paragraph.tabStopCount < kMaxTabStops)
                paragraph.tabStopsTwips[paragraph.tabStopCount++] = Clamp(parameter, 0, kMaxTwips);
            break;
        case Word::FontTable:
            State().destination = Destination::FontTable;
            break;
        case Word::ColourTable:
            State().destination = Destination::ColourTable;
            break;
        case Word::SkippedDestination:
            State().destination = Destination::Skip;
            break;
        }
    }

    // \uN is a UTF-16 code unit, negative above 32767; characters beyond the
    // basic plane come as a pair of them.
    void Unicode(std::int64_t value) {
        if (value < 0 && value >= -32768)
            value += 65536;
        if (value < 0 || value > 0x10FFFF) {
            Character(kReplacementCharacter);
            return;
        }
        const auto unit = static_cast<char32_t>(value);
        if (QChar::isHighSurrogate(unit)) {
            DropHighSurrogate();
            m_highSurrogate = static_cast<char16_t>(unit);
            return;
        }
        if (QChar::isLowSurrogate(unit)) {
            if (m_highSurrogate == 0) {
                Character(kReplacementCharacter);
                return;
            }
            const char32_t combined =
                QChar::surrogateToUcs4(m_highSurrogate, static_cast<char16_t>(unit));
            m_highSurrogate = 0;
            Character(combined);
            return;
        }
        Character(unit);
    }

    // A high surrogate not followed by its low half stands for nothing.
    void DropHighSurrogate() {
        if (m_highSurrogate == 0)
            return;
        m_highSurrogate = 0;
        Character(kReplacementCharacter);
    }

    void Character(char32_t c) {
        if (InOverflow())
            return;
        if (m_highSurrogate != 0)
            DropHighSurrogate();
        switch (State().destination) {
        case Destination::Skip:
            return;
        case Destination::FontTable:
            if (c == U';')
                CommitFont();
            else if (m_fontName.size() < kMaxFontNameLength && c >= 0x20)
                AppendCharacter(m_fontName, c);
            return;
        case Destination::ColourTable:
            if (c == U';')
                CommitColour();
            return;
        case Destination::Text:
            break;
        }
        if (State().chars.hidden || (c < 0x20 && c != U'\t'))
            return;
        if (m_breakPending) {
            FlushText();
            m_cursor.insertBlock(BlockFormat(State().paragraph), CharFormat(State().chars));
            m_breakPending = false;
        }
        if (!m_text.isEmpty() &&
            (!(m_textChars == State().chars) || !(m_textParagraph == State().paragraph)))
            FlushText();
        if (m_text.isEmpty()) {
            m_textChars = State().chars;
            m_textParagraph = State().paragraph;
        }
        AppendCharacter(m_text, c);
    }

    static void AppendCharacter(QString& text, char32_t c) {
        if (QChar::requiresSurrogates(c)) {
            text.append(QChar(QChar::highSurrogate(c)));
            text.append(QChar(QChar::lowSurrogate(c)));
        } else {
            text.append(QChar(static_cast<char16_t>(c)));
        }
    }

    // The paragraph's properties are those in force at its \par. The break
    // itself waits for the next text, so the usual closing \par of a
    // document leaves no empty paragraph behind.
    void Paragraph() {
        if (State().destination != Destination::Text)
            return;
        if (m_breakPending) {
            m_cursor.insertBlock(BlockFormat(State().paragraph), CharFormat(State().chars));
            m_breakPending = false;
        }
        FlushText();
        m_cursor.setBlockFormat(BlockFormat(State().paragraph));
        m_breakPending = true;
    }

    void FlushText() {
        if (m_text.isEmpty())
            return;
        m_cursor.setBlockFormat(BlockFormat(m_textParagraph));
        m_cursor.insertText(m_text, CharFormat(m_textChars));
        m_text.clear();
    }

    QTextCharFormat CharFormat(const CharState& chars) const {
        QTextCharFormat format;
        format.setFontWeight(chars.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(chars.italic);
        format.setFontUnderline(chars.underline);
        format.setFontStrikeOut(chars.strike);
        format.setFontPointSize(chars.sizeHalfPoints / 2.0);
        if (chars.vertical != 0)
            format.setVerticalAlignment(chars.vertical > 0 ? QTextCharFormat::AlignSuperScript
                                                           : QTextCharFormat::AlignSubScript);
        const auto font = m_fonts.find(chars.font >= 0 ? chars.font : m_defaultFont);
        if (font != m_fonts.end()) {
            format.setFontFamilies(QStringList{font->second.name});
            format.setFontStyleHint(font->second.hint);
        }
        if (const QColor colour = TableColour(chars.colour); colour.isValid())
            format.setForeground(colour);
        if (const QColor colour = TableColour(chars.highlight); colour.isValid())
            format.setBackground(colour);
        return format;
    }

    static QTextBlockFormat BlockFormat(const ParagraphState& paragraph) {
        QTextBlockFormat format;
        format.setAlignment(paragraph.alignment);
        format.setLeftMargin(paragraph.leftTwips / kTwipsPerPixel);
        format.setRightMargin(paragraph.rightTwips / kTwipsPerPixel);
        format.setTextIndent(paragraph.firstLineTwips / kTwipsPerPixel);
        format.setTopMargin(paragraph.beforeTwips / kTwipsPerPixel);
        format.setBottomMargin(paragraph.afterTwips / kTwipsPerPixel);
        // RTF measures tab stops from the paragraph's edge, Qt from where the
        // first line starts.
        QList<QTextOption::Tab> tabs;
        const int lineStart = paragraph.leftTwips + paragraph.firstLineTwips;
        for (std::size_t i = 0; i < paragraph.tabStopCount; ++i) {
            if (paragraph.tabStopsTwips[i] > lineStart)
                tabs.append(
                    QTextOption::Tab((paragraph.tabStopsTwips[i] - lineStart) / kTwipsPerPixel,
                                     QTextOption::LeftTab));
        }
        if (!tabs.isEmpty())
            format.setTabPositions(tabs);
        return format;
    }

    QColor TableColour(int index) const {
        if (index < 0 || static_cast<std::size_t>(index) >= m_colours.size())
            return {};
        return m_colours[static_cast<std::size_t>(index)];
    }

    void CommitFont() {
        const QString name = m_fontName.trimmed();
        if (m_fontBeingDefined >= 0 && !name.isEmpty() &&
            (m_fonts.size() < kMaxTableEntries || m_fonts.count(m_fontBeingDefined) > 0))
            m_fonts[m_fontBeingDefined] = FontEntry{name, m_fontHint};
        m_fontName.clear();
    }

    // An entry without any of \red, \green, \blue is the automatic colour.
    void CommitColour() {
        if (m_colours.size() < kMaxTableEntries)
            m_colours.push_back(m_colourGiven ? QColor(m_red, m_green, m_blue) : QColor());
        m_red = m_green = m_blue = 0;
        m_colourGiven = false;
    }

    struct FontEntry {
        QString name;
        QFont::StyleHint hint = QFont::AnyStyle;
    };

    std::string_view m_source;
    std::size_t m_position = 0;
    QTextCursor m_cursor;

    std::vector<GroupState> m_stack;
    std::size_t m_overflowDepth = 0; // groups opened beyond kMaxDepth, whose content is dropped
    int m_skipUnits = 0;             // what is left of a \uN character's fallback
    char16_t m_highSurrogate = 0;

    QString m_text; // the run not yet handed to the cursor
    CharState m_textChars;
    ParagraphState m_textParagraph;
    bool m_breakPending = false;

    std::map<int, FontEntry> m_fonts;
    int m_defaultFont = -1;
    int m_fontBeingDefined = -1;
    QString m_fontName;
    QFont::StyleHint m_fontHint = QFont::AnyStyle;

    std::vector<QColor> m_colours;
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
    bool m_colourGiven = false;
};

// Where the rich text starts, after a byte order mark and blank lines that
// some editors put first; nothing when the source is not rich text.
std::optional<std::string_view> RtfSource(const QByteArray& source) {
    std::string_view text(source.constData(), static_cast<std::size_t>(source.size()));
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    text.remove_prefix(std::min(text.find_first_not_of(" \t\r\n"), text.size()));
    if (!text.starts_with("{\\rtf"))
        return std::nullopt;
    return text;
}

// A plain text file may be UTF-8 or, from older editors, Windows-1252.
QString PlainText(const QByteArray& source) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(source);
    if (utf8.hasError())
        text = DecodeWindows1252(source);
    text.removeIf(
        [](QChar c) { return c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'; });
    return text;
}

} // namespace

void ReadRtf(const QByteArray& source, QTextDocument& document) {
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    document.clear();
    if (const auto rtf = RtfSource(source))
        RtfParser(*rtf, document).Run();
    else
        document.setPlainText(PlainText(source));
    document.setUndoRedoEnabled(undo);
}

void ReplaceProgramName(QTextDocument& document, const QString& programName) {
    const QString marker = QString::fromLatin1(kProgramNameMarker);
    QTextCursor found = document.find(marker, 0, QTextDocument::FindCaseSensitively);
    while (!found.isNull()) {
        QTextCursor firstCharacter(&document);
        firstCharacter.setPosition(found.selectionStart() + 1);
        found.insertText(programName, firstCharacter.charFormat());
        found = document.find(marker, found.position(), QTextDocument::FindCaseSensitively);
    }
}

} // namespace Dialogs
