/*
 * Tests the write side of Sage::EmbeddedStockData on both store kinds. It covers which values each
 * transaction and product field accepts, refusals for bad records or no current product, the
 * journal row each accepted write adds, and write groups opened with BeginChanges and closed by
 * commit, rollback or an ended login. SetUp logs in and makes BOLT-M6 current. The helpers re-read
 * values by walking to record 3 or re-finding the product, and count journal rows through a
 * separate raw connection, so checks compare against the store.
 */
#include "sage/company_fixture.h"
#include "sage/embedded_stock_data.h"

#include <optional>
#include <regex>

namespace {

using SageTests::Contains;
using SageTests::RawStore;
using SageTests::SmallCompany;

// Each Writes test gets a fresh company, so journal counts start at zero.
class Writes : public ::testing::TestWithParam<SageTests::StoreKind> {
protected:
    void SetUp() override {
        ASSERT_TRUE(Data.Login(Company.Path, "MANAGER", "")) << Data.GetLastError();
        ASSERT_TRUE(Data.FindProduct("BOLT-M6"));
    }

    // Transaction 3 (BOLT-M6's goods out) made current by walking to it, so
    // what is read comes from the store, not from a copy of the last write.
    std::string StoredTranField(const std::string& field) {
        EXPECT_TRUE(Data.FindProduct("BOLT-M6"));
        EXPECT_TRUE(Data.StartTranScan(true));
        // The walk stops at record 3 and reads the field while it is current.
        while (Data.NextTran())
            if (Data.GetTranField("RECORD_NUMBER") == "3")
                return Data.GetTranField(field);
        ADD_FAILURE() << "record 3 not in the chain";
        return {};
    }

    // The product-side counterpart: BOLT-M6 is found again before the read.
    std::string StoredProductField(const std::string& field) {
        EXPECT_TRUE(Data.FindProduct("BOLT-M6"));
        return Data.GetProductField(field);
    }

    // The count goes through the raw connection, not the component.
    long long JournalRows() { return Raw.Integer("SELECT count(*) FROM journal"); }

