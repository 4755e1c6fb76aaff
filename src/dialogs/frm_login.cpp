/*
 * Builds the login dialog, which passes its answer back by writing into the references it was
 * given. The constructor marks the login as cancelled and fills the user name from the program
 * state. Only OnOk, run by the OK button, clears that mark. It copies the user name into the state
 * and the password into the credentials and stores both through the settings before accepting. The
 * event filter on the two boxes selects their text when they gain focus.
 */
#include "dialogs/frm_login.h"

#include "shared/setup_file.h"
#include "ui/look.h"
#include "ui/twips.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace Dialogs {

FrmLogin::FrmLogin(MKesLib::AppState& state, Sage::LoginCredentials& credentials,
                   MKesLib::ProgramSettings& settings, QWidget* parent)
    : QDialog(parent), m_state(state), m_credentials(credentials), m_settings(settings) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Login"));
    setFont(Ui::DesignFont());
    setFixedSize(Ui::ToPixels(3840), Ui::ToPixels(1860));

    lblCompany = new QLabel(this);
    lblCompany->setObjectName(QStringLiteral("lblCompany"));
    lblCompany->setFont(Ui::DesignFont(true));
    Ui::SetTextColour(lblCompany, QColor(0, 0, 128));
    // An empty company name shows a fixed placeholder instead of a blank label.
    const std::string name = MKesLib::GetCompanyName(state.DataPath);
    Ui::SetAutoSizeCaption(lblCompany, name.empty() ? QStringLiteral("Company Name")
                                                    : QString::fromStdString(name));
    lblCompany->move(Ui::ToPixels(105), Ui::ToPixels(75));

    // These are parallel arrays: caption i goes with top i. Label 0 is later buddied to the user
    // box and label 1 to the password box.
    const char* captions[2] = {"User Name", "Password"};
    const double labelTops[2] = {450, 840};
    for (int i = 0; i < 2; ++i) {
        lblLabels[i] = new QLabel(this);
        lblLabels[i]->setObjectName(QStringLiteral("lblLabels_%1").arg(i));
        Ui::SetAutoSizeCaption(lblLabels[i], QString::fromLatin1(captions[i]));
        lblLabels[i]->move(Ui::ToPixels(105), Ui::ToPixels(labelTops[i]));
    }

    txtUsercode = new QLineEdit(QString::fromStdString(state.UserCode), this);
    txtUsercode->setObjectName(QStringLiteral("txtUsercode"));
    txtUsercode->setToolTip(QStringLiteral("Enter a Sage Line 50 User Name in this box. "));
    Ui::PlaceInTwips(txtUsercode, 1290, 375, 2325, 345);

    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    txtPassword->setToolTip(QStringLiteral("Enter the Sage Line 50 password in this box."));
    Ui::PlaceInTwips(txtPassword, 1290, 765, 2325, 345);
    // A screen reader names each box by its label.
    lblLabels[0]->setBuddy(txtUsercode);
    lblLabels[1]->setBuddy(txtPassword);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setToolTip(QStringLiteral("Press this button to Log On to the program."));
    cmdOK->setDefault(true);
    Ui::PlaceInTwips(cmdOK, 495, 1260, 1140, 390);

    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(QStringLiteral("Press this button to exit without logging on."));
    Ui::PlaceInTwips(cmdCancel, 2100, 1260, 1140, 390);

    // Tab order runs password, OK, Cancel, then user name. Focus starts in the password box, since
    // the user name is prefilled from the state.
    QWidget::setTabOrder(txtPassword, cmdOK);
    QWidget::setTabOrder(cmdOK, cmdCancel);
    QWidget::setTabOrder(cmdCancel, txtUsercode);
    txtPassword->setFocus();
    txtUsercode->installEventFilter(this);
    txtPassword->installEventFilter(this);

    // Until the user asks to log in, closing the dialog by any means gives up.
    m_state.LoginCancelled = true;
    connect(cmdOK, &QPushButton::clicked, this, &FrmLogin::OnOk);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The selectAll is queued with a zero timer so that it runs after the focus change has been
// handled. The event is always passed on to QDialog and never consumed.
bool FrmLogin::eventFilter(QObject* watched, QEvent* event) {
    // Entering a box selects its text, so typing replaces it.
    if (event->type() == QEvent::FocusIn)
        if (auto* box = qobject_cast<QLineEdit*>(watched))
            QTimer::singleShot(0, box, &QLineEdit::selectAll);
    return QDialog::eventFilter(watched, event);
}

void FrmLogin::OnOk() {
    // The user name is stored exactly as typed, and the state and credentials are filled before
    // LoginCancelled is cleared.
    m_state.UserCode = txtUsercode->text().toStdString();
    m_credentials.Password = txtPassword->text().toStdString();
    m_state.LoginCancelled = false;
    m_settings.WriteSetting("UserCode", m_state.UserCode);
    // Goes to the credential store only; where there is none, it is not kept.
    m_settings.WriteSetting(MKesLib::kPasswordKey, m_credentials.Password);
    // Accepting only after the writes means the caller sees Accepted only once the state is
    // filled.
    accept();
}

} // namespace Dialogs
