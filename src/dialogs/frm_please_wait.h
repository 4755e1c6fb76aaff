#pragma once

#include <QElapsedTimer>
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
    // The hold-back that Begin uses when given none.
    int HoldBackMs = kShowDelayMs;

    // A long step begins: the window appears once delayMs have passed.
    void Begin(int delayMs);
    void Begin() { Begin(HoldBackMs); }
    // The step is done: the window goes, or never comes.
    void End();
    bool Waiting() const { return m_waiting; }
    // For a step that lets no events run for a while: shows the window when
    // the hold-back has passed; true when this call showed it.
    bool ShowIfDue();

    QLabel* lblText = nullptr;
    QTimer* Timer1 = nullptr;

private:
    void ShowNow();

    bool m_waiting = false;
    int m_delayMs = 0;
    QElapsedTimer m_clock;
};

// A dialog or message that opens during a long step speaks for itself: the
// please-wait window stands aside while it is up, and its hold-back starts
// again afterwards.
class PleaseWaitAside {
public:
    explicit PleaseWaitAside(FrmPleaseWait& wait) : m_wait(wait), m_waiting(wait.Waiting()) {
        if (m_waiting)
            m_wait.End();
    }
    ~PleaseWaitAside() {
        if (m_waiting)
            m_wait.Begin();
    }
    PleaseWaitAside(const PleaseWaitAside&) = delete;
    PleaseWaitAside& operator=(const PleaseWaitAside&) = delete;

private:
    FrmPleaseWait& m_wait;
    bool m_waiting;
};

} // namespace Dialogs
