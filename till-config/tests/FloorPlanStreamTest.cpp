/*
 * Checks the binary floor plan format and the table widget that loads and saves it. Small helpers
 * assemble expected bytes by hand, so the writer is compared with an independent description and
 * not just with its own reader. The stream tests cover exact bytes, round trips, and damaged
 * input, which must end in EFloorPlanError. The picture test covers blobs with and without a
 * leading header. The widget tests check that loading and redrawing alone leave the stored data
 * untouched, and how stickers and flags change size and position.
 */
#include "till-config/FloorPlanStream.h"
#include "till-config/PosTable.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <random>

namespace FloorPlanStreamTests {

// Prefixes the text with its length in a single byte, so it suits texts of up to 255 bytes only.
QByteArray Short(const QByteArray &text)
{
    return char(text.size()) + text;
}

// Only the name gets a length prefix. The value must already start with its type byte.
QByteArray Entry(const QByteArray &name, const QByteArray &value)
{
    return Short(name) + value;
}

// Lowest byte first, independent of the machine's byte order: 0x7FFFFFF0 becomes F0 FF FF 7F.
QByteArray StreamLe32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

// A filled rectangle inside a three-pixel white border. RGB32 is also the format the tests convert
// decoded pictures to before comparing.
QImage TablePicture(int w = 30, int h = 20, QRgb colour = qRgb(160, 110, 60))
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(3, 3, w - 6, h - 6, QColor::fromRgb(colour));
    return image;
}

// Fields not set here keep their defaults, which the writer is expected to leave out of the
// stream.
TFloorPlanTable Table(int left, int top, const char *number)
{
    TFloorPlanTable table;
    table.Left = left;
    table.Top = top;
    table.Width = 30;
    table.Height = 20;
    table.CanDrag = true;
    table.Number = QString::fromLatin1(number);
    return table;
}

} // namespace FloorPlanStreamTests

using namespace FloorPlanStreamTests;

// The bytes of a table as the tills read them: smallest integer forms, identifiers, the set, and
// no entries for values at their defaults (seats 4, no name, no sticker offsets).
TEST(FloorPlanStream, WritesTheTillsBytes)
{
    TFloorPlanTable table = Table(-5, 300, "12");
    table.FontStyle = {"fsBold"};
    // Integers take the shortest form: -5 is type 2 with the byte FB, while 300 (0x012C) needs
    // type 3 with 2C 01. Explicit lengths keep QByteArray from stopping at a zero byte. The zeros
    // at the end close the table's two lists and then the whole stream.
    const QByteArray expected = QByteArray("\x01", 1) + Short("TPosTable") + QByteArray(1, '\0')
                                + Entry("Left", QByteArray("\x02\xFB", 2)) + Entry("Top", QByteArray("\x03\x2C\x01", 3))
                                + Entry("Width", QByteArray("\x02\x1E", 2)) + Entry("Height", QByteArray("\x02\x14", 2))
                                + Entry("AutoSize", "\x09") + Entry("Transparent", "\x09") + Entry("CanDrag", "\x09")
                                + Entry("Font.Charset", "\x07" + Short("DEFAULT_CHARSET"))
                                + Entry("Font.Color", "\x07" + Short("clWindowText"))
                                + Entry("Font.Height", QByteArray("\x02\xF5", 2)) + Entry("Font.Name", "\x06" + Short("Tahoma"))
                                + Entry("Font.Style", "\x0B" + Short("fsBold") + QByteArray(1, '\0'))
                                + Entry("Number", "\x06" + Short("12")) + QByteArray(2, '\0') + QByteArray(1, '\0');
    // Hex text makes a mismatch readable in the test output.
    EXPECT_EQ(FloorPlanStream::Write({table}).toHex(' '), expected.toHex(' '));
    // Also proves that entries missing from the stream come back as their default values.
    EXPECT_EQ(FloorPlanStream::Read(expected), std::vector<TFloorPlanTable>{table});
}

