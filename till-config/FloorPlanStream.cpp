/*
 * Turns a list of floor-plan tables into a binary component stream and back, and converts pictures
 * between QImage, BMP bytes and database blobs. Write sends the tables through one TWriter, whose
 * buffer grows as names, type bytes and values are appended. Read walks the same layout with a
 * TReader, whose position only moves forward, and hands each value to the setter that Properties()
 * holds for its name. The layout carries no count of tables or properties: zero bytes end the
 * sets, the properties, the children and the list, so both sides must agree on where each one
 * stands.
 */
#include "till-config/FloorPlanStream.h"

#include "platform/db/CodePage.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <functional>
#include <limits>

namespace FloorPlanStreamDetail {

// Value types of the component stream.
enum : unsigned char {
    // These numbers are the bytes in the stream itself, so they must not be renumbered. TWriter
    // emits no vaNull, vaNil or vaWString, but TReader::Value accepts them; vaList is valid only
    // as the first byte of the stream and is refused as a property value.
    vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaString = 6, vaIdent = 7, vaFalse = 8,
    vaTrue = 9, vaBinary = 10, vaSet = 11, vaLString = 12, vaNil = 13, vaWString = 18, vaUTF8String = 20
};

const char *const TableClass = "TPosTable";
const char *const BitmapClass = "TBitmap";

// Appends stream elements to Bytes. The methods that take a name and a value write the name first,
// then the type byte, then the content, which is the order Read expects.
class TWriter {
public:
    QByteArray Bytes;

    void Byte(unsigned char value) { Bytes.append(char(value)); }
    void Int32(qint32 value)
    {
        char raw[4];
        qToLittleEndian(value, raw);
        Bytes.append(raw, 4);
    }
    // The length goes into a single byte, so the text may hold at most 255 bytes. An empty text
    // gives a lone 0, which a reader takes as an end mark where a property name or set member is
    // due.
    void ShortString(const QByteArray &text)
    {
        Byte(static_cast<unsigned char>(text.size()));
        Bytes += text;
    }
    void Name(const char *name) { ShortString(QByteArray(name)); }
    void Integer(const char *name, int value)
    {
        // The narrowest type that holds the value is chosen: -11 becomes vaInt8 and the byte F5,
        // 200 no longer fits a signed byte and becomes vaInt16 with C8 00, and 40000 needs
        // vaInt32.
        Name(name);
        if (value >= std::numeric_limits<qint8>::min() && value <= std::numeric_limits<qint8>::max()) {
            Byte(vaInt8);
            Byte(static_cast<unsigned char>(qint8(value)));
        } else if (value >= std::numeric_limits<qint16>::min() && value <= std::numeric_limits<qint16>::max()) {
            Byte(vaInt16);
            char raw[2];
            qToLittleEndian(qint16(value), raw);
            Bytes.append(raw, 2);
        } else {
            Byte(vaInt32);
            Int32(value);
        }
    }
    void Boolean(const char *name, bool value)
    {
        Name(name);
        Byte(value ? vaTrue : vaFalse);
    }
    void String(const char *name, const QString &value)
    {
        Name(name);
        QByteArray encoded;
        if (!TCodePage::Windows1252().Encode(value, encoded)) {
            // Text the tills' code page cannot hold goes as UTF-8, which their reader also takes.
            encoded = value.toUtf8();
            Byte(vaUTF8String);
            Int32(qint32(encoded.size()));
        } else if (encoded.size() <= 255) {
            // A vaString has a one-byte length, so 255 encoded bytes still fit here and 256 go to
            // the vaLString branch with its 32-bit length. The encoded size counts, not the number
            // of characters.
            Byte(vaString);
            Byte(static_cast<unsigned char>(encoded.size()));
        } else {
            Byte(vaLString);
            Int32(qint32(encoded.size()));
        }
        Bytes += encoded;
    }
    void IdentOrInteger(const char *name, const QVariant &value)
    {
        // The variant's own type decides the form: a QString goes out as an identifier, anything
        // else as a number through toInt. IdentOrIntegerOf returns the same two kinds, so a value
        // that was read keeps its form when written.
        if (value.typeId() == QMetaType::QString) {
            Name(name);
            Byte(vaIdent);
            ShortString(value.toString().toLatin1());
        } else {
            Integer(name, value.toInt());
        }
    }
    void Set(const char *name, const QStringList &members)
    {
        Name(name);
        Byte(vaSet);
        for (const QString &member : members)
            ShortString(member.toLatin1());
        // The empty name ends the set, which has no count: a set of just fsBold is the type byte,
        // 6, the six letters, then 0.
        Byte(0);
    }
    void Picture(const char *name, const QByteArray &bmp)
    {
        Name(name);
        Byte(vaBinary);
        // The outer length covers all that follows it: the class name with its length byte (1 +
        // 7), the inner 32-bit length (4) and the image. A BMP of 100 bytes gives 112 here and 100
        // below. PictureOf refuses the value if the two do not agree.
        Int32(qint32(1 + qstrlen(BitmapClass) + 4 + bmp.size()));
        Name(BitmapClass);
        Int32(qint32(bmp.size()));
        Bytes += bmp;
    }
};

// One value as read: its type and what it holds.
struct TValue {
    unsigned char Type = vaNull;
    qint64 Integer = 0;
    QString Text;          // strings and identifiers
    QByteArray Binary;
    QStringList Members;   // sets
};

// Reads the stream front to back and throws EFloorPlanError instead of reading past the end. It
// keeps a reference to the bytes, not a copy, so the array must outlive the reader.
class TReader {
public:
    explicit TReader(const QByteArray &bytes) : FBytes(bytes) {}

