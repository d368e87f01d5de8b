#include "foundation/QImg.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <jerror.h>

namespace QImgTests {

// A small photograph-like picture: gradients, a disc and fine stripes.
QImage TestPicture(int width = 64, int height = 48)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int dx = x - width / 2, dy = y - height / 2;
            const bool disc = dx * dx + dy * dy < (height / 3) * (height / 3);
            image.setPixel(x, y, qRgb(x * 255 / width, disc ? 230 : y * 255 / height, (x / 3) % 2 ? 40 : 200));
        }
    return image;
}

QByteArray Jpeg(const QImage &image, int quality = 75)
{
    TQImage picture;
    picture.SetCompressionQuality(quality);
    picture.Assign(image);
    picture.Compress();
    return picture.Data();
}

QString WriteFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// The picture that Debian's djpeg decodes from a JPEG file, as 24-bit RGB.
QImage Djpeg(const QString &path, const QStringList &options = {})
{
    QProcess djpeg;
    djpeg.start(QStringLiteral("djpeg"), options + QStringList{"-ppm", path});
    EXPECT_TRUE(djpeg.waitForFinished(30000)) << "djpeg (Debian package libjpeg-turbo-progs) did not run";
    EXPECT_EQ(djpeg.exitCode(), 0) << djpeg.readAllStandardError().toStdString();
    QImage image;
    EXPECT_TRUE(image.loadFromData(djpeg.readAllStandardOutput(), "PPM"));
    return image.convertToFormat(QImage::Format_RGB888);
}

// The message of the EJPEG that `action` raises; empty when it raises none.
QString JpegError(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EJPEG &error) {
        return error.Message();
    }
    return QString();
}

TEST(QImg, DataWhoseFirstByteIsZeroDecodesLikeTheJpegItHolds)
{
    QTemporaryDir dir;
    const QByteArray jpeg = Jpeg(TestPicture());
    const QString original = WriteFile(dir, "original.jpg", jpeg);
    QByteArray damaged = jpeg;
    damaged[0] = '\0';
    const QString qmg = WriteFile(dir, "photo.qmg", damaged);

    TQImage picture;
    picture.LoadFromFile(qmg);
    EXPECT_EQ(picture.GetWidth(), 64);
    EXPECT_EQ(picture.GetHeight(), 48);
    EXPECT_EQ(picture.GetBitmap(), Djpeg(original));

    // Saving writes the marker byte back; the rest is the data as read.
    QBuffer saved;
    saved.open(QIODevice::WriteOnly);
    picture.SaveToStream(saved);
    EXPECT_EQ(saved.data(), jpeg);

    // Qt's readers know the files by their extension.
    QImage viaQt(qmg);
    EXPECT_EQ(viaQt.convertToFormat(QImage::Format_RGB888), Djpeg(original));
    const QString written = dir.filePath("written.qimg");
    ASSERT_TRUE(QImageWriter(written).write(TestPicture()));
    TQImage reread;
    reread.LoadFromFile(written);
    EXPECT_EQ(reread.GetWidth(), 64);
}

TEST(QImg, ScaledDecodingAndTheDecoderSettings)
{
    QTemporaryDir dir;
    const QString original = WriteFile(dir, "original.jpg", Jpeg(TestPicture(100, 75)));

    // Each scale, before and after decoding, as djpeg scales.
    const struct { TQScale Scale; const char *Option; int Width, Height; } scales[] = {
        {jsHalf, "1/2", 50, 38}, {jsQuarter, "1/4", 25, 19}, {jsEighth, "1/8", 13, 10}};
    for (const auto &s : scales) {
        TQImage picture;
        picture.LoadFromFile(original);
        picture.SetScale(s.Scale);
        EXPECT_EQ(picture.GetWidth(), s.Width) << s.Option;
        EXPECT_EQ(picture.GetHeight(), s.Height) << s.Option;
        EXPECT_EQ(picture.GetBitmap(), Djpeg(original, {"-scale", s.Option})) << s.Option;
    }

    // 8 bits: at most 236 colours; grey: grey levels only; a kept palette is used as it is.
    TQImage picture;
    picture.LoadFromFile(original);
    picture.SetPixelFormat(jf8Bit);
    EXPECT_EQ(picture.GetBitmap().format(), QImage::Format_Indexed8);
    EXPECT_LE(picture.GetBitmap().colorCount(), 236);
    picture.SetPerformance(jpBestSpeed);
    EXPECT_LE(picture.GetBitmap().colorCount(), 236);
    const QList<QRgb> palette{qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 0, 255)};
    picture.SetPalette(palette);
    EXPECT_EQ(picture.GetPalette(), palette);
    picture.SetGrayscale(true);
    for (const QRgb colour : picture.GetBitmap().colorTable())
        EXPECT_TRUE(qRed(colour) == qGreen(colour) && qGreen(colour) == qBlue(colour));
    picture.SetGrayscale(false);
    EXPECT_EQ(picture.GetBitmap().colorTable(), palette);
}

