/*
 * Exercises the week planner against real tables in a temporary folder: a week's dishes come from
 * the schema's rotation, from dated additions and removals, and from planner rows stored per
 * month. Most tests write rows first, then build a planner for a date, so that its load sees them,
 * and change it through the grid source or the add and remove calls. Results are checked twice, on
 * the planner in memory and on the stored rows or a second planner that loads the same week. The
 * later tests make a write fail or stop midway and expect the old state, both on disk and on
 * display.
 */
#include "menus/tests/MenuFixture.h"

#include "menus/MenuMaker.h"
#include "menus/MenuTables.h"
#include "platform/db/DbError.h"
#include "platform/db/tests/DbTestUtil.h"
#include "testing/KillHarness.h"
#include "testing/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace MenuTableWriter;

// Schema 1 "Lunch" (from Wednesday 03-01-2024, no end, three rotation weeks, every day): rotation
// week w holds product 100 + w in "Soups" and 104 in "Mains" on every day. Schema 2 holds 2023.
class MenuMakerTest : public MenuFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below build on the folder and the menu
        // tables it provides.
        MenuFixture::SetUp();
        QDir(Dir.path()).mkpath(QStringLiteral("RESULTS"));
        // The trailing slash matters, as Month() appends the year straight to this path.
        Data.ResultsPath = Dir.filePath(QStringLiteral("RESULTS")) + u'/';
        // The last two values are the number of rotation weeks and a weekday mask, where 127 sets
        // all seven bits. The gap between December 24, 2023 and January 3, 2024 belongs to neither
        // schema, and NoSchemaForTheWeek depends on it.
        AppendSchemas(Menus(), {
            {1, "Lunch", QDate(2024, 1, 3), {}, {"Soups", "Mains"}, 3, 127},
            {2, "Last year", QDate(2023, 1, 1), QDate(2023, 12, 24), {"Mains"}, 1, 127},
        });
        std::vector<TDetailRow> details;
        int id = 1;
        for (int week = 0; week < 3; ++week)
            for (int day = 0; day < 7; ++day) {
                // Rotation weeks count from the Monday of the schema's first week, January 1,
                // 2024. January 22 is three weeks later, so rotation week 0 with soup 100, and
                // January 29 is rotation week 1 with soup 101. The expected numbers in the tests
                // follow from this.
                details.push_back({id++, 1, week, day, 0, 100 + week, 1});
                details.push_back({id++, 1, week, day, 1, 104, 2});
            }
        AppendDetails(Menus(), details);
    }

    // Builds the folder of one month's planner table, with the month padded to two digits: 2024
    // and 1 give "2024/01/" below the results path. The trailing slash lets callers append a table
    // name directly.
    QString Month(int year, int month) const { return Data.ResultsPath + QStringLiteral("%1/%2/").arg(year).arg(month, 2, 10, QChar(u'0')); }

    // Lists the product numbers of one section in display order, with day 0 as Monday. A section
    // that does not exist gives the same empty list as one without dishes, so an empty result
    // alone does not tell the two apart.
    static std::vector<int> Plus(TDoduZadod &maker, int day, int section)
    {
        std::vector<int> plus;
        if (const TMenuSection *s = maker.GetSection(day, section))
            for (int i = 0; i < s->Count(); ++i)
                plus.push_back(s->GetItem(i)->PLU());
        return plus;
    }

    // Every row of a month's planner table as "ID:DAY:SECTION:PLU:QTY:SCHEMAID".
    static QStringList PlannerRows(const QString &monthFolder)
    {
        // Opens a table object of its own, so the rows come from the stored file and not from what
        // a planner holds in memory. A QTY of -1 marks a removed dish, and such rows are listed
        // too.
        TTable table;
        MenuTables::Bind(table, monthFolder, TDoduZadod::TableName());
        table.Open();
        QStringList rows;
        for (table.First(); !table.Eof(); table.Next())
            rows << QStringLiteral("%1:%2:%3:%4:%5:%6")
                        .arg(table.FieldByName("ID").AsInteger())
                        .arg(table.FieldByName("DAY").AsDate().toString(Qt::ISODate))
                        .arg(table.FieldByName("SECTION").AsInteger())
                        .arg(table.FieldByName("PLU").AsInteger())
                        .arg(table.FieldByName("QTY").AsInteger())
                        .arg(table.FieldByName("SCHEMAID").AsInteger());
        return rows;
    }
};

