/*
 * Tests that a transaction walk or product scan left part way through gets in the way of nothing.
 * It must not block writes made through the same EmbeddedStockData, changes committed through a
 * separate RawStore connection, or a logout. PartReadCases gives two readings, each with a Start
 * that stops part way, a Finish that reads on, and the rows Finish must return. Each test repeats
 * its steps for both readings on a new SmallCompany and on each backend. SnapshotHeld looks from
 * outside, through RawStore, for any connection still holding a snapshot.
 */
#include "sage/company_fixture.h"
#include "sage/embedded_stock_data.h"

#include <chrono>
#include <functional>
#include <thread>

// A transaction walk or product scan reads its rows in one read transaction.
// Whatever happens while one is part way through must behave as if it were
// not there: our own writes go through, other programs' changes are seen,
// and nothing keeps the store held after a logout.

namespace {

using SageTests::RawStore;
using SageTests::SmallCompany;
using SageTests::WalkChain;
using Records = std::vector<std::string>;

// A reading stopped part way, and what is left of it.
struct PartRead {
    // Names the reading in the test trace.
    const char* Name;
    // Logs nothing in or out; it expects a logged-in object and leaves the reading part way
    // through.
    std::function<void(Sage::StockData&)> Start;
    // Reads on to the end and returns the records or codes it got.
    std::function<Records(Sage::StockData&)> Finish;
    // What Finish must return when nothing in between disturbed the reading.
    Records Rest;
};

// Built once, on first use, and shared by every test.
const std::vector<PartRead>& PartReadCases() {
    static const std::vector<PartRead> reads = {
        {"three rows of a chain of four",
         [](Sage::StockData& data) {
             // BOLT-M6's chain runs 1, 3, 4, 6, so after three steps only record 6 is left for
             // Finish.
             ASSERT_TRUE(data.FindProduct("BOLT-M6"));
             ASSERT_TRUE(data.StartTranScan(true));
             for (const char* record : {"1", "3", "4"}) {
                 ASSERT_TRUE(data.NextTran()) << data.GetLastError();
                 EXPECT_EQ(data.GetTranField("RECORD_NUMBER"), record);
             }
         },
         [](Sage::StockData& data) {
             Records records;
             while (data.NextTran())
                 records.push_back(data.GetTranField("RECORD_NUMBER"));
             // Finishing must also leave the chain whole, whatever was written while the walk was
             // paused.
             EXPECT_FALSE(data.ChainBroken()) << data.BrokenChainText();
             return records;
         },
         {"6"}},
        {"the first product of a scan",
         [](Sage::StockData& data) {
             // The scan meets BOLT-M6 first, leaving HOSE-15M and PAINT-WHT5L for Finish.
             ASSERT_TRUE(data.StartProductScan("", ""));
             ASSERT_TRUE(data.NextProduct()) << data.GetLastError();
             EXPECT_EQ(data.GetProductField("STOCK_CODE"), "BOLT-M6");
         },
         [](Sage::StockData& data) {
             Records codes;
             while (data.NextProduct())
                 codes.push_back(data.GetProductField("STOCK_CODE"));
             // Running off the end of the scan must not leave an error behind.
             EXPECT_EQ(data.GetLastError(), "");
             return codes;
         },
         {"HOSE-15M", "PAINT-WHT5L"}},
    };
    return reads;
}

// Another program's commit between our read and our write: a write that
// tried to grow our read transaction into a write one would be refused.
constexpr const char* kChangeElsewhere =
    "UPDATE transactions SET DETAILS = 'Changed elsewhere' WHERE RECORD_NUMBER = 5";

// 1 while another connection still reads from a snapshot: in SQLite the busy
// column of a full checkpoint that truncates the log, on the server a
// connection left inside a transaction. A connection closed is gone from the
// server's list only once its server process has ended, a moment later.
long long SnapshotHeld(RawStore& raw) {
    // On the server, polls up to 100 times 50 ms, about five seconds, for connections left inside
    // a transaction to go away.
    if (raw.Database.Kind() == Sage::Sql::Backend::Server) {
        for (int wait = 0; wait < 100; ++wait) {
            if (raw.Integer("SELECT count(*) FROM pg_stat_activity "
                            "WHERE datname = current_database() AND pid <> pg_backend_pid() "
                            "AND state LIKE 'idle in transaction%'") == 0)
                return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Still there after the last wait counts as held.
        return 1;
    }
    // Busy timeout 0 makes the checkpoint answer at once when a reader blocks it, instead of
    // waiting for that reader.
    raw.Database.SetBusyTimeout(0);
    // The first column of wal_checkpoint is its busy flag: 1 when a reader kept the log from being
    // truncated.
    return raw.Integer("PRAGMA wal_checkpoint(TRUNCATE)");
}

class PartReads : public ::testing::TestWithParam<SageTests::StoreKind> {};

INSTANTIATE_TEST_SUITE_P(Backends, PartReads, SageTests::kBothBackends, SageTests::BackendName);

TEST_P(PartReads, OwnWritesAreStoredAndJournalledAndTheReadingCarriesOn) {
    for (const PartRead& read : PartReadCases()) {
        SCOPED_TRACE(read.Name);
        SmallCompany company({}, GetParam());
        Sage::EmbeddedStockData data;
        ASSERT_TRUE(data.Login(company.Path, "MANAGER", "")) << data.GetLastError();
        read.Start(data);
        RawStore raw(company.Path);
        // The commit elsewhere lands between the paused read and our writes.
        raw.Execute(kChangeElsewhere);

        // Record 4 has already been passed by the walk, and the write must still go through.
        EXPECT_TRUE(data.SetTranField("4", "DETAILS", "Trade counter sale")) << data.GetLastError();
        EXPECT_TRUE(data.SetProductField("DESCRIPTION", "Hex bolt M6 x 40mm (box 100)"))
            << data.GetLastError();
        // Our own read sees our own write at once.
        EXPECT_EQ(data.GetProductField("DESCRIPTION"), "Hex bolt M6 x 40mm (box 100)");

        EXPECT_EQ(raw.Rows("SELECT RECORD_NUMBER, DETAILS FROM transactions "
                           "WHERE RECORD_NUMBER IN (4, 5) ORDER BY 1"),
                  (Records{"4|Trade counter sale", "5|Changed elsewhere"}));
        EXPECT_EQ(raw.Text("SELECT DESCRIPTION FROM products WHERE STOCK_CODE = 'BOLT-M6'"),
                  "Hex bolt M6 x 40mm (box 100)");
        // One journal row for each field changed through the component, with the old and the new
        // value. The change made through RawStore to record 5 is not journalled.
        EXPECT_EQ(raw.Rows("SELECT RECORD_KEY, FIELD_NAME, OLD_VALUE, NEW_VALUE FROM journal "
                           "ORDER BY JOURNAL_ID"),
                  (Records{"4|DETAILS|Midland Fixings Supply|Trade counter sale",
                           "BOLT-M6|DESCRIPTION|Hex bolt M6 x 40mm (box 50)|"
                           "Hex bolt M6 x 40mm (box 100)"}));
        // The paused reading carries on as if nothing had been written.
        EXPECT_EQ(read.Finish(data), read.Rest);
    }
}

TEST_P(PartReads, GroupsOfChangesCommitAndRollBack) {
    for (const PartRead& read : PartReadCases()) {
        SCOPED_TRACE(read.Name);
        SmallCompany company({}, GetParam());
        Sage::EmbeddedStockData data;
        ASSERT_TRUE(data.Login(company.Path, "MANAGER", "")) << data.GetLastError();
        read.Start(data);
        RawStore raw(company.Path);
        raw.Execute(kChangeElsewhere);

        // The first group is committed, and both of its changes must stick.
        ASSERT_TRUE(data.BeginChanges()) << data.GetLastError();
        EXPECT_TRUE(data.SetTranField("6", "REFERENCE", "INV1101A")) << data.GetLastError();
        EXPECT_TRUE(data.SetProductField("LAST_PURCHASE_PRICE", "4.40")) << data.GetLastError();
        ASSERT_TRUE(data.CommitChanges()) << data.GetLastError();

        ASSERT_TRUE(data.BeginChanges()) << data.GetLastError();
        EXPECT_TRUE(data.SetTranField("6", "REFERENCE", "UNDONE"));
        // The second group is rolled back, so "UNDONE" must never reach the store.
        data.RollbackChanges();

        EXPECT_EQ(raw.Text("SELECT REFERENCE FROM transactions WHERE RECORD_NUMBER = 6"),
                  "INV1101A");
        // "4.40" comes back as "4.4", so the price is not stored as the exact text given.
        EXPECT_EQ(raw.Text("SELECT LAST_PURCHASE_PRICE FROM products WHERE STOCK_CODE = 'BOLT-M6'"),
                  "4.4");
        // Only the two committed changes are journalled; the rolled-back one leaves no row.
        EXPECT_EQ(raw.Integer("SELECT count(*) FROM journal"), 2);
        EXPECT_EQ(read.Finish(data), read.Rest);
    }
}

// SQL committed through another connection after a reading has started, and a check of what the
// logged-in object sees next.
struct ChangeElsewhere {
    const char* Name;
    const char* Sql;
    std::function<void(Sage::StockData&, const PartRead&)> Check;
};

TEST_P(PartReads, ChangesCommittedElsewhereAreSeenByWhatComesNext) {
    const std::vector<ChangeElsewhere> changes = {
        {"a transaction added to the chain",
         "INSERT INTO transactions(RECORD_NUMBER, STOCK_CODE, PREV_ITEM, NEXT_ITEM, DATE, TYPE, "
         "REFERENCE, DETAILS, QUANTITY) VALUES(7, 'BOLT-M6', 6, 0, '2026-04-02', 4, 'INV1150', "
         "'Cash sale', 5);"
         "UPDATE transactions SET NEXT_ITEM = 7 WHERE RECORD_NUMBER = 6;"
         "UPDATE products SET LAST_TRAN = 7, NO_OF_TRAN = 5 WHERE STOCK_CODE = 'BOLT-M6'",
         [](Sage::StockData& data, const PartRead&) {
             // Record 7, linked after 6 elsewhere, turns up in a new walk and the chain stays
             // whole.
             EXPECT_EQ(WalkChain(data), (Records{"1", "3", "4", "6", "7"}));
             EXPECT_FALSE(data.ChainBroken()) << data.BrokenChainText();
         }},
        {"the year moved on",
         "UPDATE setup SET value = '2027' WHERE name = 'FINANCIAL_YEAR';"
         "UPDATE setup SET value = '4' WHERE name = 'START_MONTH'",
         [](Sage::StockData& data, const PartRead& read) {
             EXPECT_EQ(data.GetSetupField("FINANCIAL_YEAR"), "2027");
             EXPECT_EQ(data.GetSetupField("START_MONTH"), "4");
             // New setup values are read, and the paused reading still finishes with its usual
             // rows.
             EXPECT_EQ(read.Finish(data), read.Rest);
         }},
        {"a product added",
         "INSERT INTO products(STOCK_CODE, DESCRIPTION) VALUES('ZINC-PLT', 'Zinc plate')",
         [](Sage::StockData& data, const PartRead&) {
             // The product count goes from 3 to 4, and the new product can be found.
             EXPECT_EQ(data.GetProductCount(), "4");
             EXPECT_TRUE(data.FindProduct("ZINC-PLT")) << data.GetLastError();
         }},
    };
    for (const ChangeElsewhere& change : changes) {
        for (const PartRead& read : PartReadCases()) {
            SCOPED_TRACE(std::string(change.Name) + " after " + read.Name);
            SmallCompany company({}, GetParam());
            Sage::EmbeddedStockData data;
            ASSERT_TRUE(data.Login(company.Path, "MANAGER", "")) << data.GetLastError();
            // The year is read once before the change, so the check afterwards shows that a fresh
            // value is read and not a kept one.
            EXPECT_EQ(data.GetSetupField("FINANCIAL_YEAR"), "2026");
            read.Start(data);
            // The temporary RawStore runs the change and is gone before Check looks.
            RawStore(company.Path).Execute(change.Sql);
            change.Check(data, read);
        }
    }
}

TEST_P(PartReads, FinishingOrLoggingOutLetsGoOfTheStore) {
    for (const PartRead& read : PartReadCases()) {
        SCOPED_TRACE(read.Name);
        SmallCompany company({}, GetParam());
        Sage::EmbeddedStockData data;
        ASSERT_TRUE(data.Login(company.Path, "MANAGER", "")) << data.GetLastError();
        RawStore raw(company.Path);
        // Something in the log, so that a reader left behind would hold it.
        raw.Execute(kChangeElsewhere);
        read.Start(data);
        EXPECT_EQ(read.Finish(data), read.Rest);
        // Once a reading is finished, no snapshot may be left behind.
        EXPECT_EQ(SnapshotHeld(raw), 0);

        // A fresh change in the log, so that a reading left open by Logout would show as held.
        raw.Execute("UPDATE transactions SET DETAILS = 'Changed again' WHERE RECORD_NUMBER = 5");
        read.Start(data);
        // Logout in the middle of a reading must end it.
        data.Logout();
        EXPECT_FALSE(data.NextTran());
        EXPECT_FALSE(data.NextProduct());
        // Both Next calls fail and leave this error, whichever reading was open.
        EXPECT_EQ(data.GetLastError(), "Not logged in to a company");
        EXPECT_EQ(SnapshotHeld(raw), 0);

        ASSERT_TRUE(data.Login(company.Path, "MANAGER", "")) << data.GetLastError();
        EXPECT_FALSE(data.NextTran()); // the old walk is gone with the login
        // After the new login a fresh walk starts again from the chain's first record.
        ASSERT_TRUE(data.FindProduct("BOLT-M6"));
        EXPECT_EQ(WalkChain(data), (Records{"1", "3", "4", "6"}));
    }
}

} // namespace
