/*
 * Fits a window with its frame inside a screen's available area. FittedInnerGeometry works on
 * numbers alone: it shrinks the inner size to what fits once the frame is added, then clamps the
 * frame's outer corner into the area. FitToScreen takes the frame's margins from the gap between
 * the window's inner and outer geometry, resizes it when needed, and moves it only while it is
 * visible.
 */
#include "ui/screen_fit.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace Ui {

QRect FittedInnerGeometry(const QRect& at, const QSize& inner, const QMargins& frame,
                          const QRect& available) {
    // The size never drops below one pixel, even when the frame alone is as wide as the area.
    const int width =
        std::max(1, std::min(inner.width(), available.width() - frame.left() - frame.right()));
    const int height =
        std::max(1, std::min(inner.height(), available.height() - frame.top() - frame.bottom()));
    // The frame's outer corner, kept where it is when the window fits there.
    int left = at.left() - frame.left();
    int top = at.top() - frame.top();
    const int outerWidth = width + frame.left() + frame.right();
    const int outerHeight = height + frame.top() + frame.bottom();
    // QRect's right is its last pixel, so right()+1 is the area's end: with the area 0 to 1919, an
    // outer width of 1000 and left at 1500, left becomes 920.
    left = std::max(available.left(), std::min(left, available.right() + 1 - outerWidth));
    top = std::max(available.top(), std::min(top, available.bottom() + 1 - outerHeight));
    return {left + frame.left(), top + frame.top(), width, height};
}

void FitToScreen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen)
        return;
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    const QRect fitted =
        FittedInnerGeometry(inner, inner.size(), frame, screen->availableGeometry());
    if (fitted.size() != inner.size())
        window.resize(fitted.size());
    if (fitted.topLeft() != inner.topLeft() && window.isVisible())
        window.move(fitted.topLeft() - QPoint(frame.left(), frame.top()));
}

} // namespace Ui
