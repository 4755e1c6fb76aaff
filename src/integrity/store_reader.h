#pragma once

#include "sage/company_opening.h"
#include "sage/store_connection.h"

#include <stdexcept>
#include <string>
#include <vector>

// The company check's own reading of a store: it throws ReadFailure deep in a
// read and catches it where integrity answers its callers, so nothing here
// leaves the room (its public functions answer with the reason instead).

namespace Integrity {

// Why a company store could not be read; the text is for the user.
class ReadFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws ReadFailure with the reason of a failed status.
void Require(const MKesLib::Status& status);

// Sage::FindCompanyStore, throwing ReadFailure.
Sage::StoreLocation RequireStore(const std::string& dataPath);

// Sage::OpenCompanyForReading, throwing ReadFailure.
Sage::ReadableStore OpenReadOnly(const std::string& dataPath);

// Throws ReadFailure naming every table and column that a login to the
// company needs and the store lacks, or one that this program cannot read
// at its schema version.
void RequireLoginSchema(Sage::Sql::Database& database, const std::string& storePath);
// The same for the journal alone, as a store of that version keeps it.
void RequireJournalSchema(Sage::Sql::Database& database, const std::string& storePath,
                          long long schemaVersion);
// Throws ReadFailure when the store finds its pages damaged.
void RequireSoundPages(Sage::Sql::Database& database, const std::string& storePath);

// Statement helpers that throw ReadFailure with the store's reason.
Sage::Sql::Statement Prepare(Sage::Sql::Database& database, const std::string& sql);
// True while a row is there.
bool Step(Sage::Sql::Statement& statement);

// Sage::ReadingSnapshot, throwing ReadFailure when it cannot begin or end.
class ReadSnapshot {
public:
    explicit ReadSnapshot(Sage::Sql::Database& database);
    // Ends the read with a commit.
    void End();

private:
    Sage::ReadingSnapshot m_snapshot;
};

} // namespace Integrity
