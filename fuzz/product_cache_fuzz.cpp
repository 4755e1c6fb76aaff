// libFuzzer target for the product cache reader: whatever the bytes, and in
// whatever pieces they arrive, the reader takes them as a cache exactly when
// splitting the whole text gives the expected number of lines, none longer
// than the store's limits allow, and then gives back the text unchanged.

#include "catalogue/product_cache.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // The first byte is the company's count, the second the size of the
    // pieces the file arrives in; the rest is the file.
    const long long expected = data[0] % 16;
    const std::size_t piece = data[1] == 0 ? 1 : data[1];
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    Catalogue::ProductCacheLines whole;
    whole.Assign(std::string(text));
    bool fits = whole.HighestIndex() == expected;
    for (long long k = 0; fits && k <= whole.HighestIndex(); ++k)
        fits = whole.Line(static_cast<std::size_t>(k)).size() <= Catalogue::LongestCacheLine();

    Catalogue::ProductCacheLines read;
    read.BeginRead(expected, text.size());
    for (std::size_t at = 0; at < text.size(); at += piece)
        if (!read.Feed(text.substr(at, piece)))
            break;
    const bool usable = read.EndRead();
    if (usable != fits)
        std::abort();
    if (!usable) {
        if (read.HighestIndex() != -1 || !read.Content().empty())
            std::abort();
        return 0;
    }
    if (read.Content() != text || read.HighestIndex() != expected)
        std::abort();
    for (long long k = 0; k <= expected; ++k) {
        const auto index = static_cast<std::size_t>(k);
        if (read.Line(index) != whole.Line(index))
            std::abort();
        const Catalogue::CachedProduct product = read.Product(index);
        const std::string_view line = read.Line(index);
        for (std::string_view field : {product.StockCode, product.ToolTip, product.Description})
            if (!field.empty() && (field.data() < line.data() ||
                                   field.data() + field.size() > line.data() + line.size()))
                std::abort();
    }
    return 0;
}
