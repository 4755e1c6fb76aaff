// Loading, sorting and scanning the product list at scale. Each speed is
// printed beside a floor measured in the same run on the same data, and as a
// ratio to it, so the figures travel between machines.
//
//   product_list_bench            every stage, each in its own process
//   product_list_bench million|cache|sort|store
#include "app/frm_main.h"
#include "catalogue/product_cache.h"
#include "catalogue/product_catalogue.h"
#include "demo/company_builder.h"
#include "sage/embedded_stock_data.h"
#include "sage/stock_data.h"
#include "shared/files.h"
#include "shared/settings.h"
#include "shared/text_rules.h"
#include "support/test_environment.h"
#include "ui/dialog_seam.h"
#include "ui/main_controls.h"
#include "ui/report_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <numeric>
#include <random>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Seconds from `start` to now on the steady clock, as a double: a start 1.5 s ago gives 1.5. Every
// stage times with this one clock.
double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One generated product, holding the five values GeneratedStockData hands out by field name.
// MakeProducts always sets Last to First + Number * 7.
struct Product {
    std::string Code;
    std::string Description;
    int First = 0;
    int Last = 0;
    int Number = 0;
};

// Codes and descriptions like a hardware trader's: word prefixes, shared
// beginnings, unique codes, in no particular order.
std::vector<Product> MakeProducts(int count) {
    // There are fifteen prefixes and 24 words. The `% 15` and `% 24` below must match these
    // counts, or an index runs past the end of its table.
    static const char* kPrefixes[] = {"BOLT",  "NUT",  "WASH", "SCRW",  "PAINT",
                                      "HINGE", "BRKT", "PIPE", "CABLE", "LAMP",
                                      "FUSE",  "PLUG", "TAPE", "GLUE",  "SAW"};
    static const char* kWords[] = {"Hex",   "bolt",    "zinc",   "plated", "brass", "stainless",
                                   "white", "black",   "heavy",  "duty",   "wall",  "anchor",
                                   "flat",  "spring",  "washer", "coach",  "screw", "hinge",
                                   "angle", "bracket", "copper", "pipe",   "cable", "clip"};
    // The seed is fixed, so each run of the program builds the same products. The floor and the
    // list therefore always work on identical data, even when each stage runs in a process of its
    // own.
    std::mt19937 random(42);
    std::vector<int> numbers(static_cast<std::size_t>(count));
    // Each product gets a distinct number from the shuffled range 0..count-1, so codes are unique
    // even where prefixes repeat: "BOLT-17" and "NUT-17" can't both occur.
    std::iota(numbers.begin(), numbers.end(), 0);
    std::shuffle(numbers.begin(), numbers.end(), random);
    std::vector<Product> products(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < products.size(); ++i) {
        Product& p = products[i];
        p.Code = std::string(kPrefixes[random() % 15]) + "-" + std::to_string(numbers[i]);
        // Four words joined by single spaces, then a size from M3 to M26, for example "Hex zinc
        // wall clip M12".
        for (int w = 0; w < 4; ++w)
            p.Description += std::string(w ? " " : "") + kWords[random() % 24];
        p.Description += " M" + std::to_string(random() % 24 + 3);
        // First is in 1..900000 and Number in 1..40. With First 100 and Number 3, Last is 100 + 21
        // = 121.
        p.First = static_cast<int>(random() % 900000 + 1);
        p.Number = static_cast<int>(random() % 40 + 1);
        p.Last = p.First + p.Number * 7;
    }
    return products;
}

