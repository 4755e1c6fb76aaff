#pragma once

#include "shared/file_handle.h"
#include "shared/status.h"

#include <string>
#include <sys/stat.h>

namespace Sage {

// The mark that a user name is logged in to a company: an exclusive flock on
// a per-user file in the company folder, held through an open descriptor.
// The system drops it when the process ends in any way, so a crash never
// leaves a user locked out; every process and every component object opens
// its own descriptor, so a second login under the same name is refused even
// inside one process. The file is opened without following links; one that
// this login makes is given mode 0666, so that every user of a shared folder
// can take it in turn, and one found there is used only when it is a plain
// file with no name elsewhere, of an owner who could have made it. A lock is
// kept only when the file locked is still the one at its name, and the
// locked file gets a second name of its own, so that removing the first
// while it is held lets no second login in. Every refusal names the file,
// its owner or holder, and what the user can do.
class LoginLock {
public:
    LoginLock() = default;
    ~LoginLock();
    LoginLock(LoginLock&& other) noexcept;
    LoginLock& operator=(LoginLock&& other) noexcept;
    LoginLock(const LoginLock&) = delete;
    LoginLock& operator=(const LoginLock&) = delete;

    // Success once the lock is held; a failure of kind Busy while another
    // login holds it, of any other kind (with the reason) when it cannot be
    // taken at all.
    MKesLib::Status Acquire(const std::string& companyFolder, const std::string& userName);
    void Release();
    bool Held() const { return m_fd.Valid(); }

    // The lock file of a user name: kFilePrefix, a hash of the name in
    // capitals (so that case does not matter and a name of any length or
    // character still gets a lock), kFileSuffix.
    static std::string FileName(const std::string& userName);
    static constexpr const char* kFilePrefix = "login-";
    static constexpr const char* kFileSuffix = ".lock";
    // Whether a name in a company folder is that of a login lock.
    static bool IsLockFileName(const std::string& name);
    // True while any user is logged in to the company in the folder.
    static bool AnyHeld(const std::string& companyFolder);
    // True while the user is logged in to the company in the folder; makes
    // no file, so it can be asked of a folder that must not change.
    static bool HeldBy(const std::string& companyFolder, const std::string& userName);

private:
    static int CountWitnesses(const std::string& companyFolder, const std::string& lockName,
                              const struct stat& file);
    static MKesLib::Status TakeExclusive(int fd, const std::string& path,
                                         const std::string& userName, const struct stat& file);
    bool WitnessedElsewhere(const std::string& companyFolder, const std::string& lockName,
                            const struct stat& locked);
    void MakeWitness(const std::string& path, const struct stat& locked);

    MKesLib::FileHandle m_fd;
    std::string m_witness; // the second name of the locked file; empty for none
};

} // namespace Sage
