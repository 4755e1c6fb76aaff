/*
 * Turns the import command's arguments into an Exchange::ImportRequest and hands it to
 * Exchange::ImportCompany, which reads both CSV files and builds the company. The usage checks,
 * the server address check and the check for a company already in the folder all come first, so a
 * refusal reads no file and changes nothing. ImportCompany reports its progress through a callback
 * and returns an ImportReport. Its problems are printed, then the problem count or its Error
 * decides whether the import failed, and only a created company gets the summary line on standard
 * output.
 */
#include "command_line.h"
#include "progress_line.h"

#include "demo/company_builder.h"
#include "demo/staged_company_folder.h"
#include "exchange/company_import.h"
#include "sage/login_lock.h"
#include "sage/server_connection.h"

#include <iostream>

namespace CompanyTool {
namespace {

constexpr const char* kImportUsage =
    "Usage: tallyrow-company import DIR --products PRODUCTS.csv --transactions TRANSACTIONS.csv\n"
    "                               [OPTIONS]\n"
    "\n"
    "Makes a company folder from two CSV files (RFC 4180; UTF-8 with or without a\n"
    "byte-order mark; CR LF or LF). The first line of each names its columns by the\n"
    "store's field names, in any order and letter case.\n"
    "  products:     STOCK_CODE, DESCRIPTION; optional LAST_PURCHASE_PRICE,\n"
    "                AVERAGE_COST_PRICE, LAST_COST_DISCOUNT and the period figures\n"
    "                QTY_SOLD_BF ... SALES_FUTURE (without them the figures are worked\n"
    "                out from the goods-out transactions; missing ones count as 0)\n"
    "  transactions: STOCK_CODE, DATE (dd/mm/yyyy or yyyy-mm-dd), TYPE (AI, AO, GI,\n"
    "                GO, MI, MO, GR, DI, DO, WO or the type's number), QUANTITY;\n"
    "                optional REFERENCE, DETAILS, QTY_USED, COST_PRICE, SALES_PRICE\n"
    "Record numbers and each product's chain follow the transactions file's order.\n"
    "Every value is checked as a write to the company is; each problem is printed as\n"
    "FILE:LINE: COLUMN: reason (the first 100, then how many more), and then nothing\n"
    "is made.\n"
    "\n"
    "  --name NAME            company name (default: the folder's name)\n"
    "  --version V            data version in setup.dta (default 27.0; below 12 the\n"
    "                         Reference field holds 8 characters)\n"
    "  --financial-year YYYY  the year the financial year starts in (default: the\n"
    "                         year of the newest transaction)\n"
    "  --start-month M        its first month, 1 to 12 (default 1)\n"
    "  --qty-dp N             decimal places of quantities (default 2)\n"
    "  --unit-dp N            decimal places of unit prices (default 2)\n"
    "  --user NAME            the company's user (default MANAGER)\n"
    "  --password-stdin       read the user's password from the first line of standard\n"
    "                         input (default: blank)\n"
    "  --force                replace a company that is already in the folder, once the\n"
    "                         new one is complete\n"
    "  --server CONNINFO      keep the store in the empty database that this libpq\n"
    "                         connection string or service names (such as\n"
    "                         service=tallyrow_acme), named by a STORE= line in\n"
    "                         setup.dta. It may hold only the keys that name a\n"
    "                         database (service, or host, port, dbname and user;\n"
    "                         with sslmode and application_name) and no password:\n"
    "                         keep that in ~/.pgpass or the service file\n"
    "\n"
    "Exit status: 0 made, 1 a problem in the files or the company could not be made,\n"
    "2 wrong usage.\n";

} // namespace

int ImportCommand(const std::vector<std::string>& arguments) {
    CommandLine line;
    // The first list names options that take a value, the second names bare switches.
    if (const MKesLib::Status parsed =
            line.Parse(arguments,
                       {"--products", "--transactions", "--name", "--version", "--financial-year",
                        "--start-month", "--qty-dp", "--unit-dp", "--user", "--server"},
                       {"--password-stdin", "--force", "--help"});
        !parsed.Ok())
        return RefuseUsage("import", parsed.Reason(), kImportUsage);
    if (line.Has("--help")) {
        std::cout << kImportUsage;
        return kExitOk;
    }
    if (line.Positional().size() != 1)
        return RefuseUsage("import", "give one company folder", kImportUsage);
    const auto productsFile = line.Value("--products");
    const auto transactionsFile = line.Value("--transactions");
    if (!productsFile || !transactionsFile)
        return RefuseUsage("import", "give both --products and --transactions", kImportUsage);

    Exchange::ImportRequest request;
    request.DataPath = line.Positional().front();
    request.ProductsFile = *productsFile;
    request.TransactionsFile = *transactionsFile;
    Sage::CompanyOptions& options = request.Company;
    // Emptied first, so the only name set here is one from --name; without --name the request
    // carries an empty name.
    options.Name.clear();
    if (auto name = line.Value("--name"))
        options.Name = *name;
    if (auto version = line.Value("--version")) {
        // Checked here so that a version such as "27a" is refused as wrong usage before any file
        // is read.
        if (!Sage::IsDataVersion(*version))
            return RefuseUsage("import",
                               "--version needs a data version: digits with an optional \".\" and "
                               "digits, such as 27.0",
                               kImportUsage);
        options.Version = *version;
    }
    if (auto user = line.Value("--user"))
        options.UserName = *user;
    // Each ranged option with its bounds and the field it fills, so the loop below treats all four
    // alike.
    const struct {
        const char* Option;
        long long Low;
        long long High;
        int* Target;
    } numbers[] = {{"--financial-year", 1000, 9998, &options.FinancialYear},
                   {"--start-month", 1, 12, &options.StartMonth},
                   {"--qty-dp", 0, 15, &options.QuantityDecimals},
                   {"--unit-dp", 0, 15, &options.UnitDecimals}};
    for (const auto& number : numbers) {
        const auto text = line.Value(number.Option);
        if (!text)
            continue;
        // WholeNumber gives nothing for text that is out of range or not a whole number:
        // "--start-month 13" is refused with "needs a whole number from 1 to 12, not "13"". Every
        // bound fits in an int, so the cast below keeps the value.
        const auto value = WholeNumber(*text, number.Low, number.High);
        if (!value)
            return RefuseUsage("import",
                               std::string(number.Option) + " needs a whole number from " +
                                   std::to_string(number.Low) + " to " +
                                   std::to_string(number.High) + ", not \"" + *text + "\"",
                               kImportUsage);
        *number.Target = static_cast<int>(*value);
    }
    // Kept apart from the value, since FinancialYear holds a number whether or not the option was
    // given.
    request.FinancialYearGiven = line.Has("--financial-year");
    if (line.Has("--password-stdin"))
        options.Password = ReadPasswordLine();
    if (auto server = line.Value("--server")) {
        // Refused before the files are read, with the reason.
        if (const MKesLib::Status usable = Sage::CheckStoreAddress(*server); !usable.Ok()) {
            std::cerr << "tallyrow-company: the server cannot be named that way: "
                      << usable.Reason() << "\n";
            return kExitFailure;
        }
        options.ServerAddress = *server;
    }

    // Only a folder that already holds a company needs --force, and even then only while nobody is
    // logged in to it; Replace is set only on this path.
    if (Sage::HoldsCompany(request.DataPath)) {
        if (!line.Has("--force")) {
            std::cerr << "tallyrow-company: " << request.DataPath
                      << " already holds a company; use --force to replace it\n";
            return kExitFailure;
        }
        if (Sage::LoginLock::AnyHeld(request.DataPath)) {
            std::cerr << "tallyrow-company: someone is logged in to " << request.DataPath
                      << "; it cannot be replaced now\n";
            return kExitFailure;
        }
        options.Replace = true;
    }

    Exchange::ImportReport report;
    {
        ProgressLine progress;
        // The callback passes each stage name and its count straight to the progress line.
        report = Exchange::ImportCompany(
            request, [&](std::string_view stage, std::size_t done) { progress.Show(stage, done); });
    }
    for (const std::string& problem : report.Problems)
        std::cerr << problem << "\n";
    // Problems holds only the problems that are printed, while ProblemCount counts all of them:
    // with 130 problems and 100 kept, this adds "... and 30 more problems".
    if (report.ProblemCount > report.Problems.size())
        std::cerr << "... and " << report.ProblemCount - report.Problems.size()
                  << " more problems\n";
    // Problems in the files are judged before Created, so a run with any problem gives them as the
    // reason nothing was imported.
    if (report.ProblemCount > 0) {
        std::cerr << "tallyrow-company: nothing was imported: " << report.ProblemCount
                  << (report.ProblemCount == 1 ? " problem" : " problems") << " in the files\n";
        return kExitFailure;
    }
    // With no problem in the files, a company that was not created still fails, with the reason
    // ImportCompany gave in Error.
    if (!report.Created) {
        std::cerr << "tallyrow-company: " << report.Error << "\n";
        return kExitFailure;
    }
    std::cout << "Imported " << report.Products << (report.Products == 1 ? " product" : " products")
              << " and " << report.Transactions
              << (report.Transactions == 1 ? " transaction" : " transactions") << " into "
              << request.DataPath << "\n";
    return kExitOk;
}

} // namespace CompanyTool
