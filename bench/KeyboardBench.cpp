/*
 * Times two operations of TKeyboardStore on generated tables: loading the whole keyboard list and
 * rewriting one key. Both benchmarks take their folder from KeyboardBenchFolder, whose static
 * local builds the tables at the first call and hands back the same path afterwards. They
 * therefore share the files, and what BM_ChangeKey writes stays there for later reads.
 */
#include "bench/BenchTables.h"
#include "keyboards/KbdClassesTallric.h"
#include "keyboards/KeyboardStore.h"
#include "keyboards/tests/KeyboardTableWriter.h"

#include <QFileInfo>
#include <benchmark/benchmark.h>

namespace {

constexpr int Keyboards = 1000, KeysPerKeyboard = 60, MacroKeysPerKeyboard = 1, StepsPerMacroKey = 5;

// 1,000 keyboards of 6 x 10 cells, 60,000 keys (one macro key of five steps on each keyboard:
// 5,000 steps), every fifth keyboard inheriting from the first. Written once per run.
QString KeyboardBenchFolder()
{
    static const QString folder = [] {
        const QString path = BenchFolder(QStringLiteral("keyboards"));
        // A folder that already holds KEYMACRO.DBF is used as it stands, so the rows are not
        // appended a second time; changed constants have no effect on it.
        if (QFileInfo::exists(path + QStringLiteral("/KEYMACRO.DBF")))
            return path;
        using namespace KeyboardTableWriter;
        CreateKeyboardTables(path);
        AppendGroups(path, {{1, QStringLiteral("Shop"), 0}, {2, QStringLiteral("Bistro"), 0}});
        std::vector<TKeyboardRow> keyboards;
        std::vector<TKeyRow> keys;
        std::vector<TStepRow> steps;
        for (int k = 1; k <= Keyboards; ++k) {
            keyboards.emplace_back(k, QStringLiteral("Keyboard %1").arg(k), 1 + k % 3, k > 1 && k % 5 == 0 ? 1 : 0, 6, 10);
            for (int id = 1; id <= KeysPerKeyboard; ++id) {
                const bool macro = id <= MacroKeysPerKeyboard;
                // Key 1 gets 8 and 0, the others 2 and 1000 + id, so key 2 has 1002. The last
                // string is id * 4099 in six hex digits after 00: key 1 gives 00001003, key 60
                // gives 0003C0B4.
                keys.emplace_back(k, id, macro ? 8 : 2, macro ? 0 : 1000 + id, QStringLiteral("Key %1").arg(id),
                                  QStringLiteral("00%1").arg(id * 4099 % 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper());
                if (macro)
                    for (int s = 0; s < StepsPerMacroKey; ++s)
                        steps.emplace_back(k, id, 2, 1000 + s, QStringLiteral("q=1"));
            }
        }
        AppendKeyboards(path, keyboards);
        AppendKeys(path, keys);
        AppendSteps(path, steps);
        return path;
    }();
    return folder;
}

void BM_LoadKeyboards(benchmark::State &state)
{
    const QString folder = KeyboardBenchFolder();
    TKeyboardStore store(folder);
    for (auto _ : state) {
        TTRKeyboardList keyboards;
        TKbdGroupList groups;
        if (!store.LoadKeyboardList(keyboards, groups))
            state.SkipWithError("the keyboard tables did not load");
        benchmark::DoNotOptimize(keyboards.Count());
    }
    state.SetItemsProcessed(state.iterations() * Keyboards * KeysPerKeyboard);
}
BENCHMARK(BM_LoadKeyboards)->Unit(benchmark::kMillisecond);

// One key of the last keyboard rewritten: its row is found by a pass over TOUCHKEY.DBF.
void BM_ChangeKey(benchmark::State &state)
{
    TKeyboardStore store(KeyboardBenchFolder());
    TTRKeyDef key;
    key.ID = KeysPerKeyboard;
    key.Code = 2;
    key.Value = 2001;
    key.UseText = true;
    int round = 0;
    for (auto _ : state) {
        // The counter makes each caption differ from the one before, so no round rewrites the row
        // with unchanged content.
        key.Caption = QStringLiteral("Changed %1").arg(++round);
        // Keyboard 1000, key 60 is the last key appended.
        if (!store.DBChangeKey(Keyboards, key))
            state.SkipWithError("the key row was not found");
    }
}
BENCHMARK(BM_ChangeKey)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
