#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Sage {

// The stock codes of a company being built, numbered from 0 in the order
// they are added, and found again by their text. The codes lie back to back
// and the table holds only numbers, so a look-up touches two small arrays
// instead of nodes scattered over the heap: an import looks up a million.
class StockCodeIndex {
public:
    // The code's number, or nothing when it is not there.
    std::optional<std::uint32_t> Find(std::string_view code) const;
    // Adds a code under the next number; false when it is there already.
    bool Add(std::string_view code);
    std::string_view Code(std::uint32_t number) const;
    std::size_t Size() const { return m_ends.size(); }

private:
    static std::size_t Hash(std::string_view code);
    void Grow();

    std::string m_codes;
    // Where each code ends in m_codes.
    std::vector<std::size_t> m_ends;
    // Open addressing: number + 1 of the code at that place, 0 for none.
    std::vector<std::uint32_t> m_slots;
};

} // namespace Sage
