/*
 * Tests the concept price page, the business-unit list and the raise and discount page on real DBF
 * tables in a temporary folder. The fixture writes settings, groups and products there and
 * installs them as the program's global data; a test then opens a page or frame, ticks or selects
 * in it, and edits through the grid model. Checks look at the cells shown or at the table itself,
 * read by RaiseRows or through caches that FreeDmConcepts has emptied. The later tests cover
 * changes that are refused, killed half way or made by another program.
 */
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/PosList.h"
#include "foundation/DayNumber.h"
#include "foundation/QBits.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "products/FormConceptPrices.h"
#include "products/FormPriceRaiseDiscount.h"
#include "products/FrameBusinessUnitList.h"
#include "products/GroupsList.h"
#include "products/LocationPrices.h"
#include "products/PriceGridSources.h"
#include "products/ProductsList.h"
#include "products/dmConceptsU.h"
#include "products/tests/ProductTables.h"
#include "testing/KillHarness.h"
#include "testing/TestSupport.h"

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// A shop (unit 1, concept 1), a bistro and a garden (units 2 and 3, both concept 2), a terrace
// whose unit number the price table can not store (concept 2 too). This station, the office's, has
// no concept of its own, so it sees every business unit.
// Coffee (group 101) holds espresso and latte, lunch (102) holds soup.
class ConceptPricePagesTest : public ::testing::Test {
protected:
    // The order matters: the settings are read before the data object is installed, and the group
    // and product lists are filled from tables written just before them. ASSERT only leaves this
    // method, but a fatal failure here also keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        QFile ini(Dir.filePath("Sales.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The POS sections tie each business unit to its concept: units 2, 3 and 1234567 are named
        // together with concept 2, unit 1 with concept 1. The tests on joining units and on the
        // refused terrace row rest on these pairs.
        ini.write("[SALES]\r\nPevraneID=1-5\r\nDefaultConceptId=1\r\n[CONCEPTS]\r\nShop=1\r\nBistro=2\r\nTerrace=3\r\n"
                  "[Business Units]\r\nShop=1\r\nBistro=2\r\nGarden=3\r\nTerrace=1234567\r\n"
                  "[POS1]\r\nConcept=2\r\nBusinessUnit=2\r\n[POS2]\r\nConcept=1\r\nBusinessUnit=1\r\n"
                  "[POS3]\r\nConcept=2\r\nBusinessUnit=3\r\n[POS4]\r\nConcept=2\r\nBusinessUnit=1234567\r\n");
        ini.close();
        Data.StationID = 5;
        ASSERT_TRUE(Data.GetIniData(Dir.path()));
        // The path ends in a slash here, while the table helpers below take the folder without
        // one.
        Data.DataPath = Dir.path() + u'/';
        SetDravikData(&Data);
        MakeGroupTable(Dir.path(), {{"101", "0", "Coffee"}, {"102", "0", "Lunch"}});
        CreateGroupList(Dir.path());
        for (int i = 0; i < GroupsList()->Count(); ++i)
            static_cast<TGroupData *>(GroupsList()->Items(i))->SaleProduct = true;
        MakeProductTable(Dir.path(), {
            {10, "Espresso", {"2.50", "2.60"}, "101"},
            {11, "Latte", {"3.50", "3.60"}, "101"},
            {12, "Soup", {"5.00", "5.10"}, "102"},
        });
        CreateProductsList(Dir.path(), TProductStation());
        for (int i = 0; i < ProductsList()->Count(); ++i)
            ProductsList()->Items(i)->SaleProduct = true;
        // The module keeps the data folder it was made over. Freeing it makes the next
        // DmConcepts() call build one over this test's folder, with empty caches.
        FreeDmConcepts();
    }

    void TearDown() override
    {
        // Goes first, while the data object and the lists are still in place; the rest is taken
        // down in the reverse order of SetUp.
        FreeDmConcepts();
        DestroyProductsList();
        DestroyGroupList();
        SetDravikData(nullptr);
    }

    // Each row is product number, concept and level 1 price; the other price levels are left
    // unset. An empty list still creates the table, just without rows. The tests call this before
    // opening a page, so the rows are there at the first read.
    void MakeConceptPrices(std::initializer_list<std::tuple<int, int, const char *>> rows)
    {
        TTable table;
        table.SetDatabaseName(Dir.path());
        table.SetTableName("ConceptPrices.DBF");
        DefineConceptPricesTable(table.FieldDefs(), table.IndexDefs());
        table.CreateTable();
        table.Open();
        for (const auto &[plu, concept_, price] : rows) {
            table.Append();
            table.FieldByName("CONCEPTID").SetAsInteger(concept_);
            table.FieldByName("PLU").SetAsInteger(plu);
            // The price goes from decimal text to the raw currency value without passing through a
            // double, so 3.60 is stored exactly.
            table.FieldByName("PRICE1").SetAsCurrencyRaw(Money::Parse(QString::fromLatin1(price)).Raw());
            table.Post();
        }
    }

    // The rows of PriceRaiseDiscount.DBF as "object/unit/group: level 2 value".
    QStringList RaiseRows() const
    {
        // A missing table gives an empty list, so an empty result also covers the case that
        // nothing was ever created. The rows are sorted as text, which makes the order in the file
        // irrelevant and puts "101/2/group" before "12/2/product".
        QStringList rows;
        TTable table;
        table.SetDatabaseName(Dir.path());
        table.SetTableName("PriceRaiseDiscount.DBF");
        if (!QFile::exists(Dir.filePath("PriceRaiseDiscount.DBF")))
            return rows;
        table.Open();
        for (table.First(); !table.Eof(); table.Next())
            rows << QStringLiteral("%1/%2/%3 rounded %4 reset %5 level2 %6 flags %7")
                        .arg(table.FieldByName("OBJECTID").AsInteger())
                        .arg(table.FieldByName("BUSINESSID").AsInteger())
                        .arg(table.FieldByName("ISGROUP").AsBoolean() ? "group" : "product")
                        .arg(table.FieldByName("ROUNDED").AsBoolean())
                        .arg(table.FieldByName("RESETED").AsBoolean())
                        .arg(table.FieldByName("PRICE2").AsFloat())
                        .arg(table.FieldByName("PRICEFLAG").AsString());
        rows.sort();
        return rows;
    }

    // Ticks exactly these concepts, as a click in the tree does.
    static void Tick(TFormConceptPrices &page, const QList<int> &concepts)
    {
        // Bit id - 1 stands for concept id, so {2, 3} sets bits 1 and 2. With three bits, only the
        // concepts 1 to 3 can be ticked this way.
        TQBits bits(3);
        bits.Reset(0);
        for (const int id : concepts)
            bits.SetBit(id - 1, true);
        page.ConceptTree->LoadBits(bits);
        // The handler is called directly, so the page takes up the new ticks whether or not
        // LoadBits reports them itself.
        page.ConceptTree->OnConceptCheckChanged(page.ConceptTree);
    }

    static QString Text(const QModelIndex &index)
    {
        return index.data(Qt::DisplayRole).toString();
    }

    QTemporaryDir Dir;
    // SetDravikData is given this member's address, which is why TearDown sets it back to null
    // before the fixture goes away.
    TDravikData Data;
};

