/*
 * Implements the check command: it reads a company folder, runs the integrity check on its
 * records, and prints each disagreeing product with its problems, then any company-wide problems
 * and a closing tally. Every stored text passes through PrintableText before it is printed. The
 * exit status tells apart a company that agrees (0), one that does not (1), and one that cannot be
 * read or wrong usage (2).
 */
#include "command_line.h"

#include "integrity/company_records.h"
#include "integrity/stock_check.h"
#include "sage/company_opening.h"
#include "shared/printable_text.h"

#include <iostream>

namespace CompanyTool {
namespace {

constexpr const char* kCheckUsage =
    "Usage: tallyrow-company check DIR\n"
    "\n"
    "Checks, product by product, that each product's record agrees with its\n"
    "transactions: the chain (FIRST_TRAN, LAST_TRAN, NO_OF_TRAN, PREV_ITEM and\n"
    "NEXT_ITEM both ways, no loops, no records outside the chain) and each period's\n"
    "QTY_SOLD_, COST_ and SALES_ figures against the goods-out transactions dated\n"
    "in it (to a millionth); and that every value is one its field can hold (a\n"
    "number, a whole number for links, a TYPE of the type table, a date, a text\n"
    "of UTF-8 within its field's length). Control characters in stock codes and\n"
    "texts are printed as in the journal (\\xNN). The company is only read; it\n"
    "may be in use.\n"
    "\n"
    "Exit status: 0 all agree, 1 something does not or this report cannot be\n"
    "written, 2 the company cannot be read or wrong usage.\n";

} // namespace

int CheckCommand(const std::vector<std::string>& arguments) {
    CommandLine line;
    const MKesLib::Status parsed = line.Parse(arguments, {}, {"--help"});
    // Wrong usage when parsing failed or, without --help, when there is not exactly one folder.
    // The parser's reason is shown when it has one, otherwise the folder message; --help with
    // extra folders is still accepted.
    if (!parsed.Ok() || (!line.Has("--help") && line.Positional().size() != 1)) {
        return RefuseUsage("check",
                           parsed.Ok() ? std::string("give one company folder") : parsed.Reason(),
                           kCheckUsage);
    }
    if (line.Has("--help")) {
        std::cout << kCheckUsage;
        return kExitOk;
    }
    const std::string& folder = line.Positional().front();
    const auto read = Integrity::ReadCompanyRecords(folder);
    if (!read.Ok()) {
        std::cerr << "tallyrow-company check: " << MKesLib::PrintableText(read.Reason()) << "\n";
        // An unreadable company exits with the same status as wrong usage, since nothing was
        // checked.
        return kExitUnreadable;
    }
    const Integrity::CompanyRecords& records = read.Value();
    // A read note goes to standard error but does not change the outcome.
    if (!records.ReadNote.empty())
        std::cerr << "tallyrow-company check: " << MKesLib::PrintableText(records.ReadNote) << "\n";
    // The store line is printed before any findings, so every report begins by naming the store.
    std::cout << MKesLib::PrintableText(Sage::StoreKeepingLine(records.Store)) << "\n";
    const Integrity::CheckReport report = Integrity::CheckCompany(records);
    // A stored text can hold anything; nothing of it may act on the terminal.
    for (const Integrity::ProductFindings& product : report.Products) {
        std::cout << MKesLib::PrintableText(product.Code) << ":\n";
        for (const std::string& problem : product.Problems)
            std::cout << "  " << MKesLib::PrintableText(problem) << "\n";
    }
    if (!report.CompanyProblems.empty()) {
        std::cout << "Company:\n";
        for (const std::string& problem : report.CompanyProblems)
            std::cout << "  " << MKesLib::PrintableText(problem) << "\n";
    }
    // The totals are printed whether or not problems were found, in singular or plural by count,
    // e.g. "1 product and 12 transactions".
    std::cout << "Checked " << report.ProductsChecked
              << (report.ProductsChecked == 1 ? " product and " : " products and ")
              << report.TransactionsChecked
              << (report.TransactionsChecked == 1 ? " transaction: " : " transactions: ");
    if (report.Clean()) {
        std::cout << "all agree.\n";
        return kExitOk;
    }
    // Every entry in Products is counted as disagreeing; company problems add only a note. With no
    // such products but company problems, the line reads "0 products do not agree; the company has
    // other problems."
    const std::size_t disagreeing = report.Products.size();
    std::cout << disagreeing << (disagreeing == 1 ? " product does" : " products do")
              << " not agree"
              << (report.CompanyProblems.empty() ? "" : "; the company has other problems")
              << ".\n";
    return kExitFailure;
}

} // namespace CompanyTool
