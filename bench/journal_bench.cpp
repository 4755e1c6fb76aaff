// The journal's two speeds: the upgrade of a store of the previous version
// holding 1,000,000 journal rows (under 10 s), and the undo of a change of
// 40 fields in that store (under 0.1 s). The floor beside the upgrade is one
// plain sqlite3 read of the whole journal.
//
// Usage: journal_bench [FOLDER]   (a folder to make the company in;
// default a temporary one, removed afterwards)

#include "demo/company_builder.h"
#include "sage/embedded_stock_data.h"
#include "sage/sqlite_connection.h"
#include "sage/store_fields.h"
#include "support/test_environment.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// kUndoFields is also checked against the undo's write count in main, so a change that stored
// fewer fields fails the run.
constexpr int kJournalRows = 1000000;
constexpr int kUndoFields = 40;

// Converts a steady_clock duration into fractional seconds.
double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// A company as the previous version left it: the journal without changes.
bool MakeOldCompany(const std::string& path) {
    auto created = Sage::CompanyBuilder::Create(path, {});
    if (!created.Ok()) {
        std::fprintf(stderr, "%s\n", created.Reason().c_str());
        return false;
    }
    auto builder = std::move(created).Value();
    // A hundred products and a thousand transactions give the journal's record keys, P0 to P99 and
    // 1 to 1000, something to refer to.
    for (int p = 0; p < 100; ++p)
        builder->AddProduct("P" + std::to_string(p), "Product " + std::to_string(p), 2.5);
    for (int t = 0; t < 1000; ++t)
        builder->AddTransaction("P" + std::to_string(t % 100), "10/03/2026", 4, "INV", "Sale", 2, 0,
                                1.5, 3);
    if (const MKesLib::Status finished = builder->Finish(); !finished.Ok()) {
        std::fprintf(stderr, "%s\n", finished.Reason().c_str());
        return false;
    }
    Sage::Sql::Database database =
        Sage::Sql::OpenEmbedded(path + "/stock.db", Sage::Sql::OpenMode::ReadWrite);
    // The indexes go first because SQLite refuses to drop a column an index still uses. The
    // trailing BEGIN makes the million inserts below one transaction.
    database.Execute("DROP INDEX journal_change; DROP INDEX journal_record; DROP INDEX "
                     "journal_undoes; ALTER TABLE journal DROP COLUMN UNDOES; ALTER TABLE "
                     "journal DROP COLUMN CHANGE_KIND; ALTER TABLE journal DROP COLUMN "
                     "CHANGE_NUMBER; BEGIN");
    Sage::Sql::Statement insert(
        database, "INSERT INTO journal(CHANGED_AT, USER_NAME, TABLE_NAME, RECORD_KEY, "
                  "FIELD_NAME, OLD_VALUE, NEW_VALUE) VALUES('2025-06-01T10:00:00.000Z', "
                  "'MANAGER', ?1, ?2, ?3, ?4, ?5)");
    // One row in three is a product change, the others transaction changes: i = 4 writes
    // transactions, key "5", DETAILS, old "4", new "5".
    for (int i = 0; i < kJournalRows; ++i) {
        const bool product = i % 3 == 0;
        insert.Bind(1, product ? "products" : "transactions")
            .Bind(2, product ? "P" + std::to_string(i % 100) : std::to_string(1 + i % 1000))
            .Bind(3, product ? "COST_MTH3" : "DETAILS")
            .Bind(4, std::to_string(i))
            .Bind(5, std::to_string(i + 1));
        insert.Run();
    }
    // main times the first Login after this as the upgrade of this store.
    database.Execute("COMMIT; PRAGMA user_version = 1");
    return true;
}

// Steps through every row and every column, summing their byte lengths, and returns -1 if nothing
// was read. The clock covers only preparing and stepping, not opening.
double PlainJournalRead(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2((path + "/stock.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const auto start = Clock::now();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM journal", -1, &statement, nullptr);
    std::size_t bytes = 0;
    while (sqlite3_step(statement) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(statement); ++c)
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, c));
    sqlite3_finalize(statement);
    const double seconds = Seconds(Clock::now() - start);
    sqlite3_close(db);
    return bytes > 0 ? seconds : -1;
}

} // namespace

int main(int argc, char** argv) {
    TestSupport::TempDir temporary;
    const std::string path = (argc > 1 ? std::string(argv[1]) : temporary.Path()) + "/Journal";
    std::printf("Making a company of the previous version with %d journal rows...\n", kJournalRows);
    if (!MakeOldCompany(path))
        return 1;
    // The floor is read before the login, while the store still has the previous version's shape.
    const double floor = PlainJournalRead(path);

    Sage::EmbeddedStockData company;
    const auto upgradeStart = Clock::now();
    // The login's time is the upgrade's time, since the first login on this store includes it.
    if (!company.Login(path, "MANAGER", "")) {
        std::fprintf(stderr, "login: %s\n", company.GetLastError().c_str());
        return 1;
    }
    const double upgrade = Seconds(Clock::now() - upgradeStart);
    std::printf("upgrade (first login): %.2f s (target < 10 s) %s; plain read of the journal "
                "%.2f s, ratio %.1f\n",
                upgrade, upgrade < 10 ? "ok" : "TOO SLOW", floor, upgrade / floor);

    // One change of 40 fields: period figures of one product.
    company.FindProduct("P7");
    company.BeginChanges();
    int written = 0;
    // Each prefix is tried with the 14 periods, and only writes the company accepts are counted,
    // up to 40. At least three prefixes are needed for that (3 × 14 = 42).
    for (const char* prefix : Sage::kPeriodFigurePrefixes)
        for (const char* period : {"BF", "MTH1", "MTH2", "MTH3", "MTH4", "MTH5", "MTH6", "MTH7",
                                   "MTH8", "MTH9", "MTH10", "MTH11", "MTH12", "FUTURE"})
            if (written < kUndoFields &&
                company.SetProductField(std::string(prefix) + period, std::to_string(written + 7)))
                ++written;
    company.CommitChanges();
    const long long change = company.LastCorrection();
    const auto planStart = Clock::now();
    // Planning is timed on its own, to show how much of the undo is working out the writes.
    const Sage::UndoPlan preview = company.PlanUndo(change);
    const double planning = Seconds(Clock::now() - planStart);
    Sage::UndoPlan plan;
    const auto undoStart = Clock::now();
    const bool undone = company.UndoChange(change, plan);
    const double undo = Seconds(Clock::now() - undoStart);
    // The undo must succeed and write back exactly the 40 fields changed above.
    if (!undone || plan.Writes.size() != static_cast<std::size_t>(kUndoFields)) {
        std::fprintf(stderr, "undo failed: %s\n", company.GetLastError().c_str());
        return 1;
    }
    std::printf("undo of a change of %d fields: %.4f s (target < 0.1 s) %s; working out what it "
                "writes alone %.4f s\n",
                kUndoFields, undo, undo < 0.1 ? "ok" : "TOO SLOW", planning);
    return 0;
}
