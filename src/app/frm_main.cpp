#include "app/frm_main.h"

#include "app/main_parts.h"
#include "app/main_shortcuts.h"
#include "catalogue/product_catalogue.h"
#include "dialogs/frm_get_rss.h"
#include "dialogs/frm_global.h"
#include "dialogs/frm_login.h"
#include "dialogs/frm_please_wait.h"
#include "editing/correction_undo.h"
#include "editing/transaction_editor.h"
#include "shared/alt_user.h"
#include "shared/setup_file.h"
#include "shared/text_rules.h"
#include "transactions/filter_commands.h"
#include "transactions/product_commands.h"
#include "transactions/row_history.h"
#include "transactions/transaction_history.h"
#include "ui/accessible_names.h"
#include "ui/dialog_seam.h"
#include "ui/icons.h"
#include "ui/list_commands.h"
#include "ui/look.h"
#include "ui/qt_text.h"
#include "ui/report_list.h"
#include "ui/screen_fit.h"
#include "ui/shown_text.h"
#include "ui/twips.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>

namespace App {
namespace {

constexpr const char* kTitle = "Tallyrow";

using Ui::Q;

struct BoxDesign {
    const char* Caption;
    const char* Field;
    int MaxLength;
};

// By the box's number (MKesLib::DetailBox).
constexpr BoxDesign kBoxes[MKesLib::kDetailBoxCount] = {
    {"Stock Code", "STOCK_CODE", 30},
    {"Date", "DATE", 10},
    {"Type", "TYPE", 2},
    {"Reference", "REFERENCE", 8},
    {"Details", "DETAILS", 60},
    {"Quantity", "QUANTITY", 20},
    {"Qty Used", "QTY_USED", 20},
    {"Cost Price", "COST_PRICE", 20},
    {"Sales Price", "SALES_PRICE", 20},
    {"Last CP", "", 20},
};

void Place(QWidget* widget, const TwipBox& box) {
    Ui::PlaceInTwips(widget, box.Left, box.Top, box.Width, box.Height);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QLabel* MakeBoldLabel(QWidget* parent, const QString& name, const QString& caption) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(Ui::DesignFont(true));
    Ui::SetAutoSizeCaption(label, caption);
    return label;
}

} // namespace

FrmMain::FrmMain(MKesLib::AppState& state, MKesLib::ProgramSettings& settings, Ui::DialogSeam& seam,
                 StockDataFactory makeComponent, QWidget* parent)
    : QWidget(parent), m_state(state), m_settings(settings), m_seam(seam),
      m_makeComponent(std::move(makeComponent)), m_geometry(DesignGeometry()) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(Ui::ProgramIcon());
    setFont(Ui::DesignFont());
    m_controls.frmMain = this;
    BuildControls();
    m_pleaseWait = new Dialogs::FrmPleaseWait(this);
    BuildParts();
    resize(Ui::ToPixels(kDesignWidth), Ui::ToPixels(kDesignHeight));
    ApplyGeometry();
}

FrmMain::~FrmMain() {
    Unload();
}

QString FrmMain::Caption() {
    return QStringLiteral("%1 v%2.%3.%4")
        .arg(QString::fromLatin1(kTitle))
        .arg(TALLYROW_VERSION_MAJOR)
        .arg(TALLYROW_VERSION_MINOR)
        .arg(TALLYROW_VERSION_PATCH);
}

