#include "core/CSVEditor.h"
#include "products/RetailUtils.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

// A stock count as a scanner exports it: barcode and quantity, separators mixed, one bad line
// in a thousand.
static QString WriteQuantityFile(const QTemporaryDir &dir, int lines)
{
    const QString path = dir.filePath(QStringLiteral("count.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return path;
    QByteArray text;
    const char *separators[] = {";", "\t", ", ", "   "};
    for (int i = 0; i < lines; ++i) {
        if (i % 1000 == 999)
            text += "5400000" + QByteArray::number(i) + ";many\r\n";
        else
            text += "54" + QByteArray::number(10000000000 + i) + separators[i % 4] + QByteArray::number(1 + i % 24) + "\r\n";
    }
    file.write(text);
    return path;
}

static void BM_LoadCSVFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = WriteQuantityFile(dir, int(state.range(0)));
    for (auto _ : state) {
        QList<TCSVLine> lines;
        QStringList log;
        benchmark::DoNotOptimize(LoadCSVFile(path, lines, &log, false));
        benchmark::DoNotOptimize(lines.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadCSVFile)->Arg(100'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
