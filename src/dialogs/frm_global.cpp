/*
 * Builds the computer-wide options dialog: one check box and caption for each entry of kSwitches,
 * each ticked from the setting under its Key, plus a Test button, this computer's identifier and
 * an OK/Cancel strip. The constructor reads the switches once. OnOk writes all of them back
 * through WriteSwitches and closes only when no refusal text comes back, while Cancel rejects
 * without writing anything. OnTest asks FindRunningInstance for the running accounting program and
 * reports its data path and user name, or why none was found, through the dialog seam. ComputerId
 * is static and needs no dialog.
 */
#include "dialogs/frm_global.h"

#include "dialogs/caption_click.h"
#include "dialogs/ok_cancel_strip.h"
#include "sage/running_instance.h"
#include "ui/dialog_seam.h"
#include "ui/look.h"
#include "ui/qt_text.h"
#include "ui/twips.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace Dialogs {
namespace {

// Positions and row spacing are in the design units that ToPixels converts. Each switch row sits
// kRowStep below the one before, so the five rows start at 840, 1230, 1620, 2010 and 2400.
constexpr double kCheckLeft = 120;
constexpr double kLabelLeft = 390;
constexpr double kFirstRowTop = 840;
constexpr double kRowStep = 390;
constexpr const char* kAppObjectTitle = "Sage Application Object";

using Ui::Q;

} // namespace

// Index picks the slot in chkBox and lblLabel, which keeps lblLabel slot 0 free for the note. Rows
// are laid out in array order, not by Index. Key is both the setting read in the constructor and
// the one written by OnOk.
const FrmGlobal::Switch FrmGlobal::kSwitches[5] = {
    {1, "NoInternet", "Disable Internet RSS version checking",
     "Tick this box to disable the mechanism which shows a yellow light bulb icon when there is an "
     "update "
     "available for your software."},
    {2, "NoUpCheck", "Disable Internet Check for Updates",
     "Tick this box to disable the \"Check for Updates\" button or menu option."},
    {3, "UseAppObj", "Enable Application Object Path Detection",
     "This option is normally used for Citrix or Terminal Server installations."},
    {5, "NoMultiWin", "Disable Multiple Sage Window Detection",
     "Tick this box to disable the detection of multiple copies of Sage 50 running."},
    {6, "NoQuikList", "Disable Quick Access Company Selection",
     "Tick this box to disable the Quick Access Sage Company Selection feature"},
};

// Prefers the machine's unique id and falls back to the host name when the platform gives none.
// The SHA-256 digest is hex-encoded in upper case and only its first eight characters are kept,
// split four and four, so a digest starting A1B2C3D4 gives A1B2-C3D4.
QString FrmGlobal::ComputerId() {
    QByteArray machine = QSysInfo::machineUniqueId();
    if (machine.isEmpty())
        machine = QSysInfo::machineHostName().toUtf8();
    // Hashed with our own prefix, as the machine id should not be shown as it is.
    const QByteArray digest =
        QCryptographicHash::hash("Tallyrow computer id:" + machine, QCryptographicHash::Sha256)
            .toHex()
            .toUpper();
    return QString::fromLatin1(digest.left(4) + '-' + digest.mid(4, 4));
}

