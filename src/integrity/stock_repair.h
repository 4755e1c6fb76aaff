#pragma once

#include "integrity/company_records.h"

#include <string>
#include <variant>
#include <vector>

namespace Integrity {

// One field the repair sets.
struct FieldChange {
    bool InProduct = true; // else in a transaction
    std::size_t Index = 0; // into CompanyRecords::Products or ::Transactions
    int Column = 0;        // Sage::ProductColumn or Sage::TranColumn
    std::string OldText;   // exactly as stored: what the journal records
    bool OldStoredAsText = false;
    std::variant<long long, double> NewValue;
    std::string NewText; // as the component would read it back
};

// The repair of one product: what it changes and what it must leave to a
// person (in the check's words).
struct ProductRepair {
    std::size_t Product = 0;
    std::vector<FieldChange> Changes;
    std::vector<std::string> Left;
};

struct RepairPlan {
    // Only the products with a change or something left, in record order.
    std::vector<ProductRepair> Products;
    // What belongs to no product; none of it can be repaired.
    std::vector<std::string> CompanyLeft;
    std::size_t ChangeCount = 0;

    bool LeavesSomething() const;
};

// What follows from the transactions, product by product, using the check's
// own walk (CompanyReview), so that after these changes the check finds
// nothing but what is left:
// - FIRST_TRAN, LAST_TRAN, NO_OF_TRAN from the chain when it is whole;
// - a broken chain relinked from the product's own transactions in
//   record-number order: PREV_ITEM, NEXT_ITEM and the three counters;
// - every period figure the check finds wrong (or that is no number) set to
//   the goods-out sum, written as the component writes numbers (15
//   significant digits).
RepairPlan PlanRepair(const CompanyRecords& records);

// The same for Products[index] alone: what PlanRepair would change of it and
// leave (Changes and Left both empty when it agrees).
ProductRepair PlanProductRepair(const CompanyRecords& records, std::size_t index);

// "BOLT-M6X30: QTY_SOLD_MTH3 12 -> 14", "BOLT-M6X30: record 17 NEXT_ITEM 0 -> 18".
std::string ChangeLine(const CompanyRecords& records, const FieldChange& change);

} // namespace Integrity
