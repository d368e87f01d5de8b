#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"
#include "purchasing/orders/Order.h"
#include "purchasing/orders/OrderAdvice.h"
#include "purchasing/orders/OrderData.h"
#include "purchasing/orders/OrderItem.h"
#include "purchasing/stock/StockList.h"
#include "purchasing/tests/OrderFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

using namespace OrderTesting;

// Answers the advice's questions from a script and keeps what it was asked and told.
class TScriptedAdviceUser final : public IOrderAdviceUser {
public:
    bool AskClearLines(const QString &text) override
    {
        Asked << text;
        return ClearLines;
    }
    TAnswer AskCreateCondition(const QString &text) override
    {
        Asked << text;
        return Conditions.isEmpty() ? No : Conditions.takeFirst();
    }
    bool AskAddQuantity(const QString &text) override
    {
        Asked << text;
        return AddQuantity;
    }
    void Warn(const QString &text) override { Warnings << text; }
    void LineChanged() override { ++Changes; }

    bool ClearLines = true, AddQuantity = true;
    QList<TAnswer> Conditions;
    QStringList Asked, Warnings;
    int Changes = 0;
};

// The order installation of OrderFixture.h with, besides:
//   600 Juice (category 1): only supplier 2, single cans in packs of 12 (package 0).
//   Barcodes with units: Cola's tray code counts 6, a Juice code counts 6 cans, Juice's tray code
//   (package 11) counts 6 and has no condition, Milk, Water and Flour single codes, PLU 400 (no
//   product).
//   A product list over them: suppliers in the order their StockInfo lists them.
class OrderAdvice : public ::testing::Test {
public:
    void SetUp() override
    {
        {
            auto products = Inst.Table(Inst.Data, "PRODUCT.DBF");
            products->Append();
            products->Fields(0).SetAsInteger(600);
            products->Fields(1).SetAsString(QStringLiteral("Juice"));
            products->Fields(2).SetAsInteger(1);
            products->Post();
            auto supply = Inst.Table(Inst.Retail, "rtItemSupply.DBF");
            supply->Append();
            supply->FieldByName("ID").SetAsInteger(12);
            supply->FieldByName("PLU").SetAsInteger(600);
            supply->FieldByName("VENDOR_ID").SetAsInteger(2);
            supply->FieldByName("PACKAGE_ID").SetAsInteger(0);
            supply->FieldByName("PACK_QTY").SetAsInteger(12);
            supply->FieldByName("PRICE").SetAsCurrencyRaw(M("6.00").Raw());
            supply->FieldByName("PREFFERED").SetAsBoolean(true);
            supply->Post();
        }
        QFile::remove(QDir(Inst.Retail).filePath("rtBarcode.DBF"));
        {
            TTable table;
            table.SetDatabaseName(Inst.Retail);
            table.SetTableName(QStringLiteral("rtBarcode.DBF"));
            table.FieldDefs().Add(QStringLiteral("N_PLU"), ftInteger);
            table.FieldDefs().Add(QStringLiteral("PACKAGEID"), ftInteger);
            table.FieldDefs().Add(QStringLiteral("C_BARCODE"), ftString, 20);
            table.FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
            table.IndexDefs().Add(QStringLiteral("N_PLU"), QStringLiteral("N_PLU"));
            table.CreateTable();
            table.Open();
            const struct { int PLU, Package; const char *Code; int Qty; } rows[] = {
                {100, 0, "5400000001001", 0}, {100, 11, "5400000001118", 6}, {600, 0, "5400000006009", 6},
                {600, 11, "5400000006016", 6}, {200, 0, "5400000002004", 0}, {500, 0, "5400000005000", 0},
                {300, 0, "5400000003007", 0}, {400, 0, "5400000004004", 0}};
            for (const auto &row : rows) {
                table.Append();
                table.Fields(0).SetAsInteger(row.PLU);
                table.Fields(1).SetAsInteger(row.Package);
                table.Fields(2).SetAsString(QString::fromLatin1(row.Code));
                table.Fields(3).SetAsInteger(row.Qty);
                table.Post();
            }
        }
        for (int id = 1; id <= 3; ++id) {
            Suppliers.push_back(std::make_unique<TSupplierInfo>());
            Suppliers.back()->ID = id;
        }
        AddProduct(100, "Cola", 1, {3, 1, 2}, "5400000001001");
        AddProduct(200, "Milk", 2, {}, QString());
        AddProduct(300, "Flour", 1, {3}, "5400000003007");
        AddProduct(500, "Water", 2, {2}, QString());
        AddProduct(600, "Juice", 1, {2}, "5400000006009");
        Data = Inst.Open(OrderUser);
    }

