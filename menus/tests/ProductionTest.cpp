/*
 * Tests the production list end to end: a day's menu or chosen products become root lines with
 * ingredient lines, and an ingredient that is itself produced gets a root line of its own, linked
 * in both directions. Quantities run from a root line through its recipe to the ingredients and,
 * less the stock, on to the linked line. Saving writes one header row and a block of detail rows
 * into the tables of the date's month. The later tests damage, lock or interrupt those tables and
 * compare what is left on disk. The line IDs expected throughout follow from the order in which
 * lines are added.
 */
#include "menus/tests/ProductionFixture.h"

#include "foundation/DBQUtils.h"
#include "menus/Production.h"
#include "menus/StockRest.h"
#include "platform/db/TableChange.h"
#include "platform/db/tests/DbTestUtil.h"
#include "products/ProductsList.h"
#include "testing/KillHarness.h"
#include "testing/LogCapture.h"
#include "testing/TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <iostream>

namespace {

using namespace MenuTableWriter;

// Early in the month but not its first day, so the tests can go one day back or forward and still
// use the same month folder, 2024/01.
const QDate Wednesday(2024, 1, 3);

// Adds the menu, the text form of a list and the lookup by line ID to the fixture, which supplies
// the products, folders, table rows and the message boxes collected in Boxes.
class ProductionTest : public ProductionFixture {
protected:
    // A lunch schema from Monday 1 January 2024 on: on Wednesday soup for 10, the sorbet (no
    // recipe), the stew for 1 (its stock covers it) and the soup again.
    void WriteMenu()
    {
        AppendSchemas(Data.DoduZadodPath, {{1, QStringLiteral("Lunch"), QDate(2024, 1, 1), {}, {QStringLiteral("Mains")}, 1, 127}});
        // Each row ends with the dish and its quantity: 201 for 1, 202 for 5, then 200 for 4 and
        // 200 for 10. The order of the two soup rows matters, because the later one sets the plan.
        AppendDetails(Data.DoduZadodPath, {{1, 1, 0, 2, 0, 201, 1}, {2, 1, 0, 2, 0, 202, 5}, {3, 1, 0, 2, 0, 200, 4},
                                           {4, 1, 0, 2, 0, 200, 10}});
    }

    // Each line as "id parent plu qty/recept/plan/stock done root>sub served<ing children...".
    static QStringList Tree(const TProductionList &list)
    {
        QStringList lines;
        // Lines come out in list order, and the children are those the line itself reports, so a
        // wrong order, a wrong parent or a lost child all change the text.
        for (int i = 0; i < list.Count(); ++i) {
            const TProduction *line = list.Items(i);
            QStringList children;
            for (int c = 0; c < line->GetCount(); ++c)
                children << QString::number(line->Child(c)->ID());
            lines << QStringLiteral("%1 %2 %3 %4/%5/%6/%7 %8 >%9 <%10 [%11]")
                         .arg(line->ID()).arg(line->ParentID()).arg(line->PLU())
                         .arg(line->Qty()).arg(line->ReceptQty()).arg(line->PlanQty()).arg(line->StockQty())
                         .arg(line->Done() ? QStringLiteral("true") : QStringLiteral("false")).arg(line->SubProduction() ? line->SubProduction()->ID() : 0)
                         .arg(line->ServedIngredient() ? line->ServedIngredient()->ID() : 0).arg(children.join(u','));
        }
        return lines;
    }

