/*
 * Builds the designs' font, sets palette colours with a text colour that reads on them, and puts
 * the edit state of marked widgets into words. SayEditState marks a widget with a dynamic property
 * and keeps its tooltip as the base. After that, SetTextColour, SetBaseToolTip and SayNotSaved all
 * go through SayState, which writes the state as the accessible description and puts it ahead of
 * the base tooltip.
 */
#include "ui/look.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace Ui {

QFont DesignFont(bool bold, double pointSize) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

namespace {

constexpr const char* kSaysEditState = "SaysEditState";
constexpr const char* kBaseToolTip = "BaseToolTip";

bool IsLight(const QColor& colour) {
    // qGray weighs red, green and blue into 0 to 255: pale yellow (255, 255, 192) gives 245, so it
    // counts as light.
    return qGray(colour.rgb()) >= 128;
}

void SayState(QWidget* widget, const QString& state) {
    const QString base = widget->property(kBaseToolTip).toString();
    widget->setAccessibleDescription(state);
    // With no state the base tooltip comes back alone; otherwise the state leads, e.g. "changed",
    // a newline, then the base.
    if (state.isEmpty())
        widget->setToolTip(base);
    else
        widget->setToolTip(base.isEmpty() ? state : state + QStringLiteral("\n") + base);
}

} // namespace

void SetBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Window, colour);
    const bool light = IsLight(colour);
    // A text colour on the same side of 128 as the background is replaced: light text on pale
    // yellow becomes black.
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText})
        if (IsLight(palette.color(role)) == light)
            palette.setColor(role, light ? QColor(Qt::black) : QColor(Qt::white));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QColor Background(const QWidget* widget) {
    return widget->palette().color(QPalette::Base);
}

void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
    if (widget->property(kSaysEditState).toBool())
        SayState(widget, EditStateText(colour, false));
}

QColor TextColour(const QWidget* widget) {
    return widget->palette().color(QPalette::Text);
}

QString EditStateText(const QColor& colour, bool inList) {
    if (colour == kMagenta)
        return inList ? QStringLiteral("saved") : QStringLiteral("changed");
    if (colour == kRed)
        return QStringLiteral("not saved");
    return {};
}

void SayEditState(QWidget* widget) {
    widget->setProperty(kSaysEditState, true);
    // The base is the tooltip at marking time; a tooltip set directly later is overwritten by the
    // next state, so it must go through SetBaseToolTip.
    widget->setProperty(kBaseToolTip, widget->toolTip());
    SayState(widget, EditStateText(TextColour(widget), false));
}

void SetBaseToolTip(QWidget* widget, const QString& tip) {
    widget->setProperty(kBaseToolTip, tip);
    // The current description is taken as the state, so the state stays and only the text after it
    // changes.
    SayState(widget, widget->accessibleDescription());
}

void SayNotSaved(QWidget* widget, const QString& reason) {
    SetTextColour(widget, kRed);
    // On a marked box SetTextColour has already said "not saved"; this rewrites it as "not saved:
    // " and the reason.
    SayState(widget, reason.isEmpty() ? EditStateText(kRed, false)
                                      : EditStateText(kRed, false) + QStringLiteral(": ") + reason);
}

void SetAutoSizeCaption(QLabel* label, const QString& caption) {
    label->setText(caption);
    label->adjustSize();
}

void SetTag(QObject* object, const QString& tag) {
    object->setProperty("Tag", tag);
}

QString Tag(const QObject* object) {
    return object->property("Tag").toString();
}

} // namespace Ui