    TProductInfo *AddProduct(int plu, const char *name, int category, std::initializer_list<int> suppliers, const QString &barcode)
    {
        auto item = Products.CreateItem();
        auto *product = static_cast<TProductInfo *>(item.get());
        product->SetID(plu);
        product->LongName = QString::fromLatin1(name);
        product->Category = category;
        product->StockProduct = true;
        if (suppliers.size() > 0 || !barcode.isEmpty()) {
            TStockInfo &info = product->EnsureStockInfo();
            for (int id : suppliers)
                info.AddSupplier(Suppliers[size_t(id - 1)].get());
            info.Barcode = barcode;
        }
        Products.Add(std::move(item));
        return product;
    }

    TOrderAdvice &Advice(TOrderAdviceSettings settings = {})
    {
        FAdvice = std::make_unique<TOrderAdvice>(*Data, Products, settings, User);
        return *FAdvice;
    }
    TOrder &Order() { return Data->Order(); }
    TedOrderItem *Line(int plu)
    {
        for (int i = 0; i < Order().Count(); ++i)
            if (Order().Items(i)->PLU == plu)
                return Order().Items(i);
        return nullptr;
    }

    TOrderInstallation Inst;
    TRecordingUser OrderUser;
    TScriptedAdviceUser User;
    std::vector<std::unique_ptr<TSupplierInfo>> Suppliers;
    TProductsList Products;
    std::unique_ptr<TOrderData> Data;

private:
    std::unique_ptr<TOrderAdvice> FAdvice;
};

// Units into packages: history rounds up a remainder above the portion, menus always down, and a
// package that is not re-orderable gets the units but no packages.
TEST_F(OrderAdvice, MergeTurnsUnitsIntoPackages)
{
    struct Case {
        const char *Source;
        int Plu, Units;
        double Portion;
        int Packages;
    };
    const Case cases[] = {
        {"H", 600, 25, 0.05, 3}, {"H", 600, 25, 1, 2}, {"H", 600, 24, 0.05, 2},
        {"M", 600, 25, 0.05, 2}, {"M", 600, 25, 1, 2},
        {"H", 500, 25, 0.05, 0},   // Water's crate is not re-orderable
    };
    for (const Case &c : cases) {
        Order().Reset();
        TOrderAdviceSettings settings;
        settings.OrderPackagePortion = c.Portion;
        TOrderAdvice &advice = Advice(settings);
        TProductInfo *product = Products.SeekProduct(c.Plu);
        const bool history = QLatin1String(c.Source) == QLatin1String("H");
        product->History = history ? c.Units : 0;
        product->ToOrder = history ? 0 : c.Units;
        advice.AddList({product}, QString::fromLatin1(c.Source), history, false);
        const std::string what = std::string(c.Source) + " " + std::to_string(c.Plu) + " " + std::to_string(c.Units)
                                 + " portion " + std::to_string(c.Portion);
        TedOrderItem *line = Line(c.Plu);
        ASSERT_TRUE(line) << what;
        EXPECT_EQ(line->Qty, c.Packages) << what;
        EXPECT_EQ(line->GetSourceQty(QString::fromLatin1(c.Source)), c.Units) << what;
        EXPECT_EQ(line->GetSource(), QString::fromLatin1(c.Source)) << what;
    }
}

