/*
 * Runs the menu schemas against real tables: loading, filtering, choosing by date, saving, copying
 * and deleting, and the week grid that shows a schema's dishes. SetUp writes four schemas with
 * their detail rows and rules. The list's Load without an ID reads the schemas alone, Load with an
 * ID also brings in that schema's dishes, and SetActivePeriod picks the rotation week the grid
 * shows. Results are checked in memory and by reading the table rows back. The later tests damage,
 * lock or interrupt the tables and check what is left in them.
 */
#include "menus/tests/MenuFixture.h"

#include "foundation/QBits.h"
#include "menus/MenuTables.h"
#include "menus/MenuTemplates.h"
#include "menus/MenuWeekSource.h"
#include "platform/db/Session.h"
#include "testing/KillHarness.h"
#include "testing/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QDirIterator>
#include <QFile>
#include <QSet>

namespace {

using namespace MenuTableWriter;

class MenuSchemaTest : public MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // Schema 7 holds the highest ID without being the last row.
        AppendSchemas(Menus(), {
            {1, "Lunch", QDate(2024, 1, 3), {}, {"Soups", "Mains", "Desserts"}, 2, 31},
            {7, "Last year", QDate(2023, 1, 1), QDate(2023, 12, 31), {"Mains"}, 1, 127},
            {2, "Dinner", QDate(2024, 1, 8), QDate(2024, 2, 29), {"Mains"}, 1, 127},
            {3, "Winter", QDate(2024, 1, 8), QDate(2024, 3, 31), {"Mains"}, 1, 127},
        });
        // The values are detail ID, schema, week, weekday, section, product number and quantity.
        // ID 40 is the highest but not the last, so the next ID has to come from the maximum (41)
        // and not from the last row (17). Seven rows belong to schema 1, and three of them point
        // outside its weeks, days or sections.
        AppendDetails(Menus(), {
            {10, 1, 0, 0, 0, 100, 5},
            {11, 1, 0, 0, 1, 102, 3},
            {12, 1, 0, 0, 1, 999, 1},   // a product the list does not have
            {40, 2, 0, 0, 0, 104, 2},
            {13, 1, 1, 4, 2, 103, 1},
            {14, 1, 5, 0, 0, 101, 1},   // beyond the rotation
            {15, 1, 0, 7, 0, 101, 1},   // no such weekday
            {16, 1, 0, 1, 3, 101, 1},   // no such section
        });
        // In schema 1 section 2 (Desserts) is disabled as a whole, while section 1 (Mains) is
        // mixed and leaves it to the rules per dish. The only item rule turns product 102 off; 999
        // has none and stays on.
        AppendSectionRules(Menus(), {{1, 2, esDisabled, 127, acSection}, {1, 1, esMixed, 127, acProduct}});
        AppendItemRules(Menus(), {{1, 1, 102, 0}});
    }

    TMenuSchemaList &List() { return *Scheduler(); }

    // "ID:SCHEMAID:WEEK:DAY:SECTION:PLU:QTY" of every detail row.
    QStringList DetailRows() const
    {
        QStringList rows;
        for (const QStringList &row : Rows("MenuSchDtl.dbf"))
            rows << row.join(u':');
        return rows;
    }

    // Product numbers of a section's dishes.
    static QList<int> Plus(const TMenuSchema &schema, int week, int day, int section)
    {
        QList<int> plus;
        // Nothing is checked on the way down, so week, day and section must exist in the schema.
        const TMenuSection *s = schema.WeekList().Weeks(week)->Day(day)->Section(section);
        for (int i = 0; i < s->Count(); ++i)
            plus << s->GetItem(i)->PLU();
        return plus;
    }
};

