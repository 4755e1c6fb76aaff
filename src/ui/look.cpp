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

void SetBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QColor Background(const QWidget* widget) { return widget->palette().color(QPalette::Base); }

void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

QColor TextColour(const QWidget* widget) { return widget->palette().color(QPalette::Text); }

void SetAutoSizeCaption(QLabel* label, const QString& caption) {
    label->setText(caption);
    label->adjustSize();
}

void SetTag(QObject* object, const QString& tag) { object->setProperty("Tag", tag); }

QString Tag(const QObject* object) { return object->property("Tag").toString(); }

} // namespace Ui