// Moving within the loaded week must not raise the change event. January 24 lies in the week of
// January 22 and leaves the count at 0, while January 29 opens a new week and raises it once.
TEST_F(MenuMakerTest, LoadsTheWeekOfAnyDayOnce)
{
    TDoduZadod maker(false, QDate(2024, 1, 28));   // a Sunday
    EXPECT_EQ(maker.Date(), QDate(2024, 1, 22));
    maker.WeekSource().SetColumns({{.Tag = mvDay, .Kind = TqColumnKind::Date}, {.Tag = mvPLU, .Kind = TqColumnKind::Integer}});
    // The tester watches the model's signals during the week change and aborts on a broken model
    // contract. It has to be attached after the columns are set and before the date moves.
    QAbstractItemModelTester tester(&maker.WeekSource(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    int changes = 0;
    maker.OnDateChange = [&](TDoduZadod &) { ++changes; };
    maker.SetDate(QDate(2024, 1, 24));
    EXPECT_EQ(changes, 0);
    maker.SetDate(QDate(2024, 1, 29));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(maker.WeekSource().GetValue(0, mvDay).toDate(), QDate(2024, 1, 29));
    EXPECT_EQ(maker.WeekSource().GetValue(0, mvPLU).toInt(), 101);

    struct Case { QDate Date; Qt::DayOfWeek First; int Week; };
    // With Monday as first day the numbers follow ISO 8601, where a week belongs to the year of
    // its Thursday. January 3, 2021 is a Sunday whose Thursday is December 31, 2020, hence week
    // 53.
    const Case cases[] = {
        {QDate(2024, 1, 22), Qt::Monday, 4},
        {QDate(2024, 12, 30), Qt::Monday, 1},   // the week of January 2, 2025
        {QDate(2021, 1, 3), Qt::Monday, 53},
        {QDate(2024, 1, 7), Qt::Sunday, 2},     // the Sunday weeks of 2024 start on December 31
        {QDate(2023, 12, 31), Qt::Sunday, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MenuWeekNumber(c.Date, c.First), c.Week) << c.Date.toString(Qt::ISODate).toStdString();
}

// The end date of an open schema reads as the NoEndDate() value rather than as an empty date, so
// comparisons with it have to use that value.
TEST_F(MenuMakerTest, RotationWeekAndSchemaWithoutEnd)
{
    TDoduZadod maker(false, QDate(2024, 1, 22));
    EXPECT_EQ(maker.GetSchemaID(), 1);   // valid on without end date
    EXPECT_EQ(maker.GetSchemaEnddate(), TMenuSchema::NoEndDate());
    EXPECT_EQ(maker.SectionsCount(), 2);
    EXPECT_EQ(Plus(maker, 0, 0), std::vector<int>{100});
    maker.SetDate(QDate(2024, 1, 29));
    // Day 6 of this week is Sunday, February 4. The rotation follows the week's Monday and does
    // not change at the turn of the month.
    EXPECT_EQ(Plus(maker, 6, 0), std::vector<int>{101});
    EXPECT_EQ(Plus(maker, 6, 1), std::vector<int>{104});
    // The week after the schema's first, partial week is rotation week 1.
    maker.SetDate(QDate(2024, 1, 8));
    // Counting seven-day spans from the start date, January 3, would put January 8 only five days
    // on and still in rotation week 0. Soup 101 shows that the count runs from the Monday before
    // it.
    EXPECT_EQ(Plus(maker, 0, 0), std::vector<int>{101});
}

// The week of December 25, 2023 falls between the two schemas. The planner then reports schema 0
// and keeps a single unnamed section with valid days, so rows stored under schema 0 still have a
// place to appear.
TEST_F(MenuMakerTest, NoSchemaForTheWeek)
{
    AppendPlannerRows(Month(2023, 12), {{1, QDate(2023, 12, 27), 0, 103, 1, 0}});
    TDoduZadod maker(false, QDate(2023, 12, 27));
    EXPECT_EQ(maker.GetSchemaID(), 0);
    EXPECT_EQ(maker.SectionsCount(), 1);
    EXPECT_EQ(maker.GetSectionName(0, 2, true), QString());
    EXPECT_TRUE(maker.WeekSource().DayIsValid(6));
    EXPECT_EQ(Plus(maker, 2, 0), std::vector<int>{103});   // the planner rows of schema 0 still load
}

// Stored rows take the place of the schema's dishes for one day and one section at a time. Rows
// count when their day lies in the loaded week and their schema is the current one; a section
// without such rows keeps the schema's dishes.
TEST_F(MenuMakerTest, PlannerRowsReplaceTheSchemasDishesOfTheirSection)
{
    AppendPlannerRows(Month(2024, 1), {
        {1, QDate(2024, 1, 23), 0, 103, 2, 1},
        {2, QDate(2024, 1, 24), 0, 100, -1, 1},    // the only row: a removed dish
        {3, QDate(2024, 1, 25), 0, 102, 1, 2},     // another schema's row
        {4, QDate(2024, 1, 23), 0, 999, 1, 1},     // a product no longer sold
        {5, QDate(2024, 1, 29), 0, 103, 1, 1},     // the next week
    });
    TDoduZadod maker(false, QDate(2024, 1, 22));
    EXPECT_EQ(Plus(maker, 0, 0), std::vector<int>{100});
    // The product no longer sold keeps its row, shown by its number.
    EXPECT_EQ(Plus(maker, 1, 0), (std::vector<int>{103, 999}));
    EXPECT_EQ(maker.GetSection(1, 0)->GetItem(1)->Product(), nullptr);
    EXPECT_TRUE(maker.GetSection(1, 0)->Loaded);
    EXPECT_EQ(Plus(maker, 1, 1), std::vector<int>{104});
    // The row with quantity -1 adds no dish but still counts as a stored row, so soup 100 of the
    // schema does not come back on Wednesday.
    EXPECT_EQ(Plus(maker, 2, 0), std::vector<int>{});
    EXPECT_EQ(Plus(maker, 3, 0), std::vector<int>{100});
    TDayMenu *tuesday = maker.GetDayMenu(QDate(2024, 1, 23));
    ASSERT_NE(tuesday, nullptr);
    EXPECT_EQ(tuesday->ID(), 1);
    EXPECT_EQ(tuesday->GetEntrance(0, 0)->Qty(), 2);
    // Asking for a day outside the loaded week moves the planner to that day's week, as the date
    // check below shows. The Tuesday menu is therefore read before this call.
    EXPECT_EQ(maker.GetDayMenu(QDate(2024, 1, 29))->GetEntrance(0, 0)->PLU(), 103);
    EXPECT_EQ(maker.Date(), QDate(2024, 1, 29));
}

// February 2, 2024 is a Friday in the week of Monday, January 29, so its rows go to the January
// table and no February table is created. Loading by any day of that week has to look in the same
// place.
TEST_F(MenuMakerTest, WeekAcrossTwoMonthsIsStoredInTheMonthOfItsMonday)
{
    TDoduZadod maker(false, QDate(2024, 2, 2));
    maker.WeekSource().SetColumns({{.Tag = mvDay, .Kind = TqColumnKind::Date}, {.Tag = mvPLU, .Kind = TqColumnKind::Integer},
                                   {.Tag = mvLongName}, {.Tag = mvQty, .Kind = TqColumnKind::Integer}});
    QAbstractItemModelTester tester(&maker.WeekSource(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    TMenuEntrance *added = maker.AddProducts(0, {Product(103)}, QDate(2024, 2, 2));
    ASSERT_NE(added, nullptr) << maker.LastError().toStdString();
    // Adding one dish also stores schema dish 101. Stored rows replace the section's schema
    // dishes, so without that row 101 would vanish at the next load. The added dish starts with
    // quantity 0.
    EXPECT_EQ(PlannerRows(Month(2024, 1)), (QStringList{"1:2024-02-02:0:101:1:1", "2:2024-02-02:0:103:0:1"}));
    EXPECT_FALSE(QFile::exists(Month(2024, 2) + TDoduZadod::TableName()));
    // A quantity typed in the grid edits the dish's row.
    const int record = maker.WeekSource().GetRecordIndex(added);
    maker.WeekSource().SetValue(record, mvQty, 6);
    EXPECT_EQ(PlannerRows(Month(2024, 1)).value(1), "2:2024-02-02:0:103:6:1");
    EXPECT_EQ(maker.WeekSource().GetValue(record, mvDay).toDate(), QDate(2024, 2, 2));

    TDoduZadod again(false, QDate(2024, 2, 3));
    EXPECT_EQ(Plus(again, 4, 0), (std::vector<int>{101, 103}));
    // Thursday got no rows and still shows the schema's dish, so the addition stored Friday's
    // section alone.
    EXPECT_EQ(Plus(again, 3, 0), std::vector<int>{101});
}

// Start and end dates behave differently in these cases. The addition from January 10 shows
// nothing in the week of January 8, not even from Wednesday on, while its end counts by the day:
// January 31 is the last day with product 103.
TEST_F(MenuMakerTest, AdditionsPassesAtTheEndsOfTheirDates)
{
    AppendAdditions(Menus(), {
        {1, 1, 103, aaAdd, QDate(2024, 1, 10), QDate(2024, 1, 31), -1},
        {1, 0, 101, aaDelete, QDate(2024, 1, 15), QDate(2024, 1, 30), 1},   // Tuesdays
    });
    struct Case { QDate Monday; std::vector<int> DaysWith103; std::vector<int> DaysWith101; };
    // Soup 101 belongs to rotation week 1, so the weeks of January 15 and 22 lack it whatever the
    // removal says. The removal shows in the last case, where Tuesday, January 30, its end date,
    // is missing from the list.
    const Case cases[] = {
        {QDate(2024, 1, 8), {}, {0, 1, 2, 3, 4, 5, 6}},
        {QDate(2024, 1, 15), {0, 1, 2, 3, 4, 5, 6}, {}},
        {QDate(2024, 1, 22), {0, 1, 2, 3, 4, 5, 6}, {}},
        {QDate(2024, 1, 29), {0, 1, 2}, {0, 2, 3, 4, 5, 6}},
    };
    TDoduZadod maker(false, QDate(2024, 1, 1));
    for (const Case &c : cases) {
        maker.SetDate(c.Monday);
        std::vector<int> with103, with101;
        for (int day = 0; day < 7; ++day) {
            const std::vector<int> mains = Plus(maker, day, 1);
            if (std::find(mains.begin(), mains.end(), 103) != mains.end())
                with103.push_back(day);
            const std::vector<int> soups = Plus(maker, day, 0);
            if (std::find(soups.begin(), soups.end(), 101) != soups.end())
                with101.push_back(day);
        }
        EXPECT_EQ(with103, c.DaysWith103) << c.Monday.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(with101, c.DaysWith101) << c.Monday.toString(Qt::ISODate).toStdString();
    }
    // A dish of an addition is no stored row yet.
    EXPECT_EQ(maker.GetSection(0, 1)->GetItem(1)->ID(), -1);
}

// A removal has two effects: matching rows already stored get quantity -1, and one record in the
// additions table keeps the product out of the dates that have no rows. Each choice sets how far
// both reach.
TEST_F(MenuMakerTest, RemovalForEachChoiceOfTheDateDialog)
{
    struct Case { TRemoveChoice Choice; QDate EndDate; int Day; QStringList Removed; };
    // Rows are marked by date range and not by weekday. With rcThisDayUntilEndDate the Friday row
    // 2 is marked although the record names Wednesday, day 2. Row 3 on January 29 lies past an end
    // date of January 26 and goes only with the open-ended choices.
    const Case cases[] = {
        {rcThisDay, QDate(2024, 1, 24), 2, {"1"}},
        {rcScheduleUntilEndDate, QDate(2024, 1, 26), -1, {"1", "2"}},
        {rcSchedule, TMenuSchema::NoEndDate(), -1, {"1", "2", "3"}},
        {rcThisDayUntilEndDate, QDate(2024, 1, 26), 2, {"1", "2"}},
        {rcThisDayUntilScheduleEnd, TMenuSchema::NoEndDate(), 2, {"1", "2", "3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.Choice));
        // Each case needs fresh tables, as marked rows and additions of the case before would
        // change both results. The index files go with their tables so that the new rows are not
        // paired with an old index.
        QFile::remove(Month(2024, 1) + TDoduZadod::TableName());
        QFile::remove(Month(2024, 1) + QStringLiteral("MenuPlanner.mdx"));
        QFile::remove(Month(2024, 2) + TDoduZadod::TableName());
        QFile::remove(Month(2024, 2) + QStringLiteral("MenuPlanner.mdx"));
        ASSERT_TRUE(Scheduler()->DeleteFromMenuAdditions(1, -1));
        AppendPlannerRows(Month(2024, 1), {{1, QDate(2024, 1, 24), 1, 103, 1, 1},
                                           {2, QDate(2024, 1, 26), 1, 103, 1, 1},
                                           {3, QDate(2024, 1, 29), 1, 103, 1, 1},
                                           {4, QDate(2024, 1, 24), 1, 104, 1, 1}});
        AppendPlannerRows(Month(2024, 2), {{1, QDate(2024, 2, 5), 1, 103, 1, 1}});
        TDoduZadod maker(false, QDate(2024, 1, 24));
        TMenuSection *mains = maker.GetSection(2, 1);
        // Product 103 is not in the schema's "Mains"; it is there through row 1. Row 4 keeps 104
        // in the section, and its quantity has to survive the removal.
        ASSERT_EQ(Plus(maker, 2, 1), (std::vector<int>{103, 104}));
        ASSERT_TRUE(maker.Delete(mains->GetItem(0), c.Choice, c.EndDate)) << maker.LastError().toStdString();
        ASSERT_EQ(maker.LastError(), QString());
        EXPECT_EQ(Plus(maker, 2, 1), std::vector<int>{104});
        QStringList removed;
        for (const QString &row : PlannerRows(Month(2024, 1)))
            if (row.section(u':', 4, 4) == "-1")
                removed << row.section(u':', 0, 0);
        EXPECT_EQ(removed, c.Removed);
        // The February row stays as it was even for the choices without an end date, since the
        // marking covers the month table of the loaded week.
        EXPECT_EQ(PlannerRows(Month(2024, 2)), QStringList{"1:2024-02-05:1:103:1:1"});
        const QList<QStringList> additions = Rows(QStringLiteral("MenuAdditions.dbf"));
        ASSERT_EQ(additions.size(), 1);
        // SCHEMAID, SECTION, PLU, ACTION, FROMDATE, TODATE, DAY_ID
        EXPECT_EQ(additions[0].mid(0, 4), (QStringList{"1", "1", "103", "1"}));
        EXPECT_EQ(additions[0][6], QString::number(c.Day));
    }
}

// Tuesday's "Mains" becomes stored while its "Soups" still comes from the schema, since sections
// are stored one by one. Removing the only soup must leave something stored for that section; with
// no rows at all, the next load would bring soup 100 back.
TEST_F(MenuMakerTest, RemovingASchemaDishStoresTheRestOfItsSection)
{
    TDoduZadod maker(false, QDate(2024, 1, 22));
    TMenuEntrance *added = maker.AddProducts(1, {Product(102)}, QDate(2024, 1, 23));
    ASSERT_NE(added, nullptr);
    TMenuSection *soups = maker.GetSection(1, 0);
    ASSERT_FALSE(soups->Loaded);
    ASSERT_TRUE(maker.Delete(soups->GetItem(0), rcThisDay, QDate(2024, 1, 23)));
    EXPECT_EQ(Plus(maker, 1, 0), std::vector<int>{});
    TDoduZadod again(false, QDate(2024, 1, 22));
    EXPECT_EQ(Plus(again, 1, 0), std::vector<int>{});
    EXPECT_EQ(Plus(again, 1, 1), (std::vector<int>{104, 102}));
    EXPECT_EQ(Plus(again, 2, 0), std::vector<int>{100});
}

// The suffix depends on a day being given and on the last argument being true. One enabled dish
// out of three gives "partially enabled", none gives "disabled"; without a day, or with false, the
// plain name comes back. An index past the last section gives an empty name.
TEST_F(MenuMakerTest, SectionNamesOfGridRowCaptions)
{
    TDoduZadod maker(false, QDate(2024, 1, 22));
    TMenuSection *mains = maker.GetSection(3, 1);
    mains->AddProduct(Product(102));
    mains->AddProduct(Product(103));
    EXPECT_EQ(maker.GetSectionName(1), "Mains");
    EXPECT_EQ(maker.GetSectionName(2), QString());
    EXPECT_EQ(maker.GetSectionName(1, 3, true), "Mains");
    mains->GetItem(0)->SetIsEnabled(false);
    mains->GetItem(2)->SetIsEnabled(false);
    EXPECT_EQ(maker.GetSectionName(1, 3, true), "Mains (partially enabled)");
    EXPECT_EQ(maker.GetSectionName(1, 3, false), "Mains");
    EXPECT_EQ(maker.GetSectionName(1, -1, true), "Mains");
    mains->GetItem(1)->SetIsEnabled(false);
    EXPECT_EQ(maker.GetSectionName(1, 3, true), "Mains (disabled)");

    // A rule that keeps the soups on Tuesdays and Wednesdays only.
    maker.SetSectionState(0, esDisabled, 0b0000110, acSectionDays);
    EXPECT_EQ(maker.GetSectionName(0, 0, true), "Soups (disabled)");
    EXPECT_EQ(maker.GetSectionName(0, 1, true), "Soups");
    EXPECT_EQ(maker.GetCheckedWeekDays(0), 0b0000110);
}

// Runs each edit on a copy of the tables and stops it at various points; afterwards the planner
// and additions tables must hold either the old or the finished content together. The second half
// checks the same rule for a value the table refuses.
TEST_F(MenuMakerTest, EachPlannerChangeIsStoredWholeOrNotAtAll)
{
    // Monday's "Mains" of rotation week 0 holds Fish and Soup; Tuesday's is stored (Fish). A
    // quantity typed for Soup, or dishes added, store Monday's section whole; additions recorded
    // with added dishes and a removal (the product's rows marked, the rest of the section, the
    // addition) go with them.
    AppendDetails(Menus(), {{100, 1, 0, 0, 1, 100, 3}});
    const auto typeSoupQty = [](TDoduZadod &maker, int qty) {
        TMenuEntrance *soup = maker.GetSection(0, 1)->GetItem(1);
        maker.WeekSource().SetValue(maker.WeekSource().GetRecordIndex(soup), mvQty, qty);
    };
    QTemporaryDir fixture, work;
    KillHarness::CopyFolder(Menus(), QDir(fixture.path()).filePath(QStringLiteral("MENUS")));
    AppendPlannerRows(QDir(fixture.path()).filePath(QStringLiteral("RESULTS/2024/01/")), {{1, QDate(2024, 1, 23), 1, 104, 2, 1}});
    const auto onMonday = [&](const std::function<void(TDoduZadod &)> &edit) {
        // The edit is copied into the returned function, because the harness calls it after
        // onMonday has returned and its reference parameter has ended. The other captures refer to
        // objects that live as long as the test.
        return [&, edit](const QString &root) {
            const QString results = Data.ResultsPath, menus = Data.DoduZadodPath;
            // The menu model is shared and tied to the current paths, so it is freed before they
            // change and again before they are restored. The inner block ends the planner first,
            // while the paths still point to the copy.
            FreeMenuModel();
            Data.ResultsPath = root + QStringLiteral("/RESULTS/");
            Data.DoduZadodPath = root + QStringLiteral("/MENUS/");
            {
                TDoduZadod maker(false, QDate(2024, 1, 22));
                edit(maker);
            }
            FreeMenuModel();
            Data.ResultsPath = results;
            Data.DoduZadodPath = menus;
        };
    };
    const TDoduZadod::TAdditionRecord schedule{.Day = -1, .FromDate = QDate(2024, 1, 22), .ToDate = QDate(2024, 6, 30)};
    const QString planner = QStringLiteral("RESULTS/2024/01/MENUPLANNER.DBF"), additions = QStringLiteral("MENUS/MENUADDITIONS.DBF");
    const auto finished = KillHarness::EachKillLeavesOldOrNew(
        fixture.path(), work.path(),
        {{QStringLiteral("typed"), onMonday([&](TDoduZadod &maker) { typeSoupQty(maker, 9); })},
         {QStringLiteral("added"), onMonday([&](TDoduZadod &maker) {
              EXPECT_NE(maker.AddProducts(1, {Product(101), Product(103)}, QDate(2024, 1, 22)), nullptr);
          })},
         {QStringLiteral("added with additions"), onMonday([&](TDoduZadod &maker) {
              EXPECT_NE(maker.AddProducts(1, {Product(101), Product(103)}, QDate(2024, 1, 22), &schedule), nullptr);
          })},
         {QStringLiteral("removed"), onMonday([&](TDoduZadod &maker) {
              EXPECT_TRUE(maker.Delete(maker.GetSection(0, 1)->GetItem(0), rcScheduleUntilEndDate, QDate(2024, 1, 31)));
              EXPECT_EQ(Plus(maker, 0, 1), std::vector<int>{100});
              EXPECT_EQ(MenuAdditionsList()->Count(), 1);
          })}},
        {planner, additions}, {QStringLiteral("RESULTS/2024/01"), QStringLiteral("MENUS")});
    const QString tuesday = QStringLiteral("1|2024-01-23|1|104|2|1");
    // New rows take the IDs after Tuesday's row 1. The schema's dishes 104 and 100 come first with
    // their quantities 2 and 3, then the added 101 and 103 with quantity 0.
    const QStringList added{tuesday, QStringLiteral("2|2024-01-22|1|104|2|1"), QStringLiteral("3|2024-01-22|1|100|3|1"),
                            QStringLiteral("4|2024-01-22|1|101|0|1"), QStringLiteral("5|2024-01-22|1|103|0|1")};
    EXPECT_EQ(finished.value(QStringLiteral("typed")).value(planner),
              (QStringList{tuesday, QStringLiteral("2|2024-01-22|1|104|2|1"), QStringLiteral("3|2024-01-22|1|100|9|1")}));
    EXPECT_EQ(finished.value(QStringLiteral("added")).value(planner), added);
    EXPECT_EQ(finished.value(QStringLiteral("added with additions")).value(planner), added);
    EXPECT_EQ(finished.value(QStringLiteral("added with additions")).value(additions),
              (QStringList{QStringLiteral("1|1|101|0|2024-01-22|2024-06-30|-1"), QStringLiteral("1|1|103|0|2024-01-22|2024-06-30|-1")}));
    // Tuesday's row of 104 lies before the end date and is marked with -1. Monday had no row of
    // 104 to mark; storing the remaining dish 100 is enough, as stored rows replace the schema's
    // dishes.
    EXPECT_EQ(finished.value(QStringLiteral("removed")).value(planner),
              (QStringList{QStringLiteral("1|2024-01-23|1|104|-1|1"), QStringLiteral("2|2024-01-22|1|100|3|1")}));
    EXPECT_EQ(finished.value(QStringLiteral("removed")).value(additions), QStringList{QStringLiteral("1|1|104|1|2024-01-22|2024-01-31|-1")});

    // A quantity wider than the till's field refuses the section whole: no row written, the
    // quantity shown as it was, the section still the schema's.
    QDir().mkpath(Month(2024, 1));
    {
        TTable table;
        MenuTables::Bind(table, Month(2024, 1), TDoduZadod::TableName());
        table.FieldDefs().Add(TFieldDef{QStringLiteral("ID"), ftBCD, 0, 12});
        table.FieldDefs().Add(QStringLiteral("DAY"), ftDate);
        table.FieldDefs().Add(QStringLiteral("SECTION"), ftSmallint);
        for (const char *field : {"PLU", "SCHEMAID"})
            table.FieldDefs().Add(TFieldDef{QString::fromLatin1(field), ftBCD, 0, 10});
        // Three digits hold up to 999, so the 1000 typed below is refused and the 99 fits. The
        // table is built by hand to get this width, and the block closes it before the planner
        // opens it.
        table.FieldDefs().Add(TFieldDef{QStringLiteral("QTY"), ftBCD, 0, 3});
        table.IndexDefs().Add(QStringLiteral("ID"), QStringLiteral("ID"));
        table.CreateTable();
    }
    const QByteArray before = DbTest::ReadFile(Month(2024, 1) + TDoduZadod::TableName());
    TDoduZadod maker(false, QDate(2024, 1, 22));
    typeSoupQty(maker, 1000);
    EXPECT_TRUE(maker.LastError().startsWith(QStringLiteral("Can not save the menu planner of 2024-01-22")) &&
                maker.LastError().contains(QStringLiteral("does not fit")))
        << maker.LastError().toStdString();
    EXPECT_EQ(DbTest::ReadFile(Month(2024, 1) + TDoduZadod::TableName()), before);
    const TMenuSection *mains = maker.GetSection(0, 1);
    EXPECT_FALSE(mains->Loaded);
    EXPECT_EQ(mains->GetItem(1)->Qty(), 3);
    // An ID of 0 or less means no stored row. Were a new ID kept after the refusal, the next edit
    // would look for a row that does not exist.
    EXPECT_LE(mains->GetItem(0)->ID(), 0);
    // The quantity corrected is stored with the section.
    typeSoupQty(maker, 99);
    EXPECT_TRUE(mains->Loaded);
    EXPECT_EQ(PlannerRows(Month(2024, 1)), (QStringList{"1:2024-01-22:1:104:2:1", "2:2024-01-22:1:100:99:1"}));
}

// A change that touches several rows or both tables fails as a whole if one part is refused. The
// files must stay byte for byte the same, and the planner must fall back to what is stored.
TEST_F(MenuMakerTest, ARefusedRemovalOrAdditionWritesNothingAndShowsNothing)
{
    // Tuesday's "Mains" is stored (Fish); Monday's still holds the schema's Fish and Soup.
    AppendDetails(Menus(), {{100, 1, 0, 0, 1, 100, 3}});
    AppendPlannerRows(Month(2024, 1), {{1, QDate(2024, 1, 23), 1, 104, 2, 1}});
    const QString plannerFile = Month(2024, 1) + TDoduZadod::TableName();
    const QString additionsFile = Menus() + QStringLiteral("MenuAdditions.dbf");
    std::unique_ptr<TestSupport::TTillRecordLock> till;
    const TDoduZadod::TAdditionRecord schedule{.Day = -1, .FromDate = QDate(2024, 1, 22), .ToDate = QDate(2024, 6, 30)};
    struct TCase {
        const char *Name;
        std::function<void()> Prepare;
        std::function<bool(TDoduZadod &)> Change;
        QString Error;
    };
    const TCase cases[] = {
        {"removal of a product whose stored row the till holds",
         [&] {
             // Holds record 1, Tuesday's row of 104, which a removal until January 31 has to mark.
             // Monday's section could be written by itself, so the case shows that it is held back
             // as well.
             till = std::make_unique<TestSupport::TTillRecordLock>(plannerFile, 1);
             ASSERT_TRUE(till->Held);
         },
         [](TDoduZadod &maker) { return maker.Delete(maker.GetSection(0, 1)->GetItem(0), rcScheduleUntilEndDate, QDate(2024, 1, 31)); },
         QStringLiteral("Can not remove product 104 from the menu planner of 2024-01-22")},
        {"addition whose product number the additions table can not hold",
         [&] {
             // The lock of the first case is released so that the refusal comes from the additions
             // table alone. Its PLU field holds two digits, too few for 101.
             till.reset();
             QFile::remove(additionsFile);
             TTable table;
             MenuTables::Bind(table, Menus(), QStringLiteral("MenuAdditions.dbf"));
             for (const char *field : {"SCHEMAID", "SECTION", "ACTION", "DAY_ID"})
                 table.FieldDefs().Add(TFieldDef{QString::fromLatin1(field), ftBCD, 0, 4});
             table.FieldDefs().Add(TFieldDef{QStringLiteral("PLU"), ftBCD, 0, 2});
             table.FieldDefs().Add(QStringLiteral("FROMDATE"), ftDate);
             table.FieldDefs().Add(QStringLiteral("TODATE"), ftDate);
             table.CreateTable();
         },
         [&](TDoduZadod &maker) { return maker.AddProducts(1, {Product(101)}, QDate(2024, 1, 22), &schedule) != nullptr; },
         QStringLiteral("Can not save the menu planner of 2024-01-22")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Freed before the tables are prepared, so the planner built below reads the replaced
        // additions table and not lists kept from the case before.
        FreeMenuModel();
        c.Prepare();
        // Taken after the preparation, which itself rewrites the additions table in the second
        // case.
        const QByteArray planner = DbTest::ReadFile(plannerFile), additions = DbTest::ReadFile(additionsFile);
        TDoduZadod maker(false, QDate(2024, 1, 22));
        EXPECT_FALSE(c.Change(maker));
        EXPECT_TRUE(maker.LastError().startsWith(c.Error)) << maker.LastError().toStdString();
        EXPECT_EQ(DbTest::ReadFile(plannerFile), planner);
        EXPECT_EQ(DbTest::ReadFile(additionsFile), additions);
        // The week shows what is stored: Monday the schema's dishes, Tuesday its row; no addition.
        EXPECT_EQ(Plus(maker, 0, 1), (std::vector<int>{104, 100}));
        EXPECT_FALSE(maker.GetSection(0, 1)->Loaded);
        EXPECT_EQ(Plus(maker, 1, 1), std::vector<int>{104});
        EXPECT_EQ(MenuAdditionsList()->Count(), 0);
    }
}

// A month table that cannot be read must not block the week: the planner reports the path and
// shows the schema's dishes. Every change is then refused, because writing could destroy data that
// might still be recovered.
TEST_F(MenuMakerTest, DamagedMonthTableIsReadAsEmptyAndNeverWritten)
{
    struct Case { const char *Name; std::function<void(const QString &)> Make; };
    const Case cases[] = {
        {"garbage", [](const QString &folder) {
             QDir().mkpath(folder);
             QFile file(folder + TDoduZadod::TableName());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray(300, '\x7f'));
         }},
        {"without QTY", [](const QString &folder) {
             QDir().mkpath(folder);
             TTable table;
             MenuTables::Bind(table, folder, TDoduZadod::TableName());
             table.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
             table.FieldDefs().Add(QStringLiteral("DAY"), ftDate);
             table.FieldDefs().Add(QStringLiteral("SECTION"), ftSmallint);
             table.FieldDefs().Add(QStringLiteral("PLU"), ftInteger);
             table.FieldDefs().Add(QStringLiteral("SCHEMAID"), ftInteger);
             table.CreateTable();
             table.Open();
             table.Append();
             // A readable row for product 103 on the tested Monday. If the table were used despite
             // its missing field, 103 could show up in place of the schema's dish 100.
             table.FieldByName("DAY").SetAsDate(QDate(2024, 1, 22));
             table.FieldByName("PLU").SetAsInteger(103);
             table.FieldByName("SCHEMAID").SetAsInteger(1);
             table.Post();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = Month(2024, 1) + TDoduZadod::TableName();
        // The table of the case before has to go first, since each case builds its own damaged
        // table at the same path.
        QFile::remove(path);
        c.Make(Month(2024, 1));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        TDoduZadod maker(false, QDate(2024, 1, 22));
        EXPECT_TRUE(maker.LastError().contains(path)) << maker.LastError().toStdString();
        EXPECT_EQ(Plus(maker, 0, 0), std::vector<int>{100});   // the schema's dishes
        EXPECT_EQ(maker.AddProducts(0, {Product(103)}, QDate(2024, 1, 22)), nullptr);
        EXPECT_TRUE(maker.LastError().startsWith("Can not save")) << maker.LastError().toStdString();
        EXPECT_TRUE(maker.LastError().contains("Reason:"));
        EXPECT_FALSE(maker.Delete(maker.GetSection(0, 0)->GetItem(0), rcThisDay, QDate(2024, 1, 22)));
        EXPECT_EQ(Plus(maker, 0, 0), std::vector<int>{100});
        // The refused removal must not leave its additions record behind, or the dish would
        // disappear although the call reported failure.
        EXPECT_TRUE(Rows(QStringLiteral("MenuAdditions.dbf")).isEmpty());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
        file.close();
    }
}

} // namespace
