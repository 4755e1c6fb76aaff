// Loads a long transaction chain into the transaction list through the main
// window, as a product click does, and compares the time with a plain sqlite3
// walk of the same chain (the floor: what reading the chain costs at all).
// For the longest chain it also reports the longest stretch in which the
// window let no events run, i.e. how long the window looked frozen.
//
// Each load is timed twice in turn, with and without the product's check:
// without it, the component gives no values as stored, as a component that
// cannot would, and the load is the list alone (with its Balance column).

#include "app/frm_main.h"
#include "demo/company_builder.h"
#include "sage/embedded_stock_data.h"
#include "shared/settings.h"
#include "shared/setup_file.h"
#include "support/counting_stock_data.h"
#include "support/scripted_seam.h"
#include "support/test_environment.h"
#include "transactions/transaction_history.h"
#include "ui/main_controls.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A chain loads in at most this many times the plain walk of it.
constexpr double kMostTimesFloor = 1.5;

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// The processor time this thread has used: on a machine that others share,
// what a walk costs without the time it waited for a processor.
double ThreadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool MakeChainCompany(const std::string& dataPath, const std::string& code, int length) {
    auto created = Sage::CompanyBuilder::Create(dataPath, Sage::CompanyOptions{});
    if (!created.Ok()) {
        std::fprintf(stderr, "cannot create the company: %s\n", created.Reason().c_str());
        return false;
    }
    auto builder = std::move(created).Value();
    builder->AddProduct(code, "Long chain", 1.25);
    const int types[] = {3, 4, 4, 1, 4, 5, 4, 7, 4, 2};
    for (int i = 0; i < length; ++i) {
        char date[16];
        std::snprintf(date, sizeof date, "%02d/%02d/2026", 1 + i % 28, 1 + (i / 28) % 12);
        builder->AddTransaction(code, date, types[i % 10], "REF" + std::to_string(i),
                                "Details of transaction " + std::to_string(i), 1 + i % 97 * 0.5,
                                i % 3, 1 + i % 13 * 0.01, 2.5 + i % 7 * 0.1);
    }
    if (const MKesLib::Status finished = builder->Finish(); !finished.Ok()) {
        std::fprintf(stderr, "cannot finish the company: %s\n", finished.Reason().c_str());
        return false;
    }
    return true;
}