TEST(FloorPlanStream, RoundTripsByteExact)
{
    // An empty plan still has its start and end bytes, yet a stream of no bytes at all is accepted
    // as an empty plan too.
    EXPECT_EQ(FloorPlanStream::Write({}), QByteArray("\x01\x00", 2));
    EXPECT_TRUE(FloorPlanStream::Read(QByteArray()).empty());
    EXPECT_TRUE(FloorPlanStream::Read(QByteArray("\x01\x00", 2)).empty());

    TFloorPlanTable plain = Table(10, 20, "1");
    TFloorPlanTable named = Table(70000, 40, "2");   // a 32-bit position
    named.TableName = QStringLiteral("Terrasse ä");
    named.Seats = 2;
    named.StickerX = 33;
    named.StickerY = -4;
    named.FontCharset = 238;     // a charset stored as a number
    named.FontColor = 0x0000FF;
    named.ImageBmp = FloorPlanStream::EncodeBmp(TablePicture());
    named.PictureBmp = FloorPlanStream::EncodeBmp(TablePicture(38, 31));
    TFloorPlanTable longText = Table(0, 0, "3");
    // 300 does not fit a one-byte length, so the writer needs a longer string form here.
    longText.TableName = QString(300, u'x');          // more than 255 characters
    TFloorPlanTable unicode = Table(0, 0, "4");
    unicode.TableName = QStringLiteral("Stół 4");     // not in the tills' code page
    const std::vector<TFloorPlanTable> tables{plain, named, longText, unicode};
    const QByteArray stream = FloorPlanStream::Write(tables);
    EXPECT_EQ(FloorPlanStream::Read(stream), tables);
    // Comparing bytes as well as tables catches a reader that accepts a value but makes it come
    // out in another form.
    EXPECT_EQ(FloorPlanStream::Write(FloorPlanStream::Read(stream)), stream);
    // Three of the tables have the default of 4 seats and must not store it; only the one with 2
    // seats does.
    EXPECT_FALSE(stream.contains("Seats\x02\x04"));
    EXPECT_TRUE(stream.contains(QByteArray("Seats\x02\x02", 7)));
    EXPECT_EQ(FloorPlanStream::DecodeBmp(named.ImageBmp).size(), QSize(30, 20));
}

TEST(FloorPlanStream, DamagedStreamsAreAnError)
{
    TFloorPlanTable table = Table(10, 20, "7");
    table.ImageBmp = FloorPlanStream::EncodeBmp(TablePicture());
    table.PictureBmp = table.ImageBmp;
    const QByteArray stream = FloorPlanStream::Write({table, Table(50, 60, "8")});
    // Starts at 1 because an empty stream is valid. Every shorter prefix must throw, even one
    // lacking just the final end byte.
    for (int length = 1; length < stream.size(); ++length)
        EXPECT_THROW(FloorPlanStream::Read(stream.left(length)), EFloorPlanError) << "cut at " << length;

    QByteArray unknown = FloorPlanStream::Write({Table(1, 1, "1")});
    // The replacement has the same length, so the structure stays intact and the unknown name
    // alone must cause the error.
    unknown.replace("Number", "Nummer");
    EXPECT_THROW(FloorPlanStream::Read(unknown), EFloorPlanError);
    QByteArray tooLong = stream;
    // "Image.Data" has 10 characters; one more skips the type byte and lands on the four length
    // bytes.
    const qsizetype binary = tooLong.indexOf("Image.Data") + 11;   // the length after the type byte
    // Claims 2147483632 bytes, still positive as a signed 32-bit number, so a test for negative
    // lengths would not catch it. Adding a read position to it in 32 bits could overflow.
    tooLong.replace(binary, 4, StreamLe32(0x7FFFFFF0));
    EXPECT_THROW(FloorPlanStream::Read(tooLong), EFloorPlanError);

    // Random changes read or give the error; nothing else.
    std::mt19937 random(53);
    // The fixed seed gives the same changes on each run, so a failure can be reproduced. Up to
    // three bytes differ per round, as positions may repeat.
    for (int round = 0; round < 2000; ++round) {
        QByteArray changed = stream;
        for (int n = 0; n < 3; ++n)
            changed[random() % changed.size()] = char(random() % 256);
        try {
            FloorPlanStream::Read(changed);
        } catch (const EFloorPlanError &) {
        }
    }
}

