#pragma once

#include <string>

namespace Sage {

// The mark that a user name is logged in to a company: an exclusive flock on
// a per-user file in the company folder, held through an open descriptor.
// The system drops it when the process ends in any way, so a crash never
// leaves a user locked out; every process and every component object opens
// its own descriptor, so a second login under the same name is refused even
// inside one process.
class LoginLock {
public:
    enum class Result { Acquired, HeldElsewhere, Failed };

    LoginLock() = default;
    ~LoginLock();
    LoginLock(LoginLock&& other) noexcept;
    LoginLock& operator=(LoginLock&& other) noexcept;
    LoginLock(const LoginLock&) = delete;
    LoginLock& operator=(const LoginLock&) = delete;

    // `error` says why on Failed.
    Result Acquire(const std::string& companyFolder, const std::string& userName,
                   std::string& error);
    void Release();
    bool Held() const { return m_fd >= 0; }

    // The lock file of a user name: case does not matter, and any character
    // that is not safe in a file name is written as %XX.
    static std::string FileName(const std::string& userName);
    // True while any user is logged in to the company in the folder.
    static bool AnyHeld(const std::string& companyFolder);
    // True while the user is logged in to the company in the folder; makes
    // no file, so it can be asked of a folder that must not change.
    static bool HeldBy(const std::string& companyFolder, const std::string& userName);

private:
    int m_fd = -1;
};

} // namespace Sage
