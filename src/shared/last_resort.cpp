/*
 * Ends the program in one controlled way after any failure nobody handled. InstallLastResort
 * stores the program name and routes std::terminate to OnTerminate, and RunGuarded catches what
 * its body throws; both lead to EndAfterUnexpectedFailure. That writes the message to standard
 * error with raw write calls, shows it once through the display from SetLastResortDisplay, and
 * exits with kExitUnexpectedFailure. The name and display are shared globals that must be set
 * before a failure to take effect.
 */
#include "shared/last_resort.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <unistd.h>

namespace MKesLib {
namespace {

const char* g_program = "program";
std::function<void(const std::string&)> g_display;
std::atomic<bool> g_ending{false};

// Writes straight to descriptor 2, bypassing stdio; a failed or empty write gives up quietly, as
// there is nowhere left to report it.
void WriteAll(const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

[[noreturn]] void OnTerminate() {
    std::string what = "an exception nobody caught";
    if (std::current_exception()) {
        try {
            // CurrentExceptionText needs an active handler, so the exception is rethrown and
            // caught here first.
            std::rethrow_exception(std::current_exception());
        } catch (...) {
            what = CurrentExceptionText();
        }
    }
    EndAfterUnexpectedFailure(what);
}

} // namespace

std::string CurrentExceptionText() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& error) {
        // A null or empty what() becomes "an unknown error", so the message never ends on a bare
        // colon.
        const std::string text = error.what() ? error.what() : "";
        return text.empty() ? std::string("an unknown error") : text;
    } catch (...) {
        return "an unknown error";
    }
}

void InstallLastResort(const char* program) {
    g_program = program;
    std::set_terminate(OnTerminate);
}

void SetLastResortDisplay(std::function<void(const std::string&)> display) {
    g_display = std::move(display);
}

void EndAfterUnexpectedFailure(const std::string& what) {
    // A second failure while the first is shown (or one on another thread)
    // ends the program without showing anything more.
    const bool first = !g_ending.exchange(true);
    WriteAll(g_program, std::char_traits<char>::length(g_program));
    constexpr char kStopped[] = ": stopped by an unexpected failure: ";
    WriteAll(kStopped, sizeof kStopped - 1);
    WriteAll(what.data(), what.size());
    WriteAll("\n", 1);
    if (first && g_display) {
        try {
            g_display(what);
        } catch (...) {
        }
    }
    // The program ends either way; a stream that cannot be flushed now has
    // no one left to tell.
    std::fflush(nullptr); // NOLINT(cert-err33-c)
    // _Exit runs no atexit handlers or static destructors, hence the flush just before it.
    std::_Exit(kExitUnexpectedFailure);
}

int RunGuarded(const std::function<int()>& body) {
    try {
        return body();
    } catch (...) {
        EndAfterUnexpectedFailure(CurrentExceptionText());
    }
}

} // namespace MKesLib
