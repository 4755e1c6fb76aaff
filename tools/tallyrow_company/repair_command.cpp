#include "command_line.h"
#include "standard_output.h"

#include "integrity/repair_run.h"
#include "shared/printable_text.h"

#include <cstdio>
#include <iostream>

namespace CompanyTool {
namespace {

constexpr int kExitUnreadable = 2;

constexpr const char* kRepairUsage =
    "Usage: tallyrow-company repair DIR [--dry-run] [--user NAME]\n"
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
    "each changed field is journalled with its old and new value.\n"
    "\n"
    "  --dry-run     report what would change, and change nothing\n"
    "  --user NAME   the user the journal names (default REPAIR)\n"
    "\n"
    "Exit status: 0 the company agrees (now or already), 1 something was left\n"
    "that only a person can correct, or this report cannot be written, 2 the\n"
    "company cannot be read or written, is in use, or wrong usage.\n";

int Usage(const std::string& error) {
    std::cerr << "tallyrow-company repair: " << error << "\n\n" << kRepairUsage;
    return kExitUsage;
}

std::string Plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

int RepairCommand(const std::vector<std::string>& arguments) {
    CommandLine line;
    std::string error;
    if (!line.Parse(arguments, {"--user"}, {"--dry-run", "--help"}, error))
        return Usage(error);
    if (line.Has("--help")) {
        std::cout << kRepairUsage;
        return kExitOk;
    }
    if (line.Positional().size() != 1)
        return Usage("give one company folder");
    Integrity::RepairOptions options;
    options.DryRun = line.Has("--dry-run");
    if (const auto user = line.Value("--user")) {
        if (user->empty())
            return Usage("--user needs a name");
        options.UserName = *user;
    }
    const std::string& folder = line.Positional().front();

    // Every stored text is printed escaped: it may hold anything.
    const auto printable = [](const std::string& text) { return MKesLib::PrintableText(text); };
    const auto outcome = Integrity::RepairCompany(
        folder, options,
        [&](const Integrity::CompanyRecords& records, const Integrity::ProductRepair& product) {
            std::string lines;
            for (const Integrity::FieldChange& change : product.Changes)
                lines += printable(Integrity::ChangeLine(records, change)) + "\n";
            for (const std::string& left : product.Left)
                lines += printable(records.Products[product.Product].Code) +
                         ": cannot repair: " + printable(left) + "\n";
            // Product by product, so a watcher sees how far the report got.
            std::cout.flush();
            if (WriteOut(lines))
                FlushOut();
        });
    if (!outcome.ReadNote.empty())
        std::cerr << "tallyrow-company repair: " << printable(outcome.ReadNote) << "\n";
    if (outcome.Status != Integrity::RepairOutcome::Result::Done) {
        std::cerr << "tallyrow-company repair: " << printable(outcome.Error) << "\n";
        return kExitUnreadable;
    }
    for (const std::string& left : outcome.CompanyLeft)
        std::cout << "Company: cannot repair: " << printable(left) << "\n";

    if (outcome.Changes == 0 && !outcome.LeftSomething()) {
        std::cout << "Nothing to repair: " << outcome.ProductsChecked
                  << (outcome.ProductsChecked == 1 ? " product and " : " products and ")
                  << outcome.TransactionsChecked
                  << (outcome.TransactionsChecked == 1 ? " transaction" : " transactions")
                  << " agree.\n";
        return kExitOk;
    }
    std::string summary = (options.DryRun ? "Would change " : "Changed ") +
                          Plural(outcome.Changes, "field", "fields") + " in " +
                          Plural(outcome.ProductsChanged, "product", "products") + " of " +
                          std::to_string(outcome.ProductsChecked) + " (" +
                          Plural(static_cast<std::size_t>(outcome.TransactionsChecked),
                                 "transaction", "transactions") +
                          ")";
    if (!options.DryRun && outcome.Changes > 0)
        summary += ", each journalled under " + printable(options.UserName);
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
    if (!options.DryRun && outcome.Changes > 0 && std::ferror(stdout) != 0)
        std::cerr << "tallyrow-company repair: the changes were made and journalled; only this "
                     "report of them is incomplete\n";
    return outcome.LeftSomething() ? kExitFailure : kExitOk;
}

} // namespace CompanyTool
