#pragma once

#include "sage/store_connection.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace Integrity {

// Why a company store could not be read; the text is for the user.
class ReadFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A company store opened for reading only, at this program's schema version.
struct ReadOnlyStore {
    Sage::Sql::Database Database;
    // How it was read, when the user should know (a folder this user may
    // only read); empty otherwise.
    std::string Note;
    // Its schema version: this program's, or an older one it still reads.
    long long SchemaVersion = 0;
};

// The path of the store of a company folder; throws ReadFailure when the
// folder holds none, or only something that is no regular file this user
// may read.
std::string RequireStoreFile(const std::string& dataPath);

// Opens the store of a company folder without writing anything to the
// store. In a folder this user may only read, where write-ahead logging
// cannot make its shared-memory file, the store is read as it stands on
// disk, and the note says so; when its log holds changes that can only be
// read that way, it is not read at all and the failure says why. Throws
// ReadFailure.
ReadOnlyStore OpenReadOnly(const std::string& dataPath);

// Throws ReadFailure naming every table and column that a login to the
// company needs and the store lacks, or one that this program cannot read
// at its schema version.
void RequireLoginSchema(Sage::Sql::Database& database, const std::string& storePath);
// The same for the journal alone, as a store of that version keeps it.
void RequireJournalSchema(Sage::Sql::Database& database, const std::string& storePath, long long schemaVersion);

// Statement helpers that throw ReadFailure with the store's reason.
Sage::Sql::Statement Prepare(Sage::Sql::Database& database, const std::string& sql);
// True while a row is there.
bool Step(Sage::Sql::Statement& statement);
// One snapshot for a whole read, and its end.
void BeginRead(Sage::Sql::Database& database);
void EndRead(Sage::Sql::Database& database);

} // namespace Integrity