TEST(QImg, ProgressiveFilesShowTheirScansAndEndAsTheWholePicture)
{
    QTemporaryDir dir;
    const QString ppm = dir.filePath("picture.ppm");
    ASSERT_TRUE(TestPicture(80, 60).save(ppm, "PPM"));
    const QString progressive = dir.filePath("progressive.jpg");
    QProcess cjpeg;
    cjpeg.start("cjpeg", {"-progressive", "-quality", "80", "-outfile", progressive, ppm});
    ASSERT_TRUE(cjpeg.waitForFinished(30000));
    ASSERT_EQ(cjpeg.exitCode(), 0) << cjpeg.readAllStandardError().toStdString();

    TQImage picture;
    picture.LoadFromFile(progressive);
    EXPECT_TRUE(picture.ProgressiveEncoding());
    picture.SetProgressiveDisplay(true);
    QList<TProgressStage> stages;
    picture.OnProgress = [&stages](TQImage &, TProgressStage stage, int percent, const QRect &, bool &) {
        stages << stage;
        if (stage == psEnding) {
            EXPECT_EQ(percent, 100);
        }
    };
    EXPECT_EQ(picture.GetBitmap(), Djpeg(progressive));
    ASSERT_GE(stages.size(), 2);
    EXPECT_EQ(stages.first(), psStarting);
    EXPECT_EQ(stages.last(), psEnding);

    // Compressing progressively and in grey.
    TQImage encoded;
    encoded.Assign(TestPicture());
    encoded.SetProgressiveEncoding(true);
    encoded.SetGrayscale(true);
    encoded.Compress();
    TQImage decoded;
    QBuffer buffer;
    buffer.setData(encoded.Data());
    buffer.open(QIODevice::ReadOnly);
    decoded.LoadFromStream(buffer);
    EXPECT_TRUE(decoded.ProgressiveEncoding());
    EXPECT_EQ(decoded.GetBitmap().format(), QImage::Format_Indexed8);   // grey output is 8 bits
}

TEST(QImg, CompressingSavingAndTheComponentStreamForm)
{
    TQImage picture;
    EXPECT_TRUE(picture.GetEmpty());
    EXPECT_EQ(picture.CompressionQuality(), 25);

    // An empty picture writes a zero length and nothing else, and reads back empty.
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    picture.WriteData(stream);
    EXPECT_EQ(stream.data(), QByteArray(4, '\0'));
    stream.seek(0);
    TQImage reread;
    reread.ReadData(stream);
    EXPECT_TRUE(reread.GetEmpty());

    // A bitmap is compressed when saved; saving again writes the same bytes.
    picture.Assign(TestPicture(100, 50));
    EXPECT_FALSE(picture.HasData());
    QBuffer first, second;
    first.open(QIODevice::WriteOnly);
    second.open(QIODevice::WriteOnly);
    picture.SaveToStream(first);
    picture.SaveToStream(second);
    EXPECT_TRUE(first.data().startsWith("\xFF\xD8"));
    EXPECT_EQ(first.data(), second.data());
    EXPECT_EQ(picture.GetWidth(), 100);
    EXPECT_EQ(picture.GetHeight(), 50);

    // The component-stream form round-trips; pictures sharing data or bytes are equal.
    QBuffer component;
    component.open(QIODevice::ReadWrite);
    picture.WriteData(component);
    EXPECT_EQ(component.size(), 4 + first.data().size());
    component.seek(0);
    reread.ReadData(component);
    EXPECT_TRUE(reread.Equals(picture));
    TQImage shared;
    shared.Assign(picture);
    EXPECT_TRUE(shared.Equals(picture));
    TQImage other, another;
    EXPECT_FALSE(other.Equals(another));

    for (const auto &resize : {std::function<void()>([&] { picture.SetWidth(10); }), std::function<void()>([&] { picture.SetHeight(10); })}) {
        try {
            resize();
            ADD_FAILURE() << "a picture changed its size";
        } catch (const EInvalidGraphicOperation &error) {
            EXPECT_EQ(error.Message(), "Cannot change the size of a QIMG image");
        }
    }
}

