#include "standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace CompanyTool {
namespace {

// Why stdout first refused a write: stdout's own error flag outlives the
// errno that said why, and both belong to the one process-wide stream.
int g_refusal = 0;

} // namespace

bool WriteOut(std::string_view text) {
    // std::cout shares stdout's buffer (synced with stdio), so what both
    // write keeps its order.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::ferror(stdout) == 0)
        return true;
    if (g_refusal == 0)
        g_refusal = errno;
    return false;
}

bool FlushOut() {
    errno = 0;
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0)
        return true;
    if (g_refusal == 0)
        g_refusal = errno;
    return false;
}

std::string FinishStandardOutput() {
    // std::cout's flush is stdout's (they are synced), so this is where a
    // full disk usually refuses the last of the output.
    errno = 0;
    std::cout.flush();
    bool lost = std::cout.fail() || std::ferror(stdout) != 0;
    int reason = g_refusal != 0 ? g_refusal : lost ? errno : 0;
    errno = 0;
    if (std::fflush(stdout) != 0) {
        if (reason == 0)
            reason = errno;
        lost = true;
    }
    lost = lost || std::ferror(stdout) != 0;
    // Closing is where a file on a network share may refuse what it was given.
    errno = 0;
    if (std::fclose(stdout) != 0) {
        if (reason == 0)
            reason = errno;
        lost = true;
    }
    if (!lost)
        return {};
    return "the output cannot be written" +
           (reason != 0 ? std::string(" (") + std::strerror(reason) + ")" : std::string()) +
           ", so what it lists is incomplete";
}

} // namespace CompanyTool
