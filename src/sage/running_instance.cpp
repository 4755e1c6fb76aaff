#include "sage/running_instance.h"

#include "sage/announcement_text.h"
#include "shared/file_handle.h"
#include "shared/files.h"
#include "shared/paths.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace Sage {

using MKesLib::FileHandle;

namespace {

// The folder the user's own runtime folder names, when there is one.
std::string RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime ? std::string(runtime) : std::string();
}

// The predictable name in the shared temporary folder, where another user
// can make it first.
std::string TemporaryFolderPath() {
    std::error_code ec;
    std::string temporary = std::filesystem::temp_directory_path(ec).string();
    if (ec || temporary.empty())
        temporary = "/tmp";
    return MKesLib::JoinPath(temporary, "tallyrow-runtime-" + std::to_string(::geteuid()));
}

// Whether something other than a folder of this user stands under `path`:
// another user's folder (whatever its mode), a link or a file. Such a name
// is not ours to use, and not ours to clear.
bool TakenByAnother(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 &&
           (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid());
}

std::string SlotName(int slot) {
    return slot > 0 ? "running-instance-" + std::to_string(slot) : "running-instance";
}

bool TryLock(int fd, int operation) {
    int result = 0;
    do {
        result = ::flock(fd, operation | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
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

// At most one byte more than an announcement may hold, so a larger one is seen.
std::string ReadBounded(int fd) {
    std::string text;
    char buffer[4096];
    off_t offset = 0;
    while (text.size() <= kMostAnnouncementBytes) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
    return text;
}

bool SameFile(int fd, int folder, const std::string& name) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 &&
           ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// What is wrong with an opened folder for holding announcements: it must be
// ours, and nobody else may write in it (or, in a shared place, even look).
std::string FolderFault(int fd, mode_t forbidden) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::strerror(errno);
    if (!S_ISDIR(info.st_mode))
        return "it is not a folder";
    if (info.st_uid != ::geteuid())
        return "it belongs to another user (" + std::to_string(info.st_uid) + ")";
    if ((info.st_mode & forbidden) != 0)
        return "other users have access to it";
    return {};
}

// Opens `name` in `parent` (or the path itself when parent is AT_FDCWD) as a
// folder, never through a link, making it (mode 0700) first when asked.
FileHandle OpenFolder(int parent, const std::string& name, bool make) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    FileHandle fd(::openat(parent, name.c_str(), flags));
    if (!fd.Valid() && errno == ENOENT && make) {
        if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
            return FileHandle();
        fd.Reset(::openat(parent, name.c_str(), flags));
    }
    return fd;
}

std::string NotSafeText(const std::string& folder, const std::string& fault,
                        const std::string& advice) {
    return "The folder " + folder + " is not safe for announcing the running program: " + fault +
           ". " + advice;
}

constexpr const char* kRuntimeAdvice = "Set XDG_RUNTIME_DIR to a folder of your own (mode 0700)";

// An announcement is ours alone: a plain file of this user that nobody else
// may write. Anything else in its place is not read.
bool OwnAnnouncementFile(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 022) == 0;
}

// The company and user announced under `name`; nothing when no process holds
// it, when it is not this user's own or when it is damaged.
std::optional<RunningInstanceInfo> ReadAnnouncement(int folder, const std::string& name) {
    const FileHandle fd(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid() || !OwnAnnouncementFile(fd.Get()))
        return std::nullopt;
    // Nobody holds it: what it says is left over from a process that ended.
    if (TryLock(fd.Get(), LOCK_SH) || errno != EWOULDBLOCK)
        return std::nullopt;
    return ParseAnnouncementText(ReadBounded(fd.Get()));
}

} // namespace

std::string RunningInstanceFallbackFolderPath() {
    char host[256] = {};
    std::string name = ::gethostname(host, sizeof host - 1) == 0 ? host : "";
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.')
            c = '_';
    // The host in the name: a home folder shared between machines must not
    // show one machine's running program to the other.
    return MKesLib::JoinPath(MKesLib::JoinPath(MKesLib::XdgDataHome(), "tallyrow"),
                             "runtime-" + (name.empty() ? std::string("localhost") : name));
}

