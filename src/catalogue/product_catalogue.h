#pragma once

#include "catalogue/product_cache.h"
#include "catalogue/product_sort.h"
#include "sage/sage_session.h"
#include "shared/app_state.h"
#include "shared/window_status.h"
#include "ui/press_choice.h"

#include <QObject>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class ReportListView;
class WidestText;
} // namespace Ui

namespace Catalogue {

// The controls of the product list: the list, the search box with its Find
// button, and the window's hidden label that measures texts.
struct ProductListControls {
    Ui::ReportListView* lviMain = nullptr; // the products, a row each
    QLineEdit* txtFind = nullptr;          // the start of a stock code to find
    QPushButton* cmdFind = nullptr;        // finds it
    QLabel* lblSize = nullptr;             // measures the stock codes for their column
};

// The product list of the main window: loading it from the company or from
// the product cache file, choosing, sorting and finding products. What follows
// from a choice (the product's transactions) is announced, not done here.
class ProductCatalogue : public QObject {
    Q_OBJECT
public:
    ProductCatalogue(const ProductListControls& controls, MKesLib::WindowStatus& status,
                     MKesLib::AppState& state, Sage::SageSession& session,
                     Sage::SageSession::Component component, QObject* parent = nullptr);

    // Fills the list from the cache file while it matches the company's
    // product count, else from the company (always when `force`), then makes
    // the first row current. Shows its own failures: callers are event
    // handlers.
    void LoadProducts(bool force);

    // The product the user (or the load) chose; empty while none is.
    const std::string& CurrentStockCode() const { return m_currentStockCode; }

signals:
    // The list is about to be filled afresh: no product is chosen now.
    void Clearing();
    // The user (or the load) chose this product, now CurrentStockCode.
    void ProductChosen(const std::string& stockCode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What one load counts and measures as rows go in.
    struct LoadRun {
        Ui::WidestText* Widest = nullptr; // of the stock codes, from 600 twips
        int Loaded = 0;
    };

    void LoadRows(bool force, LoadRun& run);
    void LoadFromCompany(const std::string& cacheName, int count, LoadRun& run);
    void LoadFromCache(int count, LoadRun& run);
    void AddRow(LoadRun& run, std::string_view stockCode, std::string_view description,
                std::string_view toolTip);
    void ShowProgress(int value, int count);
    void ChooseProduct(int row);
    // The program's own choice of a row: highlighted, shown and chosen.
    void SelectAndChoose(int row);
    // Selects a row for the program's own reasons, which choose nothing.
    void SelectQuietly(int row);
    void OnRowClicked(int row);
    void OnSelectionChanged();
    void OnHeaderClicked(int column);
    void OnFind();

    ProductListControls m_controls;
    MKesLib::WindowStatus& m_status;
    MKesLib::AppState& m_state;
    Sage::SageSession& m_session;
    Sage::SageSession::Component m_component;
    std::string m_currentStockCode;
    // The cache in memory: the lines of the file last read or written, and
    // the number of product lines in it (0: none usable).
    ProductCacheLines m_cacheLines;
    long long m_cacheCount = 0;
    ProductSort m_sort;

    // A row reached with the keyboard is chosen as a click chooses it; a
    // mouse press that moved the selection has chosen its row already, so
    // the click that follows does not choose it twice.
    bool m_selectingQuietly = false;
    Ui::PressChoice* m_press = nullptr;
};

} // namespace Catalogue
