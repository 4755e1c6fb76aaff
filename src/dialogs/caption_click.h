#pragma once

class QCheckBox;
class QLabel;

namespace Dialogs {

// The designs put a check box's caption in a label of its own; a click on
// that label ticks or unticks the box, as a click on a caption does anywhere
// else. The label also becomes the box's buddy.
void TickOnCaptionClick(QLabel* caption, QCheckBox* box);

} // namespace Dialogs