FrmGlobal::FrmGlobal(MKesLib::ProgramSettings& settings, Ui::DialogSeam& seam, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_seam(seam) {
    setObjectName(QStringLiteral("frmGlobal"));
    setWindowTitle(QStringLiteral("Global Options"));
    setFont(Ui::DesignFont());
    setFixedSize(Ui::ToPixels(4935), Ui::ToPixels(3495));

    // The note, every switch row and the Test button are children of this frame, so their
    // positions are relative to it.
    fraMain = new QGroupBox(QStringLiteral("Global Options"), this);
    fraMain->setObjectName(QStringLiteral("fraMain"));
    Ui::PlaceInTwips(fraMain, 120, 120, 4695, 2775);

    lblLabel[0] = new QLabel(
        QStringLiteral("These option will affect all the Kestrel software on this computer"),
        fraMain);
    lblLabel[0]->setObjectName(QStringLiteral("lblLabel_0"));
    lblLabel[0]->setWordWrap(true);
    lblLabel[0]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Ui::SetTextColour(lblLabel[0], QColor(0, 0, 255));
    Ui::PlaceInTwips(lblLabel[0], 240, 300, 4215, 420);

    double top = kFirstRowTop;
    for (const Switch& design : kSwitches) {
        const int k = design.Index;
        chkBox[k] = new QCheckBox(fraMain);
        chkBox[k]->setObjectName(QStringLiteral("chkBox_%1").arg(k));
        chkBox[k]->setToolTip(QString::fromLatin1(design.ToolTip));
        // The box is sized before it is moved, because the centring below uses its height.
        chkBox[k]->adjustSize();
        chkBox[k]->setChecked(m_settings.SwitchOn(design.Key));

        lblLabel[k] = new QLabel(fraMain);
        lblLabel[k]->setObjectName(QStringLiteral("lblLabel_%1").arg(k));
        lblLabel[k]->setToolTip(QString::fromLatin1(design.ToolTip));
        // Sizes the label to its caption; the check box is then centred on the label's height.
        Ui::SetAutoSizeCaption(lblLabel[k], QString::fromLatin1(design.Caption));
        lblLabel[k]->move(Ui::ToPixels(kLabelLeft), Ui::ToPixels(top));
        TickOnCaptionClick(lblLabel[k], chkBox[k]);
        // Vertical centring on the row: with a label 20 pixels high at y 56 and a box 16 high, the
        // box goes to 56 + (20 - 16) / 2 = 58.
        chkBox[k]->move(Ui::ToPixels(kCheckLeft),
                        lblLabel[k]->y() + (lblLabel[k]->height() - chkBox[k]->height()) / 2);
        top += kRowStep;
    }

    cmdTest = new QPushButton(QStringLiteral("Test"), fraMain);
    cmdTest->setObjectName(QStringLiteral("cmdTest"));
    cmdTest->setToolTip(
        QStringLiteral("Click this button to test that the Sage Application Object returns the "
                       "Data Path and User Name of the instance of Sage 50 running in your current "
                       "session."));
    // With auto-default off, having focus does not make Test the button that Enter presses.
    cmdTest->setAutoDefault(false);
    Ui::PlaceInTwips(cmdTest, 3840, 1590, 615, 375);
    // Beside its switch, on the row's line and clear of its caption where the
    // face at hand sets the caption wider than the design's did.
    const int clear = lblLabel[3]->geometry().right() + Ui::ToPixels(60);
    const int right = fraMain->width() - Ui::ToPixels(60) - cmdTest->width();
    // x is raised to clear the caption but capped at the frame's right margin, unless the design x
    // is already past that margin. With design x 250, clear 300 and right 280, the button goes to
    // 280; with clear 200 it stays at 250. It is centred on label 3's row.
    cmdTest->move(std::min(std::max(cmdTest->x(), clear), std::max(cmdTest->x(), right)),
                  lblLabel[3]->y() + (lblLabel[3]->height() - cmdTest->height()) / 2);

    // This label is a child of the dialog rather than the frame. It sits below the frame, in the
    // row whose top is 3000, the same value given to MakeOkCancelStrip.
    lblCid = new QLabel(this);
    lblCid->setObjectName(QStringLiteral("lblCid"));
    lblCid->setFont(Ui::DesignFont(false, 6.75));
    lblCid->setToolTip(
        QStringLiteral("This computer's identifier: quote it when you ask for support."));
    Ui::SetAutoSizeCaption(lblCid, QStringLiteral("CID: ") + ComputerId());
    // Centred vertically within a 375-unit row starting at 3000.
    lblCid->move(Ui::ToPixels(120),
                 Ui::ToPixels(3000) + (Ui::ToPixels(375) - lblCid->height()) / 2);

    const OkCancelStrip strip = MakeOkCancelStrip(this, 1920, 3000);
    picButtons = strip.picButtons;
    cmdOk = strip.cmdOk;
    cmdCancel = strip.cmdCancel;
    cmdCancel->setAutoDefault(false);

    connect(cmdTest, &QPushButton::clicked, this, &FrmGlobal::OnTest);
    connect(cmdOk, &QPushButton::clicked, this, &FrmGlobal::OnOk);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void FrmGlobal::OnOk() {
    // One pair for each switch, in kSwitches order, each "1" when ticked and "0" otherwise. All
    // five go to WriteSwitches together.
    std::vector<std::pair<std::string, std::string>> values;
    for (const Switch& design : kSwitches)
        values.emplace_back(design.Key, chkBox[design.Index]->isChecked() ? "1" : "0");
    // An empty string means the write succeeded; any other text is the reason shown to the user.
    const std::string refusal = m_settings.WriteSwitches(values);
    if (!refusal.empty()) {
        // The dialog stays open with the user's ticks, so nothing chosen is lost.
        m_seam.Message(this, QMessageBox::Critical, QStringLiteral("Saving Global Options Failed"),
                       Q(refusal) +
                           QStringLiteral("\n\nThese options are for the whole computer: saving "
                                          "them needs someone who may change that file, such as "
                                          "the computer's administrator. Nothing was changed."),
                       QMessageBox::Ok);
        return;
    }
    // Accepted only after a successful write, so the caller sees Accepted only when the switches
    // were stored.
    accept();
}

void FrmGlobal::OnTest() {
    const QString title = QString::fromLatin1(kAppObjectTitle);
    const QString discontinued =
        QStringLiteral("Sage have discontinued the Application Object in Sage 50 v29 and higher");
    // The result fails at two levels. When it is not Ok, it carries a Reason. When it is Ok with
    // an empty Value, the lookup ran but found no instance. Both lead to the Missing message, and
    // only the first adds the reason.
    const auto found = Sage::FindRunningInstance();
    const std::string problem = found.Ok() ? std::string() : found.Reason();
    const auto running = found.Ok() ? found.Value() : std::nullopt;
    if (!running) {
        // Where the announcements could not be looked at safely, that is why.
        const QString why = problem.empty() ? QString() : Q(problem) + QStringLiteral("\n\n");
        m_seam.Message(this, QMessageBox::Critical, title,
                       QStringLiteral("The Sage Application Object is Missing") +
                           QStringLiteral("\n\n") + why + discontinued,
                       QMessageBox::Ok);
        return;
    }
    // Reached only with an instance in hand; shows its data path and user name.
    m_seam.Message(this, QMessageBox::Information, title,
                   QStringLiteral("Sage") + QStringLiteral(" Application Object returned:") +
                       QStringLiteral("\n\n") + QStringLiteral("Data Path = ") +
                       Q(running->DataPath) + QStringLiteral("\n") +
                       QStringLiteral("User Name = ") + Q(running->UserName),
                   QMessageBox::Ok);
}

} // namespace Dialogs