TEST(QImg, LoadFromMemLeavesTheCallersBlockAsItWas)
{
    QByteArray block = Jpeg(TestPicture());
    block[0] = 0x42;
    const QByteArray before = block;
    TQImage picture;
    picture.LoadFromMem(block.constData(), block.size());
    EXPECT_EQ(block, before);
    EXPECT_FALSE(picture.HasData());
    EXPECT_EQ(picture.GetBitmap().size(), QSize(64, 48));

    // Damaged: an error, the block and the picture unchanged.
    QByteArray cut = before.left(before.size() / 2);
    EXPECT_EQ(JpegError([&] { picture.LoadFromMem(cut.constData(), cut.size()); }).left(11), "QIMG error ");
    EXPECT_EQ(picture.GetBitmap().size(), QSize(64, 48));
}

// A damaged baseline JPEG declaring width x height: one quantisation table, two-symbol Huffman
// tables and a scan of bytes that no table decodes; a comment segment brings it to `size` bytes.
QByteArray DeclaringJpeg(int width, int height, qsizetype size)
{
    QByteArray bytes("\xFF\xD8", 2);
    bytes += QByteArray("\xFF\xDB\x00\x43\x00", 5) + QByteArray(64, '\x01');
    bytes += QByteArray("\xFF\xC0\x00\x11\x08", 5);
    bytes += char(height >> 8);
    bytes += char(height & 255);
    bytes += char(width >> 8);
    bytes += char(width & 255);
    bytes += QByteArray("\x03\x01\x22\x00\x02\x11\x00\x03\x11\x00", 10);
    for (const char tableClass : {'\x00', '\x10'}) {
        bytes += QByteArray("\xFF\xC4\x00\x15", 4);
        bytes += tableClass;
        bytes += QByteArray("\x00\x02", 2) + QByteArray(14, '\0') + QByteArray("\x00\x01", 2);
    }
    const QByteArray scan("\xFF\xDA\x00\x0C\x03\x01\x00\x02\x00\x03\x00\x00\x3F\x00", 14);
    const qsizetype rest = size - bytes.size() - scan.size() - 2;
    if (rest > 64) {   // the comment segment
        const qsizetype comment = std::min<qsizetype>(rest - 32, 65535);
        bytes += QByteArray("\xFF\xFE", 2);
        bytes += char(comment >> 8);
        bytes += char(comment & 255);
        bytes += QByteArray(comment - 2, 'c');
    }
    bytes += scan;
    bytes += QByteArray(size - bytes.size() - 2, '\xAA');   // code 10: none of the tables has it
    bytes += QByteArray("\xFF\xD9", 2);
    return bytes;
}

// Loads the bytes into a picture with the given bound; the error of the load, empty when none.
QString LoadError(TQImage &picture, const QByteArray &bytes, qint64 maxPixels)
{
    picture.SetMaxPixels(maxPixels);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return JpegError([&] { picture.LoadFromStream(buffer); });
}

