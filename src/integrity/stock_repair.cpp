/*
 * Plans product repairs from the check's own walk. PlanRepair runs one CompanyReview over every
 * product and hands each product with problems to one Planner. The Planner turns the review's
 * chain and expected figures into FieldChanges, each carrying the old value as stored. OddIndex
 * finds, by one hash lookup, how an odd value was stored, so the journal can record it. ChangeLine
 * renders one change for the user. Nothing here writes to the store.
 */
#include "integrity/stock_repair.h"

#include "integrity/company_review.h"
#include "integrity/stock_check.h"
#include "sage/field_values.h"
#include "sage/store_connection.h"
#include "sage/store_fields.h"
#include "shared/text_rules.h"

#include <cmath>
#include <unordered_map>

namespace Integrity {
namespace {

namespace ProductColumn = Sage::ProductColumn;
namespace TranColumn = Sage::TranColumn;

// Where each odd value is, so a change can journal it exactly as stored.
class OddIndex {
public:
    // One entry per odd value. A second odd value at the same field keeps the first, since emplace
    // does not replace an existing key.
    explicit OddIndex(const CompanyRecords& records) : m_records(records) {
        for (std::size_t k = 0; k < records.OddValues.size(); ++k) {
            const OddValue& odd = records.OddValues[k];
            m_at.emplace(Key(odd.InProduct, odd.Index, odd.Column), k);
        }
    }
    const OddValue* Find(bool inProduct, std::size_t index, int column) const {
        const auto found = m_at.find(Key(inProduct, index, column));
        return found == m_at.end() ? nullptr : &m_records.OddValues[found->second];
    }

private:
    // Packs the index, the column (in 7 bits) and the product flag into one key. Example:
    // transaction 5, column 3 gives ((640 | 3) << 1) | 0 = 1286. Keys stay distinct only while the
    // column is below 128.
    static std::uint64_t Key(bool inProduct, std::size_t index, int column) {
        return (static_cast<std::uint64_t>(index) << 7 | static_cast<std::uint64_t>(column)) << 1 |
               (inProduct ? 1U : 0U);
    }
    const CompanyRecords& m_records;
    std::unordered_map<std::uint64_t, std::size_t> m_at;
};

class Planner {
public:
    Planner(const CompanyRecords& records) : m_records(records), m_odd(records) {}

    // Appends to `repair`. What the review could not repair is copied to Left, and a product the
    // review marks Held gets nothing more. Otherwise the links are set from the review's chain
    // order, and the figures are set only when the review knows them.
    void Plan(std::size_t index, const ProductReview& review, ProductRepair& repair) {
        m_repair = &repair;
        repair.Left = review.Unrepairable;
        if (review.Held)
            return;
        const ProductRecord& product = m_records.Products[index];
        const auto& chain = review.Chain;
        const auto record = [&](std::size_t k) { return m_records.Transactions[chain[k]].Record; };
        const std::size_t n = chain.size();
        // An empty chain wants 0, 0 and a count of 0. Example: a chain of records 17, 18, 20 gives
        // FIRST_TRAN 17, LAST_TRAN 20 and NO_OF_TRAN 3.
        Link(true, index, ProductColumn::FirstTran, product.FirstTran, n == 0 ? 0 : record(0));
        Link(true, index, ProductColumn::LastTran, product.LastTran, n == 0 ? 0 : record(n - 1));
        Link(true, index, ProductColumn::NoOfTran, product.NoOfTran, static_cast<long long>(n));
        for (std::size_t k = 0; k < n; ++k) {
            const TranRecord& tran = m_records.Transactions[chain[k]];
            // Each record names its neighbours in the chain, with 0 at the ends. For 17, 18, 20,
            // record 18 gets PREV_ITEM 17 and NEXT_ITEM 20, and record 20 gets NEXT_ITEM 0.
            Link(false, chain[k], TranColumn::PrevItem, tran.PrevItem, k == 0 ? 0 : record(k - 1));
            Link(false, chain[k], TranColumn::NextItem, tran.NextItem,
                 k + 1 == n ? 0 : record(k + 1));
        }
        if (review.FiguresKnown)
            for (std::size_t i = 0; i < product.Figures.size(); ++i)
                Figure(index, i, product.Figures[i], review.Expected[i]);
    }

private:
    void Add(bool inProduct, std::size_t index, int column, std::string oldText,
             std::variant<long long, double> value, std::string newText) {
        FieldChange& change = m_repair->Changes.emplace_back();
        change.InProduct = inProduct;
        change.Index = index;
        change.Column = column;
        // An odd value's old text is taken as the store holds it, not as the caller formatted the
        // parsed number. Otherwise the caller's text stands.
        if (const OddValue* odd = m_odd.Find(inProduct, index, column)) {
            change.OldText = odd->Stored;
            change.OldStoredAsText = odd->StoredAsText;
        } else {
            change.OldText = std::move(oldText);
        }
        change.NewValue = value;
        change.NewText = std::move(newText);
    }

