#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Transactions {

// The window-free rules behind the transaction list: how a chain's values
// become row texts, the column widths and the status texts of a load.

inline constexpr int kTranColumns = 9;
// The column counted from 0 that holds the stock after each row.
inline constexpr int kBalanceColumn = 8;
// Every column is at least this wide while texts are measured, and gets the
// padding on top at the end, so no column is narrower than 720 twips.
inline constexpr int kMinimumColumnTwips = 540;
inline constexpr int kColumnPaddingTwips = 180;

// The widest text measured per column of one load, in twips.
class ColumnWidths {
public:
    ColumnWidths() { Reset(); }
    void Reset() { m_widest.fill(kMinimumColumnTwips); }
    // Column counted from 0 (the date column).
    void Measure(int column, int twips);
    int Widest(int column) const { return m_widest[static_cast<std::size_t>(column)]; }
    int FinalWidth(int column) const { return Widest(column) + kColumnPaddingTwips; }

private:
    std::array<int, kTranColumns> m_widest{};
};

// A TYPE text read as a whole number: spaces around it, a sign and digits,
// and a fraction only when it is all zeros ("4.0"). Anything else is no
// whole number and gives nothing. A number beyond the 64-bit range is still
// whole; it is clamped, which keeps it outside the type table.
std::optional<long long> WholeNumber(std::string_view text);

// The type column's text for a TYPE field, or nothing when the field is not a
// whole number (a type outside the table shows as "??").
std::optional<std::string> TypeColumnText(std::string_view typeField);

// A number field's text as its column shows it: the number the text reads
// as (MKesLib::TextToNumber), at `places` decimals (MKesLib::FormatFixed).
// A plain decimal of at most 15 significant digits and no more decimals than
// shown, the form the store writes most numbers in, is already that number's
// own digits, so it is only padded: a long chain's cells need no trip through
// a double and back.
std::string NumberColumnText(std::string_view text, int places, char decimalSeparator);

// The types whose cost price the Last CP box's tooltip offers for comparison.
bool IsIncomingType(std::string_view typeText);

// "Tran: 3 Record No: 412 Previous: 398 Next: 437".
std::string RowToolTip(int position, std::string_view recordNumber, std::string_view previous,
                       std::string_view next);

// The transaction count text read as a number and rounded half to even into
// the 32-bit range. It only scales the progress bar, so an absurd count is
// clamped rather than refused.
int TranCountFromText(std::string_view text);

// One row of a chain as the balance sees it: its TYPE as a whole number and
// its QUANTITY, each missing when the row holds none that can be read.
struct BalanceStep {
    std::optional<long long> Type;
    std::optional<double> Quantity;
};

// The stock after each row, summed in chain order from `opening`: in-types
// add the quantity, out-types take it away (the type table says which). From
// a row of a type outside the table, or without a quantity, the balance is
// unknown for that row and every row after it; so it is once the sum is no
// longer a finite number.
class RunningBalance {
public:
    explicit RunningBalance(double opening = 0) : m_balance(opening) {}
    std::optional<double> Add(const BalanceStep& step);

private:
    std::optional<double> m_balance;
};
std::vector<std::optional<double>> RunningBalances(const std::vector<BalanceStep>& chain,
                                                   double opening = 0);

// Below zero by more than the rounding that sums of decimal quantities carry.
bool BelowZero(double balance);
// The Balance column's text: the quantity format, or "?" when unknown.
std::string BalanceText(const std::optional<double>& balance, int places, char decimalSeparator);

// "Loading Transaction 10 of 57".
std::string LoadingStatusText(int loaded, int count);
// "Loaded 1 Transaction for BOLT-M6", "Loaded 57 Transactions for BOLT-M6".
std::string LoadedStatusText(int loaded, std::string_view stockCode);
// The loaded text, told that the chain stopped at a bad link after the given
// record (empty when not even the first link could be followed).
std::string BrokenChainStatusText(int loaded, std::string_view stockCode,
                                  std::string_view lastRecordNumber);
// The endings a load's status takes after the loaded (or broken-chain) text.
std::string BelowZeroStatusSuffix(std::string_view firstDate);
std::string DisagreementStatusSuffix(std::size_t disagreements);

// The status after a load that stopped at a failure: never "Loaded ...",
// which would pass for a whole chain.
std::string FailedLoadStatusText(int loaded, std::string_view stockCode);

} // namespace Transactions
