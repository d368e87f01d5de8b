#include "foundation/FileDictionary.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <thread>
#include <vector>

// A dictionary of the program's size (some thousands of texts, two languages), looked up from
// several threads at once as loaders and pages do.
static void BM_Translate(benchmark::State &state)
{
    static QTemporaryDir dir;
    static TFileDictionary dictionary;
    static QStringList texts;
    if (texts.isEmpty()) {
        QByteArray file = "Language\t1\tEnglish\ten\t1\t1252\nLanguage\t2\tDutch\tnl\t0\t1252\n";
        for (int i = 0; i < 5000; ++i) {
            texts << QStringLiteral("Program text number %1").arg(i);
            file += "Text\t" + texts.last().toUtf8() + "\t\tProgrammatekst " + QByteArray::number(i) + "\n";
        }
        QFile out(dir.filePath("Tallric.mld"));
        out.open(QIODevice::WriteOnly);
        out.write(file);
        out.close();
        dictionary.SetFileName(out.fileName());
        dictionary.Open();
        dictionary.SetLanguage(2);
    }
    const QString missing = QStringLiteral("A text without translation");
    int i = state.thread_index() * 7;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dictionary.Translate(texts[i % texts.size()]));
        benchmark::DoNotOptimize(dictionary.Translate(missing));
        i += 13;
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_Translate)->Threads(1)->Threads(4);

BENCHMARK_MAIN();