// Reading the schema rows already builds the frame of weeks, days and sections from the length and
// the section names; only the dishes wait. A missing end date reads as 31 December 2199, so date
// comparisons need no special case for it.
TEST_F(MenuSchemaTest, LoadsSchemaRowsWithoutTheirDishes)
{
    ASSERT_TRUE(List().Load());
    ASSERT_EQ(List().Count(), 4);
    const TMenuSchema *lunch = List().GetSchemaById(1);
    ASSERT_NE(lunch, nullptr);
    EXPECT_EQ(lunch->Name(), "Lunch");
    EXPECT_EQ(lunch->ValidFrom(), QDate(2024, 1, 3));
    EXPECT_EQ(lunch->ValidUntil(), QDate(2199, 12, 31));   // no end date
    EXPECT_EQ(lunch->Sections(), QStringList({"Soups", "Mains", "Desserts"}));
    EXPECT_EQ(lunch->SectionsText(), "Soups\r\nMains\r\nDesserts\r\n");
    EXPECT_EQ(lunch->GetSectionName(2), "Desserts");
    EXPECT_EQ(lunch->GetSectionName(3), "");
    EXPECT_EQ(lunch->Length(), 2);
    EXPECT_EQ(lunch->ValidDays(), 31);
    EXPECT_FALSE(lunch->DetailsLoaded());
    // Every day of every rotation week has the three sections.
    for (int w = 0; w < 2; ++w)
        for (int d = 0; d < 7; ++d)
            EXPECT_EQ(lunch->WeekList().Weeks(w)->Day(d)->SectionCount(), 3);
    EXPECT_EQ(lunch->GetValue(1), "Lunch");
    EXPECT_EQ(List().GetSchemaById(2)->GetValue(3), QDate(2024, 2, 29));
    EXPECT_EQ(lunch->ConceptId(), 0);
}

// Load(1) fills the dishes into the schema the list already holds. Calling it again returns the
// same object without adding them twice, LoadAllDetails fills the schemas still waiting, and an
// unknown ID gives null.
TEST_F(MenuSchemaTest, DishesLoadOnceIntoTheirWeekDayAndSection)
{
    TMenuSchema *lunch = List().Load(1);
    ASSERT_NE(lunch, nullptr);
    EXPECT_TRUE(lunch->DetailsLoaded());
    EXPECT_EQ(Plus(*lunch, 0, 0, 0), QList<int>{100});
    EXPECT_EQ(Plus(*lunch, 0, 0, 1), (QList<int>{102, 999}));
    EXPECT_EQ(Plus(*lunch, 1, 4, 2), QList<int>{103});
    // Rows beyond the rotation, the week or the sections are passed over.
    int dishes = 0;
    for (int w = 0; w < 2; ++w)
        for (int d = 0; d < 7; ++d)
            for (int s = 0; s < 3; ++s)
                dishes += lunch->WeekList().Weeks(w)->Day(d)->Section(s)->Count();
    // Seven rows less the three that do not fit leave 4: products 100, 102, 999 and 103.
    EXPECT_EQ(dishes, 4);
    // Disabled section: its dishes are off; mixed section: as their own rule says.
    const TMenuSection *mains = lunch->WeekList().Weeks(0)->Day(0)->Section(1);
    EXPECT_EQ(mains->EnabledState, esMixed);
    EXPECT_FALSE(mains->GetItem(0)->IsEnabled());
    EXPECT_TRUE(mains->GetItem(1)->IsEnabled());
    EXPECT_FALSE(lunch->WeekList().Weeks(1)->Day(4)->Section(2)->GetItem(0)->IsEnabled());
    // The dish of an unknown product is kept, with its number, ID and quantity.
    const TMenuEntrance *unknown = mains->GetItem(1);
    EXPECT_EQ(unknown->Product(), nullptr);
    EXPECT_EQ(unknown->ID(), 12);
    EXPECT_EQ(unknown->Qty(), 1);
    EXPECT_EQ(unknown->Schema(), lunch);
    // A second load reads nothing twice; other schemas wait for their own load.
    EXPECT_EQ(List().Load(1), lunch);
    EXPECT_EQ(Plus(*lunch, 0, 0, 0), QList<int>{100});
    EXPECT_FALSE(List().GetSchemaById(2)->DetailsLoaded());
    EXPECT_TRUE(List().LoadAllDetails());
    EXPECT_EQ(Plus(*List().GetSchemaById(2), 0, 0, 0), QList<int>{104});
    EXPECT_EQ(Plus(*lunch, 0, 0, 0), QList<int>{100});
    EXPECT_EQ(List().Load(42), nullptr);
}

