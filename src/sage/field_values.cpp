/*
 * Converts between the text a caller gives for a field and the value the store keeps, in both
 * directions. CheckFieldValue chooses by field kind: links are refused, numbers are parsed
 * strictly, types must be known transaction types, dates go from dd/mm/yyyy to stored yyyy-mm-dd,
 * and texts must be UTF-8 without a zero byte and within a length. Its CheckedValue carries the
 * stored form, which BindValue binds to a statement, and the text form shown back. FieldText and
 * JournalText read columns back, turning stored dates into dd/mm/yyyy and leaving anything
 * unparseable as stored.
 */
#include "sage/field_values.h"

#include "sage/store_connection.h"
#include "shared/text_rules.h"
#include "shared/tran_types.h"
#include "shared/utf8.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <stdexcept>

namespace Sage {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t SkipDigits(std::string_view text, std::size_t i) {
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    return i;
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

} // namespace

// Only an optional sign, digits, an optional "." fraction and an optional exponent are accepted,
// and they must fill the whole text. "5", ".5", "5." and "-1e3" pass. "", ".", "1e", " 1", "inf"
// and "0x1" fail.
std::optional<double> ParseStrictNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const std::size_t integerEnd = SkipDigits(text, i);
    std::size_t fractionEnd = integerEnd;
    if (fractionEnd < text.size() && text[fractionEnd] == '.')
        fractionEnd = SkipDigits(text, fractionEnd + 1);
    // The fraction counts only with at least one digit after the point. For ".", integerEnd is 0
    // and fractionEnd is 1, which is not above 0+1, so it is refused.
    const bool hasDigits = integerEnd > i || fractionEnd > integerEnd + 1;
    if (!hasDigits)
        return std::nullopt;
    std::size_t end = fractionEnd;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
            ++exponent;
        const std::size_t exponentEnd = SkipDigits(text, exponent);
        if (exponentEnd == exponent)
            return std::nullopt;
        end = exponentEnd;
    }
    if (end != text.size())
        return std::nullopt;
    // from_chars takes no leading "+".
    const std::string_view digits = text[0] == '+' ? text.substr(1) : text;
    double value = 0;
    const auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // An overflow such as "1e999" makes from_chars report an error, so it is refused rather than
    // stored as infinity.
    if (error != std::errc() || ptr != digits.data() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<long long> ParseWholeNumber(std::string_view text) {
    // A leading "+" is stripped because from_chars does not take it. "+-5" is refused explicitly,
    // since the stripped "-5" would otherwise parse.
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text[0] == '-')
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    long long value = 0;
    const auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A trailing character, a leading space or an overflow of long long makes this fail, so only a
    // whole, in-range integer is accepted.
    if (error != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::size_t> CodePointCount(std::string_view text) {
    std::size_t count = 0;
    // The count is of UTF-8 sequences, not bytes; an empty text counts 0. Any invalid sequence
    // makes the whole text nullopt.
    for (std::size_t i = 0; i < text.size(); ++count) {
        const std::size_t length = MKesLib::Utf8SequenceLength(text, i);
        if (length == 0)
            return std::nullopt;
        i += length;
    }
    return count;
}

std::string StoreDate(const MKesLib::Date& date) {
    // Written digit by digit: an import stores a million of them.
    if (date.Year >= 0 && date.Year <= 9999 && date.Month >= 0 && date.Month <= 99 &&
        date.Day >= 0 && date.Day <= 99) {
        const auto digit = [](int value) { return static_cast<char>('0' + value % 10); };
        return {digit(date.Year / 1000),
                digit(date.Year / 100),
                digit(date.Year / 10),
                digit(date.Year),
                '-',
                digit(date.Month / 10),
                digit(date.Month),
                '-',
                digit(date.Day / 10),
                digit(date.Day)};
    }
    // Room for any three ints, so that a date out of range is stored whole
    // rather than cut short into another date.
    char buffer[40];
    const int length =
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.Year, date.Month, date.Day);
    // The snprintf result is checked, and a failed or cut-off write throws rather than storing a
    // partial date.
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof buffer)
        throw std::logic_error("A date could not be written as text");
    return buffer;
}