    // Looks up by line ID, not by position as Items does. The two differ once lines have been
    // deleted, since IDs are not given out again.
    TProduction *Line(TProductionList &list, int id) { return list.FindLine(id); }
    int StoredDocIds() { return int(Rows(MonthFolder(Wednesday), TProductionList::HeaderTableName()).size()); }
};

// The rule cuts the fraction off toward zero and then adds one if there was any.
TEST_F(ProductionTest, RoundingRuleAddsOneForAnyFraction)
{
    struct Case { const char *Value; int Expected; };
    // Negative values show that this is not rounding up: -1.5 is cut to -1 and becomes 0, -0.5 is
    // cut to 0 and becomes 1, -3.25 is cut to -3 and becomes -2. Whole numbers such as -2 stay as
    // they are.
    const Case cases[] = {{"2.1", 3}, {"2", 2}, {"0", 0}, {"0.0001", 1}, {"6.6666", 7}, {"-1.5", 0}, {"-0.5", 1}, {"-2", -2}, {"-3.25", -2}};
    for (const Case &c : cases)
        EXPECT_EQ(RoundProductionQty(Money::Parse(QString::fromLatin1(c.Value))), c.Expected) << c.Value;
}

// Covers the whole path from the menu to the lines: which dishes get lines, how the plan spreads
// through the recipes and where stock is taken off.
TEST_F(ProductionTest, DayMenuGivesRootLinesWithPlanAndAdvice)
{
    WriteMenu();
    TProductionList list;
    const QList<TProduction *> added = list.LoadFromPlaner(Wednesday);
    EXPECT_EQ(Tree(list), (QStringList{
                              "1 0 201 0/1/1/1 false >0 <0 [2,3]",   // the stew's stock covers its plan
                              "2 1 303 0/1/1/0 false >0 <0 []",
                              "3 1 250 0/2/2/3 false >4 <0 []",
                              "4 0 250 -3/3/2/3 false >0 <3 [5]",
                              "5 4 302 -2/2/2/0 false >0 <0 []",
                              "6 0 200 10/1/10/0 false >0 <0 [7,8,9]",   // the last of its two dishes
                              "7 6 300 20/2/20/5 false >0 <0 []",
                              "8 6 301 10/1/10/0 false >0 <0 []",
                              "9 6 250 30/3/30/3 false >10 <0 []",
                              "10 0 250 27/3/30/3 false >0 <9 [11]",
                              "11 10 302 18/2/20/0 false >0 <0 []"}));
    ASSERT_EQ(added.size(), 4);
    EXPECT_EQ(added[0]->ID(), 1);
    EXPECT_EQ(added[3]->ID(), 10);
    // There is no advice where the stock of 1 already covers the plan of 1. The soup has no stock,
    // so its advice is the full plan of 10.
    EXPECT_FALSE(Line(list, 1)->GetAdviseQty().isValid());
    EXPECT_EQ(Line(list, 6)->GetAdviseQty(), QVariant(10));
    EXPECT_FALSE(Line(list, 7)->GetAdviseQty().isValid());   // no production product
    // The soup and the stew once each, also when added again by hand; the sorbet has no recipe.
    EXPECT_TRUE(list.AddProducts({Product(200), Product(201), Product(202)}).isEmpty());
    EXPECT_EQ(list.Count(), 11);
}

// Checks what AddProducts passes over: products without a recipe, null pointers, a product given
// twice and one that already has its line.
TEST_F(ProductionTest, AddingProductsKeepsOneLineEachAndSkipsEmptyRecipes)
{
    TProductionList list;
    EXPECT_TRUE(list.AddProducts({Product(202), Product(300), nullptr}).isEmpty());
    EXPECT_EQ(list.Count(), 0);
    const QList<TProduction *> added = list.AddProducts({Product(201), Product(201)});
    ASSERT_EQ(added.size(), 2);   // the stew and its broth
    // Two root lines were returned, but the list also holds their ingredients: 201 with 303 and
    // 250, then the line producing the broth with its bones.
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(list.AddProducts({Product(202), Product(201)}).size(), 0);
    EXPECT_EQ(list.Count(), 5);
    // A recipe that names itself again is expanded once.
    TestSupport::LogCapture log;
    list.AddProducts({Product(204)});
    EXPECT_EQ(Tree(list).mid(5), (QStringList{"6 0 204 0/1/0/0 false >0 <0 [7]", "7 6 205 0/1/0/0 false >8 <0 []",
                                             "8 0 205 0/1/0/0 false >0 <7 [9]", "9 8 204 0/1/0/0 false >0 <0 []"}));
    EXPECT_TRUE(log.Lines().join(u'\n').contains(QStringLiteral("contains itself")));
    // An ingredient the product list lacks gets a line with its number.
    list.AddProducts({Product(203)});
    // The line exists although no product stands behind it, so code that walks the list must
    // expect Product() to be null.
    TProduction *missing = Line(list, 12);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->GetValue(1), QVariant(999));
    EXPECT_EQ(missing->Product(), nullptr);
}

// Follows SetQty from a root line to its ingredients and from an ingredient to the line that
// produces it.
TEST_F(ProductionTest, QuantitiesPassThroughRecipesAndStock)
{
    TProductionList list;
    list.AddProducts({Product(250)});
    Line(list, 1)->SetQty(Money::FromInt(10));   // yield 3, bones 2: 3.3333 recipes, 6.6666 bones
    EXPECT_EQ(Line(list, 2)->Qty(), 7);
    // An ingredient line has a quantity to use but none to produce, so that column is an invalid
    // QVariant and not 0.
    EXPECT_EQ(Line(list, 2)->GetValue(pvUse), QVariant(7));
    EXPECT_FALSE(Line(list, 2)->GetValue(pvToProduce).isValid());

    list.AddProducts({Product(201)});
    TProduction *broth = Line(list, 5);
    ASSERT_EQ(broth->PLU(), 250);
    ASSERT_NE(broth->SubProduction(), nullptr);
    broth->SetQty(Money::FromInt(7));
    EXPECT_EQ(broth->SubProduction()->Qty(), 4);   // stock 3
    WriteStockRest({{1, 250, 10}});
    // Reads the new stock of 10 into the lines. Setting the same 7 again then gives 7 - 10 = -3
    // for the linked line.
    list.UpdateStockData();
    EXPECT_EQ(broth->SubProduction()->StockQty(), 10);
    broth->SetQty(Money::FromInt(7));
    EXPECT_EQ(broth->SubProduction()->Qty(), -3);
    // A finished sub-production keeps its quantity.
    broth->SubProduction()->SetDone(true);
    // With stock 10 an open line would go to 20 - 10 = 10. The done line stays at -3, so what was
    // finished is not changed by later edits.
    broth->SetQty(Money::FromInt(20));
    EXPECT_EQ(broth->SubProduction()->Qty(), -3);
}

