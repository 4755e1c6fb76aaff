#include "sage/login_texts.h"
#include "sage/stock_data.h"
#include "sage/store_fields.h"
#include "sage/store_session.h"

namespace Sage {

using namespace LoginTexts;

std::unique_ptr<StoreSession> StoreSession::OpenOnServer(const StoreLocation& where,
                                                         const std::string& company,
                                                         int referenceLength,
                                                         const std::string& userName,
                                                         const std::string& password,
                                                         std::string& reason) {
    std::unique_ptr<StoreSession> session(new StoreSession);
    session->m_company = company;
    session->m_referenceLength = referenceLength;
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
        reason = "The database server of the company " + company + " cannot be reached: " +
                 error.what();
        return nullptr;
    }

    Sql::Statement user;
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
        user = Sql::Statement(database,
                              "SELECT name, password_hash FROM users WHERE lower(name) = lower(?1)");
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

} // namespace Sage
