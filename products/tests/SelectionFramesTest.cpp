#include "core/DravikData.h"
#include "foundation/QBits.h"
#include "foundation/TallricMenuPlanners.h"
#include "foundation/classConceptList.h"
#include "platform/db/Table.h"
#include "products/GroupsList.h"
#include "products/ProductSelections.h"
#include "products/SelectionFrames.h"
#include "products/tests/ProductTables.h"
#include "testing/TestSupport.h"

#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <cstdio>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace selectionframes_test {

// A retail table of selector values: ID and DESCRIPT.
void MakeSelectorTable(const QString &folder, const QString &name, std::initializer_list<TSelectionEntry> rows)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.FieldDefs().Add("ID", ftInteger);
    table.FieldDefs().Add("DESCRIPT", ftString, 30);
    table.CreateTable();
    table.Open();
    for (const TSelectionEntry &row : rows) {
        table.Append();
        table.FieldByName("ID").SetAsInteger(row.ID);
        table.FieldByName("DESCRIPT").SetAsString(row.Text);
        table.Post();
    }
    table.Close();
}

// Settings with a title per selector kind; installed as the data module while it lives.
struct TSettings {
    TSettings()
    {
        Data.BrandTitle = "Brand";
        Data.DepartmentTitle = "Department";
        Data.CategoryTitle = "Category";
        Data.VareityTitle = "Variety";
        Data.ProdSelector = {"Origin", "Allergens", "", ""};
        SetDravikData(&Data);
    }
    ~TSettings() { SetDravikData(nullptr); }
    TDravikData Data;
};

QStringList TopTexts(const QTreeWidget &tree)
{
    QStringList texts;
    for (int index = 0; index < tree.topLevelItemCount(); ++index)
        texts << tree.topLevelItem(index)->text(0);
    return texts;
}