    bool Odd(bool inProduct, std::size_t index, int column) const {
        return inProduct ? m_records.Products[index].Odd(column)
                         : m_records.Transactions[index].Odd(column);
    }

    void Link(bool inProduct, std::size_t index, int column, long long stored, long long wanted) {
        // A link already equal to what it should be is still rewritten when its stored value is
        // odd, so that the field ends up holding a proper whole number.
        if (stored != wanted || Odd(inProduct, index, column))
            Add(inProduct, index, column, std::to_string(stored), wanted, std::to_string(wanted));
    }

    void Figure(std::size_t index, std::size_t i, double stored, double wanted) {
        // Period figures sit in consecutive columns from FirstPeriodFigure, so figure i is at that
        // column plus i.
        const int column = ProductColumn::FirstPeriodFigure + static_cast<int>(i);
        if (!std::isfinite(wanted))
            return; // left, and said so by the review
        if (FiguresAgree(stored, wanted) && !Odd(true, index, column))
            return;
        // As the component stores what it is given: the number its text reads as.
        const std::string text = MKesLib::NumberToText(wanted);
        // NewValue is what the 15-digit text parses back to, so the value written matches NewText.
        // The exact sum is used only if that text does not parse.
        Add(true, index, column, Sage::Sql::StoredRealText(stored),
            Sage::ParseStrictNumber(text).value_or(wanted), text);
    }

    const CompanyRecords& m_records;
    OddIndex m_odd;
    ProductRepair* m_repair = nullptr;
};

} // namespace

bool RepairPlan::LeavesSomething() const {
    if (!CompanyLeft.empty())
        return true;
    for (const ProductRepair& product : Products)
        if (!product.Left.empty())
            return true;
    return false;
}

// One ProductRepair is reused across products and reset after each move, since a moved-from vector
// is only valid, not empty. A product with problems that yields neither a change nor a leftover
// adds nothing to the plan.
RepairPlan PlanRepair(const CompanyRecords& records) {
    RepairPlan plan;
    CompanyReview review(records);
    plan.CompanyLeft = review.CompanyProblems();
    Planner planner(records);
    ProductReview product;
    ProductRepair repair;
    for (std::size_t i = 0; i < records.Products.size(); ++i) {
        review.Review(i, product);
        if (product.Problems.empty())
            continue;
        repair.Product = i;
        repair.Changes.clear();
        planner.Plan(i, product, repair);
        if (repair.Changes.empty() && repair.Left.empty())
            continue;
        plan.ChangeCount += repair.Changes.size();
        plan.Products.push_back(std::move(repair));
        repair = ProductRepair();
    }
    return plan;
}

// A fresh review of Products[index] alone. A product that agrees comes back with Product set and
// both lists empty.
ProductRepair PlanProductRepair(const CompanyRecords& records, std::size_t index) {
    CompanyReview review(records);
    ProductReview product;
    review.Review(index, product);
    ProductRepair repair;
    repair.Product = index;
    if (!product.Problems.empty())
        Planner(records).Plan(index, product, repair);
    return repair;
}

// Transactions are named by their product's code and their record number, since one product has
// many of them. The old text is shown through Shown, together with whether it was stored as text.
std::string ChangeLine(const CompanyRecords& records, const FieldChange& change) {
    std::string line;
    if (change.InProduct) {
        line = records.Products[change.Index].Code + ": " + ProductFieldName(change.Column);
    } else {
        const TranRecord& tran = records.Transactions[change.Index];
        line = tran.Code + ": record " + std::to_string(tran.Record) + " " +
               TranFieldName(change.Column);
    }
    return line + " " + Shown(change.OldText, change.OldStoredAsText) + " -> " + change.NewText;
}

} // namespace Integrity