// Checks that package view changes only how quantities are shown and typed: Qty() itself stays in
// units.
TEST_F(ProductionTest, PackageViewShowsAndTakesPackages)
{
    WriteCarrotBag();
    TProductionList list;
    list.AddProducts({Product(210), Product(200)});
    TProduction *carrot = Line(list, 2);
    ASSERT_EQ(carrot->PLU(), 300);
    carrot->SetQty(Money::FromInt(12));
    EXPECT_EQ(carrot->GetValue(pvUse), QVariant(12));
    list.SetPackageView(true);
    // 12 units show as 2 bags, so a bag holds 6.
    EXPECT_EQ(carrot->GetValue(pvUse).toDouble(), 2.0);
    EXPECT_EQ(carrot->GetValue(pvUnits).toString(), QStringLiteral("Bag"));
    // Typed in bags: 1.1 x 6 = 6.6 units, rounded up to 7.
    carrot->SetValue(pvUse, QStringLiteral("1.1"));
    EXPECT_EQ(carrot->Qty(), 7);
    // Products without package show units.
    EXPECT_EQ(Line(list, 3)->GetValue(pvUse), QVariant(0));
    list.SetPackageView(false);
    // With package view off the same column takes units, so 2.25 becomes 3.
    carrot->SetValue(pvUse, QStringLiteral("2.25"));
    EXPECT_EQ(carrot->Qty(), 3);
    carrot->SetValue(pvToProduce, QStringLiteral("9"));   // not on an ingredient line
    EXPECT_EQ(carrot->Qty(), 3);
    // The column to produce turns -1.5 into -1, where RoundProductionQty gives 0 for the same
    // value. The two paths must not be swapped for negative input.
    Line(list, 1)->SetValue(pvToProduce, QStringLiteral("-1.5"));
    EXPECT_EQ(Line(list, 1)->Qty(), -1);
}

// Checks how done spreads between a root line and its ingredients, and the three values it has in
// the table: 1 for done, 0 for open and -1 for a product that is not produced.
TEST_F(ProductionTest, DoneIsStoredAsMinusOneForOtherProducts)
{
    TProductionList list;
    list.SetDate(Wednesday);
    list.AddProducts({Product(200)});
    Line(list, 1)->SetDone(true);
    EXPECT_TRUE(Line(list, 4)->Done());    // the broth ingredient is produced
    EXPECT_FALSE(Line(list, 2)->Done());
    EXPECT_TRUE(list.GetDone());
    ASSERT_TRUE(list.SaveToDataSet()) << list.LastError().toStdString();
    QStringList done;
    // In a detail row column 0 is the document, 1 the line ID, 3 the product number and 7 the done
    // value.
    for (const QStringList &row : Rows(MonthFolder(Wednesday), TProductionList::LinesTableName()))
        done << row[1] + u':' + row[7];
    EXPECT_EQ(done, (QStringList{"1:1", "2:-1", "3:-1", "4:1", "5:0", "6:-1"}));
    Line(list, 4)->SetDone(false);   // an ingredient line not done reopens its root line
    EXPECT_FALSE(Line(list, 1)->Done());
}

// Saves a list with links, negative quantities and a done line, and expects the same tree from a
// second list that has only the tables to go by.
TEST_F(ProductionTest, SaveAndLoadGiveTheSameTree)
{
    WriteMenu();
    TProductionList list;
    list.SetDate(Wednesday);
    list.LoadFromPlaner(Wednesday);
    Line(list, 6)->SetDone(true);
    ASSERT_TRUE(list.SaveToDataSet()) << list.LastError().toStdString();
    EXPECT_EQ(list.DocID(), 1);
    const QList<QStringList> header = Rows(MonthFolder(Wednesday), TProductionList::HeaderTableName());
    ASSERT_EQ(header.size(), 1);
    EXPECT_EQ(header[0].mid(0, 3), (QStringList{"1", "3", "2024-01-03"}));
    // Column 5 is the state: 0 while the production is open, 1 once it has been finished with
    // SetReadOnly.
    EXPECT_EQ(header[0].mid(4, 2), (QStringList{"7", "0"}));

    TProductionList loaded;
    ASSERT_TRUE(loaded.LoadFromDB(1, Wednesday));
    // Brings the stock figures up to date before the comparison, since Tree prints them too. The
    // loaded quantities must come through this unchanged.
    loaded.UpdateStockData();
    QStringList expected = Tree(list);
    expected[8].replace(QStringLiteral(" true "), QStringLiteral(" false "));   // only root lines load done
    EXPECT_EQ(Tree(loaded), expected);
    EXPECT_FALSE(loaded.GetReadOnly());
    // An unknown number just returns false. It opens no message box, which the last check
    // confirms, unlike a load from a damaged table.
    EXPECT_FALSE(loaded.LoadFromDB(2, Wednesday));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();
}

