/*
 * Builds a StoreSession from its parts around one company login and restores them after a broken
 * connection. The parts are constructed in member order on the login's database. PrepareParts is
 * handed to the login and run again after each reconnect.
 */
#include "sage/store_session.h"

#include "sage/stock_data.h"

namespace Sage {

// m_hold is built before m_products, so it learns its reader only in the body.
StoreSession::StoreSession()
    : m_hold(m_login.Database()), m_setup(m_login.Database(), m_hold, m_journal),
      m_products(m_login.Database(), m_hold), m_chain(m_login.Database(), m_hold, m_products),
      m_writes(m_login.Database(), m_hold, m_journal, m_products, m_chain, m_login) {
    m_hold.SetReader(&m_products);
}

StoreSession::~StoreSession() = default;

void StoreSession::PrepareParts() {
    m_setup.Prepare();
    m_products.Prepare();
    m_chain.Prepare();
}

MKesLib::Result<std::unique_ptr<StoreSession>> StoreSession::Open(const std::string& dataPath,
                                                                  const std::string& userName,
                                                                  const std::string& password) {
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<StoreSession> session(new StoreSession);
    StoreSession& opened = *session;
    MKesLib::Status login =
        opened.m_login.LogIn(dataPath, userName, password, [&opened] { opened.PrepareParts(); });
    if (!login.Ok())
        return login;
    try {
        // Made only after a successful login, since it takes the logged-in user's name.
        opened.m_journal = JournalWriter(opened.m_login.Database(), opened.m_login.UserName());
        opened.m_setup.Reload();
    } catch (const Sql::StoreError& error) {
        throw ComponentError(StoreFailureText("Logging in", opened.m_login.CompanyLabel(), error));
    }
    return session;
}

MKesLib::Status StoreSession::Reconnect() {
    // The callback drops every statement the parts prepared on the old connection; afterwards they
    // are prepared again and the current reads are renewed.
    MKesLib::Status connected = m_login.Reconnect([this] {
        m_setup.Drop();
        m_products.Drop();
        m_chain.Drop();
        m_writes.Drop();
        m_journal = JournalWriter();
        m_hold.Forget();
    });
    if (!connected.Ok())
        return connected;
    PrepareParts();
    m_journal = JournalWriter(m_login.Database(), m_login.UserName());
    m_products.ReadAgainAfterChange();
    m_chain.ReadAgainAfterChange();
    return {};
}

} // namespace Sage
