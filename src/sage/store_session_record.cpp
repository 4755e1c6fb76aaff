// The session's read of one transaction by its record: what a save reads of
// the transaction it corrects, in one statement however long the chain.
#include "sage/store_fields.h"
#include "sage/store_session.h"

namespace Sage {

MKesLib::Status StoreSession::FindTran(long long recordNumber) {
    // What the store holds now, as a new walk would read it; the walk's own
    // place in the chain no longer stands for the current transaction.
    EndRead();
    m_walkActive = false;
    m_hasTran = false;
    m_tran.clear();
    m_tranStored.clear();
    if (!HasProduct())
        return MKesLib::Status::Refused("No product is current");
    const std::string stockCode = ProductField(ProductColumn::StockCode);
    std::vector<std::string> row;
    {
        Sql::ResetOnExit reset(m_tranByRecord);
        m_tranByRecord.Bind(1, recordNumber);
        if (m_tranByRecord.Step())
            row = TranRow(m_tranByRecord);
    }
    const std::string record = std::to_string(recordNumber);
    if (row.empty())
        return MKesLib::Status::NotFound("There is no transaction with record number " + record);
    // Another product's record is never taken for this one's, whatever the
    // caller was shown.
    if (row[TranColumn::StockCode] != stockCode)
        return MKesLib::Status::Refused("Record " + record + " belongs to product " +
                                        row[TranColumn::StockCode] + ", not to " + stockCode);
    m_tranRecord = recordNumber;
    m_tran = std::move(row);
    m_hasTran = true;
    return {};
}

} // namespace Sage
