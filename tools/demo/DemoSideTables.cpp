#include "tools/demo/DemoSideTables.h"

#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "products/ProductSideTables.h"
#include "tools/demo/DemoProducts.h"
#include "tools/demo/DemoTills.h"

#include <QDate>
#include <map>

namespace {

struct TSideField {
    const char *Name;
    TFieldType Type;
    int Size = 0;
};

// A table whose fields sit at the positions the loaders read; the others are placeholders.
void CreateSideTable(TTable &table, const QString &folder, const QString &name, int fieldCount,
                     const std::map<int, TSideField> &named)
{
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    for (int i = 0; i < fieldCount; ++i) {
        const auto it = named.find(i);
        if (it != named.end())
            table.FieldDefs().Add(QString::fromLatin1(it->second.Name), it->second.Type, it->second.Size);
        else
            table.FieldDefs().Add(QStringLiteral("F_%1").arg(i, 3, 10, QLatin1Char('0')), ftInteger);
    }
    table.CreateTable();
    table.Open();
}

// An EAN-13 code of the demo's own number range with its check digit.
QString DemoBarcode(int plu)
{
    const QString digits = QStringLiteral("540%1").arg(plu, 9, 10, QLatin1Char('0'));
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += digits[i].digitValue() * (i % 2 ? 3 : 1);
    return digits + QString::number((10 - sum % 10) % 10);
}

} // namespace

void WriteDemoSuppliers(const QString &stockFolder)
{
    TTable table;
    table.SetDatabaseName(stockFolder);
    table.SetTableName(QStringLiteral("Vendors.DB"));
    const char *fields[] = {"ID", "Vendor Name", "Contact", "VAT Number", "Street", "City", "Country", "Posta Code", "Phone"};
    for (const char *field : fields)
        table.FieldDefs().Add(QString::fromLatin1(field), qstrcmp(field, "ID") == 0 ? ftInteger : ftString, 40);
    table.CreateTable();
    table.Open();
    struct TDemoSupplier { int ID; const char *Name, *Contact, *City; };
    const TDemoSupplier suppliers[] = {
        {1, "Fresh Fields Wholesale", "Anna Verlinden", "Gent"},
        {2, "Northbank Beverages", "Tom Maes", "Antwerpen"},
        {3, "Hillside Dairy", "Lies Peeters", "Leuven"},
        {4, "Harbour Dry Goods", "Marc Claes", "Oostende"},
    };
    for (const TDemoSupplier &supplier : suppliers) {
        table.Append();
        table.Fields(0).SetAsInteger(supplier.ID);
        table.Fields(1).SetAsString(QString::fromUtf8(supplier.Name));
        table.Fields(2).SetAsString(QString::fromUtf8(supplier.Contact));
        table.Fields(5).SetAsString(QString::fromUtf8(supplier.City));
        table.Fields(6).SetAsString(QStringLiteral("BE"));
        table.Post();
    }
    table.Close();
}

