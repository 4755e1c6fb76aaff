/*
 * Paints the program's pictures with QPainter at run time: a light bulb in a given glass colour,
 * and the program icon at four sizes gathered into one QIcon.
 */
#include "ui/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace Ui {

QPixmap BulbPixmap(const QColor& glass, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    // The highlight fades from white near the upper left to the glass colour. Outlines scale at
    // 1/24 of the size, so a 24-pixel bulb has one-pixel lines.
    QRadialGradient gradient(QPointF(s * 0.42, s * 0.32), s * 0.4);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, glass);
    painter.setPen(QPen(glass.darker(160), s / 24.0));
    painter.setBrush(gradient);
    // For size 16 the glass spans x 3.52 to 12.48 and y 1.28 to 10.24, and the grey base sits just
    // below it, from y 10.24 to 13.44, crossed by two lines.
    painter.drawEllipse(QRectF(s * 0.22, s * 0.08, s * 0.56, s * 0.56));
    painter.setBrush(QColor(150, 150, 150));
    painter.setPen(QPen(QColor(90, 90, 90), s / 24.0));
    painter.drawRect(QRectF(s * 0.38, s * 0.64, s * 0.24, s * 0.2));
    painter.drawLine(QPointF(s * 0.38, s * 0.71), QPointF(s * 0.62, s * 0.71));
    painter.drawLine(QPointF(s * 0.38, s * 0.78), QPointF(s * 0.62, s * 0.78));
    return pixmap;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const double s = size;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(32, 96, 160));
        painter.drawRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);
        painter.setBrush(QColor(255, 255, 192));
        for (int row = 0; row < 3; ++row)
            painter.drawRect(QRectF(s * 0.2, s * (0.22 + 0.22 * row), s * 0.6, s * 0.12));
        painter.setBrush(QColor(255, 0, 255));
        painter.drawRect(QRectF(s * 0.56, s * 0.44, s * 0.24, s * 0.12));
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace Ui
