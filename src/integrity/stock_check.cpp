/*
 * Checks a company's records against its transactions. CheckCompany takes the problems that belong
 * to no product from one CompanyReview, then reviews each product into one reused ProductReview
 * and keeps only those with problems, in record order.
 */
#include "integrity/stock_check.h"

#include "integrity/company_review.h"

#include <algorithm>
#include <cmath>

namespace Integrity {

bool FiguresAgree(double stored, double expected) {
    // An infinite or NaN figure never agrees, not even with an equal one.
    if (!std::isfinite(stored) || !std::isfinite(expected))
        return false;
    const double size = std::max(std::fabs(stored), std::fabs(expected));
    // Example: 2e9 and 2e9 + 0.001 agree, since the bound is 1e-12 × 2e9 = 0.002. Below a million
    // the bound stays 1e-6.
    return std::fabs(stored - expected) <= std::max(1e-6, 1e-12 * size);
}

CheckReport CheckCompany(const CompanyRecords& records) {
    CheckReport report;
    report.ProductsChecked = static_cast<int>(records.Products.size());
    report.TransactionsChecked = static_cast<int>(records.Transactions.size());
    CompanyReview review(records);
    report.CompanyProblems = review.CompanyProblems();
    ProductReview product;
    for (std::size_t i = 0; i < records.Products.size(); ++i) {
        review.Review(i, product);
        if (!product.Problems.empty())
            report.Products.push_back({records.Products[i].Code, product.Problems});
    }
    return report;
}

} // namespace Integrity
