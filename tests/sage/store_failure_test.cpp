// A store that fails underneath: damaged pages, a full disk, a busy writer.
// Each is a ComponentError naming the company and what happened, never a
// false answer that a caller would read as "no more".
#include "demo/company_builder.h"
#include "demo/demo_catalogue.h"
#include "sage/company_fixture.h"
#include "sage/embedded_stock_data.h"
#include "sage/sqlite_connection.h"
#include "shared/files.h"
#include "support/other_user.h"
#include "support/small_disk.h"
#include "support/status_assertions.h"
#include "support/store_damage.h"

#include <filesystem>

namespace {

using SageTests::Contains;
using SageTests::RawStore;
using TestSupport::StoreDamage;

// Name that the failure and refusal texts below are expected to contain, so the companies these
// tests build must carry it.
constexpr const char* kCompanyName = "Tallyrow Demo Trading Ltd";

// Owns a temporary company. Folder must stay declared first: Path's initializer reads
// Folder.Path(), and Store's reads Path. Reordering the members would read one before it is built.
struct GeneratedCompany {
    TestSupport::TempDir Folder;
    std::string Path = Folder.Path() + "/Accdata";
    std::string Store = Path + "/stock.db";

    // A company with fewer than 10 products gets 8 transactions per product, otherwise 12. For
    // example, GeneratedCompany(5) gives 8 each and the default of 60 gives 12. EXPECT rather than
    // ASSERT, because gtest's fatal assertions cannot be used in a constructor.
    explicit GeneratedCompany(int products = 60, std::uint64_t seed = 1) {
        Sage::CompanyOptions options;
        options.Products = products;
        options.TransactionsPerProduct = products < 10 ? 8 : 12;
        options.Seed = seed;
        EXPECT_TRUE(TestSupport::Succeeded(Sage::CreateCompany(Path, options)));
    }
};

// Reads products until the scan ends or fails; the failure's text, if any.
std::string ScanAll(Sage::StockData& data, std::vector<std::string>& codes) {
    // An empty answer means the scan ran to its end. `codes` keeps whatever was read before a
    // failure, so a caller can see where the scan stopped.
    try {
        data.StartProductScan("", "");
        while (data.NextProduct())
            codes.push_back(data.GetProductField("STOCK_CODE"));
    } catch (const Sage::ComponentError& error) {
        // The component must record the same text it throws, so a caller that only polls
        // GetLastError sees the failure too.
        EXPECT_EQ(data.GetLastError(), error.what());
        return error.what();
    }
    return {};
}

// First reads the undamaged company to learn every code in scan order, then damages one products
// leaf page and scans again.
TEST(DamagedStore, AScanThatMeetsADamagedPageFailsAndNamesTheCompany) {
    GeneratedCompany company;
    std::vector<std::string> all;
    {
        // Scoped so this session is closed before StoreDamage rewrites the file underneath it.
        Sage::EmbeddedStockData data;
        ASSERT_TRUE(data.Login(company.Path, "MANAGER", "")) << data.GetLastError();
        ASSERT_EQ(ScanAll(data, all), "");
    }
    StoreDamage damage(company.Store);
    const auto leaves = damage.Pages("products", "leaf");
    // At least three leaves, so the middle one, index size/2 (for example 2 of 5), has pages both
    // before and after it. The scan then reads something before failing and misses something
    // after.
    ASSERT_GE(leaves.size(), 3u);
    ASSERT_TRUE(damage.Overwrite(leaves[leaves.size() / 2], 1));

    Sage::EmbeddedStockData data;
    ASSERT_TRUE(data.Login(company.Path, "MANAGER", "")) << data.GetLastError();
    EXPECT_EQ(data.GetProductCount(), std::to_string(all.size())); // the index still counts them
    std::vector<std::string> read;
    const std::string failure = ScanAll(data, read);
    EXPECT_TRUE(Contains(failure, "Reading the next product failed in the company"));
    EXPECT_TRUE(Contains(failure, kCompanyName));
    EXPECT_TRUE(Contains(failure, company.Path));
    EXPECT_TRUE(Contains(failure, "the company store is damaged"));
    // The damaged scan must yield a non-empty, strict prefix of the full order. It stops at the
    // damage, neither skipping past it nor ending quietly as if there were no more.
    EXPECT_GT(read.size(), 0u);
    EXPECT_LT(read.size(), all.size());
    EXPECT_EQ(read, std::vector<std::string>(all.begin(), all.begin() + read.size()));

    // The first product the scan could not reach cannot be found either: a
    // failure, where a product that is not there is only a "no".
    EXPECT_THROW(data.FindProduct(all[read.size()]), Sage::ComponentError);
    // The thrown lookup leaves the damage in the last error, while a code that is simply absent
    // gives false without throwing.
    EXPECT_TRUE(Contains(data.GetLastError(), "damaged"));
    EXPECT_FALSE(data.FindProduct("NO-SUCH-CODE"));
    // The first product sits before the damaged page, so it is still found in the same session
    // after the failures.
    EXPECT_TRUE(data.FindProduct(all.front())) << data.GetLastError();
}

// Only the transactions table is damaged, so the product scan must finish whole; each product's
// transaction walk either reads its full count or throws.
TEST(DamagedStore, AWalkThatMeetsADamagedPageFailsWhereItStands) {
    GeneratedCompany company(20);
    StoreDamage damage(company.Store);
    const auto leaves = damage.Pages("transactions", "leaf");
    ASSERT_GE(leaves.size(), 3u);
    ASSERT_TRUE(damage.Overwrite(leaves[leaves.size() / 2], 2));

    Sage::EmbeddedStockData data;
    ASSERT_TRUE(data.Login(company.Path, "MANAGER", "")) << data.GetLastError();
    std::vector<std::string> codes;
    ASSERT_EQ(ScanAll(data, codes), "");
    // Counts the products whose walk threw rather than ended.
    int failed = 0;
    for (const std::string& code : codes) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(data.FindProduct(code));
        // GetTranCount gives the length the walk should reach when nothing is damaged.
        const int expected = std::stoi(data.GetTranCount());
        int read = 0;
        try {
            // Everything from StartTranScan to the end of the walk is inside the try, so a throw
            // at any step counts as this product's failure.
            ASSERT_TRUE(data.StartTranScan(true));
            while (data.NextTran())
                ++read;
            // A walk that ends answered "no more": it read the whole chain.
            EXPECT_FALSE(data.ChainBroken()) << data.BrokenChainText();
            EXPECT_EQ(read, expected);
        } catch (const Sage::ComponentError& error) {
            ++failed;
            // A walk that throws must have stopped short of the count, not after reading
            // everything.
            EXPECT_LT(read, expected);
            EXPECT_TRUE(Contains(error.what(), "Reading the next transaction failed"));
            EXPECT_TRUE(Contains(error.what(), "damaged"));
        }
    }
    // Most chains run through the year, so through the middle page.
    EXPECT_GT(failed, static_cast<int>(codes.size()) / 2);
}

