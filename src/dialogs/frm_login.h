#pragma once

#include "sage/login_credentials.h"
#include "shared/app_state.h"
#include "shared/settings.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Dialogs {

// The login dialog: the company's name, a user name and a masked password.
// It hands its result back through the program-wide state (LoginCancelled,
// and otherwise UserCode) and the login's credentials (the password).
class FrmLogin : public QDialog {
    Q_OBJECT
public:
    FrmLogin(MKesLib::AppState& state, Sage::LoginCredentials& credentials,
             MKesLib::ProgramSettings& settings, QWidget* parent = nullptr);

    QLabel* lblCompany = nullptr;
    QLabel* lblLabels[2] = {nullptr, nullptr};
    QLineEdit* txtUsercode = nullptr;
    QLineEdit* txtPassword = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnOk();

    MKesLib::AppState& m_state;
    Sage::LoginCredentials& m_credentials;
    MKesLib::ProgramSettings& m_settings;
};

} // namespace Dialogs
