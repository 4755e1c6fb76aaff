/*
 * Reads and writes whole files on POSIX descriptors, refusing anything but regular files on read
 * and replacing files in one step on write. Reading goes through OpenRegularFile, which opens
 * without blocking, checks the kind with fstat and only then clears O_NONBLOCK; ReadTextFile adds
 * a size limit. Writing runs CreateUniqueFile, write, fsync, close, rename and FlushFolder in that
 * order, and a failure before the rename removes the temporary and leaves the target untouched.
 * Failures come back as Status values that tell a missing file from an unreadable or refused one.
 */
#include "shared/files.h"

#include "shared/file_handle.h"
#include "shared/hex_digits.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace MKesLib {
namespace {

// A file or folder that could not be opened: missing, or there and unreadable.
Status OpenFailure(int cause, std::string reason) {
    // Only ENOENT means missing; any other errno, such as EACCES, counts as unreadable.
    return cause == ENOENT ? Status::NotFound(std::move(reason))
                           : Status::Unreadable(std::move(reason));
}

std::string KindOfFile(mode_t mode) {
    if (S_ISFIFO(mode))
        return "a named pipe (FIFO)";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not an ordinary file";
}

// Flushes a folder's entries, so that a rename in it survives a crash. A
// file system that cannot flush folders at all says EINVAL: nothing to do.
} // namespace

Status FlushFolder(const std::string& folder) {
    const FileHandle fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.Valid())
        return Status::WriteFailed("Cannot open folder " + folder + ": " + std::strerror(errno));
    const bool flushed = ::fsync(fd.Get()) == 0 || errno == EINVAL;
    // errno is kept before any string is built, since allocating can change it; it is read only
    // when fsync failed.
    const int cause = errno;
    if (!flushed)
        return Status::WriteFailed("Cannot flush folder " + folder + ": " + std::strerror(cause));
    return {};
}

std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare name such as "data.txt" has an empty parent, which becomes "." so open and rename act
    // in the current folder.
    return folder.empty() ? std::string(".") : folder;
}

std::string RandomSuffix() {
    unsigned char bytes[8] = {};
    std::size_t got = 0;
    // getrandom may fill fewer bytes than asked or be interrupted; the loop carries on from where
    // it stopped. Eight bytes make sixteen hex digits.
    while (got < sizeof bytes) {
        const ssize_t result = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            break;
        got += static_cast<std::size_t>(result);
    }
    std::string text;
    for (unsigned char byte : bytes)
        AppendHex(text, byte, 2);
    return text;
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    // False also for a folder, a missing path or one that cannot be examined; the error code keeps
    // this from throwing.
    return std::filesystem::is_regular_file(path, ec);
}

Result<FileHandle> OpenRegularFile(const std::string& path) {
    // Without O_NONBLOCK, opening a FIFO waits until someone writes to it.
    FileHandle fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid()) {
        const int cause = errno;
        return OpenFailure(cause, "Cannot open " + path + ": " + std::strerror(cause));
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0)
        return Status::Unreadable("Cannot read " + path + ": " + std::strerror(errno));
    // A FIFO, device or folder is refused here, before any read could block or never end.
    if (!S_ISREG(info.st_mode))
        return Status::Refused(path + " is " + KindOfFile(info.st_mode) + ", not a regular file");
    // A regular file never blocks; reads then behave as usual.
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

Result<std::string> ReadTextFile(const std::string& path, std::uintmax_t mostBytes) {
    Result<FileHandle> opened = OpenRegularFile(path);
    if (!opened.Ok())
        return opened.GetStatus();
    const FileHandle fd = std::move(opened).Value();
    const auto tooLarge = [&] {
        return Status::Refused(path + " is larger than " + std::to_string(mostBytes) +
                               " bytes: refused");
    };
    struct stat info {};
    if (::fstat(fd.Get(), &info) == 0 && static_cast<std::uintmax_t>(info.st_size) > mostBytes)
        return tooLarge();
    // Sized up front, so a large file (a product cache of a million lines) is
    // read in one pass rather than copied through a growing buffer; a file
    // that grows meanwhile is read on to its end, within the limit.
    std::string text;
    // The extra byte lets the read at the end return 0 without a resize: a 100-byte file gets 101
    // bytes, the first read fills 100, the next asks for 1 and gets 0. If fstat failed, st_size
    // stays zero and the buffer starts at one byte.
    text.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t done = 0;
    for (;;) {
        if (done == text.size())
            text.resize(text.size() * 2);
        const ssize_t got = ::read(fd.Get(), text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Status::Unreadable("Cannot read " + path + ": " + std::strerror(errno));
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
        // Checked after every read, so a file that grows past the limit after fstat is still
        // refused.
        if (done > mostBytes)
            return tooLarge();
    }
    text.resize(done);
    return text;
}

Result<NewFile> CreateUniqueFile(const std::string& folder, const std::string& prefix,
                                 unsigned mode) {
    // Only a name clash (EEXIST) tries again with fresh random digits; any other error stops at
    // once, and sixteen clashes in a row give up.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string candidate = folder;
        candidate.append(1, '/').append(prefix).append(RandomSuffix());
        const int fd =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   static_cast<mode_t>(mode));
        if (fd >= 0)
            return NewFile{FileHandle(fd), std::move(candidate)};
        if (errno != EEXIST)
            return Status::WriteFailed("Cannot create a file in " + folder + ": " +
                                       std::strerror(errno));
    }
    return Status::WriteFailed("Cannot create a file in " + folder +
                               ": every name tried was taken");
}

Status WriteTextFile(const std::string& path, const std::string& content) {
    const std::string folder = FolderOf(path);
    Result<NewFile> created = CreateUniqueFile(
        folder, "." + std::filesystem::path(path).filename().string() + ".tmp-", 0644);
    if (!created.Ok())
        return Status::WriteFailed("Cannot write " + path + ": " + created.Reason());
    const std::string temporary = created.Value().Path;
    FileHandle fd = std::move(created.Value().Handle);
    const char* data = content.data();
    std::size_t left = content.size();
    int cause = 0;
    while (left > 0 && cause == 0) {
        const ssize_t written = ::write(fd.Get(), data, left);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes would loop for ever, so it is taken as EIO.
        if (written <= 0) {
            cause = written < 0 ? errno : EIO;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // The data reaches the disk before the rename makes the name point to it.
    if (cause == 0 && ::fsync(fd.Get()) != 0)
        cause = errno;
    // Closed here rather than by the handle: a failing close is a failed
    // write too (NFS reports a full disk only here).
    if (::close(fd.Release()) != 0 && cause == 0)
        cause = errno;
    if (cause != 0) {
        ::unlink(temporary.c_str());
        return Status::WriteFailed("Cannot write " + path + ": " + std::strerror(cause));
    }
    // On failure the old file stays as it was and the temporary is removed.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameCause = errno;
        ::unlink(temporary.c_str());
        return Status::WriteFailed("Cannot replace " + path + ": " + std::strerror(renameCause));
    }
    if (const Status flushed = FlushFolder(folder); !flushed.Ok())
        return Status::WriteFailed("Cannot write " + path + ": " + flushed.Reason());
    return {};
}

bool DeleteFile(const std::string& path) {
    std::error_code ec;
    // False for a path that did not exist as well as for an error.
    return std::filesystem::remove(path, ec) && !ec;
}

Status EnsureFolder(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // A folder that already exists passes; the second check makes sure the path is a folder
    // afterwards.
    if (ec || !std::filesystem::is_directory(path, ec))
        return Status::WriteFailed("Cannot create folder " + path + ": " + ec.message());
    return {};
}

} // namespace MKesLib
