#include "sage/read_hold.h"

namespace Sage {
namespace {

// How long a walk or scan may read from one snapshot before its next row
// starts a new one: long enough that its rows cost no locking, short enough
// that a walk left half done and carried on later reads what is there now.
constexpr auto kLongestReadHold = std::chrono::milliseconds(100);

} // namespace

void ReadHold::Hold() {
    if (m_inGroup)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (m_held) {
        if (now - m_since < kLongestReadHold)
            return;
        End();
    }
    if (m_database.InTransaction())
        return;
    m_database.Open().Begin(Sql::TransactionKind::Read);
    m_held = true;
    m_since = now;
}

void ReadHold::Release() noexcept {
    if (!m_held)
        return;
    m_held = false;
    // SQLite may have ended it already after a failed read.
    if (m_inGroup || !m_database.InTransaction())
        return;
    // Nothing was written in it; should COMMIT fail, ROLLBACK still ends it,
    // so that the next write can begin its own transaction.
    try {
        m_database.Open().Commit(Sql::TransactionKind::Read);
    } catch (const Sql::StoreError&) {
        m_database.Open().Rollback(Sql::TransactionKind::Read);
    }
}

void ReadHold::End() {
    const bool readAgain = m_reader != nullptr && m_reader->LetGo();
    Release();
    if (readAgain)
        m_reader->ReadAgain();
}

Sql::TransactionKind ReadHold::WriteKind() const {
    return m_inGroup ? Sql::TransactionKind::Savepoint : Sql::TransactionKind::Write;
}

} // namespace Sage
