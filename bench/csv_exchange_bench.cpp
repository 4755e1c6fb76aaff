// Import and export of a large company through tallyrow-company, against the
// sqlite3 shell doing the least that the same job needs: `.import` of the
// same two CSV files into plain tables (import, at most 2 times that), and
// `sqlite3 -csv` writing the same rows (export, at most 2 times that). The
// import is timed three times in turn with the shell's and the medians
// compared; then the same files are imported once more in this process to
// show which stages cost what. Then
// memory: the import's peak RSS above a tiny import's, per transaction line
// (at most 300 bytes) and per product (at most 1 KB, shown for a million
// products), and `journal --csv` of a long journal against a short one (it
// streams, so it grows by no more than the store's page cache).
//
//   csv_exchange_bench [PRODUCTS [TRANSACTIONS_PER_PRODUCT [MANY_PRODUCTS]]]
//                                                      (100000 10 1000000)
//
// The import's sizes to try: 30000 12, 100000 12 and 1000000 12 (the demo
// company's twelve transactions a product on average).

#include "demo/company_builder.h"
#include "exchange/company_import.h"
#include "exchange/csv_reader.h"
#include "exchange/import_rows.h"
#include "shared/text_rules.h"
#include "support/test_environment.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One word for the shell, whatever it holds.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct Measured {
    double Seconds = -1; // negative: the command failed
    // Processor time (user and system) of it and the programs it ran: on a
    // machine shared with other work, steadier than the time on the clock.
    double CpuSeconds = 0;
    double PeakMegabytes = 0;
};

// Runs a shell command (the tool shows its own progress line on the
// terminal): how long it took and the largest resident size of it or a
// program it ran.
Measured Run(const std::string& label, const std::string& command) {
    std::fprintf(stderr, "%s ...\n", label.c_str());
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    Measured measured;
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "failed (%d): %s\n", status, command.c_str());
        return measured;
    }
    measured.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
    measured.PeakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    measured.CpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return measured;
}

constexpr int kImportRounds = 3;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Report(const char* what, double ours, double floor, double limit) {
    const double ratio = ours / floor;
    std::printf("%-22s %8.2f s   sqlite3 shell %8.2f s   ratio %5.2f (at most %.0f) %s\n", what,
                ours, floor, ratio, limit, ratio <= limit ? "ok" : "TOO SLOW");
}

void ReportGrowth(const char* what, double bytes, double limit) {
    std::printf("%-36s %8.0f bytes (at most %.0f) %s\n", what, bytes, limit,
                bytes <= limit ? "ok" : "TOO MUCH");
}

class Bench {
public:
    explicit Bench(std::string tool) : m_tool(std::move(tool)) {}

    bool Make(const std::string& folder, int products, int perProduct) {
        return Run("Making a company of " + std::to_string(products) + " products",
                   Quoted(m_tool) + " create " + Quoted(folder) + " --products " +
                       std::to_string(products) + " --transactions " + std::to_string(perProduct) +
                       " --seed 5 > /dev/null")
                   .Seconds >= 0;
    }
    Measured Export(const std::string& folder, const char* what, const std::string& file) {
        return Run(std::string("Exporting ") + what, Quoted(m_tool) + " export " + Quoted(folder) +
                                                         " --" + what + " > " + Quoted(file));
    }
    Measured Import(const std::string& folder, const std::string& products,
                    const std::string& transactions) {
        return Run("Importing " + products, Quoted(m_tool) + " import " + Quoted(folder) +
                                                " --products " + Quoted(products) +
                                                " --transactions " + Quoted(transactions) +
                                                " --financial-year 2026 > /dev/null");
    }
    // A company of `products` exported and imported again: the import.
    Measured RoundTrip(TestSupport::TempDir& work, const std::string& name, int products,
                       int perProduct) {
        const std::string source = work.File(name);
        const std::string productFile = work.File(name + "-p.csv");
        const std::string tranFile = work.File(name + "-t.csv");
        if (!Make(source, products, perProduct) ||
            Export(source, "products", productFile).Seconds < 0 ||
            Export(source, "transactions", tranFile).Seconds < 0)
            return {};
        return Import(work.File(name + "-imported"), productFile, tranFile);
    }
    Measured Journal(const std::string& folder, int entries) {
        const std::string fill =
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(entries) +
            ") INSERT INTO journal(CHANGED_AT, USER_NAME, TABLE_NAME, RECORD_KEY, FIELD_NAME, "
            "OLD_VALUE, NEW_VALUE) SELECT strftime('%Y-%m-%dT%H:%M:%fZ'), 'BENCH', "
            "'products', 'P' || i, 'DESCRIPTION', printf('%.40c', 'o'), printf('%.40c', 'n') "
            "FROM n;";
        if (!Make(folder, 1, 1) ||
            Run("Filling a journal of " + std::to_string(entries) + " entries",
                "sqlite3 " + Quoted(folder + "/stock.db") + " " + Quoted(fill))
                    .Seconds < 0)
            return {};
        return Run("journal --csv of " + std::to_string(entries) + " entries",
                   Quoted(m_tool) + " journal " + Quoted(folder) + " --csv > /dev/null");
    }

private:
    std::string m_tool;
};

