/*
 * Times the recalculation of a sale document's discounts after one line's quantity changes. The
 * demo products are written and loaded first and the discount mode is set next, because
 * BenchDocument takes its products from the global list. The document is then built once and
 * reused by every pass.
 */
#include "core/DravikData.h"
#include "products/ProductsList.h"
#include "tickets/SaleDoc.h"
#include "tools/demo/DemoProducts.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// A document of `lines` lines over the demo's products: client, line and document discounts on
// every line, every tenth line a menu of three components, every seventh with a promotion.
std::unique_ptr<TSaleDoc> BenchDocument(int lines)
{
    TProductsList &products = *ProductsList();
    auto doc = std::make_unique<TSaleDoc>(QString());
    // The whole build sits between BeginUpdate and EndUpdate, so a line added to this function
    // belongs before EndUpdate.
    doc->BeginUpdate();
    doc->SetClientDiscountPercent(Money::FromInt(10));
    doc->SetDiscountPercent(Money::FromInt(5));
    for (int i = 0; i < lines; ++i) {
        auto *product = static_cast<TProductInfo *>(products.Items(i % products.Count()));
        product->DiscountMode = 1;
        product->DiscountValue = Money::FromInt(30);
        std::unique_ptr<TSaleItem> line = doc->CreateSaleItem();
        line->SetProduct(product);
        line->SetQty(1 + i % 4);
        if (i % 7 == 0) {
            line->FPromoType = 1;
            line->FPromoPercent = Money::FromInt(8);
        }
        if (i % 10 == 0) {
            for (int c = 1; c <= 3; ++c) {
                std::unique_ptr<TSaleItem> component = doc->CreateSaleItem();
                // The plain pointer stays good when the line is moved into the document, as only
                // its owner changes and not its address.
                component->FMaster = line.get();
                component->SetProduct(static_cast<TProductInfo *>(products.Items((i + c) % products.Count())));
                // Taken from the menu line, whose quantity must therefore be set before its
                // components are made.
                component->SetQty(line->Qty());
                line->Add(std::move(component));
            }
            line->IsMenu = true;
        }
        line->SetDiscountPercent(Money::FromInt(3));
        doc->AppendItem(std::move(line));
    }
    doc->EndUpdate();
    return doc;
}

} // namespace

// One line's quantity changes and the whole document's discounts are computed again.
static void BM_SaleDocQuantityChange(benchmark::State &state)
{
    QTemporaryDir dir;
    WriteDemoProducts(dir.path());
    CreateProductsList(dir.path());
    TDravikData data;
    data.DecodeDiscountMode(QStringLiteral("C+P^D+T"));
    SetDravikData(&data);
    {
        // The inner block destroys the document before the global data and the products list are
        // taken away.
        const std::unique_ptr<TSaleDoc> doc = BenchDocument(int(state.range(0)));
        TSaleItem &line = *doc->GetItems(doc->Count() / 2);
        int qty = 2;
        for (auto _ : state) {
            // Goes 3, 2, 3 and so on, so from the second pass the quantity differs from the one
            // before.
            qty = qty == 2 ? 3 : 2;
            line.SetQty(qty);
            doc->CalculateDiscounts();
            benchmark::DoNotOptimize(doc->GetTotalNetto());
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
    SetDravikData(nullptr);
    DestroyProductsList();
}
BENCHMARK(BM_SaleDocQuantityChange)->Arg(500)->Unit(benchmark::kMillisecond);
