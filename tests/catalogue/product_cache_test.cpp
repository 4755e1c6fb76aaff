#include "catalogue/product_cache.h"
#include "catalogue/product_sort.h"
#include "shared/files.h"
#include "shared/text_rules.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Catalogue;

namespace {

// HighestIndex is the number of CR LF pairs, or -1 for empty content. For example,
// "2\r\n1^A^t^a\r\n2^B^t^b" holds two pairs, so its highest index is 2.
TEST(ProductCacheLines, SplitsOnlyAtCarriageReturnLineFeed) {
    const std::pair<std::string, long long> cases[] = {
        {"", -1},                           // empty file
        {"5", 0},                           // no line end at all
        {"2\r\n1^A^t^a\r\n2^B^t^b", 2},     // well formed
        {"2\r\n1^A^t^a\r\n2^B^t^b\r\n", 3}, // a line end after the last line
        {"2\n1^A^t^a\n2^B^t^b", 0},         // bare line feeds do not split
        {"1\r\n1^A^t^with\rcarriage\nreturns", 1},
        {"\r\n", 1},
    };
    for (const auto& [content, highest] : cases) {
        ProductCacheLines lines;
        lines.Assign(content);
        EXPECT_EQ(lines.HighestIndex(), highest) << '"' << content << '"';
    }
    ProductCacheLines lines;
    lines.Assign("2\r\n1^A^t^a\r\n\r\n");
    EXPECT_EQ(lines.Line(0), "2");
    EXPECT_EQ(lines.Line(1), "1^A^t^a");
    EXPECT_EQ(lines.Line(2), "");
    EXPECT_EQ(lines.Line(3), "");
    // Empty lines and indexes past the end both come back as empty strings rather than failing.
    EXPECT_EQ(lines.Line(99), ""); // beyond the file reads as an empty line
}

// Each line is read by the general field rules: field 2 is the stock code, field 3 the tool tip,
// and everything from field 4 on, carets included, is the description.
TEST(ProductCacheLines, ReadsFieldsAsTheFieldRulesDoAndTheDescriptionWhole) {
    const char* lines[] = {
        "1^BOLT-M6^First: 17 Last: 240 Number: 9^Hex bolt M6",
        "2^CARET^First: 1 Last: 1 Number: 1^Size 3^4 ^ inch^",
        "3^CODE",
        "4^CODE^",
        "5^CODE^tip",
        "6^CODE^tip^",
        "junk without separators",
        "",
        "^^^",
        "7^\xff\xfe\x80^\xc3^\xe2\x82",
        "8^\xc3\xa9t\xc3\xa9^First:  Last:  Number: ^\xe2\x82\xac 12",
    };
    for (const char* line : lines) {
        ProductCacheLines cache;
        cache.Assign(std::string("1\r\n") + line);
        const CachedProduct product = cache.Product(1);
        EXPECT_EQ(product.StockCode, MKesLib::GetField(line, 2, '^')) << line;
        EXPECT_EQ(product.ToolTip, MKesLib::GetField(line, 3, '^')) << line;
        EXPECT_EQ(product.Description, MKesLib::GetFieldsFrom(line, 4, '^')) << line;
    }
    ProductCacheLines cache;
    cache.Assign("1\r\n2^CARET^tip^Size 3^4 ^ inch^");
    EXPECT_EQ(cache.Product(1).Description, "Size 3^4 ^ inch^");
}

// The reader takes a file as a cache of the company's count exactly when it
// has that many product lines, each one products within the store's field
// limits can make; anything else is stale, and is read no further than
// where that showed.
TEST(ProductCacheLines, ReadsAFileOnlyAsACacheOfTheExpectedCount) {
    const std::string good = "2\r\n1^A^t^a\r\n2^B^t^b";
    // The second line is "1^" plus LongestCacheLine()-2 characters, exactly LongestCacheLine()
    // long. tooLong is one character over.
    const std::string longest = "1\r\n1^" + std::string(LongestCacheLine() - 2, 'x');
    const std::string tooLong = "1\r\n1^" + std::string(LongestCacheLine() - 1, 'x');
    const struct {
        std::string Content;
        long long Expected;
        bool Usable;
    } cases[] = {
        {good, 2, true},
        {good, 1, false},          // a line more than the company's count
        {good, 3, false},          // a line fewer
        {good + "\r\n", 2, false}, // a line end after the last line
        {"", 1, false},
        {longest, 1, true},
        {tooLong, 1, false},
        {"1\r\n" + std::string(LongestCacheLine() + 1, 'x') + "\r\n", 1, false},
    };
    TestSupport::TempDir dir;
    const std::string path = dir.File("L50ProdCac.dta");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Content.substr(0, 40));
        ASSERT_TRUE(MKesLib::WriteTextFile(path, c.Content).Ok());
        ProductCacheLines lines;
        const MKesLib::Status read = lines.Read(path, c.Expected);
        ASSERT_TRUE(read.Ok()) << read.Reason();
        // A stale file is dropped entirely and reads as having no lines, HighestIndex -1.
        EXPECT_EQ(lines.HighestIndex(), c.Usable ? c.Expected : -1);
        // Piece by piece, in pieces of any size, the answer is the same.
        for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
            ProductCacheLines fed;
            fed.BeginRead(c.Expected);
            for (std::size_t at = 0; at < c.Content.size(); at += piece)
                if (!fed.Feed(std::string_view(c.Content).substr(at, piece)))
                    break;
            EXPECT_EQ(fed.EndRead(), c.Usable) << piece;
            if (c.Usable) {
                EXPECT_EQ(fed.Content(), c.Content);
            }
        }
    }
    ProductCacheLines lines;
    ASSERT_TRUE(MKesLib::WriteTextFile(path, good).Ok());
    ASSERT_TRUE(lines.Read(path, 2).Ok());
    EXPECT_EQ(lines.Product(2).StockCode, "B");
}

