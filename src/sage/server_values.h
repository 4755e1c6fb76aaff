#pragma once

#include <string>
#include <string_view>

namespace Sage::Sql {

// The server hands every value over as text. These read and write numbers
// in that text so that a company reads the same on either backend: a text
// is read as a number the way SQLite reads it, by its leading number.

// The leading whole number of a text (0 when none); beyond the range of a
// 64-bit number it stops at the largest or smallest one.
long long LeadingInteger(std::string_view text);
// The leading number of a text, with a fraction and an exponent (0 when
// none); one too large for a double reads as an infinity.
double LeadingReal(std::string_view text);
// A real number as a whole one: cut towards zero, held to the 64-bit
// range, 0 for NaN.
long long RealAsInteger(double value);

// The exact forms a parameter is sent in: digits, and the shortest text
// that reads back as the same double.
std::string IntegerParameterText(long long value);
std::string RealParameterText(double value);

// A number the server wrote out (an integer, a double or a numeric, with
// "Infinity" and "NaN").
long long ServerInteger(std::string_view text);
double ServerReal(std::string_view text);

} // namespace Sage::Sql
