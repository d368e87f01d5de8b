/*
 * Measures how long the plate list and the plates page take to build, filter and paint over
 * generated product tables. One static object writes the tables on the first Bench() call and
 * loads the products list from them; later calls return the same object, so the benchmarks share
 * its data and must leave it as it is. Each benchmark calls Bench() ahead of its loop, which keeps
 * the writing out of the timing. main creates the QApplication before a benchmark runs and
 * afterwards frees the menu objects, the products list and the global data in that order.
 */
#include "bench/BenchTables.h"
#include "core/DravikData.h"
#include "menus/MenusModule.h"
#include "menus/Plates.h"
#include "menus/PlatesViewForm.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"
#include "tools/demo/DemoSideTables.h"

#include <QApplication>
#include <QLineEdit>
#include <QTreeView>
#include <benchmark/benchmark.h>

namespace PlateBenchDetail {

// 50,000 products, every tenth a production product (5,000 dishes, a third of them soups) with a
// recipe of three ingredients and five extra-information values.
constexpr int Products = 50000, Every = 10;

struct TPlateBench {
    TPlateBench()
    {
        const QString folder = BenchFolder(QStringLiteral("plates")) + u'/';
        WriteDemoProductsAtScale(folder, Products, 0);
        TTable products;
        products.SetDatabaseName(folder);
        products.SetTableName(QStringLiteral("PRODUCT.DBF"));
        products.Open();
        // The recipes and extra values below are written for the numbers 10, 20 and so on up to
        // 50,000, so the products table has to carry those numbers.
        for (products.First(); !products.Eof(); products.Next()) {
            const int plu = products.Fields(PR_PLU).AsInteger();
            if (plu % Every != 0)
                continue;
            products.Edit();
            // Replaces the whole option field, so options the product had before are gone.
            products.Fields(PR_EX_OPTIONS).SetAsInteger(BIT_OPTPRODUCTION);
            // Number 30 becomes "Soup 30", while 10 and 20 become "Dish 10" and "Dish 20". The
            // soups are the multiples of 30, which makes 1,666 of the 5,000.
            const QString name = plu % 3 == 0 ? QStringLiteral("Soup %1").arg(plu) : QStringLiteral("Dish %1").arg(plu);
            products.Fields(PR_NAME).SetAsString(name);
            products.Fields(PR_LONGNAME).SetAsString(name + QStringLiteral(" of the house"));
            products.Post();
        }
        products.Close();

        TTable recipes;
        recipes.SetDatabaseName(folder);
        recipes.SetTableName(QStringLiteral("rtIngredients.DBF"));
        DefineIngredientFields(recipes.FieldDefs());
        recipes.CreateTable();
        recipes.Open();
        int id = 0;
        for (int plu = Every; plu <= Products; plu += Every)
            for (int k = 1; k <= 3; ++k) {
                recipes.Append();
                recipes.FieldByName(QStringLiteral("ID")).SetAsInteger(++id);
                recipes.FieldByName(QStringLiteral("PLU")).SetAsInteger(plu);
                // The ingredients are the three numbers below the dish: 10 uses 9, 8 and 7 with
                // the quantities 1, 2 and 3. None of them is a multiple of ten, so no recipe
                // contains another production product; with Every at 3 or less some would.
                recipes.FieldByName(QStringLiteral("STOCK_PLU")).SetAsInteger(plu - k);
                recipes.FieldByName(QStringLiteral("QTY")).SetAsInteger(k);
                recipes.Post();
            }
        recipes.Close();

        TTable fields;
        fields.SetDatabaseName(folder);
        fields.SetTableName(QStringLiteral("ProdExtraFields.DBF"));
        fields.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        fields.FieldDefs().Add(QStringLiteral("DESCRIPT"), ftString, 40);
        fields.FieldDefs().Add(QStringLiteral("FIELDNAME"), ftString, 10);
        fields.FieldDefs().Add(QStringLiteral("ISALLERGEN"), ftBoolean);
        fields.CreateTable();
        fields.Open();
        // Each name serves twice, as the FIELDNAME of a row here and as the name of a column in
        // the values table, so both are taken from this one array. A name must fit the ten
        // characters of FIELDNAME.
        const char *const allergens[] = {"GLUTEN", "NUTS", "MILK", "EGG", "SESAM"};
        for (int i = 0; i < 5; ++i) {
            fields.Append();
            fields.Fields(0).SetAsInteger(i + 1);
            fields.Fields(1).SetAsString(QString::fromLatin1(allergens[i]).toLower());
            fields.Fields(2).SetAsString(QString::fromLatin1(allergens[i]));
            fields.Fields(3).SetAsBoolean(true);
            fields.Post();
        }
        fields.Close();
        TTable values;
        values.SetDatabaseName(folder);
        values.SetTableName(QStringLiteral("ProdExtraInfo.DBF"));
        values.FieldDefs().Add(QStringLiteral("PLU"), ftInteger);
        for (const char *name : allergens)
            values.FieldDefs().Add(QString::fromLatin1(name), ftString, 5);
        values.IndexDefs().Add(QStringLiteral("PLUX"), QStringLiteral("PLU"));
        values.CreateTable();
        values.Open();
        for (int plu = Every; plu <= Products; plu += Every) {
            values.Append();
            values.Fields(0).SetAsInteger(plu);
            // Column 0 is the PLU, so the allergens sit in columns 1 to 5. For dish 10 the sum is
            // 1 + i, divisible by three at i = 2 and 5: "J" for NUTS and SESAM, "N" for the
            // others.
            for (int i = 1; i <= 5; ++i)
                values.Fields(i).SetAsString((plu / Every + i) % 3 == 0 ? QStringLiteral("J") : QStringLiteral("N"));
            values.Post();
        }
        values.Close();

        Data.DataPath = Data.RetailPath = folder;
        // The address of a member is handed over, so this object has to outlive its use; main sets
        // null before the static object is destroyed.
        SetDravikData(&Data);
        CreateProductsList(Data.DataPath, TProductStation());
        ProductsList();   // waits for the loader
    }

