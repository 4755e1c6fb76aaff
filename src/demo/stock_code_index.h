#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Sage {

// The stock codes of a company being built, numbered from 0 in the order
// they are added, and found again by their text. The codes lie back to back;
// each place of the table holds a code's number, length and first bytes, so
// that a look-up of a usual code reads one place and nothing else: an import
// looks up every transaction line's code twice, in tables of a million codes
// that no processor cache holds.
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
    static constexpr std::size_t kHeadBytes = 16;
    struct Slot {
        // Number + 1 of the code at this place, 0 for none.
        std::uint32_t Entry = 0;
        std::uint32_t Size = 0;
        // The code's first bytes, the whole of a code this short or shorter.
        std::array<char, kHeadBytes> Head{};
    };
    bool Holds(const Slot& slot, std::string_view code) const;
    void Place(std::uint32_t number);

    // Open addressing, at most half full.
    std::vector<Slot> m_slots;
};

} // namespace Sage
