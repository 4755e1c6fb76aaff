/*
 * Tests saving corrections and undoing changes on a small company, built afresh for each test and
 * for each store backend. SetUp builds one product with three transactions and logs the component
 * in. Saves go through Editing::SaveCorrection, and undos go through the component's PlanUndo and
 * UndoChange. The tests check the results through the journal read from disk, a dump of the whole
 * store and the integrity checks. The journal's change numbers, kinds and fields tie the saves and
 * undos together.
 */
#include "demo/company_builder.h"
#include "editing/save_correction.h"
#include "editing_support.h"
#include "integrity/company_records.h"
#include "sage/company_fixture.h"
#include "sage/embedded_stock_data.h"
#include "support/status_assertions.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using EditingTests::ChecksClean;
using EditingTests::StoreDump;

// Kind codes passed to AddTransaction; both sales below use kGO.
constexpr int kGI = 3, kGO = 4;

// Saves and undoes on one small company: every change of the journal, its
// undo, the undo's refusals and the preview the save is made from.
class ChangeUndoTest : public ::testing::TestWithParam<SageTests::StoreKind> {
protected:
    TestSupport::TempDir Root;
    // Root must stay declared before Path, which is built from it during construction.
    std::string Path = Root.Path() + "/company";
    // Record numbers as AddTransaction returns them, filled in by SetUp.
    long long Sale = 0;  // goods out of 5 at 4 and 10 in March
    long long Other = 0; // goods out in May, same product

    void SetUp() override {
        Sage::CompanyOptions options;
        // The backend parameter chooses the server address, so every test runs against both store
        // kinds.
        options.ServerAddress = SageTests::ServerAddressFor(GetParam());
        auto created = Sage::CompanyBuilder::Create(Path, options);
        ASSERT_TRUE(created.Ok()) << created.Reason();
        auto builder = std::move(created).Value();
        builder->AddProduct("WIDGET", "Widget", 3.5);
        builder->AddTransaction("WIDGET", "01/01/2026", kGI, "PO1", "In", 100, 0, 3.5, 0);
        Sale = builder->AddTransaction("WIDGET", "10/03/2026", kGO, "INV1", "Sale", 5, 0, 4, 10);
        Other = builder->AddTransaction("WIDGET", "20/05/2026", kGO, "INV2", "Sale", 3, 0, 4, 10);
        ASSERT_TRUE(TestSupport::Succeeded(builder->Finish()));
        // Login comes only after Finish, so the component opens the finished company.
        ASSERT_TRUE(Component.Login(Path, "MANAGER", "")) << Component.GetLastError();
    }

    Sage::EmbeddedStockData Component;

    Editing::SaveRequest Request(long long record, std::vector<Editing::FieldEdit> edits,
                                 std::optional<std::string> lastCost = std::nullopt) {
        Editing::SaveRequest request;
        request.StockCode = "WIDGET";
        request.RecordNumber = std::to_string(record);
        request.Edits = std::move(edits);
        request.LastCostText = std::move(lastCost);
        return request;
    }

    void Save(const Editing::SaveRequest& request) {
        const auto outcome = Editing::SaveCorrection(Component, request);
        // A failed ASSERT here ends only this helper; the calling test carries on.
        ASSERT_TRUE(outcome.Status.Ok()) << outcome.Status.Reason();
    }

    std::vector<Integrity::JournalEntry> Journal() {
        const auto entries = Integrity::ReadJournal(Path);
        // On a read failure the test is marked failed and callers get an empty journal, so
        // LastChange then gives 0.
        EXPECT_TRUE(entries.Ok()) << entries.Reason();
        return entries.Ok() ? entries.Value() : std::vector<Integrity::JournalEntry>{};
    }

    long long LastChange() {
        const auto entries = Journal();
        // 0 stands for no change yet, since change numbers start at 1.
        return entries.empty() ? 0 : entries.back().ChangeNumber;
    }