void WriteDemoSideTables(const QString &retailFolder, const QString &entranceFolder,
                         const std::vector<TDemoSideProduct> &products, int entranceCount)
{
    TTable supply, barcodes, stock;
    CreateSideTable(supply, retailFolder, QStringLiteral("rtItemSupply.DBF"), 32,
                    {{0, {"ID", ftInteger}}, {IS_PLU, {"PLU", ftInteger}}, {IS_VENDOR, {"VENDOR_ID", ftInteger}},
                     {IS_ARTICUL, {"ARTICUL", ftString, 20}}, {IS_PACKAGE, {"PACKAGE_ID", ftInteger}},
                     {IS_PACKQTY, {"PACK_QTY", ftInteger}}, {IS_PRICE, {"PRICE", ftCurrency}},
                     {IS_PREFFERED, {"PREFFERED", ftBoolean}}, {IS_NETPRICE, {"NETPRICE", ftCurrency}},
                     {31, {"L_DELETED", ftBoolean}}, {3, {"DESCRIPT", ftString, 40}}, {29, {"DISCOUNT", ftCurrency}}});
    CreateSideTable(barcodes, retailFolder, QStringLiteral("rtBarcode.DBF"), 3,
                    {{BC_PLU, {"N_PLU", ftInteger}}, {BC_PACK, {"PACKAGEID", ftInteger}},
                     {BC_BARCODE, {"C_BARCODE", ftString, 20}}});
    CreateSideTable(stock, retailFolder, QStringLiteral("rtStockItem.DBF"), 45,
                    {{SI_PLU, {"PLU", ftInteger}}, {SI_MINLEVEL, {"MINLEVEL", ftInteger}},
                     {SI_MAXLEVEL, {"MAXLEVEL", ftInteger}}, {SI_WARLEVEL, {"WARLEVEL", ftInteger}},
                     {SI_ORDLEVEL, {"ORDLEVEL", ftInteger}}, {24, {"TEMPCONTR", ftBoolean}}, {SI_QTY, {"N_QTY", ftInteger}},
                     {SI_ORDER, {"N_ORDERED", ftInteger}}, {SI_RESERV, {"N_CL_ORDER", ftInteger}},
                     {SI_COST, {"N_COST", ftCurrency}}, {SI_TECHSTOC, {"N_TECHSTOC", ftInteger}}});
    int supplyID = 0;
    for (const TDemoSideProduct &product : products) {
        if (!product.Stock)
            continue;
        const int plu = product.Plu;
        // Bought at about 55 % of the sale price, in boxes of 6 or 12; every fifth product also
        // comes from a second supplier.
        const int packQty = plu % 3 ? 6 : 12;
        const Money unitCost = Money::FromRaw(product.Price.Raw() * 55 / 100);
        const int vendor = 1 + plu % 4;
        for (int second = 0; second < (plu % 5 == 0 ? 2 : 1); ++second) {
            supply.Append();
            supply.Fields(0).SetAsInteger(++supplyID);
            supply.Fields(IS_PLU).SetAsInteger(plu);
            supply.Fields(IS_VENDOR).SetAsInteger(second ? vendor % 4 + 1 : vendor);
            supply.Fields(IS_ARTICUL).SetAsString(QStringLiteral("%1-%2").arg(second ? "ALT" : "ART").arg(plu));
            supply.Fields(IS_PACKAGE).SetAsInteger(0);
            supply.Fields(IS_PACKQTY).SetAsInteger(packQty);
            supply.Fields(IS_PRICE).SetAsCurrencyRaw((unitCost * packQty).Raw() + second * 1000);
            supply.Fields(IS_PREFFERED).SetAsBoolean(second == 0);
            supply.Fields(IS_NETPRICE).SetAsCurrencyRaw((unitCost * packQty).Raw() * 97 / 100);
            supply.Fields(31).SetAsBoolean(false);
            supply.Post();
        }
        barcodes.Append();
        barcodes.Fields(BC_PLU).SetAsInteger(plu);
        barcodes.Fields(BC_PACK).SetAsInteger(0);
        barcodes.Fields(BC_BARCODE).SetAsString(DemoBarcode(plu));
        barcodes.Post();

        stock.Append();
        stock.Fields(SI_PLU).SetAsInteger(plu);
        stock.Fields(SI_MINLEVEL).SetAsInteger(packQty);
        stock.Fields(SI_MAXLEVEL).SetAsInteger(packQty * 4);
        stock.Fields(SI_WARLEVEL).SetAsInteger(packQty + 2);
        stock.Fields(SI_ORDLEVEL).SetAsInteger(packQty * 2);
        stock.Fields(SI_QTY).SetAsInteger(plu * 7 % (packQty * 5));
        stock.Fields(SI_ORDER).SetAsInteger(plu % 7 == 0 ? packQty * 2 : 0);
        stock.Fields(SI_RESERV).SetAsInteger(plu % 11 == 0 ? 2 : 0);
        stock.Fields(SI_COST).SetAsCurrencyRaw(unitCost.Raw());
        stock.Fields(SI_TECHSTOC).SetAsInteger(0);
        // Most stock products are kept between limits per kind of location.
        stock.Fields(24).SetAsBoolean(plu % 4 != 0);
        stock.Post();
    }
    supply.Close();
    barcodes.Close();
    stock.Close();
    if (entranceCount <= 0)
        return;

    TTable entrance, details, resources;
    entrance.SetDatabaseName(entranceFolder);
    entrance.SetTableName(QStringLiteral("entrance.DBF"));
    for (const char *name : {"PLU", "ID", "VALIDFROM", "VALIDFOR", "VALIDVALUE", "VALIDUNIT", "RESETVALUE", "RESETUNIT"})
        entrance.FieldDefs().Add(QString::fromLatin1(name), ftInteger);
    entrance.FieldDefs().Add(QStringLiteral("USEFROMTIM"), ftBoolean);
    entrance.FieldDefs().Add(QStringLiteral("FROMTIME"), ftString, 8);
    entrance.FieldDefs().Add(QStringLiteral("UNTILTIME"), ftString, 8);
    entrance.FieldDefs().Add(QStringLiteral("TICKETTYPE"), ftString, 20);
    entrance.FieldDefs().Add(QStringLiteral("PRINT"), ftBoolean);
    entrance.CreateTable();
    entrance.Open();
    details.SetDatabaseName(entranceFolder);
    details.SetTableName(QStringLiteral("entdetail.DBF"));
    for (const char *name : {"PLU", "RESOURCE", "ENTRANCE", "TIMELIMIT", "LIMITTYPE"})
        details.FieldDefs().Add(QString::fromLatin1(name), ftInteger);
    details.CreateTable();
    details.Open();
    resources.SetDatabaseName(entranceFolder);
    resources.SetTableName(QStringLiteral("entresource.DBF"));
    resources.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    resources.FieldDefs().Add(QStringLiteral("DESCRIPT"), ftString, 30);
    resources.FieldDefs().Add(QStringLiteral("TIMECONTR"), ftBoolean);
    resources.FieldDefs().Add(QStringLiteral("PRICE"), ftCurrency);
    resources.CreateTable();
    resources.Open();
    const char *areas[] = {"Swimming pool", "Sauna", "Fitness room", "Climbing wall"};
    for (int id = 1; id <= 4; ++id) {
        resources.Append();
        resources.Fields(0).SetAsInteger(id);
        resources.Fields(1).SetAsString(QString::fromLatin1(areas[id - 1]));
        resources.Fields(2).SetAsBoolean(id != 3);
        resources.Fields(3).SetAsCurrencyRaw(Money::FromInt(2 + id).Raw());
        resources.Post();
    }
    resources.Close();
    for (int i = 0; i < entranceCount && i < int(products.size()); ++i) {
        const int plu = products[size_t(i)].Plu;
        entrance.Append();
        entrance.FieldByName("PLU").SetAsInteger(plu);
        entrance.FieldByName("ID").SetAsInteger(i + 1);
        entrance.FieldByName("VALIDVALUE").SetAsInteger(1 + i % 3);
        entrance.FieldByName("VALIDUNIT").SetAsInteger(2);
        entrance.FieldByName("USEFROMTIM").SetAsBoolean(true);
        entrance.FieldByName("FROMTIME").SetAsString(QStringLiteral("09:00"));
        entrance.FieldByName("UNTILTIME").SetAsString(QStringLiteral("21:30"));
        entrance.FieldByName("TICKETTYPE").SetAsString(i % 2 ? QStringLiteral("DAY") : QStringLiteral("VISIT"));
        entrance.FieldByName("PRINT").SetAsBoolean(true);
        entrance.Post();
        for (int resource = 1; resource <= 1 + i % 2; ++resource) {
            details.Append();
            details.Fields(0).SetAsInteger(plu);
            details.Fields(1).SetAsInteger(resource + i % 3);
            details.Fields(2).SetAsInteger(1);
            details.Fields(3).SetAsInteger(resource == 1 ? 120 : 60);
            details.Fields(4).SetAsInteger(1);
            details.Post();
        }
    }
    entrance.Close();
    details.Close();
}

