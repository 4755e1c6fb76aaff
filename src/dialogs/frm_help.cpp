/*
 * Shows the help document or the licence in a read-only text view, loading its RTF file from a
 * folder chosen at construction. The user can switch between the two, print all or a selection,
 * and jump to the licence's privacy section. ShowDocument is the one loading path: the toggle, the
 * privacy link and AskForAgreement all go through it, and it records the shown document in
 * m_shown. AgreeToLicenceOnFirstUse ties the viewer to two settings and runs it modally until the
 * user has agreed once.
 */
#include "dialogs/frm_help.h"

#include "dialogs/caption_click.h"
#include "dialogs/document_folder.h"
#include "dialogs/rtf_reader.h"
#include "ui/dialog_seam.h"
#include "ui/look.h"
#include "ui/twips.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QVBoxLayout>

namespace Dialogs {
namespace {

constexpr const char* kProgramName = "Tallyrow";
constexpr const char* kPrivacyHeading = "Privacy";

// Only the licence gets its own suffix; every other value, Help included, is titled as the help
// document.
QString Suffix(HelpDocument document) {
    return document == HelpDocument::Eula ? QStringLiteral(" - End User Licence Agreement (EULA)")
                                          : QStringLiteral(" - Help Document");
}

// Every button in the strip is built here with the same fixed size and with auto-default off, so
// focus on one never makes it the button Enter presses.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        const QString& toolTip) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(toolTip);
    button->setAutoDefault(false);
    button->setFixedSize(Ui::ToPixels(1095), Ui::ToPixels(375));
    return button;
}

} // namespace

// An empty folder falls back to ProgramFolder. Printing goes to DefaultPrinter until
// SetPrinterFactory replaces it.
FrmHelp::FrmHelp(Ui::DialogSeam& seam, QWidget* parent, HelpDocument document,
                 const QString& folder)
    : QDialog(parent), m_seam(seam), m_folder(folder.isEmpty() ? ProgramFolder() : folder),
      m_makePrinter(&FrmHelp::DefaultPrinter) {
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("Documentation"));
    setFont(Ui::DesignFont());
    // The controls must exist before ShowDocument, which rewrites cmdEula's text and fills
    // rtbHelp.
    BuildControls();
    ShowDocument(document);
}

FrmHelp::~FrmHelp() = default;

QString FrmHelp::ProgramFolder() {
    return DocumentFolder();
}

// ShowDocument joins this name to m_folder.
QString FrmHelp::FileName(HelpDocument document) {
    return document == HelpDocument::Eula ? QStringLiteral("Eula.rtf") : QStringLiteral("Help.rtf");
}

