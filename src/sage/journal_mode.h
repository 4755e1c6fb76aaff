#pragma once

#include "sage/store_connection.h"
#include "shared/status.h"

#include <string>

namespace Sage {

// How the company store keeps its changes safe until they are whole. The
// write-ahead log needs memory shared between every program that uses the
// store, which network file systems (NFS, SMB/CIFS) do not give across
// computers: a company folder on one uses the rollback journal instead.
enum class JournalMode { WriteAheadLog, Rollback };

struct JournalChoice {
    JournalMode Mode = JournalMode::WriteAheadLog;
    std::string NetworkFileSystem; // "NFS", "SMB/CIFS"; empty on a local one
};

// The network file system with this statfs type number; empty for any other.
std::string NetworkFileSystemOfType(unsigned long long type);

// The mode for a company folder, from the file system it lies on.
JournalChoice JournalModeFor(const std::string& folder);

// Puts the store in the chosen mode, or says why it cannot be done.
MKesLib::Status ApplyJournalMode(Sql::Database& database, const JournalChoice& choice,
                                 const std::string& storePath);

// One line that says which mode the company's store is in, as its file's
// header records it, and why when it is on a network file system.
std::string JournalModeLine(const std::string& dataPath);

} // namespace Sage
