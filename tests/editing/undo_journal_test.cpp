#include "demo/company_builder.h"
#include "editing/save_correction.h"
#include "editing_support.h"
#include "integrity/company_records.h"
#include "sage/company_fixture.h"
#include "sage/company_permissions.h"
#include "sage/embedded_stock_data.h"
#include "sage/store_fields.h"
#include "sage/store_session.h"
#include "support/status_assertions.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <pthread.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using EditingTests::ChecksClean;
using EditingTests::StoreDump;

constexpr int kGI = 3, kGO = 4;

// Undo against journals that were written by older versions, by `allow`,
// under another letter case, or forged: what is found, and what is refused
// with nothing written.
class UndoJournalTest : public ::testing::TestWithParam<SageTests::StoreKind> {
protected:
    TestSupport::TempDir Root;
    std::string Path = Root.Path() + "/company";
    long long Sale = 0; // goods out of 5 at 4 and 10 in March
    Sage::EmbeddedStockData Component;

    void SetUp() override {
        Sage::CompanyOptions options;
        options.ServerAddress = SageTests::ServerAddressFor(GetParam());
        auto created = Sage::CompanyBuilder::Create(Path, options);
        ASSERT_TRUE(created.Ok()) << created.Reason();
        auto builder = std::move(created).Value();
        builder->AddProduct("WIDGET", "Widget", 3.5);
        builder->AddTransaction("WIDGET", "01/01/2026", kGI, "PO1", "In", 100, 0, 3.5, 0);
        Sale = builder->AddTransaction("WIDGET", "10/03/2026", kGO, "INV1", "Sale", 5, 0, 4, 10);
        ASSERT_TRUE(TestSupport::Succeeded(builder->Finish()));
        ASSERT_TRUE(Component.Login(Path, "MANAGER", "")) << Component.GetLastError();
    }

    // Saves new values of the sale's fields as one change; answers its number.
    long long Save(std::vector<Editing::FieldEdit> edits) {
        Editing::SaveRequest request;
        request.StockCode = "WIDGET";
        request.RecordNumber = std::to_string(Sale);
        request.Edits = std::move(edits);
        const auto outcome = Editing::SaveCorrection(Component, request);
        EXPECT_TRUE(outcome.Status.Ok()) << outcome.Status.Reason();
        return LastChange();
    }

    std::vector<Integrity::JournalEntry> Journal() {
        const auto entries = Integrity::ReadJournal(Path);
        EXPECT_TRUE(entries.Ok()) << entries.Reason();
        return entries.Ok() ? entries.Value() : std::vector<Integrity::JournalEntry>{};
    }

    long long LastChange() {
        const auto entries = Journal();
        return entries.empty() ? 0 : entries.back().ChangeNumber;
    }

    void Raw(const std::string& sql) { SageTests::RawStore(Path).Execute(sql); }

    static bool Mentions(const Sage::UndoPlan& plan, const std::string& part) {
        return std::any_of(plan.Refusals.begin(), plan.Refusals.end(),
                           [&](const std::string& r) { return r.find(part) != std::string::npos; });
    }
};

INSTANTIATE_TEST_SUITE_P(Backends, UndoJournalTest, SageTests::kBothBackends,
                         SageTests::BackendName);

// Runs `work` in a child process, on a thread with a small stack, and gives
// it many seconds: a walk that recursed without end would crash there, and
// one that branched without end would be stopped, instead of taking the
// tests with it. Answers what the work said, or how the child ended.
std::string InChild(const std::function<std::string()>& work) {
    constexpr std::size_t kStack = 2 * 1024 * 1024;
    constexpr auto kDeadline = std::chrono::seconds(60);
    int ends[2];
    if (::pipe(ends) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        struct Job {
            const std::function<std::string()>* Work;
            std::string Said;
        } job{&work, {}};
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, kStack);
        pthread_t thread;
        const auto run = [](void* argument) -> void* {
            auto* running = static_cast<Job*>(argument);
            try {
                running->Said = (*running->Work)();
            } catch (const std::exception& error) {
                running->Said = std::string("threw: ") + error.what();
            }
            return nullptr;
        };
        if (pthread_create(&thread, &attributes, run, &job) != 0 ||
            pthread_join(thread, nullptr) != 0)
            ::_exit(3);
        const ssize_t written = ::write(ends[1], job.Said.data(), job.Said.size());
        ::_exit(written == static_cast<ssize_t>(job.Said.size()) ? 0 : 4);
    }
    ::close(ends[1]);
    if (child < 0) {
        ::close(ends[0]);
        return "no child";
    }
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    int status = 0;
    std::string said;
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    for (;;) {
        char buffer[4096];
        for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, static_cast<std::size_t>(got));
        if (::waitpid(child, &status, WNOHANG) == child)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ::close(ends[0]);
            return "still walking after a minute";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(got));
    ::close(ends[0]);
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "exited " + std::to_string(WEXITSTATUS(status));
    return said;
}

