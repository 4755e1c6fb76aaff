#pragma once

#include "sage/store_connection.h"
#include "shared/status.h"

#include <string>
#include <utility>
#include <vector>

namespace Sage {

// The tables that one create, import or copy made in an empty database on a
// server, known by the numbers the server gave them in the transaction that
// made them. A run that fails once its transaction is (or may be) committed
// drops these and nothing else, so the database is left as the run found
// it; a table that someone else made since under one of the names stays.
class ServerCompanyTables {
public:
    // In the transaction that made the tables, just before it commits.
    // Throws Sql::StoreError.
    void Note(Sql::Database& database);

    // After a failure that came once the transaction was committed, or while
    // its commit was under way (the answer may have been lost with the
    // connection): drops the noted tables that are still this run's, in one
    // transaction on a connection of its own. Answers what the user must be
    // told besides the failure: nothing when the database is as it was found,
    // else what it may still hold, and how to tell and clear it.
    std::string ClearAfterFailure(const std::string& address) const;

private:
    MKesLib::Status Drop(const std::string& address) const;

    // Each table's name and the server's number for it.
    std::vector<std::pair<std::string, long long>> m_tables;
};

} // namespace Sage
