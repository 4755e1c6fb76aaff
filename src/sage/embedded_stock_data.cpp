#include "sage/embedded_stock_data.h"

#include "sage/field_values.h"
#include "sage/store_fields.h"
#include "sage/store_session.h"

namespace Sage {
namespace {

constexpr const char* kNotLoggedIn = "Not logged in to a company";

} // namespace

EmbeddedStockData::EmbeddedStockData() = default;

EmbeddedStockData::~EmbeddedStockData() = default;

bool EmbeddedStockData::Refuse(const std::string& reason) {
    m_lastError = reason;
    return false;
}

// The boundary of every Boolean operation: nothing thrown underneath passes
// it; a failure becomes false with its text in GetLastError.
template <typename Operation> bool EmbeddedStockData::Answer(Operation&& operation) {
    m_lastError.clear();
    if (!m_session)
        return Refuse(kNotLoggedIn);
    try {
        return operation(*m_session);
    } catch (const Sql::SqliteError& error) {
        return Refuse(StoreErrorText(error));
    } catch (const std::exception& error) {
        return Refuse(error.what());
    }
}

// The boundary of every text operation: a failure passes up as
// ComponentError, with the same text in GetLastError.
template <typename Operation> std::string EmbeddedStockData::AnswerText(Operation&& operation) {
    m_lastError.clear();
    if (!m_session) {
        m_lastError = kNotLoggedIn;
        throw ComponentError(m_lastError);
    }
    try {
        return operation(*m_session);
    } catch (const ComponentError& error) {
        m_lastError = error.what();
        throw;
    } catch (const Sql::SqliteError& error) {
        m_lastError = StoreErrorText(error);
    } catch (const std::exception& error) {
        m_lastError = error.what();
    }
    throw ComponentError(m_lastError);
}

std::string EmbeddedStockData::GetLastError() {
    return m_lastError;
}

std::string EmbeddedStockData::GetProductCount() {
    return AnswerText([](StoreSession& session) { return std::to_string(session.ProductCount()); });
}

bool EmbeddedStockData::Login(const std::string& dataPath, const std::string& userName,
                              const std::string& password) {
    m_lastError.clear();
    m_session.reset();
    std::string reason;
    try {
        m_session = StoreSession::Open(dataPath, userName, password, reason);
    } catch (const std::exception& error) {
        reason = error.what();
    }
    return m_session ? true : Refuse(reason);
}

void EmbeddedStockData::Logout() {
    // Closing the connection undoes a group of changes that was never
    // committed, and closing the lock file ends the login.
    m_session.reset();
}

bool EmbeddedStockData::StartProductScan(const std::string& from, const std::string& to) {
    return Answer([&](StoreSession& session) {
        session.StartProductScan(from, to);
        return true;
    });
}

bool EmbeddedStockData::NextProduct() {
    return Answer([&](StoreSession& session) {
        std::string reason;
        return session.NextProduct(reason) || (reason.empty() ? false : Refuse(reason));
    });
}

bool EmbeddedStockData::FindProduct(const std::string& stockCode) {
    return Answer([&](StoreSession& session) {
        return session.FindProduct(stockCode) ||
               Refuse("There is no product with stock code " + stockCode);
    });
}

std::string EmbeddedStockData::GetProductField(const std::string& fieldName) {
    return AnswerText([&](StoreSession& session) {
        const auto index = ProductFields().Find(fieldName);
        if (!index)
            throw ComponentError(fieldName + " is not a product field");
        return session.ProductField(*index);
    });
}

std::string EmbeddedStockData::GetTranCount() {
    return AnswerText(
        [](StoreSession& session) { return session.ProductField(ProductColumn::NoOfTran); });
}

bool EmbeddedStockData::SetProductField(const std::string& fieldName, const std::string& value) {
    return Answer([&](StoreSession& session) {
        const auto index = ProductFields().Find(fieldName);
        if (!index)
            return Refuse(fieldName + " is not a product field");
        const FieldInfo& field = ProductFields()[*index];
        if (field.ReadOnly)
            return Refuse(field.Name + " cannot be changed: it is read-only");
        std::string reason;
        const auto checked = CheckFieldValue(field, value, field.MaxLength, reason);
        if (!checked)
            return Refuse(reason);
        return session.WriteProductField(*index, *checked, reason) || Refuse(reason);
    });
}

bool EmbeddedStockData::StartTranScan(bool fromFirst) {
    return Answer([&](StoreSession& session) {
        std::string reason;
        return session.StartTranScan(fromFirst, reason) || Refuse(reason);
    });
}

bool EmbeddedStockData::NextTran() {
    return Answer([&](StoreSession& session) {
        std::string reason;
        return session.NextTran(reason) || (reason.empty() ? false : Refuse(reason));
    });
}

std::string EmbeddedStockData::GetTranField(const std::string& fieldName) {
    return AnswerText([&](StoreSession& session) {
        const auto index = TransactionFields().Find(fieldName);
        if (!index)
            throw ComponentError(fieldName + " is not a transaction field");
        return session.TranField(*index);
    });
}

bool EmbeddedStockData::SetTranField(const std::string& recordNumber, const std::string& fieldName,
                                     const std::string& value) {
    return Answer([&](StoreSession& session) {
        const auto record = ParseWholeNumber(recordNumber);
        if (!record || *record <= 0)
            return Refuse("\"" + recordNumber + "\" is not a record number");
        const auto index = TransactionFields().Find(fieldName);
        if (!index)
            return Refuse(fieldName + " is not a transaction field");
        const FieldInfo& field = TransactionFields()[*index];
        if (field.ReadOnly)
            return Refuse(field.Name + " cannot be changed: it is read-only");
        const int maxLength =
            *index == TranColumn::Reference ? session.ReferenceLength() : field.MaxLength;
        std::string reason;
        const auto checked = CheckFieldValue(field, value, maxLength, reason);
        if (!checked)
            return Refuse(reason);
        return session.WriteTranField(*record, *index, *checked, reason) || Refuse(reason);
    });
}

std::string EmbeddedStockData::GetSetupField(const std::string& fieldName) {
    return AnswerText([&](StoreSession& session) {
        auto value = session.SetupValue(fieldName);
        if (!value)
            throw ComponentError(fieldName + " is not a setup field of this company");
        return *std::move(value);
    });
}

std::string EmbeddedStockData::ComponentVersion() {
    return "1.0 (embedded)";
}

bool EmbeddedStockData::ChainBroken() {
    return m_session && m_session->ChainBroken();
}

std::string EmbeddedStockData::BrokenChainText() {
    return m_session ? m_session->BrokenChainText() : std::string();
}

bool EmbeddedStockData::BeginChanges() {
    return Answer([&](StoreSession& session) {
        std::string reason;
        return session.BeginChanges(reason) || Refuse(reason);
    });
}

bool EmbeddedStockData::CommitChanges() {
    return Answer([&](StoreSession& session) {
        std::string reason;
        return session.CommitChanges(reason) || Refuse(reason);
    });
}

void EmbeddedStockData::RollbackChanges() {
    Answer([](StoreSession& session) {
        session.RollbackChanges();
        return true;
    });
}

bool EmbeddedStockData::AddJournalNote(const std::string& recordNumber, const std::string& note) {
    return Answer([&](StoreSession& session) {
        const auto record = ParseWholeNumber(recordNumber);
        if (!record || *record <= 0)
            return Refuse("\"" + recordNumber + "\" is not a record number");
        std::string reason;
        return session.WriteNote(*record, note, reason) || Refuse(reason);
    });
}

bool EmbeddedStockData::ReloadSetup() {
    return Answer([](StoreSession& session) {
        session.ReloadSetup();
        return true;
    });
}

} // namespace Sage
