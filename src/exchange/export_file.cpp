#include "exchange/export_file.h"

#include "shared/files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace Exchange {
namespace {

std::string Reason(int error) {
    return std::strerror(error);
}

// The file a path stands for: the path itself, or where its links lead.
bool ResolveTarget(const std::string& path, std::string& target, std::string& error) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
        target = path;
        return true;
    }
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        error = "Cannot write " + path + ": it is a symbolic link to " +
                (errno == ENOENT ? std::string("a file that does not exist")
                                 : "a file that cannot be reached (" + Reason(errno) + ")");
        return false;
    }
    target = resolved;
    return true;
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

bool WriteExportFile(const std::string& path, std::string_view content, std::string& error) {
    std::string target;
    if (!ResolveTarget(path, target, error))
        return false;
    struct stat existing {};
    const bool replacing = ::stat(target.c_str(), &existing) == 0;
    if (replacing && !S_ISREG(existing.st_mode)) {
        error = "Cannot write " + path + ": it is not a regular file";
        return false;
    }
    const std::string folder = std::filesystem::path(target).parent_path().string();
    std::string temporary;
    std::string createError;
    // A new file takes the user's usual mode (0666 less the umask).
    const int fd =
        MKesLib::CreateUniqueFile(folder.empty() ? "." : folder,
                                  "." + std::filesystem::path(target).filename().string() + ".tmp-",
                                  0666, temporary, &createError);
    if (fd < 0) {
        error = "Cannot write " + path + ": " + createError;
        return false;
    }
    int cause = 0;
    // The replaced file's mode is given to the new one before it has any
    // content, so a private file is never readable by others, not even
    // for a moment.
    if (replacing && ::fchmod(fd, existing.st_mode & 07777) != 0)
        cause = errno;
    if (cause == 0)
        WriteAll(fd, content, cause);
    if (cause == 0 && ::fsync(fd) != 0)
        cause = errno;
    // A failing close is a failed write too (NFS reports a full disk only here).
    if (::close(fd) != 0 && cause == 0)
        cause = errno;
    if (cause == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        cause = errno;
    if (cause != 0) {
        error = "Cannot write " + path + ": " + Reason(cause);
        ::unlink(temporary.c_str());
        return false;
    }
    // The new name lasts only once the folder is on the disk.
    const int folderFd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        const bool synced = ::fsync(folderFd) == 0;
        const int syncError = errno;
        ::close(folderFd);
        if (!synced) {
            error = "Cannot write " + path + ": " + Reason(syncError);
            return false;
        }
    }
    return true;
}

} // namespace Exchange
