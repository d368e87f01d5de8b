#include "bench/BenchTables.h"
#include "bench/WidgetBenchMain.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ProfileManager.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "products/ProductSideTables.h"
#include "products/ProductsList.h"
#include "purchasing/orders/OrderConfig.h"
#include "purchasing/orders/OrderData.h"
#include "purchasing/orders/OrderInfoLoader.h"
#include "purchasing/stock/RetailSeekStock.h"
#include "purchasing/stock/SeekPackageList.h"
#include "tools/demo/DemoSideTables.h"

#include <QDate>
#include <QElapsedTimer>
#include <QLineEdit>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <memory>

namespace SeekStockBenchDetail {

constexpr int ProductCount = 50'000;
constexpr int OrderDays = 365;
constexpr int LinesPerOrder = 100;

// 50,000 stock products with barcodes and stock figures, 100,000 supply rows (two per product, the
// added ones in three named packages) and a year of orders: one a day of 100 lines. Made once per
// run.
class TSeekStockBenchData {
public:
    TSeekStockBenchData()
    {
        const QString folder = BenchFolder(QStringLiteral("seek-stock"));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder + QStringLiteral("/FORMS"));
        WriteDemoProductsAtScale(folder, ProductCount, 0);
        WriteSupply(folder);
        WriteOrders(folder);
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return 0;
        });
        FData.DataPath = FData.RetailPath = FData.StockPath = FData.EntrancePath = folder + u'/';
        FData.FormsPath = folder + QStringLiteral("/FORMS/");
        FData.ProductView = QStringLiteral("1,2,3,27,29");
        FData.BrandTitle = QStringLiteral("Brand");
        FData.CategoryTitle = QStringLiteral("Category");
        SetDravikData(&FData);
        auto config = std::make_unique<TRtOrderConfig>();
        config->Advise().SetLookFormerOrders(52);
        SetOrderConfig(std::move(config));
        CreateProductsList(folder, TProductStation());
        TProductsList *products = ProductsList();
        for (int index = 0; index < products->Count(); ++index)
            products->Items(index)->StockProduct = true;
        AtBenchEnd([] {
            FreeOrderInfoLoader();
            FreeOrderConfig();
            FreeSideTableLoaders();
            DestroyProductsList();
            FreeProductBaseLists();
            FreeProfileManager();
            MessageBoxes::SetHook({});
            SetDravikData(nullptr);
        });
    }

    QStringList Boxes;

private:
    // The demo gives every product one supply row and every fifth a second one; the others get
    // their second here, so that each product has two. Three packages name the boxes.
    static void WriteSupply(const QString &folder)
    {
        TTable packages;
        packages.SetDatabaseName(folder);
        packages.SetTableName(QStringLiteral("rtProdPack.DBF"));
        for (const char *name : {"ID", "PACKAGEID", "LEVEL", "PLU"})
            packages.FieldDefs().Add(QString::fromLatin1(name), ftInteger);
        packages.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        packages.CreateTable();
        packages.Open();
        const char *const names[] = {"Box", "Tray", "Pallet layer"};
        for (int id = 1; id <= 3; ++id) {
            packages.Append();
            packages.Fields(0).SetAsInteger(id);
            packages.Fields(4).SetAsString(QString::fromLatin1(names[id - 1]));
            packages.Post();
        }
        packages.Close();

        TTable supply;
        supply.SetDatabaseName(folder);
        supply.SetTableName(QStringLiteral("rtItemSupply.DBF"));
        supply.Open();
        int id = int(supply.RecordCount());
        for (int plu = 1; plu <= ProductCount; ++plu) {
            if (plu % 5 == 0)
                continue;
            supply.Append();
            supply.Fields(0).SetAsInteger(++id);
            supply.Fields(IS_PLU).SetAsInteger(plu);
            supply.Fields(IS_VENDOR).SetAsInteger(1 + (plu + 1) % 4);
            supply.Fields(IS_ARTICUL).SetAsString(QStringLiteral("BOX-%1").arg(plu));
            supply.Fields(IS_PACKAGE).SetAsInteger(1 + plu % 3);
            supply.Fields(IS_PACKQTY).SetAsInteger(24);
            supply.Fields(IS_NETPRICE).SetAsCurrencyRaw(240000);
            supply.Fields(31).SetAsBoolean(false);
            supply.Post();
        }
        supply.Close();
    }

    // One sent order a day for the year before today, 100 lines: 350 products ordered every week and