std::string RunningInstanceFolderPath() {
    const std::string runtime = RuntimeFolder();
    if (!runtime.empty())
        return MKesLib::JoinPath(runtime, "tallyrow");
    // The predictable name stays ours unless another user (or a link) has
    // it; then the user's own folder in their home serves instead, which
    // nobody else can take.
    std::string temporary = TemporaryFolderPath();
    if (TakenByAnother(temporary))
        return RunningInstanceFallbackFolderPath();
    return temporary;
}

std::string RunningInstancePath(int slot) {
    return MKesLib::JoinPath(RunningInstanceFolderPath(), SlotName(slot));
}

namespace {

// A folder that is merely not there yet: nothing is announced in it, and
// there is nothing wrong to say.
MKesLib::Status Missing(const std::string& folder) {
    return MKesLib::Status::NotFound("The folder " + folder + " does not exist");
}

} // namespace

MKesLib::Result<FileHandle> OpenRunningInstanceFolder(bool make) {
    const std::string runtime = RuntimeFolder();
    if (!runtime.empty()) {
        // The user's own runtime folder must be theirs and closed to others,
        // or what is in it is not theirs to trust.
        if (MKesLib::Status made = make ? MKesLib::EnsureFolder(runtime) : MKesLib::Status();
            !made.Ok())
            return made;
        const FileHandle parent(::open(runtime.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!parent.Valid()) {
            if (errno != ENOENT || make)
                return MKesLib::Status::Unreadable("Cannot use the folder " + runtime + ": " +
                                                   std::strerror(errno));
            return Missing(runtime);
        }
        if (const std::string fault = FolderFault(parent.Get(), 022); !fault.empty())
            return MKesLib::Status::Refused(NotSafeText(runtime, fault, kRuntimeAdvice));
        const std::string folder = MKesLib::JoinPath(runtime, "tallyrow");
        FileHandle fd = OpenFolder(parent.Get(), "tallyrow", make);
        if (!fd.Valid()) {
            if (errno == ELOOP || errno == ENOTDIR)
                return MKesLib::Status::Refused(NotSafeText(
                    folder, errno == ELOOP ? "it is a symbolic link" : "it is not a folder",
                    "Remove it"));
            if (errno != ENOENT || make)
                return MKesLib::Status::Unreadable("Cannot use the folder " + folder + ": " +
                                                   std::strerror(errno));
            return Missing(folder);
        }
        if (const std::string fault = FolderFault(fd.Get(), 022); !fault.empty())
            return MKesLib::Status::Refused(NotSafeText(folder, fault, kRuntimeAdvice));
        return fd;
    }

    const std::string temporary = TemporaryFolderPath();
    FileHandle fd = OpenFolder(AT_FDCWD, temporary, make);
    const int cause = errno;
    if (fd.Valid()) {
        struct stat info {};
        if (::fstat(fd.Get(), &info) == 0 && info.st_uid == ::geteuid()) {
            if ((info.st_mode & 077) != 0)
                return MKesLib::Status::Refused(NotSafeText(
                    temporary, "other users have access to it",
                    "It is yours: give it mode 0700 (chmod 700 " + temporary + "), or remove it"));
            return fd;
        }
    } else if (cause == ENOENT && !make) {
        return Missing(temporary);
    } else if (cause != ELOOP && cause != ENOTDIR && !TakenByAnother(temporary)) {
        // Only a folder of our own that fails to open is an error to show; a
        // folder of another user closed to us (mode 0700) refuses the opening
        // itself, and is passed over like one we could look into.
        return MKesLib::Status::Unreadable("Cannot use the folder " + temporary + ": " +
                                           std::strerror(cause));
    }
    // Another user has the name, or a link or a file stands there: the
    // user's own folder takes over.
    const std::string fallback = RunningInstanceFallbackFolderPath();
    const std::string parent = fallback.substr(0, fallback.rfind('/'));
    if (MKesLib::Status made = make ? MKesLib::EnsureFolder(parent) : MKesLib::Status(); !made.Ok())
        return made;
    fd = OpenFolder(AT_FDCWD, fallback, make);
    if (!fd.Valid()) {
        if (errno != ENOENT || make)
            return MKesLib::Status::Refused(NotSafeText(
                fallback,
                std::string("it cannot be opened as a folder (") + std::strerror(errno) + ")",
                kRuntimeAdvice));
        return Missing(fallback);
    }
    if (const std::string fault = FolderFault(fd.Get(), 077); !fault.empty())
        return MKesLib::Status::Refused(NotSafeText(fallback, fault, kRuntimeAdvice));
    return fd;
}

MKesLib::Status PrepareRunningInstanceFolder() {
    return OpenRunningInstanceFolder(true).GetStatus();
}

RunningInstance::~RunningInstance() {
    Withdraw();
}

MKesLib::Status RunningInstance::Announce(const std::string& dataPath, const std::string& userName,
                                          int slot) {
    Withdraw();
    MKesLib::Result<FileHandle> folder = OpenRunningInstanceFolder(true);
    if (!folder.Ok())
        return folder.GetStatus();
    return AnnounceIn(std::move(folder).Value(), dataPath, userName, slot);
}

MKesLib::Status RunningInstance::AnnounceIn(FileHandle folder, const std::string& dataPath,
                                            const std::string& userName, int slot) {
    const std::string name = SlotName(slot);
    const std::string path = RunningInstancePath(slot);
    RunningInstanceInfo info;
    info.DataPath = dataPath;
    info.UserName = userName;
    info.ProcessId = ::getpid();
    const std::string content = AnnouncementText(info);
    if (content.size() > kMostAnnouncementBytes)
        return MKesLib::Status::Other(
            "Cannot announce the running instance: the data path and user name are "
            "longer than an announcement may be");

    // The file is replaced whole, never rewritten in place, so a reader that
    // finds it locked always finds it complete. Whoever replaces it must hold
    // the lock on the file it replaces, and loops when it was replaced first.
    for (int attempt = 0; attempt < 20; ++attempt) {
        FileHandle existing(
            ::openat(folder.Get(), name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!existing.Valid() && errno != ENOENT)
            return MKesLib::Status::Other("Cannot open " + path + ": " + std::strerror(errno));
        if (existing.Valid()) {
            if (!OwnAnnouncementFile(existing.Get()))
                return MKesLib::Status::Other("Cannot use " + path +
                                              ": it is not an announcement of yours");
            if (!TryLock(existing.Get(), LOCK_EX)) {
                const int cause = errno;
                if (cause != EWOULDBLOCK)
                    return MKesLib::Status::Other("Cannot lock " + path + ": " +
                                                  std::strerror(cause));
                // A shared lock is a reader looking for a moment; try again.
                if (TryLock(existing.Get(), LOCK_SH)) {
                    existing.Reset();
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    continue;
                }
                const auto other = ParseAnnouncementText(ReadBounded(existing.Get()));
                return MKesLib::Status::Busy(
                    other ? "Another running instance is announced already (process " +
                                std::to_string(other->ProcessId) + ", user " + other->UserName +
                                ", " + other->DataPath + ")"
                          : "Another running instance is announced already in " + path);
            }
            if (!SameFile(existing.Get(), folder.Get(), name))
                continue;
        }
        const std::string temporary = "running-instance.new-" + MKesLib::RandomSuffix();
        FileHandle fd(::openat(folder.Get(), temporary.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.Valid())
            return MKesLib::Status::Other("Cannot create a file in " + RunningInstanceFolderPath() +
                                          ": " + std::strerror(errno));
        if (!TryLock(fd.Get(), LOCK_EX) || !WriteAll(fd.Get(), content)) {
            MKesLib::Status failed = MKesLib::Status::WriteFailed(
                "Cannot write the announcement " + path + ": " + std::strerror(errno));
            ::unlinkat(folder.Get(), temporary.c_str(), 0);
            return failed;
        }
        // With no file there, link refuses to clobber one made meanwhile.
        const bool placed =
            existing.Valid()
                ? ::renameat(folder.Get(), temporary.c_str(), folder.Get(), name.c_str()) == 0
                : ::linkat(folder.Get(), temporary.c_str(), folder.Get(), name.c_str(), 0) == 0;
        const int cause = errno;
        if (!existing.Valid() || !placed)
            ::unlinkat(folder.Get(), temporary.c_str(), 0);
        if (!placed) {
            if (cause == EEXIST)
                continue;
            return MKesLib::Status::Other("Cannot write " + path + ": " + std::strerror(cause));
        }
        m_fd = std::move(fd);
        m_folder = std::move(folder);
        m_name = name;
        return {};
    }
    return MKesLib::Status::Other("Cannot announce the running instance: " + path +
                                  " keeps changing");
}

void RunningInstance::Withdraw() {
    if (m_fd.Valid()) {
        if (SameFile(m_fd.Get(), m_folder.Get(), m_name))
            ::unlinkat(m_folder.Get(), m_name.c_str(), 0);
        m_fd.Reset();
    }
    m_folder.Reset();
}

MKesLib::Status RunningInstance::AnnounceInFreeSlot(const std::string& dataPath,
                                                    const std::string& userName) {
    Withdraw();
    MKesLib::Result<FileHandle> opened = OpenRunningInstanceFolder(true);
    if (!opened.Ok())
        return opened.GetStatus();
    const FileHandle& folder = opened.Value();
    // A slot that cannot be used (a folder or a file of someone else in its
    // place, a leftover that cannot be opened) is passed over like a taken one.
    std::string firstFault;
    for (int slot = 0; slot < kRunningInstanceSlots; ++slot) {
        if (ReadAnnouncement(folder.Get(), SlotName(slot)))
            continue;
        FileHandle copy(::fcntl(folder.Get(), F_DUPFD_CLOEXEC, 0));
        std::string slotError;
        if (copy.Valid()) {
            MKesLib::Status announced = AnnounceIn(std::move(copy), dataPath, userName, slot);
            if (announced.Ok())
                return announced;
            slotError = announced.Reason();
        }
        if (!ReadAnnouncement(folder.Get(), SlotName(slot)) && firstFault.empty())
            firstFault = slotError.empty() ? std::strerror(errno) : slotError;
    }
    if (firstFault.empty())
        return MKesLib::Status::Busy(
            "Cannot announce the running instance: " + std::to_string(kRunningInstanceSlots) +
            " copies are announced already");
    return MKesLib::Status::Other("Cannot announce the running instance: no slot is free or "
                                  "usable; the first that could not be used: " +
                                  firstFault);
}

MKesLib::Result<std::vector<RunningInstanceInfo>> FindRunningInstances() {
    std::vector<RunningInstanceInfo> found;
    // An announcement in a folder another user could have made says nothing.
    const MKesLib::Result<FileHandle> folder = OpenRunningInstanceFolder(false);
    if (!folder.Ok()) {
        if (folder.GetStatus().Is(MKesLib::FailureKind::NotFound))
            return found;
        return folder.GetStatus();
    }
    for (int slot = 0; slot < kRunningInstanceSlots; ++slot)
        if (auto info = ReadAnnouncement(folder.Value().Get(), SlotName(slot)))
            found.push_back(std::move(*info));
    return found;
}

MKesLib::Result<std::optional<RunningInstanceInfo>> FindRunningInstance() {
    MKesLib::Result<std::vector<RunningInstanceInfo>> found = FindRunningInstances();
    if (!found.Ok())
        return found.GetStatus();
    if (found.Value().empty())
        return std::optional<RunningInstanceInfo>();
    return std::optional<RunningInstanceInfo>(std::move(found.Value().front()));
}

std::vector<RunningInstanceInfo> ReadRunningInstances() {
    MKesLib::Result<std::vector<RunningInstanceInfo>> found = FindRunningInstances();
    return found.Ok() ? std::move(found).Value() : std::vector<RunningInstanceInfo>();
}

std::optional<RunningInstanceInfo> ReadRunningInstance() {
    MKesLib::Result<std::optional<RunningInstanceInfo>> found = FindRunningInstance();
    return found.Ok() ? std::move(found).Value() : std::nullopt;
}

} // namespace Sage
