#pragma once

#include "editing/transaction_editor.h"
#include "editing_support.h"
#include "support/main_window_fixture.h"
#include "support/status_assertions.h"
#include "ui/look.h"
#include "ui/report_list.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

namespace EditingTests {

constexpr int kGI = 3, kGO = 4, kAO = 2;

// The main window over a company whose chains are known by heart, with the
// moves of a user: load a product, click a row, press Edit, type, press Save.
class EditorFixture : public TestSupport::MainWindowFixture {
protected:
    // WIDGET, last purchase price 3.90, financial year 2026 from January:
    //   row 0  GI 01/01/2026  PO1   100 at 3.50
    //   row 1  GO 10/03/2026  INV1  5 at cost 4, sales 10   (MTH3: 5, 20, 50)
    //   row 2  GO 20/05/2026  INV2  3 at cost 4, sales 10   (MTH5: 3, 12, 30)
    //   row 3  GI 01/06/2026  PO2   50 at 3.80              (the last inbound row)
    //   row 4  AO 02/06/2026  ADJ   1 at 3.80
    // SPACED: one GO whose reference is "INV9 " with a trailing space.
    // EMPTY: no transactions.
    std::vector<long long> Widget;
    long long Spaced = 0;

    void BuildStandardCompany(Sage::CompanyOptions options = SmallCompany()) {
        auto builder = BuildCompany(options);
        ASSERT_TRUE(builder);
        builder->AddProduct("WIDGET", "Widget", 3.9);
        builder->AddProduct("SPACED", "Spaced reference", 1);
        builder->AddProduct("EMPTY", "No transactions", 2);
        Widget = {
            builder->AddTransaction("WIDGET", "01/01/2026", kGI, "PO1", "Goods in", 100, 0, 3.5, 0),
            builder->AddTransaction("WIDGET", "10/03/2026", kGO, "INV1", "Sale", 5, 0, 4, 10),
            builder->AddTransaction("WIDGET", "20/05/2026", kGO, "INV2", "Sale", 3, 0, 4, 10),
            builder->AddTransaction("WIDGET", "01/06/2026", kGI, "PO2", "Goods in", 50, 0, 3.8, 0),
            builder->AddTransaction("WIDGET", "02/06/2026", kAO, "ADJ", "Count", 1, 0, 3.8, 0)};
        Spaced = builder->AddTransaction("SPACED", "05/02/2026", kGO, "INV9 ", "Sale", 2, 0, 1, 2);
        ASSERT_TRUE(TestSupport::Succeeded(builder->Finish()));
    }

    // The boxes that edit mode may open, by their numbers ("137"); the rest not.
    void Allow(const std::string& entries) {
        for (std::size_t k = 1; k <= 9; ++k)
            State.AllowUpdate.Allow(MKesLib::BoxOfNumber(k),
                                    entries.find(static_cast<char>('0' + k)) != std::string::npos);
        if (Window)
            Window->SetBusy(false);
    }

    void Load(const std::string& code) { Window->History().LoadProduct(code); }

    Ui::ReportListView& List() { return *Controls().lviTran; }
    QLineEdit* Box(std::size_t k) { return Controls().txtBox[k]; }
    QString Text(std::size_t k) { return Box(k)->text(); }
    QColor Colour(std::size_t k) { return Ui::TextColour(Box(k)); }
    QString Cell(int row, int column) { return List().Model()->CellText(row, column); }
    QColor CellColour(int row, int column) { return List().Model()->CellColour(row, column); }

    void ClickRow(int row) {
        List().ScrollToRow(row);
        const QRect rect = List().visualRect(List().Model()->index(row, 0));
        QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, rect.center());
    }

    void ClickEdit() { QTest::mouseClick(Controls().cmdEdit, Qt::LeftButton); }
    void ClickExit() { QTest::mouseClick(Controls().cmdExit, Qt::LeftButton); }

    // Empties an editable box and types into it, as a user would.
    void Retype(std::size_t k, const QString& text) {
        QLineEdit* box = Box(k);
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }

    // Load WIDGET, click the row, Edit, retype the boxes, Save.
    void Correct(int row, const std::vector<std::pair<std::size_t, QString>>& boxes) {
        if (Window->History().StockCode() != "WIDGET")
            Load("WIDGET");
        ClickRow(row);
        ClickEdit();
        for (const auto& [k, text] : boxes)
            Retype(k, text);
        ClickEdit();
    }

    // A fresh company in its own folder and a window over it, for each case
    // of a table.
    void Fresh(const std::string& name) {
        if (Window)
            Window->close();
        Window.reset();
        DataPath = Root.Path() + "/" + name + "/Accdata";
        BuildStandardCompany();
        Open();
    }

    // As Open, with the counting component wrapped by one of the test's own.
    template <typename Wrapper, typename... Arguments> Wrapper& OpenWith(Arguments&&... arguments) {
        State.DataPath = DataPath;
        State.SageVersion = MKesLib::GetCompanyVersion(DataPath);
        State.StartupCaption = "Tallyrow";
        State.CacheTag = "Prod";
        Wrapper* made = nullptr;
        Window = std::make_unique<App::FrmMain>(State, Settings, Seam, [&] {
            auto component = std::make_unique<Wrapper>(std::make_unique<Sage::EmbeddedStockData>(),
                                                       std::forward<Arguments>(arguments)...);
            made = component.get();
            Component = made;
            return component;
        });
        Window->Load();
        return *made;
    }

    double Fig(const std::string& field, const std::string& code = "WIDGET") {
        return Figure(DataPath, code, field);
    }
};

} // namespace EditingTests
