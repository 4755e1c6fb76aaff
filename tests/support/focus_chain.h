#pragma once

#include <QWidget>
#include <algorithm>
#include <vector>

namespace TestSupport {

// The tab order of some controls: the focus chain from the first of them,
// keeping only those controls (the chain also holds viewports, headers and
// other inner widgets).
inline std::vector<QWidget*> FocusChainAmong(const std::vector<QWidget*>& controls) {
    std::vector<QWidget*> order;
    if (controls.empty())
        return order;
    QWidget* widget = controls.front();
    for (int step = 0; step < 10000 && order.size() < controls.size(); ++step) {
        if (std::find(controls.begin(), controls.end(), widget) != controls.end() &&
            std::find(order.begin(), order.end(), widget) == order.end())
            order.push_back(widget);
        widget = widget->nextInFocusChain();
    }
    return order;
}

} // namespace TestSupport
