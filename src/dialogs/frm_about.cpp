/*
 * Builds the About box by hand, placing each control at a fixed design position. The component's
 * version is asked for once, in the constructor, and shown beside the program's own version. The
 * EULA button and the two links open a FrmHelp viewer through the dialog seam. Check for Update
 * runs the callback given to SetUpdateCheck, or else shows a message saying none is set up. The
 * document folder and the update check must be set before the user clicks for them to take effect.
 */
#include "dialogs/frm_about.h"

#include "dialogs/frm_global.h"
#include "dialogs/frm_help.h"
#include "sage/embedded_stock_data.h"
#include "ui/dialog_seam.h"
#include "ui/icons.h"
#include "ui/look.h"
#include "ui/twips.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <exception>

namespace Dialogs {
namespace {

constexpr const char* kProgramName = "Tallyrow";

// left and top are in twips and are turned into pixels by Ui::ToPixels. The object name lets the
// label be found by name.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, double left,
                  double top) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    Ui::SetAutoSizeCaption(label, caption);
    label->move(Ui::ToPixels(left), Ui::ToPixels(top));
    return label;
}

QLabel* MakeLink(QWidget* parent, const char* name, const QString& caption, double left,
                 double top) {
    // The caption is HTML-escaped so that characters such as & or < show as they are. The href is
    // never followed: the linkActivated handlers decide what opens.
    QLabel* label =
        MakeLabel(parent, name, QStringLiteral("<a href=\"#\">%1</a>").arg(caption.toHtmlEscaped()),
                  left, top);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Resized after the text format is set, so the label fits the rendered link.
    label->adjustSize();
    return label;
}

QString AskComponentVersion(Sage::StockData* component) {
    // If the component throws, the box shows "unknown" instead of failing to open.
    try {
        if (component)
            return QString::fromStdString(component->ComponentVersion());
        // With no component, a local EmbeddedStockData is made only to ask its version, and it is
        // destroyed on return.
        Sage::EmbeddedStockData ownKind;
        return QString::fromStdString(ownKind.ComponentVersion());
    } catch (const std::exception&) {
        return QStringLiteral("unknown");
    }
}

} // namespace

FrmAbout::FrmAbout(MKesLib::AppState& state, MKesLib::ProgramSettings& settings,
                   Ui::DialogSeam& seam, Sage::StockData* component, QWidget* parent)
    : QDialog(parent), m_state(state), m_settings(settings), m_seam(seam) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    setFont(Ui::DesignFont());
    setFixedSize(Ui::ToPixels(6480), Ui::ToPixels(4200));
    BuildControls(AskComponentVersion(component));
}

QString FrmAbout::VersionLine(const QString& componentVersion) {
    // For version 1.4.2 and component version "3.0", this gives "Version: 1.4.2   SDO: 3.0".
    return QStringLiteral("Version: %1.%2.%3")
               .arg(TALLYROW_VERSION_MAJOR)
               .arg(TALLYROW_VERSION_MINOR)
               .arg(TALLYROW_VERSION_PATCH) +
           QStringLiteral("   SDO: ") + componentVersion;
}

QString FrmAbout::RegionLine() {
    const QLocale locale = QLocale::system();
    // A system locale with no territory shows "Not set".
    const QString region = locale.territory() == QLocale::AnyTerritory
                               ? QStringLiteral("Not set")
                               : QLocale::territoryToString(locale.territory());
    return QStringLiteral("Region: ") + region;
}

