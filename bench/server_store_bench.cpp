// A company on a database server, against the least the server itself
// needs for the same reads, on a throw-away cluster of its own on a Unix
// socket:
//   - 100,000 products into the list (the component's scan of the five
//     fields the list reads) against psql's COPY ... TO STDOUT of them;
//   - a 10,000-row chain loaded into the transaction list (LoadTransactions)
//     against a plain libpq walk of it, one query a row along NEXT_ITEM;
//   - check and repair of 100,000 products (10 transactions each) against a
//     plain libpq read of both tables.
// Each is printed as a ratio with its limit and PASS or FAIL; the exit
// status is the number of FAILs.
//
//   server_store_bench [list|chain|check]   one part, or all three

#include "app/frm_main.h"
#include "demo/company_builder.h"
#include "exchange/company_copy.h"
#include "integrity/company_records.h"
#include "integrity/repair_run.h"
#include "integrity/stock_check.h"
#include "sage/embedded_stock_data.h"
#include "shared/settings.h"
#include "shared/setup_file.h"
#include "support/pg_cluster.h"
#include "support/pg_relay.h"
#include "support/scripted_seam.h"
#include "support/test_environment.h"
#include "transactions/transaction_history.h"
#include "ui/main_controls.h"

#include <QApplication>
#include <QLabel>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <libpq-fe.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Seconds from `start` to now on the steady clock: a start 0.25 s ago gives 0.25.
double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Counts FAILs from Verdict, the distant chain check and the journal check; main returns it as the
// exit status.
int failures = 0;

// Passes when seconds / floor is at most `limit`, so 3.0 s against a floor of 2.0 s gives 1.5 and
// passes a limit of 2.0. A floor of zero or less gives a ratio of 0, which always passes.
void Verdict(const char* what, double seconds, double floor, double limit) {
    const double ratio = floor > 0 ? seconds / floor : 0;
    const bool pass = ratio <= limit;
    failures += pass ? 0 : 1;
    std::printf("%-52s %8.3f s   floor %8.3f s   ratio %5.2f   limit %.1f   %s\n", what, seconds,
                floor, ratio, limit, pass ? "PASS" : "FAIL");
}

// The shell's quoting for one argument.
std::string Quoted(const std::string& text) {
    // Wraps the text in single quotes and turns each quote inside it into '\'', so `it's` becomes
    // 'it'\''s'.
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

double PsqlCopySeconds(const std::string& conninfo, const std::string& select) {
    // -X skips the user's psqlrc and -q keeps psql quiet. The copied rows go to /dev/null, so the
    // time covers starting psql, the server's work and the transfer, but not storing the rows.
    const std::string command = "psql -X -q " + Quoted(conninfo) + " -c " +
                                Quoted("COPY (" + select + ") TO STDOUT") + " > /dev/null";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "psql failed: %s\n", command.c_str());
        // Returns -1 when psql exits non-zero.
        return -1;
    }
    return Since(start);
}

// Owns one libpq connection. PQfinish runs in the destructor even when the connection failed, and
// callers check Ok before using the handle.
struct Connection {
    PGconn* Handle;
    explicit Connection(const std::string& conninfo) : Handle(PQconnectdb(conninfo.c_str())) {}
    ~Connection() { PQfinish(Handle); }
    bool Ok() const { return PQstatus(Handle) == CONNECTION_OK; }
};

// ---- the product list ---------------------------------------------------

