/*
 * Checks what a printed order shows, from the stored tables to the text in the PDF. The fixture
 * fills an installation folder with products, groups, suppliers, packages and two orders, and each
 * test builds a TDataPrintOrder over it. The calls go in a fixed order: set the sort tag, connect
 * the tables, prepare an order or a product list, then read rows and variables or open a report.
 * Expected values rest on the fixture's rows, so changing one of those can shift several tests at
 * once.
 */
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "platform/report/Report.h"
#include "platform/report/ReportData.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"
#include "products/StockInfo.h"
#include "purchasing/orders/OrderPrint.h"
#include "purchasing/suppliers/SupplierTable.h"
#include "purchasing/tests/OrderFixture.h"
#include "purchasing/tests/OrderGroupsFixture.h"
#include "testing/ProgramDateForm.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace OrderTesting;

namespace {

// Order 5 of supplier 1 with four lines:
//   Cola (group Beer under Drinks) in trays of 6 under condition 1, and in crates of 12 under
//   condition 2, whose barcode falls back to Cola's unit barcode;
//   Milk (no C_RECEPT, group 1) in single units, a package with no row in rtProdPack;
//   Water under condition 12, whose package 33 has no row and whose description is empty.
// Order 6 holds one line of its own. Products 100 and 200 have their own package rows for the
// product list: three of Cola, none of Milk.
class OrderPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path ends in a slash because the tests append file names to it directly.
        Data.FormsPath = Inst.Dir.filePath(QStringLiteral("forms")) + u'/';
        // Creates the forms folder and both levels below it in one call. It has to come before the
        // copies, since QFile::copy does not create folders.
        QDir().mkpath(Data.FormsPath + QStringLiteral("orders/orderList"));
        QFile::copy(TestSupport::SourceDir() + QStringLiteral("/forms/TROrderSupplier.fr3"), Data.FormsPath + QStringLiteral("TROrderSupplier.fr3"));
        QFile::copy(TestSupport::SourceDir() + QStringLiteral("/forms/orders/orderList/ProductsToOrder.fr3"),
                    Data.FormsPath + QStringLiteral("orders/orderList/ProductsToOrder.fr3"));
        // The program-wide pointer now refers to a member of this fixture, so TearDown has to
        // clear it before the member is destroyed.
        SetDravikData(&Data);
        // Message texts are collected instead of shown, so a test can demand that none appeared or
        // print them when a report does not open. The caller gets 0 as the answer.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return 0;
        });
        MakeProducts();
        MakeGroupsTable(Inst.Data);
        MakeVendors();
        AddRows();
        AddOrders();
        Cola->SetID(100);
        // Two different prices at distant indexes show that the whole price array is carried over:
        // index 0 comes back as SalePrice1, index 7 as Price[7].
        Cola->UnitPrice[0] = M("2.50");
        Cola->UnitPrice[7] = M("3.10");
        Cola->Brand = 1;
        Cola->EnsureStockInfo().Vendor = &Northbank;
        // Only the ID is set on this object, not a name. The supplier name expected for the
        // product list therefore has to be looked up in Vendors.DB, where ID 2 is Northbank.
        Northbank.ID = 2;
        Milk->SetID(200);
    }
    // Runs after a failed test body too. The hook captures this fixture and the global pointer
    // refers to its Data member, so both are dropped while the members still exist.
    void TearDown() override
    {
        MessageBoxes::SetHook({});
        SetDravikData(nullptr);
    }

    // The lambdas capture the fixture, so whatever is built from this setup must not outlive the
    // test. SortSetting is handed over at the call, which is why a test assigns it before calling
    // Connected.
    TOrderPrintSetup PrintSetup()
    {
        TOrderPrintSetup setup;
        setup.Orders = Inst.Setup();
        // Products 300 and 500 get a null pointer here although order lines name them, so their
        // rows have to come from the tables alone.
        setup.Orders.ProductInfo = [this](int plu) { return plu == 100 ? Cola.get() : plu == 200 ? Milk.get() : nullptr; };
        setup.PrintSortField = SortSetting;
        setup.BusinessUnitName = QStringLiteral("Harbour");
        setup.UserName = [](int id) { return id == 7 ? QStringLiteral("Anna") : id == 9 ? QStringLiteral("Bram") : QString(); };
        setup.FormSetting = [](const QString &form, const QString &name) {
            // The form must match exactly, extension included, while the setting name ignores
            // case, so "bank" finds it as well as "Bank". Other forms and names give an empty
            // string.
            return form == QLatin1String("TROrderSupplier.fr3") && name.compare(QLatin1String("Bank"), Qt::CaseInsensitive) == 0
                       ? QStringLiteral("NL00 BANK 0123")
                       : QString();
        };
        return setup;
    }
    // The sort tag is set before the tables are connected. A failed connection is recorded with
    // its error text but does not stop the test, and the object is returned all the same.
    std::unique_ptr<TDataPrintOrder> Connected(int sortTag = 0)
    {
        auto data = std::make_unique<TDataPrintOrder>(PrintSetup());
        data->SetSortFieldTag(sortTag);
        EXPECT_TRUE(data->ConnectTables()) << qPrintable(data->ErrorText());
        return data;
    }
    // Fails the test when the name is unknown, so a check that a variable does not exist has to
    // call data.Variable itself.
    static QString Variable(const TDataPrintOrder &data, const char *name)
    {
        QVariant value;
        EXPECT_TRUE(data.Variable(QString::fromLatin1(name), value)) << name;
        return value.toString();
    }
    // The rows as "PLU/package name".
    static QStringList Rows(const TDataPrintOrder &data)
    {
        // The package name is part of the text because Cola occurs twice in order 5: "100/Tray"
        // and "100/Crate" would look alike by PLU alone.
        QStringList rows;
        for (const auto &product : data.Products())
            rows << QStringLiteral("%1/%2").arg(product->FPLU).arg(product->FPackageName);
        return rows;
    }

    TOrderInstallation Inst;
    TDravikData Data;
    QStringList Boxes;
    QString SortSetting;
    // Cola's stock information points to this object. Members are destroyed in reverse order of
    // declaration, so standing before Cola keeps it alive for as long as Cola exists.
    TSupplierInfo Northbank;
    std::unique_ptr<TProductInfo> Cola = std::make_unique<TProductInfo>();
    std::unique_ptr<TProductInfo> Milk = std::make_unique<TProductInfo>();

