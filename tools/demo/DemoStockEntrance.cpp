#include "tools/demo/DemoStockEntrance.h"

#include "foundation/DayNumber.h"
#include "platform/db/Table.h"
#include "reports/framework/StockReportData.h"
#include "reports/framework/tests/DayDataWriter.h"
#include "tools/demo/DemoProducts.h"

#include <QDir>
#include <QTime>
#include <map>

namespace {

struct TDemoStockItem {
    int PLU = 0;
    Money Cost;
};

std::vector<TDemoStockItem> DemoStockItems(const QString &retailFolder)
{
    std::vector<TDemoStockItem> items;
    TTable table;
    table.SetDatabaseName(retailFolder);
    table.SetTableName(QStringLiteral("rtStockItem.DBF"));
    table.SetReadOnly(true);
    table.Open();
    TField &plu = table.FieldByName(QStringLiteral("PLU"));
    TField &cost = table.FieldByName(QStringLiteral("N_COST"));
    for (table.First(); !table.Eof(); table.Next())
        items.push_back({plu.AsInteger(), Money::FromRaw(cost.AsCurrencyRaw())});
    return items;
}

QString MonthFolder(const QString &resultsFolder, const QDate &day)
{
    const QString folder = QDir(resultsFolder).filePath(day.toString(QStringLiteral("yyyy/MM")));
    QDir().mkpath(folder);
    return folder;
}

// The live stock rest as the tills keep it, keyed on location and product, with the products'
// places and the differences found: the shop's and the bistro's quantities of `rest`, and a few
// products also in the shop's store room, on its top shelf and in the bistro's cold room.
void WriteLiveRest(const QString &stockFolder, const std::map<std::pair<int, int>, int> &rest, int bigProducts,
                   int bigLocations)
{
    TTable table;
    table.SetDatabaseName(stockFolder);
    table.SetTableName(QStringLiteral("StocksRest.DB"));
    for (const char *field : {"StockID", "ItemID", "Value", "TECHSTOCK"})
        table.FieldDefs().Add(QString::fromLatin1(field), ftInteger);
    table.FieldDefs().Add(QStringLiteral("Location"), ftString, 20);
    table.FieldDefs().Add(QStringLiteral("Difference"), ftInteger);
    table.IndexDefs().Add(QString(), QStringLiteral("StockID;ItemID"), ixPrimary);
    table.CreateTable();
    table.Open();
    std::map<std::pair<int, int>, int> rows = rest;
    for (const auto &[key, qty] : rest) {
        const int plu = key.second;
        if (key.first != 1)
            continue;
        if (plu % 4 == 0)
            rows[{3, plu}] = 12 + plu % 24;                 // the store room's stock
        if (plu % 8 == 0)
            rows[{5, plu}] = 24;                            // a case on the top shelf
        if (plu % 6 == 0)
            rows[{4, plu}] = 3 + plu % 5;                   // the bistro's cold room
    }
    for (int location = 1; location <= bigLocations; ++location)
        for (int plu = DemoBigShopFirstPlu; plu < DemoBigShopFirstPlu + bigProducts; ++plu)
            rows[{location, plu}] = (plu * 7 + location) % 60;
    const char *const shopPlaces[] = {"Aisle 1", "Aisle 2", "Aisle 3", "Counter", "Window"};
    // Rows in key order under one table lock: each goes at the end of the chain, and the key
    // files are written once, when the lock goes.
    table.LockTable();
    for (const auto &[key, qty] : rows) {
        const auto [location, plu] = key;
        table.Append();
        table.Fields(0).SetAsInteger(location);
        table.Fields(1).SetAsInteger(plu);
        table.Fields(2).SetAsInteger(qty);
        table.Fields(3).SetAsInteger(0);
        if (location == 1)
            table.Fields(4).SetAsString(QStringLiteral("%1, shelf %2").arg(QString::fromLatin1(shopPlaces[plu % 5])).arg(1 + plu % 4));
        else if (location == 3 || location == 5)
            table.Fields(4).SetAsString(QStringLiteral("Rack %1").arg(1 + plu % 6));
        else if (location == 4)
            table.Fields(4).SetAsString(QStringLiteral("Cold rack"));
        // Last week's check found a few products short or over in the shop.
        table.Fields(5).SetAsInteger(location == 1 && plu % 13 == 0 ? -1 : location == 1 && plu % 17 == 0 ? 2 : 0);
        table.Post();
    }
    table.UnlockTable();
}

double At(const QDate &day, int hour, int minute)
{
    return DateTimeToDayNumber(QDateTime(day, QTime(hour, minute)));
}

} // namespace

