#pragma once

#include "sage/store_connection.h"

#include <string_view>

namespace Sage::Sql {

// What a server error means for the user, from its SQLSTATE. A connection
// that broke off is Lost whatever the state says; the caller knows that.
ErrorKind ServerErrorKind(std::string_view sqlState);

// The server's words for one line: its line ends and indents, which read
// well in a terminal, fold into single spaces.
std::string OneLine(std::string_view text);

} // namespace Sage::Sql
