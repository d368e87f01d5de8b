/*
 * Turns a stored picture blob into a QImage and a QImage back into a blob. Reading goes from
 * FormOf, which tells the form by the first bytes, through DecodeBlob to the bitmap or JPEG
 * decoder; ReadBlob and ReadStoredPicture wrap that path and turn an Exception into an empty
 * picture. Writing flattens the picture onto white first and then chooses bitmap or JPEG by its
 * size. The functions share no state, and decoded pictures come back as RGB32.
 */
#include "keyboards/KeyImageFormat.h"

#include "foundation/QImg.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QScreen>
#include <QPainter>
#include <QtEndian>

namespace KeyImageFormat {
namespace {

// Together 54 bytes, which is the pixel offset in the files BitmapFileBytes writes.
constexpr int FileHeaderSize = 14;
constexpr int InfoHeaderSize = 40;

quint16 U16At(const char *p) { return qFromLittleEndian<quint16>(p); }
quint32 U32At(const char *p) { return qFromLittleEndian<quint32>(p); }
qint32 I32At(const char *p) { return qFromLittleEndian<qint32>(p); }

void PutU16(char *p, quint16 v) { qToLittleEndian(v, p); }
void PutU32(char *p, quint32 v) { qToLittleEndian(v, p); }

[[noreturn]] void BadBitmap(const QString &why)
{
    throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid: %1.").arg(why));
}

// The common form, ours included, read directly: much faster than a general decoder per picture.
QImage Read24BitRows(const char *pixels, int width, int height, bool topDown)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Rows are padded to whole 4-byte units: 10 pixels take 240 bits, (240 + 31) / 32 = 8 units,
    // so 32 bytes for 30 bytes of colour. The caller must have checked that all rows are present.
    const qsizetype rowBytes = ((qsizetype(width) * 24 + 31) / 32) * 4;
    for (int y = 0; y < height; ++y) {
        // In a bottom-up file the last stored row is the top of the picture: with height 3, y = 0
        // reads row 2. The bytes of a pixel come as blue, green, red.
        const auto *in = reinterpret_cast<const uchar *>(pixels + rowBytes * (topDown ? y : height - 1 - y));
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x, in += 3)
            out[x] = qRgb(in[2], in[1], in[0]);
    }
    return image;
}

bool HasGraphicHeader(const QByteArray &blob)
{
    if (blob.size() < GraphicHeaderSize)
        return false;
    const char *p = blob.constData();
    // The size must match exactly: a 12342-byte bitmap file makes a 12350-byte blob whose size
    // field says 12342.
    return U16At(p) == 1 && U16At(p + 2) == 0x0100 && qint64(U32At(p + 4)) == qint64(blob.size()) - GraphicHeaderSize;
}

} // namespace

TBlobForm FormOf(const QByteArray &blob)
{
    if (blob.size() < GraphicHeaderSize)
        return TBlobForm::None;
    if (HasGraphicHeader(blob))
        return TBlobForm::GraphicHeader;
    if (blob.startsWith("BM"))
        return TBlobForm::Bitmap;
    // Whatever has neither other mark is taken for JPEG; data that is none shows up only when
    // decoding fails.
    return TBlobForm::Jpeg;
}

