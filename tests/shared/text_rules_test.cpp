/*
 * Pins the store's text rules for numbers, decimal places, fields and case. TextToNumber reads
 * only a leading number with '.' as the point, and DisplayTextToNumber also takes the user's
 * separator. NumberToText writes fifteen significant digits that TextToNumber reads back, and
 * FormatFixed rounds half away from zero on that fifteen-digit form. The remaining tests cover
 * field splitting, whole counts, trimming and upper-casing.
 */
#include "shared/text_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace MKesLib;

namespace {

struct NumberCase {
    const char* Text;
    double Expected;
};

TEST(TextToNumber, ReadsTheLeadingNumberOfATextTheWayTheRulesSay) {
    // Reading stops at the first character that cannot continue the number, so "1,250.00" gives 1.
    // Spaces, tabs and newlines inside it are skipped ("- 1 2 . 5" is -12.5), but a leading "\r"
    // stops it at 0. D or d marks an exponent like E, an exponent with no digits is ignored ("1E+"
    // is 1), and a second point ends the number ("1.2.3" is 1.2).
    const NumberCase cases[] = {
        {"", 0},
        {"abc", 0},
        {"12.5abc", 12.5},
        {"1,250.00", 1},
        {"  -3", -3},
        {"+7", 7},
        {"1 2\t3\n4", 1234},
        {"- 1 2 . 5", -12.5},
        {".5", 0.5},
        {"-.25", -0.25},
        {"1.2.3", 1.2},
        {"1e3", 1000},
        {"2D2", 200},
        {"2d-1", 0.2},
        {"1E", 1},
        {"1E+", 1},
        {"3e 2", 300},
        {".", 0},
        {"-", 0},
        {"12,5", 12},
        {"0.1", 0.1},
        {"1e-999", 0},
        {"\r12", 0},
        {"007", 7},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(TextToNumber(c.Text), c.Expected) << '"' << c.Text << '"';
    // An exponent too large overflows to infinity, where "1e-999" underflowed to 0.
    EXPECT_TRUE(std::isinf(TextToNumber("1e999")));
}

TEST(TextToNumber, AcceptsTheUsersSeparatorOnlyForTextsTheProgramShowed) {
    // The given separator and '.' both act as the point, and a second separator stops reading, so
    // "1,2,3" gives 1.2.
    EXPECT_DOUBLE_EQ(DisplayTextToNumber("4,50", ','), 4.5);
    EXPECT_DOUBLE_EQ(DisplayTextToNumber("-12,", ','), -12);
    EXPECT_DOUBLE_EQ(DisplayTextToNumber("4.50", ','), 4.5);
    EXPECT_DOUBLE_EQ(DisplayTextToNumber("1,2,3", ','), 1.2);
    // The store's own rule never takes "," as a decimal point.
    EXPECT_DOUBLE_EQ(TextToNumber("4,50"), 4);
}

TEST(NumberToText, WritesFifteenSignificantDigitsWithAPoint) {
    // 0.1 + 0.2 prints as "0.3" because fifteen digits hide its binary error. -0.0 prints without
    // a sign. Values from 1e15 up and below 1e-4 take the exponent form with a signed two-digit
    // exponent: 0.0001 stays plain, 0.00009 becomes "9E-05".
    const std::pair<double, const char*> cases[] = {
        {0.1 + 0.2, "0.3"},
        {-3, "-3"},
        {12.5, "12.5"},
        {0, "0"},
        {-0.0, "0"},
        {1e20, "1E+20"},
        {123456789012345.0, "123456789012345"},
        {1.5e-7, "1.5E-07"},
        {2.0 / 3.0, "0.666666666666667"},
        {100, "100"},
        {0.29, "0.29"},
        {-0.05, "-0.05"},
        {0.0001, "0.0001"},
        {0.00009, "9E-05"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E+15"},
        {0.123456789, "0.123456789"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(NumberToText(value), expected) << value;
    // Whatever it writes, the reading rule gives the value back to 15 digits.
    for (double value : {0.1, 1234.5678, -98765.4321, 1e-12, 3.0e18})
        EXPECT_NEAR(TextToNumber(NumberToText(value)), value, std::fabs(value) * 1e-14);
}

TEST(NumberToText, ShowsTheUsersSeparatorOnlyForDisplay) {
    EXPECT_EQ(NumberToDisplayText(12.5, ','), "12,5");
    EXPECT_EQ(NumberToText(12.5), "12.5");
}

struct FormatCase {
    double Value;
    int Places;
    char Separator;
    const char* Expected;
};

TEST(FormatFixed, RoundsHalvesAwayFromZeroOnTheFifteenDigitForm) {
    // A result of zero places still ends in the separator ("12."). A negative value that rounds to
    // zero keeps its minus ("-0.00"), but -0.0 does not.
    const FormatCase cases[] = {
        {2.345, 2, '.', "2.35"},
        {-2.5, 0, '.', "-3."},
        {12.4, 0, '.', "12."},
        {5, 2, '.', "5.00"},
        {0, 2, '.', "0.00"},
        {0, 0, '.', "0."},
        {0.005, 2, '.', "0.01"},
        {0.004, 2, '.', "0.00"},
        {-0.001, 2, '.', "-0.00"},
        {9.999, 2, '.', "10.00"},
        {999.5, 0, '.', "1000."},
        {1234567.891, 2, '.', "1234567.89"},
        {0.0004, 2, '.', "0.00"},
        {1.005, 2, '.', "1.01"},
        {-1.005, 2, '.', "-1.01"},
        {12.5, 2, ',', "12,50"},
        {0.5, 0, '.', "1."},
        {1e-20, 3, '.', "0.000"},
        {123.456, 5, '.', "123.45600"},
        {1e16, 0, '.', "10000000000000000."},
        {-0.4, 0, '.', "-0."},
        {-0.004, 2, ',', "-0,00"},
        {-1e-20, 3, '.', "-0.000"},
        {-0.0, 2, '.', "0.00"},
        // Stored a hair below the half, read as fifteen digits it is the half.
        {2.675, 2, '.', "2.68"},
        {0.29, 2, '.', "0.29"},
        {1e12, 2, '.', "1000000000000.00"},
        {-48.5, 1, '.', "-48.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFixed(c.Value, c.Places, c.Separator), c.Expected)
            << c.Value << " at " << c.Places;
}

TEST(DecimalPlaces, RoundsHalfToEvenAndStaysInRange) {
    // Halves go to the even neighbour ("2.5" gives 2, "3.5" gives 4), text that is not a number
    // gives 0, and the result is held between 0 and 15.
    const std::pair<const char*, int> cases[] = {{"2", 2}, {"2.5", 2}, {"3.5", 4}, {"", 0},
                                                 {"x", 0}, {"-1", 0},  {"99", 15}, {"0.5", 0}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(DecimalPlaces(text), expected) << text;
    EXPECT_EQ(ZeroPattern(2, '.'), "0.00");
    EXPECT_EQ(ZeroPattern(0, ','), "0,");
}

TEST(ReferenceLength, FollowsTheLeadingNumberOfTheVersion) {
    // A version whose leading number is below 12, or that has none, gives 8. From 12 up it gives
    // 30, so "11.99" gives 8 and "12.0" gives 30.
    const std::pair<const char*, int> cases[] = {{"11.50", 8}, {"12", 30}, {"27.1", 30},
                                                 {"", 8},      {"abc", 8}, {"11.99", 8},
                                                 {"12.0", 30}, {" 27", 30}};
    for (const auto& [version, expected] : cases)
        EXPECT_EQ(ReferenceLength(version), expected) << version;
}

TEST(Fields, SplitAtTheSeparatorCountingFromOne) {
    // Fields count from 1, so field 0 and fields past the end are empty. A field keeps its spaces,
    // and GetFieldsFrom returns the rest of the line with its separators.
    const std::string line = "3^BOLT-M6^First: 1 Last: 2 Number: 2^Hex ^ bolt";
    EXPECT_EQ(GetField(line, 1, '^'), "3");
    EXPECT_EQ(GetField(line, 2, '^'), "BOLT-M6");
    EXPECT_EQ(GetField(line, 4, '^'), "Hex ");
    EXPECT_EQ(GetField(line, 6, '^'), "");
    EXPECT_EQ(GetField(line, 0, '^'), "");
    EXPECT_EQ(GetFieldsFrom(line, 4, '^'), "Hex ^ bolt");
    EXPECT_EQ(GetFieldsFrom("a^b", 4, '^'), "");
    EXPECT_EQ(GetField("", 1, '^'), "");
}

TEST(CountFromText, TakesOnlyPlainWholeNumbers) {
    // Only a plain whole number within int range counts. Surrounding spaces and a minus sign are
    // allowed, while a fraction, an exponent or "99999999999" give 0.
    const std::pair<const char*, int> cases[] = {{"250", 250},       {" 12 ", 12}, {"12.5", 0},
                                                 {"abc", 0},         {"", 0},      {"-4", -4},
                                                 {"99999999999", 0}, {"1e3", 0}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(CountFromText(text), expected) << text;
}

TEST(Trimming, RemovesSpacesOnlyAndUpperCasesAsciiOnly) {
    // Only spaces are trimmed: the tab stays, and so does the space before it.
    EXPECT_EQ(TrimSpaces("  a b \t "), "a b \t");
    EXPECT_EQ(TrimSpaces("   "), "");
    // Bytes outside ASCII pass through unchanged.
    EXPECT_EQ(UpperAscii("bolt-m6 é"), "BOLT-M6 é");
}

TEST(UpperText, CapitalisesEveryAlphabetAndLeavesOtherBytesAlone) {
    // Letters of any alphabet with a case are capitalised. Bytes that do not form valid UTF-8,
    // including an over-long form, are kept as they are, while the ASCII letters around them are
    // still upper-cased.
    const std::pair<std::string, std::string> cases[] = {
        {"jos\xc3\xa9", "JOS\xc3\x89"}, // josé
        {"manager", "MANAGER"},
        {"\xd0\xb6\xd0\xb5\xd0\xbd\xd1\x8f", "\xd0\x96\xd0\x95\xd0\x9d\xd0\xaf"}, // женя
        {"\xcf\x89-\xc3\xbf", "\xce\xa9-\xc5\xb8"},                               // ω-ÿ
        {"\xf0\x9d\x90\x9a", "\xf0\x9d\x90\x9a"}, // a mathematical letter: no case
        {"1 & 2", "1 & 2"},
        {"bad\xff\xc3(x", "BAD\xff\xc3(X"}, // not UTF-8: bytes kept
        {"\xc0\xaf"
         "a",
         "\xc0\xaf"
         "A"}, // an over-long form is no character
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(UpperText(text), expected) << text;
}

} // namespace
