#pragma once

#include "shared/status.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Exchange {

// Where exported text goes; false when it could not be written.
using ExportSink = std::function<bool(std::string_view text)>;
using ExportProgress = std::function<void(std::size_t rows)>;

// What an export does with a stored value that its column cannot hold as
// it stands (see NotHeld): text in a number field, nothing, an infinity, a
// zero byte in a text.
enum class ExportDamage {
    // Refuses the export, naming the record and the field: written as the
    // number it reads as, a damaged figure would come back from an import as
    // a wrong one.
    Refuse,
    // Writes the value as it is stored, so that a comparison of two exports
    // tells it from any figure; never for an import.
    AsStored,
};

// The products or transactions of a company as CSV with the columns an
// import takes: numbers exactly as stored with ".", dates dd/mm/yyyy, types
// as their two-letter names. The company is only read, in one snapshot.
// Transactions come in record order, except that each product's own come in
// the order of its chain (an import links them in file order), so export
// and import give back the same chains.
// Fails, saying why, when the company cannot be read, holds a value that
// cannot be exported (Refused, with what puts it right on a line of its own)
// or the sink refuses the text. A failure may come after some text has gone
// to the sink.
MKesLib::Status ExportProducts(const std::string& dataPath, const ExportSink& sink,
                               const ExportProgress& progress = {},
                               ExportDamage damage = ExportDamage::Refuse);
MKesLib::Status ExportTransactions(const std::string& dataPath,
                                   const std::optional<std::string>& stockCode,
                                   const ExportSink& sink, const ExportProgress& progress = {},
                                   ExportDamage damage = ExportDamage::Refuse);

} // namespace Exchange