void FrmAbout::BuildControls(const QString& componentVersion) {
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(Ui::ProgramIcon().pixmap(48, 48));
    Ui::PlaceInTwips(Image1, 240, 240, 720, 720);

    lblTitle = MakeLabel(this, "lblTitle", QString(), 1200, 240);
    // The font is set before the caption so that the label is sized for the larger font.
    lblTitle->setFont(Ui::DesignFont(true, 14));
    Ui::SetTextColour(lblTitle, QColor(0, 0, 128));
    Ui::SetAutoSizeCaption(lblTitle, QString::fromLatin1(kProgramName));
    lblVersion = MakeLabel(this, "lblVersion", VersionLine(componentVersion), 1200, 720);
    lblRegion = MakeLabel(this, "lblRegion", RegionLine(), 1200, 960);

    lblCopyright = new QLabel(
        QStringLiteral("Copyright \u00A9 the Tallyrow developers. This program is licensed, "
                       "not sold: see the End User Licence Agreement."),
        this);
    lblCopyright->setObjectName(QStringLiteral("lblCopyright"));
    lblCopyright->setWordWrap(true);
    Ui::PlaceInTwips(lblCopyright, 1200, 1320, 5040, 420);

    lblTrade = new QLabel(
        QStringLiteral("Sage and Sage 50 are trade marks of their owner, who neither makes nor "
                       "supports this program."),
        this);
    lblTrade->setObjectName(QStringLiteral("lblTrade"));
    lblTrade->setWordWrap(true);
    Ui::PlaceInTwips(lblTrade, 1200, 1860, 5040, 420);

    lblLg = MakeLabel(this, "lblLg", QStringLiteral("Legal:"), 240, 2460);
    lblPnote = MakeLink(this, "lblPnote", QStringLiteral("Privacy Notice"), 1200, 2460);
    lblPnote->setToolTip(QStringLiteral("Click here to view our full Privacy Notice."));
    lblHp = MakeLabel(this, "lblHp", QStringLiteral("Help:"), 240, 2730);
    lblHlp = MakeLink(this, "lblHlp", QStringLiteral("Kestrel Installation Notes"), 1200, 2730);
    lblHlp->setToolTip(QStringLiteral("Click here to read the help document."));
    // There is no mailbox behind this program to name.
    lblEm = MakeLabel(this, "lblEm", QStringLiteral("Email:"), 240, 3000);
    lblEmail = MakeLabel(this, "lblEmail", QString(), 1200, 3000);
    // Hidden, and the Support row takes the same top position of 3000.
    lblEm->hide();
    lblEmail->hide();
    lblWb = MakeLabel(this, "lblWb", QStringLiteral("Support:"), 240, 3000);
    lblWeb = MakeLabel(this, "lblWeb", QStringLiteral("Your Kestrel Reseller"), 1200, 3000);

    // Button receives the address of the member to fill, so each button made in the loop lands in
    // its own field.
    struct ButtonDesign {
        QPushButton** Button;
        const char* Name;
        const char* Caption;
        const char* ToolTip;
        double Left;
    } buttons[] = {
        {&cmdEula, "cmdEula", "EULA",
         "Click this button to view the End User Licence Agreement (EULA)", 240},
        {&cmdWebUpdate, "cmdWebUpdate", "Check for Update",
         "Click this button to check whether there are any updates available for this program.  If "
         "there are "
         "they will be installed automatically.",
         2460},
        {&cmdOK, "cmdOK", "Exit", "Click this button to close the About dialog", 4920},
    };
    for (auto& design : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(design.Caption), this);
        button->setObjectName(QString::fromLatin1(design.Name));
        button->setToolTip(QString::fromLatin1(design.ToolTip));
        // With auto-default off, only cmdOK responds to Enter.
        button->setAutoDefault(false);
        Ui::PlaceInTwips(button, design.Left, 3540, 1320, 375);
        *design.Button = button;
    }
    // Placed again after the loop, further left and wider than the common size, to fit its longer
    // caption.
    Ui::PlaceInTwips(cmdWebUpdate, 2220, 3540, 2040, 375);
    cmdOK->setDefault(true);
    cmdOK->setFocus();
    // The "NoUpCheck" switch turns the update button off.
    cmdWebUpdate->setEnabled(!m_settings.SwitchOn("NoUpCheck"));

    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    // The arguments are (licence, privacy): the EULA is (true, false), the privacy notice (true,
    // true) and the help (false, false).
    connect(cmdEula, &QPushButton::clicked, this, [this] { OpenDocument(true, false); });
    connect(lblPnote, &QLabel::linkActivated, this, [this] { OpenDocument(true, true); });
    connect(lblHlp, &QLabel::linkActivated, this, [this] { OpenDocument(false, false); });
    connect(cmdWebUpdate, &QPushButton::clicked, this, &FrmAbout::OnWebUpdate);
}

void FrmAbout::SetUpdateCheck(UpdateCheck check) {
    m_updateCheck = std::move(check);
}

void FrmAbout::OpenDocument(bool licence, bool privacy) {
    // An empty m_documentFolder is passed on as it is.
    FrmHelp viewer(m_seam, this, licence ? HelpDocument::Eula : HelpDocument::Help,
                   m_documentFolder);
    // The privacy notice is shown within the licence document.
    if (privacy)
        viewer.ShowPrivacyNotice();
    // Runs modally through the seam, so the viewer on the stack lives until it closes.
    m_seam.Exec(viewer);
}

void FrmAbout::OnWebUpdate() {
    if (m_updateCheck) {
        // The callback gets the dialog, so it can, for example, parent its own windows on it.
        m_updateCheck(*this);
        return;
    }
    m_seam.Message(this, QMessageBox::Information, QStringLiteral("Check for Update"),
                   QStringLiteral("No update check is set up for this program yet."),
                   QMessageBox::Ok);
}

} // namespace Dialogs
