#pragma once
#include "platform/os/Exception.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

// A floor-plan stream that cannot be read: cut short, an unknown property or value type, a length
// past its end.
class EFloorPlanError : public Exception {
public:
    using Exception::Exception;
};

// What the floor-plan stream holds of one table on a plan. The pictures are kept as the BMP file
// images the stream carries, so a table that was not changed is written back byte for byte.
struct TFloorPlanTable {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool CanDrag = false;
    QByteArray PictureBmp;   // the composed image shown on the plan; empty: none
    QByteArray ImageBmp;     // the bare table picture; empty: none
    // The font's charset and colour: an identifier (QString, "DEFAULT_CHARSET") or a number (int).
    QVariant FontCharset = QStringLiteral("DEFAULT_CHARSET");
    QVariant FontColor = QStringLiteral("clWindowText");
    int FontHeight = -11;    // pixels, negative: 8 points at 96 dots per inch
    QString FontName = QStringLiteral("Tahoma");
    QStringList FontStyle;   // among "fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"
    QString Number;
    QString TableName;
    int StickerX = 0, StickerY = 0;
    int Seats = 4;

    bool operator==(const TFloorPlanTable &) const = default;
};

namespace FloorPlanStream {

// The stream of the tables in order: an empty list is the two bytes 1, 0.
QByteArray Write(const std::vector<TFloorPlanTable> &tables);
// The tables of a stream; an empty stream holds none. Throws EFloorPlanError.
std::vector<TFloorPlanTable> Read(const QByteArray &stream);

// A BMP file image of a picture (24 bits a pixel, bottom-up rows), and the picture of one.
QByteArray EncodeBmp(const QImage &image);
QImage DecodeBmp(const QByteArray &bmp);

} // namespace FloorPlanStream

namespace PictureBlob {

// The picture of a picture blob: a BMP file image, with or without the database engine's 8-byte
// graphic header in front (skipped when it is consistent). Empty blob: an empty picture; bytes
// that are no picture: a null image and `ok` false.
QImage Read(const QByteArray &blob, bool *ok = nullptr);
// The blob of a picture: the bare BMP image (empty for an empty picture); with the graphic
// header for a field of the graphic type.
QByteArray Write(const QImage &image, bool graphicField = false);

} // namespace PictureBlob
