#include "demo/company_builder.h"
#include "demo/staged_company_folder.h"
#include "demo/stock_code_index.h"
#include "sage/company_fixture.h"
#include "support/status_assertions.h"

#include <string>
#include <vector>

namespace {

using SageTests::RawStore;

// Adds one goods-in transaction of `code`: its record number, -1 when refused.
long long Add(Sage::CompanyBuilder& builder, const std::string& code) {
    return builder.AddTransaction(code, "02/01/2026", 3, "R", "", 1, 0, 1, 0);
}

std::unique_ptr<Sage::CompanyBuilder> Start(const std::string& path) {
    auto created = Sage::CompanyBuilder::Create(path, {});
    EXPECT_TRUE(created.Ok()) << created.Reason();
    auto builder = created.Ok() ? std::move(created).Value() : nullptr;
    if (builder) {
        builder->AddProduct("A", "Apple", 0.5);
        builder->AddProduct("B", "Banana", 0.25);
        builder->AddProduct("C", "Cherry", 1);
    }
    return builder;
}

// The chains' links and the products' ends and counts, as the store holds
// them once the transactions of `codes` are added, planned first or not.
std::vector<std::vector<std::string>>
ChainTables(const std::string& path, const std::vector<std::string>& codes, bool planned) {
    auto builder = Start(path);
    if (!builder)
        return {};
    if (planned)
        for (const std::string& code : codes)
            builder->PlanTransaction(code);
    for (std::size_t i = 0; i < codes.size(); ++i)
        EXPECT_EQ(Add(*builder, codes[i]), static_cast<long long>(i) + 1);
    EXPECT_TRUE(TestSupport::Succeeded(builder->Finish()));
    RawStore store(path);
    return {store.Rows("SELECT RECORD_NUMBER, STOCK_CODE, PREV_ITEM, NEXT_ITEM "
                       "FROM transactions ORDER BY RECORD_NUMBER"),
            store.Rows("SELECT STOCK_CODE, FIRST_TRAN, LAST_TRAN, NO_OF_TRAN FROM products "
                       "ORDER BY rowid")};
}

TEST(CompanyBuilder, PlannedTransactionsAreChainedAsWhenAddedUnplanned) {
    TestSupport::TempDir work;
    const std::vector<std::string> codes = {"A", "B", "A", "A", "C", "B"};
    const auto unplanned = ChainTables(work.File("Unplanned"), codes, false);
    EXPECT_EQ(unplanned, (std::vector<std::vector<std::string>>{
                             {"1|A|0|3", "2|B|0|6", "3|A|1|4", "4|A|3|0", "5|C|0|0", "6|B|2|0"},
                             {"A|1|4|3", "B|2|6|2", "C|5|5|1"}}));
    EXPECT_EQ(ChainTables(work.File("Planned"), codes, true), unplanned);
    // Planned codes are looked up many at a time: a plan longer than any
    // such run, whose length is none of its multiples, links the same.
    std::vector<std::string> many;
    for (int i = 0; i < 1001; ++i)
        many.push_back(std::string(1, "ABC"[(i * 7 + i / 5) % 3]));
    EXPECT_EQ(ChainTables(work.File("ManyPlanned"), many, true),
              ChainTables(work.File("ManyUnplanned"), many, false));
}

// Transactions that do not come as planned (a file that changed between an
// import's two readings) make no company at all: never a broken chain.
TEST(CompanyBuilder, TransactionsThatDoNotComeAsPlannedMakeNothing) {
    struct Case {
        const char* What;
        std::vector<std::string> Planned;
        std::vector<std::string> Added;
    };
    const Case cases[] = {
        {"another product's line", {"A", "B", "A"}, {"A", "A", "B"}},
        {"a line less", {"A", "B", "A"}, {"A", "B"}},
        {"a line more", {"A", "B"}, {"A", "B", "A"}},
        {"a product planned that is none", {"A", "X"}, {"A", "B"}},
        {"no product added that was planned", {"A", "B"}, {"A", "X"}},
    };
    TestSupport::TempDir work;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string path = work.File("Company");
        auto builder = Start(path);
        ASSERT_TRUE(builder);
        for (const std::string& code : c.Planned)
            builder->PlanTransaction(code);
        for (const std::string& code : c.Added)
            Add(*builder, code);
        const MKesLib::Status finished = builder->Finish();
        EXPECT_FALSE(finished.Ok());
        EXPECT_FALSE(finished.Reason().empty());
        builder.reset();
        EXPECT_FALSE(Sage::HoldsCompany(path));
    }
}

// Many codes, so the table grows several times; codes that share a start
// or differ only in case are different codes.
TEST(StockCodeIndex, FindsEveryCodeAddedByItsNumberAndNothingElse) {
    Sage::StockCodeIndex index;
    std::vector<std::string> codes;
    for (int i = 0; i < 5000; ++i)
        codes.push_back("P" + std::to_string(i) + (i % 2 ? "-long-enough-for-the-heap" : ""));
    codes.insert(codes.end(), {"p1-long-enough-for-the-heap", "P", "P1 ", "\xC3\xA9"});
    for (const std::string& code : codes)
        ASSERT_TRUE(index.Add(code)) << code;
    ASSERT_EQ(index.Size(), codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        ASSERT_EQ(index.Find(codes[i]), std::optional<std::uint32_t>(i)) << codes[i];
        ASSERT_EQ(index.Code(static_cast<std::uint32_t>(i)), codes[i]);
    }
    for (const std::string_view code : {"P0-long-enough-for-the-heap", "P5000", "", "P10 "})
        EXPECT_FALSE(index.Find(code)) << code;
    // Found many at a time, in runs that do not divide the count, the same.
    std::vector<std::string_view> asked(codes.begin(), codes.end());
    asked.insert(asked.begin() + 7, {"P5000", "", "P10 "});
    std::vector<std::optional<std::uint32_t>> found(asked.size());
    index.FindMany(asked, found);
    for (std::size_t i = 0; i < asked.size(); ++i)
        ASSERT_EQ(found[i], index.Find(asked[i])) << asked[i];
    EXPECT_FALSE(index.Add("P42"));
    EXPECT_FALSE(index.Add("P1 "));
    EXPECT_EQ(index.Size(), codes.size());
}

} // namespace