// Where an import's time goes, measured in this process on the same files
// with the function `tallyrow-company import` runs: reading and parsing the
// CSV alone; reading with every value checked; the import itself, up to the
// point where the transactions are stored and then to its end (products,
// links, the journal's one note, the index, the commit and the move into the
// folder); and the index alone, built again on the imported store.
class ImportStages {
public:
    ImportStages(std::string productFile, std::string tranFile)
        : m_productFile(std::move(productFile)), m_tranFile(std::move(tranFile)) {}

    bool Measure(const std::string& folder) {
        m_read = Timed([&] { return Read(false); });
        m_checked = Timed([&] { return Read(true); });
        Exchange::ImportRequest request;
        request.DataPath = folder;
        request.ProductsFile = m_productFile;
        request.TransactionsFile = m_tranFile;
        request.Company.FinancialYear = 2026;
        request.FinancialYearGiven = true;
        const auto start = Clock::now();
        auto finishing = start;
        const Exchange::ImportReport report =
            Exchange::ImportCompany(request, [&](std::string_view stage, std::size_t) {
                if (stage == "Finishing the company")
                    finishing = Clock::now();
            });
        const auto end = Clock::now();
        if (!report.Created || m_read < 0 || m_checked < 0) {
            std::fprintf(stderr, "the import in this process failed: %s\n", report.Error.c_str());
            return false;
        }
        m_untilFinish = std::chrono::duration<double>(finishing - start).count();
        m_finish = std::chrono::duration<double>(end - finishing).count();
        m_index = IndexSeconds(folder + "/stock.db");
        return m_index >= 0;
    }

    void Print() const {
        const double total = m_untilFinish + m_finish;
        const auto line = [&](const char* what, double seconds) {
            std::printf("  %-58s %7.2f s  %3.0f%%\n", what, seconds, 100 * seconds / total);
        };
        std::printf("import stages, in this process on the same files (%.2f s in all):\n", total);
        line("reading and parsing the CSV", m_read);
        line("checking every value", m_checked - m_read);
        line("storing the transactions, with the plan of each chain", m_untilFinish - m_checked);
        line("finishing: products, links, journal note, index, commit", m_finish);
        line("  of which the index of transactions by STOCK_CODE", m_index);
        std::printf("  (the journal is one note of one change, written in the finishing stage)\n");
    }

private:
    template <typename Work> static double Timed(Work work) {
        const auto start = Clock::now();
        if (!work())
            return -1;
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    // Both files through the CSV reader, and with `check` every value as
    // the import checks it.
    bool Read(bool check) const {
        std::size_t fields = 0;
        std::vector<std::string> problems;
        Exchange::TranValues tran;
        for (const auto table : {Exchange::ImportColumns::Table::Products,
                                 Exchange::ImportColumns::Table::Transactions}) {
            std::optional<Exchange::ImportColumns> columns;
            const bool products = table == Exchange::ImportColumns::Table::Products;
            const auto failure = Exchange::ReadCsvFile(
                products ? m_productFile : m_tranFile,
                [&](std::span<const std::string> record, long long) {
                    fields += record.size();
                    if (!check)
                        return;
                    if (!columns) {
                        columns.emplace(table, record, problems);
                        return;
                    }
                    if (products)
                        Exchange::ProductFromRecord(*columns, record, problems);
                    else
                        Exchange::TranFromRecord(*columns, record, m_referenceLength, tran,
                                                 problems);
                });
            if (failure)
                return false;
        }
        return fields > 0 && problems.empty();
    }

    static double IndexSeconds(const std::string& store) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return -1;
        }
        // The page cache the import builds the index with.
        sqlite3_exec(db, "PRAGMA cache_size=-2048", nullptr, nullptr, nullptr);
        double seconds = -1;
        if (sqlite3_exec(db, "BEGIN; DROP INDEX transactions_stock_code", nullptr, nullptr,
                         nullptr) == SQLITE_OK) {
            const auto start = Clock::now();
            if (sqlite3_exec(db, "CREATE INDEX transactions_stock_code ON transactions(STOCK_CODE)",
                             nullptr, nullptr, nullptr) == SQLITE_OK)
                seconds = std::chrono::duration<double>(Clock::now() - start).count();
        }
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return seconds;
    }

    std::string m_productFile;
    std::string m_tranFile;
    int m_referenceLength = MKesLib::ReferenceLength(Sage::CompanyOptions().Version);
    double m_read = 0;
    double m_checked = 0;
    double m_untilFinish = 0;
    double m_finish = 0;
    double m_index = 0;
};

} // namespace

