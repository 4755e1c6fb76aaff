/*
 * Shows a frameless, always-on-top window announcing a long step, held back by a single-shot timer
 * so that a short step shows nothing. Begin records the start time and arms the timer, End stops
 * it and hides the window, and ShowIfDue lets a step that runs no events check the clock itself.
 * Every route to showing ends in ShowNow, which centres the window and paints it at once.
 */
#include "dialogs/frm_please_wait.h"

#include "ui/look.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace Dialogs {

FrmPleaseWait::FrmPleaseWait(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmPleaseWait"));
    setWindowTitle(QStringLiteral("Please Wait"));

    lblText = new QLabel(this);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setFont(Ui::DesignFont(true, 24));
    lblText->setContentsMargins(8, 4, 8, 4);
    Ui::SetTextColour(lblText, QColor(0, 0, 255));
    Ui::SetBackground(lblText, QColor(255, 255, 0));
    Ui::SetAutoSizeCaption(lblText, QStringLiteral(">> Please Wait <<"));
    lblText->move(0, 0);
    // The window is exactly the size of its caption label.
    setFixedSize(lblText->size());

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &FrmPleaseWait::ShowNow);
}

void FrmPleaseWait::Begin(int delayMs) {
    m_waiting = true;
    m_delayMs = delayMs;
    m_clock.start();
    // A zero or negative hold-back shows the window at once, without the timer.
    if (delayMs <= 0) {
        ShowNow();
        return;
    }
    Timer1->start(delayMs);
}

void FrmPleaseWait::End() {
    m_waiting = false;
    Timer1->stop();
    hide();
}

bool FrmPleaseWait::ShowIfDue() {
    if (!m_waiting || isVisible() || m_clock.elapsed() < m_delayMs)
        return false;
    ShowNow();
    return true;
}

void FrmPleaseWait::ShowNow() {
    // The timer is stopped so that a window shown by ShowIfDue is not shown a second time when the
    // timer fires.
    Timer1->stop();
    // Over the middle of the window it speaks for, else of the screen.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QRect area = owner ? owner->frameGeometry() : QRect();
    if (area.isEmpty() && QGuiApplication::primaryScreen())
        area = QGuiApplication::primaryScreen()->availableGeometry();
    if (!area.isEmpty())
        move(area.center() - rect().center());
    show();
    raise();
    // Painted at once, because the step may run no events before it ends.
    repaint();
}

} // namespace Dialogs
