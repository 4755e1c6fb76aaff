#include "catalogue/product_catalogue.h"

#include "ui/report_list.h"

namespace Catalogue {

ProductCatalogue::ProductCatalogue(Ui::MainControls& controls, MKesLib::MainShell& shell,
                                   MKesLib::AppState& state, QObject* parent)
    : QObject(parent), m_controls(controls), m_shell(shell), m_state(state) {}

void ProductCatalogue::LoadProducts(bool /*force*/) {
    m_shell.SetBusy(true);
    m_controls.CurrentStockCode.clear();
    m_controls.CurrentTranRecord.clear();
    m_controls.lviMain->ClearRows();
    m_controls.lviTran->ClearRows();
    m_shell.EndEdit();
    m_shell.ClearDetails();
    m_shell.SetStatusText("Loaded 0 Products");
    m_shell.SetBusy(false);
}

} // namespace Catalogue
