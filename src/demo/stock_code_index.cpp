/*
 * Keeps stock codes under numbers given in the order they are added, and finds a code's number
 * again from its text. Add appends the text to m_codes, records where it ends in m_ends and puts
 * an entry in m_slots, a power-of-two table probed linearly from hash & mask. Find and FindMany
 * both end in FindHashed. FindMany works on runs of 16 codes and asks for each code's place, then
 * its end offset, then its text, before any search waits on them. Grow rebuilds the whole table
 * from the stored texts.
 */
#include "demo/stock_code_index.h"

#include <algorithm>
#include <array>
#include <functional>

namespace Sage {

std::size_t StockCodeIndex::Hash(std::string_view code) {
    return std::hash<std::string_view>{}(code);
}

std::string_view StockCodeIndex::Code(std::uint32_t number) const {
    // A code starts where the one before it ends. For "AB" then "CDE", m_codes is "ABCDE" and
    // m_ends is {2, 5}, so Code(1) starts at 2 and is 3 long. number must be below Size(); it is
    // not checked.
    const std::size_t begin = number == 0 ? 0 : m_ends[number - 1];
    return std::string_view(m_codes).substr(begin, m_ends[number] - begin);
}

std::optional<std::uint32_t> StockCodeIndex::Find(std::string_view code) const {
    return FindHashed(code, Hash(code));
}

std::optional<std::uint32_t> StockCodeIndex::FindHashed(std::string_view code,
                                                        std::size_t hash) const {
    // Before the first Add the table is empty, and size() - 1 would wrap.
    if (m_slots.empty())
        return std::nullopt;
    const std::size_t mask = m_slots.size() - 1;
    // The loop ends because Add keeps at least half the places empty. No entry is ever removed, so
    // an empty place ends every chain.
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint64_t entry = m_slots[slot];
        if (entry == 0)
            return std::nullopt;
        const auto number = static_cast<std::uint32_t>(entry) - 1;
        // Comparing the high halves first means most texts that are not wanted are never read.
        if (SameHash(entry, hash) && Code(number) == code)
            return number;
    }
}

void StockCodeIndex::PrefetchPlace(std::uint32_t number) const {
    if (number < m_ends.size())
        __builtin_prefetch(m_ends.data() + number);
}

void StockCodeIndex::PrefetchText(std::uint32_t number) const {
    // Reads m_ends[number - 1], which PrefetchPlace asked for earlier.
    if (number < m_ends.size())
        __builtin_prefetch(m_codes.data() + (number == 0 ? 0 : m_ends[number - 1]));
}

void StockCodeIndex::FindMany(std::span<const std::string_view> codes,
                              std::span<std::optional<std::uint32_t>> found) const {
    constexpr std::size_t kTogether = 16;
    std::array<std::size_t, kTogether> hashes{};
    const std::size_t mask = m_slots.empty() ? 0 : m_slots.size() - 1;
    for (std::size_t first = 0; first < codes.size(); first += kTogether) {
        // The last run may be shorter: 40 codes make runs of 16, 16 and 8.
        const std::size_t count = std::min(kTogether, codes.size() - first);
        // Each step asks for what the next one reads, for all the codes of
        // the run, before any of it is waited for.
        for (std::size_t i = 0; i < count; ++i) {
            // Each hash is kept so that FindHashed does not hash the code again.
            hashes[i] = Hash(codes[first + i]);
            if (!m_slots.empty())
                __builtin_prefetch(m_slots.data() + (hashes[i] & mask));
        }
        if (!m_slots.empty()) {
            for (std::size_t i = 0; i < count; ++i) {
                // Only each code's first place is prefetched for. A match further along the chain
                // is still found by FindHashed, just without the early fetch.
                const std::uint64_t entry = m_slots[hashes[i] & mask];
                if (entry != 0 && SameHash(entry, hashes[i]))
                    PrefetchPlace(static_cast<std::uint32_t>(entry) - 1);
            }
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint64_t entry = m_slots[hashes[i] & mask];
                if (entry != 0 && SameHash(entry, hashes[i]))
                    PrefetchText(static_cast<std::uint32_t>(entry) - 1);
            }
        }
        // found must be at least as long as codes.
        for (std::size_t i = 0; i < count; ++i)
            found[first + i] = FindHashed(codes[first + i], hashes[i]);
    }
}

bool StockCodeIndex::Add(std::string_view code) {
    const std::size_t hash = Hash(code);
    // number + 1 must fit in the low 32 bits and must not be 0. A code that is already there is
    // refused before the table is grown.
    if (Size() >= UINT32_MAX - 1 || FindHashed(code, hash))
        return false;
    // At most half full, so a search ends soon at an empty place.
    if ((Size() + 1) * 2 > m_slots.size())
        Grow();
    // The text goes in before the entry, so Code(number) is valid as soon as a search can reach
    // it.
    m_codes.append(code);
    m_ends.push_back(m_codes.size());
    const auto number = static_cast<std::uint32_t>(Size() - 1);
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = hash & mask;
    while (m_slots[slot] != 0)
        slot = (slot + 1) & mask;
    m_slots[slot] = Entry(number, hash);
    return true;
}

void StockCodeIndex::Grow() {
    m_slots.assign(m_slots.empty() ? 64 : m_slots.size() * 2, 0);
    const std::size_t mask = m_slots.size() - 1;
    for (std::uint32_t number = 0; number < Size(); ++number) {
        // Entries keep only the high half of the hash, and the low bits that choose a place must
        // be computed from the text again.
        const std::size_t hash = Hash(Code(number));
        std::size_t slot = hash & mask;
        while (m_slots[slot] != 0)
            slot = (slot + 1) & mask;
        m_slots[slot] = Entry(number, hash);
    }
}

} // namespace Sage
