#include "progress_line.h"

#include <cstdio>
#include <unistd.h>

namespace CompanyTool {

ProgressLine::ProgressLine()
    : m_terminal(::isatty(STDERR_FILENO) == 1), m_start(std::chrono::steady_clock::now()) {}

ProgressLine::~ProgressLine() {
    if (m_shown)
        std::fputs("\r\033[K", stderr);
}

void ProgressLine::Show(std::string_view stage, std::size_t done) {
    if (!m_terminal || std::chrono::steady_clock::now() - m_start < std::chrono::seconds(1))
        return;
    std::fprintf(stderr, "\r\033[K%.*s: %zu", static_cast<int>(stage.size()), stage.data(), done);
    std::fflush(stderr);
    m_shown = true;
}

} // namespace CompanyTool