// the rest spread over the products.
    static void WriteOrders(const QString &folder)
    {
        CreateOrderTables(folder);
        TTable orders, lines;
        for (TTable *table : {&orders, &lines})
            table->SetDatabaseName(folder);
        orders.SetTableName(QStringLiteral("rtOrders.DBF"));
        lines.SetTableName(QStringLiteral("rtOrdDetls.DBF"));
        orders.Open();
        lines.Open();
        TField &orderID = orders.FieldByName(QStringLiteral("ID"));
        TField &orderDate = orders.FieldByName(QStringLiteral("ORDERDATE"));
        TField &state = orders.FieldByName(QStringLiteral("STATE"));
        TField &lineID = lines.FieldByName(QStringLiteral("ID"));
        TField &lineOrder = lines.FieldByName(QStringLiteral("ORDERID"));
        TField &plu = lines.FieldByName(QStringLiteral("PLU"));
        TField &items = lines.FieldByName(QStringLiteral("ITEMSQTY"));
        const QDate today = QDate::currentDate();
        int line = 0;
        for (int day = 1; day <= OrderDays; ++day) {
            orders.Append();
            orderID.SetAsInteger(day);
            orderDate.SetAsDate(today.addDays(-day));
            state.SetAsInteger(2);
            orders.Post();
            for (int row = 0; row < LinesPerOrder; ++row) {
                lines.Append();
                lineID.SetAsInteger(++line);
                lineOrder.SetAsInteger(day);
                // Half the lines a product of the week's round (350 products ordered every week),
                // half spread over all products.
                const int weekly = ((day % 7) * LinesPerOrder / 2 + row / 2) * 131;
                plu.SetAsInteger(1 + (row % 2 == 0 ? weekly : day * 137 + row * 499) % ProductCount);
                items.SetAsInteger(1 + row % 12);
                lines.Post();
            }
        }
        orders.Close();
        lines.Close();
    }

    TDravikData FData;
};

TSeekStockBenchData &SeekStockBenchData()
{
    static TSeekStockBenchData data;
    return data;
}

} // namespace SeekStockBenchDetail

using namespace SeekStockBenchDetail;

// Opening the dialog as a caller makes it, until its list is usable: the supply conditions, stock
// figures and the year of order history loaded, the list built over every product and its first
// screen painted. The packages go on loading on their thread meanwhile; `packages_ms` is how much
// longer the wait for them takes; `slowest_ms` the slowest open of the run (the first of a process
// also reads the barcodes); `close_ms` what freeing the dialog takes. Goal: under 2 s.
static void BM_SeekStockOpen(benchmark::State &state)
{
    TSeekStockBenchData &data = SeekStockBenchData();
    double packages = 0, slowest = 0, closing = 0;
    int rows = 0, packageRows = 0;
    for (auto _ : state) {
        QElapsedTimer open;
        open.start();
        auto dialog = std::make_unique<TRetailSeekStock>();
        dialog->resize(1100, 700);
        benchmark::DoNotOptimize(dialog->grab());
        state.PauseTiming();
        slowest = std::max(slowest, double(open.nsecsElapsed()) / 1e6);
        QElapsedTimer wait;
        wait.start();
        dialog->WaitForPackages();
        packages = double(wait.nsecsElapsed()) / 1e6;
        rows = dialog->ProductSource()->rowCount();
        packageRows = dialog->PackageList().LoadedCount();
        QElapsedTimer close;
        close.start();
        dialog.reset();   // closing is not part of the opening
        closing = double(close.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    if (!data.Boxes.isEmpty())
        state.SkipWithError(data.Boxes.first().toUtf8().constData());
    else if (rows == 0)
        state.SkipWithError("no product listed");
    int withHistory = 0;
    for (int index = 0; index < ProductsList()->Count(); ++index)
        withHistory += ProductsList()->Items(index)->History > 0;
    state.counters["slowest_ms"] = slowest;
    state.counters["packages_ms"] = packages;
    state.counters["close_ms"] = closing;
    state.counters["rows"] = rows;
    state.counters["packages"] = packageRows;
    state.counters["with_history"] = withHistory;
}
BENCHMARK(BM_SeekStockOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

// One refilter by a name mask, as the filter timer runs it, and the grid painted; the list is put
// back to every product between the measured ones. Goal: under 100 ms.
static void BM_SeekStockRefilter(benchmark::State &state)
{
    TSeekStockBenchData &data = SeekStockBenchData();
    TRetailSeekStock dialog;
    dialog.resize(1100, 700);
    dialog.WaitForPackages();
    benchmark::DoNotOptimize(dialog.grab());
    const auto refilter = [&dialog](const QString &mask) {
        dialog.NameEdit->setText(mask);
        dialog.UpdateProductGrid();
        return dialog.ProductSource()->rowCount();
    };
    int rows = 0;
    for (auto _ : state) {
        rows = refilter(QStringLiteral("*duct 49*"));
        benchmark::DoNotOptimize(dialog.grab());
        state.PauseTiming();
        refilter(QString());
        state.ResumeTiming();
    }
    if (!data.Boxes.isEmpty())
        state.SkipWithError(data.Boxes.first().toUtf8().constData());
    else if (rows == 0)
        state.SkipWithError("no product listed");
    state.counters["rows"] = rows;
}
BENCHMARK(BM_SeekStockRefilter)->Unit(benchmark::kMillisecond);
