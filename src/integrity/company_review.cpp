/*
 * Reviews each product of a company's records and says what is wrong with it. The Walker is built
 * once from CompanyRecords: it files every transaction under the product whose code it names,
 * reports transactions of no product and record numbers held twice, and sorts the odd values by
 * product. For one product, Review walks the chain of transactions forward from FIRST_TRAN, and
 * back from LAST_TRAN when that breaks. It reports records of the product outside the chain,
 * decides whether the history is held, rebuilds the chain in record-number order when it is not
 * whole, and compares the period figures with sums of the goods-out transactions. Findings go into
 * the caller's ProductReview, and company-wide ones into CompanyProblems; the Walker keeps the
 * records by reference, so they must outlive the review.
 */
#include "integrity/company_review.h"

#include "integrity/stock_check.h"
#include "sage/store_fields.h"
#include "shared/dates.h"
#include "shared/text_rules.h"
#include "shared/tran_types.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

namespace Integrity {
namespace {

// A product with thousands of strays says enough after the first few.
constexpr std::size_t kRecordsListed = 20;
// The largest size_t, used in Owner for a transaction whose STOCK_CODE matches no product.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// Figures per group. The figure of group g for period p sits at g * kPeriods + p, both in
// ProductRecord::Figures and in ProductReview::Expected.
constexpr std::size_t kPeriods = Sage::ProductColumn::PeriodFigureCount;

// Whole numbers such as record numbers and counts, as plain decimal text.
std::string N(long long value) {
    return std::to_string(value);
}
std::string N(double value) {
    return MKesLib::NumberToText(value);
}

// "records 2, 5 and 9", at most kRecordsListed of them.
std::string RecordList(const std::vector<long long>& records) {
    // Example: {2, 5, 9} gives "records 2, 5 and 9". With 25 records, 20 are listed with commas
    // only, because listed differs from the size, and then " and 5 more" is added.
    std::string text = records.size() == 1 ? "record " : "records ";
    const std::size_t listed = std::min(records.size(), kRecordsListed);
    for (std::size_t i = 0; i < listed; ++i) {
        if (i > 0)
            text += i + 1 == listed && listed == records.size() ? " and " : ", ";
        text += N(records[i]);
    }
    if (listed < records.size())
        text += " and " + N(static_cast<long long>(records.size() - listed)) + " more";
    return text;
}

// True for the product columns that hold period figures: kPeriodFigureCount columns starting at
// FirstPeriodFigure.
bool FigureColumn(int column) {
    return column >= Sage::ProductColumn::FirstPeriodFigure &&
           column <
               Sage::ProductColumn::FirstPeriodFigure + static_cast<int>(Sage::kPeriodFigureCount);
}

} // namespace

// The column is not checked against the field table, so it must be a valid Sage::ProductColumn.
std::string ProductFieldName(int column) {
    return Sage::ProductFields()[column].Name;
}
std::string TranFieldName(int column) {
    return Sage::TransactionFields()[column].Name;
}

struct CompanyReview::Walker {
    // A problem of the product under review and the records it involves.
    void Say(std::string line, std::vector<long long> records = {}) {
        // Problems and ProblemRecords are pushed together so entry k of one belongs to entry k of
        // the other. Out must already be set by Review.
        Out->Problems.push_back(std::move(line));
        Out->ProblemRecords.push_back(std::move(records));
    }

