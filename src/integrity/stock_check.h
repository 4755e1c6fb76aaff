#pragma once

#include "integrity/company_records.h"

#include <string>
#include <vector>

namespace Integrity {

// What does not agree in one product's record.
struct ProductFindings {
    std::string Code;
    std::vector<std::string> Problems;
};

struct CheckReport {
    int ProductsChecked = 0;
    int TransactionsChecked = 0;
    // Only the products with something that does not agree, in record order.
    std::vector<ProductFindings> Products;
    // What belongs to no product: the setup, transactions of unknown products.
    std::vector<std::string> CompanyProblems;

    bool Clean() const { return Products.empty() && CompanyProblems.empty(); }
};

// Checks that every product's record agrees with its transactions:
// - the chain: FIRST_TRAN leads along NEXT_ITEM through records of the
//   product only, without coming round again, each record's PREV_ITEM naming
//   the one before, ending at LAST_TRAN after NO_OF_TRAN records, and no
//   record of the product lies outside it;
// - each period's QTY_SOLD_, COST_ and SALES_ figures are the sums of the
//   quantity, quantity x cost price and quantity x sales price of the
//   product's goods-out transactions dated in that period;
// - every value is one its field can hold (see OddValue).
// The walk itself is CompanyReview's, which the repair shares.
CheckReport CheckCompany(const CompanyRecords& records);

// Two figures agree to a millionth. Figures beyond a million carry rounding
// of their own after many saves (15 significant digits each), so for them
// the tolerance grows to a millionth of a millionth of their size; a real
// disagreement is never that small.
bool FiguresAgree(double stored, double expected);

} // namespace Integrity
