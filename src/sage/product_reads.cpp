#include "sage/product_reads.h"

#include "sage/field_values.h"
#include "sage/stock_data.h"
#include "sage/store_fields.h"

#include <climits>

namespace Sage {
namespace {

// The product fields that a scan delivers straight from its statement: what
// the product list reads for every product. Any other field is read with the
// whole record.
constexpr int kScanFieldCount = 5;

} // namespace

ProductReads::ProductReads(Sql::Database& database, ReadHold& hold)
    : m_database(database), m_hold(hold) {}

void ProductReads::Prepare() {
    const std::string columns = ProductFields().ColumnList();
    m_count = Sql::Statement(m_database, "SELECT count(*) FROM products");
    m_byRowId =
        Sql::Statement(m_database, "SELECT rowid, " + columns + " FROM products WHERE rowid = ?1");
    m_byCode = Sql::Statement(m_database,
                              "SELECT rowid, " + columns + " FROM products WHERE STOCK_CODE = ?1");
    if (m_scanActive)
        PrepareScan();
}

void ProductReads::Drop() {
    m_count = {};
    m_byRowId = {};
    m_byCode = {};
    m_byCodeForUpdate = {};
    for (Sql::Statement& scan : m_scans)
        scan = {};
    if (m_source == Source::Scan)
        m_source = Source::Copy;
    m_scanLive = false;
}

long long ProductReads::Count() {
    m_hold.End();
    Sql::ResetOnExit reset(m_count);
    return m_count.Step() ? m_count.Integer(0) : 0;
}

bool ProductReads::LetGo() {
    // A statement part way through its rows keeps its snapshot even after
    // COMMIT, so the scan lets go first; the product it stood on is then
    // read by its record.
    const bool fromScan = m_scanLive && m_source == Source::Scan;
    if (m_scanLive) {
        Scan().Reset();
        m_scanLive = false;
    }
    return fromScan;
}

void ProductReads::ReadAgain() {
    m_source = Source::None;
    LoadCopy(m_rowId);
}

void ProductReads::EndScan() {
    Scan().Reset();
    m_scanActive = false;
    m_scanLive = false;
    if (m_source == Source::Scan)
        m_source = Source::None;
}

void ProductReads::PrepareScan() {
    if (Scan().IsPrepared())
        return;
    std::string sql = "SELECT rowid";
    for (int i = 0; i < kScanFieldCount; ++i)
        sql += ", " + ProductFields()[i].Name;
    sql += " FROM products WHERE rowid > ?1";
    if (m_scanShape & 1u)
        sql += " AND STOCK_CODE >= ?2";
    if (m_scanShape & 2u)
        sql += " AND STOCK_CODE <= ?3";
    sql += " ORDER BY rowid";
    Scan() = Sql::Statement(m_database, sql);
}

void ProductReads::StartScan(const std::string& from, const std::string& to) {
    EndScan();
    m_hold.End();
    m_scanShape = (from.empty() ? 0u : 1u) | (to.empty() ? 0u : 2u);
    PrepareScan();
    m_scanFrom = from;
    m_scanTo = to;
    m_scanAfter = LLONG_MIN;
    m_scanActive = true;
    m_source = Source::None;
}

MKesLib::Result<bool> ProductReads::Next() {
    if (!m_scanActive)
        return MKesLib::Status::Refused("No product scan is in progress");
    Sql::Statement& scan = Scan();
    try {
        m_hold.Hold();
        if (!m_scanLive) {
            scan.Bind(1, m_scanAfter);
            if (!m_scanFrom.empty())
                scan.Bind(2, m_scanFrom);
            if (!m_scanTo.empty())
                scan.Bind(3, m_scanTo);
            m_scanLive = true;
        }
        if (scan.Step()) {
            m_rowId = scan.Integer(0);
            m_scanAfter = m_rowId;
            m_source = Source::Scan;
            return true;
        }
    } catch (...) {
        // A failed step leaves the statement reset; the next call binds again.
        scan.Reset();
        m_scanLive = false;
        m_source = Source::None;
        m_hold.Release();
        throw;
    }
    EndScan();
    m_hold.End();
    m_source = Source::None;
    return false;
}

void ProductReads::CopyRow(const Sql::Statement& statement) {
    const FieldTable& fields = ProductFields();
    m_copy.resize(static_cast<std::size_t>(fields.Size()));
    for (int i = 0; i < fields.Size(); ++i)
        m_copy[static_cast<std::size_t>(i)] = FieldText(fields[i], statement, i + 1);
    m_rowId = statement.Integer(0);
    m_source = Source::Copy;
}

bool ProductReads::LoadCopy(long long rowId) {
    Sql::ResetOnExit reset(m_byRowId);
    m_byRowId.Bind(1, rowId);
    if (!m_byRowId.Step()) {
        m_source = Source::None;
        return false;
    }
    CopyRow(m_byRowId);
    return true;
}

bool ProductReads::Find(const std::string& stockCode) {
    m_keepStored = false;
    EndScan();
    m_hold.End();
    m_source = Source::None;
    // On a server, a group of changes holds the row of the product it finds
    // until it ends, so that no other desk moves its figures between this
    // save's reading them and writing them back.
    const bool lock = m_hold.InGroup() && m_database.Kind() == Sql::Backend::Server;
    if (lock && !m_byCodeForUpdate.IsPrepared())
        m_byCodeForUpdate =
            Sql::Statement(m_database, "SELECT rowid, " + ProductFields().ColumnList() +
                                           " FROM products WHERE STOCK_CODE = ?1 FOR UPDATE");
    Sql::Statement& find = lock ? m_byCodeForUpdate : m_byCode;
    Sql::ResetOnExit reset(find);
    find.Bind(1, stockCode);
    if (!find.Step())
        return false;
    CopyRow(find);
    return true;
}

std::string ProductReads::Field(int index) {
    if (m_source == Source::None)
        throw ComponentError("No product is current");
    if (m_source == Source::Scan) {
        if (index < kScanFieldCount)
            return FieldText(ProductFields()[index], Scan(), index + 1);
        if (!LoadCopy(m_rowId))
            throw ComponentError("The current product no longer exists");
    }
    return m_copy[static_cast<std::size_t>(index)];
}

StoredRow ProductReads::Stored() {
    if (!HasProduct())
        throw ComponentError("No product is current");
    m_keepStored = true;
    m_hold.End();
    Sql::ResetOnExit reset(m_byRowId);
    m_byRowId.Bind(1, m_rowId);
    if (!m_byRowId.Step())
        throw ComponentError("The current product no longer exists");
    StoredRow row;
    // Column 0 of the statement is the rowid.
    for (int i = 0; i < ProductFields().Size(); ++i)
        row.push_back(m_byRowId.Stored(i + 1));
    return row;
}

std::optional<std::string> ProductReads::ReadForWrite(int index) {
    // The record as stored now, not as we last saw it: the journal's old
    // text must be what the write replaced, as it was stored.
    Sql::ResetOnExit reset(m_byRowId);
    m_byRowId.Bind(1, m_rowId);
    if (!m_byRowId.Step())
        return std::nullopt;
    CopyRow(m_byRowId);
    return JournalText(ProductFields()[index], m_byRowId, index + 1);
}

void ProductReads::Written(int index, const std::string& text) {
    m_copy[static_cast<std::size_t>(index)] = text;
}

void ProductReads::ReadAgainAfterChange() {
    if (m_source != Source::None)
        LoadCopy(m_rowId);
}

void ProductReads::LetGoOfScan() {
    Scan().Reset();
    m_scanLive = false;
}

} // namespace Sage
