#pragma once

#include "sage/login_credentials.h"
#include "shared/app_state.h"

#include <functional>
#include <string>

namespace Sage {

class StockData;

// What the login needs from the windows: the login dialog and the failure
// message. The main window answers with frmLogin and a message box.
class LoginPrompt {
public:
    virtual ~LoginPrompt() = default;
    // Shows the login dialog modally; it leaves LoginCancelled and UserCode
    // in the program-wide state and the password in the login's credentials.
    virtual void ShowLoginDialog() = 0;
    // The "Sage Login Failed" message, stop icon, OK only.
    virtual void ShowLoginFailed(const std::string& message) = 0;
    // Status bar panel 3.
    virtual void SetUserPanel(const std::string& text) = 0;
};

// The program's one login to the company: connecting with the stored
// credentials or through the dialog, logging out, and logging in again under
// another name. `Connected` and the answers always agree.
class SageSession {
public:
    using Component = std::function<StockData*()>;
    using AltUser = std::function<bool(MKesLib::AppState&, bool finished)>;

    SageSession(MKesLib::AppState& state, const LoginCredentials& credentials, LoginPrompt& prompt,
                Component component, AltUser altUser);

    bool SageLogin();
    void SageLogout();
    // The "User Name" command's loop; the caller holds the busy state.
    void UserNameCommand();

    // The failure text for a login error; the in-use explanation is added
    // only when asked for and only for the "(23)" error.
    static std::string FailureMessage(const std::string& error, bool explainInUse);

private:
    // False when refused or when the store failed; m_storeFailure then says
    // what failed (empty for a refusal).
    bool TryLogin(const std::string& userName);
    std::string LastError();

    MKesLib::AppState& m_state;
    const LoginCredentials& m_credentials;
    LoginPrompt& m_prompt;
    Component m_component;
    AltUser m_altUser;
    std::string m_storeFailure;
};

} // namespace Sage