// Menu and history advice of one product share its line; the order's "already in the order"
// notice stays out of the merge, and the order tells its user again afterwards.
TEST_F(OrderAdvice, SecondSourceAddsToTheLineWithoutANotice)
{
    TOrderAdvice &advice = Advice();
    TProductInfo *juice = Products.SeekProduct(600);
    juice->ToOrder = 12;
    juice->History = 12;
    advice.AddList({juice}, QStringLiteral("M"), false, false);
    advice.AddList({juice}, QStringLiteral("H"), true, false);
    ASSERT_EQ(Order().Count(), 1);
    EXPECT_EQ(Line(600)->GetSourceQty(QStringLiteral("M")), 12);
    EXPECT_EQ(Line(600)->GetSourceQty(QStringLiteral("H")), 12);
    EXPECT_EQ(OrderUser.Texts, QStringList());

    EXPECT_FALSE(Order().AddItem(600, 0, false));
    EXPECT_EQ(OrderUser.Texts, QStringList{"info: All possible packages for PLU: 600 are already in the order."});
}

// A recalculation takes the source's former share out before adding the new one: a line with more
// packages than the share keeps the rest, one with no more is removed; other sources stay.
TEST_F(OrderAdvice, RecalculationTakesTheFormerShareOut)
{
    struct Case {
        const char *Source;
        int Qty, Share;
        bool Again;        // the same list is advised again
        int Expected;      // -1: the line is gone
    };
    const Case cases[] = {
        {"H", 5, 25, false, 2}, {"H", 2, 25, false, -1}, {"M", 5, 25, false, 3},
        {"H", 3, 30, false, 0},   // 2.5 packages round to 2 (ties to even): kept with 3 - 2 - 1
        {"H", 5, 25, true, 5},    // 5 - 2 - 1 + 3
    };
    for (const Case &c : cases) {
        Order().Reset();
        TOrderAdviceSettings settings;
        settings.OrderPackagePortion = 0.05;
        TOrderAdvice &advice = Advice(settings);
        const QString source = QString::fromLatin1(c.Source);
        TedOrderItem *line = nullptr;
        ASSERT_TRUE(Order().AddItem(600, 0, true, &line) && line);
        line->Qty = c.Qty;
        line->SetSourceQty(source, c.Share);
        line->QtyProduct = 6;
        TProductInfo *juice = Products.SeekProduct(600);
        juice->History = 25;
        juice->ToOrder = 25;
        advice.AddList(c.Again ? QList<TProductInfo *>{juice} : QList<TProductInfo *>{}, source, source == "H", true);
        const std::string what = std::string(c.Source) + " qty " + std::to_string(c.Qty) + " share " + std::to_string(c.Share);
        line = Line(600);
        if (c.Expected < 0) {
            EXPECT_FALSE(line) << what;
            continue;
        }
        ASSERT_TRUE(line) << what;
        EXPECT_EQ(line->Qty, c.Expected) << what;
        EXPECT_EQ(line->GetSourceQty(source), c.Again ? 25 : 0) << what;
        EXPECT_EQ(line->QtyProduct, 6) << what;
    }
}

// The line is ordered from the first supplier of the product valid at this station (Cola lists
// Hillside, not valid here, first); a product without stock information gets none.
TEST_F(OrderAdvice, MergeChoosesTheFirstValidSupplier)
{
    TOrderAdvice &advice = Advice();
    Products.SeekProduct(100)->ToOrder = 12;
    Products.SeekProduct(200)->ToOrder = 3;
    advice.AddList({Products.SeekProduct(100), Products.SeekProduct(200)}, QStringLiteral("M"), false, false);
    ASSERT_TRUE(Line(100));
    EXPECT_EQ(Line(100)->GetSupplierID(), 1);
    EXPECT_EQ(Line(100)->GetPackageID(), 11);   // Fresh Fields' preferred tray
    EXPECT_EQ(Line(100)->Qty, 2);
    ASSERT_TRUE(Line(200));
    EXPECT_FALSE(Line(200)->Condition());
    EXPECT_EQ(Line(200)->GetSupplierID(), 0);
    EXPECT_EQ(Line(200)->QtyMenu, 3);
}