private:
    void MakeProducts()
    {
        // Any product table already in the folder is removed first, so that the one created below
        // has just these columns and rows.
        QFile::remove(QDir(Inst.Data).filePath(QStringLiteral("PRODUCT.DBF")));
        TTable table;
        table.SetDatabaseName(Inst.Data);
        table.SetTableName(QStringLiteral("PRODUCT.DBF"));
        for (const char *field : {"C_RECEPT", "C_NAME", "C_GROUP", "ARTICLE"})
            table.FieldDefs().Add(QString::fromLatin1(field), ftString, 30);
        table.FieldDefs().Add(QStringLiteral("N_PLU"), ftInteger);
        table.CreateTable();
        table.Open();
        // The rows cover the name and group fallbacks. Cola has both names and shows C_RECEPT; 200
        // has an empty C_RECEPT and shows "Whole milk" from C_NAME; 500 has only C_RECEPT. Group
        // 99 is not in GROUPS.DBF, which leaves the group path of 500 empty.
        const struct { int Plu; const char *Recept, *Name, *Group; } rows[] = {
            {100, "Cola", "Cola 33cl", "12"}, {200, "", "Whole milk", "1"}, {500, "Water", "", "99"}};
        for (const auto &row : rows) {
            table.Append();
            table.FieldByName(QStringLiteral("N_PLU")).SetAsInteger(row.Plu);
            table.FieldByName(QStringLiteral("C_RECEPT")).SetAsString(QString::fromLatin1(row.Recept));
            table.FieldByName(QStringLiteral("C_NAME")).SetAsString(QString::fromLatin1(row.Name));
            table.FieldByName(QStringLiteral("C_GROUP")).SetAsString(QString::fromLatin1(row.Group));
            table.FieldByName(QStringLiteral("ARTICLE")).SetAsString(QStringLiteral("A-%1").arg(row.Plu));
            table.Post();
        }
    }
    // Fresh Fields, Hillside (preferred, not valid here) and Northbank (preferred), in that order.
    void MakeVendors()
    {
        QFile::remove(QDir(Inst.Stock).filePath(QStringLiteral("Vendors.DB")));
        SupplierTable::CreateSupplierTable(Inst.Stock);
        auto table = Inst.Table(Inst.Stock, "Vendors.DB");
        // Hillside is stored before Northbank although its ID is higher. Taking the first
        // preferred row without the validity check would give Hillside, and the "Supplier"
        // variable is expected to be Northbank.
        const struct { int ID; const char *Name; bool Preferred; } rows[] = {
            {1, "Fresh Fields", false}, {3, "Hillside", true}, {2, "Northbank", true}};
        for (const auto &row : rows) {
            table->Append();
            table->FieldByName(QStringLiteral("ID")).SetAsInteger(row.ID);
            table->FieldByName(QStringLiteral("Vendor Name")).SetAsString(QString::fromLatin1(row.Name));
            table->FieldByName(QStringLiteral("Street")).SetAsString(QStringLiteral("Dock %1").arg(row.ID));
            table->FieldByName(QStringLiteral("City")).SetAsString(QStringLiteral("Port Ellis"));
            table->FieldByName(QStringLiteral("Preferred")).SetAsBoolean(row.Preferred);
            table->Post();
        }
    }
    void AddRows()
    {
        // Condition 12 links product 500 to supplier 1. Its package 33 is not among the packages
        // stored below, so the order line falls back to "Stuks" with a package quantity of 1.
        auto supply = Inst.Table(Inst.Retail, "rtItemSupply.DBF");
        supply->Append();
        supply->FieldByName("ID").SetAsInteger(12);
        supply->FieldByName("PLU").SetAsInteger(500);
        supply->FieldByName("VENDOR_ID").SetAsInteger(1);
        supply->FieldByName("ARTICUL").SetAsString(QStringLiteral("S12"));
        supply->FieldByName("PACKAGE_ID").SetAsInteger(33);
        supply->FieldByName("DISCOUNT").SetAsCurrencyRaw(M("2.5").Raw());
        supply->Post();
        auto packages = Inst.Table(Inst.Retail, "rtProdPack.DBF");
        // These three belong to product 100 and are used for the product list, where each becomes
        // one row. None is stored for 200, so that product yields no row there.
        for (const auto &[id, name] : {std::pair{21, "Can"}, std::pair{22, "Six-pack"}, std::pair{23, "Tray of 24"}}) {
            packages->Append();
            packages->FieldByName("ID").SetAsInteger(id);
            packages->FieldByName("PLU").SetAsInteger(100);
            packages->FieldByName("NAME").SetAsString(QString::fromLatin1(name));
            packages->Post();
        }
    }
    void AddOrders()
    {
        auto headers = Inst.Table(Inst.Stock, "rtOrders.DBF");
        // The two headers differ in the order number, CHANGEBY and BACKORDER. Order 5 has 0 in
        // CHANGEBY and shows its creator, user 7; order 6 shows user 9, who changed it.
        for (const int id : {5, 6}) {
            headers->Append();
            headers->FieldByName("ID").SetAsInteger(id);
            headers->FieldByName("ORDERNR").SetAsString(QStringLiteral("ORD%1").arg(id));
            headers->FieldByName("REFERENCE").SetAsString(QStringLiteral("Week 12"));
            headers->FieldByName("ORDERDATE").SetAsDate(QDate(2026, 3, 2));
            headers->FieldByName("ORDERTIME").SetAsString(QStringLiteral("09:15:00"));
            headers->FieldByName("CREATEBY").SetAsInteger(7);
            headers->FieldByName("CHANGEBY").SetAsInteger(id == 6 ? 9 : 0);
            headers->FieldByName("SUPPLIERID").SetAsInteger(1);
            headers->FieldByName("QTY").SetAsInteger(10);
            // The lines of order 5 add up to 20.0 + 6.6 + 7.5 + 19.0 = 53.1, so an expected total
            // of 123.45 can only come from this header field.
            headers->FieldByName("AMOUNT").SetAsFloat(123.45);
            headers->FieldByName("BACKORDER").SetAsBoolean(id == 5);
            headers->FieldByName("DELIV_DATE").SetAsDate(QDate(2026, 3, 4));
            headers->Post();
        }
        auto lines = Inst.Table(Inst.Stock, "rtOrdDetls.DBF");
        // The line of order 6 sits between those of order 5, so reading has to select by ORDERID
        // and not by position. The crate is stored last, after Water, which makes table order
        // differ from the order by supplier description.
        const struct { int Order, PLU, Condition, Qty, Units; double Amount; } rows[] = {
            {5, 100, 1, 2, 12, 20.0}, {6, 300, 7, 1, 1, 2.0}, {5, 200, 6, 6, 6, 6.6}, {5, 500, 12, 1, 24, 7.5}, {5, 100, 2, 1, 12, 19.0}};
        int id = 1;
        for (const auto &row : rows) {
            lines->Append();
            lines->FieldByName("ID").SetAsInteger(id++);
            lines->FieldByName("ORDERID").SetAsInteger(row.Order);
            lines->FieldByName("PLU").SetAsInteger(row.PLU);
            lines->FieldByName("DELIVERYID").SetAsInteger(row.Condition);
            lines->FieldByName("QTY").SetAsInteger(row.Qty);
            lines->FieldByName("ITEMSQTY").SetAsInteger(row.Units);
            lines->FieldByName("AMOUNT").SetAsFloat(row.Amount);
            lines->Post();
        }
    }
};