// Of the schemas valid on the date, the one that started last wins. On 15 March schema 2 has ended
// and 3 (from 8 January) beats 1 (from 3 January); from 1 April only 1 is left. An expected 0
// stands for no schema.
TEST_F(MenuSchemaTest, NearestSchemaOfADate)
{
    struct Case { QDate Date; int Expected; };
    const Case cases[] = {
        {QDate(2024, 1, 10), 3},   // 2 and 3 start on one day: the later in the list
        {QDate(2024, 3, 15), 3},
        {QDate(2024, 4, 1), 1},    // no end date
        {QDate(2030, 1, 1), 1},
        {QDate(2023, 6, 1), 7},
        {QDate(2022, 6, 1), 0},
    };
    for (const Case &c : cases) {
        const TMenuSchema *nearest = List().GetNearest(true, c.Date);
        EXPECT_EQ(nearest ? nearest->ID() : 0, c.Expected) << qPrintable(c.Date.toString());
    }
}

// A concept set is stored in hexadecimal, with bit 0 for concept 1. "02" is concept 2, and "14"
// sets bits 2 and 4, which are concepts 3 and 5. ConceptId gives the lowest concept in the set.
TEST_F(MenuSchemaTest, ConceptSetsAndTheStationsConcept)
{
    AppendConcepts(Menus(), {{1, "02"}, {3, "01"}, {7, "14"}});
    // A station of concept 0 ignores the concept sets.
    UseConcepts(5, 0);
    ASSERT_TRUE(List().Load());
    EXPECT_EQ(List().GetNearest(true, QDate(2024, 1, 10))->ID(), 3);
    // Concepts 3 and 5: the first is 3.
    const TMenuSchema *lastYear = List().GetSchemaById(7);
    EXPECT_EQ(lastYear->ConceptId(), 3);
    EXPECT_EQ(lastYear->ConceptName(), "Concept 3");
    EXPECT_EQ(List().GetSchemaValidity(1), "02");
    EXPECT_EQ(List().GetSchemaValidity(2), "");
    // A station of concept 2 takes only schemas valid for it.
    Data.Station()->ConceptID = 2;
    // On 10 January schemas 1, 2 and 3 are valid, but only 1 has concept 2, so it wins although
    // the others started later. With false the station's concept is left out and 3 wins again. In
    // June 2023 only schema 7 is valid, without concept 2, so nothing remains.
    EXPECT_EQ(List().GetNearest(true, QDate(2024, 1, 10))->ID(), 1);
    EXPECT_EQ(List().GetNearest(false, QDate(2024, 1, 10))->ID(), 3);
    EXPECT_EQ(List().GetNearest(true, QDate(2023, 6, 1)), nullptr);
}

// A schema is shown when its set shares a chosen concept, or when it has no concept and
// InclNotConn2Concept is set. AllConceptsSelected changes nothing here: schema 3, with concept 1
// alone, stays hidden in all four cases.
TEST_F(MenuSchemaTest, ConceptFilterOfTheScheduler)
{
    AppendConcepts(Menus(), {{1, "02"}, {3, "01"}, {7, "00"}});
    UseConcepts(4, 0);
    TMenuFilter filter;
    filter.ConceptsFilter().Reset(0);
    filter.ConceptsFilter().SetBit(1, true);   // concept 2 chosen
    struct Case { bool All; bool Unconnected; QSet<int> Shown; };
    // Schema 1 shares concept 2; 2 (no row) and 7 (no concept) are connected to none.
    const Case cases[] = {{false, true, {1, 2, 7}}, {false, false, {1}}, {true, true, {1, 2, 7}}, {true, false, {1}}};
    for (const Case &c : cases) {
        filter.AllConceptsSelected = c.All;
        filter.InclNotConn2Concept = c.Unconnected;
        List().SetFilter(&filter);
        QSet<int> shown;
        for (int i = 0; i < List().Count(); ++i)
            shown << List().Schemas(i)->ID();
        EXPECT_EQ(shown, c.Shown) << c.All << c.Unconnected;
    }
    List().SetFilter(nullptr);
    EXPECT_EQ(List().Count(), 4);
}

