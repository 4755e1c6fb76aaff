#pragma once

#include "app/main_layout.h"
#include "sage/sage_session.h"
#include "sage/stock_data.h"
#include "shared/app_state.h"
#include "shared/settings.h"
#include "shared/window_status.h"
#include "ui/main_controls.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace Ui {
class DialogSeam;
}
namespace Catalogue {
class ProductCatalogue;
}
namespace Transactions {
class TransactionHistory;
class ProductCommands;
} // namespace Transactions
namespace Editing {
class TransactionEditor;
}
namespace Dialogs {
class FrmGetRss;
class FrmPleaseWait;
} // namespace Dialogs

namespace App {

using StockDataFactory = std::function<std::unique_ptr<Sage::StockData>()>;

// The one working window: its start-up and close, the busy state, the status
// bar and the layout on resize. It builds the window parts and wires them to
// one another; each part reports back through the WindowStatus it implements.
class FrmMain : public QWidget, public MKesLib::WindowStatus, public Sage::LoginPrompt {
    Q_OBJECT
public:
    FrmMain(MKesLib::AppState& state, MKesLib::ProgramSettings& settings, Ui::DialogSeam& seam,
            StockDataFactory makeComponent, QWidget* parent = nullptr);
    ~FrmMain() override;

    // The window's load: the start-up sequence, which also shows the window.
    void Load();

    Ui::MainControls& Controls() { return m_controls; }
    const MainGeometry& Geometry() const { return m_geometry; }
    MKesLib::AppState& State() { return m_state; }
    // The stock data component, from the window's load to its unload.
    Sage::StockData* Component() const { return m_component.get(); }

    // WindowStatus
    void SetBusy(bool busy) override;
    void SetStatusText(const std::string& text) override;
    void SetUserPanel(const std::string& text) override;
    void SetProgressMaximum(int maximum) override;
    void SetProgressValue(int value) override;
    void SetHourglass(bool on) override;
    void Repaint() override;
    void ProcessPendingEvents() override;
    void ArrangeControls() override;
    void ShowStopMessage(const std::string& title, const std::string& text) override;

    // LoginPrompt
    void ShowLoginDialog() override;
    void ShowLoginFailed(const std::string& message) override;

    // The "User Name" command.
    void UserNameCommand();

    // Menu commands, the bulbs and the news window's report.
    void OptionsCommand();
    void HelpCommand();
    void AboutCommand();
    void ChangeCompany();
    void YellowBulbClick();
    // Public operation for the news window: its version check has ended.
    void GetRssExit(bool updateAvailable);

    // Public operation for other windows: brings the company's financial year
    // up to date for the period endings.
    std::string GetSageFinYear(const std::string& dataPath);

    // The window parts.
    Sage::SageSession& Session() { return *m_session; }
    Catalogue::ProductCatalogue& Products() { return *m_products; }
    Transactions::TransactionHistory& History() { return *m_history; }
    Editing::TransactionEditor& Editor() { return *m_editor; }
    // Shown during the login, the change of company and the first read of a
    // company, when one of them lasts longer than its hold-back.
    Dialogs::FrmPleaseWait& PleaseWaitWindow() { return *m_pleaseWait; }

    // The window's caption: the title, " v" and major.minor.revision.
    static QString Caption();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildTopStrip();
    void BuildLists();
    void BuildFrames();
    void BuildStatusBar();
    void BuildMenu();
    void BuildParts();
    void SetTabOrder();
    void ApplyGeometry();
    void ApplyReferenceLength();
    void OnExitClicked();
    void OnMenuClicked();
    void Unload();
    void ShowYellowBulb();
    std::unique_ptr<Dialogs::FrmGetRss> MakeNewsWindow();
    // Ends the program at once: unload, then quit the event loop.
    void EndProgram();

    MKesLib::AppState& m_state;
    MKesLib::ProgramSettings& m_settings;
    Ui::DialogSeam& m_seam;
    Sage::LoginCredentials m_credentials;
    StockDataFactory m_makeComponent;
    std::unique_ptr<Sage::StockData> m_component;
    Ui::MainControls m_controls;
    MainGeometry m_geometry;
    std::unique_ptr<Sage::SageSession> m_session;
    std::unique_ptr<Catalogue::ProductCatalogue> m_products;
    std::unique_ptr<Transactions::TransactionHistory> m_history;
    std::unique_ptr<Editing::TransactionEditor> m_editor;
    std::unique_ptr<Transactions::ProductCommands> m_productCommands;
    std::unique_ptr<Dialogs::FrmGetRss> m_startupNews;
    Dialogs::FrmPleaseWait* m_pleaseWait = nullptr; // a child window
    bool m_hourglass = false;
    bool m_unloaded = false;
    bool m_closePending = false;
    std::string m_statusText; // panel 2 as last set, whole
};

} // namespace App
