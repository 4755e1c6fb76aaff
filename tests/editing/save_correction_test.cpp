/*
 * Runs SaveCorrection against a real embedded company store built in a temporary directory,
 * wrapping the store in CountingStockData subclasses that can fail at a chosen write or hand back
 * damaged field texts. The tests check that moves use the stored figures rather than the shown
 * ones, that refused values come back per field with reasons while the rest is saved, that a
 * thrown, refused or killed write leaves StoreDump exactly as before, that the transaction is
 * found directly by its record, and that damage is either noted in the journal or refuses the
 * whole save. FullSave is the shared request whose write count the fault tests step through.
 */
#include "demo/company_builder.h"
#include "editing/save_correction.h"
#include "editing_support.h"
#include "sage/embedded_stock_data.h"
#include "support/counting_stock_data.h"
#include "support/status_assertions.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using EditingTests::ChecksClean;
using EditingTests::Figure;
using EditingTests::StoreDump;

// The type codes AddTransaction takes for goods in and goods out.
constexpr int kGI = 3, kGO = 4;

// A component that fails at its n-th write (SetTranField, SetProductField,
// and CommitChanges counted as the last write): it throws, refuses, or kills
// its own process there, as a crash or a pulled plug would.
class FaultyStockData : public TestSupport::CountingStockData {
public:
    // None never fails; Throw raises a ComponentError; Refuse returns false; Kill ends the process
    // with SIGKILL.
    enum class Fault { None, Throw, Refuse, Kill };

    // at is the 1-based number of the write that fails; with Fault::None no write fails whatever
    // at is.
    FaultyStockData(Fault fault, int at)
        : CountingStockData(std::make_unique<Sage::EmbeddedStockData>()), m_fault(fault), m_at(at) {
    }

    // Kills the process only after the commit has returned, to show a committed save survives a
    // crash.
    bool KillAfterCommit = false;
    int Writes() const { return m_writes; }

    bool SetTranField(const std::string& r, const std::string& f, const std::string& v) override {
        // Hit runs first and && stops on it, so a failed write never reaches the real store.
        return !Hit() && CountingStockData::SetTranField(r, f, v);
    }
    bool SetProductField(const std::string& f, const std::string& v) override {
        return !Hit() && CountingStockData::SetProductField(f, v);
    }
    // The commit counts as one more write, so a fault at kFullSaveWrites + 1 hits it.
    bool CommitChanges() override {
        if (Hit())
            return false;
        const bool committed = CountingStockData::CommitChanges();
        if (KillAfterCommit)
            Die();
        return committed;
    }

private:
    // SIGKILL cannot be caught or ignored; the pause loop only keeps the function from returning
    // until the signal lands.
    [[noreturn]] static void Die() {
        ::kill(::getpid(), SIGKILL);
        for (;;)
            ::pause();
    }
    // True when this write is to be refused.
    bool Hit() {
        // Every write is counted, including those after the fault, so only the at-th write can
        // fail. Die never returns, so Kill does not fall into the Refuse case.
        if (++m_writes != m_at)
            return false;
        switch (m_fault) {
        case Fault::Throw:
            throw Sage::ComponentError("The company store failed: disk I/O error");
        case Fault::Kill:
            Die();
        case Fault::Refuse:
            return true;
        case Fault::None:
            break;
        }
        return false;
    }

    Fault m_fault;
    int m_at;
    int m_writes = 0;
};

// Gives chosen texts for fields of one transaction, as a record damaged
// outside the program reads; can refuse to keep journal notes.
class DamagedRecord : public TestSupport::CountingStockData {
public:
    // Only reads of the named record are changed; every other transaction reads as stored.
    DamagedRecord(std::string record, std::map<std::string, std::string> texts)
        : CountingStockData(std::make_unique<Sage::EmbeddedStockData>()),
          m_record(std::move(record)), m_texts(std::move(texts)) {}

    bool RefuseNotes = false;

