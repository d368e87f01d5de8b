/*
 * Checks how key pictures turn into table blobs and back: WriteBlob picks a bitmap or JPEG form,
 * FormOf names the form of given bytes, and DecodeBlob and ReadBlob turn them into a picture. The
 * two readers differ on damaged data, where DecodeBlob raises and ReadBlob gives a null picture.
 * Many inputs are made by writing a valid blob and then overwriting header fields at fixed
 * offsets. The interop tests exchange files with Pillow and djpeg, so that writer and reader
 * cannot merely agree with each other.
 */
#include "foundation/QImg.h"
#include "keyboards/KeyImageFormat.h"
#include "keyboards/tests/KeyImageFixture.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdio>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <jerror.h>

using namespace KeyImageFormat;

namespace {

// Puts eight little-endian bytes before a bitmap file: the 16-bit values 1 and 0x0100, then the
// bitmap's length in 32 bits. A bitmap of 300 bytes gets 01 00 00 01 2C 01 00 00.
QByteArray WithGraphicHeader(const QByteArray &bitmap)
{
    QByteArray blob(8, '\0');
    qToLittleEndian<quint16>(1, blob.data());
    qToLittleEndian<quint16>(0x0100, blob.data() + 2);
    qToLittleEndian<quint32>(quint32(bitmap.size()), blob.data() + 4);
    return blob + bitmap;
}

// Returns the trimmed standard output, or a text starting with "failed: " when the program does
// not start, runs past 60 seconds or exits with a code other than 0. Callers have to look for that
// prefix or compare the whole output.
QString RunTool(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// ASSERT_TRUE can only be used in a function returning void. It ends just this helper; the calling
// test records the failure and goes on.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(KeyImageFormat, SizeLimitChoosesBitmapOrJpeg)
{
    struct Case { int width, height; TBlobForm form; };
    // The limit is on each side and not on the area: 65 x 10 has only 650 pixels against 4096 in
    // 64 x 64, yet it becomes a JPEG.
    const Case cases[] = {{64, 64, TBlobForm::Bitmap}, {1, 1, TBlobForm::Bitmap}, {65, 10, TBlobForm::Jpeg},
                          {10, 65, TBlobForm::Jpeg}, {200, 120, TBlobForm::Jpeg}};
    for (const Case &c : cases) {
        const QByteArray blob = WriteBlob(SamplePicture(c.width, c.height));
        EXPECT_EQ(FormOf(blob), c.form) << c.width << "x" << c.height;
        const QImage back = ReadBlob(blob);
        // Only the size is compared, because JPEG does not give back the exact pixels.
        EXPECT_EQ(back.size(), QSize(c.width, c.height)) << c.width << "x" << c.height;
    }
}

TEST(KeyImageFormat, BitmapBytesAreFixedAndLossless)
{
    const QImage picture = SamplePicture(3, 2);
    const QByteArray blob = WriteBlob(picture);
    // 14 + 40 header bytes, rows of 3 pixels padded to 12 bytes, stored bottom-up.
    ASSERT_EQ(blob.size(), 54 + 2 * 12);
    EXPECT_EQ(blob.left(2), QByteArray("BM"));
    // In a BMP file offset 2 holds the file size, offset 10 the start of the pixel rows and offset
    // 28 the bits per pixel.
    EXPECT_EQ(qFromLittleEndian<quint32>(blob.constData() + 2), quint32(blob.size()));
    EXPECT_EQ(qFromLittleEndian<quint32>(blob.constData() + 10), 54u);
    EXPECT_EQ(qFromLittleEndian<quint16>(blob.constData() + 28), 24);
    // Skipping one 12-byte row reaches the second stored row, which is the top one. Pixels are
    // stored blue, green, red, and the explicit length 3 is needed because the text starts with
    // zero bytes.
    EXPECT_EQ(QByteArray(blob.constData() + 54 + 12, 3), QByteArray("\x00\x00\xff", 3));   // top-left red, last row
    EXPECT_EQ(ReadBlob(blob), picture);
    // Writing the same picture twice must give identical bytes.
    EXPECT_EQ(WriteBlob(picture), blob);
}

TEST(KeyImageFormat, OtherBitmapLayoutsAreRead)
{
    // Top-down rows (negative height).
    QImage picture(1, 2, QImage::Format_RGB32);
    picture.setPixelColor(0, 0, Qt::red);
    picture.setPixelColor(0, 1, Qt::blue);
    QByteArray topDown = BitmapFileBytes(picture);
    // Offset 22 is the height. Each row is one pixel of 3 bytes padded to 4, so swapping bytes
    // 54-57 with 58-61 reverses the two rows, and together with the height of -2 the picture stays
    // the same.
    qToLittleEndian<qint32>(-2, topDown.data() + 22);
    std::swap_ranges(topDown.begin() + 54, topDown.begin() + 58, topDown.begin() + 58);
    EXPECT_EQ(ReadBlob(topDown), picture);

    // A palette bitmap as another program writes it goes through the general decoder.
    QImage indexed(5, 3, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 0), qRgb(10, 200, 30)});
    indexed.fill(1);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(indexed.save(&buffer, "BMP"));
    // With 24 bits per pixel this would only repeat the plain layout and prove nothing about
    // palettes.
    ASSERT_NE(qFromLittleEndian<quint16>(bytes.constData() + 28), 24);
    const QImage read = ReadBlob(bytes);
    ASSERT_EQ(read.size(), QSize(5, 3));
    EXPECT_EQ(read.pixelColor(4, 2), QColor(10, 200, 30));
}

