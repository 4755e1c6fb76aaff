/*
 * Tests ReadRtf and ReplaceProgramName. ReadRtf fills a QTextDocument from RTF bytes, or from
 * plain text when the bytes are not RTF. ReplaceProgramName swaps a marker in the finished
 * document for a name, and every test here calls it on a document ReadRtf has just filled. Most
 * tests read a source into a fresh document, then compare the block texts or the character and
 * block formats found at given words. The last two tests read the shipped Help.rtf and Eula.rtf
 * and check that none of the markup shows through.
 */
#include "dialogs/rtf_reader.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <string>

using namespace Dialogs;

namespace {

// The blocks' texts joined with "\n", every other character exactly as the
// document holds it (toPlainText would turn line separators and non-breaking
// spaces into ordinary ones).
QString BlockTexts(const QTextDocument& document) {
    QStringList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        blocks << block.text();
    return blocks.join(u'\n');
}

// Each call reads into its own empty document, so cases cannot pass text or formatting to one
// another.
QString Read(const QByteArray& source) {
    QTextDocument document;
    ReadRtf(source, document);
    return BlockTexts(document);
}

// The format of the character at the first place where text is found.
QTextCharFormat FormatOf(QTextDocument& document, const QString& text) {
    const QTextCursor found = document.find(text, 0, QTextDocument::FindCaseSensitively);
    EXPECT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor cursor(&document);
    // A cursor's charFormat belongs to the character before its position, so one past the match's
    // start gives the format of the match's first character.
    cursor.setPosition(found.selectionStart() + 1);
    return cursor.charFormat();
}

// One reader case: a label printed on failure, the source bytes and the expected block texts.
struct TextCase {
    const char* name;
    QByteArray source;
    QString expected;
};

// For depth 2 and inner "x" this builds {\rtf1 {{x}}y}. The trailing y shows whether reading goes
// on after the deep part.
QByteArray Nested(int depth, const char* inner) {
    return "{\\rtf1 " + QByteArray(depth, '{') + inner + QByteArray(depth, '}') + "y}";
}

// Bytes after \bin are taken raw, so the four bytes of \bin4 cannot close the picture group, and a
// count larger than what is left swallows the rest. An unknown control word vanishes with its
// number. A lone minus after \fs stays as text, and so do the zz of a bad \'zz. Byte 0x7f is kept
// while other control bytes are dropped.
TEST(ReadRtf, TurnsEachConstructIntoTheTextAReaderSees) {
    const TextCase cases[] = {
        {"words", "{\\rtf1 Hello world}", u"Hello world"_qs},
        {"paragraphs", "{\\rtf1\\pard One\\par Two\\par}", u"One\nTwo"_qs},
        {"empty paragraph kept", "{\\rtf1 a\\par\\par b}", u"a\n\nb"_qs},
        {"backslash line end is a paragraph", "{\\rtf1 a\\\nb}", u"a\nb"_qs},
        {"line break", "{\\rtf1 One\\line Two}", u"One\u2028Two"_qs},
        {"source line ends ignored", "{\\rtf1 a\r\nb\nc}", u"abc"_qs},
        {"tab", "{\\rtf1 a\\tab b}", u"a\tb"_qs},
        {"escaped symbols", "{\\rtf1 \\\\\\{\\}}", u"\\{}"_qs},
        {"special spaces and hyphens", "{\\rtf1 a\\~b\\-c\\_d}", u"a\u00A0b\u00ADc\u2011d"_qs},
        {"named characters", "{\\rtf1 \\bullet\\endash\\emdash\\lquote\\rdblquote}",
         u"\u2022\u2013\u2014\u2018\u201D"_qs},
        {"Windows-1252 hex", "{\\rtf1 caf\\'e9 \\'80\\'96\\'93}", u"café €\u2013\u201C"_qs},
        {"hex upper case", "{\\rtf1 \\'C9}", u"É"_qs},
        {"unicode with fallback", "{\\rtf1 \\u8364?5}", u"€5"_qs},
        {"unicode negative", "{\\rtf1 \\u-223?}", u"\uFF21"_qs},
        {"unicode skip of two", "{\\rtf1\\uc2 \\u8364\\'80\\'80 x}", u"€ x"_qs},
        {"unicode skip of none", "{\\rtf1\\uc0\\u233 e}", u"ée"_qs},
        {"unicode skip ends with the group", "{\\rtf1\\uc9{\\u233 ab}cd}", u"écd"_qs},
        {"unicode skip is per group", "{\\rtf1{\\uc3 a}\\u233 bc}", u"aéc"_qs},
        {"surrogate pair", "{\\rtf1 \\u-10179?\\u-8704?}", u"\U0001F600"_qs},
        {"lone surrogate", "{\\rtf1 \\u55357?x}", u"\uFFFDx"_qs},
        {"unicode out of range", "{\\rtf1 \\u99999999?\\u-40000?}", u"\uFFFD\uFFFD"_qs},
        {"huge skip count", "{\\rtf1\\uc2000000000 \\u233 abcdefghijklmnopqrstuvwxyz}",
         u"éqrstuvwxyz"_qs},
        {"unknown words ignored", "{\\rtf1\\foo\\bar12 A\\zzz-5 B\\x}", u"AB"_qs},
        {"tables and tables' text skipped",
         "{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
         "{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}Text}",
         u"Text"_qs},
        {"starred destinations skipped", "{\\rtf1{\\*\\generator W;}{\\*\\unknown junk}Text}",
         u"Text"_qs},
        {"picture with binary data", "{\\rtf1{\\pict\\bin4 \\}\\}\\}\\}}Text}", u"Text"_qs},
        {"header and footer", "{\\rtf1{\\header H}{\\footer F}Body}", u"Body"_qs},
        {"field shows its result",
         "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt shown}}}", u"shown"_qs},
        {"hidden text", "{\\rtf1 a{\\v hidden}b\\v c\\v0 d}", u"abd"_qs},
        {"table cells", "{\\rtf1 a\\cell b\\cell\\row c}", u"a\tb\t\nc"_qs},
        {"nul bytes", QByteArray("{\\rtf1 a\0b}", 11), u"ab"_qs},
        {"other control bytes", "{\\rtf1 a\x01\x1f\x7f b}", u"a\x7f b"_qs},
        {"text after the end", "{\\rtf1 a}}}b{c}", u"a"_qs},
        {"empty groups", "{\\rtf1 a{}{{}}b}", u"ab"_qs},
        {"truncated group", "{\\rtf1{\\b bold", u"bold"_qs},
        {"backslash at the end", "{\\rtf1 a\\", u"a"_qs},
        {"half a hex character", "{\\rtf1 a\\'4", u"a"_qs},
        {"bad hex character", "{\\rtf1 a\\'zz}", u"azz"_qs},
        {"unicode without a number", "{\\rtf1 a\\u", u"a"_qs},
        {"unicode at the end", "{\\rtf1 a\\u8364", u"a€"_qs},
        {"binary longer than the rest", "{\\rtf1 a\\bin999999999 bcd}", u"a"_qs},
        {"minus without digits", "{\\rtf1 a\\fs- b}", u"a- b"_qs},
        {"nesting within the limit", Nested(900, "x"), u"xy"_qs},
        {"nesting beyond the limit dropped", Nested(5000, "x"), u"y"_qs},
        {"plain text", "Just text\nline 2", u"Just text\nline 2"_qs},
        {"plain Windows-1252 text", "caf\xe9", u"café"_qs},
        {"plain UTF-8 text", "caf\xc3\xa9", u"café"_qs},
        {"plain text with rtf inside", "not {\\rtf1 really}", u"not {\\rtf1 really}"_qs},
        {"rtf after a byte order mark", "\xEF\xBB\xBF{\\rtf1 a}", u"a"_qs},
        {"empty input", "", u""_qs},
    };
    // Plain input is any that does not open with {\rtf after an optional UTF-8 byte order mark. It
    // is read as UTF-8, or as Windows-1252 when the bytes are not valid UTF-8, so both spellings
    // of café agree. Nesting 900 deep is read, while 5000 deep drops the inner text but keeps the
    // y after it.
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.source), c.expected) << c.name;
}

