#pragma once

class QLabel;

namespace Ui {

struct MainControls;

// Gives every control of the main window that a screen reader meets a name
// of its own: each detail box its label's (by making the label its buddy,
// rather than the frame's title it would otherwise take), the lists, the
// bulbs with what they mean, the progress bar and the status panels. The
// captions and tooltips shown stay as they are.
void NameMainControls(MainControls& controls);

// A status panel is named by what it is and what it now says: a label that
// is given a name is no longer read by its text. Called after each change of
// its text.
void NamePanel(QLabel* panel);

} // namespace Ui