    // Writes straight to the store, past the component, so nothing is journalled. The refusal
    // tests use it to damage records or the journal.
    void Raw(const std::string& sql) { SageTests::RawStore(Path).Execute(sql); }

    static bool Mentions(const Sage::UndoPlan& plan, const std::string& part) {
        // True when any refusal contains part as a substring.
        return std::any_of(plan.Refusals.begin(), plan.Refusals.end(),
                           [&](const std::string& r) { return r.find(part) != std::string::npos; });
    }
};

// Runs every test once per backend in kBothBackends, named by BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, ChangeUndoTest, SageTests::kBothBackends,
                         SageTests::BackendName);

TEST_P(ChangeUndoTest, EachSaveIsOneChangeOfKindSave) {
    Save(Request(Sale, {{"DATE", "15/07/2026"}, {"QUANTITY", "4"}}, "3.75"));
    Save(Request(Other, {{"DETAILS", "Corrected"}}));
    // A write outside a save is a change of its own.
    ASSERT_TRUE(Component.FindProduct("WIDGET"));
    ASSERT_TRUE(Component.SetProductField("DESCRIPTION", "Widget, blue"));
    const auto entries = Journal();
    // Thirteen rows: eleven from the first save, one from the second and one from the description
    // write.
    ASSERT_EQ(entries.size(), 2u + 3u + 6u + 1u + 1u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Rows 0 to 10 belong to change 1, row 11 to change 2 and row 12 to change 3.
        const long long expected = i < 11 ? 1 : i < 12 ? 2 : 3;
        EXPECT_EQ(entries[i].ChangeNumber, expected) << i;
        // The direct SetProductField write is also journalled with kind save.
        EXPECT_EQ(entries[i].ChangeKind, "save") << i;
    }
}

TEST_P(ChangeUndoTest, SaveThenUndoGivesBackTheStoreFieldForField) {
    const std::string before = StoreDump(Path);
    Save(Request(Sale, {{"DATE", "15/07/2026"}, {"QUANTITY", "4.25"}, {"DETAILS", "Corrected"}},
                 "3.75"));
    ASSERT_NE(StoreDump(Path), before);
    const long long save = LastChange();

    Sage::UndoPlan plan;
    ASSERT_TRUE(Component.UndoChange(save, plan)) << Component.GetLastError();
    // The undo writes twelve fields back and takes the next change number.
    EXPECT_EQ(plan.Writes.size(), 3u + 3u + 6u);
    EXPECT_EQ(plan.UndoneAs, save + 1);
    // The dump counts the journal's rows; the records are what they were.
    const auto strip = [](std::string dump) {
        // Drops the dump's last line. rfind starts at size - 2 to step over the trailing newline,
        // so "a\nb\nrows 13\n" is cut to "a\nb".
        return dump.substr(0, dump.rfind('\n', dump.size() - 2));
    };
    EXPECT_EQ(strip(StoreDump(Path)), strip(before));
    EXPECT_TRUE(ChecksClean(Path));
    const auto entries = Journal();
    EXPECT_EQ(entries.back().ChangeKind, "undo");
    // The undo is recorded under the logged-in user.
    EXPECT_EQ(entries.back().UserName, "MANAGER");
}

TEST_P(ChangeUndoTest, AnUndoCanItselfBeUndone) {
    Save(Request(Sale, {{"QUANTITY", "4"}}));
    const std::string saved = StoreDump(Path);
    const long long save = LastChange();
    Sage::UndoPlan undo;
    ASSERT_TRUE(Component.UndoChange(save, undo));
    EXPECT_EQ(Component.LastCorrection(), 0); // nothing of this user's is left in effect
    Sage::UndoPlan redo;
    // An undo is a change like any other and is undone by its own number.
    ASSERT_TRUE(Component.UndoChange(undo.UndoneAs, redo)) << Component.GetLastError();
    const auto strip = [](std::string dump) {
        return dump.substr(0, dump.rfind('\n', dump.size() - 2));
    };
    EXPECT_EQ(strip(StoreDump(Path)), strip(saved));
    EXPECT_TRUE(ChecksClean(Path));
    // The correction put back is the last one again.
    EXPECT_EQ(Component.LastCorrection(), redo.UndoneAs);
}

