/*
 * Builds the dialog where the user picks the folder of a company, and keeps the company name and
 * version boxes and the Add/Remove caption in step with whatever is in the path box. The path box
 * is the one route every choice takes: the practice, demo, last-used, browse and list-click
 * handlers only write into it, and its textChanged signal runs OnPathChanged to read the folder's
 * setup file again. The quick access list is held in m_entries, loaded from the settings store
 * when the dialog is built, and each change to it goes through SaveList. OK may first offer to
 * create a sample company, then checks that the folder holds a company before writing the path and
 * version into the shared state and the settings.
 */
#include "dialogs/frm_path.h"

#include "demo/sample_companies.h"
#include "demo/staged_company_folder.h"
#include "shared/paths.h"
#include "shared/setup_file.h"
#include "shared/text_rules.h"
#include "ui/dialog_seam.h"
#include "ui/look.h"
#include "ui/qt_text.h"
#include "ui/report_list.h"
#include "ui/twips.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace Dialogs {
namespace {

constexpr const char* kTitle = "Sage Data Path";

using Ui::Q;

// Only the top-left corner is set from the twips position; the label's size comes from its
// caption.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, double left, double top) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    Ui::SetAutoSizeCaption(label, QString::fromLatin1(caption));
    label->move(Ui::ToPixels(left), Ui::ToPixels(top));
    return label;
}

// Every box is 315 twips high. Read-only boxes get a pale yellow background, which sets them apart
// from the editable path box.
QLineEdit* MakeBox(QWidget* parent, const char* name, double left, double top, double width,
                   bool readOnly) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    Ui::PlaceInTwips(box, left, top, width, 315);
    if (readOnly) {
        box->setReadOnly(true);
        Ui::SetBackground(box, Ui::kPaleYellow);
    }
    return box;
}

} // namespace

// The list is loaded and filled before the path text is set, because OnPathChanged looks the path
// up in m_entries to choose between Add and Remove.
FrmPath::FrmPath(MKesLib::AppState& state, MKesLib::ProgramSettings& settings, Ui::DialogSeam& seam,
                 QWidget* parent)
    : QDialog(parent), m_state(state), m_settings(settings), m_seam(seam) {
    setObjectName(QStringLiteral("frmPath"));
    setWindowTitle(QStringLiteral("Tallyrow - %1").arg(QString::fromLatin1(kTitle)));
    setFont(Ui::DesignFont());
    BuildControls();
    // The entries come from the settings store and go back there only through SaveList.
    m_entries = LoadQuickAccessList(m_settings.Store());
    FillList();
    txtPath->setText(Q(m_state.DataPath));
    // Called directly so the boxes and caption are set even when setText raises no textChanged, as
    // when the stored path is empty and the box already is.
    OnPathChanged();
    txtPath->setFocus();
}

