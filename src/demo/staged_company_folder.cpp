#include "demo/staged_company_folder.h"

#include "sage/login_lock.h"
#include "sage/store_fields.h"
#include "shared/files.h"
#include "shared/paths.h"
#include "shared/setup_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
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

} // namespace

bool HoldsCompany(const std::string& folder) {
    return MKesLib::FileExists(SetupPath(folder)) || MKesLib::FileExists(StorePath(folder));
}

StagedCompanyFolder::StagedCompanyFolder(std::string target, std::string folder, bool replace)
    : m_target(std::move(target)), m_folder(std::move(folder)), m_replace(replace) {}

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
        char suffix[20];
        std::snprintf(suffix, sizeof suffix, "%012llx",
                      static_cast<unsigned long long>(random() & 0xffffffffffffULL));
        const std::string folder =
            MKesLib::JoinPath(parent, "." + name + ".tallyrow-new-" + suffix);
        if (::mkdir(folder.c_str(), 0777) == 0)
            return std::unique_ptr<StagedCompanyFolder>(
                new StagedCompanyFolder(absolute.string(), folder, replace));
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
        if (LoginLock::AnyHeld(m_target)) {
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
    if (!RenameFile(StorePath(m_folder), store, error))
        return false;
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
