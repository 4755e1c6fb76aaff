#pragma once

#include "sage/store_connection.h"

#include <string>
#include <string_view>

namespace Sage::Sql {

// What a server error means for the user, from its SQLSTATE. A connection
// that broke off is Lost whatever the state says; the caller knows that.
ErrorKind ServerErrorKind(std::string_view sqlState);

// The server's words for one line: its line ends and indents, which read
// well in a terminal, fold into single spaces.
std::string OneLine(std::string_view text);

// Why a connection could not be made, from libpq's words for it asked for
// in their verbose form: the SQLSTATE the server gave, empty when the
// server was not reached (no server listened, no answer ...), and the words
// on one line without the state and the server's place in its own source.
struct ConnectionFailure {
    std::string State;
    std::string Text;
};
ConnectionFailure ReadConnectionFailure(std::string_view verbose);

} // namespace Sage::Sql