void FrmHelp::BuildControls() {
    // Unlike the fixed-size dialogs, this one can be resized: it has a starting size and a floor
    // below which the layout is not squeezed.
    resize(Ui::ToPixels(9600), Ui::ToPixels(7200));
    setMinimumSize(Ui::ToPixels(6000), Ui::ToPixels(3000));

    rtbHelp = new QTextEdit(this);
    rtbHelp->setObjectName(QStringLiteral("rtbHelp"));
    rtbHelp->setReadOnly(true);
    // Read-only but still selectable, so the user can pick out part of the text for Print.
    rtbHelp->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    chkAgree = new QCheckBox(this);
    chkAgree->setObjectName(QStringLiteral("chkAgree"));
    chkAgree->setToolTip(
        QStringLiteral("Tick this box if you agree to the EULA and Privacy Policy. If you do not "
                       "agree the program will terminate when you click the Close button."));
    lblAgree =
        new QLabel(QStringLiteral("I have read and agree to the EULA and Privacy Notice"), this);
    lblAgree->setObjectName(QStringLiteral("lblAgree"));
    lblAgree->setToolTip(chkAgree->toolTip());
    TickOnCaptionClick(lblAgree, chkAgree);
    lblTick = new QLabel(QStringLiteral("<== Tick to Continue"), this);
    lblTick->setObjectName(QStringLiteral("lblTick"));
    lblTick->setFont(Ui::DesignFont(true));
    Ui::SetTextColour(lblTick, Ui::kRed);

    // No web site stands behind this program: the notice is the privacy
    // section of the licence, which the link brings into view.
    lblPnote = new QLabel(QStringLiteral("<a href=\"#privacy\">Privacy Notice</a>"), this);
    lblPnote->setObjectName(QStringLiteral("lblPnote"));
    lblPnote->setTextFormat(Qt::RichText);
    lblPnote->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    lblPnote->setToolTip(QStringLiteral("Click here to view our full Privacy Notice."));
    // Whatever link is activated, ShowPrivacyNotice takes no argument and always goes to the same
    // place.
    connect(lblPnote, &QLabel::linkActivated, this, &FrmHelp::ShowPrivacyNotice);

    picButtons = new QWidget(this);
    picButtons->setObjectName(QStringLiteral("picButtons"));
    picButtons->setToolTip(
        QStringLiteral("Click this button to toggle between the Help file and the EULA"));
    cmdEula = MakeButton(picButtons, "cmdEula", QStringLiteral("EULA"),
                         QStringLiteral("Click this button to view the EULA."));
    cmdPrint = MakeButton(
        picButtons, "cmdPrint", QStringLiteral("Print"),
        QStringLiteral("Click this button to print the above document to your default printer."));
    // Exit starts with no tooltip; AskForAgreement gives it the agreement box's tooltip when it
    // becomes Close.
    cmdExit = MakeButton(picButtons, "cmdExit", QStringLiteral("Exit"), QString());
    auto* buttons = new QHBoxLayout(picButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(Ui::ToPixels(120));
    buttons->addWidget(cmdEula);
    buttons->addWidget(cmdPrint);
    buttons->addWidget(cmdExit);

    // The agreement has a line of its own above the buttons, so that neither
    // crowds the other out on a narrow window.
    m_agreement = new QWidget(this);
    m_agreement->setObjectName(QStringLiteral("picAgree"));
    auto* agreementLine = new QHBoxLayout(m_agreement);
    agreementLine->setContentsMargins(0, 0, 0, 0);
    agreementLine->setSpacing(Ui::ToPixels(90));
    agreementLine->addWidget(chkAgree);
    agreementLine->addWidget(lblAgree);
    agreementLine->addSpacing(Ui::ToPixels(120));
    agreementLine->addWidget(lblTick);
    agreementLine->addStretch(1);

    // The link stays on the left, and the stretch pushes the buttons to the right.
    auto* strip = new QHBoxLayout;
    strip->addWidget(lblPnote);
    strip->addStretch(1);
    strip->addWidget(picButtons);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(Ui::ToPixels(120), Ui::ToPixels(120), Ui::ToPixels(120),
                             Ui::ToPixels(120));
    page->setSpacing(Ui::ToPixels(120));
    // Stretch 1 gives the text view all spare height; the agreement line and the strip keep their
    // natural heights.
    page->addWidget(rtbHelp, 1);
    page->addWidget(m_agreement);
    page->addLayout(strip);

    // Hidden until AskForAgreement, so a plain viewer shows no tick box.
    m_agreement->hide();

    // The red prompt shows only while the box is unticked. Using lblTick as the context ends the
    // connection if the label is destroyed first.
    connect(chkAgree, &QCheckBox::toggled, lblTick,
            [this](bool ticked) { lblTick->setVisible(!ticked); });
    connect(cmdEula, &QPushButton::clicked, this, &FrmHelp::OnToggle);
    connect(cmdPrint, &QPushButton::clicked, this, &FrmHelp::Print);
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::reject);
}

// The title, the toggle button and m_shown are set before the file is opened. A failed open
// therefore still marks that document as shown, with an empty view, and the toggle then goes to
// the other one.
bool FrmHelp::ShowDocument(HelpDocument document) {
    m_shown = document;
    setWindowTitle(QString::fromLatin1(kProgramName) + Suffix(document));
    const bool eula = document == HelpDocument::Eula;
    // The toggle button always names the document that is not shown: "Help" while the licence is
    // up, "EULA" otherwise.
    cmdEula->setText(eula ? QStringLiteral("Help") : QStringLiteral("EULA"));
    cmdEula->setToolTip(eula ? QStringLiteral("Click this button to view the Help Document")
                             : QStringLiteral("Click this button to view the EULA."));

    const QString path = QDir(m_folder).filePath(FileName(document));
    QFile file(path);
    QTextDocument* shown = rtbHelp->document();
    // On failure the previous text is cleared rather than left under the new title, the user is
    // told through StopMessage, and the caller gets false.
    if (!file.open(QIODevice::ReadOnly)) {
        shown->clear();
        m_seam.StopMessage(this,
                           QStringLiteral("Show %1 Failed")
                               .arg(eula ? QStringLiteral("EULA") : QStringLiteral("Help")),
                           QStringLiteral("Sorry - The help file ") +
                               QDir::toNativeSeparators(path) + QStringLiteral(" is missing."));
        return false;
    }
    ReadRtf(file.readAll(), *shown);
    ReplaceProgramName(*shown, QString::fromLatin1(kProgramName));
    // Starts each loaded document at its top rather than where the previous cursor was.
    rtbHelp->moveCursor(QTextCursor::Start);
    return true;
}

void FrmHelp::OnToggle() {
    // Flips between the two documents; a failed load still counts as shown, as set in
    // ShowDocument.
    ShowDocument(m_shown == HelpDocument::Eula ? HelpDocument::Help : HelpDocument::Eula);
}

// Each call unticks the box and shows the prompt, so a repeated call starts again from no
// agreement. The licence is loaded only when it is not already the shown document.
void FrmHelp::AskForAgreement() {
    m_askingAgreement = true;
    chkAgree->setChecked(false);
    lblTick->show();
    m_agreement->show();
    cmdExit->setText(QStringLiteral("Close"));
    cmdExit->setToolTip(chkAgree->toolTip());
    if (m_shown != HelpDocument::Eula)
        ShowDocument(HelpDocument::Eula);
}

