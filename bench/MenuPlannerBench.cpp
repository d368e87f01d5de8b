#include "bench/DishProducts.h"
#include "core/DravikData.h"
#include "menus/MenuAdditions.h"
#include "menus/MenuMaker.h"
#include "menus/MenuPlaningForm.h"
#include "menus/MenusModule.h"
#include "menus/tests/MenuTableWriter.h"
#include "platform/ui/GridView.h"
#include "products/ProductsList.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>

namespace {

constexpr int PlannerWeeks = 4, PlannerSections = 10, PlannerWeekDishes = 300, PlannerProducts = 2000;
const QDate PlannerStart(2024, 1, 1);

// One schema of four rotation weeks, ten sections, 300 dishes a week over the seven days; for
// January to March the planner holds its own dishes of two sections every day, and twenty
// additions reach into those months. Written once per process.
struct TPlannerBench {
    TPlannerBench()
    {
        const QString data = Dir.filePath(QStringLiteral("DATA"));
        const QString menus = Dir.filePath(QStringLiteral("MENUS"));
        const QString results = Dir.filePath(QStringLiteral("RESULTS"));
        for (const QString &folder : {data, menus, results})
            QDir().mkpath(folder);
        WriteBenchDishes(data, PlannerProducts);

        using namespace MenuTableWriter;
        CreateMenuTables(menus);
        QStringList sections;
        for (int c = 0; c < PlannerSections; ++c)
            sections << QStringLiteral("Section %1").arg(c + 1);
        AppendSchemas(menus, {{1, QStringLiteral("Canteen"), PlannerStart, {}, sections, PlannerWeeks, 127}});
        std::vector<TDetailRow> details;
        int id = 1;
        for (int w = 0; w < PlannerWeeks; ++w)
            for (int k = 0; k < PlannerWeekDishes; ++k)
                details.push_back({id++, 1, w, k % 7, (k / 7) % PlannerSections, 1 + (w * 131 + k * 17) % PlannerProducts, 10});
        AppendDetails(menus, details);
        std::vector<TAdditionRow> additions;
        for (int a = 0; a < 20; ++a)
            additions.push_back({1, a % PlannerSections, 1500 + a, a % 3 == 0 ? 1 : 0, PlannerStart.addDays(a * 3), PlannerStart.addDays(a * 3 + 30),
                                 a % 2 == 0 ? -1 : a % 7});
        AppendAdditions(menus, additions);
        std::map<QString, std::vector<TPlannerRow>> planner;
        int row = 1;
        for (QDate day = PlannerStart; day < QDate(2024, 4, 1); day = day.addDays(1)) {
            const QDate monday = day.addDays(1 - day.dayOfWeek());
            auto &rows = planner[QDir(results).filePath(monday.toString(QStringLiteral("yyyy/MM/")))];
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < 4; ++k)
                    rows.push_back({row++, day, c, 1 + (row * 13) % PlannerProducts, 5, 1});
        }
        for (const auto &[folder, rows] : planner)
            AppendPlannerRows(folder, rows);
        CreateTemplateTables(menus);

        Data.DataPath = data + u'/';
        Data.DoduZadodPath = menus + u'/';
        Data.ResultsPath = results + u'/';
        Data.StationID = 1;
        SetDravikData(&Data);
        CreateProductsList(Data.DataPath, TProductStation());
        ProductsList();   // waits for the loader
    }

    QTemporaryDir Dir;
    TDravikData Data;
};

TPlannerBench &PlannerBench()
{
    static TPlannerBench bench;
    return bench;
}

} // namespace

// The page kept open while the calendar moves on a week at a time through January to March: each
// week is built from its rotation week, the month's planner rows and the additions, and shown
// grouped by date and section. "seconds_per_week" is the goal's figure.
static void BM_MenuPlannerNextWeek(benchmark::State &state)
{
    PlannerBench();
    FreeMenuModel();
    TMenuPlaningForm page(nullptr, PlannerStart);
    page.SetFormName(QStringLiteral("TMenuPlaningForm"));
    page.AfterConstruction();
    constexpr int Weeks = 12;
    for (auto _ : state)
        for (int week = 1; week <= Weeks; ++week) {
            page.DateChosen(PlannerStart.addDays(7 * (week % Weeks) + 2));
            if (page.WeekGrid->Rows().rowCount() == 0)
                state.SkipWithError("no week shown");
        }
    state.counters["seconds_per_week"] = benchmark::Counter(Weeks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MenuPlannerNextWeek)->Unit(benchmark::kMillisecond)->UseRealTime();

// The page opened on a fresh menu model: the schema and its dishes read, the first week shown.
static void BM_MenuPlannerOpen(benchmark::State &state)
{
    PlannerBench();
    for (auto _ : state) {
        FreeMenuModel();
        TMenuPlaningForm page(nullptr, PlannerStart.addDays(14));
        if (page.WeekGrid->Rows().rowCount() == 0)
            state.SkipWithError("no week shown");
    }
}
BENCHMARK(BM_MenuPlannerOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
