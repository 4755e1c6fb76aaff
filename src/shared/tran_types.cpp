#include "shared/tran_types.h"

#include <array>

namespace MKesLib {
namespace {

struct TypeEntry {
    int Number;
    const char* Text;
};

constexpr std::array<TypeEntry, 10> kTypes = {{{kTypeAdjustmentIn, "AI"},
                                               {kTypeAdjustmentOut, "AO"},
                                               {kTypeGoodsIn, "GI"},
                                               {kTypeGoodsOut, "GO"},
                                               {kTypeMovementIn, "MI"},
                                               {kTypeMovementOut, "MO"},
                                               {kTypeGoodsReturned, "GR"},
                                               {kTypeDamagesIn, "DI"},
                                               {kTypeDamagesOut, "DO"},
                                               {kTypeWriteOff, "WO"}}};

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

} // namespace MKesLib