TEST_F(OrderPrint, OrderLinesWithPackagesBarcodesAndGroups)
{
    // A named local lasts until the end of the test; an unnamed temporary would be destroyed at
    // the end of this statement, before any date is read.
    const TestSupport::TProgramDateForm dateForm("dd/mm/yyyy", u'/');
    auto data = Connected();
    data->PrepareData(5);
    // Tag 0 sorts by the supplier's description: "Supplier text 1", "Supplier text 2", "Supplier
    // text 6", "Water". A mismatch stops the test here because the loop below indexes four rows.
    ASSERT_EQ(Rows(*data), QStringList({"100/Tray", "100/Crate", "200/Stuks", "500/Stuks"}));
    // RealQty is the stored unit count, not a product of the other two: Water has 1 package of 1
    // after the fallback and still 24 units. For the tray both ways agree, 2 x 6 = 12.
    const struct {
        const char *Name, *Group, *Barcode, *SupplierName;
        int PackageQty, Qty, RealQty;
    } expected[] = {
        {"Cola", "Drinks/Beer", "5400000001118", "Supplier text 1", 6, 2, 12},
        {"Cola", "Drinks/Beer", "5400000001001", "Supplier text 2", 12, 1, 12},    // the unit barcode
        {"Whole milk", "Drinks", "", "Supplier text 6", 1, 6, 6},                 // no barcode at all
        {"Water", "", "", "Water", 1, 1, 24},                                     // package 33 has no row
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const TPrintOrderProduct &row = *data->Products()[i];
        EXPECT_EQ(row.FName, expected[i].Name);
        EXPECT_EQ(row.FGroup, expected[i].Group);
        EXPECT_EQ(row.FBarcode, expected[i].Barcode);
        EXPECT_EQ(row.FSupplierartName, expected[i].SupplierName);
        EXPECT_EQ(row.FPackageQty, expected[i].PackageQty);
        EXPECT_EQ(row.FQTY, expected[i].Qty);
        EXPECT_EQ(row.FRealQTY, expected[i].RealQty);
    }
    // The supplier's article number and the discount come from the supply row with ID 12, which
    // the line refers to through DELIVERYID.
    EXPECT_EQ(data->Products()[3]->FPLUSupplier, "S12");
    EXPECT_EQ(data->Products()[3]->FDiscount, M("2.5"));
    EXPECT_EQ(data->Products()[0]->Price[7], M("3.10"));
    // The packages of the four lines: 2 trays + 1 crate + 6 + 1 = 10.
    EXPECT_EQ(data->TotalPackages(), 10);

    // The data set: "Group" is the path, a backslash and the name; "GroupName" the path alone.
    auto set = data->DataSet();
    ASSERT_EQ(set->RowCount(), 4);
    EXPECT_EQ(set->Value(0, set->FieldIndex("Group")).toString(), "Drinks/Beer\\Cola");
    EXPECT_EQ(set->Value(0, set->FieldIndex("GroupName")).toString(), "Drinks/Beer");
    // An empty path keeps the backslash in front of the name. The sort by this column depends on
    // it.
    EXPECT_EQ(set->Value(3, set->FieldIndex("Group")).toString(), "\\Water");
    EXPECT_EQ(set->Value(0, set->FieldIndex("SalePrice1")).toDouble(), 2.5);

    // "SupplierName" is the supplier of the order, ID 1, whereas "Supplier" is the valid preferred
    // one, ID 2. The mixed spelling is deliberate input: names are found whatever their case.
    const struct { const char *Name, *Value; } variables[] = {
        {"SupplierName", "Fresh Fields"}, {"SUPPLIERADDRESS", "Dock 1"}, {"SUPPLIERCITY", "Port Ellis"},
        {"Supplier", "Northbank"}, {"CONTRACT", "Harbour"}, {"ORDERDATE", "02/03/2026"}, {"ORDERTime", "09:15:00"},
        {"TotalAmount", "123.45"}, {"TotalQTY", "10"}, {"REFERENCE", "Week 12"}, {"ORDERID", "ORD5"},
        {"EXPECTED DELIVERY", "04/03/2026"}, {"BY_USER", "Anna"}, {"BACKORDER", "1"}, {"Totalpackages", "10"}};
    for (const auto &variable : variables)
        EXPECT_EQ(Variable(*data, variable.Name), variable.Value) << variable.Name;
    QVariant other;
    EXPECT_FALSE(data->Variable(QStringLiteral("Bank"), other));   // no template loaded yet

    // The other order: its own line, the user who changed it, no back order.
    data->PrepareData(6);
    // The same object is used again, so the rows and header values of order 5 must be replaced,
    // not added to. Product 300 has neither product information nor a row in PRODUCT.DBF, yet its
    // line still appears.
    EXPECT_EQ(Rows(*data), QStringList({"300/Stuks"}));
    EXPECT_EQ(Variable(*data, "BY_USER"), "Bram");
    EXPECT_EQ(Variable(*data, "BACKORDER"), "0");
}

