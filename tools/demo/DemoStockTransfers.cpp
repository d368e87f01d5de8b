/*
 * Builds the demo's stock transfers, stock counts and order history from the stock rest that
 * StocksRest.DB already holds, so that table must be written first. Transfers are saved through
 * the program's own transfer tables, then backdated, and those of one past month are moved to the
 * archive. Counts take the books' quantities, vary them by a fixed pattern and value them with
 * prices joined from the product and stock item tables. Nothing is random: the same stock and the
 * same day give the same quantities and dates.
 */
#include "tools/demo/DemoStockTransfers.h"

#include "foundation/Money.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "products/ProductPackages.h"
#include "products/ProductsList.h"
#include "purchasing/stock/StockCheck.h"
#include "purchasing/stock/StockCount.h"
#include "purchasing/stock/Transfer.h"
#include "purchasing/stock/TransferArchive.h"
#include "tools/demo/DemoTills.h"

#include <QDir>
#include <map>

namespace {

// The stock on hand of a location, in key order.
std::map<int, int> RestOf(const QString &stockFolder, int location)
{
    // The map sorts by PLU whatever the order of the rows, so callers can pick products by
    // position and get the same ones each time. A location without rows gives an empty map.
    std::map<int, int> rest;
    TTable table;
    table.SetDatabaseName(stockFolder);
    table.SetTableName(QStringLiteral("StocksRest.DB"));
    table.SetReadOnly(true);
    table.Open();
    for (table.First(); !table.Eof(); table.Next())
        if (table.FieldByName(QStringLiteral("StockID")).AsInteger() == location)
            rest[table.FieldByName(QStringLiteral("ItemID")).AsInteger()] = table.FieldByName(QStringLiteral("Value")).AsInteger();
    return rest;
}

// A default one, all zero, also stands for a product that has no price data.
struct TDemoPrice {
    Money Price;      // level 1, with VAT
    int VatPercent = 0;
    Money Cost;
};

// Joins two tables by PLU. A product found in just one of them still gets an entry, with the other
// table's values left at zero.
std::map<int, TDemoPrice> Prices(const QString &dataFolder, const QString &retailFolder)
{
    std::map<int, TDemoPrice> prices;
    {
        TTable table;
        table.SetDatabaseName(dataFolder);
        table.SetTableName(QStringLiteral("PRODUCT.DBF"));
        table.SetReadOnly(true);
        table.Open();
        for (table.First(); !table.Eof(); table.Next()) {
            // The reference points at the entry inside the map, so the assignments below fill it
            // in place.
            TDemoPrice &price = prices[table.Fields(PR_PLU).AsInteger()];
            price.Price = Money::FromRaw(table.Fields(PR_PRICE1).AsCurrencyRaw());
            const int vat = table.Fields(PR_VATID).AsInteger();
            // The product holds the number of a VAT rate, not its percentage; a number that
            // matches no rate leaves 0 percent.
            for (const TDemoVatRate &rate : DemoVatRates())
                if (rate.Number == vat)
                    price.VatPercent = rate.Percent;
        }
    }
    TTable table;
    table.SetDatabaseName(retailFolder);
    table.SetTableName(QStringLiteral("rtStockItem.DBF"));
    table.SetReadOnly(true);
    table.Open();
    for (table.First(); !table.Eof(); table.Next())
        prices[table.FieldByName(QStringLiteral("PLU")).AsInteger()].Cost =
            Money::FromRaw(table.FieldByName(QStringLiteral("N_COST")).AsCurrencyRaw());
    return prices;
}

// FirstLine is a position in the sorted list of products the shop has in stock, not a PLU, and
// Lines counts on from there. Quantity is that of the first line; later lines move multiples of
// it. State is 1 for an accepted transfer and 0 for an open one.
struct TDemoTransfer {
    int From, To;
    int State;
    int DaysAgo;
    bool AtTill;        // a stock load made at a till
    int FirstLine, Lines;
    int Quantity;
};

// One line of a count: the books' quantity and what was counted.
struct TDemoCountLine {
    // Qty is 0 as long as Done is false, so a line not yet counted differs from one counted as
    // zero by the flag alone.
    int PLU, StockQty, Qty;
    bool Done;
};

// Writes the lines of one count to a table of its own, named after the count's ID. The folder is a
// parameter because an accepted count is written twice under the same name, once to its backup
// folder and once to the stock folder.
void WriteCount(const QString &stockFolder, int id, const std::vector<TDemoCountLine> &lines,
                const std::map<int, TDemoPrice> &prices)
{
    const QString name = QStringLiteral("StkChk_%1.DBF").arg(id);
    StockCheck::CreateCountTable(stockFolder, name);
    TTable table;
    table.SetDatabaseName(stockFolder);
    table.SetTableName(name);
    table.Open();
    const auto money = [&table](const char *field, Money value) {
        table.FieldByName(QString::fromLatin1(field)).SetAsCurrencyRaw(value.Raw());
    };
    for (const TDemoCountLine &line : lines) {
        const TDemoPrice price = prices.count(line.PLU) ? prices.at(line.PLU) : TDemoPrice();
        const Money qty = Money::FromInt(line.Qty);
        // The sale price without VAT: at 21 percent the divisor is 121 / 100 = 1.21, and a price
        // of 12.10 becomes 10.00.
        const Money saleCost = price.Price.Div(Money::FromInt(100 + price.VatPercent).Div(Money::FromInt(100)),
                                               Money::Rounding::HalfAwayFromZero);
        table.Append();
        table.FieldByName(QStringLiteral("PLU")).SetAsInteger(line.PLU);
        table.FieldByName(QStringLiteral("TECHSTOCK")).SetAsInteger(0);
        table.FieldByName(QStringLiteral("STOCKQTY")).SetAsInteger(line.StockQty);
        money("COST", price.Cost);
        table.FieldByName(QStringLiteral("QTY")).SetAsInteger(line.Qty);
        // The three amounts are based on the counted quantity, not the books', so they are zero on
        // an open line. SALEAMOUNT is without VAT, SALEINCL with it.
        money("COSTAMOUNT", price.Cost.Mul(qty, Money::Rounding::HalfAwayFromZero));
        money("SALEAMOUNT", saleCost.Mul(qty, Money::Rounding::HalfAwayFromZero));
        table.FieldByName(QStringLiteral("CHECKED")).SetAsBoolean(line.Done);
        money("SALEINCL", price.Price.Mul(qty, Money::Rounding::HalfAwayFromZero));
        money("SALEPRICE", price.Price);
        table.Post();
    }
}

} // namespace

