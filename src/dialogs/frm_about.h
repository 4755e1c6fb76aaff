#pragma once

#include "shared/app_state.h"
#include "shared/settings.h"

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;

namespace Sage {
class StockData;
}
namespace Ui {
class DialogSeam;
}

namespace Dialogs {

// The about box: the program's name and version, the version of the stock
// data component, the region, the licence and the update check.
class FrmAbout : public QDialog {
    Q_OBJECT
public:
    // component: the main window's component, asked for its version; null
    // when there is none, and a component of the kind the program uses is
    // asked instead.
    FrmAbout(MKesLib::AppState& state, MKesLib::ProgramSettings& settings, Ui::DialogSeam& seam,
             Sage::StockData* component, QWidget* parent = nullptr);

    // What "Check for Update" does, once an update check is set up.
    using UpdateCheck = std::function<void(FrmAbout& about)>;
    void SetUpdateCheck(UpdateCheck check);

    // Where the help and licence documents are; empty for the program's folder.
    void SetDocumentFolder(const QString& folder) { m_documentFolder = folder; }

    static QString VersionLine(const QString& componentVersion);
    static QString RegionLine();

    QLabel* Image1 = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblRegion = nullptr;
    QLabel* lblCopyright = nullptr;
    QLabel* lblTrade = nullptr;
    QLabel* lblLg = nullptr;
    QLabel* lblPnote = nullptr;
    QLabel* lblHp = nullptr;
    QLabel* lblHlp = nullptr;
    QLabel* lblEm = nullptr;
    QLabel* lblEmail = nullptr;
    QLabel* lblWb = nullptr;
    QLabel* lblWeb = nullptr;
    QPushButton* cmdEula = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdWebUpdate = nullptr;

private:
    void BuildControls(const QString& componentVersion);
    void OpenDocument(bool licence, bool privacy);
    void OnWebUpdate();

    MKesLib::AppState& m_state;
    MKesLib::ProgramSettings& m_settings;
    Ui::DialogSeam& m_seam;
    UpdateCheck m_updateCheck;
    QString m_documentFolder;
};

} // namespace Dialogs