    // Reading RECORD_NUMBER records which transaction is current, so substituted texts follow the
    // record however it was reached, not only through FindTran.
    std::string GetTranField(const std::string& field) override {
        const std::string text = CountingStockData::GetTranField(field);
        if (field == "RECORD_NUMBER")
            m_current = text;
        const auto found = m_texts.find(field);
        return m_current == m_record && found != m_texts.end() ? found->second : text;
    }
    // A failed find clears the current record, so no texts are substituted for whatever the store
    // holds afterwards.
    bool FindTran(const std::string& record) override {
        const bool found = CountingStockData::FindTran(record);
        m_current = found ? record : std::string();
        return found;
    }
    // Lets a test make the journal refuse notes, which must undo the save.
    bool AddJournalNote(const std::string& record, const std::string& note) override {
        return !RefuseNotes && CountingStockData::AddJournalNote(record, note);
    }

private:
    std::string m_record;
    std::map<std::string, std::string> m_texts;
    std::string m_current;
};

class SaveCorrectionTest : public ::testing::Test {
protected:
    TestSupport::TempDir Root;
    // Set by MakeCompany to the record number that AddTransaction returns.
    long long Sale = 0; // goods out of 5.004, shown as 5.00, at 4 and 10 in March

    // Each call builds a fresh company under its own name: WIDGET gets one goods in of 100 and two
    // sales, and OTHER one sale, so WIDGET's chain holds Sale and OTHER's does not.
    std::string MakeCompany(const std::string& name) {
        const std::string path = Root.Path() + "/" + name;
        auto created = Sage::CompanyBuilder::Create(path, {});
        EXPECT_TRUE(created.Ok()) << created.Reason();
        auto builder = created.Ok() ? std::move(created).Value() : nullptr;
        builder->AddProduct("WIDGET", "Widget", 3.5);
        builder->AddProduct("OTHER", "Other", 1);
        builder->AddTransaction("WIDGET", "01/01/2026", kGI, "PO1", "In", 100, 0, 3.5, 0);
        Sale =
            builder->AddTransaction("WIDGET", "10/03/2026", kGO, "INV1", "Sale", 5.004, 0, 4, 10);
        builder->AddTransaction("WIDGET", "20/05/2026", kGO, "INV2", "Sale", 3, 0, 4, 10);
        builder->AddTransaction("OTHER", "20/05/2026", kGO, "INV3", "Sale", 1, 0, 1, 2);
        EXPECT_TRUE(TestSupport::Succeeded(builder->Finish()));
        return path;
    }

    // The date into July, the quantity to 4, the details and the last cost
    // price: 3 transaction writes, 3 product writes and 6 period moves.
    Editing::SaveRequest FullSave() const {
        Editing::SaveRequest request;
        request.StockCode = "WIDGET";
        request.RecordNumber = std::to_string(Sale);
        request.Edits = {{"DATE", "15/07/2026"}, {"QUANTITY", "4"}, {"DETAILS", "Corrected"}};
        request.LastCostText = "3.75";
        return request;
    }
    // The commit is not counted here; a full FullSave makes kFullSaveWrites + 1 counted writes.
    static constexpr int kFullSaveWrites = 12;

    // A failed login is only reported; the save is still tried, so its outcome shows the failure
    // too.
    static Editing::SaveOutcome Save(Sage::StockData& component, const std::string& path,
                                     const Editing::SaveRequest& request) {
        EXPECT_TRUE(component.Login(path, "MANAGER", "")) << component.GetLastError();
        return Editing::SaveCorrection(component, request);
    }
};

// Only the date changes, so the whole stored contribution moves from MTH3 to MTH7: 5.004, 5.004 ×
// 4 = 20.016 and 5.004 × 10 = 50.04, not the 5.00 the list shows.
TEST_F(SaveCorrectionTest, MovesWhatTheTransactionHoldsRatherThanWhatTheListShows) {
    const std::string path = MakeCompany("company");
    Sage::EmbeddedStockData component;
    auto request = FullSave();
    request.Edits = {{"DATE", "15/07/2026"}};
    request.LastCostText.reset();
    const auto outcome = Save(component, path, request);
    ASSERT_TRUE(outcome.Status.Ok()) << outcome.Status.Reason();
    EXPECT_EQ(Figure(path, "WIDGET", "QTY_SOLD_MTH3"), 0);
    EXPECT_DOUBLE_EQ(Figure(path, "WIDGET", "QTY_SOLD_MTH7"), 5.004);
    EXPECT_DOUBLE_EQ(Figure(path, "WIDGET", "COST_MTH7"), 20.016);
    EXPECT_DOUBLE_EQ(Figure(path, "WIDGET", "SALES_MTH7"), 50.04);
    EXPECT_TRUE(ChecksClean(path));
}

