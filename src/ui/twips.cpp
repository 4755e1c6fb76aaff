/*
 * Converts between twips and pixels using the primary screen's logical horizontal dpi, or 96 dpi
 * when there is no screen or it reports none, so a twip is 1/15 pixel at 96 dpi.
 */
#include "ui/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace Ui {

double PixelsPerTwip() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    return (dpi > 0 ? dpi : 96.0) / 1440.0;
}

// Rounds to the nearest pixel: 1440 twips at 96 dpi give 96.
int ToPixels(double twips) {
    return static_cast<int>(std::lround(twips * PixelsPerTwip()));
}

double ToTwips(int pixels) {
    return pixels / PixelsPerTwip();
}

QRect TwipRect(double left, double top, double width, double height) {
    return QRect(ToPixels(left), ToPixels(top), ToPixels(width), ToPixels(height));
}

void PlaceInTwips(QWidget* widget, double left, double top, double width, double height) {
    widget->setGeometry(TwipRect(left, top, width, height));
}

} // namespace Ui
