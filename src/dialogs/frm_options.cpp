/*
 * Shows one labelled check box for each update permission in kOptions, ticked from the program
 * state's AllowUpdate. On OK it merges the ticks into the company's stored options, saves them for
 * the current data path, copies the same values back into the state and accepts. Cancel rejects
 * without writing.
 */
#include "dialogs/frm_options.h"

#include "dialogs/caption_click.h"
#include "dialogs/ok_cancel_strip.h"
#include "shared/company_options.h"
#include "ui/look.h"
#include "ui/twips.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace Dialogs {
namespace {

using MKesLib::DetailBox;

// Box is the permission, Caption its label, and Top the row's vertical position before ToPixels;
// the rows step by 360.
struct OptionDesign {
    DetailBox Box;
    const char* Caption;
    double Top;
};

constexpr OptionDesign kOptions[] = {
    {DetailBox::Date, "Date Field", 360},
    {DetailBox::Reference, "Reference Field", 720},
    {DetailBox::Details, "Details Field", 1080},
    {DetailBox::CostPrice, "Cost Price Field", 1440},
    {DetailBox::SalesPrice, "Sales Price Field", 1800},
    {DetailBox::LastCost, "Last CP Field", 2160},
};

constexpr double kLabelLeft = 240;
constexpr double kCheckLeft = 2400;

} // namespace

FrmOptions::FrmOptions(MKesLib::AppState& state, MKesLib::ProgramSettings& settings,
                       QWidget* parent)
    : QDialog(parent), m_state(state), m_settings(settings) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    setFont(Ui::DesignFont());
    setFixedSize(Ui::ToPixels(3135), Ui::ToPixels(3255));

    fraMain = new QGroupBox(QStringLiteral("Allow Update"), this);
    fraMain->setObjectName(QStringLiteral("fraMain"));
    Ui::PlaceInTwips(fraMain, 120, 120, 2895, 2535);

    for (const OptionDesign& design : kOptions) {
        // BoxNumber chooses the slot in chkBox and lblLabel, not the position in kOptions.
        const auto k = static_cast<int>(MKesLib::BoxNumber(design.Box));
        lblLabel[k] = new QLabel(fraMain);
        lblLabel[k]->setObjectName(QStringLiteral("lblLabel_%1").arg(k));
        Ui::SetAutoSizeCaption(lblLabel[k], QString::fromLatin1(design.Caption));
        lblLabel[k]->move(Ui::ToPixels(kLabelLeft), Ui::ToPixels(design.Top));

        chkBox[k] = new QCheckBox(fraMain);
        chkBox[k]->setObjectName(QStringLiteral("chkBox_%1").arg(k));
        chkBox[k]->adjustSize();
        // The check box is centred vertically on its label's row, in the column at kCheckLeft.
        chkBox[k]->move(Ui::ToPixels(kCheckLeft),
                        lblLabel[k]->y() + (lblLabel[k]->height() - chkBox[k]->height()) / 2);
        chkBox[k]->setChecked(m_state.AllowUpdate.Allows(design.Box));
        TickOnCaptionClick(lblLabel[k], chkBox[k]);
    }

    const OkCancelStrip strip = MakeOkCancelStrip(this, 120, 2760);
    picButtons = strip.picButtons;
    cmdOk = strip.cmdOk;
    cmdCancel = strip.cmdCancel;

    connect(cmdOk, &QPushButton::clicked, this, &FrmOptions::OnOk);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void FrmOptions::OnOk() {
    // The boxes without a check box keep what the company has stored.
    MKesLib::UpdatePermissions stored;
    MKesLib::ReadCompanyOptions(m_settings.Store(), m_state.DataPath, stored);
    // Each shown box overwrites its own permission with its tick.
    for (const OptionDesign& design : kOptions)
        stored.Allow(design.Box, chkBox[MKesLib::BoxNumber(design.Box)]->isChecked());
    // Saved before the state is touched, so the state only receives the values passed to
    // SaveCompanyOptions.
    MKesLib::SaveCompanyOptions(m_settings.Store(), m_state.DataPath, stored);
    // The others stay as loaded, with what the company itself grants.
    for (const OptionDesign& design : kOptions)
        m_state.AllowUpdate.Allow(design.Box, stored.Allows(design.Box));
    accept();
}

} // namespace Dialogs
