#pragma once

#include <cerrno>
#include <functional>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace TestSupport {

// Runs a piece of a test in a child process as a user who is not the superuser, who would pass
// every permission check. As root, a throw-away account is made with useradd
// (once) and a child process drops to it; as anyone else the child simply
// runs as that user. The child's answer comes back as text.
class PlainUser {
public:
    static constexpr const char* kAccount = "tallyrow_test";

    // Nothing and a reason to skip when no such user can be had.
    static std::optional<PlainUser> Get(std::string& whyNot) {
        if (::geteuid() != 0)
            return PlainUser(::geteuid(), ::getegid());
        if (const passwd* entry = ::getpwnam(kAccount))
            return PlainUser(entry->pw_uid, entry->pw_gid);
        // Two test processes may make it at once: the loser finds it made.
        const char* argv[] = {"/usr/sbin/useradd",
                              "--system",
                              "--no-create-home",
                              "--shell",
                              "/usr/sbin/nologin",
                              kAccount,
                              nullptr};
        pid_t pid = -1;
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
            ::waitpid(pid, nullptr, 0);
        if (const passwd* entry = ::getpwnam(kAccount))
            return PlainUser(entry->pw_uid, entry->pw_gid);
        whyNot = std::string("running as root and no ordinary user could be made with useradd "
                             "(the superuser ignores file permissions, so the case cannot be "
                             "shown)");
        return std::nullopt;
    }

    uid_t Uid() const { return m_uid; }
    gid_t Gid() const { return m_gid; }

    // Runs `body` in a child process as this user and returns what it
    // returned; a child that dies says so in the text.
    std::string Run(const std::function<std::string()>& body) const {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return "no pipe";
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipeEnds[0]);
            std::string answer;
            if (::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(m_gid) != 0 || ::setuid(m_uid) != 0))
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

private:
    PlainUser(uid_t uid, gid_t gid) : m_uid(uid), m_gid(gid) {}
    uid_t m_uid;
    gid_t m_gid;
};

} // namespace TestSupport
