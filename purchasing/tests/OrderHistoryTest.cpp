#include "platform/db/Table.h"
#include "products/ProductsList.h"
#include "purchasing/orders/OrderInfoLoader.h"
#include "purchasing/tests/OrderFixture.h"

#include <QFile>
#include <gtest/gtest.h>


using namespace OrderTesting;

namespace {

TEST(OrderHistory, TrimmedAverage)
{
    struct Case { std::vector<int> Weeks; int Average; };
    const Case cases[] = {
        {{10, 0, 30, 20}, 15},       // 0 and 30 left out
        {{12, 12, 12, 12}, 12},      // ties: one of each left out
        {{5, 6, 100}, 6},
        {{3, 4}, 4},                 // 3.5: two weeks, nothing left out, half to even
        {{2, 3}, 2},                 // 2.5
        {{5}, 5},
        {{7, 7, 7}, 7},
        {{-5, 10, 20, 30}, 15},      // the negative week is the lowest one left out
        {{10, -5, -3, 20}, 5},       // -3 stays in but adds nothing: 10 / 2
        {{-4, -2}, 0},
        {{1, 2, 3, 4, 5, 6}, 4},     // 14 / 4 = 3.5
        {{0, 1, 2, 2, 9}, 2},        // 5 / 3
        {{}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TOrderInfoLoader::getAVG(c.Weeks, int(c.Weeks.size())), c.Average) << ::testing::PrintToString(c.Weeks);
}

struct THeader { int ID; QDate Date; int State; };
struct TLine { int OrderID; QVariant PLU; int Items; int Menu; };

// Stores order headers and lines as another program would have saved them.
void StoreOrders(const QString &stock, const std::vector<THeader> &headers, const std::vector<TLine> &lines)
{
    TTable orders;
    orders.SetDatabaseName(stock);
    orders.SetTableName(QStringLiteral("rtOrders.DBF"));
    orders.Open();
    for (const THeader &header : headers) {
        orders.Append();
        orders.FieldByName("ID").SetAsInteger(header.ID);
        orders.FieldByName("ORDERDATE").SetAsDate(header.Date);
        orders.FieldByName("STATE").SetAsInteger(header.State);
        orders.Post();
    }
    TTable details;
    details.SetDatabaseName(stock);
    details.SetTableName(QStringLiteral("rtOrdDetls.DBF"));
    details.Open();
    int id = 0;
    for (const TLine &line : lines) {
        details.Append();
        details.FieldByName("ID").SetAsInteger(++id);
        details.FieldByName("ORDERID").SetAsInteger(line.OrderID);
        details.FieldByName("PLU").SetValue(line.PLU);
        details.FieldByName("ITEMSQTY").SetAsInteger(line.Items);
        details.FieldByName("SRCMENU").SetAsInteger(line.Menu);
        details.Post();
    }
}

// Today is Wednesday 13 March 2024. Products 100, 200 and 500 are in the product list (300 is
// ordered but not there); every History starts at 77.
//   100: week 1 12 (yesterday) + 6 (7 days ago), week 2 30, week 3 10, week 4 20, week 5 1000,
//        today 50, and a line of 99 without product.
//   200: week 1 10 - 4 from the menu advice, week 2 14 - 4.
class OrderHistoryLoader : public ::testing::Test {
protected:
    void SetUp() override { Fill(); }

    void Fill()
    {
        const QDate today = Today;
        StoreOrders(Stock(),
                    {{1, today, 0}, {2, today.addDays(-1), 1}, {3, today.addDays(-7), 3}, {4, today.addDays(-8), 2},
                     {5, today.addDays(-15), 0}, {6, today.addDays(-22), 1}, {7, today.addDays(-29), 2}, {8, QDate(2023, 1, 2), 2}},
                    {{1, 100, 50, 0}, {2, 100, 12, 0}, {2, 200, 10, 4}, {3, 100, 6, 0}, {4, 100, 30, 0}, {4, 200, 14, 4},
                     {5, 100, 10, 0}, {5, QVariant(), 99, 0}, {6, 100, 20, 0}, {6, 300, 8, 0}, {7, 100, 1000, 0}});
        for (const int plu : {100, 200, 500}) {
            auto product = std::make_unique<TProductInfo>();
            product->SetID(plu);
            product->History = 77;
            Products.push_back(std::move(product));
        }
    }

    QString Stock() const { return Inst.Stock; }
    TProductInfo *Product(int plu) const
    {
        for (const auto &product : Products)
            if (product->PLU() == plu)
                return product.get();
        return nullptr;
    }
    std::unique_ptr<TOrderInfoLoader> Loader() const
    {
        return std::make_unique<TOrderInfoLoader>(Stock(), [this](int plu) { return Product(plu); }, [this] { return Today; });
    }
    std::vector<int> Histories() const { return {Product(100)->History, Product(200)->History, Product(500)->History}; }

    const QDate Today{2024, 3, 13};
    TOrderInstallation Inst;
    std::vector<std::unique_ptr<TProductInfo>> Products;
};

TEST_F(OrderHistoryLoader, WeeksCountBackFromYesterdayAndSetTheHistory)
{
    auto loader = Loader();
    EXPECT_EQ(loader->FirstOrderDate(), QDate(2023, 1, 2));
    EXPECT_FALSE(loader->Loaded());

    std::vector<int> progress;
    loader->LoadData(4, [&](int done) { progress.push_back(done); });
    EXPECT_TRUE(loader->Loaded());
    // Today's order is in no week, week 5 is beyond the four, orders of every state count and
    // units from the menu advice do not.
    EXPECT_EQ(loader->WeeklyQuantities(100, 4), (std::vector<int>{18, 30, 10, 20}));
    EXPECT_EQ(loader->WeeklyQuantities(200, 4), (std::vector<int>{6, 10, 0, 0}));
    EXPECT_EQ(loader->WeeklyQuantities(300, 4), (std::vector<int>{0, 0, 0, 8}));
    // (18 + 20) / 2 and (6 + 0) / 2; a product that was not ordered keeps its value.
    EXPECT_EQ(Histories(), (std::vector<int>{19, 3, 77}));
    // One overview row per product and week: four of 100, two of 200, one of 300.
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));

