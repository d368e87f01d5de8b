// What the program keeps after work that should leave nothing behind, on the demo installation
// through the main window as the program starts it: a report run, a page opened and closed, the
// product dialog opened and cancelled, each 100 times. Memory is read after the first run and after
// the last: what the first run builds (caches, fonts, the shared lists) stays, anything more that
// grows with the runs is a leak. Goal: no growth per run beyond what the first runs fill.
//
// The heap is read as glibc counts it (mallinfo2), which counts the blocks its per-thread caches
// keep for reuse (up to 7 freed blocks of each of 64 sizes, per thread) as handed out: those caches
// fill over hundreds of runs, about 1 KB a report run, and so stood as growth though no block the
// program holds grows (heaptrack: the live heap flat over 120 runs). The process starts itself again
// once with those caches off (glibc.malloc.tcache_count=0), so that the heap read is what the
// program holds, and a benchmark fails its check when that grows by more than MaxHeapGrowthPerRun.
#include "app/Modules.h"
#include "bench/BenchTables.h"
#include "bench/WidgetBenchMain.h"
#include "core/AppForm.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ModuleRegistry.h"
#include "core/TallricForm.h"
#include "products/ProductEditor.h"
#include "reports/catalogue/Totals.h"
#include "reports/framework/ReportFrame.h"
#include "reports/framework/ReportPeriod.h"
#include "tools/demo/DemoInstallation.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace MemoryGrowthBenchDetail {

// Demo catalogue group "This month" (its sales reports and tickets), exported to .xlsx files.
constexpr int ReportGroup = 20, ExportMode = 3, ProductsPage = 11, ClientsPage = 33, CataloguePage = 69;
constexpr int DemoProduct = 1001;
constexpr int Runs = 100;
// The heap a run may leave on average: what a real leak leaves (a string, a node a run) is more, the
// allocator's own bookkeeping between runs of the same work less (a few dozen bytes).
constexpr double MaxHeapGrowthPerRun = 512;
constexpr const char *NoThreadCaches = "glibc.malloc.tcache_count=0";

// Before main (glibc hands the functions of .init_array the program's arguments): starts the
// benchmark again with the allocator's per-thread caches off, once; when the exec fails the run goes
// on with them, and its heap figures count them.
void StartWithoutThreadCaches(int, char **argv, char **)
{
    const char *present = std::getenv("GLIBC_TUNABLES");
    if (!argv || !argv[0] || (present && std::strstr(present, NoThreadCaches)))
        return;
    const std::string tunables = present && *present ? std::string(present) + ":" + NoThreadCaches : std::string(NoThreadCaches);
    if (::setenv("GLIBC_TUNABLES", tunables.c_str(), 1) == 0)
        ::execv("/proc/self/exe", argv);
    if (present)
        ::setenv("GLIBC_TUNABLES", present, 1);
    else
        ::unsetenv("GLIBC_TUNABLES");
}
__attribute__((section(".init_array"), used)) void (*StartWithoutThreadCachesFirst)(int, char **, char **) =
    StartWithoutThreadCaches;

struct TMemory {
    double Resident = 0;   // bytes, VmRSS
    double Heap = 0;       // bytes the allocator has handed out and not had back
};

// What the window leaves for its event loop (deferred deletes) is done first, and the freed heap
// given back to the system, so that neither stands as growth.
TMemory ReadMemory()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    malloc_trim(0);
    const struct mallinfo2 heap = mallinfo2();
    TMemory memory;
    memory.Heap = double(heap.uordblks + heap.hblkhd);
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                memory.Resident = line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024;
    return memory;
}

// The program on the demo installation: the modules registered, the data module made, the main
// window started (the process owner logs on by login name) and shown.
class TDemoProgram {
public:
    TDemoProgram()
    {
        const QString folder = BenchFolder(QStringLiteral("memory"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder + QStringLiteral("/registry"));
        const QString demo = folder + QStringLiteral("/demo");
        WriteDemoInstallation(demo);
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return 0;
        });
        RegisterModules();
        ModuleRegistry::StartModules();
        const QStringList arguments = {QStringLiteral("tallric"), QStringLiteral("-ID=1"), QStringLiteral("-PATH=") + demo};
        FData.DravikDataCreate(arguments);
        SetDravikData(&FData);
        Form = std::make_unique<TAppForm>();
        Form->StartApp(arguments);
        Form->show();
        QCoreApplication::processEvents();
    }
    ~TDemoProgram()
    {
        Form.reset();
        SetDravikData(nullptr);
        MessageBoxes::SetHook({});
    }
    std::unique_ptr<TAppForm> Form;
    QStringList Boxes;   // message boxes answered on the way: none is expected

