#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "products/GroupsList.h"
#include "products/ProductsList.h"
#include "products/tests/ProductTables.h"
#include "tickets/PromoDef.h"
#include "tickets/SaleDoc.h"
#include "tools/demo/DemoProducts.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

QVariantList WithValues(QVariantList row, double level1)
{
    for (int n = 1; n <= 8; ++n)
        row << level1;
    return row;
}

std::vector<TFieldSpec> WithLevelFields(std::vector<TFieldSpec> fields, const QString &prefix)
{
    for (int n = 1; n <= 8; ++n)
        fields.push_back({prefix + QString::number(n), ftCurrency});
    return fields;
}

TProductInfo *BenchProduct(int index)
{
    TProductsList &products = *ProductsList();
    return static_cast<TProductInfo *>(products.Items(index % (products.Count() - 1)));
}

// `count` promotions running today over the demo's products, one detail each: special prices,
// product discounts, group discounts, quantity sets of three products, product sets of two, and
// an amount promotion every hundredth.
void WriteBenchPromotions(const QString &folder, int count)
{
    const QDate today = QDate::currentDate();
    std::vector<QVariantList> promos, details, sets, setLines;
    for (int i = 1; i <= count; ++i) {
        promos.push_back({i, QStringLiteral("Promotion %1").arg(i), today.addDays(-3), today.addDays(3)});
        const int plu = BenchProduct(i * 13)->PLU();
        int kind = i % 10 < 4 ? 0 : i % 10 < 6 ? 1 : i % 10 < 8 ? 2 : i % 10 == 8 ? 4 : 3;
        if (i % 100 == 0)
            kind = 5;
        int key = plu;
        double value = 10;
        if (kind == 2) {
            key = BenchProduct(i * 13)->Group;
        } else if (kind == 3 || kind == 4) {
            key = 1000 + i;
            sets.push_back({key, QStringLiteral("Set %1").arg(i), kind == 4 ? 3 + i % 3 : 0});
            for (int p = 0; p < (kind == 4 ? 3 : 2); ++p)
                setLines.push_back(WithValues({key, BenchProduct(i * 13 + p * 7)->PLU(), 1, 0, false}, 0));
            value = kind == 4 ? 1.5 : 6;
        } else if (kind == 5) {
            key = 5000 * (i / 100);
            value = i / 100;
        }
        details.push_back(WithValues(WithValues({i, i, kind, key}, value) << false, 0));
    }
    MakeTable(folder, "rtPromo.DBF", {{"ID", ftInteger}, {"NAME", ftString, 30}, {"FROMDATE", ftDate}, {"TODATE", ftDate}}, promos);
    std::vector<TFieldSpec> fields = WithLevelFields({{"ID", ftInteger}, {"PROMOID", ftInteger}, {"REC_TYPE", ftInteger}, {"KEYDATA", ftInteger}},
                                                     QStringLiteral("VALUE"));
    fields.push_back({"SPEC_PRICE", ftBoolean});
    MakeTable(folder, "rtPromoDetl.DBF", WithLevelFields(fields, QStringLiteral("PRICE")), details);
    MakeTable(folder, "rtPromoSet.DBF", {{"ID", ftInteger}, {"NAME", ftString, 30}, {"QTY", ftInteger}}, sets);
    MakeTable(folder, "rtPromoSetDtl.DBF",
              WithLevelFields({{"SETID", ftInteger}, {"PLU", ftInteger}, {"QTY", ftInteger}, {"MASTER_PLU", ftInteger}, {"SPEC_PRICE", ftBoolean}},
                              QStringLiteral("PRICE")),
              setLines);
}

std::unique_ptr<TSaleDoc> BenchPromoDocument(int lines)
{
    auto doc = std::make_unique<TSaleDoc>(QString());
    doc->SetDocDate(DayNumberToday());
    doc->BeginUpdate();
    for (int i = 0; i < lines; ++i) {
        std::unique_ptr<TSaleItem> line = doc->CreateSaleItem();
        line->SetProduct(BenchProduct(i * 13));
        line->SetQty(1 + i % 3);
        doc->AppendItem(std::move(line));
    }
    doc->EndUpdate();
    return doc;
}

} // namespace

// Every promotion checked against a fresh document of `range(1)` lines.
static void BM_PromoDefCheckPromotions(benchmark::State &state)
{
    QTemporaryDir dir;
    WriteDemoProducts(dir.path());
    CreateProductsList(dir.path());
    CreateGroupList(dir.path());
    TDravikData data;
    data.DecodeDiscountMode(QStringLiteral("C+P+D+T"));
    // The last product stands for product sets; no set holds it.
    data.ProductSetPLU = static_cast<TProductInfo *>(ProductsList()->Items(ProductsList()->Count() - 1))->PLU();
    SetDravikData(&data);
    WriteBenchPromotions(dir.path(), int(state.range(0)));
    {
        TPromoDef def(dir.path());
        std::size_t lines = 0;
        for (auto _ : state) {
            state.PauseTiming();
            std::unique_ptr<TSaleDoc> doc = BenchPromoDocument(int(state.range(1)));
            state.ResumeTiming();
            benchmark::DoNotOptimize(def.CheckPromotions(*doc));
            state.PauseTiming();
            lines = std::size_t(doc->Count());
            doc.reset();
            state.ResumeTiming();
        }
        // What the check worked with: the details loaded and the document's lines after it.
        state.counters["details"] = double(def.PromoProdPrice().size() + def.PromoProdDiscount().size() + def.PromoGroupDiscount().size()
                                           + def.PromoQtySet().size() + def.PromoProdSet().size() + def.AmountPromo().size());
        state.counters["sets"] = double(def.PromoQtySet().size() + def.PromoProdSet().size());
        state.counters["lines_after"] = double(lines);
    }
    SetDravikData(nullptr);
    DestroyGroupList();
    DestroyProductsList();
}
BENCHMARK(BM_PromoDefCheckPromotions)->Args({1000, 100})->Unit(benchmark::kMillisecond);
