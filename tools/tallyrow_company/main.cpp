// tallyrow-company: makes company folders, with their store in the folder or
// on a database server, and plays the accounting program holding a login to one.

#include "command_line.h"
#include "standard_output.h"

#include "shared/last_resort.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "Usage: tallyrow-company COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  create DIR      make a company folder with generated products and transactions\n"
    "  create DIR --server CONNINFO  the same, its store in an empty database on a server\n"
    "  create --demo   make the demo company in the accounting package's root folder\n"
    "  create --practice  make the practice company there\n"
    "  open DIR --user NAME  log in to a company and hold the login until stopped\n"
    "  path --demo | --practice  print where the demo or practice company lives\n"
    "  check DIR       check that each product's record agrees with its transactions\n"
    "  journal DIR     list the audit trail of changes\n"
    "  repair DIR      put each product's record right from its transactions\n"
    "  import DIR --products FILE --transactions FILE  make a company from CSV files\n"
    "  export DIR --products | --transactions  write a company's records as CSV\n"
    "  undo DIR --change N --user NAME  take a change of the journal back\n"
    "  allow DIR [--quantity yes|no]  say or change what the company allows to correct\n"
    "  copy FROM TO [--server CONNINFO]  copy a company, to or from a database server\n"
    "\n"
    "Run 'tallyrow-company --version' for the version.\n"
    "Run 'tallyrow-company COMMAND --help' for a command's options.\n"
    "Exit status: 0 done, 1 failed, 2 wrong usage.\n";

int RunCommand(const std::string& command, const std::vector<std::string>& arguments) {
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return CompanyTool::kExitOk;
    }
    if (command == "--version") {
        std::cout << "tallyrow-company " TALLYROW_VERSION "\n";
        return CompanyTool::kExitOk;
    }
    if (command == "create")
        return CompanyTool::CreateCommand(arguments);
    if (command == "open")
        return CompanyTool::OpenCommand(arguments);
    if (command == "path")
        return CompanyTool::PathCommand(arguments);
    if (command == "check")
        return CompanyTool::CheckCommand(arguments);
    if (command == "journal")
        return CompanyTool::JournalCommand(arguments);
    if (command == "repair")
        return CompanyTool::RepairCommand(arguments);
    if (command == "allow")
        return CompanyTool::AllowCommand(arguments);
    if (command == "import")
        return CompanyTool::ImportCommand(arguments);
    if (command == "export")
        return CompanyTool::ExportCommand(arguments);
    if (command == "undo")
        return CompanyTool::UndoCommand(arguments);
    if (command == "copy")
        return CompanyTool::CopyCommand(arguments);
    std::cerr << "tallyrow-company: unknown command " << command << "\n\n" << kUsage;
    return CompanyTool::kExitUsage;
}

int Run(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        std::cerr << kUsage;
        return CompanyTool::kExitUsage;
    }
    const std::string command = arguments.front();
    arguments.erase(arguments.begin());
    const int code = RunCommand(command, arguments);
    // Every command's output is checked here, once, after the last byte.
    const std::string lost = CompanyTool::FinishStandardOutput();
    if (lost.empty())
        return code;
    std::cerr << "tallyrow-company " << command << ": " << lost << "\n";
    return code == CompanyTool::kExitOk ? CompanyTool::kExitFailure : code;
}

} // namespace

int main(int argc, char** argv) {
    MKesLib::InstallLastResort("tallyrow-company");
    return MKesLib::RunGuarded([&] { return Run(argc, argv); });
}
