/*
 * Draws the table pictures and the room, encodes them, and stores them as a picture library, a
 * location with its plan, a second layout and a validity record. One array of twelve tables feeds
 * both plans and the restaurant table rows, so numbers and seats agree and only the positions
 * differ. The layout tables are created first, because every later step appends to them.
 */
#include "tools/demo/DemoTableLayout.h"

#include "foundation/QBits.h"
#include "platform/db/Table.h"
#include "till-config/FloorPlanStream.h"
#include "till-config/tests/LayoutTablesWriter.h"

#include <QPainter>
#include <QPainterPath>

namespace DemoTableLayoutDetail {

// The values index the picture array built in WriteDemoTableLayout, so both must keep the same
// order.
enum DemoTableShape { Round2, Square4, Long6 };

// A table seen from above with its chairs, on white (the pictures' transparent colour).
QImage TablePicture(DemoTableShape shape)
{
    // The picture's size also becomes the table's width and height in the floor plan.
    const QSize size = shape == Round2 ? QSize(44, 56) : shape == Square4 ? QSize(64, 64) : QSize(112, 64);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Smoothed edges would mix with the white background and leave pale pixels that no longer
    // match the transparent colour.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor chair(0x5A, 0x3A, 0x22), wood(0xC8, 0x95, 0x5B), edge(0x7A, 0x4E, 0x2A);
    painter.setPen(edge);
    painter.setBrush(chair);
    const auto chairAt = [&](int x, int y, int w, int h) { painter.drawRoundedRect(x, y, w, h, 3, 3); };
    switch (shape) {
    case Round2:
        chairAt(12, 1, 20, 10);
        chairAt(12, 45, 20, 10);
        // The top is painted after the chairs so that it covers their inner edges: the upper chair
        // reaches down to about y 11, the top starts at 10.
        painter.setBrush(wood);
        painter.drawEllipse(4, 10, 36, 36);
        break;
    case Square4:
        chairAt(22, 1, 20, 10);
        chairAt(22, 53, 20, 10);
        chairAt(1, 22, 10, 20);
        chairAt(53, 22, 10, 20);
        painter.setBrush(wood);
        painter.drawRect(10, 10, 43, 43);
        break;
    case Long6:
        // Three chairs, 32 pixels apart, on each long side make the six seats.
        for (int x : {14, 46, 78}) {
            chairAt(x, 1, 20, 10);
            chairAt(x, 53, 20, 10);
        }
        painter.setBrush(wood);
        painter.drawRect(6, 10, 99, 43);
        break;
    }
    return image;
}

// The bistro from above: tiled floor, walls, the bar, the kitchen pass, windows, the door, plants.
QImage Background()
{
    QImage image(760, 500, QImage::Format_RGB32);
    QPainter painter(&image);
    // A new QImage has undefined content, so the whole area is filled before anything else is
    // drawn.
    painter.fillRect(image.rect(), QColor(0xE9, 0xDD, 0xC7));
    painter.setPen(QColor(0xDA, 0xCB, 0xB0));
    for (int x = 0; x < image.width(); x += 40)
        painter.drawLine(x, 0, x, image.height());
    for (int y = 0; y < image.height(); y += 40)
        painter.drawLine(0, y, image.width(), y);
    const QColor wall(0x4A, 0x44, 0x40);
    painter.fillRect(0, 0, 760, 12, wall);
    painter.fillRect(0, 488, 760, 12, wall);
    painter.fillRect(0, 0, 12, 500, wall);
    painter.fillRect(748, 0, 12, 500, wall);
    // Windows along the street side, the door between them.
    painter.fillRect(0, 60, 12, 140, QColor(0x9F, 0xD3, 0xF0));
    painter.fillRect(0, 300, 12, 140, QColor(0x9F, 0xD3, 0xF0));
    // The doorway is floor colour painted over the left wall, so it has to come after the wall.
    painter.fillRect(0, 225, 12, 50, QColor(0xE9, 0xDD, 0xC7));
    painter.setPen(QPen(wall, 2));
    // Qt counts angles in sixteenths of a degree, so 90 * 16 is a quarter circle. It swings from
    // (40, 275) up to (0, 225), the upper end of the doorway.
    painter.drawArc(-40, 225, 80, 100, 0, 90 * 16);
    // The bar and the kitchen pass along the back wall.
    painter.setPen(QColor(0x3B, 0x2A, 0x1E));
    painter.setBrush(QColor(0x6B, 0x4A, 0x33));
    painter.drawRoundedRect(560, 40, 60, 300, 8, 8);
    painter.setBrush(QColor(0xB5, 0xB8, 0xBC));
    painter.drawRect(620, 12, 128, 476);
    painter.setBrush(QColor(0x8E, 0x92, 0x98));
    for (int y = 40; y < 460; y += 70)
        painter.drawRect(650, y, 80, 40);
    for (int y = 70; y <= 310; y += 40) {
        painter.setBrush(QColor(0x3B, 0x2A, 0x1E));
        painter.drawEllipse(532, y, 18, 18);   // bar stools
    }
    // Plants in the corners.
    painter.setPen(QColor(0x2E, 0x6B, 0x2E));
    painter.setBrush(QColor(0x4C, 0x9A, 0x4C));
    // This overload takes the centre and two radii, so each plant is 32 pixels across; the stools
    // above are placed by their top left corner instead.
    for (const QPoint &at : {QPoint(30, 30), QPoint(30, 470), QPoint(520, 470), QPoint(520, 372)})
        painter.drawEllipse(at, 16, 16);
    return image;
}

// At is the top left corner of the table's picture in the everyday plan, not its centre.
struct TDemoTable {
    int Number;
    DemoTableShape Shape;
    int Seats;
    QPoint At;
};

// The bistro's everyday arrangement: two-seaters at the windows, four-seaters in the room, the
// long tables at the back.
const TDemoTable BistroTables[] = {
    {1, Round2, 2, {40, 60}},    {2, Round2, 2, {40, 150}},   {3, Round2, 2, {40, 300}},   {4, Round2, 2, {40, 390}},
    {5, Square4, 4, {150, 70}},  {6, Square4, 4, {150, 210}}, {7, Square4, 4, {150, 350}}, {8, Square4, 4, {280, 70}},
    {9, Square4, 4, {280, 210}}, {10, Square4, 4, {280, 350}}, {11, Long6, 6, {400, 110}}, {12, Long6, 6, {400, 300}},
};

// The same tables set for a party: the long tables joined in the middle, the others around.
const QPoint BanquetPlaces[] = {
    {40, 60}, {40, 150}, {40, 300}, {40, 390}, {150, 40}, {150, 400}, {250, 40},
    {250, 400}, {350, 40}, {350, 400}, {170, 210}, {282, 210},
};

// Builds the encoded plan for either arrangement. BanquetPlaces is matched to BistroTables by
// index, so both arrays need the twelve entries in the same order. Table 11, at index 10, moves
// from (400, 110) to (170, 210); table 12 goes to (282, 210), exactly one picture width of 112
// further right, which makes the two long tables touch.
QByteArray Stream(const QImage (&pictures)[3], bool banquet)
{
    std::vector<TFloorPlanTable> tables;
    for (int i = 0; i < 12; ++i) {
        const TDemoTable &demo = BistroTables[i];
        const QImage &picture = pictures[demo.Shape];
        TFloorPlanTable table;
        const QPoint at = banquet ? BanquetPlaces[i] : demo.At;
        table.Left = at.x();
        table.Top = at.y();
        table.Width = picture.width();
        table.Height = picture.height();
        table.CanDrag = true;
        // Each table carries its own encoded copy of the picture; the plan does not refer to the
        // picture library.
        table.ImageBmp = FloorPlanStream::EncodeBmp(picture);
        table.Number = QString::number(demo.Number);
        table.Seats = demo.Seats;
        tables.push_back(table);
    }
    return FloorPlanStream::Write(tables);
}

// Opens the caller's own table object and returns that same object, so the caller decides how long
// it stays open.
TTable &Open(TTable &table, const QString &folder, const char *name)
{
    table.SetDatabaseName(folder);
    table.SetTableName(QString::fromLatin1(name));
    table.Open();
    return table;
}

// One record of the given field values.
void AppendRecord(const QString &folder, const char *name, std::initializer_list<std::pair<const char *, QVariant>> values)
{
    // The table is opened for this one record and goes out of scope after Post, so each call
    // starts with a fresh cursor.
    TTable table;
    Open(table, folder, name);
    table.Append();
    for (const auto &[field, value] : values)
        table.FieldByName(QString::fromLatin1(field)).SetValue(value);
    table.Post();
}

} // namespace DemoTableLayoutDetail

