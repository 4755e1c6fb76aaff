#pragma once

#include "sage/company_store.h"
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

// Where a company folder keeps its store; throws ReadFailure when the
// folder's setup file cannot be read or names no usable server, or when the
// folder holds no store file, or only something that is no regular file this
// user may read.
Sage::StoreLocation RequireStore(const std::string& dataPath);

// The company's store for messages, as StoreLocation::Label names it: the
// file in the folder, or the database server the folder's setup file names.
std::string StoreLabel(Sage::Sql::Database& database, const std::string& dataPath);

// Throws ReadFailure unless `version` is one this program reads (0: the
// database holds no company store at all).
void RequireReadableVersion(long long version, const std::string& storeLabel);

// A connection to a server company's database; throws ReadFailure naming
// the server and the reason. `readOnly`: nothing run on it can change it.
Sage::Sql::Database OpenServerForReading(const Sage::StoreLocation& where, bool readOnly);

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
void RequireJournalSchema(Sage::Sql::Database& database, const std::string& storePath,
                          long long schemaVersion);

// Statement helpers that throw ReadFailure with the store's reason.
Sage::Sql::Statement Prepare(Sage::Sql::Database& database, const std::string& sql);
// True while a row is there.
bool Step(Sage::Sql::Statement& statement);
// One snapshot for a read that lasts as long as the connection.
void BeginRead(Sage::Sql::Database& database);

// One snapshot for a whole read: what is read agrees with itself even while
// another program writes. It rolls back when it leaves its scope unless
// ended; both throw ReadFailure with the store's reason.
class ReadSnapshot {
public:
    explicit ReadSnapshot(Sage::Sql::Database& database);
    // Ends the read with a commit.
    void End();

private:
    Sage::Sql::Transaction m_transaction;
};

} // namespace Integrity