// A new schema gets its ID on saving, 7 + 1 = 8, and its row at the end of the table, while a
// changed schema keeps its place. Only the two saved schemas get a concept row, in the order of
// saving, and schema 2 without a concept stores "00".
TEST_F(MenuSchemaTest, SavedSchemasTakeTheHighestIdPlusOne)
{
    UseConcepts(3, 0);
    TMenuSchemaList &list = List();
    auto fresh = list.CreateItem();
    auto *schema = static_cast<TMenuSchema *>(fresh.get());
    schema->SetName("Spring");
    schema->SetValidFrom(QDate(2024, 4, 1));
    schema->SetValidUntil(QDate(2024, 6, 30));
    schema->SetSectionText("Soups\nMains");
    schema->SetLength(3);
    schema->SetValidDays(96);
    schema->Concept().SetBit(1, true);
    ASSERT_TRUE(schema->Save()) << qPrintable(list.LastError());
    EXPECT_EQ(schema->ID(), 8);
    // An existing schema is edited in place.
    list.GetSchemaById(2)->SetName("Dinner 2024");
    ASSERT_TRUE(list.GetSchemaById(2)->Save());
    const QList<QStringList> rows = Rows("MenuSch.dbf");
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[2][1], "Dinner 2024");
    // The section text went in with bare line feeds and is stored with CR LF after each name, the
    // last included.
    EXPECT_EQ(rows[4].mid(0, 7), (QStringList{"8", "Spring", "2024-04-01", "2024-06-30", "Soups\r\nMains\r\n", "3", "96"}));
    // With concepts in use every save stores the schema's concept set.
    EXPECT_EQ(Rows("menuschvalid.dbf"), (QList<QStringList>{{"8", "02"}, {"2", "00"}}));
    // A reload reads it back.
    ASSERT_TRUE(list.Load());
    EXPECT_EQ(list.GetSchemaById(8)->ConceptId(), 2);
    EXPECT_EQ(list.GetSchemaById(8)->Length(), 3);
}

// A table without the end date column must still load and save. The end given here, 1 February
// 2024, has no column to go to, so the schema counts as open ended and is still valid in 2030.
TEST_F(MenuSchemaTest, TableWithoutValidUntilColumn)
{
    const QString folder = Dir.filePath("OLD") + u'/';
    QDir().mkpath(folder);
    CreateMenuTables(folder, false);
    AppendSchemas(folder, {{4, "Plain", QDate(2024, 1, 1), QDate(2024, 2, 1), {"Mains"}, 1, 127}});
    TMenuSchemaList list(folder);
    ASSERT_TRUE(list.Load());
    EXPECT_EQ(list.GetSchemaById(4)->ValidUntil(), TMenuSchema::NoEndDate());
    list.GetSchemaById(4)->SetName("Plain menu");
    EXPECT_TRUE(list.GetSchemaById(4)->Save()) << qPrintable(list.LastError());
    EXPECT_EQ(list.QueryValidOn(QDate(2030, 1, 1)).size(), 1u);
}

