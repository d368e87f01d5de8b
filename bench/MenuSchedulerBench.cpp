#include "bench/DishProducts.h"
#include "core/DravikData.h"
#include "foundation/Money.h"
#include "menus/MenuSchedulerForm.h"
#include "menus/MenuSchema.h"
#include "menus/MenusModule.h"
#include "menus/tests/MenuTableWriter.h"
#include "platform/db/Table.h"
#include "platform/ui/GridView.h"
#include "products/ProductsList.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>

namespace {

constexpr int SchedulerSchemas = 20, SchedulerWeeks = 4, SchedulerDays = 5, SchedulerSections = 3, SchedulerDishes = 20,
              SchedulerProducts = 2000;

// 20 schemas of four rotation weeks, each week 300 dishes (five days, three sections of twenty):
// 24,000 detail rows over 2,000 products, and five templates. Written once per process.
struct TSchedulerBench {
    TSchedulerBench()
    {
        const QString data = Dir.filePath(QStringLiteral("DATA"));
        const QString menus = Dir.filePath(QStringLiteral("MENUS"));
        QDir().mkpath(data);
        QDir().mkpath(menus);
        WriteBenchDishes(data, SchedulerProducts);

        using namespace MenuTableWriter;
        CreateMenuTables(menus);
        std::vector<TSchemaRow> schemas;
        std::vector<TDetailRow> details;
        int id = 1;
        for (int s = 1; s <= SchedulerSchemas; ++s) {
            schemas.push_back({s, QStringLiteral("Schema %1").arg(s), QDate(2024, 1, 1).addDays(7 * s), {}, {"Soups", "Mains", "Desserts"},
                               SchedulerWeeks, 31});
            for (int w = 0; w < SchedulerWeeks; ++w)
                for (int d = 0; d < SchedulerDays; ++d)
                    for (int c = 0; c < SchedulerSections; ++c)
                        for (int k = 0; k < SchedulerDishes; ++k)
                            details.push_back({id++, s, w, d, c, 1 + (s * 97 + w * 31 + d * 7 + c * 3 + k * 11) % SchedulerProducts, 10});
        }
        AppendSchemas(menus, schemas);
        AppendDetails(menus, details);
        CreateTemplateTables(menus);
        std::vector<TTemplateRow> templates;
        for (int t = 1; t <= 5; ++t)
            templates.push_back({t, QStringLiteral("Template %1").arg(t), {t, t + 10, t + 20}});
        AppendTemplates(menus, templates);

        Data.DataPath = data + u'/';
        Data.DoduZadodPath = menus + u'/';
        SetDravikData(&Data);
        CreateProductsList(Data.DataPath, TProductStation());
        ProductsList();   // waits for the loader
    }

    QTemporaryDir Dir;
    TDravikData Data;
};

TSchedulerBench &SchedulerBench()
{
    static TSchedulerBench bench;
    return bench;
}

std::unique_ptr<TMenuSchedulerForm> OpenSchedulerPage()
{
    auto page = std::make_unique<TMenuSchedulerForm>();
    page->SetFormName(QStringLiteral("TMenuSchedulerForm"));
    page->AfterConstruction();
    return page;
}

void FocusSchemaRow(TMenuSchedulerForm &page, int row)
{
    page.SchemasGrid->setCurrentIndex(page.SchemasGrid->model()->index(row, 0));
}

} // namespace

// The page opened on a fresh schema list, then the focus moved to each of the 20 schemas: each
// reads its dishes, binds its first week to the grid and expands it. "seconds_per_schema" is the
// goal's figure.
static void BM_MenuSchedulerOpenAndFocusEach(benchmark::State &state)
{
    SchedulerBench();
    for (auto _ : state) {
        FreeMenuModel();
        const auto page = OpenSchedulerPage();
        for (int row = 0; row < SchedulerSchemas; ++row)
            FocusSchemaRow(*page, row);
        if (!page->ActiveSchema() || page->WeekGrid->Rows().rowCount() == 0)
            state.SkipWithError("no schema shown");
    }
    state.counters["seconds_per_schema"] =
        benchmark::Counter(SchedulerSchemas, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MenuSchedulerOpenAndFocusEach)->Unit(benchmark::kMillisecond)->UseRealTime();

// The page kept open and every schema read once: the focus moves from schema to schema again.
static void BM_MenuSchedulerMoveFocus(benchmark::State &state)
{
    SchedulerBench();
    FreeMenuModel();
    const auto page = OpenSchedulerPage();
    for (int row = 0; row < SchedulerSchemas; ++row)
        FocusSchemaRow(*page, row);
    for (auto _ : state)
        for (int row = 0; row < SchedulerSchemas; ++row)
            FocusSchemaRow(*page, row);
    state.counters["seconds_per_schema"] =
        benchmark::Counter(SchedulerSchemas, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MenuSchedulerMoveFocus)->Unit(benchmark::kMillisecond)->UseRealTime();
