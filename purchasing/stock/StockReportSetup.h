#pragma once
#include <QString>
#include <array>
#include <functional>

class TProductInfo;
class TProductSelections;

// What the stock reports and the transport document read besides their own tables: the folders,
// the products with their classification names, the names of users and stations, and which
// stations' documents the current user may see.
struct TStockReportSetup {
    QString DataPath;    // PRODUCT.DBF, Users.dbf
    QString StockPath;   // the document tables, Vendors.DB, Stocks.DB
    QString FormsPath;   // the report templates
    std::function<TProductInfo *(int plu)> ProductInfo;   // empty: every product unknown
    const TProductSelections *Selections = nullptr;        // null: no classification names
    std::function<QString(int userID)> UserName;           // a user above 0; empty: no names
    std::function<QString(int stationID)> StationName;     // empty: no names
    // Whether the documents of a station are shown: a regional operations manager sees only his
    // stations' documents. Empty: every station.
    std::function<bool(int stationID)> StationShown;
};

// The running program's folders, product list, selector lists, users, stations and the current
// user's stations.
TStockReportSetup ProgramStockReportSetup();
// The running program's StationShown: empty unless a restricted regional user is logged on.
std::function<bool(int stationID)> RegionalStationShown();

// The names of the product's brand, department, category and variety; empty without lists.
std::array<QString, 4> ClassificationNames(const TStockReportSetup &setup, const TProductInfo &product);

// The name of a user as the documents show it: "SUPERVISOR" (translated) for user 0.
QString DocumentUserName(const TStockReportSetup &setup, int userID);
