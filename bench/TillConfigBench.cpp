#include "till-config/DmConfigData.h"
#include "till-config/TillConfigFiles.h"
#include "till-config/tests/ConfigTablesWriter.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

// A large installation: 20 serving stations with three ports each and 600 devices, 200 tills
// with one profile and 20 routing rows each (4,000 routing rows).
static void WriteLargeConfiguration(const QString &folder)
{
    TConfigTablesWriter t(folder);
    t.DeviceType(1, "Printer", true, "0 1 2 3 4 5 6");
    for (int f = 1; f <= 7; ++f)
        t.Function(f, QStringLiteral("Function %1").arg(f), f - 1, f > 1 ? 1 : 0);
    t.Schema(1, "Default", true);
    int port = 0;
    int device = 0;
    for (int s = 1; s <= 20; ++s) {
        t.Station(s, QStringLiteral("Server %1").arg(s), QStringLiteral("10.0.1.%1").arg(s), 4, 3500, 0);
        for (int p = 0; p < 3; ++p) {
            ++port;
            if (p < 2)
                t.Port(port, QStringLiteral("COM%1").arg(p + 1), s, 0, {}, 19200, 8, 0, 0, 1);
            else
                t.Port(port, QStringLiteral("KBD"), s, 2, QStringLiteral("wedge=1"));
            for (int d = 0; d < 10; ++d) {
                ++device;
                t.Device(device, QStringLiteral("Device %1").arg(device), 1, port, device % 50 == 0);
                t.Assignment(device, QStringLiteral("Assignment %1").arg(device), device % 7 + 1, device,
                             QStringLiteral("DRIVER%1.DLL").arg(device % 5), QStringLiteral("FORM%1.INI").arg(device % 9));
            }
        }
    }
    int row = 0;
    for (int till = 1; till <= 200; ++till) {
        const int station = 20 + till;
        t.Station(station, QStringLiteral("Till %1").arg(till), QStringLiteral("10.0.2.%1").arg(till), 2, 3500, till);
        const int profile = ++row;
        t.SchemaRow(profile, QStringLiteral("Profile of till %1").arg(till), 1, station, 0, 0, -1);
        for (int r = 0; r < 20; ++r) {
            const int primary = (till * 7 + r * 31) % 600 + 1;
            t.SchemaRow(++row, {}, 1, station, primary, primary % 600 + 1, profile);
        }
    }
}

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