TEST_P(ChangeUndoTest, ALaterChangeToAFieldRefusesTheUndoAndNamesIt) {
    Save(Request(Sale, {{"QUANTITY", "4"}, {"DETAILS", "First"}}));
    const long long first = LastChange();
    Save(Request(Sale, {{"DETAILS", "Second"}}));
    const long long second = LastChange();
    const std::string before = StoreDump(Path);

    Sage::UndoPlan plan;
    // The first change cannot go back because the second change wrote DETAILS again. Its QUANTITY
    // was not written since, so the one refusal names DETAILS with the record, the change and the
    // user.
    EXPECT_FALSE(Component.UndoChange(first, plan));
    EXPECT_TRUE(Mentions(plan, "DETAILS of transaction " + std::to_string(Sale) +
                                   " was written since by change " + std::to_string(second) +
                                   " (MANAGER, "))
        << testing::PrintToString(plan.Refusals);
    EXPECT_EQ(plan.Refusals.size(), 1u) << testing::PrintToString(plan.Refusals);
    // A refused undo writes nothing.
    EXPECT_EQ(StoreDump(Path), before);
    // The later one may go.
    EXPECT_TRUE(Component.UndoChange(second, plan));
}

TEST_P(ChangeUndoTest, WhatTheJournalCannotVouchForIsRefusedAndNothingWritten) {
    Save(Request(Sale, {{"QUANTITY", "4"}, {"DETAILS", "First"}}));
    struct Case {
        const char* Name;
        std::string Damage;
        long long Change;
        std::string Reason;
    };
    // Each damage trips one check: a QUANTITY old value that is no number, change 1 duplicated
    // under another user, rows claiming to undo a missing change 42, and DETAILS edited outside
    // the journal.
    const std::vector<Case> cases = {
        {"no such change", "", 99, "There is no change 99"},
        {"an old value that no longer fits its field",
         "UPDATE journal SET OLD_VALUE = 'lots' WHERE FIELD_NAME = 'QUANTITY'", 1,
         "The old value \"lots\" of QUANTITY"},
        {"a change number given twice",
         "INSERT INTO journal(CHANGED_AT, USER_NAME, TABLE_NAME, RECORD_KEY, FIELD_NAME, "
         "OLD_VALUE, NEW_VALUE, CHANGE_NUMBER, CHANGE_KIND) SELECT CHANGED_AT, 'CLERK', "
         "TABLE_NAME, RECORD_KEY, 'REFERENCE', 'A', 'B', CHANGE_NUMBER, 'save' FROM journal "
         "LIMIT 1",
         1, "was given twice"},
        {"an undo of a change that is missing",
         "UPDATE journal SET CHANGE_KIND = 'undo', UNDOES = 42", 1, "which is missing"},
        {"a field changed outside the program", "UPDATE transactions SET DETAILS = 'By hand'", 1,
         "changed outside this program"},
    };
    const std::string clean = Path + "-clean";
    Component.Logout();
    // The undamaged company is copied aside once, and each case starts from a fresh copy of it, so
    // damage never carries over.
    SageTests::CopyCompany(Path, clean);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        Component.Logout();
        // The component logs out before the company is removed and copied back. Raw damages the
        // copy before the component logs in again.
        std::filesystem::remove_all(Path);
        SageTests::CopyCompany(clean, Path);
        if (!test.Damage.empty())
            Raw(test.Damage);
        ASSERT_TRUE(Component.Login(Path, "MANAGER", ""));
        const std::string before = StoreDump(Path);
        // PlanUndo gives the refusals without writing anything, and UndoChange must then refuse
        // the same change.
        Sage::UndoPlan plan = Component.PlanUndo(test.Change);
        EXPECT_TRUE(Mentions(plan, test.Reason)) << testing::PrintToString(plan.Refusals);
        EXPECT_FALSE(Component.UndoChange(test.Change, plan));
        EXPECT_EQ(StoreDump(Path), before);
    }
}

