#include "shared/text_rules.h"

#include "shared/utf8.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
// The POSIX headers, not <clocale> and <cwctype>: newlocale and towupper_l
// are declared only there.
#include <locale.h> // NOLINT(modernize-deprecated-headers)
#include <optional>
#include <string>
#include <vector>
#include <wctype.h> // NOLINT(modernize-deprecated-headers)

namespace MKesLib {
namespace {

bool IsSkipped(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Collects the leading number of a text into a plain C-locale form that
// from_chars understands. The separator given is accepted as the decimal point
// besides ".".
double LeadingNumber(std::string_view text, char alsoDecimalPoint) {
    std::string clean;
    clean.reserve(text.size());
    std::size_t i = 0;
    auto next = [&]() -> int {
        while (i < text.size() && IsSkipped(text[i]))
            ++i;
        return i < text.size() ? static_cast<unsigned char>(text[i]) : -1;
    };
    int c = next();
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        ++i;
        c = next();
    }
    bool digits = false;
    bool point = false;
    while (c != -1) {
        if (IsDigit(static_cast<char>(c))) {
            clean.push_back(static_cast<char>(c));
            digits = true;
        } else if (!point && (c == '.' || c == alsoDecimalPoint)) {
            clean.push_back('.');
            point = true;
        } else {
            break;
        }
        ++i;
        c = next();
    }
    if (!digits)
        return 0.0;
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
        std::size_t mark = i;
        std::string exponent = "e";
        ++i;
        c = next();
        if (c == '+' || c == '-') {
            exponent.push_back(static_cast<char>(c));
            ++i;
            c = next();
        }
        bool expDigits = false;
        while (c != -1 && IsDigit(static_cast<char>(c))) {
            exponent.push_back(static_cast<char>(c));
            expDigits = true;
            ++i;
            c = next();
        }
        if (expDigits)
            clean += exponent;
        else
            i = mark;
    }
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as 0; overflow as infinity, which no writer stores.
        bool huge = false;
        for (char d : clean) {
            if (d == 'e')
                break;
            if (d >= '1' && d <= '9') {
                huge = true;
                break;
            }
        }
        auto ePos = clean.find('e');
        if (ePos != std::string::npos && clean.size() > ePos + 1 && clean[ePos + 1] == '-')
            huge = false;
        value = huge ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc()) {
        value = 0.0;
    }
    (void)ptr;
    return negative ? -value : value;
}

// The 15 significant digits of a finite, non-zero magnitude and its decimal
// exponent: value = 0.d1d2...d15 x 10^(exponent + 1).
void FifteenDigits(double magnitude, std::string& digits, int& exponent) {
    char buffer[64];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 14);
    (void)ec;
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    auto ePos = text.find('e');
    digits.clear();
    for (char c : text.substr(0, ePos))
        if (IsDigit(c))
            digits.push_back(c);
    int exp = 0;
    std::from_chars(text.data() + ePos + 1 + (text[ePos + 1] == '+' ? 1 : 0),
                    text.data() + text.size(), exp);
    exponent = exp;
}

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

// The whole number written as text with `places` of its last digits after
// the separator, and at least one digit before it.
void AppendScaled(std::string& text, unsigned long long scaled, int places, char separator) {
    char buffer[24];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, scaled);
    const std::string_view digits(buffer, static_cast<std::size_t>(written.ptr - buffer));
    const auto fraction = static_cast<std::size_t>(places);
    if (digits.size() <= fraction) {
        text += '0';
        if (places > 0 || separator)
            text += separator;
        text.append(fraction - digits.size(), '0');
        text += digits;
        return;
    }
    text.append(digits.substr(0, digits.size() - fraction));
    if (places > 0 || separator)
        text += separator;
    text.append(digits.substr(digits.size() - fraction));
}

// Most figures a company keeps have a few decimals: the fewest decimals k
// whose whole number n gives back the value as n / 10^k are its shortest
// digits, and far quicker to find than by the general conversion. Below
// fifteen digits no two such numbers lie within a step of the double, so
// the one nearest value x 10^k is the only one to try.
std::optional<std::string> ShortDecimalText(double value) {
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-4 && magnitude < 1e15))
        return std::nullopt;
    for (int k = 0; k < static_cast<int>(std::size(kPowersOfTen)); ++k) {
        const double power = kPowersOfTen[k];
        const double scaled = std::nearbyint(magnitude * power);
        if (scaled >= 1e15)
            return std::nullopt;
        if (scaled / power != magnitude)
            continue;
        std::string text = value < 0 ? "-" : "";
        AppendScaled(text, static_cast<unsigned long long>(scaled), k, k > 0 ? '.' : '\0');
        return text;
    }
    return std::nullopt;
}

