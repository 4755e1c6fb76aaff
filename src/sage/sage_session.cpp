/*
 * Logs the program into the accounting company through a StockData component that a callback
 * supplies afresh on each use, and keeps AppState's Connected flag and the status-bar user panel
 * in step with the outcome. Every path goes through TryLogin, which turns an exception from the
 * component into m_storeFailure. A store failure ends any retry loop, since another name or
 * password cannot mend it. SageLogin tries an alternative user for KESTREL codes, then the stored
 * credentials silently, then the dialog until success or cancel. UserNameCommand logs out before
 * each dialog attempt.
 */
#include "sage/sage_session.h"

#include "sage/stock_data.h"
#include "shared/text_rules.h"

namespace Sage {

SageSession::SageSession(MKesLib::AppState& state, const LoginCredentials& credentials,
                         LoginPrompt& prompt, Component component, AltUser altUser)
    : m_state(state), m_credentials(credentials), m_prompt(prompt),
      m_component(std::move(component)), m_altUser(std::move(altUser)) {}

// Example: "Login failed (23)" with explainInUse true gets four more lines after a blank line. Any
// error without "(23)", or with explainInUse false, comes back unchanged.
std::string SageSession::FailureMessage(const std::string& error, bool explainInUse) {
    if (!explainInUse || error.find("(23)") == std::string::npos)
        return error;
    return error + "\r\n\r\n" + "The Sage User Name that you use for this\r\n" +
           "add-on must not be in use anywhere else\r\n" +
           "and that includes the copy of Sage that\r\n" + "is running on this computer.";
}

bool SageSession::TryLogin(const std::string& userName) {
    m_storeFailure.clear();
    StockData* component = m_component();
    try {
        // A null component counts as a plain refusal with no store failure, so callers fall back
        // to LastError, which names the missing component.
        return component && component->Login(m_state.DataPath, userName, m_credentials.Password);
    } catch (const std::exception& error) {
        m_storeFailure = error.what();
        return false;
    }
}

std::string SageSession::LastError() {
    StockData* component = m_component();
    return component ? component->GetLastError()
                     : std::string("The stock data component is missing.");
}

bool SageSession::SageLogin() {
    if (m_state.Connected)
        return true;
    m_storeFailure.clear();
    bool ok = false;
    // The match is on upper-cased text at position 0, so "kestrel2" qualifies. m_altUser is called
    // with false before the attempt and then always with true, whether the login worked or not.
    if (MKesLib::UpperAscii(m_state.UserCode).rfind("KESTREL", 0) == 0 &&
        m_altUser(m_state, false)) {
        ok = TryLogin(m_state.AltUserCode);
        if (ok)
            m_state.UserCode = m_state.AltUserCode;
        m_altUser(m_state, true);
    }
    // The silent attempt with the stored credentials says nothing when it is
    // refused. A store that fails is shown at once and ends the attempt:
    // another name or password cannot mend it.
    if (!ok && m_storeFailure.empty())
        ok = TryLogin(m_state.UserCode);
    if (!m_storeFailure.empty())
        m_prompt.ShowLoginFailed(m_storeFailure);
    // A cancel also ends the loop, leaving Connected false and the user panel empty.
    while (!ok && m_storeFailure.empty()) {
        m_prompt.ShowLoginDialog();
        if (m_state.LoginCancelled)
            break;
        ok = TryLogin(m_state.UserCode);
        if (!ok)
            m_prompt.ShowLoginFailed(m_storeFailure.empty() ? FailureMessage(LastError(), true)
                                                            : m_storeFailure);
    }
    m_state.Connected = ok;
    m_prompt.SetUserPanel(ok ? MKesLib::UpperText(m_state.UserCode) : std::string());
    return ok;
}

void SageSession::SageLogout() {
    if (m_state.Connected) {
        if (StockData* component = m_component())
            component->Logout();
        m_state.Connected = false;
    }
    m_prompt.SetUserPanel({});
}

void SageSession::UserNameCommand() {
    bool ok = false;
    while (!ok) {
        m_prompt.ShowLoginDialog();
        if (m_state.LoginCancelled)
            break;
        // Logging out first clears Connected even when the new attempt is refused, so a rejected
        // name leaves the program disconnected.
        SageLogout();
        ok = TryLogin(m_state.UserCode);
        m_state.Connected = ok;
        if (!ok)
            m_prompt.ShowLoginFailed(m_storeFailure.empty() ? FailureMessage(LastError(), false)
                                                            : m_storeFailure);
        if (!m_storeFailure.empty())
            break;
    }
}

} // namespace Sage
