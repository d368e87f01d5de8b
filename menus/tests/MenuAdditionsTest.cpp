#include "menus/tests/MenuFixture.h"

#include "testing/LogCapture.h"

#include <QFile>

namespace {

using namespace MenuTableWriter;

class MenuAdditionsTest : public MenuFixture {};

QList<int> PlusOf(const std::vector<TMenuAdditionItem *> &items)
{
    QList<int> plus;
    for (const TMenuAdditionItem *item : items)
        plus << item->PLU;
    return plus;
}

TEST_F(MenuAdditionsTest, SearchKeyIsSchemaAndSectionInFiveDigitsThenTheProduct)
{
    EXPECT_EQ(TBaseMenuAdditionsList::CreateID(3, 2, 1001), "00003000021001");
    EXPECT_EQ(TBaseMenuAdditionsList::CreateID(123456, 0, 7), "123456000007");
}

TEST_F(MenuAdditionsTest, DateQueriesAtWeekBoundaries)
{
    AppendAdditions(Menus(), {
        {1, 0, 100, aaAdd, QDate(2024, 6, 10), QDate(2024, 6, 30), -1},
        {1, 0, 101, aaDelete, QDate(2024, 6, 10), QDate(2024, 6, 30), 2},
        {1, 0, 102, aaAdd, QDate(2024, 6, 1), QDate(2024, 6, 8), -1},    // ends on the week's first day
        {1, 0, 103, aaAdd, QDate(2024, 6, 14), QDate(2024, 6, 14), 4},   // starts on its last day
        {1, 0, 104, aaAdd, QDate(2024, 6, 15), QDate(2024, 6, 20), -1},  // starts the day after
        {2, 0, 100, aaAdd, QDate(2024, 6, 10), QDate(2024, 6, 30), -1},
    });
    TBaseMenuAdditionsList list(Menus());
    ASSERT_EQ(list.Count(), 6);
    const TAdditionActions both{aaAdd, aaDelete};
    const QDate june8(2024, 6, 8);
    EXPECT_EQ(PlusOf(list.FillAdditionsList(1, both, june8)), (QList<int>{100, 101, 102, 103}));
    EXPECT_EQ(PlusOf(list.FillAdditionsList(1, {aaDelete}, june8)), QList<int>{101});
    EXPECT_EQ(PlusOf(list.CheckAdditionsList(1, both, june8)), QList<int>{102});
    EXPECT_EQ(PlusOf(list.CheckAdditionsList(1, both, QDate(2024, 6, 15))), (QList<int>{100, 101, 104}));
    EXPECT_EQ(PlusOf(list.CheckAdditionsList(1, both, QDate(2024, 7, 6))), QList<int>{});
    EXPECT_EQ(PlusOf(list.CheckAdditionsList(2, {aaDelete}, QDate(2024, 6, 15))), QList<int>{});
    const TMenuAdditionItem *removal = list.Items(1);
    EXPECT_EQ(removal->Action, aaDelete);
    EXPECT_EQ(removal->Day, 2);
    EXPECT_EQ(removal->ToDate, QDate(2024, 6, 30));
}

TEST_F(MenuAdditionsTest, ProductAddedTwiceGivesTwoRowsAndOneSearchEntry)
{
    AppendSchemas(Menus(), {{1, "Lunch", QDate(2024, 1, 1), {}, {"Soups", "Mains"}, 1, 127}});
    TMenuSchema *lunch = Scheduler()->Load(1);
    TMenuSection *mains = lunch->WeekList().Weeks(0)->Day(0)->Section(1);
    TMenuEntrance *dish = mains->AddProduct(Product(102));
    dish->SetSchemaID(1);
    TMenuAdditionsList &list = *MenuAdditionsList();
    EXPECT_TRUE(list.AddEntrance(*dish, 3, QDate(2024, 1, 1), QDate(2024, 1, 31), aaAdd));
    EXPECT_TRUE(list.AddEntrance(*dish, -1, QDate(2024, 2, 1), QDate(2024, 2, 29), aaAdd));
    const QList<TProductInfo *> more{Product(103), Product(104)};
    EXPECT_TRUE(list.AddEntrance(*dish, 0, QDate(2024, 3, 1), QDate(2024, 3, 7), aaDelete, &more));
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.FindItem(TBaseMenuAdditionsList::CreateID(1, 1, 102)), list.Items(0));
    EXPECT_EQ(list.FindItem(TBaseMenuAdditionsList::CreateID(1, 1, 104)), list.Items(3));
    EXPECT_EQ(Rows("MenuAdditions.dbf"),
              (QList<QStringList>{{"1", "1", "102", "0", "2024-01-01", "2024-01-31", "3"},
                                  {"1", "1", "102", "0", "2024-02-01", "2024-02-29", "-1"},
                                  {"1", "1", "103", "1", "2024-03-01", "2024-03-07", "0"},
                                  {"1", "1", "104", "1", "2024-03-01", "2024-03-07", "0"}}));
    // A fresh list reads them back, the search list again filing the first.
    TBaseMenuAdditionsList again(Menus());
    EXPECT_EQ(again.Count(), 4);
    EXPECT_EQ(again.FindItem(TBaseMenuAdditionsList::CreateID(1, 1, 102))->Day, 3);
}

TEST_F(MenuAdditionsTest, AdditionThatCannotBeStoredIsReportedAndKeptForTheSession)
{
    ASSERT_TRUE(QFile::remove(Menus() + "MenuAdditions.dbf"));
    TestSupport::LogCapture log;
    TMenuAdditionsList list(Menus());
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.LastError().startsWith("Can not open MenuAdditions.dbf. Reason: ")) << qPrintable(list.LastError());
    TMenuEntrance dish;
    dish.SetProduct(Product(100));
    dish.SetSchemaID(4);
    EXPECT_FALSE(list.AddEntrance(dish, -1, QDate(2024, 1, 1), QDate(2024, 1, 7), aaDelete));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.LastError().startsWith("Can not store the menu addition of product 100. Reason: "));
    EXPECT_TRUE(log.Text().contains("TMenuAdditionsList.AddAdditionItem Error:Can not open MenuAdditions.dbf.")) << qPrintable(log.Text());
    EXPECT_EQ(PlusOf(list.CheckAdditionsList(4, {aaDelete}, QDate(2024, 1, 3))), QList<int>{100});
}

} // namespace