void WriteDemoProductSideTables(const QString &dataFolder, const QString &stockFolder)
{
    std::vector<TDemoSideProduct> products;
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName(QStringLiteral("PRODUCT.DBF"));
    table.SetReadOnly(true);
    table.Open();
    for (table.First(); !table.Eof(); table.Next())
        products.push_back({table.Fields(PR_PLU).AsInteger(), Money::FromRaw(table.Fields(PR_PRICE1).AsCurrencyRaw()),
                            table.Fields(PR_EX_STOCKPROD).AsBoolean()});
    table.Close();
    WriteDemoSuppliers(stockFolder);
    WriteDemoSideTables(dataFolder, dataFolder, products);
}

void WriteDemoProductsAtScale(const QString &folder, int count, int entranceCount)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(QStringLiteral("PRODUCT.DBF"));
    CreateDemoProductTable(table);
    table.Open();
    std::vector<TDemoSideProduct> side;
    const auto groups = DemoProductGroups();
    for (int plu = 1; plu <= count; ++plu) {
        const Money price = Money::FromRaw(10000 + plu % 5000 * 100);
        AppendDemoProduct(table, plu, groups[size_t(plu) % groups.size()].ID, QStringLiteral("Product %1").arg(plu), price, 6);
        side.push_back({plu, price, true});
    }
    table.Close();
    WriteDemoSuppliers(folder);
    WriteDemoSideTables(folder, folder, side, entranceCount);
}
