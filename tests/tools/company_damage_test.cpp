/*
 * Runs the company tool's check on damaged copies of a small generated company and asserts how it
 * reports each one. Each copy has either one whole page of stock.db overwritten with random bytes,
 * or one field of a transaction or product record rewritten through SQLite to a value the check
 * should reject. Each check runs as a child process under a watchdog thread that kills it after
 * twenty seconds, so a hang becomes a failed expectation instead of a stuck test. Fixed seeds make
 * the damage repeat from run to run on the same standard library.
 */
#include "support/test_environment.h"
#include "tools/child_process.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Result of one check; Hung is set only by the watchdog, and Errors holds what the child wrote to
// its error file.
struct Outcome {
    int ExitCode = -1;
    bool Hung = false;
    std::string Output;
    std::string Errors;
};

// `check` on a company, killed when it has not ended within the deadline.
Outcome CheckWithDeadline(const std::string& path, const std::string& errorFile) {
    ToolTests::ChildProcess child({ToolTests::CompanyTool(), "check", path}, "", errorFile);
    Outcome outcome;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    // wait_for with a predicate returns false only when the twenty seconds pass with done still
    // false; the watchdog then marks the run hung and kills the child, which ends the Wait below.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, std::chrono::seconds(20), [&] { return done; })) {
            outcome.Hung = true;
            child.Signal(SIGKILL);
        }
    });
    outcome.ExitCode = child.Wait();
    {
        // done is set under the mutex before notifying, so the watchdog either sees it in its
        // predicate or is woken; unlocked, the notify could fall between its check and its wait
        // and be lost.
        std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_one();
    // Joined before the outcome is read and returned, so the watchdog's write of Hung is complete.
    watchdog.join();
    outcome.Output = child.Output();
    std::ifstream errors(errorFile);
    outcome.Errors.assign(std::istreambuf_iterator<char>(errors), {});
    return outcome;
}

