/*
 * Gives each supply row marked as preferred its packages and points the row at the box among them.
 * The supply table is walked twice: the first pass collects the product and box size per supply
 * row ID, the second writes the box's package ID back once the packages exist. The collected rows
 * also decide which products get a picture. The highest supply row, product and package IDs met on
 * the way are handed to the counters at the very end.
 */
#include "tools/demo/DemoPackages.h"

#include "foundation/KeyGen.h"
#include "platform/db/Table.h"
#include "products/ProductPackages.h"
#include "products/ProductSideTables.h"

#include <QDir>
#include <QColor>
#include <QImage>
#include <algorithm>
#include <map>

namespace DemoPackagesDetail {

struct TDemoSupply {
    int Plu = 0, PackQty = 0;
};

// The order of these columns is a contract: WriteDemoPackages fills a row by position from a list
// of fourteen values, so a column added or moved here must be added or moved there too.
void CreatePackTable(TTable &table, const QString &folder)
{
    table.SetDatabaseName(folder);
    table.SetTableName(QStringLiteral("rtProdPack.DBF"));
    const std::pair<const char *, TFieldType> fields[] = {
        {"ID", ftInteger}, {"PACKAGEID", ftInteger}, {"LEVEL", ftInteger}, {"PLU", ftInteger}, {"NAME", ftString},
        {"QTY", ftInteger}, {"ITEMS_QTY", ftInteger}, {"CONTAIN_ID", ftInteger}, {"WIDTH", ftFloat}, {"HEIGHT", ftFloat},
        {"DEPTH", ftFloat}, {"WEIGHT", ftFloat}, {"DEFAULT", ftBoolean}, {"NOTORDRBL", ftBoolean}};
    for (const auto &[name, type] : fields)
        table.FieldDefs().Add(QString::fromLatin1(name), type, type == ftString ? 30 : 0);
    table.CreateTable();
}

// A square picture: a soft two-colour gradient that differs per product.
QImage DemoPicture(int plu)
{
    QImage image(160, 160, QImage::Format_RGB32);
    // Neighbouring product numbers land 47 degrees apart on the colour wheel, e.g. 1001 gives
    // 47047 % 360 = 247 and 1002 gives 294. As 47 and 360 share no factor, a hue only returns
    // after 360 numbers.
    const int hue = plu * 47 % 360;
    const QColor from = QColor::fromHsv(hue, 90, 250), to = QColor::fromHsv(hue, 200, 170);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Runs along the diagonal from 0 at the top left to 318 / 320 at the bottom right, so
            // the mix stays between the two colours.
            const double t = double(x + y) / double(image.width() + image.height());
            image.setPixel(x, y, qRgb(int(from.red() + (to.red() - from.red()) * t), int(from.green() + (to.green() - from.green()) * t),
                                      int(from.blue() + (to.blue() - from.blue()) * t)));
        }
    return image;
}

// Moves a counter on to `last`, so the next number handed out follows the table's.
void CounterPast(TKeyGen &generator, int counter, int last)
{
    // The key drawn here is dropped; the number accepted for the counter is `last`.
    generator.GenerateKey(counter);
    generator.AcceptKey(last);
}

} // namespace DemoPackagesDetail

using namespace DemoPackagesDetail;

void WriteDemoPackages(const QString &retailFolder, const QString &dataFolder)
{
    // The preferred supply rows and the box they deliver.
    std::map<int, TDemoSupply> preferred;   // supply row ID -> product
    int lastSupply = 0;
    TTable supply;
    supply.SetDatabaseName(retailFolder);
    supply.SetTableName(QStringLiteral("rtItemSupply.DBF"));
    supply.Open();
    for (supply.First(); !supply.Eof(); supply.Next()) {
        // Taken over all rows, not just the preferred ones, because the supply counter has to pass
        // every ID in use.
        lastSupply = std::max(lastSupply, supply.Fields(0).AsInteger());
        if (supply.Fields(IS_PREFFERED).AsBoolean())
            preferred[supply.Fields(0).AsInteger()] = {supply.Fields(IS_PLU).AsInteger(), supply.Fields(IS_PACKQTY).AsInteger()};
    }

    TTable packs;
    CreatePackTable(packs, retailFolder);
    packs.Open();
    int id = 0;
    // Returns the ID of the row just written, which the next larger package stores as the one it
    // contains. `id` lives outside the lambda and ends as the last package ID, which the counter
    // needs.
    auto append = [&](int plu, const QString &name, int items, int contains, double weight, bool isDefault, bool notOrderable) {
        packs.Append();
        const QVariant values[] = {++id, 0, 0, plu, name, 1, items, contains, 0.0, 0.0, 0.0, weight, isDefault, notOrderable};
        for (int i = 0; i < packs.FieldCount(); ++i)
            packs.Fields(i).SetValue(values[i]);
        packs.Post();
        return id;
    };
    std::map<int, int> boxOfPlu;
    for (const auto &[supplyID, product] : preferred) {
        // Sizes are built from the inside out. For a first product in boxes of 6, the piece is
        // package 1, the box is 2, contains 1 and weighs 0.4 * 6 + 0.3 = 2.7, and the crate is 3
        // and contains 2.
        const int single = append(product.Plu, QStringLiteral("PIECE"), 1, 0, 0.4, true, true);
        // Every thirteenth product comes only in boxes the shop may not order itself.
        const int box = append(product.Plu, QStringLiteral("BOX OF %1").arg(product.PackQty), product.PackQty, single,
                               0.4 * product.PackQty + 0.3, false, product.Plu % 13 == 0);
        // The crate's 24 items are four boxes of six, so the fixed quantity and weight fit no
        // other box size.
        if (product.PackQty == 6)
            append(product.Plu, QStringLiteral("CRATE OF 4 BOXES"), 24, box, 11.5, false, false);
        boxOfPlu[supplyID] = box;
    }
    packs.Close();
    // Rows that are not preferred are not in the map and keep the package they have.
    for (supply.First(); !supply.Eof(); supply.Next())
        if (auto found = boxOfPlu.find(supply.Fields(0).AsInteger()); found != boxOfPlu.end()) {
            supply.Edit();
            supply.Fields(IS_PACKAGE).SetAsInteger(found->second);
            supply.Post();
        }
    supply.Close();

    // Pictures of the first stock products; one picture per product.
    const QDir pictures(QDir(retailFolder).filePath(QStringLiteral("RtImages")));
    QDir().mkpath(pictures.path());
    int made = 0;
    for (const auto &[supplyID, product] : preferred) {
        // Stops before the seventh entry; the map is sorted, so these are the six lowest preferred
        // supply row IDs.
        if (made++ == 6)
            break;
        if (!DemoPicture(product.Plu).save(pictures.filePath(QStringLiteral("%1_front.png").arg(product.Plu))))
            throw Exception(QStringLiteral("The demo picture of product %1 could not be written").arg(product.Plu));
    }

    int lastPlu = 0;
    TTable products;
    products.SetDatabaseName(dataFolder);
    products.SetTableName(QStringLiteral("PRODUCT.DBF"));
    products.SetReadOnly(true);
    products.Open();
    // The highest number is searched for, so the order of the product rows does not matter; an
    // empty table leaves 0.
    for (products.First(); !products.Eof(); products.Next())
        lastPlu = std::max(lastPlu, products.Fields(0).AsInteger());
    products.Close();
    TKeyGen generator(dataFolder);
    CounterPast(generator, KG_PRODUCT_ID, lastPlu);
    CounterPast(generator, KG_SUPPLY_ITEM, lastSupply);
    CounterPast(generator, KG_PACKAGE_ID, id);
}
