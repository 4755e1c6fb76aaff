// Import and export of a large company through tallyrow-company, against the
// sqlite3 shell doing the least that the same job needs: `.import` of the
// same two CSV files into plain tables (import, at most 2 times that), and
// `sqlite3 -csv` writing the same rows (export, at most 2 times that). Then
// memory: the import's peak RSS above a tiny import's, per transaction line
// (at most 300 bytes) and per product (at most 1 KB, shown for a million
// products), and `journal --csv` of a long journal against a short one (it
// streams, so it grows by no more than the store's page cache).
//
//   csv_exchange_bench [PRODUCTS [TRANSACTIONS_PER_PRODUCT [MANY_PRODUCTS]]]
//                                                      (100000 10 1000000)

#include "demo/company_builder.h"
#include "support/test_environment.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
    return measured;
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

    // Import: ours against the shell's .import of the same files into plain tables.
    const Measured import = bench.Import(work.File("Imported"), productFile, tranFile);
    const Measured shellImport =
        Run("sqlite3 .import of the same files",
            "printf '.import --csv %s products\\n.import --csv %s transactions\\n' " +
                Quoted(productFile) + " " + Quoted(tranFile) + " | sqlite3 " +
                Quoted(work.File("plain.db")));
    if (exportProducts.Seconds < 0 || exportTransactions.Seconds < 0 || shellExport.Seconds < 0 ||
        import.Seconds < 0 || shellImport.Seconds < 0)
        return 1;
    std::printf("%d products, about %d transactions\n", products, products * perProduct);
    Report("export (both files)", exportProducts.Seconds + exportTransactions.Seconds,
           shellExport.Seconds, 2);
    Report("import (both files)", import.Seconds, shellImport.Seconds, 2);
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