// Forged undo links: each is refused as damage, at once, by the plan, the
// undo and the window's search for the last correction, and nothing is
// written.
TEST_P(UndoJournalTest, ForgedUndoLinksAreRefusedAsDamageAtOnce) {
    const long long save = Save({{"DETAILS", "First"}});
    const long long a = save + 1, b = save + 2;
    const auto undo = [this](long long change, long long undoes) {
        return "INSERT INTO journal(CHANGED_AT, USER_NAME, TABLE_NAME, RECORD_KEY, FIELD_NAME, "
               "OLD_VALUE, NEW_VALUE, CHANGE_NUMBER, CHANGE_KIND, UNDOES) VALUES("
               "'2026-12-01T00:00:00.000Z', 'MANAGER', 'transactions', '" +
               std::to_string(Sale) + "', 'DETAILS', 'a', 'b', " + std::to_string(change) +
               ", 'undo', " + std::to_string(undoes) + ")";
    };
    // Change a undoes the save; the 240 changes after it each undo the two
    // changes before them: undos of undos branching twice at every step.
    const std::string fan =
        "WITH RECURSIVE n(k) AS (SELECT " + std::to_string(b) +
        " UNION ALL SELECT k + 1 FROM n WHERE k < " + std::to_string(b + 239) +
        ") "
        "INSERT INTO journal(CHANGED_AT, USER_NAME, TABLE_NAME, RECORD_KEY, FIELD_NAME, "
        "OLD_VALUE, NEW_VALUE, CHANGE_NUMBER, CHANGE_KIND, UNDOES) "
        "SELECT '2026-12-01T00:00:00.000Z', 'MANAGER', 'transactions', '" +
        std::to_string(Sale) +
        "', 'DETAILS', 'a', 'b', k, 'undo', k - d FROM n, "
        "(SELECT 1 AS d UNION ALL SELECT 2) AS steps";
    struct Case {
        const char* Name;
        std::vector<std::string> Forged;
        long long Change; // the change asked about
    };
    const std::vector<Case> cases = {
        {"an undo of itself", {undo(a, a)}, a},
        {"two undos of each other", {undo(a, b), undo(b, a)}, a},
        {"a wide fan of undos each naming two", {undo(a, save), fan}, save},
        {"an undo of a change that is missing", {undo(a, 999)}, save},
    };
    Component.Logout();
    const std::string clean = Path + "-clean";
    SageTests::CopyCompany(Path, clean);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        std::filesystem::remove_all(Path);
        SageTests::CopyCompany(clean, Path);
        for (const std::string& sql : test.Forged)
            Raw(sql);
        const std::string before = StoreDump(Path);
        const std::string said = InChild([&] {
            Sage::EmbeddedStockData company;
            if (!company.Login(Path, "MANAGER", ""))
                return "login: " + company.GetLastError();
            std::string text = "plan:";
            for (const std::string& reason : company.PlanUndo(test.Change).Refusals)
                text += " " + reason;
            Sage::UndoPlan plan;
            text += company.UndoChange(test.Change, plan) ? "\nundo: done" : "\nundo: refused";
            try {
                text += "\nlast: " + std::to_string(company.LastCorrection());
            } catch (const Sage::ComponentError& error) {
                text += std::string("\nlast: ") + error.what();
            }
            return text;
        });
        EXPECT_NE(said.find("plan: The journal is damaged: "), std::string::npos) << said;
        EXPECT_NE(said.find("\nundo: refused"), std::string::npos) << said;
        EXPECT_NE(said.find("\nlast: The journal is damaged: "), std::string::npos) << said;
        EXPECT_EQ(StoreDump(Path), before);
    }
}