void FrmMain::BuildParts() {
    // The component comes and goes with the login; each part asks for it
    // when it needs it.
    const Sage::SageSession::Component component = [this] { return m_component.get(); };
    m_session = std::make_unique<Sage::SageSession>(m_state, m_credentials, *this, component,
                                                    &MKesLib::PrepareAltUser);
    const PartControls parts = PartControlsOf(m_controls);
    m_products = std::make_unique<Catalogue::ProductCatalogue>(parts.Products, *this, m_state,
                                                               *m_session, component);
    m_history = std::make_unique<Transactions::TransactionHistory>(parts.History, *this, m_state,
                                                                   *m_session, component);
    m_editor =
        std::make_unique<Editing::TransactionEditor>(parts.Editor, *this, m_state, component);
    // Each part adds its own commands below the window's five, in the
    // Menu's order; the child objects wire their own.
    auto& c = m_controls;
    auto* undo =
        new Editing::CorrectionUndo(this, c.mnuMenu, *this, m_state, m_seam, component, this);
    new Transactions::RowHistory(this, c.mnuMenu, c.lviTran, m_state, m_seam, component, this);
    m_productCommands = std::make_unique<Transactions::ProductCommands>(
        this, c.mnuMenu, *this, m_state, m_seam, *m_history);
    auto* filter =
        new Transactions::FilterCommands(parts.Filter, *this, m_state, m_seam, *m_history, this);
    InstallMainShortcuts(parts.Shortcuts, *m_editor);

    // A product chosen loads its transactions; a product list loading afresh
    // leaves none chosen.
    connect(m_products.get(), &Catalogue::ProductCatalogue::ProductChosen, m_history.get(),
            &Transactions::TransactionHistory::LoadProduct);
    connect(m_products.get(), &Catalogue::ProductCatalogue::Clearing, m_history.get(),
            &Transactions::TransactionHistory::Clear);
    // Whatever replaces the panel's contents ends an edit first; once the
    // panel is full, the editor is told which transaction it shows and
    // compares its boxes with the row.
    connect(m_history.get(), &Transactions::TransactionHistory::PanelReplacing, m_editor.get(),
            &Editing::TransactionEditor::PanelReplacing);
    connect(m_history.get(), &Transactions::TransactionHistory::TransactionShown, m_editor.get(),
            &Editing::TransactionEditor::TransactionShown);
    // A save or a cancel has ended the edit: the row is shown again.
    connect(m_editor.get(), &Editing::TransactionEditor::Saved, m_history.get(),
            &Transactions::TransactionHistory::ShowAgain);
    connect(m_editor.get(), &Editing::TransactionEditor::Cancelled, m_history.get(),
            &Transactions::TransactionHistory::ShowAgain);
    // The product's commands are off while a transaction is edited.
    connect(m_editor.get(), &Editing::TransactionEditor::ModeChanged, m_productCommands.get(),
            &Transactions::ProductCommands::SetEditing);
    connect(m_editor.get(), &Editing::TransactionEditor::ModeChanged, filter,
            &Transactions::FilterCommands::SetEditing);
    connect(filter, &Transactions::FilterCommands::EditLockChanged, m_editor.get(),
            &Editing::TransactionEditor::SetEditLock);
    connect(undo, &Editing::CorrectionUndo::ProductChanged, m_history.get(),
            &Transactions::TransactionHistory::ReloadProduct);
}

void FrmMain::BuildControls() {
    BuildTopStrip();
    BuildLists();
    BuildFrames();
    BuildStatusBar();
    BuildMenu();
    SetTabOrder();
    Ui::NameMainControls(m_controls);

    auto* lblSize = new QLabel(QStringLiteral("X"), this);
    lblSize->setObjectName(QStringLiteral("lblSize"));
    lblSize->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblSize->setLineWidth(1);
    lblSize->adjustSize();
    lblSize->move(Ui::ToPixels(4080), Ui::ToPixels(6960));
    lblSize->hide();
    m_controls.lblSize = lblSize;

    connect(m_controls.cmdExit, &QPushButton::clicked, this, &FrmMain::OnExitClicked);
    connect(m_controls.cmdRefresh, &QPushButton::clicked, this,
            [this] { m_products->LoadProducts(true); });
    connect(m_controls.cmdMenu, &QPushButton::clicked, this, &FrmMain::OnMenuClicked);
    connect(m_controls.mnuUser, &QAction::triggered, this, &FrmMain::UserNameCommand);
    connect(m_controls.mnuOptions, &QAction::triggered, this, &FrmMain::OptionsCommand);
    connect(m_controls.mnuPath, &QAction::triggered, this, &FrmMain::ChangeCompany);
    connect(m_controls.mnuAbout, &QAction::triggered, this, &FrmMain::AboutCommand);
    connect(m_controls.mnuHelp, &QAction::triggered, this, &FrmMain::HelpCommand);
    m_controls.picBulbY->installEventFilter(this);
    // Typing in the search box only decides the Find button; it must not
    // bring back the buttons that edit mode has switched off.
    connect(m_controls.txtFind, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_controls.cmdFind->setEnabled(!MKesLib::TrimSpaces(text.toStdString()).empty() &&
                                       !m_state.Busy);
    });
    // Escape presses the Exit button whenever it is enabled: it cancels edit
    // mode or closes the program, whichever the button's caption says.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_controls.cmdExit->isEnabled())
            m_controls.cmdExit->click();
    });
}

