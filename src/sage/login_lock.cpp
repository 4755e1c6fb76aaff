#include "sage/login_lock.h"

#include "sage/lock_holders.h"
#include "shared/file_handle.h"
#include "shared/files.h"
#include "shared/hex_digits.h"
#include "shared/paths.h"
#include "shared/text_rules.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sodium.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Sage {

LoginLock::~LoginLock() {
    Release();
}

LoginLock::LoginLock(LoginLock&& other) noexcept
    : m_fd(std::move(other.m_fd)), m_witness(std::move(other.m_witness)) {
    other.m_witness.clear();
}

LoginLock& LoginLock::operator=(LoginLock&& other) noexcept {
    if (this != &other) {
        Release();
        m_fd = std::move(other.m_fd);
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
        const MKesLib::FileHandle fd(
            ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd.Valid())
            continue;
        struct stat info {};
        if (::fstat(fd.Get(), &info) == 0 && S_ISREG(info.st_mode)) {
            // Our own file under a name a holder of it that ended left: the
            // lock on it is ours now.
            if (SameInode(info, locked) || ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0)
                ::unlink(entry.path().c_str());
            else if (errno == EWOULDBLOCK)
                return true;
        }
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
    for (unsigned char byte : hash)
        MKesLib::AppendHex(name, byte, 2);
    return name + kFileSuffix;
}

namespace {

// How a user can get rid of a lock file that is not to be used: removing it
// themselves where the folder lets them, otherwise through whoever may.
std::string RemovalAdvice(const std::string& companyFolder, uid_t fileOwner) {
    struct stat folder {};
    const bool known = ::stat(companyFolder.c_str(), &folder) == 0;
    const uid_t self = ::geteuid();
    const bool mayRemove = known && ::access(companyFolder.c_str(), W_OK | X_OK) == 0 &&
                           ((folder.st_mode & S_ISVTX) == 0 || self == 0 || folder.st_uid == self ||
                            fileOwner == self);
    if (mayRemove)
        return "Remove it, then log in again";
    std::string who = UserNameOf(fileOwner) + " (its owner)";
    if (known && folder.st_uid != fileOwner)
        who += " or " + UserNameOf(folder.st_uid) + " (the owner of the folder)";
    return "Ask " + who + " to remove it, then log in again";
}

// Why an existing lock file could not be opened, and what the user can do.
// Another login holds the lock; its callers say so in their own words.
MKesLib::Status HeldElsewhere(const std::string& path) {
    return MKesLib::Status::Busy("The login lock " + path + " is held by another login");
}

std::string OpenFailureText(const std::string& companyFolder, const std::string& path,
                            const std::string& userName, int cause) {
    if (cause == ELOOP)
        return "The login lock " + path +
               " is a symbolic link; it is not used. Remove it to log in";
    struct stat file {};
    if (cause == EACCES && ::lstat(path.c_str(), &file) == 0) {
        const auto bits = static_cast<unsigned>(file.st_mode & 07777);
        const std::string mode = {
            static_cast<char>('0' + (bits >> 9 & 7U)), static_cast<char>('0' + (bits >> 6 & 7U)),
            static_cast<char>('0' + (bits >> 3 & 7U)), static_cast<char>('0' + (bits & 7U))};
        return "The login lock " + path + " belongs to " + UserNameOf(file.st_uid) +
               " and its mode (" + mode +
               ") lets nobody else open it, so no one else can log in as " + userName + ". " +
               RemovalAdvice(companyFolder, file.st_uid);
    }
    return "Cannot create the login lock " + path + ": " + std::strerror(cause);
}

// Whether the owner of a lock file we did not make could have made it: we,
// the system, the folder's owner, or in a folder that others may write in,
// any of them.
bool ExpectedOwner(const std::string& companyFolder, uid_t owner) {
    if (owner == ::geteuid() || owner == 0)
        return true;
    struct stat folder {};
    if (::stat(companyFolder.c_str(), &folder) != 0)
        return false;
    return folder.st_uid == owner || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

} // namespace

// The names of a lock file besides its own that are its holders' witnesses.
int LoginLock::CountWitnesses(const std::string& companyFolder, const std::string& lockName,
                              const struct stat& file) {
    const std::string prefix = lockName.substr(0, lockName.size() - std::strlen(kFileSuffix)) + "-";
    int count = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(companyFolder, ec)) {
        const std::string name = entry.path().filename().string();
        struct stat named {};
        if (name.rfind(prefix, 0) == 0 && IsLockFileName(name) &&
            ::lstat(entry.path().c_str(), &named) == 0 && SameInode(named, file))
            ++count;
    }
    return count;
}

MKesLib::Status LoginLock::Acquire(const std::string& companyFolder, const std::string& userName) {
    Release();
    const std::string lockName = FileName(userName);
    const std::string path = MKesLib::JoinPath(companyFolder, lockName);
    // Another process may remove or replace the file between our open and
    // our lock; a lock on a file no longer at the name stops nobody, so the
    // lock is taken again on what the name holds now.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // flock needs no write access, so users sharing a company folder can
        // all take the lock on a file that one of them made. Never through a
        // link another user placed, never waiting on a FIFO. Only a file
        // made here and now is ours to open to everyone: whatever is at the
        // name already may be another's file under a second name.
        bool created = true;
        MKesLib::FileHandle fd(::open(
            path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
        if (!fd.Valid() && errno == EEXIST) {
            created = false;
            fd.Reset(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (!fd.Valid() && errno == ENOENT)
                continue; // removed meanwhile
        }
        if (!fd.Valid()) {
            return MKesLib::Status::Refused(OpenFailureText(companyFolder, path, userName, errno));
        }
        struct stat opened {};
        if (::fstat(fd.Get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
            return MKesLib::Status::Refused("The login lock " + path +
                                            " is not a regular file; it is not used. Remove it "
                                            "to log in");
        }
        if (created) {
            // Whatever our umask: the next user of a shared folder must be
            // able to open the file we made.
            if ((opened.st_mode & 0777) != 0666)
                ::fchmod(fd.Get(), 0666);
        } else if (opened.st_nlink > 1 && static_cast<long long>(opened.st_nlink) - 1 >
                                              CountWitnesses(companyFolder, lockName, opened)) {
            return MKesLib::Status::Refused(
                "The login lock " + path +
                " has another name besides its own (a hard link to some other file); it is "
                "not used. " +
                RemovalAdvice(companyFolder, opened.st_uid));
        } else if (!ExpectedOwner(companyFolder, opened.st_uid)) {
            return MKesLib::Status::Refused("The login lock " + path + " belongs to " +
                                            UserNameOf(opened.st_uid) +
                                            ", who may not make files in that folder; it is not "
                                            "used. " +
                                            RemovalAdvice(companyFolder, opened.st_uid));
        }
        MKesLib::Status locked = TakeExclusive(fd.Get(), path, userName, opened);
        if (!locked.Ok())
            return locked;
        struct stat named {};
        if (::lstat(path.c_str(), &named) == 0 && SameInode(named, opened)) {
            m_fd = std::move(fd);
            if (WitnessedElsewhere(companyFolder, lockName, opened)) {
                Release();
                return HeldElsewhere(path);
            }
            MakeWitness(path, opened);
            return {};
        }
    }
    return MKesLib::Status::Other("Cannot lock " + path +
                                  ": the file keeps being removed or replaced");
}

// A login holds its lock file exclusively; a shared lock is someone looking
// (a probe for who is logged in holds one for a moment) or someone in the
// way, and is never taken for a login.
MKesLib::Status LoginLock::TakeExclusive(int fd, const std::string& path,
                                         const std::string& userName, const struct stat& file) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        int result = 0;
        do {
            result = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (result != 0 && errno == EINTR);
        if (result == 0)
            return {};
        if (errno != EWOULDBLOCK)
            return MKesLib::Status::Other("Cannot lock " + path + ": " + std::strerror(errno));
        // A shared lock of our own succeeds only while no exclusive one stands.
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0)
            return HeldElsewhere(path);
        ::flock(fd, LOCK_UN);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<LockHolder> holders = FlockHolders(file);
    std::erase_if(holders, [](const LockHolder& holder) { return holder.Exclusive; });
    // Not Busy: waiting does not help while that process keeps its shared lock.
    return MKesLib::Status::Refused(
        "The login lock " + path + " is held by " + DescribeHolders(holders) +
        " with a shared lock, which no login takes: nobody is logged in as " + userName +
        ", but no one can log in under that name while it is held. End that process, or ask "
        "its user or the machine's administrator to, then log in again");
}

bool LoginLock::AnyHeld(const std::string& companyFolder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(companyFolder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!IsLockFileName(name))
            continue;
        const MKesLib::FileHandle fd(
            ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd.Valid() && ::flock(fd.Get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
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
    const MKesLib::FileHandle fd(
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    return fd.Valid() && ::flock(fd.Get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

void LoginLock::Release() {
    // The file stays: removing it would let a newcomer lock a fresh file while
    // an older holder still has the unlinked one. The witness goes while the
    // lock still stands, so nobody takes it for a stale one that is held.
    if (!m_witness.empty()) {
        ::unlink(m_witness.c_str());
        m_witness.clear();
    }
    m_fd.Reset();
}

} // namespace Sage
