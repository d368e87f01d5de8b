/*
 * Times building, storing, loading and printing a production document over generated products,
 * recipes, stock figures and a menu. The first Bench() call writes these into a temporary folder,
 * points the global data at it and loads the products list. A document starts in TProductionList
 * with SetDate and LoadFromPlaner; after SaveToDataSet its DocID names it for LoadFromDB or the
 * dialog. The benchmarks that store documents share one results folder and clear it first, so they
 * do not depend on their order. main frees the shared lists while the QApplication and the static
 * object still exist.
 */
#include "core/DravikData.h"
#include "foundation/Money.h"
#include "menus/MenusModule.h"
#include "menus/Production.h"
#include "menus/ProductionDialog.h"
#include "menus/tests/MenuTableWriter.h"
#include "platform/db/Table.h"
#include "platform/report/Report.h"
#include "products/ProductBase.h"
#include "products/ProductPackages.h"
#include "products/ProductSideTables.h"
#include "products/ProductsList.h"
#include "tools/demo/DemoProducts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// 200 dishes, each of four raw ingredients and one of 50 half-fabricates; each half-fabricate of
// three raw ingredients and one of 20 base preparations; each base of three raw ingredients:
// recipes three levels deep, 15 lines a dish, 3,000 lines for the day.
constexpr int Dishes = 200, Halves = 50, Bases = 20, Raw = 500;
// Each kind has its own number range: 1 to 200, 2001 to 2050, 3001 to 3020 and 5001 to 5500. A
// count that outgrew the gap to the next start would give two products the same number.
constexpr int DishPLU = 1, HalfPLU = 2001, BasePLU = 3001, RawPLU = 5001;
const QDate Day(2025, 3, 5);

