#include "integrity/stock_check.h"

#include "sage/financial_year.h"
#include "shared/dates.h"
#include "shared/text_rules.h"
#include "shared/tran_types.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace Integrity {
namespace {

// A product with thousands of strays says enough after the first few.
constexpr std::size_t kStraysListed = 20;

constexpr const char* kPrefixes[] = {"QTY_SOLD_", "COST_", "SALES_"};

std::string N(long long value) {
    return std::to_string(value);
}
std::string N(double value) {
    return MKesLib::NumberToText(value);
}

class ProductCheck {
public:
    ProductCheck(const CompanyRecords& records,
                 const std::unordered_map<long long, std::size_t>& byRecord,
                 const std::optional<Sage::FinancialYear>& year)
        : m_records(records), m_byRecord(byRecord), m_year(year) {}

    // `own` holds the indexes of the transactions that name the product.
    std::vector<std::string> Run(const ProductRecord& product,
                                 const std::vector<std::size_t>& own) {
        m_problems.clear();
        m_product = &product;
        m_own = &own;
        m_inChain.clear();
        if (!WalkForward())
            WalkBackward();
        ReportStrays();
        if (m_year)
            CheckFigures();
        return m_problems;
    }

private:
    const TranRecord* Find(long long record) const {
        const auto found = m_byRecord.find(record);
        return found == m_byRecord.end() ? nullptr : &m_records.Transactions[found->second];
    }

    // "FIRST_TRAN" for the first link, else the link field of the record before.
    static std::string LinkName(long long from, const char* field, const char* start) {
        return from == 0 ? std::string(start) : std::string(field) + " of record " + N(from);
    }

    // Checks the link from `from` to `link`; the record it reaches, or null
    // when the chain breaks there.
    const TranRecord* Follow(long long from, long long link, const char* field, const char* start,
                             std::unordered_set<long long>& seen) {
        const TranRecord* tran = Find(link);
        const std::string name = LinkName(from, field, start);
        if (!tran) {
            m_problems.push_back(name + " is " + N(link) + ", which is no transaction");
            return nullptr;
        }
        if (tran->Code != m_product->Code) {
            m_problems.push_back(name + " is " + N(link) + ", a transaction of product " +
                                 tran->Code);
            return nullptr;
        }
        if (!seen.insert(link).second) {
            m_problems.push_back(name + " leads back to record " + N(link) + ": the chain loops");
            return nullptr;
        }
        m_inChain.insert(link);
        return tran;
    }

    // True when the chain from FIRST_TRAN is whole.
    bool WalkForward() {
        std::unordered_set<long long> seen;
        long long previous = 0;
        long long count = 0;
        for (long long link = m_product->FirstTran; link != 0;) {
            const TranRecord* tran = Follow(previous, link, "NEXT_ITEM", "FIRST_TRAN", seen);
            if (!tran)
                return false;
            ++count;
            if (tran->PrevItem != previous)
                m_problems.push_back("PREV_ITEM of record " + N(link) + " is " + N(tran->PrevItem) +
                                     (previous == 0
                                          ? std::string(", but it is the first record")
                                          : ", but record " + N(previous) + " comes before it"));
            previous = link;
            link = tran->NextItem;
        }
        if (m_product->LastTran != previous)
            m_problems.push_back("LAST_TRAN is " + N(m_product->LastTran) +
                                 (previous == 0 ? std::string(", but the chain is empty")
                                                : ", but the chain ends at record " + N(previous)));
        if (m_product->NoOfTran != count)
            m_problems.push_back("NO_OF_TRAN is " + N(m_product->NoOfTran) +
                                 ", but the chain holds " + N(count) +
                                 (count == 1 ? " transaction" : " transactions"));
        return true;
    }

    // From the other end, to show where that part of a broken chain stops.
    void WalkBackward() {
        std::unordered_set<long long> seen;
        long long following = 0;
        for (long long link = m_product->LastTran; link != 0;) {
            const TranRecord* tran = Follow(following, link, "PREV_ITEM", "LAST_TRAN", seen);
            if (!tran)
                return;
            if (tran->NextItem != following)
                m_problems.push_back("NEXT_ITEM of record " + N(link) + " is " + N(tran->NextItem) +
                                     (following == 0
                                          ? std::string(", but it is the last record")
                                          : ", but record " + N(following) + " comes after it"));
            following = link;
            link = tran->PrevItem;
        }
        if (following != m_product->FirstTran)
            m_problems.push_back("walking back from LAST_TRAN ends at record " + N(following) +
                                 ", not at FIRST_TRAN " + N(m_product->FirstTran));
    }

