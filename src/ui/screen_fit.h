#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace Ui {

// The size and place of a window's inner area such that the whole window,
// its frame (`frame`) included, lies within the screen's available area:
// the inner size is `inner` where that fits and shrinks where it does not,
// and the window moves into the area. `at` is where the inner area stands
// now. Large scales and small screens otherwise push the window's bottom
// (its status bar) and right end (Exit) off the screen.
QRect FittedInnerGeometry(const QRect& at, const QSize& inner, const QMargins& frame,
                          const QRect& available);

// Fits a window to the available area of its screen, as above; a window
// that fits is left where the system put it.
void FitToScreen(QWidget& window);

} // namespace Ui
