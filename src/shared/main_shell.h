#pragma once

#include <string>

namespace MKesLib {

// What the subsystems need from the main window, declared low so that no room
// includes the main window itself. The main window implements it; tests may
// implement it with a recorder.
class MainShell {
public:
    virtual ~MainShell() = default;

    virtual void SetBusy(bool busy) = 0;
    // Status bar panel 2 (the activity) and panel 3 (the user name).
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetUserPanel(const std::string& text) = 0;
    virtual void SetProgressMaximum(int maximum) = 0;
    virtual void SetProgressValue(int value) = 0;
    virtual void SetHourglass(bool on) = 0;
    // Redraw the window at once and let pending user-interface events run.
    virtual void Repaint() = 0;
    virtual void ProcessPendingEvents() = 0;
    virtual void ArrangeControls() = 0;
    // A message box with the stop icon and an OK button, titled by the action.
    virtual void ShowStopMessage(const std::string& title, const std::string& text) = 0;

    // Main-window procedures that several rooms call.
    virtual bool SageLogin() = 0;
    virtual void SageLogout() = 0;
    virtual void LoadProducts(bool force) = 0;
    virtual void LoadTransactions() = 0;
    virtual void ShowTransaction() = 0;
    virtual void ClearDetails() = 0;
    virtual void EndEdit() = 0;
};

} // namespace MKesLib
