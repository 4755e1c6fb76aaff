#include "dialogs/rtf_reader.h"

#include "dialogs/rtf_document_builder.h"

#include <QFont>
#include <QStringConverter>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <cstdint>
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
// Each digit of a parameter is folded in under this cap, so \fs99999999999 gives 1'000'000'000 and
// never overflows; font and colour numbers are bounded by it too.
constexpr int kMaxParameter = 1'000'000'000;
constexpr int kMaxUnicodeSkip = 16;
// Sizes are in half points, so \fs1 becomes 4 and \fs1000 becomes 288; the default of 24 is 12
// points.
constexpr int kMinSizeHalfPoints = 4;
constexpr int kMaxSizeHalfPoints = 288;
// Indents, spacing and tab stops are clamped to 0..kMaxTwips, and first-line indent to
// -kMaxTwips..kMaxTwips; \li-50 becomes 0.
constexpr int kMaxTwips = 31680;
constexpr char32_t kReplacementCharacter = 0xFFFD;

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; 0 marks the five
// bytes the code page leaves undefined.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Bytes below 0x80 and from 0xA0 up map to the code point of the same value, so 0x41 stays 0x41
// and 0xA9 stays 0xA9; only the 32 between go through the table.
char32_t FromWindows1252(unsigned char byte) {
    if (byte < 0x80 || byte >= 0xA0)
        return byte;
    const char16_t mapped = kWindows1252High[byte - 0x80];
    return mapped != 0 ? mapped : kReplacementCharacter;
}

// Each byte becomes exactly one UTF-16 unit, so the result is as long as the input; the narrowing
// cast loses nothing because every mapped value fits in 16 bits.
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

// Gives -1 for anything that is not a hex digit, which is what lets HexCharacter stop early.
int HexValue(char c) {
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The value is clamped while still 64-bit and only then cast, so no parameter can wrap.
int Clamp(std::int64_t value, int low, int high) {
    return static_cast<int>(std::clamp<std::int64_t>(value, low, high));
}

// Where a group's characters go: into the text, nowhere, or to the builder's font or colour table.
enum class Destination { Text, Skip, FontTable, ColourTable };

// What a group restores when it closes.
struct GroupState {
    Destination destination = Destination::Text;
    RtfCharState chars;
    RtfParagraphState paragraph;
    int unicodeSkip = 1;
};

// Several RTF words can map to one meaning, as all the underline styles map to Underline.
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
    // find gives npos when no space is left, and min turns that into the whole remaining length,
    // so the last name is still taken and the view then empties.
    while (!names.empty()) {
        const std::size_t space = std::min(names.find(' '), names.size());
        table.emplace(names.substr(0, space), word);
        names.remove_prefix(std::min(space + 1, names.size()));
    }
}

// The lambda runs once, on the first call, and the table is kept for every later lookup.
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

// Control words that each stand for one character; Apply looks here before the word table.
const std::unordered_map<std::string_view, char32_t>& SpecialCharacters() {
    static const std::unordered_map<std::string_view, char32_t> characters = {
        {"emdash", 0x2014},    {"endash", 0x2013},    {"emspace", 0x2003}, {"enspace", 0x2002},
        {"qmspace", 0x2005},   {"bullet", 0x2022},    {"lquote", 0x2018},  {"rquote", 0x2019},
        {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"zwj", 0x200D},     {"zwnj", 0x200C},
        {"ltrmark", 0x200E},   {"rtlmark", 0x200F},
    };
    return characters;
}

// One pass over an RTF source: groups, control words and characters, with
// the formatting each group restores; what they make goes to the builder.
class RtfParser {
public:
    // The base state pushed here is never popped by CloseGroup, so State() always has an element
    // to return.
    RtfParser(std::string_view source, QTextDocument& document)
        : m_source(source), m_builder(document) {
        m_stack.emplace_back();
    }

    // Tab and every byte from 0x20 up are text, each taken as one Windows-1252 character, so UTF-8
    // in an RTF body becomes several characters. Reading stops when the outermost group closes,
    // and anything after that is ignored.
    void Run() {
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
        // A high surrogate still held at the end becomes a replacement character before the
        // builder's last run is handed over.
        DropHighSurrogate();
        m_builder.Finish();
    }

private:
    GroupState& State() { return m_stack.back(); }

    bool InOverflow() const { return m_overflowDepth > 0; }

    // Any brace settles a held surrogate and clears the fallback count, so a fallback never
    // reaches across a group boundary.
    void OpenGroup() {
        DropHighSurrogate();
        m_skipUnits = 0;
        // Past kMaxDepth nested groups, only a counter grows and nothing is pushed, so memory
        // stays bounded however many braces the source holds.
        if (InOverflow() || m_stack.size() > kMaxDepth) {
            ++m_overflowDepth;
            return;
        }
        // The state is copied first because push_back may reallocate and leave a reference to
        // back() dangling.
        const GroupState inherited = m_stack.back();
        m_stack.push_back(inherited);
    }

