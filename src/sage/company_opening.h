#pragma once

#include "sage/company_store.h"
#include "sage/store_connection.h"
#include "shared/status.h"

#include <optional>
#include <string>

namespace Sage {

// The one way into a company's store for every room outside sage: finding
// it, opening it to read or to write, making a new one, and the few things a
// room must know of the store it holds. Only this and the backends beneath
// it know whether a company keeps its store in a file beside setup.dta or in
// a database on a server; a room asks what it needs in the words of what it
// does, and the answer is the same for both.

// Where a company folder keeps its store. Fails when the folder's setup file
// cannot be read or names no usable server, or when the folder holds no
// store file, or only something that is no regular file this user may read.
MKesLib::Result<StoreLocation> FindCompanyStore(const std::string& dataPath);

// A company's store opened for reading, at a schema version this program reads.
struct ReadableStore {
    Sql::Database Database;
    // How it was read, when the user should know (a folder this user may
    // only read); empty otherwise.
    std::string Note;
    // Its schema version: this program's, or an older one it still reads.
    long long SchemaVersion = 0;
    StoreLocation Where;
};

// Opens a company's store without writing anything to it. In a folder this
// user may only read, where write-ahead logging cannot make its
// shared-memory file, the store is read as it stands on disk, and the note
// says so; when its log holds changes that can only be read that way, it is
// not read at all and the failure says why.
MKesLib::Result<ReadableStore> OpenCompanyForReading(const std::string& dataPath);

// Opens a company's store for a read that leaves its folder exactly as it
// was found (a repair's dry run): where this user may write the store's
// file, through a connection that could write but does not, so that as the
// last one to close it takes the write-ahead log's files away again; on a
// full disk, or where this user may only read, as OpenCompanyForReading
// does. The schema version is not read from a server's store.
MKesLib::Result<ReadableStore> OpenCompanyAsFound(const std::string& dataPath);

// Opens a company's store to write it (a repair), synced to disk at every
// commit. Refused when this user or connection may only read it.
MKesLib::Result<Sql::Database> OpenCompanyForWriting(const StoreLocation& where);

// The store's reason for a failed read, naming a full disk where that is why.
std::string StoreFailureReason(const Sql::StoreError& error);

// Refused unless `version` is one this program reads (0: the store holds no
// company store at all).
MKesLib::Status CheckReadableVersion(long long version, const std::string& storeLabel);

// The company's store for messages, as StoreLocation::Label names it: the
// file in the folder, or the database server the folder's setup file names.
std::string StoreLabel(Sql::Database& database, const std::string& dataPath);

// One snapshot for a whole read: what is read agrees with itself even while
// another program writes. It rolls back when it leaves its scope unless
// ended; a failure to begin or to end says the store cannot be read.
class ReadingSnapshot {
public:
    explicit ReadingSnapshot(Sql::Database& database);
    ReadingSnapshot(const ReadingSnapshot&) = delete;
    ReadingSnapshot& operator=(const ReadingSnapshot&) = delete;

    const MKesLib::Status& Began() const { return m_began; }
    // Ends the read with a commit.
    MKesLib::Status End();

private:
    std::optional<Sql::Transaction> m_transaction;
    MKesLib::Status m_began;
};

// One snapshot for a read that lasts as long as the connection.
MKesLib::Status BeginReading(Sql::Database& database);

// A statement that lists the names of a table's columns, the table's name
// bound as ?1; no row when the store has no such table.
std::string TableColumnsQuery(const Sql::Database& database);

// What the store finds damaged in its pages where no read of its tables
// looks (an index, the list of free pages); empty when nothing is, or when
// the store keeps its pages sound itself. Throws Sql::StoreError.
std::string DamagedPages(Sql::Database& database);

// Whether the login locks of this company are held by connections to its
// store (a company claim then takes them through this one) rather than by
// files beside its setup file.
bool LoginLocksInStore(const Sql::Database& database);

// Keeps every other writer from the products and transactions until the
// write transaction the caller holds ends, so that what a repair reads is
// what it replaces. Plain reads go on. Throws Sql::StoreError.
void LockForRepair(Sql::Database& database);

// Opens the store of a new company, which a bulk load fills in one
// transaction: the file `storePath` (made here), or the database on the
// server `serverAddress` names when that is not empty. Throws Sql::StoreError.
Sql::Database OpenNewStore(const std::string& storePath, const std::string& serverAddress);
// Whether a new store already holds tables (a database on a server that
// another company, or anything else, uses).
bool HoldsTables(Sql::Database& database);
// Builds the index of each product's transactions in a new store once its
// rows are in: after them, because an index built as rows arrive costs more.
// Throws Sql::StoreError.
void IndexNewStore(Sql::Database& database);
// Makes a new store, once filled and committed, keep its changes safe as
// every login expects. Throws Sql::StoreError.
void FinishNewStore(Sql::Database& database);
// Takes away the write-ahead log's files that readers of a store file left
// beside it (its last writer to close would); harmless when it cannot.
void TidyStoreFile(const std::string& storePath);

// Whether anyone is logged in to the company in a folder now, wherever its
// logins are locked.
bool AnyoneLoggedIn(const std::string& dataPath);

// One line for a report on how the company's store keeps its changes: where
// a server holds it, or which journal mode its file's header records.
std::string StoreKeepingLine(const StoreLocation& where);

} // namespace Sage