    // Five weeks take week 5 in: 1000 is then the highest week left out.
    loader->LoadData(5);
    EXPECT_EQ(loader->WeeklyQuantities(100, 5), (std::vector<int>{18, 30, 10, 20, 1000}));
    EXPECT_EQ(Product(100)->History, 23);   // (18 + 30 + 20) / 3 = 22.67
}

// Product 500 is ordered once, in week 2 only: a look-back of one week must not keep the
// history the two weeks gave it.
TEST_F(OrderHistoryLoader, AShorterLookBackLeavesNoOlderHistory)
{
    StoreOrders(Stock(), {{20, Today.addDays(-8), 0}}, {{20, 500, 10, 0}});
    auto loader = Loader();
    loader->LoadData(2);
    EXPECT_EQ(Product(500)->History, 5);
    loader->LoadData(1);
    EXPECT_EQ(Histories(), (std::vector<int>{18, 6, 0}));
}

TEST_F(OrderHistoryLoader, NoOrdersAtAll)
{
    TOrderInstallation empty;
    TOrderInfoLoader loader(empty.Stock, [this](int plu) { return Product(plu); });
    EXPECT_FALSE(loader.FirstOrderDate().isValid());
    loader.LoadData(4);
    EXPECT_TRUE(loader.Loaded());
    EXPECT_EQ(Histories(), (std::vector<int>{77, 77, 77}));
}

// A table whose field list does not read and a field of the wrong type end the load with a
// message naming the table; no History changes and the tables stay as they were. A row another
// program holds is no obstacle to reading: the load gives what it gives without it.
TEST_F(OrderHistoryLoader, BadInput)
{
    struct Case {
        const char *Name;
        std::function<void(const QString &)> Damage;
        const char *Expected;   // null: the load succeeds
    };
    std::unique_ptr<TTillRecordLock> till;
    const Case cases[] = {
        {"header field list that does not read",
         [](const QString &stock) {
             QFile file(QDir(stock).filePath("rtOrders.DBF"));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(32);
             file.write(QByteArray(64, '\xff'));
         },
         "Can not read the order history. Reason: rtOrders.DBF: "},
        {"line field list that does not read",
         [](const QString &stock) {
             QFile file(QDir(stock).filePath("rtOrdDetls.DBF"));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(32);
             file.write(QByteArray(64, '\xff'));
         },
         "Can not read the order history. Reason: rtOrdDetls.DBF: "},
        {"order date of the wrong type",
         [](const QString &stock) { ASSERT_TRUE(RetypeField(QDir(stock).filePath("rtOrders.DBF"), "ORDERDATE", 'C')); },
         "Can not read the order history. Reason: rtOrders.DBF: the field ORDERDATE is a text field, not a date field"},
        {"quantity of the wrong type",
         [](const QString &stock) { ASSERT_TRUE(RetypeField(QDir(stock).filePath("rtOrdDetls.DBF"), "ITEMSQTY", 'C')); },
         "Can not read the order history. Reason: rtOrdDetls.DBF: the field ITEMSQTY is a text field, not a number field"},
        {"line row held by a till",
         [&till](const QString &stock) {
             till = std::make_unique<TTillRecordLock>(QDir(stock).filePath("rtOrdDetls.DBF"), 1);
             ASSERT_TRUE(till->Held);
         },
         nullptr},
    };
    for (const Case &c : cases) {
        for (const char *name : {"rtOrders.DBF", "rtOrdDetls.DBF", "rtOrdSupDt.DBF", "rtOrderList.DBF"})
            QFile::remove(QDir(Stock()).filePath(name));
        CreateOrderTables(Stock());
        Products.clear();
        Fill();
        c.Damage(Stock());
        const QByteArray before = OrderTableBytes(Inst);
        try {
            Loader()->LoadData(4);
            EXPECT_EQ(c.Expected, nullptr) << c.Name << ": loaded";
            EXPECT_EQ(Histories(), (std::vector<int>{19, 3, 77})) << c.Name;
        } catch (const EOrderError &error) {
            ASSERT_NE(c.Expected, nullptr) << c.Name << ": " << error.what();
            EXPECT_TRUE(error.Message().startsWith(QString::fromLatin1(c.Expected))) << c.Name << ": " << error.what();
            EXPECT_EQ(Histories(), (std::vector<int>{77, 77, 77})) << c.Name;
        }
        EXPECT_EQ(OrderTableBytes(Inst), before) << c.Name;
        till.reset();
    }
}

} // namespace