void FrmMain::BuildTopStrip() {
    m_controls.lblCoy = MakeBoldLabel(this, QStringLiteral("lblCoy"), QStringLiteral("Company"));
    m_controls.lblCoy->move(Ui::ToPixels(120), Ui::ToPixels(195));

    auto* lblCompany = new QLabel(this);
    lblCompany->setObjectName(QStringLiteral("lblCompany"));
    lblCompany->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblCompany->setLineWidth(1);
    lblCompany->setIndent(Ui::ToPixels(60));
    Ui::SetBackground(lblCompany, Ui::kPaleYellow);
    m_controls.lblCompany = lblCompany;

    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("picButtons"));
    m_controls.picButtons = strip;
    auto makeBulb = [strip](const char* name, const QColor& colour, double left) {
        auto* bulb = new QLabel(strip);
        bulb->setObjectName(QString::fromLatin1(name));
        bulb->setPixmap(Ui::BulbPixmap(colour, Ui::ToPixels(480)));
        Ui::PlaceInTwips(bulb, left, 0, 480, 480);
        bulb->hide();
        return bulb;
    };
    m_controls.picBulbY = makeBulb("picBulbY", QColor(255, 220, 0), 0);
    m_controls.picBulbR = makeBulb("picBulbR", QColor(230, 30, 30), 1140);
    m_controls.picBulbR->setToolTip(QStringLiteral("Checking RSS feed for update"));
    m_controls.cmdMenu = MakeButton(strip, "cmdMenu", "Menu");
    m_controls.cmdEdit = MakeButton(strip, "cmdEdit", "Edit");
    m_controls.cmdRefresh = MakeButton(strip, "cmdRefresh", "Refresh");
    m_controls.cmdExit = MakeButton(strip, "cmdExit", "Exit");
    Ui::PlaceInTwips(m_controls.cmdMenu, 480, 60, 855, 360);
    Ui::PlaceInTwips(m_controls.cmdEdit, 1440, 60, 855, 360);
    Ui::PlaceInTwips(m_controls.cmdRefresh, 2400, 60, 855, 360);
    Ui::PlaceInTwips(m_controls.cmdExit, 3360, 60, 855, 360);
    m_controls.cmdEdit->setEnabled(false);
    m_controls.cmdRefresh->setEnabled(false);
}

void FrmMain::BuildLists() {
    m_controls.lviMain =
        new Ui::ReportListView({{QStringLiteral("Product"), 1440, Qt::AlignLeft, {}},
                                {QStringLiteral("Description"), 2880, Qt::AlignLeft, {}}},
                               this);
    m_controls.lviMain->setObjectName(QStringLiteral("lviMain"));

    std::vector<Ui::ReportColumn> tranColumns;
    for (const char* header : {"Date", "Type", "Ref", "Details"})
        tranColumns.push_back({QString::fromLatin1(header), 720, Qt::AlignLeft, {}});
    for (const char* header : {"Qty", "Used", "CP", "SP", "Balance"})
        tranColumns.push_back({QString::fromLatin1(header), 720, Qt::AlignRight, {}});
    m_controls.lviTran = new Ui::ReportListView(std::move(tranColumns), this);
    m_controls.lviTran->setObjectName(QStringLiteral("lviTran"));
    m_controls.lviTran->setFocusPolicy(Qt::ClickFocus);

    // Copy and Export to CSV: never while busy, nor in edit mode (which
    // disables the lists).
    for (Ui::ReportListView* list : {m_controls.lviMain, m_controls.lviTran})
        new Ui::ListCommands(*list, m_seam,
                             list == m_controls.lviMain ? QStringLiteral("products.csv")
                                                        : QStringLiteral("transactions.csv"),
                             [this, list] { return !m_state.Busy && list->isEnabled(); });
}