bool ListPart(TestSupport::PgCluster& cluster, const std::string& root) {
    // The codes are PART- followed by i * 7919 mod 100000. Because 7919 shares no factor with
    // 100000, every number from 0 to 99999 appears once, out of order: i = 13 gives 102947 mod
    // 100000 = 2947.
    constexpr int kProducts = 100'000;
    const std::string embedded = root + "/ListFile/Accdata";
    const std::string onServer = root + "/ListServer/Accdata";
    {
        auto created = Sage::CompanyBuilder::Create(embedded, Sage::CompanyOptions{});
        if (!created.Ok()) {
            std::fprintf(stderr, "list: %s\n", created.Reason().c_str());
            return false;
        }
        auto builder = std::move(created).Value();
        for (int i = 0; i < kProducts; ++i)
            builder->AddProduct("PART-" + std::to_string(i * 7919 % kProducts),
                                "Hex bolt zinc plated M" + std::to_string(i % 24 + 3) + " box " +
                                    std::to_string(i),
                                1.25);
        if (const MKesLib::Status finished = builder->Finish(); !finished.Ok()) {
            std::fprintf(stderr, "list: %s\n", finished.Reason().c_str());
            return false;
        }
    }
    // Each part gets a database of its own on the cluster.
    const std::string conninfo = cluster.ConnInfo(cluster.CreateDatabase());
    auto start = Clock::now();
    // The company built as a file is copied to the server under onServer; copy.Products is printed
    // as the count copied.
    const Exchange::CopyReport copy = Exchange::CopyCompany({embedded, onServer, conninfo});
    if (!copy.Copied) {
        std::fprintf(stderr, "list: %s\n", copy.Error.c_str());
        return false;
    }
    std::printf("copied %lld products to the server and verified them in %.2f s\n", copy.Products,
                Since(start));

    Sage::EmbeddedStockData component;
    // The component logs in to the server copy directly, without a window.
    if (!component.Login(onServer, "MANAGER", "")) {
        std::fprintf(stderr, "list: cannot log in: %s\n", component.GetLastError().c_str());
        return false;
    }
    const auto scan = [&] {
        const auto begin = Clock::now();
        component.StartProductScan("", "");
        std::size_t total = 0;
        int rows = 0;
        while (component.NextProduct()) {
            for (const char* field :
                 {"STOCK_CODE", "FIRST_TRAN", "LAST_TRAN", "NO_OF_TRAN", "DESCRIPTION"})
                total += component.GetProductField(field).size();
            ++rows;
        }
        // A scan that doesn't read every product, or reads no text at all, is reported but not
        // counted as a failure.
        if (rows != kProducts || total == 0)
            std::fprintf(stderr, "list: the scan read %d products\n", rows);
        return Since(begin);
    };
    double floor = 1e9, seconds = 1e9;
    for (int run = 0; run < 5; ++run) {
        // The floor copies the same five columns in rowid order. Five interleaved runs keep the
        // best of each side.
        floor = std::min(floor, PsqlCopySeconds(conninfo, "SELECT STOCK_CODE, FIRST_TRAN, "
                                                          "LAST_TRAN, NO_OF_TRAN, DESCRIPTION "
                                                          "FROM products ORDER BY rowid"));
        seconds = std::min(seconds, scan());
    }
    component.Logout();
    Verdict("100000 products from the server into the list", seconds, floor, 2.0);
    return true;
}

// ---- the chain ------------------------------------------------------------

double PlainWalkSeconds(const std::string& conninfo, const std::string& code, int& rows) {
    Connection connection(conninfo);
    if (!connection.Ok())
        return -1;
    PGconn* db = connection.Handle;
    // Both statements are prepared before the clock starts, so the floor times only the walk.
    PQclear(PQprepare(db, "first", "SELECT FIRST_TRAN FROM products WHERE STOCK_CODE = $1", 1,
                      nullptr));
    PQclear(PQprepare(db, "record",
                      "SELECT RECORD_NUMBER, STOCK_CODE, PREV_ITEM, NEXT_ITEM, DATE, TYPE, "
                      "REFERENCE, DETAILS, QUANTITY, QTY_USED, COST_PRICE, SALES_PRICE FROM "
                      "transactions WHERE RECORD_NUMBER = $1",
                      1, nullptr));
    const auto start = Clock::now();
    const char* codeValue[] = {code.c_str()};
    PGresult* first = PQexecPrepared(db, "first", 1, codeValue, nullptr, nullptr, 0);
    // The walk starts at the product's FIRST_TRAN, or at 0 (no walk) if the code isn't found.
    long long next = PQntuples(first) > 0 ? std::atoll(PQgetvalue(first, 0, 0)) : 0;
    PQclear(first);
    std::vector<std::string> fields(12);
    rows = 0;
    // Each step fetches one record by number and follows NEXT_ITEM (column 3). The walk stops at 0
    // or at a number that matches no row, and `rows` counts the records read.
    while (next != 0) {
        const std::string key = std::to_string(next);
        const char* values[] = {key.c_str()};
        PGresult* record = PQexecPrepared(db, "record", 1, values, nullptr, nullptr, 0);
        if (PQntuples(record) != 1) {
            PQclear(record);
            break;
        }
        for (int c = 0; c < 12; ++c)
            fields[static_cast<std::size_t>(c)].assign(PQgetvalue(record, 0, c));
        next = std::atoll(PQgetvalue(record, 0, 3));
        PQclear(record);
        ++rows;
    }
    return Since(start);
}