// The product filter: a product whose suppliers are none valid here never passes; otherwise an
// emergency order (or ordering without categories) takes everything, else a chosen (checked or
// grayed) category box must carry the product's category.
TEST_F(OrderAdvice, CategoryFilter)
{
    using B = TAdviceBox;
    struct Case {
        bool ByCategory, Immediate;
        B Fresh, LongLife;
        int Plu;
        bool Passes;
    };
    const Case cases[] = {
        {false, false, B::Unchecked, B::Unchecked, 200, true},
        {true, true, B::Unchecked, B::Unchecked, 200, true},
        {true, false, B::Checked, B::Unchecked, 100, true},
        {true, false, B::Checked, B::Unchecked, 200, false},
        {true, false, B::Unchecked, B::Grayed, 200, true},
        {true, false, B::Unchecked, B::Unchecked, 100, false},
        {false, false, B::Unchecked, B::Unchecked, 300, false},   // only Hillside
        {true, true, B::Unchecked, B::Unchecked, 0, true},       // no product
    };
    for (const Case &c : cases) {
        TOrderAdviceSettings settings;
        settings.OrderByCategory = c.ByCategory;
        settings.OrderCatFreshID = 1;
        settings.OrderCatLongLifeID = 2;
        settings.OrderCatFrozenID = 3;
        TOrderAdvice &advice = Advice(settings);
        advice.Controls.ImmediateOrder = c.Immediate;
        advice.Controls.DailyFresh = c.Fresh;
        advice.Controls.LongLife = c.LongLife;
        EXPECT_EQ(advice.CanBePlacedInOrder(c.Plu ? Products.SeekProduct(c.Plu) : nullptr), c.Passes)
            << c.ByCategory << c.Immediate << int(c.Fresh) << int(c.LongLife) << " PLU " << c.Plu;
    }
}

// Other choices than those the lines were made with empty the order on Yes; No stays on the step.
TEST_F(OrderAdvice, ChangedChoicesClearTheLines)
{
    TOrderAdvice &advice = Advice();
    advice.Controls.UseHistory = true;
    advice.Controls.LongLife = TAdviceBox::Grayed;
    EXPECT_TRUE(advice.LeaveGeneralOptions());
    EXPECT_EQ(advice.CurrentOrderAdvices, 8 | 2);
    EXPECT_TRUE(advice.AdviceDue(1));
    ASSERT_TRUE(Order().AddItem(600, 0, true));
    EXPECT_FALSE(advice.AdviceDue(1));
    advice.Recalculate = true;
    EXPECT_TRUE(advice.AdviceDue(1));
    EXPECT_FALSE(advice.AdviceDue(2));

    EXPECT_TRUE(advice.LeaveGeneralOptions());   // the same choices: nothing asked
    EXPECT_TRUE(User.Asked.isEmpty());
    advice.Controls.UseMenu = true;
    User.ClearLines = false;
    EXPECT_FALSE(advice.LeaveGeneralOptions());
    EXPECT_EQ(Order().Count(), 1);
    EXPECT_EQ(advice.CurrentOrderAdvices, 8 | 2);
    User.ClearLines = true;
    EXPECT_TRUE(advice.LeaveGeneralOptions());
    EXPECT_EQ(Order().Count(), 0);
    EXPECT_EQ(advice.CurrentOrderAdvices, 8 | 16 | 2);
    EXPECT_EQ(User.Asked.size(), 2);
}