TEST(FloorPlanStream, PictureBlobsWithAndWithoutTheGraphicHeader)
{
    const QImage picture = TablePicture(5, 3);
    const QByteArray bare = PictureBlob::Write(picture);
    const QByteArray graphic = PictureBlob::Write(picture, true);
    EXPECT_EQ(bare.left(2), "BM");
    // The header is 8 bytes long and the bitmap after it is identical to the bare form.
    EXPECT_EQ(graphic.mid(8), bare);
    EXPECT_EQ(PictureBlob::Read(bare).convertToFormat(QImage::Format_RGB32), picture);
    EXPECT_EQ(PictureBlob::Read(graphic).convertToFormat(QImage::Format_RGB32), picture);
    bool ok = true;
    EXPECT_TRUE(PictureBlob::Read(QByteArray(), &ok).isNull());
    EXPECT_TRUE(ok);
    // Empty and unreadable input both give a null image; only the flag tells them apart.
    EXPECT_TRUE(PictureBlob::Read("no picture", &ok).isNull());
    EXPECT_FALSE(ok);
}

// A table read from a stream and written again unchanged gives the same bytes, though it is drawn
// anew on screen; a change draws the stored picture anew.
TEST(PosTable, UnchangedTablesAreWrittenBack)
{
    TFloorPlanTable stored = Table(40, 50, "9");
    stored.ImageBmp = FloorPlanStream::EncodeBmp(TablePicture());
    // A colour that drawing the table would not produce, so a picture redrawn by mistake shows up
    // in the comparison.
    stored.PictureBmp = FloorPlanStream::EncodeBmp(TablePicture(30, 20, qRgb(1, 2, 3)));
    // The screen has to use a substitute font, but the stored name must survive, even after the
    // number changes below.
    stored.FontName = QStringLiteral("A font this machine lacks");
    stored.StickerX = 12;
    TPosTable table(nullptr);
    table.LoadFrom(stored);
    table.RemakeImage();
    EXPECT_EQ(FloorPlanStream::Write({table.Stored()}), FloorPlanStream::Write({stored}));
    // Changing the number is what makes the stored picture outdated; RemakeImage alone did not.
    table.SetNumber(QStringLiteral("10"));
    table.RemakeImage();
    const TFloorPlanTable changed = table.Stored();
    EXPECT_EQ(changed.FontName, stored.FontName);
    EXPECT_NE(changed.PictureBmp, stored.PictureBmp);
    EXPECT_EQ(FloorPlanStream::DecodeBmp(changed.PictureBmp).convertToFormat(QImage::Format_RGB32), table.Composed());
}

TEST(PosTable, StickersAndGroupFlag)
{
    TPosTable table(nullptr);
    table.move(100, 100);
    table.SetImage(TablePicture(40, 30));
    table.RemakeImage();
    EXPECT_EQ(table.size(), QSize(40, 30));
    EXPECT_EQ(table.Label(), QString());

    // Busy without offsets: the sticker's top-left at (W - 10, H - 8) of the table picture.
    table.SetBusyState(true);
    // With a 40 x 30 picture the sticker starts at (30, 22). The pixel checked next, (38, 29),
    // lies 8 right and 7 down from there.
    EXPECT_EQ(table.size(), QSize(30 + StickerW, 22 + StickerH - 1));
    EXPECT_EQ(table.Composed().pixel(38, 29) & 0xFFFFFF, 0x00FFFFu);   // aqua inside the sticker
    // The sticker only extends the picture to the right and downwards, so the position stays.
    EXPECT_EQ(table.pos(), QPoint(100, 100));

    TPosTable guests(nullptr);
    guests.SetImage(TablePicture(40, 30));
    guests.SetVisitors(3);
    EXPECT_TRUE(guests.Busy());
    // Visitors make a table busy, but going back to zero does not free it.
    guests.SetVisitors(0);
    EXPECT_TRUE(guests.Busy());

    // A group: the flag sticks out to the left and above, the table picture stays in place.
    table.SetBusyState(false);
    table.SetGroup(7);
    table.RemakeImage();
    // The widget moves to (92, 89) to make room for the flag. The offsets are half the flag's 17 x
    // 22 size, rounded down.
    EXPECT_EQ(table.pos(), QPoint(100 - 8, 100 - 11));
    const QImage flag = table.MakeGroupBmp();
    EXPECT_EQ(flag.size(), QSize(17, 22));
    // The mask drops the alpha byte, leaving red, green and blue.
    EXPECT_EQ(flag.pixel(5, 6) & 0xFFFFFF, 0xFF0000u);   // group 7 is red
    table.SetGroup(3);
    // The flag follows the new group number without another RemakeImage.
    EXPECT_EQ(table.MakeGroupBmp().pixel(5, 6) & 0xFFFFFF, 0x00FF00u);
}