struct TProductionBench {
    TProductionBench()
    {
        const QString data = Dir.filePath(QStringLiteral("DATA"));
        const QString menus = Dir.filePath(QStringLiteral("MENUS"));
        const QString stock = Dir.filePath(QStringLiteral("STOCK"));
        for (const QString &folder : {data, menus, stock})
            QDir().mkpath(folder);
        TTable products;
        products.SetDatabaseName(data);
        products.SetTableName(QStringLiteral("PRODUCT.DBF"));
        CreateDemoProductTable(products);
        products.Open();
        auto add = [&](int plu, const QString &name, bool production) {
            AppendDemoProduct(products, plu, 1, name, Money::FromInt(5), 6);
            // Moves to the record just appended, which relies on its being the last one; otherwise
            // the fields below would be set on another product.
            products.Last();
            products.Edit();
            products.Fields(PR_EX_OPTIONS).SetAsInteger(production ? BIT_OPTPRODUCTION : 0);
            // Half-fabricates and bases get 4. Dishes, numbered below HalfPLU, and raw
            // ingredients, which are not production products, get 1.
            products.Fields(PR_EX_STLINKQTY).SetAsInteger(production && plu >= HalfPLU ? 4 : 1);
            products.Post();
        };
        for (int i = 0; i < Dishes; ++i)
            add(DishPLU + i, QStringLiteral("Dish %1").arg(i), true);
        for (int i = 0; i < Halves; ++i)
            add(HalfPLU + i, QStringLiteral("Half %1").arg(i), true);
        for (int i = 0; i < Bases; ++i)
            add(BasePLU + i, QStringLiteral("Base %1").arg(i), true);
        for (int i = 0; i < Raw; ++i)
            add(RawPLU + i, QStringLiteral("Raw %1").arg(i), false);
        products.Close();

        TTable recipes;
        recipes.SetDatabaseName(data);
        recipes.SetTableName(QStringLiteral("rtIngredients.DBF"));
        DefineIngredientFields(recipes.FieldDefs());
        recipes.IndexDefs().Add(QStringLiteral("PLU"), QStringLiteral("PLU"));
        recipes.CreateTable();
        recipes.Open();
        int id = 0;
        // The ID runs on through all recipes and so is unique in the table, while the quantity
        // starts again at 1 for each: the half-fabricate, fifth in a dish, gets 5 and the base,
        // fourth in a half-fabricate, gets 4.
        auto recipe = [&](int plu, std::initializer_list<int> ingredients) {
            int qty = 1;
            for (int ingredient : ingredients) {
                recipes.Append();
                recipes.FieldByName(QStringLiteral("ID")).SetAsInteger(++id);
                recipes.FieldByName(QStringLiteral("PLU")).SetAsInteger(plu);
                recipes.FieldByName(QStringLiteral("STOCK_PLU")).SetAsInteger(ingredient);
                recipes.FieldByName(QStringLiteral("QTY")).SetAsInteger(qty++);
                recipes.Post();
            }
        };
        // Wraps round after the last raw product, so that a larger offset still gives an existing
        // one: raw(510) is 5011.
        auto raw = [](int n) { return RawPLU + n % Raw; };
        // For i = 57 the dish takes 5058, 5065, 5071, 5087 and half-fabricate 2008. That one takes
        // 5022, 5023, 5024 and base 3008, which takes 5408, 5428 and 5448. Four dishes share each
        // half-fabricate, and two or three half-fabricates share each base.
        for (int i = 0; i < Dishes; ++i)
            recipe(DishPLU + i, {raw(i), raw(i + 7), raw(i + 13), raw(i + 29), HalfPLU + i % Halves});
        for (int i = 0; i < Halves; ++i)
            recipe(HalfPLU + i, {raw(i * 3), raw(i * 3 + 1), raw(i * 3 + 2), BasePLU + i % Bases});
        for (int i = 0; i < Bases; ++i)
            recipe(BasePLU + i, {raw(i + 400), raw(i + 420), raw(i + 440)});
        recipes.Close();

        TTable rest;
        rest.SetDatabaseName(stock);
        rest.SetTableName(QStringLiteral("StocksRest.DB"));
        rest.FieldDefs().Add(QStringLiteral("StockID"), ftInteger);
        rest.FieldDefs().Add(QStringLiteral("ItemID"), ftInteger);
        rest.FieldDefs().Add(QStringLiteral("Value"), ftFloat);
        rest.CreateTable();
        rest.Open();
        // Every second raw product gets a row, under the same stock number as Warehouse below, so
        // the data has missing, zero and positive figures: 5001 has 0, 5002 has no row and 5003
        // has 2.
        for (int i = 0; i < Raw; i += 2) {
            rest.Append();
            rest.Fields(0).SetAsInteger(1);
            rest.Fields(1).SetAsInteger(RawPLU + i);
            rest.Fields(2).SetAsFloat(i % 30);
            rest.Post();
        }
        rest.Close();

        using namespace MenuTableWriter;
        CreateMenuTables(menus);
        AppendSchemas(menus, {{1, QStringLiteral("Banquet"), QDate(2025, 1, 6), {}, {QStringLiteral("Mains")}, 1, 127}});
        std::vector<TDetailRow> details;
        // QDate counts Monday as 1, so one is taken off to count the days from 0: a Wednesday
        // gives 2. The last value runs from 10 to 49 and then starts again, so PLU 41 has 10 just
        // as PLU 1 has.
        for (int i = 0; i < Dishes; ++i)
            details.push_back({i + 1, 1, 0, Day.dayOfWeek() - 1, 0, DishPLU + i, 10 + i % 40});
        AppendDetails(menus, details);

        Data.DataPath = data + u'/';
        Data.RetailPath = data + u'/';
        Data.StockPath = stock + u'/';
        Data.DoduZadodPath = menus + u'/';
        Data.ResultsPath = Dir.filePath(QStringLiteral("RESULTS")) + u'/';
        Data.ArchiveFormat = 1;
        Data.Warehouse = 1;
        Data.FormsPath = Dir.filePath(QStringLiteral("FORMS")) + u'/';
        // QFile::copy does not create the target folder, so it is made first.
        QDir().mkpath(Data.FormsPath);
        QFile::copy(QStringLiteral(TALLRIC_SOURCE_ROOT "/forms/Production.fr3"), Data.FormsPath + QStringLiteral("Production.fr3"));
        // The paths are all filled in by now, before the data is made global and the products list
        // is loaded.
        SetDravikData(&Data);
        CreateProductsList(Data.DataPath, TProductStation());
        ProductsList();   // waits for the loader
    }