    void ReportStrays() {
        std::vector<long long> strays;
        for (const std::size_t i : *m_own)
            if (m_inChain.count(m_records.Transactions[i].Record) == 0)
                strays.push_back(m_records.Transactions[i].Record);
        for (std::size_t i = 0; i < strays.size() && i < kStraysListed; ++i)
            m_problems.push_back("record " + N(strays[i]) +
                                 " belongs to this product but is not in its chain");
        if (strays.size() > kStraysListed)
            m_problems.push_back("and " + N(static_cast<long long>(strays.size() - kStraysListed)) +
                                 " more records outside the chain");
    }

    void CheckFigures() {
        const auto& suffixes = MKesLib::PeriodSuffixes();
        constexpr std::size_t periods = 14;
        std::array<double, 42> expected{};
        for (const std::size_t i : *m_own) {
            const TranRecord& tran = m_records.Transactions[i];
            if (tran.Type != MKesLib::kTypeGoodsOut)
                continue;
            const auto date = MKesLib::TextToDate(tran.DateText);
            if (!date) {
                m_problems.push_back("record " + N(tran.Record) + " is goods out, but its date \"" +
                                     tran.DateText + "\" is no date, so it belongs to no period");
                continue;
            }
            const std::string suffix =
                MKesLib::PeriodSuffix(*date, m_year->Year, m_year->StartMonth);
            const auto period = static_cast<std::size_t>(
                std::find(suffixes.begin(), suffixes.end(), suffix) - suffixes.begin());
            expected[period] += tran.Quantity;
            expected[periods + period] += tran.Quantity * tran.CostPrice;
            expected[2 * periods + period] += tran.Quantity * tran.SalesPrice;
        }
        for (std::size_t group = 0; group < 3; ++group)
            for (std::size_t period = 0; period < periods; ++period) {
                const std::size_t i = group * periods + period;
                if (!FiguresAgree(m_product->Figures[i], expected[i]))
                    m_problems.push_back(std::string(kPrefixes[group]) + suffixes[period] + " is " +
                                         N(m_product->Figures[i]) +
                                         ", but the goods-out transactions dated in it make " +
                                         N(expected[i]));
            }
    }

    const CompanyRecords& m_records;
    const std::unordered_map<long long, std::size_t>& m_byRecord;
    const std::optional<Sage::FinancialYear>& m_year;
    const ProductRecord* m_product = nullptr;
    const std::vector<std::size_t>* m_own = nullptr;
    std::unordered_set<long long> m_inChain;
    std::vector<std::string> m_problems;
};

} // namespace

bool FiguresAgree(double stored, double expected) {
    if (!std::isfinite(stored) || !std::isfinite(expected))
        return false;
    const double size = std::max(std::fabs(stored), std::fabs(expected));
    return std::fabs(stored - expected) <= std::max(1e-6, 1e-12 * size);
}

CheckReport CheckCompany(const CompanyRecords& records) {
    CheckReport report;
    report.ProductsChecked = static_cast<int>(records.Products.size());
    report.TransactionsChecked = static_cast<int>(records.Transactions.size());

    const auto year = Sage::FinancialYearFromTexts(records.FinancialYearText, records.StartMonthText);
    if (!year)
        report.CompanyProblems.push_back("the financial year (FINANCIAL_YEAR \"" +
                                         records.FinancialYearText + "\", START_MONTH \"" +
                                         records.StartMonthText +
                                         "\") cannot be read, so no period figure was checked");

    std::unordered_map<long long, std::size_t> byRecord;
    byRecord.reserve(records.Transactions.size());
    for (std::size_t i = 0; i < records.Transactions.size(); ++i)
        byRecord.emplace(records.Transactions[i].Record, i);
    std::unordered_map<std::string, std::vector<std::size_t>> byCode;
    for (const ProductRecord& product : records.Products)
        byCode[product.Code];
    for (std::size_t i = 0; i < records.Transactions.size(); ++i) {
        const TranRecord& tran = records.Transactions[i];
        const auto owner = byCode.find(tran.Code);
        if (owner == byCode.end())
            report.CompanyProblems.push_back("record " + N(tran.Record) + " names product \"" +
                                             tran.Code + "\", which is not in the company");
        else
            owner->second.push_back(i);
    }

    ProductCheck check(records, byRecord, year);
    for (const ProductRecord& product : records.Products) {
        auto problems = check.Run(product, byCode[product.Code]);
        if (!problems.empty())
            report.Products.push_back({product.Code, std::move(problems)});
    }
    return report;
}

} // namespace Integrity
