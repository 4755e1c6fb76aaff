#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextCursor>

#include <array>
#include <cstddef>
#include <map>
#include <vector>

class QTextBlockFormat;
class QTextCharFormat;
class QTextDocument;

namespace Dialogs {

inline constexpr int kRtfDefaultSizeHalfPoints = 24;
inline constexpr std::size_t kRtfMaxTabStops = 32;

// The character formatting in force where the reader stands.
struct RtfCharState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    int vertical = 0; // -1 subscript, 1 superscript
    int sizeHalfPoints = kRtfDefaultSizeHalfPoints;
    int font = -1;      // -1: the document's default font
    int colour = -1;    // -1: automatic
    int highlight = -1; // -1: none
    bool operator==(const RtfCharState&) const = default;
};

// The paragraph formatting in force where the reader stands; figures in twips.
struct RtfParagraphState {
    Qt::Alignment alignment = Qt::AlignLeft;
    int leftTwips = 0;
    int rightTwips = 0;
    int firstLineTwips = 0;
    int beforeTwips = 0;
    int afterTwips = 0;
    std::array<int, kRtfMaxTabStops> tabStopsTwips{};
    std::size_t tabStopCount = 0;
    bool operator==(const RtfParagraphState&) const = default;
};

// Builds the document from what the RTF reader finds: characters in the
// formatting in force, paragraph ends, and the font and colour tables that
// formats refer to by number. Text is gathered into runs of one format and
// handed to the cursor when the format changes, so a document costs a few
// cursor calls per formatting change, not per character.
class RtfDocumentBuilder {
public:
    explicit RtfDocumentBuilder(QTextDocument& document);
    // Hands over the last run; nothing is added after it.
    void Finish();

    // A character of the document's text, control characters other than tab
    // already left out.
    void Text(char32_t c, const RtfCharState& chars, const RtfParagraphState& paragraph);
    // The paragraph's properties are those in force at its end.
    void Paragraph(const RtfCharState& chars, const RtfParagraphState& paragraph);

    // The font table: \fN starts an entry, its text up to ";" is the name.
    void BeginFont(int number);
    void SetFontHint(QFont::StyleHint hint);
    void FontTableCharacter(char32_t c);
    void EndFontTableGroup();
    void SetDefaultFont(int number);

    // The colour table: \red, \green and \blue, each entry ended by ";".
    void SetRed(int value);
    void SetGreen(int value);
    void SetBlue(int value);
    void ColourTableCharacter(char32_t c);

private:
    void FlushText();
    QTextCharFormat CharFormat(const RtfCharState& chars) const;
    static QTextBlockFormat BlockFormat(const RtfParagraphState& paragraph);
    QColor TableColour(int index) const;
    void CommitFont();
    void CommitColour();

    struct FontEntry {
        QString name;
        QFont::StyleHint hint = QFont::AnyStyle;
    };

    QTextCursor m_cursor;

    QString m_text; // the run not yet handed to the cursor
    RtfCharState m_textChars;
    RtfParagraphState m_textParagraph;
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

} // namespace Dialogs
