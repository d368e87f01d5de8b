/*
 * Builds a small shop installation in a temporary folder for tests of orders. Constructing
 * TOrderInstallation creates the three folders and fills their tables; Setup then describes them,
 * Open puts an order data module on top, and Table and Column read back what was stored. The free
 * helpers record messages to the user, read a PDF's text, alter a table header and collect the
 * bytes of the order tables. The folders vanish with the installation, so it must outlive whatever
 * is opened on it.
 */
#pragma once
#include "foundation/KeyGen.h"
#include "foundation/Money.h"
#include "platform/db/Table.h"
#include "purchasing/orders/Order.h"
#include "purchasing/orders/OrderData.h"
#include "purchasing/suppliers/SupplierTable.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <QStringList>
#include <QTemporaryDir>
#include <initializer_list>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace OrderTesting {

// Lets a test write an exact amount as text, such as M("9.50"), without passing through a
// floating-point value.
inline Money M(const char *text) { return Money::Parse(QString::fromLatin1(text)); }

// The text of a PDF file as pdftotext lays it out.
inline QString PdfText(const QString &file)
{
    QProcess pdftotext;
    // The final "-" makes pdftotext write to standard output instead of a file beside the PDF.
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // This fails when the program can not be started as well as after 60 seconds. EXPECT is used
    // because ASSERT needs a void function, so after a failure the text read so far is still
    // returned.
    EXPECT_TRUE(pdftotext.waitForFinished(60000));
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// Records what an order tells its user.
class TRecordingUser final : public IOrderUser {
public:
    // The prefix keeps the kind of message, so one list holds both the kinds and the order in
    // which the messages came.
    void Inform(const QString &text) override { Texts << "info: " + text; }
    void Warn(const QString &text) override { Texts << "warn: " + text; }
    void Error(const QString &text) override { Texts << "error: " + text; }
    QStringList Texts;
};

// Gives the field of a dBASE table's header another type code, as a table of another layout has
// it; false when the table has no such field.
inline bool RetypeField(const QString &path, const QByteArray &field, char type)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // Only fields described in the first 4096 bytes are found: up to 127 with descriptors of 32
    // bytes, up to 83 with those of 48.
    const QByteArray header = file.read(4096);
    const int width = header[0] == 4 ? 48 : 32;   // dBASE 7 descriptors are longer
    // The type code follows straight after the name, so the name's length is also the offset of
    // the type. In the shorter layout the second descriptor starts at byte 64 and its type is byte
    // 75.
    const int nameLength = width == 48 ? 32 : 11;
    // A carriage return ends the descriptors. Names are filled up with zero bytes, so the part
    // before the first zero is compared, and letter case counts.
    for (int at = width == 48 ? 68 : 32; at + width <= header.size() && header[at] != '\r'; at += width)
        if (header.mid(at, nameLength).split('\0').first() == field) {
            file.seek(at + nameLength);
            // One byte is overwritten in place. The field's length and the rows keep their old
            // form, only the declared type differs.
            file.write(&type, 1);
            return true;
        }
    return false;
}

// One supply condition as the list in the constructor gives it. Price and Discount are text for M;
// a row that leaves out the last two members has no discount and is not deleted.
struct TSupplyRow {
    int ID, PLU, Vendor, Package, PackQty;
    const char *Price;
    bool Preferred;
    const char *Discount = "0";
    bool Deleted = false;
};