// The whole run: history from the products that need ordering, nothing when the advice group is
// hidden, and the delivery date of an emergency order.
TEST_F(OrderAdvice, RunAdvisesHistory)
{
    Products.SeekProduct(600)->History = 30;
    Products.SeekProduct(100)->History = 0;   // no order level either: not needed
    Products.SeekProduct(300)->History = 50;  // no supplier valid here
    TOrderAdviceSettings settings;
    settings.OrderPackagePortion = 0.05;
    TOrderAdvice &advice = Advice(settings);
    advice.Controls.UseHistory = true;
    advice.Controls.DeliveryDate = QDate(2026, 3, 4);
    advice.Controls.AdviseVisible = false;
    advice.Run();
    EXPECT_EQ(Order().Count(), 0);
    advice.Controls.AdviseVisible = true;
    advice.Run();
    ASSERT_EQ(Order().Count(), 1);
    EXPECT_EQ(Line(600)->Qty, 3);
    EXPECT_EQ(Line(600)->QtyHistory, 30);
    EXPECT_EQ(Order().DeliveryDate(), QDate(2026, 3, 4));
    // The same choices again: the former share goes out, the new one comes in.
    advice.Run();
    EXPECT_EQ(Line(600)->Qty, 3);
}

// Stock levels: the destination's limits of its kind, less what it holds, entered by stock
// barcode; what has no stock barcode lands in the (never shown) log.
TEST_F(OrderAdvice, StockLevelsEnterTheShortfallByBarcode)
{
    CreateStocksTable(Inst.Stock);
    {
        auto stocks = Inst.Table(Inst.Stock, "Stocks.DB");
        for (const auto &[name, type] : {std::pair{"Store", 0}, std::pair{"Bar", 5}}) {
            stocks->Append();
            stocks->FieldByName("Name").SetAsString(QString::fromLatin1(name));
            stocks->FieldByName("Path").SetAsString(QStringLiteral("\\") + QString::fromLatin1(name));
            stocks->FieldByName("StockType").SetAsInteger(type);
            stocks->Post();
        }
        CreateMissingLevelTables(Inst.Stock);
        auto limits = Inst.Table(Inst.Stock, "rtStockLimits.DBF");
        const int rows[][3] = {{100, 5, 30}, {600, 5, 10}, {500, 5, 8}, {200, 5, 0}, {100, 4, 99}, {999, 5, 10}};
        for (const auto &row : rows) {
            limits->Append();
            limits->FieldByName("PLU").SetAsInteger(row[0]);
            limits->FieldByName("LEVEL_ID").SetAsInteger(row[1]);
            limits->FieldByName("MAX_QTY").SetAsInteger(row[2]);
            limits->Post();
        }
        TTable rest;
        rest.SetDatabaseName(Inst.Stock);
        rest.SetTableName(QStringLiteral("StocksRest.DB"));
        rest.FieldDefs().Add(QStringLiteral("StockID"), ftInteger);
        rest.FieldDefs().Add(QStringLiteral("ItemID"), ftInteger);
        rest.FieldDefs().Add(QStringLiteral("Value"), ftInteger);
        rest.CreateTable();
        rest.Open();
        for (const auto &[stock, plu, value] : {std::tuple{2, 100, 12}, {2, 600, 10}, {1, 100, 40}}) {
            rest.Append();
            rest.Fields(0).SetAsInteger(stock);
            rest.Fields(1).SetAsInteger(plu);
            rest.Fields(2).SetAsInteger(value);
            rest.Post();
        }
    }
    TOrderAdviceSettings settings;
    settings.DefaultTransSrc = 1;
    settings.DefaultTransDst = 2;
    TOrderAdvice &advice = Advice(settings);
    EXPECT_EQ(advice.GetStockValue(1, 100), 40);
    EXPECT_EQ(advice.GetStockValue(1, 600), 0);
    advice.Controls.UseStockLevels = true;
    advice.Run();
    ASSERT_EQ(Order().Count(), 1);
    EXPECT_EQ(Line(100)->Qty, 3);          // 30 - 12 = 18 units in trays of 6
    EXPECT_EQ(Line(100)->QtyProduct, 18);
    EXPECT_EQ(Line(100)->GetSource(), "P");
    EXPECT_EQ(advice.StockLevelLog(), QStringList{"LINE 2:Unknown barcode : "});   // Water, second by PLU
    EXPECT_TRUE(User.Warnings.isEmpty());

    // Without a destination of a kind nothing is advised.
    Order().Reset();
    settings.DefaultTransDst = 1;
    Advice(settings).GetStocklevels();
    EXPECT_EQ(Order().Count(), 0);
}

