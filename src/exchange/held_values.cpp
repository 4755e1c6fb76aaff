/*
 * Checks stored values against what their column may hold and words the findings for people.
 * HoldsOf maps a field's kind to a ColumnHolds. NotHeld returns the reason a value does not fit,
 * or nothing when it fits. ShownValue and RecordName render values for messages, shortened to 40
 * characters. MendingOf and MendingAdvice choose and word how to mend a bad value: a repair for
 * numeric columns, a correction by hand for text and dates.
 */
#include "exchange/held_values.h"

#include "sage/field_values.h"
#include "sage/store_connection.h"
#include "shared/printable_text.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace Exchange {
namespace {

using Kind = Sage::StoredValue::Kind;

constexpr std::size_t kMostShownCharacters = 40;

std::string Shown(const std::string& text) {
    // Cut to 160 bytes before PrintableText, so a huge text is never processed whole. The result
    // is then cut to 40 bytes with "..." added, so 100 plain letters show as 40 plus "...".
    std::string shown = MKesLib::PrintableText(text.substr(0, kMostShownCharacters * 4));
    if (shown.size() > kMostShownCharacters)
        shown = shown.substr(0, kMostShownCharacters) + "...";
    return shown;
}

} // namespace

// Link and Type fields must be 32-bit whole numbers, Number fields any finite number, and Text and
// Date fields text.
ColumnHolds HoldsOf(const Sage::FieldInfo& field) {
    switch (field.Kind) {
    case Sage::FieldKind::Link:
    case Sage::FieldKind::Type:
        return ColumnHolds::Whole32;
    case Sage::FieldKind::Number:
        return ColumnHolds::Real;
    case Sage::FieldKind::Text:
    case Sage::FieldKind::Date:
        break;
    }
    return ColumnHolds::Text;
}

std::optional<std::string> NotHeld(const Sage::StoredValue& value, ColumnHolds holds) {
    // The first switch rejects by storage type whatever the column: NULL, binary data and
    // non-finite reals never fit.
    switch (value.Type) {
    case Kind::Null:
        return "holds no value (NULL)";
    case Kind::Blob:
        return "holds binary data";
    case Kind::Real:
        if (!std::isfinite(value.Real))
            return "is " + Sage::Sql::StoredValueText(value) + ", which is not a finite number";
        break;
    case Kind::Integer:
    case Kind::Text:
        break;
    }
    switch (holds) {
    case ColumnHolds::Whole32:
    case ColumnHolds::Whole64:
        if (value.Type != Kind::Integer)
            return "is " + ShownValue(value) + ", which is not a whole number";
        // Only Whole32 is range-checked: 3000000000 passes for Whole64 but is refused here, being
        // above 2147483647.
        if (holds == ColumnHolds::Whole32 &&
            (value.Integer < INT32_MIN || value.Integer > INT32_MAX))
            return "is " + std::to_string(value.Integer) +
                   ", beyond the whole numbers the field holds";
        return std::nullopt;
    case ColumnHolds::Real:
        // A Real column accepts integers as well as reals.
        if (value.Type == Kind::Text)
            return "is " + ShownValue(value) + ", which is not a number";
        return std::nullopt;
    case ColumnHolds::Text:
        if (value.Type != Kind::Text)
            return std::nullopt; // a number, kept as its digits
        if (value.Text.find('\0') != std::string::npos)
            return "holds a zero byte";
        // Text must be valid UTF-8, which CodePointCount reports by yielding nothing when it is
        // not.
        if (!Sage::CodePointCount(value.Text))
            return "is not UTF-8 text";
        return std::nullopt;
    }
    // Reached by no listed ColumnHolds value.
    return std::nullopt;
}

std::string ShownValue(const Sage::StoredValue& value) {
    const std::string exact = Sage::Sql::StoredValueText(value);
    return value.Type == Kind::Text ? "\"" + Shown(exact) + "\"" : Shown(exact);
}

std::string RecordName(const Sage::StoredValue& name) {
    // Text names are quoted and shortened; other kinds are shown in full by StoredValueText.
    return name.Type == Kind::Text ? "\"" + Shown(name.Text) + "\""
                                   : Sage::Sql::StoredValueText(name);
}

Mending MendingOf(ColumnHolds holds) {
    // Text covers Date fields as well, since HoldsOf maps both to Text.
    return holds == ColumnHolds::Text ? Mending::CorrectText : Mending::Repair;
}

// `then` is appended as the last step of the advice; None gives an empty string.
std::string MendingAdvice(Mending mending, const std::string& folder, const std::string& then) {
    switch (mending) {
    case Mending::None:
        break;
    case Mending::Repair:
        return "Repair the company first (tallyrow-company repair " +
               MKesLib::PrintableText(folder) +
               "), correct in the program what the repair cannot, " + then + ".";
    case Mending::CorrectText:
        // A repair works out figures, counters and links from the
        // transactions; a text or a date it leaves as it stands.
        return "No repair changes a text or a date: correct the value first (the program "
               "corrects a transaction's DATE, REFERENCE and DETAILS; any other only the store "
               "itself, with the sqlite3 shell or psql), " +
               then + ".";
    }
    return {};
}

} // namespace Exchange
