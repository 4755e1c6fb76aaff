/*
 * Follows the mouse buttons on the list's viewport: a press or double-click starts a fresh press
 * and forgets any earlier choice, and a release ends it. Every event still reaches the list.
 */
#include "ui/press_choice.h"

#include <QAbstractItemView>
#include <QEvent>

namespace Ui {

PressChoice::PressChoice(QAbstractItemView& list) : QObject(&list) {
    list.viewport()->installEventFilter(this);
}

bool PressChoice::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_pressing = true;
        m_chosen = false;
        break;
    case QEvent::MouseButtonRelease:
        m_pressing = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Ui
