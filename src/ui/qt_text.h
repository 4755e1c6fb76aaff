#pragma once

#include <QString>
#include <string>

namespace Ui {

// A text of the window-free rooms, UTF-8 in a std::string, as a window shows it.
inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace Ui
