#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace MKesLib {

// The two-letter text of a stock transaction type number, in the accounting
// package's own numbering (which follows no pattern, so the table lives in one
// place). A number outside the table gives "??".
std::string TranTypeText(long long typeNumber);

// The type number of a two-letter text, exact and case-sensitive.
std::optional<int> TranTypeNumber(std::string_view text);

// How a type moves the stock: +1 when its quantity comes in, -1 when it goes
// out; nothing for a number outside the table.
std::optional<int> StockDirection(long long typeNumber);

inline constexpr int kTypeAdjustmentIn = 1;
inline constexpr int kTypeAdjustmentOut = 2;
inline constexpr int kTypeGoodsIn = 3;
inline constexpr int kTypeGoodsOut = 4;
inline constexpr int kTypeMovementIn = 5;
inline constexpr int kTypeMovementOut = 6;
inline constexpr int kTypeGoodsReturned = 7;
inline constexpr int kTypeDamagesIn = 8;
inline constexpr int kTypeDamagesOut = 9;
inline constexpr int kTypeWriteOff = 10;

} // namespace MKesLib
