#pragma once
#include <QByteArray>
#include <QImage>

class TField;

// The picture field of the key-image library (KEYIMAGE.DBF's IMAGE), which the tills read.
// Written: a picture of at most 64 x 64 pixels as the bytes of a 24-bit Windows bitmap file
// ("BM", 14-byte file header, 40-byte info header, bottom-up rows), a larger one as the JPEG data
// TQImage writes with its default settings. Read: the 8-byte graphic header form of older rows
// (count 1, kind 0x0100, size = blob length - 8, little-endian, then a bitmap file), a bitmap
// file, or JPEG data, tested in that order. Fewer than 8 bytes is no picture.
namespace KeyImageFormat {

inline constexpr int MaxBitmapSide = 64;
inline constexpr int GraphicHeaderSize = 8;

enum class TBlobForm { None, GraphicHeader, Bitmap, Jpeg };
TBlobForm FormOf(const QByteArray &blob);

// The picture a blob holds; raises EInvalidGraphic for a bitmap that can not be read and EJPEG
// for JPEG data that can not be decoded. A blob shorter than 8 bytes gives an empty picture.
// Pictures of more than KeyPictureMaxPixels are refused. JPEG data is decoded only as large as
// needed to cover `shownAtMost` (empty: full size).
QImage DecodeBlob(const QByteArray &blob, QSize shownAtMost = QSize());
// The same, never raising: anything unreadable is an empty picture.
QImage ReadBlob(const QByteArray &blob, QSize shownAtMost = QSize());
// The picture of a table's picture field in its current row. One that can not be read gives an
// empty picture: the reason, naming the table and `row`, goes to the log and into `damage` (when
// given; emptied for a picture that reads), so that the window showing it can say so.
QImage ReadStoredPicture(const TField &field, const QString &row, QString *damage = nullptr, QSize shownAtMost = QSize());
// The largest a key picture is drawn: a key is never larger than the screen.
QSize LargestShownSize();

// A bitmap file image (no graphic header); raises EInvalidGraphic when its header names sizes or
// an offset that run past the bytes, or when it does not decode.
QImage DecodeBitmapFile(const char *data, qsizetype size);

// The picture drawn onto a white bitmap of its own size (transparent parts become white).
QImage Flatten(const QImage &picture);
// The bytes of a 24-bit bottom-up bitmap file of the picture, always laid out the same way.
QByteArray BitmapFileBytes(const QImage &picture);
// The field's bytes for a picture (empty for an empty picture).
QByteArray WriteBlob(const QImage &picture);

} // namespace KeyImageFormat