// Follows the grid rows as dishes are added. A section has one row for each dish, or a single
// placeholder when empty. Two products added to Monday's soup go in behind it at rows 1 and 2, so
// product 999 moves from row 2 to row 4.
TEST_F(MenuSchemaTest, AddedDishesAreStoredAndShownInTheWeekGrid)
{
    TMenuSchema *lunch = List().Load(1);
    lunch->SetActivePeriod(0);
    TWeekSource &source = lunch->WeekSource();
    // The tester follows the model's signals from here on and ends the program at an
    // inconsistency, so rows inserted without proper notice are caught.
    QAbstractItemModelTester tester(&source, QAbstractItemModelTester::FailureReportingMode::Fatal);
    source.SetColumns({{.Tag = mvDay, .Kind = TqColumnKind::Integer}, {.Tag = mvSection, .Kind = TqColumnKind::Integer},
                       {.Tag = mvPLU, .Kind = TqColumnKind::Integer}, {.Tag = mvLongName},
                       {.Tag = mvQty, .Kind = TqColumnKind::Integer}});
    source.SetEditable(true);
    // Monday: one soup, two mains, the desserts' placeholder; each other day three placeholders.
    ASSERT_EQ(source.rowCount(), 4 + 6 * 3);
    EXPECT_EQ(source.GetValue(2, mvPLU), 999);
    EXPECT_FALSE(source.GetValue(2, mvLongName).isValid());
    EXPECT_EQ(source.GetValue(5, mvDay), 1);
    TMenuEntrance *stew = lunch->AddProducts(0, 0, {Product(101), Product(104)});
    ASSERT_NE(stew, nullptr) << qPrintable(List().LastError());
    // AddProducts returns the last dish added: product 101 took ID 41 and product 104 took 42.
    EXPECT_EQ(stew->ID(), 42);   // above the highest ID, which is not the last row
    EXPECT_EQ(source.rowCount(), 6 + 6 * 3);
    EXPECT_EQ(source.GetEntrance(2), stew);
    // The first dish of an empty section takes its placeholder row.
    ASSERT_NE(lunch->AddProducts(1, 2, {Product(103)}), nullptr);
    EXPECT_EQ(source.rowCount(), 6 + 6 * 3);
    // Monday now fills rows 0 to 5 and Tuesday's three sections rows 6 to 8, so its section 2 is
    // row 8.
    EXPECT_EQ(source.GetValue(8, mvPLU), 103);
    // A quantity typed is stored at once, also for a dish whose product is unknown.
    ASSERT_TRUE(source.setData(source.index(4, 4), 9));
    EXPECT_EQ(source.GetValue(4, mvQty), 9);
    const QStringList rows = DetailRows();
    EXPECT_TRUE(rows.contains("41:1:0:0:0:101:0")) << qPrintable(rows.join(' '));
    EXPECT_TRUE(rows.contains("42:1:0:0:0:104:0"));
    EXPECT_TRUE(rows.contains("43:1:0:1:2:103:0"));
    EXPECT_TRUE(rows.contains("12:1:0:0:1:999:9"));
    EXPECT_EQ(rows.size(), 11);
    // No active rotation week: nothing is added.
    lunch->SetActivePeriod(5);
    EXPECT_EQ(source.rowCount(), 0);
    EXPECT_EQ(lunch->AddProducts(0, 0, {Product(101)}), nullptr);
}

// Deleting a dish also removes the additions of the same schema and product, here both rows of
// schema 1 for product 100, whatever their action and dates. The rows for product 102 and for
// schema 2 stay.
TEST_F(MenuSchemaTest, DeletingADishDeletesItsAdditions)
{
    AppendAdditions(Menus(), {{1, 0, 100, aaAdd, QDate(2024, 1, 1), QDate(2024, 1, 31), -1},
                              {1, 0, 102, aaAdd, QDate(2024, 1, 1), QDate(2024, 1, 31), -1},
                              {1, 1, 100, aaDelete, QDate(2024, 2, 1), QDate(2024, 2, 29), 2},
                              {2, 0, 100, aaAdd, QDate(2024, 1, 1), QDate(2024, 1, 31), -1}});
    // This call reads the additions before the deletion, so the count of 2 further down shows that
    // a list already in memory is brought up to date.
    ASSERT_EQ(MenuAdditionsList()->Count(), 4);
    TMenuSchema *lunch = List().Load(1);
    lunch->SetActivePeriod(0);
    TWeekSource &source = lunch->WeekSource();
    QAbstractItemModelTester tester(&source, QAbstractItemModelTester::FailureReportingMode::Fatal);
    source.SetColumns({{.Tag = mvPLU}});
    TMenuEntrance *soup = lunch->GetEntrance(0, 0, 0, 0);
    ASSERT_TRUE(lunch->DeleteProduct(soup));
    // The soup's row stays as the section's placeholder.
    EXPECT_EQ(source.rowCount(), 4 + 6 * 3);
    EXPECT_FALSE(source.GetValue(0, mvPLU).isValid());
    EXPECT_FALSE(DetailRows().join(' ').contains("10:1:"));
    QList<int> left;
    // Packs schema and product into one number: schema 1 with product 102 becomes 1102.
    for (const QStringList &row : Rows("MenuAdditions.dbf"))
        left << row[0].toInt() * 1000 + row[2].toInt();
    EXPECT_EQ(left, (QList<int>{1102, 2100}));
    // The program's additions list no longer offers the deleted ones.
    EXPECT_EQ(MenuAdditionsList()->Count(), 2);
    // A dish removed from a section of two: one row less.
    TMenuEntrance *unknown = lunch->GetEntrance(0, 0, 1, 1);
    ASSERT_TRUE(lunch->DeleteProduct(unknown));
    EXPECT_EQ(source.rowCount(), 3 + 6 * 3);
    // A dish never stored is not deleted.
    TMenuEntrance copy;
    EXPECT_FALSE(lunch->DeleteProduct(&copy));
}

