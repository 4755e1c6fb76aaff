#include "sage/login_texts.h"
#include "sage/stock_data.h"
#include "sage/store_fields.h"
#include "sage/store_session.h"

namespace Sage {

using namespace LoginTexts;

std::unique_ptr<StoreSession>
StoreSession::OpenOnServer(const StoreLocation& where, const std::string& company,
                           int referenceLength, const std::string& userName,
                           const std::string& password, std::string& reason) {
    std::unique_ptr<StoreSession> session(new StoreSession);
    session->m_company = company;
    session->m_referenceLength = referenceLength;
    session->m_where = where;
    Sql::Database& database = session->m_database;
    const auto failed = [&company](const Sql::StoreError& error) {
        return ComponentError(StoreFailureText("Logging in", company, error));
    };
    try {
        database = OpenServerStore(where, false);
        database.SetBusyTimeout(kStoreBusyMilliseconds);
    } catch (const Sql::StoreError& error) {
        if (error.Kind() != Sql::ErrorKind::Unreachable)
            throw failed(error);
        // The error names the server and whether it was reached at all.
        reason = "The company " + company + " cannot be opened: " + error.what();
        return nullptr;
    }

    StoredUser user;
    try {
        if (database.ReadOnly()) {
            reason = ReadOnlyText(company, "the database server " + where.ServerAddress +
                                               " lets this connection only read");
            return nullptr;
        }
        const long long schemaVersion = database.SchemaVersion();
        if (schemaVersion != kStoreSchemaVersion) {
            reason = schemaVersion == 0
                         ? "The database " + where.ServerAddress + " holds no company store"
                         : "The company store " + where.Label() + " has schema version " +
                               std::to_string(schemaVersion) + "; this program reads version " +
                               std::to_string(kStoreSchemaVersion);
            return nullptr;
        }
        session->PrepareStatements();
        user = StoredUser(database);
    } catch (const Sql::StoreError& error) {
        // A table or column the schema lacks, or one of another type.
        if (error.Kind() != Sql::ErrorKind::Other)
            throw failed(error);
        reason = NotAStoreText(where.Label(), error);
        return nullptr;
    }

    try {
        if (!session->CheckUser(user, userName, password, reason))
            return nullptr;
        // Only once the user is known, as an upgrade. A user who may not
        // alter the users table logs in all the same: the logins then lock
        // as an older program's do, which keeps a user from logging in
        // twice as well, while two names may still meet in one lock.
        try {
            AddLoginKeys(database);
        } catch (const Sql::StoreError& error) {
            if (error.Kind() == Sql::ErrorKind::Lost)
                throw;
        }
        if (!TryServerLoginLock(database, session->m_userName)) {
            reason = AlreadyLoggedInText(session->m_userName);
            return nullptr;
        }
        session->m_journal = JournalWriter(database, session->m_userName);
        session->ReloadSetup();
    } catch (const Sql::StoreError& error) {
        throw failed(error);
    }
    return session;
}

bool StoreSession::Reconnect(std::string& reason) {
    if (!m_where.OnServer()) {
        reason = "the company store is no server's";
        return false;
    }
    Sql::Database database;
    try {
        database = OpenServerStore(m_where, false);
        database.SetBusyTimeout(kStoreBusyMilliseconds);
        if (!TryServerLoginLock(database, m_userName)) {
            reason = AlreadyLoggedInText(m_userName);
            return false;
        }
    } catch (const Sql::StoreError& error) {
        reason = StoreErrorText(error);
        return false;
    }
    // Every statement belongs to the connection that prepared it.
    m_readSetup = {};
    m_countProducts = {};
    m_productByRowId = {};
    m_productByCode = {};
    m_productByCodeForUpdate = {};
    for (Sql::Statement& scan : m_scans)
        scan = {};
    m_tranByRecord = {};
    m_recordsOfProduct = {};
    m_productUpdates.clear();
    m_tranUpdates.clear();
    m_journal = JournalWriter();
    m_readHeld = false;
    // The server undid a group of changes under way when the connection
    // broke; a commit asked for now finds none and says so.
    if (m_group)
        m_group->Forget();
    m_group.reset();
    // The product the scan stood on is read again by its record.
    if (m_productSource == ProductSource::Scan)
        m_productSource = ProductSource::Copy;
    m_scanLive = false;
    m_database = std::move(database);
    PrepareStatements();
    if (m_scanActive)
        PrepareScan();
    m_journal = JournalWriter(m_database, m_userName);
    RefreshCurrent();
    return true;
}

} // namespace Sage
