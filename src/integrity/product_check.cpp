/*
 * Checks the first product of a one-product read by reviewing it once with a CompanyReview, then
 * appends the company's own problems, which carry no records and which only a person can put
 * right.
 */
#include "integrity/product_check.h"

#include "integrity/company_review.h"

namespace Integrity {

ProductCheck CheckProduct(const CompanyRecords& records) {
    ProductCheck check;
    if (records.Products.empty())
        return check;
    CompanyReview review(records);
    ProductReview product;
    review.Review(0, product);
    check.Problems = std::move(product.Problems);
    check.ProblemRecords = std::move(product.ProblemRecords);
    check.Unrepairable = std::move(product.Unrepairable);
    // Each company line goes into both Problems and Unrepairable, so Repairable() still counts
    // only the product's own repairable findings.
    for (const std::string& line : review.CompanyProblems()) {
        check.Problems.push_back(line);
        check.ProblemRecords.emplace_back();
        check.Unrepairable.push_back(line);
    }
    return check;
}

} // namespace Integrity
