#pragma once

#include "integrity/company_records.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Integrity {

// What the check of one product found, in the words the company check uses
// for it, with the transactions each finding involves.
struct ProductCheck {
    // Every finding, one line each: the product's own, then those of the
    // company that keep the product from being checked (a financial year
    // that cannot be read).
    std::vector<std::string> Problems;
    // For each finding, the record numbers of the transactions it involves.
    std::vector<std::vector<long long>> ProblemRecords;
    // Those findings only a person can put right.
    std::vector<std::string> Unrepairable;

    bool Agrees() const { return Problems.empty(); }
    // True when Repair Product would change something.
    bool Repairable() const { return Problems.size() > Unrepairable.size(); }
};

// Checks Products[0] of records read for that product alone (by the window's
// load, through the component): its chain, counters, period figures and the
// values its fields cannot hold. Other products in `records` only stand for
// the owners of records its links lead to.
ProductCheck CheckProduct(const CompanyRecords& records);

} // namespace Integrity