void FrmPath::BuildControls() {
    lblPath = MakeLabel(this, "lblPath", "Sage Path", 120, 165);
    txtPath = MakeBox(this, "txtPath", 1080, 120, 7215, false);
    lblCompany = MakeLabel(this, "lblCompany", "Company", 120, 555);
    txtCompany = MakeBox(this, "txtCompany", 1080, 510, 2535, true);
    lblVer = MakeLabel(this, "lblVer", "Version", 4680, 555);
    txtVer = MakeBox(this, "txtVer", 5400, 510, 615, true);

    struct ButtonDesign {
        QPushButton** Button;
        const char* Name;
        const char* Caption;
        const char* ToolTip;
    } buttons[] = {
        {&cmdAll, "cmdAll", "Get All",
         "Click this button to add all your companies to the quick access company selection list"},
        {&cmdAdd, "cmdAdd", "Add", ""},
        {&cmdPractice, "cmdPractice", "Practice",
         "Click this button to load the path to the Sage Practice Data."},
        {&cmdDemo, "cmdDemo", "Demo", "Click this button to load the path to the Sage Demo Data."},
        {&cmdLast, "cmdLast", "Last",
         "Click this button to load the path to the Last Company that was accessed by Sage on this "
         "computer."},
        {&cmdBrowse, "cmdBrowse", "Browse", "Click this button to browse for the Sage data path."},
        {&cmdOk, "cmdOk", "OK", "Click this button to use the path entered above."},
        {&cmdCancel, "cmdCancel", "Cancel",
         "Click this button to exit this dialog without making any changes."},
    };
    // Eight buttons are laid left to right, 975 twips wide at steps of 1080, so 105 twips apart.
    // The last, Cancel, starts at 120 + 7 × 1080 = 7680 and ends at 8655, inside the 8775-twip
    // window.
    double left = 120;
    for (auto& design : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(design.Caption), this);
        button->setObjectName(QString::fromLatin1(design.Name));
        button->setToolTip(QString::fromLatin1(design.ToolTip));
        // With autoDefault off, a button does not become the default when it takes focus, so Enter
        // keeps going to OK, which is made the default below.
        button->setAutoDefault(false);
        Ui::PlaceInTwips(button, left, 960, 975, 375);
        *design.Button = button;
        left += 1080;
    }
    cmdOk->setDefault(true);
    // A screen reader names each box by its label.
    lblPath->setBuddy(txtPath);
    lblCompany->setBuddy(txtCompany);
    lblVer->setBuddy(txtVer);

    lblQAL = MakeLabel(this, "lblQAL", "Quick Access List", 120, 1440);
    // The column widths, 2880 + 840 + 4200 = 7920 twips, fit inside the list's 8295-twip width.
    lviMain = new Ui::ReportListView({{QStringLiteral("Company Name"), 2880, Qt::AlignLeft, {}},
                                      {QStringLiteral("Version"), 840, Qt::AlignLeft, {}},
                                      {QStringLiteral("Data Path"), 4200, Qt::AlignLeft, {}}},
                                     this);
    lviMain->setObjectName(QStringLiteral("lviMain"));
    Ui::PlaceInTwips(lviMain, 120, 1680, 8295, 1815);
    lblQAL->setBuddy(lviMain);

    lblSize = new QLabel(QStringLiteral("X"), this);
    lblSize->setObjectName(QStringLiteral("lblSize"));
    lblSize->hide();

    // With the NoQuikList switch on, the list and its label are hidden, Get All and Add are
    // disabled, and the window shrinks from 3615 to 1455 twips high. That cuts it off just below
    // the button row, which ends at 960 + 375 = 1335.
    const bool noList = QuickListDisabled();
    lblQAL->setVisible(!noList);
    lviMain->setVisible(!noList);
    cmdAll->setEnabled(!noList);
    cmdAdd->setEnabled(!noList);
    setFixedSize(Ui::ToPixels(8775), Ui::ToPixels(noList ? 1455 : 3615));

    // Tab from the path box goes straight to OK, passing over the controls created between them.
    QWidget::setTabOrder(txtPath, cmdOk);
    connect(txtPath, &QLineEdit::textChanged, this, &FrmPath::OnPathChanged);
    connect(cmdAll, &QPushButton::clicked, this, &FrmPath::OnGetAll);
    connect(cmdAdd, &QPushButton::clicked, this, &FrmPath::OnAddRemove);
    connect(cmdPractice, &QPushButton::clicked, this, &FrmPath::OnPractice);
    connect(cmdDemo, &QPushButton::clicked, this, &FrmPath::OnDemo);
    connect(cmdLast, &QPushButton::clicked, this, &FrmPath::OnLast);
    connect(cmdBrowse, &QPushButton::clicked, this, &FrmPath::OnBrowse);
    connect(cmdOk, &QPushButton::clicked, this, &FrmPath::OnOk);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lviMain, &Ui::ReportListView::RowClicked, this, &FrmPath::OnListRowClicked);
}

bool FrmPath::QuickListDisabled() const {
    return m_settings.SwitchOn("NoQuikList");
}

// The root folder is read from the settings on each call, so a changed setting takes effect at
// once for the practice, demo, last-used, browse and Get All lookups.
std::string FrmPath::SageRoot() const {
    return MKesLib::SageRootFolder(m_settings.ReadSetting(MKesLib::kSageRootSetting, ""));
}