// As the view does on a click on the check mark.
void Click(QTreeWidget &tree, QTreeWidgetItem *node)
{
    const QModelIndex index = tree.indexFromItem(node);
    tree.model()->setData(index, node->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

QString Checks(const QTreeWidgetItem *root)
{
    QString checks = root->checkState(0) == Qt::Checked ? "+" : "-";
    checks += ':';
    for (int index = 0; index < root->childCount(); ++index)
        checks += root->child(index)->checkState(0) == Qt::Checked ? '+' : '-';
    return checks;
}

} // namespace selectionframes_test

using namespace selectionframes_test;

TEST(TProductSelections, ReadsTheRetailTablesSortedAndSkipsUnnamedSelectors)
{
    QTemporaryDir dir;
    MakeSelectorTable(dir.path(), "DEPARTS.DBF", {{"Kitchen", 2}, {"bar", 7}, {"Deli", 3}});
    MakeSelectorTable(dir.path(), "Vareity.DBF", {});
    MakeSelectorTable(dir.path(), "Selector2.DBF", {{"Nuts", 1}});
    MakeSelectorTable(dir.path(), "Selector3.DBF", {{"Unused", 1}});
    TProductSelections selections;
    selections.Load(dir.path(), {"Origin", "Allergens", "", ""});
    ASSERT_TRUE(selections.List(2));
    QStringList departments;
    for (const TSelectionEntry &entry : *selections.List(2))
        departments << QString("%1=%2").arg(entry.Text).arg(entry.ID);
    EXPECT_EQ(departments, QStringList({"bar=7", "Deli=3", "Kitchen=2"}));
    // Missing and empty tables give empty lists; a free selector's missing table no list at all.
    for (int kind : {1, 3, 4})
        ASSERT_TRUE(selections.List(kind) && selections.List(kind)->isEmpty()) << kind;
    EXPECT_FALSE(selections.List(5));
    ASSERT_TRUE(selections.List(6));
    EXPECT_EQ(selections.List(6)->size(), 1);
    EXPECT_FALSE(selections.List(7));
    EXPECT_FALSE(selections.List(0));
}

// The program's lists read in a process without windows: prints the brands.
TALLRIC_TEST_HELPER(PrintProgramBrands)
{
    TSettings settings;
    settings.Data.RetailPath = args.value(0);
    for (const TSelectionEntry &entry : *BrandList())
        printf("%s\n", qPrintable(entry.Text));
    return 0;
}

TEST(TProductSelections, ProgramListsAreReadOnceAlsoWithoutWindows)
{
    QTemporaryDir dir;
    MakeSelectorTable(dir.path(), "BRANDS.DBF", {{"Zuidkust", 1}, {"Hoeve", 2}});
    {
        TSettings settings;
        settings.Data.RetailPath = dir.path();
        DestroyProductSelections();
        EXPECT_EQ(GetSelectorName(BrandList(), 1), "Zuidkust");
        // Read once: a table changed later shows after the lists are freed.
        MakeSelectorTable(dir.path(), "BRANDS.DBF", {{"Molen", 1}});
        EXPECT_EQ(GetSelectorName(BrandList(), 1), "Zuidkust");
        EXPECT_EQ(GetSelectorName(BrandList(), 0), "");
        DestroyProductSelections();
        EXPECT_EQ(GetSelectorName(BrandList(), 1), "Molen");
        DestroyProductSelections();
    }
    QProcess child;
    child.start(TestSupport::TestBinary(), {"--helper", "PrintProgramBrands", dir.path()});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(QString::fromLocal8Bit(child.readAllStandardOutput()), "Molen\n");
}

TEST(TProductSelector, RootsForFilledListsAndTheirClicks)
{
    TSettings settings;
    TProductSelections selections;
    selections.SetList(2, {{"Bar", 7}, {"Kitchen", 2}});
    selections.SetList(4, {{"Red", 1}});
    selections.SetList(6, {{"Nuts", 4}, {"Milk", 5}});
    selections.SetList(1, {});
    TProductSelector selector(nullptr, &selections);
    QTreeWidget &tree = *selector.TreeList;
    EXPECT_EQ(TopTexts(tree), QStringList({"Department", "Variety", "Allergens"}));
    EXPECT_TRUE(tree.isExpanded(tree.indexFromItem(tree.topLevelItem(0))));
    QList<int> ids{99};
    EXPECT_FALSE(selector.GetSelectedNodes(3, ids));
    EXPECT_TRUE(ids.isEmpty());
    EXPECT_FALSE(selector.GetSelectedNodes(1, ids));

    QList<QString> changed;
    selector.FOnSelectionChanged = [&changed](QTreeWidgetItem *node) { changed << node->text(0); };
    QTreeWidgetItem *departments = tree.topLevelItem(0);
    // The root alone, without Ctrl.
    Click(tree, departments);
    EXPECT_EQ(Checks(departments), "+:--");
    EXPECT_TRUE(selector.GetSelectedNodes(2, ids));
    EXPECT_TRUE(ids.isEmpty());
    // With Ctrl every value; unchecking the root unchecks them all.
    selector.OnClickTreeItem(departments, false);
    selector.OnClickTreeItem(departments, true);
    EXPECT_EQ(Checks(departments), "+:++");
    Click(tree, departments);
    EXPECT_EQ(Checks(departments), "-:--");
    // A value checks its root; unchecking it leaves the root.
    QTreeWidgetItem *nuts = tree.topLevelItem(2)->child(0);
    Click(tree, nuts);
    EXPECT_EQ(Checks(tree.topLevelItem(2)), "+:+-");
    EXPECT_TRUE(selector.GetSelectedNodes(6, ids));
    EXPECT_EQ(ids, QList<int>({4}));
    Click(tree, nuts);
    EXPECT_EQ(Checks(tree.topLevelItem(2)), "+:--");
    EXPECT_EQ(changed, QList<QString>({"Department", "Department", "Department", "Department", "Nuts", "Nuts"}));

    // Over a check mark, and only there, the cursor is the marking cursor.
    tree.resize(300, 200);
    tree.show();
    const QRect row = tree.visualItemRect(nuts);
    QStyleOptionViewItem option;
    option.initFrom(&tree);
    option.rect = row;
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QPoint mark = tree.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &tree).center();
    auto moveTo = [&tree](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, tree.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &move);
    };
    moveTo(mark);
    EXPECT_EQ(tree.viewport()->cursor().shape(), Qt::BitmapCursor);
    moveTo(QPoint(row.right() - 5, row.center().y()));
    EXPECT_EQ(tree.viewport()->cursor().shape(), Qt::ArrowCursor);

    // A rebuilt root goes to the end, unchecked.
    selector.RefreshList(2);
    EXPECT_EQ(TopTexts(tree), QStringList({"Variety", "Allergens", "Department"}));
    EXPECT_EQ(Checks(tree.topLevelItem(2)), "-:--");
}