    // Declaration order makes Company exist before Raw opens its store and before Data logs in.
    SmallCompany Company{{}, GetParam()};
    RawStore Raw{Company.Path};
    Sage::EmbeddedStockData Data;
};

INSTANTIATE_TEST_SUITE_P(Backends, Writes, SageTests::kBothBackends, SageTests::BackendName);

// One write attempt: ReadBack is the text expected after an accepted write, and Why is a fragment
// of the refusal message.
struct WriteCase {
    const char* Field;
    std::string Value;
    std::optional<std::string> ReadBack; // nothing: the write is refused
    const char* Why = "";                // part of the refusal's text
};

constexpr std::nullopt_t kRefused = std::nullopt;

TEST_P(Writes, TransactionFieldsTakeOnlyValuesTheyCanHold) {
    // Thirty two-byte characters make 60 bytes but only 30 characters, so accepting this shows the
    // REFERENCE limit counts characters.
    const std::string thirtyAccented = [] {
        std::string text;
        for (int i = 0; i < 30; ++i)
            text += "\xC3\xA9"; // é, two bytes, one character
        return text;
    }();
    // Accepted numbers read back normalised (+1.5E2 as 150, .5 as 0.5). Dates must be exact
    // dd/mm/yyyy and real calendar days: 29/02/2028 passes, 31/02/2026 fails. TYPE takes 4 and 10
    // but not 0, 11 or text. Field names match regardless of case, and link and key fields are
    // read-only.
    const std::vector<WriteCase> cases = {
        {"QUANTITY", "12.5", "12.5"},
        {"QUANTITY", "-3", "-3"},
        {"QUANTITY", "+1.5E2", "150"},
        {"QUANTITY", ".5", "0.5"},
        {"QUANTITY", "12,5", kRefused, "QUANTITY must be a number"},
        {"QUANTITY", "12.5abc", kRefused, "12.5abc"},
        {"QUANTITY", "", kRefused, "number"},
        {"QUANTITY", " 12", kRefused, "number"},
        {"QUANTITY", "1.2.3", kRefused, "number"},
        {"QUANTITY", "1e999", kRefused, "number"},
        {"QUANTITY", "inf", kRefused, "number"},
        {"QUANTITY", "nan", kRefused, "number"},
        {"COST_PRICE", "4.3", "4.3"},
        {"SALES_PRICE", "0", "0"},
        {"QTY_USED", "1e-2", "0.01"},
        {"DATE", "05/03/2026", "05/03/2026"},
        {"DATE", "29/02/2028", "29/02/2028"},
        {"DATE", "5/3/2026", kRefused, "dd/mm/yyyy"},
        {"DATE", "31/02/2026", kRefused, "dd/mm/yyyy"},
        {"DATE", "2026-03-05", kRefused, "dd/mm/yyyy"},
        {"DATE", "05/03/2026 ", kRefused, "dd/mm/yyyy"},
        {"TYPE", "10", "10"},
        {"TYPE", "4", "4"},
        {"TYPE", "11", kRefused, "type"},
        {"TYPE", "0", kRefused, "type"},
        {"TYPE", "GO", kRefused, "type"},
        {"TYPE", "4.0", kRefused, "type"},
        {"REFERENCE", std::string(30, 'R'), std::string(30, 'R')},
        {"REFERENCE", std::string(31, 'R'), kRefused, "at most 30"},
        {"REFERENCE", thirtyAccented, thirtyAccented},
        {"REFERENCE", "\xFF\xFE", kRefused, "UTF-8"},
        {"DETAILS", std::string(60, 'D'), std::string(60, 'D')},
        {"DETAILS", std::string(61, 'D'), kRefused, "at most 60"},
        {"details", "lower-case name", "lower-case name"},
        {"RECORD_NUMBER", "9", kRefused, "read-only"},
        {"STOCK_CODE", "HOSE-15M", kRefused, "read-only"},
        {"PREV_ITEM", "0", kRefused, "read-only"},
        {"NEXT_ITEM", "0", kRefused, "read-only"},
        {"COLOUR", "red", kRefused, "not a transaction field"},
    };
    for (const WriteCase& test : cases) {
        SCOPED_TRACE(std::string(test.Field) + " = \"" + test.Value + "\"");
        const long long journalBefore = JournalRows();
        // COLOUR is the only unknown name, and reading it first would throw.
        const bool known = std::string(test.Field) != "COLOUR";
        const std::string before = known ? StoredTranField(test.Field) : "";
        // Record 3 is named directly, though no transaction is current after StoredTranField's
        // walk ends.
        const bool accepted = Data.SetTranField("3", test.Field, test.Value);
        if (test.ReadBack) {
            EXPECT_TRUE(accepted) << Data.GetLastError();
            EXPECT_EQ(Data.GetLastError(), "");
            EXPECT_EQ(StoredTranField(test.Field), *test.ReadBack);
            // Each accepted write adds exactly one journal row.
            EXPECT_EQ(JournalRows(), journalBefore + 1);
        } else {
            EXPECT_FALSE(accepted);
            EXPECT_TRUE(Contains(Data.GetLastError(), test.Why));
            if (known) {
                EXPECT_EQ(StoredTranField(test.Field), before);
            }
            // A refusal leaves both the stored value and the journal unchanged.
            EXPECT_EQ(JournalRows(), journalBefore);
        }
    }
}

TEST_P(Writes, ProductFieldsTakeOnlyValuesTheyCanHold) {
    const std::string sixty(60, 'P');
    // DESCRIPTION is limited to 60 characters and numeric fields follow the strict number rules.
    // The key, chain links and count are read-only, and QTY_SOLD_MTH13 is unknown.
    const std::vector<WriteCase> cases = {
        {"DESCRIPTION", sixty, sixty},
        {"DESCRIPTION", sixty + "P", kRefused, "at most 60"},
        {"LAST_PURCHASE_PRICE", "4.5", "4.5"},
        {"LAST_PURCHASE_PRICE", "4,5", kRefused, "number"},
        {"AVERAGE_COST_PRICE", "0.1", "0.1"},
        {"LAST_COST_DISCOUNT", "-2.75", "-2.75"},
        {"QTY_SOLD_MTH3", "7", "7"},
        {"SALES_FUTURE", "1e2", "100"},
        {"COST_BF", "abc", kRefused, "number"},
        {"QTY_SOLD_MTH13", "7", kRefused, "not a product field"},
        {"STOCK_CODE", "BOLT-M8", kRefused, "read-only"},
        {"FIRST_TRAN", "1", kRefused, "read-only"},
        {"LAST_TRAN", "1", kRefused, "read-only"},
        {"NO_OF_TRAN", "1", kRefused, "read-only"},
    };
    for (const WriteCase& test : cases) {
        SCOPED_TRACE(std::string(test.Field) + " = \"" + test.Value + "\"");
        const long long journalBefore = JournalRows();
        // QTY_SOLD_MTH13 is unknown, so reading it first would throw.
        const bool known = std::string(test.Field) != "QTY_SOLD_MTH13";
        const std::string before = known ? StoredProductField(test.Field) : "";
        const bool accepted = Data.SetProductField(test.Field, test.Value);
        if (test.ReadBack) {
            EXPECT_TRUE(accepted) << Data.GetLastError();
            // Straight after the write, and again as the store holds it.
            EXPECT_EQ(Data.GetProductField(test.Field), *test.ReadBack);
            EXPECT_EQ(StoredProductField(test.Field), *test.ReadBack);
            EXPECT_EQ(JournalRows(), journalBefore + 1);
        } else {
            EXPECT_FALSE(accepted);
            EXPECT_TRUE(Contains(Data.GetLastError(), test.Why));
            if (known) {
                EXPECT_EQ(StoredProductField(test.Field), before);
            }
            EXPECT_EQ(JournalRows(), journalBefore);
        }
    }
}

TEST_P(Writes, WritesToNoRecordAreRefused) {
    EXPECT_FALSE(Data.SetTranField("99", "DETAILS", "x"));
    EXPECT_TRUE(Contains(Data.GetLastError(), "no transaction with record number 99"));
    // Empty, non-numeric, decimal, zero and negative texts all count as no record number, as
    // distinct from a well-formed number with no record.
    for (const char* record : {"", "abc", "3.0", "0", "-3"}) {
        SCOPED_TRACE(record);
        EXPECT_FALSE(Data.SetTranField(record, "DETAILS", "x"));
        EXPECT_TRUE(Contains(Data.GetLastError(), "not a record number"));
    }
    // A failed FindProduct drops the product SetUp made current, so the product write after it is
    // refused.
    EXPECT_FALSE(Data.FindProduct("NO-SUCH-CODE"));
    EXPECT_FALSE(Data.SetProductField("DESCRIPTION", "x"));
    EXPECT_TRUE(Contains(Data.GetLastError(), "No product is current"));
    EXPECT_EQ(JournalRows(), 0);
}

class WritesOfOldData : public ::testing::TestWithParam<SageTests::StoreKind> {};

INSTANTIATE_TEST_SUITE_P(Backends, WritesOfOldData, SageTests::kBothBackends,
                         SageTests::BackendName);

// A company of version "11.50" allows REFERENCE 8 characters: "INV12345" fits, and one more
// character is refused.
TEST_P(WritesOfOldData, ReferenceHoldsEightCharactersBelowVersion12) {
    Sage::CompanyOptions options;
    options.Version = "11.50";
    SmallCompany company(options, GetParam());
    Sage::EmbeddedStockData data;
    ASSERT_TRUE(data.Login(company.Path, "MANAGER", "")) << data.GetLastError();
    EXPECT_TRUE(data.SetTranField("3", "REFERENCE", "INV12345")) << data.GetLastError();
    EXPECT_FALSE(data.SetTranField("3", "REFERENCE", "INV123456"));
    EXPECT_TRUE(Contains(data.GetLastError(), "at most 8"));
}

// Each row records user, table, key (record number or stock code), field, and old and new text.
TEST_P(Writes, EveryAcceptedWriteLeavesAJournalRow) {
    ASSERT_TRUE(Data.SetTranField("3", "DETAILS", "Cash sale, till 2"));
    ASSERT_TRUE(Data.SetProductField("COST_MTH2", "11.5"));
    const auto rows =
        Raw.Rows("SELECT USER_NAME, TABLE_NAME, RECORD_KEY, FIELD_NAME, OLD_VALUE, NEW_VALUE "
                 "FROM journal ORDER BY JOURNAL_ID");
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "MANAGER|transactions|3|DETAILS|Cash sale|Cash sale, till 2",
                        "MANAGER|products|BOLT-M6|COST_MTH2|10.25|11.5",
                    }));
    const std::string time = Raw.Text("SELECT CHANGED_AT FROM journal LIMIT 1");
    // CHANGED_AT is UTC with milliseconds in ISO 8601 form.
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
        << time;
}