int main(int argc, char** argv) {
    const int products = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int perProduct = argc > 2 ? std::atoi(argv[2]) : 10;
    const int manyProducts = argc > 3 ? std::atoi(argv[3]) : 1000000;
    TestSupport::TempDir work;
    Bench bench(TALLYROW_COMPANY_TOOL);
    const std::string source = work.File("Source");
    const std::string productFile = work.File("products.csv");
    const std::string tranFile = work.File("transactions.csv");
    if (!bench.Make(source, products, perProduct))
        return 1;

    // Export: our two exports against the shell writing the same rows.
    const Measured exportProducts = bench.Export(source, "products", productFile);
    const Measured exportTransactions = bench.Export(source, "transactions", tranFile);
    const std::string store = Quoted(source + "/stock.db");
    const Measured shellExport =
        Run("sqlite3 -csv of the same rows",
            "sqlite3 -csv -header " + store +
                " 'SELECT STOCK_CODE, DESCRIPTION, LAST_PURCHASE_PRICE, AVERAGE_COST_PRICE, "
                "LAST_COST_DISCOUNT, QTY_SOLD_BF, QTY_SOLD_MTH1, QTY_SOLD_MTH2, QTY_SOLD_MTH3, "
                "QTY_SOLD_MTH4, QTY_SOLD_MTH5, QTY_SOLD_MTH6, QTY_SOLD_MTH7, QTY_SOLD_MTH8, "
                "QTY_SOLD_MTH9, QTY_SOLD_MTH10, QTY_SOLD_MTH11, QTY_SOLD_MTH12, QTY_SOLD_FUTURE, "
                "COST_BF, COST_MTH1, COST_MTH2, COST_MTH3, COST_MTH4, COST_MTH5, COST_MTH6, "
                "COST_MTH7, COST_MTH8, COST_MTH9, COST_MTH10, COST_MTH11, COST_MTH12, COST_FUTURE, "
                "SALES_BF, SALES_MTH1, SALES_MTH2, SALES_MTH3, SALES_MTH4, SALES_MTH5, SALES_MTH6, "
                "SALES_MTH7, SALES_MTH8, SALES_MTH9, SALES_MTH10, SALES_MTH11, SALES_MTH12, "
                "SALES_FUTURE FROM products ORDER BY rowid' > /dev/null && "
                "sqlite3 -csv -header " +
                store +
                " 'SELECT STOCK_CODE, DATE, TYPE, REFERENCE, DETAILS, QUANTITY, QTY_USED, "
                "COST_PRICE, SALES_PRICE FROM transactions ORDER BY RECORD_NUMBER' > /dev/null");

    // Import: ours against the shell's .import of the same files into plain
    // tables, one run of each in turn, three times; the medians count. The
    // shell's .import is the least the job needs: it makes each table from
    // the header with untyped columns, checks nothing, builds no index,
    // inserts every line through one prepared statement in one transaction,
    // at the shell's own settings (rollback journal DELETE, synchronous FULL,
    // a 2 MB page cache).
    Measured import;
    std::vector<double> ours;
    std::vector<double> shell;
    std::vector<double> oursCpu;
    std::vector<double> shellCpu;
    for (int round = 1; round <= kImportRounds; ++round) {
        const std::string n = std::to_string(round);
        const Measured one = bench.Import(work.File("Imported" + n), productFile, tranFile);
        const Measured plain =
            Run("sqlite3 .import of the same files",
                "printf '.import --csv %s products\\n.import --csv %s transactions\\n' " +
                    Quoted(productFile) + " " + Quoted(tranFile) + " | sqlite3 " +
                    Quoted(work.File("plain" + n + ".db")));
        if (one.Seconds < 0 || plain.Seconds < 0)
            return 1;
        if (round == 1)
            import = one;
        ours.push_back(one.Seconds);
        shell.push_back(plain.Seconds);
        oursCpu.push_back(one.CpuSeconds);
        shellCpu.push_back(plain.CpuSeconds);
    }
    if (exportProducts.Seconds < 0 || exportTransactions.Seconds < 0 || shellExport.Seconds < 0)
        return 1;
    std::printf("%d products, about %d transactions\n", products, products * perProduct);
    Report("export (both files)", exportProducts.Seconds + exportTransactions.Seconds,
           shellExport.Seconds, 2);
    Report("import (both files)", Median(ours), Median(shell), 2);
    std::printf("  import processor time  %8.2f s   sqlite3 shell %8.2f s   ratio %5.2f\n",
                Median(oursCpu), Median(shellCpu), Median(oursCpu) / Median(shellCpu));
    std::printf("  import rounds (ours / shell, clock and processor):");
    for (std::size_t i = 0; i < ours.size(); ++i)
        std::printf(" %.2f/%.2f (%.2f/%.2f)", ours[i], shell[i], oursCpu[i], shellCpu[i]);
    std::printf("\n");
    ImportStages stages(productFile, tranFile);
    if (!stages.Measure(work.File("ImportedHere")))
        return 1;
    stages.Print();
    std::fflush(stdout);

    // Memory: above a tiny import, per product (a million products of one
    // transaction each) and per transaction line (what is left of the big
    // import once its products are counted).
    const Measured tiny = bench.RoundTrip(work, "Tiny", 10, 1);
    const Measured many = bench.RoundTrip(work, "Many", manyProducts, 1);
    // A journal of a thousand entries and one of a million.
    const Measured shortJournal = bench.Journal(work.File("ShortJournal"), 1000);
    const Measured longJournal = bench.Journal(work.File("LongJournal"), 1000000);
    if (tiny.Seconds < 0 || many.Seconds < 0 || shortJournal.Seconds < 0 || longJournal.Seconds < 0)
        return 1;

    const double megabyte = 1024.0 * 1024.0;
    const double perProductBytes =
        (many.PeakMegabytes - tiny.PeakMegabytes) * megabyte / (manyProducts - 10);
    const double perLineBytes =
        ((import.PeakMegabytes - tiny.PeakMegabytes) * megabyte - perProductBytes * products) /
        (static_cast<double>(products) * perProduct);
    std::printf("import peak RSS: %.1f MB tiny, %.1f MB for %d products and %d transactions, "
                "%.1f MB for %d products (%.1f s)\n",
                tiny.PeakMegabytes, import.PeakMegabytes, products, products * perProduct,
                many.PeakMegabytes, manyProducts, many.Seconds);
    ReportGrowth("import memory per product", perProductBytes, 1024);
    ReportGrowth("import memory per transaction line", perLineBytes, 300);
    std::printf("journal --csv peak RSS: %.1f MB for 1,000 entries, %.1f MB for 1,000,000 "
                "(%.1f s)\n",
                shortJournal.PeakMegabytes, longJournal.PeakMegabytes, longJournal.Seconds);
    // Streaming leaves only SQLite's page cache (2 MB by default) to fill.
    const double journalGrowth = longJournal.PeakMegabytes - shortJournal.PeakMegabytes;
    std::printf("%-36s %8.1f MB for 999,000 more entries (at most 4, the store's page cache) %s\n",
                "journal --csv growth", journalGrowth, journalGrowth <= 4 ? "ok" : "TOO MUCH");
    return 0;
}
