#include "sage/running_instance.h"

#include "shared/files.h"
#include "shared/paths.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Sage {
namespace {

bool SameFile(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
}

// Only the lines written by Announce; values are kept exactly, spaces and all.
RunningInstanceInfo ParseAnnouncement(std::string_view text) {
    RunningInstanceInfo info;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, equals);
        const std::string value(line.substr(equals + 1));
        if (key == "DataPath")
            info.DataPath = value;
        else if (key == "UserName")
            info.UserName = value;
        else if (key == "Pid")
            info.ProcessId = std::atoll(value.c_str());
    }
    return info;
}

bool TryLock(int fd, int operation) {
    int result = 0;
    do {
        result = ::flock(fd, operation | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

void SetError(std::string* error, const std::string& text) {
    if (error)
        *error = text;
}

} // namespace

// The company and user announced at path; nothing when no process holds it.
static std::optional<RunningInstanceInfo> ReadAnnouncement(const std::string& path);

std::string RunningInstancePath(int slot) {
    return MKesLib::JoinPath(RunningInstanceFolderPath(),
                             slot > 0 ? "running-instance-" + std::to_string(slot)
                                      : "running-instance");
}
std::string RunningInstanceFolderPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return MKesLib::JoinPath(runtime, "tallyrow");
    // Without a runtime folder of its own the user gets one in the shared
    // temporary folder, where another user can make the name first: it is
    // checked before every use.
    std::error_code ec;
    std::string temporary = std::filesystem::temp_directory_path(ec).string();
    if (ec || temporary.empty())
        temporary = "/tmp";
    return MKesLib::JoinPath(temporary, "tallyrow-runtime-" + std::to_string(::geteuid()));
}

bool PrepareRunningInstanceFolder(std::string* error) {
    const std::string folder = RunningInstanceFolderPath();
    // The user's own runtime folder is closed to others already (and may
    // hold our folder from before with a looser mode); only the shared
    // temporary folder needs the checks on who made ours.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const bool shared = !(runtime && *runtime);
    if (!shared && !MKesLib::EnsureFolder(runtime, error))
        return false;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        SetError(error, "Cannot create the folder " + folder + ": " + std::strerror(errno));
        return false;
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        SetError(error, "Cannot use the folder " + folder + ": " + std::strerror(errno));
        return false;
    }
    std::string fault;
    if (S_ISLNK(info.st_mode))
        fault = "it is a symbolic link";
    else if (!S_ISDIR(info.st_mode))
        fault = "it is not a folder";
    else if (shared && info.st_uid != ::geteuid())
        fault = "it belongs to another user (" + std::to_string(info.st_uid) + ")";
    else if (shared && (info.st_mode & 077) != 0)
        fault = "other users have access to it";
    if (!fault.empty()) {
        SetError(error, "The folder " + folder +
                            " is not safe for announcing the running program: " + fault +
                            ". Remove it, or set XDG_RUNTIME_DIR to a folder of your own");
        return false;
    }
    return true;
}

RunningInstance::~RunningInstance() {
    Withdraw();
}

