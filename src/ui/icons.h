#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace Ui {

// Pictures drawn in code so the program carries no image files of others.
QPixmap BulbPixmap(const QColor& glass, int size);
QIcon ProgramIcon();

} // namespace Ui
