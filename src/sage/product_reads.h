#pragma once

#include "sage/read_hold.h"
#include "sage/store_connection.h"
#include "sage/stored_value.h"
#include "shared/status.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace Sage {

// The session's reads of products: the count, the scan over a range of
// stock codes, finding one by its code, and the current product, which is
// either the scan's row or a copy of the record read by itself. The writes
// of a product's fields read and update the current product through it.
class ProductReads final : public HeldReader {
public:
    ProductReads(Sql::Database& database, ReadHold& hold);
    ProductReads(const ProductReads&) = delete;
    ProductReads& operator=(const ProductReads&) = delete;

    // Prepares the statements every login needs on the connection; the
    // scan's are prepared when first used.
    void Prepare();
    // The connection goes away: its statements go first; the product the
    // scan stood on is read again by its record on the next connection.
    void Drop();

    long long Count();
    void StartScan(const std::string& from, const std::string& to);
    // True with the next product current, false when the scan is at its
    // end; refused when no scan is under way.
    MKesLib::Result<bool> Next();
    bool Find(const std::string& stockCode);
    bool HasProduct() const { return m_source != Source::None; }
    // Throws ComponentError when no product is current.
    std::string Field(int index);
    // The current product as the store holds it now. Walks keep their rows
    // as stored only from then on, until the next Find.
    StoredRow Stored();
    bool KeepStored() const { return m_keepStored; }

    // For a write of field `index`: the current product read again as stored
    // now, and the field as the journal keeps the value it replaces; nothing
    // when the product no longer exists.
    std::optional<std::string> ReadForWrite(int index);
    long long RowId() const { return m_rowId; }
    // A write of the current product landed.
    void Written(int index, const std::string& text);

    // Reads the current product again, after the store may have changed it
    // underneath (an undo, a rollback, a new connection).
    void ReadAgainAfterChange();
    // The scan's row may be one a rollback takes back: the scan lets go of it.
    void LetGoOfScan();

    bool LetGo() override;
    void ReadAgain() override;

private:
    enum class Source { None, Scan, Copy };

    void EndScan();
    // The statement of the scan's shape of bounds, prepared when first used.
    void PrepareScan();
    Sql::Statement& Scan() { return m_scans[m_scanShape]; }
    bool LoadCopy(long long rowId);
    void CopyRow(const Sql::Statement& statement);

    Sql::Database& m_database;
    ReadHold& m_hold;

    Sql::Statement m_count;
    Sql::Statement m_byRowId;
    Sql::Statement m_byCode;
    Sql::Statement m_byCodeForUpdate;
    // One statement for each combination of bounds, prepared when first used.
    std::array<Sql::Statement, 4> m_scans;
    std::size_t m_scanShape = 0;
    std::string m_scanFrom;
    std::string m_scanTo;
    bool m_scanActive = false;
    bool m_scanLive = false;
    long long m_scanAfter = 0;

    Source m_source = Source::None;
    long long m_rowId = 0;
    std::vector<std::string> m_copy;
    // Walks keep their rows as stored only once someone has asked for the
    // current product as stored: a walk nobody checks costs nothing more.
    bool m_keepStored = false;
};

} // namespace Sage
