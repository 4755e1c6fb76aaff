#pragma once

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>
#include <cstdlib>

namespace TestSupport {

// What the user would see of a window: the window itself with every other
// visible top-level window (menus, tooltips) painted over it where it stands.
inline QImage CaptureWithPopups(QWidget& window) {
    QImage image = window.grab().toImage();
    QPainter painter(&image);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == &window || !top->isVisible())
            continue;
        const QPoint at = window.mapFromGlobal(top->mapToGlobal(QPoint(0, 0)));
        painter.drawPixmap(at, top->grab());
    }
    return image;
}

// Saves a screenshot under $TALLYROW_SCREENSHOT_DIR when set; answers the
// path written, or an empty text.
inline QString SaveScreenshot(const QImage& image, const QString& name) {
    const char* folder = std::getenv("TALLYROW_SCREENSHOT_DIR");
    if (!folder)
        return {};
    const QString path = QString::fromLocal8Bit(folder) + QLatin1Char('/') + name;
    return image.save(path, "PNG") ? path : QString();
}

} // namespace TestSupport