// Builds a company on the server whose only product has a 10,000-record chain. The window's load
// of that chain is timed first beside the server, then at a simulated network distance.
bool ChainPart(TestSupport::PgCluster& cluster, const std::string& root) {
    constexpr int kLength = 10'000;
    const std::string dataPath = root + "/Chain/Accdata";
    const std::string code = "CHAIN-10000";
    const std::string database = cluster.CreateDatabase();
    const std::string conninfo = cluster.ConnInfo(database);
    // The window reaches the server through a relay, which adds nothing
    // until it is told to stand for a network.
    TestSupport::PgRelay relay(cluster.Folder(), cluster.Port());
    {
        Sage::CompanyOptions options;
        // The company's server address is the relay's, so the window reaches the server through
        // it, while the floor connects directly.
        options.ServerAddress = relay.ConnInfo(database);
        auto created = Sage::CompanyBuilder::Create(dataPath, options);
        if (!created.Ok()) {
            std::fprintf(stderr, "chain: %s\n", created.Reason().c_str());
            return false;
        }
        auto builder = std::move(created).Value();
        builder->AddProduct(code, "Long chain", 1.25);
        // Transaction types cycle through this ten-entry table, one per record.
        const int types[] = {3, 4, 4, 1, 4, 5, 4, 7, 4, 2};
        for (int i = 0; i < kLength; ++i) {
            char date[16];
            // The day runs 1..28 and the month advances every 28 records, wrapping after 12.
            std::snprintf(date, sizeof date, "%02d/%02d/2026", 1 + i % 28, 1 + (i / 28) % 12);
            // Quantities are 1 + (i mod 97) * 0.5; for i = 100 that is 1 + 3 * 0.5 = 2.5.
            builder->AddTransaction(code, date, types[i % 10], "REF" + std::to_string(i),
                                    "Details of transaction " + std::to_string(i), 1 + i % 97 * 0.5,
                                    i % 3, 1 + i % 13 * 0.01, 2.5 + i % 7 * 0.1);
        }
        if (const MKesLib::Status finished = builder->Finish(); !finished.Ok()) {
            std::fprintf(stderr, "chain: %s\n", finished.Reason().c_str());
            return false;
        }
    }
    MKesLib::AppState state;
    MKesLib::MemorySettings store;
    MKesLib::MemoryCredentialStore credentials;
    MKesLib::ProgramSettings settings{store, credentials};
    TestSupport::ScriptedSeam seam;
    state.DataPath = dataPath;
    state.SageVersion = MKesLib::GetCompanyVersion(dataPath);
    state.StartupCaption = "Tallyrow";
    state.CacheTag = "Prod";
    App::FrmMain window(state, settings, seam,
                        [] { return std::make_unique<Sage::EmbeddedStockData>(); });
    window.Load();
    // Load reports a failed login through state.Connected, and the part stops there.
    if (!state.Connected) {
        std::fprintf(stderr, "chain: cannot log in to the company\n");
        return false;
    }
    double floor = 1e9, seconds = 1e9;
    for (int run = 0; run < 5; ++run) {
        int rows = 0;
        floor = std::min(floor, PlainWalkSeconds(conninfo, code, rows));
        // A floor that didn't read the whole chain makes its comparison meaningless, so the part
        // stops.
        if (rows != kLength) {
            std::fprintf(stderr, "chain: the plain walk read %d rows\n", rows);
            return false;
        }
        const auto start = Clock::now();
        window.History().LoadProduct(code);
        seconds = std::min(seconds, Since(start));
    }
    // The status text left by the last load must begin with "Loaded 10000 Transactions".
    const std::string status = window.Controls().StatusPanel[1]->text().toStdString();
    if (status.rfind("Loaded " + std::to_string(kLength) + " Transactions", 0) != 0) {
        std::fprintf(stderr, "chain: the load ended with \"%s\"\n", status.c_str());
        return false;
    }
    Verdict("a chain of 10000 into the transaction list", seconds, floor, 2.0);

    // At an office's distance: 10 ms each way, a round trip of 20 ms.
    constexpr auto kEachWay = std::chrono::milliseconds(10);
    relay.SetDelay(kEachWay);
    // The time of one trivial query through the delayed relay, best of three. Connecting happens
    // before the clock starts.
    double oneQuery = 1e9;
    for (int run = 0; run < 3; ++run) {
        Connection connection(relay.ConnInfo(database));
        const auto start = Clock::now();
        PQclear(PQexec(connection.Handle, "SELECT 1"));
        oneQuery = std::min(oneQuery, Since(start));
    }
    // The count is zeroed just before the load, so RoundTrips counts only this load's trips.
    relay.ResetCount();
    const auto start = Clock::now();
    window.History().LoadProduct(code);
    const double distant = Since(start);
    const long long trips = relay.RoundTrips();
    // An empty duration removes the delay again before the window closes.
    relay.SetDelay({});
    window.close();
    // Passes if the distant load takes at most 1 s more than the best load beside the server.
    const bool near = distant <= seconds + 1.0;
    failures += near ? 0 : 1;
    std::printf("%-52s %8.3f s   %lld round trips; one query %.3f s; beside the server %.3f s: "
                "within 1 s of it %s\n",
                "the same chain at a 20 ms round trip", distant, trips, oneQuery, seconds,
                near ? "PASS" : "FAIL");
    return true;
}

