/*
 * Tests moving a company store from schema version 1 to the current version. MakeOld rebuilds a
 * version-1 journal from a current company. Integrity readers must read it without changing a
 * byte, and only a login that succeeds may upgrade it; a store of a later version is refused with
 * that version named. A login killed at various moments must leave either version 1 or the current
 * version, each whole, and the next login then completes the upgrade.
 */
#include "company_fixture.h"
#include "integrity/company_records.h"
#include "sage/store_fields.h"
#include "shared/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using SageTests::Contains;
using SageTests::RawStore;
using SageTests::SmallCompany;

// Turns a company of this version into one the previous version made: the
// journal without its changes, and `rows` rows in it, one every few fields.
void MakeOld(const std::string& path, int rows) {
    // The indexes go first because SQLite will not drop a column that an index still uses.
    // User_version is set last.
    RawStore raw(path);
    raw.Execute("DROP INDEX journal_change; DROP INDEX journal_record; DROP INDEX journal_undoes;"
                "ALTER TABLE journal DROP COLUMN UNDOES; ALTER TABLE journal DROP COLUMN "
                "CHANGE_KIND; ALTER TABLE journal DROP COLUMN CHANGE_NUMBER;");
    // All inserts share one transaction, so even 200000 rows commit once.
    raw.Execute("BEGIN");
    Sage::Sql::Statement insert(
        raw.Database, "INSERT INTO journal(CHANGED_AT, USER_NAME, TABLE_NAME, RECORD_KEY, "
                      "FIELD_NAME, OLD_VALUE, NEW_VALUE) VALUES('2025-01-01T00:00:00.000Z', "
                      "'MANAGER', 'transactions', ?1, 'DETAILS', 'old', ?2)");
    for (int i = 1; i <= rows; ++i) {
        // Record keys cycle through 1 to 6: i=1 gives "2", i=5 gives "6", and i=6 gives "1".
        insert.Bind(1, std::to_string(1 + i % 6)).Bind(2, "new " + std::to_string(i));
        insert.Run();
    }
    raw.Execute("COMMIT; PRAGMA user_version = 1");
}

// Answers an empty string, after a failed expectation, when the store file cannot be read.
std::string Bytes(const std::string& path) {
    std::string text;
    MKesLib::Result<std::string> readText = MKesLib::ReadTextFile(path + "/stock.db");
    EXPECT_TRUE(readText.Ok()) << readText.Reason();
    if (readText.Ok())
        text = std::move(readText).Value();
    return text;
}

long long Version(const std::string& path) {
    return RawStore(path).Integer("PRAGMA user_version");
}

// The readers must number old rows 1, 2, 3 and call each a save, while leaving the file byte for
// byte as it was, still at version 1.
TEST(StoreUpgrade, ReadersReadAnOldStoreAndLeaveItAsItWas) {
    SmallCompany company;
    MakeOld(company.Path, 3);
    const std::string before = Bytes(company.Path);
    const auto journal = Integrity::ReadJournal(company.Path);
    ASSERT_TRUE(journal.Ok()) << journal.Reason();
    ASSERT_EQ(journal.Value().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(journal.Value()[i].ChangeNumber, static_cast<long long>(i + 1));
        EXPECT_EQ(journal.Value()[i].ChangeKind, "save");
    }
    const auto records = Integrity::ReadCompanyRecords(company.Path);
    EXPECT_TRUE(records.Ok()) << records.Reason();
    EXPECT_EQ(Bytes(company.Path), before);
    EXPECT_EQ(Version(company.Path), 1);
}

