#pragma once

#include "shared/app_state.h"
#include "shared/main_shell.h"
#include "ui/main_controls.h"

#include <QObject>
#include <string>

namespace Editing {

// Edit mode over the detail panel and the save of a corrected transaction
// with the move of the product's period figures.
class TransactionEditor : public QObject {
    Q_OBJECT
public:
    TransactionEditor(Ui::MainControls& controls, MKesLib::MainShell& shell,
                      MKesLib::AppState& state, QObject* parent = nullptr);

    void BeginEdit();
    void EndEdit();
    void SaveTransaction();
    std::string GetSageFinYear(const std::string& dataPath);

private:
    Ui::MainControls& m_controls;
    MKesLib::MainShell& m_shell;
    MKesLib::AppState& m_state;
};

} // namespace Editing
