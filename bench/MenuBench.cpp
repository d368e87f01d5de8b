#include "bench/DishProducts.h"
#include "core/DravikData.h"
#include "foundation/Money.h"
#include "menus/MenuAdditions.h"
#include "menus/MenuMaker.h"
#include "menus/MenusModule.h"
#include "menus/MenuSchema.h"
#include "menus/MenuWeekSource.h"
#include "menus/tests/MenuTableWriter.h"
#include "platform/db/Table.h"
#include "products/ProductsList.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

constexpr int Schemas = 50, Weeks = 4, Days = 5, Sections = 5, DishesPerSection = 4, Products = 2000;

// 50 schemas of four rotation weeks, Monday to Friday, five sections of four dishes: 20,000
// detail rows, with section and dish rules; 2,000 products; planner rows on every weekday of 2025
// and two dated additions. Written once per process.
struct TMenuBench {
    TMenuBench()
    {
        const QString data = Dir.filePath(QStringLiteral("DATA"));
        Menus = Dir.filePath(QStringLiteral("MENUS"));
        QDir().mkpath(data);
        QDir().mkpath(Menus);
        WriteBenchDishes(data, Products);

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

        // Planner rows on every weekday of 2025 in the soups and mains of the schema valid then.
        const QString results = Dir.filePath(QStringLiteral("RESULTS")) + u'/';
        // A week is kept in the month of its Monday.
        std::map<QString, std::vector<TPlannerRow>> planner;
        for (QDate day(2025, 1, 1); day.year() == 2025; day = day.addDays(1)) {
            if (day.dayOfWeek() > 5)
                continue;
            std::vector<TPlannerRow> &rows = planner[results + day.addDays(1 - day.dayOfWeek()).toString(QStringLiteral("yyyy/MM/"))];
            for (int section : {0, 2})
                for (int k = 0; k < 3; ++k)
                    rows.push_back({int(rows.size()) + 1, day, section, 1 + (day.dayOfYear() * 13 + k) % Products, 5, Schemas});
        }
        for (const auto &[folder, rows] : planner)
            AppendPlannerRows(folder, rows);
        AppendAdditions(Menus, {{Schemas, 1, 7, 0, QDate(2025, 3, 1), QDate(2025, 6, 30), -1},
                                {Schemas, 3, 8, 1, QDate(2025, 1, 1), QDate(2025, 12, 31), 2}});

        Data.DataPath = data + u'/';
        Data.ResultsPath = results;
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

// Purchasing's order advice: the menu of every day of a year, each day's dishes taken, over a
// schema of four rotation weeks with planner rows in every month and dated additions.
static void BM_MenuMakerYear(benchmark::State &state)
{
    Bench();
    int dishes = 0;
    for (auto _ : state) {
        FreeMenuModel();
        TDoduZadod maker(false, QDate(2025, 1, 1));
        dishes = 0;
        for (QDate day(2025, 1, 1); day.year() == 2025; day = day.addDays(1)) {
            std::vector<std::unique_ptr<TMenuEntrance>> list;
            if (TDayMenu *menu = maker.GetDayMenu(day))
                menu->GetEntrances(list);
            dishes += int(list.size());
        }
    }
    state.counters["dishes"] = dishes;
}
BENCHMARK(BM_MenuMakerYear)->Unit(benchmark::kMillisecond)->UseRealTime();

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