// Document numbers count up within a month, whatever the day, and begin again at 1 in the next
// month's folder.
TEST_F(ProductionTest, NumbersStartAtOneInEachMonthAndFinishingStoresTheState)
{
    TProductionList first;
    first.SetDate(Wednesday);
    first.AddProducts({Product(250)});
    ASSERT_TRUE(first.SaveToDataSet());
    EXPECT_EQ(first.DocID(), 1);
    TProductionList second;
    second.SetDate(Wednesday.addDays(1));
    second.AddProducts({Product(201)});
    ASSERT_TRUE(second.SaveToDataSet());
    EXPECT_EQ(second.DocID(), 2);
    // Finishing also writes the state, so a list loaded later comes back read-only.
    ASSERT_TRUE(second.SetReadOnly());
    EXPECT_TRUE(second.GetReadOnly());
    TProductionList february;
    february.SetDate(QDate(2024, 2, 1));
    february.AddProducts({Product(250)});
    ASSERT_TRUE(february.SaveToDataSet());
    EXPECT_EQ(february.DocID(), 1);
    TProductionList loaded;
    // Document 2 is dated the 4th but is found with the 3rd: the date only has to lie in the right
    // month.
    ASSERT_TRUE(loaded.LoadFromDB(2, Wednesday));
    EXPECT_TRUE(loaded.GetReadOnly());
    // A read-only list ignores typed values without an error, so the quantity stays 0.
    loaded.Items(0)->SetValue(pvToProduce, QStringLiteral("5"));
    EXPECT_EQ(loaded.Items(0)->Qty(), 0);
    EXPECT_EQ(Rows(MonthFolder(Wednesday), TProductionList::HeaderTableName())[1][5], QStringLiteral("1"));
}

// Saves one document with 6, then 3, then 8 rows while another document's rows follow it in the
// same table. Those must not be overwritten or removed.
TEST_F(ProductionTest, SavingFewerAndMoreLinesFitsTheRange)
{
    TProductionList other;
    other.SetDate(Wednesday);
    other.AddProducts({Product(250)});
    TProductionList list;
    list.SetDate(Wednesday);
    list.AddProducts({Product(200)});
    ASSERT_TRUE(list.SaveToDataSet());
    ASSERT_TRUE(other.SaveToDataSet());   // its rows come after the first document's
    auto linesOf = [&](int doc) {
        QStringList ids;
        for (const QStringList &row : Rows(MonthFolder(Wednesday), TProductionList::LinesTableName()))
            if (row[0] == QString::number(doc))
                ids << row[1] + u'/' + row[3];
        return ids;
    };
    EXPECT_EQ(linesOf(1), (QStringList{"1/200", "2/300", "3/301", "4/250", "5/250", "6/302"}));
    list.DeleteProduction(Line(list, 4));   // the broth ingredient with its sub-production
    EXPECT_EQ(list.Count(), 3);
    ASSERT_TRUE(list.SaveToDataSet());
    EXPECT_EQ(linesOf(1), (QStringList{"1/200", "2/300", "3/301"}));
    list.AddProducts({Product(201)});
    ASSERT_TRUE(list.SaveToDataSet());
    // The new lines start at 7: the IDs 4 to 6 are not used again within this list, even after a
    // save.
    EXPECT_EQ(linesOf(1), (QStringList{"1/200", "2/300", "3/301", "7/201", "8/303", "9/250", "10/250", "11/302"}));
    EXPECT_EQ(linesOf(2), (QStringList{"1/250", "2/302"}));
}

