#pragma once

#include <string>
#include <vector>

namespace Sage {

// A value exactly as the company store holds it, before the component turns
// it into text: what the company check needs to tell a number from text that
// reads as 0, a date from text that is no date.
struct StoredValue {
    enum class Kind { Null, Integer, Real, Text, Blob };
    Kind Type = Kind::Null;
    long long Integer = 0; // the value read as a whole number (0 for text that is none)
    double Real = 0;       // the value read as a number (0 for text that is none)
    // Text: its bytes; Blob: X'..' as the journal writes it; empty for the
    // other kinds, whose exact form follows from Integer or Real.
    std::string Text;
};

// One record's values in the order of its field table.
using StoredRow = std::vector<StoredValue>;

} // namespace Sage