TEST(KeyImageFormat, TransparentPartsAreWrittenWhite)
{
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    // Qt::transparent is black with alpha 0, so an alpha channel simply dropped would show here as
    // black.
    EXPECT_EQ(ReadBlob(WriteBlob(picture)).pixelColor(1, 1), QColor(Qt::white));
}

TEST(KeyImageFormat, GraphicHeaderIsReadAndWrittenBackPlain)
{
    const QImage picture = SamplePicture(10, 7);
    const QByteArray blob = WithGraphicHeader(BitmapFileBytes(picture));
    EXPECT_EQ(FormOf(blob), TBlobForm::GraphicHeader);
    const QImage read = ReadBlob(blob);
    EXPECT_EQ(read, picture);
    // A QImage carries nothing of the header it was read from, so writing it again chooses the
    // form by size alone.
    EXPECT_EQ(FormOf(WriteBlob(read)), TBlobForm::Bitmap);
    EXPECT_EQ(FormOf(WriteBlob(SamplePicture(90, 90))), TBlobForm::Jpeg);
}

// A key picture may have 2048 x 2048 pixels at most, as a bitmap or as JPEG data; JPEG data is
// decoded only as large as it is shown.
TEST(KeyImageFormat, PicturesBeyondTheKeyBoundAreRefusedAndJpegDecodesToTheShownSize)
{
    // The blobs declare the size in their headers; their data is that of a small picture.
    const auto jpegDeclaring = [](int width, int height) {
        // At 100 x 100 the sample is over the 64-pixel limit and therefore written as JPEG. FF C0
        // marks the baseline frame header: two marker bytes, two length bytes and one precision
        // byte come before the height at +5 and the width at +7, both big-endian.
        QByteArray blob = WriteBlob(SamplePicture(100, 100));
        const qsizetype frame = blob.indexOf("\xFF\xC0");
        qToBigEndian<quint16>(quint16(height), blob.data() + frame + 5);
        qToBigEndian<quint16>(quint16(width), blob.data() + frame + 7);
        return blob + QByteArray(4096, '\0');
    };
    const auto bitmapDeclaring = [](int width, int height) {
        QByteArray blob = BitmapFileBytes(SamplePicture(4, 4));
        // Offsets 18 and 22 are the bitmap's width and height; the rows of the 4 x 4 picture stay
        // as they are.
        qToLittleEndian<qint32>(width, blob.data() + 18);
        qToLittleEndian<qint32>(height, blob.data() + 22);
        return blob;
    };
    // Sorts the outcome into "too big", "damaged" or an empty string for a blob that decodes. JPEG
    // errors are told apart by libjpeg's code and the others by their message text, so a change of
    // that wording breaks the bitmap cases.
    const auto error = [](const QByteArray &blob) {
        try {
            DecodeBlob(blob);
        } catch (const EJPEG &e) {
            return e.Code() == JERR_IMAGE_TOO_BIG ? QStringLiteral("too big") : QStringLiteral("damaged");
        } catch (const Exception &e) {
            return e.Message().contains(QStringLiteral("is not possible")) ? QStringLiteral("too big") : QStringLiteral("damaged");
        }
        return QString();
    };
    // 2048 x 2048 must get past the size check and fail only on its data, which shows that the
    // bound itself is allowed. One pixel more on one side is refused. The height 65455 is still
    // under libjpeg's own limit of 65500, so the refusal has to come from the key bound.
    EXPECT_EQ(error(jpegDeclaring(2048, 2048)), "damaged");
    EXPECT_EQ(error(jpegDeclaring(2049, 2048)), "too big");
    EXPECT_EQ(error(jpegDeclaring(1785, 65455)), "too big");
    EXPECT_EQ(error(bitmapDeclaring(2048, 2048)), "damaged");
    // A negative height means top-down rows, so the bound has to apply to its magnitude.
    EXPECT_EQ(error(bitmapDeclaring(2048, -2049)), "too big");

    const QByteArray jpeg = WriteBlob(SamplePicture(400, 300));
    EXPECT_EQ(DecodeBlob(jpeg).size(), QSize(400, 300));
    // JPEG data is reduced in eighths to the smallest size that still covers the one asked for.
    // 100 x 75 is exactly 2/8 of 400 x 300. For 120 x 40 the width decides: 2/8 gives only 100, so
    // 3/8 is used, which is 150 x 112.5, rounded up to 113. A larger request never enlarges the
    // picture.
    EXPECT_EQ(DecodeBlob(jpeg, QSize(100, 75)).size(), QSize(100, 75));
    EXPECT_EQ(ReadBlob(jpeg, QSize(120, 40)).size(), QSize(150, 113));
    EXPECT_EQ(DecodeBlob(jpeg, QSize(1000, 1000)).size(), QSize(400, 300));
}

