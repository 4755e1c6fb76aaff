#include "exchange/export_file.h"

#include "shared/file_handle.h"
#include "shared/files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Exchange {
namespace {

std::string Reason(int error) {
    return std::strerror(error);
}

// The file a path stands for: the path itself, or where its links lead.
MKesLib::Result<std::string> ResolveTarget(const std::string& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return MKesLib::Status::Refused(
            "Cannot write " + path + ": it is a symbolic link to " +
            (errno == ENOENT ? std::string("a file that does not exist")
                             : "a file that cannot be reached (" + Reason(errno) + ")"));
    return std::string(resolved);
}

bool WriteAll(int fd, std::string_view content, int& cause) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            cause = written < 0 ? errno : EIO;
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

std::string SpreadsheetText(std::string_view text) {
    if (!text.empty() && std::strchr("=+-@\t\r", text.front()) != nullptr)
        return "'" + std::string(text);
    return std::string(text);
}

MKesLib::Status WriteExportFile(const std::string& path, std::string_view content) {
    const MKesLib::Result<std::string> resolved = ResolveTarget(path);
    if (!resolved.Ok())
        return resolved.GetStatus();
    const std::string& target = resolved.Value();
    struct stat existing {};
    const bool replacing = ::stat(target.c_str(), &existing) == 0;
    if (replacing && !S_ISREG(existing.st_mode))
        return MKesLib::Status::Refused("Cannot write " + path + ": it is not a regular file");
    const std::string folder = std::filesystem::path(target).parent_path().string();
    // A new file takes the user's usual mode (0666 less the umask).
    MKesLib::Result<MKesLib::NewFile> created = MKesLib::CreateUniqueFile(
        folder.empty() ? "." : folder,
        "." + std::filesystem::path(target).filename().string() + ".tmp-", 0666);
    if (!created.Ok())
        return MKesLib::Status::WriteFailed("Cannot write " + path + ": " + created.Reason());
    const std::string temporary = created.Value().Path;
    MKesLib::FileHandle fd = std::move(created.Value().Handle);
    int cause = 0;
    // The replaced file's mode is given to the new one before it has any
    // content, so a private file is never readable by others, not even
    // for a moment.
    if (replacing && ::fchmod(fd.Get(), existing.st_mode & 07777) != 0)
        cause = errno;
    if (cause == 0)
        WriteAll(fd.Get(), content, cause);
    if (cause == 0 && ::fsync(fd.Get()) != 0)
        cause = errno;
    // Closed here rather than by the handle: a failing close is a failed
    // write too (NFS reports a full disk only here).
    if (::close(fd.Release()) != 0 && cause == 0)
        cause = errno;
    if (cause == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        cause = errno;
    if (cause != 0) {
        ::unlink(temporary.c_str());
        return MKesLib::Status::WriteFailed("Cannot write " + path + ": " + Reason(cause));
    }
    // The new name lasts only once the folder is on the disk.
    const MKesLib::FileHandle folderFd(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.Valid()) {
        const bool synced = ::fsync(folderFd.Get()) == 0;
        const int syncError = errno;
        if (!synced)
            return MKesLib::Status::WriteFailed("Cannot write " + path + ": " + Reason(syncError));
    }
    return {};
}

} // namespace Exchange
