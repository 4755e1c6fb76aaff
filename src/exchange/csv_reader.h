#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Exchange {

// Why a CSV file could not be read to its end. Line 0 is the file itself;
// Field counts from 0 within the record that was being read.
struct CsvFailure {
    long long Line = 0;
    std::size_t Field = 0;
    std::string Reason;
};

// One record: its fields and the line of the file on which it starts (lines
// inside quoted fields are counted, so later records keep their own lines).
using CsvRecordHandler = std::function<void(std::span<const std::string> fields, long long line)>;

// Reads a CSV file as RFC 4180 describes it, through libcsv: fields in
// double quotes may hold commas, doubled quotes and line ends; records end
// with CR LF or LF; spaces belong to the field. A UTF-8 byte-order mark at
// the start is skipped and blank lines are passed over. Only a regular file
// is read, in pieces, and no field may grow past kMaxFieldBytes, so neither a
// FIFO nor a file of one endless field can hold the reader.
std::optional<CsvFailure> ReadCsvFile(const std::string& path, const CsvRecordHandler& handler);

// The records of a file that holds no double quote, as ReadCsvFile reads
// such a file (records end at CR or LF, blank lines are passed over, fields
// end at commas), handed over as views into the piece being read: a reading
// that needs one column of a large file and no line numbers. False, having
// handed over part of the file, when it finds a double quote, a line longer
// than kMaxFieldBytes or of more than kMaxFieldsPerRecord fields, or a file
// ReadCsvFile would refuse: read it with ReadCsvFile then.
using CsvViewHandler = std::function<void(std::span<const std::string_view> fields)>;
bool ReadUnquotedCsvFile(const std::string& path, const CsvViewHandler& handler);

inline constexpr std::size_t kMaxFieldBytes = 1 << 20;
inline constexpr std::size_t kMaxFieldsPerRecord = 1000;

} // namespace Exchange
