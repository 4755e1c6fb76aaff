#pragma once

#include "shared/status.h"

#include <string>
#include <string_view>

namespace Exchange {

// A text cell of a CSV file meant for a spreadsheet, with a leading "'"
// when it begins with a character a spreadsheet may take as the start of
// a formula (=, +, -, @, a tab or a carriage return), as the usual CSV
// injection guidance says. Only for text columns: numbers stay as they are.
std::string SpreadsheetText(std::string_view text);

// Replaces the file at `path` with exactly `content`, as an editor saves:
// through a new file beside it that is renamed over it, so a crash leaves
// the old file or the new one. A file that is there keeps its mode; a
// symbolic link is written through to the file it names (and stays a
// link); a link that names no file is refused. Why not, when it fails.
MKesLib::Status WriteExportFile(const std::string& path, std::string_view content);

} // namespace Exchange
