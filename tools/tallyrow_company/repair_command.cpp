/*
 * Runs the repair subcommand, checking the arguments first and turning them into RepairOptions
 * before anything is read. Integrity::RepairCompany does the work and calls back once for each
 * product it repaired. Each callback writes that product's change lines and its unrepairable
 * problems to standard output, so the report grows as the run goes on. After the run the outcome
 * decides what is printed and the exit status: exit 2 if the run did not finish, then
 * company-level problems, then either a "Nothing to repair" line or a one-line summary.
 */
#include "command_line.h"
#include "standard_output.h"

#include "integrity/repair_run.h"
#include "shared/printable_text.h"

#include <cstdio>
#include <iostream>

namespace CompanyTool {
namespace {

constexpr const char* kRepairUsage =
    "Usage: tallyrow-company repair DIR [--dry-run] [--user NAME [--password-stdin]]\n"
    "\n"
    "Puts right, product by product, what follows from the transactions:\n"
    "FIRST_TRAN, LAST_TRAN and NO_OF_TRAN from a whole chain; a broken chain\n"
    "relinked from the product's own transactions in record-number order (the\n"
    "order they were added in); and each period's QTY_SOLD_, COST_ and SALES_\n"
    "figures set to the goods-out transactions dated in it, as check works them\n"
    "out. What only a person can correct (a value that is no number, a date that\n"
    "is no date, a TYPE outside the table, a transaction of no product ...) is\n"
    "reported and left alone, and so is the chain of a product whose transactions\n"
    "cannot all be placed without a guess. The change lines are printed once every\n"
    "change is committed.\n"
    "\n"
    "It needs the company to itself: it refuses while anyone is logged in, and\n"
    "no login starts while it runs. All changes are one store transaction, and\n"
    "each changed field is journalled with its old and new value. On a database\n"
    "server the products and transactions are locked from other writers before\n"
    "they are read, and what was written is read back before the commit.\n"
    "\n"
    "  --dry-run           report what would change, and change nothing\n"
    "  --user NAME         a user of the company, whom the journal names as the\n"
    "                      company stores the name (without it: REPAIR); the\n"
    "                      repair is refused unless the password is the user's\n"
    "  --password-stdin    read that password from the first line of standard\n"
    "                      input (default: blank)\n"
    "\n"
    "A dry run journals nothing, so it checks no password.\n"
    "\n"
    "Exit status: 0 the company agrees (now or already), 1 something was left\n"
    "that only a person can correct, or this report cannot be written, 2 the\n"
    "company cannot be read or written, is in use, the user name or password is\n"
    "not correct, or wrong usage.\n";

// Joins the count and the matching noun, for example Plural(1, "field", "fields") gives "1 field"
// and Plural(0, ...) gives "0 fields".
std::string Plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

int RepairCommand(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (const MKesLib::Status parsed =
            line.Parse(arguments, {"--user"}, {"--dry-run", "--password-stdin", "--help"});
        !parsed.Ok())
        return RefuseUsage("repair", parsed.Reason(), kRepairUsage);
    // --help is checked before the folder count, so "repair --help" with no folder still prints
    // the usage and exits 0.
    if (line.Has("--help")) {
        std::cout << kRepairUsage;
        return kExitOk;
    }
    if (line.Positional().size() != 1)
        return RefuseUsage("repair", "give one company folder", kRepairUsage);
    Integrity::RepairOptions options;
    options.DryRun = line.Has("--dry-run");
    // A --user given with an empty value is refused rather than falling back to the REPAIR name,
    // which the usage promises only when --user is absent.
    if (const auto user = line.Value("--user")) {
        if (user->empty())
            return RefuseUsage("repair", "--user needs a name", kRepairUsage);
        options.UserName = *user;
        options.Login = true;
    } else if (line.Has("--password-stdin")) {
        return RefuseUsage("repair", "--password-stdin needs --user", kRepairUsage);
    }
    // Standard input is read only after every usage check has passed, so a usage error never
    // consumes the password line.
    if (line.Has("--password-stdin"))
        options.Password = ReadPasswordLine();
    const std::string& folder = line.Positional().front();

    // Every stored text is printed escaped: it may hold anything.
    const auto printable = [](const std::string& text) { return MKesLib::PrintableText(text); };
    // Everything the callback refers to is captured by reference and only used while RepairCompany
    // runs.
    const auto outcome = Integrity::RepairCompany(
        folder, options,
        [&](const Integrity::CompanyRecords& records, const Integrity::ProductRepair& product) {
            // All of a product's lines are built first and then written in one WriteOut call.
            std::string lines;
            for (const Integrity::FieldChange& change : product.Changes)
                lines += printable(Integrity::ChangeLine(records, change)) + "\n";
            for (const std::string& left : product.Left)
                lines += printable(records.Products[product.Product].Code) +
                         ": cannot repair: " + printable(left) + "\n";
            // Product by product, so a watcher sees how far the report got.
            std::cout.flush();
            // FlushOut runs only if the write succeeded; a failed write leaves its reason in
            // standard_output's first-refusal record and the run goes on.
            if (WriteOut(lines))
                FlushOut();
        });
    // The read note goes to standard error whatever the status, so it also appears on a successful
    // run.
    if (!outcome.ReadNote.empty())
        std::cerr << "tallyrow-company repair: " << printable(outcome.ReadNote) << "\n";
    if (outcome.Status != Integrity::RepairOutcome::Result::Done) {
        std::cerr << "tallyrow-company repair: " << printable(outcome.Error) << "\n";
        return kExitUnreadable;
    }
    // Problems that belong to no single product are listed here, after any product lines the
    // callback has already written.
    for (const std::string& left : outcome.CompanyLeft)
        std::cout << "Company: cannot repair: " << printable(left) << "\n";

    // This needs both zero changes and nothing left. A run that changed nothing but left a problem
    // falls through to the summary and exits 1.
    if (outcome.Changes == 0 && !outcome.LeftSomething()) {
        std::cout << "Nothing to repair: " << outcome.ProductsChecked
                  << (outcome.ProductsChecked == 1 ? " product and " : " products and ")
                  << outcome.TransactionsChecked
                  << (outcome.TransactionsChecked == 1 ? " transaction" : " transactions")
                  << " agree.\n";
        return kExitOk;
    }
    // With --dry-run, 3 changes, 1 product changed, 5 products checked and 40 transactions, and
    // nothing left, the summary reads "Would change 3 fields in 1 product of 5 (40 transactions);
    // the company would then agree. Dry run: nothing was changed."
    std::string summary = (options.DryRun ? "Would change " : "Changed ") +
                          Plural(outcome.Changes, "field", "fields") + " in " +
                          Plural(outcome.ProductsChanged, "product", "products") + " of " +
                          std::to_string(outcome.ProductsChecked) + " (" +
                          Plural(static_cast<std::size_t>(outcome.TransactionsChecked),
                                 "transaction", "transactions") +
                          ")";
    if (!options.DryRun && outcome.Changes > 0)
        summary += ", each journalled under " + printable(outcome.JournalledAs);
    if (outcome.LeftSomething()) {
        summary += "; left what only a person can correct in " +
                   Plural(outcome.ProductsLeft, "product", "products");
        if (!outcome.CompanyLeft.empty())
            summary +=
                " and " + Plural(outcome.CompanyLeft.size(), "company problem", "company problems");
    } else {
        summary += options.DryRun ? "; the company would then agree" : "; the company agrees";
    }
    std::cout << summary << (options.DryRun ? ". Dry run: nothing was changed.\n" : ".\n");
    std::cout.flush();
    // The warning is given only for a real run that changed something, because only then were
    // changes committed that the report fails to show. The return below does not depend on this
    // check.
    if (!options.DryRun && outcome.Changes > 0 && std::ferror(stdout) != 0)
        std::cerr << "tallyrow-company repair: the changes were made and journalled; only this "
                     "report of them is incomplete\n";
    return outcome.LeftSomething() ? kExitFailure : kExitOk;
}

} // namespace CompanyTool