TEST(KeyImageFormat, UnreadableBlobsGiveEmptyPictures)
{
    QByteArray overrun = BitmapFileBytes(SamplePicture(20, 20));
    // 5000 rows of 60 bytes would need 300000 bytes, while only 1200 are stored.
    qToLittleEndian<qint32>(5000, overrun.data() + 22);       // height far past the rows stored
    QByteArray badOffset = BitmapFileBytes(SamplePicture(4, 4));
    qToLittleEndian<quint32>(0x7fffffff, badOffset.data() + 10);
    // The whole file has 54 + 20 * 60 = 1254 bytes; 300 of them hold the header, four full rows
    // and 6 bytes of the fifth.
    const QByteArray cut = BitmapFileBytes(SamplePicture(20, 20)).left(300);
    const QByteArray jpeg = WriteBlob(SamplePicture(100, 100));
    struct Case { const char *what; QByteArray blob; bool raises; };
    // Inputs of seven bytes or fewer count as no picture and raise nothing, even when they begin
    // like a JPEG or a bitmap. The longer ones raise in DecodeBlob.
    const Case cases[] = {
        {"null", QByteArray(), false},
        {"five bytes", QByteArray("\xff\xd8\xff\x00\x01", 5), false},
        {"seven bytes BM", QByteArray("BM\x01\x02\x03\x04\x05", 7), false},
        {"not JPEG", QByteArray("this is no picture at all"), true},
        {"bitmap taller than its rows", overrun, true},
        {"bitmap offset past the end", badOffset, true},
        {"bitmap cut short", cut, true},
        {"JPEG cut short", jpeg.left(jpeg.size() / 3), true},
        {"graphic header over a cut bitmap", WithGraphicHeader(cut), true},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(ReadBlob(c.blob).isNull()) << c.what;
        if (c.raises)
            EXPECT_THROW(DecodeBlob(c.blob), Exception) << c.what;
        else
            EXPECT_NO_THROW(DecodeBlob(c.blob)) << c.what;
    }
}

TEST(KeyImageFormatInterop, PillowAndDjpegReadWhatWeWrite)
{
    QTemporaryDir dir;
    const QString bmp = dir.filePath(QStringLiteral("key.bmp"));
    const QString jpg = dir.filePath(QStringLiteral("key.jpg"));
    WriteFile(bmp, WriteBlob(SamplePicture(48, 33)));
    WriteFile(jpg, WriteBlob(SamplePicture(120, 80)));
    // The red corner proves the row order, and the colour at (5, 5) proves that red and blue are
    // not exchanged.
    EXPECT_EQ(RunTool(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-c"),
                       QStringLiteral("import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load(); "
                                      "print(im.format, im.size[0], im.size[1], im.mode, im.getpixel((0, 0)), im.getpixel((5, 5)))"),
                       bmp}),
              QStringLiteral("BMP 48 33 RGB (255, 0, 0) (20, 120, 200)"));
    // The pixel bytes after the header are binary and do not survive the conversion to text, so
    // only the start of the output is compared.
    const QString ppm = RunTool(QStringLiteral("djpeg"), {QStringLiteral("-pnm"), jpg});
    EXPECT_TRUE(ppm.startsWith(QStringLiteral("P6\n120 80\n255"))) << ppm.left(40).toStdString();
}

TEST(KeyImageFormatInterop, GraphicHeaderMadeByPythonReadsBack)
{
    QTemporaryDir dir;
    const QString blobFile = dir.filePath(QStringLiteral("old.blob"));
    // The format '<HHI' packs 2 + 2 + 4 bytes without padding, the same layout as
    // WithGraphicHeader, but around a bitmap that another program wrote.
    const QString script = QStringLiteral(
        "import io, struct, sys\n"
        "from PIL import Image\n"
        "im = Image.new('RGB', (30, 20), (10, 200, 30))\n"
        "im.putpixel((0, 0), (255, 0, 0))\n"
        "buf = io.BytesIO(); im.save(buf, 'BMP'); bmp = buf.getvalue()\n"
        "open(sys.argv[1], 'wb').write(struct.pack('<HHI', 1, 0x0100, len(bmp)) + bmp)\n");
    // The script prints nothing, so success gives an empty text and only the prefix can show a
    // failure.
    ASSERT_FALSE(RunTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, blobFile}).startsWith(QStringLiteral("failed")));
    QFile file(blobFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray blob = file.readAll();
    EXPECT_EQ(FormOf(blob), TBlobForm::GraphicHeader);
    const QImage read = ReadBlob(blob);
    ASSERT_EQ(read.size(), QSize(30, 20));
    EXPECT_EQ(read.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(read.pixelColor(10, 10), QColor(10, 200, 30));
}
