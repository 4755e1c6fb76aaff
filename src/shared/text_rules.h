#pragma once

#include <string>
#include <string_view>

namespace MKesLib {

// The leading number of a text, "." as decimal point, whitespace anywhere
// skipped, exponent with E or D. A text without a leading number gives 0.
double TextToNumber(std::string_view text);

// Like TextToNumber, but for a text that the program itself showed to the
// user: the user's decimal separator is accepted as well as ".". Digit
// grouping is not recognised.
double DisplayTextToNumber(std::string_view text, char decimalSeparator);

// A number as the company store wants it: at most 15 significant digits, "."
// as separator, no grouping, no trailing zeros or separator.
std::string NumberToText(double value);

// A number for the user: 15 significant digits, the user's separator.
std::string NumberToDisplayText(double value, char decimalSeparator);

// Decimal places from a setup text: TextToNumber, rounded half to even,
// limited to 0..15 so a damaged setup value cannot make absurd patterns.
int DecimalPlaces(std::string_view setupText);

// The display pattern "0." followed by n zeros: at least one integer digit,
// exactly n decimals rounded half away from zero on the number's 15-digit
// decimal form, no grouping, a leading "-" for any value below zero (also
// one that rounds to zero), the separator kept when n is 0.
std::string FormatFixed(double value, int places, char decimalSeparator);

// The display pattern for the zero price ("0." and n zeros).
std::string ZeroPattern(int places, char decimalSeparator);

// Maximum length of the Reference box for a company data version: below 12,
// 8 characters; otherwise 30.
int ReferenceLength(std::string_view sageVersion);

// Leading and trailing space characters removed (only spaces).
std::string TrimSpaces(std::string_view text);

// ASCII upper case; other characters unchanged.
std::string UpperAscii(std::string_view text);

// Upper case of a UTF-8 text in full Unicode ("jos\u00e9" gives "JOS\u00c9"), one
// character for one; bytes that are not UTF-8 pass unchanged.
std::string UpperText(std::string_view text);

// The n-th field (counted from 1) of a text split at a separator; empty when
// there is no such field.
std::string GetField(std::string_view text, int n, char separator);

// Everything from the n-th field on, separators included: the last field of
// a line whose last field may itself contain the separator.
std::string GetFieldsFrom(std::string_view text, int n, char separator);

// Whole number in the 32-bit range from a count text; anything that is not a
// plain whole number counts as 0.
int CountFromText(std::string_view text);

} // namespace MKesLib