TEST_P(Writes, TheJournalKeepsTheReplacedValueExactlyAsStored) {
    // Damage as a hand edit or another program leaves it: what the component
    // reads as 0 or 12.5 must still be on record as it was. Only SQLite holds
    // a text or binary data in a number column; the server's typed columns
    // refuse it, so there the replaced values are the numbers made.
    const bool untyped = GetParam() == SageTests::StoreKind::Embedded;
    const std::string numberDamage[] = {
        "UPDATE transactions SET QUANTITY = 'lots', COST_PRICE = x'00ff' WHERE RECORD_NUMBER = 3",
        "UPDATE products SET COST_MTH2 = '12.5abc' WHERE STOCK_CODE = 'BOLT-M6'",
    };
    for (const std::string& damage : numberDamage) {
        if (untyped)
            Raw.Execute(damage);
        else
            EXPECT_THROW(Raw.Execute(damage), Sage::Sql::StoreError) << damage;
    }
    // Both stores accept these: a date in the wrong format and a double whose text has more digits
    // than 0.3.
    Raw.Execute("UPDATE transactions SET DATE = '2026-02-30' WHERE RECORD_NUMBER = 3");
    Raw.Execute("UPDATE products SET SALES_MTH2 = 0.30000000000000004 "
                "WHERE STOCK_CODE = 'BOLT-M6'");
    ASSERT_TRUE(Data.SetTranField("3", "QUANTITY", "3"));
    ASSERT_TRUE(Data.SetTranField("3", "COST_PRICE", "4.1"));
    ASSERT_TRUE(Data.SetTranField("3", "DATE", "28/02/2026"));
    ASSERT_TRUE(Data.SetTranField("3", "DATE", "14/02/2026"));
    ASSERT_TRUE(Data.FindProduct("BOLT-M6"));
    ASSERT_TRUE(Data.SetProductField("COST_MTH2", "11.5"));
    ASSERT_TRUE(Data.SetProductField("SALES_MTH2", "1"));
    // Writing the value already held still adds a row, here 2.5 over 2.5.
    ASSERT_TRUE(Data.SetProductField("QTY_SOLD_MTH2", "2.5"));
    // The old values appear exactly as stored: the text 'lots', the blob as X'00FF', the
    // impossible ISO date and 0.30000000000000004 unrounded.
    EXPECT_EQ(Raw.Rows("SELECT FIELD_NAME, OLD_VALUE, NEW_VALUE FROM journal ORDER BY JOURNAL_ID"),
              (std::vector<std::string>{
                  untyped ? "QUANTITY|lots|3" : "QUANTITY|2.5|3",
                  untyped ? "COST_PRICE|X'00FF'|4.1" : "COST_PRICE|4.1|4.1",
                  "DATE|2026-02-30|28/02/2026",
                  "DATE|28/02/2026|14/02/2026",
                  untyped ? "COST_MTH2|12.5abc|11.5" : "COST_MTH2|10.25|11.5",
                  "SALES_MTH2|0.30000000000000004|1",
                  "QTY_SOLD_MTH2|2.5|2.5",
              }));
}