// The value rounded half away from zero at `places`, when the scaled value
// lies clearly away from a half: then its fifteen-digit form, from which
// the general rounding works, cannot round to any other whole number.
std::optional<std::string> QuickFixed(double value, int places, char decimalSeparator) {
    if (places >= static_cast<int>(std::size(kPowersOfTen)))
        return std::nullopt;
    const double scaled = std::fabs(value) * kPowersOfTen[places];
    if (!(scaled < 1e12))
        return std::nullopt;
    const double whole = std::floor(scaled);
    if (std::fabs(scaled - whole - 0.5) < 0.01)
        return std::nullopt;
    std::string text = value < 0 ? "-" : "";
    AppendScaled(text, static_cast<unsigned long long>(std::floor(scaled + 0.5)), places,
                 decimalSeparator);
    return text;
}

} // namespace

double TextToNumber(std::string_view text) {
    return LeadingNumber(text, '.');
}

double DisplayTextToNumber(std::string_view text, char decimalSeparator) {
    return LeadingNumber(text, decimalSeparator);
}

std::string NumberToText(double value) {
    if (!std::isfinite(value))
        return std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
    if (value == 0.0)
        return "0";
    if (auto quick = ShortDecimalText(value))
        return std::move(*quick);
    char buffer[64];
    // The shortest digits that read back as the value are, when there are at
    // most fifteen of them, the value rounded to fifteen digits too: those
    // lie several of a double's own steps apart. They are far quicker to
    // find, and written out here as the general form writes them.
    const auto shortest =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (shortest.ec == std::errc()) {
        std::string_view scientific(buffer, static_cast<std::size_t>(shortest.ptr - buffer));
        const bool negative = scientific.front() == '-';
        if (negative)
            scientific.remove_prefix(1);
        const std::size_t e = scientific.find('e');
        std::string digits(1, scientific.front());
        if (e > 2)
            digits.append(scientific.substr(2, e - 2));
        const std::string_view power = scientific.substr(e + 1);
        int exponent = 0;
        const auto read = std::from_chars(power.data() + (power.front() == '+' ? 1 : 0),
                                          power.data() + power.size(), exponent);
        if (read.ec == std::errc() && digits.size() <= 15 && exponent >= -4 && exponent < 15) {
            std::string text = negative ? "-" : "";
            if (exponent < 0) {
                text += "0.";
                text.append(static_cast<std::size_t>(-exponent - 1), '0');
                text += digits;
            } else {
                const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
                if (digits.size() <= whole) {
                    text += digits;
                    text.append(whole - digits.size(), '0');
                } else {
                    text.append(digits, 0, whole);
                    text += '.';
                    text.append(digits, whole, std::string::npos);
                }
            }
            return text;
        }
    }
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    (void)ec;
    std::string text(buffer, end);
    for (char& c : text)
        if (c == 'e')
            c = 'E';
    return text;
}

std::string NumberToDisplayText(double value, char decimalSeparator) {
    std::string text = NumberToText(value);
    if (decimalSeparator != '.')
        for (char& c : text)
            if (c == '.')
                c = decimalSeparator;
    return text;
}

int DecimalPlaces(std::string_view setupText) {
    double places = std::nearbyint(TextToNumber(setupText));
    if (!(places > 0))
        return 0;
    return places > 15 ? 15 : static_cast<int>(places);
}

std::string ZeroPattern(int places, char decimalSeparator) {
    return "0" + std::string(1, decimalSeparator) +
           std::string(static_cast<std::size_t>(places < 0 ? 0 : places), '0');
}