// Saves each transfer as a document, then corrects its header, and archives the oldest two at the
// end. The products come from the shop's stock, even for transfers between other locations.
void WriteDemoTransfers(const QString &stockFolder, const QString &dataFolder, const QDate &today)
{
    const std::map<int, int> shop = RestOf(stockFolder, 1);
    std::vector<int> plus;
    for (const auto &[plu, qty] : shop)
        if (qty > 0)
            plus.push_back(plu);
    // The transfers below reach position 4 in this list, the fifth product, so this check keeps
    // their indexes in range.
    if (plus.size() < 6)
        throw Exception(QStringLiteral("The demo's shop holds too few products for its transfers."));

    // Each document only points to this list and to the packages, so both must outlive the loop
    // below. The entries carry nothing but their PLU.
    TProductsList products;
    for (int plu : plus) {
        auto product = std::make_unique<TProductInfo>();
        product->SetID(plu);
        products.Add(std::move(product));
    }
    TPackageList packages{QString()};

    // Numbered from the record-ID generator, so the monthly archive can keep the numbers.
    CreateTransferTables(stockFolder, false);
    TTransferTables tables(stockFolder, dataFolder);
    // Three months back, the month the archive already holds.
    const QDate archived = today.addMonths(-3).addDays(1 - today.addMonths(-3).day());
    // The first two count back from today to a fixed day of the archived month: 4 and 17 days
    // after its first, the 5th and the 18th. Two whole months, at least 59 days, lie between that
    // month and the current one, so the transfer of 55 days ago stays out of the archive.
    const TDemoTransfer transfers[] = {
        {1, 2, 1, int(archived.daysTo(today)) - 4, false, 0, 2, 6},    // archived below
        {3, 1, 1, int(archived.daysTo(today)) - 17, false, 2, 3, 12},  // archived below
        {1, 2, 1, 55, false, 1, 3, 6},   // shop to bistro, accepted
        {3, 1, 1, 33, false, 0, 4, 24},  // store room to shop floor, accepted
        {1, 2, 1, 12, false, 0, 3, 6},   // shop to bistro, accepted
        {3, 1, 1, 3, true, 3, 2, 12},    // store room to shop floor, loaded at a till
        {1, 2, 0, 1, false, 2, 3, 6},    // shop to bistro, still open
        {2, 4, 0, 0, false, 0, 2, 4},    // bistro to its cold room, still open
    };
    const TDemoStation &till = DemoStation(1);
    for (const TDemoTransfer &transfer : transfers) {
        TTransDoc doc;
        doc.Products = &products;
        doc.PackageList = &packages;
        doc.SrcID = transfer.From;
        doc.DstID = transfer.To;
        for (int i = 0; i < transfer.Lines; ++i)
            if (TTransItem *line = doc.AddItem(plus[size_t(transfer.FirstLine + i)])) {
                // A Quantity of 6 over three lines moves 6, 12 and 18.
                line->ToMove = transfer.Quantity * (i + 1);
                line->SrcQty = shop.at(line->Product->PLU());
            }
        // Made at the back office unless loaded at a till: each carries the station it was made at.
        const TTransferWriter writer{transfer.AtTill ? till.Sellers[0] : 0, transfer.AtTill ? till.Id : DemoOfficeStation};
        const int id = tables.Save(doc, false, writer);
        // What the save leaves to others: the day, the state and who made it.
        TTable &header = tables.HeaderTable();
        // Edit changes the record the table stands on, so the new header must be found by its
        // number first.
        if (!header.FindKey({id}))
            throw Exception(QStringLiteral("The demo transfer %1 was not stored.").arg(id));
        header.Edit();
        // The archive run below picks transfers by date, so the dates must be set before it.
        header.FieldByName(QStringLiteral("Date")).SetAsDate(today.addDays(-transfer.DaysAgo));
        header.FieldByName(QStringLiteral("State")).SetAsInteger(transfer.State);
        header.FieldByName(QStringLiteral("PosUser")).SetAsBoolean(transfer.AtTill);
        // The tills have booked the accepted ones.
        header.FieldByName(QStringLiteral("STOCKHNLD")).SetAsInteger(transfer.State);
        header.Post();
    }
    // The results folder keeps the transfers of that month.
    TTransferArchive archive(stockFolder, [&dataFolder](QDate date) {
        // With the archive format on, a date in February 2024 gives the subfolder 2024/02/ of the
        // data folder; otherwise the data folder itself is used.
        return DemoArchiveFormat ? QDir(dataFolder).filePath(date.toString(QStringLiteral("yyyy/MM/"))) : dataFolder;
    });
    // From the first to the last day of the month: for 1 February 2024 the end is 1 March less one
    // day, 29 February.
    const TTransferArchiveResult result = archive.Backup(archived, archived.addMonths(1).addDays(-1));
    // Just the first two transfers lie in that month; any other number means the dates or the
    // archive went wrong.
    if (result.Moved != 2)
        throw Exception(QStringLiteral("The demo's transfer archive was not written: %1").arg(result.Message(QStringLiteral("back up"))));
}