void WriteDemoStockData(const QString &stockFolder, const QString &retailFolder, const QString &resultsFolder,
                        const QDate &today, int bigProducts, int bigLocations)
{
    const std::vector<TDemoStockItem> items = DemoStockItems(retailFolder);
    // The live rest: the shop holds most, the bistro a few of every third product.
    std::map<std::pair<int, int>, int> rest;   // (location, PLU) -> quantity
    for (const TDemoStockItem &item : items) {
        rest[{1, item.PLU}] = 6 + item.PLU * 7 % 40;
        if (item.PLU % 3 == 0)
            rest[{2, item.PLU}] = 2 + item.PLU % 9;
    }
    WriteLiveRest(stockFolder, rest, bigProducts, bigLocations);

    // Thirty days of actions, the month's rows in its own log. Every day sales at both
    // locations; on Mondays an order and the delivery of the week before with its invoice; every
    // tenth day a transfer from the shop to the bistro; on the 1st a stock-take difference.
    std::map<QString, std::vector<TStockLogRow>> logs;
    const QDate first = today.addDays(-29);
    for (QDate day = first; day <= today; day = day.addDays(1)) {
        std::vector<TStockLogRow> &log = logs[MonthFolder(resultsFolder, day)];
        const int dayIndex = int(first.daysTo(day));
        for (size_t i = 0; i < items.size(); ++i) {
            const TDemoStockItem &item = items[i];
            const int plu = item.PLU;
            if ((plu + dayIndex) % 3 == 0) {
                const int sold = 1 + (plu + dayIndex) % 4;
                log.push_back({At(day, 9 + plu % 10, plu % 60), SALE_STKACC, 1, 0, plu, sold, -(item.Cost * sold)});
            }
            if (plu % 3 == 0 && (plu + dayIndex) % 5 == 0)
                log.push_back({At(day, 19, plu % 60), SALE_STKACC, 2, 0, plu, 1, -item.Cost});
            if (day.dayOfWeek() == Qt::Monday && plu % 2 == dayIndex % 2) {
                const int qty = 12;
                log.push_back({At(day, 8, 0), ORDER_AMNT, 1, 0, plu, qty, item.Cost * qty});
                log.push_back({At(day, 10, 30), DELIV_AMNT, 1, 0, plu, qty, item.Cost * qty});
                log.push_back({At(day, 10, 30), DELIV_DSCT, 1, 0, plu, 0, -Money::FromRaw((item.Cost * qty).Raw() / 50)});
                log.push_back({At(day, 15, 0), INV_AMNT, 1, 0, plu, qty, item.Cost * qty});
            }
            if (dayIndex % 10 == 5 && plu % 3 == 0) {
                log.push_back({At(day, 7, 30), STOCK_MOVE_FROM, 1, 0, plu, -2, -(item.Cost * 2)});
                log.push_back({At(day, 7, 30), STOCK_MOVE_TO, 2, 0, plu, 2, item.Cost * 2});
            }
            if (day.day() == 1 && plu % 4 == 1) {
                const int difference = plu % 8 == 1 ? -1 : 1;
                log.push_back({At(day, 6, 15), difference < 0 ? STK_TAKE_DIFF_MI : STK_TAKE_DIFF_PL, 1, 0, plu,
                               difference, -(item.Cost * difference)});
            }
        }
    }
    for (const auto &[folder, rows] : logs)
        WriteStockLog(folder, rows);

    // The month before, when the thirty days reach into it: its end's rest is the live rest with
    // this month's actions taken back, and its cost prices are today's.
    if (first.month() != today.month() || first.year() != today.year()) {
        for (const TStockLogRow &row : logs[MonthFolder(resultsFolder, today)]) {
            int &qty = rest[{row.StockID, row.PLU}];
            switch (row.ActionID) {
            case DELIV_AMNT: case STOCK_MOVE_FROM: case STOCK_MOVE_TO: case STK_TAKE_DIFF_PL: case STK_TAKE_DIFF_MI:
                qty -= row.Qty;
                break;
            case SALE_STKACC:
                qty += row.Qty;
                break;
            default:
                break;
            }
        }
        std::vector<TStockRestRow> monthEnd;
        for (const auto &[key, qty] : rest)
            monthEnd.push_back({key.first, key.second, qty});
        std::vector<TStockCostRow> costs;
        for (const TDemoStockItem &item : items)
            costs.push_back({item.PLU, item.Cost});
        const QString folder = MonthFolder(resultsFolder, first);
        WriteStockRest(folder, monthEnd);
        WriteStockCosts(folder, costs);
    }
}

