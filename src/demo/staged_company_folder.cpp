#include "demo/staged_company_folder.h"

#include "sage/company_opening.h"

#include "sage/store_fields.h"
#include "shared/file_handle.h"
#include "shared/files.h"
#include "shared/hex_digits.h"
#include "shared/paths.h"
#include "shared/setup_file.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Sage {
namespace {

namespace fs = std::filesystem;

std::string SystemReason() {
    return std::strerror(errno);
}

// A rename is durable only once the folder that holds the name is synced.
void SyncFolder(const std::string& folder) {
    const MKesLib::FileHandle fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Valid())
        ::fsync(fd.Get());
}

std::string StorePath(const std::string& folder) {
    return MKesLib::JoinPath(folder, kStoreFileName);
}

std::string SetupPath(const std::string& folder) {
    return MKesLib::JoinPath(folder, MKesLib::kSetupFileName);
}

MKesLib::Status RenameFile(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) == 0)
        return {};
    return MKesLib::Status::WriteFailed("Cannot move " + from + " to " + to + ": " +
                                        SystemReason());
}

constexpr const char* kStagingMark = ".tallyrow-new-";
constexpr std::size_t kSuffixDigits = 12;

// ".NAME.tallyrow-new-" and twelve hex digits: only this program's own.
bool StagingName(const std::string& name) {
    const std::size_t mark = name.rfind(kStagingMark);
    if (name.empty() || name[0] != '.' || mark == std::string::npos || mark < 1 ||
        name.size() != mark + std::strlen(kStagingMark) + kSuffixDigits)
        return false;
    for (std::size_t i = mark + std::strlen(kStagingMark); i < name.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// A folder's entries, read through a descriptor of its own so that `folder`
// stays open for the calls made on its entries.
class FolderEntries {
public:
    explicit FolderEntries(int folder) {
        MKesLib::FileHandle fd(::dup(folder));
        // The stream closes the descriptor it was opened on.
        if (fd.Valid() && (m_dir = ::fdopendir(fd.Get())) != nullptr)
            fd.Release();
    }
    ~FolderEntries() {
        if (m_dir)
            ::closedir(m_dir);
    }
    FolderEntries(const FolderEntries&) = delete;
    FolderEntries& operator=(const FolderEntries&) = delete;
    bool Opened() const { return m_dir != nullptr; }
    // The next name other than "." and ".."; false at the end.
    bool Next(std::string& name) {
        while (const dirent* entry = ::readdir(m_dir)) {
            name = entry->d_name;
            if (name != "." && name != "..")
                return true;
        }
        return false;
    }

private:
    DIR* m_dir = nullptr;
};

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `name` in `parent` is, without following a link, the folder open
// as `folder`: a name another user swapped meanwhile is not.
bool StillNamed(int parent, const std::string& name, int folder) {
    struct stat named {};
    struct stat open {};
    return ::fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(folder, &open) == 0 && S_ISDIR(named.st_mode) && SameFile(named, open);
}

// Empties and removes one leftover, reached only through descriptors so that
// no link is followed. A build makes files alone in its staging folder: a
// folder inside means the folder is not what it seems, and it stays.
void RemoveLeftover(int parent, const std::string& name, int folder) {
    std::vector<std::string> files;
    {
        FolderEntries entries(folder);
        if (!entries.Opened())
            return;
        for (std::string entry; entries.Next(entry);) {
            struct stat status {};
            if (::fstatat(folder, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
                S_ISDIR(status.st_mode))
                return;
            files.push_back(entry);
        }
    }
    for (const std::string& file : files)
        if (::unlinkat(folder, file.c_str(), 0) != 0 && errno != ENOENT)
            return;
    if (StillNamed(parent, name, folder))
        ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// Staging folders that a killed create, import or copy left in `parent`:
// this program's own by their name, this user's, and locked by no one (a
// build holds its folder's lock until it ends, and the lock dies with the
// process). Whatever cannot be removed stays.
void RemoveLeftovers(const std::string& parent) {
    const MKesLib::FileHandle folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0)
        return;
    std::vector<std::string> names;
    {
        FolderEntries entries(folder.Get());
        if (!entries.Opened())
            return;
        for (std::string name; entries.Next(name);)
            if (StagingName(name))
                names.push_back(name);
    }
    for (const std::string& name : names) {
        // O_NOFOLLOW: a link by that name is never a leftover of ours.
        const MKesLib::FileHandle leftover(
            ::openat(folder.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (leftover.Get() < 0 || ::flock(leftover.Get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        struct stat status {};
        if (::fstat(leftover.Get(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            status.st_uid != ::geteuid())
            continue;
        RemoveLeftover(folder.Get(), name, leftover.Get());
    }
}

// Makes and locks a new staging folder. A folder that another run took for
// a leftover in the moment between its making and its locking is gone (or
// going) by the time the lock is held: no descriptor, errno EAGAIN, and the
// caller tries another name.
MKesLib::FileHandle MakeLockedFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0777) != 0)
        return {};
    const auto fail = [&folder] {
        const int reason = errno;
        ::rmdir(folder.c_str());
        errno = reason;
        return MKesLib::FileHandle();
    };
    MKesLib::FileHandle lock(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (lock.Get() < 0 && errno == ENOENT) {
        errno = EAGAIN;
        return {};
    }
    struct stat status {};
    if (lock.Get() < 0 || ::flock(lock.Get(), LOCK_EX) != 0 || ::fstat(lock.Get(), &status) != 0)
        return fail();
    struct stat named {};
    if (status.st_nlink == 0 || ::lstat(folder.c_str(), &named) != 0 || !SameFile(status, named)) {
        errno = EAGAIN;
        return {};
    }
    return lock;
}

} // namespace

bool HoldsCompany(const std::string& folder) {
    return MKesLib::FileExists(SetupPath(folder)) || MKesLib::FileExists(StorePath(folder));
}

StagedCompanyFolder::StagedCompanyFolder(std::string target, std::string folder, bool replace,
                                         MKesLib::FileHandle lock)
    : m_target(std::move(target)), m_folder(std::move(folder)), m_replace(replace),
      m_lock(std::move(lock)) {}

MKesLib::Result<std::unique_ptr<StagedCompanyFolder>>
StagedCompanyFolder::Begin(const std::string& target, bool replace) {
    if (!replace && HoldsCompany(target)) {
        return MKesLib::Status::Refused(target + " already holds a company");
    }
    std::error_code ec;
    if (fs::exists(target, ec) && !fs::is_directory(target, ec)) {
        return MKesLib::Status::Refused(target + " is not a folder");
    }
    fs::path absolute = fs::absolute(fs::path(target), ec).lexically_normal();
    if (absolute.has_filename() == false)
        absolute = absolute.parent_path();
    // A target reached through a symbolic link is the folder it leads to:
    // the company is built beside that folder and moved into it.
    if (fs::is_symlink(absolute, ec)) {
        const fs::path resolved = fs::canonical(absolute, ec);
        if (ec) {
            return MKesLib::Status::NotFound(target +
                                             " is a symbolic link that leads to no folder");
        }
        absolute = resolved;
    }
    const std::string name = absolute.filename().string();
    const std::string parent = absolute.parent_path().string();
    if (name.empty() || name == "." || name == "..") {
        return MKesLib::Status::Refused("Cannot make a company in " + target);
    }
    if (MKesLib::Status made = MKesLib::EnsureFolder(parent); !made.Ok())
        return made;
    // mkdir rather than mkdtemp: the folder is the company folder once
    // renamed, so it takes the user's usual permissions, not 0700.
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string hidden = "." + name + ".tallyrow-new-";
        MKesLib::AppendHex(hidden, random(), 12);
        const std::string folder = MKesLib::JoinPath(parent, hidden);
        MKesLib::FileHandle lock = MakeLockedFolder(folder);
        if (lock.Valid()) {
            // Locked first, so that this run never takes its own folder for a leftover.
            RemoveLeftovers(parent);
            return std::unique_ptr<StagedCompanyFolder>(
                new StagedCompanyFolder(absolute.string(), folder, replace, std::move(lock)));
        }
        if (errno == EAGAIN)
            continue;
        if (errno != EEXIST) {
            return MKesLib::Status::WriteFailed("Cannot make a folder beside " + target +
                                                " to build the company in: " + SystemReason());
        }
    }
    return MKesLib::Status::WriteFailed("Cannot make a folder beside " + target +
                                        " to build the company in");
}

// The lock goes with the members, after the folder is removed.
StagedCompanyFolder::~StagedCompanyFolder() {
    if (!m_placed) {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
}

MKesLib::Status StagedCompanyFolder::Place() {
    if (m_placed)
        return MKesLib::Status::Other("The company is in place already");
    const std::string parent = fs::path(m_target).parent_path().string();
    // A missing or empty target takes the whole folder in one step.
    if (::rename(m_folder.c_str(), m_target.c_str()) == 0) {
        m_placed = true;
        SyncFolder(parent);
        return {};
    }
    if (errno != ENOTEMPTY && errno != EEXIST)
        return MKesLib::Status::WriteFailed("Cannot move the company into " + m_target + ": " +
                                            SystemReason());
    if (HoldsCompany(m_target)) {
        if (!m_replace)
            return MKesLib::Status::Refused(m_target + " already holds a company");
        if (AnyoneLoggedIn(m_target))
            return MKesLib::Status::Busy("Someone is logged in to " + m_target +
                                         "; it cannot be replaced now");
    }
    // The old setup.dta goes first, so the folder stops looking like a
    // company before anything of the old store is touched; the old store's
    // journal and log would otherwise be read into the new store.
    const std::string store = StorePath(m_target);
    for (const std::string& path :
         {SetupPath(m_target), store + "-wal", store + "-shm", store + "-journal"}) {
        std::error_code ec;
        fs::remove(path, ec);
        if (ec) {
            return MKesLib::Status::WriteFailed("Cannot remove " + path + ": " + ec.message());
        }
    }
    // A company on a server has no store file: one left from the company it
    // replaces would only mislead whoever looks in the folder.
    if (MKesLib::FileExists(StorePath(m_folder))) {
        if (MKesLib::Status moved = RenameFile(StorePath(m_folder), store); !moved.Ok())
            return moved;
    } else if (std::error_code ec; !fs::remove(store, ec) && ec) {
        return MKesLib::Status::WriteFailed("Cannot remove " + store + ": " + ec.message());
    }
    SyncFolder(m_target);
    if (MKesLib::Status moved = RenameFile(SetupPath(m_folder), SetupPath(m_target)); !moved.Ok())
        return moved;
    SyncFolder(m_target);
    m_placed = true;
    std::error_code ec;
    fs::remove_all(m_folder, ec);
    return {};
}

} // namespace Sage