    // Builds everything every product's review shares, so each Review call only walks its own
    // slice.
    explicit Walker(const CompanyRecords& records) : Records(records) {
        Year = Sage::FinancialYearFromTexts(records.FinancialYearText, records.StartMonthText);
        // Without a year, ReviewFigures returns at once for every product, so this one line stands
        // for all of them.
        if (!Year)
            CompanyProblems.push_back("the financial year (FINANCIAL_YEAR \"" +
                                      records.FinancialYearText + "\", START_MONTH \"" +
                                      records.StartMonthText +
                                      "\") cannot be read, so no period figure was checked");
        const auto& transactions = records.Transactions;
        // Dense holds when the records are numbered 1 to n without a gap. Records 1, 2, 4 fail at
        // the third, since 4 is not 3.
        Dense = true;
        for (std::size_t i = 0; i < transactions.size() && Dense; ++i)
            Dense = transactions[i].Record == static_cast<long long>(i) + 1;

        // The keys view the Code strings inside Products. When two products share a code, emplace
        // keeps the first, and every transaction of that code files under it.
        std::unordered_map<std::string_view, std::size_t> byCode;
        byCode.reserve(records.Products.size());
        for (std::size_t p = 0; p < records.Products.size(); ++p)
            byCode.emplace(records.Products[p].Code, p);
        Owner.assign(transactions.size(), kNone);
        // One longer than Products: each product's count goes to p + 1, so the running sums below
        // turn those counts into start offsets.
        OwnStart.assign(records.Products.size() + 1, 0);
        for (std::size_t i = 0; i < transactions.size(); ++i) {
            const auto owner = byCode.find(transactions[i].Code);
            if (owner == byCode.end()) {
                // A stranger keeps Owner kNone, so it is in no product's slice and never counts as
                // a stray.
                ReportStranger(i);
                continue;
            }
            Owner[i] = owner->second;
            ++OwnStart[owner->second + 1];
        }
        // Runs after Owner is complete, since it files each shared-number note under the product
        // that owns the transaction.
        FindSharedRecordNumbers();
        // Running sums. For products A and B with transactions coded A, B, A, the counts [0, 2, 1]
        // become [0, 2, 3].
        for (std::size_t p = 0; p < records.Products.size(); ++p)
            OwnStart[p + 1] += OwnStart[p];
        Own.resize(OwnStart.back());
        // One write cursor per product. The transactions are placed in their stored order, so each
        // slice keeps record-number order; the example gives Own = [0, 2, 1].
        std::vector<std::size_t> next(OwnStart.begin(), OwnStart.end() - 1);
        for (std::size_t i = 0; i < transactions.size(); ++i)
            if (Owner[i] != kNone)
                Own[next[Owner[i]]++] = i;

        // An odd value of a product files under that product, and one of a transaction under its
        // owner. An odd value of a stranger has no product to be said with, so it becomes a
        // company problem.
        for (std::size_t k = 0; k < records.OddValues.size(); ++k) {
            const OddValue& odd = records.OddValues[k];
            const std::size_t product = odd.InProduct ? odd.Index : Owner[odd.Index];
            if (product == kNone)
                CompanyProblems.push_back(TranFieldName(odd.Column) + " of record " +
                                          N(transactions[odd.Index].Record) + " " + odd.Why);
            else
                OddByProduct[product].push_back(k);
        }
        // A mark counts only when it equals the current WalkMark or ProductMark. Both counters are
        // raised before use, so the zeros here never match.
        Seen.assign(transactions.size(), 0);
        InChain.assign(transactions.size(), 0);
    }

    // A transaction of no product. When its STOCK_CODE differs from a
    // product's only in letter case, it is most likely that product's, but
    // only a person can say so: the product is held as it stands.
    void ReportStranger(std::size_t i) {
        // Also notes the problem against the product whose code matches when letter case is
        // ignored. That note puts the product into HeldBy, so Hold keeps its chain from being
        // rebuilt around the unclaimed record.
        const TranRecord& tran = Records.Transactions[i];
        std::string line = "record " + N(tran.Record) + " names product \"" + tran.Code +
                           "\", which is not in the company";
        if (FoldedCodes.empty())
            for (std::size_t p = 0; p < Records.Products.size(); ++p)
                FoldedCodes.emplace(MKesLib::UpperAscii(Records.Products[p].Code), p);
        // Example: a STOCK_CODE "abc" folds to "ABC" and finds product "ABC". When two product
        // codes fold alike, the first one kept by emplace is named.
        const auto similar = FoldedCodes.find(MKesLib::UpperAscii(tran.Code));
        if (similar != FoldedCodes.end()) {
            const std::string& code = Records.Products[similar->second].Code;
            line += " (product \"" + code + "\" differs from it only in letter case)";
            HeldBy[similar->second].push_back("record " + N(tran.Record) + " has STOCK_CODE \"" +
                                              tran.Code + "\", which differs from \"" + code +
                                              "\" only in letter case");
        }
        CompanyProblems.push_back(line);
    }

