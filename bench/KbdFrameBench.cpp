#include "bench/BenchTables.h"
#include "keyboards/KbdClassesTallric.h"
#include "keyboards/KbdFrame.h"
#include "keyboards/KeyboardStore.h"
#include "keyboards/tests/KeyboardTableWriter.h"
#include "products/GroupsList.h"
#include "products/ProductsList.h"
#include "products/tests/ProductTables.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int Products = 50'000, GroupEvery = 25, FilledGroup = 7;

// 50,000 products of groups 1 to 6, every 25th of group 7 (2,000 products); the groups table
// beside them.
TProductsList &BenchProducts()
{
    static TProductsList *list = [] {
        auto *products = new TProductsList;
        for (int plu = 1; plu <= Products; ++plu) {
            auto product = std::make_unique<TProductInfo>();
            product->SetID(plu);
            product->Group = plu % GroupEvery == 0 ? FilledGroup : 1 + plu % 6;
            product->BtnTitle = QStringLiteral("Product %1").arg(plu);
            product->UseTitle = true;
            products->Add(std::move(product));
        }
        const QString folder = BenchFolder(QStringLiteral("kbdframe-groups"));
        MakeGroupTable(folder, {{"1", "0", "One"}, {"2", "0", "Two"}, {"3", "0", "Three"}, {"4", "0", "Four"},
                                {"5", "0", "Five"}, {"6", "0", "Six"}, {"7", "0", "Seven"}});
        CreateGroupList(folder);
        GroupsList();   // waits for the group loader
        return products;
    }();
    return *list;
}

// Fills an 8 x 8 keyboard with group 7 over its follow-on keyboards as the keyboards page does,
// every key and keyboard stored in the keyboard tables as one change (the tables made empty again
// before each fill).
void BM_AutoFillKeyboard(benchmark::State &state)
{
    TProductsList &products = BenchProducts();
    const QString folder = BenchFolder(QStringLiteral("kbdframe"));
    TKeyboardStore store(folder);
    TKeyboardFrame frame;
    frame.ProductList = &products;
    int keyboards = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const QString &table : {TKeyboardStore::KeyboardTable, TKeyboardStore::KeyTable, TKeyboardStore::MacroTable,
                                     TKeyboardStore::GroupTable})
            QFile::remove(folder + u'/' + table);
        KeyboardTableWriter::CreateKeyboardTables(folder);
        TTRKeyboardList list;
        TTRKeyboardDef *keyboard = list.GetKeyboard(1, true);
        keyboard->Name = QStringLiteral("Drinks");
        keyboard->Rows = keyboard->Cols = 8;
        keyboard->ProductGroup = QString::number(FilledGroup);
        store.SaveKeyboard(*keyboard, true);
        state.ResumeTiming();

        TKeyboardFilling filling(folder);
        frame.LoadKeyboard(keyboard, false, filling);
        filling.Commit();
        keyboards = list.Count();
    }
    if (keyboards < 2)
        state.SkipWithError("the group did not fill several keyboards");
    state.counters["keyboards"] = keyboards;
    state.SetItemsProcessed(state.iterations() * Products / GroupEvery);
}
BENCHMARK(BM_AutoFillKeyboard)->Unit(benchmark::kMillisecond);

} // namespace
