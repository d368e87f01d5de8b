#include "bench/BenchTables.h"
#include "keyboards/KbdClassesTallric.h"
#include "keyboards/TchKbdView.h"
#include "keyboards/tests/KeyboardTableWriter.h"

#include <QFileInfo>
#include <QPixmap>
#include <QTreeView>
#include <benchmark/benchmark.h>

namespace {

constexpr int Keyboards = 1000, KeysPerKeyboard = 60, Products = 5000;

// 1,000 keyboards of 6 x 10 cells in three groups, 60,000 product keys; every tenth keyboard is
// a template of the nine after it, so the product filter walks template chains. Written once.
QString KbdPageBenchFolder()
{
    static const QString folder = [] {
        const QString path = BenchFolder(QStringLiteral("kbd_page"));
        if (QFileInfo::exists(path + QStringLiteral("/KBDGROUP.DBF")))
            return path;
        using namespace KeyboardTableWriter;
        CreateKeyboardTables(path);
        std::vector<TKeyboardRow> keyboards;
        std::vector<TKeyRow> keys;
        for (int k = 1; k <= Keyboards; ++k) {
            const int templ = k % 10 == 1 ? 0 : k - (k - 1) % 10;
            keyboards.emplace_back(k, QStringLiteral("Keyboard %1").arg((k * 7919) % Keyboards, 4, 10, QLatin1Char('0')), 1 + k % 3, templ, 6, 10);
            for (int id = 1; id <= KeysPerKeyboard; ++id)
                keys.emplace_back(k, id, 2, 1 + (k * KeysPerKeyboard + id * 13) % Products, QStringLiteral("Key %1").arg(id));
        }
        AppendKeyboards(path, keyboards);
        AppendKeys(path, keys);
        AppendGroups(path, {{1, QStringLiteral("Shop"), 0}, {2, QStringLiteral("Bistro"), 0}, {3, QStringLiteral("Bar"), 0}});
        return path;
    }();
    return folder;
}

} // namespace

// Opening page 20: the four tables loaded, the groups tree built, the first keyboard shown in
// the key grid and the page painted.
static void BM_OpenTouchKeyboardsPage(benchmark::State &state)
{
    const QString folder = KbdPageBenchFolder();
    for (auto _ : state) {
        TTouckKbdForm page(nullptr, folder);
        page.AfterConstruction();
        page.OpenView();
        page.resize(1200, 750);
        benchmark::DoNotOptimize(page.grab().size());
        if (page.TreeSource().TopCount() != 3)
            state.SkipWithError("the keyboards did not load");
    }
    state.SetItemsProcessed(state.iterations() * Keyboards);
}
BENCHMARK(BM_OpenTouchKeyboardsPage)->Unit(benchmark::kMillisecond);

// The tree filtered by one product (each key of a template counts for the nine keyboards after
// it), the tree rebuilt and repainted.
static void BM_FilterTouchKeyboardsByProduct(benchmark::State &state)
{
    TTouckKbdForm page(nullptr, KbdPageBenchFolder());
    page.AfterConstruction();
    page.OpenView();
    page.resize(1200, 750);
    int plu = 0;
    for (auto _ : state) {
        plu = plu % Products + 17;
        page.SetSeekProduct(plu, QStringLiteral("Product"));
        benchmark::DoNotOptimize(page.Tree()->grab().size());
        state.PauseTiming();
        page.SetSeekProduct(0, QString());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FilterTouchKeyboardsByProduct)->Unit(benchmark::kMillisecond);
