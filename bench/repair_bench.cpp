// Checks and repairs a company of 100,000 products and 1,000,000 transactions
// and compares the times with one plain sqlite3 read of both tables (the
// floor: what reading the records costs at all). The repair, which reads,
// checks and repairs in one run, is allowed three times the floor; the two
// commands run one after the other are printed beside it.
//
// Usage: repair_bench [FOLDER]   (a folder to make the company in;
// default a temporary one, removed afterwards)

#include "demo/company_builder.h"
#include "integrity/company_records.h"
#include "integrity/repair_run.h"
#include "integrity/stock_check.h"
#include "support/test_environment.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Every column of every row of both tables, each read as the value it holds.
double PlainReadSeconds(const std::string& dataPath, long long& rows) {
    sqlite3* db = nullptr;
    sqlite3_open_v2((dataPath + "/stock.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const auto start = Clock::now();
    rows = 0;
    double sum = 0;
    std::size_t bytes = 0;
    for (const char* sql : {"SELECT * FROM products", "SELECT * FROM transactions"}) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_INTEGER:
                case SQLITE_FLOAT:
                    sum += sqlite3_column_double(statement, c);
                    break;
                default:
                    if (sqlite3_column_text(statement, c))
                        bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, c));
                }
            }
        }
        sqlite3_finalize(statement);
    }
    const double seconds = Seconds(Clock::now() - start);
    sqlite3_close(db);
    if (sum == 0 && bytes == 0)
        std::printf("(nothing read)\n");
    return seconds;
}

void Damage(const std::string& dataPath) {
    sqlite3* db = nullptr;
    sqlite3_open((dataPath + "/stock.db").c_str(), &db);
    // One product in a hundred with wrong counters and figures, one in a
    // thousand with a broken chain.
    sqlite3_exec(
        db,
        "UPDATE products SET NO_OF_TRAN = NO_OF_TRAN + 1, QTY_SOLD_MTH1 = QTY_SOLD_MTH1 + 1 "
        "WHERE rowid % 100 = 0; "
        "UPDATE transactions SET NEXT_ITEM = 0 WHERE RECORD_NUMBER IN "
        "(SELECT FIRST_TRAN FROM products WHERE rowid % 1000 = 7)",
        nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace

int main(int argc, char** argv) {
    TestSupport::TempDir temporary;
    const std::string dataPath = (argc > 1 ? std::string(argv[1]) : temporary.Path()) + "/Accdata";
    if (!std::filesystem::exists(dataPath + "/stock.db")) {
        Sage::CompanyOptions options;
        options.Products = 100'000;
        options.TransactionsPerProduct = 10;
        const auto start = Clock::now();
        if (const MKesLib::Status created = Sage::CreateCompany(dataPath, options); !created.Ok()) {
            std::fprintf(stderr, "cannot create the company: %s\n", created.Reason().c_str());
            return 1;
        }
        std::printf("made the company in %.1f s\n", Seconds(Clock::now() - start));
    }
    Damage(dataPath);
    long long rows = 0;
    PlainReadSeconds(dataPath, rows); // warms the file cache for all that follows
    const double floor = PlainReadSeconds(dataPath, rows);

    auto start = Clock::now();
    const auto records = Integrity::ReadCompanyRecords(dataPath);
    if (!records.Ok()) {
        std::fprintf(stderr, "cannot read the company: %s\n", records.Reason().c_str());
        return 1;
    }
    const auto report = Integrity::CheckCompany(records.Value());
    const double check = Seconds(Clock::now() - start);

    start = Clock::now();
    const auto outcome = Integrity::RepairCompany(dataPath, {}, [](const auto&, const auto&) {});
    const double repair = Seconds(Clock::now() - start);
    if (outcome.Status != Integrity::RepairOutcome::Result::Done) {
        std::fprintf(stderr, "the repair failed: %s\n", outcome.Error.c_str());
        return 1;
    }

    std::printf("%d products, %d transactions (%lld rows read by the floor)\n",
                report.ProductsChecked, report.TransactionsChecked, rows);
    std::printf("plain sqlite3 read of both tables: %.3f s\n", floor);
    std::printf("check:  %.3f s = %.2f x the floor (%zu products disagree)\n", check, check / floor,
                report.Products.size());
    std::printf("repair: %.3f s = %.2f x the floor (%zu fields changed in %zu products; it "
                "reads, checks and repairs: allowed 3 x): %s\n",
                repair, repair / floor, outcome.Changes, outcome.ProductsChanged,
                repair / floor <= 3 ? "within" : "OVER");
    const double ratio = (check + repair) / floor;
    std::printf("check, then repair, as two runs: %.3f s = %.2f x the floor (3 x: %s)\n",
                check + repair, ratio, ratio <= 3 ? "within" : "over");
    return 0;
}