bool RunningInstance::Announce(const std::string& dataPath, const std::string& userName,
                               std::string* error, int slot) {
    Withdraw();
    if (!PrepareRunningInstanceFolder(error))
        return false;
    const std::string folder = RunningInstanceFolderPath();
    const std::string path = RunningInstancePath(slot);
    const std::string content = "DataPath=" + dataPath + "\nUserName=" + userName +
                                "\nPid=" + std::to_string(::getpid()) + "\n";

    // The file is replaced whole, never rewritten in place, so a reader that
    // finds it locked always finds it complete. Whoever replaces it must hold
    // the lock on the file it replaces, and loops when it was replaced first.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int existing = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (existing < 0 && errno != ENOENT) {
            SetError(error, "Cannot open " + path + ": " + std::strerror(errno));
            return false;
        }
        if (existing >= 0) {
            if (!TryLock(existing, LOCK_EX)) {
                const int cause = errno;
                if (cause != EWOULDBLOCK) {
                    ::close(existing);
                    SetError(error, "Cannot lock " + path + ": " + std::strerror(cause));
                    return false;
                }
                // A shared lock is a reader looking for a moment; try again.
                if (TryLock(existing, LOCK_SH)) {
                    ::close(existing);
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    continue;
                }
                const RunningInstanceInfo other = ParseAnnouncement(ReadAll(existing));
                ::close(existing);
                SetError(error, "Another running instance is announced already (process " +
                                    std::to_string(other.ProcessId) + ", user " + other.UserName +
                                    ", " + other.DataPath + ")");
                return false;
            }
            if (!SameFile(existing, path)) {
                ::close(existing);
                continue;
            }
        }
        std::string temporary;
        std::string createError;
        const int fd = MKesLib::CreateUniqueFile(folder, "running-instance.new-", 0600, temporary,
                                                 &createError);
        if (fd < 0) {
            SetError(error, createError);
            if (existing >= 0)
                ::close(existing);
            return false;
        }
        if (!TryLock(fd, LOCK_EX) || !WriteAll(fd, content)) {
            SetError(error, "Cannot write " + temporary + ": " + std::strerror(errno));
            ::close(fd);
            if (existing >= 0)
                ::close(existing);
            ::unlink(temporary.c_str());
            return false;
        }
        // With no file there, link refuses to clobber one made meanwhile.
        const bool placed = existing >= 0 ? ::rename(temporary.c_str(), path.c_str()) == 0
                                          : ::link(temporary.c_str(), path.c_str()) == 0;
        const int cause = errno;
        if (existing >= 0)
            ::close(existing);
        else
            ::unlink(temporary.c_str());
        if (!placed) {
            ::close(fd);
            ::unlink(temporary.c_str());
            if (cause == EEXIST)
                continue;
            SetError(error, "Cannot write " + path + ": " + std::strerror(cause));
            return false;
        }
        m_fd = fd;
        m_path = path;
        return true;
    }
    SetError(error, "Cannot announce the running instance: " + path + " keeps changing");
    return false;
}

void RunningInstance::Withdraw() {
    if (m_fd < 0)
        return;
    if (SameFile(m_fd, m_path))
        ::unlink(m_path.c_str());
    ::close(m_fd);
    m_fd = -1;
}

bool RunningInstance::AnnounceInFreeSlot(const std::string& dataPath, const std::string& userName,
                                         std::string* error) {
    for (int slot = 0; slot < kRunningInstanceSlots; ++slot) {
        if (ReadAnnouncement(RunningInstancePath(slot)))
            continue;
        if (Announce(dataPath, userName, error, slot))
            return true;
        // Taken meanwhile by another copy: the next slot. Any other failure
        // is the answer.
        if (!ReadAnnouncement(RunningInstancePath(slot)))
            return false;
    }
    SetError(error, "Cannot announce the running instance: " +
                        std::to_string(kRunningInstanceSlots) + " copies are announced already");
    return false;
}

std::optional<RunningInstanceInfo> ReadRunningInstance() {
    // An announcement in a folder another user could have made says nothing.
    if (!PrepareRunningInstanceFolder(nullptr))
        return std::nullopt;
    for (int slot = 0; slot < kRunningInstanceSlots; ++slot)
        if (auto info = ReadAnnouncement(RunningInstancePath(slot)))
            return info;
    return std::nullopt;
}

std::vector<RunningInstanceInfo> ReadRunningInstances() {
    std::vector<RunningInstanceInfo> found;
    if (!PrepareRunningInstanceFolder(nullptr))
        return found;
    for (int slot = 0; slot < kRunningInstanceSlots; ++slot)
        if (auto info = ReadAnnouncement(RunningInstancePath(slot)))
            found.push_back(std::move(*info));
    return found;
}

static std::optional<RunningInstanceInfo> ReadAnnouncement(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    if (TryLock(fd, LOCK_SH) || errno != EWOULDBLOCK) {
        // Nobody holds it: what it says is left over from a process that ended.
        ::close(fd);
        return std::nullopt;
    }
    RunningInstanceInfo info = ParseAnnouncement(ReadAll(fd));
    ::close(fd);
    if (info.DataPath.empty())
        return std::nullopt;
    return info;
}

} // namespace Sage
