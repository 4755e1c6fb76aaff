#pragma once

#include <string>
#include <string_view>

namespace MKesLib {

// A stored text made safe to print on a terminal: no character of it can move
// the cursor, clear the screen, start an escape sequence or end a line, so a
// text typed into a company can never fake or hide lines of a report.
// Backslash is written "\\", tab, line feed and carriage return "\t", "\n"
// and "\r", every other control character (C0, DEL) "\xNN", the C1 controls
// U+0080..U+009F "\u0080".."\u009F", and a byte that is not part of valid
// UTF-8 "\xNN". Everything else, letters of any script included, is kept.
std::string PrintableText(std::string_view text);

} // namespace MKesLib