    // Records are read in record-number order, so a number held twice is
    // held by neighbours. No change can name one of them alone.
    void FindSharedRecordNumbers() {
        const auto& transactions = Records.Transactions;
        for (std::size_t i = 1; i < transactions.size(); ++i) {
            // Example: records 3, 3, 3 at positions 0 to 2. The run starts at i = 1, last grows to
            // 2, and the count is last - i + 2 = 3.
            if (transactions[i].Record != transactions[i - 1].Record)
                continue;
            std::size_t last = i;
            while (last + 1 < transactions.size() &&
                   transactions[last + 1].Record == transactions[i].Record)
                ++last;
            const std::string held = "record number " + N(transactions[i].Record) + " is held by " +
                                     N(static_cast<long long>(last - i) + 2) +
                                     " transactions; each needs a number of its own";
            CompanyProblems.push_back(held);
            // Starts at i - 1, so every holder of the number is covered. The find keeps a product
            // that owns several of them from getting the same line twice.
            for (std::size_t k = i - 1; k <= last; ++k)
                if (Owner[k] != kNone) {
                    auto& lines = HeldBy[Owner[k]];
                    if (std::find(lines.begin(), lines.end(), held) == lines.end())
                        lines.push_back(held);
                }
            // Skips the rest of the run, so a number held three times makes one line, not two.
            i = last;
        }
    }

    const TranRecord* Find(long long record) const {
        const auto& transactions = Records.Transactions;
        // With dense numbering, record r is reached by index r - 1. Numbers outside 1 to n,
        // including the 0 that ends a chain, give null.
        if (Dense) {
            if (record >= 1 && record <= static_cast<long long>(transactions.size()))
                return &transactions[static_cast<std::size_t>(record - 1)];
            return nullptr;
        }
        // Binary search, which relies on the transactions being sorted by record number. For a
        // number held twice it finds the first holder.
        const auto found = std::lower_bound(
            transactions.begin(), transactions.end(), record,
            [](const TranRecord& tran, long long wanted) { return tran.Record < wanted; });
        return found != transactions.end() && found->Record == record ? &*found : nullptr;
    }

    std::size_t IndexOf(const TranRecord* tran) const {
        // Valid only for a pointer into Transactions, such as the ones Find returns.
        return static_cast<std::size_t>(tran - Records.Transactions.data());
    }

    // "FIRST_TRAN" for the first link, else the link field of the record before.
    static std::string LinkName(long long from, const char* field, const char* start) {
        // A from of 0 means the link was read from the product itself, so the product's field is
        // named.
        return from == 0 ? std::string(start) : std::string(field) + " of record " + N(from);
    }

    // Checks the link from `from` to `link`; the record it reaches, or null
    // when the chain breaks there.
    const TranRecord* Follow(long long from, long long link, const char* field, const char* start) {
        // Checks in order: no such record, a record of another product, and a record already
        // reached in this walk. Any of these ends the walk at `from`.
        const TranRecord* tran = Find(link);
        // Made only for a problem: this runs for every link of every chain.
        const auto where = [from] {
            return from == 0 ? std::vector<long long>() : std::vector<long long>{from};
        };
        if (!tran) {
            Say(LinkName(from, field, start) + " is " + N(link) + ", which is no transaction",
                where());
            return nullptr;
        }
        // Codes are compared exactly. A record whose code differs only in letter case is another
        // product's here.
        if (tran->Code != Product->Code) {
            Say(LinkName(from, field, start) + " is " + N(link) + ", a transaction of product " +
                    tran->Code,
                where());
            // Relinking without it would drop it from the only history it has.
            if (Owner[IndexOf(tran)] == kNone)
                Reached.push_back("the chain runs into record " + N(link) + " of product \"" +
                                  tran->Code + "\", which is not in the company");
            return nullptr;
        }
        const std::size_t index = IndexOf(tran);
        if (Seen[index] == WalkMark) {
            Say(LinkName(from, field, start) + " leads back to record " + N(link) +
                    ": the chain loops",
                where());
            return nullptr;
        }
        // Seen catches a loop within this walk. InChain tells ReportStrays that the record belongs
        // to the chain, whichever walk reached it.
        Seen[index] = WalkMark;
        InChain[index] = ProductMark;
        return tran;
    }

