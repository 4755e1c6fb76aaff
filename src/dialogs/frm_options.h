#pragma once

#include "shared/app_state.h"
#include "shared/settings.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace Dialogs {

// The options of the company at DataPath: which detail boxes may be changed
// in edit mode. Check box k governs detail box k (MKesLib::DetailBox). OK
// stores them for the company and puts them in force; Cancel changes nothing.
class FrmOptions : public QDialog {
    Q_OBJECT
public:
    FrmOptions(MKesLib::AppState& state, MKesLib::ProgramSettings& settings,
               QWidget* parent = nullptr);

    // The indexes that have a check box; the others keep what is stored.
    static constexpr int kIndexes[] = {1, 3, 4, 7, 8, 9};

    // Indexed like the detail boxes; entries without a check box stay null.
    QGroupBox* fraMain = nullptr;
    QCheckBox* chkBox[10] = {};
    QLabel* lblLabel[10] = {};
    QWidget* picButtons = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void OnOk();

    MKesLib::AppState& m_state;
    MKesLib::ProgramSettings& m_settings;
};

} // namespace Dialogs