// A description of 9000 characters is larger than a page, so SQLite spills it onto overflow pages.
// The first of those pages is then damaged.
TEST(DamagedStore, AnOverflowPageOfALongDescriptionFailsTheScanAtThatProduct) {
    SageTests::SmallCompany company;
    {
        // Scoped so the raw connection has closed before the file is damaged.
        RawStore raw(company.Path);
        raw.Execute("UPDATE products SET DESCRIPTION = printf('%.*c', 9000, 'x') "
                    "WHERE STOCK_CODE = 'HOSE-15M'");
    }
    // StoreDamage works on the file's bytes directly, so no session may be open on the company
    // while it rewrites them.
    StoreDamage damage(company.Path + "/stock.db");
    const auto overflow = damage.Pages("products", "overflow");
    ASSERT_FALSE(overflow.empty());
    ASSERT_TRUE(damage.Overwrite(overflow.front(), 3));

    Sage::EmbeddedStockData data;
    ASSERT_TRUE(data.Login(company.Path, "MANAGER", "")) << data.GetLastError();
    std::vector<std::string> read;
    const std::string failure = ScanAll(data, read);
    // The scan is expected to deliver BOLT-M6 and then fail on HOSE-15M's row, whose description
    // cannot be read whole, so nothing after it appears.
    EXPECT_EQ(read, std::vector<std::string>{"BOLT-M6"});
    EXPECT_TRUE(Contains(failure, "damaged")) << failure;
}