std::string FormatFixed(double value, int places, char decimalSeparator) {
    if (places < 0)
        places = 0;
    if (!std::isfinite(value) || value == 0.0)
        return ZeroPattern(places, decimalSeparator);
    if (auto quick = QuickFixed(value, places, decimalSeparator))
        return std::move(*quick);
    const bool negative = value < 0;
    std::string digits;
    int exponent = 0;
    FifteenDigits(std::fabs(value), digits, exponent);

    // Integer digits count = exponent + 1; keep that many plus `places`.
    const int keep = exponent + 1 + places;
    // The kept digits, most significant first, as their values 0 to 9: a
    // text of them stays in the string itself for the usual few digits,
    // where a list of numbers would ask the heap several times a number.
    std::string kept;
    int integerDigits = exponent + 1;
    if (keep < 0) {
        kept.assign(static_cast<std::size_t>(places), '\0');
        integerDigits = 0;
    } else {
        kept.reserve(static_cast<std::size_t>(keep) + 1);
        for (int k = 0; k < keep; ++k)
            kept.push_back(k < static_cast<int>(digits.size())
                               ? static_cast<char>(digits[static_cast<std::size_t>(k)] - '0')
                               : '\0');
        const bool roundUp =
            keep < static_cast<int>(digits.size()) && digits[static_cast<std::size_t>(keep)] >= '5';
        if (roundUp) {
            int i = static_cast<int>(kept.size()) - 1;
            while (i >= 0 && kept[static_cast<std::size_t>(i)] == 9) {
                kept[static_cast<std::size_t>(i)] = 0;
                --i;
            }
            if (i >= 0)
                ++kept[static_cast<std::size_t>(i)];
            else {
                kept.insert(kept.begin(), static_cast<char>(1));
                ++integerDigits;
            }
        }
        // Digits to the left of the first kept one are leading zeros of the
        // fraction when the number is below one.
        if (integerDigits < 0) {
            kept.insert(kept.begin(), static_cast<std::size_t>(-integerDigits), '\0');
            integerDigits = 0;
        }
    }
    const std::size_t integerEnd = std::min(kept.size(), static_cast<std::size_t>(integerDigits));
    std::size_t firstNonZero = 0;
    while (firstNonZero < integerEnd && kept[firstNonZero] == 0)
        ++firstNonZero;
    // A negative value keeps its sign also when it rounds to zero at the
    // places shown ("-0.00"), as the platform's own formatting does.
    std::string text = negative ? "-" : "";
    text.reserve(text.size() + integerEnd - firstNonZero + 2 + static_cast<std::size_t>(places));
    if (firstNonZero == integerEnd)
        text.push_back('0');
    for (std::size_t k = firstNonZero; k < integerEnd; ++k)
        text.push_back(static_cast<char>('0' + kept[k]));
    text.push_back(decimalSeparator);
    for (std::size_t k = 0; k < static_cast<std::size_t>(places); ++k) {
        const std::size_t at = integerEnd + k;
        text.push_back(at < kept.size() ? static_cast<char>('0' + kept[at]) : '0');
    }
    return text;
}

int ReferenceLength(std::string_view sageVersion) {
    return TextToNumber(sageVersion) < 12 ? 8 : 30;
}

std::string TrimSpaces(std::string_view text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::string UpperAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return result;
}

namespace {

// The case tables of Unicode itself, whatever the user's locale says: the C
// library's own UTF-8 locale carries them.
locale_t UnicodeCaseLocale() {
    static const locale_t unicode =
        ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return unicode;
}

} // namespace

std::string UpperText(std::string_view text) {
    const locale_t unicode = UnicodeCaseLocale();
    if (!unicode)
        return UpperAscii(text);
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t character = 0;
        const std::size_t length = DecodeUtf8(text, at, character);
        if (length == 0) {
            const char c = text[at++];
            result.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
            continue;
        }
        const auto upper =
            static_cast<char32_t>(::towupper_l(static_cast<wint_t>(character), unicode));
        EncodeUtf8(upper <= 0x10FFFF ? upper : character, result);
        at += length;
    }
    return result;
}

namespace {

// Where the n-th field (from 1) starts, or npos when there is no such field.
std::size_t FieldStart(std::string_view text, int n, char separator) {
    if (n < 1)
        return std::string_view::npos;
    std::size_t start = 0;
    for (int field = 1; field < n; ++field) {
        std::size_t pos = text.find(separator, start);
        if (pos == std::string_view::npos)
            return std::string_view::npos;
        start = pos + 1;
    }
    return start;
}

} // namespace

std::string GetField(std::string_view text, int n, char separator) {
    const std::size_t start = FieldStart(text, n, separator);
    if (start == std::string_view::npos)
        return {};
    std::size_t end = text.find(separator, start);
    return std::string(
        text.substr(start, end == std::string_view::npos ? text.size() - start : end - start));
}

std::string GetFieldsFrom(std::string_view text, int n, char separator) {
    const std::size_t start = FieldStart(text, n, separator);
    return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}

int CountFromText(std::string_view text) {
    std::string trimmed = TrimSpaces(text);
    if (trimmed.empty())
        return 0;
    long long value = 0;
    auto [ptr, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (ec != std::errc() || ptr != trimmed.data() + trimmed.size())
        return 0;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return 0;
    return static_cast<int>(value);
}

} // namespace MKesLib
