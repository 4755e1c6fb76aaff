#pragma once

#include "dialogs/company_choice.h"
#include "shared/app_state.h"
#include "shared/settings.h"

#include <QDialog>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class DialogSeam;
class ReportListView;
} // namespace Ui

namespace Dialogs {

// The company data path dialog: choose the folder of a company by typing,
// browsing, the demo, practice or last-used company, or the quick access list.
// On OK it leaves DataPath and SageVersion in the program-wide state; on
// Cancel it changes nothing.
class FrmPath : public QDialog {
    Q_OBJECT
public:
    FrmPath(MKesLib::AppState& state, MKesLib::ProgramSettings& settings, Ui::DialogSeam& seam,
            QWidget* parent = nullptr);

    QLabel* lblPath = nullptr;
    QLabel* lblCompany = nullptr;
    QLabel* lblVer = nullptr;
    QLabel* lblQAL = nullptr;
    QLabel* lblSize = nullptr;
    QLineEdit* txtPath = nullptr;
    QLineEdit* txtCompany = nullptr;
    QLineEdit* txtVer = nullptr;
    QPushButton* cmdAll = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdPractice = nullptr;
    QPushButton* cmdDemo = nullptr;
    QPushButton* cmdLast = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
    Ui::ReportListView* lviMain = nullptr;

private:
    void BuildControls();
    void OnPathChanged();
    void OnGetAll();
    void OnAddRemove();
    void OnPractice();
    void OnDemo();
    void OnLast();
    void OnBrowse();
    void OnOk();
    // Offers to make the demo or practice company when `path` is its folder
    // and holds none; true when the dialog is to stay open (declined, failed).
    bool OfferSampleCompany(const std::string& path);
    void OnListRowClicked(int row);
    void FillList();
    void SaveList();
    std::string SageRoot() const;
    bool QuickListDisabled() const;

    MKesLib::AppState& m_state;
    MKesLib::ProgramSettings& m_settings;
    Ui::DialogSeam& m_seam;
    std::vector<QuickAccessEntry> m_entries;
};

} // namespace Dialogs
