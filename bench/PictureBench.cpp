#include "foundation/QImg.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

// Our JPEG of a small picture, its frame header changed to declare width x height (so its scan
// fails in the first row), with `padding` bytes after its end.
static QByteArray Declaring(int width, int height, qsizetype padding)
{
    TQImage picture;
    picture.Assign(QImage(64, 48, QImage::Format_RGB888));
    picture.Compress();
    QByteArray bytes = picture.Data();
    const qsizetype frame = bytes.indexOf("\xFF\xC0");
    bytes[frame + 5] = char(height >> 8);
    bytes[frame + 6] = char(height & 255);
    bytes[frame + 7] = char(width >> 8);
    bytes[frame + 8] = char(width & 255);
    return bytes + QByteArray(padding, '\0');
}

static double PeakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Loads and decodes the bytes; the peak memory the process reaches while doing so.
static void LoadAndDecode(benchmark::State &state, const QByteArray &bytes, qint64 maxPixels)
{
    const double before = PeakRssMb();
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        TQImage picture;
        picture.SetMaxPixels(maxPixels);
        try {
            picture.LoadFromStream(buffer);
            picture.GetBitmap();
        } catch (const EJPEG &) {
        }
    }
    state.counters["peak_growth_mb"] = PeakRssMb() - before;
}

// A 16383 x 16384 header in under a kilobyte: refused when loaded (run first, so the peak is its own).
static void BM_RefuseHugeHeader(benchmark::State &state)
{
    LoadAndDecode(state, Declaring(16383, 16384, 0), PhotoMaxPixels);
}
BENCHMARK(BM_RefuseHugeHeader)->Unit(benchmark::kMillisecond);

// The same header with enough bytes after it and a bound that takes it: the scan fails in its first
// row, before the 805 MB bitmap would be made.
static void BM_DamagedHugeWithinTheBounds(benchmark::State &state)
{
    LoadAndDecode(state, Declaring(16383, 16384, 65536), qint64(1) << 30);
}
BENCHMARK(BM_DamagedHugeWithinTheBounds)->Unit(benchmark::kMillisecond);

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
