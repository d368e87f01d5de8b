#include "core/PosList.h"
#include "menus/PlatePrinter.h"
#include "menus/tests/PlateFixture.h"

namespace DayMenuPlatesTestDetail {

using namespace MenuTableWriter;

class DayMenuPlatesTest : public PlateFixture {
protected:
    QStringList Plus(const QDate &date)
    {
        TDmPlatePrinter printer;
        QStringList list;
        printer.FillPluList(list, date);
        return list;
    }
    QString Month(int year, int month) const { return Data.ResultsPath + QStringLiteral("%1/%2/").arg(year).arg(month, 2, 10, QChar('0')); }
};

} // namespace DayMenuPlatesTestDetail

using namespace DayMenuPlatesTestDetail;

TEST_F(DayMenuPlatesTest, TheRotationWeekCountsFromTheMondayOfTheFirstWeek)
{
    // From Wednesday 6 March 2024, two weeks: week 0 Monday 20, Thursday 40; week 1 Monday 100.
    AppendSchemas(Data.DoduZadodPath, {{1, "Lunch", QDate(2024, 3, 6), QDate(2024, 12, 31), {"Main"}, 2, 127}});
    AppendDetails(Data.DoduZadodPath, {{1, 1, 0, 0, 0, 20, 1}, {2, 1, 0, 3, 0, 40, 1}, {3, 1, 1, 0, 0, 100, 1}});
    EXPECT_EQ(Plus(QDate(2024, 3, 11)), QStringList{"100"});
    EXPECT_EQ(Plus(QDate(2024, 3, 18)), QStringList{"20"});
    EXPECT_EQ(Plus(QDate(2024, 3, 7)), QStringList{"40"});
    EXPECT_EQ(Plus(QDate(2024, 3, 5)), QStringList{});   // before the schema
}

TEST_F(DayMenuPlatesTest, ARotationShorterThanAWeekCountsAsOne)
{
    AppendSchemas(Data.DoduZadodPath, {{1, "Lunch", QDate(2024, 1, 1), QDate(2024, 12, 31), {"Main"}, 0, 127}});
    AppendDetails(Data.DoduZadodPath, {{1, 1, 0, 0, 0, 20, 1}});
    EXPECT_EQ(Plus(QDate(2024, 3, 11)), QStringList{"20"});
}

TEST_F(DayMenuPlatesTest, AWeekBegunInThePreviousMonthReadsThatMonthsPlanner)
{
    AppendSchemas(Data.DoduZadodPath, {{1, "Lunch", QDate(2024, 1, 1), QDate(2024, 12, 31), {"Main"}, 1, 127}});
    // Thursday 2 May 2024 lies in the week of Monday 29 April.
    AppendPlannerRows(Month(2024, 4), {{1, QDate(2024, 5, 2), 0, 100, 3, 1}, {2, QDate(2024, 5, 3), 0, 40, 3, 1}});
    AppendPlannerRows(Month(2024, 5), {{1, QDate(2024, 5, 2), 0, 20, 3, 1}});
    EXPECT_EQ(Plus(QDate(2024, 5, 2)), QStringList{"100"});
}

TEST_F(DayMenuPlatesTest, OfTwoSchemasTheLaterStartThenTheEarlierEndWins)
{
    AppendSchemas(Data.DoduZadodPath, {{1, "Year", QDate(2024, 1, 1), QDate(2024, 12, 31), {"Main"}, 1, 127},
                                       {2, "Spring", QDate(2024, 3, 1), QDate(2024, 12, 31), {"Main"}, 1, 127},
                                       {3, "Short spring", QDate(2024, 3, 1), QDate(2024, 6, 30), {"Main"}, 1, 127}});
    AppendDetails(Data.DoduZadodPath, {{1, 1, 0, 0, 0, 20, 1}, {2, 2, 0, 0, 0, 100, 1}, {3, 3, 0, 0, 0, 40, 1}});
    EXPECT_EQ(Plus(QDate(2024, 3, 4)), QStringList{"40"});
    EXPECT_EQ(Plus(QDate(2024, 7, 1)), QStringList{"100"});
    EXPECT_EQ(Plus(QDate(2024, 2, 5)), QStringList{"20"});
}

