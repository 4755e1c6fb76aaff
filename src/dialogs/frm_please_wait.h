#pragma once

#include <QWidget>

class QLabel;
class QTimer;

namespace Dialogs {

// The small window shown while a long step runs. Timer1 holds it back for a
// moment, so that a step that ends quickly shows no window at all; the timer
// fires when the step lets pending events run.
class FrmPleaseWait : public QWidget {
    Q_OBJECT
public:
    explicit FrmPleaseWait(QWidget* parent = nullptr);

    static constexpr int kShowDelayMs = 400;

    // A long step begins: the window appears once delayMs have passed.
    void Begin(int delayMs = kShowDelayMs);
    // The step is done: the window goes, or never comes.
    void End();

    QLabel* lblText = nullptr;
    QTimer* Timer1 = nullptr;

private:
    void ShowNow();
};

} // namespace Dialogs
