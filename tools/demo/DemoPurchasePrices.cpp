/*
 * Builds the demo's purchasing and bistro data out of tables that already exist. The live products
 * are read into a map by PLU, and the supply conditions are edited in place and copied to a list.
 * That list feeds both the scheduled prices and the sample price file, while the map feeds the
 * descriptions and the rests. Each raised price starts from the one read from the supply table, so
 * the schedule and the file do not build on each other. Nothing is random: the figures follow from
 * PLU and row order.
 */
#include "tools/demo/DemoPurchasePrices.h"

#include "foundation/Money.h"
#include "foundation/TableUtils.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "products/ProdRest.h"
#include "products/ProductBase.h"
#include "products/PurchasePrices.h"

#include <QDir>
#include <QFile>
#include <map>
#include <vector>

namespace DemoPurchasePricesDetail {

struct TDemoProduct {
    QString Name, Group;
};

// Sorted by PLU, an order WriteRests relies on to pick its products. Deleted products are left
// out, so they get neither a rest nor a supplier's description, and of two rows with the same PLU
// the later one stands.
std::map<int, TDemoProduct> ReadProducts(const QString &dataFolder)
{
    std::map<int, TDemoProduct> products;
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName(QStringLiteral("PRODUCT.DBF"));
    table.Open();
    for (table.First(); !table.Eof(); table.Next())
        if (!GetAsBoolean(table, PR_DELETED))
            products[GetAsInteger(table, PR_PLU)] = {GetAsString(table, PR_NAME).trimmed(), GetAsString(table, PR_GROUP).trimmed()};
    return products;
}

struct TDemoCondition {
    int ID, PLU, Vendor;
    QString Article;
    Money Price;
    bool Preferred;
};

// The suppliers' own descriptions and their usual 3 % discount (the net prices already hold it).
std::vector<TDemoCondition> DescribeConditions(const QString &retailFolder, const std::map<int, TDemoProduct> &products)
{
    std::vector<TDemoCondition> conditions;
    TTable supply;
    supply.SetDatabaseName(retailFolder);
    supply.SetTableName(QStringLiteral("rtItemSupply.DBF"));
    supply.Open();
    for (supply.First(); !supply.Eof(); supply.Next()) {
        const int plu = GetAsInteger(supply, SC_PLU);
        const auto product = products.find(plu);
        supply.Edit();
        // The name is cut to 28 characters and the suffix adds 4, so the text is at most 32 long.
        // A condition whose product is deleted or unknown gets an empty description but still goes
        // into the list.
        SetFieldValue(supply, SC_DESCRIPT,
                      product == products.end() ? QString() : product->second.Name.toUpper().left(28) + QStringLiteral(" /PK"));
        if (TField *discount = GetField(supply, SC_DISCOUNT))
            discount->SetAsCurrencyRaw(Money::FromInt(3).Raw());
        supply.Post();
        conditions.push_back({GetAsInteger(supply, SC_ID), plu, GetAsInteger(supply, SC_VENDOR),
                              GetAsString(supply, SC_ARTICUL).trimmed(), GetAsCurrency(supply, SC_PRICE),
                              GetAsBoolean(supply, SC_PREFFERED)});
    }
    return conditions;
}

// Up `percent` and to whole cents.
Money Raised(Money price, int percent)
{
    // The percentage is applied to the raw amount and rounding comes last: 1.25 raised by 4 gives
    // 1.30. With 0 percent the price is still rounded to cents.
    return Money::FromRaw(price.Raw() * (100 + percent) / 100).Round(2);
}

void WriteSchedule(const QString &retailFolder, const std::vector<TDemoCondition> &conditions, const QDate &today)
{
    CreatePurchasePriceTable(retailFolder);
    TTable table;
    table.SetDatabaseName(retailFolder);
    table.SetTableName(QStringLiteral("rtPurchasePrice.DBF"));
    table.Open();
    // The beverages supplier raises its prices next week, the dairy in two weeks; the dry goods
    // wholesaler gives a better discount from next month.
    struct TRise {
        int Vendor, DaysAhead, Percent, Count;
        Money Discount;
    };
    const TRise rises[] = {
        {2, 7, 4, 8, Money::FromInt(3)},
        {3, 14, 6, 6, Money::FromInt(3)},
        {4, 30, 0, 5, Money::FromInt(5)},
    };
    // Conditions must be preferred and of the rise's vendor, and are taken in supply table order
    // until Count is reached, so at most 8 + 6 + 5 = 19 rows are written. A vendor with fewer
    // conditions gets fewer rows.
    for (const TRise &rise : rises) {
        int written = 0;
        for (const TDemoCondition &condition : conditions) {
            if (condition.Vendor != rise.Vendor || !condition.Preferred || written == rise.Count)
                continue;
            TScheduledPrice row;
            row.FromDate = today.addDays(rise.DaysAhead);
            row.Condition = condition.ID;
            row.Price = Raised(condition.Price, rise.Percent);
            row.Discount = rise.Discount;
            // Worked out from the raised price and the new discount, so both must be set before
            // this line.
            row.NettoPrice = NetFromPrice(row.Price, row.Discount);
            table.Append();
            WriteScheduledPrice(table, row);
            table.Post();
            ++written;
        }
    }
}

// What the bistro prepared today and what is left of it.
void WriteRests(const QString &dataFolder, const std::map<int, TDemoProduct> &products)
{
    TProdRestTable::CreateTable(dataFolder);
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName(QStringLiteral("ProdRest.DBF"));
    table.Open();
    int made = 0;
    for (const auto &[plu, product] : products) {
        if (product.Group != QLatin1String("102") && product.Group != QLatin1String("103") && product.Group != QLatin1String("104"))
            continue;
        // The map runs in rising PLU order, so these are the 12 lowest PLUs of the three groups.
        if (made == 12)
            break;
        // PLU times 7 modulo 21 is 0, 7 or 14, so 10, 17 or 24 are cooked. It is never zero, which
        // the modulo below needs.
        const int cooked = 10 + (plu * 7) % 21;
        table.Append();
        table.FieldByName(QStringLiteral("N_PLU")).SetAsInteger(plu);
        table.FieldByName(QStringLiteral("N_QTY")).SetAsInteger(cooked);
        // Every fourth product is sold out. For the others the part taken off is smaller than the
        // cooked number, so at least 1 is left: PLU 2002 has 17 cooked, loses 6006 % 17 = 5 and
        // keeps 12.
        table.FieldByName(QStringLiteral("N_REST")).SetAsInteger(made % 4 == 3 ? 0 : cooked - (plu * 3) % cooked);
        table.FieldByName(QStringLiteral("L_DELETED")).SetAsBoolean(false);
        table.Post();
        ++made;
    }
}

// The fresh produce wholesaler's new price list: mostly good lines in its own separators, one article
// the shop does not buy from it and one price written with a decimal comma.
void WritePriceFile(const QString &importFolder, const std::vector<TDemoCondition> &conditions)
{
    QByteArray text;
    int line = 0;
    for (const TDemoCondition &condition : conditions) {
        if (condition.Vendor != 1 || line == 8)
            continue;
        const char *separator = line % 3 == 0 ? ";" : line % 3 == 1 ? "\t" : "   ";
        text += condition.Article.toLatin1() + separator + Raised(condition.Price, 5).ToString(2).toLatin1() + "\r\n";
        ++line;
    }
    text += "ART-99999;4.20\r\n";
    text += "ART-1001,3,95\r\n";
    QDir().mkpath(importFolder);
    QFile file(QDir(importFolder).filePath(QStringLiteral("SupplierPrices.csv")));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        throw Exception(QStringLiteral("Can not write %1").arg(file.fileName()));
}

} // namespace DemoPurchasePricesDetail

using namespace DemoPurchasePricesDetail;

void WriteDemoPurchasePrices(const QString &retailFolder, const QString &dataFolder, const QString &importFolder,
                             const QDate &today)
{
    const std::map<int, TDemoProduct> products = ReadProducts(dataFolder);
    const std::vector<TDemoCondition> conditions = DescribeConditions(retailFolder, products);
    WriteSchedule(retailFolder, conditions, today);
    WriteRests(dataFolder, products);
    WritePriceFile(importFolder, conditions);
}
