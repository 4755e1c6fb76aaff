/*
 * Holds table-driven unit tests of two helpers. ParseStrictNumber is expected to return a value
 * only when the whole text is one finite number written with ".", and nullopt otherwise.
 * CodePointCount counts UTF-8 characters, not bytes, and gives nullopt for malformed sequences.
 */
#include "sage/field_values.h"

#include <gtest/gtest.h>

namespace {

// The locale guard: only a whole-text number with "." may reach the store.
TEST(StrictNumber, AcceptsOnlyAWholeTextThatIsOneFiniteNumber) {
    // Refused inputs include a decimal comma, thousands separators, surrounding spaces, hex, inf,
    // nan, and exponents too large or too small to keep, such as 1e999 and 1e-999.
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"0", 0.0},  {"12.5", 12.5}, {"-3", -3.0},     {"+4.25", 4.25},
        {".5", 0.5}, {"5.", 5.0},    {"1e3", 1000.0},  {"2.5E-2", 0.025},
        {"-0", 0.0}, {"12,5", {}},   {"1,250.00", {}}, {"12.5abc", {}},
        {"", {}},    {" 12", {}},    {"12 ", {}},      {"1.2.3", {}},
        {".", {}},   {"-", {}},      {"+-1", {}},      {"1e", {}},
        {"1e+", {}}, {"1D3", {}},    {"0x10", {}},     {"inf", {}},
        {"nan", {}}, {"1e999", {}},  {"1e-999", {}},   {"\xEF\xBC\x91", {}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        // An optional compared with nullopt fails if any value came back, so a refusal really is
        // distinct from a parsed zero.
        EXPECT_EQ(Sage::ParseStrictNumber(text), expected);
    }
}

TEST(TextLength, CountsCharactersAndRefusesBrokenUtf8) {
    // The empty string counts as 0, not as a refusal; only malformed bytes give nullopt.
    const std::vector<std::pair<std::string, std::optional<std::size_t>>> cases = {
        {"", 0u},
        {"INV1043", 7u},
        {"Caf\xC3\xA9", 4u}, // é
        {"\xE2\x82\xAC"
         "5",
         2u},                     // €5
        {"\xF0\x9F\x94\xA9", 1u}, // a four-byte character
        {"\xC3", {}},             // cut short
        {"\xC0\xAF", {}},         // overlong "/"
        {"\xED\xA0\x80", {}},     // a surrogate
        {"\xFF", {}},
        {"a\x80", {}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Sage::CodePointCount(text), expected);
    }
}

} // namespace
