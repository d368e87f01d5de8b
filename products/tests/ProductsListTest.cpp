/*
 * Checks how the product list is loaded and what its products answer. Each test writes a small
 * product table into its own temporary folder, has the list built from it and compares the result.
 * Most tests use the global list: CreateProductsList makes it, ProductsList waits until it is
 * loaded, LoadingProductsList hands it out as it is, and StopLoadProducts ends a load early. One
 * test runs TProductReader directly on a local list instead. The table has to be written before
 * the list is created, except where a load on demand is tested.
 */
#include "core/DataModuleHooks.h"
#include "core/MessageBoxes.h"
#include "core/Services.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "products/ProductsList.h"
#include "products/tests/ProductTables.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ProductsListTest : public ::testing::Test {
protected:
    // A test passes a smaller fieldCount to get a table that the loader must refuse.
    void MakeProducts(std::initializer_list<TProductRow> rows, int fieldCount = ProductTableMinFields)
    {
        MakeProductTable(Dir.path(), rows, fieldCount);
    }
    // Runs after a failed ASSERT as well, so no global list is left for the next test. It comes
    // before Dir is destroyed and its folder removed.
    void TearDown() override { DestroyProductsList(); }

    QTemporaryDir Dir;
};

TEST_F(ProductsListTest, LoadsProductsWithEightPricesInTheBackground)
{
    // Apple's last price is 2,147,483,750 in cents, above the signed 32-bit limit of
    // 2,147,483,647.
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
    // The red byte is the lowest one, so this colour is stored as 0x000080FF.
    EXPECT_EQ(apple->BColor, QColor(0xFF, 0x80, 0));   // a Windows colour value: 00BBGGRR
    EXPECT_EQ(apple->StockLinkQty, 1);
    // Price numbers count from 1 while UnitPrice counts from 0: number 2 is UnitPrice[1], 0.45.
    // Numbers 0 and 9 lie outside the eight prices and fall back to the first.
    EXPECT_EQ(apple->GetProductPrice(0), apple->UnitPrice[0]);
    EXPECT_EQ(apple->GetProductPrice(9), apple->UnitPrice[0]);
    EXPECT_EQ(apple->GetProductPrice(2), Money::Parse(u"0.45"));
    // Bit 1 is the lowest base 3 digit: 5 = 1 * 3 + 2 gives 2 for bit 1 and 1 for bit 2. Positions
    // 0 and 15 give 0.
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
    TSession session("ProgressTest");
    TProductReader reader(Dir.path(), session);
    QList<qint64> seen;
    // The reader stops when this returns false. At the second record 2 < 2 is false, so the third
    // is not read, but the second stays in the list.
    reader.OnLoadProgress = [&seen](qint64 done, qint64 total) {
        EXPECT_EQ(total, 3);
        seen << done;
        return done < 2;
    };
    reader.Execute(list);
    EXPECT_EQ(seen, (QList<qint64>{1, 2}));
    EXPECT_EQ(list.Count(), 2);
}

TEST_F(ProductsListTest, FailedLoadIsMarkedLoadedAndReported)
{
    MakeProducts({{1, "A", {}, "1"}}, 20);   // too few fields for a product record
    const QStringList boxes = BoxesShownBy([this] {
        CreateProductsList(Dir.path());
        TProductsList *list = ProductsList();
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->Loaded());
        EXPECT_EQ(list->Count(), 0);
        DestroyProductsList();
    });
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("fields")) << boxes[0].toStdString();
}

TEST_F(ProductsListTest, LoadedNoticeReachesSubscribersOnTheMainThread)
{
    MakeProducts({{1, "A", {}, "1"}, {2, "B", {}, "1"}});
    QList<int> notices;
    TSubscription subscription = Services().ProductsLoaded.Subscribe([&notices](int plates) { notices << plates; });
    TProductStation station;
    station.ExternValidity = true;
    CreateProductsList(Dir.path(), station);
    ForceLoadProducts();
    TProductsList *list = ProductsList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->LoadExternValidity);
    QElapsedTimer timer;
    timer.start();
    // The notice is delivered through the event loop, so the test has to pump it. The time limit
    // turns a lost notice into a failed comparison instead of a hang.
    while (notices.isEmpty() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(notices, QList<int>{0});
    subscription.Cancel();

    // A later load without the extern validity; the unsubscribed callback is not told.
    CreateProductsList(Dir.path(), TProductStation());
    EXPECT_FALSE(ProductsList()->LoadExternValidity);
    // Gives a notice that is still queued the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    DestroyProductsList();
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(ProductsListTest, StoppedLoaderLeavesTheListMarkedLoaded)
{
    MakeProducts({{1, "A", {}, "1"}, {2, "B", {}, "1"}, {3, "C", {}, "1"}});
    CreateProductsList(Dir.path(), TProductStation());
    // The stop may come before, during or after the reading, so only the upper bound of the count
    // is certain.
    StopLoadProducts();
    TProductsList *list = LoadingProductsList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->Loaded());
    EXPECT_LE(list->Count(), 3);
    StopLoadProducts();   // no loader: nothing
}

// A report run makes the list without reading it: the table is read when the first reader asks,
// as it is then, and whoever follows the load (the side tables) starts with it.
TEST_F(ProductsListTest, ALoadOnDemandReadsTheTableWhenTheFirstReaderAsks)
{
    MakeProducts({{1, "A", {}, "1"}, {2, "B", {}, "1"}});
    CreateProductsList(Dir.path(), TProductStation(), true);
    int started = 0;
    WhenProductsLoading([&started] { ++started; });
    QCoreApplication::processEvents();
    ASSERT_NE(LoadingProductsList(), nullptr);
    EXPECT_FALSE(LoadingProductsList()->Loaded());
    EXPECT_EQ(started, 0);
    // The third row is added after the list was created, so a count of 3 proves that the table was
    // read only at the first ProductsList call.
    MakeProducts({{1, "A", {}, "1"}, {2, "B", {}, "1"}, {3, "C", {}, "1"}});
    TProductsList *list = ProductsList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->Loaded());
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(started, 1);
    ProductsList();
    EXPECT_EQ(started, 1);
    // A list loaded at once tells its follower at once.
    CreateProductsList(Dir.path(), TProductStation());
    WhenProductsLoading([&started] { ++started; });
    EXPECT_EQ(started, 2);
    EXPECT_EQ(ProductsList()->Count(), 3);

    // A load on demand that is stopped leaves the list empty and loaded: no reader waits for it.
    CreateProductsList(Dir.path(), TProductStation(), true);
    StopLoadProducts();
    ASSERT_TRUE(ProductsList()->Loaded());
    EXPECT_EQ(ProductsList()->Count(), 0);
}

} // namespace