    // True when the chain from FIRST_TRAN is whole; `oneWay` when a PREV_ITEM
    // does not name the record before.
    bool WalkForward(bool& oneWay) {
        // A fresh walk mark, so this walk's loop check ignores records marked by earlier walks.
        ++WalkMark;
        long long previous = 0;
        long long count = 0;
        for (long long link = Product->FirstTran; link != 0;) {
            const TranRecord* tran = Follow(previous, link, "NEXT_ITEM", "FIRST_TRAN");
            if (!tran)
                return false;
            Out->Chain.push_back(IndexOf(tran));
            ++count;
            // A wrong PREV_ITEM is said but does not stop the walk. It only makes the chain
            // one-way, which keeps ChainWhole false.
            if (tran->PrevItem != previous) {
                oneWay = true;
                Say("PREV_ITEM of record " + N(link) + " is " + N(tran->PrevItem) +
                        (previous == 0 ? std::string(", but it is the first record")
                                       : ", but record " + N(previous) + " comes before it"),
                    {link});
            }
            previous = link;
            link = tran->NextItem;
        }
        // LAST_TRAN and NO_OF_TRAN are checked only once the chain has been walked to its end. A
        // mismatch is said but still returns true.
        if (Product->LastTran != previous)
            Say("LAST_TRAN is " + N(Product->LastTran) +
                    (previous == 0 ? std::string(", but the chain is empty")
                                   : ", but the chain ends at record " + N(previous)),
                previous == 0 ? std::vector<long long>() : std::vector<long long>{previous});
        // Example: a chain 4, 7 holds 2 transactions, so a NO_OF_TRAN of 3 is said.
        if (Product->NoOfTran != count)
            Say("NO_OF_TRAN is " + N(Product->NoOfTran) + ", but the chain holds " + N(count) +
                (count == 1 ? " transaction" : " transactions"));
        return true;
    }

    // From the other end, to show where that part of a broken chain stops.
    void WalkBackward() {
        // A new walk mark lets records already reached forward be reached again without reading as
        // a loop. ProductMark stays, so records found only from this end also count as in the
        // chain.
        ++WalkMark;
        long long following = 0;
        for (long long link = Product->LastTran; link != 0;) {
            const TranRecord* tran = Follow(following, link, "PREV_ITEM", "LAST_TRAN");
            if (!tran)
                return;
            if (tran->NextItem != following)
                Say("NEXT_ITEM of record " + N(link) + " is " + N(tran->NextItem) +
                        (following == 0 ? std::string(", but it is the last record")
                                        : ", but record " + N(following) + " comes after it"),
                    {link});
            following = link;
            link = tran->PrevItem;
        }
        // The backward walk should end at FIRST_TRAN. When LAST_TRAN is 0, following stays 0 and
        // is compared with FIRST_TRAN as it is.
        if (following != Product->FirstTran)
            Say("walking back from LAST_TRAN ends at record " + N(following) +
                    ", not at FIRST_TRAN " + N(Product->FirstTran),
                following == 0 ? std::vector<long long>() : std::vector<long long>{following});
    }

    // True when no record of the product lies outside the chain but one
    // numbered 0, which no chain can hold.
    bool ReportStrays() {
        std::size_t strays = 0;
        // Goes through the product's slice of Own, so only records whose STOCK_CODE names this
        // product exactly are looked at.
        for (std::size_t k = OwnStart[ProductIndex]; k < OwnStart[ProductIndex + 1]; ++k) {
            const std::size_t i = Own[k];
            if (InChain[i] == ProductMark)
                continue;
            // Record 0 does not count as a stray, so it alone does not make the chain broken. It
            // is said, and left to a person.
            if (Records.Transactions[i].Record == 0) {
                // Never in any chain, since a link of 0 stands for no record.
                const std::string line = "record 0 belongs to this product but cannot be in its "
                                         "chain, since 0 stands for no record";
                Say(line, {0});
                Out->Unrepairable.push_back(line);
                continue;
            }
            // Every stray is counted, but only the first kRecordsListed get a line of their own.
            // With 25 strays, 20 lines are followed by "and 5 more records outside the chain".
            if (++strays <= kRecordsListed)
                Say("record " + N(Records.Transactions[i].Record) +
                        " belongs to this product but is not in its chain",
                    {Records.Transactions[i].Record});
        }
        if (strays > kRecordsListed)
            Say("and " + N(static_cast<long long>(strays - kRecordsListed)) +
                " more records outside the chain");
        return strays == 0;
    }