TEST(ProductCacheLines, HugeOrSpecialFilesAreNeverTakenIntoMemory) {
    TestSupport::TempDir dir;
    // 64 GiB of nothing (a sparse file): read whole it would take all the
    // memory there is; as a cache of 3 products it is stale after one line.
    const std::string huge = dir.File("huge");
    {
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // off_t{64} << 30 is 64 GiB. ftruncate extends the file without writing data, so it costs
        // almost no disk.
        ASSERT_EQ(::ftruncate(fd, off_t{64} << 30), 0);
        ::close(fd);
    }
    ProductCacheLines lines;
    MKesLib::Status read = lines.Read(huge, 3);
    ASSERT_TRUE(read.Ok()) << read.Reason();
    EXPECT_EQ(lines.HighestIndex(), -1);
    // A capacity under 1 MiB shows that the reader stopped after the first line instead of loading
    // the file.
    EXPECT_LT(lines.Content().capacity(), std::size_t{1} << 20);

    const std::string fifo = dir.File("fifo");
    // A named pipe and a folder are refused with a failed status rather than treated as stale
    // caches.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    read = lines.Read(fifo, 3);
    EXPECT_FALSE(read.Ok());
    EXPECT_NE(read.Reason().find("is a named pipe (FIFO), not a regular file"), std::string::npos)
        << read.Reason();
    read = lines.Read(dir.Path(), 3);
    EXPECT_FALSE(read.Ok());
    EXPECT_NE(read.Reason().find("is a folder"), std::string::npos) << read.Reason();
}

TEST(ProductCacheWriter, WritesTheFileFormatAndReadsItBackUnchanged) {
    ProductCacheWriter writer(2);
    writer.Add("BOLT-M6", ProductToolTip("17", "240", "9"), "Hex bolt M6");
    writer.Add("NUT-M6", ProductToolTip("18", "233", "4"), "Hex nut M6");
    EXPECT_EQ(writer.Finish(), "2\r\n"
                               "1^BOLT-M6^First: 17 Last: 240 Number: 9^Hex bolt M6\r\n"
                               "2^NUT-M6^First: 18 Last: 233 Number: 4^Hex nut M6");

    struct Product {
        std::string Code, ToolTip, Description;
    };
    const Product products[] = {
        {"A^B", "First: 0 Last: 0 Number: 0", "caret ^ in description ^"},
        {"", "", ""},
        {"\xc3\xa9t\xc3\xa9", ProductToolTip("", "", ""), "\xe2\x82\xac 12 and \xf0\x9f\x94\xa9"},
        {"SPACES ", ProductToolTip("1", "2", "3"), " leading and trailing "},
    };
    ProductCacheWriter many;
    for (const auto& p : products)
        many.Add(p.Code.substr(0, p.Code.find('^')), p.ToolTip, p.Description);
    EXPECT_EQ(many.Count(), 4u);
    ProductCacheLines lines;
    lines.Assign(many.Finish());
    ASSERT_EQ(lines.HighestIndex(), 4);
    EXPECT_EQ(lines.Line(0), "4");
    for (std::size_t k = 1; k <= 4; ++k) {
        const Product& p = products[k - 1];
        EXPECT_EQ(lines.Line(k).substr(0, std::to_string(k).size() + 1), std::to_string(k) + "^");
        EXPECT_EQ(lines.Product(k).StockCode, p.Code.substr(0, p.Code.find('^')));
        EXPECT_EQ(lines.Product(k).ToolTip, p.ToolTip);
        EXPECT_EQ(lines.Product(k).Description, p.Description);
    }
    ProductCacheWriter none;
    // With nothing added, the file is the count 0 alone.
    EXPECT_EQ(none.Finish(), "0");
}