// A permission is a change of its own kind: not taken for the last
// correction, and its undo refused plainly, in a journal of today and in one
// that journalled it as a save.
TEST_P(UndoJournalTest, AChangeOfWhatTheCompanyAllowsIsRefusedPlainly) {
    const long long save = Save({{"DETAILS", "First"}});
    Component.Logout();
    {
        const auto session = Sage::StoreSession::Open(Path, "MANAGER", "");
        ASSERT_TRUE(session.Ok()) << session.Reason();
        const MKesLib::Status granted = Sage::SetQuantityGrant(*session.Value(), true);
        ASSERT_TRUE(granted.Ok()) << granted.Reason();
    }
    const long long allow = LastChange();
    ASSERT_EQ(allow, save + 1);
    EXPECT_EQ(Journal().back().ChangeKind, "allow");
    for (const char* kind : {"allow", "save"}) {
        SCOPED_TRACE(kind);
        Raw(std::string("UPDATE journal SET CHANGE_KIND = '") + kind +
            "' WHERE TABLE_NAME = 'setup'");
        ASSERT_TRUE(Component.Login(Path, "MANAGER", "")) << Component.GetLastError();
        const std::string before = StoreDump(Path);
        Sage::UndoPlan plan = Component.PlanUndo(allow);
        EXPECT_TRUE(Mentions(plan, "changed what the company allows to be corrected"))
            << testing::PrintToString(plan.Refusals);
        EXPECT_FALSE(Mentions(plan, "damaged")) << testing::PrintToString(plan.Refusals);
        EXPECT_FALSE(Component.UndoChange(allow, plan));
        EXPECT_EQ(StoreDump(Path), before);
        EXPECT_EQ(Component.LastCorrection(), save);
        Component.Logout();
    }
}

// User names are one in any letter case: the last correction is found
// whatever case the journal holds the name in, and no other user's is.
TEST_P(UndoJournalTest, TheLastCorrectionIsFoundInAnyLetterCase) {
    const long long save = Save({{"DETAILS", "First"}});
    const struct {
        const char* Journalled;
        long long Found;
    } cases[] = {{"manager", save}, {"Manager", save}, {"MANAGER", save}, {"CLERK", 0}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Journalled);
        Raw(std::string("UPDATE journal SET USER_NAME = '") + test.Journalled +
            "' WHERE CHANGE_NUMBER = " + std::to_string(save));
        EXPECT_EQ(Component.LastCorrection(), test.Found);
    }
}

// A store of the older version, whose journal kept no changes: the upgrade
// makes each old row a change of its own, so a save that moved a quantity is
// several changes. None of them is undone alone, whether or not the upgrade
// marked where the old rows end; a save made since is undone as ever.
class OldJournalUndoTest : public UndoJournalTest {};

INSTANTIATE_TEST_SUITE_P(Embedded, OldJournalUndoTest,
                         ::testing::Values(SageTests::StoreKind::Embedded), SageTests::BackendName);

TEST_P(OldJournalUndoTest, APartOfAnOldSaveIsNeverUndone) {
    Save({{"QUANTITY", "7"}, {"DETAILS", "Seven"}});
    Component.Logout();
    {
        SageTests::RawStore raw(Path);
        raw.Execute("DROP INDEX journal_change; DROP INDEX journal_record; DROP INDEX "
                    "journal_undoes; ALTER TABLE journal DROP COLUMN UNDOES; ALTER TABLE journal "
                    "DROP COLUMN CHANGE_KIND; ALTER TABLE journal DROP COLUMN CHANGE_NUMBER; "
                    "PRAGMA user_version = 1");
    }
    const std::string clean = Path + "-old";
    SageTests::CopyCompany(Path, clean);
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "marked by the upgrade" : "upgraded before the mark was kept");
        std::filesystem::remove_all(Path);
        SageTests::CopyCompany(clean, Path);
        ASSERT_TRUE(Component.Login(Path, "MANAGER", "")) << Component.GetLastError();
        if (!marked)
            Raw(std::string("DELETE FROM setup WHERE name = '") + Sage::kOldJournalLastChangeName +
                "'");
        const std::string before = StoreDump(Path);
        const auto old = Journal();
        ASSERT_GT(old.size(), 3u);
        for (const auto& row : old) {
            SCOPED_TRACE(row.Field + " as change " + std::to_string(row.ChangeNumber));
            Sage::UndoPlan plan;
            EXPECT_FALSE(Component.UndoChange(row.ChangeNumber, plan));
            EXPECT_TRUE(Mentions(plan, "before the journal kept the rows of a save together"))
                << testing::PrintToString(plan.Refusals);
        }
        EXPECT_EQ(StoreDump(Path), before);
        EXPECT_TRUE(ChecksClean(Path));
        const long long since = Save({{"QUANTITY", "6"}, {"DETAILS", "Six"}});
        Sage::UndoPlan plan;
        EXPECT_TRUE(Component.UndoChange(since, plan)) << testing::PrintToString(plan.Refusals);
        EXPECT_TRUE(ChecksClean(Path));
        Component.Logout();
    }
}

} // namespace
