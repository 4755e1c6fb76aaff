#pragma once

#include <span>
#include <string>
#include <string_view>

namespace Exchange {

// Appends one CSV record to `out`, RFC 4180 style: a field goes in double
// quotes (its quotes doubled, by libcsv) only when it needs them, that is when
// it holds a comma, a quote, a line end, or starts or ends with a space or tab;
// the record ends with CR LF.
void AppendCsvRecord(std::string& out, std::span<const std::string> fields);
void AppendCsvRecord(std::string& out, std::initializer_list<std::string_view> fields);
void AppendCsvField(std::string& out, std::string_view field, bool first);

// A number written so that reading it back gives exactly the same number:
// the shortest text that does, with "." as its decimal point.
std::string ExactNumberText(double value);

} // namespace Exchange
