#include "menus/MenuMaker.h"
#include "menus/tests/ProductionFixture.h"
#include "products/ProductsList.h"
#include "foundation/KeyGen.h"
#include "products/ProductBase.h"
#include "purchasing/orders/MenuOrderData.h"
#include "purchasing/orders/Order.h"
#include "purchasing/orders/OrderAdvice.h"
#include "purchasing/orders/OrderItem.h"

#include <QAbstractItemModelTester>
#include <map>

namespace {

using namespace MenuTableWriter;

Money M(const char *text) { return Money::Parse(QString::fromLatin1(text)); }

// The kitchen of the production fixture with a lunch schema of one rotation week from Monday
// 1 January 2024: Monday 7 Soup, Tuesday 10 Stew, Thursday 2 Pie, nothing on the other days. The
// broth now makes 4 portions from 2 bones; carrot, onion, bones and beef are stock products.
//   Stock: carrot 5 with 10 on order, bones 2 with 4 on order (minimum 3).
//   Bones: a crate of 12 at 24.00 from supplier 1 (preferred), single bones at 2.50 from
//   supplier 2, a deleted preferred condition and one of supplier 3, not valid here.
//   Onion: a single onion of supplier 2, not preferred.
class MenuOrderAdvice : public ProductionFixture {
protected:
    void SetUp() override
    {
        ProductionFixture::SetUp();
        SetProducts({200, 201, 202, 203, 204, 205, 250}, {{250, 4}});
        MarkStockProducts({300, 301, 302, 303});
        DestroyProductsList();
        CreateProductsList(Data.DataPath, TProductStation());
        AppendSchemas(Data.DoduZadodPath, {{1, "Lunch", QDate(2024, 1, 1), {}, {"Mains"}, 1, 127}});
        AppendDetails(Data.DoduZadodPath, {{1, 1, 0, 0, 0, 200, 7}, {2, 1, 0, 1, 0, 201, 10}, {3, 1, 0, 3, 0, 203, 2}});
        MakeTable(Data.RetailPath, QStringLiteral("rtStockItem.DBF"),
                  PositionalFields(45, {{SI_PLU, {"PLU", ftInteger}}, {SI_MINLEVEL, {"MINLEVEL", ftInteger}},
                                        {SI_QTY, {"N_QTY", ftInteger}}, {SI_ORDER, {"N_ORDERED", ftInteger}}}),
                  {Stock(300, 5, 10, 0), Stock(302, 2, 4, 3)});
        MakeTable(Data.RetailPath, QStringLiteral("rtItemSupply.DBF"),
                  {{"ID", ftInteger}, {"PLU", ftInteger}, {"VENDOR_ID", ftInteger}, {"DESCRIPT", ftString, 30},
                   {"ARTICUL", ftString, 20}, {"PACKAGE_ID", ftInteger}, {"PACK_QTY", ftInteger}, {"PRICE", ftCurrency},
                   {"PREFFERED", ftBoolean}, {"L_DELETED", ftBoolean}},
                  {{1, 302, 1, "Bones crate", "B-12", 11, 12, Cash("24.00"), true, false},
                   {2, 302, 2, "Bone", "B-1", 0, 1, Cash("2.50"), false, false},
                   {3, 302, 1, "Old crate", "B-6", 11, 6, Cash("12.00"), true, true},
                   {4, 302, 3, "Hillside bones", "H-1", 0, 1, Cash("1.00"), true, false},
                   {5, 301, 2, "Onion", "O-1", 0, 1, Cash("0.10"), false, false}});
        MakeTable(Data.RetailPath, QStringLiteral("rtProdPack.DBF"),
                  {{"ID", ftInteger}, {"NAME", ftString, 20}, {"ITEMS_QTY", ftInteger}}, {{11, "Crate", 12}});
        Setup.DataPath = Data.DataPath;
        Setup.RetailPath = Data.RetailPath;
        Setup.StockPath = Data.StockPath;
        Setup.SupplierValid = [](int supplier) { return supplier != 3; };
        Setup.ProductInfo = [](int plu) { return ProductsList()->SeekProduct(plu); };
    }