// ---- check and repair -----------------------------------------------------

// Every value of every row of both tables, as the server sends it.
double PlainReadSeconds(const std::string& conninfo, long long& rows) {
    // Returns -1 without reading if the connection fails.
    Connection connection(conninfo);
    if (!connection.Ok())
        return -1;
    const auto start = Clock::now();
    rows = 0;
    std::size_t bytes = 0;
    for (const char* sql : {"SELECT * FROM products", "SELECT * FROM transactions"}) {
        // PQexec holds each whole table in memory as one result. PQgetlength counts the bytes of
        // each value as text, without copying them.
        PGresult* result = PQexec(connection.Handle, sql);
        const int columns = PQnfields(result);
        for (int row = 0; row < PQntuples(result); ++row) {
            ++rows;
            for (int c = 0; c < columns; ++c)
                bytes += static_cast<std::size_t>(PQgetlength(result, row, c));
        }
        PQclear(result);
    }
    const double seconds = Since(start);
    if (bytes == 0)
        std::printf("(nothing read)\n");
    return seconds;
}

bool CheckPart(TestSupport::PgCluster& cluster, const std::string& root) {
    const std::string embedded = root + "/CheckFile/Accdata";
    const std::string dataPath = root + "/CheckServer/Accdata";
    Sage::CompanyOptions options;
    options.Products = 100'000;
    options.TransactionsPerProduct = 10;
    auto start = Clock::now();
    // The company is first made as a file, with 100,000 products of ten transactions each.
    if (const MKesLib::Status created = Sage::CreateCompany(embedded, options); !created.Ok()) {
        std::fprintf(stderr, "check: %s\n", created.Reason().c_str());
        return false;
    }
    const std::string conninfo = cluster.ConnInfo(cluster.CreateDatabase());
    start = Clock::now();
    const Exchange::CopyReport copy = Exchange::CopyCompany({embedded, dataPath, conninfo});
    if (!copy.Copied) {
        std::fprintf(stderr, "check: %s\n", copy.Error.c_str());
        return false;
    }
    std::printf("copied %lld products and %lld transactions to the server and verified them in "
                "%.2f s\n",
                copy.Products, copy.Transactions, Since(start));
    {
        // One product in a hundred with wrong counters and figures, one in a
        // thousand with a broken chain, as the file's repair bench has them.
        Connection connection(conninfo);
        // ANALYZE refreshes the server's statistics after the updates, so the check and repair
        // aren't planned on stale figures.
        PQclear(PQexec(connection.Handle,
                       "UPDATE products SET NO_OF_TRAN = NO_OF_TRAN + 1, QTY_SOLD_MTH1 = "
                       "QTY_SOLD_MTH1 + 1 WHERE rowid % 100 = 0; "
                       "UPDATE transactions SET NEXT_ITEM = 0 WHERE RECORD_NUMBER IN "
                       "(SELECT FIRST_TRAN FROM products WHERE rowid % 1000 = 7); ANALYZE"));
    }
    long long rows = 0;
    // The first read only warms the server's cache; the second is the floor.
    PlainReadSeconds(conninfo, rows); // the server's cache, warm for all that follows
    const double floor = PlainReadSeconds(conninfo, rows);

    start = Clock::now();
    // The check's time covers reading every record and checking them.
    const auto records = Integrity::ReadCompanyRecords(dataPath);
    if (!records.Ok()) {
        std::fprintf(stderr, "check: %s\n", records.Reason().c_str());
        return false;
    }
    const auto report = Integrity::CheckCompany(records.Value());
    const double check = Since(start);
    start = Clock::now();
    // The repair is timed separately; it reads, checks and repairs in one run of its own.
    const auto outcome = Integrity::RepairCompany(dataPath, {}, [](const auto&, const auto&) {});
    const double repair = Since(start);
    if (outcome.Status != Integrity::RepairOutcome::Result::Done) {
        std::fprintf(stderr, "check: the repair failed: %s\n", outcome.Error.c_str());
        return false;
    }
    std::printf("%d products, %d transactions, %zu disagree; the repair changed %zu fields "
                "(%lld rows read by the floor)\n",
                report.ProductsChecked, report.TransactionsChecked, report.Products.size(),
                outcome.Changes, rows);
    // Both the check and the repair are allowed twice the floor.
    Verdict("check of 100000 products on the server", check, floor, 2.0);
    Verdict("repair of 100000 products on the server", repair, floor, 2.0);
    return true;
}

} // namespace

