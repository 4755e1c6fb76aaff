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

// A background set here also sets the text colour where the current one
// would not read on it (a dark theme's light text on pale yellow): black on
// a light background, white on a dark one. A text colour that reads is kept.
void SetBackground(QWidget* widget, const QColor& colour);
QColor Background(const QWidget* widget);
// On a widget marked with SayEditState, also says the state the colour
// carries (see EditStateText) in its accessible description and tooltip.
void SetTextColour(QWidget* widget, const QColor& colour);
QColor TextColour(const QWidget* widget);

// What a colour that carries editing state says, for those who cannot tell
// magenta from red or see no colour at all: "changed" for magenta ("saved"
// in a list, where magenta marks a change that was saved), "not saved" for
// red, nothing for black or any other colour.
QString EditStateText(const QColor& colour, bool inList);
// Marks a box whose text colour carries its editing state.
void SayEditState(QWidget* widget);
// The tooltip a marked box shows after its state.
void SetBaseToolTip(QWidget* widget, const QString& tip);
// A marked box in red, and why its value was not saved.
void SayNotSaved(QWidget* widget, const QString& reason);

// A label that sizes itself to its caption, as the designs' auto-sizing
// labels do.
void SetAutoSizeCaption(QLabel* label, const QString& caption);

// The hidden value a control carries for the program (a field name, a
// remembered sort direction).
void SetTag(QObject* object, const QString& tag);
QString Tag(const QObject* object);

} // namespace Ui
