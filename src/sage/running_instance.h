#pragma once

#include "shared/file_handle.h"
#include "shared/status.h"

#include <optional>
#include <string>
#include <vector>

namespace Sage {

// What the accounting program's application object reports: the company and
// user of the login that the running instance holds.
struct RunningInstanceInfo {
    std::string DataPath;
    std::string UserName;
    long long ProcessId = 0;
};

// Stands in for the accounting program running in this user's session: while
// the object lives, ReadRunningInstance answers with its company and user.
// The announcement is a small file under the runtime folder held with a
// flock, so it vanishes with the process however that ends. Every file is
// made new under a random name and renamed into place, in a folder checked
// to be this user's alone and used through its descriptor, so nothing
// another user arranges (a folder made first, a link, a line end in a value)
// can change what a reader finds.
class RunningInstance {
public:
    RunningInstance() = default;
    ~RunningInstance();
    RunningInstance(const RunningInstance&) = delete;
    RunningInstance& operator=(const RunningInstance&) = delete;

    // Refused (Busy) when another process announces itself already in that
    // slot, and why when the announcement cannot be made.
    MKesLib::Status Announce(const std::string& dataPath, const std::string& userName,
                             int slot = 0);
    // Several copies may run at once: each takes the first slot free.
    // A slot that cannot be used is passed over.
    MKesLib::Status AnnounceInFreeSlot(const std::string& dataPath, const std::string& userName);
    void Withdraw();
    bool Announced() const { return m_fd.Valid(); }

private:
    MKesLib::Status AnnounceIn(MKesLib::FileHandle folder, const std::string& dataPath,
                               const std::string& userName, int slot);

    MKesLib::FileHandle m_fd;
    MKesLib::FileHandle m_folder;
    std::string m_name;
};

// How many copies can announce themselves at once.
inline constexpr int kRunningInstanceSlots = 8;

// Every running instance, in the order of their slots. Announcements that
// are damaged or not this user's own are skipped. The failure says why
// nothing can be found where the folder is not safe (detection is then off).
MKesLib::Result<std::vector<RunningInstanceInfo>> FindRunningInstances();
// The running instance's company and user: the first one found; nothing
// when no process holds an announcement.
MKesLib::Result<std::optional<RunningInstanceInfo>> FindRunningInstance();
// The same for a caller that needs no reason: nothing is found where the
// folder is not safe.
std::vector<RunningInstanceInfo> ReadRunningInstances();
std::optional<RunningInstanceInfo> ReadRunningInstance();

// Where the announcements live: $XDG_RUNTIME_DIR/tallyrow, or without it
// tallyrow-runtime-UID in the temporary folder ($TMPDIR, else /tmp), unless
// another user has that name: then the user's own fallback folder in their
// data folder. And where the announcement of one slot lives in it.
std::string RunningInstanceFolderPath();
std::string RunningInstanceFallbackFolderPath();
std::string RunningInstancePath(int slot = 0);

// Opens the folder (making it, mode 0700, when `make` and missing) once it is
// found safe: a real folder, not a link, owned by this user, that nobody else
// may write (in the shared temporary folder nor read), inside a runtime folder
// that is this user's too. The descriptor, or why not (NotFound when it is
// merely missing and not to be made, which is nothing wrong).
MKesLib::Result<MKesLib::FileHandle> OpenRunningInstanceFolder(bool make);
MKesLib::Status PrepareRunningInstanceFolder();

} // namespace Sage
