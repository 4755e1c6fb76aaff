#include "sage/login_lock.h"

#include "shared/files.h"
#include "shared/paths.h"
#include "shared/text_rules.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sodium.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Sage {

LoginLock::~LoginLock() {
    Release();
}

LoginLock::LoginLock(LoginLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_witness(std::move(other.m_witness)) {
    other.m_witness.clear();
}

LoginLock& LoginLock::operator=(LoginLock&& other) noexcept {
    if (this != &other) {
        Release();
        m_fd = std::exchange(other.m_fd, -1);
        m_witness = std::move(other.m_witness);
        other.m_witness.clear();
    }
    return *this;
}

namespace {

bool SameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

// A holder's lock file removed from the folder leaves the holder's lock on a
// file nobody can reach; a newcomer would make a fresh file and lock it. So
// each holder also gives its locked file a second name of its own (a
// witness, the lock file's name with "-" and a random part), and a newcomer
// that finds another user's witness still locked is refused. Witnesses left
// by holders that ended are not locked, and go.
bool LoginLock::WitnessedElsewhere(const std::string& companyFolder, const std::string& lockName,
                                   const struct stat& locked) {
    const std::string prefix = lockName.substr(0, lockName.size() - std::strlen(kFileSuffix)) + "-";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(companyFolder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0 || !IsLockFileName(name))
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        bool held = false;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            // Our own file under a name a holder of it that ended left: the
            // lock on it is ours now.
            if (SameInode(info, locked) || ::flock(fd, LOCK_EX | LOCK_NB) == 0)
                ::unlink(entry.path().c_str());
            else
                held = errno == EWOULDBLOCK;
        }
        ::close(fd);
        if (held)
            return true;
    }
    return false;
}

void LoginLock::MakeWitness(const std::string& path, const struct stat& locked) {
    // Best effort: a file system without hard links (some network shares)
    // keeps the plain lock only.
    const std::string witness = path.substr(0, path.size() - std::strlen(kFileSuffix)) + "-" +
                                MKesLib::RandomSuffix() + kFileSuffix;
    if (::link(path.c_str(), witness.c_str()) != 0)
        return;
    struct stat named {};
    if (::lstat(witness.c_str(), &named) == 0 && SameInode(named, locked))
        m_witness = witness;
    else
        ::unlink(witness.c_str());
}

std::string LoginLock::FileName(const std::string& userName) {
    // A hash, so that a name of any length or with any character still makes
    // a short, plain file name; user names compare without regard to case.
    static const bool sodiumReady = sodium_init() >= 0; // chooses the fastest code; idempotent
    (void)sodiumReady;
    const std::string normal = MKesLib::UpperAscii(userName);
    unsigned char hash[16];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(normal.data()),
                       normal.size(), nullptr, 0);
    std::string name = kFilePrefix;
    for (unsigned char byte : hash) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        name += hex;
    }
    return name + kFileSuffix;
}

LoginLock::Result LoginLock::Acquire(const std::string& companyFolder, const std::string& userName,
                                     std::string& error) {
    Release();
    const std::string path = MKesLib::JoinPath(companyFolder, FileName(userName));
    // Another process may remove or replace the file between our open and
    // our lock; a lock on a file no longer at the name stops nobody, so the
    // lock is taken again on what the name holds now.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // flock needs no write access, so users sharing a company folder can
        // all take the lock on a file that one of them made. Never through a
        // link another user placed, never waiting on a FIFO.
        const int fd =
            ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) {
            error = errno == ELOOP
                        ? "The login lock " + path +
                              " is a symbolic link; it is not used. Remove it to log in"
                        : "Cannot create the login lock " + path + ": " + std::strerror(errno);
            return Result::Failed;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            error = "The login lock " + path +
                    " is not a regular file; it is not used. Remove it "
                    "to log in";
            return Result::Failed;
        }
        // Whatever our umask: the next user of a shared folder must be able
        // to open the file we made.
        if (opened.st_uid == ::geteuid() && (opened.st_mode & 0777) != 0666)
            ::fchmod(fd, 0666);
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
        struct stat named {};
        if (::lstat(path.c_str(), &named) == 0 && SameInode(named, opened)) {
            m_fd = fd;
            if (WitnessedElsewhere(companyFolder, FileName(userName), opened)) {
                Release();
                return Result::HeldElsewhere;
            }
            MakeWitness(path, opened);
            return Result::Acquired;
        }
        ::close(fd);
    }
    error = "Cannot lock " + path + ": the file keeps being removed or replaced";
    return Result::Failed;
}

bool LoginLock::AnyHeld(const std::string& companyFolder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(companyFolder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!IsLockFileName(name))
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        if (held)
            return true;
    }
    return false;
}

bool LoginLock::IsLockFileName(const std::string& name) {
    const std::string_view prefix = kFilePrefix;
    const std::string_view suffix = kFileSuffix;
    return name.size() > prefix.size() + suffix.size() && name.rfind(prefix, 0) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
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
    // an older holder still has the unlinked one. The witness goes while the
    // lock still stands, so nobody takes it for a stale one that is held.
    if (!m_witness.empty()) {
        ::unlink(m_witness.c_str());
        m_witness.clear();
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace Sage