// The component over generated products: the figures are then the list's
// own, not the store's.
class GeneratedStockData : public Sage::StockData {
public:
    // `count` stands in for the number of products when they are not kept.
    explicit GeneratedStockData(const std::vector<Product>& products, std::size_t count = 0)
        : m_products(products), m_count(count ? count : products.size()) {}
    std::string GetLastError() override { return {}; }
    std::string GetProductCount() override { return std::to_string(m_count); }
    // Any credentials are accepted, so the window's login never fails on this component.
    bool Login(const std::string&, const std::string&, const std::string&) override { return true; }
    void Logout() override {}
    // Restarts from the first product held. Both arguments are ignored, so every scan yields every
    // product in the vector.
    bool StartProductScan(const std::string&, const std::string&) override {
        m_next = 0;
        return true;
    }
    // Moves m_current to the next product, and returns false once all are passed. An empty vector
    // ends the scan at once, while GetProductCount still reports m_count.
    bool NextProduct() override {
        if (m_next >= m_products.size())
            return false;
        m_current = &m_products[m_next++];
        return true;
    }
    bool FindProduct(const std::string&) override { return false; }
    // Reads from the product that NextProduct chose last, turning integers into decimal text. An
    // unknown field name gives an empty string.
    std::string GetProductField(const std::string& field) override {
        if (field == "STOCK_CODE")
            return m_current->Code;
        if (field == "DESCRIPTION")
            return m_current->Description;
        if (field == "FIRST_TRAN")
            return std::to_string(m_current->First);
        if (field == "LAST_TRAN")
            return std::to_string(m_current->Last);
        if (field == "NO_OF_TRAN")
            return std::to_string(m_current->Number);
        return {};
    }
    // There are no transactions here: the count is "0", scans end at once and every write reports
    // failure.
    std::string GetTranCount() override { return "0"; }
    bool SetProductField(const std::string&, const std::string&) override { return false; }
    bool StartTranScan(bool) override { return false; }
    bool NextTran() override { return false; }
    std::string GetTranField(const std::string&) override { return {}; }
    bool SetTranField(const std::string&, const std::string&, const std::string&) override {
        return false;
    }
    // Every setup field reads as "2", whatever name is asked for.
    std::string GetSetupField(const std::string&) override { return "2"; }
    std::string ComponentVersion() override { return "bench"; }
    bool ChainBroken() override { return false; }
    std::string BrokenChainText() override { return {}; }
    bool BeginChanges() override { return true; }
    bool CommitChanges() override { return true; }
    void RollbackChanges() override {}
    bool AddJournalNote(const std::string&, const std::string&) override { return false; }

private:
    // This is a reference, not a copy. The caller's vector must outlive this object, and clearing
    // the vector empties what later scans return.
    const std::vector<Product>& m_products;
    // The count reported to callers. It equals products.size() unless a non-zero count was passed
    // in.
    std::size_t m_count;
    std::size_t m_next = 0;
    const Product* m_current = nullptr;
};

// Records when any widget paints, to find the longest time the window went
// without a repaint.
class PaintClock : public QObject {
public:
    // The time of every paint the filter sees, in arrival order. The list is never cleared, so
    // LongestGap picks out its window by time.
    std::vector<Clock::time_point> Paints;
    // Returns the base class's result, so paints still reach their widgets; the filter only
    // records them.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            Paints.push_back(Clock::now());
        return QObject::eventFilter(watched, event);
    }
    // Measures gaps from start to the first paint, between paints, and from the last paint to end,
    // skipping paints outside [start, end]. Example: start 0, paints at 0.2 and 0.9, end 1.0 give
    // gaps of 0.2, 0.7 and 0.1, so the result is 0.7. With no paints the result is end - start.
    double LongestGap(Clock::time_point start, Clock::time_point end) const {
        double longest = 0;
        Clock::time_point last = start;
        for (auto at : Paints) {
            if (at < start || at > end)
                continue;
            longest = std::max(longest, std::chrono::duration<double>(at - last).count());
            last = at;
        }
        return std::max(longest, std::chrono::duration<double>(end - last).count());
    }
};

// Returns the number on the first /proc/self/status line that begins with `key`, in kB. For
// "VmRSS:   2048 kB", std::stol skips the spaces and stops at " kB", giving 2048. Returns -1 when
// no line matches.
long ProcStatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size()));
    return -1;
}

