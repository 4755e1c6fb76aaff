#pragma once

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace TestSupport {

// Another user of the machine, for tests that play a hostile user sharing a
// folder or prove what happens where permissions refuse (the superuser
// ignores them): a throw-away account made with useradd when the tests run
// as root, removed again after. Anyone else cannot make one: SkipReason says
// why.
class OtherUser {
public:
    // `tag` tells two such users of one test apart.
    explicit OtherUser(const std::string& tag = "atk") {
        if (::geteuid() != 0) {
            m_skipReason = "only the superuser can make a throw-away user to attack with";
            return;
        }
        if (std::system("command -v useradd >/dev/null && command -v setpriv >/dev/null") != 0) {
            m_skipReason = "useradd or setpriv is missing";
            return;
        }
        m_name = "tly" + tag + std::to_string(::getpid());
        // Several test runs may edit the user database at once: it is locked
        // while one does, so try again for a while.
        for (int attempt = 0; attempt < 20 && !Exists(); ++attempt) {
            const std::string command =
                "useradd --system --no-create-home --shell /usr/sbin/nologin " + m_name +
                " >/dev/null 2>&1";
            if (std::system(command.c_str()) != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        const passwd* entry = ::getpwnam(m_name.c_str());
        if (!entry) {
            m_skipReason = "useradd could not make the user " + m_name;
            m_name.clear();
            return;
        }
        m_uid = entry->pw_uid;
        m_gid = entry->pw_gid;
    }

    ~OtherUser() {
        if (m_name.empty())
            return;
        for (int attempt = 0; attempt < 20 && Exists(); ++attempt) {
            const std::string command = "userdel " + m_name + " >/dev/null 2>&1";
            if (std::system(command.c_str()) != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }

    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    bool Made() const { return !m_name.empty(); }
    const std::string& SkipReason() const { return m_skipReason; }
    uid_t Uid() const { return m_uid; }
    gid_t Gid() const { return m_gid; }
    const std::string& Name() const { return m_name; }

    // The start of a command line that runs the rest as this user.
    std::vector<std::string> CommandPrefix() const {
        return {"/usr/bin/setpriv", "--reuid=" + std::to_string(m_uid),
                "--regid=" + std::to_string(m_gid), "--clear-groups", "--"};
    }

    // Runs `body` in a child process as this user and returns what it
    // returned; a child that dies says so in the text.
    std::string RunChild(const std::function<std::string()>& body) const {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return "no pipe";
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipeEnds[0]);
            std::string answer;
            if (::setgroups(0, nullptr) != 0 || ::setgid(m_gid) != 0 || ::setuid(m_uid) != 0)
                answer = "could not become the other user";
            else
                answer = body();
            const char* data = answer.data();
            std::size_t left = answer.size();
            while (left > 0) {
                const ssize_t written = ::write(pipeEnds[1], data, left);
                if (written <= 0)
                    break;
                data += written;
                left -= static_cast<std::size_t>(written);
            }
            ::_exit(0);
        }
        ::close(pipeEnds[1]);
        std::string answer;
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            answer.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(pipeEnds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status))
            answer += " [the child died]";
        return answer;
    }

    // Runs a shell command as this user; its exit status.
    int Run(const std::string& command) const {
        std::string quoted = "'";
        for (char c : command)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        quoted += "'";
        const std::string line = "setpriv --reuid=" + std::to_string(m_uid) +
                                 " --regid=" + std::to_string(m_gid) + " --clear-groups sh -c " +
                                 quoted;
        const int status = std::system(line.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    bool Exists() const { return !m_name.empty() && ::getpwnam(m_name.c_str()) != nullptr; }

    std::string m_name;
    std::string m_skipReason;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

} // namespace TestSupport
