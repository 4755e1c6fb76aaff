#include "command_line.h"
#include "progress_line.h"
#include "standard_output.h"

#include "exchange/company_export.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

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
    "A value that 'import' could not take back as it is stored (text in a number\n"
    "field, a number that is not finite, binary data, a text with a zero byte) is\n"
    "not exported: the export stops, naming the record and field and what puts it\n"
    "right. When the export fails, a file that standard output goes to is left as\n"
    "it was before; what went into a pipe has gone, so heed the exit status.\n"
    "\n"
    "Exit status: 0 written, 1 the company cannot be read, holds a value that cannot\n"
    "be exported or the text cannot be written, 2 wrong usage.\n";

// Where standard output stood before the export, when it goes to the end of
// a regular file: an export that fails is cut off from it again, so no part
// of it is left under the name the user gave, to be imported as if whole.
class OutputFileStart {
public:
    OutputFileStart() {
        struct stat status {};
        if (::fstat(STDOUT_FILENO, &status) != 0 || !S_ISREG(status.st_mode))
            return;
        // An appending file's offset says nothing until it is written.
        const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
        const off_t at = flags >= 0 && (flags & O_APPEND) != 0
                             ? status.st_size
                             : ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
        // Written over what follows, the file could not be given back whole.
        if (at == status.st_size)
            m_start = at;
    }

    // False, with errno saying why, when what was written stays in the file.
    bool CutBack() const {
        if (m_start < 0)
            return true;
        // What stdout still holds would otherwise follow after the cut.
        __fpurge(stdout);
        return ::ftruncate(STDOUT_FILENO, m_start) == 0 &&
               ::lseek(STDOUT_FILENO, m_start, SEEK_SET) == m_start;
    }

private:
    off_t m_start = -1;
};

} // namespace

int ExportCommand(const std::vector<std::string>& arguments) {
    CommandLine line;
    std::string error;
    if (const MKesLib::Status parsed =
            line.Parse(arguments, {"--product"}, {"--products", "--transactions", "--help"});
        !parsed.Ok())
        return RefuseUsage("export", parsed.Reason(), kExportUsage);
    if (line.Has("--help")) {
        std::cout << kExportUsage;
        return kExitOk;
    }
    if (line.Positional().size() != 1)
        return RefuseUsage("export", "give one company folder", kExportUsage);
    const bool products = line.Has("--products");
    if (products == line.Has("--transactions"))
        return RefuseUsage("export", "give one of --products and --transactions", kExportUsage);
    if (products && line.Has("--product"))
        return RefuseUsage("export", "--product goes with --transactions", kExportUsage);
    const std::string& folder = line.Positional().front();

    const OutputFileStart outputStart;
    bool written = false;
    {
        ProgressLine progress;
        const auto report = [&](std::size_t rows) { progress.Show("Exported rows", rows); };
        const MKesLib::Status exported =
            products
                ? Exchange::ExportProducts(folder, WriteOut, report)
                : Exchange::ExportTransactions(folder, line.Value("--product"), WriteOut, report);
        written = exported.Ok();
        error = exported.Reason();
    }
    if (!written && !outputStart.CutBack())
        std::cerr << "tallyrow-company export: what was written before the failure stays in the "
                     "file that standard output goes to ("
                  << std::strerror(errno) << "); it is not the whole export\n";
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