TEST_F(OrderPrint, RowsFollowTheSortTag)
{
    // A negative tag sorts the same column downwards, and 999 or -999 takes the column from the
    // setting. Equal values keep the order by supplier description in both directions: for tag 7
    // the counts are crate 1, Water 1, tray 2, milk 6, with the crate before Water although it is
    // stored later. An unknown column or setting leaves that order as it is. For tag 62 plain
    // character codes would put "D" (68) before the backslash (92), so the comparison has to rank
    // punctuation first.
    const struct {
        int Tag;
        const char *Setting;
        QStringList Rows;
    } cases[] = {
        {0, "", {"100/Tray", "100/Crate", "200/Stuks", "500/Stuks"}},     // the supplier's description
        {16, "", {"100/Tray", "100/Crate", "200/Stuks", "500/Stuks"}},    // a column without field
        {-3, "", {"200/Stuks", "500/Stuks", "100/Tray", "100/Crate"}},    // name descending: Whole milk, Water, Cola
        {7, "", {"100/Crate", "500/Stuks", "100/Tray", "200/Stuks"}},     // packages
        {-1, "", {"500/Stuks", "200/Stuks", "100/Tray", "100/Crate"}},
        {999, "PLU", {"100/Tray", "100/Crate", "200/Stuks", "500/Stuks"}},
        {-999, "REALQTY", {"500/Stuks", "100/Tray", "100/Crate", "200/Stuks"}},
        {999, "Nonsense", {"100/Tray", "100/Crate", "200/Stuks", "500/Stuks"}},
        {62, "", {"500/Stuks", "100/Tray", "100/Crate", "200/Stuks"}},    // "\Water" before "Drinks/Beer\Cola"
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Tag << " " << c.Setting);
        // Must be assigned before Connected, which passes it on in the setup; a later change would
        // come after the object was built.
        SortSetting = QString::fromLatin1(c.Setting);
        auto data = Connected(c.Tag);
        data->PrepareData(5);
        EXPECT_EQ(Rows(*data), c.Rows);
        auto set = data->DataSet();
        ASSERT_EQ(set->RowCount(), c.Rows.size());
        // Reads the first row back through the data set, which is what a template sees, to show
        // that it follows the same order as the product rows.
        EXPECT_EQ(QStringLiteral("%1/%2").arg(set->Value(0, set->FieldIndex("PLU")).toInt()).arg(set->Value(0, set->FieldIndex("PackageName")).toString()),
                  c.Rows.first());
    }
}

