#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/DayNumber.h"
#include "platform/db/Table.h"
#include "products/GroupsList.h"
#include "products/ProductsList.h"
#include "promotions/PromoView.h"
#include "promotions/VoucherTypes.h"
#include "promotions/model/PromoList.h"
#include "promotions/rules/PromoRuleTables.h"
#include "tools/demo/DemoProducts.h"
#include "tools/demo/DemoSideTables.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>

namespace {

constexpr int ProductCount = 50'000;

// Appends one row, the fields in table order.
void AppendRow(TTable &table, const QVariantList &values)
{
    table.Append();
    for (int i = 0; i < values.size(); ++i)
        if (values[i].isValid())
            table.Fields(i).SetValue(values[i]);
    table.Post();
}

// `count` promotions of 20 details each over 50,000 products in the demo's groups: one promotion
// in five has a group discount among them (200 in 20,000), one in ten a product set and a quantity
// set of three lines with an alternative; the rest special prices and product discounts.
struct TPromoListData {
    explicit TPromoListData(int count)
    {
        WriteDemoProducts(Dir.path());   // the groups
        WriteDemoProductsAtScale(Dir.path(), ProductCount, 0);
        Data.DataPath = Dir.path() + u'/';
        SetDravikData(&Data);
        CreateProductsList(Dir.path(), TProductStation());
        CreateGroupList(Dir.path());
        ProductsList();
        GroupsList();
        CreatePromoTables(Dir.path());
        TTable promo, detail, set, lines;
        for (auto [table, file] : {std::pair{&promo, "rtPromo.DBF"}, {&detail, "rtPromoDetl.DBF"}, {&set, "rtPromoSet.DBF"}, {&lines, "rtPromoSetDtl.DBF"}}) {
            table->SetDatabaseName(Dir.path());
            table->SetTableName(QString::fromLatin1(file));
            table->Open();
        }
        const QDate today = QDate::currentDate();
        int detailId = 0, setId = 0, lineId = 0;
        for (int p = 1; p <= count; ++p) {
            AppendRow(promo, {p, QStringLiteral("Promotion %1").arg(p), QString(), today.addDays(-10), today.addDays(20)});
            for (int d = 0; d < 20; ++d) {
                const int plu = 1 + (p * 37 + d * 101) % ProductCount;
                int kind = d % 2 == 0 ? dtProdPrice : dtProdPercent;
                int key = plu;
                if (d == 0 && p % 5 == 0) {
                    kind = dtGroupPercent;
                    key = ProductsList()->SeekProduct(plu)->Group;
                } else if ((d == 1 || d == 2) && p % 10 == 0) {
                    kind = d == 1 ? dtProdSet : dtQtySet;
                    key = ++setId;
                    AppendRow(set, {key, QStringLiteral("Set %1").arg(key), kind == dtQtySet ? 3 : 0});
                    for (int l = 0; l < 3; ++l)
                        AppendRow(lines, {++lineId, key, 1 + (plu + l) % ProductCount, 1, l == 2 ? QVariant(1 + plu % ProductCount) : QVariant()});
                }
                AppendRow(detail, {++detailId, p, kind, key, 1.5});
            }
        }
    }
    QTemporaryDir Dir;
    TDravikData Data;
};

} // namespace

// Opening the promotions page's list: `range(0)` promotions with 20 details each read, products
// and groups found, every group discount's products gathered.
static void BM_PromoListLoad(benchmark::State &state)
{
    TPromoListData data(int(state.range(0)));
    int details = 0, groupProducts = 0;
    for (auto _ : state) {
        TPromoList list(TPromoListSetup{data.Dir.path(), nullptr, nullptr, nullptr, 0});
        details = groupProducts = 0;
        for (int i = 0; i < list.Count(); ++i)
            for (TPromoDetail *detail : list.Items(i)->DetailsOf(dtGroupPercent))
                groupProducts += int(static_cast<TGroupDiscount *>(detail)->FSubitems.size());
        for (int i = 0; i < list.Count(); ++i)
            details += int(list.Items(i)->Details.size());
    }
    state.counters["details"] = details;
    state.counters["group products"] = groupProducts;
    DestroyGroupList();
    DestroyProductsList();
    SetDravikData(nullptr);
}
BENCHMARK(BM_PromoListLoad)->Arg(1000)->Unit(benchmark::kMillisecond);

// The promotions page opened on the list above until its details grid is painted, then one
// refilter by a name mask (the details of the focused promotion filtered again).
static void BM_PromoViewOpen(benchmark::State &state)
{
    TPromoListData data(int(state.range(0)));
    CreatePromoRuleTables(data.Dir.path());
    CreateVoucherTypesTable(data.Dir.path());
    int errors = 0;
    MessageBoxes::SetHook([&](MessageBoxes::TBoxKind, const QString &, int) {
        ++errors;
        return int(MessageBoxes::CancelButton);
    });
    for (auto _ : state) {
        TPromoView page;
        page.SetFormName(QStringLiteral("TPromoView"));
        page.UseListSetup(TPromoListSetup{data.Dir.path(), nullptr, nullptr, nullptr, 0});
        page.AfterConstruction();
        page.OpenView();
        page.resize(1200, 700);
        page.show();
        page.DetailGrid(dtProdPrice)->viewport()->repaint();
        QApplication::processEvents();
    }
    state.counters["errors"] = errors;
    MessageBoxes::SetHook({});
    DestroyGroupList();
    DestroyProductsList();
    SetDravikData(nullptr);
}
BENCHMARK(BM_PromoViewOpen)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_PromoViewRefilter(benchmark::State &state)
{
    TPromoListData data(int(state.range(0)));
    CreatePromoRuleTables(data.Dir.path());
    CreateVoucherTypesTable(data.Dir.path());
    MessageBoxes::SetHook([](MessageBoxes::TBoxKind, const QString &, int) { return int(MessageBoxes::CancelButton); });
    {
        TPromoView page;
        page.SetFormName(QStringLiteral("TPromoView"));
        page.UseListSetup(TPromoListSetup{data.Dir.path(), nullptr, nullptr, nullptr, 0});
        page.AfterConstruction();
        page.OpenView();
        int round = 0;
        for (auto _ : state) {
            page.NameEdit->setText(++round % 2 ? QStringLiteral("*1*") : QString());
            page.ApplyFilter();
        }
        state.counters["rows"] = page.DetailGrid(dtProdPrice)->model()->rowCount();
    }
    MessageBoxes::SetHook({});
    DestroyGroupList();
    DestroyProductsList();
    SetDravikData(nullptr);
}
BENCHMARK(BM_PromoViewRefilter)->Arg(1000)->Unit(benchmark::kMillisecond);
