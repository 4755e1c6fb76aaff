#include "demo/stock_code_index.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace Sage {

std::size_t StockCodeIndex::Hash(std::string_view code) {
    return std::hash<std::string_view>{}(code);
}

std::string_view StockCodeIndex::Code(std::uint32_t number) const {
    const std::size_t begin = number == 0 ? 0 : m_ends[number - 1];
    return std::string_view(m_codes).substr(begin, m_ends[number] - begin);
}

bool StockCodeIndex::Holds(const Slot& slot, std::string_view code) const {
    if (slot.Size != code.size())
        return false;
    const std::size_t head = std::min(code.size(), kHeadBytes);
    if (std::memcmp(slot.Head.data(), code.data(), head) != 0)
        return false;
    return code.size() <= kHeadBytes || Code(slot.Entry - 1) == code;
}

std::optional<std::uint32_t> StockCodeIndex::Find(std::string_view code) const {
    if (m_slots.empty())
        return std::nullopt;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = Hash(code) & mask;; slot = (slot + 1) & mask) {
        const Slot& place = m_slots[slot];
        if (place.Entry == 0)
            return std::nullopt;
        if (Holds(place, code))
            return place.Entry - 1;
    }
}

bool StockCodeIndex::Add(std::string_view code) {
    if (Size() >= UINT32_MAX - 1 || code.size() > UINT32_MAX || Find(code))
        return false;
    // At most half full, so a search ends soon at an empty place.
    if ((Size() + 1) * 2 > m_slots.size())
        Grow();
    m_codes.append(code);
    m_ends.push_back(m_codes.size());
    Place(static_cast<std::uint32_t>(Size() - 1));
    return true;
}

void StockCodeIndex::Place(std::uint32_t number) {
    const std::string_view code = Code(number);
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = Hash(code) & mask;
    while (m_slots[slot].Entry != 0)
        slot = (slot + 1) & mask;
    Slot& place = m_slots[slot];
    place.Entry = number + 1;
    place.Size = static_cast<std::uint32_t>(code.size());
    std::memcpy(place.Head.data(), code.data(), std::min(code.size(), kHeadBytes));
}

void StockCodeIndex::Grow() {
    m_slots.assign(m_slots.empty() ? 64 : m_slots.size() * 2, Slot());
    for (std::uint32_t number = 0; number < Size(); ++number)
        Place(number);
}

} // namespace Sage
