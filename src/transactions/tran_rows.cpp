/*
 * Turns the raw texts of a stock transaction chain into what the list shows and checks: TYPE and
 * count fields read as whole numbers, number fields padded or rounded to a set number of decimals,
 * running stock balances, and the status lines of a load. RunningBalance holds the one piece of
 * state, the balance so far, which becomes unknown for good once a row cannot be summed;
 * RunningBalances replays a whole chain through it. BalanceText and BelowZero share one tolerance,
 * so a sum drifting near zero neither prints as "-0.00" nor counts as short. ColumnWidths keeps
 * the widest measured text per column.
 */
#include "transactions/tran_rows.h"

#include "shared/text_rules.h"
#include "shared/tran_types.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace Transactions {

// Keeps only the maximum, so texts can be measured in any order with the same result; the floor
// that Reset sets stays unless a wider text is measured.
void ColumnWidths::Measure(int column, int twips) {
    int& widest = m_widest[static_cast<std::size_t>(column)];
    if (twips > widest)
        widest = twips;
}

std::optional<long long> WholeNumber(std::string_view text) {
    // An empty or all-space text has no number; otherwise both ends are trimmed, so "  -4.00 "
    // becomes "-4.00".
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    bool negative = false;
    // The trimmed text is not empty here, so front() is valid; a lone sign leaves no digits and
    // fails the digit test below.
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const auto point = text.find('.');
    const std::string_view digits = text.substr(0, point);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // Only zeros may follow the point: "4.00" and even "4." pass, "4.5" does not.
    if (point != std::string_view::npos &&
        text.substr(point + 1).find_first_not_of('0') != std::string_view::npos)
        return std::nullopt;
    unsigned long long magnitude = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    (void)end;
    // A magnitude past LLONG_MAX is clamped by its sign rather than refused, so
    // "99999999999999999999" reads as LLONG_MAX and "-99999999999999999999" as LLONG_MIN.
    if (error == std::errc::result_out_of_range ||
        magnitude > static_cast<unsigned long long>(LLONG_MAX))
        return negative ? LLONG_MIN : LLONG_MAX;
    const auto value = static_cast<long long>(magnitude);
    return negative ? -value : value;
}

std::optional<std::string> TypeColumnText(std::string_view typeField) {
    const auto number = WholeNumber(typeField);
    if (!number)
        return std::nullopt;
    return MKesLib::TranTypeText(*number);
}

namespace {

// The digits of a plain decimal: an optional "-", "0" or digits without a
// leading zero, and an optional "." with at least one digit after it.
struct PlainDecimal {
    bool Negative = false;
    std::string_view Whole;
    std::string_view Fraction;
    std::size_t Significant = 0; // from the first digit that is not 0 to the end
};

// Accepts only the strict form: "12.50" and "-0.05" pass, while "+5", "007", "5." and " 5" do not
// and take NumberColumnText's slower path. Significant counts digits from the first non-zero one
// across both parts, trailing zeros included: "0.050" gives 2, "120" gives 3.
std::optional<PlainDecimal> ReadPlainDecimal(std::string_view text) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    PlainDecimal decimal;
    if (!text.empty() && text.front() == '-') {
        decimal.Negative = true;
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    decimal.Whole = text.substr(0, point);
    if (point != std::string_view::npos) {
        decimal.Fraction = text.substr(point + 1);
        if (decimal.Fraction.empty())
            return std::nullopt;
    }
    // A leading zero is allowed only as the whole part itself, so "0.5" passes and "05" fails.
    if (decimal.Whole.empty() || (decimal.Whole.size() > 1 && decimal.Whole.front() == '0'))
        return std::nullopt;
    bool significant = false;
    for (const std::string_view part : {decimal.Whole, decimal.Fraction})
        for (const char c : part) {
            if (!isDigit(c))
                return std::nullopt;
            significant = significant || c != '0';
            if (significant)
                ++decimal.Significant;
        }
    return decimal;
}

} // namespace

// On the fast path "12.5" at 2 places with ',' becomes "12" + "," + "5" + one padding zero =
// "12,50". "12.345" at 2 places has more decimals than shown, so it goes through FormatFixed to be
// rounded.
std::string NumberColumnText(std::string_view text, int places, char decimalSeparator) {
    // Negative places count as 0, so the size_t conversions below cannot wrap.
    places = std::max(places, 0);
    const auto decimal = ReadPlainDecimal(text);
    // Fifteen significant digits are what a double keeps of any decimal, and
    // what FormatFixed rounds from; with no more decimals than shown there is
    // nothing to round. Zero, of either sign, is FormatFixed's own pattern.
    if (!decimal || decimal->Significant == 0 || decimal->Significant > 15 ||
        decimal->Fraction.size() > static_cast<std::size_t>(places))
        return MKesLib::FormatFixed(MKesLib::TextToNumber(text), places, decimalSeparator);
    std::string shown;
    shown.reserve(decimal->Whole.size() + static_cast<std::size_t>(places) + 2);
    if (decimal->Negative)
        shown.push_back('-');
    shown += decimal->Whole;
    shown.push_back(decimalSeparator);
    shown += decimal->Fraction;
    shown.append(static_cast<std::size_t>(places) - decimal->Fraction.size(), '0');
    return shown;
}