// False unless AskForAgreement has run, so a tick counts only in agreement mode.
bool FrmHelp::Agreed() const {
    return m_askingAgreement && chkAgree->isChecked();
}

void FrmHelp::SetPrinterFactory(PrinterFactory makePrinter) {
    m_makePrinter = std::move(makePrinter);
}

// Returns null when the system has no default printer; Print reports that to the user.
std::unique_ptr<QPrinter> FrmHelp::DefaultPrinter() {
    if (QPrinterInfo::defaultPrinter().isNull())
        return nullptr;
    return std::make_unique<QPrinter>(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
}

void FrmHelp::Print() {
    const QTextCursor selection = rtbHelp->textCursor();
    bool selectionOnly = false;
    // The question comes before the printer is made, so with a selection the user is asked even
    // when there turns out to be no printer.
    if (selection.hasSelection())
        selectionOnly =
            m_seam.Message(this, QMessageBox::Question, QStringLiteral("Partial Print"),
                           QStringLiteral("A portion of the document has been selected.") +
                               QStringLiteral("\n") +
                               QStringLiteral("Do you want to restrict the print to the selected "
                                              "portion only ?"),
                           QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;

    // An empty factory is treated like no printer, and both a null and an invalid printer lead to
    // the same message.
    const std::unique_ptr<QPrinter> printer = m_makePrinter ? m_makePrinter() : nullptr;
    if (!printer || !printer->isValid()) {
        m_seam.StopMessage(this, QStringLiteral("Print Failed"),
                           QStringLiteral("There is no printer set up on this computer."));
        return;
    }
    // The window title, the program name plus the document suffix, names the print job.
    printer->setDocName(windowTitle());
    if (selectionOnly) {
        // The selection is copied into a temporary document with the view's default font, so only
        // that part is paginated and printed.
        QTextDocument part;
        part.setDefaultFont(rtbHelp->document()->defaultFont());
        QTextCursor(&part).insertFragment(selection.selection());
        part.print(printer.get());
    } else {
        rtbHelp->document()->print(printer.get());
    }
}

void FrmHelp::ShowPrivacyNotice() {
    // If switching to the licence fails, ShowDocument has already told the user, so nothing more
    // is done.
    if (m_shown != HelpDocument::Eula && !ShowDocument(HelpDocument::Eula))
        return;
    // Searches from position 0 for the first case-sensitive match of kPrivacyHeading; with no
    // match, the view is left as it is.
    const QTextCursor heading = rtbHelp->document()->find(QString::fromLatin1(kPrivacyHeading), 0,
                                                          QTextDocument::FindCaseSensitively);
    if (heading.isNull())
        return;
    // The cursor goes to the start of the matching block rather than to the match, so the whole
    // line is what gets scrolled to.
    rtbHelp->setTextCursor(QTextCursor(heading.block()));
    // Until the window is shown the text has no width to be laid out in.
    m_privacyPending = !isVisible();
    if (!m_privacyPending)
        ScrollCursorToTop();
}

// Puts the cursor's block at the top of the view by using the block's top in document coordinates
// as the scroll value. For example, a block starting 1200 pixels down sets the bar to 1200, which
// the bar clips to its range near the end.
void FrmHelp::ScrollCursorToTop() {
    const QTextBlock block = rtbHelp->textCursor().block();
    const qreal top = rtbHelp->document()->documentLayout()->blockBoundingRect(block).top();
    rtbHelp->verticalScrollBar()->setValue(static_cast<int>(top));
}

// Runs the scroll that ShowPrivacyNotice deferred, after the base class has shown the window and
// the text has a width. The flag is cleared first, so later shows do not scroll again.
void FrmHelp::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_privacyPending) {
        m_privacyPending = false;
        ScrollCursorToTop();
    }
}

bool AgreeToLicenceOnFirstUse(MKesLib::ProgramSettings& settings, Ui::DialogSeam& seam,
                              const QString& folder) {
    // FirstRun counts as set unless it is exactly "0", and EulaAgree counts only when it is
    // exactly "1". With neither stored, as on a fresh install, the viewer is shown.
    const bool firstRun = settings.ReadSetting(kFirstRunSetting, "1") != "0";
    const bool agreed = settings.ReadSetting(kEulaAgreeSetting, "0") == "1";
    if (agreed && !firstRun)
        return true;
    // The viewer has no parent, since this runs before the main window exists.
    FrmHelp viewer(seam, nullptr, HelpDocument::Eula, folder);
    viewer.AskForAgreement();
    // The answer is read from the tick box after Exec returns, not from how the viewer was closed.
    seam.Exec(viewer);
    if (!viewer.Agreed())
        return false;
    // Both settings are written only after agreement, so closing unticked leaves them as they were
    // and the next start asks again.
    settings.WriteSetting(kEulaAgreeSetting, "1");
    settings.WriteSetting(kFirstRunSetting, "0");
    return true;
}

} // namespace Dialogs
