#include "keyboards/KeyImageFormat.h"
#include "keyboards/KeyImageTables.h"
#include "keyboards/dmData.h"
#include "keyboards/frmBasicImageSearch.h"
#include "platform/db/Table.h"
#include "tools/demo/DemoKeyImages.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A library of `count` pictures in 40 groups: two of three 48 x 48 bitmaps, one of three 96 x 96 JPEG.
struct TBenchLibrary {
    QTemporaryDir Dir;
    explicit TBenchLibrary(int count)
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
            pictures.FieldByName(QStringLiteral("IMAGE")).SetAsBytes(blobs[id % 3]);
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