TEST(QImg, DamagedDataGivesAnErrorAndLeavesThePictureAsItWas)
{
    const QByteArray jpeg = Jpeg(TestPicture(), 90);
    TQImage picture;
    QBuffer good;
    good.setData(jpeg);
    good.open(QIODevice::ReadOnly);
    picture.LoadFromStream(good);

    // Cut short anywhere: in the header the load fails, in the scan the decoding does.
    for (const qsizetype length : {qsizetype(1), qsizetype(2), qsizetype(20), jpeg.size() / 3, jpeg.size() - 2}) {
        TQImage cut;
        QBuffer buffer;
        buffer.setData(jpeg.left(length));
        buffer.open(QIODevice::ReadOnly);
        const QString error = JpegError([&] {
            cut.LoadFromStream(buffer);
            cut.GetBitmap();
        });
        EXPECT_TRUE(error.startsWith("QIMG error #")) << "cut at " << length;
    }
    // A failed load keeps the picture it had.
    QBuffer header;
    header.setData(jpeg.left(20));
    header.open(QIODevice::ReadOnly);
    EXPECT_FALSE(JpegError([&] { picture.LoadFromStream(header); }).isEmpty());
    EXPECT_EQ(picture.Data(), jpeg);

    // A component stream whose length promises more than it holds.
    QByteArray component(4, '\0');
    component[0] = char(100);
    component += jpeg.left(50);
    QBuffer stream(&component);
    stream.open(QIODevice::ReadOnly);
    EXPECT_TRUE(JpegError([&] { picture.ReadData(stream); }).startsWith("QIMG error #"));
    EXPECT_EQ(picture.Data(), jpeg);

    // Bytes changed at random: an error or a picture of the promised size, never a crash.
    QRandomGenerator random(56);
    for (int round = 0; round < 300; ++round) {
        QByteArray changed = jpeg;
        for (int i = int(random.bounded(1, 9)); i > 0; --i)
            changed[random.bounded(int(changed.size()))] = char(random.bounded(256));
        TQImage damaged;
        QBuffer buffer;
        buffer.setData(changed);
        buffer.open(QIODevice::ReadOnly);
        bool loaded = false;
        try {
            damaged.LoadFromStream(buffer);
            loaded = true;
            const QImage &bitmap = damaged.GetBitmap();
            EXPECT_EQ(bitmap.size(), QSize(damaged.GetWidth(), damaged.GetHeight()));
        } catch (const EJPEG &) {
            EXPECT_EQ(damaged.HasData(), loaded);   // a failed load leaves the new picture empty
        }
    }
}

TEST(QImg, AStoredPictureThatDoesNotDecodeIsNamedByTableAndRow)
{
    const QByteArray tooLarge = DeclaringJpeg(1785, 65455, 230);
    TQImage picture;
    picture.SetMaxPixels(PhotoMaxPixels);
    try {
        picture.LoadFromMem(tooLarge.constData(), tooLarge.size());
        FAIL() << "the picture loaded";
    } catch (const EJPEG &error) {
        const QString text = StoredPictureError("USERPHOTO.DBF", "user 7", error);
        EXPECT_TRUE(text.startsWith("USERPHOTO.DBF, user 7: damaged or too large picture (QIMG error #"
                                    + QString::number(JERR_IMAGE_TOO_BIG)))
            << text.toStdString();
    }
    EXPECT_EQ(StoredPictureError("KEYIMAGE.DBF", "Id 3", Exception("no bitmap")), "KEYIMAGE.DBF, Id 3: damaged or too large picture (no bitmap)");
}

TEST(QImg, HeadersBeyondWhatTheBytesOrTheUseAllowAreRefusedOnLoad)
{
    // 230 damaged bytes promising 1785 x 65455 pixels; a bare 16383 x 16384 header.
    TQImage damaged;
    const QByteArray small = DeclaringJpeg(1785, 65455, 230);
    ASSERT_EQ(small.size(), 230);
    EXPECT_EQ(LoadError(damaged, small, PhotoMaxPixels), "QIMG error #" + QString::number(JERR_IMAGE_TOO_BIG));
    EXPECT_FALSE(damaged.HasData());
    EXPECT_FALSE(LoadError(damaged, DeclaringJpeg(16383, 16384, 300), PhotoMaxPixels).isEmpty());
    // Decoding data in memory checks the same before anything else.
    TQImage fromMemory;
    EXPECT_FALSE(JpegError([&] { fromMemory.LoadFromMem(small.constData(), small.size()); }).isEmpty());

    const struct {
        int Width, Height;
        qsizetype Size;
        qint64 MaxPixels;
        bool Loads;
    } cases[] = {
        {1785, 65455, 230, PhotoMaxPixels, false},               // far more than 230 bytes hold
        {16383, 16384, 300, PhotoMaxPixels, false},
        {16383, 16384, 65600, PhotoMaxPixels, false},            // the bytes would do; the use does not
        {16383, 16384, 65600, qint64(1) << 30, true},            // a use that takes it (the bytes hold it)
        {8192, 8192, 16500, PhotoMaxPixels, true},               // the largest photograph
        {8193, 8192, 16500, PhotoMaxPixels, false},
        {8192, 8192, 16300, PhotoMaxPixels, false},              // under a byte for each 4096 pixels
        {2048, 2048, 1100, KeyPictureMaxPixels, true},           // the largest key picture
        {2049, 2048, 1100, KeyPictureMaxPixels, false},
        {2049, 2048, 1100, PhotoMaxPixels, true},
        {64, 48, 200, KeyPictureMaxPixels, true},
    };
    for (const auto &c : cases) {
        TQImage picture;
        const QString error = LoadError(picture, DeclaringJpeg(c.Width, c.Height, c.Size), c.MaxPixels);
        EXPECT_EQ(error.isEmpty(), c.Loads) << c.Width << " x " << c.Height << " in " << c.Size << ": " << error.toStdString();
        if (!c.Loads)
            continue;
        EXPECT_EQ(QSize(picture.GetWidth(), picture.GetHeight()), QSize(c.Width, c.Height));
        // The scan is damaged from its first row on: decoding fails before the bitmap is made.
        EXPECT_FALSE(JpegError([&] { picture.GetBitmap(); }).isEmpty());
        // A bound lowered after loading is checked again when decoding.
        picture.SetMaxPixels(qint64(c.Width) * c.Height - 1);
        EXPECT_TRUE(JpegError([&] { picture.GetBitmap(); }).startsWith("QIMG error #"));
    }
}