    // The product's own transactions in record-number order, as a chain; a
    // record numbered 0 cannot be linked, since 0 stands for no record.
    void Relink() {
        // Replaces whatever the walks put into Chain with the whole slice, which is already in
        // record-number order.
        Out->Chain.clear();
        for (std::size_t k = OwnStart[ProductIndex]; k < OwnStart[ProductIndex + 1]; ++k) {
            const std::size_t i = Own[k];
            if (Records.Transactions[i].Record != 0)
                Out->Chain.push_back(i);
        }
    }

    // A line about the figures and the records it involves.
    struct FigureLine {
        std::string Line;
        std::vector<long long> Records;
    };

    // The goods-out sums into Out->Expected; lines about the figures into
    // `lines`, and those the repair must leave into `left`.
    void ReviewFigures(std::vector<FigureLine>& lines, std::vector<std::string>& left) {
        // Stays false on each early return, so Repairable never offers to replace a figure whose
        // sum was not worked out.
        Out->FiguresKnown = false;
        if (!Year)
            return;
        // A held product's transactions may belong elsewhere, so no sums are made from them.
        if (Out->Held) {
            const std::string line =
                "the period figures cannot be worked out until that is corrected";
            lines.push_back({line, {}});
            left.push_back(line);
            return;
        }
        std::vector<long long> blockers;
        for (std::size_t k = OwnStart[ProductIndex]; k < OwnStart[ProductIndex + 1]; ++k) {
            const TranRecord& tran = Records.Transactions[Own[k]];
            namespace Column = Sage::TranColumn;
            // An odd TYPE blocks the sums whatever the type says, since it is not known whether
            // the record is goods out. A goods-out record blocks them when its date, quantity or a
            // price is odd.
            if (tran.Odd(Column::Type) ||
                (tran.Type == MKesLib::kTypeGoodsOut &&
                 (tran.Odd(Column::Date) || tran.Odd(Column::Quantity) ||
                  tran.Odd(Column::CostPrice) || tran.Odd(Column::SalesPrice))))
                blockers.push_back(tran.Record);
        }
        if (!blockers.empty()) {
            const std::string line = "the period figures cannot be worked out until " +
                                     RecordList(blockers) +
                                     (blockers.size() == 1 ? " is" : " are") + " corrected";
            lines.push_back({line, blockers});
            left.push_back(line);
            return;
        }
        auto& expected = Out->Expected;
        expected.fill(0);
        for (std::size_t k = OwnStart[ProductIndex]; k < OwnStart[ProductIndex + 1]; ++k) {
            const TranRecord& tran = Records.Transactions[Own[k]];
            if (tran.Type != MKesLib::kTypeGoodsOut)
                continue;
            const std::size_t period =
                MKesLib::PeriodIndex(tran.Date, Year->Year, Year->StartMonth);
            // Example: goods out of 2 at cost 3.5 and sales price 5 in period 1 adds 2 to entry 1,
            // 7 to entry kPeriods + 1, and 10 to entry 2 * kPeriods + 1.
            expected[period] += tran.Quantity;
            expected[kPeriods + period] += tran.Quantity * tran.CostPrice;
            expected[2 * kPeriods + period] += tran.Quantity * tran.SalesPrice;
        }
        Out->FiguresKnown = true;
        // The goods-out transactions of a period, looked for again only when
        // its figures disagree.
        const auto behind = [this](std::size_t period) {
            std::vector<long long> records;
            for (std::size_t k = OwnStart[ProductIndex]; k < OwnStart[ProductIndex + 1]; ++k) {
                const TranRecord& tran = Records.Transactions[Own[k]];
                if (tran.Type == MKesLib::kTypeGoodsOut &&
                    MKesLib::PeriodIndex(tran.Date, Year->Year, Year->StartMonth) == period)
                    records.push_back(tran.Record);
            }
            return records;
        };
        const auto& suffixes = MKesLib::PeriodSuffixes();
        for (std::size_t group = 0; group < 3; ++group)
            for (std::size_t period = 0; period < kPeriods; ++period) {
                const std::size_t i = group * kPeriods + period;
                const std::string name =
                    std::string(Sage::kPeriodFigurePrefixes[group]) + suffixes[period];
                // An overflowing sum is said even when the stored figure is odd, and is left to a
                // person, since there is no value to put in its place.
                if (!std::isfinite(expected[i])) {
                    const std::string line =
                        name +
                        ": the goods-out transactions dated in it add up to no finite number";
                    lines.push_back({line, behind(period)});
                    left.push_back(line);
                    continue;
                }
                if (Product->Odd(Sage::ProductColumn::FirstPeriodFigure + static_cast<int>(i)))
                    continue; // said with the odd values
                // Whether the two numbers are close enough is decided by FiguresAgree.
                if (!FiguresAgree(Product->Figures[i], expected[i]))
                    lines.push_back({name + " is " + N(Product->Figures[i]) +
                                         ", but the goods-out transactions dated in it make " +
                                         N(expected[i]),
                                     behind(period)});
            }
    }