// Barcode entry: each branch, in the order a file's lines would come.
TEST_F(OrderAdvice, BarcodeEntry)
{
    TOrderAdvice &advice = Advice();
    QStringList log;
    // Unknown, refused by the filter, no product row.
    advice.ImportData(QStringLiteral("999"), 1, 4, &log);
    advice.ImportData(QStringLiteral("5400000003007"), 1, 5, &log);
    advice.ImportData(QStringLiteral("5400000004004"), 1, 6, &log);
    EXPECT_EQ(log, (QStringList{"LINE 4:Unknown barcode : 999", "Product cannot be ordered due to selected categories: Flour",
                                "LINE 6:Can not add product with PLU = 400"}));
    EXPECT_EQ(Order().Count(), 0);

    // A six-unit code on a new line with trays of 6: one tray.
    advice.ImportData(QStringLiteral("5400000001118"), 1, 1, &log);
    ASSERT_TRUE(Line(100));
    EXPECT_EQ(Line(100)->Qty, 1);
    EXPECT_EQ(Line(100)->QtyProduct, 6);
    // Six juice cans on a new line with packs of 12: half a pack rounds up to one.
    advice.ImportData(QStringLiteral("5400000006009"), 0, 0, nullptr);
    ASSERT_TRUE(Line(600));
    EXPECT_EQ(Line(600)->Qty, 1);
    EXPECT_EQ(Line(600)->QtyProduct, 12);
    EXPECT_EQ(User.Changes, 2);

    // Already in the order: six more cans add a whole pack (rounded up) on Yes, nothing on No.
    advice.ImportData(QStringLiteral("5400000006009"), 1, 2, &log);
    EXPECT_EQ(Line(600)->Qty, 2);
    EXPECT_EQ(Line(600)->QtyProduct, 24);
    User.AddQuantity = false;
    advice.ImportData(QStringLiteral("5400000006009"), 1, 3, &log);
    EXPECT_EQ(Line(600)->Qty, 2);
    ASSERT_EQ(User.Asked.size(), 2);
    EXPECT_EQ(User.Asked[0], "Juice\nProduct is already in order\nDo you want to add quantity?");
    EXPECT_EQ(log.size(), 3);

    // Without a log the message is a warning.
    advice.ImportData(QStringLiteral("12345"), 1, 0, nullptr);
    EXPECT_EQ(User.Warnings, QStringList{"Unknown barcode : 12345"});
}

// An entry below 0, or one of more units than a line holds, is refused with its line named.
TEST_F(OrderAdvice, BarcodeEntryRefusesQuantitiesALineCanNotMean)
{
    TOrderAdvice &advice = Advice();
    QStringList log;
    advice.ImportData(QStringLiteral("5400000001118"), -5, 1, &log);
    advice.ImportData(QStringLiteral("5400000001118"), 400000000, 2, &log);   // six units each
    EXPECT_FALSE(Line(100));
    advice.ImportData(QStringLiteral("5400000001118"), 300000000, 3, &log);
    ASSERT_TRUE(Line(100));
    EXPECT_EQ(Line(100)->Qty, 300000000);
    EXPECT_EQ(log, (QStringList{"LINE 1:Cola - A quantity below 0 can not be taken: -5", "LINE 2:Cola - The quantity comes to more than 2147483647 units."}));
}

