#include "transactions/printed_file.h"

#include "shared/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace Transactions {
namespace {

using MKesLib::FolderOf;

constexpr const char* kPdfStart = "%PDF-";
constexpr const char* kPdfEnd = "%%EOF";
// A PDF's last line is its end mark; a little room for what writers add after.
constexpr std::size_t kTailBytes = 1024;
// So little room left that the printer's last write cannot have found any.
constexpr unsigned long long kFullDiskBytes = 64ULL * 1024;

// Bytes of the file from `offset`, at most `count`.
std::string ReadAt(int fd, off_t offset, std::size_t count) {
    std::string text(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(fd, text.data() + done, count - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    text.resize(done);
    return text;
}

// Why the disk of `folder` could have cut the file short, when it is full.
std::string FullDiskText(const std::string& folder) {
    struct statvfs disk {};
    if (::statvfs(folder.c_str(), &disk) == 0 &&
        static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < kFullDiskBytes)
        return " The disk holding " + folder + " is full.";
    return {};
}

} // namespace

PrintedFile::PrintedFile(std::string chosen) : m_chosen(std::move(chosen)) {
    // A link the user chose stays a link: the file it leads to is replaced.
    struct stat info {};
    std::error_code ec;
    if (::lstat(m_chosen.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        if (const auto target = std::filesystem::canonical(m_chosen, ec); !ec)
            m_chosen = target.string();
    m_hadOne = ::lstat(m_chosen.c_str(), &info) == 0;
}

std::string PrintedFile::LeftAsItWas() const {
    return m_hadOne ? "The file " + m_chosen + " is as it was before the print."
                    : "No file " + m_chosen + " was made.";
}

PrintedFile::~PrintedFile() {
    Discard();
}

std::string PrintedFile::Create() {
    Discard();
    const std::string name = std::filesystem::path(m_chosen).filename().string();
    // Mode 0666 as any new file: the umask decides, as for a file the
    // printer would have made itself.
    MKesLib::Result<MKesLib::NewFile> created =
        MKesLib::CreateUniqueFile(FolderOf(m_chosen), "." + name + ".tmp-", 0666);
    if (!created.Ok())
        return "The file " + m_chosen + " could not be written: " + created.Reason() + ".";
    m_temporary = created.Value().Path;
    m_fd = std::move(created.Value().Handle);
    struct stat info {};
    if (::fstat(m_fd.Get(), &info) != 0) {
        const std::string cause = std::strerror(errno);
        Discard();
        return "The file " + m_chosen + " could not be written: " + cause + ".";
    }
    m_device = info.st_dev;
    m_inode = info.st_ino;
    return {};
}

std::string PrintedFile::Whole(bool pdf) const {
    const std::string notWhole = "The file " + m_chosen + " was not written whole";
    // Read through the name, as the printer wrote it, but only when the name
    // still holds the file this object made.
    MKesLib::FileHandle fd(::open(m_temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid())
        return notWhole + ": " + std::strerror(errno) + ".";
    struct stat info {};
    const bool same = ::fstat(fd.Get(), &info) == 0 && S_ISREG(info.st_mode) &&
                      info.st_dev == m_device && info.st_ino == m_inode;
    const off_t size = same ? info.st_size : 0;
    const std::string start = same ? ReadAt(fd.Get(), 0, std::strlen(kPdfStart)) : std::string();
    const std::size_t tailBytes = std::min<std::size_t>(kTailBytes, static_cast<std::size_t>(size));
    std::string tail =
        same ? ReadAt(fd.Get(), size - static_cast<off_t>(tailBytes), tailBytes) : std::string();
    fd.Reset();
    if (!same)
        return notWhole + ": another file took the place of the one being printed.";
    if (size == 0)
        return notWhole + ": nothing was written." + FullDiskText(FolderOf(m_chosen));
    if (pdf || start == kPdfStart) {
        while (!tail.empty() && std::isspace(static_cast<unsigned char>(tail.back())))
            tail.pop_back();
        if (tail.size() < std::strlen(kPdfEnd) ||
            tail.compare(tail.size() - std::strlen(kPdfEnd), std::string::npos, kPdfEnd) != 0)
            return notWhole + ": it stops after " + std::to_string(size) +
                   " bytes, before the end of the document." + FullDiskText(FolderOf(m_chosen));
    }
    return {};
}

std::string PrintedFile::Place(bool pdf) {
    if (!m_fd.Valid())
        return "The file " + m_chosen + " was not made.";
    if (std::string fault = Whole(pdf); !fault.empty())
        return fault;
    // What the printer wrote must be on the disk before the name points at it.
    if (::fsync(m_fd.Get()) != 0)
        return "The file " + m_chosen +
               " could not be flushed to the disk: " + std::strerror(errno) + "." +
               FullDiskText(FolderOf(m_chosen));
    // Closed here rather than by the handle: a failing close is a failed
    // write too.
    if (::close(m_fd.Release()) != 0)
        return "The file " + m_chosen + " could not be closed: " + std::strerror(errno) + ".";
    if (::rename(m_temporary.c_str(), m_chosen.c_str()) != 0)
        return "The file " + m_chosen + " could not be replaced: " + std::strerror(errno) + ".";
    m_temporary.clear();
    m_placed = true;
    if (const MKesLib::Status flushed = MKesLib::FlushFolder(FolderOf(m_chosen)); !flushed.Ok())
        return "The file " + m_chosen +
               " was written, but the folder could not be flushed to "
               "the disk, so a crash could lose it: " +
               flushed.Reason() + ".";
    return {};
}

void PrintedFile::Discard() {
    m_fd.Reset();
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

} // namespace Transactions
