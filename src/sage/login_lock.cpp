#include "sage/login_lock.h"

#include "shared/paths.h"
#include "shared/text_rules.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace Sage {

LoginLock::~LoginLock() {
    Release();
}

LoginLock::LoginLock(LoginLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

LoginLock& LoginLock::operator=(LoginLock&& other) noexcept {
    if (this != &other) {
        Release();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

std::string LoginLock::FileName(const std::string& userName) {
    std::string name = "login-";
    for (char c : MKesLib::UpperAscii(userName)) {
        const bool safe = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (safe) {
            name.push_back(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            name += escaped;
        }
    }
    return name + ".lock";
}

LoginLock::Result LoginLock::Acquire(const std::string& companyFolder, const std::string& userName,
                                     std::string& error) {
    Release();
    const std::string path = MKesLib::JoinPath(companyFolder, FileName(userName));
    // flock needs no write access, so users sharing a company folder can all
    // take the lock on a file that one of them made.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "Cannot create the login lock " + path + ": " + std::strerror(errno);
        return Result::Failed;
    }
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int cause = errno;
        ::close(fd);
        if (cause == EWOULDBLOCK)
            return Result::HeldElsewhere;
        error = "Cannot lock " + path + ": " + std::strerror(cause);
        return Result::Failed;
    }
    m_fd = fd;
    return Result::Acquired;
}

bool LoginLock::AnyHeld(const std::string& companyFolder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(companyFolder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("login-", 0) != 0 || name.size() < 11 ||
            name.compare(name.size() - 5, 5, ".lock") != 0)
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        if (held)
            return true;
    }
    return false;
}

bool LoginLock::HeldBy(const std::string& companyFolder, const std::string& userName) {
    const std::string path = MKesLib::JoinPath(companyFolder, FileName(userName));
    // O_NONBLOCK: a FIFO put in the lock file's place must not stop us here.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

void LoginLock::Release() {
    // The file stays: removing it would let a newcomer lock a fresh file while
    // an older holder still has the unlinked one.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace Sage
