#pragma once

#include "editing/period_moves.h"
#include "editing/save_plan.h"
#include "shared/app_state.h"
#include "shared/main_shell.h"
#include "ui/main_controls.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace Editing {

class SavePreview;

// Edit mode over the detail panel and the save of a corrected transaction
// with the move of the product's period figures.
//
// The window is in edit mode exactly while cmdEdit reads "Save" and cmdExit
// "Cancel". The save itself is the window-free SaveCorrection; this class
// gathers what the boxes and the list hold, and shows what came of it.
class TransactionEditor : public QObject {
    Q_OBJECT
public:
    TransactionEditor(Ui::MainControls& controls, MKesLib::MainShell& shell,
                      MKesLib::AppState& state, QObject* parent = nullptr);

    void BeginEdit();
    void EndEdit();
    // Never throws: a failure is shown to the user.
    void SaveTransaction();
    // Reads the company's financial year again; returns FINANCIAL_YEAR, or
    // an empty text when it cannot be read.
    std::string GetSageFinYear(const std::string& dataPath);
    SavePreview& Preview() { return *m_preview; }

    // What the boxes ask the save to write: nothing when no transaction is
    // shown. Throws std::runtime_error when the panel and the list disagree.
    // `tidyBoxes` trims the boxes' texts as the save does.
    std::optional<SaveRequest> GatherRequest(bool tidyBoxes,
                                             std::vector<std::size_t>* editedBoxes = nullptr);

private:
    void OnEditClicked();
    void OnBoxTextChanged(std::size_t box);
    void OnDateBoxLeft();
    void RunSave();
    void ShowRefusals(const std::vector<std::string>& refusals);
    void ClearRefusals();
    void ShowSaveFailure(const std::string& reason);
    void ShowFailure(const char* title, const std::string& reason);

    Ui::MainControls& m_controls;
    MKesLib::MainShell& m_shell;
    MKesLib::AppState& m_state;
    SavePreview* m_preview = nullptr; // a child object

    // The Last CP box as it was when edit mode began. An edit that ends
    // without its save writing the box puts it back, so that a cost price
    // typed and then cancelled cannot be written by some later save.
    bool m_editing = false;
    bool m_lastCostWritten = false;
    QString m_lastCostText;
    QColor m_lastCostColour;

    // The status text that says what the last save refused, and the text it
    // replaced, which the next save puts back unless a load has changed it.
    QString m_refusalStatus;
    QString m_statusBeforeRefusals;
};

} // namespace Editing