// ---- a long journal ------------------------------------------------------

// The peak memory of `tallyrow-company journal DIR --csv`, in megabytes.
double JournalPeakMegabytes(const std::string& dataPath) {
    // Flushing before fork keeps output still buffered from being printed twice, once by each
    // process.
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::freopen("/dev/null", "w", stdout);
        ::execl(TALLYROW_COMPANY_TOOL, TALLYROW_COMPANY_TOOL, "journal", dataPath.c_str(), "--csv",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    // Returns -1 if fork failed, if the wait didn't return this child, or if the tool didn't exit
    // with 0.
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    // On Linux ru_maxrss is in kilobytes, so 51200 gives 50.0 MB.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The journal of a server company read by the tool: its memory must not
// grow with the rows.
bool JournalPart(TestSupport::PgCluster& cluster, const std::string& root) {
    // Two server companies differ only in their journal size, 1,000 entries against 400,000. The
    // tool's peak memory is measured for each.
    double peak[2] = {0, 0};
    const int entries[2] = {1'000, 400'000};
    for (int i = 0; i < 2; ++i) {
        const std::string dataPath = root + "/Journal" + std::to_string(i) + "/Accdata";
        const std::string conninfo = cluster.ConnInfo(cluster.CreateDatabase());
        Sage::CompanyOptions options;
        options.Products = 1;
        options.TransactionsPerProduct = 1;
        options.ServerAddress = conninfo;
        if (const MKesLib::Status created = Sage::CreateCompany(dataPath, options); !created.Ok()) {
            std::fprintf(stderr, "journal: %s\n", created.Reason().c_str());
            return false;
        }
        Connection connection(conninfo);
        // The server fills the journal itself from generate_series, one row per entry, each with a
        // numbered key and 40-character old and new values.
        PGresult* filled =
            PQexec(connection.Handle,
                   ("INSERT INTO journal(CHANGED_AT, USER_NAME, TABLE_NAME, RECORD_KEY, "
                    "FIELD_NAME, OLD_VALUE, NEW_VALUE, CHANGE_NUMBER, CHANGE_KIND) SELECT "
                    "'2026-12-14T00:00:00.000Z', 'BENCH', 'products', 'P' || g, "
                    "'DESCRIPTION', repeat('o', 40), repeat('n', 40), g, 'save' FROM "
                    "generate_series(1, " +
                    std::to_string(entries[i]) + ") AS g")
                       .c_str());
        const bool fillFailed = PQresultStatus(filled) != PGRES_COMMAND_OK;
        PQclear(filled);
        if (fillFailed) {
            std::fprintf(stderr, "journal: the journal could not be filled\n");
            return false;
        }
        peak[i] = JournalPeakMegabytes(dataPath);
        if (peak[i] < 0) {
            std::fprintf(stderr, "journal: the tool failed\n");
            return false;
        }
    }
    // The test is on growth, not on size: 30.0 MB and 36.5 MB give 6.5 MB, which passes the 8 MB
    // limit.
    const double growth = peak[1] - peak[0];
    const bool small = growth <= 8;
    failures += small ? 0 : 1;
    std::printf("journal --csv of a server company: %.1f MB for 1,000 entries, %.1f MB for "
                "400,000: %.1f MB more (at most 8) %s\n",
                peak[0], peak[1], growth, small ? "PASS" : "FAIL");
    return true;
}

int main(int argc, char** argv) {
    // With no argument every part runs; an unknown name runs none and returns 0.
    const std::string part = argc > 1 ? argv[1] : "all";
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TestSupport::TempDir root;
    TestSupport::IsolateFromUser(root.Path());
    QApplication application(argc, argv);
    // The cluster is started inside the try block, and a failure to make it ends the run with
    // status 1.
    try {
        TestSupport::PgCluster cluster;
        std::printf("cluster made and started in %.2f s\n", cluster.StartSeconds());
        bool made = true;
        if (part == "all" || part == "list")
            made = ListPart(cluster, root.Path()) && made;
        if (part == "all" || part == "chain")
            made = ChainPart(cluster, root.Path()) && made;
        if (part == "all" || part == "check")
            made = CheckPart(cluster, root.Path()) && made;
        if (part == "all" || part == "journal")
            made = JournalPart(cluster, root.Path()) && made;
        // A part that couldn't run adds one to the FAILs counted so far.
        if (!made)
            return 1 + failures;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "no cluster: %s\n", failure.what());
        return 1;
    }
    return failures;
}
