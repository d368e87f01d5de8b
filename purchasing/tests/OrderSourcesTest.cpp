#include "products/GroupsList.h"
#include "products/ProductSelections.h"
#include "products/ProductsList.h"
#include "purchasing/orders/MenuOrderData.h"
#include "purchasing/orders/OrderItem.h"
#include "purchasing/orders/OrderSources.h"
#include "purchasing/tests/OrderFixture.h"
#include "purchasing/tests/OrderGroupsFixture.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

using namespace OrderTesting;

namespace {

// An order of Cola in trays of 6 (supplier 2), Milk in single units (supplier 2) and Cola in
// crates of 12, shown in both grids. Cola is in the product list: group Beer under Drinks, brand 1,
// free selector 4 value 2.
class OrderSources : public ::testing::Test {
protected:
    void SetUp() override
    {
        Cola->SetID(100);
        Cola->Group = 12;
        Cola->Brand = 1;
        Cola->Selection4 = 2;
        Selections.SetList(1, {{"Zuidkust", 1}});
        Selections.SetList(8, {{"Organic", 2}});
        MakeGroupsTable(Inst.Data);
        auto groups = Inst.Table(Inst.Data, "GROUPS.DBF");
        Groups.LoadFromTable(*groups);

        TOrderSetup setup = Inst.Setup();
        setup.ProductInfo = [this](int plu) { return plu == 100 ? Cola.get() : nullptr; };
        Data = std::make_unique<TOrderData>(setup);
        Order().SetUser(&User);
        ASSERT_TRUE(Order().AddItem(100, 11, false));
        ASSERT_TRUE(Order().AddItem(200, 0, false));
        ASSERT_TRUE(Order().AddItem(100, 12, false));
        Lines = std::make_unique<TOrderSource>(&Order());
        Lines->Selections = &Selections;
        Lines->Groups = &Groups;
        SupplierGrid = std::make_unique<TSupplierSource>(&Order());
    }

    TOrder &Order() { return Data->Order(); }
    // Saved: nothing left to save.
    void Saved()
    {
        ASSERT_NE(Order().SaveOrder(true, false, false, false), 0);
        ASSERT_FALSE(Order().Changed());
    }

    TOrderInstallation Inst;
    TRecordingUser User;
    std::unique_ptr<TProductInfo> Cola = std::make_unique<TProductInfo>();
    TProductSelections Selections;
    TGroupsList Groups;
    std::unique_ptr<TOrderData> Data;
    std::unique_ptr<TOrderSource> Lines;
    std::unique_ptr<TSupplierSource> SupplierGrid;
};

TEST_F(OrderSources, LineValues)
{
    ASSERT_EQ(Lines->GetRecordCount(), 3);
    EXPECT_EQ(Lines->rowCount(), 3);
    TedOrderItem &tray = *Order().Items(0);
    tray.QtyMenu = 10;
    tray.QtyHistory = 9;
    tray.QtyCategory = 3;
    const struct {
        int Record, ID;
        QVariant Want;
    } cases[] = {
        {0, 0, 100},
        {0, 4, "Tray"},
        {0, 5, 6},
        {0, 9, "6.00 %"},
        {0, 24, "Northbank"},
        {0, 27, "Zuidkust"},                    // brand
        {0, 28, ""},                            // department 0
        {0, 34, "Organic"},                     // free selector 4
        {1, 27, ""},                            // Milk is not in the product list
        {0, 50, 10.0 / 6.0},                    // units in packages
        {0, 51, 1.5},
        {0, 58, 0.5},
        {0, 60, 12},
        {1, 60, QVariant()},
        {0, 61, "Drinks/Beer\\Cola"},
        {1, 61, "\\Milk"},
        {0, 62, "Beverages"},
        {0, 63, "Supplier text 3"},
        {0, 18, QVariant()},                    // no days of delivery
        {0, 19, QVariant()},
        {0, 20, QVariant()},
        {0, 55, QVariant()},                    // no menu advice for Cola
        {0, 25, QVariant()},                    // no such value
        {3, 0, QVariant()},                     // no such line
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Record << "/" << c.ID);
        const QVariant value = Lines->GetValue(c.Record, c.ID);
        EXPECT_EQ(value.isNull(), c.Want.isNull());
        if (c.Want.metaType().id() == QMetaType::Double) {
            EXPECT_NEAR(value.toDouble(), c.Want.toDouble(), 1e-9);
        } else if (!c.Want.isNull()) {
            EXPECT_EQ(value.toString(), c.Want.toString());
        }
    }

