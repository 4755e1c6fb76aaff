#include "shared/printable_text.h"
#include "shared/utf8.h"

#include <gtest/gtest.h>

using MKesLib::PrintableText;

TEST(PrintableText, NoStoredCharacterCanActOnATerminal) {
    struct Case {
        std::string Stored;
        std::string Printed;
    } cases[] = {
        {"BOLT-M6X30", "BOLT-M6X30"},
        {"Schraube \xC3\xA4 \xE2\x82\xAC \xF0\x9F\x94\xA9",
         "Schraube \xC3\xA4 \xE2\x82\xAC \xF0\x9F\x94\xA9"},
        // C0: a clear-screen sequence, a bell, a faked next line.
        {"\x1B[2J\x1B[Hclean", "\\x1B[2J\\x1B[Hclean"},
        {"a\x07z", "a\\x07z"},
        {"Bolt\nCheck passed", "Bolt\\nCheck passed"},
        {"x\r\ty\\", "x\\r\\ty\\\\"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7F", "del\\x7F"},
        // C1 as UTF-8 (CSI U+009B, NEL U+0085) and as raw bytes of no UTF-8.
        {"\xC2\x9B"
         "31m",
         "\\u009B31m"},
        {"\xC2\x85", "\\u0085"},
        {"\x9B"
         "31m",
         "\\x9B31m"},
        {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},
        // Broken, overlong and surrogate sequences are bytes, not characters.
        {"\xE2\x82", "\\xE2\\x82"},
        {"\xC0\xAF", "\\xC0\\xAF"},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintableText(c.Stored), c.Printed) << c.Printed;
}

TEST(PrintableText, Utf8SequenceLengthFindsWholeCharactersOnly) {
    EXPECT_EQ(MKesLib::Utf8SequenceLength("a", 0), 1U);
    EXPECT_EQ(MKesLib::Utf8SequenceLength("\xC3\xA4", 0), 2U);
    EXPECT_EQ(MKesLib::Utf8SequenceLength("\xF0\x9F\x94\xA9", 0), 4U);
    EXPECT_EQ(MKesLib::Utf8SequenceLength("\xF4\x90\x80\x80", 0), 0U); // past U+10FFFF
    EXPECT_EQ(MKesLib::Utf8SequenceLength("\xA4", 0), 0U);
}
