#pragma once

#include <string>

namespace Editing {

// The transaction the detail panel shows, as the transaction list announces
// it once the panel is full: what a save writes to and what it compares with.
struct ShownTransaction {
    // The product whose chain the list shows.
    std::string StockCode;
    // The record the panel shows; empty when it shows no transaction.
    std::string RecordNumber;
    // The row of the chain's last goods-in transaction as the load listed it,
    // counted from 1 (0: none): its cost price is the product's Last CP.
    int LastInRowIndex = 0;
};

} // namespace Editing
