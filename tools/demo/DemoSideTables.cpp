#include "tools/demo/DemoSideTables.h"

#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "products/ProductSideTables.h"
#include "purchasing/suppliers/SupplierTable.h"
#include "tools/demo/DemoJournal.h"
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
    using namespace SupplierTable;
    CreateSupplierTable(stockFolder);
    CreateMappingTable(stockFolder);
    // Ordering days, Monday first, in both weeks unless `evenOnly`.
    const auto scheme = [](TOrderChannel channel, std::initializer_list<int> days, bool evenOnly = false) {
        TOrderScheme result;
        result.Channel = channel;
        for (int day : days) {
            result.EvenWeek[size_t(day)] = true;
            result.OddWeek[size_t(day)] = !evenOnly;
        }
        return EncodeOrdersBy(result);
    };
    struct TDemoSupplier {
        int ID;
        const char *Name, *Contact, *Vat, *Street, *Zip, *City, *Country, *Phone, *Fax, *Mail;
        qint16 OrdersBy;
        int DeliveryDays;
        double FreeDelivery, Discount, InvoiceDiscount, PaymentDiscount, CreditLimit;
        const char *Conditions, *Promotions, *Info;
        bool InUse, International, Preferred, Deleted;
        int Currency;
    };
    // Suppliers 1 to 4 are the ones the supply rows name.
    const TDemoSupplier suppliers[] = {
        {1, "Fresh Fields Wholesale", "Anna Verlinden", "BE0412345678", "Veilinglaan 12", "9000", "Gent", "BE",
         "09 223 45 10", "09 223 45 11", "orders@freshfields.example", scheme(ocEMail, {0, 3}), 1, 250, 2, 0, 1.5, 5000,
         "Delivery before 7:00 at the back door.", "Seasonal fruit at 10 % off in June.", "Fruit and vegetables", true,
         false, true, false, DemoPayCash},
        {2, "Northbank Beverages", "Tom Maes", "BE0423456789", "Kaaistraat 4", "2000", "Antwerpen", "BE", "03 231 88 20",
         "03 231 88 21", "", scheme(ocFax, {1}), 2, 400, 3.5, 2, 0, 8000, "Empties are taken back on delivery.",
         "Every 10th crate of water free.", "Soft drinks, beer and water", true, false, true, false, DemoPayCash},
        {3, "Hillside Dairy", "Lies Peeters", "BE0434567890", "Hoeveweg 33", "3000", "Leuven", "BE", "016 20 14 14", "",
         "sales@hillsidedairy.example", scheme(ocEMail, {0, 2, 4}), 1, 150, 0, 0, 2, 3000, "Chilled truck, min. 20 litres.",
         "", "Milk, cheese and yoghurt", true, false, false, false, DemoPayCash},
        {4, "Harbour Dry Goods", "Marc Claes", "BE0445678901", "Havenkaai 7", "8400", "Oostende", "BE", "059 70 12 12", "",
         "", scheme(ocMail, {2}, true), 5, 500, 5, 1, 0, 10000, "Pallets only, order two days ahead.",
         "Rice and pasta: 3 + 1 free in autumn.", "Dry goods and tins", true, false, false, false, DemoPayCash},
        {5, "Ardenne Meat Company", "Luc Lambert", "BE0456789012", "Rue du Marché 19", "6900", "Marche-en-Famenne",
         "BE", "084 31 22 00", "084 31 22 01", "commandes@ardennemeat.example", scheme(ocEMail, {0, 3}), 2, 300, 0, 0, 2,
         6000, "Vacuum packed, delivered chilled.", "", "Meat and game", false, false, false, false, DemoPayCash},
        {6, "Zeeland Fish Trade", "Eva de Wit", "NL812345678B01", "Visafslag 2", "4531 GA", "Terneuzen", "NL",
         "+31 115 61 22 33", "", "bestel@zeelandfish.example", scheme(ocEMail, {1, 4}), 1, 350, 0, 0, 0, 4000,
         "Fresh fish on Tuesday and Friday only.", "", "Fish and shellfish", false, true, false, false, DemoPayCash},
        {7, "Golden Crust Bakery", "Sofie Janssens", "BE0467890123", "Bakkersstraat 1", "9000", "Gent", "BE",
         "09 225 60 60", "", "", scheme(ocMail, {0, 1, 2, 3, 4, 5}), 0, 0, 0, 0, 0, 1500, "Daily before opening.",
         "", "Bread and pastry", false, false, false, false, DemoPayCash},
        {8, "Rhine Valley Wines", "Klaus Becker", "DE123456789", "Weinstrasse 45", "55116", "Mainz", "DE",
         "+49 6131 22 33 44", "+49 6131 22 33 45", "orders@rhinevalleywines.example", scheme(ocEMail, {2}, true), 10,
         1000, 5, 2, 2, 12000, "Six bottles a carton, mixed cartons allowed.", "Riesling 2022: 12 for the price of 11.",
         "Wines", false, true, true, false, DemoPayCash},
        {9, "Bistro Drinks Service", "Pieter Wouters", "BE0478901234", "Brugsesteenweg 210", "8500", "Kortrijk", "BE",
         "056 21 45 45", "", "service@bistrodrinks.example", scheme(ocEMail, {0}), 2, 300, 2.5, 0, 1, 5000,
         "Delivers the bistro in place of Northbank Beverages.", "", "Drinks for the bistro", false, false, false, false,
         DemoPayCash},
        {10, "Clean & Care Supplies", "Nadia El Amrani", "BE0489012345", "Industrieweg 8", "1800", "Vilvoorde", "BE",
         "02 251 10 10", "02 251 10 11", "", scheme(ocFax, {3}, true), 4, 200, 0, 0, 0, 2000, "", "",
         "Cleaning products and paper", false, false, false, false, DemoPayCash},
        {11, "Coffee Importers Atlantic", "James Carter", "", "12 Dock Road", "10001", "New York", "US",
         "+1 212 555 0144", "", "export@coffeeatlantic.example", scheme(ocEMail, {0}, true), 21, 2000, 0, 0, 0, 15000,
         "Green coffee by the bag, shipped monthly.", "", "Coffee beans, paid in dollars", false, true, false, false,
         DemoPayDollar},
        {12, "Old Mill Flour", "Jef Vermeulen", "BE0490123456", "Molenstraat 3", "2200", "Herentals", "BE",
         "014 21 00 00", "", "", scheme(ocMail, {}), 7, 0, 0, 0, 0, 0, "", "", "No longer delivers.", false, false,
         false, true, DemoPayCash},
    };
    TTable table;
    table.SetDatabaseName(stockFolder);
    table.SetTableName(VendorsTable);
    table.Open();
    const auto text = [&table](const char *field, const char *value) {
        if (*value)
            table.FieldByName(QString::fromLatin1(field)).SetAsString(QString::fromUtf8(value));
    };
    for (const TDemoSupplier &s : suppliers) {
        table.Append();
        table.FieldByName(QStringLiteral("ID")).SetAsInteger(s.ID);
        text("Vendor Name", s.Name);
        text("Contact", s.Contact);
        text("VAT Number", s.Vat);
        text("Street", s.Street);
        text("Zip/Postal Code", s.Zip);
        text("City", s.City);
        text("Country", s.Country);
        text("Phone", s.Phone);
        text("Fax", s.Fax);
        text("E-Mail", s.Mail);
        text("DeliveryConditions", s.Conditions);
        text("Promotions", s.Promotions);
        text("Info", s.Info);
        // The shop's own number at each supplier.
        table.FieldByName(QStringLiteral("CustomerNr")).SetAsString(QStringLiteral("Q-%1").arg(1000 + s.ID));
        table.FieldByName(QStringLiteral("OrdersBy")).SetAsInteger(s.OrdersBy);
        table.FieldByName(QStringLiteral("Delivery Time")).SetAsInteger(s.DeliveryDays);
        table.FieldByName(QStringLiteral("Currency")).SetAsInteger(s.Currency);
        table.FieldByName(QStringLiteral("FreeDelivery")).SetAsFloat(s.FreeDelivery);
        table.FieldByName(QStringLiteral("StandartDiscount")).SetAsCurrencyRaw(Money::FromDouble(s.Discount).Raw());
        table.FieldByName(QStringLiteral("InvoiceDiscount")).SetAsFloat(s.InvoiceDiscount);
        table.FieldByName(QStringLiteral("PaymentDiscount")).SetAsFloat(s.PaymentDiscount);
        table.FieldByName(QStringLiteral("CreditLimit")).SetAsFloat(s.CreditLimit);
        table.FieldByName(QStringLiteral("InUse")).SetAsBoolean(s.InUse);
        table.FieldByName(QStringLiteral("International")).SetAsBoolean(s.International);
        table.FieldByName(QStringLiteral("Preferred")).SetAsBoolean(s.Preferred);
        table.FieldByName(QStringLiteral("Deleted")).SetAsBoolean(s.Deleted);
        table.FieldByName(QStringLiteral("RoundPrice")).SetAsBoolean(false);
        // The demo's purchase accounts (tools/demo/DemoAccounts.cpp): drinks or goods.
        const int purchases = s.ID == 2 || s.ID == 8 || s.ID == 9 ? 31 : 30;
        for (const char *account : {"OrderAccount", "DeliveryAccount", "InvoiceAccount"})
            table.FieldByName(QString::fromLatin1(account)).SetAsInteger(purchases);
        table.Post();
    }
    table.Close();
    // In the bistro (business unit 2) Northbank Beverages' products are ordered from Bistro Drinks Service.
    TTable mapping;
    mapping.SetDatabaseName(stockFolder);
    mapping.SetTableName(MappingTable);
    mapping.Open();
    mapping.Append();
    mapping.FieldByName(QStringLiteral("VENDORID")).SetAsInteger(2);
    mapping.FieldByName(QStringLiteral("BU_ID")).SetAsInteger(2);
    mapping.FieldByName(QStringLiteral("MAPPEDID")).SetAsInteger(9);
    mapping.Post();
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