    // The condition's dates and days; a description of blanks gives the line's own.
    TOrderDeliveryItem &condition = *tray.Condition();
    condition.Overhead = 2;
    condition.LimitTo = QDate(2027, 3, 1);
    condition.Description = QStringLiteral("  ");
    EXPECT_EQ(Lines->GetValue(0, 18).toInt(), 2);
    EXPECT_EQ(Lines->GetValue(0, 20).toDate(), QDate(2027, 3, 1));
    EXPECT_EQ(Lines->GetValue(0, 63).toString(), "Cola");

    // The menu advice's item of the same product, in packages of its default condition.
    TMenuOrderItem *advice = Order().MenuOrderData().FindItem(Cola.get());
    ASSERT_NE(advice, nullptr);
    EXPECT_EQ(Lines->GetValue(0, 55), advice->GetValue(4));
    EXPECT_FALSE(Lines->GetValue(0, 55).isNull());
    EXPECT_TRUE(Order().MenuOrderData().PackageView());

    // The record of a product's first line.
    EXPECT_EQ(Lines->GetRecordIndex(Order().Items(2)), 0);
    EXPECT_EQ(Lines->GetRecordIndex(Order().Items(1)), 1);
    TedOrderItem stranger(0);
    stranger.PLU = 999;
    EXPECT_EQ(Lines->GetRecordIndex(&stranger), 0);
}

TEST_F(OrderSources, LineWritesSetChanged)
{
    TedOrderItem &tray = *Order().Items(0);
    tray.QtyMenu = 10;
    tray.QtyHistory = 8;
    Saved();
    // 4 trays of 6: the product's own units make up what menu and history do not.
    Lines->SetValue(0, 6, 4);
    EXPECT_EQ(tray.Qty, 4);
    EXPECT_EQ(tray.QtyProduct, 6);
    EXPECT_TRUE(Order().Changed());

    const struct {
        int ID;
        QVariant Written;
        const char *Vat;
    } vat[] = {{9, "6", "6.00 %"}, {9, "abc", "0.00 %"}, {9, "21,5", "21.50 %"}, {9, " 21.5 % high", "21.50 %"}, {9, "%", "0.00 %"}};
    for (const auto &c : vat) {
        Saved();
        Lines->SetValue(0, c.ID, c.Written);
        EXPECT_EQ(Lines->GetValue(0, 9).toString(), QString::fromLatin1(c.Vat)) << qPrintable(c.Written.toString());
        EXPECT_TRUE(Order().Changed());
    }

    Lines->SetValue(0, 8, "30");
    EXPECT_EQ(tray.PackPrice, M("7.50"));
    Lines->SetValue(0, 10, 5);
    EXPECT_EQ(tray.Discount, M("5"));
    Lines->SetValue(0, 14, "8.25");
    EXPECT_EQ(tray.PackPrice, M("8.25"));
    Lines->SetValue(0, 21, 1.5);
    Lines->SetValue(0, 22, "2");
    EXPECT_EQ(tray.OpenBookPrice1, M("1.5"));
    EXPECT_EQ(tray.OpenBookPrice2, M("2"));
    Lines->SetValue(0, 64, "Ring twice");
    EXPECT_EQ(tray.Remark, "Ring twice");

    // A value that writes nothing still marks the order.
    Saved();
    Lines->SetValue(0, 0, 555);
    EXPECT_EQ(tray.PLU, 100);
    EXPECT_TRUE(Order().Changed());

    // An order without VAT: every VAT write is 0 and the cell says so.
    Order().SetVatExclude(true);
    Lines->SetValue(0, 9, "6");
    EXPECT_EQ(tray.Vat, Money());
    EXPECT_EQ(Lines->GetValue(0, 9).toString(), "NO VAT");
}

