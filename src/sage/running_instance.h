#pragma once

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
// to be this user's alone.
class RunningInstance {
public:
    RunningInstance() = default;
    ~RunningInstance();
    RunningInstance(const RunningInstance&) = delete;
    RunningInstance& operator=(const RunningInstance&) = delete;

    // False (and why) when another process announces itself already in
    // that slot.
    bool Announce(const std::string& dataPath, const std::string& userName, std::string* error,
                  int slot = 0);
    // Several copies may run at once: each takes the first slot free.
    bool AnnounceInFreeSlot(const std::string& dataPath, const std::string& userName,
                            std::string* error);
    void Withdraw();
    bool Announced() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    std::string m_path;
};

// How many copies can announce themselves at once.
inline constexpr int kRunningInstanceSlots = 8;

// The running instance's company and user: the first one found; nothing
// when no process holds an announcement.
std::optional<RunningInstanceInfo> ReadRunningInstance();

// Every running instance, in the order of their slots.
std::vector<RunningInstanceInfo> ReadRunningInstances();

// Where the announcements live: $XDG_RUNTIME_DIR/tallyrow, or without it
// tallyrow-runtime-UID in the temporary folder ($TMPDIR, else /tmp); and
// where the announcement of one slot lives in it.
std::string RunningInstanceFolderPath();
std::string RunningInstancePath(int slot = 0);

// Makes the folder (mode 0700) when missing and answers whether it is safe to
// use: a real folder, not a link, and in the shared temporary folder also
// owned by this user with no access for anyone else. False and why when not.
bool PrepareRunningInstanceFolder(std::string* error);

} // namespace Sage
