#include "progress_line.h"

#include <cstdio>
#include <unistd.h>

namespace CompanyTool {

ProgressLine::ProgressLine()
    : m_terminal(::isatty(STDERR_FILENO) == 1), m_start(std::chrono::steady_clock::now()) {}

ProgressLine::~ProgressLine() {
    // A progress line that cannot be wiped leaves only a stale line on a
    // terminal; the command's own result is reported apart from it.
    if (m_shown)
        (void)std::fputs("\r\033[K", stderr);
}

void ProgressLine::Show(std::string_view stage, std::size_t done) {
    if (!m_terminal || std::chrono::steady_clock::now() - m_start < std::chrono::seconds(1))
        return;
    // Progress is a courtesy on a terminal: a line that cannot be written
    // changes nothing of what the command does or reports.
    (void)std::fprintf(stderr, "\r\033[K%.*s: %zu", static_cast<int>(stage.size()), stage.data(),
                       done);
    (void)std::fflush(stderr);
    m_shown = true;
}

} // namespace CompanyTool