// A wrong password leaves the store at version 1. Only the correct one upgrades it.
TEST(StoreUpgrade, OnlyALoginThatHoldsTheCompanyUpgradesIt) {
    Sage::CompanyOptions options;
    options.Password = "s3cret";
    SmallCompany company(options);
    MakeOld(company.Path, 5);
    {
        Sage::EmbeddedStockData data;
        EXPECT_FALSE(data.Login(company.Path, "MANAGER", "wrong"));
        EXPECT_EQ(Version(company.Path), 1);
    }
    Sage::EmbeddedStockData data;
    ASSERT_TRUE(data.Login(company.Path, "MANAGER", "s3cret")) << data.GetLastError();
    EXPECT_EQ(Version(company.Path), Sage::kStoreSchemaVersion);
    // Each old row is a change of its own; what comes next takes the next number.
    ASSERT_TRUE(data.FindProduct("BOLT-M6"));
    ASSERT_TRUE(data.SetProductField("DESCRIPTION", "Bolts"));
    // The five rows MakeOld wrote become changes 1 to 5 with kind save, and the new description
    // save takes 6.
    EXPECT_EQ(
        RawStore(company.Path)
            .Rows("SELECT CHANGE_NUMBER, CHANGE_KIND FROM journal "
                  "ORDER BY JOURNAL_ID"),
        (std::vector<std::string>{"1|save", "2|save", "3|save", "4|save", "5|save", "6|save"}));
    // An old row can be undone like any change.
    Sage::UndoPlan plan;
    // Undoing change 6, the description save, must bring back the description the company had
    // before.
    EXPECT_TRUE(data.UndoChange(6, plan)) << data.GetLastError();
    EXPECT_EQ(data.GetProductField("DESCRIPTION"), "Hex bolt M6 x 40mm (box 50)");
}

// Both the integrity reader and the login must refuse, name version 3, and leave the store at
// version 3.
TEST(StoreUpgrade, AStoreOfANewerVersionIsRefusedWithItsVersionNamed) {
    SmallCompany company;
    RawStore(company.Path).Execute("PRAGMA user_version = 3");
    const auto journal = Integrity::ReadJournal(company.Path);
    EXPECT_FALSE(journal.Ok());
    EXPECT_TRUE(Contains(journal.Reason(), "schema version 3"));
    Sage::EmbeddedStockData data;
    EXPECT_FALSE(data.Login(company.Path, "MANAGER", ""));
    EXPECT_TRUE(Contains(data.GetLastError(), "schema version 3"));
    EXPECT_EQ(Version(company.Path), 3);
}

// Killed at any moment of its upgrade, a store is either still the old
// version, whole, or the new one, whole; the next login finishes the job.
TEST(StoreUpgrade, AKillDuringTheUpgradeLeavesOneVersionOrTheOther) {
    // 200000 journal rows make the upgrade take long enough for the kills to land at different
    // stages.
    constexpr int kRows = 200000;
    SmallCompany original;
    MakeOld(original.Path, kRows);
    int sawOld = 0, sawNew = 0;
    // Each delay kills a fresh copy of the old company, from at once (0 ms) to 400 ms after the
    // child starts its login.
    for (const int delay : {0, 2, 10, 40, 120, 400}) {
        SCOPED_TRACE("killed after " + std::to_string(delay) + " ms");
        TestSupport::TempDir folder;
        const std::string path = folder.Path() + "/Accdata";
        std::filesystem::copy(original.Path, path, std::filesystem::copy_options::recursive);
        // The child only logs in, which runs the upgrade, and leaves with _exit so none of the
        // parent's test state is torn down in the child.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Sage::EmbeddedStockData data;
            const bool in = data.Login(path, "MANAGER", "");
            ::_exit(in ? 0 : 1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        ::kill(child, SIGKILL);
        int status = 0;
        // Reaps the killed child before the store is opened.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        {
            RawStore raw(path);
            // Version 1 must still have the old journal's 8 columns: the seven MakeOld fills plus
            // JOURNAL_ID. Any other version must be the current one, with every change number
            // equal to its JOURNAL_ID; both must keep all the rows.
            const long long version = raw.Integer("PRAGMA user_version");
            const long long columns =
                raw.Integer("SELECT count(*) FROM pragma_table_info('journal')");
            EXPECT_EQ(raw.Integer("SELECT count(*) FROM journal"), kRows);
            if (version == 1) {
                ++sawOld;
                EXPECT_EQ(columns, 8);
            } else {
                ++sawNew;
                EXPECT_EQ(version, Sage::kStoreSchemaVersion);
                EXPECT_EQ(raw.Integer("SELECT count(*) FROM journal WHERE CHANGE_NUMBER <> "
                                      "JOURNAL_ID"),
                          0);
            }
        }
        // Whatever the kill left, a plain login must end at the current version.
        Sage::EmbeddedStockData data;
        ASSERT_TRUE(data.Login(path, "MANAGER", "")) << data.GetLastError();
        EXPECT_EQ(Version(path), Sage::kStoreSchemaVersion);
    }
    // Only the old state is required to be seen, which delay 0 should give; the new state may
    // never appear.
    EXPECT_GT(sawOld, 0);
}

} // namespace