    bool AtEnd() const { return FPos >= FBytes.size(); }
    qsizetype Position() const { return FPos; }

    unsigned char Byte()
    {
        Need(1);
        return static_cast<unsigned char>(FBytes[FPos++]);
    }
    QByteArray Take(qint64 count, const char *what)
    {
        // The count is compared with what is left rather than added to the position, so a huge
        // length cannot overflow. Lengths come from signed 32-bit numbers, hence the test for
        // negative ones. The position moves only after the check has passed.
        if (count < 0 || count > FBytes.size() - FPos)
            throw EFloorPlanError(QStringLiteral("the %1 at byte %2 runs past the end of the stream").arg(QLatin1String(what)).arg(FPos));
        const QByteArray part = FBytes.mid(FPos, count);
        FPos += count;
        return part;
    }
    qint32 Int32()
    {
        const QByteArray raw = Take(4, "number");
        return qFromLittleEndian<qint32>(raw.constData());
    }
    QByteArray ShortString() { return Take(Byte(), "name"); }

    // Reads the type byte and then exactly the content that type calls for, so that the next read
    // starts at the following property name. An unknown type has no known length and cannot be
    // skipped, which is why it ends the reading.
    TValue Value()
    {
        TValue value;
        value.Type = Byte();
        switch (value.Type) {
        case vaInt8: value.Integer = qint8(Byte()); break;
        case vaInt16: value.Integer = qFromLittleEndian<qint16>(Take(2, "number").constData()); break;
        case vaInt32: value.Integer = Int32(); break;
        // These types are complete with the type byte; no content follows, and BooleanOf later
        // tells true from false by the type alone.
        case vaFalse:
        case vaTrue:
        case vaNil:
        case vaNull: break;
        case vaString: value.Text = TCodePage::Windows1252().Decode(ShortString()); break;
        case vaLString: value.Text = TCodePage::Windows1252().Decode(Take(Int32(), "text")); break;
        case vaUTF8String: value.Text = QString::fromUtf8(Take(Int32(), "text")); break;
        case vaWString: {
            const qint32 units = Int32();
            // The length counts 16-bit units, so three units take six bytes. The limit keeps the
            // doubled length within 32 bits. The message subtracts 4 because Int32 has already
            // moved past the length field.
            if (units < 0 || units > (std::numeric_limits<qint32>::max() / 2))
                throw EFloorPlanError(QStringLiteral("a text length at byte %1 is impossible").arg(FPos - 4));
            const QByteArray raw = Take(qint64(units) * 2, "text");
            value.Text.resize(units);
            for (qint32 i = 0; i < units; ++i)
                value.Text[i] = QChar(qFromLittleEndian<quint16>(raw.constData() + 2 * i));
            break;
        }
        case vaIdent: value.Text = QString::fromLatin1(ShortString()); break;
        case vaBinary: value.Binary = Take(Int32(), "binary value"); break;
        case vaSet:
            // Members follow one another until an empty one; that closing 0 is consumed here, and
            // an empty set is just the 0.
            for (QByteArray member = ShortString(); !member.isEmpty(); member = ShortString())
                value.Members << QString::fromLatin1(member);
            break;
        default:
            throw EFloorPlanError(QStringLiteral("unknown value type %1 at byte %2").arg(value.Type).arg(FPos - 1));
        }
        return value;
    }

private:
    void Need(qint64 count) const
    {
        if (count > FBytes.size() - FPos)
            throw EFloorPlanError(QStringLiteral("the stream ends early at byte %1").arg(FPos));
    }