TEST_F(SaveCorrectionTest, RefusedValuesMoveNothingWhileTheRestIsSaved) {
    const std::string path = MakeCompany("company");
    Sage::EmbeddedStockData component;
    auto request = FullSave();
    // Not a plain number; a date the company refuses; a price in the user's form.
    request.Edits = {{"QUANTITY", "4abc"},
                     {"DATE", "31/02/2026"},
                     {"COST_PRICE", "5,5"},
                     {"DETAILS", "Corrected"}};
    // With ',' as separator, "5,5" becomes 5.5 while "4abc" and 31 February are refused.
    request.DecimalSeparator = ',';
    request.LastCostText = "3,75";
    const auto outcome = Save(component, path, request);
    ASSERT_TRUE(outcome.Status.Ok()) << outcome.Status.Reason();
    // Saved follows Edits in order: quantity and date refused, cost price and details saved. The
    // quantity stays 5.004 in March, so only the cost figure changes, to 5.004 × 5.5.
    EXPECT_EQ(outcome.Saved, (std::vector<bool>{false, false, true, true}));
    EXPECT_TRUE(outcome.LastCostSaved);
    EXPECT_DOUBLE_EQ(Figure(path, "WIDGET", "QTY_SOLD_MTH3"), 5.004);
    EXPECT_DOUBLE_EQ(Figure(path, "WIDGET", "COST_MTH3"), 5.004 * 5.5);
    EXPECT_TRUE(ChecksClean(path));
    // The product journal records the old and new Last CP as "old>new".
    EXPECT_EQ(EditingTests::JournalOf(path, "products").front(), "LAST_PURCHASE_PRICE 3.5>3.75");
}

TEST_F(SaveCorrectionTest, AFailureAnywhereLeavesTheCompanyAsItWas) {
    using Fault = FaultyStockData::Fault;
    std::string before;
    {
        const std::string path = MakeCompany("whole");
        before = StoreDump(path);
        // A run with no fault first counts the writes and records what a successful save changes,
        // so the fault runs below can be compared with before.
        FaultyStockData counting(Fault::None, 0);
        ASSERT_TRUE(Save(counting, path, FullSave()).Status.Ok());
        ASSERT_EQ(counting.Writes(), kFullSaveWrites + 1); // and the commit
        EXPECT_NE(StoreDump(path), before);
        EXPECT_TRUE(ChecksClean(path));
    }
    for (const Fault fault : {Fault::Throw, Fault::Refuse}) {
        // A refused field or Last CP write is only a refusal; a refused
        // period figure or commit undoes the save.
        for (int at = fault == Fault::Refuse ? 7 : 1; at <= kFullSaveWrites + 1; ++at) {
            SCOPED_TRACE((fault == Fault::Throw ? "throw at write " : "refuse write ") +
                         std::to_string(at));
            const std::string path = MakeCompany("fault" + std::to_string(static_cast<int>(fault)) +
                                                 "-" + std::to_string(at));
            FaultyStockData component(fault, at);
            const auto outcome = Save(component, path, FullSave());
            EXPECT_FALSE(outcome.Status.Ok());
            EXPECT_FALSE(outcome.Status.Reason().empty());
            // Even edits written before the failure report false, since the whole save is undone.
            EXPECT_EQ(outcome.Saved, (std::vector<bool>{false, false, false}));
            EXPECT_EQ(StoreDump(path), before);
        }
    }
}

// The save reads the transaction it corrects by its record, once, however
// long the product's chain: no walk to find it.
TEST_F(SaveCorrectionTest, TheTransactionIsReadByItsRecordWithoutAWalk) {
    const std::string path = MakeCompany("company");
    FaultyStockData counting(FaultyStockData::Fault::None, 0);
    // With Fault::None the wrapper only counts calls, so it shows which reads the save made.
    ASSERT_TRUE(Save(counting, path, FullSave()).Status.Ok());
    EXPECT_EQ(counting.Calls("FindTran"), 1);
    EXPECT_EQ(counting.Calls("StartTranScan"), 0);
    EXPECT_EQ(counting.Calls("NextTran"), 0);
    // One journal line per edit: date, quantity and details.
    EXPECT_EQ(EditingTests::JournalOf(path, "transactions").size(), 3u);
}

