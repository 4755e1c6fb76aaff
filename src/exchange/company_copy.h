#pragma once

#include "exchange/held_values.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace Exchange {

struct CopyRequest {
    // A company folder, embedded or on a server.
    std::string From;
    // A folder that holds no company yet.
    std::string To;
    // A libpq connection string or service naming an empty database: the
    // copy's store goes there. Empty: the copy's store is stock.db in To.
    std::string ServerAddress;
};

struct CopyReport {
    bool Copied = false;
    // Why nothing was copied: the source cannot be read, holds a value the
    // target cannot hold (naming the record and field), the target cannot
    // be made, or the copy did not export as the original does.
    std::string Error;
    // What puts right the source's value that the target cannot hold.
    Mending HowMended = Mending::None;
    // After a failure that came once the copy's store on a server was (or,
    // with its answer lost, may have been) committed, and whose tables could
    // not be dropped again: what the database may still hold, and how to tell
    // and clear it. Empty when the database is as it was found.
    std::string ServerLeftovers;
    std::string CompanyName;
    long long Products = 0;
    long long Transactions = 0;
    long long JournalRows = 0;
    long long Users = 0;
    // The source kept its journal at an older schema version; the copy
    // holds it as a login that may write would have upgraded it.
    bool Upgraded = false;
};

// Called now and then with what is being done and how many rows are done.
using CopyProgress = std::function<void(std::string_view stage, std::size_t done)>;

// Copies a company, every table whole (setup values, users with their
// password hashes, products with their row numbers, transactions, the
// journal with its numbers), from one snapshot of the source into one
// transaction of the target, on either backend. The copy is built in a
// staging folder beside To, and placed there only after the exports of its
// products and transactions are byte for byte those of the source; on any
// failure nothing is left in To, nor in the target database unless
// ServerLeftovers says what is.
CopyReport CopyCompany(const CopyRequest& request, const CopyProgress& progress = {});

} // namespace Exchange