    // Must run after ReviewFigures, since a figure column is repairable only when its sum was made
    // and is finite.
    bool Repairable(const OddValue& odd) const {
        if (Out->Held)
            return false;
        // Of a transaction's fields only PREV_ITEM and NEXT_ITEM are repairable, since rebuilding
        // the chain rewrites them.
        if (!odd.InProduct)
            return odd.Column == Sage::TranColumn::PrevItem ||
                   odd.Column == Sage::TranColumn::NextItem;
        // The product's chain fields follow from the chain, so they can always be rewritten.
        if (odd.Column == Sage::ProductColumn::FirstTran ||
            odd.Column == Sage::ProductColumn::LastTran ||
            odd.Column == Sage::ProductColumn::NoOfTran)
            return true;
        if (!FigureColumn(odd.Column))
            return false;
        const auto i =
            static_cast<std::size_t>(odd.Column - Sage::ProductColumn::FirstPeriodFigure);
        return Out->FiguresKnown && std::isfinite(Out->Expected[i]);
    }

    void ReportOddValues() {
        // Odd values keep the order in which the constructor filed them, so a product's values
        // come before its transactions'.
        const auto found = OddByProduct.find(ProductIndex);
        if (found == OddByProduct.end())
            return;
        for (const std::size_t k : found->second) {
            const OddValue& odd = Records.OddValues[k];
            std::string line;
            std::vector<long long> where;
            if (odd.InProduct) {
                line = ProductFieldName(odd.Column) + " " + odd.Why;
            } else {
                const TranRecord& tran = Records.Transactions[odd.Index];
                where.push_back(tran.Record);
                // A goods-out record with a date that is no date is worded by what it costs: it is
                // left out of every period.
                if (odd.Column == Sage::TranColumn::Date && !tran.Odd(Sage::TranColumn::Type) &&
                    tran.Type == MKesLib::kTypeGoodsOut)
                    line = "record " + N(tran.Record) + " is goods out, but its date " +
                           Shown(odd.Stored, odd.StoredAsText) +
                           " is no date, so it belongs to no period";
                else
                    line =
                        TranFieldName(odd.Column) + " of record " + N(tran.Record) + " " + odd.Why;
            }
            Say(line, std::move(where));
            if (!Repairable(odd))
                Out->Unrepairable.push_back(line);
        }
    }

    // What keeps the product's history from being placed, said once each.
    void Hold() {
        // Gathers what the walks ran into for this product and the notes filed in the constructor:
        // shared record numbers and codes that differ only in letter case.
        std::vector<std::string> reasons = Reached;
        if (const auto held = HeldBy.find(ProductIndex); held != HeldBy.end())
            reasons.insert(reasons.end(), held->second.begin(), held->second.end());
        if (reasons.empty())
            return;
        // Held stops Relink, the sums in ReviewFigures, and every repair that Repairable would
        // allow.
        Out->Held = true;
        for (std::string& reason : reasons) {
            reason += "; the chain is left as it stands until that is corrected";
            Say(reason);
            Out->Unrepairable.push_back(reason);
        }
    }

