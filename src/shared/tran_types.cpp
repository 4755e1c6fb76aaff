/*
 * Maps the accounting package's stock transaction type numbers to their two-letter texts and stock
 * directions through one fixed table, searched front to back by all three lookups, so a new type
 * needs only a new row here.
 */
#include "shared/tran_types.h"

#include <array>

namespace MKesLib {
namespace {

struct TypeEntry {
    int Number;
    const char* Text;
    // +1: the quantity comes into stock; -1: it leaves.
    int Direction;
};

// Each number and each text appears once in the table, so the first match found is the only one.
constexpr std::array<TypeEntry, 10> kTypes = {{{kTypeAdjustmentIn, "AI", +1},
                                               {kTypeAdjustmentOut, "AO", -1},
                                               {kTypeGoodsIn, "GI", +1},
                                               {kTypeGoodsOut, "GO", -1},
                                               {kTypeMovementIn, "MI", +1},
                                               {kTypeMovementOut, "MO", -1},
                                               {kTypeGoodsReturned, "GR", +1},
                                               {kTypeDamagesIn, "DI", +1},
                                               {kTypeDamagesOut, "DO", -1},
                                               {kTypeWriteOff, "WO", -1}}};

} // namespace

std::string TranTypeText(long long typeNumber) {
    for (const auto& entry : kTypes)
        if (entry.Number == typeNumber)
            return entry.Text;
    return "??";
}

std::optional<int> TranTypeNumber(std::string_view text) {
    for (const auto& entry : kTypes)
        if (text == entry.Text)
            return entry.Number;
    return std::nullopt;
}

std::optional<int> StockDirection(long long typeNumber) {
    for (const auto& entry : kTypes)
        if (entry.Number == typeNumber)
            return entry.Direction;
    return std::nullopt;
}

} // namespace MKesLib