// An order bound to a supplier that has no condition for the product: the condition is made on
// Yes (and without asking after Yes to all), the line dropped on No; the entered units are
// converted into the new condition's packages either way.
TEST_F(OrderAdvice, BarcodeEntryCreatesMissingConditions)
{
    Order().SetSupplierID(1);
    TOrderAdvice &advice = Advice();
    QStringList log;
    User.Conditions = {IOrderAdviceUser::No, IOrderAdviceUser::YesToAll};
    advice.ImportData(QStringLiteral("5400000006016"), 1, 7, &log);
    EXPECT_FALSE(Line(600));
    EXPECT_EQ(log, QStringList{"LINE 7:Juice - No delivery conditions, ignored"});
    advice.ImportData(QStringLiteral("5400000006016"), 1, 8, &log);
    ASSERT_TRUE(Line(600));
    EXPECT_TRUE(advice.CreateImportedDelivery);
    ASSERT_TRUE(Line(600)->Condition());
    EXPECT_EQ(Line(600)->GetSupplierID(), 1);
    EXPECT_EQ(Line(600)->GetPackageID(), 11);
    EXPECT_EQ(Line(600)->Qty, 1);   // one tray of 6, not 6 trays
    EXPECT_EQ(Line(600)->QtyProduct, 6);
    advice.ImportData(QStringLiteral("5400000005000"), 12, 9, &log);
    ASSERT_TRUE(Line(500) && Line(500)->Condition());
    EXPECT_EQ(Line(500)->Qty, 12);
    EXPECT_EQ(User.Asked.size(), 2);
    EXPECT_EQ(User.Asked[0], "Juice\nProduct does not have delivery conditions for this suplier\nDo you want to create it?");
    // Both conditions are stored.
    auto supply = Inst.Table(Inst.Retail, "rtItemSupply.DBF");
    int forSupplier1 = 0;
    for (supply->First(); !supply->Eof(); supply->Next())
        forSupplier1 += supply->FieldByName("VENDOR_ID").AsInteger() == 1
                        && (supply->FieldByName("PLU").AsInteger() == 600 || supply->FieldByName("PLU").AsInteger() == 500);
    EXPECT_EQ(forSupplier1, 2);
}