using namespace DemoTableLayoutDetail;

// Writes everything in dependency order: first the empty tables, then pictures, location, layout,
// validity and table rows. The IDs are fixed numbers, and 1 is the location's ID wherever a later
// record refers to it.
void WriteDemoTableLayout(const QString &dataFolder)
{
    CreateLayoutTables(dataFolder, false);   // the validity tables are the demo's own
    const QImage pictures[3] = {TablePicture(Round2), TablePicture(Square4), TablePicture(Long6)};
    // Library IDs start at 1, so a picture's ID is its shape value plus one: Round2 is 1, Long6 is
    // 3.
    for (int i = 0; i < 3; ++i)
        AppendRecord(dataFolder, "TBLIB.DBF", {{"ID", i + 1}, {"B_IMAGE", PictureBlob::Write(pictures[i])}});
    AppendRecord(dataFolder, "TBLOCATE.DBF",
                 {{"ID", 1}, {"C_NANE", QStringLiteral("Bistro")}, {"B_TABLES", Stream(pictures, false)},
                  {"B_BACKGRND", PictureBlob::Write(Background())}, {"N_DEFLAYID", 0}, {"N_CURRENT", 0}});
    AppendRecord(dataFolder, "TBLAYOUT.DBF",
                 {{"ID", 1}, {"C_NANE", QStringLiteral("Banquet")}, {"B_TABLES", Stream(pictures, true)}, {"LOCATIONID", 1}});
    {
        // The location serves the bistro's till only.
        TTable validity;
        Open(validity, dataFolder, "TABLEVALID.DBF");
        // Bits count from zero, so bit 1 stands for station 2. The mask is stored as hexadecimal
        // text under the location's ID.
        TQBits stations(3);
        stations.Reset(0);
        stations.SetBit(1, true);
        validity.Append();
        validity.FieldByName(QStringLiteral("ID")).SetAsInteger(1);
        validity.FieldByName(QStringLiteral("VALIDITY")).SetAsString(stations.GetAsHexString());
        validity.Post();
    }
    std::vector<TRestaurantTableRow> rows;
    // The second value is the location's ID. The number is a double because parts of split tables
    // are stored as decimals.
    for (const TDemoTable &table : BistroTables)
        rows.push_back({double(table.Number), 1, QString(), table.Seats});
    AppendRestaurantTables(dataFolder, rows);
}
