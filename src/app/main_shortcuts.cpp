#include "app/main_shortcuts.h"

#include "ui/main_controls.h"

#include <QCursor>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

namespace App {
namespace {

// Presses `button` on `keys` while it is enabled and reads `caption`.
void PressOn(QWidget* window, const QKeySequence& keys, QPushButton* button,
             const QString& caption) {
    auto* shortcut = new QShortcut(keys, window);
    QObject::connect(shortcut, &QShortcut::activated, button, [button, caption] {
        if (button->isEnabled() && button->isVisible() && button->text() == caption)
            button->click();
    });
}

} // namespace

void InstallMainShortcuts(Ui::MainControls& c) {
    PressOn(c.frmMain, QKeySequence(Qt::CTRL | Qt::Key_E), c.cmdEdit, QStringLiteral("Edit"));
    PressOn(c.frmMain, QKeySequence(Qt::CTRL | Qt::Key_S), c.cmdEdit, QStringLiteral("Save"));
    PressOn(c.frmMain, QKeySequence(Qt::Key_F5), c.cmdRefresh, QStringLiteral("Refresh"));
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
    return button.mapToGlobal(QPoint(0, button.height()));
}

} // namespace App
