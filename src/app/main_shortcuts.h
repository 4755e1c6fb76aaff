#pragma once

#include <QPoint>

class QLineEdit;
class QPushButton;
class QWidget;

namespace Editing {
class TransactionEditor;
}

namespace App {

// The controls the window's keys work with.
struct ShortcutControls {
    QWidget* frmMain = nullptr;        // the window the keys work in
    QPushButton* cmdEdit = nullptr;    // pressed by Ctrl+E and Ctrl+S
    QPushButton* cmdRefresh = nullptr; // pressed by F5
    QLineEdit* txtFind = nullptr;      // takes the focus on Ctrl+F
    QPushButton* cmdFind = nullptr;    // pressed by Enter in txtFind
};

// The main window's keys, so that a correction needs no mouse (Help lists
// them): Ctrl+E Edit, Ctrl+S Save, F5 Refresh, Ctrl+F to the search box and
// Enter in it Find (Escape, Cancel or Exit, is the window's own). Each only
// presses its button, and only while the button is enabled and the editor is
// in the mode the key belongs to, so the buttons' own rules (busy state, edit
// mode) decide as for a click.
void InstallMainShortcuts(const ShortcutControls& controls,
                          const Editing::TransactionEditor& editor);

// Where the Menu button pops its menu up, in global coordinates: at the
// mouse pointer when the pointer is on the button (a click), else just
// under the button (a key press), never somewhere else on the screen.
QPoint MenuPopupPoint(const QWidget& button);

} // namespace App