TEST_F(OrderPrint, UnknownOrderAndProductList)
{
    auto data = Connected();
    // An order number that is not stored is no error: no rows, empty header texts, and a package
    // total of "0" rather than an empty text.
    data->PrepareData(999);
    EXPECT_TRUE(data->Products().empty());
    EXPECT_EQ(data->DataSet()->RowCount(), 0);
    EXPECT_EQ(Variable(*data, "ORDERID"), "");
    EXPECT_EQ(Variable(*data, "SUPPLIERNAME"), "");
    EXPECT_EQ(Variable(*data, "Totalpackages"), "0");

    // Three package rows of Cola, none of Milk: three rows, in the table's order, without quantities.
    data->PrepareListData({Cola.get(), Milk.get()});
    EXPECT_EQ(Rows(*data), QStringList({"100/Can", "100/Six-pack", "100/Tray of 24"}));
    // These rows come from package records and not from order lines, hence the zero quantity and
    // the empty barcode; name and group are still filled from the product.
    for (const auto &row : data->Products()) {
        EXPECT_EQ(row->FName, "Cola");
        EXPECT_EQ(row->FGroup, "Drinks/Beer");
        EXPECT_EQ(row->FQTY, 0);
        EXPECT_TRUE(row->FBarcode.isEmpty());
    }
    // The supplier of the first product's stock information.
    EXPECT_EQ(Variable(*data, "SUPPLIERNAME"), "Northbank");
    // An empty list has to clear the three rows of the call before it.
    data->PrepareListData({});
    EXPECT_TRUE(data->Products().empty());
}

