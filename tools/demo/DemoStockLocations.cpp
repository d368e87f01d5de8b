/*
 * Fills a stock folder with a small tree of locations, the three kinds a location can have, and
 * quantity limits per product and kind. The two functions share no variables and meet in the
 * tables, where the location types, the level IDs and the limits' LEVEL_ID use the same numbers 1
 * to 3. The locations therefore come first; the limits then go through the products of the retail
 * folder, which must already hold rtStockItem.DBF.
 */
#include "tools/demo/DemoStockLocations.h"

#include "platform/db/Table.h"
#include "purchasing/stock/StockLevels.h"
#include "purchasing/stock/StockList.h"

#include <QDir>
#include <QFile>
#include <vector>

void WriteDemoStockLocations(const QString &stockFolder, int locations)
{
    CreateStocksTable(stockFolder);
    TTable table;
    table.SetDatabaseName(stockFolder);
    table.SetTableName(QStringLiteral("Stocks.DB"));
    table.Open();
    struct TDemoLocation { const char *Name; int Parent; int StockType; qint64 LoPosValid; const char *Address; };
    // IDs count from 1 in this order: locations 1 and 2 are those of the demo's stock rest. Bit n
    // of LoPosValid is station n + 1: the shop's locations serve the shop's till (station 1) and the
    // back office beside it (station 3), where the supplier orders are made; the bistro's the
    // bistro's till (station 2).
    const TDemoLocation demoLocations[] = {
        {"Shop", 0, 1, 0x5, "Market Street 12\n4100 Lindale"},
        {"Bistro", 0, 1, 0x2, "Quay 3\n4100 Lindale"},
        {"Shop store room", 1, 2, 0x5, ""},
        {"Bistro cold room", 2, 3, 0x2, ""},
        {"Store room top shelf", 3, 2, 0x5, ""},
    };
    // The five fixed locations are written whatever `locations` is, so 0 or 5 adds nothing. With 8
    // the loop runs for the IDs 6, 7 and 8 and adds "Store 6" to "Store 8".
    std::vector<TDemoLocation> all(std::begin(demoLocations), std::end(demoLocations));
    std::vector<QByteArray> storeNames;
    for (int id = int(all.size()) + 1; id <= locations; ++id)
        storeNames.push_back(QStringLiteral("Store %1").arg(id).toUtf8());
    // The rows hold bare pointers into the arrays of storeNames, so that vector must stay alive
    // and unchanged until the last row is posted.
    for (const QByteArray &name : storeNames)
        all.push_back({name.constData(), 1, 2, 0x5, ""});
    for (const TDemoLocation &location : all) {
        table.Append();
        table.FieldByName(QStringLiteral("Name")).SetAsString(QString::fromUtf8(location.Name));
        // 0 puts a location at the top; otherwise this is the ID, by position, of an earlier row:
        // the top shelf's 3 is the shop's store room. Reordering the list means renumbering the
        // parents.
        table.FieldByName(QStringLiteral("Parent")).SetAsInteger(location.Parent);
        table.FieldByName(QStringLiteral("StockType")).SetAsInteger(location.StockType);
        table.FieldByName(QStringLiteral("LoPosValid")).SetAsInteger(location.LoPosValid);
        table.FieldByName(QStringLiteral("HiPosValid")).SetAsInteger(0);
        table.FieldByName(QStringLiteral("Address")).SetAsString(QString::fromUtf8(location.Address));
        table.Post();
    }
    table.Close();

    TTable levels;
    levels.SetDatabaseName(stockFolder);
    levels.SetTableName(QStringLiteral("rtStockLevels.DBF"));
    levels.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    levels.FieldDefs().Add(QStringLiteral("DESCRIPT"), ftString, 40);
    levels.CreateTable();
    levels.Open();
    int id = 0;
    for (const char *name : {"Sales floor", "Dry store", "Cold store"}) {
        levels.Append();
        // Numbered 1, 2, 3 in the order of the names; the limits below use these numbers as
        // constants.
        levels.FieldByName(QStringLiteral("ID")).SetAsInteger(++id);
        levels.FieldByName(QStringLiteral("DESCRIPT")).SetAsString(QString::fromUtf8(name));
        levels.Post();
    }
    levels.Close();

    // Marks the folder as the stock folder (the STOCKDATA alias is opened only on one).
    QFile locks(QDir(stockFolder).filePath(QStringLiteral("Locks.db")));
    // Opening for writing is enough to create the file; nothing is written into it.
    if (locks.open(QIODevice::WriteOnly))
        locks.close();
}

void WriteDemoStockLimits(const QString &stockFolder, const QString &retailFolder)
{
    // Must run before the limits table is opened, as that table gets no field definitions here.
    CreateMissingLevelTables(stockFolder);
    TTable items;
    items.SetDatabaseName(retailFolder);
    items.SetTableName(QStringLiteral("rtStockItem.DBF"));
    items.SetReadOnly(true);
    items.Open();
    TTable limits;
    limits.SetDatabaseName(stockFolder);
    limits.SetTableName(QStringLiteral("rtStockLimits.DBF"));
    limits.Open();
    const auto add = [&limits](int plu, int level, int min, int max) {
        limits.Append();
        limits.FieldByName(QStringLiteral("PLU")).SetAsInteger(plu);
        limits.FieldByName(QStringLiteral("LEVEL_ID")).SetAsInteger(level);
        limits.FieldByName(QStringLiteral("MIN_QTY")).SetAsInteger(min);
        limits.FieldByName(QStringLiteral("MAX_QTY")).SetAsInteger(max);
        limits.Post();
    };
    for (items.First(); !items.Eof(); items.Next()) {
        // Products without level control get no limits at all.
        if (!items.FieldByName(QStringLiteral("TEMPCONTR")).AsBoolean())
            continue;
        const int plu = int(items.FieldByName(QStringLiteral("PLU")).AsInteger());
        // Multiples of 3 come in packs of 12, the others in packs of 6. PLU 9 gets 6 to 24 on the
        // sales floor and 24 to 72 in the dry store; PLU 10 gets 3 to 12 and, in the cold store, 6
        // to 18.
        const int pack = plu % 3 ? 6 : 12;
        add(plu, 1, pack / 2, pack * 2);                     // sales floor
        if (plu % 5 != 0)
            add(plu, 2, pack * 2, pack * 6);                 // dry store
        else
            add(plu, 3, pack, pack * 3);                     // cold store
        if (plu % 7 == 0)
            add(plu, 3, 0, pack * 2);                        // a maximum alone
    }
}