    TDravikData Data;
};

TPlateBench &Bench()
{
    static TPlateBench bench;
    return bench;
}

} // namespace PlateBenchDetail

using namespace PlateBenchDetail;

// The plate list of 5,000 dishes: recipes, extra-information headers and one plate per dish.
static void BM_PlateListBuild(benchmark::State &state)
{
    Bench();
    int plates = 0;
    for (auto _ : state) {
        // The list is made and destroyed in each pass, so both count in the time.
        TPlateList list;
        plates = list.Count();
    }
    state.counters["plates"] = plates;
}
// Wall time is measured, since work done in other threads would not show in the main thread's CPU
// time.
BENCHMARK(BM_PlateListBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plates page's selection by a name mask over the 5,000 plates.
static void BM_PlateFilterNameMask(benchmark::State &state)
{
    Bench();
    TPlateList list;
    TPlateFilter filter;
    filter.NameMask = QStringLiteral("*soup*");
    int shown = 0;
    for (auto _ : state) {
        list.Select(&filter);
        shown = list.RecordCount();
    }
    // The filter is declared after the list and so is destroyed before it; the selection is reset
    // while both still exist.
    list.Select(nullptr);
    state.counters["shown"] = shown;
}
BENCHMARK(BM_PlateFilterNameMask)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plates page as the main window makes and shows it: panels, the plate list over the 5,000
// dishes, the grid sorted by description and its first screen painted.
namespace PlateBenchDetail {
// Nothing needs to be visible: grab() lays the page out and renders it to a pixmap, which forces
// the painting. The size is set beforehand because it decides how much of the grid is painted.
std::unique_ptr<TPlatesViewForm> OpenedPlatesPage()
{
    auto page = std::make_unique<TPlatesViewForm>();
    page->SetFormName(QStringLiteral("TPlatesViewForm"));
    page->resize(1280, 760);
    page->AfterConstruction();
    page->OpenView();
    benchmark::DoNotOptimize(page->grab());
    return page;
}
} // namespace PlateBenchDetail

static void BM_PlatesPageOpen(benchmark::State &state)
{
    Bench();
    int rows = 0;
    // The page is a temporary that lives to the end of the statement, so its destruction is timed
    // along with its opening.
    for (auto _ : state)
        rows = OpenedPlatesPage()->Grid->model()->rowCount();
    state.counters["rows"] = rows;
}
BENCHMARK(BM_PlatesPageOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The page refiltered by a name mask once its pause has passed (a third of the dishes are soups),
// the grid painted; going back to every dish is not measured.
static void BM_PlatesPageNameMask(benchmark::State &state)
{
    Bench();
    const auto page = OpenedPlatesPage();
    int rows = 0;
    for (auto _ : state) {
        page->NameEdit->setText(QStringLiteral("soup*"));
        // Called directly, because no event loop runs here that could fire a timer started by the
        // new text.
        page->ApplyFilter();
        benchmark::DoNotOptimize(page->grab());
        // The row count is taken while the mask is still applied. Then the mask is cleared, so
        // that the next timed pass starts from every dish again.
        state.PauseTiming();
        rows = page->Grid->model()->rowCount();
        page->NameEdit->clear();
        page->ApplyFilter();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_PlatesPageNameMask)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when the QApplication is constructed, so the variable is set
    // before that. A value already in the environment is kept, which allows a run on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The QApplication and the static object with the global data both still exist here: the first
    // goes when main returns, the second at program exit.
    FreePlateEditor();
    FreeMenuModel();
    DestroyProductsList();
    SetDravikData(nullptr);
    return 0;
}
