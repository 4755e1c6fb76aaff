#pragma once

#include "shared/settings.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace Ui {
class DialogSeam;
}

namespace Dialogs {

// The switches of this computer that all the maker's programs share, each
// kept under its own settings key as "1" (ticked) or "0" in the computer's
// settings, not the user's. OK stores them all or, where this user may not
// change the computer's settings, none and says so; Cancel changes nothing. Test asks the
// accounting program running in this session which company and user it holds.
class FrmGlobal : public QDialog {
    Q_OBJECT
public:
    FrmGlobal(MKesLib::ProgramSettings& settings, Ui::DialogSeam& seam, QWidget* parent = nullptr);

    struct Switch {
        int Index;
        const char* Key;
        const char* Caption;
        const char* ToolTip;
    };
    static const Switch kSwitches[5];

    // The keys of the switches that the program acts on.
    static constexpr const char* kNoInternetKey = "NoInternet";
    static constexpr const char* kUseAppObjKey = "UseAppObj";
    static constexpr const char* kNoMultiWinKey = "NoMultiWin";

    // A short identifier of this computer for support calls: derived from the
    // machine's id, so it is stable, but it does not give the id away.
    static QString ComputerId();

    // Indexed as the switches; label 0 is the note at the top.
    QGroupBox* fraMain = nullptr;
    QCheckBox* chkBox[7] = {};
    QLabel* lblLabel[7] = {};
    QPushButton* cmdTest = nullptr;
    QLabel* lblCid = nullptr;
    QWidget* picButtons = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void OnOk();
    void OnTest();

    MKesLib::ProgramSettings& m_settings;
    Ui::DialogSeam& m_seam;
};

} // namespace Dialogs
