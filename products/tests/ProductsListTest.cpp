#include "core/MessageBoxes.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "products/ProductsList.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct TProductRow { int PLU; const char *Name; std::array<const char *, 8> Prices; const char *Group; int Allergens = 0; };

class ProductsListTest : public ::testing::Test {
protected:
    // A product table of `fieldCount` fields: named where the loader reads by position.
    void MakeProducts(std::initializer_list<TProductRow> rows, int fieldCount = ProductTableMinFields)
    {
        TTable table;
        table.SetDatabaseName(Dir.path());
        table.SetTableName("PRODUCT.DBF");
        auto &defs = table.FieldDefs();
        for (int i = 0; i < fieldCount; ++i) {
            const bool price = i >= 2 && i <= 9;
            if (i == 1 || i == 10 || i == 36 || i == 43)
                defs.Add(QStringLiteral("F%1").arg(i), ftString, 20);
            else if (i == 104)
                defs.Add(QStringLiteral("F%1").arg(i), ftDate);
            else
                defs.Add(QStringLiteral("F%1").arg(i), price ? ftCurrency : ftInteger);
        }
        table.CreateTable();
        table.Open();
        for (const TProductRow &row : rows) {
            table.Append();
            table.Fields(0).SetAsInteger(row.PLU);
            table.Fields(1).SetAsString(row.Name);
            for (int level = 0; level < 8; ++level)
                table.Fields(2 + level).SetAsCurrencyRaw(Money::Parse(QString::fromLatin1(row.Prices[size_t(level)])).Raw());
            table.Fields(10).SetAsString(row.Group);
            if (fieldCount == ProductTableMinFields) {
                table.Fields(36).SetAsString(QStringLiteral("%1 long").arg(row.Name));
                table.Fields(43).SetAsString("00FF00");
                table.Fields(128).SetAsInteger(row.Allergens);
            }
            table.Post();
        }
        table.Close();
    }
    void TearDown() override { DestroyProductsList(); }

    QTemporaryDir Dir;
};

TEST_F(ProductsListTest, LoadsProductsWithEightPricesInTheBackground)
{
    MakeProducts({{1001, "Apple", {"0.50", "0.45", "0.40", "0.35", "0.30", "0.25", "0.20", "21474837.50"}, "12", 5},
                  {1002, "Pear", {"0.60", "", "", "", "", "", "", ""}, "x"}});
    CreateProductsList(Dir.path());
    TProductsList *list = ProductsList();   // waits for the loaded flag
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->Loaded());
    ASSERT_EQ(list->Count(), 2);
    TProductInfo *apple = list->SeekProduct(1001);
    ASSERT_NE(apple, nullptr);
    EXPECT_EQ(apple->Name(), "Apple");
    EXPECT_EQ(apple->LongName, "Apple long");
    EXPECT_EQ(apple->UnitPrice[0], Money::Parse(u"0.50"));
    EXPECT_EQ(apple->UnitPrice[6], Money::Parse(u"0.20"));
    EXPECT_EQ(apple->UnitPrice[7], Money::Parse(u"21474837.50"));   // beyond 32-bit cents
    EXPECT_EQ(apple->Group, 12);
    EXPECT_EQ(apple->BColor, QColor(0, 0xFF, 0));
    EXPECT_EQ(apple->StockLinkQty, 1);
    EXPECT_EQ(apple->GetProductPrice(0), apple->UnitPrice[0]);
    EXPECT_EQ(apple->GetProductPrice(9), apple->UnitPrice[0]);
    EXPECT_EQ(apple->GetProductPrice(2), Money::Parse(u"0.45"));
    EXPECT_EQ(apple->GetAllergenBit(1), 2);   // 5 = 12 in base 3
    EXPECT_EQ(apple->GetAllergenBit(2), 1);
    EXPECT_EQ(apple->GetAllergenBit(0), 0);
    EXPECT_EQ(apple->GetAllergenBit(15), 0);
    EXPECT_EQ(apple->GetValue(1).toInt(), 1001);
    EXPECT_EQ(apple->GetValue(3).toString(), "Apple long");
    EXPECT_EQ(apple->GetValue(5).value<Money>(), Money::Parse(u"0.45"));
    EXPECT_EQ(apple->GetValue(0), QVariant(QString()));
    EXPECT_EQ(list->SeekProduct(1002)->Group, 0);   // group text not a number
    EXPECT_EQ(list->SeekProduct(9999), nullptr);
}

TEST_F(ProductsListTest, ReaderReportsProgressAndStopsWhenAsked)
{
    MakeProducts({{1, "A", {}, "1"}, {2, "B", {}, "1"}, {3, "C", {}, "1"}});
    TProductsList list;
    TProductReader reader(Dir.path());
    QList<qint64> seen;
    reader.OnLoadProgress = [&seen](qint64 done, qint64 total) {
        EXPECT_EQ(total, 3);
        seen << done;
        return done < 2;
    };
    TTable table;
    reader.Execute(list, table);
    EXPECT_EQ(seen, (QList<qint64>{1, 2}));
    EXPECT_EQ(list.Count(), 2);
}

TEST_F(ProductsListTest, FailedLoadIsMarkedLoadedAndReported)
{
    QStringList boxes;
    MessageBoxes::SetHook([&boxes](MessageBoxes::TBoxKind, const QString &text, int) {
        boxes << text;
        return 0;
    });
    MakeProducts({{1, "A", {}, "1"}}, 20);   // too few fields for a product record
    CreateProductsList(Dir.path());
    TProductsList *list = ProductsList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->Loaded());
    EXPECT_EQ(list->Count(), 0);
    DestroyProductsList();
    QCoreApplication::processEvents();
    MessageBoxes::SetHook({});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("fields")) << boxes[0].toStdString();
}

} // namespace
