/*
 * Carries out the stock data component's operations against a session that Login makes, routing
 * each logged-in operation through a boundary. Answer serves the Boolean operations and AnswerText
 * the text ones: each clears the last error, handles a missing session, then hands the work to
 * Run. Run first remakes a connection marked as lost, then turns anything thrown into a
 * ComponentError whose text it also keeps for GetLastError. Values to be written are checked
 * against the product or transaction field table before they reach the session's writer. The
 * stored-row and chain accessors answer empty, null or false without a session, and not all of
 * them pass through Run.
 */
#include "sage/embedded_stock_data.h"

#include "sage/field_values.h"
#include "sage/store_fields.h"
#include "sage/store_session.h"

namespace Sage {
namespace {

// The text GetLastError holds when an operation is asked for without a session.
constexpr const char* kNotLoggedIn = "Not logged in to a company";

// The value a write of a field would store, checked as the write checks it;
// `index` is the field's column.
MKesLib::Result<CheckedValue> CheckedValueOf(const FieldTable& table, const char* what,
                                             const std::string& fieldName, const std::string& value,
                                             int referenceLength, int& index) {
    const auto found = table.Find(fieldName);
    if (!found)
        return MKesLib::Status::Refused(fieldName + " is not a " + what + " field");
    // The index is set as soon as the field is found, so the caller's index is filled even when
    // the write is then refused.
    index = *found;
    const FieldInfo& field = table[index];
    if (field.ReadOnly)
        return MKesLib::Status::Refused(field.Name + " cannot be changed: it is read-only");
    // Only the Reference column of the table that TransactionFields returns takes its limit from
    // the caller, and the tables are compared by identity. Every other field keeps the table's
    // MaxLength.
    const int maxLength = &table == &TransactionFields() && index == TranColumn::Reference
                              ? referenceLength
                              : field.MaxLength;
    return CheckFieldValue(field, value, maxLength);
}

MKesLib::Result<CheckedValue> CheckedProductValue(const std::string& fieldName,
                                                  const std::string& value, int& index) {
    // Product fields never take the caller's limit, so the 0 passed here is never read.
    return CheckedValueOf(ProductFields(), "product", fieldName, value, 0, index);
}

MKesLib::Result<CheckedValue> CheckedTranValue(const std::string& fieldName,
                                               const std::string& value, int referenceLength,
                                               int& index) {
    return CheckedValueOf(TransactionFields(), "transaction", fieldName, value, referenceLength,
                          index);
}

} // namespace

EmbeddedStockData::EmbeddedStockData() = default;

EmbeddedStockData::~EmbeddedStockData() = default;

// Keeps the reason for GetLastError and returns false, so callers can write `ok || Refuse(reason)`
// and the reason is only recorded when the first part is false.
bool EmbeddedStockData::Refuse(const std::string& reason) {
    m_lastError = reason;
    return false;
}

// Runs an operation of the session. Whatever fails underneath leaves it as
// ComponentError, with the same text in GetLastError; a false answer is only
// ever a plain "no".
template <typename Operation>
auto EmbeddedStockData::Run(std::string_view action, Operation&& operation) {
    try {
        // A connection to a server that broke off is made again by the next
        // action, never by a retry of the one that failed: whether a write
        // cut off on its way landed is not known.
        if (m_connectionLost) {
            if (const MKesLib::Status reconnected = m_session->Reconnect(); !reconnected.Ok())
                throw ComponentError(
                    std::string(action) +
                    " failed: the connection to the "
                    "database server of the company " +
                    m_session->Login().CompanyLabel() +
                    " broke off, and it cannot be made again: " + reconnected.Reason());
            m_connectionLost = false;
        }
        // Run's return type is whatever the operation returns, so a Boolean, a text, a row or a
        // number passes through unchanged.
        return operation(*m_session);
    } catch (const ComponentError& error) {
        m_lastError = error.what();
    } catch (const Sql::StoreError& error) {
        // Only a lost connection is marked for the next action to remake. Other store errors leave
        // the connection as it is.
        if (error.Kind() == Sql::ErrorKind::Lost)
            m_connectionLost = true;
        m_lastError = StoreFailureText(action, m_session->Login().CompanyLabel(), error);
    } catch (const std::exception& error) {
        m_lastError = std::string(action) + " failed: " + error.what();
    }
    // Every catch branch ends here, so a failed operation never returns a value.
    throw ComponentError(m_lastError);
}

// The boundary of every Boolean operation: false for "no" (or no login),
// ComponentError for "could not".
template <typename Operation>
bool EmbeddedStockData::Answer(std::string_view action, Operation&& operation) {
    m_lastError.clear();
    // Without a session the Boolean contract counts this as a "no": false with kNotLoggedIn, not
    // an exception.
    if (!m_session)
        return Refuse(kNotLoggedIn);
    return Run(action, std::forward<Operation>(operation));
}

// The boundary of every text operation: a failure passes up as
// ComponentError, with the same text in GetLastError.
template <typename Operation>
std::string EmbeddedStockData::AnswerText(std::string_view action, Operation&& operation) {
    m_lastError.clear();
    // A text answer has no "no" to give, so a missing login throws, with the same text left in
    // GetLastError.
    if (!m_session) {
        m_lastError = kNotLoggedIn;
        throw ComponentError(m_lastError);
    }
    return Run(action, std::forward<Operation>(operation));
}

std::string EmbeddedStockData::GetLastError() {
    return m_lastError;
}

std::string EmbeddedStockData::GetProductCount() {
    return AnswerText("Counting the products", [](StoreSession& session) {
        // The count is turned into decimal text.
        return std::to_string(session.Products().Count());
    });
}

bool EmbeddedStockData::Login(const std::string& dataPath, const std::string& userName,
                              const std::string& password) {
    m_lastError.clear();
    // Any earlier session is dropped first, so a refused or failed login leaves nobody logged in.
    m_session.reset();
    m_connectionLost = false;
    std::string reason;
    try {
        // A result that fails is a refusal and becomes false with its reason. Only exceptions
        // become ComponentError.
        auto opened = StoreSession::Open(dataPath, userName, password);
        if (opened.Ok())
            m_session = std::move(opened).Value();
        else
            reason = opened.Reason();
    } catch (const ComponentError& error) {
        m_lastError = error.what();
        // Rethrown unchanged; its text is already kept for GetLastError.
        throw;
    } catch (const std::exception& error) {
        m_lastError = "Logging in to " + dataPath + " failed: " + error.what();
        throw ComponentError(m_lastError);
    }
    // False here means Open refused, and carries Open's reason.
    return m_session ? true : Refuse(reason);
}

void EmbeddedStockData::Logout() {
    // Closing the connection undoes a group of changes that was never
    // committed, and closing the lock file ends the login.
    m_session.reset();
}

bool EmbeddedStockData::StartProductScan(const std::string& from, const std::string& to) {
    return Answer("Starting the product scan", [&](StoreSession& session) {
        // The scan start answers true whenever StartScan does not throw.
        session.Products().StartScan(from, to);
        return true;
    });
}

bool EmbeddedStockData::NextProduct() {
    return Answer("Reading the next product", [&](StoreSession& session) {
        const MKesLib::Result<bool> next = session.Products().Next();
        // A failed result is a refusal, false with its reason. A successful false is the end of
        // the scan and leaves GetLastError empty.
        return next.Ok() ? next.Value() : Refuse(next.Reason());
    });
}

bool EmbeddedStockData::FindProduct(const std::string& stockCode) {
    return Answer("Finding a product", [&](StoreSession& session) {
        // Refuse runs only when Find answers false, thanks to the short-circuit.
        return session.Products().Find(stockCode) ||
               Refuse("There is no product with stock code " + stockCode);
    });
}

std::string EmbeddedStockData::GetProductField(const std::string& fieldName) {
    return AnswerText("Reading a product field", [&](StoreSession& session) {
        // The name is looked up in the product table before the session is asked. An unknown name
        // throws inside Run, which keeps the text as it is.
        const auto index = ProductFields().Find(fieldName);
        if (!index)
            throw ComponentError(fieldName + " is not a product field");
        return session.Products().Field(*index);
    });
}

std::string EmbeddedStockData::GetTranCount() {
    return AnswerText("Counting the transactions", [](StoreSession& session) {
        // The answer is the current product's NoOfTran column as read, not a count made by walking
        // the chain.
        return session.Products().Field(ProductColumn::NoOfTran);
    });
}

bool EmbeddedStockData::SetProductField(const std::string& fieldName, const std::string& value) {
    return Answer("Saving a product field", [&](StoreSession& session) {
        int index = 0;
        // The check fills `index` with the field's column, and that column is then used for the
        // write.
        const auto checked = CheckedProductValue(fieldName, value, index);
        if (!checked.Ok())
            return Refuse(checked.Reason());
        const MKesLib::Status written = session.Writes().WriteProductField(index, checked.Value());
        return written.Ok() || Refuse(written.Reason());
    });
}

bool EmbeddedStockData::StartTranScan(bool fromFirst) {
    return Answer("Starting the transaction walk", [&](StoreSession& session) {
        // The direction is passed to the chain as given: true starts from FIRST_TRAN, false from
        // LAST_TRAN.
        const MKesLib::Status started = session.Chain().Start(fromFirst);
        return started.Ok() || Refuse(started.Reason());
    });
}

bool EmbeddedStockData::NextTran() {
    return Answer("Reading the next transaction", [&](StoreSession& session) {
        const MKesLib::Result<bool> next = session.Chain().Next();
        return next.Ok() ? next.Value() : Refuse(next.Reason());
    });
}

std::string EmbeddedStockData::GetTranField(const std::string& fieldName) {
    return AnswerText("Reading a transaction field", [&](StoreSession& session) {
        const auto index = TransactionFields().Find(fieldName);
        if (!index)
            throw ComponentError(fieldName + " is not a transaction field");
        return session.Chain().Field(*index);
    });
}

const std::vector<std::string>* EmbeddedStockData::CurrentTranFields() {
    // After a connection broke off, GetTranField answers: it makes the
    // connection again first, or says why it cannot.
    if (!m_session || m_connectionLost || !m_session->Chain().HasTran())
        return nullptr;
    // Unlike the other reads, this neither clears nor sets GetLastError.
    return &m_session->Chain().Fields();
}

bool EmbeddedStockData::FindTran(const std::string& recordNumber) {
    return Answer("Finding a transaction", [&](StoreSession& session) {
        // Zero, negative and non-numeric texts such as "0", "-3" or "12a" are refused before the
        // store is touched.
        const auto record = ParseWholeNumber(recordNumber);
        if (!record || *record <= 0)
            return Refuse("\"" + recordNumber + "\" is not a record number");
        const MKesLib::Status found = session.Chain().Find(*record);
        return found.Ok() || Refuse(found.Reason());
    });
}

bool EmbeddedStockData::SetTranField(const std::string& recordNumber, const std::string& fieldName,
                                     const std::string& value) {
    return Answer("Saving a transaction field", [&](StoreSession& session) {
        const auto record = ParseWholeNumber(recordNumber);
        if (!record || *record <= 0)
            return Refuse("\"" + recordNumber + "\" is not a record number");
        int index = 0;
        // The login's reference length is passed, so the Reference field is held to this company's
        // limit rather than the table's.
        const auto checked =
            CheckedTranValue(fieldName, value, session.Login().ReferenceLength(), index);
        if (!checked.Ok())
            return Refuse(checked.Reason());
        const MKesLib::Status written =
            session.Writes().WriteTranField(*record, index, checked.Value());
        return written.Ok() || Refuse(written.Reason());
    });
}

std::string EmbeddedStockData::GetSetupField(const std::string& fieldName) {
    return AnswerText("Reading a setup value", [&](StoreSession& session) {
        auto value = session.Setup().Value(fieldName);
        // A name the setup does not hold throws, rather than answering an empty text.
        if (!value)
            throw ComponentError(fieldName + " is not a setup field of this company");
        return *std::move(value);
    });
}

StoredRow EmbeddedStockData::StoredProductRow() {
    m_lastError.clear();
    if (!m_session)
        return {};
    return Run("Reading the product as stored",
               [](StoreSession& session) { return session.Products().Stored(); });
}

const StoredRow& EmbeddedStockData::StoredTranRow() {
    // This bypasses Answer and Run, so it leaves GetLastError as it was.
    return m_session ? m_session->Chain().StoredTran() : NoStoredRow();
}

StoredRow EmbeddedStockData::StoredBreakRow() {
    // This goes straight to the chain and does not touch GetLastError.
    return m_session ? m_session->Chain().StoredBreak() : StoredRow();
}

std::vector<StoredRow> EmbeddedStockData::StoredRowsOutsideWalk() {
    m_lastError.clear();
    if (!m_session)
        return {};
    return Run("Reading the product's transactions outside its chain",
               [](StoreSession& session) { return session.Chain().StoredOutsideWalk(); });
}

std::string EmbeddedStockData::ComponentVersion() {
    return "1.0 (embedded)";
}

bool EmbeddedStockData::ChainBroken() {
    // Without a session the chain counts as not broken.
    return m_session && m_session->Chain().Broken();
}

std::string EmbeddedStockData::BrokenChainText() {
    // Without a session the answer is an empty text.
    return m_session ? m_session->Chain().BrokenText() : std::string();
}

bool EmbeddedStockData::BeginChanges() {
    return Answer("Beginning the changes", [&](StoreSession& session) {
        // A refusal from the writer becomes false with its reason. Store failures throw through
        // Run.
        const MKesLib::Status begun = session.Writes().BeginChanges();
        return begun.Ok() || Refuse(begun.Reason());
    });
}

bool EmbeddedStockData::CommitChanges() {
    return Answer("Storing the changes", [&](StoreSession& session) {
        // The commit is handled the same way: a refusal gives false, a store failure throws.
        const MKesLib::Status committed = session.Writes().CommitChanges();
        return committed.Ok() || Refuse(committed.Reason());
    });
}

void EmbeddedStockData::RollbackChanges() {
    // Answer's result is dropped. With no login nothing happens and GetLastError holds
    // kNotLoggedIn, but a store failure still throws.
    Answer("Undoing the changes", [](StoreSession& session) {
        session.Writes().RollbackChanges();
        return true;
    });
}

bool EmbeddedStockData::AddJournalNote(const std::string& recordNumber, const std::string& note) {
    return Answer("Writing a note in the journal", [&](StoreSession& session) {
        // Notes follow the same record-number rule as SetTranField and FindTran.
        const auto record = ParseWholeNumber(recordNumber);
        if (!record || *record <= 0)
            return Refuse("\"" + recordNumber + "\" is not a record number");
        const MKesLib::Status written = session.Writes().WriteNote(*record, note);
        return written.Ok() || Refuse(written.Reason());
    });
}

std::optional<std::string> EmbeddedStockData::CheckTranField(const std::string& fieldName,
                                                             const std::string& value) {
    // This runs the same check a SetTranField write would, without writing and without Run. A
    // refusal gives nullopt with its reason in GetLastError.
    m_lastError.clear();
    if (!m_session) {
        m_lastError = kNotLoggedIn;
        return std::nullopt;
    }
    int index = 0;
    const auto checked =
        CheckedTranValue(fieldName, value, m_session->Login().ReferenceLength(), index);
    if (!checked.Ok()) {
        m_lastError = checked.Reason();
        return std::nullopt;
    }
    // The answer is the check's text form, for example a valid date re-formatted as dd/mm/yyyy,
    // which is what a later read would show.
    return checked.Value().Text;
}

std::optional<std::string> EmbeddedStockData::CheckProductField(const std::string& fieldName,
                                                                const std::string& value) {
    m_lastError.clear();
    if (!m_session) {
        m_lastError = kNotLoggedIn;
        return std::nullopt;
    }
    int index = 0;
    // Product fields are checked without the Reference override that transaction fields get.
    const auto checked = CheckedProductValue(fieldName, value, index);
    if (!checked.Ok()) {
        m_lastError = checked.Reason();
        return std::nullopt;
    }
    return checked.Value().Text;
}

UndoPlan EmbeddedStockData::PlanUndo(long long change) {
    m_lastError.clear();
    // A plan has no "no" to give, so a missing login throws, as the text operations do.
    if (!m_session) {
        m_lastError = kNotLoggedIn;
        throw ComponentError(m_lastError);
    }
    return Run("Reading the journal",
               [&](StoreSession& session) { return session.Writes().PlanUndo(change); });
}

bool EmbeddedStockData::UndoChange(long long change, UndoPlan& plan) {
    return Answer("Undoing a change", [&](StoreSession& session) {
        // The plan is passed to the writer by reference.
        const MKesLib::Status undone = session.Writes().Undo(change, plan);
        return undone.Ok() || Refuse(undone.Reason());
    });
}

long long EmbeddedStockData::LastCorrection() {
    m_lastError.clear();
    // A missing login throws here as well, because a number has no "no" value.
    if (!m_session) {
        m_lastError = kNotLoggedIn;
        throw ComponentError(m_lastError);
    }
    return Run("Reading the journal",
               [](StoreSession& session) { return session.Writes().LastCorrection(); });
}

std::vector<JournalRow> EmbeddedStockData::RecordHistory(const std::string& table,
                                                         const std::string& recordKey) {
    m_lastError.clear();
    if (!m_session) {
        m_lastError = kNotLoggedIn;
        throw ComponentError(m_lastError);
    }
    // The table name and record key are passed to the writer as given.
    return Run("Reading the journal", [&](StoreSession& session) {
        return session.Writes().RecordHistory(table, recordKey);
    });
}

bool EmbeddedStockData::ReloadSetup() {
    return Answer("Reading the setup values", [](StoreSession& session) {
        // Reload runs unconditionally; the header describes the reload that happens only after
        // another connection commits.
        session.Setup().Reload();
        return true;
    });
}

} // namespace Sage
