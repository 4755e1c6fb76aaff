#pragma once

#include "sage/store_connection.h"

#include <string>

namespace Sage::Sql {

enum class OpenMode { ReadWrite, Create, ReadOnly };

// Opens an SQLite store file, the company store of an embedded company.
// Throws StoreError.
Database OpenEmbedded(const std::string& path, OpenMode mode);

// Opens a store file for reading exactly as it stands on disk, past any
// write-ahead log, for a user who may not make the log's shared-memory file
// when nothing waits in the log. Throws StoreError.
Database OpenEmbeddedAsOnDisk(const std::string& path);

} // namespace Sage::Sql