void ResetPeakMemory() {
    // On Linux, writing 5 to clear_refs resets the peak resident size (VmHWM), so a peak read
    // afterwards covers only what follows.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A main window over a data path, with settings in memory and nobody to
// answer dialogs.
struct Bench {
    // The temporary root. The constructor isolates the program from the user's own files under
    // this folder.
    TestSupport::TempDir Root;
    MKesLib::AppState State;
    MKesLib::MemorySettings Store;
    MKesLib::MemoryCredentialStore Credentials;
    // Built on Store and Credentials, which are declared above it and so constructed first.
    MKesLib::ProgramSettings Settings{Store, Credentials};
    Ui::UnattendedSeam Seam;
    // Declared last, so it is destroyed first, before the settings and seam it was given.
    std::unique_ptr<App::FrmMain> Window;

    Bench() { TestSupport::IsolateFromUser(Root.Path()); }

    // Builds a fresh window for dataPath with the given factory. The tag "Prod" must match the tag
    // the stages pass to CacheFileName.
    App::FrmMain& Open(const std::string& dataPath, App::StockDataFactory factory) {
        // The old window is destroyed before State is reassigned, so it never sees replaced state.
        Window.reset();
        State = MKesLib::AppState();
        State.DataPath = dataPath;
        State.SageVersion = "27.0";
        State.StartupCaption = "Tallyrow";
        State.CacheTag = "Prod";
        Window = std::make_unique<App::FrmMain>(State, Settings, Seam, std::move(factory));
        return *Window;
    }
    Ui::MainControls& Controls() { return Window->Controls(); }
};

// Writes the products as a cache file. Each entry carries a tooltip built from First, Last and
// Number, and a writer given the product count in advance builds the text.
void WriteCacheFile(const std::string& name, const std::vector<Product>& products) {
    Catalogue::ProductCacheWriter writer(products.size());
    for (const Product& p : products)
        writer.Add(p.Code,
                   Catalogue::ProductToolTip(std::to_string(p.First), std::to_string(p.Last),
                                             std::to_string(p.Number)),
                   p.Description);
    // A bench that timed a cache it never wrote would measure nothing.
    if (const MKesLib::Status written = MKesLib::WriteTextFile(name, writer.Finish());
        !written.Ok()) {
        std::fprintf(stderr, "%s\n", written.Reason().c_str());
        // Exit status 2 makes the "all" run in main count this stage as failed.
        std::exit(2);
    }
}

// Reading the file and splitting it into lines and fields, as plain strings:
// all the work of a load from the file except the list itself.
double ReadAndSplitSeconds(const std::string& name) {
    // The timer covers reading the file as well as splitting it.
    const auto start = Clock::now();
    std::string content;
    // A failed read leaves content empty. That gives one empty line, no fields, and the "(empty
    // file)" message.
    if (MKesLib::Result<std::string> read = MKesLib::ReadTextFile(name); read.Ok())
        content = std::move(read).Value();
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        // Lines end in CRLF. Any text after the last CRLF, even none, becomes a final line.
        const std::size_t end = content.find("\r\n", from);
        lines.push_back(
            content.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos)
            break;
        from = end + 2;
    }
    std::size_t total = 0;
    // Starts at 1, skipping the first line. Each later line gives field 2, field 3 and the fields
    // from 4 onward, all split on '^'.
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const std::string code = MKesLib::GetField(lines[k], 2, '^');
        const std::string tip = MKesLib::GetField(lines[k], 3, '^');
        const std::string description = MKesLib::GetFieldsFrom(lines[k], 4, '^');
        // The summed sizes are checked below, so the splitting does work whose result is used.
        total += code.size() + tip.size() + description.size();
    }
    const double seconds = Since(start);
    if (total == 0)
        std::printf("(empty file)\n");
    return seconds;
}

// Times one LoadProducts call plus the event processing after it. `force` is passed through as
// given: the stages use false for loads from the cache and true for full loads from the component.
double LoadSeconds(Bench& bench, bool force) {
    const auto start = Clock::now();
    bench.Window->Products().LoadProducts(force);
    QApplication::processEvents(); // the list lays itself out and paints
    return Since(start);
}

