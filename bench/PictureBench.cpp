#include "foundation/QImg.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

// A camera photograph of 4000 x 3000 in the qmg form (first byte overwritten), at the given
// quality: smooth gradients with sensor noise, so the coder has real detail to work through.
static QByteArray PhotoQmg(int quality)
{
    QImage image(4000, 3000, QImage::Format_RGB888);
    QRandomGenerator noise(7);
    for (int y = 0; y < image.height(); ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(noise.bounded(24)) - 12;
            row[3 * x] = uchar(qBound(0, x / 16 + n, 255));
            row[3 * x + 1] = uchar(qBound(0, y / 12 + n, 255));
            row[3 * x + 2] = uchar(qBound(0, ((x ^ y) & 255) / 2 + 64 + n, 255));
        }
    }
    TQImage picture;
    picture.SetCompressionQuality(quality);
    picture.Assign(image);
    picture.Compress();
    QByteArray bytes = picture.Data();
    bytes[0] = '\0';
    return bytes;
}

// Thumbnails of photographs: load the qmg bytes and decode at one eighth of the size.
static void BM_DecodePhotoEighth(benchmark::State &state)
{
    const QByteArray qmg = PhotoQmg(int(state.range(0)));
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(qmg);
        buffer.open(QIODevice::ReadOnly);
        TQImage picture;
        picture.SetScale(jsEighth);
        picture.LoadFromStream(buffer);
        benchmark::DoNotOptimize(picture.GetBitmap().constBits());
    }
    state.counters["bytes"] = double(qmg.size());
}
BENCHMARK(BM_DecodePhotoEighth)->Arg(25)->Arg(90)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
