/*
 * Makes a label act as a check box's caption: a filter owned by the label toggles the box on a
 * left-button release over it, only while the box is enabled, and swallows that event. QPointer
 * skips a box that has been deleted.
 */
#include "dialogs/caption_click.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

namespace Dialogs {
namespace {

class CaptionClick : public QObject {
public:
    // Parented to the label, so it is deleted with it.
    CaptionClick(QLabel* caption, QCheckBox* box) : QObject(caption), m_box(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease && m_box && m_box->isEnabled() &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_box->toggle();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QCheckBox> m_box;
};

} // namespace

void TickOnCaptionClick(QLabel* caption, QCheckBox* box) {
    caption->setBuddy(box);
    caption->installEventFilter(new CaptionClick(caption, box));
}

} // namespace Dialogs
