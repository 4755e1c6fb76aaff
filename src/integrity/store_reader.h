#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Integrity {

// Why a company store could not be read; the text is for the user.
class ReadFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CloseDatabase {
    void operator()(sqlite3* handle) const;
};
struct FinishStatement {
    void operator()(sqlite3_stmt* handle) const;
};
using DatabaseHandle = std::unique_ptr<sqlite3, CloseDatabase>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, FinishStatement>;

// A company store opened for reading only, at this program's schema version.
struct ReadOnlyStore {
    DatabaseHandle Database;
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
void RequireLoginSchema(sqlite3* database, const std::string& storePath);
// The same for the journal alone, as a store of that version keeps it.
void RequireJournalSchema(sqlite3* database, const std::string& storePath, long long schemaVersion);

// Statement helpers that throw ReadFailure with the store's reason.
StatementHandle Prepare(sqlite3* database, const std::string& sql);
// True while a row is there.
bool Step(sqlite3* database, sqlite3_stmt* statement);
void Execute(sqlite3* database, const char* sql);
std::string ColumnText(sqlite3_stmt* statement, int column);

} // namespace Integrity
