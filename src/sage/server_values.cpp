/*
 * Reads numbers from the text the server sends so that they come out as SQLite would read them,
 * and writes numbers as parameter text. ServerInteger and ServerReal try an exact parse first,
 * then take "t" as 1, then fall back on the leading-number readers. Those readers skip whitespace
 * and one sign and read as far as the number goes. Out-of-range results saturate: integers stop at
 * the 64-bit limits and reals become an infinity or 0.
 */
#include "sage/server_values.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace Sage::Sql {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t SkipSpace(std::string_view text, std::size_t at) {
    while (at < text.size() && IsSpace(text[at]))
        ++at;
    return at;
}

std::size_t SkipDigits(std::string_view text, std::size_t at) {
    while (at < text.size() && IsDigit(text[at]))
        ++at;
    return at;
}

} // namespace

// Example: "  -12abc" skips two spaces, takes the minus, gathers -1 then -12 and stops at 'a',
// returning -12; "abc" gives 0.
long long LeadingInteger(std::string_view text) {
    std::size_t at = SkipSpace(text, 0);
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    // Gathered as a negative number, whose range reaches one further.
    constexpr long long lowest = std::numeric_limits<long long>::min();
    long long value = 0;
    bool overflow = false;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
        const int digit = text[at] - '0';
        // True exactly when value * 10 - digit would fall below the lowest value; dividing a
        // negative number rounds towards zero, which keeps the test exact for whole values.
        if (value < (lowest + digit) / 10) {
            overflow = true;
            break;
        }
        value = value * 10 - digit;
    }
    if (overflow)
        return negative ? lowest : std::numeric_limits<long long>::max();
    if (negative)
        return value;
    // A positive text of exactly 9223372036854775808 gathers to the lowest value, whose negation
    // does not fit, so it stops at the largest.
    return value == lowest ? std::numeric_limits<long long>::max() : -value;
}

double LeadingReal(std::string_view text) {
    std::size_t at = SkipSpace(text, 0);
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    const std::size_t start = at;
    const std::size_t wholeEnd = SkipDigits(text, at);
    std::size_t end = wholeEnd;
    std::size_t fractionEnd = wholeEnd;
    if (end < text.size() && text[end] == '.') {
        fractionEnd = SkipDigits(text, end + 1);
        end = fractionEnd;
    }
    const bool hasDigits = wholeEnd > start || fractionEnd > wholeEnd + 1;
    if (!hasDigits)
        return negative ? -0.0 : 0.0;
    long exponent = 0;
    // The exponent is only taken when digits follow the e: in "1e+" the number ends before the e
    // and reads as 1.
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t exponentAt = end + 1;
        bool exponentNegative = false;
        if (exponentAt < text.size() && (text[exponentAt] == '-' || text[exponentAt] == '+')) {
            exponentNegative = text[exponentAt] == '-';
            ++exponentAt;
        }
        const std::size_t exponentEnd = SkipDigits(text, exponentAt);
        if (exponentEnd > exponentAt) {
            for (std::size_t i = exponentAt; i < exponentEnd && exponent < 100000; ++i)
                exponent = exponent * 10 + (text[i] - '0');
            if (exponentNegative)
                exponent = -exponent;
            end = exponentEnd;
        }
    }
    double value = 0;
    const auto [ptr, error] =
        std::from_chars(text.data() + start, text.data() + end, value, std::chars_format::general);
    (void)ptr;
    if (error == std::errc::result_out_of_range) {
        // Too large or too small for a double: which one follows from where
        // the first digit that is not 0 stands.
        long magnitude = exponent;
        std::size_t firstDigit = start;
        while (firstDigit < wholeEnd && text[firstDigit] == '0')
            ++firstDigit;
        // Example: "1e400" has one whole digit, so magnitude 401 and an infinity; "0.001e-400" has
        // no non-zero whole digit and two zeros after the point, so magnitude -402 and 0.
        if (firstDigit < wholeEnd) {
            magnitude += static_cast<long>(wholeEnd - firstDigit);
        } else {
            std::size_t fraction = wholeEnd + 1;
            while (fraction < fractionEnd && text[fraction] == '0')
                ++fraction;
            magnitude -= static_cast<long>(fraction - wholeEnd - 1);
        }
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc()) {
        value = 0;
    }
    return negative ? -value : value;
}

long long RealAsInteger(double value) {
    if (std::isnan(value))
        return 0;
    // The largest doubles below 2^63 and above -2^63, as SQLite holds them.
    if (value <= -9223372036854774784.0)
        return std::numeric_limits<long long>::min();
    if (value >= 9223372036854774784.0)
        return std::numeric_limits<long long>::max();
    // Past the checks above the value lies inside the 64-bit range, so the cast cuts towards zero:
    // 2.9 gives 2 and -2.9 gives -2.
    return static_cast<long long>(value);
}

std::string IntegerParameterText(long long value) {
    char buffer[24];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error;
    return std::string(buffer, end);
}

std::string RealParameterText(double value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error;
    return std::string(buffer, end);
}

long long ServerInteger(std::string_view text) {
    long long value = 0;
    const auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be an integer: "12.5" stops at the point and goes on below, where it
    // reads as 12.5 and cuts to 12.
    if (error == std::errc() && ptr == text.data() + text.size())
        return value;
    // A numeric, or a boolean's t and f.
    if (text == "t")
        return 1;
    // "f", like any text with no leading number, reads as 0; "NaN" becomes 0, and "Infinity" or an
    // integer past the 64-bit range stops at the largest value.
    return RealAsInteger(ServerReal(text));
}

double ServerReal(std::string_view text) {
    double value = 0;
    const auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)ptr;
    if (error == std::errc())
        return value;
    if (text == "t")
        return 1;
    return LeadingReal(text);
}

} // namespace Sage::Sql
