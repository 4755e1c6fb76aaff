/*
 * Implements the copy command. It expects exactly two folders and an optional non-empty --server
 * address, then hands a copy request to the company copier while a progress line shows each stage.
 * On failure it prints the error, any advice on mending the source, and either that nothing was
 * copied or what the server's database still holds. On success it prints the counts of what was
 * copied.
 */
#include "command_line.h"
#include "progress_line.h"

#include "exchange/company_copy.h"
#include "shared/printable_text.h"

#include <iostream>

namespace CompanyTool {
namespace {

constexpr const char* kCopyUsage =
    "Usage: tallyrow-company copy FROM TO [--server CONNINFO]\n"
    "\n"
    "Copies the company in folder FROM into folder TO, which must hold no company.\n"
    "Everything is copied: setup values, users with their passwords, products,\n"
    "transactions with their record numbers and chains, and the journal. The\n"
    "store of either may be a file or on a database server, so a company can move\n"
    "to a server and back.\n"
    "\n"
    "  --server CONNINFO   put the copy's store in the empty database that this\n"
    "                      libpq connection string or service names (such as\n"
    "                      service=tallyrow_acme); TO's setup.dta then names it in a\n"
    "                      STORE= line. It may hold only the keys that name a\n"
    "                      database (service, or host, port, dbname and user; with\n"
    "                      sslmode and application_name) and no password: keep\n"
    "                      that in ~/.pgpass or the service file. Without it the\n"
    "                      copy's store is stock.db in TO.\n"
    "\n"
    "FROM is read in one snapshot and the copy written in one transaction. The copy\n"
    "is placed in TO only when its exports (products and transactions, as 'export'\n"
    "writes them) are byte for byte those of FROM; otherwise nothing is left in TO\n"
    "nor in the server's database (when the server went away after the commit and\n"
    "the tables made there cannot be dropped, the message names them and how to\n"
    "clear them). A value the server's columns cannot hold (text in a number field,\n"
    "say) is named with its record and field, and what puts it right: a repair of\n"
    "FROM, or a correction by hand.\n"
    "\n"
    "Exit status: 0 copied and verified, 1 not copied, 2 wrong usage.\n";

} // namespace

int CopyCommand(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (const MKesLib::Status parsed = line.Parse(arguments, {"--server"}, {"--help"});
        !parsed.Ok())
        return RefuseUsage("copy", parsed.Reason(), kCopyUsage);
    if (line.Has("--help")) {
        std::cout << kCopyUsage;
        return kExitOk;
    }
    // Exactly two positionals; their order sets From and To.
    if (line.Positional().size() != 2)
        return RefuseUsage("copy", "give the company folder to copy and the folder to copy it to",
                           kCopyUsage);

    Exchange::CopyRequest request;
    request.From = line.Positional()[0];
    request.To = line.Positional()[1];
    request.ServerAddress = line.Value("--server").value_or("");
    // "--server=" parses as given but with an empty value, and is refused here. Without this check
    // the empty address would be read further down as having no server at all.
    if (line.Has("--server") && request.ServerAddress.empty())
        return RefuseUsage("copy",
                           "--server needs a connection string or service, such as service=NAME",
                           kCopyUsage);

    Exchange::CopyReport report;
    {
        // The progress line is scoped to this block, so it is destroyed before anything below
        // writes the result or an error.
        ProgressLine progress;
        report = Exchange::CopyCompany(
            request, [&](std::string_view stage, std::size_t done) { progress.Show(stage, done); });
    }
    // Every failure exits with 1, whether or not server leftovers were reported.
    if (!report.Copied) {
        std::cerr << "tallyrow-company copy: " << MKesLib::PrintableText(report.Error) << "\n";
        // Advice is printed only when MendingAdvice returns text; it is given the source folder
        // and the words "then copy it" for the step that follows the mending.
        if (const std::string advice =
                Exchange::MendingAdvice(report.HowMended, request.From, "then copy it");
            !advice.empty())
            std::cerr << advice << "\n";
        // A copy committed on a server whose tables could not be dropped
        // again is no "nothing": the user is told what the database holds.
        if (report.ServerLeftovers.empty())
            std::cerr << "Nothing was copied.\n";
        else
            std::cerr << MKesLib::PrintableText(report.ServerLeftovers)
                      << ".\nNothing was placed in " << MKesLib::PrintableText(request.To) << ".\n";
        return kExitFailure;
    }
    // On success, the company name, both folders and any server address are printed, followed by
    // the counts.
    std::cout << "Copied company \"" << MKesLib::PrintableText(report.CompanyName) << "\" from "
              << MKesLib::PrintableText(request.From) << " to "
              << MKesLib::PrintableText(request.To);
    if (!request.ServerAddress.empty())
        std::cout << ", its store on the database server at "
                  << MKesLib::PrintableText(request.ServerAddress);
    // Each count is printed in singular or plural by its value, e.g. "1 product, 340
    // transactions".
    std::cout << ": " << report.Products << (report.Products == 1 ? " product, " : " products, ")
              << report.Transactions
              << (report.Transactions == 1 ? " transaction, " : " transactions, ")
              << report.JournalRows
              << (report.JournalRows == 1 ? " journal row, " : " journal rows, ") << report.Users
              << (report.Users == 1 ? " user" : " users") << "; both export alike\n";
    // Upgraded only adds a note to the output; the copy still exits with 0.
    if (report.Upgraded)
        std::cout << "The journal was kept at an older version; the copy holds it as the current "
                     "version does, each old change on its own.\n";
    return kExitOk;
}

} // namespace CompanyTool
