#include "sage/chain_reads.h"

#include "sage/field_values.h"
#include "sage/stock_data.h"
#include "sage/store_fields.h"
#include "shared/text_rules.h"

#include <algorithm>

namespace Sage {

ChainReads::ChainReads(Sql::Database& database, ReadHold& hold, ProductReads& products)
    : m_database(database), m_hold(hold), m_products(products) {}

void ChainReads::Prepare() {
    m_byRecord = Sql::Statement(m_database, "SELECT " + TransactionFields().ColumnList() +
                                                " FROM transactions WHERE RECORD_NUMBER = ?1");
    m_recordsOfProduct = Sql::Statement(
        m_database,
        "SELECT RECORD_NUMBER FROM transactions WHERE STOCK_CODE = ?1 ORDER BY RECORD_NUMBER");
    m_countOfProduct =
        Sql::Statement(m_database, "SELECT COUNT(*) FROM transactions WHERE STOCK_CODE = ?1");
    m_rowsOfProduct = Sql::Statement(m_database, "SELECT " + TransactionFields().ColumnList() +
                                                     " FROM transactions WHERE STOCK_CODE = ?1");
}

void ChainReads::Drop() {
    m_byRecord = {};
    m_recordsOfProduct = {};
    m_countOfProduct = {};
    m_rowsOfProduct = {};
    m_held.clear();
}

void ChainReads::HoldProductRows() {
    // Every row of the product in one statement: a server is a round trip
    // away, and a walk of one row a statement would wait once a row. The
    // walk then follows the links through what is held; only a link that
    // leads out of the product is read on its own, to say where it leads.
    m_rowsOfProduct.Reset();
    m_held.clear();
    m_rowsOfProduct.Bind(1, m_code);
    for (long long row = 0; m_rowsOfProduct.Step(); ++row)
        m_held.emplace(m_rowsOfProduct.Integer(TranColumn::RecordNumber), row);
}

void ChainReads::ReleaseProductRows() {
    m_held.clear();
    m_rowsOfProduct.Reset();
}

std::vector<std::string> ChainReads::Row(const Sql::Statement& statement) const {
    std::vector<std::string> row;
    ReadRow(statement, row);
    return row;
}

void ChainReads::ReadRow(const Sql::Statement& statement, std::vector<std::string>& row) {
    const FieldTable& fields = TransactionFields();
    row.resize(static_cast<std::size_t>(fields.Size()));
    for (int i = 0; i < fields.Size(); ++i) {
        std::string& text = row[static_cast<std::size_t>(i)];
        // A text goes into the room the field's text had before, which a
        // walk's next row mostly fits: a long chain asks the heap for none.
        if (fields[i].Kind == FieldKind::Text)
            text.assign(statement.TextView(i));
        else
            text = FieldText(fields[i], statement, i);
    }
}

void ChainReads::ReadRowAndStored(const Sql::Statement& statement, std::vector<std::string>& row,
                                  StoredRow& stored) {
    const FieldTable& fields = TransactionFields();
    const auto size = static_cast<std::size_t>(fields.Size());
    row.resize(size);
    stored.resize(size);
    using Kind = StoredValue::Kind;
    for (int i = 0; i < fields.Size(); ++i) {
        const FieldKind kind = fields[i].Kind;
        StoredValue& value = stored[static_cast<std::size_t>(i)];
        std::string& text = row[static_cast<std::size_t>(i)];
        statement.ReadStored(i, value, kind != FieldKind::Text && kind != FieldKind::Date);
        // The text is made from the value just read where the field holds
        // what it should; anything else is read again as the field reads it.
        switch (kind) {
        case FieldKind::Text:
            if (value.Type == Kind::Text) {
                text.assign(value.Text);
                continue;
            }
            break;
        case FieldKind::Date:
            if (value.Type == Kind::Text) {
                text = DateTextFromStore(value.Text);
                continue;
            }
            break;
        case FieldKind::Link:
        case FieldKind::Type:
            if (value.Type == Kind::Integer) {
                text = std::to_string(value.Integer);
                continue;
            }
            break;
        case FieldKind::Number:
            if (value.Type == Kind::Integer || value.Type == Kind::Real) {
                text = MKesLib::NumberToText(value.Real);
                continue;
            }
            break;
        }
        text = FieldText(fields[i], statement, i);
    }
}

void ChainReads::ReadAgainAfterChange() {
    // What is held was read before the change: the rest of a walk reads
    // each row as the store holds it now.
    ReleaseProductRows();
    if (!m_hasTran)
        return;
    Sql::ResetOnExit reset(m_byRecord);
    m_byRecord.Bind(1, m_record);
    m_hasTran = m_byRecord.Step();
    if (m_hasTran)
        m_tran = Row(m_byRecord);
}

MKesLib::Status ChainReads::Start(bool forward) {
    // A new walk reads what the store holds now, not what an earlier one saw.
    m_hold.End();
    if (!m_products.HasProduct())
        return MKesLib::Status::Refused("No product is current");
    m_code = m_products.Field(ProductColumn::StockCode);
    const auto start = ParseWholeNumber(
        m_products.Field(forward ? ProductColumn::FirstTran : ProductColumn::LastTran));
    m_next = start.value_or(0);
    m_forward = forward;
    m_last = 0;
    m_walked.clear();
    // Room for the chain as its counter gives it, within reason: a damaged
    // counter must not reserve the memory it names.
    constexpr long long kMostReserved = 1 << 20;
    const auto count = ParseWholeNumber(m_products.Field(ProductColumn::NoOfTran)).value_or(0);
    m_walked.reserve(static_cast<std::size_t>(std::clamp(count, 0LL, kMostReserved)));
    m_walkActive = true;
    m_broken = false;
    m_brokenText.clear();
    m_hasTran = false;
    m_tran.clear();
    m_stored.clear();
    m_breakStored.clear();
    ReleaseProductRows();
    if (m_database.Kind() == Sql::Backend::Server)
        HoldProductRows();
    return {};
}

MKesLib::Status ChainReads::Find(long long recordNumber) {
    // What the store holds now, as a new walk would read it; the walk's own
    // place in the chain no longer stands for the current transaction.
    m_hold.End();
    m_walkActive = false;
    m_hasTran = false;
    m_tran.clear();
    m_stored.clear();
    if (!m_products.HasProduct())
        return MKesLib::Status::Refused("No product is current");
    const std::string stockCode = m_products.Field(ProductColumn::StockCode);
    std::vector<std::string> row;
    {
        Sql::ResetOnExit reset(m_byRecord);
        m_byRecord.Bind(1, recordNumber);
        if (m_byRecord.Step())
            row = Row(m_byRecord);
    }
    const std::string record = std::to_string(recordNumber);
    if (row.empty())
        return MKesLib::Status::NotFound("There is no transaction with record number " + record);
    // Another product's record is never taken for this one's, whatever the
    // caller was shown.
    if (row[TranColumn::StockCode] != stockCode)
        return MKesLib::Status::Refused("Record " + record + " belongs to product " +
                                        row[TranColumn::StockCode] + ", not to " + stockCode);
    m_record = recordNumber;
    m_tran = std::move(row);
    m_hasTran = true;
    return {};
}

MKesLib::Result<bool> ChainReads::BrokenAt(long long link, const std::string& what) {
    m_walkActive = false;
    m_broken = true;
    m_brokenText = "Chain of " + m_code + " broken " +
                   (m_last == 0 ? std::string(m_forward ? "at its first link" : "at its last link")
                                : "after record " + std::to_string(m_last)) +
                   ": record " + std::to_string(link) + " " + what;
    m_hold.End();
    return MKesLib::Status::Damaged(m_brokenText);
}

MKesLib::Result<bool> ChainReads::Next() {
    if (!m_walkActive)
        return MKesLib::Status::Refused("No transaction scan is in progress");
    m_hasTran = false;
    const long long link = m_next;
    if (link == 0) {
        m_walkActive = false;
        m_hold.End();
        return false;
    }
    if (m_walked.count(link) > 0)
        return BrokenAt(link, "was already read");
    // The row, as text and as stored, goes into the buffers of the one
    // before: nothing reads them while no transaction is current.
    bool found = false;
    long long next = 0;
    if (const auto held = m_held.find(link);
        held != m_held.end() && m_rowsOfProduct.MoveTo(held->second))
        return Walked(link, ReadWalkedRow(m_rowsOfProduct));
    try {
        m_hold.Hold();
        Sql::ResetOnExit reset(m_byRecord);
        m_byRecord.Bind(1, link);
        if (m_byRecord.Step()) {
            found = true;
            next = ReadWalkedRow(m_byRecord);
        }
    } catch (...) {
        m_stored.clear();
        m_hold.Release();
        throw;
    }
    if (!found) {
        m_stored.clear();
        return BrokenAt(link, "does not exist");
    }
    if (m_tran[TranColumn::StockCode] != m_code) {
        m_breakStored = std::move(m_stored);
        m_stored.clear();
        return BrokenAt(link, "belongs to product " + m_tran[TranColumn::StockCode]);
    }
    return Walked(link, next);
}

long long ChainReads::ReadWalkedRow(const Sql::Statement& statement) {
    if (m_products.KeepStored()) {
        ReadRowAndStored(statement, m_tran, m_stored);
    } else {
        ReadRow(statement, m_tran);
        m_stored.clear();
    }
    return statement.Integer(m_forward ? TranColumn::NextItem : TranColumn::PrevItem);
}

bool ChainReads::Walked(long long link, long long next) {
    m_walked.insert(link);
    m_last = link;
    m_next = next;
    m_record = link;
    m_hasTran = true;
    return true;
}

std::vector<StoredRow> ChainReads::StoredOutsideWalk() {
    std::vector<StoredRow> rows;
    if (m_code.empty())
        return rows;
    m_hold.End();
    if (!m_held.empty()) {
        // The product's rows are held: those the walk did not reach are
        // among them, and are read from there in record order.
        std::vector<std::pair<long long, long long>> left;
        for (const auto& [record, row] : m_held)
            if (m_walked.count(record) == 0)
                left.emplace_back(record, row);
        std::sort(left.begin(), left.end());
        for (const auto& [record, row] : left) {
            if (!m_rowsOfProduct.MoveTo(row))
                continue;
            StoredRow& stored = rows.emplace_back();
            for (int i = 0; i < TransactionFields().Size(); ++i)
                stored.push_back(m_rowsOfProduct.Stored(i));
        }
        ReleaseProductRows();
        return rows;
    }
    // Every record walked is the product's and was walked once, so as many
    // of the product's records as were walked leave none outside: on a
    // whole chain, the common case, nothing is read row by row at all.
    {
        Sql::ResetOnExit reset(m_countOfProduct);
        m_countOfProduct.Bind(1, m_code);
        if (m_countOfProduct.Step() &&
            m_countOfProduct.Integer(0) == static_cast<long long>(m_walked.size()))
            return rows;
    }
    // The record numbers alone next: the rows outside are mostly few.
    std::vector<long long> outside;
    {
        Sql::ResetOnExit reset(m_recordsOfProduct);
        m_recordsOfProduct.Bind(1, m_code);
        while (m_recordsOfProduct.Step()) {
            const long long record = m_recordsOfProduct.Integer(0);
            if (m_walked.count(record) == 0)
                outside.push_back(record);
        }
    }
    for (const long long record : outside) {
        Sql::ResetOnExit reset(m_byRecord);
        m_byRecord.Bind(1, record);
        if (!m_byRecord.Step())
            continue;
        StoredRow& row = rows.emplace_back();
        for (int i = 0; i < TransactionFields().Size(); ++i)
            row.push_back(m_byRecord.Stored(i));
    }
    return rows;
}

const std::string& ChainReads::Field(int index) const {
    if (!m_hasTran)
        throw ComponentError("No transaction is current");
    return m_tran[static_cast<std::size_t>(index)];
}

std::optional<ChainReads::BeforeWrite> ChainReads::ReadForWrite(long long recordNumber, int index) {
    Sql::ResetOnExit reset(m_byRecord);
    m_byRecord.Bind(1, recordNumber);
    if (!m_byRecord.Step())
        return std::nullopt;
    return BeforeWrite{Row(m_byRecord), JournalText(TransactionFields()[index], m_byRecord, index)};
}

bool ChainReads::Exists(long long recordNumber) {
    Sql::ResetOnExit reset(m_byRecord);
    m_byRecord.Bind(1, recordNumber);
    return m_byRecord.Step();
}

void ChainReads::Written(long long recordNumber, std::vector<std::string> row) {
    ReleaseProductRows();
    if (m_hasTran && m_record == recordNumber)
        m_tran = std::move(row);
}

} // namespace Sage
