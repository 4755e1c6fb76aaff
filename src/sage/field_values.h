#pragma once

#include "sage/store_fields.h"
#include "shared/dates.h"
#include "shared/status.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace Sage {

namespace Sql {
class Statement;
}

// A caller's text that its field can hold: the value to store, and the text
// the component will read back for it (which the journal records).
struct CheckedValue {
    std::variant<long long, double, std::string> Stored;
    std::string Text;
};

// The value for `field`, or the refusal that says why the field cannot hold
// it. `maxLength` is the field's length for this company (REFERENCE depends
// on the data version); link fields hold nothing a caller sends.
MKesLib::Result<CheckedValue> CheckFieldValue(const FieldInfo& field, std::string_view text,
                                              int maxLength);

// The whole text is one finite number: optional sign, digits with at most one
// ".", optional exponent. Nothing else, so a "," from a user's locale can
// never be read as the end of a smaller number.
std::optional<double> ParseStrictNumber(std::string_view text);
// The whole text is a whole number: optional sign and digits.
std::optional<long long> ParseWholeNumber(std::string_view text);
// Characters of a UTF-8 text; nothing when the text is not valid UTF-8.
std::optional<std::size_t> CodePointCount(std::string_view text);

std::string StoreDate(const MKesLib::Date& date);
// A stored date as the component shows it; a stored text that is no date
// (edited by hand) is shown as it is.
std::string DateTextFromStore(std::string_view stored);

// Column `column` of the statement's row, read as `field` holds it. A number
// field that holds no number gives the stored value as it is (see
// Sql::StoredValueText), so that a reader can tell it from 0.
std::string FieldText(const FieldInfo& field, const Sql::Statement& statement, int column);
void BindValue(Sql::Statement& statement, int index, const CheckedValue& value);
// Column `column` as the journal keeps a value replaced: a date as the
// component shows it, anything else exactly as stored (a damaged "lots" stays
// "lots", not the 0 it reads as; a number with all its digits), but for a
// zero byte, kept as the four characters "\x00".
std::string JournalText(const FieldInfo& field, const Sql::Statement& statement, int column);

} // namespace Sage
