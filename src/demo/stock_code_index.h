#pragma once

#include <cstdint>
#include <optional>
#include <span>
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
    // Find for each of many codes at once (found[i] for codes[i]): the
    // look-ups wait for memory together instead of one after another, which
    // on a million codes is most of what a look-up costs.
    void FindMany(std::span<const std::string_view> codes,
                  std::span<std::optional<std::uint32_t>> found) const;
    // Asks for the code's text to be brought near, for a comparison soon:
    // first where it lies, a little later the text itself.
    void PrefetchPlace(std::uint32_t number) const;
    void PrefetchText(std::uint32_t number) const;
    // Adds a code under the next number; false when it is there already.
    bool Add(std::string_view code);
    std::string_view Code(std::uint32_t number) const;
    std::size_t Size() const { return m_ends.size(); }

private:
    static std::size_t Hash(std::string_view code);
    // A place holds the code's number + 1 in its low half (0 for none) and
    // the high half of the code's hash in its high half, so a search passes
    // over the codes it does not want without reading their texts.
    static std::uint64_t Entry(std::uint32_t number, std::size_t hash) {
        return (static_cast<std::uint64_t>(hash) & 0xFFFFFFFF00000000ULL) | (number + 1ULL);
    }
    static bool SameHash(std::uint64_t entry, std::size_t hash) {
        return (entry >> 32) == (static_cast<std::uint64_t>(hash) >> 32);
    }
    std::optional<std::uint32_t> FindHashed(std::string_view code, std::size_t hash) const;
    void Grow();

    std::string m_codes;
    // Where each code ends in m_codes.
    std::vector<std::size_t> m_ends;
    // Open addressing: see Entry.
    std::vector<std::uint64_t> m_slots;
};

} // namespace Sage
