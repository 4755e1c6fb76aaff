/*
 * Holds the window-free filter arithmetic: dates become sortable keys, a FilterRule decides by
 * date range and ticked types which chain rows stay, and the stock before or at a day is rebuilt
 * by replaying the chain's balance steps through RunningBalance, counting only rows dated within
 * the limit. The window calls Keeps for each row, then OpeningBalance with the rows kept, and
 * StockAtEndOf when a stock date is asked for.
 */
#include "transactions/chain_filter.h"

#include "editing/typed_date.h"
#include "shared/tran_types.h"

namespace Transactions {
namespace {

// The stock from the rows dated before `limit` (a date key), or on it too
// when `inclusive`; unknown as soon as one of them cannot be counted.
std::optional<double> StockOfRowsDated(int limit, bool inclusive,
                                       const std::vector<std::optional<MKesLib::Date>>& dates,
                                       const std::vector<BalanceStep>& steps) {
    RunningBalance running;
    std::optional<double> stock = 0.0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::optional<MKesLib::Date>& date = i < dates.size() ? dates[i] : std::nullopt;
        // Any unreadable date, or a step with no date entry at all, makes the whole stock unknown,
        // since that row's side of the limit cannot be told.
        if (!date)
            return std::nullopt;
        const int key = DateKey(*date);
        // A row past the limit is skipped, not a stop: an earlier-dated row may stand later in the
        // chain.
        if (key < limit || (inclusive && key == limit))
            stock = running.Add(steps[i]);
        // An unknown result from Add ends the count at once; a skipped row leaves the last stock
        // as it was.
        if (!stock)
            return std::nullopt;
    }
    return stock;
}

} // namespace

std::optional<MKesLib::Date> FilterDate(std::string_view typed) {
    const std::optional<std::string> company = Editing::CompanyDateText(typed);
    if (!company)
        return std::nullopt;
    return MKesLib::ParseStoreDate(*company);
}

int DateKey(const MKesLib::Date& date) {
    // Example: 5 January 2026 gives 20260105, below 20260201 for 1 February; with months and days
    // below 100, key order is calendar order.
    return date.Year * 10000 + date.Month * 100 + date.Day;
}

bool FilterRule::AllTypes() const {
    for (const bool ticked : Types)
        if (!ticked)
            return false;
    return true;
}

bool FilterRule::Restricts() const {
    return From || To || !AllTypes() || !Contains.empty();
}

bool FilterRule::Keeps(const std::optional<MKesLib::Date>& date,
                       const std::optional<long long>& type) const {
    if (From || To) {
        if (!date)
            return false;
        const int key = DateKey(*date);
        if ((From && key < DateKey(*From)) || (To && key > DateKey(*To)))
            return false;
    }
    if (AllTypes())
        return true;
    // Type numbers count from 1; a missing type or one outside 1 to 10 is dropped once any box is
    // unticked.
    if (!type || *type < 1 || *type > static_cast<long long>(kFilterTypes))
        return false;
    return Types[static_cast<std::size_t>(*type - 1)];
}

std::optional<double> StockAtEndOf(const MKesLib::Date& day,
                                   const std::vector<std::optional<MKesLib::Date>>& dates,
                                   const std::vector<BalanceStep>& steps) {
    return StockOfRowsDated(DateKey(day), true, dates, steps);
}

std::optional<double> OpeningBalance(const std::vector<std::size_t>& kept,
                                     const std::vector<std::optional<double>>& balances,
                                     const FilterRule& rule,
                                     const std::vector<std::optional<MKesLib::Date>>& dates,
                                     const std::vector<BalanceStep>& steps) {
    if (!kept.empty()) {
        const std::size_t first = kept.front();
        // The first row kept is the chain's first row, so nothing stands before it.
        if (first == 0)
            return 0.0;
        // Example: rows 3 and 7 kept give the balance after row 2; an index beyond balances gives
        // unknown.
        return first - 1 < balances.size() ? balances[first - 1] : std::nullopt;
    }
    if (!rule.From)
        return 0.0;
    // Rows dated on From itself are left out: this is the stock at the end of the day before it.
    return StockOfRowsDated(DateKey(*rule.From), false, dates, steps);
}

std::string FilterStatusText(std::size_t shown, std::size_t total) {
    return "Filter on: " + std::to_string(shown) + " of " + std::to_string(total) +
           (total == 1 ? " row shown" : " rows shown");
}

std::string StockAtText(const MKesLib::Date& day, const std::optional<double>& stock, int places,
                        char decimalSeparator) {
    return "Stock at " + MKesLib::FormatStoreDate(day) + ": " +
           BalanceText(stock, places, decimalSeparator);
}

std::string FilterDescription(const FilterRule& rule) {
    std::string text;
    auto add = [&text](const std::string& part) {
        if (!text.empty())
            text += "; ";
        text += part;
    };
    if (rule.From && rule.To)
        add("from " + MKesLib::FormatStoreDate(*rule.From) + " to " +
            MKesLib::FormatStoreDate(*rule.To));
    else if (rule.From)
        add("from " + MKesLib::FormatStoreDate(*rule.From));
    else if (rule.To)
        add("to " + MKesLib::FormatStoreDate(*rule.To));
    if (!rule.AllTypes()) {
        std::string types;
        for (std::size_t k = 0; k < kFilterTypes; ++k) {
            if (!rule.Types[k])
                continue;
            if (!types.empty())
                types += ", ";
            types += MKesLib::TranTypeText(static_cast<long long>(k) + 1);
        }
        // All types unticked gives "no type" rather than an empty "types ".
        add(types.empty() ? "no type" : "types " + types);
    }
    if (!rule.Contains.empty())
        add("reference or details contains \"" + rule.Contains + "\"");
    return text;
}

} // namespace Transactions
