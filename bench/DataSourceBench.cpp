#include "foundation/Money.h"
#include "foundation/qDataSources.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <random>

namespace {

// A product-like object: ID, name and a price (value 3).
class TBenchItem : public TqTreeObject {
public:
    QVariant GetValue(int valueIndex) const override
    {
        return valueIndex == 3 ? QVariant::fromValue(Price) : TqTreeObject::GetValue(valueIndex);
    }
    Money Price;
};

class TPriceFilter : public TqBaseFilter {
public:
    bool Accept(TqObject *object) override { return static_cast<TBenchItem *>(object)->Price >= Money::FromInt(500); }
};

std::unique_ptr<TqObjectList> BenchList(int count)
{
    auto list = std::make_unique<TqObjectList>(ItemClassOf<TBenchItem>());
    std::mt19937 random(11);
    list->BeginUpdate();
    for (int i = 0; i < count; ++i) {
        auto object = list->CreateItem();
        object->SetID(i + 1);
        object->SetName(QStringLiteral("Item %1").arg(random() % 1'000'000));
        static_cast<TBenchItem *>(object.get())->Price = Money::FromRaw(qint64(random() % 10'000'000));
        static_cast<TBenchItem *>(object.get())->SetParentID(i < 100 ? 0 : int(random() % 100) + 1);
        list->Add(std::move(object));
    }
    list->EndUpdate();
    return list;
}

const std::vector<TqColumn> BenchColumns{{.Tag = 1, .Caption = "ID", .Kind = TqColumnKind::Integer},
                                         {.Tag = 2, .Caption = "Name"},
                                         {.Tag = 3, .Caption = "Price", .Kind = TqColumnKind::Money}};

// Reading every cell of the visible page, as a view paints it.
void PaintPage(const QAbstractItemModel &model)
{
    for (int row = 0; row < 40 && row < model.rowCount(); ++row)
        for (int column = 0; column < model.columnCount(); ++column)
            benchmark::DoNotOptimize(model.index(row, column).data());
}

} // namespace

// A grid over the list, reset and painted (what a page does when the list is loaded).
static void BM_GridBuild(benchmark::State &state)
{
    const auto list = BenchList(int(state.range(0)));
    for (auto _ : state) {
        TqDataSourceEx source(list.get());
        source.SetColumns(BenchColumns);
        PaintPage(source);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GridBuild)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The whole fill: 100,000 objects made and added to the list, the grid put over it, and the ID
// of every row read through the model, so that no row is left for later.
static void BM_GridFillFromObjects(benchmark::State &state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        const auto list = BenchList(count);
        TqDataSourceEx source(list.get());
        source.SetColumns(BenchColumns);
        qint64 sum = 0;
        for (int row = 0; row < source.rowCount(); ++row)
            sum += source.index(row, 0).data().toLongLong();
        PaintPage(source);
        benchmark::DoNotOptimize(sum);
        if (source.rowCount() != count)
            state.SkipWithError("rows missing");
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_GridFillFromObjects)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Sorting by a text column (without regard to case) and by the money column.
static void BM_GridSort(benchmark::State &state)
{
    const auto list = BenchList(int(state.range(0)));
    TqDataSourceEx source(list.get());
    source.SetColumns(BenchColumns);
    const int column = int(state.range(1));
    bool descending = false;
    for (auto _ : state) {
        source.sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        descending = !descending;
        PaintPage(source);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GridSort)->Args({100'000, 1})->Args({100'000, 2})->Unit(benchmark::kMillisecond);

// What a list page does when it opens: the grid built and painted, sorted by price, then filtered
// (about half the objects pass) and painted again.
static void BM_GridOpenSortFilter(benchmark::State &state)
{
    const auto list = BenchList(int(state.range(0)));
    TPriceFilter filter;
    for (auto _ : state) {
        TqDataSourceEx source(list.get());
        source.SetColumns(BenchColumns);
        PaintPage(source);
        source.sort(2, Qt::AscendingOrder);
        PaintPage(source);
        source.SetFilter(&filter);
        PaintPage(source);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GridOpenSortFilter)->Arg(100'000)->Unit(benchmark::kMillisecond);

// One object added to and deleted from a grid sorted by price: a row in, a row out.
static void BM_GridOneObject(benchmark::State &state)
{
    const auto list = BenchList(int(state.range(0)));
    TqDataSourceEx source(list.get());
    source.SetColumns(BenchColumns);
    source.sort(2, Qt::AscendingOrder);
    for (auto _ : state) {
        auto object = list->CreateItem();
        object->SetID(int(state.range(0)) + 1);
        static_cast<TBenchItem *>(object.get())->Price = Money::FromInt(250);
        TqObject *added = object.get();
        list->Add(std::move(object));
        list->DeleteObject(added);
    }
}
BENCHMARK(BM_GridOneObject)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// Setting the filter (about half the objects pass) on a sorted grid, then clearing it.
static void BM_GridFilter(benchmark::State &state)
{
    const auto list = BenchList(int(state.range(0)));
    TqDataSourceEx source(list.get());
    source.SetColumns(BenchColumns);
    source.sort(2, Qt::AscendingOrder);
    TPriceFilter filter;
    for (auto _ : state) {
        source.SetFilter(&filter);
        PaintPage(source);
        source.SetFilter(nullptr);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GridFilter)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Building the tree of the list (100 top nodes, the rest beneath them).
static void BM_TreeBuild(benchmark::State &state)
{
    const auto list = BenchList(int(state.range(0)));
    TqTreeDataSource tree(list.get());
    tree.SetColumns(BenchColumns);
    for (auto _ : state) {
        tree.RefreshFilter();
        PaintPage(tree);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TreeBuild)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