void FrmMain::BuildFrames() {
    auto* fraFind = new QGroupBox(QStringLiteral("Search for Stock Code"), this);
    fraFind->setObjectName(QStringLiteral("fraFind"));
    m_controls.fraFind = fraFind;
    m_controls.txtFind = new QLineEdit(fraFind);
    m_controls.txtFind->setObjectName(QStringLiteral("txtFind"));
    m_controls.txtFind->setMaxLength(10);
    m_controls.cmdFind = MakeButton(fraFind, "cmdFind", "Find");
    m_controls.cmdFind->setEnabled(false);

    auto* fraTran = new QGroupBox(QStringLiteral("Transaction Details"), this);
    fraTran->setObjectName(QStringLiteral("fraTran"));
    m_controls.fraTran = fraTran;
    auto* fraProd = new QGroupBox(QStringLiteral("Product Details"), this);
    fraProd->setObjectName(QStringLiteral("fraProd"));
    m_controls.fraProd = fraProd;

    for (int k = 0; k < static_cast<int>(MKesLib::kDetailBoxCount); ++k) {
        const auto index = static_cast<std::size_t>(k);
        // Last CP is the product's, alone in its frame.
        const bool product = MKesLib::BoxOfNumber(index) == MKesLib::DetailBox::LastCost;
        QGroupBox* frame = product ? fraProd : fraTran;
        const double top = product ? 240 : 240 + 360 * k;
        auto* label = MakeBoldLabel(frame, QStringLiteral("lblLabel_%1").arg(k),
                                    QString::fromLatin1(kBoxes[k].Caption));
        label->move(Ui::ToPixels(240), Ui::ToPixels(top + 45));
        auto* box = new QLineEdit(frame);
        box->setObjectName(QStringLiteral("txtBox_%1").arg(k));
        Ui::SetTypingLimit(box, kBoxes[k].MaxLength);
        box->setReadOnly(true);
        box->setFocusPolicy(Qt::ClickFocus);
        Ui::SetBackground(box, Ui::kPaleYellow);
        Ui::SetTextColour(box, Ui::kBlack);
        Ui::SetTag(box, QString::fromLatin1(kBoxes[k].Field));
        m_controls.lblLabel[index] = label;
        m_controls.txtBox[index] = box;
    }
}

void FrmMain::BuildStatusBar() {
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);
    auto* panel1 = new QLabel(bar);
    panel1->setFixedWidth(Ui::ToPixels(2280));
    auto* panel2 = new QLabel(bar);
    panel2->setMinimumWidth(Ui::ToPixels(1440));
    auto* panel3 = new QLabel(bar);
    panel3->setMinimumWidth(Ui::ToPixels(360));
    panel3->setToolTip(QStringLiteral("Sage User Name when logged in"));
    bar->addWidget(panel1);
    bar->addWidget(panel2, 1);
    bar->addPermanentWidget(panel3);
    m_controls.StatusPanel = {panel1, panel2, panel3};
    panel1->setObjectName(QStringLiteral("StatusPanel_1"));
    panel2->setObjectName(QStringLiteral("StatusPanel_2"));
    panel3->setObjectName(QStringLiteral("StatusPanel_3"));
    m_controls.StatusBar = bar;

    auto* progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("ProgressBar"));
    progress->setTextVisible(false);
    progress->setRange(0, 100);
    progress->setValue(0);
    m_controls.ProgressBar = progress;
}

