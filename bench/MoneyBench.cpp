#include "foundation/Money.h"

#include <benchmark/benchmark.h>
#include <vector>

// Summing line amounts with VAT, the inner loop of every report.
static void BM_MoneyMulAdd(benchmark::State &state)
{
    std::vector<Money> amounts;
    for (int i = 0; i < state.range(0); ++i)
        amounts.push_back(Money::FromRaw(12345 + i * 7));
    const Money rate = Money::FromRaw(12100);
    for (auto _ : state) {
        Money total;
        for (const Money &amount : amounts)
            total += amount.Mul(rate);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MoneyMulAdd)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
