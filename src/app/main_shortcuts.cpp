/*
 * Wires the main window's keyboard shortcuts and chooses where the Menu button's menu opens. Each
 * shortcut is a QShortcut owned by the window. When activated, it clicks its button only if the
 * button is enabled and visible and the editor's mode fits, so the button's click handler still
 * decides what happens. MenuPopupPoint compares the pointer with the button's rectangle.
 */
#include "app/main_shortcuts.h"

#include "editing/transaction_editor.h"

#include <QCursor>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <functional>

namespace App {
namespace {

// Presses `button` on `keys` while it is enabled and `when` holds.
void PressOn(QWidget* window, const QKeySequence& keys, QPushButton* button,
             std::function<bool()> when) {
    // With the window as parent, the shortcut lives as long as the window; with the button as
    // context object, the connection ends if the button is destroyed.
    auto* shortcut = new QShortcut(keys, window);
    QObject::connect(shortcut, &QShortcut::activated, button, [button, when = std::move(when)] {
        if (button->isEnabled() && button->isVisible() && when())
            button->click();
    });
}

} // namespace

void InstallMainShortcuts(const ShortcutControls& c, const Editing::TransactionEditor& editor) {
    // The editor is captured by pointer, so it must outlive the shortcuts. Ctrl+E and Ctrl+S press
    // the same button, and the editor's mode at key time decides which of them acts.
    const Editing::TransactionEditor* modeOf = &editor;
    PressOn(c.frmMain, QKeySequence(Qt::CTRL | Qt::Key_E), c.cmdEdit,
            [modeOf] { return !modeOf->Editing(); });
    PressOn(c.frmMain, QKeySequence(Qt::CTRL | Qt::Key_S), c.cmdEdit,
            [modeOf] { return modeOf->Editing(); });
    PressOn(c.frmMain, QKeySequence(Qt::Key_F5), c.cmdRefresh, [] { return true; });
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), c.frmMain);
    QLineEdit* txtFind = c.txtFind;
    QObject::connect(find, &QShortcut::activated, txtFind, [txtFind] {
        if (!txtFind->isEnabled())
            return;
        txtFind->setFocus(Qt::ShortcutFocusReason);
        txtFind->selectAll();
    });
    QPushButton* cmdFind = c.cmdFind;
    QObject::connect(txtFind, &QLineEdit::returnPressed, cmdFind, [cmdFind] {
        if (cmdFind->isEnabled())
            cmdFind->click();
    });
}

QPoint MenuPopupPoint(const QWidget& button) {
    const QPoint pointer = QCursor::pos();
    if (button.rect().contains(button.mapFromGlobal(pointer)))
        return pointer;
    // Just under the button: its bottom-left corner in global coordinates.
    return button.mapToGlobal(QPoint(0, button.height()));
}

} // namespace App
