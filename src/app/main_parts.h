#pragma once

#include "app/main_shortcuts.h"
#include "catalogue/product_catalogue.h"
#include "editing/transaction_editor.h"
#include "transactions/filter_commands.h"
#include "transactions/transaction_history.h"

namespace Ui {
struct MainControls;
}

namespace App {

// The controls of each window part that works on the window's own widgets,
// taken from the window's: each part sees only those it works with.
struct PartControls {
    Catalogue::ProductListControls Products;
    Transactions::HistoryControls History;
    Editing::EditorControls Editor;
    // The part adds its own Menu entries to these.
    Transactions::FilterControls Filter;
    ShortcutControls Shortcuts;
};

PartControls PartControlsOf(const Ui::MainControls& controls);

} // namespace App