TEST_F(SaveCorrectionTest, AProcessKilledBetweenTheWritesLeavesNoneOfTheSave) {
    std::string before;
    std::string after;
    {
        const std::string path = MakeCompany("whole");
        before = StoreDump(path);
        Sage::EmbeddedStockData component;
        ASSERT_TRUE(Save(component, path, FullSave()).Status.Ok());
        component.Logout();
        after = StoreDump(path);
    }
    // Killed before each write in turn, before the commit, and after it.
    for (int at = 1; at <= kFullSaveWrites + 2; ++at) {
        const bool afterCommit = at == kFullSaveWrites + 2;
        SCOPED_TRACE(afterCommit ? std::string("killed after the commit")
                                 : "killed before write " + std::to_string(at));
        const std::string path = MakeCompany("killed-" + std::to_string(at));
        const Editing::SaveRequest request = FullSave();
        // Each kill happens in a forked child so the test process survives; the child gets its own
        // copy of the request.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FaultyStockData component(
                afterCommit ? FaultyStockData::Fault::None : FaultyStockData::Fault::Kill, at);
            component.KillAfterCommit = afterCommit;
            if (component.Login(path, "MANAGER", ""))
                Editing::SaveCorrection(component, request);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save was not cut";
        // A kill before the commit must leave the store as before; one after it must leave the
        // full save.
        EXPECT_EQ(StoreDump(path), afterCommit ? after : before);
        // The company opens again after the crash, and agrees with itself.
        Sage::EmbeddedStockData reopened;
        // Logging in again after the crash shows the store can still be opened.
        EXPECT_TRUE(reopened.Login(path, "MANAGER", "")) << reopened.GetLastError();
        EXPECT_TRUE(ChecksClean(path));
    }
}