// A line whose product is unknown must go back to the table exactly as it was read, odd values
// included.
TEST_F(ProductionTest, LinesOfProductsNoLongerListedSurviveASave)
{
    {
        TProductionList list;
        list.SetDate(Wednesday);
        list.AddProducts({Product(200)});
        Line(list, 1)->SetQty(Money::FromInt(2));
        ASSERT_TRUE(list.SaveToDataSet());
    }
    // The onion line names a product that has gone since.
    {
        // Changes the third row directly in the table, past the list's own rules. DONE 5 is a
        // value the list does not write itself, so it shows whether the stored value is kept.
        TTable table;
        table.SetDatabaseName(MonthFolder(Wednesday));
        table.SetTableName(TProductionList::LinesTableName());
        table.Open();
        table.SetRecNo(3);
        table.Edit();
        table.FieldByName(QStringLiteral("PLU")).SetAsInteger(888);
        table.FieldByName(QStringLiteral("DONE")).SetAsInteger(5);
        table.Post();
    }
    const QList<QStringList> before = Rows(MonthFolder(Wednesday), TProductionList::LinesTableName());
    TProductionList list;
    ASSERT_TRUE(list.LoadFromDB(1, Wednesday));
    ASSERT_EQ(list.Count(), 6);
    list.UpdateStockData();
    TProduction *gone = Line(list, 3);
    EXPECT_TRUE(gone->IsPlaceholder());
    EXPECT_EQ(gone->GetValue(1), QVariant(888));
    EXPECT_EQ(gone->RootLine(), Line(list, 1));
    // Setting the root quantity recalculates the ingredients. The placeholder has no product but
    // must still keep its stored quantity.
    Line(list, 1)->SetQty(Money::FromInt(2));   // the same again: every other row stays too
    // The 40 must not be taken, since the rows are compared with those read before.
    gone->SetValue(pvUse, 40);
    ASSERT_TRUE(list.SaveToDataSet());
    EXPECT_EQ(Rows(MonthFolder(Wednesday), TProductionList::LinesTableName()), before);
}

// A damaged lines table must stop both loading and saving, with the table's name in the error and
// the damaged bytes left alone.
TEST_F(ProductionTest, DamagedMonthTablesAreNeitherReadNorWritten)
{
    {
        TProductionList list;
        list.SetDate(Wednesday);
        list.AddProducts({Product(200)});
        ASSERT_TRUE(list.SaveToDataSet());
    }
    const QString path = MonthFolder(Wednesday) + TProductionList::LinesTableName();
    struct Case { const char *Name; std::function<QByteArray(QByteArray)> Damage; };
    const Case cases[] = {
        {"cut short", [](QByteArray bytes) { return bytes.left(bytes.size() - 40); }},
        {"no header", [](QByteArray) { return QByteArray("garbage"); }},
    };
    // Read once before the loop, so each case damages the intact table and not the result of the
    // case before.
    const QByteArray good = DbTest::ReadFile(path);
    for (const Case &c : cases) {
        const QByteArray damaged = c.Damage(good);
        DbTest::WriteFile(path, damaged);
        // Emptied for each case because exactly one message is expected from the failed load.
        Boxes.clear();
        TProductionList list;
        EXPECT_FALSE(list.LoadFromDB(1, Wednesday)) << c.Name;
        EXPECT_EQ(list.Count(), 0) << c.Name;
        EXPECT_TRUE(list.LastError().startsWith(QStringLiteral("Can not "))) << c.Name << list.LastError().toStdString();
        EXPECT_TRUE(list.LastError().contains(QStringLiteral("ProdDetails.DBF"), Qt::CaseInsensitive)) << c.Name << list.LastError().toStdString();
        EXPECT_EQ(Boxes.size(), 1) << c.Name;
        TProductionList again;
        again.SetDate(Wednesday);
        again.AddProducts({Product(250)});
        // Saving needs both tables. When the lines table can not be used, no header row may be
        // added either, or a number would exist without lines.
        EXPECT_FALSE(again.SaveToDataSet()) << c.Name;
        EXPECT_TRUE(again.LastError().contains(QStringLiteral("ProdDetails.DBF"), Qt::CaseInsensitive)) << c.Name;
        EXPECT_EQ(DbTest::ReadFile(path), damaged) << c.Name;
        EXPECT_EQ(Rows(MonthFolder(Wednesday), TProductionList::HeaderTableName()).size(), 1) << c.Name;   // no new number
    }
}

// Without a usable stock table the list still works, with every quantity in stock at 0 and the
// table's name in the log.
TEST_F(ProductionTest, MissingStockRestGivesZeroWithALoggedError)
{
    EXPECT_EQ(TStockRest(Data.StockPath).Value(1, 300), 5);
    EXPECT_EQ(TStockRest(Data.StockPath).Value(2, 300), 0);
    // The empty entry stands for no file at all, the other for a file that is not a table. The old
    // file is removed first in both cases.
    for (const QByteArray &content : {QByteArray(), QByteArray("not a table")}) {
        QFile::remove(Data.StockPath + QStringLiteral("StocksRest.DB"));
        if (!content.isEmpty())
            DbTest::WriteFile(Data.StockPath + QStringLiteral("StocksRest.DB"), content);
        TestSupport::LogCapture log;
        TProductionList list;
        list.AddProducts({Product(200)});
        EXPECT_EQ(Line(list, 2)->StockQty(), 0);
        EXPECT_EQ(list.GetStockRest(250), 0);
        EXPECT_TRUE(log.Lines().join(u'\n').contains(QStringLiteral("StocksRest.DB"))) << log.Lines().join(u'\n').toStdString();
    }
}

} // namespace