// Page 1 holds SQLite's file header; junk there makes the file unrecognisable. The login then
// throws instead of answering false, and leaves the object logged out.
TEST(DamagedStore, ALoginToAStoreWhoseFirstPageIsJunkFailsRatherThanRefuses) {
    GeneratedCompany company(5);
    StoreDamage damage(company.Store);
    ASSERT_TRUE(damage.Overwrite(1, 4));
    Sage::EmbeddedStockData data;
    EXPECT_THROW(data.Login(company.Path, "MANAGER", ""), Sage::ComponentError);
    EXPECT_TRUE(Contains(data.GetLastError(), "Logging in failed in the company"));
    EXPECT_TRUE(Contains(data.GetLastError(), "is damaged or is not a company store"));
    EXPECT_FALSE(data.LoggedIn());
}

// What a login leaves in a store it refuses: nothing.
TEST(StoreLogin, AStoreOfAnotherSchemaIsRefusedBeforeAnythingInItChanges) {
    // Each case builds a readable SQLite file that is not a store this version accepts: a foreign
    // table, user_version 9, or version 2's tables without a journal. The login must answer false,
    // not throw, and must not call it damaged.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"another program's database", "CREATE TABLE notes(id INTEGER PRIMARY KEY, text)"},
        {"a later schema version", "CREATE TABLE setup(name, value); PRAGMA user_version = 9"},
        {"this version without a journal",
         "CREATE TABLE setup(name TEXT PRIMARY KEY, value TEXT); CREATE TABLE users(name, "
         "password_hash); CREATE TABLE products(STOCK_CODE); CREATE TABLE "
         "transactions(RECORD_NUMBER); PRAGMA user_version = 2"},
    };
    for (const auto& [name, sql] : cases) {
        SCOPED_TRACE(name);
        SageTests::SmallCompany company;
        const std::string store = company.Path + "/stock.db";
        // Removes the store SmallCompany made, so Create builds a fresh file holding only the
        // case's SQL.
        std::filesystem::remove(store);
        {
            // Scoped so the connection is closed and the file complete before its bytes are
            // snapshotted.
            Sage::Sql::Database other = Sage::Sql::OpenEmbedded(store, Sage::Sql::OpenMode::Create);
            other.Execute(sql);
        }
        std::string before;
        MKesLib::Result<std::string> readBefore = MKesLib::ReadTextFile(store);
        ASSERT_TRUE(readBefore.Ok()) << readBefore.Reason();
        before = std::move(readBefore).Value();

        Sage::EmbeddedStockData data;
        EXPECT_FALSE(data.Login(company.Path, "MANAGER", ""));
        EXPECT_FALSE(Contains(data.GetLastError(), "damaged"));
        std::string after;
        MKesLib::Result<std::string> readAfter = MKesLib::ReadTextFile(store);
        ASSERT_TRUE(readAfter.Ok()) << readAfter.Reason();
        after = std::move(readAfter).Value();
        EXPECT_EQ(after, before) << "the refused store was changed";
        // Byte 18 of an SQLite header is the write version: 1 for a rollback journal, 2 for
        // write-ahead logging. A refused login must not have switched the mode or left a -wal
        // file.
        EXPECT_EQ(static_cast<int>(after.at(18)), 1) << "switched to write-ahead logging";
        EXPECT_FALSE(std::filesystem::exists(store + "-wal"));
    }
}

