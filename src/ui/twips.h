#pragma once

#include <QRect>

class QWidget;

namespace Ui {

// Positions and sizes are kept in twips, as the window designs give them, and
// turned into pixels here only: 15 twips a pixel at 96 dpi, scaled by the
// screen's logical dpi.
double PixelsPerTwip();
int ToPixels(double twips);
double ToTwips(int pixels);
QRect TwipRect(double left, double top, double width, double height);
void PlaceInTwips(QWidget* widget, double left, double top, double width, double height);

} // namespace Ui