// Leading and trailing spaces are trimmed before the lookup. When no setup file is read, both
// boxes are cleared. The caption reads Remove only when FindQuickAccessEntry finds the trimmed
// path among the entries.
void FrmPath::OnPathChanged() {
    const std::string path = MKesLib::TrimSpaces(txtPath->text().toStdString());
    auto setup = MKesLib::ReadSetupFile(path);
    txtCompany->setText(setup ? Q((*setup)["COMPANY_NAME"]) : QString());
    txtVer->setText(setup ? Q((*setup)["VERSION"]) : QString());
    const bool listed = FindQuickAccessEntry(m_entries, path) >= 0;
    cmdAdd->setText(listed ? QStringLiteral("Remove") : QStringLiteral("Add"));
    cmdAdd->setToolTip(
        QStringLiteral("Click this button to %1 your quick access company selection list")
            .arg(listed ? QStringLiteral("remove this company from")
                        : QStringLiteral("add this company to")));
}

// The version is read from each folder every time the list is filled; entries hold only the path
// and the company name. The path is kept with the row so that a click can put it back in the path
// box.
void FrmPath::FillList() {
    lviMain->ClearRows();
    for (const auto& entry : m_entries)
        lviMain->Model()->AddRow(
            {{Q(entry.CompanyName), Q(MKesLib::GetCompanyVersion(entry.DataPath)),
              Q(entry.DataPath)},
             Q(entry.DataPath),
             Q(entry.DataPath),
             {}});
}

// The caption is refreshed as well because the current path may just have joined or left the list.
void FrmPath::SaveList() {
    SaveQuickAccessList(m_settings.Store(), m_entries);
    FillList();
    OnPathChanged();
}

// Companies already listed are skipped, so pressing Get All twice adds nothing more. Paths are
// stored as FindCompanies returns them, not normalised as Add stores them.
void FrmPath::OnGetAll() {
    for (const std::string& path : FindCompanies(SageRoot()))
        if (FindQuickAccessEntry(m_entries, path) < 0)
            m_entries.push_back({path, MKesLib::GetCompanyName(path)});
    SaveList();
}

// Toggles the current path: a listed path is removed without any check, while an unlisted one is
// added only if its folder holds a company. Either way the list is saved.
void FrmPath::OnAddRemove() {
    const std::string path = MKesLib::TrimSpaces(txtPath->text().toStdString());
    const int index = FindQuickAccessEntry(m_entries, path);
    if (index >= 0) {
        m_entries.erase(m_entries.begin() + index);
    } else {
        if (!HoldsCompany(path)) {
            m_seam.StopMessage(
                this, QString::fromLatin1(kTitle),
                QStringLiteral("There is no company in the folder %1.").arg(Q(path)));
            return;
        }
        // The normalised path is stored, so later lookups match it in that form.
        m_entries.push_back({MKesLib::NormalisedDataPath(path), MKesLib::GetCompanyName(path)});
    }
    SaveList();
}

// The second folder is used only when the usual practice folder holds no company and the second
// one does. Otherwise the usual folder is kept even if empty, so OK can offer to create the
// company there.
void FrmPath::OnPractice() {
    const std::string root = SageRoot();
    std::string path = MKesLib::PracticeDataPath(root);
    const std::string irish = MKesLib::JoinPath(MKesLib::JoinPath(root, "IREPractice"), "Accdata");
    if (!HoldsCompany(path) && HoldsCompany(irish))
        path = irish;
    txtPath->setText(Q(path));
}

void FrmPath::OnDemo() {
    txtPath->setText(Q(MKesLib::DemoDataPath(SageRoot())));
}

// Only the Found outcome changes the path box. Each other outcome shows one information message
// naming the file or folder, and the box is left as it was.
void FrmPath::OnLast() {
    const std::string ini = MKesLib::SageIniPath(SageRoot());
    const LastDataPath last = ReadLastDataPath(ini);
    QString problem;
    switch (last.Result) {
    case LastDataPath::Outcome::Found:
        txtPath->setText(Q(last.DataPath));
        return;
    case LastDataPath::Outcome::NoFile:
        problem =
            QStringLiteral("The file %1 was not found, so the last company used is not known.")
                .arg(Q(ini));
        break;
    case LastDataPath::Outcome::NoLine:
        problem = QStringLiteral("The file %1 does not name the last company used.").arg(Q(ini));
        break;
    case LastDataPath::Outcome::FolderMissing:
        problem = QStringLiteral("The last company used was in %1, which no longer exists.")
                      .arg(Q(last.DataPath));
        break;
    }
    m_seam.Message(this, QMessageBox::Information, QString::fromLatin1(kTitle), problem,
                   QMessageBox::Ok);
}

