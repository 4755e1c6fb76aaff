#include "catalogue/product_catalogue.h"

#include "sage/sage_session.h"
#include "sage/stock_data.h"
#include "shared/files.h"
#include "shared/text_rules.h"
#include "ui/report_list.h"
#include "ui/widest_text.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

namespace Catalogue {
namespace {

constexpr const char* kLoadFailed = "Loading Products Failed";

// A cache file that cannot be read or written stops a load just as a failing
// component operation does.
class CacheFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string FailureText(const char* what) {
    const std::string text = what ? what : "";
    return text.empty() ? std::string("An unknown error occurred.") : text;
}

// Room to make before rows go in. A count far out of line must not claim the
// memory for rows that never come.
std::size_t ExpectedRows(long long count) {
    return static_cast<std::size_t>(std::clamp<long long>(count, 0, 1 << 22));
}

} // namespace

ProductCatalogue::ProductCatalogue(const ProductListControls& controls,
                                   MKesLib::WindowStatus& status, MKesLib::AppState& state,
                                   Sage::SageSession& session,
                                   Sage::SageSession::Component component, QObject* parent)
    : QObject(parent), m_controls(controls), m_status(status), m_state(state), m_session(session),
      m_component(std::move(component)) {
    connect(m_controls.lviMain, &Ui::ReportListView::RowClicked, this,
            &ProductCatalogue::OnRowClicked);
    connect(m_controls.lviMain, &Ui::ReportListView::HeaderClicked, this,
            &ProductCatalogue::OnHeaderClicked);
    connect(m_controls.lviMain->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ProductCatalogue::OnSelectionChanged);
    m_press = new Ui::PressChoice(*m_controls.lviMain);
    connect(m_controls.cmdFind, &QPushButton::clicked, this, &ProductCatalogue::OnFind);
    m_controls.txtFind->installEventFilter(this);
}

void ProductCatalogue::LoadProducts(bool force) {
    Ui::WidestText widest(m_controls.lblSize, 1, 600);
    LoadRun run;
    run.Widest = &widest;
    std::string failure;
    try {
        LoadRows(force, run);
    } catch (const std::exception& error) {
        failure = FailureText(error.what());
    } catch (...) {
        failure = FailureText(nullptr);
    }

    // A load that stopped part way still shows what it read, and leaves the
    // window usable.
    Ui::ReportListView& list = *m_controls.lviMain;
    list.Model()->EndAppend();
    list.show();
    if (!failure.empty())
        run.Loaded = list.RowCount(); // a product whose fields failed has no row
    list.SetColumnWidthTwips(0, widest.Twips(0) + 180);
    m_status.ArrangeControls();
    const std::string products =
        std::to_string(run.Loaded) + " Product" + (run.Loaded == 1 ? "" : "s");
    // A load that stopped must not read as one that found everything.
    m_status.SetStatusText(failure.empty() ? "Loaded " + products
                                           : std::string(kLoadFailed) + ": " + products + " read");
    m_status.SetProgressValue(0);
    m_status.SetHourglass(false);
    m_status.SetBusy(false);
    list.setFocus();
    if (!failure.empty()) {
        m_status.ShowStopMessage(kLoadFailed, failure);
        return;
    }
    if (run.Loaded > 0 && list.RowCount() > 0)
        SelectAndChoose(0);
}

void ProductCatalogue::LoadRows(bool force, LoadRun& run) {
    m_status.SetBusy(true);
    m_status.SetHourglass(true);
    m_status.SetProgressValue(0);
    m_status.SetStatusText("Loading Products");
    m_currentStockCode.clear();
    m_cacheCount = 0;
    Ui::ReportListView* list = m_controls.lviMain;
    list->hide();
    list->ClearRows();
    list->show();
    emit Clearing();
    m_status.ProcessPendingEvents();

    if (!m_state.Connected)
        m_session.SageLogin();
    Sage::StockData* component = m_component();
    if (!m_state.Connected || !component)
        return;
    const int count = MKesLib::CountFromText(component->GetProductCount());
    if (count <= 0)
        return;
    m_status.SetProgressMaximum(count);

    // Made only now: a company that cannot be read gets no work folder.
    const std::string cacheName = CacheFileName(m_state.DataPath, m_state.CacheTag);
    // A forced load would throw the file away unread.
    if (!force && !cacheName.empty() && MKesLib::FileExists(cacheName)) {
        if (const MKesLib::Status read = m_cacheLines.Read(cacheName, count); !read.Ok())
            throw CacheFileError(read.Reason());
        m_cacheCount = m_cacheLines.HighestIndex();
    }
    if (m_cacheCount != count || force) {
        m_cacheCount = 0;
        m_cacheLines.Clear();
        if (!cacheName.empty())
            MKesLib::DeleteFile(cacheName); // a file that will not go is replaced below
        m_status.ProcessPendingEvents();
    }
    if (m_cacheCount == 0)
        LoadFromCompany(cacheName, count, run);
    else
        LoadFromCache(count, run);
}

void ProductCatalogue::LoadFromCompany(const std::string& cacheName, int count, LoadRun& run) {
    Ui::ReportListView& list = *m_controls.lviMain;
    Sage::StockData& component = *m_component();
    list.hide();
    m_status.SetStatusText("Loading Products From Sage");
    m_status.Repaint();
    m_status.ProcessPendingEvents();

    m_cacheCount = count;
    ProductCacheWriter writer(static_cast<std::size_t>(count));
    component.StartProductScan("", "");
    list.Model()->BeginAppend(ExpectedRows(count));
    while (component.NextProduct()) {
        ++run.Loaded;
        ShowProgress(run.Loaded, count);
        const std::string stockCode = component.GetProductField("STOCK_CODE");
        const std::string firstTran = component.GetProductField("FIRST_TRAN");
        const std::string lastTran = component.GetProductField("LAST_TRAN");
        const std::string numberOfTrans = component.GetProductField("NO_OF_TRAN");
        const std::string description = component.GetProductField("DESCRIPTION");
        const std::string toolTip = ProductToolTip(firstTran, lastTran, numberOfTrans);
        writer.Add(stockCode, toolTip, description);
        AddRow(run, stockCode, description, toolTip);
    }

    // A product that a cache line cannot hold exactly would come back from
    // the file as another stock code, so no file is kept while there is one:
    // the list comes from the company every time until it is gone.
    if (!writer.Complete()) {
        m_cacheLines.Clear();
        m_cacheCount = 0;
        if (!cacheName.empty() && !MKesLib::DeleteFile(cacheName) && MKesLib::FileExists(cacheName))
            throw CacheFileError("The product cache file " + cacheName +
                                 " cannot be removed. It must go while the company has a "
                                 "product that it cannot hold exactly (a stock code with \"^\", "
                                 "or a line end in a stock code or description).");
        list.Model()->EndAppend();
        list.show();
        return;
    }
    // The file holds exactly the products the scan found, also when the
    // count was out of date by the time the scan ran: a file sized for the
    // count would bring back empty rows or lose products on the next start.
    if (cacheName.empty())
        throw CacheFileError(
            "The company's work folder for the product cache file cannot be created.");
    std::string text = writer.Finish();
    if (const MKesLib::Status written = MKesLib::WriteTextFile(cacheName, text); !written.Ok())
        throw CacheFileError(written.Reason());
    m_cacheLines.Assign(std::move(text));
    m_cacheCount = m_cacheLines.HighestIndex();
    list.Model()->EndAppend();
    list.show();
}

void ProductCatalogue::LoadFromCache(int count, LoadRun& run) {
    Ui::ReportListView& list = *m_controls.lviMain;
    list.hide();
    m_status.SetStatusText("Loading Products From Cache");
    m_status.Repaint();
    m_status.ProcessPendingEvents();

    list.Model()->BeginAppend(ExpectedRows(m_cacheCount));
    for (long long k = 1; k <= m_cacheCount; ++k) {
        ShowProgress(static_cast<int>(k), count);
        const CachedProduct product = m_cacheLines.Product(static_cast<std::size_t>(k));
        AddRow(run, product.StockCode, product.Description, product.ToolTip);
        ++run.Loaded;
    }
    list.Model()->EndAppend();
    list.show();
}

void ProductCatalogue::AddRow(LoadRun& run, std::string_view stockCode,
                              std::string_view description, std::string_view toolTip) {
    Ui::ReportListModel& model = *m_controls.lviMain->Model();
    model.AppendRowUtf8({stockCode, description}, toolTip);
    run.Widest->Add(0, model.AppendedCell(0));
}

void ProductCatalogue::ShowProgress(int value, int count) {
    // The bar is a few hundred pixels wide; a thousand steps move it as
    // smoothly as a million, at a fraction of the cost of the style queries
    // each step makes.
    const int step = std::max(1, count / 1000);
    if (value <= count && (value % step == 0 || value == count))
        m_status.SetProgressValue(value);
}

void ProductCatalogue::ChooseProduct(int row) {
    Ui::ReportListView& list = *m_controls.lviMain;
    if (row < 0 || row >= list.RowCount())
        return;
    m_currentStockCode = list.Model()->CellText(row, 0).toStdString();
    emit ProductChosen(m_currentStockCode);
}

void ProductCatalogue::SelectAndChoose(int row) {
    Ui::ReportListView& list = *m_controls.lviMain;
    // Current before it is highlighted, so the highlight moving there is no
    // new choice to anyone watching the list.
    m_currentStockCode = list.Model()->CellText(row, 0).toStdString();
    SelectQuietly(row);
    list.ScrollToRow(row);
    ChooseProduct(row);
}

void ProductCatalogue::SelectQuietly(int row) {
    const QScopedValueRollback quiet(m_selectingQuietly, true);
    m_controls.lviMain->SelectRow(row);
}

void ProductCatalogue::OnRowClicked(int row) {
    if (m_press->TakeChosen())
        return;
    ChooseProduct(row);
}

void ProductCatalogue::OnSelectionChanged() {
    if (m_selectingQuietly)
        return;
    Ui::ReportListView& list = *m_controls.lviMain;
    const int row = list.SelectedRow();
    if (row < 0) {
        // The transactions still show the current product, so its row stays
        // highlighted.
        const int current = list.currentIndex().row();
        if (current >= 0 && list.Model()->CellText(current, 0).toStdString() == m_currentStockCode)
            SelectQuietly(current);
        return;
    }
    // A sort moves the highlight with its row: nothing new is chosen.
    if (list.Model()->CellText(row, 0).toStdString() == m_currentStockCode && !m_press->Pressing())
        return;
    m_press->NoteChosen();
    ChooseProduct(row);
}

void ProductCatalogue::OnHeaderClicked(int column) {
    Ui::ReportListModel& model = *m_controls.lviMain->Model();
    if (column < 0 || column >= static_cast<int>(model.Columns().size()))
        return;
    QString& tag = model.Columns()[static_cast<std::size_t>(column)].Tag;
    const HeaderClick click = ClickHeader(m_sort, column, tag.toStdString());
    m_sort = click.Sort;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    model.SetSort(m_sort.Column, m_sort.Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    QGuiApplication::restoreOverrideCursor();
    tag = QString::fromStdString(click.Tag);
}

void ProductCatalogue::OnFind() {
    const std::string trimmed = MKesLib::TrimSpaces(m_controls.txtFind->text().toStdString());
    const QString text = QString::fromStdString(trimmed).toUpper();
    if (text.isEmpty())
        return;
    Ui::ReportListView& list = *m_controls.lviMain;
    const int row = list.Model()->FindRowStartingWith(0, text);
    if (row < 0)
        return;
    SelectAndChoose(row);
}

bool ProductCatalogue::eventFilter(QObject* watched, QEvent* event) {
    QLineEdit* box = m_controls.txtFind;
    if (watched != box)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        // Stock codes are capitals: a typed small letter goes in as its
        // capital. Pasted text is left as it is; the search ignores case.
        auto* key = static_cast<QKeyEvent*>(event);
        const QString typed = key->text();
        if (typed.size() == 1 && typed[0] >= QLatin1Char('a') && typed[0] <= QLatin1Char('z')) {
            QKeyEvent capital(QEvent::KeyPress, key->key(), key->modifiers(), typed.toUpper(),
                              key->isAutoRepeat(), static_cast<quint16>(key->count()));
            QCoreApplication::sendEvent(box, &capital);
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        // After the event: a mouse press that gave the focus would otherwise
        // drop the selection again at once.
        QTimer::singleShot(0, box, [box] { box->selectAll(); });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Catalogue