void WriteDemoEntranceData(const QString &entranceFolder, const QString &resultsFolder, const QDate &today,
                           int admissionPLU, int days)
{
    // Ten season cards ("2..."), each held by one of the demo's clients; family cards have a
    // second subscriber listed first, the card holder after.
    std::vector<QString> codes;
    std::vector<TSubscriberRow> subscribers;
    for (int card = 1; card <= 10; ++card) {
        const QString code = QStringLiteral("2000%1").arg(card, 3, 10, QLatin1Char('0'));
        codes.push_back(code);
        if (card % 3 == 0)
            subscribers.push_back({code, card + 100, false});
        subscribers.push_back({code, card, true});
    }
    WriteSubscriptions(entranceFolder, codes, subscribers);

    // The access control's resources (the stations of the journal) and the admission's links to
    // the main gate and the pool.
    // Two fields: an integer key and a text (size above 0) or a second integer.
    const auto create = [&entranceFolder](TTable &table, const QString &name, const char *key, const char *second, int size) {
        table.SetDatabaseName(entranceFolder);
        table.SetTableName(name);
        table.FieldDefs().Add(QString::fromLatin1(key), ftInteger, 0);
        table.FieldDefs().Add(QString::fromLatin1(second), size > 0 ? ftString : ftInteger, size);
        table.CreateTable();
        table.Open();
    };
    TTable resources;
    create(resources, QStringLiteral("EntResource.DBF"), "ID", "DESCRIPT", 40);
    for (const auto &[id, name] : {std::pair{1, "Main gate"}, std::pair{2, "Pool"}, std::pair{3, "Sauna"}}) {
        resources.Append();
        resources.Fields(0).SetAsInteger(id);
        resources.Fields(1).SetAsString(QString::fromLatin1(name));
        resources.Post();
    }
    TTable links;
    create(links, QStringLiteral("EntDetail.dbf"), "PLU", "RESOURCE", 0);
    for (const int resource : {1, 2}) {
        links.Append();
        links.Fields(0).SetAsInteger(admissionPLU);
        links.Fields(1).SetAsInteger(resource);
        links.Post();
    }

    for (int back = days; back >= 0; --back) {
        const QDate day = today.addDays(-back);
        std::vector<TEntranceJournalRow> rows;
        const double date = double(DateToDayNumber(day));
        for (int i = 0; i < 24 + day.day() % 7; ++i) {
            const bool season = i % 3 != 2;
            const QString code = season ? codes[size_t((i * 7 + day.day()) % 10)]
                                        : QStringLiteral("1%1%2").arg(day.toString(QStringLiteral("ddMM"))).arg(i, 3, 10, QLatin1Char('0'));
            const QString time = QTime(10, 0).addSecs(i * 900 + day.day() * 60).toString(QStringLiteral("hh:mm:ss"));
            // Now and then a card is refused (expired or passed twice in a row).
            rows.push_back({1 + i % 2, date, time, admissionPLU, 1 + i % 4, i % 11 == 10 ? 2 : 0, code, QStringLiteral("E")});
        }
        const QString folder = back == 0 ? entranceFolder
                                         : QDir(resultsFolder).filePath(day.toString(QStringLiteral("ddMMyy")));
        QDir().mkpath(folder);
        WriteEntranceJournal(folder, rows);
    }
}