// ---- the concept prices page ----

constexpr int Level1WithVat = 3;   // column of level 1 with VAT

// Takes one product through the three cases of the page: one ticked concept shows its price, none
// shows the product's own, and several show a price only if they agree. Espresso costs 3.00 in
// concept 2 and 3.20 in concept 3, latte 3.60 in both.
TEST_F(ConceptPricePagesTest, ConceptPricesFollowTheTickedConcepts)
{
    MakeConceptPrices({{10, 2, "3.00"}, {10, 3, "3.20"}, {11, 2, "3.60"}, {11, 3, "3.60"}});
    TFormConceptPrices page;
    TPriceRows &model = page.GridModel();
    ASSERT_EQ(page.TickedConcepts(), QList<int>{1});   // the installation's default concept
    ASSERT_EQ(model.rowCount(), 3);
    Tick(page, {2});
    const QModelIndex espresso = model.ProductIndex(10, Level1WithVat);
    EXPECT_EQ(Text(espresso), "3.00");
    EXPECT_EQ(page.CellStyleOf(*model.ObjectOf(espresso), false, CONCEPT_PRICE_ITEM), cpsConceptPrice);
    EXPECT_EQ(espresso.data(Qt::ForegroundRole).value<QColor>(), model.Styles[cpsConceptPrice].Text);

    // None ticked: the own price in the plain style.
    Tick(page, {});
    EXPECT_EQ(Text(model.ProductIndex(10, Level1WithVat)), "2.50");
    EXPECT_EQ(page.CellStyleOf(*model.ObjectOf(espresso), false, CONCEPT_PRICE_ITEM), 0);
    // An invalid foreground means that the model sets no colour, so the view paints the text in
    // its normal one.
    EXPECT_FALSE(model.ProductIndex(10, Level1WithVat).data(Qt::ForegroundRole).isValid());

    // Two concepts that disagree: empty, the different style; a typed price goes to both.
    Tick(page, {2, 3});
    // Fetched anew after the ticks changed; the edit below goes through this index, and so does
    // the check that the cell shows the new price.
    QModelIndex cell = model.ProductIndex(10, Level1WithVat);
    EXPECT_EQ(Text(cell), "");
    EXPECT_TRUE(cell.data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(Text(model.ProductIndex(11, Level1WithVat)), "3.60");   // they agree
    EXPECT_TRUE(model.setData(cell, QStringLiteral("3.10")));
    EXPECT_EQ(Text(cell), "3.10");
    // Drops the caches, so the prices below must come from the table and not from what the edit
    // left in memory.
    FreeDmConcepts();
    // The plain string carries no trailing zero: 3.10 typed is 3.1 here.
    EXPECT_EQ(LocationPriceProvider()->GetConceptPrice(10, 1, 2)->ToPlainString(), "3.1");
    EXPECT_EQ(LocationPriceProvider()->GetConceptPrice(10, 1, 3)->ToPlainString(), "3.1");
}

TEST_F(ConceptPricePagesTest, GroupingAndTheDifferentColumn)
{
    MakeConceptPrices({{10, 2, "3.00"}});
    TFormConceptPrices page;
    TPriceRows &model = page.GridModel();
    QTreeView &tree = *page.Grid->TreeView();
    Tick(page, {2});
    EXPECT_TRUE(tree.header()->isSectionHidden(page.DifferentColumn));

    // Grouping turns the three flat rows into two group rows with the products as their children,
    // so rowCount() without a parent now counts groups.
    page.GroupedBox->setChecked(true);
    ASSERT_EQ(model.rowCount(), 2);
    const QModelIndex coffee = model.GroupIndex(101);
    ASSERT_TRUE(coffee.isValid());
    EXPECT_EQ(Text(model.index(coffee.row(), 2)), "Coffee");
    EXPECT_EQ(model.rowCount(coffee), 2);
    EXPECT_EQ(Text(model.ProductIndex(10, Level1WithVat)), "3.00");

    page.ShowDifferentBox->setChecked(true);
    EXPECT_FALSE(tree.header()->isSectionHidden(page.DifferentColumn));
    // Espresso's concept price of 3.00 differs from its own 2.50, so it is ticked; latte has no
    // row for concept 2 and therefore nothing that differs.
    EXPECT_EQ(model.ProductIndex(10, page.DifferentColumn).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.ProductIndex(11, page.DifferentColumn).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    page.ShowDifferentBox->setChecked(false);
    EXPECT_EQ(Text(model.ProductIndex(10, Level1WithVat)), "3.00");   // the rest unchanged

    page.GroupedBox->setChecked(false);
    EXPECT_EQ(model.rowCount(), 3);
    // Starts on the first of three rows, where there is no previous one; the last command must
    // land on row 2, where there is no next one.
    tree.setCurrentIndex(model.index(0, 0));
    EXPECT_FALSE(page.CanNavigate(NAVIGATE_TYPE_PREV));
    page.ExecuteCommand(CMD_LAST);
    EXPECT_EQ(tree.currentIndex().row(), 2);
    EXPECT_FALSE(page.CanNavigate(NAVIGATE_TYPE_NEXT));
}

// Rows sort within their level: groups among groups, each group's products under it.
TEST_F(ConceptPricePagesTest, SortingKeepsProductsUnderTheirGroup)
{
    // The table exists but is empty, so the price column sorts by the products' own prices: 2.50
    // for espresso, 3.50 for latte.
    MakeConceptPrices({});
    TFormConceptPrices page;
    TPriceRows &model = page.GridModel();
    QTreeView &tree = *page.Grid->TreeView();
    page.GroupedBox->setChecked(true);
    // Reads column 2 of the rows under a parent in their present order; an invalid parent stands
    // for the top level, the groups.
    const auto names = [&](const QModelIndex &parent) {
        QStringList shown;
        for (int row = 0; row < model.rowCount(parent); ++row)
            shown << Text(model.index(row, 2, parent));
        return shown;
    };
    // In the price case latte (3.50) comes before espresso (2.50), while the groups, having no
    // price to compare, are expected as coffee, then lunch. The names end in "long" because column
    // 2 shows the long name of the product tables.
    const struct {
        int Column;
        Qt::SortOrder Order;
        QStringList Groups, Coffee;
    } cases[] = {
        {2, Qt::DescendingOrder, {"Lunch", "Coffee"}, {"Latte long", "Espresso long"}},
        {2, Qt::AscendingOrder, {"Coffee", "Lunch"}, {"Espresso long", "Latte long"}},
        {Level1WithVat, Qt::DescendingOrder, {"Coffee", "Lunch"}, {"Latte long", "Espresso long"}},   // groups show no price
    };
    for (const auto &sorted : cases) {
        tree.sortByColumn(sorted.Column, sorted.Order);
        EXPECT_EQ(names({}), sorted.Groups) << sorted.Column;
        EXPECT_EQ(names(model.GroupIndex(101)), sorted.Coffee) << sorted.Column;
        EXPECT_EQ(names(model.GroupIndex(102)), QStringList{"Soup long"}) << sorted.Column;
    }

    // A typed price moves its product to its place among its group's products.
    tree.sortByColumn(Level1WithVat, Qt::AscendingOrder);
    EXPECT_EQ(names(model.GroupIndex(101)), QStringList({"Espresso long", "Latte long"}));
    // 4.00 passes latte's 3.50, so espresso has to move below it without another sortByColumn
    // call. The price is then looked up by product number, since the row has changed.
    EXPECT_TRUE(model.setData(model.ProductIndex(10, Level1WithVat), QStringLiteral("4.00")));
    EXPECT_EQ(names(model.GroupIndex(101)), QStringList({"Latte long", "Espresso long"}));
    EXPECT_EQ(Text(model.ProductIndex(10, Level1WithVat)), "4.00");
}

// ---- the business-unit list ----

TEST_F(ConceptPricePagesTest, BusinessUnitListFiltersAndKeepsConceptsAlike)
{
    TFrameBusinessUnitList frame;
    const auto names = [&frame] {
        QStringList list;
        for (int row = 0; row < frame.BusinessUnitList->count(); ++row)
            list << frame.BusinessUnitList->item(row)->text();
        return list;
    };
    // Other tests pick units by these list rows: 0 is the bistro, 1 the garden, 2 the shop and 3
    // the terrace.
    EXPECT_EQ(names(), QStringList({"Bistro", "Garden", "Shop", "Terrace"}));   // by name, no unit 0
    // The capitals find "Terrace", so the filter ignores case and matches inside the name.
    frame.FilterEdit->setText("RR");
    EXPECT_EQ(names(), QStringList({"Terrace"}));
    frame.ClearButton->click();
    EXPECT_EQ(names().size(), 4);

    // The shop (concept 1) can not join the bistro, wherever it stands; the garden can.
    frame.SelectFirst();
    ASSERT_EQ(frame.FirstSelected()->Name, "Bistro");
    // The frame takes back a selection that mixes concepts: CanSelect() turns false and the shop's
    // item is unselected again. The next permitted selection makes it true once more.
    frame.BusinessUnitList->item(2)->setSelected(true);
    EXPECT_FALSE(frame.CanSelect());
    EXPECT_FALSE(frame.BusinessUnitList->item(2)->isSelected());
    frame.BusinessUnitList->item(1)->setSelected(true);
    EXPECT_TRUE(frame.CanSelect());
    EXPECT_EQ(frame.SelectionCount(), 2);
    // With nothing selected there is no concept to match, so the shop, refused a moment ago, can
    // now be chosen as the first unit.
    frame.BusinessUnitList->clearSelection();
    EXPECT_TRUE(frame.CanSelect());
    EXPECT_EQ(frame.FirstSelected(), nullptr);
    frame.BusinessUnitList->item(2)->setSelected(true);
    EXPECT_TRUE(frame.CanSelect());
    EXPECT_EQ(frame.FirstSelected()->Name, "Shop");
}

// ---- the raise and discount page ----

int LocationColumn(int level, int kind)   // kind: 0 default price, 1 discount, 2 actual
{
    // Columns 0 to 3 come before the prices, then each level takes three. Level 1 starts at 4, and
    // the discount of level 2 is 4 + 3 + 1 = 8.
    return 4 + 3 * (level - 1) + kind;
}

TEST_F(ConceptPricePagesTest, EditingNeedsABusinessUnit)
{
    TFormPriceRaiseDiscount page;
    TPriceRows &model = page.GridModel();
    // A new page starts with one unit selected, the bistro, whose concept is 2. The other tests of
    // this page build on that and only add further units.
    ASSERT_EQ(page.BusinessUnits->SelectedUnits().size(), 1);
    ASSERT_EQ(page.ChosenConcept(), 2);
    page.BusinessUnits->BusinessUnitList->clearSelection();
    const QModelIndex coffee = model.index(0, LocationColumn(1, 1));
    // Two boxes are expected because both ways in are guarded: opening the cell's editor gives
    // one, writing the value straight to the model gives the other.
    QStringList boxes = BoxesShownBy([&] {
        page.LocationPricesGrid->TreeView()->edit(coffee);
        EXPECT_FALSE(model.setData(coffee, QStringLiteral("10")));
    });
    EXPECT_EQ(boxes, QStringList({"Please select at least one business unit.", "Please select at least one business unit."}));
    boxes = BoxesShownBy([&] { page.ExecuteCommand(CMD_CHANGE); });
    EXPECT_EQ(boxes, QStringList({"Please select at least one business unit."}));
    // Also holds when the table file was not created at all, since RaiseRows returns an empty list
    // then.
    EXPECT_TRUE(RaiseRows().isEmpty());
}

// Selected groups and the selected products of expanded groups get the values, once per business
// unit; products selected under a collapsed group do not.
TEST_F(ConceptPricePagesTest, MultiChangeWritesEachUnitGroupAndProduct)
{
    MakeConceptPrices({{12, 2, "6.00"}});
    TFormPriceRaiseDiscount page;
    TPriceRows &model = page.GridModel();
    QTreeView &tree = *page.LocationPricesGrid->TreeView();
    page.BusinessUnits->BusinessUnitList->item(1)->setSelected(true);   // the garden joins
    // There is one property entry per selected business unit, here bistro and garden.
    ASSERT_EQ(page.ProductSource().Properties().size(), 2u);

    const QModelIndex coffee = model.GroupIndex(101), lunch = model.GroupIndex(102);
    // Must happen before the change is applied: soup counts only while its group is open. Coffee
    // stays closed, so espresso's selection is to be ignored and the coffee group itself gets the
    // values.
    tree.expand(lunch);
    QItemSelectionModel &selection = *tree.selectionModel();
    selection.select(coffee, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.select(model.ProductIndex(12), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.select(model.ProductIndex(10), QItemSelectionModel::Select | QItemSelectionModel::Rows);   // coffee is collapsed
    EXPECT_TRUE(page.CommandEnable(CMD_CHANGE));

    TPriceChangeValues values;
    values.Rounded = true;
    values.Default = true;
    // The array starts at 0, so index 1 is level 2. The same value lands in PRICE2 and shows in
    // LocationColumn(2, 1).
    values.Discount[1] = Money::FromInt(10);
    page.ApplyChange(values);
    // The discount, written after the reset, ends it; the product's is its price (10 % off 5.10,
    // rounded to 5).
    EXPECT_EQ(RaiseRows(), QStringList({"101/2/group rounded 1 reset 0 level2 10 flags 02",
                                        "101/3/group rounded 1 reset 0 level2 10 flags 02",
                                        "12/2/product rounded 1 reset 0 level2 4.6 flags 02",
                                        "12/3/product rounded 1 reset 0 level2 4.6 flags 02"}));
    // Both levels of the grid show what was written.
    EXPECT_EQ(Text(model.index(coffee.row(), LocationColumn(2, 1))), "10.00");
    // Column 2 of this page is the rounding flag, shown as a check box on groups and products
    // alike.
    EXPECT_EQ(model.index(coffee.row(), 2).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.ProductIndex(12, 2).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(Text(model.ProductIndex(12, LocationColumn(2, 2))), "4.60");
}

// Where the business units shown disagree, a cell shows "<...>", also where a flag stands.
TEST_F(ConceptPricePagesTest, DisagreeingBusinessUnitsShowTheirCellsAsText)
{
    TFormPriceRaiseDiscount page;
    TPriceRows &model = page.GridModel();
    QListWidget &units = *page.BusinessUnits->BusinessUnitList;
    QItemSelectionModel &selection = *page.LocationPricesGrid->TreeView()->selectionModel();
    // Each pass selects a single unit, so the two get different values for the same group: the
    // bistro rounding and 10 %, the garden no rounding and 5 %.
    for (const auto &[unit, rounded, discount] : {std::tuple{0, true, 10}, std::tuple{1, false, 5}}) {   // bistro, garden
        units.clearSelection();
        units.item(unit)->setSelected(true);
        selection.select(model.GroupIndex(101), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        TPriceChangeValues values;
        values.Rounded = rounded;
        values.Discount[1] = Money::FromInt(discount);
        page.ApplyChange(values);
    }
    // The garden is still selected from the last pass; adding the bistro shows both units
    // together.
    units.item(0)->setSelected(true);
    ASSERT_EQ(page.ProductSource().Properties().size(), 2u);
    const QModelIndex coffee = model.GroupIndex(101);
    const QModelIndex rounded = model.index(coffee.row(), 2), discount = model.index(coffee.row(), LocationColumn(2, 1));
    EXPECT_EQ(Text(rounded), "<...>");
    // No check state at all, rather than a partly ticked one, so the view draws no box beside the
    // "<...>".
    EXPECT_FALSE(rounded.data(Qt::CheckStateRole).isValid());
    EXPECT_EQ(Text(discount), "<...>");
    // Level 3 was set for neither unit. Two empty values agree, so the cell stays blank.
    EXPECT_EQ(Text(model.index(coffee.row(), LocationColumn(3, 1))), "");   // neither has one
}

// A group's discount typed in place shows at once on the group and on its products, whose prices
// follow the group's; the other group's rows keep theirs, and the rows stay (no reset).
TEST_F(ConceptPricePagesTest, AGroupsEditShowsOnItsProductsAtOnce)
{
    TFormPriceRaiseDiscount page;
    TPriceRows &model = page.GridModel();
    QTreeView &tree = *page.LocationPricesGrid->TreeView();
    tree.expand(model.GroupIndex(101));
    tree.expand(model.GroupIndex(102));
    const int discount = LocationColumn(1, 1), actual = LocationColumn(1, 2);
    const QString soupBefore = Text(model.ProductIndex(12, actual));
    ASSERT_EQ(Text(model.ProductIndex(10, actual)), "2.50");
    for (const int plu : {10, 11})
        ASSERT_EQ(Text(model.ProductIndex(plu, discount)), "") << plu;
    // The spy counts from here on, so resets from building and expanding the page are left out. A
    // reset during the edit would make the view lose its expanded groups.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    EXPECT_TRUE(model.setData(model.index(model.GroupIndex(101).row(), discount), QStringLiteral("10")));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(Text(model.index(model.GroupIndex(101).row(), discount)), "10.00");
    for (const int plu : {10, 11})
        EXPECT_EQ(Text(model.ProductIndex(plu, discount)), "10.00") << plu;
    // Only the fact that the price moved is checked: 10 % off 2.50 gives a lower one. Soup, in the
    // other group, has to keep both its cells.
    EXPECT_NE(Text(model.ProductIndex(10, actual)), "2.50");
    EXPECT_EQ(Text(model.ProductIndex(12, discount)), "");
    EXPECT_EQ(Text(model.ProductIndex(12, actual)), soupBefore);
}

// Coffee and, lunch open, soup get a discount of `percent` at level 2 for the bistro and the
// business unit of list row `otherUnit` (none: -1); the message boxes shown.
QStringList DiscountCoffeeAndSoup(int otherUnit, int percent)
{
    // Each call opens a page of its own, which starts on the bistro, so `otherUnit` adds a second
    // unit. Lunch is expanded because a product under a closed group would be skipped. The change
    // covers one group and one product per unit, four rows for two units.
    TFormPriceRaiseDiscount page;
    TPriceRows &model = page.GridModel();
    QTreeView &tree = *page.LocationPricesGrid->TreeView();
    if (otherUnit >= 0)
        page.BusinessUnits->BusinessUnitList->item(otherUnit)->setSelected(true);
    tree.expand(model.GroupIndex(102));
    for (const QModelIndex &row : {model.GroupIndex(101), model.ProductIndex(12)})
        tree.selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    TPriceChangeValues values;
    values.Discount[1] = Money::FromInt(percent);
    return BoxesShownBy([&] { page.ApplyChange(values); });
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    // A file that can not be opened gives an empty array, which can not equal the bytes of a
    // written table, as that has at least its header.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A value the table can not take (the terrace's unit number) or a row another program holds (the
// garden's soup, the last row of the change) stops the whole change: the table's bytes and the
// page's cells stay as they were, and the message names the row.
TEST_F(ConceptPricePagesTest, ARefusedMultiChangeWritesNothingAndNamesTheRow)
{
    // Writes the four rows at 10 % that both refused changes below must leave alone. They also
    // give the garden's soup a row that can be held.
    ASSERT_TRUE(DiscountCoffeeAndSoup(1, 10).isEmpty());   // the bistro's and the garden's rows
    const QStringList before = RaiseRows();
    ASSERT_EQ(before.size(), 4);
    const QString file = Dir.filePath("PriceRaiseDiscount.DBF");
    const QByteArray bytes = FileBytes(file);
    // Stays 0 when the row is not found, which the assertion after the block catches; record
    // numbers start at 1. The block closes this table object's life before a lock is placed on the
    // file.
    qint64 gardenSoup = 0;
    {
        TTable table;
        table.SetDatabaseName(Dir.path());
        table.SetTableName("PriceRaiseDiscount.DBF");
        table.Open();
        for (table.First(); !table.Eof(); table.Next())
            if (table.FieldByName("OBJECTID").AsInteger() == 12 && table.FieldByName("BUSINESSID").AsInteger() == 3)
                gardenSoup = table.RecNo();
    }
    ASSERT_GT(gardenSoup, 0);
    const int wait = TSession::Default().LockWaitMs();
    // A held row is waited for before it is refused. 50 ms keeps the test quick, and the former
    // wait is put back at the end because the session is shared with other tests.
    TSession::Default().SetLockWaitMs(50);
    struct Case {
        int unit;
        bool holdGardenSoup;
        const char *named;
    };
    // The terrace fails at its first row, the coffee group, because its number does not fit the
    // column. With the garden the soup row is the one held, so the rows handled before it have to
    // be undone as well. The names expected in the message follow from this.
    for (const Case &c : {Case{3, false, "business unit 1234567 (Terrace), group 101: "},
                          Case{1, true, "business unit 3 (Garden), product 12: "}}) {
        SCOPED_TRACE(c.named);
        std::unique_ptr<TestSupport::TTillRecordLock> till;
        if (c.holdGardenSoup) {
            till = std::make_unique<TestSupport::TTillRecordLock>(file, gardenSoup);
            ASSERT_TRUE(till->Held);
        }
        const QStringList boxes = DiscountCoffeeAndSoup(c.unit, 20);
        // Releases the record before the checks, so that reading the file and its rows below does
        // not meet the lock.
        till.reset();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Can not save record. Reason: ") + c.named)) << boxes[0].toStdString();
        // Comparing bytes also catches what the list of rows can not show, such as a changed field
        // that RaiseRows leaves out.
        EXPECT_EQ(FileBytes(file), bytes);
        EXPECT_EQ(RaiseRows(), before);
        // The page's records were put back too: a page opened now shows the old discount.
        TFormPriceRaiseDiscount page;
        // The refused change asked for 20 %. Nothing has freed the module in between, so a value
        // left behind in the shared records would show here as 20.00.
        EXPECT_EQ(Text(page.GridModel().index(page.GridModel().GroupIndex(101).row(), LocationColumn(2, 1))), "10.00");
    }
    TSession::Default().SetLockWaitMs(wait);
}

// A kill at any write of a multi-change (one row edited, three appended) leaves the rows as they
// were or as the change made them.
TEST_F(ConceptPricePagesTest, AKilledMultiChangeLeavesTheOldRowsOrTheNew)
{
    ASSERT_TRUE(DiscountCoffeeAndSoup(-1, 10).isEmpty());   // the bistro's rows
    ASSERT_EQ(RaiseRows().size(), 2);
    // Lets go of the tables in the fixture's folder before that folder is handed to the harness.
    FreeDmConcepts();
    QTemporaryDir work;
    const auto finished = KillHarness::EachKillLeavesOldOrNew(
        Dir.path(), work.path(),
        {{QStringLiteral("multi change"), [this](const QString &folder) {
              // The change has to run in the folder the harness passes in. The path is set first
              // and the module freed after it, so that the page builds a new one over that folder;
              // freeing it again at the end closes the tables there.
              Data.DataPath = folder + u'/';
              FreeDmConcepts();
              EXPECT_TRUE(DiscountCoffeeAndSoup(1, 15).isEmpty());
              FreeDmConcepts();
          }}},
        {QStringLiteral("PRICERAISEDISCOUNT.DBF")});
    // The harness left the path on one of its own folders; it goes back to the fixture's.
    Data.DataPath = Dir.path() + u'/';
    // The completed change ends with four: coffee and soup, each for the bistro and the garden.
    EXPECT_EQ(finished.value(QStringLiteral("multi change")).value(QStringLiteral("PRICERAISEDISCOUNT.DBF")).size(), 4);
}

TEST_F(ConceptPricePagesTest, AnotherProgramsChangeShowsAfterTheWatchersTick)
{
    MakeConceptPrices({{10, 2, "3.00"}});
    TFormPriceRaiseDiscount page;
    TPriceRows &model = page.GridModel();
    page.LocationPricesGrid->TreeView()->expand(model.GroupIndex(101));
    const QModelIndex espresso = model.ProductIndex(10, LocationColumn(1, 2));
    // With no location row yet, the bistro's espresso shows the price of its concept, 3.00, and
    // not its own 2.50.
    EXPECT_EQ(Text(espresso), "3.00");
    // Shortens the watch from one second to 5 ms, so the test need not wait for a full tick.
    DmConcepts()->WatchTimer().setInterval(5);

    {
        // Writes through a table object of its own and not through DmConcepts(), so the module has
        // to see this as a foreign change; its own saves are not reported.
        TTable table;
        table.SetDatabaseName(Dir.path());
        table.SetTableName("PriceRaiseDiscount.DBF");
        DefinePriceRaiseDiscountTable(table.FieldDefs(), table.IndexDefs());
        table.CreateTable();
        table.Open();
        table.Append();
        table.FieldByName("ID").SetAsInteger(1);
        table.FieldByName("OBJECTID").SetAsInteger(10);
        table.FieldByName("BUSINESSID").SetAsInteger(2);
        table.FieldByName("CONCEPTID").SetAsInteger(2);
        table.FieldByName("PRICE1").SetAsFloat(2.2);
        // Valid since yesterday, so the price of 2.20 already counts today and takes the place of
        // the concept price.
        table.FieldByName("VALIDFROM").SetAsDate(QDate::currentDate().addDays(-1));
        table.FieldByName("PRICEFLAG").SetAsString("01");
        table.FieldByName("VALTYPFLAG").SetAsString("00");
        table.Post();
    }
    QProcess touch;
    // Moves the file's modification time five seconds ahead, so it stands apart from the moment of
    // writing even where file times are coarse.
    touch.start("touch", {"-m", "-d", "+5 seconds", Dir.filePath("PriceRaiseDiscount.DBF")});
    ASSERT_TRUE(touch.waitForFinished());
    // qWaitFor keeps the event loop running, which the watch's timer needs in order to fire. It
    // returns as soon as the cell shows the new price and gives up after five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(espresso) == "2.20"; }, 5000)) << Text(espresso).toStdString();
    EXPECT_EQ(page.CellStyleOf(*model.ObjectOf(espresso), false, 14), pcsProductRecordBefore);
}

} // namespace