TEST_P(Writes, RolledBackGroupLeavesNothingAndReadsAgreeWithTheStore) {
    ASSERT_TRUE(Data.StartTranScan(true));
    // Record 1 is current, so the group's effect on it can be read back.
    ASSERT_TRUE(Data.NextTran()); // record 1 current
    ASSERT_TRUE(Data.BeginChanges());
    EXPECT_TRUE(Data.SetTranField("1", "QUANTITY", "41"));
    EXPECT_TRUE(Data.SetTranField("5", "DETAILS", "Changed"));
    // A refused write inside a group does not end the group; later writes still join it.
    EXPECT_FALSE(Data.SetTranField("1", "DATE", "not a date")); // only a refusal
    EXPECT_TRUE(Data.SetProductField("DESCRIPTION", "Changed"));
    // Before rollback, the component reads its uncommitted write.
    EXPECT_EQ(Data.GetTranField("QUANTITY"), "41");
    Data.RollbackChanges();

    // After rollback, the current record and product read their old values again.
    EXPECT_EQ(Data.GetTranField("QUANTITY"), "40");
    EXPECT_EQ(Data.GetProductField("DESCRIPTION"), "Hex bolt M6 x 40mm (box 50)");
    EXPECT_EQ(Raw.Integer("SELECT QUANTITY FROM transactions WHERE RECORD_NUMBER = 1"), 40);
    EXPECT_EQ(Raw.Text("SELECT DETAILS FROM transactions WHERE RECORD_NUMBER = 5"),
              "Hill Top Builders");
    // The journal rows go with the rollback, so they belong to the same group.
    EXPECT_EQ(JournalRows(), 0);
}

