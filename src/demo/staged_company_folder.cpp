#include "demo/staged_company_folder.h"

#include "sage/company_store.h"

#include "sage/login_lock.h"
#include "sage/store_fields.h"
#include "shared/files.h"
#include "shared/hex_digits.h"
#include "shared/paths.h"
#include "shared/setup_file.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Sage {
namespace {

namespace fs = std::filesystem;

void SetError(std::string* error, const std::string& text) {
    if (error)
        *error = text;
}

std::string SystemReason() {
    return std::strerror(errno);
}

// A rename is durable only once the folder that holds the name is synced.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::string StorePath(const std::string& folder) {
    return MKesLib::JoinPath(folder, kStoreFileName);
}

std::string SetupPath(const std::string& folder) {
    return MKesLib::JoinPath(folder, MKesLib::kSetupFileName);
}

bool RenameFile(const std::string& from, const std::string& to, std::string* error) {
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    SetError(error, "Cannot move " + from + " to " + to + ": " + SystemReason());
    return false;
}

constexpr const char* kStagingMark = ".tallyrow-new-";
constexpr std::size_t kSuffixDigits = 12;
// A staging folder younger than this may be one whose maker has not yet
// locked it.
constexpr auto kLeftoverAge = std::chrono::seconds(60);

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

// A staging folder stays locked while its create or import runs; the lock
// dies with the process.
int LockFolder(const std::string& folder, bool wait) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Staging folders that a killed create or import left in `parent`: this
// user's own, unlocked and not new. Whatever cannot be removed stays.
void RemoveLeftovers(const std::string& parent) {
    std::error_code ec;
    for (fs::directory_iterator entry(parent, ec), end; !ec && entry != end; entry.increment(ec)) {
        const std::string name = entry->path().filename().string();
        if (!StagingName(name))
            continue;
        const std::string folder = entry->path().string();
        const int fd = LockFolder(folder, false);
        if (fd < 0)
            continue;
        struct stat status {};
        const bool ours =
            ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
        const auto age = std::chrono::system_clock::now() -
                         std::chrono::system_clock::from_time_t(status.st_mtime);
        if (ours && age > kLeftoverAge) {
            std::error_code removeError;
            fs::remove_all(folder, removeError);
        }
        ::close(fd);
    }
}

} // namespace

bool HoldsCompany(const std::string& folder) {
    return MKesLib::FileExists(SetupPath(folder)) || MKesLib::FileExists(StorePath(folder));
}

StagedCompanyFolder::StagedCompanyFolder(std::string target, std::string folder, bool replace,
                                         int lock)
    : m_target(std::move(target)), m_folder(std::move(folder)), m_replace(replace), m_lock(lock) {}

std::unique_ptr<StagedCompanyFolder> StagedCompanyFolder::Begin(const std::string& target,
                                                                bool replace, std::string* error) {
    if (!replace && HoldsCompany(target)) {
        SetError(error, target + " already holds a company");
        return nullptr;
    }
    std::error_code ec;
    if (fs::exists(target, ec) && !fs::is_directory(target, ec)) {
        SetError(error, target + " is not a folder");
        return nullptr;
    }
    fs::path absolute = fs::absolute(fs::path(target), ec).lexically_normal();
    if (absolute.has_filename() == false)
        absolute = absolute.parent_path();
    // A target reached through a symbolic link is the folder it leads to:
    // the company is built beside that folder and moved into it.
    if (fs::is_symlink(absolute, ec)) {
        const fs::path resolved = fs::canonical(absolute, ec);
        if (ec) {
            SetError(error, target + " is a symbolic link that leads to no folder");
            return nullptr;
        }
        absolute = resolved;
    }
    const std::string name = absolute.filename().string();
    const std::string parent = absolute.parent_path().string();
    if (name.empty() || name == "." || name == "..") {
        SetError(error, "Cannot make a company in " + target);
        return nullptr;
    }
    if (!MKesLib::EnsureFolder(parent, error))
        return nullptr;
    // mkdir rather than mkdtemp: the folder is the company folder once
    // renamed, so it takes the user's usual permissions, not 0700.
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string hidden = "." + name + ".tallyrow-new-";
        MKesLib::AppendHex(hidden, random(), 12);
        const std::string folder = MKesLib::JoinPath(parent, hidden);
        if (::mkdir(folder.c_str(), 0777) == 0) {
            const int lock = LockFolder(folder, true);
            if (lock < 0) {
                SetError(error, "Cannot lock the folder " + folder +
                                    " to build the company in: " + SystemReason());
                ::rmdir(folder.c_str());
                return nullptr;
            }
            RemoveLeftovers(parent);
            return std::unique_ptr<StagedCompanyFolder>(
                new StagedCompanyFolder(absolute.string(), folder, replace, lock));
        }
        if (errno != EEXIST) {
            SetError(error, "Cannot make a folder beside " + target +
                                " to build the company in: " + SystemReason());
            return nullptr;
        }
    }
    SetError(error, "Cannot make a folder beside " + target + " to build the company in");
    return nullptr;
}

StagedCompanyFolder::~StagedCompanyFolder() {
    if (!m_placed) {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    if (m_lock >= 0)
        ::close(m_lock);
}

bool StagedCompanyFolder::Place(std::string* error) {
    if (m_placed) {
        SetError(error, "The company is in place already");
        return false;
    }
    const std::string parent = fs::path(m_target).parent_path().string();
    // A missing or empty target takes the whole folder in one step.
    if (::rename(m_folder.c_str(), m_target.c_str()) == 0) {
        m_placed = true;
        SyncFolder(parent);
        return true;
    }
    if (errno != ENOTEMPTY && errno != EEXIST) {
        SetError(error, "Cannot move the company into " + m_target + ": " + SystemReason());
        return false;
    }
    if (HoldsCompany(m_target)) {
        if (!m_replace) {
            SetError(error, m_target + " already holds a company");
            return false;
        }
        if (LoginLock::AnyHeld(m_target) || AnyServerLoginHeld(m_target)) {
            SetError(error, "Someone is logged in to " + m_target + "; it cannot be replaced now");
            return false;
        }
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
            SetError(error, "Cannot remove " + path + ": " + ec.message());
            return false;
        }
    }
    // A company on a server has no store file: one left from the company it
    // replaces would only mislead whoever looks in the folder.
    if (MKesLib::FileExists(StorePath(m_folder))) {
        if (!RenameFile(StorePath(m_folder), store, error))
            return false;
    } else if (std::error_code ec; !fs::remove(store, ec) && ec) {
        SetError(error, "Cannot remove " + store + ": " + ec.message());
        return false;
    }
    SyncFolder(m_target);
    if (!RenameFile(SetupPath(m_folder), SetupPath(m_target), error))
        return false;
    SyncFolder(m_target);
    m_placed = true;
    std::error_code ec;
    fs::remove_all(m_folder, ec);
    return true;
}

} // namespace Sage
