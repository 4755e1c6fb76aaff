// The Menu button's commands, the change of company and the update check:
// each command holds the busy state while its dialog is up.

#include "app/frm_main.h"

#include "catalogue/product_catalogue.h"
#include "dialogs/frm_about.h"
#include "dialogs/frm_get_rss.h"
#include "dialogs/frm_global.h"
#include "dialogs/frm_help.h"
#include "dialogs/frm_options.h"
#include "dialogs/frm_path.h"
#include "dialogs/frm_please_wait.h"
#include "sage/company_permissions.h"
#include "shared/company_options.h"
#include "shared/paths.h"
#include "shared/setup_file.h"
#include "ui/dialog_seam.h"

#include <QGuiApplication>
#include <QLabel>

namespace App {

void FrmMain::OptionsCommand() {
    SetBusy(true);
    // The computer-wide switches have no menu item of their own: Shift with
    // Options opens them, so the menu keeps its five commands.
    if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) {
        Dialogs::FrmGlobal dialog(m_settings, m_seam, this);
        m_seam.Exec(dialog);
        if (m_settings.SwitchOn(Dialogs::FrmGlobal::kNoInternetKey))
            m_controls.picBulbY->hide();
    } else {
        Dialogs::FrmOptions dialog(m_state, m_settings, this);
        m_seam.Exec(dialog);
    }
    // Also brings the Edit button up to date with the new permissions.
    SetBusy(false);
}

void FrmMain::HelpCommand() {
    SetBusy(true);
    Dialogs::FrmHelp dialog(m_seam, this, Dialogs::HelpDocument::Help);
    m_seam.Exec(dialog);
    SetBusy(false);
}

void FrmMain::AboutCommand() {
    SetBusy(true);
    Dialogs::FrmAbout dialog(m_state, m_settings, m_seam, m_component.get(), this);
    dialog.SetUpdateCheck([this](Dialogs::FrmAbout& about) {
        if (m_settings.SwitchOn("NoUpCheck")) {
            m_seam.Message(
                &about, QMessageBox::Information, QStringLiteral("Check for Update"),
                QStringLiteral("The check for updates is switched off in the global options."),
                QMessageBox::Ok);
            return;
        }
        m_controls.picBulbR->show();
        m_controls.picBulbY->hide();
        auto news = MakeNewsWindow();
        news->StartCheck();
        m_seam.Exec(*news);
    });
    m_seam.Exec(dialog);
    SetBusy(false);
    if (m_state.CloseRequested)
        EndProgram();
}

void FrmMain::ChangeCompany() {
    SetBusy(true);
    const std::string before = m_state.DataPath;
    {
        Dialogs::FrmPath dialog(m_state, m_settings, m_seam, this);
        m_seam.Exec(dialog);
    }
    if (MKesLib::SameDataPath(before, m_state.DataPath)) {
        SetBusy(false);
        return;
    }
    // Logging out, in and reading the other company show nothing else of
    // their progress until its products come in.
    m_pleaseWait->Begin();
    m_session->SageLogout();
    m_controls.lblCompany->setText(
        QString::fromStdString(MKesLib::GetCompanyName(m_state.DataPath)));
    m_controls.lblCompany->setToolTip(QString::fromStdString(m_state.DataPath));
    if (!MKesLib::LoadCompanyOptions(m_state, m_settings.Store(), &Sage::ReadCompanyGrants)) {
        {
            const Dialogs::PleaseWaitAside aside(*m_pleaseWait);
            Dialogs::FrmOptions options(m_state, m_settings, nullptr);
            m_seam.Exec(options);
        }
        if (!MKesLib::LoadCompanyOptions(m_state, m_settings.Store(), &Sage::ReadCompanyGrants)) {
            m_pleaseWait->End();
            EndProgram();
            return;
        }
    }
    m_session->SageLogin();
    ApplyReferenceLength();
    m_products->LoadProducts(false);
    m_pleaseWait->End();
    SetBusy(false);
}

} // namespace App