// Prints one result line. The ratio is seconds / floor, so 0.9 s against a floor of 0.3 s prints
// 3.00; a zero floor prints a ratio of 0.
void Line(const char* what, double seconds, double floor, const char* target) {
    std::printf("%-58s %8.3f s   floor %8.3f s   ratio %5.2f   %s\n", what, seconds, floor,
                floor > 0 ? seconds / floor : 0.0, target);
}

void CacheStage(Bench& bench, int count) {
    const std::vector<Product> products = MakeProducts(count);
    const std::string dataPath = bench.Root.Path() + "/Cache" + std::to_string(count) + "/Accdata";
    // The window opens and loads once before any timing. The factory captures `products` by
    // reference, and the vector lives until the stage ends.
    bench.Open(dataPath, [&] { return std::make_unique<GeneratedStockData>(products); }).Load();
    const std::string name = Catalogue::CacheFileName(dataPath, "Prod");
    // Best of several runs each: this machine is shared, and a run that
    // another process interrupted says nothing about either side.
    double load = 1e9, floor = 1e9, scan = 1e9;
    // Nine runs for the floor and the cache load, but only the first three also time a forced
    // load. Each figure is the minimum of its runs, and the runs are interleaved so a slow moment
    // can strike either side.
    for (int run = 0; run < 9; ++run) {
        floor = std::min(floor, ReadAndSplitSeconds(name));
        load = std::min(load, LoadSeconds(bench, false));
        if (run < 3)
            scan = std::min(scan, LoadSeconds(bench, true));
    }
    char what[120];
    std::snprintf(what, sizeof what, "cache -> list, %d products", count);
    Line(what, load, floor, "target: ratio <= 3 and < 0.5 s");
    std::snprintf(what, sizeof what, "generated component -> list + file, %d products", count);
    Line(what, scan, floor, "(for comparison)");
    // The list must show one row per product. A mismatch is printed but not counted as a failure.
    if (bench.Controls().lviMain->RowCount() != count)
        std::printf("  !! %d rows shown\n", bench.Controls().lviMain->RowCount());
}

void MillionStage(Bench& bench, int count) {
    const std::string dataPath = bench.Root.Path() + "/Million/Accdata";
    std::vector<Product> products = MakeProducts(count);
    // The file is trusted: the generated products need not stay in memory.
    bench.Open(dataPath, [&] {
        // The component holds a reference to `products` and keeps reporting `count` after the
        // vector is emptied below.
        return std::make_unique<GeneratedStockData>(products, static_cast<std::size_t>(count));
    });
    WriteCacheFile(Catalogue::CacheFileName(dataPath, "Prod"), products);
    // Clearing and shrinking frees the generated data before memory is measured, so the peak
    // belongs to the window alone.
    products.clear();
    products.shrink_to_fit();

    PaintClock clock;
    // The filter is installed on the application, so paints of every widget are recorded.
    qApp->installEventFilter(&clock);
    // Pending events run before the peak is reset and the clock starts, so earlier work isn't
    // counted.
    QApplication::processEvents();
    ResetPeakMemory();
    // VmRSS gives the resident size before and after, and VmHWM after the reset gives the peak,
    // all in kB; the printout divides by 1024 to get MB.
    const long before = ProcStatusKb("VmRSS:");
    const auto start = Clock::now();
    bench.Window->Load(); // shows the window, logs in and loads from the file
    QApplication::processEvents();
    const auto end = Clock::now();
    // The filter is removed before the results are printed, so no later paint is recorded.
    qApp->removeEventFilter(&clock);
    const long peak = ProcStatusKb("VmHWM:");
    const long after = ProcStatusKb("VmRSS:");
    std::printf("%d products from the cache file: start-up %.2f s, longest time without a repaint "
                "%.3f s (target < 1 s), %zu paints\n",
                count, std::chrono::duration<double>(end - start).count(),
                clock.LongestGap(start, end), clock.Paints.size());
    std::printf("  resident: %.0f MB before, peak %.0f MB, after %.0f MB (target peak < 1024 MB)\n",
                before / 1024.0, peak / 1024.0, after / 1024.0);
    if (bench.Controls().lviMain->RowCount() != count)
        std::printf("  !! %d rows shown\n", bench.Controls().lviMain->RowCount());

    // Scrolling to the end and back must not stall either.
    auto scroll = Clock::now();
    // A synchronous viewport repaint follows each scroll, so the time includes drawing the rows at
    // both ends of the list.
    bench.Controls().lviMain->ScrollToRow(count - 1);
    bench.Controls().lviMain->viewport()->repaint();
    bench.Controls().lviMain->ScrollToRow(0);
    bench.Controls().lviMain->viewport()->repaint();
    std::printf("  scrolling to the last row and back: %.3f s\n", Since(scroll));
}