    void TearDown() override
    {
        FreeProductBaseLists();
        ProductionFixture::TearDown();
    }

    static QVariantList Stock(int plu, int rest, int onOrder, int minimum)
    {
        QVariantList row(45);
        row[SI_PLU] = plu;
        row[SI_MINLEVEL] = minimum;
        row[SI_QTY] = rest;
        row[SI_ORDER] = onOrder;
        return row;
    }

    void MarkStockProducts(std::initializer_list<int> plus)
    {
        TTable table;
        table.SetDatabaseName(Data.DataPath);
        table.SetTableName(QStringLiteral("PRODUCT.DBF"));
        table.Open();
        for (table.First(); !table.Eof(); table.Next()) {
            table.Edit();
            table.Fields(PR_EX_STOCKPROD).SetAsBoolean(std::find(plus.begin(), plus.end(), table.Fields(PR_PLU).AsInteger()) != plus.end());
            table.Post();
        }
    }

    std::unique_ptr<TMenuOrderData> Advice(const QDate &first, const QDate &last, bool doAdvice)
    {
        auto data = std::make_unique<TMenuOrderData>(Setup, first);
        data->OnMessage = [this](const QStringList &text) { Messages << text.join(u'|'); };
        data->Update(first, last, doAdvice);
        return data;
    }

    // product -> Need of every item.
    static std::map<int, int> Needs(TMenuOrderData &data)
    {
        std::map<int, int> needs;
        for (int i = 0; i < data.Count(); ++i)
            needs[data.Items(i)->ID()] = data.Items(i)->Need;
        return needs;
    }