TEST(ProductCacheWriter, TakesNoProductThatWouldReadBackAsAnother) {
    const std::string tip = ProductToolTip("1", "2", "3");
    struct Case {
        const char* Name;
        std::string Code, ToolTip, Description;
        bool Fits;
    };
    // Carets are accepted only in the description, the last field. A CR or LF in any field would
    // split the line.
    const std::vector<Case> cases = {
        {"plain", "BOLT-M6", tip, "Hex bolt", true},
        {"caret in the description", "BOLT-M6", tip, "Size 3^4 ^", true},
        {"lone characters that split nothing", "\t\x01", tip, std::string("nul\0and\t", 9), true},
        {"caret in the stock code", "A^B", tip, "Caret", false},
        {"caret at the end of the stock code", "AB^", tip, "Caret", false},
        {"caret in a chain link", "BOLT-M6", ProductToolTip("1^2", "2", "3"), "Hex bolt", false},
        {"CR in the stock code", "A\rB", tip, "Hex bolt", false},
        {"LF in the stock code", "A\nB", tip, "Hex bolt", false},
        {"CR in the description", "BOLT-M6", tip, "two\rlines", false},
        {"LF in the description", "BOLT-M6", tip, "two\nlines", false},
        {"CR LF in the description", "BOLT-M6", tip, "two\r\nlines", false},
        {"LF in a chain link", "BOLT-M6", ProductToolTip("1", "2\n", "3"), "Hex bolt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FitsCacheLine(c.Code, c.ToolTip, c.Description), c.Fits);
        ProductCacheWriter writer;
        EXPECT_TRUE(writer.Add("FIRST", tip, "Before it"));
        EXPECT_EQ(writer.Add(c.Code, c.ToolTip, c.Description), c.Fits);
        // Once one product does not fit, the writer holds no file at all.
        EXPECT_EQ(writer.Add("LAST", tip, "After it"), c.Fits);
        EXPECT_EQ(writer.Complete(), c.Fits);
        if (!c.Fits)
            continue;
        ProductCacheLines lines;
        lines.Assign(writer.Finish());
        ASSERT_EQ(lines.HighestIndex(), 3);
        // Index 2, because FIRST took index 1.
        EXPECT_EQ(lines.Product(2).StockCode, c.Code);
        EXPECT_EQ(lines.Product(2).ToolTip, c.ToolTip);
        EXPECT_EQ(lines.Product(2).Description, c.Description);
    }
}

TEST(CacheFileName, IsTheCompanysOwnFileInAWorkFolderThatExists) {
    const std::string first = CacheFileName("/data/CompanyA/Accdata", "Prod");
    const std::string second = CacheFileName("/data/CompanyB/Accdata", "Prod");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    const std::filesystem::path path(first);
    EXPECT_EQ(path.filename(), "L50ProdCac.dta");
    EXPECT_TRUE(std::filesystem::is_directory(path.parent_path()));
    // A trailing slash on the data path gives the same file.
    EXPECT_EQ(CacheFileName("/data/CompanyA/Accdata/", "Prod"), first);
    // The tag sits between the fixed prefix and suffix, so the tag X gives L50XCac.dta.
    EXPECT_EQ(std::filesystem::path(CacheFileName("/data/CompanyA/Accdata", "X")).filename(),
              "L50XCac.dta");
}

TEST(ProductSort, HeaderClicksFollowTheRememberedDirections) {
    struct Step {
        int Column;
        bool Descending; // expected afterwards
        const char* Tag; // the clicked column's tag afterwards
    };
    // Three clicks on Product, one on Description, two on Product again.
    const Step steps[] = {{0, false, "A"}, {0, true, "D"}, {0, false, "A"}, {1, false, "A"},
                          {0, false, "A"}, {0, true, "D"}, {1, false, "A"}, {1, true, "D"},
                          {0, true, "D"},  {1, true, "D"}};
    ProductSort sort;
    std::string tags[2];
    int n = 0;
    for (const Step& step : steps) {
        // ClickHeader returns both the new sort and the tag to remember for the clicked column.
        // The test keeps both for the next click.
        const HeaderClick click = ClickHeader(sort, step.Column, tags[step.Column]);
        sort = click.Sort;
        tags[step.Column] = click.Tag;
        EXPECT_TRUE(sort.Sorted) << n;
        EXPECT_EQ(sort.Column, step.Column) << n;
        EXPECT_EQ(sort.Descending, step.Descending) << n;
        EXPECT_EQ(click.Tag, step.Tag) << n;
        ++n;
    }
}

TEST(ProductSort, TheFirstClickOnTheUnsortedSortColumnSortsAscending) {
    // "Product" is the sort column from the start, but nothing is sorted yet.
    const HeaderClick click = ClickHeader(ProductSort{}, 0, "");
    EXPECT_TRUE(click.Sort.Sorted);
    EXPECT_FALSE(click.Sort.Descending);
    EXPECT_EQ(click.Tag, "A");
    // An unsorted list whose column remembers "D" from somewhere still starts ascending.
    EXPECT_FALSE(ClickHeader(ProductSort{}, 0, "D").Sort.Descending);
    // The other column takes up its remembered direction.
    EXPECT_TRUE(ClickHeader(ProductSort{}, 1, "D").Sort.Descending);
}

} // namespace