TEST_F(OrderPrint, MissingTableIsReported)
{
    // The table is removed before the object exists, and the object is built directly because
    // Connected would count the failed connection as a test failure. Only the start of the message
    // is compared, up to the name of the table.
    QFile::remove(QDir(Inst.Data).filePath(QStringLiteral("GROUPS.DBF")));
    TDataPrintOrder data(PrintSetup());
    EXPECT_FALSE(data.ConnectTables());
    EXPECT_TRUE(data.ErrorText().startsWith("Can not print the order. Reason: GROUPS.DBF")) << qPrintable(data.ErrorText());
}

TEST_F(OrderPrint, BothTemplatesPrintToPdf)
{
    // The slashes in the form stand for the separator, so a dot gives 02.03.2026 in the printed
    // text.
    const TestSupport::TProgramDateForm dateForm("dd/mm/yyyy", u'.');
    {
        auto data = Connected(-3);
        data->PrepareData(5);
        TReport report;
        // A bare name is enough here: folder and extension are filled in from the forms folder.
        // The second block below passes a complete path instead.
        ASSERT_TRUE(data->OpenReport(report, QStringLiteral("TROrderSupplier"))) << qPrintable(Boxes.join('\n'));
        const QString pdf = Inst.Dir.filePath(QStringLiteral("order.pdf"));
        report.ExportPdf(pdf);
        const QString text = PdfText(pdf);
        for (const char *want : {"Order ORD5", "Fresh Fields", "Dock 1", "Order date: 02.03.2026 09:15:00", "Expected delivery: 04.03.2026",
                                 "Reference: Week 12", "Ordered by: Anna", "For: Harbour", "5400000001118", "Tray x6", "Stuks x1",
                                 "Total packages: 10", "Total amount: 123.45", "Back order allowed: Yes"})
            EXPECT_TRUE(text.contains(QString::fromLatin1(want))) << want << "\n" << qPrintable(text);
        // Name descending: Whole milk's row before Cola's.
        EXPECT_LT(text.indexOf(QStringLiteral("Supplier text 6")), text.indexOf(QStringLiteral("Supplier text 1")));
        // Known only now that the template is open, because form settings are looked up by the
        // template's file name. The lower-case name finds "Bank" as well.
        QVariant bank;
        EXPECT_TRUE(data->Variable(QStringLiteral("bank"), bank));
        EXPECT_EQ(bank.toString(), "NL00 BANK 0123");
    }
    {
        auto data = Connected(999);
        TReport report;
        // Milk is passed along without any package row, so the printed list has three rows and, as
        // checked at the end of this block, no mention of milk.
        data->PrepareListData({Cola.get(), Milk.get()});
        ASSERT_TRUE(data->OpenReport(report, Data.FormsPath + QStringLiteral("orders/orderList/ProductsToOrder.fr3")))
            << qPrintable(Boxes.join('\n'));
        const QString pdf = Inst.Dir.filePath(QStringLiteral("list.pdf"));
        report.ExportPdf(pdf);
        const QString text = PdfText(pdf);
        for (const char *want : {"Products to order", "Supplier: Northbank", "Can", "Six-pack", "Tray of 24", "Drinks/Beer", "Rows: 3"})
            EXPECT_TRUE(text.contains(QString::fromLatin1(want))) << want << "\n" << qPrintable(text);
        EXPECT_FALSE(text.contains(QStringLiteral("milk"), Qt::CaseInsensitive));
    }
    EXPECT_TRUE(Boxes.isEmpty()) << qPrintable(Boxes.join('\n'));
}