    TOrderSetup Setup;
    QStringList Messages;
};

TEST_F(MenuOrderAdvice, MenusOfTheDaysBrokenDownIntoStockProducts)
{
    // Tuesday 9 to Monday 15 January: both ends count, Monday 8 and Tuesday 16 do not.
    auto data = Advice(QDate(2024, 1, 9), QDate(2024, 1, 15), false);
    // Stew 10: beef 10, broth 20 (bones 20 * 2 / 4 = 10). Soup 7: carrot 14, onion 7, broth 21
    // (bones 10.5, half up 11). Pie 2: carrot 2, then its ingredient without product stops it.
    // Dishes and broth are produced here and stay out.
    EXPECT_EQ(Needs(*data), (std::map<int, int>{{300, 16}, {301, 7}, {302, 21}, {303, 10}}));
    EXPECT_EQ(Messages, QStringList{"Add products||Can not add product with PLU =  203"});

    // Days without dishes add nothing.
    EXPECT_EQ(Advice(QDate(2024, 1, 10), QDate(2024, 1, 10), false)->Count(), 0);
    EXPECT_EQ(Advice(QDate(2024, 1, 12), QDate(2024, 1, 14), false)->Count(), 0);

    // Needs counted while the list does not order go to NeedBefore of the items there already.
    data->ToOrder = false;
    data->UpdateDay(*data->DoduZadod().GetDayMenu(QDate(2024, 1, 16)), false);
    TMenuOrderItem *beef = data->FindItem(Product(303));
    EXPECT_EQ(beef->Need, 10);
    EXPECT_EQ(beef->NeedBefore, 10);
    EXPECT_EQ(data->Count(), 4);
}

TEST_F(MenuOrderAdvice, AdviceOrdersWholePackagesOfTheDefaultCondition)
{
    auto data = Advice(QDate(2024, 1, 15), QDate(2024, 1, 16), true);
    TMenuOrderItem *bones = data->FindItem(Product(302));
    ASSERT_TRUE(bones);
    // The deleted condition and that of a supplier not valid here are left out.
    ASSERT_EQ(bones->ConditionCount(), 2);
    ASSERT_EQ(bones->DefaultCondition, bones->Conditions(0));
    EXPECT_EQ(bones->Conditions(0)->Name(), "Bones crate");
    EXPECT_EQ(bones->Conditions(0)->PackageName, "Crate");
    EXPECT_EQ(bones->Conditions(1)->PackageName, "STUKS");
    EXPECT_EQ(bones->Conditions(0)->UnitPrice, M("2"));
    // Needs 11 + 10, stock 2 and 4 on order: 15 units advised, two crates (24 units) ordered.
    EXPECT_EQ(bones->Need, 21);
    EXPECT_EQ(bones->Advise(), 15);
    EXPECT_EQ(bones->Conditions(0)->ToOrder, 2);
    EXPECT_EQ(bones->GetOrdered(), 24);
    EXPECT_EQ(bones->Amount(), M("48"));
    // Carrot: stock and units on order cover the need; onion: no default condition.
    EXPECT_EQ(data->FindItem(Product(300))->Advise(), 0);
    EXPECT_EQ(data->FindItem(Product(300))->GetOrdered(), 0);
    EXPECT_EQ(data->FindItem(Product(301))->Advise(), 7);
    EXPECT_EQ(data->FindItem(Product(301))->GetOrdered(), 0);

    struct Case { int Units; int Crates; };
    const Case cases[] = {{12, 1}, {13, 2}, {24, 2}, {-5, 0}, {0, 0}, {1, 1}};
    for (const Case &c : cases) {
        bones->SetOrdered(c.Units);
        EXPECT_EQ(bones->Conditions(0)->ToOrder, c.Crates) << c.Units;
    }
    // Packages typed on another condition count in the ordered units.
    bones->Conditions(1)->SetValue(9, 5);
    EXPECT_EQ(bones->GetOrdered(), 12 + 5);
    bones->Conditions(1)->SetValue(9, QVariant());
    EXPECT_EQ(bones->Conditions(1)->GetValue(9), QVariant());
}

TEST_F(MenuOrderAdvice, QuantitiesInPackageView)
{
    auto data = Advice(QDate(2024, 1, 15), QDate(2024, 1, 15), true);
    TMenuOrderItem *bones = data->FindItem(Product(302));
    ASSERT_TRUE(bones);
    EXPECT_EQ(bones->GetValue(4).toString(), "STUKS");
    EXPECT_EQ(bones->GetValue(8).value<Money>(), M("11"));
    data->SetPackageView(true);
    EXPECT_EQ(bones->GetValue(4).toString(), "Crate");
    EXPECT_EQ(bones->GetValue(5).value<Money>(), M("0.1667"));   // stock 2 of 12
    EXPECT_EQ(bones->GetValue(8).value<Money>(), M("0.9167"));   // need 11
    EXPECT_EQ(bones->GetValue(9).value<Money>(), M("0.25"));     // minimum 3
    EXPECT_EQ(bones->GetValue(11).value<Money>(), M("1"));       // one crate ordered

    // A shown quantity back to whole units, halves to even.
    struct Case { bool PackageView; const char *Shown; int Units; };
    const Case cases[] = {{true, "0.125", 2}, {true, "0.2083", 2}, {true, "1.5", 18}, {false, "2.5", 2}, {false, "3.5", 4}};
    for (const Case &c : cases) {
        data->SetPackageView(c.PackageView);
        EXPECT_EQ(bones->SetQty(M(c.Shown)), c.Units) << c.Shown;
    }
    // Typing two crates in package view orders 24 units; null orders none.
    data->SetPackageView(true);
    bones->SetValue(11, QVariant::fromValue(M("2")));
    EXPECT_EQ(bones->GetOrdered(), 24);
    bones->SetValue(11, QVariant());
    EXPECT_EQ(bones->GetOrdered(), 0);
}

// The grid's tree: the items with their conditions below; packages typed on a condition show in
// the item's ordered units at once, and a new advice rebuilds the rows.
TEST_F(MenuOrderAdvice, TreeOfItemsAndTheirConditions)
{
    auto data = Advice(QDate(2024, 1, 15), QDate(2024, 1, 15), true);
    TMenuOrderTreeModel &tree = data->TreeModel();
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(tree.rowCount(), data->Count());
    const int row = data->GetRecordIndex(data->FindItem(Product(302)));
    const QModelIndex bones = tree.index(row, 0);
    EXPECT_EQ(tree.data(bones).toInt(), 302);
    ASSERT_EQ(tree.rowCount(bones), 2);
    EXPECT_EQ(tree.data(tree.index(0, 1, bones)).toString(), "Crate");
    EXPECT_EQ(tree.data(tree.index(0, 8, bones)).toInt(), 1);
    EXPECT_EQ(tree.data(tree.index(row, 10)).toString(), "12.00");

    EXPECT_FALSE(tree.setData(tree.index(0, 1, bones), "Box"));
    EXPECT_TRUE(tree.setData(tree.index(1, 8, bones), 3));
    EXPECT_EQ(tree.data(tree.index(row, 10)).toString(), "15.00");
    EXPECT_TRUE(tree.setData(tree.index(row, 10), QVariant()));
    EXPECT_EQ(tree.data(tree.index(0, 8, bones)), QVariant());

    data->Update(QDate(2024, 1, 10), QDate(2024, 1, 10), true);
    EXPECT_EQ(tree.rowCount(), 0);
}

// The order wizard's menu advice over these menus: Monday's soup and Tuesday's stew order two
// crates of bones from the first supplier valid here; the onion (no default condition, no stock
// information) gets a line without packages and without supplier.
TEST_F(MenuOrderAdvice, OrderWizardAdvisesTheMenus)
{
    class TNoQuestions final : public IOrderAdviceUser {
    public:
        bool AskClearLines(const QString &) override { return true; }
        TAnswer AskCreateCondition(const QString &) override { return No; }
        bool AskAddQuantity(const QString &) override { return false; }
        void Warn(const QString &) override {}
    } user;
    CreateKeyGenTable(Data.DataPath);
    CreateOrderTables(Data.StockPath);
    MakeTable(Data.RetailPath, QStringLiteral("rtBarcode.DBF"),
              {{"N_PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"C_BARCODE", ftString, 20}}, {});
    MakeTable(Data.RetailPath, QStringLiteral("CATEGORY.DBF"), {{"ID", ftInteger}, {"DESCRIPT", ftString, 20}}, {});
    TSupplierInfo hillside, fields;
    hillside.ID = 3;
    fields.ID = 1;
    TStockInfo &bonesInfo = Product(302)->EnsureStockInfo();
    bonesInfo.AddSupplier(&hillside);
    bonesInfo.AddSupplier(&fields);

    TOrderData order(Setup);
    order.Order().SetUser(&SilentOrderUser());
    TOrderAdvice advice(order, *ProductsList(), TOrderAdviceSettings{}, user);
    advice.Controls.UseMenu = true;
    advice.Controls.MenuFrom = QDate(2024, 1, 15);
    advice.Controls.MenuUntil = QDate(2024, 1, 16);
    advice.Run();
    Product(302)->StockInfo.reset();   // the suppliers go with this test
    ASSERT_EQ(order.Order().Count(), 2);
    TedOrderItem *bones = order.Order().FindItem(302, 0);
    ASSERT_TRUE(bones);
    EXPECT_EQ(bones->GetSupplierID(), 1);
    EXPECT_EQ(bones->GetPackageQTY(), 12);
    EXPECT_EQ(bones->QtyMenu, 24);
    EXPECT_EQ(bones->Qty, 2);
    TedOrderItem *onion = order.Order().FindItem(301, 0);
    ASSERT_TRUE(onion);
    EXPECT_EQ(onion->Qty, 0);
    EXPECT_EQ(onion->GetSupplierID(), 0);
    EXPECT_FALSE(onion->Condition());
}

} // namespace
