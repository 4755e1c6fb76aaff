#pragma once

#include "sage/sage_session.h"
#include "shared/app_state.h"
#include "shared/window_status.h"

#include <QObject>
#include <string>

class QAction;
class QMenu;
class QWidget;

namespace Sage {
struct UndoPlan;
}

namespace Ui {
class DialogSeam;
}

namespace Editing {

// The controls of the undo: the window its messages belong to, the Menu, and
// the entry it adds to it.
struct UndoControls {
    QWidget* frmMain = nullptr;
    QMenu* mnuMenu = nullptr;
    QAction* mnuUndo = nullptr;
};

// The Menu command "Undo Last Correction": takes back the last change the
// logged-in user made in this company that is still in effect, after
// showing what it will write back and asking. The undo is the company's own
// (StockData::UndoChange): all or nothing, journalled, refused with the
// reasons when a later change wrote any of its fields.
class CorrectionUndo : public QObject {
    Q_OBJECT
public:
    // Adds mnuUndo to the end of the given window's mnuMenu.
    CorrectionUndo(QWidget* frmMain, QMenu* mnuMenu, MKesLib::WindowStatus& status,
                   MKesLib::AppState& state, Ui::DialogSeam& seam,
                   Sage::SageSession::Component component, QObject* parent = nullptr);

    // Never throws: what stops it is shown to the user.
    void UndoLastCorrection();

    const UndoControls& Controls() const { return m_controls; }

signals:
    // The undo wrote back to the company: the list is to show what the
    // company now holds of the product it shows, if any.
    void ProductChanged();

private:
    void Run();
    void Refused(const Sage::UndoPlan& plan, const std::string& failure);

    UndoControls m_controls;
    MKesLib::WindowStatus& m_status;
    MKesLib::AppState& m_state;
    Ui::DialogSeam& m_seam;
    Sage::SageSession::Component m_component;
};

// What an undo writes back, one line per field, for a question or a report.
std::string UndoWritesText(const Sage::UndoPlan& plan);
// "change 12 (save by MANAGER, 2026-12-13T06:51:49.499Z)"
std::string ChangeText(const Sage::UndoPlan& plan);

} // namespace Editing
