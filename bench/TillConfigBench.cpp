#include "till-config/DmConfigData.h"
#include "till-config/TillConfigFiles.h"
#include "till-config/tests/ConfigTablesWriter.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

static void BM_LoadAndWriteTillFiles(benchmark::State &state)
{
    QTemporaryDir folder;
    WriteLargeConfiguration(folder.path());
    int files = 0;
    for (auto _ : state) {
        TDmConfigData data(folder.path());
        TTillConfigWriter writer(data, folder.path());
        writer.PushEnabled = false;
        benchmark::DoNotOptimize(writer.CreateConfiguration(0));
        files = int(QDir(folder.path()).entryList({QStringLiteral("*.srv"), QStringLiteral("*.pos")}).size());
    }
    state.counters["files"] = files;
}
BENCHMARK(BM_LoadAndWriteTillFiles)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
