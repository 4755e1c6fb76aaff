#pragma once

#include "sage/company_store.h"
#include "sage/login_lock.h"
#include "sage/store_connection.h"
#include "shared/status.h"

#include <functional>
#include <string>

namespace Sage {

// The connection to a company's store and the login that holds it: the
// checks of the folder and the store, the user's password, the login lock,
// and the connection made again after a server broke it off. The other
// parts of a session read and write through the connection it holds.
class CompanyLogin {
public:
    CompanyLogin() = default;
    CompanyLogin(const CompanyLogin&) = delete;
    CompanyLogin& operator=(const CompanyLogin&) = delete;

    // Logs the user in to the company at dataPath; the refusal says why.
    // `prepare` runs as soon as the store is known to be of a schema this
    // program reads, before anything is written: a table or column that the
    // statements it prepares cannot find shows the store to be none this
    // program knows. A store that fails (damaged, unreadable, busy ...)
    // throws ComponentError.
    MKesLib::Status LogIn(const std::string& dataPath, const std::string& userName,
                          const std::string& password, const std::function<void()>& prepare);

    // After the connection to a server company broke off: connects again and
    // takes the user's login again. Once both are held, `letGo` runs while
    // the old connection is still there, for everything prepared on it,
    // and the new connection then takes its place.
    MKesLib::Status Reconnect(const std::function<void()>& letGo);

    Sql::Database& Database() { return m_database; }
    // The user's name as the company stores it.
    const std::string& UserName() const { return m_userName; }
    // The company in words for messages: its name and folder.
    const std::string& CompanyLabel() const { return m_company; }
    int ReferenceLength() const { return m_referenceLength; }

private:
    MKesLib::Status LogInToFile(const std::string& dataPath, const std::string& userName,
                                const std::string& password, const std::function<void()>& prepare);
    MKesLib::Status LogInToServer(const std::string& userName, const std::string& password,
                                  const std::function<void()>& prepare);

    // Declared first so that it is released last, after the connection.
    LoginLock m_lock;
    StoreLocation m_where;
    Sql::Database m_database;
    std::string m_userName;
    std::string m_company;
    int m_referenceLength = 30;
};

} // namespace Sage
