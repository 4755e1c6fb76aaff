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

struct OptionDesign {
    int Index;
    const char* Caption;
    double Top;
};

constexpr OptionDesign kOptions[] = {
    {1, "Date Field", 360},        {3, "Reference Field", 720},    {4, "Details Field", 1080},
    {7, "Cost Price Field", 1440}, {8, "Sales Price Field", 1800}, {9, "Last CP Field", 2160},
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
        const int k = design.Index;
        lblLabel[k] = new QLabel(fraMain);
        lblLabel[k]->setObjectName(QStringLiteral("lblLabel_%1").arg(k));
        Ui::SetAutoSizeCaption(lblLabel[k], QString::fromLatin1(design.Caption));
        lblLabel[k]->move(Ui::ToPixels(kLabelLeft), Ui::ToPixels(design.Top));

        chkBox[k] = new QCheckBox(fraMain);
        chkBox[k]->setObjectName(QStringLiteral("chkBox_%1").arg(k));
        chkBox[k]->adjustSize();
        chkBox[k]->move(Ui::ToPixels(kCheckLeft),
                        lblLabel[k]->y() + (lblLabel[k]->height() - chkBox[k]->height()) / 2);
        chkBox[k]->setChecked(m_state.AllowUpdate[static_cast<std::size_t>(k)] == "Y");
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
    // The entries without a check box keep what the company has stored.
    MKesLib::AllowUpdateEntries entries;
    MKesLib::ReadCompanyOptions(m_settings.Store(), m_state.DataPath, entries);
    for (int k : kIndexes)
        entries[static_cast<std::size_t>(k)] = std::string(chkBox[k]->isChecked() ? "Y" : "N");
    MKesLib::SaveCompanyOptions(m_settings.Store(), m_state.DataPath, entries);
    // The others stay as loaded, with what the company itself grants.
    for (int k : kIndexes)
        m_state.AllowUpdate[static_cast<std::size_t>(k)] = entries[static_cast<std::size_t>(k)];
    accept();
}

} // namespace Dialogs
