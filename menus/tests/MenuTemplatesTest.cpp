/*
 * Checks how menu templates are read from, filtered in and written back to the template tables.
 * Each test writes rows into the tables of the fixture's menu folder, takes the shared list from
 * MenusList() and compares what the list shows with what the rows hold. Saving is judged from two
 * sides: the result and LastError() of SaveObject, and the raw rows read back from Menus.dbf.
 * Tables have to be written before the list is first used, except where a test wants rows to
 * appear behind its back.
 */
#include "menus/tests/MenuFixture.h"

#include "foundation/QBits.h"
#include "menus/MenuTemplates.h"

#include <QAbstractItemModelTester>
#include <QFile>

namespace {

using namespace MenuTableWriter;

class MenuTemplatesTest : public MenuFixture {
protected:
    std::vector<int> Plus(const TMenu &menu) const
    {
        std::vector<int> plus;
        for (const TMenuProduct &product : menu.Context())
            plus.push_back(product.PLU);
        return plus;
    }

    // Collects the IDs in list order under the current filter, so a comparison checks both which
    // templates pass and their sequence.
    std::vector<int> Ids(const TMenuList &list) const
    {
        std::vector<int> ids;
        for (int i = 0; i < list.Count(); ++i)
            ids.push_back(list.Menus(i)->ID());
        return ids;
    }
};

TEST_F(MenuTemplatesTest, ProductColumnsUpToTheFirstHoleAndProductsNoLongerSoldKept)
{
    // Four product columns. Template 1 holds 100, 0, 102 and reads as 100 alone, because the 0
    // ends the products.
    CreateTemplateTables(Menus(), 4);
    AppendTemplates(Menus(), {{1, "Soup and stew", {100, 0, 102}}, {2, "Fish day", {104, 999, 101}}});
    TMenuList &list = *MenusList();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(Plus(*list.Menus(0)), std::vector<int>{100});
    EXPECT_EQ(Plus(*list.Menus(1)), (std::vector<int>{104, 999, 101}));
    QList<TProductInfo *> content;
    // The index counts from 0, so 1 is "Fish day". Its content has two products where the template
    // has three numbers: 999 has no product to point to. Index 2 is past the end and gives false.
    ASSERT_TRUE(list.GetContent(1, content));
    EXPECT_EQ(content, (QList<TProductInfo *>{Product(104), Product(101)}));
    EXPECT_FALSE(list.GetContent(2, content));
    EXPECT_EQ(list.Menus(1)->GetValue(7).toString(), "Fish day");

    // The grids: the master row's products, a product no longer sold by its number only.
    QAbstractItemModelTester tester(&list.DetailSource(), QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_TRUE(list.DataSource().GetDetailHasChildren(1));
    // Without a master record the detail grid is empty; the row counts below hold only after
    // SetMasterRecordIndex.
    EXPECT_EQ(list.DetailSource().GetRecordCount(), 0);
    list.DetailSource().SetMasterRecordIndex(1);
    EXPECT_EQ(list.DetailSource().GetRecordCount(), 3);
    EXPECT_EQ(list.DetailSource().GetValue(0, 3).toString(), Product(104)->LongName);
    EXPECT_EQ(list.DetailSource().GetValue(1, 1).toInt(), 999);
    EXPECT_FALSE(list.DetailSource().GetValue(1, 3).isValid());
    EXPECT_EQ(list.Menus(1)->DataSourcs().rowCount(), 3);

    // Written back with the product no longer sold and the holes closed.
    TMenu &fish = *list.Menus(1);
    fish.SetName(QStringLiteral("Fish Friday"));
    ASSERT_TRUE(list.SaveObject(fish)) << list.LastError().toStdString();
    const QList<QStringList> rows = Rows(QStringLiteral("Menus.dbf"));
    ASSERT_EQ(rows.size(), 2);
    // Three products in four columns: the last one is filled with 0.
    EXPECT_EQ(rows[1], (QStringList{"2", "Fish Friday", "104", "999", "101", "0"}));
}

TEST_F(MenuTemplatesTest, NewIdsAndTooManyProducts)
{
    CreateTemplateTables(Menus(), 3);
    TMenuList &list = *MenusList();
    auto fresh = list.CreateItem();
    auto *menu = static_cast<TMenu *>(fresh.get());
    menu->SetName(QStringLiteral("Set lunch"));
    menu->AddProduct(Product(100));
    ASSERT_TRUE(list.SaveObject(*menu)) << list.LastError().toStdString();
    EXPECT_EQ(menu->ID(), 1);

    // These rows go straight into the table after the list has saved ID 1. The next new ID must be
    // 8, one above the highest stored ID, although 7 is not the last row.
    AppendTemplates(Menus(), {{7, "Late", {101}}, {3, "Early", {102}}});
    TMenu copy;
    copy.Assign(*menu);
    // Assign copies name and products but leaves the ID 0, so saving the copy adds a row instead
    // of replacing the original.
    EXPECT_EQ(copy.ID(), 0);
    copy.AddProduct(Product(103));
    ASSERT_TRUE(list.SaveObject(copy));
    EXPECT_EQ(copy.ID(), 8);

    // The copy already holds 100 and 103, so 104 fills the third column and 102 is one too many.
    // The refused save must leave row 8 as it was, with 100, 103 and 0.
    copy.AddProduct(Product(104));
    copy.AddProduct(Product(102));
    EXPECT_FALSE(list.SaveObject(copy));
    EXPECT_TRUE(list.LastError().startsWith("Can not save the menu template \"Set lunch\"")) << list.LastError().toStdString();
    EXPECT_TRUE(list.LastError().contains("at most 3 products"));
    TMenu another;
    another.Assign(copy);
    EXPECT_FALSE(list.SaveObject(another));
    EXPECT_EQ(another.ID(), 0);
    const QList<QStringList> rows = Rows(QStringLiteral("Menus.dbf"));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[3], (QStringList{"8", "Set lunch", "100", "103", "0"}));
}

TEST_F(MenuTemplatesTest, ConceptFilterAndStoredConcepts)
{
    UseConcepts(3, 1);
    CreateTemplateTables(Menus());
    AppendTemplates(Menus(), {{1, "First", {100}}, {2, "Anywhere", {101}}, {3, "Third", {102}}});
    // "01" is bit 0 and "04" is bit 2. Template 2 gets no row, which makes it the one not
    // connected to a concept.
    AppendTemplateConcepts(Menus(), {{1, "01"}, {3, "04"}});
    TMenuFilter filter;
    filter.ConceptsFilter().Reset(0);
    filter.ConceptsFilter().SetBit(0, true);
    struct Case { bool InclNotConnected; bool All; std::vector<int> Ids; };
    const Case cases[] = {
        {false, false, {1}},
        {true, false, {1, 2}},
        {false, true, {1, 2, 3}},
    };
    TMenuList &list = *MenusList();
    for (const Case &c : cases) {
        filter.InclNotConn2Concept = c.InclNotConnected;
        filter.AllConceptsSelected = c.All;
        list.SetFilter(&filter);
        EXPECT_EQ(Ids(list), c.Ids) << c.InclNotConnected << c.All;
    }
    // Index 2 exists only because the last case let all three templates through.
    TMenu *third = list.Menus(2);
    EXPECT_TRUE(third->ConceptValidity().GetBit(2));
    EXPECT_EQ(list.GetMenuValidity(3), "04");
    third->ConceptValidity().SetBit(1, true);
    const QString stored = third->ConceptValidity().GetAsHexString();
    ASSERT_TRUE(list.SaveObject(*third));
    // Drops the filter, which is a local object, and shows that the changed concepts are stored
    // under template 3.
    list.SetFilter(nullptr);
    EXPECT_EQ(list.GetMenuValidity(3), stored);
    EXPECT_TRUE(list.Menus(2)->ConceptValidity().GetBit(1));
}

TEST_F(MenuTemplatesTest, MissingOrDamagedTableLeavesTheListEmpty)
{
    // No template tables are created here, so reading fails on Menus.dbf. A save must fail too and
    // must not create the file.
    TMenuList &list = *MenusList();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.LastError().contains("Menus.dbf")) << list.LastError().toStdString();
    TMenu menu;
    menu.SetName(QStringLiteral("Nowhere"));
    EXPECT_FALSE(list.SaveObject(menu));
    EXPECT_FALSE(QFile::exists(Menus() + "Menus.dbf"));
}

} // namespace