// Clicks half way down the column's header section, 10 pixels in from its left edge, in
// header-viewport coordinates.
void ClickHeader(Ui::ReportListView& list, int column) {
    QHeaderView* header = list.header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
}

// A header click until the list has painted again, against sorting a copy of
// the column's texts with Qt's own case-insensitive comparison.
void SortStage(Bench& bench, int count) {
    // The products stay alive for the whole stage because the factory captures them by reference.
    const std::vector<Product> products = MakeProducts(count);
    const std::string dataPath = bench.Root.Path() + "/Sort" + std::to_string(count) + "/Accdata";
    bench.Open(dataPath, [&] { return std::make_unique<GeneratedStockData>(products); }).Load();
    Ui::ReportListView& list = *bench.Controls().lviMain;
    // Column 0 is the stock code and column 1 the description. The floor sorts a copy of the same
    // texts the list shows.
    for (int column = 0; column < 2; ++column) {
        std::vector<QString> texts;
        texts.reserve(products.size());
        for (const Product& p : products)
            texts.push_back(QString::fromStdString(column == 0 ? p.Code : p.Description));
        auto start = Clock::now();
        // Only the sort is timed, not the building of the copy.
        std::stable_sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
        const double floor = Since(start);
        double worst = 0;
        for (int click = 0; click < 2; ++click) { // ascending, then descending
            start = Clock::now();
            ClickHeader(list, column);
            // Events are processed and then the viewport repaints synchronously, so the time
            // includes re-sorting, relayout and drawing. The worse of the two clicks is kept.
            QApplication::processEvents();
            list.viewport()->repaint();
            worst = std::max(worst, Since(start));
        }
        char what[120];
        std::snprintf(what, sizeof what, "header click sorts %d products by %s", count,
                      column == 0 ? "stock code" : "description");
        // The target is wider above 100,000 products. It is printed as a note, not enforced.
        Line(what, worst, floor, count > 100000 ? "target < 2 s" : "target < 0.333 s");
    }
}

