#pragma once

#include <string>

namespace MKesLib {

// What a window part may ask of the main window while it works: the busy
// state, the status bar and its progress bar, a repaint, and the stop message
// of a failed action. Nothing else: the parts reach one another through the
// collaborators and signals the main window wires, never through this.
// Declared low so that no room includes the main window; tests may implement
// it with a recorder.
class WindowStatus {
public:
    virtual ~WindowStatus() = default;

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
    // Lay the controls out again after a list changed its column widths.
    virtual void ArrangeControls() = 0;
    // A message box with the stop icon and an OK button, titled by the action.
    virtual void ShowStopMessage(const std::string& title, const std::string& text) = 0;
};

} // namespace MKesLib