TEST_F(DayMenuPlatesTest, APlannerRemovalLeavesAdditionsThatComeAfterIt)
{
    AppendSchemas(Data.DoduZadodPath, {{1, "Lunch", QDate(2024, 1, 1), QDate(2024, 12, 31), {"Main"}, 1, 127}});
    AppendDetails(Data.DoduZadodPath, {{1, 1, 0, 0, 0, 20, 1}, {2, 1, 0, 0, 0, 100, 1}});
    const QDate monday(2024, 3, 4);
    AppendPlannerRows(Month(2024, 3), {{1, monday, 0, 20, -1, 1}, {2, monday, 0, 40, 2, 1}});
    // 20 removed that day but added again by an addition; 100 deleted by one for Mondays only.
    AppendAdditions(Data.DoduZadodPath, {{1, 0, 20, aaAdd, monday, monday, -1}, {1, 0, 100, aaDelete, QDate(2024, 3, 1), QDate(2024, 3, 31), 0}});
    EXPECT_EQ(Plus(monday), (QStringList{"20", "40"}));
    EXPECT_EQ(Plus(monday.addDays(7)), (QStringList{"20"}));   // the add holds one day, the planner row too
}

TEST_F(DayMenuPlatesTest, ADishFromPlannerSchemaAndAdditionIsListedOnceInTextOrder)
{
    AppendSchemas(Data.DoduZadodPath, {{1, "Lunch", QDate(2024, 1, 1), QDate(2024, 12, 31), {"Main"}, 1, 127}});
    AppendDetails(Data.DoduZadodPath, {{1, 1, 0, 0, 0, 20, 1}, {2, 1, 0, 0, 0, 100, 1}});
    const QDate monday(2024, 3, 4);
    AppendPlannerRows(Month(2024, 3), {{1, monday, 0, 20, 1, 1}});
    AppendAdditions(Data.DoduZadodPath, {{1, 0, 20, aaAdd, monday, monday, -1}, {1, 0, 555, aaAdd, monday, monday, -1}});
    // 555 is not in the product list.
    EXPECT_EQ(Plus(monday), (QStringList{"100", "20"}));
}

TEST_F(DayMenuPlatesTest, WithConceptsASchemaOfAnotherConceptIsPassedOver)
{
    Data.DefaultConceptId = 1;
    for (int id = 1; id <= 2; ++id) {
        auto item = ConceptList().CreateItem();
        item->SetID(id);
        ConceptList().Add(std::move(item));
    }
    ConceptList().CreateBitMask();
    Data.PosIDList = {1};
    Data.StationID = 1;
    Data.LoadPosSystems();
    Data.Station()->ConceptID = 2;
    AppendSchemas(Data.DoduZadodPath, {{1, "Bistro", QDate(2024, 1, 1), QDate(2024, 12, 31), {"Main"}, 1, 127},
                                       {2, "Bar", QDate(2024, 2, 1), QDate(2024, 12, 31), {"Main"}, 1, 127}});
    AppendConcepts(Data.DoduZadodPath, {{1, "02"}, {2, "01"}});
    AppendDetails(Data.DoduZadodPath, {{1, 1, 0, 0, 0, 20, 1}, {2, 2, 0, 0, 0, 100, 1}});
    EXPECT_EQ(Plus(QDate(2024, 3, 4)), QStringList{"20"});
    Data.Station()->ConceptID = -1;   // every concept
    EXPECT_EQ(Plus(QDate(2024, 3, 4)), QStringList{"100"});
    Data.Station()->ConceptID = 0;
    EXPECT_EQ(Plus(QDate(2024, 3, 4)), QStringList{});
}

TEST_F(DayMenuPlatesTest, ASchemaWithoutEndDateRunsOnAndIsNotRewritten)
{
    AppendSchemas(Data.DoduZadodPath, {{1, "Lunch", QDate(2024, 1, 1), QDate(), {"Main"}, 1, 127}});
    AppendDetails(Data.DoduZadodPath, {{1, 1, 0, 0, 0, 20, 1}});
    const QList<QStringList> before = ReadRows(Data.DoduZadodPath, "MenuSch.dbf");
    EXPECT_EQ(Plus(QDate(2031, 6, 2)), QStringList{"20"});
    EXPECT_EQ(ReadRows(Data.DoduZadodPath, "MenuSch.dbf"), before);
}