// The company store: the list's load from it against reading the same five
// columns with the sqlite3 library alone.
void StoreStage(Bench& bench, int count) {
    const std::string dataPath = bench.Root.Path() + "/Store/Accdata";
    const std::vector<Product> products = MakeProducts(count);
    {
        Sage::CompanyOptions options;
        // The builder lives in this inner scope, so it is finished and destroyed before anything
        // reads the store.
        auto created = Sage::CompanyBuilder::Create(dataPath, options);
        if (!created.Ok()) {
            std::printf("store: %s\n", created.Reason().c_str());
            // On failure the stage returns without printing any result lines.
            return;
        }
        auto builder = std::move(created).Value();
        for (const Product& p : products)
            builder->AddProduct(p.Code, p.Description, 1.25);
        if (const MKesLib::Status finished = builder->Finish(); !finished.Ok()) {
            std::printf("store: %s\n", finished.Reason().c_str());
            return;
        }
    }
    // The floor reads the five columns the list uses, straight through sqlite3. Each text is
    // copied into a std::string, so the floor pays for the same copying the component does.
    auto plainScan = [&] {
        const auto start = Clock::now();
        sqlite3* db = nullptr;
        sqlite3_open_v2((dataPath + "/stock.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(
            db, "SELECT STOCK_CODE, FIRST_TRAN, LAST_TRAN, NO_OF_TRAN, DESCRIPTION FROM products",
            -1, &statement, nullptr);
        std::size_t total = 0;
        while (sqlite3_step(statement) == SQLITE_ROW)
            for (int c = 0; c < 5; ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                // A NULL column reads as an empty string.
                const std::string value = text ? text : "";
                total += value.size();
            }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        if (total == 0)
            std::printf("(empty table)\n");
        return Since(start);
    };
    // The factory fills this in when the window makes its component, so componentScan reads
    // through the same component the window logged in with.
    Sage::EmbeddedStockData* component = nullptr;
    bench.Open(dataPath, [&] {
        auto made = std::make_unique<Sage::EmbeddedStockData>();
        component = made.get();
        return made;
    });
    // Load runs the factory, which sets `component` before componentScan uses it.
    bench.Window->Load();
    auto componentScan = [&] {
        const auto start = Clock::now();
        component->StartProductScan("", "");
        std::size_t total = 0;
        while (component->NextProduct())
            for (const char* field :
                 {"STOCK_CODE", "FIRST_TRAN", "LAST_TRAN", "NO_OF_TRAN", "DESCRIPTION"})
                total += component->GetProductField(field).size();
        if (total == 0)
            std::printf("(empty scan)\n");
        return Since(start);
    };
    double floor = 1e9, scan = 1e9, load = 1e9;
    // Five interleaved runs, keeping the minimum of each figure.
    for (int run = 0; run < 5; ++run) {
        floor = std::min(floor, plainScan());
        scan = std::min(scan, componentScan());
        load = std::min(load, LoadSeconds(bench, true));
    }
    char what[120];
    std::snprintf(what, sizeof what, "component scan of %d products, five fields each", count);
    Line(what, scan, floor, "target: ratio <= 3");
    std::snprintf(what, sizeof what, "Refresh: store -> list + cache file, %d products", count);
    // The forced load is printed against the same floor, as a note only.
    Line(what, load, floor, "(whole load, for comparison)");
}

} // namespace

int main(int argc, char** argv) {
    // With no argument the stage is "all".
    const std::string stage = argc > 1 ? argv[1] : "all";
    if (stage == "all") {
        // Each stage in a process of its own: what one stage leaves in memory
        // must not colour the figures of the next.
        int failures = 0;
        // Each stage runs argv[0] again with the stage's name. Every non-zero exit status adds
        // one, and the sum becomes this process's exit status.
        for (const char* each : {"million", "cache", "sort", "store"})
            failures += std::system((std::string(argv[0]) + " " + each).c_str()) != 0;
        return failures;
    }
    // Uses Qt's offscreen platform unless the caller chose one, so no display is needed.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The Bench is constructed before the QApplication, so it is destroyed after it. That is why
    // the window is reset explicitly at the end.
    Bench bench;
    QApplication application(argc, argv);
    if (stage == "million") {
        // Measured as the program runs, with the memory allocator as it is.
        MillionStage(bench, 1000000);
    } else {
        // Freed memory stays in the process, so repeated runs measure the
        // work and not how fast this machine hands out fresh pages (slow
        // under a hypervisor, and it would favour whichever side ran later).
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        // With both thresholds at 1 GiB, glibc serves allocations under that size from the heap
        // instead of fresh mappings, and returns no freed memory until 1 GiB is free at the top.
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
    if (stage == "cache")
        CacheStage(bench, 100000);
    if (stage == "sort") {
        // Both sizes run in one process, the smaller first.
        SortStage(bench, 100000);
        SortStage(bench, 1000000);
    }
    if (stage == "store")
        StoreStage(bench, 100000);
    // Destroys the window while the QApplication still exists.
    bench.Window.reset();
    // A stage name that isn't recognised runs nothing and still returns 0.
    return 0;
}
