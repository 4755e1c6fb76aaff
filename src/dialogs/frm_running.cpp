/*
 * Lists the running copies it is given, one row each, showing the company name read from the data
 * path, the path and the user, with the first row selected. Rows are added in the order of
 * m_running, so a selected row number is also the position of that copy. OK or a double-click
 * records that number and accepts; Cancel rejects and leaves Chosen at -1.
 */
#include "dialogs/frm_running.h"

#include "dialogs/ok_cancel_strip.h"
#include "shared/setup_file.h"
#include "ui/look.h"
#include "ui/qt_text.h"
#include "ui/report_list.h"
#include "ui/twips.h"

#include <QLabel>
#include <QPushButton>

namespace Dialogs {

using Ui::Q;

FrmRunning::FrmRunning(std::vector<Sage::RunningInstanceInfo> running, QWidget* parent)
    : QDialog(parent), m_running(std::move(running)) {
    setObjectName(QStringLiteral("frmRunning"));
    setWindowTitle(QStringLiteral("Tallyrow - Running Sage Companies"));
    setFont(Ui::DesignFont());

    lblText = new QLabel(this);
    lblText->setObjectName(QStringLiteral("lblText"));
    Ui::SetAutoSizeCaption(
        lblText, QStringLiteral("Sage is running more than once. Choose the company to open:"));
    lblText->move(Ui::ToPixels(120), Ui::ToPixels(120));

    lviMain = new Ui::ReportListView({{QStringLiteral("Company Name"), 2880, Qt::AlignLeft, {}},
                                      {QStringLiteral("Data Path"), 3960, Qt::AlignLeft, {}},
                                      {QStringLiteral("User Name"), 1260, Qt::AlignLeft, {}}},
                                     this);
    lviMain->setObjectName(QStringLiteral("lviMain"));
    Ui::PlaceInTwips(lviMain, 120, 420, 8295, 1815);
    for (const auto& copy : m_running) {
        const QString path = Q(copy.DataPath);
        lviMain->Model()->AddRow(
            {{Q(MKesLib::GetCompanyName(copy.DataPath)), path, Q(copy.UserName)}, {}, path, {}});
    }
    // Selecting a row is possible only when the list is not empty.
    if (lviMain->RowCount() > 0)
        lviMain->SelectRow(0);

    const OkCancelStrip strip = MakeOkCancelStrip(this, 5520, 2340);
    cmdOk = strip.cmdOk;
    cmdCancel = strip.cmdCancel;
    cmdOk->setToolTip(QStringLiteral("Click this button to open the company chosen above."));
    cmdCancel->setToolTip(
        QStringLiteral("Click this button to choose the company in the usual way."));
    // The strip at 5520 twips from the left ends at 5520 + 2895 = 8415, inside the 8535-twip
    // width.
    setFixedSize(Ui::ToPixels(8535), Ui::ToPixels(2835));

    connect(cmdOk, &QPushButton::clicked, this, &FrmRunning::OnOk);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lviMain, &QAbstractItemView::doubleClicked, this, &FrmRunning::OnOk);
    lviMain->setFocus();
}

void FrmRunning::OnOk() {
    const int row = lviMain->SelectedRow();
    // With no row selected, OK and a double-click do nothing and the dialog stays open.
    if (row < 0 || row >= static_cast<int>(m_running.size()))
        return;
    m_chosen = row;
    accept();
}

} // namespace Dialogs
