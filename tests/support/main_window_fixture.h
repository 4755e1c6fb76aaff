#pragma once

#include "app/frm_main.h"
#include "app/main_parts.h"
#include "catalogue/product_catalogue.h"
#include "demo/company_builder.h"
#include "sage/embedded_stock_data.h"
#include "shared/app_state.h"
#include "shared/settings.h"
#include "shared/setup_file.h"
#include "support/counting_stock_data.h"
#include "support/scripted_seam.h"
#include "support/status_assertions.h"
#include "support/test_environment.h"
#include "transactions/transaction_history.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>
#include <memory>

namespace TestSupport {

// A main window over a temporary company, with settings and credentials in
// memory, scripted dialogs and a component that counts its calls.
class MainWindowFixture : public ::testing::Test {
protected:
    TempDir Root;
    std::string DataPath = Root.Path() + "/Company/Accdata";
    MKesLib::AppState State;
    MKesLib::MemorySettings Store;
    MKesLib::MemoryCredentialStore Credentials;
    MKesLib::ProgramSettings Settings{Store, Credentials};
    ScriptedSeam Seam;
    CountingStockData* Component = nullptr;
    std::unique_ptr<App::FrmMain> Window;

    // A generated company at DataPath (small unless told otherwise).
    void MakeCompany(Sage::CompanyOptions options = SmallCompany()) {
        ASSERT_TRUE(TestSupport::Succeeded(Sage::CreateCompany(DataPath, options)));
    }

    // An empty company to fill by hand; call Finish on it before opening.
    std::unique_ptr<Sage::CompanyBuilder>
    BuildCompany(Sage::CompanyOptions options = SmallCompany()) {
        auto created = Sage::CompanyBuilder::Create(DataPath, options);
        EXPECT_TRUE(created.Ok()) << created.Reason();
        auto builder = created.Ok() ? std::move(created).Value() : nullptr;
        return builder;
    }

    static Sage::CompanyOptions SmallCompany() {
        Sage::CompanyOptions options;
        options.Products = 5;
        options.TransactionsPerProduct = 6;
        options.Seed = 7;
        return options;
    }

    // Creates the main window and runs its load, as the start-up routine does.
    App::FrmMain& Open() {
        State.DataPath = DataPath;
        State.SageVersion = MKesLib::GetCompanyVersion(DataPath);
        State.StartupCaption = "Tallyrow";
        State.CacheTag = "Prod";
        Window = std::make_unique<App::FrmMain>(State, Settings, Seam, [this] {
            auto counting =
                std::make_unique<CountingStockData>(std::make_unique<Sage::EmbeddedStockData>());
            Component = counting.get();
            return counting;
        });
        Window->Load();
        return *Window;
    }

    Ui::MainControls& Controls() { return Window->Controls(); }
    // The product list's controls, as the window hands them to its own.
    Catalogue::ProductListControls ProductListControls() {
        return App::PartControlsOf(Controls()).Products;
    }
    // A Menu command that a window part adds and keeps, by its objectName.
    QAction* MenuAction(const char* name) {
        return Window->findChild<QAction*>(QString::fromLatin1(name));
    }
    QString StatusText() { return Controls().StatusPanel[1]->text(); }
    QString UserPanel() { return Controls().StatusPanel[2]->text(); }

    void TearDown() override {
        if (Window)
            Window->close();
        Window.reset();
    }
};

} // namespace TestSupport
