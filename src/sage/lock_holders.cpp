/*
 * Finds which processes hold flock locks on a given file by reading the system's lock list, then
 * names them for messages. FlockHolders reads /proc/locks within a size bound and hands the text
 * to FlockHoldersIn. That keeps the FLOCK lines whose device and inode match the file and takes
 * each holder's user from its /proc folder. DescribeHolders joins the holders, naming their users
 * through UserNameOf.
 */
#include "sage/lock_holders.h"

#include "shared/files.h"

#include <cstdio>
#include <pwd.h>
#include <sstream>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace Sage {
namespace {

// The list names every lock on the machine; a bound keeps a machine with a
// great many from making a login slow.
constexpr std::uintmax_t kMostListBytes = std::uintmax_t{4} * 1024 * 1024;

// "MAJOR:MINOR:INODE", the device in hexadecimal as the system writes it.
bool SameFileField(const std::string& field, const struct stat& file) {
    unsigned long long major = 0;
    unsigned long long minor = 0;
    unsigned long long inode = 0;
    char rest = 0;
    // The trailing %c turns any text after the inode into a fourth item, so only exactly three
    // fields match; "08:01:131" gives major 8, minor 1, inode 131.
    if (std::sscanf(field.c_str(), "%llx:%llx:%llu%c", &major, &minor, &inode, &rest) != 3)
        return false;
    return major == ::major(file.st_dev) && minor == ::minor(file.st_dev) &&
           inode == static_cast<unsigned long long>(file.st_ino);
}

} // namespace

std::vector<LockHolder> FlockHoldersIn(const std::string& locksList, const struct stat& file) {
    std::vector<LockHolder> holders;
    std::istringstream lines(locksList);
    std::string line;
    while (std::getline(lines, line)) {
        // "1: FLOCK  ADVISORY  WRITE 4242 08:01:131 0 EOF"; a waiter's line
        // has "->" after the number.
        std::istringstream fields(line);
        std::string number, kind, advisory, access, pid, where;
        // A waiter's second field is "->", so it is skipped, as are lines for any lock kind other
        // than FLOCK.
        if (!(fields >> number >> kind) || kind == "->" || kind != "FLOCK")
            continue;
        if (!(fields >> advisory >> access >> pid >> where) || !SameFileField(where, file))
            continue;
        LockHolder holder;
        try {
            holder.ProcessId = std::stoll(pid);
        } catch (...) {
            continue;
        }
        holder.Exclusive = access == "WRITE";
        struct stat process {};
        const std::string processFolder = "/proc/" + std::to_string(holder.ProcessId);
        // The owner of /proc/<pid> is the process's user; when that folder cannot be looked at,
        // UserId stays empty.
        if (holder.ProcessId > 0 && ::stat(processFolder.c_str(), &process) == 0)
            holder.UserId = process.st_uid;
        holders.push_back(holder);
    }
    return holders;
}

std::vector<LockHolder> FlockHolders(const struct stat& file) {
    const MKesLib::Result<std::string> list = MKesLib::ReadTextFile("/proc/locks", kMostListBytes);
    if (!list.Ok())
        return {};
    return FlockHoldersIn(list.Value(), file);
}

std::string UserNameOf(uid_t userId) {
    // A 16 KiB buffer holds the entry's strings; a failed or empty lookup falls back to the
    // number.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(userId, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name)
        return found->pw_name;
    return std::to_string(userId);
}

std::string DescribeHolders(const std::vector<LockHolder>& holders) {
    if (holders.empty())
        return "another process";
    std::string text;
    for (std::size_t i = 0; i < holders.size(); ++i) {
        // For three holders the separators give "process 1, process 2 and process 3".
        text += i == 0 ? "" : i + 1 == holders.size() ? " and " : ", ";
        text += "process " + std::to_string(holders[i].ProcessId);
        if (holders[i].UserId)
            text += " of user " + UserNameOf(*holders[i].UserId);
    }
    return text;
}

} // namespace Sage
