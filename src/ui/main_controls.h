#pragma once

#include "ui/detail_panel.h"

#include <QString>
#include <array>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QWidget;

namespace Ui {

class ReportListView;

// The main window's controls, as the window builds and names them; each
// window part is handed only the few it works with. The pointers are owned
// by the main window's widget tree; the working state lives with the part
// that owns it. The detail panel's boxes and captions are the DetailPanel's.
struct MainControls : DetailPanel {
    QWidget* frmMain = nullptr;
    QLabel* lblCoy = nullptr;
    QLabel* lblCompany = nullptr;
    QWidget* picButtons = nullptr;
    QLabel* picBulbY = nullptr;
    QLabel* picBulbR = nullptr;
    QPushButton* cmdMenu = nullptr;
    QPushButton* cmdEdit = nullptr;
    QPushButton* cmdRefresh = nullptr;
    QPushButton* cmdExit = nullptr;
    ReportListView* lviMain = nullptr;
    QGroupBox* fraFind = nullptr;
    QLineEdit* txtFind = nullptr;
    QPushButton* cmdFind = nullptr;
    QGroupBox* fraTran = nullptr;
    QGroupBox* fraProd = nullptr;
    ReportListView* lviTran = nullptr;
    QStatusBar* StatusBar = nullptr;
    std::array<QLabel*, 3> StatusPanel{}; // panels 1, 2 and 3
    QProgressBar* ProgressBar = nullptr;
    QLabel* lblSize = nullptr;
    QMenu* mnuContext = nullptr;
    QMenu* mnuMenu = nullptr;
    QAction* mnuOptions = nullptr;
    QAction* mnuPath = nullptr;
    QAction* mnuUser = nullptr;
    QAction* mnuAbout = nullptr;
    QAction* mnuHelp = nullptr;
    // Below the five, each part adds and keeps its own commands: Undo Last
    // Correction, History..., Check Product..., Repair Product, Filter
    // Transactions..., Clear Filter, Print Stock Card...
};

} // namespace Ui
