#pragma once

#include "editing/period_moves.h"
#include "editing/save_plan.h"
#include "editing/shown_transaction.h"
#include "sage/sage_session.h"
#include "shared/app_state.h"
#include "shared/detail_box.h"
#include "shared/window_status.h"
#include "ui/detail_panel.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace Ui {
class ReportListView;
}

namespace Editing {

class SavePreview;

// The controls of edit mode and the save: the detail panel whose boxes are
// edited (and whose captions name a refused field), the buttons and lists
// that edit mode turns off or relabels, and the status text a refusal is
// said in.
struct EditorControls : Ui::DetailPanel {
    QWidget* frmMain = nullptr;            // its palette colours the lists turned off
    QPushButton* cmdMenu = nullptr;        // off while editing
    QPushButton* cmdEdit = nullptr;        // Edit, and Save while editing
    QPushButton* cmdExit = nullptr;        // Exit, and Cancel while editing
    QPushButton* cmdFind = nullptr;        // off while editing
    QLineEdit* txtFind = nullptr;          // whether Find may be on again
    Ui::ReportListView* lviMain = nullptr; // off while editing; the preview lies over it
    Ui::ReportListView* lviTran = nullptr; // off while editing; the row a save writes to
    QLabel* StatusText = nullptr;          // the status bar's panel 2
};

// Whether the detail panel's boxes take typing. The buttons' captions
// ("Save" and "Cancel" while editing) only show it.
enum class EditMode { Viewing, Editing };

// Edit mode over the detail panel and the save of a corrected transaction
// with the move of the product's period figures.
//
// The editor alone decides when edit mode begins and ends. A save or a
// cancel ends it here and is announced (Saved, Cancelled), so that the
// transaction history shows the row again; whatever is about to replace the
// panel's contents asks the editor to end it first (PanelReplacing). The
// history tells it which transaction the panel shows (TransactionShown):
// that is what a save writes to. The save itself is the window-free
// SaveCorrection; this class gathers what the boxes and the list hold, and
// shows what came of it.
class TransactionEditor : public QObject {
    Q_OBJECT
public:
    TransactionEditor(const EditorControls& controls, MKesLib::WindowStatus& status,
                      MKesLib::AppState& state, Sage::SageSession::Component component,
                      QObject* parent = nullptr);

    EditMode Mode() const { return m_mode; }
    bool Editing() const { return m_mode == EditMode::Editing; }

    void BeginEdit();
    // Leaves edit mode without saving; the boxes keep what they hold until
    // the panel is shown again. Harmless when not editing.
    void EndEdit();
    // The Cancel button: ends edit mode and says so.
    void CancelEdit();
    // Why edit mode may not begin beyond permission and the busy state (a
    // filter is on); empty when nothing else holds it back. The window's
    // busy state gives it to the Edit button as its tooltip.
    const std::string& EditLockReason() const { return m_editLock; }
    void SetEditLock(const std::string& reason) { m_editLock = reason; }
    // The panel is about to show something else: an edit ends, and the
    // transaction it showed is no longer the one a save would write to.
    void PanelReplacing();
    // The panel holds every box of this transaction: each is compared with
    // its row, whatever order they were filled in.
    void TransactionShown(const ShownTransaction& shown);
    void CheckShownBoxes();
    const ShownTransaction& Shown() const { return m_shown; }
    // Never throws: a failure is shown to the user.
    void SaveTransaction();
    // Reads the company's financial year again; returns FINANCIAL_YEAR, or
    // an empty text when it cannot be read.
    std::string GetSageFinYear(const std::string& dataPath);
    SavePreview& Preview() { return *m_preview; }
    // The company's component, while the window holds one.
    Sage::StockData* Component() const { return m_component(); }

    // What the boxes ask the save to write: nothing when no transaction is
    // shown. Throws std::runtime_error when the panel and the list disagree.
    // `tidyBoxes` trims the boxes' texts as the save does.
    std::optional<SaveRequest>
    GatherRequest(bool tidyBoxes, std::vector<MKesLib::DetailBox>* editedBoxes = nullptr);

signals:
    // Edit mode ended after a save was tried (whatever it saved), or by a
    // cancel: the panel is to show the selected row again.
    void Saved();
    void Cancelled();
    // Edit mode began or ended.
    void ModeChanged(bool editing);

private:
    void OnEditClicked();
    void OnBoxTextChanged(MKesLib::DetailBox box);
    void CheckBox(MKesLib::DetailBox box);
    void SetMode(EditMode mode);
    void OnDateBoxLeft();
    void RunSave();
    void ShowRefusals(const std::vector<std::string>& refusals);
    void ClearRefusals();
    void ShowSaveFailure(const std::string& reason);
    void ShowFailure(const char* title, const std::string& reason);

    EditorControls m_controls;
    MKesLib::WindowStatus& m_status;
    MKesLib::AppState& m_state;
    Sage::SageSession::Component m_component;
    SavePreview* m_preview = nullptr; // a child object
    ShownTransaction m_shown;

    EditMode m_mode = EditMode::Viewing;
    std::string m_editLock;
    // The Last CP box as it was when edit mode began. An edit that ends
    // without its save writing the box puts it back, so that a cost price
    // typed and then cancelled cannot be written by some later save.
    bool m_lastCostWritten = false;
    QString m_lastCostText;
    QColor m_lastCostColour;

    // The status text that says what the last save refused, and the text it
    // replaced, which the next save puts back unless a load has changed it.
    QString m_refusalStatus;
    QString m_statusBeforeRefusals;
};

} // namespace Editing
