/*
 * Adds a second location to layout tables that already exist; it creates none, so the bistro's
 * floor plan has to be written first. One pass over the terrace tables builds both the drawn plan
 * and the restaurant table rows, which keeps their numbers, names and seats in step. The location
 * record, its validity and the rows are then appended separately.
 */
#include "tools/demo/DemoTableLocations.h"

#include "foundation/QBits.h"
#include "platform/db/Table.h"
#include "till-config/FloorPlanStream.h"
#include "till-config/tests/LayoutTablesWriter.h"

#include <QPainter>

namespace DemoTableLocationsDetail {

// A round terrace table with its chairs, on white (the pictures' transparent colour).
QImage TerraceTable(int chairs)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QColor(0x55, 0x55, 0x55));
    painter.setBrush(QColor(0x9A, 0x9A, 0x9A));
    // The order is top, bottom, left, right, so two chairs face each other across the table. The
    // loop stops at four, whatever number is passed.
    const QPoint seats[] = {{26, 1}, {26, 53}, {1, 26}, {53, 26}};
    for (int i = 0; i < chairs && i < 4; ++i)
        painter.drawEllipse(seats[i].x(), seats[i].y(), 11, 11);
    // The top is off-white on purpose: pure white is the transparent colour and would let the
    // floor show through.
    painter.setBrush(QColor(0xF2, 0xF2, 0xEE));
    painter.drawEllipse(12, 12, 40, 40);
    return image;
}

// Paving stones, a low hedge along the street and the doors to the bistro.
QImage TerraceBackground()
{
    QImage image(560, 360, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(0xD8, 0xD2, 0xC4));
    painter.setPen(QColor(0xC4, 0xBC, 0xAA));
    // Odd rows start 30 pixels further in, half a stone, which gives the staggered bond: y 0
    // starts at x 0, y 30 at x 30. No brush is set, so only outlines are drawn over the fill.
    for (int y = 0; y < image.height(); y += 30)
        for (int x = (y / 30) % 2 * 30; x < image.width(); x += 60)
            painter.drawRect(x, y, 60, 30);
    painter.fillRect(0, 340, 560, 20, QColor(0x4C, 0x7A, 0x3C));
    painter.fillRect(0, 0, 560, 10, QColor(0x4A, 0x44, 0x40));
    // The doors are painted over the dark wall strip and so must follow it.
    painter.fillRect(230, 0, 100, 10, QColor(0x9F, 0xD3, 0xF0));
    return image;
}

// A terrace table as both the plan and Tables.DBF need it; At is the top left corner of its
// picture.
struct TTerraceTable {
    int Number;
    const char *Name;
    int Seats;
    QPoint At;
    int Split;   // parts in Tables.DBF; 1 for a table that is not split
};

const TTerraceTable TerraceTables[] = {
    {20, "Door left", 2, {60, 60}, 1},   {21, "Door right", 2, {440, 60}, 1}, {22, "Hedge 1", 4, {60, 230}, 1},
    {23, "Hedge 2", 4, {200, 230}, 1},   {24, "Hedge 3", 4, {340, 230}, 1},  {25, "Parasol", 4, {250, 120}, 2},
};

} // namespace DemoTableLocationsDetail

using namespace DemoTableLocationsDetail;

void WriteDemoTableLocations(const QString &dataFolder)
{
    std::vector<TFloorPlanTable> plan;
    std::vector<TRestaurantTableRow> rows;
    for (const TTerraceTable &terrace : TerraceTables) {
        const QImage picture = TerraceTable(terrace.Seats);
        TFloorPlanTable table;
        table.Left = terrace.At.x();
        table.Top = terrace.At.y();
        table.Width = picture.width();
        table.Height = picture.height();
        table.CanDrag = true;
        table.ImageBmp = FloorPlanStream::EncodeBmp(picture);
        table.Number = QString::number(terrace.Number);
        table.TableName = QString::fromLatin1(terrace.Name);
        table.Seats = terrace.Seats;
        // The plan gets one entry however many parts the table has. Table 25 is drawn once but
        // makes two rows, 25 and 25.1, each with all four seats. Steps of a tenth leave room for
        // ten parts before reaching the next table's number.
        plan.push_back(table);
        // A split table's parts are number.0, number.1 ...
        for (int part = 0; part < terrace.Split; ++part)
            rows.push_back({terrace.Number + part / 10.0, 2, QString::fromLatin1(terrace.Name), terrace.Seats});
    }
    // Location 0 means no location, so the counter has a row but no place in the plan.
    rows.push_back({90, 0, QStringLiteral("Take-away counter"), 1});

    TTable locations;
    locations.SetDatabaseName(dataFolder);
    locations.SetTableName(QStringLiteral("TBLOCATE.DBF"));
    locations.Open();
    locations.Append();
    // This ID must equal the location number in the rows above and the ID of the validity record
    // below.
    locations.FieldByName(QStringLiteral("ID")).SetAsInteger(2);
    locations.FieldByName(QStringLiteral("C_NANE")).SetAsString(QStringLiteral("Terrace"));
    locations.FieldByName(QStringLiteral("B_TABLES")).SetAsBytes(FloorPlanStream::Write(plan));
    locations.FieldByName(QStringLiteral("B_BACKGRND")).SetAsBytes(PictureBlob::Write(TerraceBackground()));
    locations.FieldByName(QStringLiteral("N_DEFLAYID")).SetAsInteger(0);
    locations.FieldByName(QStringLiteral("N_CURRENT")).SetAsInteger(0);
    locations.Post();
    locations.Close();

    // The terrace is served from the bistro's till.
    TTable validity;
    validity.SetDatabaseName(dataFolder);
    validity.SetTableName(QStringLiteral("TABLEVALID.DBF"));
    validity.Open();
    // Bit 1 is station 2, as in the mask of the bistro's own location.
    TQBits stations(3);
    stations.Reset(0);
    stations.SetBit(1, true);
    validity.Append();
    validity.FieldByName(QStringLiteral("ID")).SetAsInteger(2);
    validity.FieldByName(QStringLiteral("VALIDITY")).SetAsString(stations.GetAsHexString());
    validity.Post();

    AppendRestaurantTables(dataFolder, rows);
}