void FrmMain::BuildMenu() {
    // The top-level menu is never shown as a bar; the Menu button pops up its
    // one submenu.
    m_controls.mnuContext = new QMenu(QStringLiteral("Context"), this);
    m_controls.mnuContext->setObjectName(QStringLiteral("mnuContext"));
    m_controls.mnuMenu = m_controls.mnuContext->addMenu(QStringLiteral("Menu"));
    m_controls.mnuMenu->setObjectName(QStringLiteral("mnuMenu"));
    auto add = [this](const char* name, const char* caption) {
        QAction* action = m_controls.mnuMenu->addAction(QString::fromLatin1(caption));
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    m_controls.mnuOptions = add("mnuOptions", "&Options");
    m_controls.mnuPath = add("mnuPath", "&Sage Path");
    m_controls.mnuUser = add("mnuUser", "&User Name");
    m_controls.mnuAbout = add("mnuAbout", "&About");
    m_controls.mnuHelp = add("mnuHelp", "&Help");
}

void FrmMain::SetTabOrder() {
    auto& c = m_controls;
    std::vector<QWidget*> order = {c.txtFind, c.cmdFind, c.lviMain, c.lviTran,
                                   c.Box(MKesLib::DetailBox::StockCode)};
    for (const MKesLib::DetailBox box : MKesLib::kTransactionBoxes)
        order.push_back(c.Box(box));
    for (QWidget* w : std::initializer_list<QWidget*>{c.cmdMenu, c.cmdEdit, c.cmdRefresh, c.cmdExit,
                                                      c.Box(MKesLib::DetailBox::LastCost)})
        order.push_back(w);
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void FrmMain::ApplyGeometry() {
    auto& c = m_controls;
    const auto& g = m_geometry;
    Place(c.lblCompany, g.lblCompany);
    Place(c.picButtons, g.picButtons);
    Place(c.lviMain, g.lviMain);
    Place(c.fraFind, g.fraFind);
    Place(c.txtFind, g.txtFind);
    Place(c.cmdFind, g.cmdFind);
    Place(c.fraTran, g.fraTran);
    Place(c.fraProd, g.fraProd);
    for (std::size_t k = 0; k < MKesLib::kDetailBoxCount; ++k)
        Place(c.txtBox[k], g.txtBox[k]);
    Place(c.lviTran, g.lviTran);
    const int barHeight = Ui::ToPixels(g.StatusBarHeight);
    c.StatusBar->setGeometry(0, height() - barHeight, width(), barHeight);
    Place(c.ProgressBar, g.ProgressBar);
    c.ProgressBar->raise();
    for (int col = 0; col < 2; ++col)
        c.lviMain->SetColumnWidthTwips(col, g.MainColumns[static_cast<std::size_t>(col)]);
    for (int col = 0; col < static_cast<int>(g.TranColumns.size()); ++col)
        c.lviTran->SetColumnWidthTwips(col, g.TranColumns[static_cast<std::size_t>(col)]);
}

void FrmMain::ArrangeControls() {
    // Column widths may have been set by the loaders since the last layout.
    for (int col = 0; col < 2; ++col)
        m_geometry.MainColumns[static_cast<std::size_t>(col)] =
            static_cast<float>(m_controls.lviMain->ColumnWidthTwips(col));
    for (int col = 0; col < static_cast<int>(m_geometry.TranColumns.size()); ++col)
        m_geometry.TranColumns[static_cast<std::size_t>(col)] =
            static_cast<float>(m_controls.lviTran->ColumnWidthTwips(col));
    App::ArrangeControls(static_cast<float>(Ui::ToTwips(width())),
                         static_cast<float>(Ui::ToTwips(height())), m_geometry);
    ApplyGeometry();
}

void FrmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ArrangeControls();
}

void FrmMain::Load() {
    // Who the silent login that follows logs in as: the running accounting
    // program's user when one is open, else the user last used, with the
    // remembered password.
    m_state.UserCode = m_state.RunningUserCode.empty()
                           ? m_settings.ReadSetting("UserCode", "Manager")
                           : m_state.RunningUserCode;
    m_credentials.Password = m_settings.ReadSetting(MKesLib::kPasswordKey, "");
    // The caption and the company's name, before anything is read from its
    // store, so the user sees at once which company is being opened.
    setWindowTitle(Caption());
    m_controls.lblCompany->setText(Q(MKesLib::GetCompanyName(m_state.DataPath)));
    m_controls.lblCompany->setToolTip(Q(m_state.DataPath));
    // Not connected and busy until the login has run, so no command can
    // reach a company that is not open yet; the window is shown now so the
    // start-up's progress can be seen in it.
    m_state.Connected = false;
    SetBusy(true);
    Ui::FitToScreen(*this);
    show();
    // Only now is the frame known; a large scale may have made the window
    // larger than the screen.
    Ui::FitToScreen(*this);
    m_state.MainLoaded = true;
    // The news bulbs: red while the check for a newer version runs, yellow
    // when one is known already. Both share the square at the left end of
    // the strip.
    m_controls.picBulbR->move(m_controls.picBulbY->pos());
    if (m_state.RssCheckDue) {
        m_controls.picBulbR->show();
        SetStatusText("Initialising RSS Version Check");
        Repaint();
        // The news window is loaded without being shown; its check reports
        // back through GetRssExit once the start-up has run its course.
        m_startupNews = MakeNewsWindow();
        QTimer::singleShot(0, m_startupNews.get(), &Dialogs::FrmGetRss::StartCheck);
    } else if (!m_state.NewVersion.empty()) {
        ShowYellowBulb();
    }
    // Make the stock data component and log in with it, saying each stage
    // in the status bar, since a slow disk or server can make either take a
    // while.
    SetStatusText("Initialising " + m_state.StartupCaption);
    Repaint();
    m_component = m_makeComponent();
    SetStatusText("Connecting to Sage");
    Repaint();
    // The login and the first read of the company show nothing else of
    // their progress until the products come in.
    m_pleaseWait->Begin();
    m_session->SageLogin();
    // The Reference box takes as many characters as the company's data
    // version allows; then the status bar says whether the login held, and
    // the products load (from the cache file while it still matches the
    // company's count of products).
    ApplyReferenceLength();
    SetStatusText(m_state.Connected ? "Connected to Sage" : "Not Connected to Sage");
    Repaint();
    m_products->LoadProducts(false);
    m_pleaseWait->End();
    if (!m_state.StartupNote.empty())
        SetStatusText(m_statusText + " - " + m_state.StartupNote);
    SetBusy(false);
}

void FrmMain::ApplyReferenceLength() {
    Ui::SetTypingLimit(m_controls.Box(MKesLib::DetailBox::Reference),
                       MKesLib::ReferenceLength(m_state.SageVersion));
}

void FrmMain::SetBusy(bool busy) {
    m_state.Busy = busy;
    if (!busy && m_closePending) {
        m_closePending = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
    auto& c = m_controls;
    c.cmdMenu->setEnabled(!busy);
    c.cmdExit->setEnabled(!busy);
    c.cmdRefresh->setEnabled(!busy);
    const bool permitted = m_state.AllowUpdate.AllowsATransactionField();
    const std::string lock = m_editor ? m_editor->EditLockReason() : std::string();
    c.cmdEdit->setEnabled(permitted && c.lviTran->RowCount() > 0 && !busy && lock.empty());
    c.cmdEdit->setToolTip(Q(lock));
    c.cmdFind->setEnabled(!MKesLib::TrimSpaces(c.txtFind->text().toStdString()).empty() && !busy);
}

void FrmMain::SetStatusText(const std::string& text) {
    // The text may carry a stock code of any length; a long text (a save
    // that names each refused field and why) is cut at the panel's edge and
    // its tooltip shows it whole, up to the bound.
    m_statusText = text;
    m_controls.StatusPanel[1]->setText(Ui::ShownTextUtf8(text));
    m_controls.StatusPanel[1]->setToolTip(Ui::ShownTextUtf8(text));
    Ui::NamePanel(m_controls.StatusPanel[1]);
}

void FrmMain::SetUserPanel(const std::string& text) {
    m_controls.StatusPanel[2]->setText(Q(text));
    Ui::NamePanel(m_controls.StatusPanel[2]);
}

void FrmMain::SetProgressMaximum(int maximum) {
    m_controls.ProgressBar->setMaximum(maximum > 0 ? maximum : 1);
}

void FrmMain::SetProgressValue(int value) {
    m_controls.ProgressBar->setValue(value);
    // A long read lets no events run: the hold-back is looked at here, and a
    // window that comes up is given the moment it needs to be drawn.
    if (m_pleaseWait->ShowIfDue())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void FrmMain::SetHourglass(bool on) {
    // The hourglass is on or off, never stacked: restoring it once is enough.
    if (on && !m_hourglass)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else if (!on && m_hourglass)
        QApplication::restoreOverrideCursor();
    m_hourglass = on;
}

void FrmMain::Repaint() {
    repaint();
    ProcessPendingEvents();
}

void FrmMain::ProcessPendingEvents() {
    QCoreApplication::processEvents();
}

void FrmMain::ShowStopMessage(const std::string& title, const std::string& text) {
    const Dialogs::PleaseWaitAside aside(*m_pleaseWait);
    // The reason may quote a stored text of any length.
    m_seam.StopMessage(this, Q(title), Ui::ShownTextUtf8(text));
}

void FrmMain::ShowLoginDialog() {
    const Dialogs::PleaseWaitAside aside(*m_pleaseWait);
    Dialogs::FrmLogin dialog(m_state, m_credentials, m_settings, this);
    m_seam.Exec(dialog);
}

void FrmMain::ShowLoginFailed(const std::string& message) {
    const Dialogs::PleaseWaitAside aside(*m_pleaseWait);
    m_seam.StopMessage(this, QStringLiteral("Sage Login Failed"), Q(message));
}

void FrmMain::UserNameCommand() {
    SetBusy(true);
    m_session->UserNameCommand();
    SetBusy(false);
}

std::string FrmMain::GetSageFinYear(const std::string& dataPath) {
    return m_editor->GetSageFinYear(dataPath);
}

void FrmMain::ShowYellowBulb() {
    // The switch takes away the yellow bulb itself, whatever check found the
    // update and whenever.
    if (m_settings.SwitchOn(Dialogs::FrmGlobal::kNoInternetKey)) {
        m_controls.picBulbY->hide();
        return;
    }
    m_controls.picBulbY->setToolTip(
        QStringLiteral("A program update to %1 is available - Click the Bulb for details")
            .arg(Q(m_state.NewVersion)));
    m_controls.picBulbY->show();
}

std::unique_ptr<Dialogs::FrmGetRss> FrmMain::MakeNewsWindow() {
    return std::make_unique<Dialogs::FrmGetRss>(
        m_state, m_settings,
        QApplication::applicationVersion().isEmpty() ? QStringLiteral("%1.%2.%3")
                                                           .arg(TALLYROW_VERSION_MAJOR)
                                                           .arg(TALLYROW_VERSION_MINOR)
                                                           .arg(TALLYROW_VERSION_PATCH)
                                                     : QApplication::applicationVersion(),
        [this](bool update) { GetRssExit(update); }, this);
}

void FrmMain::GetRssExit(bool updateAvailable) {
    m_controls.picBulbR->hide();
    if (!updateAvailable)
        return;
    ShowYellowBulb();
    // While another command holds the window, only the bulbs change.
    if (!m_state.Busy)
        AboutCommand();
}

void FrmMain::YellowBulbClick() {
    if (m_state.Busy)
        return;
    SetBusy(true);
    m_controls.picBulbY->hide();
    m_controls.picBulbR->show();
    m_state.OpenAboutAfterNews = m_state.OpenAboutDefault;
    auto news = MakeNewsWindow();
    news->StartCheck();
    m_seam.Exec(*news);
    SetBusy(false);
    if (m_state.OpenAboutAfterNews)
        AboutCommand();
}

bool FrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_controls.picBulbY && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        YellowBulbClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FrmMain::EndProgram() {
    Unload();
    hide();
    QCoreApplication::exit(0);
}

void FrmMain::OnExitClicked() {
    if (m_editor->Editing()) {
        m_editor->CancelEdit();
        return;
    }
    close();
}

void FrmMain::OnMenuClicked() {
    if (m_state.Busy)
        return;
    m_controls.mnuMenu->popup(MenuPopupPoint(*m_controls.cmdMenu));
}

void FrmMain::closeEvent(QCloseEvent* event) {
    // A load lets pending events run while it still uses the component; a
    // close that arrives then waits until the window is no longer busy
    // rather than pull the component out from under it.
    if (m_state.Busy && !m_unloaded) {
        m_closePending = true;
        event->ignore();
        return;
    }
    Unload();
    event->accept();
}

void FrmMain::Unload() {
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_pleaseWait->End();
    m_state.MainLoaded = false;
    m_session->SageLogout();
    m_component.reset();
    SetHourglass(false);
}

} // namespace App
