#include "keyboards/KeyImageFormat.h"
#include "keyboards/KeyImageTables.h"
#include "keyboards/dmData.h"
#include "keyboards/frmBasicImageSearch.h"
#include "keyboards/frmMainForm.h"
#include "keyboards/frmSelectPicture.h"
#include "platform/db/Table.h"
#include "tools/demo/DemoKeyImages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A library of `count` pictures in 40 groups: two of three 48 x 48 bitmaps, one of three 96 x 96 JPEG.
struct TBenchLibrary {
    QTemporaryDir Dir;
    // Every `largeEvery`-th picture is 200 x 200 (JPEG) instead.
    explicit TBenchLibrary(int count, int largeEvery = 0)
    {
        CreateKeyImageTables(Dir.path());
        TTable groups;
        groups.SetDatabaseName(Dir.path());
        groups.SetTableName(QStringLiteral("ImageGroup.DBF"));
        groups.Open();
        for (int id = 1; id <= 40; ++id) {
            groups.Append();
            groups.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
            groups.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Group %1").arg(id));
            groups.FieldByName(QStringLiteral("PARENTID")).SetAsInteger(id > 8 ? (id - 1) / 8 : 0);
            groups.Post();
        }
        const QByteArray blobs[] = {KeyImageFormat::WriteBlob(DemoKeyPicture(1, 48)), KeyImageFormat::WriteBlob(DemoKeyPicture(2, 48)),
                                    KeyImageFormat::WriteBlob(DemoKeyPicture(3, 96))};
        const QByteArray large = KeyImageFormat::WriteBlob(DemoKeyPicture(4, 200));
        const QString syllables[] = {"ka", "lo", "mi", "ne", "pu", "ra", "so", "ti", "ve", "zu"};
        TTable pictures;
        pictures.SetDatabaseName(Dir.path());
        pictures.SetTableName(QStringLiteral("KEYIMAGE.DBF"));
        pictures.Open();
        for (int id = 1; id <= count; ++id) {
            pictures.Append();
            pictures.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
            pictures.FieldByName(QStringLiteral("NAME")).SetAsString(syllables[id % 10] + syllables[(id / 10) % 10] +
                                                                      syllables[(id / 100) % 10] + QString::number(id));
            pictures.FieldByName(QStringLiteral("GROUPID")).SetAsInteger(id % 41);
            pictures.FieldByName(QStringLiteral("IMAGE")).SetAsBytes(largeEvery > 0 && id % largeEvery == 0 ? large : blobs[id % 3]);
            pictures.Post();
        }
    }
};

} // namespace

// Opening the library: both tables read, every picture decoded, the cards filled.
static void BM_LoadKeyImageLibrary(benchmark::State &state)
{
    TBenchLibrary library(int(state.range(0)));
    for (auto _ : state) {
        TFormBasicImage form(nullptr, library.Dir.path());
        benchmark::DoNotOptimize(form.ShownPictureIds().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadKeyImageLibrary)->Arg(5000)->Unit(benchmark::kMillisecond);

// Two typed letters filter the cards of the whole library.
static void BM_FilterCardsByTwoLetters(benchmark::State &state)
{
    TBenchLibrary library(int(state.range(0)));
    TFormBasicImage form(nullptr, library.Dir.path());
    bool flip = false;
    for (auto _ : state) {
        form.EditSearch->setText(flip ? QStringLiteral("Ra") : QStringLiteral("mI"));
        flip = !flip;
        form.MakeFilter(true);
        benchmark::DoNotOptimize(form.CardFilter->rowCount());
    }
}
BENCHMARK(BM_FilterCardsByTwoLetters)->Arg(5000)->Unit(benchmark::kMillisecond);

// "Select a picture" opened on the whole library: read, cards filled, shown, the current picture
// focused and the first screen painted.
static void BM_OpenSelectPictureDialog(benchmark::State &state)
{
    TBenchLibrary library(int(state.range(0)));
    for (auto _ : state) {
        TFormSelectPicture dialog(nullptr, library.Dir.path());
        dialog.resize(800, 500);
        dialog.CurrentPictureId = int(state.range(0)) / 2;
        dialog.show();
        dialog.FocusCurrentPicture();
        QCoreApplication::processEvents();
        dialog.close();
        benchmark::DoNotOptimize(dialog.GetFocusedImageItem());
    }
}
BENCHMARK(BM_OpenSelectPictureDialog)->Arg(5000)->Unit(benchmark::kMillisecond);

// Pack table on the library with limits of 100 x 100 that shrink one picture in 50 (100 of 5,000):
// opened exclusively, every picture read, those rewritten, the table packed.
static void BM_PackKeyImageTable(benchmark::State &state)
{
    TBenchLibrary library(int(state.range(0)), 50);
    const QString source = library.Dir.filePath(QStringLiteral("KEYIMAGE"));
    QTemporaryDir work;
    for (auto _ : state) {
        state.PauseTiming();
        for (const char *suffix : {".DBF", ".DBT"}) {
            QFile::remove(work.filePath(QStringLiteral("KEYIMAGE") + QLatin1String(suffix)));
            QFile::copy(source + QLatin1String(suffix), work.filePath(QStringLiteral("KEYIMAGE") + QLatin1String(suffix)));
        }
        state.ResumeTiming();
        TTable table;
        table.SetDatabaseName(work.path());
        table.SetTableName(QStringLiteral("KEYIMAGE.DBF"));
        table.SetExclusive(true);
        table.Open();
        const int rewritten = ShrinkOversizePictures(table, 100, 100);
        table.Pack();
        table.Close();
        if (rewritten != state.range(0) / 50)
            state.SkipWithError("unexpected number of pictures rewritten");
    }
}
BENCHMARK(BM_PackKeyImageTable)->Arg(5000)->Unit(benchmark::kMillisecond);
