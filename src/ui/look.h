#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariant>

class QLabel;
class QWidget;

namespace Ui {

// Colours that carry editing state, and the pale yellow of read-only boxes.
inline const QColor kPaleYellow(255, 255, 192);
inline const QColor kMagenta(255, 0, 255);
inline const QColor kRed(255, 0, 0);
inline const QColor kBlack(0, 0, 0);
inline const QColor kWhite(255, 255, 255);
// A stock below zero in the Balance column: a colour no editing state uses.
inline const QColor kBelowZero(204, 85, 0);

// The designs' face and size; Qt substitutes the nearest face where it is
// missing.
QFont DesignFont(bool bold = false, double pointSize = 8.25);

void SetBackground(QWidget* widget, const QColor& colour);
QColor Background(const QWidget* widget);
void SetTextColour(QWidget* widget, const QColor& colour);
QColor TextColour(const QWidget* widget);

// A label that sizes itself to its caption, as the designs' auto-sizing
// labels do.
void SetAutoSizeCaption(QLabel* label, const QString& caption);

// The hidden value a control carries for the program (a field name, a
// remembered sort direction).
void SetTag(QObject* object, const QString& tag);
QString Tag(const QObject* object);

} // namespace Ui