TEST_F(OrderSources, SupplierValuesAndWrites)
{
    ASSERT_EQ(SupplierGrid->GetRecordCount(), Order().SupplierCount());
    int record = -1;
    for (int i = 0; i < Order().SupplierCount(); ++i)
        if (Order().Suppliers(i)->SupplierID == 1)
            record = i;
    ASSERT_GE(record, 0);
    TSupplierItem &entry = *Order().Suppliers(record);
    const Money discount = entry.StDisc;
    EXPECT_EQ(SupplierGrid->GetValue(record, 1).toString(), "Fresh Fields");
    EXPECT_EQ(SupplierGrid->GetValue(record, 5).value<Money>(), entry.GetSupplierTotal());
    EXPECT_EQ(SupplierGrid->GetValue(record, 13).toString(), entry.GetCategoryName());
    EXPECT_TRUE(SupplierGrid->GetValue(record, 14).isNull());
    EXPECT_TRUE(SupplierGrid->GetValue(99, 1).isNull());

    const struct {
        int ID;
        QVariant Written, Read;
    } writes[] = {{0, false, false}, {2, "PO-77", "PO-77"}, {3, QDate(2027, 1, 4), QDate(2027, 1, 4)},
                  {4, "Dock 2", "Dock 2"}, {11, true, true}, {12, false, false}, {12, true, true}, {6, 9, QVariant()}};   // 6 writes nothing
    for (const auto &c : writes) {
        SCOPED_TRACE(c.ID);
        Saved();
        SupplierGrid->SetValue(record, c.ID, c.Written);
        EXPECT_TRUE(Order().Changed());
        if (!c.Read.isNull()) {
            EXPECT_EQ(SupplierGrid->GetValue(record, c.ID).toString(), c.Read.toString());
        }
    }
    EXPECT_EQ(entry.StDisc, discount);
    SupplierGrid->SetValue(record, 12, false);
    EXPECT_TRUE(entry.VatExclude);
    EXPECT_EQ(entry.OrderNr, "PO-77");
}

TEST_F(OrderSources, TheOrderKnowsItsGridsAndTheyFollowIt)
{
    EXPECT_EQ(Order().DataSource, Lines.get());
    EXPECT_EQ(Order().SupplierDataSource, SupplierGrid.get());
    Lines->SetColumns({{.Tag = 0}, {.Tag = 6, .Kind = TqColumnKind::Integer}, {.Tag = 9}, {.Tag = 13, .Kind = TqColumnKind::Money}});
    SupplierGrid->SetColumns({{.Tag = 0, .Kind = TqColumnKind::Flag}, {.Tag = 1}, {.Tag = 5, .Kind = TqColumnKind::Money}});
    Lines->SetEditable(true);
    QAbstractItemModelTester lineTester(Lines.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester supplierTester(SupplierGrid.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A line added outside an update bracket shows at once; an edit through the view reaches it.
    ASSERT_TRUE(Order().AddItem(500, 11, false));
    EXPECT_EQ(Lines->rowCount(), 4);
    EXPECT_EQ(SupplierGrid->rowCount(), Order().SupplierCount());
    ASSERT_TRUE(Lines->setData(Lines->index(Lines->RowOfRecord(3), 1), 5));
    EXPECT_EQ(Order().Items(3)->Qty, 5);

    // A grid that goes leaves the order; an order that goes leaves its grids without order.
    Lines.reset();
    EXPECT_EQ(Order().DataSource, nullptr);
    Data.reset();
    EXPECT_EQ(SupplierGrid->Order(), nullptr);
    EXPECT_EQ(SupplierGrid->rowCount(), 0);
    EXPECT_TRUE(SupplierGrid->GetValue(0, 1).isNull());
    SupplierGrid->SetValue(0, 2, "ignored");
}

} // namespace
