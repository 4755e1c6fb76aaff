/*
 * Turns the events of an RTF reader into a QTextDocument through one cursor, inside a single edit
 * block that the constructor opens and Finish closes. Text is gathered in m_text while the
 * character and paragraph state stays the same, and is inserted as one run when either changes,
 * when a paragraph ends or at Finish. Characters from the font and colour tables build the tables
 * that CharFormat later looks fonts and colours up in. Finish has to be called once at the end;
 * until then the last run is not inserted and the edit block stays open.
 */
#include "dialogs/rtf_document_builder.h"

#include <QStringList>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextOption>

namespace Dialogs {
namespace {

// The tables come from outside the program, so they are held to a size.
constexpr std::size_t kMaxTableEntries = 4096;
constexpr int kMaxFontNameLength = 128;
constexpr double kTwipsPerPixel = 15.0;

// Code points above U+FFFF go in as a surrogate pair: U+1F600 becomes two QChars.
void AppendCharacter(QString& text, char32_t c) {
    if (QChar::requiresSurrogates(c)) {
        text.append(QChar(QChar::highSurrogate(c)));
        text.append(QChar(QChar::lowSurrogate(c)));
    } else {
        text.append(QChar(static_cast<char16_t>(c)));
    }
}

} // namespace

RtfDocumentBuilder::RtfDocumentBuilder(QTextDocument& document) : m_cursor(&document) {
    m_cursor.beginEditBlock();
}

void RtfDocumentBuilder::Finish() {
    FlushText();
    m_cursor.endEditBlock();
}

void RtfDocumentBuilder::Text(char32_t c, const RtfCharState& chars,
                              const RtfParagraphState& paragraph) {
    // A paragraph break held back by Paragraph is inserted only now that text follows it, with the
    // state of that text.
    if (m_breakPending) {
        FlushText();
        m_cursor.insertBlock(BlockFormat(paragraph), CharFormat(chars));
        m_breakPending = false;
    }
    // A change of character or paragraph state ends the current run, so each inserted run has one
    // format.
    if (!m_text.isEmpty() && (!(m_textChars == chars) || !(m_textParagraph == paragraph)))
        FlushText();
    if (m_text.isEmpty()) {
        m_textChars = chars;
        m_textParagraph = paragraph;
    }
    AppendCharacter(m_text, c);
}

// The break itself waits for the next text, so the usual closing \par of a
// document leaves no empty paragraph behind.
void RtfDocumentBuilder::Paragraph(const RtfCharState& chars, const RtfParagraphState& paragraph) {
    // Two paragraph ends in a row insert the first held-back break here, so an empty paragraph
    // between them is kept.
    if (m_breakPending) {
        m_cursor.insertBlock(BlockFormat(paragraph), CharFormat(chars));
        m_breakPending = false;
    }
    FlushText();
    // The block that just ended gets its paragraph format even when it held no text.
    m_cursor.setBlockFormat(BlockFormat(paragraph));
    m_breakPending = true;
}

void RtfDocumentBuilder::FlushText() {
    if (m_text.isEmpty())
        return;
    m_cursor.setBlockFormat(BlockFormat(m_textParagraph));
    m_cursor.insertText(m_text, CharFormat(m_textChars));
    m_text.clear();
}

// A font whose name was not ended by a semicolon is committed when the next font begins.
void RtfDocumentBuilder::BeginFont(int number) {
    if (!m_fontName.isEmpty())
        CommitFont();
    m_fontBeingDefined = number;
    m_fontHint = QFont::AnyStyle;
}

void RtfDocumentBuilder::SetFontHint(QFont::StyleHint hint) {
    m_fontHint = hint;
}

// Characters below 0x20 are dropped, and names stop growing at 128 characters.
void RtfDocumentBuilder::FontTableCharacter(char32_t c) {
    if (c == U';')
        CommitFont();
    else if (m_fontName.size() < kMaxFontNameLength && c >= 0x20)
        AppendCharacter(m_fontName, c);
}

void RtfDocumentBuilder::EndFontTableGroup() {
    if (!m_fontName.isEmpty())
        CommitFont();
}

void RtfDocumentBuilder::SetDefaultFont(int number) {
    m_defaultFont = number;
}

// Any of red, green or blue marks the entry as a given colour rather than the automatic one.
void RtfDocumentBuilder::SetRed(int value) {
    m_red = value;
    m_colourGiven = true;
}

void RtfDocumentBuilder::SetGreen(int value) {
    m_green = value;
    m_colourGiven = true;
}

void RtfDocumentBuilder::SetBlue(int value) {
    m_blue = value;
    m_colourGiven = true;
}

void RtfDocumentBuilder::ColourTableCharacter(char32_t c) {
    if (c == U';')
        CommitColour();
}

QTextCharFormat RtfDocumentBuilder::CharFormat(const RtfCharState& chars) const {
    QTextCharFormat format;
    format.setFontWeight(chars.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(chars.italic);
    format.setFontUnderline(chars.underline);
    format.setFontStrikeOut(chars.strike);
    // Sizes come in half-points: 24 gives 12 pt.
    format.setFontPointSize(chars.sizeHalfPoints / 2.0);
    if (chars.vertical != 0)
        format.setVerticalAlignment(chars.vertical > 0 ? QTextCharFormat::AlignSuperScript
                                                       : QTextCharFormat::AlignSubScript);
    // A negative font number falls back to the default font. A number not in the table leaves the
    // family unset.
    const auto font = m_fonts.find(chars.font >= 0 ? chars.font : m_defaultFont);
    if (font != m_fonts.end()) {
        format.setFontFamilies(QStringList{font->second.name});
        format.setFontStyleHint(font->second.hint);
    }
    // An index outside the table, or an automatic entry, gives an invalid colour, and the text
    // keeps its default colour.
    if (const QColor colour = TableColour(chars.colour); colour.isValid())
        format.setForeground(colour);
    if (const QColor colour = TableColour(chars.highlight); colour.isValid())
        format.setBackground(colour);
    return format;
}

QTextBlockFormat RtfDocumentBuilder::BlockFormat(const RtfParagraphState& paragraph) {
    QTextBlockFormat format;
    format.setAlignment(paragraph.alignment);
    // At 15 twips a pixel, 1440 twips become 96 pixels.
    format.setLeftMargin(paragraph.leftTwips / kTwipsPerPixel);
    format.setRightMargin(paragraph.rightTwips / kTwipsPerPixel);
    format.setTextIndent(paragraph.firstLineTwips / kTwipsPerPixel);
    format.setTopMargin(paragraph.beforeTwips / kTwipsPerPixel);
    format.setBottomMargin(paragraph.afterTwips / kTwipsPerPixel);
    // RTF measures tab stops from the paragraph's edge, Qt from where the
    // first line starts.
    QList<QTextOption::Tab> tabs;
    // With a left indent of 720 and a first-line indent of -360, lines start at 360. A stop at
    // 1440 becomes (1440 - 360) / 15 = 72 pixels, and stops at or before 360 are dropped.
    const int lineStart = paragraph.leftTwips + paragraph.firstLineTwips;
    for (std::size_t i = 0; i < paragraph.tabStopCount; ++i) {
        if (paragraph.tabStopsTwips[i] > lineStart)
            tabs.append(QTextOption::Tab((paragraph.tabStopsTwips[i] - lineStart) / kTwipsPerPixel,
                                         QTextOption::LeftTab));
    }
    if (!tabs.isEmpty())
        format.setTabPositions(tabs);
    return format;
}

QColor RtfDocumentBuilder::TableColour(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_colours.size())
        return {};
    return m_colours[static_cast<std::size_t>(index)];
}

void RtfDocumentBuilder::CommitFont() {
    const QString name = m_fontName.trimmed();
    // Entries without a number or a name are dropped. Once the table is full, only fonts already
    // in it can be redefined.
    if (m_fontBeingDefined >= 0 && !name.isEmpty() &&
        (m_fonts.size() < kMaxTableEntries || m_fonts.count(m_fontBeingDefined) > 0))
        m_fonts[m_fontBeingDefined] = FontEntry{name, m_fontHint};
    m_fontName.clear();
}

// An entry without any of \red, \green, \blue is the automatic colour.
void RtfDocumentBuilder::CommitColour() {
    if (m_colours.size() < kMaxTableEntries)
        m_colours.push_back(m_colourGiven ? QColor(m_red, m_green, m_blue) : QColor());
    // Reset so that the next entry does not inherit this one's values.
    m_red = m_green = m_blue = 0;
    m_colourGiven = false;
}

} // namespace Dialogs
