/*
 * Hands the main window's widgets out to its parts by copying pointers from Ui::MainControls into
 * one control set per part. History and Editor take the whole DetailPanel by assignment through
 * their DetailPanel base, then their own extra widgets. The same widget pointer often goes to
 * several parts.
 */
#include "app/main_parts.h"

#include "ui/main_controls.h"

namespace App {

PartControls PartControlsOf(const Ui::MainControls& c) {
    PartControls parts;
    // MainControls is seen through its DetailPanel base, so the two assignments below copy only
    // that panel's members.
    const Ui::DetailPanel& panel = c;

    Catalogue::ProductListControls& products = parts.Products;
    products.lviMain = c.lviMain;
    products.txtFind = c.txtFind;
    products.cmdFind = c.cmdFind;
    products.lblSize = c.lblSize;

    Transactions::HistoryControls& history = parts.History;
    static_cast<Ui::DetailPanel&>(history) = panel;
    history.lviTran = c.lviTran;
    history.lblSize = c.lblSize;

    Editing::EditorControls& editor = parts.Editor;
    static_cast<Ui::DetailPanel&>(editor) = panel;
    editor.frmMain = c.frmMain;
    editor.cmdMenu = c.cmdMenu;
    editor.cmdEdit = c.cmdEdit;
    editor.cmdExit = c.cmdExit;
    editor.cmdFind = c.cmdFind;
    editor.txtFind = c.txtFind;
    editor.lviMain = c.lviMain;
    editor.lviTran = c.lviTran;
    // Only the second status panel is given to the editor as its status text.
    editor.StatusText = c.StatusPanel[1];

    Transactions::FilterControls& filter = parts.Filter;
    filter.frmMain = c.frmMain;
    filter.mnuMenu = c.mnuMenu;
    filter.lviMain = c.lviMain;
    filter.lviTran = c.lviTran;
    filter.lblSize = c.lblSize;
    filter.lblCompany = c.lblCompany;

    ShortcutControls& shortcuts = parts.Shortcuts;
    shortcuts.frmMain = c.frmMain;
    shortcuts.cmdEdit = c.cmdEdit;
    shortcuts.cmdRefresh = c.cmdRefresh;
    shortcuts.txtFind = c.txtFind;
    shortcuts.cmdFind = c.cmdFind;
    return parts;
}

} // namespace App
