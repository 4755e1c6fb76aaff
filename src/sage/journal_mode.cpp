#include "sage/journal_mode.h"

#include "sage/store_fields.h"
#include "shared/files.h"
#include "shared/paths.h"

#include <cerrno>
#include <sys/vfs.h>
#include <unistd.h>

namespace Sage {
namespace {

// statfs type numbers (linux/magic.h).
constexpr unsigned long long kNfs = 0x6969;
constexpr unsigned long long kSmb = 0x517B;
constexpr unsigned long long kCifs = 0xFF534D42;
constexpr unsigned long long kSmb2 = 0xFE534D42;

// Bytes 18 and 19 of an SQLite file's header: 1 for the rollback journal,
// 2 for the write-ahead log.
constexpr std::size_t kHeaderModeOffset = 18;

} // namespace

std::string NetworkFileSystemOfType(unsigned long long type) {
    switch (type) {
    case kNfs:
        return "NFS";
    case kSmb:
    case kCifs:
    case kSmb2:
        return "SMB/CIFS";
    default:
        return {};
    }
}

JournalChoice JournalModeFor(const std::string& folder) {
    JournalChoice choice;
    struct statfs info {};
    // When statfs fails the name stays empty, so a folder whose file system cannot be read is
    // treated as local and keeps the write-ahead log.
    if (::statfs(folder.c_str(), &info) == 0)
        choice.NetworkFileSystem =
            NetworkFileSystemOfType(static_cast<unsigned long long>(info.f_type));
    if (!choice.NetworkFileSystem.empty())
        choice.Mode = JournalMode::Rollback;
    return choice;
}

MKesLib::Status ApplyJournalMode(Sql::Database& database, const JournalChoice& choice,
                                 const std::string& storePath) {
    const bool writeAhead = choice.Mode == JournalMode::WriteAheadLog;
    std::string mode;
    try {
        mode = database.QueryText(writeAhead ? "PRAGMA journal_mode=WAL"
                                             : "PRAGMA journal_mode=DELETE");
    } catch (const Sql::StoreError& error) {
        // Another program writing, or holding the store in the other mode.
        if (error.Kind() != Sql::ErrorKind::Busy)
            throw;
    }
    // After a Busy error mode stays empty, so it matches neither answer and falls through to the
    // refusals below.
    if (mode == (writeAhead ? "wal" : "delete"))
        return {};
    if (writeAhead)
        return MKesLib::Status::Other(
            "The company store " + storePath +
            " cannot switch to write-ahead logging: is its folder read-only, or is "
            "another program using it the old way?");
    // Another program holds the store in write-ahead mode; it may let go.
    return MKesLib::Status::Busy(
        "The company store " + storePath + " is on a network file system (" +
        choice.NetworkFileSystem +
        "), where write-ahead logging does not work, and cannot leave it while "
        "another program uses the store: close the other programs and log in again");
}

std::string JournalModeLine(const std::string& dataPath) {
    const JournalChoice choice = JournalModeFor(dataPath);
    const std::string where = choice.NetworkFileSystem.empty()
                                  ? std::string()
                                  : " (the folder is on a network file system, " +
                                        choice.NetworkFileSystem +
                                        ", where logins use the rollback journal)";
    const std::string storePath = MKesLib::JoinPath(dataPath, kStoreFileName);
    const MKesLib::Result<MKesLib::FileHandle> opened = MKesLib::OpenRegularFile(storePath);
    unsigned char header[kHeaderModeOffset + 2] = {};
    ssize_t got = -1;
    if (opened.Ok()) {
        do {
            // Retried when a signal interrupts it; a short read, or a store that could not be
            // opened, leaves got unequal to the header size and gives the unknown line.
            got = ::pread(opened.Value().Get(), header, sizeof header, 0);
        } while (got < 0 && errno == EINTR);
    }
    if (got != static_cast<ssize_t>(sizeof header))
        return "Journal mode: unknown, the store's header cannot be read" + where;
    // Byte 18 alone decides; a header with 2 there gives "Journal mode: write-ahead log", and a 0
    // gives "unknown (0 in the store's header)".
    const unsigned char mode = header[kHeaderModeOffset];
    if (mode == 2)
        return "Journal mode: write-ahead log" + where;
    if (mode == 1)
        return "Journal mode: rollback journal" + where;
    return "Journal mode: unknown (" + std::to_string(mode) + " in the store's header)" + where;
}

} // namespace Sage