// Duplicate copies table rows and not the loaded dishes, so rows that loading passes over come
// along. The new IDs run on from the highest, 40. It writes no schema row for 8, hence the list
// still counts 4.
TEST_F(MenuSchemaTest, DuplicateCopiesEveryDetailRowUnderNewIds)
{
    ASSERT_TRUE(List().Load());
    ASSERT_TRUE(List().GetSchemaById(1)->Duplicate(1, 8)) << qPrintable(List().LastError());
    QStringList copies;
    for (const QString &row : DetailRows())
        if (row.split(u':')[1] == "8")
            copies << row;
    // Rows beyond the rotation and of unknown products are copied too.
    EXPECT_EQ(copies, (QStringList{"41:8:0:0:0:100:5", "42:8:0:0:1:102:3", "43:8:0:0:1:999:1", "44:8:1:4:2:103:1",
                                   "45:8:5:0:0:101:1", "46:8:0:7:0:101:1", "47:8:0:1:3:101:1"}));
    // The list was read again.
    EXPECT_EQ(List().Count(), 4);
    EXPECT_FALSE(List().GetSchemaById(1)->DetailsLoaded());
}

// A second table object holds the lock as another program would. The edit in the grid and the copy
// both have to fail, leave the table alone and report through LastError, which holds the message
// of the latest failure.
TEST_F(MenuSchemaTest, WritesHeldOffByAnotherProgramAreReported)
{
    TMenuSchema *lunch = List().Load(1);
    lunch->SetActivePeriod(0);
    TWeekSource &source = lunch->WeekSource();
    source.SetColumns({{.Tag = mvPLU}, {.Tag = mvQty}});
    source.SetEditable(true);
    TTable holder;
    MenuTables::Bind(holder, Menus(), "MenuSchDtl.dbf");
    holder.Open();
    // A short wait keeps the refusals quick. The default session is shared, so the wait is raised
    // again after the block.
    TSession::Default().SetLockWaitMs(20);
    {
        MenuTables::TTableLock lock(holder);   // another program appends
        // A quantity that cannot be stored shows as it was.
        source.setData(source.index(0, 1), 8);
        EXPECT_EQ(source.GetValue(0, mvQty), 5);
        EXPECT_TRUE(List().LastError().startsWith("Can not save the dish of product 100. Reason: ")) << qPrintable(List().LastError());
        EXPECT_FALSE(lunch->Duplicate(1, 8));
    }
    TSession::Default().SetLockWaitMs(5000);
    EXPECT_TRUE(List().LastError().startsWith("Can not copy the dishes of menu schema 1 to menu schema 8. Reason: Table is busy."))
        << qPrintable(List().LastError());
    EXPECT_FALSE(DetailRows().join(' ').contains(":8:"));
}

// Only the schema rows are loaded here, so the deletion has to find the dishes in the table by
// schema ID, including those outside the rotation. Detail 40, of schema 2, is all that stays.
TEST_F(MenuSchemaTest, DeleteSchemaRemovesItsDishesAndAdditions)
{
    AppendAdditions(Menus(), {{1, 0, 100, aaAdd, QDate(2024, 1, 1), QDate(2024, 1, 31), -1},
                              {2, 0, 100, aaAdd, QDate(2024, 1, 1), QDate(2024, 1, 31), -1}});
    ASSERT_TRUE(List().Load());
    ASSERT_TRUE(List().DeleteSchema(List().GetSchemaById(1))) << qPrintable(List().LastError());
    EXPECT_EQ(List().Count(), 3);
    EXPECT_EQ(List().GetSchemaById(1), nullptr);
    EXPECT_EQ(DetailRows(), QStringList{"40:2:0:0:0:104:2"});
    EXPECT_EQ(Rows("MenuSch.dbf").size(), 3);
    EXPECT_EQ(Rows("MenuAdditions.dbf").size(), 1);
    // The section rules stay.
    EXPECT_EQ(Rows("MenuSections.dbf").size(), 2);
}

