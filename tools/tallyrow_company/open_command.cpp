#include "command_line.h"

#include "sage/embedded_stock_data.h"
#include "sage/running_instance.h"
#include "shared/paths.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace CompanyTool {
namespace {

constexpr const char* kOpenUsage =
    "Usage: tallyrow-company open DIR --user NAME [--password-stdin]\n"
    "\n"
    "Logs in to the company in DIR and holds the login until stopped with Ctrl+C\n"
    "or SIGTERM, as the accounting program would while it runs: another login\n"
    "under the same name is refused meanwhile, and the program's application\n"
    "object stand-in reports this company and user.\n"
    "\n"
    "  --user NAME         the user to log in as\n"
    "  --password-stdin    read the password from the first line of standard input\n"
    "                      (default: blank)\n";

int Usage(const std::string& error) {
    std::cerr << "tallyrow-company open: " << error << "\n\n" << kOpenUsage;
    return kExitUsage;
}

} // namespace

int OpenCommand(const std::vector<std::string>& arguments) {
    CommandLine line;
    std::string error;
    if (!line.Parse(arguments, {"--user"}, {"--password-stdin", "--help"}, error))
        return Usage(error);
    if (line.Has("--help")) {
        std::cout << kOpenUsage;
        return kExitOk;
    }
    if (line.Positional().size() != 1)
        return Usage("give one company folder");
    const auto user = line.Value("--user");
    if (!user || user->empty())
        return Usage("--user is needed");
    const std::string password = line.Has("--password-stdin") ? ReadPasswordLine() : "";

    // Taken before anything can arrive, so a stop always comes through sigwait
    // and the login ends cleanly.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);

    const std::string folder = MKesLib::NormalisedDataPath(line.Positional().front());
    Sage::EmbeddedStockData company;
    bool loggedIn = false;
    try {
        loggedIn = company.Login(folder, *user, password);
    } catch (const Sage::ComponentError&) {
        // GetLastError holds the same text.
    }
    if (!loggedIn) {
        std::cerr << "tallyrow-company: " << company.GetLastError() << "\n";
        return kExitFailure;
    }
    Sage::RunningInstance instance;
    if (!instance.Announce(folder, *user, &error))
        std::cerr << "tallyrow-company: not announced as the running program: " << error << "\n";
    std::cout << "Holding the login of " << *user << " to " << folder << " (process " << ::getpid()
              << "); stop with Ctrl+C" << std::endl;

    int received = 0;
    sigwait(&stopSignals, &received);
    company.Logout();
    instance.Withdraw();
    std::cout << "Logged out" << std::endl;
    return kExitOk;
}

} // namespace CompanyTool
