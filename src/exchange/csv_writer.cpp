/*
 * Builds CSV text into a string the caller owns. AppendCsvRecord hands each field to
 * AppendCsvField, which adds the comma before every field but the first and writes the field bare
 * unless NeedsQuotes finds a reason to quote it. ExactNumberText is separate and turns a double
 * into its shortest round-trip text.
 */
#include "exchange/csv_writer.h"

#include <csv.h>

#include <charconv>

namespace Exchange {
namespace {

bool NeedsQuotes(std::string_view field) {
    // An empty field is written as nothing between two commas, with no quotes.
    if (field.empty())
        return false;
    if (field.find_first_of(",\"\r\n") != std::string_view::npos)
        return true;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return blank(field.front()) || blank(field.back());
}

} // namespace

void AppendCsvField(std::string& out, std::string_view field, bool first) {
    if (!first)
        out.push_back(',');
    if (!NeedsQuotes(field)) {
        out.append(field);
        return;
    }
    // Two quotes around the field and at most one more per character.
    const std::size_t start = out.size();
    // Room for the worst case, then trimmed to what csv_write wrote: for a"b (3 bytes) 8 bytes are
    // made, "a""b" takes 6, and the string is cut back to those 6.
    out.resize(start + 2 * field.size() + 2);
    const std::size_t written =
        csv_write(out.data() + start, out.size() - start, field.data(), field.size());
    out.resize(start + written);
}

void AppendCsvRecord(std::string& out, std::span<const std::string> fields) {
    bool first = true;
    for (const std::string& field : fields) {
        AppendCsvField(out, field, first);
        first = false;
    }
    out += "\r\n";
}

void AppendCsvRecord(std::string& out, std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (const std::string_view field : fields) {
        AppendCsvField(out, field, first);
        first = false;
    }
    out += "\r\n";
}

std::string ExactNumberText(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return "0";
    return std::string(buffer, end);
}

} // namespace Exchange