// With 40 bytes cut off, the table is shorter than its header says. The schema still loads, but
// without dishes, and adding one is refused; the unchanged file size shows that nothing was
// appended.
TEST_F(MenuSchemaTest, DamagedDetailTableLoadsNoDishAndTakesNone)
{
    const QString path = Menus() + "MenuSchDtl.dbf";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() - 40));
    file.close();
    const qint64 size = QFileInfo(path).size();
    TMenuSchema *lunch = List().Load(1);
    ASSERT_NE(lunch, nullptr);
    EXPECT_FALSE(lunch->DetailsLoaded());
    EXPECT_EQ(lunch->GetEntranceCount(0, 0, 0), 0);
    EXPECT_TRUE(List().LastError().startsWith("Can not open MenuSchDtl.dbf. Reason: ")) << qPrintable(List().LastError());
    EXPECT_TRUE(List().LastError().contains(path));
    lunch->SetActivePeriod(0);
    EXPECT_EQ(lunch->AddProducts(0, 0, {Product(101)}), nullptr);
    EXPECT_EQ(QFileInfo(path).size(), size);
}

// The table is removed before the test first asks for the scheduler, which then gives an empty
// list with a message and not a null pointer. A schema that belongs to no list cannot be saved.
TEST_F(MenuSchemaTest, MissingSchemaTableLeavesTheListEmpty)
{
    ASSERT_TRUE(QFile::remove(Menus() + "MenuSch.dbf"));
    EXPECT_EQ(Scheduler()->Count(), 0);
    EXPECT_TRUE(Scheduler()->LastError().startsWith("Can not open MenuSch.dbf. Reason: ")) << qPrintable(Scheduler()->LastError());
    TMenuSchema schema;
    EXPECT_FALSE(schema.Save());
}