// Child: holds the table lock of the header table in folder args[0], says so, appends document 1
// as another station would, then lets go a moment later.
TALLRIC_TEST_HELPER(HoldProductionHeader)
{
    TTable table;
    table.SetDatabaseName(args[0]);
    table.SetTableName(TProductionList::HeaderTableName());
    table.Open();
    TTableLock lock(table);
    // std::endl also flushes. The parent waits for this word, and without the flush it could stay
    // in the buffer until the lock is gone.
    std::cout << "locked" << std::endl;
    // Keeps the lock while the parent begins its save. The row is appended only afterwards, so a
    // number chosen before getting the lock would be 1 as well.
    QThread::msleep(300);
    table.Append();
    table.FieldByName(QStringLiteral("ID")).SetAsInteger(1);
    table.FieldByName(QStringLiteral("STATION")).SetAsInteger(9);
    table.Post();
    return 0;
}

namespace {

// Two programs must not give out the same number: the save has to wait for the lock and only then
// look for the highest number.
TEST_F(ProductionTest, NewNumberWaitsForAnotherProgramHoldingTheHeader)
{
    const QString month = MonthFolder(Wednesday);
    // The tables must exist before the child starts, because it opens the header table to lock it.
    QDir().mkpath(month);
    TProductionList::CreateHeaderTable(month);
    TProductionList::CreateLinesTable(month);
    QProcess child;
    child.start(TestSupport::TestBinary(), {QStringLiteral("--helper"), QStringLiteral("HoldProductionHeader"), month});
    QByteArray seen;
    // Saving before the child holds its lock would test nothing, and the number could then be 1.
    ASSERT_TRUE(TestSupport::WaitForOutput(child, "locked", seen));
    TProductionList list;
    list.SetDate(Wednesday);
    list.AddProducts({Product(250)});
    ASSERT_TRUE(list.SaveToDataSet()) << list.LastError().toStdString();
    // The child's row took number 1 during the wait, so this document gets 2.
    EXPECT_EQ(list.DocID(), 2);
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0);
    const QList<QStringList> header = Rows(month, TProductionList::HeaderTableName());
    ASSERT_EQ(header.size(), 2);
    EXPECT_EQ(header[0][1], QStringLiteral("9"));
    EXPECT_EQ(header[1][0], QStringLiteral("2"));
}

