#include "till-config/FloorPlanStream.h"

#include <QImage>
#include <benchmark/benchmark.h>

// A large restaurant's plan: 120 tables, each with its 64 x 64 picture and composed image.
static std::vector<TFloorPlanTable> BigPlan()
{
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(qRgb(200, 150, 90));
    const QByteArray bmp = FloorPlanStream::EncodeBmp(picture);
    std::vector<TFloorPlanTable> tables(120);
    for (int i = 0; i < 120; ++i) {
        TFloorPlanTable &table = tables[size_t(i)];
        table.Left = i % 12 * 80;
        table.Top = i / 12 * 80;
        table.Width = table.Height = 64;
        table.CanDrag = true;
        table.ImageBmp = bmp;
        table.PictureBmp = bmp;
        table.Number = QString::number(i + 1);
        table.Seats = i % 3 == 0 ? 2 : 4;
    }
    return tables;
}

static void BM_WriteFloorPlan(benchmark::State &state)
{
    const std::vector<TFloorPlanTable> tables = BigPlan();
    for (auto _ : state)
        benchmark::DoNotOptimize(FloorPlanStream::Write(tables));
    state.counters["bytes"] = double(FloorPlanStream::Write(tables).size());
}
BENCHMARK(BM_WriteFloorPlan)->Unit(benchmark::kMicrosecond);

static void BM_ReadFloorPlan(benchmark::State &state)
{
    const QByteArray stream = FloorPlanStream::Write(BigPlan());
    for (auto _ : state)
        benchmark::DoNotOptimize(FloorPlanStream::Read(stream));
}
BENCHMARK(BM_ReadFloorPlan)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