bool IsIncomingType(std::string_view typeText) {
    return typeText == "AI" || typeText == "GI" || typeText == "MI";
}

std::string RowToolTip(int position, std::string_view recordNumber, std::string_view previous,
                       std::string_view next) {
    std::string text = "Tran: " + std::to_string(position) + " Record No: ";
    text += recordNumber;
    text += " Previous: ";
    text += previous;
    text += " Next: ";
    text += next;
    return text;
}

int TranCountFromText(std::string_view text) {
    // Under the default rounding mode "2.5" gives 2 and "3.5" gives 4; an infinite value is caught
    // by the clamps below, and NaN becomes 0.
    const double value = std::nearbyint(MKesLib::TextToNumber(text)); // default mode: half to even
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

// Once m_balance is empty it stays empty: every later step returns nothing without its type or
// quantity being looked at.
std::optional<double> RunningBalance::Add(const BalanceStep& step) {
    if (!m_balance)
        return std::nullopt;
    const auto direction = step.Type ? MKesLib::StockDirection(*step.Type) : std::optional<int>();
    // A type with no direction in the table, a missing quantity, or an infinite or NaN one makes
    // this balance and every later one unknown.
    if (!direction || !step.Quantity || !std::isfinite(*step.Quantity)) {
        m_balance.reset();
        return std::nullopt;
    }
    // A balance of 10 and a step with direction -1 and quantity 4 gives 10 + (-1 × 4) = 6.
    const double next = *m_balance + *direction * *step.Quantity;
    if (!std::isfinite(next))
        m_balance.reset();
    else
        m_balance = next;
    return m_balance;
}

// One entry per step in chain order: entry i is the balance after step i.
std::vector<std::optional<double>> RunningBalances(const std::vector<BalanceStep>& chain,
                                                   double opening) {
    RunningBalance running(opening);
    std::vector<std::optional<double>> balances;
    balances.reserve(chain.size());
    for (const BalanceStep& step : chain)
        balances.push_back(running.Add(step));
    return balances;
}

namespace {
// Sums of quantities with a few decimals drift by far less than this; a
// stock short by a millionth of a unit is no stock short.
constexpr double kBalanceTolerance = 1e-6;
} // namespace

// With this tolerance, -0.0000005 is not below zero but -0.00001 is.
bool BelowZero(double balance) {
    return balance < -kBalanceTolerance;
}

std::string BalanceText(const std::optional<double>& balance, int places, char decimalSeparator) {
    if (!balance)
        return "?";
    // The drift of a sum that comes back to nothing shows as 0, never "-0.00".
    const double shown = std::fabs(*balance) <= kBalanceTolerance ? 0.0 : *balance;
    return MKesLib::FormatFixed(shown, places, decimalSeparator);
}

std::string BelowZeroStatusSuffix(std::string_view firstDate) {
    return " - below zero from " + std::string(firstDate);
}

// A count of 1 gives " - 1 disagreement"; a count of 3 gives " - 3 disagreements".
std::string DisagreementStatusSuffix(std::size_t disagreements) {
    return " - " + std::to_string(disagreements) +
           (disagreements == 1 ? " disagreement" : " disagreements");
}

std::string LoadingStatusText(int loaded, int count) {
    return "Loading Transaction " + std::to_string(loaded) + " of " + std::to_string(count);
}

std::string LoadedStatusText(int loaded, std::string_view stockCode) {
    std::string text = "Loaded " + std::to_string(loaded) + " Transaction";
    if (loaded != 1)
        text += "s";
    text += " for ";
    text += stockCode;
    return text;
}

// With no last record the text ends "chain broken at its first record"; otherwise it ends "chain
// broken after record " and the record number.
std::string BrokenChainStatusText(int loaded, std::string_view stockCode,
                                  std::string_view lastRecordNumber) {
    std::string text = LoadedStatusText(loaded, stockCode) + " - chain broken ";
    if (lastRecordNumber.empty())
        return text + "at its first record";
    text += "after record ";
    text += lastRecordNumber;
    return text;
}

std::string FailedLoadStatusText(int loaded, std::string_view stockCode) {
    return "Loading Transactions Failed: " + std::to_string(loaded) + " Transaction" +
           (loaded == 1 ? "" : "s") + " read for " + std::string(stockCode);
}

} // namespace Transactions