    // Resets every field of the output, so one ProductReview can be reused from product to
    // product.
    void Review(std::size_t index, ProductReview& review) {
        review.Problems.clear();
        review.ProblemRecords.clear();
        review.Unrepairable.clear();
        review.Chain.clear();
        review.ChainWhole = false;
        review.FiguresKnown = false;
        review.Held = false;
        Reached.clear();
        Out = &review;
        Product = &Records.Products[index];
        ProductIndex = index;
        // A new product mark, so InChain marks left by earlier products read as not in this chain.
        ++ProductMark;

        bool oneWay = false;
        const bool forwardWhole = WalkForward(oneWay);
        if (!forwardWhole)
            WalkBackward();
        const bool noStrays = ReportStrays();
        review.ChainWhole = forwardWhole && !oneWay && noStrays;
        // Runs before Relink and ReviewFigures, since Held decides whether either may go on.
        Hold();
        if (!review.ChainWhole && !review.Held)
            Relink();
        // The figures decide which odd values the repair can replace, but are
        // said after them.
        std::vector<FigureLine> figureLines;
        std::vector<std::string> figuresLeft;
        ReviewFigures(figureLines, figuresLeft);
        ReportOddValues();
        for (FigureLine& figure : figureLines)
            Say(std::move(figure.Line), std::move(figure.Records));
        // These lines are added last, so the figures' unrepairable lines follow those of the odd
        // values.
        review.Unrepairable.insert(review.Unrepairable.end(), figuresLeft.begin(),
                                   figuresLeft.end());
        // Nothing of a held product is changed, so all of it is left.
        if (review.Held)
            review.Unrepairable = review.Problems;
    }

    const CompanyRecords& Records;
    // Empty when the financial year texts cannot be read.
    std::optional<Sage::FinancialYear> Year;
    // Filled only in the constructor, so it is complete before the first Review.
    std::vector<std::string> CompanyProblems;
    // The product of each transaction (kNone: none), and the transactions of
    // product p: Own[OwnStart[p] .. OwnStart[p + 1]), in record-number order.
    std::vector<std::size_t> Owner;
    std::vector<std::size_t> OwnStart;
    std::vector<std::size_t> Own;
    // Odd values by the product they belong to (OddValues indexes).
    std::unordered_map<std::size_t, std::vector<std::size_t>> OddByProduct;
    // Why a product's history cannot be placed, by product; and the product
    // codes in capitals, made only when a transaction names no product.
    std::unordered_map<std::size_t, std::vector<std::string>> HeldBy;
    std::unordered_map<std::string, std::size_t> FoldedCodes;
    // Transactions of no product that the current walk ran into.
    std::vector<std::string> Reached;
    // Record numbers run 1, 2, 3 ... in most companies: record r is then at r - 1.
    bool Dense = false;
    // Marks per transaction of the walk and the product in progress, so no
    // set is built for each product.
    std::vector<std::uint32_t> Seen;
    // Seen is compared with WalkMark, and InChain with ProductMark.
    std::vector<std::uint32_t> InChain;
    // Raised before each walk, so each walk of the product has a mark of its own.
    std::uint32_t WalkMark = 0;
    std::uint32_t ProductMark = 0;

    // Set by each Review call. It points at the caller's review only for the length of that call.
    ProductReview* Out = nullptr;
    const ProductRecord* Product = nullptr;
    std::size_t ProductIndex = 0;
};

// Builds all the shared indexes once. The records passed in are kept by reference, not copied.
CompanyReview::CompanyReview(const CompanyRecords& records)
    : m_walker(std::make_unique<Walker>(records)) {}

CompanyReview::~CompanyReview() = default;

const CompanyRecords& CompanyReview::Records() const {
    return m_walker->Records;
}

const std::vector<std::string>& CompanyReview::CompanyProblems() const {
    return m_walker->CompanyProblems;
}

// Products may be reviewed in any order and more than once. The index must be below
// Products.size(), since it is not checked.
void CompanyReview::Review(std::size_t index, ProductReview& review) {
    m_walker->Review(index, review);
}

} // namespace Integrity
