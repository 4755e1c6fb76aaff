#include "command_line.h"

#include "sage/embedded_stock_data.h"
#include "sage/running_instance.h"
#include "shared/paths.h"

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>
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

// Waits for SIGINT or SIGTERM on a thread of its own. Until the login is
// held a stop ends the program on the spot (nothing is held yet that needs
// undoing: a half-made login goes with the process); once it is held the
// stop is handed to the main thread.
class StopWaiter {
public:
    explicit StopWaiter(const sigset_t& signals) : m_state(std::make_shared<State>()) {
        // The thread keeps the state alive: it may outlive this object.
        std::thread([state = m_state, signals] { Wait(*state, signals); }).detach();
    }

    // From now on a stop is handed to WaitForStop rather than ending the
    // program: the login is held and is ended cleanly.
    void Holding() {
        std::lock_guard lock(m_state->Mutex);
        m_state->Holding = true;
    }

    void WaitForStop() {
        std::unique_lock lock(m_state->Mutex);
        m_state->Stopped.wait(lock, [this] { return m_state->Received != 0; });
    }

private:
    struct State {
        std::mutex Mutex;
        std::condition_variable Stopped;
        bool Holding = false;
        int Received = 0;
    };

    static void Wait(State& state, sigset_t signals) {
        int received = 0;
        while (sigwait(&signals, &received) != 0) {
        }
        std::lock_guard lock(state.Mutex);
        if (!state.Holding) {
            constexpr char kText[] = "tallyrow-company: stopped before the login was held\n";
            const ssize_t written = ::write(STDERR_FILENO, kText, sizeof kText - 1);
            (void)written;
            std::_Exit(kExitFailure);
        }
        state.Received = received;
        state.Stopped.notify_all();
    }

    std::shared_ptr<State> m_state;
};

} // namespace

int OpenCommand(const std::vector<std::string>& arguments) {
    CommandLine line;
    std::string error;
    if (const MKesLib::Status parsed =
            line.Parse(arguments, {"--user"}, {"--password-stdin", "--help"});
        !parsed.Ok())
        return RefuseUsage("open", parsed.Reason(), kOpenUsage);
    if (line.Has("--help")) {
        std::cout << kOpenUsage;
        return kExitOk;
    }
    if (line.Positional().size() != 1)
        return RefuseUsage("open", "give one company folder", kOpenUsage);
    const auto user = line.Value("--user");
    if (!user || user->empty())
        return RefuseUsage("open", "--user is needed", kOpenUsage);
    const std::string password = line.Has("--password-stdin") ? ReadPasswordLine() : "";

    // The stop signals go to one thread that waits for them from before the
    // login starts: a stop while logging in (a slow store, a network share)
    // ends the program at once, and a stop while holding ends the login
    // cleanly.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    StopWaiter stop(stopSignals);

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
    stop.Holding();
    Sage::RunningInstance instance;
    if (const MKesLib::Status announced = instance.AnnounceInFreeSlot(folder, *user);
        !announced.Ok())
        std::cerr << "tallyrow-company: not announced as the running program: "
                  << announced.Reason() << "\n";
    std::cout << "Holding the login of " << *user << " to " << folder << " (process " << ::getpid()
              << "); stop with Ctrl+C" << std::endl;

    stop.WaitForStop();
    company.Logout();
    instance.Withdraw();
    std::cout << "Logged out" << std::endl;
    return kExitOk;
}

} // namespace CompanyTool