// An installation with the tables an order reads: data, retail and stock folders.
//   Suppliers: 1 Fresh Fields (International), 2 Northbank, 3 Hillside (not valid at station 1).
//   Packages: 11 tray of 6, 12 crate of 12.
//   Products: 100 Cola (category 1, VAT code 1 = 6 %), 200 Milk (category 2), 300 Flour (only
//   supplier 3), 500 Water (category 2); 400 has conditions but no product row.
class TOrderInstallation {
public:
    TOrderInstallation()
    {
        Data = Dir.filePath("data");
        Retail = Dir.filePath("retail");
        Stock = Dir.filePath("stock");
        for (const QString &folder : {Data, Retail, Stock})
            QDir().mkpath(folder);
        // The key table has to exist before TKeyGen below can work on it.
        CreateKeyGenTable(Data);
        {
            // New supply conditions follow the fixture's.
            TKeyGen keys(Data);
            keys.GenerateKey(KG_SUPPLY_ITEM);
            // The fixture's supply IDs end at 11, so 100 lies well above them.
            keys.AcceptKey(100);
        }
        MakeProducts();
        MakeStockItems();
        // Product 100 has preferred conditions from three suppliers, one of them not valid at the
        // station, and a fourth preferred one marked deleted. Product 500 has two packages from
        // the same supplier, of which the crate is preferred. Row 10 stands between 4 and 5, so
        // record order is not ID order.
        MakeSupply({
            {1, 100, 1, 11, 6, "10.00", true, "5"},
            {2, 100, 1, 12, 12, "19.00", false},
            {3, 100, 2, 11, 6, "9.50", true},
            {4, 100, 3, 11, 6, "8.00", true},
            {10, 100, 2, 12, 12, "17.00", true, "0", true},
            {5, 200, 2, 0, 1, "1.00", false},
            {6, 200, 1, 0, 1, "1.10", false},
            {7, 300, 3, 0, 1, "2.00", true},
            {8, 400, 1, 0, 1, "3.00", true},
            {9, 500, 2, 11, 6, "4.00", false},
            {11, 500, 2, 12, 12, "7.50", true},
        });
        MakePackages();
        MakeBarcodes();
        MakeCategories();
        MakeVendors();
        CreateOrderTables(Stock);
    }

    TOrderSetup Setup() const
    {
        TOrderSetup setup;
        setup.DataPath = Data;
        setup.RetailPath = Retail;
        setup.StockPath = Stock;
        setup.StationID = 1;
        setup.UserID = 7;
        setup.Warehouse = 2;
        // Prefix is read at each call, so a test that wants another one must set it before Setup
        // or Open.
        setup.OrderPrefix = Prefix;
        setup.SupplierValid = [](int supplier) { return supplier != 3; };
        // VAT code 1 gives 0.06 and code 2 gives 0.21; any other code gives a zero amount. Neither
        // function captures the installation, so the setup may be copied freely.
        setup.VatRate = [](int vatID) { return vatID == 1 ? Money::Parse(u"0.06") : vatID == 2 ? Money::Parse(u"0.21") : Money(); };
        return setup;
    }

    // The setup of a copy of this installation's folder `Dir` at `root`.
    TOrderSetup SetupAt(const QString &root) const
    {
        // All but the three paths stays as in Setup. The folder names must match those the
        // constructor creates, since the copy has the same layout.
        TOrderSetup setup = Setup();
        setup.DataPath = root + QStringLiteral("/data");
        setup.RetailPath = root + QStringLiteral("/retail");
        setup.StockPath = root + QStringLiteral("/stock");
        return setup;
    }

    // A data module whose order tells `user`.
    std::unique_ptr<TOrderData> Open(IOrderUser &user) const
    {
        auto data = std::make_unique<TOrderData>(Setup());
        // The order is given the address of `user`, so the caller must keep that object alive as
        // long as the data module.
        data->Order().SetUser(&user);
        return data;
    }

    std::unique_ptr<TTable> Table(const QString &folder, const char *name) const
    {
        // Every call opens the table through a new object with a position of its own, so reading
        // here does not move the cursor of a table a test already holds.
        auto table = std::make_unique<TTable>();
        table->SetDatabaseName(folder);
        table->SetTableName(QString::fromLatin1(name));
        table->Open();
        return table;
    }

    // The values of one field over the rows of a table in record order (deleted rows left out).
    QStringList Column(const char *tableName, const char *field) const
    {
        // Only tables of the stock folder can be read this way. A row with an empty value still
        // adds an entry, so the list's length is the number of rows seen.
        QStringList values;
        auto table = Table(Stock, tableName);
        for (table->First(); !table->Eof(); table->Next())
            values << table->FieldByName(QString::fromLatin1(field)).AsString().trimmed();
        return values;
    }

