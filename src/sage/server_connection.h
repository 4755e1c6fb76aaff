#pragma once

#include "sage/store_connection.h"

#include <memory>
#include <string>

namespace Sage::Sql {

// Opens a connection to a company's database on a PostgreSQL server, named
// by a libpq connection string or service. Throws StoreError: Unreachable,
// naming the server and the reason, when no connection could be made.
std::unique_ptr<Connection> OpenServer(const std::string& conninfo);

} // namespace Sage::Sql

namespace Sage {

// Whether `text` may name a company's database server in its setup file;
// `reason` says why not. A password is refused: the setup file may lie on a
// shared drive, and libpq has its own safe places for one.
bool CheckStoreAddress(const std::string& text, std::string& reason);

} // namespace Sage