    // Starts each run on an empty month.
    void ClearMonth() const { QDir(Data.ResultsPath).removeRecursively(); }

    QTemporaryDir Dir;
    TDravikData Data;
};

TProductionBench &Bench()
{
    static TProductionBench bench;
    return bench;
}

} // namespace

// The document of the day's 200 dishes built from the menu and the recipes.
static void BM_ProductionBuild(benchmark::State &state)
{
    Bench();
    int lines = 0;
    for (auto _ : state) {
        TProductionList list;
        list.SetDate(Day);
        list.LoadFromPlaner(Day);
        lines = list.Count();
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_ProductionBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// Built, stored as a new document of an empty month and loaded again.
static void BM_ProductionBuildSaveLoad(benchmark::State &state)
{
    TProductionBench &bench = Bench();
    int lines = 0;
    for (auto _ : state) {
        // Clearing is not timed. Without it the documents of earlier passes would pile up in the
        // month and change what is measured.
        state.PauseTiming();
        bench.ClearMonth();
        state.ResumeTiming();
        TProductionList list;
        list.SetDate(Day);
        list.LoadFromPlaner(Day);
        if (!list.SaveToDataSet())
            state.SkipWithError(qPrintable(list.LastError()));
        // A second list, so that the line count comes from the stored document and not from the
        // one just built.
        TProductionList loaded;
        if (!loaded.LoadFromDB(list.DocID(), Day))
            state.SkipWithError(qPrintable(loaded.LastError()));
        lines = loaded.Count();
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_ProductionBuildSaveLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// Loading the stored document alone, from a month that holds it among 20 others.
static void BM_ProductionLoad(benchmark::State &state)
{
    TProductionBench &bench = Bench();
    // The library may call this function several times to settle the number of passes; clearing
    // first keeps the documents of an earlier call from adding to the 20.
    bench.ClearMonth();
    int docID = 0;
    for (int i = 0; i < 20; ++i) {
        TProductionList list;
        list.SetDate(Day);
        list.LoadFromPlaner(Day);
        list.SaveToDataSet();
        docID = list.DocID();
    }
    int lines = 0;
    for (auto _ : state) {
        TProductionList loaded;
        // docID is the number of the last document stored. Where the numbers run from 1 to 20,
        // half of it is 10, a document in the middle rather than at either end.
        loaded.LoadFromDB(docID / 2, Day);
        lines = loaded.Count();
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_ProductionLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The production dialog opened on a stored document of the day's 3,000 lines (loaded, stock
// figures read again, expanded) and its tree printed to PDF.
static void BM_ProductionDialogOpenAndPrint(benchmark::State &state)
{
    TProductionBench &bench = Bench();
    bench.ClearMonth();
    int docID = 0;
    {
        // This list lives only in the inner block, so it is gone before a dialog opens the
        // document.
        TProductionList list;
        list.SetDate(Day);
        list.LoadFromPlaner(Day);
        list.SaveToDataSet();
        docID = list.DocID();
    }
    const QString pdf = bench.Dir.filePath(QStringLiteral("tree.pdf"));
    int lines = 0, pages = 0;
    for (auto _ : state) {
        TProductionDialog dialog;
        // Receives the report and writes it to the PDF. The locals it captures by reference are
        // declared outside the loop and so outlive the dialog of each pass.
        dialog.PrintOutput = [&](TReport &report, bool) {
            report.ExportPdf(pdf);
            pages = report.PageCount();
        };
        dialog.StartChange(docID, Day);
        if (!dialog.PrintTree())
            state.SkipWithError("The tree was not printed.");
        lines = dialog.List().Count();
    }
    state.counters["lines"] = lines;
    state.counters["pages"] = pages;
}
BENCHMARK(BM_ProductionDialogOpenAndPrint)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    // The QApplication constructor reads this variable, so the default has to be in place before
    // it; a value given by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FreeMenuModel();
    FreeSideTableLoaders();
    FreeProductPackageList();
    DestroyProductsList();
    // Comes after the lists are freed, and before the static object that holds the data is
    // destroyed at program exit.
    SetDravikData(nullptr);
    return 0;
}
