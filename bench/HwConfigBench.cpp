#include "till-config/HwConfigForm.h"
#include "till-config/tests/ConfigTablesWriter.h"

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
        rows = 0;
        for (QTreeWidgetItemIterator it(page.HardwareTree()); *it; ++it)
            ++rows;
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_OpenHwConfigPage)->Unit(benchmark::kMillisecond);