    // Answers true when the document's outermost group has closed.
    bool CloseGroup() {
        DropHighSurrogate();
        m_skipUnits = 0;
        // An overflowed group's close only unwinds the counter; the stack is touched again only
        // after all of them have closed.
        if (InOverflow()) {
            --m_overflowDepth;
            return false;
        }
        // Runs for every group closing with the font-table destination: the \fonttbl group and
        // each entry group inside it, since they inherit it.
        if (State().destination == Destination::FontTable)
            m_builder.EndFontTableGroup();
        // A stray '}' at the base level pops nothing, and because the size stays 1 it also ends
        // reading. For example, "{\rtf1 a}" pushes the stack to 2, closes back to 1 and returns
        // true.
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
        // A backslash as the last byte is dropped.
        if (m_position >= m_source.size())
            return;
        if (IsLetter(m_source[m_position])) {
            ControlWord();
            return;
        }
        const char symbol = m_source[m_position++];
        // \'hh is sent on before the fallback check so its hex digits are consumed even when the
        // character itself is skipped.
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
        // Only the current group is marked, and the mark is popped with it, so text after its '}'
        // is unaffected.
        case '*':
            // We show no destination that needs this mark to be recognised.
            State().destination = Destination::Skip;
            break;
        // A backslash before a line end breaks the paragraph, unlike a bare line end, which Run
        // ignores.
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
        // Takes at most two hex digits and stops at the first non-digit. Digits read stay
        // consumed, so \'e9 gives 0xE9, while \'e consumes the 'e' and emits nothing.
        while (digits < 2 && m_position < m_source.size()) {
            const int digit = HexValue(m_source[m_position]);
            if (digit < 0)
                break;
            value = value * 16 + digit;
            ++digits;
            ++m_position;
        }
        // One \'hh counts as a single fallback unit.
        if (SkipFallbackUnit() || InOverflow() || digits < 2)
            return;
        Character(FromWindows1252(static_cast<unsigned char>(value)));
    }

