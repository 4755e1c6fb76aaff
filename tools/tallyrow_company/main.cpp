// tallyrow-company: makes company folders, with their store in the folder or
// on a database server, and plays the accounting program holding a login to one.

#include "command_line.h"
#include "standard_output.h"

#include "shared/last_resort.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

using CommandFunction = int (*)(const std::vector<std::string>&);

// A command of the tool: its name, what runs it, and its lines in the
// overview. The overview lists the commands in this order.
struct Command {
    // Matched exactly against the first argument.
    const char* Name;
    CommandFunction Run;
    // One or more whole lines, each ending in a newline, pasted into the overview as they stand.
    const char* Summary;
};

constexpr Command kCommands[] = {
    {"create", CompanyTool::CreateCommand,
     "  create DIR      make a company folder with generated products and transactions\n"
     "  create DIR --server CONNINFO  the same, its store in an empty database on a server\n"
     "  create --demo   make the demo company in the accounting package's root folder\n"
     "  create --practice  make the practice company there\n"},
    {"open", CompanyTool::OpenCommand,
     "  open DIR --user NAME  log in to a company and hold the login until stopped\n"},
    {"path", CompanyTool::PathCommand,
     "  path --demo | --practice  print where the demo or practice company lives\n"},
    {"check", CompanyTool::CheckCommand,
     "  check DIR       check that each product's record agrees with its transactions\n"},
    {"journal", CompanyTool::JournalCommand, "  journal DIR     list the audit trail of changes\n"},
    {"repair", CompanyTool::RepairCommand,
     "  repair DIR      put each product's record right from its transactions\n"},
    {"import", CompanyTool::ImportCommand,
     "  import DIR --products FILE --transactions FILE  make a company from CSV files\n"},
    {"export", CompanyTool::ExportCommand,
     "  export DIR --products | --transactions  write a company's records as CSV\n"},
    {"undo", CompanyTool::UndoCommand,
     "  undo DIR --change N --user NAME  take a change of the journal back\n"},
    {"allow", CompanyTool::AllowCommand,
     "  allow DIR [--quantity yes|no]  say or change what the company allows to correct\n"},
    {"copy", CompanyTool::CopyCommand,
     "  copy FROM TO [--server CONNINFO]  copy a company, to or from a database server\n"},
};

// Builds the overview from kCommands in their order, so a new entry shows up in it with no other
// change.
std::string UsageText() {
    std::string text = "Usage: tallyrow-company COMMAND [OPTIONS]\n"
                       "\n"
                       "Commands:\n";
    for (const Command& command : kCommands)
        text += command.Summary;
    text += "\n"
            "Run 'tallyrow-company --version' for the version.\n"
            "Run 'tallyrow-company COMMAND --help' for a command's options.\n"
            "Exit status: 0 done, 1 failed, 2 wrong usage.\n";
    return text;
}

int RunCommand(const std::string& command, const std::vector<std::string>& arguments) {
    // These are looked at before the command table, so an entry named help or --version would
    // never be reached.
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << UsageText();
        return CompanyTool::kExitOk;
    }
    if (command == "--version") {
        // TALLYROW_VERSION must be a string literal, since it is joined to the text around it at
        // compile time.
        std::cout << "tallyrow-company " TALLYROW_VERSION "\n";
        return CompanyTool::kExitOk;
    }
    for (const Command& known : kCommands)
        if (command == known.Name)
            return known.Run(arguments);
    // An unknown command is wrong usage: the overview follows on standard error and the exit code
    // is kExitUsage.
    std::cerr << "tallyrow-company: unknown command " << command << "\n\n" << UsageText();
    return CompanyTool::kExitUsage;
}

int Run(int argc, char** argv) {
    // argv[0] is skipped; with argc 1 the vector is empty and the overview goes to standard error
    // as a usage error.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        std::cerr << UsageText();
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
    // Lost output turns success into kExitFailure but keeps a code that already says failure: 2
    // stays 2, and 0 becomes 1.
    return code == CompanyTool::kExitOk ? CompanyTool::kExitFailure : code;
}

} // namespace

int main(int argc, char** argv) {
    MKesLib::InstallLastResort("tallyrow-company");
    return MKesLib::RunGuarded([&] { return Run(argc, argv); });
}