    const QByteArray &FBytes;
    qsizetype FPos = 0;
};

qint64 IntegerOf(const TValue &value, const QString &property)
{
    // All three widths are accepted, since the width depends on the size of the number and not on
    // the property.
    if (value.Type != vaInt8 && value.Type != vaInt16 && value.Type != vaInt32)
        throw EFloorPlanError(QStringLiteral("property %1 is not a number").arg(property));
    return value.Integer;
}

int IntOf(const TValue &value, const QString &property)
{
    // The cast loses nothing: the widest number Value reads has 32 bits.
    return int(IntegerOf(value, property));
}

// Besides giving the value, this serves as a pure type check for AutoSize and Transparent, whose
// setters drop the result.
bool BooleanOf(const TValue &value, const QString &property)
{
    if (value.Type != vaTrue && value.Type != vaFalse)
        throw EFloorPlanError(QStringLiteral("property %1 is not true or false").arg(property));
    return value.Type == vaTrue;
}

QString TextOf(const TValue &value, const QString &property)
{
    // Any of the four text types will do, because the writer picks the type by content and length.
    // An identifier is not a text and is refused.
    if (value.Type != vaString && value.Type != vaLString && value.Type != vaWString && value.Type != vaUTF8String)
        throw EFloorPlanError(QStringLiteral("property %1 is not a text").arg(property));
    return value.Text;
}

QVariant IdentOrIntegerOf(const TValue &value, const QString &property)
{
    if (value.Type == vaIdent)
        return value.Text;
    return IntOf(value, property);
}

// The BMP image inside a picture's binary value: the class name, a 32-bit length, the image.
QByteArray PictureOf(const TValue &value, const QString &property)
{
    if (value.Type != vaBinary)
        throw EFloorPlanError(QStringLiteral("property %1 is not a picture").arg(property));
    // A second reader runs over the binary value alone, so byte positions in its errors count from
    // the start of the picture value, not of the stream.
    TReader picture(value.Binary);
    const QByteArray className = picture.ShortString();
    if (className != BitmapClass)
        throw EFloorPlanError(QStringLiteral("property %1 holds a %2, not a bitmap").arg(property, QString::fromLatin1(className)));
    const qint32 size = picture.Int32();
    const QByteArray bmp = picture.Take(size, "picture");
    // The inner length must use up the outer one exactly; left-over bytes mean the two lengths
    // disagree.
    if (!picture.AtEnd())
        throw EFloorPlanError(QStringLiteral("property %1 is longer than its picture").arg(property));
    return bmp;
}

using TApply = std::function<void(TFloorPlanTable &, const TValue &, const QString &)>;

// Maps each property name to the code that checks its value and puts it into the table. The map is
// built once, on first use. Names are matched exactly, including case, and the name is passed on
// only for error messages. A property added to Write needs an entry here, or Read throws on it.
const QHash<QString, TApply> &Properties()
{
    static const QHash<QString, TApply> properties{
        {"Left", [](TFloorPlanTable &t, const TValue &v, const QString &p) { t.Left = IntOf(v, p); }},
        {"Top", [](TFloorPlanTable &t, const TValue &v, const QString &p) { t.Top = IntOf(v, p); }},
        {"Width", [](TFloorPlanTable &t, const TValue &v, const QString &p) { t.Width = IntOf(v, p); }},
        {"Height", [](TFloorPlanTable &t, const TValue &v, const QString &p) { t.Height = IntOf(v, p); }},
        // Always true on a table.
        {"AutoSize", [](TFloorPlanTable &, const TValue &v, const QString &p) { BooleanOf(v, p); }},
        {"Transparent", [](TFloorPlanTable &, const TValue &v, const QString &p) { BooleanOf(v, p); }},
        {"Picture.Data", [](TFloorPlanTable &t, const TValue &v, const QString &p) { t.PictureBmp = PictureOf(v, p); }},
        {"CanDrag", [](TFloorPlanTable &t, const TValue &v, const QString &p) { t.CanDrag = BooleanOf(v, p); }},
        {"Font.Charset", [](TFloorPlanTable &t, const TValue &v, const QString &p) { t.FontCharset = IdentOrIntegerOf(v, p); }},
        {"Font.Color", [](TFloorPlanTable &t, const TValue &v, const QString &p) { t.FontColor = IdentOrIntegerOf(v, p); }},
        {"Font.Height", [](TFloorPlanTable &t, const TValue &v, const QString &p) { t.FontHeight = IntOf(v, p); }},
        {"Font.Name", [](TFloorPlanTable &t, const TValue &v, const QString &p) { t.FontName = TextOf(v, p); }},
        {"Font.Style",
         [](TFloorPlanTable &t, const TValue &v, const QString &p) {
             if (v.Type != vaSet)
                 throw EFloorPlanError(QStringLiteral("property %1 is not a set").arg(p));
             t.FontStyle = v.Members;
         }},
        {"Image.Data", [](TFloorPlanTable &t, const TValue &v, const QString &p) { t.ImageBmp = PictureOf(v, p); }},
        {"Number", [](TFloorPlanTable &t, const TValue &v, const QString &p) { t.Number = TextOf(v, p); }},
        {"TableName", [](TFloorPlanTable &t, const TValue &v, const QString &p) { t.TableName = TextOf(v, p); }},
        {"StickerX", [](TFloorPlanTable &t, const TValue &v, const QString &p) { t.StickerX = IntOf(v, p); }},
        {"StickerY", [](TFloorPlanTable &t, const TValue &v, const QString &p) { t.StickerY = IntOf(v, p); }},
        {"Seats", [](TFloorPlanTable &t, const TValue &v, const QString &p) { t.Seats = IntOf(v, p); }},
    };
    return properties;
}

} // namespace FloorPlanStreamDetail