// Follows NEXT_ITEM from FIRST_TRAN and copies every field of every record
// out as text: the least any reader of the chain has to do.
double PlainWalkSeconds(const std::string& dataPath, const std::string& code, int& rows,
                        double& processorSeconds) {
    sqlite3* db = nullptr;
    sqlite3_open_v2((dataPath + "/stock.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* first = nullptr;
    sqlite3_stmt* record = nullptr;
    sqlite3_prepare_v2(db, "SELECT FIRST_TRAN FROM products WHERE STOCK_CODE = ?1", -1, &first,
                       nullptr);
    sqlite3_prepare_v2(
        db,
        "SELECT RECORD_NUMBER, STOCK_CODE, PREV_ITEM, NEXT_ITEM, DATE, TYPE, REFERENCE, "
        "DETAILS, QUANTITY, QTY_USED, COST_PRICE, SALES_PRICE FROM transactions "
        "WHERE RECORD_NUMBER = ?1",
        -1, &record, nullptr);
    const auto start = Clock::now();
    const double startProcessor = ThreadSeconds();
    sqlite3_bind_text(first, 1, code.c_str(), -1, SQLITE_TRANSIENT);
    long long next = sqlite3_step(first) == SQLITE_ROW ? sqlite3_column_int64(first, 0) : 0;
    std::vector<std::string> fields(12);
    rows = 0;
    while (next != 0) {
        sqlite3_bind_int64(record, 1, next);
        if (sqlite3_step(record) != SQLITE_ROW)
            break;
        for (int c = 0; c < 12; ++c) {
            const auto* text = sqlite3_column_text(record, c);
            fields[static_cast<std::size_t>(c)].assign(text ? reinterpret_cast<const char*>(text)
                                                            : "");
        }
        next = sqlite3_column_int64(record, 3);
        sqlite3_reset(record);
        ++rows;
    }
    const auto elapsed = Clock::now() - start;
    processorSeconds = ThreadSeconds() - startProcessor;
    sqlite3_finalize(first);
    sqlite3_finalize(record);
    sqlite3_close(db);
    return Seconds(elapsed);
}

// The component's share: the same walk with the field and 4 setup reads per
// row that the list needs, and nothing else.
double ComponentWalkSeconds(const std::string& dataPath, const std::string& code, int& rows) {
    Sage::EmbeddedStockData component;
    if (!component.Login(dataPath, "MANAGER", "") || !component.FindProduct(code))
        return -1;
    const char* fields[] = {"DATE",     "RECORD_NUMBER", "PREV_ITEM",  "NEXT_ITEM",
                            "TYPE",     "REFERENCE",     "DETAILS",    "QUANTITY",
                            "QTY_USED", "COST_PRICE",    "SALES_PRICE"};
    const char* setup[] = {"STOCK_QTYDP", "STOCK_QTYDP", "STOCK_UNITDP", "STOCK_UNITDP"};
    std::size_t length = 0;
    const auto start = Clock::now();
    rows = 0;
    component.StartTranScan(true);
    while (component.NextTran()) {
        // As the list reads them: all at once where the component can.
        if (const std::vector<std::string>* row = component.CurrentTranFields())
            for (const std::string& field : *row)
                length += field.size();
        else
            for (const char* field : fields)
                length += component.GetTranField(field).size();
        for (const char* name : setup)
            length += component.GetSetupField(name).size();
        ++rows;
    }
    const auto elapsed = Clock::now() - start;
    component.Logout();
    return length > 0 ? Seconds(elapsed) : -1;
}

// The embedded component, whose values as stored can be hidden, which
// leaves the load without its check.
class SwitchableStockData : public TestSupport::CountingStockData {
public:
    SwitchableStockData(const bool& check)
        : CountingStockData(std::make_unique<Sage::EmbeddedStockData>()), m_check(check) {}
    Sage::StoredRow StoredProductRow() override {
        return m_check ? CountingStockData::StoredProductRow() : Sage::StoredRow();
    }
    // The calls made for every row go straight to the component: the load is
    // timed, not the counting that tests ask of this wrapper.
    bool NextTran() override { return Inner().NextTran(); }
    std::string GetTranField(const std::string& field) override {
        return Inner().GetTranField(field);
    }
    std::string GetSetupField(const std::string& name) override {
        return Inner().GetSetupField(name);
    }
    const Sage::StoredRow& StoredTranRow() override { return Inner().StoredTranRow(); }
    const std::vector<std::string>* CurrentTranFields() override {
        return Inner().CurrentTranFields();
    }

private:
    const bool& m_check;
};

struct LoadResult {
    double Seconds = 0;
    double ProcessorSeconds = 0;
    double LongestFreeze = 0;
};

// One LoadTransactions of the chain; a 10 ms timer notes every time the
// window lets events run.
LoadResult TimedLoad(App::FrmMain& window, const std::string& code) {
    std::vector<Clock::time_point> turns;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&turns] { turns.push_back(Clock::now()); });
    ticker.start();
    const auto start = Clock::now();
    const double startProcessor = ThreadSeconds();
    turns.push_back(start);
    window.History().LoadProduct(code);
    const auto end = Clock::now();
    const double processorSeconds = ThreadSeconds() - startProcessor;
    ticker.stop();
    turns.push_back(end);
    LoadResult result;
    result.Seconds = Seconds(end - start);
    result.ProcessorSeconds = processorSeconds;
    for (std::size_t i = 1; i < turns.size(); ++i)
        result.LongestFreeze = std::max(result.LongestFreeze, Seconds(turns[i] - turns[i - 1]));
    return result;
}

struct Run {
    double Floor = 1e9;
    double FloorProcessor = 1e9;
    double BestProcessor = 1e9; // the least processor time of a load with the check
    double Component = 1e9;
    LoadResult Best{1e9, 0};
    double Unchecked = 1e9; // the best load without the check
    double LongestFreeze = 0;
};

