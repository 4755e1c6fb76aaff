#include "demo/stock_code_index.h"

#include <functional>

namespace Sage {

std::size_t StockCodeIndex::Hash(std::string_view code) {
    return std::hash<std::string_view>{}(code);
}

std::string_view StockCodeIndex::Code(std::uint32_t number) const {
    const std::size_t begin = number == 0 ? 0 : m_ends[number - 1];
    return std::string_view(m_codes).substr(begin, m_ends[number] - begin);
}

std::optional<std::uint32_t> StockCodeIndex::Find(std::string_view code) const {
    if (m_slots.empty())
        return std::nullopt;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = Hash(code) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t entry = m_slots[slot];
        if (entry == 0)
            return std::nullopt;
        if (Code(entry - 1) == code)
            return entry - 1;
    }
}

bool StockCodeIndex::Add(std::string_view code) {
    if (Size() >= UINT32_MAX - 1 || Find(code))
        return false;
    // At most half full, so a search ends soon at an empty place.
    if ((Size() + 1) * 2 > m_slots.size())
        Grow();
    m_codes.append(code);
    m_ends.push_back(m_codes.size());
    const auto number = static_cast<std::uint32_t>(Size());
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = Hash(code) & mask;
    while (m_slots[slot] != 0)
        slot = (slot + 1) & mask;
    m_slots[slot] = number;
    return true;
}

void StockCodeIndex::Grow() {
    m_slots.assign(m_slots.empty() ? 64 : m_slots.size() * 2, 0);
    const std::size_t mask = m_slots.size() - 1;
    for (std::uint32_t number = 0; number < Size(); ++number) {
        std::size_t slot = Hash(Code(number)) & mask;
        while (m_slots[slot] != 0)
            slot = (slot + 1) & mask;
        m_slots[slot] = number + 1;
    }
}

} // namespace Sage