private:
    TDravikData FData;
};

// Made by the first benchmark that needs it, freed while the application still lives.
TDemoProgram &Program()
{
    static std::unique_ptr<TDemoProgram> program;
    if (!program) {
        program = std::make_unique<TDemoProgram>();
        AtBenchEnd([] { program.reset(); });
    }
    return *program;
}

// Runs `run` Runs times and sets what memory grew from after the first run to after the last.
void MeasureGrowth(benchmark::State &state, const std::function<bool()> &run)
{
    TDemoProgram &program = Program();
    program.Boxes.clear();
    TMemory first, last;
    int runs = 0;
    for (auto _ : state) {
        if (!run()) {
            state.SkipWithError("the run did not complete");
            return;
        }
        if (++runs == 1) {
            state.PauseTiming();
            first = ReadMemory();
            state.ResumeTiming();
        }
    }
    last = ReadMemory();
    if (!program.Boxes.isEmpty()) {
        state.SkipWithError(qPrintable("a message came: " + program.Boxes.first()));
        return;
    }
    const double laterRuns = std::max(runs - 1, 1);
    state.counters["rss_first_kb"] = first.Resident / 1024;
    state.counters["rss_last_kb"] = last.Resident / 1024;
    state.counters["rss_growth_per_run"] = (last.Resident - first.Resident) / laterRuns;
    state.counters["heap_first_kb"] = first.Heap / 1024;
    state.counters["heap_last_kb"] = last.Heap / 1024;
    state.counters["heap_growth_per_run"] = (last.Heap - first.Heap) / laterRuns;
    const char *tunables = std::getenv("GLIBC_TUNABLES");
    state.counters["thread_caches_off"] = tunables && std::strstr(tunables, NoThreadCaches) ? 1 : 0;
    if ((last.Heap - first.Heap) / laterRuns > MaxHeapGrowthPerRun)
        state.SkipWithError(qPrintable(QStringLiteral("the heap grew by %1 bytes a run, more than %2")
                                           .arg((last.Heap - first.Heap) / laterRuns, 0, 'f', 0)
                                           .arg(MaxHeapGrowthPerRun)));
}

} // namespace MemoryGrowthBenchDetail

using namespace MemoryGrowthBenchDetail;

// A catalogue group run as the command-line report runs do, on the catalogue page that stays open;
// the exported files are not opened, as with the runs' switch NoShowInExcel.
static void BM_ReportRunGrowth(benchmark::State &state)
{
    TAppForm &form = *Program().Form;
    auto *catalogue = dynamic_cast<TTotalReports *>(form.CreatePage(CataloguePage, true));
    if (!catalogue) {
        state.SkipWithError("the report catalogue did not open");
        return;
    }
    catalogue->OnPrepareFrame = [](TReportFrame &frame) { frame.SetArguments({QStringLiteral("tallric"), QStringLiteral("-NoShowInExcel")}); };
    MeasureGrowth(state, [catalogue] { return catalogue->PrintBatchReport(ReportGroup, rpFromStartOfMonth, ExportMode); });
    form.CloseTab(form.PageTabs()->count() - 1);
}
BENCHMARK(BM_ReportRunGrowth)->Unit(benchmark::kMillisecond)->Iterations(Runs);

// A page opened in a tab of its own and the tab closed, as a Ctrl-click on its link and the tab's
// close button do.
static void BM_PageOpenAndCloseGrowth(benchmark::State &state)
{
    TAppForm &form = *Program().Form;
    const int pageID = int(state.range(0));
    MeasureGrowth(state, [&form, pageID] {
        if (!form.CreatePage(pageID, true))
            return false;
        return form.CloseTab(form.PageTabs()->count() - 1);
    });
}
BENCHMARK(BM_PageOpenAndCloseGrowth)->Unit(benchmark::kMillisecond)->Iterations(Runs)->Arg(ProductsPage)->Arg(ClientsPage);

// The product dialog opened on a product from the products page and cancelled at once.
static void BM_ProductDialogCancelGrowth(benchmark::State &state)
{
    TAppForm &form = *Program().Form;
    if (!form.CreatePage(ProductsPage, true)) {
        state.SkipWithError("the products page did not open");
        return;
    }
    MeasureGrowth(state, [] {
        bool shown = false;
        QTimer::singleShot(0, [&shown] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                shown = true;
                dialog->reject();
            }
        });
        return ProductEditor()->Change(DemoProduct) == cpCancel && shown;
    });
    form.CloseTab(form.PageTabs()->count() - 1);
}
BENCHMARK(BM_ProductDialogCancelGrowth)->Unit(benchmark::kMillisecond)->Iterations(Runs);