    // Removes the folders and all tables in them when the installation is destroyed.
    QTemporaryDir Dir;
    QString Data, Retail, Stock;
    QString Prefix = QStringLiteral("ORD");

private:
    // Creates an empty table with the fields in the given order, which matters because several
    // callers fill it by position. Text fields are 30 wide and the other types get size 0. `index`
    // names one field, which also names the index; null makes none.
    void Make(const QString &folder, const char *name, std::initializer_list<std::pair<const char *, TFieldType>> fields,
              const char *index)
    {
        TTable table;
        table.SetDatabaseName(folder);
        table.SetTableName(QString::fromLatin1(name));
        for (const auto &[field, type] : fields)
            table.FieldDefs().Add(QString::fromLatin1(field), type, type == ftString ? 30 : 0);
        if (index)
            table.IndexDefs().Add(QString::fromLatin1(index), QString::fromLatin1(index));
        table.CreateTable();
    }
    void MakeProducts()
    {
        // The numbers passed to Fields below follow this list, so a field added in the middle
        // shifts those after it.
        Make(Data, "PRODUCT.DBF", {{"N_PLU", ftInteger}, {"C_RECEPT", ftString}, {"CATEGORY", ftInteger}, {"ARTICLE", ftString}}, "N_PLU");
        auto table = Table(Data, "PRODUCT.DBF");
        const struct { int Plu; const char *Name; int Category; } rows[] = {
            {100, "Cola", 1}, {200, "Milk", 2}, {300, "Flour", 1}, {500, "Water", 2}};
        for (const auto &row : rows) {
            table->Append();
            table->Fields(0).SetAsInteger(row.Plu);
            table->Fields(1).SetAsString(QString::fromLatin1(row.Name));
            table->Fields(2).SetAsInteger(row.Category);
            table->Fields(3).SetAsString(QStringLiteral("A-%1").arg(row.Plu));
            table->Post();
        }
    }
    void MakeStockItems()
    {
        Make(Retail, "rtStockItem.DBF", {{"PLU", ftInteger}, {"N_QTY", ftInteger}, {"N_ORDERED", ftInteger}, {"N_CL_ORDER", ftInteger},
                                         {"MINLEVEL", ftInteger}, {"MAXLEVEL", ftInteger}, {"ORDLEVEL", ftInteger}, {"VAT", ftInteger}},
             "PLU");
        auto table = Table(Retail, "rtStockItem.DBF");
        // Products 300 and 400 get no stock row, which leaves a test the case of a product without
        // stock data.
        for (const int plu : {100, 200, 500}) {
            table->Append();
            // The values stand in the order of the field list above. For product 100 that is
            // quantity 10, ordered 6, N_CL_ORDER 4, levels 12, 48 and 24, and VAT code 1; products
            // 200 and 500 differ only in having code 2.
            const int values[] = {plu, 10, 6, 4, 12, 48, 24, plu == 100 ? 1 : 2};
            for (int i = 0; i < 8; ++i)
                table->Fields(i).SetAsInteger(values[i]);
            table->Post();
        }
    }
    void MakeSupply(std::initializer_list<TSupplyRow> rows)
    {
        TTable table;
        table.SetDatabaseName(Retail);
        table.SetTableName(QStringLiteral("rtItemSupply.DBF"));
        // The keys are field positions. Each position without an entry gets an integer filler such
        // as F_9, so that DISCOUNT stays field 29 and L_DELETED field 36 however few fields are
        // named.
        const std::map<int, std::pair<const char *, TFieldType>> named = {
            {0, {"ID", ftInteger}}, {1, {"PLU", ftInteger}}, {2, {"VENDOR_ID", ftInteger}}, {3, {"DESCRIPT", ftString}},
            {4, {"ARTICUL", ftString}}, {5, {"PACKAGE_ID", ftInteger}}, {6, {"PACK_QTY", ftInteger}}, {7, {"PRICE", ftCurrency}},
            {8, {"PREFFERED", ftBoolean}}, {29, {"DISCOUNT", ftCurrency}}, {30, {"NETPRICE", ftCurrency}},
            {34, {"OPNBKPR1", ftCurrency}}, {35, {"OPNBKPR2", ftCurrency}}, {36, {"L_DELETED", ftBoolean}}};
        for (int i = 0; i < 37; ++i) {
            const auto it = named.find(i);
            if (it != named.end())
                table.FieldDefs().Add(QString::fromLatin1(it->second.first), it->second.second, it->second.second == ftString ? 30 : 0);
            else
                table.FieldDefs().Add(QStringLiteral("F_%1").arg(i), ftInteger);
        }
        table.IndexDefs().Add(QStringLiteral("PLU"), QStringLiteral("PLU"));
        table.CreateTable();
        table.Open();
        for (const TSupplyRow &row : rows) {
            table.Append();
            table.FieldByName("ID").SetAsInteger(row.ID);
            table.FieldByName("PLU").SetAsInteger(row.PLU);
            table.FieldByName("VENDOR_ID").SetAsInteger(row.Vendor);
            table.FieldByName("DESCRIPT").SetAsString(QStringLiteral("Supplier text %1").arg(row.ID));
            table.FieldByName("ARTICUL").SetAsString(QStringLiteral("S%1").arg(row.ID));
            table.FieldByName("PACKAGE_ID").SetAsInteger(row.Package);
            table.FieldByName("PACK_QTY").SetAsInteger(row.PackQty);
            // The raw value goes in directly, so the stored amount is exactly the parsed one with
            // no rounding on the way.
            table.FieldByName("PRICE").SetAsCurrencyRaw(M(row.Price).Raw());
            table.FieldByName("PREFFERED").SetAsBoolean(row.Preferred);
            table.FieldByName("DISCOUNT").SetAsCurrencyRaw(M(row.Discount).Raw());
            // Half the price, so the two can be told apart: a price of 9.50 gives 4.75. OPNBKPR2
            // and NETPRICE are not set.
            table.FieldByName("OPNBKPR1").SetAsCurrencyRaw(M(row.Price).Raw() / 2);
            // This is an ordinary field and not dBASE's own deletion mark. Row 10 therefore
            // remains a visible record that the reader has to leave out by its value.
            table.FieldByName("L_DELETED").SetAsBoolean(row.Deleted);
            table.Post();
        }
    }
    void MakePackages()
    {
        // The null at the end means that this table gets no index.
        Make(Retail, "rtProdPack.DBF", {{"ID", ftInteger}, {"PACKAGEID", ftInteger}, {"LEVEL", ftInteger}, {"PLU", ftInteger},
                                        {"NAME", ftString}, {"QTY", ftInteger}, {"ITEMS_QTY", ftInteger}, {"CONTAIN_ID", ftInteger},
                                        {"WIDTH", ftFloat}, {"HEIGHT", ftFloat}, {"DEPTH", ftFloat}, {"WEIGHT", ftFloat},
                                        {"DEFAULT", ftBoolean}, {"NOTORDRBL", ftBoolean}},
             nullptr);
        auto table = Table(Retail, "rtProdPack.DBF");
        for (const auto &[id, name, items] : {std::tuple{11, "Tray", 6}, std::tuple{12, "Crate", 12}}) {
            table->Append();
            table->FieldByName("ID").SetAsInteger(id);
            table->FieldByName("LEVEL").SetAsInteger(0);
            table->FieldByName("NAME").SetAsString(QString::fromLatin1(name));
            table->FieldByName("ITEMS_QTY").SetAsInteger(items);
            // The crate, 12, is marked and the tray is not, although supply conditions exist for
            // both.
            table->FieldByName("NOTORDRBL").SetAsBoolean(id == 12);
            table->Post();
        }
    }
    void MakeBarcodes()
    {
        Make(Retail, "rtBarcode.DBF", {{"N_PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"C_BARCODE", ftString}}, "N_PLU");
        auto table = Table(Retail, "rtBarcode.DBF");
        // Both codes belong to product 100, one with package 0 and one with the tray, 11. The
        // crate has no barcode, nor has any other product.
        for (const auto &[package, code] : {std::pair{0, "5400000001001"}, std::pair{11, "5400000001118"}}) {
            table->Append();
            table->Fields(0).SetAsInteger(100);
            table->Fields(1).SetAsInteger(package);
            table->Fields(2).SetAsString(QString::fromLatin1(code));
            table->Post();
        }
    }
    void MakeCategories()
    {
        Make(Retail, "CATEGORY.DBF", {{"ID", ftInteger}, {"DESCRIPT", ftString}}, "ID");
        auto table = Table(Retail, "CATEGORY.DBF");
        // These are the two categories that the product rows refer to.
        for (const auto &[id, name] : {std::pair{1, "Beverages"}, std::pair{2, "Dairy"}}) {
            table->Append();
            table->Fields(0).SetAsInteger(id);
            table->Fields(1).SetAsString(QString::fromLatin1(name));
            table->Post();
        }
    }
public:
    // Vendors.DB as the supplier dialog writes it, the three suppliers in use, each with the
    // export library named for it ("Plugin"; none where empty).
    void WriteVendorsWithPlugins(const QStringList &plugins)
    {
        // The constructor has already made a Vendors table with another layout. The pattern also
        // removes files that belong to it under the same base name, so nothing of the old table is
        // left beside the new one.
        for (const QString &file : QDir(Stock).entryList({QStringLiteral("Vendors.*")}, QDir::Files))
            QFile::remove(QDir(Stock).filePath(file));
        SupplierTable::CreateSupplierTable(Stock);
        auto vendors = Table(Stock, "Vendors.DB");
        const char *names[3] = {"Fresh Fields", "Northbank", "Hillside"};
        // IDs and names are the same as in MakeVendors, so supply conditions still point at the
        // same suppliers after the exchange.
        for (int i = 0; i < 3; ++i) {
            vendors->Append();
            vendors->FieldByName("ID").SetAsInteger(i + 1);
            vendors->FieldByName("Vendor Name").SetAsString(QString::fromLatin1(names[i]));
            vendors->FieldByName("InUse").SetAsBoolean(true);
            // value(i) gives an empty text past the end of the list, so a shorter list is allowed:
            // with {"Acme"} only Fresh Fields gets a library. plugins[i] is reached only for an
            // index that exists.
            if (!plugins.value(i).isEmpty())
                vendors->FieldByName("Plugin").SetAsString(plugins[i]);
            vendors->Post();
        }
    }

private:
    void MakeVendors()
    {
        TTable table;
        table.SetDatabaseName(Stock);
        table.SetTableName(QStringLiteral("Vendors.DB"));
        // Makes 27 fields of which only the first two have telling names; the others are F2 to F26
        // and are reached by position. Fields 15, 25 and 26 are logical, 20 to 24 money, and the
        // rest text of 30.
        for (int i = 0; i <= 26; ++i) {
            const bool logical = i == 15 || i == 25 || i == 26;
            const bool money = i >= 20 && i <= 24;
            table.FieldDefs().Add(i == 0 ? QStringLiteral("ID") : i == 1 ? QStringLiteral("Vendor Name") : QStringLiteral("F%1").arg(i),
                                  i == 0 ? ftInteger : logical ? ftBoolean : money ? ftCurrency : ftString, i == 0 || logical || money ? 0 : 30);
        }
        table.CreateTable();
        table.Open();
        const struct { int ID; const char *Name; bool International; } rows[] = {
            {1, "Fresh Fields", true}, {2, "Northbank", false}, {3, "Hillside", false}};
        for (const auto &row : rows) {
            table.Append();
            table.Fields(0).SetAsInteger(row.ID);
            table.Fields(1).SetAsString(QString::fromLatin1(row.Name));
            table.Fields(15).SetAsBoolean(true);
            // Each supplier gets another amount, 1.00, 2.00 or 3.00 after its ID, so a value taken
            // from the wrong row shows.
            table.Fields(21).SetAsCurrencyRaw(Money::FromInt(row.ID).Raw());
            table.Fields(25).SetAsBoolean(false);
            table.Fields(26).SetAsBoolean(row.International);
            table.Post();
        }
    }
};

// The bytes of the three order tables.
inline QByteArray OrderTableBytes(const TOrderInstallation &inst)
{
    QByteArray all;
    // The order is fixed, so the bytes taken before and after a step can be compared directly to
    // see whether any of the three tables changed.
    for (const char *name : {"rtOrders.DBF", "rtOrdDetls.DBF", "rtOrdSupDt.DBF"}) {
        QFile file(QDir(inst.Stock).filePath(name));
        // A table that can not be opened is reported and adds nothing, and the other tables are
        // still read.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        all += file.readAll();
    }
    return all;
}

using TestSupport::TTillRecordLock;

} // namespace OrderTesting
