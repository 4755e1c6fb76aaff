#pragma once

#include "integrity/company_records.h"
#include "sage/financial_year.h"
#include "sage/store_fields.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Integrity {

// What the records say about one product: found once, reported by the check
// and put right by the repair, so the two can never disagree.
struct ProductReview {
    // Everything that does not agree or cannot be read, one line each.
    std::vector<std::string> Problems;
    // For each problem, the transactions it involves by record number: the
    // record where the chain breaks, one holding a value its field cannot,
    // the goods-out transactions behind a wrong period figure. Empty for a
    // problem of the product record alone (a counter).
    std::vector<std::vector<long long>> ProblemRecords;
    // Those of the problems that only a person can put right (a value that is
    // no number, no date, no type, a text too long ...), in the repair's words.
    std::vector<std::string> Unrepairable;

    // The chain the product should have: the chain as walked when it is whole
    // (FIRST_TRAN along NEXT_ITEM through records of the product only, without
    // coming round again, each PREV_ITEM naming the one before, no record of
    // the product outside it), otherwise the product's own transactions in
    // record-number order, the order in which they were added. Indexes into
    // CompanyRecords::Transactions.
    std::vector<std::size_t> Chain;
    bool ChainWhole = false;
    // Some of the product's history cannot be placed without a guess (a
    // transaction whose STOCK_CODE differs from the product's only in letter
    // case, a record number held twice, a chain that runs into a transaction
    // of no product): the chain and the figures are then left as they stand,
    // and Unrepairable says why.
    bool Held = false;

    // The period figures as the product's goods-out transactions make them
    // (QTY_SOLD_, COST_, SALES_ each BF..FUTURE), when they can be worked out:
    // the financial year can be read and every transaction that could be goods
    // out has a known type, and every goods-out one a date and numbers.
    bool FiguresKnown = false;
    Sage::PeriodFigures Expected{};
};

// One walk over a company's records: the chains and the goods-out sums.
class CompanyReview {
public:
    explicit CompanyReview(const CompanyRecords& records);
    ~CompanyReview();
    CompanyReview(const CompanyReview&) = delete;
    CompanyReview& operator=(const CompanyReview&) = delete;

    const CompanyRecords& Records() const;
    // What belongs to no product, one line each: the setup, transactions of
    // unknown products and their values. The repair can put none of it right.
    const std::vector<std::string>& CompanyProblems() const;

    // The review of Products[index]; `review` is overwritten, its buffers reused.
    void Review(std::size_t index, ProductReview& review);

private:
    struct Walker;
    std::unique_ptr<Walker> m_walker;
};

// The name of a product or transaction field by its column position.
std::string ProductFieldName(int column);
std::string TranFieldName(int column);

} // namespace Integrity
