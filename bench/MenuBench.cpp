#include "core/DravikData.h"
#include "foundation/Money.h"
#include "menus/MenuAdditions.h"
#include "menus/MenusModule.h"
#include "menus/MenuSchema.h"
#include "menus/MenuWeekSource.h"
#include "menus/tests/MenuTableWriter.h"
#include "platform/db/Table.h"
#include "products/ProductsList.h"
#include "tools/demo/DemoProducts.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int Schemas = 50, Weeks = 4, Days = 5, Sections = 5, DishesPerSection = 4, Products = 2000;

// 50 schemas of four rotation weeks, Monday to Friday, five sections of four dishes: 20,000
// detail rows, with section and dish rules; 2,000 products. Written once per process.
struct TMenuBench {
    TMenuBench()
    {
        const QString data = Dir.filePath(QStringLiteral("DATA"));
        Menus = Dir.filePath(QStringLiteral("MENUS"));
        QDir().mkpath(data);
        QDir().mkpath(Menus);
        TTable table;
        table.SetDatabaseName(data);
        table.SetTableName(QStringLiteral("PRODUCT.DBF"));
        CreateDemoProductTable(table);
        table.Open();
        for (int plu = 1; plu <= Products; ++plu)
            AppendDemoProduct(table, plu, 1 + plu % 20, QStringLiteral("Dish %1").arg(plu), Money::FromRaw(50000 + plu * 100), 6);
        table.Close();

        using namespace MenuTableWriter;
        CreateMenuTables(Menus);
        std::vector<TSchemaRow> schemas;
        std::vector<TDetailRow> details;
        std::vector<TSectionRule> rules;
        std::vector<TItemRule> items;
        int id = 1;
        for (int s = 1; s <= Schemas; ++s) {
            schemas.push_back({s, QStringLiteral("Schema %1").arg(s), QDate(2024, 1, 1).addDays(7 * s), {},
                               {"Soups", "Starters", "Mains", "Sides", "Desserts"}, Weeks, 31});
            rules.push_back({s, 1, 2, 127, 2});
            rules.push_back({s, 4, 1, 7, 1});
            for (int w = 0; w < Weeks; ++w)
                for (int d = 0; d < Days; ++d)
                    for (int c = 0; c < Sections; ++c)
                        for (int k = 0; k < DishesPerSection; ++k)
                            details.push_back({id++, s, w, d, c, 1 + (s * 97 + w * 31 + d * 7 + c * 3 + k) % Products, 10});
            for (int k = 0; k < 10; ++k)
                items.push_back({s, 1, 1 + (s * 97 + k) % Products, 1 << (k % 5)});
        }
        AppendSchemas(Menus, schemas);
        AppendDetails(Menus, details);
        AppendSectionRules(Menus, rules);
        AppendItemRules(Menus, items);

        Data.DataPath = data + u'/';
        Data.DoduZadodPath = Menus + u'/';
        SetDravikData(&Data);
        CreateProductsList(Data.DataPath, TProductStation());
        ProductsList();   // waits for the loader
    }

    QTemporaryDir Dir;
    QString Menus;
    TDravikData Data;
};

TMenuBench &Bench()
{
    static TMenuBench bench;
    return bench;
}

} // namespace

// The scheduler's start: every schema row, then every schema's dishes in one pass over the
// detail table, with their section rules.
static void BM_MenuSchemasLoad(benchmark::State &state)
{
    TMenuBench &bench = Bench();
    for (auto _ : state) {
        TMenuSchemaList list(bench.Menus);
        if (!list.Load() || !list.LoadAllDetails())
            state.SkipWithError(qPrintable(list.LastError()));
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetItemsProcessed(state.iterations() * Schemas * Weeks * Days * Sections * DishesPerSection);
}
BENCHMARK(BM_MenuSchemasLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same schema by schema, as pages that open one schema read them.
static void BM_MenuSchemasLoadEach(benchmark::State &state)
{
    TMenuBench &bench = Bench();
    for (auto _ : state) {
        TMenuSchemaList list(bench.Menus);
        list.Load();
        for (int i = 0; i < list.Count(); ++i)
            if (!list.LoadSchemaDetails(list.Schemas(i)))
                state.SkipWithError(qPrintable(list.LastError()));
        benchmark::DoNotOptimize(list.Count());
    }
}
BENCHMARK(BM_MenuSchemasLoadEach)->Unit(benchmark::kMillisecond)->UseRealTime();

// One rotation week flattened into the scheduler's grid rows, every cell's text read.
static void BM_MenuWeekRows(benchmark::State &state)
{
    TMenuBench &bench = Bench();
    TMenuSchemaList list(bench.Menus);
    list.Load();
    TMenuSchema *schema = list.Load(Schemas / 2);
    TWeekSource source;
    source.SetColumns({{.Tag = mvDay, .Kind = TqColumnKind::Integer}, {.Tag = mvSection, .Kind = TqColumnKind::Integer},
                       {.Tag = mvPLU, .Kind = TqColumnKind::Integer}, {.Tag = mvLongName},
                       {.Tag = mvPrice, .Kind = TqColumnKind::Money}, {.Tag = mvQty, .Kind = TqColumnKind::Integer}});
    int rows = 0;
    for (auto _ : state) {
        source.SetWeek(schema->WeekList().Weeks(1));
        rows = source.rowCount();
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < source.columnCount(); ++column)
                benchmark::DoNotOptimize(source.data(source.index(row, column)));
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_MenuWeekRows)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FreeMenuModel();
    DestroyProductsList();
    SetDravikData(nullptr);
    return 0;
}