TEST_F(SaveCorrectionTest, WhatCannotBeFoundOrPlacedSavesNothing) {
    struct Case {
        const char* Name;
        std::string Code;
        bool YearKnown; // the store's START_MONTH is a month
        const char* Failure;
    };
    // OTHER exists but its chain does not hold the WIDGET sale; a START_MONTH of 13 names no
    // month, so no period can be found.
    const std::vector<Case> cases = {
        {"product gone", "NOSUCH", true, "NOSUCH is no longer in the company"},
        {"another product's record", "OTHER", true, "is no longer in the chain of OTHER"},
        {"no financial year", "WIDGET", false, "financial year"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = MakeCompany("case" + std::to_string(++n));
        if (!c.YearKnown) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open((path + "/stock.db").c_str(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, "UPDATE setup SET value = '13' WHERE name = 'START_MONTH'",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
        }
        // Taken after any damage, so the check is that the save itself changed nothing.
        const std::string before = StoreDump(path);
        Sage::EmbeddedStockData component;
        ASSERT_TRUE(component.Login(path, "MANAGER", ""));
        auto request = FullSave();
        request.StockCode = c.Code;
        const auto outcome = Editing::SaveCorrection(component, request);
        EXPECT_FALSE(outcome.Status.Ok());
        EXPECT_NE(outcome.Status.Reason().find(c.Failure), std::string::npos)
            << outcome.Status.Reason();
        EXPECT_EQ(StoreDump(path), before);
    }
}

TEST_F(SaveCorrectionTest, ADamagedRecordIsCorrectedAndTheJournalSaysWhatWasNotMoved) {
    const std::string notTakenOut =
        "NOTE >Nothing was taken out of the product's period figures: the stored date "
        "\"31/02/26\" is no date, so its period cannot be named.";
    const std::string notPutIn = "NOTE >Nothing was put into the product's period figures: the "
                                 "date \"31/02/26\" is no date, so its period cannot be named.";
    struct Case {
        const char* Name;
        bool DateDamaged; // in the store itself
        std::map<std::string, std::string> Texts;
        std::vector<Editing::FieldEdit> Edits;
        std::map<std::string, double> Figures;
        std::vector<std::string> Notes;
    };
    // Worked figures: with the stored date damaged and the date moved to July, nothing leaves
    // March (5.004, 20.016 stay) and July gets 4, 16, 40. With only the quantity changed, neither
    // period is known and both notes are written. "lots" counts as 0 taken out while the store
    // really holds 5.004, so March ends at 5.004 + 4 = 9.004, cost 20.016 + 16 = 36.016 and sales
    // 50.04 + 40 = 90.04.
    const std::vector<Case> cases = {
        {"no date, moved to July",
         true,
         {},
         {{"DATE", "15/07/2026"}, {"QUANTITY", "4"}},
         {{"QTY_SOLD_MTH3", 5.004},
          {"COST_MTH3", 20.016},
          {"QTY_SOLD_MTH7", 4},
          {"COST_MTH7", 16},
          {"SALES_MTH7", 40}},
         {notTakenOut}},
        {"no date, quantity alone",
         true,
         {},
         {{"QUANTITY", "4"}},
         {{"QTY_SOLD_MTH3", 5.004}, {"SALES_MTH3", 50.04}, {"QTY_SOLD_MTH7", 0}},
         {notTakenOut, notPutIn}},
        {"no date, details alone",
         true,
         {},
         {{"DETAILS", "Corrected"}},
         {{"QTY_SOLD_MTH3", 5.004}},
         {}},
        {"quantity no number",
         false,
         {{"QUANTITY", "lots"}},
         {{"QUANTITY", "4"}},
         {{"QTY_SOLD_MTH3", 9.004}, {"COST_MTH3", 36.016}, {"SALES_MTH3", 90.04}},
         {"NOTE >QUANTITY \"lots\" is not a number; it counted as 0 in the figures taken out."}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = MakeCompany("damaged" + std::to_string(++n));
        if (c.DateDamaged) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open((path + "/stock.db").c_str(), &db), SQLITE_OK);
            const std::string sql = "UPDATE transactions SET DATE = '31/02/26' WHERE "
                                    "RECORD_NUMBER = " +
                                    std::to_string(Sale);
            EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        // Substitutes the case's texts only when the Sale record is read.
        DamagedRecord component(std::to_string(Sale), c.Texts);
        Editing::SaveRequest request;
        request.StockCode = "WIDGET";
        request.RecordNumber = std::to_string(Sale);
        request.Edits = c.Edits;
        const auto outcome = Save(component, path, request);
        ASSERT_TRUE(outcome.Status.Ok()) << outcome.Status.Reason();
        EXPECT_EQ(outcome.Saved, std::vector<bool>(c.Edits.size(), true));
        for (const auto& [field, value] : c.Figures)
            EXPECT_DOUBLE_EQ(Figure(path, "WIDGET", field), value) << field;
        std::vector<std::string> notes;
        // Journal notes are the lines that start "NOTE ", each ending with a full stop.
        for (const std::string& line : EditingTests::JournalOf(path, "transactions"))
            if (line.rfind("NOTE ", 0) == 0)
                notes.push_back(line);
        EXPECT_EQ(notes, c.Notes);
    }

    // A note the company cannot keep undoes the save like any other failure.
    const std::string path = MakeCompany("note-refused");
    const std::string before = StoreDump(path);
    DamagedRecord component(std::to_string(Sale), {{"QUANTITY", "lots"}});
    component.RefuseNotes = true;
    Editing::SaveRequest request;
    request.StockCode = "WIDGET";
    request.RecordNumber = std::to_string(Sale);
    request.Edits = {{"QUANTITY", "4"}};
    const auto outcome = Save(component, path, request);
    EXPECT_FALSE(outcome.Status.Ok());
    EXPECT_NE(outcome.Status.Reason().find("journal"), std::string::npos)
        << outcome.Status.Reason();
    EXPECT_EQ(StoreDump(path), before);
}

TEST_F(SaveCorrectionTest, EveryRefusalComesWithItsReason) {
    const std::string path = MakeCompany("company");
    Sage::EmbeddedStockData component;
    auto request = FullSave();
    request.Edits = {{"DATE", "31/2/26"}, {"QUANTITY", "4abc"}, {"DETAILS", "Corrected"}};
    request.LastCostText = "n/a";
    const auto outcome = Save(component, path, request);
    ASSERT_TRUE(outcome.Status.Ok()) << outcome.Status.Reason();
    // Refusals line up with Edits: an empty string marks the saved details edit.
    EXPECT_EQ(outcome.Saved, (std::vector<bool>{false, false, true}));
    ASSERT_EQ(outcome.Refusals.size(), 3u);
    EXPECT_EQ(outcome.Refusals[0], "DATE must be a valid date written dd/mm/yyyy, not \"31/2/26\"");
    EXPECT_EQ(outcome.Refusals[1], "QUANTITY must be a plain number (digits, at most one \".\" "
                                   "and no other marks), not \"4abc\"");
    EXPECT_EQ(outcome.Refusals[2], "");
    EXPECT_FALSE(outcome.LastCostSaved);
    // The Last CP refusal is kept apart and quotes the text it refused.
    EXPECT_NE(outcome.LastCostRefusal.find("\"n/a\""), std::string::npos)
        << outcome.LastCostRefusal;
}

// A period figure that holds no number is never written over: the whole save
// is refused, naming the figure and the check, and the company is left as it
// was. A figure the move does not touch does not stop it.
TEST_F(SaveCorrectionTest, ASaveThatWouldMoveADamagedPeriodFigureIsRefusedWhole) {
    struct Case {
        const char* Name;
        const char* Field;  // the damaged period figure
        const char* Stored; // SQL literal it holds
        std::vector<Editing::FieldEdit> Edits;
        bool Refused;
        const char* Shown; // how the refusal quotes it
    };
    // A quantity or cost change touches March's figures and a date move touches July's, so damage
    // there refuses the save. The blob is quoted as its SQL literal, and 9e999 is past the largest
    // double, so SQLite stores it as an infinite real, quoted as "Infinity". Damage in July is
    // untouched by a quantity change, and a details edit moves nothing, so those two cases save.
    const std::vector<Case> cases = {
        {"text in the old period", "QTY_SOLD_MTH3", "'x'", {{"QUANTITY", "4"}}, true, "\"x\""},
        {"leading number only",
         "COST_MTH3",
         "'12.5abc'",
         {{"COST_PRICE", "5"}},
         true,
         "\"12.5abc\""},
        {"empty text in the new period",
         "SALES_MTH7",
         "''",
         {{"DATE", "15/07/2026"}},
         true,
         "\"\""},
        {"binary data", "QTY_SOLD_MTH3", "X'00FF'", {{"QUANTITY", "4"}}, true, "\"X'00FF'\""},
        {"infinity", "COST_MTH3", "9e999", {{"QUANTITY", "4"}}, true, "\"Infinity\""},
        {"untouched by the move", "SALES_MTH7", "'x'", {{"QUANTITY", "4"}}, false, ""},
        {"details alone", "QTY_SOLD_MTH3", "'x'", {{"DETAILS", "Corrected"}}, false, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = MakeCompany("figure" + std::to_string(++n));
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open((path + "/stock.db").c_str(), &db), SQLITE_OK);
            // The SQL literal goes into the store as written, so the field may end up holding
            // text, a blob or a real instead of a number.
            const std::string sql = std::string("UPDATE products SET ") + c.Field + " = " +
                                    c.Stored + " WHERE STOCK_CODE = 'WIDGET'";
            EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        const std::string before = StoreDump(path);
        Sage::EmbeddedStockData component;
        Editing::SaveRequest request;
        request.StockCode = "WIDGET";
        request.RecordNumber = std::to_string(Sale);
        request.Edits = c.Edits;
        const auto outcome = Save(component, path, request);
        if (!c.Refused) {
            EXPECT_TRUE(outcome.Status.Ok()) << outcome.Status.Reason();
            continue;
        }
        EXPECT_FALSE(outcome.Status.Ok());
        EXPECT_EQ(StoreDump(path), before);
        // The reason names the figure with its quoted value in brackets, the product it belongs
        // to, and the check that would find the damage.
        EXPECT_NE(outcome.Status.Reason().find(std::string(c.Field) + " (" + c.Shown + ")"),
                  std::string::npos)
            << outcome.Status.Reason();
        EXPECT_NE(outcome.Status.Reason().find("of product WIDGET holds no number"),
                  std::string::npos)
            << outcome.Status.Reason();
        EXPECT_NE(outcome.Status.Reason().find("tallyrow-company check"), std::string::npos);
    }
}

} // namespace
