#pragma once

#include "shared/app_state.h"
#include "shared/main_shell.h"
#include "ui/main_controls.h"

#include <QObject>

namespace Catalogue {

// The product list of the main window: loading it from the company or from
// the product cache file, choosing, sorting and finding products.
class ProductCatalogue : public QObject {
    Q_OBJECT
public:
    ProductCatalogue(Ui::MainControls& controls, MKesLib::MainShell& shell, MKesLib::AppState& state,
                     QObject* parent = nullptr);

    void LoadProducts(bool force);

private:
    Ui::MainControls& m_controls;
    MKesLib::MainShell& m_shell;
    MKesLib::AppState& m_state;
};

} // namespace Catalogue