void FrmPath::OnBrowse() {
    QFileDialog dialog(this, QStringLiteral("Browse for the Sage data path"));
    dialog.setObjectName(QStringLiteral("dlgBrowse"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The brackets are both what the user reads and the pattern, which the
    // dialog matches in any letter case unless told otherwise.
    dialog.setNameFilter(QStringLiteral("Sage Data Files (Setup.dta)"));
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    const QString start = txtPath->text().trimmed();
    // Browsing starts in the typed folder when it exists, else in the root folder.
    dialog.setDirectory(QDir(start).exists() ? start : Q(SageRoot()));
    // Cancel or an empty selection leaves the path box unchanged.
    if (m_seam.Exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The chosen file is the setup file, so the box gets the folder that holds it, with the
    // platform's separators.
    txtPath->setText(
        QDir::toNativeSeparators(QFileInfo(dialog.selectedFiles().first()).absolutePath()));
}

// Row numbers outside the list are ignored.
void FrmPath::OnListRowClicked(int row) {
    if (row >= 0 && row < lviMain->RowCount())
        txtPath->setText(lviMain->Model()->Row(row).Tag);
}

// Returns false, so OK goes on, when the path is not a sample company's folder or already holds a
// company. Returns true to keep the dialog open when the user says No or the creation fails.
bool FrmPath::OfferSampleCompany(const std::string& path) {
    const std::string root = SageRoot();
    const auto which = Sage::SampleCompanyAt(path, root);
    // Half a company (one of its two files) is damage to look at, not a
    // folder to fill.
    if (!which || Sage::HoldsCompany(path))
        return false;
    const QString title = QString::fromLatin1(Sage::SampleCompanyTitle(*which));
    const auto answer = m_seam.Message(
        this, QMessageBox::Question, QString::fromLatin1(kTitle),
        QStringLiteral("There is no %1 company in the folder %2 yet.\n\n"
                       "Create the %1 company there now? It is made-up data to try the program "
                       "on; your own company stays where it is.")
            .arg(title, Q(path)),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return true;
    // The wait cursor is restored before any message appears.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const MKesLib::Result<std::string> created = Sage::CreateSampleCompany(*which, root);
    QApplication::restoreOverrideCursor();
    if (!created.Ok()) {
        QString heading = title;
        // The first letter is upper-cased for the message window's title.
        heading[0] = heading[0].toUpper();
        m_seam.StopMessage(this, QStringLiteral("Creating the %1 Company Failed").arg(heading),
                           QStringLiteral("Could not create the %1 company in %2:\n%3")
                               .arg(title, Q(path), Q(created.Reason())));
        return true;
    }
    // A non-empty value means the company was made but carries a warning; the dialog still goes
    // on.
    if (const std::string& note = created.Value(); !note.empty())
        m_seam.Message(this, QMessageBox::Warning, QString::fromLatin1(kTitle),
                       QStringLiteral("The %1 company was created, but the Last button will not "
                                      "find it: %2")
                           .arg(title, Q(note)),
                       QMessageBox::Ok);
    // The boxes now show the new company's name and version. Returning false lets OnOk check the
    // folder again and close.
    OnPathChanged();
    return false;
}

void FrmPath::OnOk() {
    const std::string path = MKesLib::TrimSpaces(txtPath->text().toStdString());
    // A new user's first pick is often the demo company, which nothing has
    // made yet: offer to make it rather than only say it is not there.
    if (OfferSampleCompany(path))
        return;
    if (!HoldsCompany(path)) {
        m_seam.StopMessage(this, QString::fromLatin1(kTitle),
                           path.empty() ? QStringLiteral("Please enter the folder of a company.")
                                        : QStringLiteral("There is no company in the folder %1.\n"
                                                         "Choose the folder that holds setup.dta.")
                                              .arg(Q(path)));
        return;
    }
    // The path is stored normalised, both in the shared state and under GlobalSettings/DataPath,
    // while the version is read from the path as typed.
    m_state.DataPath = MKesLib::NormalisedDataPath(path);
    m_state.SageVersion = MKesLib::GetCompanyVersion(path);
    m_settings.WriteSetting("GlobalSettings/DataPath", m_state.DataPath);
    accept();
}

} // namespace Dialogs