TEST(ReadRtf, KeepsCharacterFormattingToItsRun) {
    QTextDocument document;
    ReadRtf("{\\rtf1{\\colortbl;\\red255\\green0\\blue255;\\red0\\green0\\blue128;}"
            "plain{\\b bold}{\\i italic}{\\ul under\\ulnone over}\\cf1 pink\\cf0 auto"
            "{\\cf2 navy}\\b\\cf99 bad}",
            document);
    EXPECT_EQ(FormatOf(document, "plain").fontWeight(), QFont::Normal);
    EXPECT_EQ(FormatOf(document, "bold").fontWeight(), QFont::Bold);
    EXPECT_FALSE(FormatOf(document, "italic").fontWeight() == QFont::Bold);
    EXPECT_TRUE(FormatOf(document, "italic").fontItalic());
    EXPECT_TRUE(FormatOf(document, "under").fontUnderline());
    EXPECT_FALSE(FormatOf(document, "over").fontUnderline());
    EXPECT_EQ(FormatOf(document, "pink").foreground().color(), QColor(255, 0, 255));
    // Entry 0 of the table is the automatic colour: no colour of its own.
    EXPECT_FALSE(FormatOf(document, "auto").hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_EQ(FormatOf(document, "navy").foreground().color(), QColor(0, 0, 128));
    // The \b given outside any group is still in force for the last word.
    EXPECT_EQ(FormatOf(document, "bad").fontWeight(), QFont::Bold);
    EXPECT_FALSE(FormatOf(document, "bad").hasProperty(QTextFormat::ForegroundBrush));
}

TEST(ReadRtf, TakesFontSizesInHalfPointsWithinSaneBounds) {
    QTextDocument document;
    // \fs counts half points, so 40 gives 20 and 17 gives 8.5, and text before any \fs gets 12.
    // Sizes are kept between 2 and 144, so the huge number, 0 and -30 are clamped, and a bare \fs
    // returns to 12.
    ReadRtf("{\\rtf1 normal\\fs40 twenty\\fs17 half{\\fs99999999999999999999 huge}"
            "\\fs0 tiny\\fs-30 negative\\fs back}",
            document);
    EXPECT_DOUBLE_EQ(FormatOf(document, "normal").fontPointSize(), 12.0);
    EXPECT_DOUBLE_EQ(FormatOf(document, "twenty").fontPointSize(), 20.0);
    EXPECT_DOUBLE_EQ(FormatOf(document, "half").fontPointSize(), 8.5);
    EXPECT_DOUBLE_EQ(FormatOf(document, "huge").fontPointSize(), 144.0);
    EXPECT_DOUBLE_EQ(FormatOf(document, "tiny").fontPointSize(), 2.0);
    EXPECT_DOUBLE_EQ(FormatOf(document, "negative").fontPointSize(), 2.0);
    EXPECT_DOUBLE_EQ(FormatOf(document, "back").fontPointSize(), 12.0);
}

TEST(ReadRtf, MapsTheFontTableAndResetsWithPlain) {
    QTextDocument document;
    // \deff0 makes font 0 the default, which text before any \f uses. The entry \f2 Bare; stands
    // outside braces of its own yet still joins the table. \fmodern gives the monospace style
    // hint. \f7 is not in the table and sets no family. \plain drops bold and returns to the
    // default font.
    ReadRtf("{\\rtf1\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}"
            "\\f2 Bare;}default \\f1\\b mono\\f2 bare\\f7 unknown\\plain reset}",
            document);
    EXPECT_EQ(FormatOf(document, "default").fontFamilies().toStringList(), QStringList{"Arial"});
    EXPECT_EQ(FormatOf(document, "mono").fontFamilies().toStringList(), QStringList{"Courier New"});
    EXPECT_EQ(FormatOf(document, "mono").fontStyleHint(), QFont::Monospace);
    EXPECT_EQ(FormatOf(document, "bare").fontFamilies().toStringList(), QStringList{"Bare"});
    EXPECT_FALSE(FormatOf(document, "unknown").hasProperty(QTextFormat::FontFamilies));
    EXPECT_EQ(FormatOf(document, "reset").fontWeight(), QFont::Normal);
    EXPECT_EQ(FormatOf(document, "reset").fontFamilies().toStringList(), QStringList{"Arial"});
}

TEST(ReadRtf, GivesEachParagraphThePropertiesInForceAtItsEnd) {
    QTextDocument document;
    // Block lengths come out at one unit per 15 twips: \sb240 gives 16, \li720 gives 48 and
    // \fi-360 gives -24. Tab stops are measured from the first line's start at 720 - 360 = 360
    // twips, so \tx720 becomes 360/15 = 24 and \tx2880 becomes 2520/15 = 168. \pard resets
    // alignment and tabs.
    ReadRtf("{\\rtf1\\qc\\sb240 Title\\par\\pard\\li720\\fi-360\\tx720\\tx2880 item\\par"
            "\\pard\\qr last}",
            document);
    ASSERT_EQ(document.blockCount(), 3);
    const QTextBlockFormat title = document.findBlockByNumber(0).blockFormat();
    const QTextBlockFormat item = document.findBlockByNumber(1).blockFormat();
    const QTextBlockFormat last = document.findBlockByNumber(2).blockFormat();
    EXPECT_EQ(title.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_DOUBLE_EQ(title.topMargin(), 16.0);
    EXPECT_EQ(item.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_DOUBLE_EQ(item.leftMargin(), 48.0);
    EXPECT_DOUBLE_EQ(item.textIndent(), -24.0);
    // Qt counts tab stops from where the first line starts (720 - 360 twips).
    ASSERT_EQ(item.tabPositions().size(), 2);
    EXPECT_DOUBLE_EQ(item.tabPositions()[0].position, 24.0);
    EXPECT_DOUBLE_EQ(item.tabPositions()[1].position, 168.0);
    EXPECT_TRUE(title.tabPositions().isEmpty());
    EXPECT_TRUE(last.tabPositions().isEmpty());
    // The last paragraph has no \par of its own: what was in force for its text counts.
    EXPECT_EQ(last.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

TEST(ReadRtf, ReplacesWhatTheDocumentHeldBefore) {
    QTextDocument document;
    document.setPlainText("old");
    // Reading replaces the whole content, and no trace of the earlier block is left.
    ReadRtf("{\\rtf1 new}", document);
    EXPECT_EQ(BlockTexts(document), "new");
}

TEST(ReplaceProgramName, PutsTheNameWhereverTheMarkerIsInTheText) {
    // The marker is matched case sensitively in the finished text, so it is found however the
    // source splits it: across a source line end the reader drops, across groups, or with its
    // tilde written as \'7e.
    const TextCase cases[] = {
        {"once", "{\\rtf1 Welcome to ~ProgramName~.}", u"Welcome to Tallyrow."_qs},
        {"twice in a paragraph", "{\\rtf1 ~ProgramName~ and ~ProgramName~}",
         u"Tallyrow and Tallyrow"_qs},
        {"split by a source line end", "{\\rtf1 ~Program\r\nName~}", u"Tallyrow"_qs},
        {"split by groups", "{\\rtf1 {~Pro}{}gram{Name~}}", u"Tallyrow"_qs},
        {"split by a hex character", "{\\rtf1 \\'7eProgramName~}", u"Tallyrow"_qs},
        {"in several paragraphs", "{\\rtf1 ~ProgramName~\\par ~ProgramName~}",
         u"Tallyrow\nTallyrow"_qs},
        {"wrong case left alone", "{\\rtf1 ~programname~}", u"~programname~"_qs},
        {"in plain text", "Using ~ProgramName~", u"Using Tallyrow"_qs},
    };
    for (const auto& c : cases) {
        QTextDocument document;
        ReadRtf(c.source, document);
        ReplaceProgramName(document, "Tallyrow");
        EXPECT_EQ(BlockTexts(document), c.expected) << c.name;
    }
}

TEST(ReplaceProgramName, KeepsTheMarkersFormatAndNeverRescansTheName) {
    QTextDocument document;
    ReadRtf("{\\rtf1 About {\\b\\fs32 ~ProgramName~} now}", document);
    // The name itself contains the marker. It must appear once, as given, and not be replaced
    // again.
    ReplaceProgramName(document, "~ProgramName~ 2");
    EXPECT_EQ(BlockTexts(document), "About ~ProgramName~ 2 now");
    // The inserted text takes the marker's run format, bold and \fs32, which is 16 points. The
    // text after the group keeps its own weight.
    EXPECT_EQ(FormatOf(document, "gramName~ 2").fontWeight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(FormatOf(document, "gramName~ 2").fontPointSize(), 16.0);
    EXPECT_NE(FormatOf(document, " now").fontWeight(), QFont::Bold);
}

// The shipped documents use only what the reader understands: no control
// word, brace or marker may show through as text.
TEST(ShippedDocuments, ReadCleanlyWithHeadingsAndTheProgramsName) {
    for (const char* name : {"Help.rtf", "Eula.rtf"}) {
        QFile file(QStringLiteral(TALLYROW_RESOURCES_DIR "/") + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray source = file.readAll();
        // A shipped file must be real RTF, not something read through the plain-text path.
        ASSERT_TRUE(source.startsWith("{\\rtf1")) << name;
        QTextDocument document;
        ReadRtf(source, document);
        ReplaceProgramName(document, "Tallyrow");
        const QString text = BlockTexts(document);
        EXPECT_FALSE(text.contains(u'\\')) << name;
        EXPECT_FALSE(text.contains(u'{')) << name;
        EXPECT_FALSE(text.contains(u'}')) << name;
        EXPECT_FALSE(text.contains(u'~')) << name;
        EXPECT_FALSE(text.contains(u'\uFFFD')) << name;
        EXPECT_TRUE(text.contains("Tallyrow")) << name;
        // The first block is a heading: bold and larger than the 12-point default.
        EXPECT_GT(FormatOf(document, document.begin().text()).fontPointSize(), 12.0) << name;
        EXPECT_EQ(FormatOf(document, document.begin().text()).fontWeight(), QFont::Bold) << name;
    }
}

TEST(ShippedDocuments, HelpNamesEveryCommandTheUserCanGive) {
    QFile file(QStringLiteral(TALLYROW_RESOURCES_DIR "/Help.rtf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QTextDocument document;
    ReadRtf(file.readAll(), document);
    const QString text = BlockTexts(document);
    // Captions are matched as substrings, so a short one such as Last is also met by Last CP. Each
    // caption must still appear somewhere in the help text.
    for (const char* caption : {"Menu",
                                "Edit",
                                "Save",
                                "Cancel",
                                "Refresh",
                                "Exit",
                                "Find",
                                "Options",
                                "Sage Path",
                                "User Name",
                                "About",
                                "Help",
                                "EULA",
                                "Print",
                                "Check for Update",
                                "Last CP",
                                "Allow Update",
                                "Global Options",
                                "Test",
                                "Get All",
                                "Add",
                                "Practice",
                                "Demo",
                                "Last",
                                "Browse",
                                "Quick Access List",
                                "tallyrow-company check",
                                "tallyrow-company journal",
                                "Balance",
                                "Check Product...",
                                "Repair Product",
                                "Filter Transactions...",
                                "Clear Filter",
                                "Print Stock Card...",
                                "Opening balance"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(caption))) << caption;
}

} // namespace
