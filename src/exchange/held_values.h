#pragma once

#include "sage/store_fields.h"
#include "sage/stored_value.h"

#include <optional>
#include <string>

namespace Exchange {

// What a column of a company's tables holds.
enum class ColumnHolds {
    Whole32, // INTEGER: on the server, four bytes
    Whole64, // a row's own number
    Real,
    Text,
};

ColumnHolds HoldsOf(const Sage::FieldInfo& field);

// The one rule by which a value leaves a company: why a column that holds
// `holds` cannot take `value` as it stands ("is \"lots\", which is not a
// number"), to follow the field's name; nothing when it can. A copy onto a
// server refuses what it names, since the server's columns hold only their
// own kind, and so does an export, since an import would take back another
// value or none: a figure that reads as 0 must never leave as 0.
std::optional<std::string> NotHeld(const Sage::StoredValue& value, ColumnHolds holds);

// A stored value for a message: text quoted and cut short, control
// characters escaped.
std::string ShownValue(const Sage::StoredValue& value);
// The value that names a record in a message: a code quoted, a number as it is.
std::string RecordName(const Sage::StoredValue& name);

// What puts right a value that a copy or an export refuses.
enum class Mending {
    None,        // nothing of the company's records
    Repair,      // a repair, and the program for what the repair cannot work out
    CorrectText, // a person: no repair changes a text or a date
};

// The mending for a refused value of a products or transactions column.
Mending MendingOf(ColumnHolds holds);

// The advice that follows a refusal, one line, for the company in `folder`;
// `then` is what to do afterwards ("copy it"). Empty for Mending::None.
std::string MendingAdvice(Mending mending, const std::string& folder, const std::string& then);

} // namespace Exchange