QImage DecodeBitmapFile(const char *data, qsizetype size)
{
    if (size < FileHeaderSize + 12 || data[0] != 'B' || data[1] != 'M')
        BadBitmap(QStringLiteral("the header is missing"));
    const quint32 offBits = U32At(data + 10);
    const quint32 infoSize = U32At(data + 14);
    if (infoSize < 12 || qint64(FileHeaderSize) + infoSize > size || offBits > quint64(size))
        BadBitmap(QStringLiteral("the header runs past the data"));
    // 64-bit values let the sign change of the height and the product of the sides below work
    // without overflow.
    qint64 width = 0, height = 0, bits = 0, compression = 0;
    // The 12-byte info header has unsigned 16-bit sides, so such a bitmap can not be top-down.
    if (infoSize == 12) {
        width = U16At(data + 18);
        height = U16At(data + 20);
        bits = U16At(data + 24);
    } else {
        width = I32At(data + 18);
        height = I32At(data + 22);
        bits = U16At(data + 28);
        compression = U32At(data + 30);
    }
    const bool topDown = height < 0;
    height = topDown ? -height : height;
    if (width <= 0 || height <= 0 || width * height > KeyPictureMaxPixels)
        BadBitmap(QStringLiteral("the size %1 x %2 is not possible").arg(width).arg(height));
    if (compression == 0) {   // uncompressed rows: they must all be there
        // The same padding rule for any depth: 10 pixels of 1 bit still take 4 bytes a row.
        const qint64 rowBytes = ((width * bits + 31) / 32) * 4;
        if (qint64(offBits) + rowBytes * height > size)
            BadBitmap(QStringLiteral("the rows run past the data"));
    }
    if (compression == 0 && bits == 24 && infoSize >= InfoHeaderSize)
        return Read24BitRows(data + offBits, int(width), int(height), topDown);
    // Other depths, compressed rows and the 12-byte header go to Qt's own BMP reader.
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar *>(data), int(qMin<qsizetype>(size, INT_MAX)), "BMP"))
        BadBitmap(QStringLiteral("it can not be decoded"));
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage DecodeBlob(const QByteArray &blob, QSize shownAtMost)
{
    switch (FormOf(blob)) {
    case TBlobForm::None:
        return {};
    case TBlobForm::GraphicHeader:
        return DecodeBitmapFile(blob.constData() + GraphicHeaderSize, blob.size() - GraphicHeaderSize);
    case TBlobForm::Bitmap:
        return DecodeBitmapFile(blob.constData(), blob.size());
    case TBlobForm::Jpeg: {
        TQImage jpeg;
        // Both limits have to be set before LoadFromStream, which does the decoding.
        jpeg.SetMaxPixels(KeyPictureMaxPixels);
        jpeg.SetShownSize(shownAtMost);
        QBuffer buffer;
        buffer.setData(blob);
        buffer.open(QIODevice::ReadOnly);
        jpeg.LoadFromStream(buffer);
        return jpeg.GetBitmap().convertToFormat(QImage::Format_RGB32);
    }
    }
    return {};
}

QImage ReadBlob(const QByteArray &blob, QSize shownAtMost)
{
    try {
        return DecodeBlob(blob, shownAtMost);
    } catch (const Exception &) {
        return {};
    }
}

QImage ReadStoredPicture(const TField &field, const QString &row, QString *damage, QSize shownAtMost)
{
    // Emptied first, so an empty picture with empty `damage` means that none is stored, and one
    // with text means that it could not be read.
    if (damage)
        damage->clear();
    try {
        return DecodeBlob(field.AsBytes(), shownAtMost);
    } catch (const Exception &error) {
        const QString reason = StoredPictureError(field.DataSet().TableName(), row, error);
        Logger()->LogError(reason);
        if (damage)
            *damage = reason;
        return {};
    }
}

QSize LargestShownSize()
{
    // Without a GUI application there is no screen to ask; the empty size then makes DecodeBlob
    // decode at full size.
    const QScreen *screen = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? screen->size() : QSize();
}

QImage Flatten(const QImage &picture)
{
    QImage flat(picture.size(), QImage::Format_RGB32);
    // A new QImage has undefined contents, so the fill must come before drawing.
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, picture);
    painter.end();
    return flat;
}

QByteArray BitmapFileBytes(const QImage &picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width(), height = rgb.height();
    const int rowBytes = ((width * 24 + 31) / 32) * 4;
    const int imageSize = rowBytes * height;
    // The zero fill supplies the header fields not set below, among them compression 0, and the
    // padding at the row ends, so equal pictures give equal bytes. A 64 x 64 picture gives 64 *
    // 192 + 54 = 12342 bytes.
    QByteArray bytes(FileHeaderSize + InfoHeaderSize + imageSize, '\0');
    char *p = bytes.data();
    p[0] = 'B';
    p[1] = 'M';
    PutU32(p + 2, quint32(bytes.size()));
    PutU32(p + 10, FileHeaderSize + InfoHeaderSize);
    char *info = p + FileHeaderSize;
    PutU32(info, InfoHeaderSize);
    PutU32(info + 4, quint32(width));
    PutU32(info + 8, quint32(height));   // positive: rows bottom-up
    PutU16(info + 12, 1);
    PutU16(info + 14, 24);
    PutU32(info + 20, quint32(imageSize));
    char *pixels = info + InfoHeaderSize;
    for (int y = 0; y < height; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(height - 1 - y));
        char *out = pixels + qsizetype(y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            *out++ = char(qBlue(line[x]));
            *out++ = char(qGreen(line[x]));
            *out++ = char(qRed(line[x]));
        }
    }
    return bytes;
}

QByteArray WriteBlob(const QImage &picture)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return {};
    // Neither form written here keeps transparency, so it is resolved to white before the choice.
    const QImage flat = Flatten(picture);
    // Both sides must fit: 64 x 64 is stored as a bitmap, 64 x 65 as JPEG.
    if (flat.width() <= MaxBitmapSide && flat.height() <= MaxBitmapSide)
        return BitmapFileBytes(flat);
    TQImage jpeg;
    jpeg.Assign(flat);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    jpeg.SaveToStream(buffer);
    return buffer.data();
}

} // namespace KeyImageFormat
