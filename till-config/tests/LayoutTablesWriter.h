#pragma once
#include <QImage>
#include <QString>
#include <vector>

// Creates the floor-plan tables as the tills' configuration has them (TBLOCATE.DBF, TBLAYOUT.DBF,
// TBLIB.DBF, Tables.DBF and, with `withValidity`, the table validity TABLEVALID.DBF), empty, for
// the tests and the demo installation; existing tables are replaced.
void CreateLayoutTables(const QString &dataFolder, bool withValidity = true);

// One restaurant table record: number.sub, location, name, seats.
struct TRestaurantTableRow {
    double Number = 0;
    int Location = 0;
    QString Name;
    int Seats = 0;
};
void AppendRestaurantTables(const QString &dataFolder, const std::vector<TRestaurantTableRow> &rows);
// The records of Tables.DBF in table order.
std::vector<TRestaurantTableRow> ReadRestaurantTables(const QString &dataFolder);
