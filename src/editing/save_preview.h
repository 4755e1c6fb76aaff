#pragma once

#include "editing/save_plan.h"
#include "ui/detail_panel.h"

#include <QObject>
#include <QTimer>

class QWidget;

namespace Ui {
class ReportListView;
}

namespace Editing {

class TransactionEditor;

// The controls of the save's preview: the product list it lies over, the
// window that holds it, and the detail panel whose captions name the fields.
struct PreviewControls : Ui::DetailPanel {
    QWidget* frmMain = nullptr;            // its parent when there is no product list
    Ui::ReportListView* lviMain = nullptr; // the list it lies over, and whose parent it shares
};

// What Save will write, shown while the user types in edit mode: every
// transaction field, the Last CP's product fields and each period figure
// the save moves, with its value now and after, and what the company would
// refuse and why. It shows the plan the save itself makes (PlanSave), never
// figures of its own. The list `lviPreview` lies over the product list,
// which edit mode disables, and is hidden outside edit mode.
class SavePreview : public QObject {
    Q_OBJECT
public:
    SavePreview(const PreviewControls& controls, TransactionEditor& editor,
                QObject* parent = nullptr);

    void Start();
    void Stop();
    // Works the plan out again once the current event is handled, so a
    // burst of keystrokes costs one plan.
    void Schedule();
    // Works it out now; never throws (a failure is shown in the list).
    void Refresh();

    Ui::ReportListView* List() const { return m_list; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show(const SavePlan& plan);
    void Place();

    PreviewControls m_controls;
    TransactionEditor& m_editor;
    Ui::ReportListView* m_list = nullptr;
    QTimer m_timer;
    bool m_active = false;
};

} // namespace Editing
