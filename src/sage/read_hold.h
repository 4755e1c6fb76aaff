#pragma once

#include "sage/store_connection.h"

#include <chrono>

namespace Sage {

// A reader that may be part way through the rows of a statement when the
// read transaction ends: such a statement keeps its snapshot even after
// COMMIT, so it lets go first and reads its current row again afterwards.
class HeldReader {
public:
    // Lets go of the statement; true when the reader stood on one of its
    // rows and must read it again once the transaction is over.
    virtual bool LetGo() = 0;
    virtual void ReadAgain() = 0;

protected:
    HeldReader() = default;
    ~HeldReader() = default;
    HeldReader(const HeldReader&) = default;
    HeldReader& operator=(const HeldReader&) = default;
};

// The read transaction that a session's walk or scan reads all its rows in,
// shared by the parts of the session. Without it every row's lookup would
// take and drop the store's shared lock, which costs several times what
// reading the row does. Within a group of changes the group's transaction
// serves instead, so the hold also knows whether a group is under way.
//
// End must run before anything that writes or must see what other programs
// committed since; a walk or scan carries on from where it was, in a new
// read transaction.
class ReadHold {
public:
    explicit ReadHold(Sql::Database& database) : m_database(database) {}
    ReadHold(const ReadHold&) = delete;
    ReadHold& operator=(const ReadHold&) = delete;

    void Hold();
    void End();
    // Ends the read transaction and nothing else; for the way out of a failure.
    void Release() noexcept;
    // The connection that held it is gone, and the transaction with it.
    void Forget() noexcept { m_held = false; }

    void SetReader(HeldReader* reader) { m_reader = reader; }
    void SetInGroup(bool inGroup) { m_inGroup = inGroup; }
    bool InGroup() const { return m_inGroup; }
    // A write of its own, or a savepoint inside the group under way.
    Sql::TransactionKind WriteKind() const;

private:
    Sql::Database& m_database;
    HeldReader* m_reader = nullptr;
    bool m_held = false;
    bool m_inGroup = false;
    std::chrono::steady_clock::time_point m_since;
};

} // namespace Sage