// Damage of a random page or a random field of small generated companies:
// the check never crashes or hangs, and always says something is wrong:
// exit 1 naming the damaged record, or exit 2 saying why the store cannot
// be read.
TEST(CompanyDamage, CheckNamesEveryDamageWithoutCrashOrHang) {
    TestSupport::TempDir work;
    TestSupport::TempDir logs;
    const std::string original = work.Path() + "/original";
    {
        ToolTests::ChildProcess create(
            {ToolTests::CompanyTool(), "create", original, "--products", "8", "--seed", "11"}, "",
            logs.File("create"));
        ASSERT_EQ(create.Wait(), 0);
    }
    // The page size is the big-endian 16-bit number at offset 16 of the header.
    std::ifstream header(original + "/stock.db", std::ios::binary);
    unsigned char bytes[18] = {};
    header.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    // Example: bytes 16 and 17 of 0x10 and 0x00 give 0x1000, a page size of 4096.
    const std::uintmax_t pageSize = static_cast<std::uintmax_t>(bytes[16]) << 8 | bytes[17];
    ASSERT_GE(pageSize, 512U);
    // Integer division, so pages counts only whole pages; they are numbered from 1, the first
    // holding the header.
    const std::uintmax_t pages = fs::file_size(original + "/stock.db") / pageSize;
    std::mt19937_64 random(2026);
    const auto pick = [&](std::uintmax_t low, std::uintmax_t high) {
        return std::uniform_int_distribution<std::uintmax_t>(low, high)(random);
    };
    struct FieldDamage {
        const char* Sql;
        const char* Named; // what the report must name
    };
    // %R is a transaction record number, %P a product rowid and %M a month; Named is filled the
    // same way before it is searched for in the report.
    const FieldDamage fields[] = {
        {"UPDATE transactions SET QUANTITY = 'junk' WHERE RECORD_NUMBER = %R", "record %R"},
        {"UPDATE transactions SET DATE = '2026-13-45' WHERE RECORD_NUMBER = %R", "record %R"},
        {"UPDATE transactions SET TYPE = 77 WHERE RECORD_NUMBER = %R", "record %R"},
        {"UPDATE transactions SET NEXT_ITEM = 100000 WHERE RECORD_NUMBER = %R", "record %R"},
        {"UPDATE transactions SET SALES_PRICE = x'01' WHERE RECORD_NUMBER = %R", "record %R"},
        {"UPDATE transactions SET DETAILS = printf('%.99c', 'd') WHERE RECORD_NUMBER = %R",
         "record %R"},
        {"UPDATE transactions SET STOCK_CODE = 'NOBODY' WHERE RECORD_NUMBER = %R", "record %R"},
        {"UPDATE products SET COST_MTH%M = 'x' WHERE rowid = %P", "COST_MTH%M"},
        {"UPDATE products SET FIRST_TRAN = -5 WHERE rowid = %P", "FIRST_TRAN"},
        {"UPDATE products SET DESCRIPTION = x'ff' WHERE rowid = %P", "DESCRIPTION"},
    };
    // Replaces every occurrence of each mark, searching from the start each time; the values are
    // digits, so no mark reappears. Example: "COST_MTH%M" with month 7 gives "COST_MTH7".
    const auto fill = [&](std::string text, const std::string& record, const std::string& product,
                          const std::string& month) {
        for (const auto& [mark, value] :
             {std::pair<std::string, std::string>{"%R", record}, {"%P", product}, {"%M", month}})
            for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark))
                text.replace(at, 2, value);
        return text;
    };
    // Even attempts overwrite a page, odd ones damage a field: twelve of each.
    for (int attempt = 0; attempt < 24; ++attempt) {
        const std::string path = work.Path() + "/damaged" + std::to_string(attempt);
        fs::copy(original, path);
        std::string named;
        std::string what;
        if (attempt % 2 == 0) {
            const std::uintmax_t page = pick(1, pages);
            std::fstream store(path + "/stock.db", std::ios::in | std::ios::out | std::ios::binary);
            // Page p starts at (p - 1) * pageSize, so page 1 overwrites the header itself; with
            // 4096-byte pages, page 3 starts at offset 8192.
            store.seekp(static_cast<std::streamoff>((page - 1) * pageSize));
            for (std::uintmax_t i = 0; i < pageSize; ++i)
                store.put(static_cast<char>(pick(0, 255)));
            // named stays empty for page damage, so such a run is judged only by its exit code
            // and, for exit 2, the error text.
            what = "page " + std::to_string(page) + " of " + std::to_string(pages);
        } else {
            const FieldDamage& damage = fields[pick(0, std::size(fields) - 1)];
            const std::string record = std::to_string(pick(1, 40));
            // Products range over 1 to 8, matching the --products 8 given at creation.
            const std::string product = std::to_string(pick(1, 8));
            const std::string month = std::to_string(pick(1, 12));
            what = fill(damage.Sql, record, product, month);
            named = fill(damage.Named, record, product, month);
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open((path + "/stock.db").c_str(), &db), SQLITE_OK);
            // EXPECT rather than ASSERT so a failed update still runs the check, with the SQL in
            // the message.
            EXPECT_EQ(sqlite3_exec(db, what.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << what;
            sqlite3_close(db);
        }
        // Attaches the damaged page or the SQL to every failure below.
        SCOPED_TRACE(what);
        const Outcome outcome = CheckWithDeadline(path, logs.File("check"));
        EXPECT_FALSE(outcome.Hung);
        ASSERT_TRUE(outcome.ExitCode == 1 || outcome.ExitCode == 2)
            << "exit " << outcome.ExitCode << "\n"
            << outcome.Output << outcome.Errors;
        if (outcome.ExitCode == 2) {
            EXPECT_NE(outcome.Errors.find("company store"), std::string::npos) << outcome.Errors;
        } else if (!named.empty()) {
            EXPECT_NE(outcome.Output.find(named), std::string::npos) << outcome.Output;
        }
    }
}

} // namespace
