#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace CompanyTool {

// A line on the terminal that says how far a long command has come. It shows
// only on a terminal (standard error), only once the command has run for a
// second, and is rewritten in place; the destructor clears it, so what the
// command prints after it stands alone.
class ProgressLine {
public:
    ProgressLine();
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Show(std::string_view stage, std::size_t done);

private:
    bool m_terminal = false;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_start;
};

} // namespace CompanyTool