std::string DateTextFromStore(std::string_view stored) {
    // Only a ten-character yyyy-mm-dd text that is still a valid date once rearranged is
    // converted. Anything else comes back unchanged, so a damaged value stays visible.
    if (stored.size() == 10 && stored[4] == '-' && stored[7] == '-') {
        std::string text = std::string(stored.substr(8, 2)) + "/" +
                           std::string(stored.substr(5, 2)) + "/" +
                           std::string(stored.substr(0, 4));
        if (MKesLib::ParseStoreDate(text))
            return text;
    }
    return std::string(stored);
}

MKesLib::Result<CheckedValue> CheckFieldValue(const FieldInfo& field, std::string_view text,
                                              int maxLength) {
    switch (field.Kind) {
    case FieldKind::Link:
        return MKesLib::Status::Refused(field.Name +
                                        " links the records together and cannot be changed");
    case FieldKind::Number: {
        const auto number = ParseStrictNumber(text);
        if (!number)
            return MKesLib::Status::Refused(
                field.Name + " must be a number written with \".\" as the decimal point, not " +
                Quoted(text));
        return CheckedValue{*number, MKesLib::NumberToText(*number)};
    }
    case FieldKind::Type: {
        const auto number = ParseWholeNumber(text);
        if (!number || MKesLib::TranTypeText(*number) == "??")
            return MKesLib::Status::Refused(
                field.Name + " must be the number of a stock transaction type, not " +
                Quoted(text));
        return CheckedValue{*number, std::to_string(*number)};
    }
    case FieldKind::Date: {
        const auto date = MKesLib::ParseStoreDate(text);
        if (!date)
            return MKesLib::Status::Refused(
                field.Name + " must be a valid date written dd/mm/yyyy, not " + Quoted(text));
        // The date is stored as yyyy-mm-dd and shown back re-formatted, so a date given with
        // different spacing of digits reads back in one form.
        return CheckedValue{StoreDate(*date), MKesLib::FormatStoreDate(*date)};
    }
    case FieldKind::Text: {
        const auto length = CodePointCount(text);
        if (!length)
            return MKesLib::Status::Refused(field.Name + " must be UTF-8 text");
        // The server's texts cannot hold one, and C strings end at one: a
        // text holding it would read differently in each place it went.
        if (text.find('\0') != std::string_view::npos)
            return MKesLib::Status::Refused(field.Name + " must not hold a zero byte");
        // The limit counts code points, not bytes, so a two-byte character counts once against
        // maxLength.
        if (*length > static_cast<std::size_t>(maxLength)) {
            return MKesLib::Status::Refused(field.Name + " holds at most " +
                                            std::to_string(maxLength) + " characters; " +
                                            Quoted(text) + " has " + std::to_string(*length));
        }
        return CheckedValue{std::string(text), std::string(text)};
    }
    }
    // Reached only for a Kind outside the listed cases.
    return MKesLib::Status::Refused(field.Name + " cannot be written");
}

std::string FieldText(const FieldInfo& field, const Sql::Statement& statement, int column) {
    switch (field.Kind) {
    case FieldKind::Link:
    case FieldKind::Type:
        // Links and types are read as integers and given as decimal text.
        return std::to_string(statement.Integer(column));
    case FieldKind::Number:
        // A figure damaged by hand is given as it is stored: read as a number
        // it would pass for 0, and a save would write over it unseen.
        if (!statement.HoldsNumber(column))
            return statement.StoredText(column);
        return MKesLib::NumberToText(statement.Real(column));
    case FieldKind::Date:
        return DateTextFromStore(statement.TextView(column));
    case FieldKind::Text:
        break;
    }
    return statement.Text(column);
}

std::string JournalText(const FieldInfo& field, const Sql::Statement& statement, int column) {
    // Each zero byte becomes the four characters \x00, and the search resumes four bytes on, just
    // past that replacement.
    std::string stored = statement.StoredText(column);
    // A zero byte, which no field holds any more, is kept as the check shows
    // it: as itself the journal could not go to a server, and the correction
    // that replaced it could not be copied there.
    for (std::size_t at = stored.find('\0'); at != std::string::npos;
         at = stored.find('\0', at + 4))
        stored.replace(at, 1, "\\x00");
    // A stored date is shown converted; a text that is no date stays as it is.
    return field.Kind == FieldKind::Date ? DateTextFromStore(stored) : stored;
}

void BindValue(Sql::Statement& statement, int index, const CheckedValue& value) {
    // Whichever alternative CheckFieldValue put in Stored is bound, so a number binds as a number
    // and a date as its yyyy-mm-dd text.
    std::visit([&](const auto& stored) { statement.Bind(index, stored); }, value.Stored);
}

} // namespace Sage
