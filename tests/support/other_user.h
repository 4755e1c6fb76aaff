#pragma once

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace TestSupport {

// Another user of the machine, for tests that play a hostile user sharing a
// folder: a throw-away account made with useradd when the tests run as root,
// removed again after. Anyone else cannot make one: SkipReason says why.
class OtherUser {
public:
    OtherUser() {
        if (::geteuid() != 0) {
            m_skipReason = "only the superuser can make a throw-away user to attack with";
            return;
        }
        if (std::system("command -v useradd >/dev/null && command -v setpriv >/dev/null") != 0) {
            m_skipReason = "useradd or setpriv is missing";
            return;
        }
        m_name = "tlyatk" + std::to_string(::getpid());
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
