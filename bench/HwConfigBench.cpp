#include "till-config/HwConfigForm.h"
#include "till-config/tests/ConfigTablesWriter.h"

#include <QTabWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

// Opening the system configuration page on 200 tills, 20 serving stations and 600 devices: the
// configuration loaded, the hardware tree built, sorted and fully expanded, and painted once.
static void BM_OpenHwConfigPage(benchmark::State &state)
{
    QTemporaryDir folder;
    WriteLargeConfiguration(folder.path());
    int rows = 0;
    for (auto _ : state) {
        THwConfigForm page(nullptr, folder.path());
        page.resize(1200, 800);
        page.show();
        page.grab();
        rows = page.HardwareRows().NodeCount();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_OpenHwConfigPage)->Unit(benchmark::kMillisecond);

// Switching to the Routing sheet of the same installation (200 tills, 4,000 routing rows): the
// links checked, the assignment tree, the schema tabs and the routing tree rebuilt, painted once.
static void BM_SwitchToRoutingSheet(benchmark::State &state)
{
    QTemporaryDir folder;
    WriteLargeConfiguration(folder.path());
    THwConfigForm page(nullptr, folder.path());
    page.resize(1200, 800);
    page.show();
    int rows = 0;
    for (auto _ : state) {
        page.Sheets()->setCurrentIndex(THwConfigForm::shHardware);
        page.Sheets()->setCurrentIndex(THwConfigForm::shRouting);
        page.grab();
        rows = 0;
        for (QTreeWidgetItemIterator it(page.RoutingTree()); *it; ++it)
            ++rows;
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_SwitchToRoutingSheet)->Unit(benchmark::kMillisecond);
