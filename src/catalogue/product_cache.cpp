/*
 * Reads, checks and writes the product cache file. CacheFileName places the file in the company's
 * work folder. ProductCacheWriter builds its text from a scan, one product at a time.
 * ProductCacheLines keeps the text with the offset where each line starts, and hands out lines and
 * fields as views into it. Reading runs BeginRead, then Feed for each piece, then EndRead, and
 * Read does all three over a file. Too many lines, too few, or one too long marks the text stale
 * and leaves no lines. LongestCacheLine bounds each line, so a damaged file cannot make one line
 * claim any amount of memory.
 */
#include "catalogue/product_cache.h"

#include "sage/store_fields.h"
#include "shared/files.h"
#include "shared/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace Catalogue {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr char kSeparator = '^';
// The most entries reserved ahead, 4194304, so a count far out claims no more than that.
constexpr std::size_t kMostReserved = std::size_t{1} << 22;

// The text after the n-th separator (n counted from 1), or nothing when the
// line has fewer; the same split as GetField and GetFieldsFrom, without
// copies, since a cache of a million products is read field by field.
std::string_view After(std::string_view line, int separators) {
    // Example: "a^b^c" with 2 separators gives "c"; with 0 it gives the whole line.
    std::size_t start = 0;
    for (int k = 0; k < separators; ++k) {
        const std::size_t found = line.find(kSeparator, start);
        if (found == std::string_view::npos)
            return {};
        start = found + 1;
    }
    return line.substr(start);
}

std::string_view FirstField(std::string_view rest) {
    // With no further separator, find gives npos and the whole rest is the field; empty in, empty
    // out.
    return rest.substr(0, rest.find(kSeparator));
}

} // namespace

std::string CacheFileName(const std::string& dataPath, const std::string& cacheTag) {
    const std::string folder = MKesLib::CompanyWorkFolder(dataPath);
    if (folder.empty())
        return {};
    return folder + "L50" + cacheTag + "Cac.dta";
}

std::string ProductToolTip(std::string_view firstTran, std::string_view lastTran,
                           std::string_view numberOfTrans) {
    std::string text;
    // 24 covers the 23 bytes of the three labels.
    text.reserve(24 + firstTran.size() + lastTran.size() + numberOfTrans.size());
    text.append("First: ").append(firstTran);
    text.append(" Last: ").append(lastTran);
    text.append(" Number: ").append(numberOfTrans);
    return text;
}

void ProductCacheLines::Assign(std::string content) {
    m_content = std::move(content);
    m_starts.clear();
    if (m_content.empty())
        return;
    // Each CR LF opens the next line, so "a\r\nb" gives starts {0, 3} and HighestIndex 1. A
    // trailing CR LF gives a last, empty line, and empty content gives no lines at all.
    m_starts.push_back(0);
    std::size_t from = 0;
    while ((from = m_content.find(kLineEnd, from)) != std::string::npos) {
        from += kLineEnd.size();
        m_starts.push_back(from);
    }
}

void ProductCacheLines::Clear() {
    m_content.clear();
    m_content.shrink_to_fit();
    m_starts.clear();
    m_starts.shrink_to_fit();
}

std::string_view ProductCacheLines::Line(std::size_t index) const {
    if (index >= m_starts.size())
        return {};
    const std::size_t start = m_starts[index];
    // A line ends two bytes before the next line starts; the last line runs to the end of the
    // text.
    const std::size_t end =
        index + 1 < m_starts.size() ? m_starts[index + 1] - kLineEnd.size() : m_content.size();
    return std::string_view(m_content).substr(start, end - start);
}

CachedProduct ProductCacheLines::Product(std::size_t index) const {
    const std::string_view line = Line(index);
    // Example: "3^AB^First: 1 Last: 2 Number: 4^X^Y" gives code "AB" and description "X^Y". A
    // missing field comes back empty because After returns nothing.
    const std::string_view fromCode = After(line, 1);
    const std::string_view fromToolTip = After(fromCode, 1);
    return {FirstField(fromCode), FirstField(fromToolTip), After(fromToolTip, 1)};
}

std::size_t LongestCacheLine() {
    // A whole number of the store as text: at most 20 characters.
    constexpr std::size_t kNumber = 20;
    // A character of a text field: at most 4 bytes of UTF-8.
    constexpr std::size_t kCharacter = 4;
    const Sage::FieldTable& fields = Sage::ProductFields();
    const std::size_t code =
        static_cast<std::size_t>(fields[Sage::ProductColumn::StockCode].MaxLength) * kCharacter;
    const std::size_t description =
        static_cast<std::size_t>(fields[Sage::ProductColumn::Description].MaxLength) * kCharacter;
    // The three labels plus three numbers at their widest.
    const std::size_t toolTip = ProductToolTip("", "", "").size() + 3 * kNumber;
    // Number, code, tooltip and description, with one byte for each of the three separators.
    return kNumber + 1 + code + 1 + toolTip + 1 + description;
}

