// Import and export of a large company through tallyrow-company, against the
// sqlite3 shell doing the least that the same job needs: `.import` of the
// same two CSV files into plain tables (import, at most 3 times that), and
// `sqlite3 -csv` writing the same rows (export, at most 2 times that).
//
//   csv_exchange_bench [PRODUCTS [TRANSACTIONS_PER_PRODUCT]]   (100000 10)

#include "demo/company_builder.h"
#include "support/test_environment.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// Runs a shell command (the tool shows its own progress line on the
// terminal) and answers how long it took, or a negative time when it failed.
double Timed(const std::string& label, const std::string& command) {
    std::fprintf(stderr, "%s ...\n", label.c_str());
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (status != 0) {
        std::fprintf(stderr, "failed (%d): %s\n", status, command.c_str());
        return -1;
    }
    return seconds;
}

void Report(const char* what, double ours, double floor, double limit) {
    const double ratio = ours / floor;
    std::printf("%-22s %8.2f s   sqlite3 shell %8.2f s   ratio %5.2f (at most %.0f) %s\n", what,
                ours, floor, ratio, limit, ratio <= limit ? "ok" : "TOO SLOW");
}

} // namespace

int main(int argc, char** argv) {
    Sage::CompanyOptions options;
    options.Products = argc > 1 ? std::atoi(argv[1]) : 100000;
    options.TransactionsPerProduct = argc > 2 ? std::atoi(argv[2]) : 10;
    options.Seed = 5;
    TestSupport::TempDir work;
    const std::string tool = TALLYROW_COMPANY_TOOL;
    const std::string source = work.File("Source");
    const std::string products = work.File("products.csv");
    const std::string transactions = work.File("transactions.csv");

    if (Timed("Making a company of " + std::to_string(options.Products) + " products",
              Quoted(tool) + " create " + Quoted(source) + " --products " +
                  std::to_string(options.Products) + " --transactions " +
                  std::to_string(options.TransactionsPerProduct) + " > /dev/null") < 0)
        return 1;

    // Export: our two exports against the shell writing the same rows.
    const double exportProducts =
        Timed("Exporting products",
              Quoted(tool) + " export " + Quoted(source) + " --products > " + Quoted(products));
    const double exportTransactions =
        Timed("Exporting transactions", Quoted(tool) + " export " + Quoted(source) +
                                            " --transactions > " + Quoted(transactions));
    const std::string store = Quoted(source + "/stock.db");
    const double shellExport = Timed(
        "sqlite3 -csv of the same rows",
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
    const double import =
        Timed("Importing both files", Quoted(tool) + " import " + Quoted(work.File("Imported")) +
                                          " --products " + Quoted(products) + " --transactions " +
                                          Quoted(transactions) + " > /dev/null");
    const double shellImport =
        Timed("sqlite3 .import of the same files",
              "printf '.import --csv %s products\\n.import --csv %s transactions\\n' " +
                  Quoted(products) + " " + Quoted(transactions) + " | sqlite3 " +
                  Quoted(work.File("plain.db")));
    if (exportProducts < 0 || exportTransactions < 0 || shellExport < 0 || import < 0 ||
        shellImport < 0)
        return 1;

    std::printf("%d products, about %d transactions\n", options.Products,
                options.Products * options.TransactionsPerProduct);
    Report("export (both files)", exportProducts + exportTransactions, shellExport, 2);
    Report("import (both files)", import, shellImport, 3);
    return 0;
}