TEST_P(ChangeUndoTest, AChangeUndoneAlreadyIsRefusedUntilItsUndoIsUndone) {
    Save(Request(Sale, {{"DETAILS", "First"}}));
    const long long save = LastChange();
    Sage::UndoPlan undo;
    ASSERT_TRUE(Component.UndoChange(save, undo));
    Sage::UndoPlan again;
    EXPECT_FALSE(Component.UndoChange(save, again));
    // The refusal names the undo that already took the change back.
    EXPECT_TRUE(Mentions(again, "was already undone by change " + std::to_string(undo.UndoneAs)));
}

// The preview is the plan the save carries out: for random corrections, the
// plan's writes are, field by field, the journal rows the save then writes.
TEST_P(ChangeUndoTest, ThePreviewIsWhatTheSaveWrites) {
    // With a fixed seed, every run makes the same sixty requests.
    std::mt19937 random(23);
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    // The list includes 31/02/2026, a date that does not exist, and the transactions' own dates.
    const std::vector<std::string> dates = {"15/07/2026", "10/03/2026", "02/02/2025",
                                            "31/02/2026", "01/12/2026", "20/05/2026"};
    // Each round saves on top of the rounds before it, so later plans start from records that were
    // already changed.
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const long long record = pick(0, 1) ? Sale : Other;
        std::vector<Editing::FieldEdit> edits;
        if (pick(0, 1))
            edits.push_back({"DATE", dates[static_cast<std::size_t>(pick(0, 5))]});
        if (pick(0, 1))
            edits.push_back({"QUANTITY", std::to_string(pick(-3, 20)) + (pick(0, 3) ? "" : ".5")});
        if (pick(0, 2) == 0)
            edits.push_back({"COST_PRICE", pick(0, 5) ? std::to_string(pick(1, 9)) : "x"});
        if (pick(0, 2) == 0)
            edits.push_back({"SALES_PRICE", std::to_string(pick(1, 30)) + ".25"});
        if (pick(0, 3) == 0)
            edits.push_back(
                {"REFERENCE", pick(0, 4) ? "R" + std::to_string(round) : std::string(40, 'x')});
        std::optional<std::string> lastCost;
        if (pick(0, 3) == 0)
            lastCost = std::to_string(pick(1, 9)) + ".5";
        const auto request = Request(record, edits, lastCost);
        // The plan is made from the same state the save then starts from.
        const Editing::SavePlan plan = Editing::PlanSave(Component, request);
        // The change number before the save, so only this round's journal rows are compared.
        const long long previous = LastChange();
        const auto outcome = Editing::SaveCorrection(Component, request);
        // A save succeeds exactly when its plan has no problem.
        EXPECT_EQ(outcome.Status.Ok(), plan.Problem.Ok()) << outcome.Status.Reason();
        std::vector<std::string> planned;
        for (const Editing::PlannedWrite& write : plan.Writes)
            if (write.Refusal.empty() && plan.Problem.Ok())
                planned.push_back(write.Field + " " + write.Now + ">" + write.After);
        std::vector<std::string> journalled;
        for (const auto& entry : Journal())
            if (entry.ChangeNumber > previous && entry.Field != "NOTE")
                journalled.push_back(entry.Field + " " + entry.OldValue + ">" + entry.NewValue);
        // Compared in order, field by field, old and new values included.
        EXPECT_EQ(planned, journalled);
        // The store must pass the checks after every round, whether the save succeeded or not.
        EXPECT_TRUE(ChecksClean(Path));
    }
}

} // namespace