// Hands four changes to the harness, which checks that an interrupted run leaves the listed tables
// in their old state or their new one. Concepts are in use so that the concept sets are written
// too. The result gives the rows of the completed run, by change and table.
TEST_F(MenuSchemaTest, EachKillLeavesTheOldMenuOrTheNew)
{
    UseConcepts(3, 0);
    AppendConcepts(Menus(), {{1, "01"}});
    AppendAdditions(Menus(), {{1, 0, 100, aaAdd, QDate(2024, 1, 1), QDate(2024, 1, 31), -1},
                              {2, 0, 104, aaAdd, QDate(2024, 1, 1), QDate(2024, 1, 31), -1}});
    CreateTemplateTables(Menus());
    AppendTemplates(Menus(), {{1, "Lunch", {100, 101}}, {2, "Dinner", {102}}});
    AppendTemplateConcepts(Menus(), {{1, "01"}});
    // Each run opens a list of its own on the folder it is given, not the program's scheduler, and
    // must leave no error in it.
    const auto schemas = [](const QString &root, const std::function<void(TMenuSchemaList &)> &change) {
        TMenuSchemaList list(root + u'/');
        ASSERT_TRUE(list.Load());
        change(list);
        EXPECT_TRUE(list.LastError().isEmpty()) << list.LastError().toStdString();
    };
    QTemporaryDir work;
    const auto finished = KillHarness::EachKillLeavesOldOrNew(
        Menus(), work.path(),
        {{QStringLiteral("schema changed"), [&](const QString &root) {
              schemas(root, [](TMenuSchemaList &list) {
                  TMenuSchema &lunch = *list.GetSchemaById(1);
                  lunch.SetValidDays(15);
                  lunch.Concept().SetBit(2, true);
                  EXPECT_TRUE(lunch.Save());
              });
          }},
         {QStringLiteral("schema copied"), [&](const QString &root) {
              schemas(root, [](TMenuSchemaList &list) {
                  auto copy = std::make_unique<TMenuSchema>();
                  copy->SetName(QStringLiteral("Copy of Lunch"));
                  copy->SetValidFrom(QDate(2024, 6, 3));
                  copy->SetSectionText(QStringLiteral("Soups\nMains\nDesserts"));
                  copy->SetLength(2);
                  // The raw pointer is taken before the move, after which the list owns the copy.
                  // Save(1) stores it together with the dishes of schema 1.
                  TMenuSchema *added = copy.get();
                  list.Add(std::move(copy));
                  EXPECT_TRUE(added->Save(1));
              });
          }},
         {QStringLiteral("schema deleted"), [&](const QString &root) {
              schemas(root, [](TMenuSchemaList &list) { EXPECT_TRUE(list.DeleteSchema(list.GetSchemaById(1))); });
          }},
         {QStringLiteral("template saved"), [&](const QString &root) {
              TMenuList list(root + u'/');
              ASSERT_TRUE(list.Load());
              TMenu &lunch = *list.Menus(0);
              lunch.SetName(QStringLiteral("Lunch menu"));
              lunch.ConceptValidity().SetBit(1, true);
              EXPECT_TRUE(list.SaveObject(lunch)) << list.LastError().toStdString();
          }}},
        {QStringLiteral("MENUSCH.DBF"), QStringLiteral("MENUSCHDTL.DBF"), QStringLiteral("MENUSCHVALID.DBF"),
         QStringLiteral("MENUADDITIONS.DBF"), QStringLiteral("MENUS.DBF"), QStringLiteral("MENUVALID.DBF")});
    // The 8 detail rows plus 7 copied from schema 1 make 15. Deleting schema 1 leaves one of the
    // two additions. The changed concept set joins bits 0 and 2, 1 + 4, stored as "05".
    EXPECT_EQ(finished.value(QStringLiteral("schema copied")).value(QStringLiteral("MENUSCHDTL.DBF")).size(), 15);
    EXPECT_EQ(finished.value(QStringLiteral("schema deleted")).value(QStringLiteral("MENUADDITIONS.DBF")).size(), 1);
    EXPECT_EQ(finished.value(QStringLiteral("schema changed")).value(QStringLiteral("MENUSCHVALID.DBF")),
              QStringList{QStringLiteral("1|05")});
}

// Compares the folder's files before and after by name and content, so a file left behind by a
// refused write would show as well as a changed byte.
TEST_F(MenuSchemaTest, ARefusedSaveOrDeleteWritesNothing)
{
    AppendAdditions(Menus(), {{1, 0, 100, aaAdd, QDate(2024, 1, 1), QDate(2024, 1, 31), -1}});
    ASSERT_TRUE(List().Load());
    const auto files = [&] {
        QMap<QString, QByteArray> bytes;
        for (QDirIterator it(Menus(), QDir::Files | QDir::Hidden); it.hasNext();) {
            const QString file = it.next();
            QFile read(file);
            bytes.insert(file, read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray());
        }
        return bytes;
    };
    const auto before = files();
    TMenuSchema &lunch = *List().GetSchemaById(1);
    // A name longer than the field is refused, not cut.
    lunch.SetName(QString(41, u'n'));
    EXPECT_FALSE(lunch.Save());
    EXPECT_TRUE(List().LastError().contains(QStringLiteral("NAME"))) << List().LastError().toStdString();
    lunch.SetName(QStringLiteral("Lunch"));
    // A dish row another program holds keeps the schema, its dishes and its additions.
    {
        // Record 5 is detail 13 of schema 1, and details 10 to 12 stand before it in the table.
        // Deleting row by row without a way back would have removed those three by the time the
        // lock is met.
        TestSupport::TTillRecordLock till(Menus() + QStringLiteral("MenuSchDtl.dbf"), 5);
        ASSERT_TRUE(till.Held);
        EXPECT_FALSE(List().DeleteSchema(&lunch));
    }
    EXPECT_EQ(files(), before);
    EXPECT_EQ(List().Count(), 4);
}

} // namespace
