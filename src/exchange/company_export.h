#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Exchange {

// Where exported text goes; false when it could not be written.
using ExportSink = std::function<bool(std::string_view text)>;
using ExportProgress = std::function<void(std::size_t rows)>;

// The products or transactions of a company as CSV with the columns an
// import takes: numbers exactly as stored with ".", dates dd/mm/yyyy, types
// as their two-letter names. The company is only read, in one snapshot.
// Transactions come in record order, except that each product's own come in
// the order of its chain (an import links them in file order), so export
// and import give back the same chains.
// False, and `error` saying why, when the company cannot be read or the sink
// refuses the text.
bool ExportProducts(const std::string& dataPath, const ExportSink& sink, std::string& error,
                    const ExportProgress& progress = {});
bool ExportTransactions(const std::string& dataPath, const std::optional<std::string>& stockCode,
                        const ExportSink& sink, std::string& error,
                        const ExportProgress& progress = {});

} // namespace Exchange
