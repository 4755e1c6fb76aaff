#pragma once

#include "shared/dates.h"
#include "transactions/tran_rows.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Transactions {

// The window-free rules of a filtered chain: which rows a filter keeps by
// date and type, the opening balance above them, the stock at the end of a
// day and the status texts. The text condition ("reference or details
// contains") is matched by the window, which folds letter case the way its
// list shows the texts.

inline constexpr std::size_t kFilterTypes = 10; // type numbers 1 to 10

// A date as the detail panel takes it ("5/1/26", "05.01.2026"); nothing for
// a text that names no day. An empty text is no date either: the caller
// decides what an empty box means.
std::optional<MKesLib::Date> FilterDate(std::string_view typed);
// Days in order: earlier dates give smaller keys.
int DateKey(const MKesLib::Date& date);

struct FilterRule {
    std::optional<MKesLib::Date> From; // inclusive
    std::optional<MKesLib::Date> To;   // inclusive
    // Entry k - 1 for type number k. A row of a type outside the table is
    // kept only while every type is ticked: nothing then asks for a type.
    std::array<bool, kFilterTypes> Types;
    std::string Contains; // empty: no condition on the texts
    std::optional<MKesLib::Date> StockAt;

    FilterRule() { Types.fill(true); }
    bool AllTypes() const;
    // Any condition that hides rows; without one no filter is on (a rule
    // may still ask for the stock at a date).
    bool Restricts() const;
    // The date and type conditions. A row whose date cannot be read is never
    // in a date range.
    bool Keeps(const std::optional<MKesLib::Date>& date,
               const std::optional<long long>& type) const;
    friend bool operator==(const FilterRule&, const FilterRule&) = default;
};

// The stock at the end of a day: every row dated on or before it counts,
// wherever it stands in the chain. Unknown when one of those rows has no
// readable type or quantity, or when a row's date cannot be read (it may lie
// on either side of the day).
std::optional<double> StockAtEndOf(const MKesLib::Date& day,
                                   const std::vector<std::optional<MKesLib::Date>>& dates,
                                   const std::vector<BalanceStep>& steps);

// The balance above the rows a filter keeps: the whole chain's balance before
// the first row kept (`balances` after each row, in chain order). With no
// row kept, the stock before the range: at the end of the day before From,
// or nothing (0) without From.
std::optional<double> OpeningBalance(const std::vector<std::size_t>& kept,
                                     const std::vector<std::optional<double>>& balances,
                                     const FilterRule& rule,
                                     const std::vector<std::optional<MKesLib::Date>>& dates,
                                     const std::vector<BalanceStep>& steps);

// "Filter on: 12 of 57 rows shown".
std::string FilterStatusText(std::size_t shown, std::size_t total);
// "Stock at 31/12/2026: 45.00"; "?" when the stock cannot be known.
std::string StockAtText(const MKesLib::Date& day, const std::optional<double>& stock, int places,
                        char decimalSeparator);
// What the filter asks for, in one line for the stock card: "from 01/03/2026
// to 31/03/2026; types GI, GO; reference or details contains "ACME"". Empty
// when it asks for nothing.
std::string FilterDescription(const FilterRule& rule);

} // namespace Transactions
