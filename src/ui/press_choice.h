#pragma once

#include <QObject>

class QAbstractItemView;

namespace Ui {

// A list chooses a row both when its selection changes (keyboard, or a mouse
// press that moves the highlight) and when it is clicked. A mouse press that
// moved the selection has chosen its row already, so the click that follows
// must not choose it a second time. Watches the list's viewport for presses
// and releases to tell the two apart.
class PressChoice : public QObject {
public:
    explicit PressChoice(QAbstractItemView& list);

    // Whether a mouse button is down on the list now.
    bool Pressing() const { return m_pressing; }
    // The selection change of the current press chose a row.
    void NoteChosen() {
        if (m_pressing)
            m_chosen = true;
    }
    // For the click handler: true, once, when the press before the click
    // chose the row already.
    bool TakeChosen() {
        const bool chosen = m_chosen;
        m_chosen = false;
        return chosen;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_pressing = false;
    bool m_chosen = false;
};

} // namespace Ui
