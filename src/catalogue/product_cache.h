#pragma once

#include "shared/status.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Catalogue {

// The product cache file holds what the last scan of the company's products
// found, so that an ordinary start-up asks the company for one count and
// reads the rest from disk. Lines are separated by CR LF with none after the
// last; line 0 is the number of products, line k is
// "k^STOCK_CODE^First: .. Last: .. Number: ..^DESCRIPTION". The file is
// trusted while its number of product lines equals the company's count.

// The cache file of a company: its work folder, "L50", the tag and "Cac.dta".
// Empty when the work folder cannot be made.
std::string CacheFileName(const std::string& dataPath, const std::string& cacheTag);

// The tooltip of a product row, also the third field of its cache line.
std::string ProductToolTip(std::string_view firstTran, std::string_view lastTran,
                           std::string_view numberOfTrans);

// One product as a cache line gives it. The views point into the lines they
// came from.
struct CachedProduct {
    std::string_view StockCode;
    std::string_view ToolTip;
    // Everything after the third "^": a description may hold "^" itself.
    std::string_view Description;
};

// The longest cache line that products within the store's field limits can
// make (in bytes): a longer line cannot be one this program wrote from such
// products, and reading on would let one line claim any amount of memory.
std::size_t LongestCacheLine();

// The lines of a cache file as read (or as just written), split at CR LF
// without copying them.
class ProductCacheLines {
public:
    void Assign(std::string content);
    void Clear();

    // Reads the cache file as a cache of `expectedProducts` products. Why
    // not when it cannot be read or is no regular file. A file that
    // cannot be such a cache (more or fewer lines, a line longer than
    // LongestCacheLine) is stale: the lines are left empty (HighestIndex -1),
    // and the file is read no further than where that showed. Never holds
    // more than the lines of that many products need.
    MKesLib::Status Read(const std::string& path, long long expectedProducts);

    // The same over text that arrives in pieces. Feed answers false once the
    // text is stale; EndRead answers whether the lines are usable and clears
    // them when not.
    void BeginRead(long long expectedProducts, std::size_t sizeHint = 0);
    bool Feed(std::string_view piece);
    bool EndRead();

    // The number of lines minus one: the number of product lines of a
    // well-formed file, -1 for an empty file.
    long long HighestIndex() const { return static_cast<long long>(m_starts.size()) - 1; }
    std::string_view Line(std::size_t index) const;
    // Fields 2, 3 and 4-on of a line; missing fields read as empty.
    CachedProduct Product(std::size_t index) const;
    const std::string& Content() const { return m_content; }

private:
    bool Stale();

    std::string m_content;
    std::vector<std::size_t> m_starts;
    // While reading in pieces: lines expected, where the search for the next
    // line end goes on, whether the text is stale already.
    std::size_t m_expectedLines = 0;
    std::size_t m_searchFrom = 0;
    bool m_stale = false;
};

// Whether a product's line reads back exactly as written: no "^" in the
// stock code or the tooltip (a description may hold one, as it is read to
// the end of the line), and no CR or LF in any of the three.
bool FitsCacheLine(std::string_view stockCode, std::string_view toolTip,
                   std::string_view description);

// Builds the text of a cache file as a scan delivers products.
class ProductCacheWriter {
public:
    explicit ProductCacheWriter(std::size_t expectedProducts = 0);
    // False when the product does not fit a cache line: the writer then
    // holds no file (Complete() is false) and takes nothing more, since a
    // file that read another stock code back would open another product.
    bool Add(std::string_view stockCode, std::string_view toolTip, std::string_view description);
    bool Complete() const { return m_complete; }
    std::size_t Count() const { return m_count; }
    // The whole file: line 0 holds the number of product lines that follow.
    // Leaves the writer empty. Only for a complete writer.
    std::string Finish();

private:
    std::string m_lines; // every product line, each after its CR LF
    std::size_t m_count = 0;
    bool m_complete = true;
};

} // namespace Catalogue