bool Measure(const std::string& root, int length, int repeats, Run& run) {
    const std::string dataPath = root + "/Chain" + std::to_string(length) + "/Accdata";
    const std::string code = "CHAIN-" + std::to_string(length);
    if (!MakeChainCompany(dataPath, code, length))
        return false;
    for (int i = 0; i < repeats; ++i) {
        int rows = 0;
        double processor = 0;
        run.Floor = std::min(run.Floor, PlainWalkSeconds(dataPath, code, rows, processor));
        run.FloorProcessor = std::min(run.FloorProcessor, processor);
        if (rows != length) {
            std::fprintf(stderr, "the plain walk read %d of %d rows\n", rows, length);
            return false;
        }
        const double component = ComponentWalkSeconds(dataPath, code, rows);
        if (component < 0 || rows != length) {
            std::fprintf(stderr, "the component walk failed\n");
            return false;
        }
        run.Component = std::min(run.Component, component);
    }

    MKesLib::AppState state;
    MKesLib::MemorySettings store;
    MKesLib::MemoryCredentialStore credentials;
    MKesLib::ProgramSettings settings{store, credentials};
    TestSupport::ScriptedSeam seam;
    state.DataPath = dataPath;
    state.SageVersion = MKesLib::GetCompanyVersion(dataPath);
    state.StartupCaption = "Tallyrow";
    state.CacheTag = "Prod";
    bool check = true;
    App::FrmMain window(state, settings, seam,
                        [&check] { return std::make_unique<SwitchableStockData>(check); });
    window.Load();
    if (!state.Connected) {
        std::fprintf(stderr, "cannot log in to the benchmark company\n");
        return false;
    }
    for (int i = 0; i < repeats; ++i) {
        check = false;
        run.Unchecked = std::min(run.Unchecked, TimedLoad(window, code).Seconds);
        check = true;
        const LoadResult result = TimedLoad(window, code);
        if (result.Seconds < run.Best.Seconds)
            run.Best = result;
        run.BestProcessor = std::min(run.BestProcessor, result.ProcessorSeconds);
        run.LongestFreeze = std::max(run.LongestFreeze, result.LongestFreeze);
    }
    // The chain sells more than it takes in, so its stock goes below zero;
    // its figures agree, so the check finds nothing.
    const std::string expected =
        "Loaded " + std::to_string(length) + " Transactions for " + code + " - below zero from ";
    const std::string status = window.Controls().StatusPanel[1]->text().toStdString();
    if (status.rfind(expected, 0) != 0 || status.find("disagree") != std::string::npos) {
        std::fprintf(stderr, "the load ended with \"%s\"\n", status.c_str());
        return false;
    }
    window.close();
    return true;
}

// The same ratio in processor time: on a machine whose processors others
// keep busy, waiting for one stretches the load and the walk alike only
// when they wait alike, and this figure leaves the waiting out.
void ReportProcessorTime(const Run& run) {
    std::printf("  processor time: plain walk %.4f s, LoadTransactions %.4f s, ratio %.2f\n",
                run.FloorProcessor, run.BestProcessor, run.BestProcessor / run.FloorProcessor);
}

} // namespace

int main(int argc, char** argv) {
    TestSupport::TempDir root;
    TestSupport::IsolateFromUser(root.Path());
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);

    bool ok = true;
    Run small;
    if (Measure(root.Path(), 10000, 5, small)) {
        const double ratio = small.Best.Seconds / small.Floor;
        std::printf(
            "chain of 10000: plain sqlite3 walk %.4f s, LoadTransactions %.4f s, ratio %.2f "
            "(at most 1.5), %s 0.3 s; longest freeze %.3f s\n"
            "  of which the component's walk and reads alone: %.4f s, ratio %.2f\n",
            small.Floor, small.Best.Seconds, ratio, small.Best.Seconds < 0.3 ? "under" : "OVER",
            small.LongestFreeze, small.Component, small.Component / small.Floor);
        std::printf(
            "  before (without the check) %.4f s, after %.4f s: %.2f times (at most 1.25)\n",
            small.Unchecked, small.Best.Seconds, small.Best.Seconds / small.Unchecked);
        ReportProcessorTime(small);
        ok = ok && ratio <= kMostTimesFloor && small.Best.Seconds < 0.3 &&
             small.Best.Seconds <= 1.25 * small.Unchecked;
    } else {
        ok = false;
    }
    // "--short" leaves out the long chain, for profiling the short one.
    const bool shortOnly = argc > 1 && std::string(argv[1]) == "--short";
    Run large;
    if (shortOnly) {
    } else if (Measure(root.Path(), 100000, 2, large)) {
        std::printf(
            "chain of 100000: plain sqlite3 walk %.4f s, LoadTransactions %.4f s, ratio %.2f "
            "(at most 1.5); "
            "longest freeze %.3f s (under 1 s)\n"
            "  of which the component's walk and reads alone: %.4f s, ratio %.2f\n",
            large.Floor, large.Best.Seconds, large.Best.Seconds / large.Floor, large.LongestFreeze,
            large.Component, large.Component / large.Floor);
        std::printf(
            "  before (without the check) %.4f s, after %.4f s: %.2f times (at most 1.25)\n",
            large.Unchecked, large.Best.Seconds, large.Best.Seconds / large.Unchecked);
        ReportProcessorTime(large);
        ok = ok && large.Best.Seconds <= kMostTimesFloor * large.Floor &&
             large.LongestFreeze < 1.0 && large.Best.Seconds <= 1.25 * large.Unchecked;
    } else {
        ok = false;
    }
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