TEST_F(OrderPrint, DatesFollowTheProgramsShortForm)
{
    // The dates are 2 and 4 March, so day and month differ and a swapped pair shows up. The third
    // form also checks that single letters drop the leading zero and that "yy" keeps two digits of
    // the year.
    const struct {
        const char *Form;
        char16_t Separator;
        const char *Ordered, *Expected;
    } cases[] = {
        {"dd/mm/yyyy", u'/', "02/03/2026", "04/03/2026"},
        {"yyyy-mm-dd", u'-', "2026-03-02", "2026-03-04"},
        {"d.m.yy", u'.', "2.3.26", "4.3.26"},
        {"mm/dd/yyyy", u'/', "03/02/2026", "03/04/2026"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Form);
        const TestSupport::TProgramDateForm dateForm(c.Form, c.Separator);
        auto data = Connected();
        data->PrepareData(5);
        EXPECT_EQ(Variable(*data, "ORDERDATE"), c.Ordered);
        EXPECT_EQ(Variable(*data, "EXPECTED DELIVERY"), c.Expected);
    }
}

TEST_F(OrderPrint, EveryOrderTemplatePrintsTheBackOrderFlagAsAWord)
{
    // The templates are read from the source folder by complete path, since SetUp copies just one
    // of these three into the fixture's forms folder.
    const QString forms = TestSupport::SourceDir() + QStringLiteral("/forms/");
    for (const char *form : {"TROrderSupplier.fr3", "orders/SupplierOrder.fr3", "orders/DeliveryCheckList.fr3"}) {
        // Order 5 allows a back order, order 6 does not; the template variable stays 1 or 0.
        for (const auto &[order, word] : {std::pair{5, "Yes"}, std::pair{6, "No"}}) {
            SCOPED_TRACE(testing::Message() << form << " order " << order);
            auto data = Connected();
            data->PrepareData(order);
            EXPECT_EQ(Variable(*data, "BACKORDER"), order == 5 ? "1" : "0");
            TReport report;
            ASSERT_TRUE(data->OpenReport(report, forms + QString::fromLatin1(form))) << qPrintable(Boxes.join('\n'));
            const QString pdf = Inst.Dir.filePath(QStringLiteral("flag.pdf"));
            report.ExportPdf(pdf);
            // Text taken from a PDF can be broken over lines; simplified() turns each run of white
            // space into one blank, so the label and its word can be matched as one phrase.
            const QString text = PdfText(pdf).simplified();
            EXPECT_TRUE(text.contains(QStringLiteral("Back order allowed: ") + QString::fromLatin1(word))) << qPrintable(text);
        }
    }
}

TEST_F(OrderPrint, TemplatesOfTheFormsFolder)
{
    const QString forms = Data.FormsPath;
    // "orders/" holds no template yet: the single one of the forms folder.
    EXPECT_EQ(OrderForms(forms), QStringList({forms + "TROrderSupplier.fr3"}));
    // As soon as "orders/" holds templates, the one in the forms folder is no longer listed. Daily
    // is copied last but expected first, so the result is sorted by name, and its upper-case
    // extension must be accepted. The template in "orders/orderList/" stays out of this list,
    // which means subfolders are not searched.
    QFile::copy(forms + "TROrderSupplier.fr3", forms + "orders/Weekly.fr3");
    QFile::copy(forms + "TROrderSupplier.fr3", forms + "orders/Daily.FR3");
    EXPECT_EQ(OrderForms(forms), QStringList({forms + "orders/Daily.FR3", forms + "orders/Weekly.fr3"}));
    EXPECT_EQ(OrderListForms(forms), QStringList({forms + "orders/orderList/ProductsToOrder.fr3"}));
}

} // namespace