using namespace FloorPlanStreamDetail;

QByteArray FloorPlanStream::Write(const std::vector<TFloorPlanTable> &tables)
{
    TWriter w;
    // An estimate that only avoids repeated growing of the buffer: if it is too low, the array
    // still grows as needed.
    qsizetype size = 2;
    for (const TFloorPlanTable &t : tables)
        size += 400 + t.PictureBmp.size() + t.ImageBmp.size() + 2 * (t.Number.size() + t.TableName.size());
    w.Bytes.reserve(size);
    w.Byte(vaList);
    for (const TFloorPlanTable &t : tables) {
        // The class name's length byte, 9 for TPosTable, is what tells Read that another table
        // follows, as the list ends with a 0 in the same place.
        w.Name(TableClass);
        w.Byte(0);   // no component name
        w.Integer("Left", t.Left);
        w.Integer("Top", t.Top);
        w.Integer("Width", t.Width);
        w.Integer("Height", t.Height);
        w.Boolean("AutoSize", true);
        if (!t.PictureBmp.isEmpty())
            w.Picture("Picture.Data", t.PictureBmp);
        w.Boolean("Transparent", true);
        w.Boolean("CanDrag", t.CanDrag);
        w.IdentOrInteger("Font.Charset", t.FontCharset);
        w.IdentOrInteger("Font.Color", t.FontColor);
        w.Integer("Font.Height", t.FontHeight);
        if (!t.FontName.isEmpty())
            w.String("Font.Name", t.FontName);
        w.Set("Font.Style", t.FontStyle);
        if (!t.ImageBmp.isEmpty())
            w.Picture("Image.Data", t.ImageBmp);
        if (!t.Number.isEmpty())
            w.String("Number", t.Number);
        if (!t.TableName.isEmpty())
            w.String("TableName", t.TableName);
        // Stickers at 0 and a seat count of 4 are left out because Read starts from a default
        // TFloorPlanTable, which already holds them. Changing those defaults in the struct would
        // change the meaning of stored streams.
        if (t.StickerX != 0)
            w.Integer("StickerX", t.StickerX);
        if (t.StickerY != 0)
            w.Integer("StickerY", t.StickerY);
        if (t.Seats != 4)
            w.Integer("Seats", t.Seats);
        w.Byte(0);   // end of properties
        w.Byte(0);   // no child components
    }
    // Stands where the next class name would begin and so ends the list.
    w.Byte(0);
    return w.Bytes;
}

std::vector<TFloorPlanTable> FloorPlanStream::Read(const QByteArray &stream)
{
    std::vector<TFloorPlanTable> tables;
    if (stream.isEmpty())
        return tables;
    // The reader refers to the caller's array, which stays alive for the whole call.
    TReader r(stream);
    if (r.Byte() != vaList)
        throw EFloorPlanError(QStringLiteral("the stream does not begin with a list"));
    for (unsigned char next = r.Byte(); next != 0; next = r.Byte()) {
        // The class name's length byte was read as `next`: the class itself is not checked.
        r.Take(next, "class name");
        r.ShortString();   // component name
        TFloorPlanTable table;
        // An empty name ends the properties. They may come in any order; one that appears twice
        // keeps the later value, and one that is missing keeps the struct's default.
        for (QByteArray name = r.ShortString(); !name.isEmpty(); name = r.ShortString()) {
            const QString property = QString::fromLatin1(name);
            const TValue value = r.Value();
            const auto apply = Properties().constFind(property);
            if (apply == Properties().constEnd())
                throw EFloorPlanError(QStringLiteral("unknown property \"%1\"").arg(property));
            (*apply)(table, value, property);
        }
        // This is the first byte of the child list: 0 means there are none, while anything else
        // would be the length of a child's class name.
        if (r.Byte() != 0)
            throw EFloorPlanError(QStringLiteral("a table holds other components"));
        tables.push_back(std::move(table));
    }
    if (!r.AtEnd())
        throw EFloorPlanError(QStringLiteral("bytes follow the end of the list at byte %1").arg(r.Position()));
    return tables;
}