// Writes a header row per count and its lines in separate tables tied to it by the ID, then the
// order history. The stock rest is read anew for each count and location.
void WriteDemoStockCounts(const QString &stockFolder, const QString &dataFolder, const QString &retailFolder,
                          const QDate &today)
{
    const std::map<int, TDemoPrice> prices = Prices(dataFolder, retailFolder);
    TTable header;
    header.SetDatabaseName(stockFolder);
    header.SetTableName(QStringLiteral("rtStockCheck.DBF"));
    header.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    header.FieldDefs().Add(QStringLiteral("NAME"), ftString, 64);
    header.FieldDefs().Add(QStringLiteral("STOCKID"), ftInteger);
    header.FieldDefs().Add(QStringLiteral("CKDATE"), ftDate);
    header.FieldDefs().Add(QStringLiteral("STATE"), ftInteger);
    header.FieldDefs().Add(QStringLiteral("STOCKHNLD"), ftInteger);
    header.FieldDefs().Add(QStringLiteral("ACCEPTBY"), ftString, 50);
    header.FieldDefs().Add(QStringLiteral("ACCEPTDATE"), ftDate);
    header.FieldDefs().Add(QStringLiteral("ACCEPTTIME"), ftString, 8);
    header.CreateTable();
    header.Open();

    // The shop's count of last month, accepted (only the counted lines kept), and the bistro's of
    // yesterday, half way.
    struct TDemoCount {
        int ID, Location;
        const char *Name;
        int DaysAgo;
        bool Accepted;
    };
    const TDemoCount counts[] = {{1, 1, "Shop month end", 28, true}, {2, 2, "Bistro weekly count", 1, false},
                                 {3, 1, "Shop quarter end", 56, true}};
    for (const TDemoCount &count : counts) {
        std::vector<TDemoCountLine> lines, saved;
        // The position in PLU order, not the PLU, drives the pattern. At n = 4 a stock of 10 is
        // counted as 9, at n = 6 as 11, and at n = 34 both changes apply and cancel out. A stock
        // of 0 at n = 4 stays 0.
        int n = 0;
        for (const auto &[plu, qty] : RestOf(stockFolder, count.Location)) {
            // Most counts agree with the books; every fifth is one short, every seventh one over.
            const int counted = std::max(0, qty - (n % 5 == 4 ? 1 : 0) + (n % 7 == 6 ? 1 : 0));
            // An accepted count has every line done. In the open one the even positions are done,
            // while the odd ones keep the books' quantity but have 0 counted.
            const bool done = count.Accepted || n % 2 == 0;
            if (!count.Accepted || done)
                lines.push_back({plu, qty, done ? counted : 0, done});
            // The state before accepting: every third line (n = 2, 5, 8) is still open. Used for
            // accepted counts alone.
            saved.push_back({plu, qty, n % 3 == 2 ? 0 : counted, n % 3 != 2});
            ++n;
        }
        if (count.Accepted) {
            // The lines as last saved before accepting; the count itself keeps only the done ones.
            const QString backup = StockCount::BackupFolder(stockFolder, today.addDays(-count.DaysAgo + 1));
            // The folder must exist before WriteCount creates its table there. Its day is the
            // acceptance day set below, the day after the count.
            QDir().mkpath(backup);
            WriteCount(backup, count.ID, saved, prices);
        }
        WriteCount(stockFolder, count.ID, lines, prices);
        header.Append();
        header.FieldByName(QStringLiteral("ID")).SetAsInteger(count.ID);
        header.FieldByName(QStringLiteral("NAME")).SetAsString(QString::fromLatin1(count.Name));
        header.FieldByName(QStringLiteral("STOCKID")).SetAsInteger(count.Location);
        header.FieldByName(QStringLiteral("CKDATE")).SetAsDate(today.addDays(-count.DaysAgo));
        // The open count gets no state or acceptance values; those fields stay as Append leaves
        // them.
        if (count.Accepted) {
            header.FieldByName(QStringLiteral("STATE")).SetAsInteger(count.ID == 3 ? 2 : 1);   // the oldest is closed
            header.FieldByName(QStringLiteral("ACCEPTBY")).SetAsString(QStringLiteral("Supervisor"));
            header.FieldByName(QStringLiteral("ACCEPTDATE")).SetAsDate(today.addDays(-count.DaysAgo + 1));
            header.FieldByName(QStringLiteral("ACCEPTTIME")).SetAsString(QStringLiteral("18:20:00"));
        }
        header.Post();
    }

    // The order history the tills keep per location: the most of each product ordered at once.
    TTable history;
    history.SetDatabaseName(stockFolder);
    history.SetTableName(QStringLiteral("StockCheck.DB"));
    // The rows below are filled by field position, so this order must match theirs.
    for (const char *field : {"stockid", "ItemID", "MAXQTY"})
        history.FieldDefs().Add(QString::fromLatin1(field), ftInteger);
    history.CreateTable();
    history.Open();
    for (int location : {1, 2})
        for (const auto &[plu, qty] : RestOf(stockFolder, location)) {
            history.Append();
            history.Fields(0).SetAsInteger(location);
            history.Fields(1).SetAsInteger(plu);
            // A stock of 10 gives 26, and a stock of 0 still gives 6.
            history.Fields(2).SetAsInteger(qty * 2 + 6);
            history.Post();
        }
}