MKesLib::Status ProductCacheLines::Read(const std::string& path, long long expectedProducts) {
    const MKesLib::Result<MKesLib::FileHandle> opened = MKesLib::OpenRegularFile(path);
    if (!opened.Ok())
        return opened.GetStatus();
    const int fd = opened.Value().Get();
    struct stat info {};
    // If fstat fails, the size hint is 0 and no text is reserved ahead.
    BeginRead(expectedProducts,
              ::fstat(fd, &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0);
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is retried.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Saved first, since Clear runs library calls that may overwrite errno.
            const int cause = errno;
            Clear();
            return MKesLib::Status::Unreadable("Cannot read " + path + ": " + std::strerror(cause));
        }
        // Feed turns false once the text is stale, so reading stops there.
        if (got == 0 || !Feed(std::string_view(buffer, static_cast<std::size_t>(got))))
            break;
    }
    // Read still reports success for a stale file; staleness shows only as HighestIndex -1.
    EndRead();
    return {};
}

void ProductCacheLines::BeginRead(long long expectedProducts, std::size_t sizeHint) {
    Clear();
    m_stale = expectedProducts < 0;
    m_expectedLines = m_stale ? 0 : static_cast<std::size_t>(expectedProducts) + 1;
    m_searchFrom = 0;
    m_starts.push_back(0);
    if (!m_stale) {
        const std::size_t most = m_expectedLines * (LongestCacheLine() + kLineEnd.size());
        // Reserves the least of the file size, the most that many lines can take, and 1 GiB.
        m_content.reserve(std::min({sizeHint, most, std::size_t{1} << 30}));
        // Every line but the last ends in two bytes.
        m_starts.reserve(std::min({m_expectedLines, sizeHint / 2 + 1, kMostReserved}));
    }
}

bool ProductCacheLines::Stale() {
    m_stale = true;
    Clear();
    return false;
}

bool ProductCacheLines::Feed(std::string_view piece) {
    if (m_stale)
        return false;
    m_content.append(piece);
    const std::size_t longest = LongestCacheLine();
    for (;;) {
        const std::size_t end = m_content.find(kLineEnd, m_searchFrom);
        if (end == std::string::npos)
            break;
        // The line just closed, measured from its start to its CR.
        if (end - m_starts.back() > longest)
            return Stale();
        m_starts.push_back(end + kLineEnd.size());
        m_searchFrom = end + kLineEnd.size();
        // Example: 2 products expect 3 lines. A third CR LF would begin a fourth line, one more
        // than the file can have.
        if (m_starts.size() > m_expectedLines)
            return Stale();
    }
    // A CR at the very end may be the first half of a line end.
    m_searchFrom = std::max(m_searchFrom, m_content.size() > 0 ? m_content.size() - 1 : 0);
    // The extra byte lets a line at its longest wait for the LF of its line end.
    if (m_content.size() - m_starts.back() > longest + 1)
        return Stale();
    return true;
}

bool ProductCacheLines::EndRead() {
    // An empty file has no lines at all, as Assign counts them.
    if (m_stale || m_content.empty() || m_starts.size() != m_expectedLines ||
        m_content.size() - m_starts.back() > LongestCacheLine()) {
        Stale();
        return false;
    }
    return true;
}

ProductCacheWriter::ProductCacheWriter(std::size_t expectedProducts) {
    // A guess only; a count that is far out must not claim the memory.
    m_lines.reserve(std::min<std::size_t>(expectedProducts, kMostReserved) * 72);
}

bool FitsCacheLine(std::string_view stockCode, std::string_view toolTip,
                   std::string_view description) {
    // find_first_of takes these as a set of characters, so a lone CR or LF fails too.
    constexpr std::string_view fieldEnds = "^\r\n";
    return stockCode.find_first_of(fieldEnds) == std::string_view::npos &&
           toolTip.find_first_of(fieldEnds) == std::string_view::npos &&
           description.find_first_of(kLineEnd) == std::string_view::npos;
}

bool ProductCacheWriter::Add(std::string_view stockCode, std::string_view toolTip,
                             std::string_view description) {
    if (!m_complete)
        return false;
    if (!FitsCacheLine(stockCode, toolTip, description)) {
        // The writer drops everything and stays incomplete; the check above then refuses every
        // later product.
        m_complete = false;
        m_count = 0;
        m_lines.clear();
        m_lines.shrink_to_fit();
        return false;
    }
    ++m_count;
    m_lines.append(kLineEnd);
    m_lines.append(std::to_string(m_count));
    m_lines.push_back(kSeparator);
    m_lines.append(stockCode);
    m_lines.push_back(kSeparator);
    m_lines.append(toolTip);
    m_lines.push_back(kSeparator);
    m_lines.append(description);
    return true;
}

std::string ProductCacheWriter::Finish() {
    // In place: the text of a million products is large enough that a
    // second copy of it shows.
    m_lines.insert(0, std::to_string(m_count));
    m_count = 0;
    return std::move(m_lines);
}

} // namespace Catalogue