TEST(QImg, DecodingReducesToTheShownSizeInEighths)
{
    QTemporaryDir dir;
    const QString original = WriteFile(dir, "original.jpg", Jpeg(TestPicture(400, 300)));
    const struct {
        QSize Shown;
        TQScale Scale;
        QSize Output;
        const char *Djpeg;
    } cases[] = {
        {QSize(), jsFullSize, QSize(400, 300), "8/8"},
        {QSize(100, 75), jsFullSize, QSize(100, 75), "2/8"},      // exactly a quarter
        {QSize(101, 75), jsFullSize, QSize(150, 113), "3/8"},     // covers both sides
        {QSize(100, 76), jsFullSize, QSize(150, 113), "3/8"},
        {QSize(20, 20), jsFullSize, QSize(50, 38), "1/8"},        // an eighth at the least
        {QSize(900, 900), jsFullSize, QSize(400, 300), "8/8"},    // never enlarged
        {QSize(300, 200), jsQuarter, QSize(100, 75), "2/8"},      // the scale reduces further
        {QSize(160, 100), jsHalf, QSize(200, 150), "4/8"},
    };
    for (const auto &c : cases) {
        TQImage picture;
        picture.LoadFromFile(original);
        picture.SetScale(c.Scale);
        picture.SetShownSize(c.Shown);
        EXPECT_EQ(QSize(picture.GetWidth(), picture.GetHeight()), c.Output) << c.Djpeg;
        EXPECT_EQ(picture.GetBitmap(), Djpeg(original, {"-scale", c.Djpeg})) << c.Djpeg;
    }
    // A new shown size decodes again.
    TQImage picture;
    picture.LoadFromFile(original);
    picture.SetShownSize(QSize(50, 30));
    EXPECT_EQ(picture.GetBitmap().size(), QSize(50, 38));
    picture.SetShownSize(QSize(200, 150));
    EXPECT_EQ(picture.GetBitmap().size(), QSize(200, 150));
}

TEST(QImg, AProgressHandlerStopsDecodingAndEncoding)
{
    TQImage picture;
    picture.Assign(TestPicture());
    picture.OnProgress = [](TQImage &, TProgressStage stage, int, const QRect &, bool &abort) { abort = stage == psStarting; };
    picture.Compress();
    EXPECT_FALSE(picture.HasData());   // left without data

    TQImage loaded;
    QBuffer buffer;
    buffer.setData(Jpeg(TestPicture()));
    buffer.open(QIODevice::ReadOnly);
    loaded.LoadFromStream(buffer);
    loaded.OnProgress = picture.OnProgress;
    EXPECT_TRUE(loaded.GetBitmap().isNull());
    loaded.OnProgress = {};
    EXPECT_EQ(loaded.GetBitmap().size(), QSize(64, 48));
}

} // namespace QImgTests
