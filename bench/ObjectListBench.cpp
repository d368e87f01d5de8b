#include "foundation/qBaseClasses.h"
#include "foundation/zrClasses.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <random>
#include <vector>

namespace {

std::vector<int> ShuffledIDs(int count)
{
    std::vector<int> ids(size_t(count), 0);
    for (int i = 0; i < count; ++i)
        ids[size_t(i)] = i * 2 + 1;
    std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
    return ids;
}

void FillList(TqObjectList &list, const std::vector<int> &ids)
{
    list.BeginUpdate();
    for (int id : ids) {
        auto object = list.CreateItem();
        object->SetID(id);
        list.Add(std::move(object));
    }
    list.CreateIndex();
    list.EndUpdate();
}

} // namespace

// A loader filling a list in table order and sorting it once.
static void BM_ObjectListLoad(benchmark::State &state)
{
    const auto ids = ShuffledIDs(int(state.range(0)));
    for (auto _ : state) {
        TqObjectList list;
        FillList(list, ids);
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ObjectListLoad)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Lookups by ID in random order (the cache never hits).
static void BM_ObjectListFindKey(benchmark::State &state)
{
    const auto ids = ShuffledIDs(int(state.range(0)));
    TqObjectList list;
    FillList(list, ids);
    for (auto _ : state)
        for (int id : ids)
            benchmark::DoNotOptimize(list.FindKey(id));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ObjectListFindKey)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The record index of objects, as a grid asks for after a change of one object.
static void BM_ObjectListRecordIndex(benchmark::State &state)
{
    const auto ids = ShuffledIDs(int(state.range(0)));
    TqObjectList list;
    FillList(list, ids);
    std::vector<TqObject *> objects;
    for (int id : ids)
        objects.push_back(list.FindKey(id));
    for (auto _ : state)
        for (TqObject *object : objects)
            benchmark::DoNotOptimize(list.GetRecordIndex(object));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ObjectListRecordIndex)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Filling a keyed indexed list in random key order and looking every key up; ten times the pairs
// must cost about ten times as much (n log n), not a hundred.
static void BM_IndexedListAddFind(benchmark::State &state)
{
    const auto ids = ShuffledIDs(int(state.range(0)));
    std::vector<int> items(ids.size());
    for (auto _ : state) {
        TzrIndexedList<int> list(limByKey, false);
        for (size_t i = 0; i < ids.size(); ++i)
            list.AddPair(ids[i], &items[i]);
        for (int id : ids)
            benchmark::DoNotOptimize(list.FindKey(id));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IndexedListAddFind)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