// The superuser writes everywhere, so the login runs as an ordinary user.
TEST(StoreLogin, ACompanyThisUserMayOnlyReadIsRefusedAsSuchNotAsDamaged) {
    // A skip rather than a failure when no second user can be made, for example when the test is
    // not run with rights to create one.
    const TestSupport::OtherUser user;
    if (!user.Made())
        GTEST_SKIP() << user.SkipReason();
    namespace fs = std::filesystem;
    // Answer is the prefix the child's text must start with (OK, REFUSED or FAILED); Part is a
    // piece it must contain.
    struct Case {
        const char* Name;
        bool FolderWritable;
        bool StoreWritable;
        const char* Answer; // the start of the child's answer and a part of it
        const char* Part;
    };
    const std::vector<Case> cases = {
        {"folder and store writable", true, true, "OK", ""},
        {"folder read-only", false, true, "REFUSED", "this user may not write to its folder"},
        {"store read-only", true, false, "REFUSED", "this user may not write to its store"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        SageTests::SmallCompany company;
        const std::string store = company.Path + "/stock.db";
        // The parent folder is opened to 0755 so the other user can reach the company. The company
        // folder and the store then get write permission or not according to the case.
        fs::permissions(company.Folder.Path(), fs::perms(0755));
        fs::permissions(company.Path, fs::perms(test.FolderWritable ? 0777 : 0555));
        fs::permissions(store, fs::perms(test.StoreWritable ? 0666 : 0444));
        // The lambda turns each outcome into text: a true or false login becomes OK or REFUSED
        // plus the last error, and a throw becomes FAILED plus its message.
        const std::string answer = user.RunChild([&] {
            Sage::EmbeddedStockData data;
            try {
                const bool ok = data.Login(company.Path, "MANAGER", "");
                return std::string(ok ? "OK " : "REFUSED ") + data.GetLastError();
            } catch (const Sage::ComponentError& error) {
                return std::string("FAILED ") + error.what();
            }
        });
        // rfind with position 0 only matches at the start, so this checks the answer begins with
        // the expected word.
        EXPECT_EQ(answer.rfind(test.Answer, 0), 0u) << answer;
        EXPECT_TRUE(Contains(answer, test.Part));
        // A refusal must explain itself as read-only for this company, and must have created no
        // -wal file.
        if (std::string(test.Answer) == "REFUSED") {
            EXPECT_TRUE(Contains(answer, "can only be read, not changed"));
            EXPECT_TRUE(Contains(answer, kCompanyName));
            EXPECT_FALSE(Contains(answer, "damaged"));
            EXPECT_FALSE(fs::exists(store + "-wal"));
        }
        // Gives the company folder write access back before `company` is destroyed; files inside a
        // 0555 folder could not be deleted.
        fs::permissions(company.Path, fs::perms(0755));
    }
}

// A file system that can only be read refuses the login as read-only, also
// for the superuser.
TEST(StoreLogin, ACompanyOnAReadOnlyFileSystemIsRefusedAsOneThatCanOnlyBeRead) {
    // 4 << 20 is a 4 MiB disk. The company is made on it while it is writable, then the disk is
    // remounted read-only.
    TestSupport::TempDir root;
    TestSupport::SmallDisk disk(root.Path() + "/disk", 4 << 20);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.WhyNot();
    const std::string path = root.Path() + "/disk/Accdata";
    Sage::CompanyOptions options;
    options.Products = 3;
    ASSERT_TRUE(TestSupport::Succeeded(Sage::CreateCompany(path, options)));
    ASSERT_TRUE(disk.MakeReadOnly()) << "the small disk cannot be remounted read-only";

    Sage::EmbeddedStockData data;
    // Refusal is a false answer, not a throw: the store is readable and whole, only unwritable.
    EXPECT_FALSE(data.Login(path, "MANAGER", ""));
    EXPECT_TRUE(Contains(data.GetLastError(), "can only be read, not changed"));
    EXPECT_TRUE(Contains(data.GetLastError(), "read-only file system"));
    EXPECT_TRUE(Contains(data.GetLastError(), kCompanyName));
    EXPECT_FALSE(Contains(data.GetLastError(), "damaged"));
}

// A disk that fills while logged in: the write is not done, the store keeps
// what it held, and the text says the disk is full.
TEST(StoreWrites, AFullDiskFailsTheWriteAndSaysSo) {
    // A 2 MiB disk, small enough to fill. The login and product lookup happen before the fill, so
    // only the writes meet the full disk.
    TestSupport::TempDir root;
    TestSupport::SmallDisk disk(root.Path() + "/disk", 2 << 20);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.WhyNot();
    const std::string path = root.Path() + "/disk/Accdata";
    Sage::CompanyOptions options;
    options.Products = 3;
    ASSERT_TRUE(TestSupport::Succeeded(Sage::CreateCompany(path, options)));

    Sage::EmbeddedStockData data;
    ASSERT_TRUE(data.Login(path, "MANAGER", "")) << data.GetLastError();
    // Finds the first product by rowid with a raw query, so the test needs no knowledge of which
    // codes the company holds.
    ASSERT_TRUE(data.FindProduct(
        RawStore(path).Text("SELECT STOCK_CODE FROM products ORDER BY rowid LIMIT 1")));
    // Keeps transaction 1's DETAILS, to show later that the failed write changed nothing.
    const std::string details = RawStore(path).Text("SELECT DETAILS FROM transactions "
                                                    "WHERE RECORD_NUMBER = 1");
    ASSERT_TRUE(disk.Fill());

    // One write by itself, and a group whose commit meets the full disk.
    EXPECT_THROW(data.SetTranField("1", "DETAILS", "Meets a full disk"), Sage::ComponentError);
    EXPECT_TRUE(Contains(data.GetLastError(), "the disk that holds the company store is full"));
    EXPECT_TRUE(Contains(data.GetLastError(), kCompanyName));
    ASSERT_TRUE(data.BeginChanges()) << data.GetLastError();
    bool failed = false;
    try {
        // Each description differs from the one before ('a' + i % 26, so i=0 gives 'a' and i=1
        // gives 'b'), so every call is a real change. The full disk may be met by one of these
        // writes or only by the commit.
        for (int i = 0; i < 200 && !failed; ++i)
            data.SetProductField("DESCRIPTION", std::string(60, static_cast<char>('a' + i % 26)));
        data.CommitChanges();
    } catch (const Sage::ComponentError& thrown) {
        failed = true;
        EXPECT_TRUE(Contains(thrown.what(), "full")) << thrown.what();
    }
    EXPECT_TRUE(failed) << "nothing met the full disk";
    // Rolls back the open group after the failure before any other write is attempted.
    data.RollbackChanges();

    // After the disk is freed, the stored DETAILS are unchanged and the journal holds no rows. The
    // session that met the full disk can then write again.
    disk.Free();
    EXPECT_EQ(RawStore(path).Text("SELECT DETAILS FROM transactions WHERE RECORD_NUMBER = 1"),
              details);
    EXPECT_EQ(RawStore(path).Integer("SELECT count(*) FROM journal"), 0);
    EXPECT_TRUE(data.SetTranField("1", "DETAILS", "Room again")) << data.GetLastError();
}

// The raw connection's BEGIN IMMEDIATE takes SQLite's write lock, so BeginChanges waits, gives up
// with a busy failure, and then succeeds once the lock is released.
TEST(StoreWrites, AStoreKeptBusyByAnotherProgramFailsTheGroupAfterTheTimeout) {
    SageTests::SmallCompany company;
    Sage::EmbeddedStockData data;
    ASSERT_TRUE(data.Login(company.Path, "MANAGER", "")) << data.GetLastError();
    RawStore other(company.Path);
    other.Execute("BEGIN IMMEDIATE");
    EXPECT_THROW(data.BeginChanges(), Sage::ComponentError);
    EXPECT_TRUE(Contains(data.GetLastError(), "Beginning the changes failed in the company"));
    EXPECT_TRUE(Contains(data.GetLastError(), "busy"));
    other.Execute("ROLLBACK");
    EXPECT_TRUE(data.BeginChanges()) << data.GetLastError();
    // Rolls back the group opened on the line above before the test ends.
    data.RollbackChanges();
}

// Junk over a random stretch of a random page of small generated companies:
// every read ends whole or with a ComponentError that says what failed (or a
// login refused with its reason); nothing crashes, nothing runs for ever.
TEST(DamagedStore, RandomDamageEndsEveryReadWholeOrWithAFailureThatSaysWhat) {
    // `whole` counts strokes whose reads all ended normally; `failed` counts refused logins and
    // thrown failures.
    int whole = 0;
    int failed = 0;
    // A company takes a second to make (its password hash is slow by design),
    // so a few are made and each is copied for every stroke of damage.
    std::vector<std::unique_ptr<GeneratedCompany>> made;
    // Three template companies of four products each, seeds 1 to 3. Stroke seed % 3 copies one of
    // them: seed 1 uses made[1] and seed 3 uses made[0].
    for (std::uint64_t seed = 1; seed <= 3; ++seed)
        made.push_back(std::make_unique<GeneratedCompany>(4, seed));
    // Each login checks the password against its slow hash: a few dozen
    // strokes keep the test quick.
    for (std::uint64_t seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TestSupport::TempDir folder;
        const std::string path = folder.Path() + "/Accdata";
        ASSERT_TRUE(TestSupport::CopyCompany(made[seed % made.size()]->Path, path));
        {
            StoreDamage damage(path + "/stock.db");
            Sage::Demo::SplitMix64 random(seed * 7919);
            // Pages count from 1. The damaged stretch starts at a random offset, and its length,
            // at least 1, is drawn from what remains of the page after that offset.
            const auto page = 1 + static_cast<long long>(
                                      random.Below(static_cast<std::uint64_t>(damage.PageCount())));
            const auto offset =
                static_cast<long long>(random.Below(static_cast<std::uint64_t>(damage.PageSize())));
            const auto length = 1 + static_cast<long long>(random.Below(
                                        static_cast<std::uint64_t>(damage.PageSize() - offset)));
            ASSERT_TRUE(damage.Overwrite(page, seed, offset, length));
        }

        Sage::EmbeddedStockData data;
        std::string stopped;
        try {
            // A refused login counts as a failure with a non-empty reason. `continue` skips the
            // counting at the end of the loop, which would otherwise count it again.
            if (!data.Login(path, "MANAGER", "")) {
                stopped = data.GetLastError();
                EXPECT_FALSE(stopped.empty());
                ++failed;
                continue;
            }
            std::vector<std::string> codes;
            // The count is discarded; it is called only so any failure in it is met.
            data.GetProductCount();
            data.StartProductScan("", "");
            while (data.NextProduct()) {
                codes.push_back(data.GetProductField("STOCK_CODE"));
                // With four products per company, more than 1000 codes can only mean the scan is
                // looping.
                ASSERT_LT(codes.size(), 1000u) << "the scan does not end";
            }
            for (const std::string& code : codes) {
                // A product the lookup cannot find after damage is skipped, not failed.
                if (!data.FindProduct(code))
                    continue;
                // The field and count are read only to exercise the reads; their values are not
                // checked.
                data.GetProductField("LAST_PURCHASE_PRICE");
                data.GetTranCount();
                int walked = 0;
                if (data.StartTranScan(true))
                    while (data.NextTran()) {
                        data.GetTranField("DATE");
                        data.GetTranField("QUANTITY");
                        // Bounds the walk, so damage that links a chain back on itself fails the
                        // test instead of hanging it.
                        ASSERT_LT(++walked, 10000) << "the walk does not end";
                    }
            }
        } catch (const Sage::ComponentError& thrown) {
            // A thrown failure must also be the last error and must say something.
            stopped = thrown.what();
            EXPECT_EQ(data.GetLastError(), stopped);
            EXPECT_FALSE(stopped.empty());
        }
        if (stopped.empty())
            ++whole;
        else
            ++failed;
    }
    // Both kinds of ending were met, or the damage was not where it matters.
    EXPECT_GT(whole, 0);
    // Only non-empty counts of both kinds show the damage reached data the reads depend on.
    EXPECT_GT(failed, 0);
}

} // namespace
