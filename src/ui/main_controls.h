#pragma once

#include "shared/detail_box.h"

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

// The main window's controls, handed to each room's code so that no room
// needs the main window itself. The pointers are owned by the main window's
// widget tree; the working state lives with the part that owns it.
struct MainControls {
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
    // Indexed by the box's number (MKesLib::DetailBox); Box and Label name it.
    std::array<QLineEdit*, MKesLib::kDetailBoxCount> txtBox{};
    std::array<QLabel*, MKesLib::kDetailBoxCount> lblLabel{};
    QLineEdit* Box(MKesLib::DetailBox box) const { return txtBox[MKesLib::BoxNumber(box)]; }
    QLabel* Label(MKesLib::DetailBox box) const { return lblLabel[MKesLib::BoxNumber(box)]; }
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