QByteArray FloorPlanStream::EncodeBmp(const QImage &image)
{
    if (image.isNull())
        return {};
    // Brings any picture to three bytes a pixel in the order red, green, blue, which the copy loop
    // below relies on. Transparency is not kept.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int width = rgb.width(), height = rgb.height();
    // BMP rows are padded to a multiple of four bytes: 5 pixels need 15 bytes and get 16, 2 pixels
    // need 6 and get 8.
    const int stride = (width * 3 + 3) & ~3;
    const quint32 dataSize = quint32(stride) * quint32(height);
    // A 14-byte file header, a 40-byte info header and the pixels; 2 by 1 pixels make 62 bytes.
    // Filling with zeros also sets the row padding and the header fields not written below, such
    // as the compression field, where 0 means none.
    QByteArray bmp(14 + 40 + qsizetype(dataSize), '\0');
    char *p = bmp.data();
    p[0] = 'B';
    p[1] = 'M';
    qToLittleEndian<quint32>(quint32(bmp.size()), p + 2);
    qToLittleEndian<quint32>(54, p + 10);
    qToLittleEndian<quint32>(40, p + 14);
    qToLittleEndian<qint32>(width, p + 18);
    // A positive height tells readers that the rows run from bottom to top, which the row
    // calculation below must match.
    qToLittleEndian<qint32>(height, p + 22);
    qToLittleEndian<quint16>(1, p + 26);
    qToLittleEndian<quint16>(24, p + 28);
    qToLittleEndian<quint32>(dataSize, p + 34);
    qToLittleEndian<qint32>(3780, p + 38);   // 96 dots per inch
    qToLittleEndian<qint32>(3780, p + 42);
    for (int y = 0; y < height; ++y) {
        const uchar *source = rgb.constScanLine(y);
        char *row = p + 54 + qsizetype(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            // BMP stores blue, green, red, so the first and third bytes change places.
            row[3 * x] = char(source[3 * x + 2]);
            row[3 * x + 1] = char(source[3 * x + 1]);
            row[3 * x + 2] = char(source[3 * x]);
        }
    }
    return bmp;
}

QImage FloorPlanStream::DecodeBmp(const QByteArray &bmp)
{
    if (bmp.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bmp);
    QImageReader reader(&buffer, "bmp");
    // A failed read gives a null image, which PictureBlob::Read turns into `ok` false.
    return reader.read();
}

QImage PictureBlob::Read(const QByteArray &blob, bool *ok)
{
    if (ok)
        *ok = true;
    if (blob.isEmpty())
        return {};
    QByteArray bmp = blob;
    // The header is skipped only if all three fields fit: 1, 0x0100 and the length of the rest, 62
    // in a blob of 70 bytes. A bare BMP starts with the letters BM and so fails the first test.
    // The size test comes first to keep the reads inside the blob.
    if (blob.size() > 8 && qFromLittleEndian<quint16>(blob.constData()) == 1
        && qFromLittleEndian<quint16>(blob.constData() + 2) == 0x0100
        && qFromLittleEndian<quint32>(blob.constData() + 4) == quint32(blob.size() - 8))
        bmp = blob.mid(8);
    const QImage image = FloorPlanStream::DecodeBmp(bmp);
    if (ok)
        *ok = !image.isNull();
    return image;
}

QByteArray PictureBlob::Write(const QImage &image, bool graphicField)
{
    const QByteArray bmp = FloorPlanStream::EncodeBmp(image);
    // An empty picture stays an empty blob even for a graphic field, rather than a header with
    // nothing behind it.
    if (!graphicField || bmp.isEmpty())
        return bmp;
    QByteArray header(8, '\0');
    qToLittleEndian<quint16>(1, header.data());
    qToLittleEndian<quint16>(0x0100, header.data() + 2);
    qToLittleEndian<quint32>(quint32(bmp.size()), header.data() + 4);
    return header + bmp;
}