// The advice options go through the order's ADVISE text and back; jq reads the text as JSON with
// the keys and date forms the tills' side expects.
TEST_F(OrderAdvice, AdviceOptionsRoundTrip)
{
    TOrderAdviceSettings settings;
    settings.OrderByCategory = true;
    settings.OrderCatFreshID = 1;
    settings.OrderCatLongLifeID = 2;
    settings.OrderCatFrozenID = 3;
    TOrderAdvice &advice = Advice(settings);
    advice.Controls.UseHistory = true;
    advice.Controls.Weeks = QStringLiteral("6");
    advice.Controls.UseMenu = false;
    advice.Controls.MenuFrom = QDate(2026, 2, 1);
    advice.Controls.MenuUntil = QDate(2026, 2, 14);
    advice.Controls.DailyFresh = TAdviceBox::Checked;
    advice.Controls.DailyFreshDate = QDate(2026, 2, 3);
    advice.Controls.Frozen = TAdviceBox::Grayed;
    advice.Controls.FrozenDate = QDate(2026, 2, 10);
    advice.Controls.DeliveryDate = QDate(2026, 2, 2);
    advice.GetAdviseControls();
    ASSERT_EQ(Order().AdviseProperties.size(), 1);
    ASSERT_TRUE(Order().AddItem(600, 0, false));
    const int id = Order().SaveOrder(true, false, false, false);
    ASSERT_NE(id, 0);

    QString stored;
    {
        auto header = Inst.Table(Inst.Stock, "rtOrders.DBF");
        for (header->First(); !header->Eof(); header->Next())
            if (header->FieldByName("ID").AsInteger() == id)
                stored = header->FieldByName("ADVISE").AsString();
    }
    if (QFileInfo::exists(QStringLiteral("/usr/bin/jq"))) {
        QProcess jq;
        jq.start(QStringLiteral("/usr/bin/jq"),
                 {QStringLiteral("-r"), QStringLiteral("[.UseHistory, .NumWeeks, .UseMenu, .FromDate, .UntilDate, .CatSavedDate1, "
                                                       ".CatSavedDate3, (has(\"CatSavedDate2\"))] | map(tostring) | join(\" \")")});
        ASSERT_TRUE(jq.waitForStarted());
        jq.write(stored.toUtf8());
        jq.closeWriteChannel();
        ASSERT_TRUE(jq.waitForFinished());
        EXPECT_EQ(jq.exitCode(), 0) << jq.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromUtf8(jq.readAllStandardOutput()).trimmed(),
                  "true 6 false 2026-02-01 2026-02-14 20260203 20260210 false");
    }

    // Read back by another user of the tables: weeks and menu dates always, the boxes only for a
    // processed order.
    TRecordingUser otherUser;
    auto other = Inst.Open(otherUser);
    ASSERT_TRUE(other->Order().LoadOrder(id));
    TScriptedAdviceUser otherAdviceUser;
    TOrderAdvice reader(*other, Products, settings, otherAdviceUser);
    reader.Controls.DeliveryDate = QDate(2026, 5, 5);
    reader.SetAdviseControls();
    EXPECT_EQ(reader.Controls.Weeks, "6");
    EXPECT_EQ(reader.Controls.MenuFrom, QDate(2026, 2, 1));
    EXPECT_EQ(reader.Controls.MenuUntil, QDate(2026, 2, 14));
    EXPECT_FALSE(reader.Controls.UseHistory);
    other->Order().SetValue(TOrder::ovState, 1);
    reader.SetAdviseControls();
    EXPECT_TRUE(reader.Controls.UseHistory);
    EXPECT_EQ(reader.ReadSavedDelivDate(1), QDate(2026, 2, 3));
    EXPECT_EQ(reader.ReadSavedDelivDate(3), QDate(2026, 2, 10));
    EXPECT_EQ(reader.ReadSavedDelivDate(2), QDate(2026, 5, 5));   // not saved

    // An emergency order saves no category dates.
    advice.Controls.ImmediateOrder = true;
    advice.GetAdviseControls();
    EXPECT_FALSE(Order().AdviseProperties.join(QString()).contains("CatSavedDate"));
}

// Saved category dates that are no dates, and advice text that is no JSON object, change nothing.
TEST_F(OrderAdvice, DamagedAdviceOptionsAreIgnored)
{
    TOrderAdvice &advice = Advice();
    advice.Controls.DeliveryDate = QDate(2026, 6, 1);
    advice.Controls.Weeks = QStringLiteral("3");
    advice.Controls.MenuFrom = QDate(2026, 6, 2);
    const QStringList damaged[] = {
        {"UseHistory=1", "NumWeeks=9"}, {"[1, 2]"}, {"{\"NumWeeks\": "}, {}};
    for (const QStringList &text : damaged) {
        Order().AdviseProperties = text;
        advice.SetAdviseControls();
        EXPECT_EQ(advice.Controls.Weeks, "3") << text.join("|").toStdString();
        EXPECT_EQ(advice.Controls.MenuFrom, QDate(2026, 6, 2)) << text.join("|").toStdString();
    }
    const char *dates[] = {"20261301", "20260230", "2026021", "abcd0101", "", "2026-02-03"};
    for (const char *date : dates) {
        Order().AdviseProperties = {QStringLiteral("{\"CatSavedDate4\": \"%1\"}").arg(QLatin1String(date))};
        EXPECT_EQ(advice.ReadSavedDelivDate(4), QDate(2026, 6, 1)) << date;
    }
    Order().AdviseProperties = {QStringLiteral("{\"CatSavedDate4\": \"20261231\"}")};
    EXPECT_EQ(advice.ReadSavedDelivDate(4), QDate(2026, 12, 31));
}

} // namespace
