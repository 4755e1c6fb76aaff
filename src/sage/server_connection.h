#pragma once

#include "sage/store_connection.h"
#include "shared/status.h"

#include <memory>
#include <string>

namespace Sage::Sql {

// Opens a connection to a company's database on a PostgreSQL server, named
// by a libpq connection string or service. Throws StoreError: Unreachable,
// naming the server and the reason, when no connection could be made; the
// words tell a server that was not reached from one that was and refused
// (a database it does not have, a role it does not know).
std::unique_ptr<Connection> OpenServer(const std::string& conninfo);

} // namespace Sage::Sql

namespace Sage {

// Whether `text` may name a company's database server in its setup file,
// or why not (refused). The setup file may lie on a shared drive that
// others may write and read, so the line may only name the database:
// service=, or host=, port=, dbname= and user=, with sslmode= no weaker
// than require and application_name=, each value checked. Every other key
// (hostaddr, passfile, options, connect_timeout ...) is refused, as are a
// password and, beside a service, a host or port of its own.
MKesLib::Status CheckStoreAddress(const std::string& text);

} // namespace Sage
