#pragma once

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ToolTests {

inline const char* CompanyTool() {
    return TALLYROW_COMPANY_TOOL;
}

// A program started by a test, with its standard input and output on pipes
// and its standard error in a file. A child still running when the object
// goes is killed, so a failing test leaves no process behind.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& arguments, const std::string& input,
                 const std::string& errorFile) {
        // A child that ends before reading its input must not end the test run.
        ::signal(SIGPIPE, SIG_IGN);
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_output = out[0];
        // Small inputs fit the pipe's buffer; the child reads them at its leisure.
        if (!input.empty()) {
            const ssize_t written = ::write(in[1], input.data(), input.size());
            (void)written;
        }
        ::close(in[1]);
    }

    ~ChildProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0)
            ::close(m_output);
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }

    // Standard output up to and including the first line that holds `part`;
    // empty when the child ends (or a minute passes, so a broken child cannot
    // hang the test run) before such a line.
    std::string WaitForLine(const std::string& part) {
        for (;;) {
            const auto end = m_stdout.find('\n');
            if (end != std::string::npos) {
                const std::string line = m_stdout.substr(0, end);
                m_stdout.erase(0, end + 1);
                m_seen += line + "\n";
                if (line.find(part) != std::string::npos)
                    return line;
                continue;
            }
            if (!ReadSome(60000))
                return {};
        }
    }

    void Signal(int signal) {
        if (m_pid > 0)
            ::kill(m_pid, signal);
    }

    // The exit code, or 128 + the signal that ended it.
    int Wait() {
        while (ReadSome(60000)) {
        }
        int status = 0;
        if (m_pid <= 0 || ::waitpid(m_pid, &status, 0) != m_pid)
            return -1;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The exit code (or 128 + the signal) when the child ends within
    // `milliseconds`; -1 when it is still running then (it is left running,
    // and killed when the object goes).
    int WaitWithin(int milliseconds) {
        for (int waited = 0; m_pid > 0; waited += 20) {
            int status = 0;
            const pid_t ended = ::waitpid(m_pid, &status, WNOHANG);
            if (ended == m_pid) {
                m_pid = -1;
                while (ReadSome(0)) {
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (ended < 0 || waited >= milliseconds)
                return -1;
            if (!ReadSome(20))
                ::usleep(20000);
        }
        return -1;
    }

    // Everything the child wrote to standard output so far.
    std::string Output() const { return m_seen + m_stdout; }

private:
    bool ReadSome(int timeoutMilliseconds) {
        if (m_output < 0)
            return false;
        pollfd waiting{m_output, POLLIN, 0};
        if (::poll(&waiting, 1, timeoutMilliseconds) <= 0)
            return false;
        char buffer[4096];
        const ssize_t got = ::read(m_output, buffer, sizeof buffer);
        if (got <= 0) {
            ::close(m_output);
            m_output = -1;
            return false;
        }
        m_stdout.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_stdout;
    std::string m_seen;
};

struct ToolResult {
    int ExitCode = -1;
    std::string Output;
    std::string Errors;
};

// Runs tallyrow-company to its end.
inline ToolResult RunTool(const std::vector<std::string>& arguments, const std::string& errorFile,
                          const std::string& input = {}) {
    std::vector<std::string> command{CompanyTool()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildProcess child(command, input, errorFile);
    ToolResult result;
    result.ExitCode = child.Wait();
    result.Output = child.Output();
    if (const int fd = ::open(errorFile.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
            result.Errors.append(buffer, static_cast<std::size_t>(got));
        ::close(fd);
    }
    return result;
}

} // namespace ToolTests
