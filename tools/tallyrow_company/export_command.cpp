#include "command_line.h"
#include "progress_line.h"
#include "standard_output.h"

#include "exchange/company_export.h"

#include <cstdio>
#include <iostream>

namespace CompanyTool {
namespace {

constexpr const char* kExportUsage =
    "Usage: tallyrow-company export DIR --products\n"
    "       tallyrow-company export DIR --transactions [--product CODE]\n"
    "\n"
    "Writes the company's products or transactions as CSV to standard output, with\n"
    "the columns that 'import' takes: numbers exactly as stored with \".\", dates\n"
    "dd/mm/yyyy, types as their two-letter names, a field in double quotes when it\n"
    "needs them, lines ending CR LF. Transactions come in record order, all of them\n"
    "or one product's, except that each product's own come in the order of its\n"
    "chain. Exporting both and importing them gives back every product and every\n"
    "chain in its order, with all their fields; record numbers are given anew in\n"
    "file order, and the setup values are the import's options. The company is only\n"
    "read; it may be in use.\n"
    "\n"
    "Exit status: 0 written, 1 the company cannot be read or the text cannot be\n"
    "written, 2 wrong usage.\n";

int Usage(const std::string& error) {
    std::cerr << "tallyrow-company export: " << error << "\n\n" << kExportUsage;
    return kExitUsage;
}

} // namespace

int ExportCommand(const std::vector<std::string>& arguments) {
    CommandLine line;
    std::string error;
    if (!line.Parse(arguments, {"--product"}, {"--products", "--transactions", "--help"}, error))
        return Usage(error);
    if (line.Has("--help")) {
        std::cout << kExportUsage;
        return kExitOk;
    }
    if (line.Positional().size() != 1)
        return Usage("give one company folder");
    const bool products = line.Has("--products");
    if (products == line.Has("--transactions"))
        return Usage("give one of --products and --transactions");
    if (products && line.Has("--product"))
        return Usage("--product goes with --transactions");
    const std::string& folder = line.Positional().front();

    bool written = false;
    {
        ProgressLine progress;
        const auto report = [&](std::size_t rows) { progress.Show("Exported rows", rows); };
        written = products ? Exchange::ExportProducts(folder, WriteOut, error, report)
                           : Exchange::ExportTransactions(folder, line.Value("--product"), WriteOut,
                                                          error, report);
    }
    // Lost output is said once, by the check every command's output passes.
    if (!written && std::ferror(stdout) != 0)
        return kExitFailure;
    if (!written) {
        std::cerr << "tallyrow-company export: " << error << "\n";
        return kExitFailure;
    }
    return kExitOk;
}

} // namespace CompanyTool