TEST(TProductSelector, CategoryFilterLocksTheCategories)
{
    TSettings settings;
    TProductSelections selections;
    selections.SetList(3, {{"Cakes", 11}, {"Soups", 12}});
    TProductSelector selector(nullptr, &selections);
    QTreeWidget &tree = *selector.TreeList;
    QTreeWidgetItem *categories = selector.FCategoryRootItem;
    ASSERT_TRUE(categories);

    selector.AddCategoryFilter(99);   // not listed: no lock
    EXPECT_FALSE(selector.CategoryReadOnly);
    EXPECT_EQ(Checks(categories), "-:--");
    selector.AddCategoryFilter(12);
    EXPECT_TRUE(selector.CategoryReadOnly);
    EXPECT_EQ(Checks(categories), "+:-+");
    Click(tree, categories);
    Click(tree, categories->child(0));
    EXPECT_EQ(Checks(categories), "+:-+");
    selector.Reset();
    EXPECT_EQ(Checks(categories), "-:--");
    selector.AddCategoryFilter(-1);
    EXPECT_TRUE(selector.CategoryReadOnly);
}

TEST(TFrameConcepts, AllConceptsFollowsItsEntriesAndTheFilterBits)
{
    TSettings settings;
    TConceptList concepts;
    for (const auto &[id, name] : {std::pair{1, "Bistro"}, std::pair{2, "Shop"}, std::pair{4, "Bar"}}) {
        auto item = std::make_unique<TConcept>();
        item->SetID(id);
        item->SetName(name);
        concepts.Add(std::move(item));
    }
    TFrameConcepts frame(nullptr, &concepts);
    EXPECT_TRUE(frame.isHidden());   // concepts are not in use
    QTreeWidget &tree = *frame.TreeList;
    ASSERT_EQ(TopTexts(tree), QStringList({"All concepts", "Not connected to a concept"}));
    QTreeWidgetItem *all = tree.topLevelItem(0);
    ASSERT_TRUE(frame.GetFilter());
    EXPECT_EQ(frame.GetFilter()->GetAsString(), "1101");
    EXPECT_FALSE(frame.IsFiltered());
    EXPECT_TRUE(frame.AllConceptsSelected());
    EXPECT_TRUE(frame.InclNotConn2Concept());

    int events = 0;
    frame.OnSelectionChanged = [&events](QTreeWidgetItem *) { ++events; };
    Click(tree, all->child(1));
    EXPECT_EQ(Checks(all), "-:+-+");
    EXPECT_TRUE(frame.IsFiltered());
    EXPECT_FALSE(frame.AllConceptsSelected());
    EXPECT_EQ(frame.GetFilter()->GetAsString(), "1001");
    Click(tree, all->child(1));
    EXPECT_EQ(Checks(all), "+:+++");
    EXPECT_FALSE(frame.IsFiltered());
    Click(tree, tree.topLevelItem(1));
    EXPECT_FALSE(frame.InclNotConn2Concept());
    EXPECT_TRUE(frame.IsFiltered());
    EXPECT_EQ(Checks(all), "+:+++");
    Click(tree, all);
    EXPECT_EQ(Checks(all), "-:---");
    EXPECT_EQ(frame.GetFilter()->GetAsString(), "0000");
    EXPECT_EQ(events, 4);

    // An assigned set shows as it is; the roots stay unchecked even with every entry checked.
    TQBits assigned(4);
    assigned.Reset(0);
    assigned.SetBits({0, 1, 3}, true);
    frame.AssignAFilter(assigned);
    EXPECT_EQ(Checks(all), "-:+++");
    EXPECT_EQ(tree.topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(frame.IsFiltered());
    EXPECT_FALSE(frame.InclNotConn2Concept());
    EXPECT_EQ(frame.GetFilter()->GetAsString(), "1101");
    EXPECT_EQ(events, 5);
    assigned.SetBit(1, false);
    frame.AssignAFilter(assigned);
    EXPECT_EQ(Checks(all), "-:+-+");
    EXPECT_EQ(events, 6);

    // No concepts: only "Not connected to a concept", and no bit set.
    frame.LoadConcepts(TConceptList());
    EXPECT_EQ(TopTexts(tree), QStringList({"Not connected to a concept"}));
    EXPECT_FALSE(frame.GetFilter());
    // Too few nodes: nothing happens.
    frame.AssignAFilter(assigned);
    EXPECT_EQ(events, 6);

    settings.Data.DefaultConceptId = 1;
    EXPECT_FALSE(TFrameConcepts(nullptr, &concepts).isHidden());
    // By default the program's list.
    ConceptList().Clear();
    EXPECT_EQ(TFrameConcepts().TreeList->topLevelItemCount(), 1);
}

TEST(TFrameMenuPlannerFilter, ShownOnlyWithPlanners)
{
    TFrameMenuPlannerFilter frame;
    EXPECT_TRUE(frame.isHidden());
    frame.SetLoadDoduZadods([] { return nullptr; });
    EXPECT_TRUE(frame.isHidden());
    TTallricMenuPlanners empty;
    frame.SetLoadDoduZadods([&empty] { return &empty; });
    EXPECT_TRUE(frame.isHidden());
    EXPECT_EQ(frame.TreeList->topLevelItemCount(), 0);

    TTallricMenuPlanners planners;
    planners.RegisterMenuPlanner(3, "Lunch");
    planners.RegisterMenuPlanner(1, "Breakfast");
    frame.SetLoadDoduZadods([&planners] { return &planners; });
    EXPECT_FALSE(frame.isHidden());
    QTreeWidget &tree = *frame.TreeList;
    ASSERT_EQ(TopTexts(tree), QStringList({"All planners", "Not connected to a planner"}));
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 2);
    ASSERT_TRUE(frame.GetFilter());
    EXPECT_EQ(frame.GetFilter()->Size(), 50);
    EXPECT_TRUE(frame.AllPlannersSelected());
    Click(tree, tree.topLevelItem(0)->child(0));
    EXPECT_FALSE(frame.AllPlannersSelected());
    EXPECT_TRUE(frame.IsFiltered());
    EXPECT_TRUE(frame.InclNotConn2Planner());
    // The registry lists "1=Breakfast" first.
    EXPECT_EQ(tree.topLevelItem(0)->child(0)->text(0), "Breakfast");
    EXPECT_EQ(frame.GetFilter()->GetAsString().left(4), "0010");
}

class GroupSelectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeGroupTable(Dir.path(), {{"1", "0", "Drinks"}, {"2", "1", "Beer"}, {"3", "0", "Food"}, {"4", "3", "Old", true}});
        CreateGroupList(Dir.path());
    }
    void TearDown() override { DestroyGroupList(); }
    QTemporaryDir Dir;
};

TEST_F(GroupSelectorTest, FocusTellsTheGroupSettingItDoesNot)
{
    TGroupSelector selector;
    QTreeView &tree = *selector.TreeList;
    const QModelIndex root = tree.model()->index(0, 0);
    EXPECT_EQ(root.data().toString(), "GROUPS");
    EXPECT_TRUE(tree.isExpanded(root));
    EXPECT_EQ(selector.GetSelectedGroupID(), 0);
    EXPECT_FALSE(selector.GetGroupData());
    // The deleted group is not shown.
    EXPECT_EQ(tree.model()->rowCount(tree.model()->index(1, 0, root)), 0);

    QList<int> told;
    selector.OnSelectGroup = [&told](int id) { told << id; };
    selector.SetSelectedGroupID(2);
    EXPECT_EQ(selector.GetSelectedGroupID(), 2);
    ASSERT_TRUE(selector.GetGroupData());
    EXPECT_EQ(selector.GetGroupData()->Name(), "Beer");
    selector.SetSelectedGroupID(4);   // deleted, not in the tree
    selector.SetSelectedGroupID(99);
    EXPECT_EQ(selector.GetSelectedGroupID(), 2);
    EXPECT_TRUE(told.isEmpty());

    tree.setCurrentIndex(tree.model()->index(1, 0, root));
    EXPECT_EQ(told, QList<int>({3}));
}