TEST_P(Writes, CommittedGroupKeepsEveryAcceptedWrite) {
    ASSERT_TRUE(Data.BeginChanges());
    // A second BeginChanges while a group is open is refused.
    EXPECT_FALSE(Data.BeginChanges());
    EXPECT_TRUE(Data.SetTranField("1", "QUANTITY", "41"));
    EXPECT_FALSE(Data.SetTranField("1", "QUANTITY", "4,1")); // only a refusal
    EXPECT_TRUE(Data.SetProductField("DESCRIPTION", "Changed"));
    ASSERT_TRUE(Data.CommitChanges()) << Data.GetLastError();
    // With no group open, a second commit is refused.
    EXPECT_FALSE(Data.CommitChanges());

    EXPECT_EQ(Raw.Integer("SELECT QUANTITY FROM transactions WHERE RECORD_NUMBER = 1"), 41);
    EXPECT_EQ(Raw.Text("SELECT DESCRIPTION FROM products WHERE STOCK_CODE = 'BOLT-M6'"), "Changed");
    // Two accepted writes leave two rows; the refused one leaves none.
    EXPECT_EQ(JournalRows(), 2);
}

class WriteGroups : public ::testing::TestWithParam<SageTests::StoreKind> {};

INSTANTIATE_TEST_SUITE_P(Backends, WriteGroups, SageTests::kBothBackends, SageTests::BackendName);

TEST_P(WriteGroups, AGroupNeverCommittedLeavesNothingWhenTheLoginEnds) {
    SmallCompany company({}, GetParam());
    {
        Sage::EmbeddedStockData data;
        ASSERT_TRUE(data.Login(company.Path, "MANAGER", "")) << data.GetLastError();
        ASSERT_TRUE(data.BeginChanges());
        ASSERT_TRUE(data.SetTranField("1", "QUANTITY", "41"));
    } // as a crash would: no commit, no rollback
    RawStore raw(company.Path);
    // The uncommitted quantity and its journal row are both gone.
    EXPECT_EQ(raw.Integer("SELECT QUANTITY FROM transactions WHERE RECORD_NUMBER = 1"), 40);
    EXPECT_EQ(raw.Integer("SELECT count(*) FROM journal"), 0);
}

} // namespace