// Reads the month tables with programs outside this code, so that a mistake made alike in writing
// and reading does not go unnoticed.
TEST_F(ProductionTest, MonthTablesReadInGdalDbfreadAndXBase)
{
    TProductionList list;
    list.SetDate(Wednesday);
    list.AddProducts({Product(250), Product(201)});
    Line(list, 1)->SetQty(Money::FromInt(10));
    ASSERT_TRUE(list.SaveToDataSet());
    TProductionList second;
    // The second document has the earlier date. Its number order and date order therefore differ,
    // which the index checks below depend on.
    second.SetDate(Wednesday.addDays(-1));
    second.AddProducts({Product(250)});
    ASSERT_TRUE(second.SaveToDataSet());
    const QString month = MonthFolder(Wednesday);

    QProcess gdal;
    gdal.start(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-q"), QStringLiteral("-sql"),
                                            QStringLiteral("select ID, DAY, STATION, CREATEBY, STATE from Production"), month});
    ASSERT_TRUE(gdal.waitForFinished(60000));
    const QString gdalOut = QString::fromUtf8(gdal.readAllStandardOutput());
    EXPECT_TRUE(gdalOut.contains(QStringLiteral("DAY (Date) = 2024/01/03"))) << gdalOut.toStdString();
    EXPECT_TRUE(gdalOut.contains(QRegularExpression(QStringLiteral("STATE \\(Integer\\) = 0")))) << gdalOut.toStdString();
    EXPECT_EQ(gdalOut.count(QStringLiteral("OGRFeature")), 2) << gdalOut.toStdString();

    QString error;
    const QByteArray output = DbTest::RunPython(QString::fromLatin1(DbfreadJsonScript),
                                                {month + TProductionList::HeaderTableName(), month + TProductionList::LinesTableName()}, &error);
    ASSERT_FALSE(output.isEmpty()) << qPrintable(error);
    const QJsonObject tables = QJsonDocument::fromJson(output).object();
    const QJsonArray headers = tables[TProductionList::HeaderTableName()].toArray();
    ASSERT_EQ(headers.size(), 2);
    EXPECT_EQ(headers[0].toObject()["TIME"].toString().size(), 8);
    EXPECT_EQ(headers[1].toObject()["DAY"].toString(), QStringLiteral("2024-01-02"));
    const QJsonArray lines = tables[TProductionList::LinesTableName()].toArray();
    // Document 1 has 2 + 5 lines, document 2 has 2.
    ASSERT_EQ(lines.size(), 9);
    // 10 / 3 x 2 = 6.67 bones, stored rounded up as 7. DONE is -1 because bones are not produced.
    EXPECT_EQ(lines[1].toObject()["QTY"].toInt(), 7);
    EXPECT_EQ(lines[1].toObject()["DONE"].toInt(), -1);
    EXPECT_EQ(lines[4].toObject()["ROOTLNK"].toInt(), 6);
    EXPECT_EQ(lines[5].toObject()["PRDLNK"].toInt(), 5);

    // Compares names without regard to case, since the index file's case on disk may differ from
    // the table name. An empty result means there is no such file.
    auto mdxOf = [](const QString &folder, const QString &table) {
        for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files))
            if (file.suffix().compare(QStringLiteral("mdx"), Qt::CaseInsensitive) == 0
                && file.completeBaseName().compare(table, Qt::CaseInsensitive) == 0)
                return file.filePath();
        return QString();
    };
    // Gives the record numbers in the order of the index, taken from the second word of each line
    // the script prints.
    auto recNos = [&](const QString &mdx, const QString &tag) {
        QList<int> numbers;
        for (const QByteArray &line : DbTest::RunPerl(DbTest::MdxDumpScript, {mdx, tag}, &error).trimmed().split('\n'))
            numbers << line.split(' ').value(1).toInt();
        return numbers;
    };
    const QString headerMdx = mdxOf(month, QStringLiteral("Production"));
    const QString linesMdx = mdxOf(month, QStringLiteral("ProdDetails"));
    ASSERT_FALSE(headerMdx.isEmpty());
    ASSERT_FALSE(linesMdx.isEmpty());
    EXPECT_EQ(DbTest::RunPerl(DbTest::MdxDumpScript, {headerMdx, QString()}, &error).trimmed(), QByteArray("DAY,ID")) << qPrintable(error);
    // By day, record 2 (2 January) comes before record 1 (3 January). By ID the order is that of
    // the records.
    EXPECT_EQ(recNos(headerMdx, QStringLiteral("DAY")), (QList<int>{2, 1}));
    EXPECT_EQ(recNos(headerMdx, QStringLiteral("ID")), (QList<int>{1, 2}));
    EXPECT_EQ(DbTest::RunPerl(DbTest::MdxDumpScript, {linesMdx, QString()}, &error).trimmed(), QByteArray("DOCID"));
    EXPECT_EQ(recNos(linesMdx, QStringLiteral("DOCID")), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// Ends the writing at each possible point and expects the tables to show either the state before
// or the finished state, never a mix of header and lines.
TEST_F(ProductionTest, EachKillLeavesTheOldProductionOrTheNew)
{
    TProductionList first;
    first.SetDate(Wednesday);
    first.AddProducts({Product(200)});
    ASSERT_TRUE(first.SaveToDataSet());
    const QString results = Data.ResultsPath;
    // A document changed (a line gone, lines added) and finished in one save, and a new one.
    const auto save = [&](const QString &root, bool existing) {
        // The month folder follows ResultsPath, so each run works on its own copy. The path must
        // be put back at the end of the test.
        Data.ResultsPath = root + u'/';
        TProductionList list;
        if (existing) {
            ASSERT_TRUE(list.LoadFromDB(1, Wednesday));
            list.DeleteProduction(Line(list, 4));
            list.AddProducts({Product(201)});
            // SetReadOnly stores the changed lines and the finished state together, so one
            // interrupted save covers both tables.
            EXPECT_TRUE(list.SetReadOnly()) << list.LastError().toStdString();
        } else {
            list.SetDate(Wednesday);
            list.AddProducts({Product(250)});
            EXPECT_TRUE(list.SaveToDataSet()) << list.LastError().toStdString();
            EXPECT_EQ(list.DocID(), 2);
        }
    };
    QTemporaryDir work;
    const QString month = Wednesday.toString(QStringLiteral("yyyy/MM"));
    const QString header = month + u'/' + TProductionList::HeaderTableName().toUpper();
    const QString lines = month + u'/' + TProductionList::LinesTableName().toUpper();
    const auto finished = KillHarness::EachKillLeavesOldOrNew(
        results, work.path(),
        {{QStringLiteral("changed"), [&](const QString &root) { save(root, true); }},
         {QStringLiteral("deleted"), [&](const QString &root) {
              Data.ResultsPath = root + u'/';
              EXPECT_TRUE(TProductionList().DeleteDocument(Wednesday, 1));
          }}},
        {header, lines}, {month});
    const auto changed = finished.value(QStringLiteral("changed"));
    ASSERT_EQ(changed.value(header).size(), 1);
    EXPECT_TRUE(changed.value(header)[0].split(u'|').contains(QStringLiteral("1")));
    EXPECT_EQ(changed.value(lines).size(), 3 + 5);
    EXPECT_EQ(finished.value(QStringLiteral("deleted")), (KillHarness::TSnapshot{{header, {}}, {lines, {}}}));

    // A new document: its header's TIME is the moment of each run, so it is left out here.
    const auto runs = KillHarness::AtEveryWrite(results, QDir(work.path()).filePath(QStringLiteral("new")),
                                                [&](const QString &root) { save(root, false); });
    // Lets an interrupted change be settled before the tables are read. Until then a folder may
    // still hold a half-written state.
    for (const auto &run : runs)
        TableChanges::RecoverFolder(QDir(run.Folder).filePath(month));
    // Entry 0 is the folder before any save and the last entry is the run that finished. Entry i
    // therefore belongs to runs[i - 1].
    std::vector<KillHarness::TSnapshot> seen = KillHarness::ReadTables(QStringList{results} + KillHarness::Folders(runs));
    for (KillHarness::TSnapshot &snapshot : seen) {
        snapshot = KillHarness::Only(snapshot, {header, lines});
        for (QString &row : snapshot[header]) {
            // Field 3 is TIME. It differs from run to run and would make equal states look
            // different.
            QStringList fields = row.split(u'|');
            fields[3].clear();
            row = fields.join(u'|');
        }
    }
    int old = 0, made = 0;
    for (size_t i = 1; i < seen.size(); ++i) {
        if (seen[i] == seen.front())
            ++old;
        else if (seen[i] == seen.back())
            ++made;
        else
            ADD_FAILURE() << "killed before write " << runs[i - 1].KilledBefore << ":\n" << KillHarness::Describe(seen[i]).toStdString();
    }
    EXPECT_GT(old, 0);
    // The finished run always equals itself and counts once, so more than 1 proves that a killed
    // run gave the new document too.
    EXPECT_GT(made, 1);
    EXPECT_EQ(seen.back().value(header).size(), 2);
    Data.ResultsPath = results;
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();
}

// One locked row in the lines table must refuse the whole save or deletion, with one message and
// no byte changed in the month folder.
TEST_F(ProductionTest, ALineHeldByAnotherProgramRefusesTheSaveWritingNothing)
{
    TProductionList list;
    list.SetDate(Wednesday);
    list.AddProducts({Product(200)});
    ASSERT_TRUE(list.SaveToDataSet());
    const QString month = MonthFolder(Wednesday);
    // Includes hidden files and subfolders, so a temporary file left behind by a refused save
    // would show up as well.
    const auto files = [&] {
        QMap<QString, QByteArray> bytes;
        for (QDirIterator it(month, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QString file = it.next();
            bytes.insert(file, DbTest::ReadFile(file));
        }
        return bytes;
    };
    const auto before = files();
    list.DeleteProduction(Line(list, 4));
    Line(list, 1)->SetQty(Money::FromInt(3));
    {
        // The lock lasts to the end of this block, and the retry below needs it gone.
        TestSupport::TTillRecordLock till(month + TProductionList::LinesTableName(), 2);
        ASSERT_TRUE(till.Held);
        EXPECT_FALSE(list.SetReadOnly());
        // The list must not count as finished when the state could not be stored, or it could no
        // longer be edited or saved again.
        EXPECT_FALSE(list.GetReadOnly());
    }
    EXPECT_EQ(files(), before);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("Can not save the production"))) << Boxes[0].toStdString();
    Boxes.clear();
    // The same list is saved again without repeating the edits: the deletion was kept through the
    // refusal, which leaves 3 rows.
    EXPECT_TRUE(list.SetReadOnly()) << list.LastError().toStdString();
    EXPECT_EQ(Rows(month, TProductionList::LinesTableName()).size(), 3);

    // A deletion refused the same way deletes neither lines nor header.
    const auto stored = files();
    {
        TestSupport::TTillRecordLock till(month + TProductionList::LinesTableName(), 2);
        ASSERT_TRUE(till.Held);
        EXPECT_FALSE(TProductionList().DeleteDocument(Wednesday, 1));
    }
    EXPECT_EQ(files(), stored);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("Can not delete the production 1"))) << Boxes[0].toStdString();
    EXPECT_TRUE(TProductionList().DeleteDocument(Wednesday, 1));
    EXPECT_TRUE(Rows(month, TProductionList::LinesTableName()).isEmpty());
    EXPECT_TRUE(Rows(month, TProductionList::HeaderTableName()).isEmpty());
}

} // namespace