    void ControlWord() {
        const std::size_t start = m_position;
        while (m_position < m_source.size() && IsLetter(m_source[m_position]))
            ++m_position;
        const std::string_view name = m_source.substr(start, m_position - start);

        // A '-' is a sign only when a digit follows; otherwise it stays in the source for Run to
        // read as text.
        bool negative = false;
        if (m_position + 1 < m_source.size() && m_source[m_position] == '-' &&
            IsDigit(m_source[m_position + 1])) {
            negative = true;
            ++m_position;
        }
        bool hasParameter = false;
        std::int64_t parameter = 0;
        // Capping at every step keeps the 64-bit accumulator from overflowing, however many digits
        // follow.
        while (m_position < m_source.size() && IsDigit(m_source[m_position])) {
            hasParameter = true;
            parameter = std::min<std::int64_t>(parameter * 10 + (m_source[m_position] - '0'),
                                               kMaxParameter);
            ++m_position;
        }
        if (negative)
            parameter = -parameter;
        // One space after a control word is its delimiter, not text.
        if (m_position < m_source.size() && m_source[m_position] == ' ')
            ++m_position;

        // \bin is handled before the fallback and overflow checks. Its N bytes are stepped over in
        // every case, clamped to what is left of the source, and the whole of it counts as one
        // fallback unit. A negative N steps over nothing.
        if (name == "bin") {
            // Binary data is never text; it is stepped over even where it
            // stands in for a \uN character.
            const std::size_t remaining = m_source.size() - m_position;
            m_position += static_cast<std::size_t>(
                std::clamp<std::int64_t>(parameter, 0, static_cast<std::int64_t>(remaining)));
            SkipFallbackUnit();
            return;
        }
        // The word itself counts as one fallback unit; inside an overflowed group, words are
        // parsed but have no effect.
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
        // With no parameter, or a nonzero one, a toggle turns on: \b and \b1 set bold, and \b0
        // clears it.
        const bool on = !hasParameter || parameter != 0;
        RtfCharState& chars = State().chars;
        RtfParagraphState& paragraph = State().paragraph;
        switch (word->second) {
        case Word::Paragraph:
            Paragraph();
            break;
        case Word::ParagraphDefaults:
            paragraph = RtfParagraphState{};
            break;
        case Word::Plain:
            chars = RtfCharState{};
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
                                       : kRtfDefaultSizeHalfPoints;
            break;
        // Inside the font table \fN starts an entry; anywhere else it selects a font for the text
        // that follows.
        case Word::Font:
            if (!hasParameter)
                break;
            if (State().destination == Destination::FontTable)
                m_builder.BeginFont(Clamp(parameter, 0, kMaxParameter));
            else
                chars.font = Clamp(parameter, 0, kMaxParameter);
            break;
        case Word::DefaultFont:
            if (hasParameter)
                m_builder.SetDefaultFont(Clamp(parameter, 0, kMaxParameter));
            break;
        // Family hints go to the builder whatever the current destination is.
        case Word::FontRoman:
            m_builder.SetFontHint(QFont::Serif);
            break;
        case Word::FontSwiss:
            m_builder.SetFontHint(QFont::SansSerif);
            break;
        case Word::FontModern:
            m_builder.SetFontHint(QFont::Monospace);
            break;
        case Word::FontScript:
            m_builder.SetFontHint(QFont::Cursive);
            break;
        case Word::FontDecorative:
            m_builder.SetFontHint(QFont::Decorative);
            break;
        case Word::Colour:
            chars.colour = hasParameter ? Clamp(parameter, 0, kMaxParameter) : -1;
            break;
        case Word::Highlight:
            // Index 0 means "no highlight" for these words.
            chars.highlight =
                hasParameter && parameter > 0 ? Clamp(parameter, 0, kMaxParameter) : -1;
            break;
        // With no parameter, the component is 0.
        case Word::Red:
            m_builder.SetRed(Clamp(parameter, 0, 255));
            break;
        case Word::Green:
            m_builder.SetGreen(Clamp(parameter, 0, 255));
            break;
        case Word::Blue:
            m_builder.SetBlue(Clamp(parameter, 0, 255));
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
        // Tab stops past the 32nd are dropped; \pard resets the state and empties the list.
        case Word::TabStop:
            if (paragraph.tabStopCount < kRtfMaxTabStops)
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
        // Values from -32768 to -1 wrap to 32768..65535, so -10 becomes 65526. Anything still
        // negative, or above 0x10FFFF, becomes the replacement character.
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
            // A low surrogate with no high half held becomes the replacement character.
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

    // Every character passes through here: a held surrogate is settled first, then the destination
    // decides where the character goes. Table destinations get control characters too, while text
    // drops hidden characters and controls other than tab.
    void Character(char32_t c) {
        if (InOverflow())
            return;
        if (m_highSurrogate != 0)
            DropHighSurrogate();
        switch (State().destination) {
        case Destination::Skip:
            return;
        case Destination::FontTable:
            m_builder.FontTableCharacter(c);
            return;
        case Destination::ColourTable:
            m_builder.ColourTableCharacter(c);
            return;
        case Destination::Text:
            break;
        }
        if (State().chars.hidden || (c < 0x20 && c != U'\t'))
            return;
        m_builder.Text(c, State().chars, State().paragraph);
    }

    // Paragraph ends in skipped or table groups are ignored, and the builder gets the formatting
    // in force as that of the paragraph now ending.
    void Paragraph() {
        if (State().destination == Destination::Text)
            m_builder.Paragraph(State().chars, State().paragraph);
    }

    std::string_view m_source;
    std::size_t m_position = 0;
    RtfDocumentBuilder m_builder;

    std::vector<GroupState> m_stack;
    std::size_t m_overflowDepth = 0; // groups opened beyond kMaxDepth, whose content is dropped
    int m_skipUnits = 0;             // what is left of a \uN character's fallback
    // Zero means no high surrogate is held; a surrogate is never 0, so the field doubles as the
    // flag.
    char16_t m_highSurrogate = 0;
};

// Where the rich text starts, after a byte order mark and blank lines that
// some editors put first; nothing when the source is not rich text.
std::optional<std::string_view> RtfSource(const QByteArray& source) {
    // The view points into the buffer of source, so that QByteArray must outlive the parse, as it
    // does in ReadRtf.
    std::string_view text(source.constData(), static_cast<std::size_t>(source.size()));
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // On all-blank input find_first_not_of gives npos; min turns that into removing everything,
    // and the check below then fails.
    text.remove_prefix(std::min(text.find_first_not_of(" \t\r\n"), text.size()));
    if (!text.starts_with("{\\rtf"))
        return std::nullopt;
    return text;
}

// A plain text file may be UTF-8 or, from older editors, Windows-1252.
QString PlainText(const QByteArray& source) {
    // hasError is checked after a single stateless decode, so any invalid UTF-8 sends the whole
    // file to Windows-1252, never a mix of the two.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(source);
    if (utf8.hasError())
        text = DecodeWindows1252(source);
    // Control characters other than tab and line ends are removed, as the RTF path also drops
    // them.
    text.removeIf(
        [](QChar c) { return c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'; });
    return text;
}

} // namespace

void ReadRtf(const QByteArray& source, QTextDocument& document) {
    // Undo is off while the document is rebuilt, so loading leaves no undo steps; the earlier
    // setting is put back afterwards.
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
    // The search is case-sensitive and restarts after each replacement.
    QTextCursor found = document.find(marker, 0, QTextDocument::FindCaseSensitively);
    while (!found.isNull()) {
        QTextCursor firstCharacter(&document);
        // A cursor's char format is that of the character before its position, so one past the
        // marker's start gives the format of its first character.
        firstCharacter.setPosition(found.selectionStart() + 1);
        found.insertText(programName, firstCharacter.charFormat());
        // The next search starts at the end of the inserted text, so a programName containing the
        // marker is not found again and the loop ends.
        found = document.find(marker, found.position(), QTextDocument::FindCaseSensitively);
    }
}

} // namespace Dialogs
