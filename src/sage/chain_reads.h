#pragma once

#include "sage/product_reads.h"
#include "sage/read_hold.h"
#include "sage/store_connection.h"
#include "sage/stored_value.h"
#include "shared/status.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Sage {

// The session's reads of the current product's chain of transactions: the
// walk along its links, which visits each record once and stops at a broken
// link, the current transaction, and the product's stored rows that the
// walk did not reach. The writes of a transaction's fields read it and
// update the current one through it.
class ChainReads {
public:
    ChainReads(Sql::Database& database, ReadHold& hold, ProductReads& products);
    ChainReads(const ChainReads&) = delete;
    ChainReads& operator=(const ChainReads&) = delete;

    void Prepare();
    // The connection goes away: its statements go first.
    void Drop();

    // A new walk of the current product's chain, from its first link or
    // from its last; refused when no product is current.
    MKesLib::Status Start(bool forward);
    // True with the next transaction current, false at the chain's end;
    // refused when no walk is under way, damaged (with BrokenText) where a
    // link leads nowhere, to another product or back into the walk.
    MKesLib::Result<bool> Next();
    // Makes the transaction with this record number current, in one
    // statement however long the chain: what a save reads of the
    // transaction it corrects. Refused for another product's record or none.
    MKesLib::Status Find(long long recordNumber);
    bool HasTran() const { return m_hasTran; }
    // Throws ComponentError when no transaction is current.
    const std::string& Field(int index) const;
    // Every field of the current transaction, by TranColumn.
    const std::vector<std::string>& Fields() const { return m_tran; }
    const StoredRow& StoredTran() const { return m_stored; }
    const StoredRow& StoredBreak() const { return m_breakStored; }
    std::vector<StoredRow> StoredOutsideWalk();
    bool Broken() const { return m_broken; }
    const std::string& BrokenText() const { return m_brokenText; }

    // A transaction as a write of its field `index` finds it: its row, and
    // the field as the journal keeps the value it replaces.
    struct BeforeWrite {
        std::vector<std::string> Row;
        std::string OldText;
    };
    std::optional<BeforeWrite> ReadForWrite(long long recordNumber, int index);
    bool Exists(long long recordNumber);
    // A write of a transaction landed; `row` is the record as it is now.
    void Written(long long recordNumber, std::vector<std::string> row);
    // Reads the current transaction again, after the store may have changed
    // it underneath (an undo, a rollback, a new connection).
    void ReadAgainAfterChange();

private:
    std::vector<std::string> Row(const Sql::Statement& statement) const;
    static void ReadRow(const Sql::Statement& statement, std::vector<std::string>& row);
    // The same, with each value as stored, read once for both.
    static void ReadRowAndStored(const Sql::Statement& statement, std::vector<std::string>& row,
                                 StoredRow& stored);
    MKesLib::Result<bool> BrokenAt(long long link, const std::string& what);
    // On the server: reads the current product's rows at once, and the row
    // of each record in what is held (m_held).
    void HoldProductRows();
    // The walk's next row into m_tran (and m_stored when kept); its link on.
    long long ReadWalkedRow(const Sql::Statement& statement);
    // The walk stands on `link`, and goes on to `next`.
    bool Walked(long long link, long long next);
    void ReleaseProductRows();

    Sql::Database& m_database;
    ReadHold& m_hold;
    ProductReads& m_products;

    Sql::Statement m_byRecord;
    Sql::Statement m_recordsOfProduct;
    Sql::Statement m_countOfProduct;
    Sql::Statement m_rowsOfProduct;
    std::unordered_map<long long, long long> m_held; // record -> row of m_rowsOfProduct

    bool m_hasTran = false;
    long long m_record = 0;
    std::vector<std::string> m_tran;
    StoredRow m_stored;
    StoredRow m_breakStored;

    bool m_walkActive = false;
    bool m_forward = true;
    long long m_next = 0;
    long long m_last = 0;
    std::string m_code;
    std::unordered_set<long long> m_walked;
    bool m_broken = false;
    std::string m_brokenText;
};

} // namespace Sage
