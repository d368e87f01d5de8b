#include "core/DravikData.h"
#include "foundation/QBits.h"
#include "foundation/classConceptList.h"
#include "foundation/qDataSources.h"
#include "products/FormConceptPrices.h"
#include "products/PriceGridView.h"
#include "products/ProductsList.h"
#include "products/dmConceptsU.h"
#include "tools/demo/DemoConceptPrices.h"
#include "tools/demo/DemoSideTables.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int ProductCount = 50'000;

// 50,000 sale products with concept prices for every second one, concepts Shop (1) and Bistro (2)
// in use; made once.
struct TConceptPageData {
    TConceptPageData()
    {
        WriteDemoProductsAtScale(Dir.path(), ProductCount, 0);
        WriteDemoConceptPricesAtScale(Dir.path(), ProductCount, QDate::currentDate());
        Data.DataPath = Dir.path() + u'/';
        Data.DefaultConceptId = 1;
        SetDravikData(&Data);
        ConceptList().Clear();
        for (const auto &[id, name] : {std::pair{1, "Shop"}, std::pair{2, "Bistro"}}) {
            auto concept_ = std::make_unique<TConcept>();
            concept_->SetID(id);
            concept_->SetName(QString::fromLatin1(name));
            ConceptList().Add(std::move(concept_));
        }
        CreateProductsList(Dir.path(), TProductStation());
        ProductsList();   // loaded
        for (int i = 0; i < ProductsList()->Count(); ++i)
            ProductsList()->Items(i)->SaleProduct = true;
    }
    QTemporaryDir Dir;
    TDravikData Data;
};

TConceptPageData &ConceptPageData()
{
    static TConceptPageData data;
    return data;
}

} // namespace

// Opening the concept prices page on every product with both concepts ticked: the sources, the
// filter, the rows, and the first screen painted.
static void BM_ConceptPricesPageOpen(benchmark::State &state)
{
    ConceptPageData();
    int rows = 0;
    for (auto _ : state) {
        FreeDmConcepts();   // the concept prices read anew, as on a first opening
        TFormConceptPrices page;
        page.SetFormName(QStringLiteral("TFormConceptPrices"));
        page.resize(1280, 760);
        page.AfterConstruction();
        TQBits bits(2);
        bits.Reset(0);
        bits.SetBits({0, 1}, true);
        page.ConceptTree->LoadBits(bits);
        page.ConceptTree->OnConceptCheckChanged(page.ConceptTree);
        benchmark::DoNotOptimize(page.grab());
        rows = page.GridModel().rowCount();
    }
    state.counters["rows"] = rows;
    state.SetItemsProcessed(state.iterations() * ProductCount);
}
BENCHMARK(BM_ConceptPricesPageOpen)->Unit(benchmark::kMillisecond);
