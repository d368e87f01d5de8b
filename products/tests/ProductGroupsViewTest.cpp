/*
 * Opens the product groups page on tables in a data folder, drives it with commands, ticks and
 * clicks, and checks the outcome. A change is looked for in up to three places: the shown tree,
 * the groups list in memory and the stored record. The fixture writes the groups before the page
 * opens. Message boxes are gathered in Boxes and answered with BoxAnswer, and Script records what
 * the editor library was asked to do, so the tests need no user.
 */
#include "core/AppForm.h"
#include "core/FrameCheckTree.h"
#include "core/Services.h"
#include "core/TallricPages.h"
#include "foundation/qroTreeListEx.h"
#include "platform/db/Session.h"
#include "platform/ui/NavBar.h"
#include "products/GroupDlg.h"
#include "products/ProductGroupsView.h"
#include "products/ProductsModule.h"
#include "products/tests/GroupsFixture.h"
#include "products/tests/TestGroupEditor.h"
#include "testing/ModalAnswer.h"
#include "testing/TestSupport.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

namespace {

using namespace GroupsTesting;

// Marks a group deleted through its field and keeps the record, unlike Delete on the table, which
// the erase test uses to make a record vanish.
void Deleted(TTable &table)
{
    table.FieldByName("L_DELETED").SetAsBoolean(true);
}

// Shop (1, unit 1) with Bakery (2) and Dairy (3), whose Milk (31) and Cheese (32) are live and
// Eggs (33) deleted; Bistro (100, unit 2); Shoes (200), a fashion group. The group editor library
// of the plug-in folder adds and changes groups.
class GroupsPageTest : public GroupEditorInstallation {
protected:
    void SetUp() override
    {
        GroupEditorInstallation::SetUp();
        Script.NewName = "Pastry";
        Settings.ExterenalGroupEditor = QStringLiteral("GroupEditor.so");
        const auto unit = [](const char *units) { return [units](TTable &t) { t.FieldByName("BU").SetAsString(units); }; };
        // A row holds the group's number, its parent's number with 0 for a top group, the name,
        // and a function that fills further fields. Shop alone gets accounts and an upmark, so the
        // column checks read that row.
        Groups(false, {{"1", 0, "Shop", [](TTable &t) {
                            t.FieldByName("BU").SetAsString("1");
                            t.FieldByName("N_SALE_ACC").SetAsInteger(20);
                            t.FieldByName("N_VAT_ACC").SetAsInteger(27);
                            t.FieldByName("N_UPMARK").SetAsFloat(12.5);
                        }},
                       {"2", 1, "Bakery", unit("1")},
                       {"3", 1, "Dairy", unit("1")},
                       {"31", 3, "Milk", unit("1")},
                       {"32", 3, "Cheese", unit("1")},
                       {"33", 3, "Eggs", [](TTable &t) {
                            t.FieldByName("BU").SetAsString("1");
                            Deleted(t);
                        }},
                       {"100", 0, "Bistro", unit("2")},
                       {"200", 0, "Shoes", [](TTable &t) {
                            t.FieldByName("BU").SetAsString("1");
                            t.FieldByName("L_FASHION").SetAsBoolean(true);
                        }}});
    }
    void TearDown() override
    {
        Page.reset();
        GroupEditorInstallation::TearDown();
    }
    // A page already open is destroyed after the new one is built, so a test that needs the old
    // one gone first must reset Page itself.
    TProductGroupsView &OpenPage()
    {
        Page = std::make_unique<TProductGroupsView>();
        Page->SetFormName(QStringLiteral("TProductGroupsView"));
        Page->AfterConstruction();
        Page->OpenView();
        return *Page;
    }
    // The names of the shown nodes, top to bottom, a level deeper indented by a space.
    QStringList Shown(const QModelIndex &parent = {}, const QString &indent = {}) const
    {
        // Reads the data source and not the tree widget, so collapsed branches are listed too.
        // Milk, below GROUPS, Shop and Dairy, gets three spaces.
        QStringList names;
        TGroupsViewDataSource *source = Page->DataSource();
        for (int row = 0; row < source->rowCount(parent); ++row) {
            const QModelIndex node = source->index(row, 0, parent);
            names << indent + node.data().toString();
            names << Shown(node, indent + ' ');
        }
        return names;
    }
    QModelIndex Node(int id) const { return Page->DataSource()->IndexOfObject(GroupsList()->SeekGroup(id)); }
    QString Cell(int id, int column) const
    {
        const QModelIndex node = Node(id);
        return Page->DataSource()->index(node.row(), column, node.parent()).data().toString();
    }
    // A failed ASSERT ends this helper and not the test that called it, so the steps after it
    // still run.
    void Focus(int id) { ASSERT_TRUE(Page->FocusGroup(GroupsList()->SeekGroup(id))) << id; }
    // The root node has number 0, which leaves -1 for no focus at all.
    int Focused() const { return Page->FocusedGroup() ? Page->FocusedGroup()->ID() : -1; }
    // Ticks or unticks a business unit in the filter panel, as a click does.
    void TickUnit(const QString &name, bool ticked)
    {
        QAbstractItemModel *model = Page->BusinessUnitsFrame->TreeList()->model();
        // Searches depth first and returns the first node with that text. It is a std::function
        // because the lambda has to call itself for the levels below.
        std::function<QModelIndex(const QModelIndex &)> find = [&](const QModelIndex &parent) -> QModelIndex {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex node = model->index(row, 0, parent);
                if (node.data().toString() == name)
                    return node;
                if (const QModelIndex found = find(node); found.isValid())
                    return found;
            }
            return {};
        };
        const QModelIndex node = find({});
        ASSERT_TRUE(node.isValid()) << name.toStdString();
        model->setData(node, ticked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }

    // Empty until OpenPage has run; the helpers above use it without a check, so a test calls
    // OpenPage first.
    std::unique_ptr<TProductGroupsView> Page;
};

TEST_F(GroupsPageTest, ShowsTheGroupTreeWithAccountsVatAndUpmark)
{
    TProductGroupsView &page = OpenPage();
    // Siblings keep the order in which SetUp lists them, Milk before Cheese, and Eggs is left out
    // because it is deleted.
    EXPECT_EQ(Shown(), QStringList({"GROUPS", " Shop", "  Bakery", "  Dairy", "   Milk", "   Cheese", " Bistro", " Shoes"}));
    QStringList captions;
    for (int column = 0; column < page.DataSource()->columnCount(); ++column)
        captions << page.DataSource()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(captions, QStringList({"Description", "Group ID", "Sale account", "VAT account", "VAT", "Upmark"}));
    EXPECT_EQ(Cell(1, 1), "1");
    // The group stores the account numbers 20 and 27, while the cells show the code and name that
    // belong to them. The upmark 12.5 comes out with two decimals.
    EXPECT_EQ(Cell(1, 2), "700000-Sales shop");
    EXPECT_EQ(Cell(1, 3), "451000-VAT 21");
    EXPECT_EQ(Cell(1, 4), "21.00 %");
    EXPECT_EQ(Cell(1, 5), "12.50 %");
    EXPECT_TRUE(Node(1).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(Node(2).data(Qt::FontRole).isValid());

    // The root is focused: only Add; a group: Change and Erase too.
    EXPECT_EQ(Focused(), 0);
    EXPECT_TRUE(page.CommandEnable(CMD_ADD));
    EXPECT_FALSE(page.CommandEnable(CMD_CHANGE));
    EXPECT_FALSE(page.CommandEnable(CMD_ERASE));
    for (int command : {CMD_SEEK, CMD_PREVIEW, CMD_PRINT})
        EXPECT_FALSE(page.CommandEnable(command)) << command;
    Focus(2);
    EXPECT_TRUE(page.CommandEnable(CMD_CHANGE));
    EXPECT_TRUE(page.CommandEnable(CMD_ERASE));
}

TEST_F(GroupsPageTest, FiltersDeletedGroupsAndBusinessUnits)
{
    TProductGroupsView &page = OpenPage();
    page.ShowDeletedBox->setChecked(true);
    EXPECT_TRUE(Shown().contains("   Eggs"));
    EXPECT_TRUE(Node(33).data(Qt::FontRole).value<QFont>().strikeOut());
    Focus(33);
    EXPECT_TRUE(page.CommandEnable(CMD_CHANGE));
    EXPECT_FALSE(page.CommandEnable(CMD_ERASE));   // already deleted
    page.ShowDeletedBox->setChecked(false);
    EXPECT_FALSE(Shown().contains("   Eggs"));

    // Shop is business unit 1 here, not the group of that name. Unticking it hides Shoes too,
    // whose unit is also 1, and leaves Bistro in unit 2.
    TickUnit("Shop", false);
    EXPECT_EQ(Shown(), QStringList({"GROUPS", " Bistro"}));
    EXPECT_EQ(page.FilterPanel()->property("BarImageIndex").toInt(), 0);
    TickUnit("All", true);
    EXPECT_TRUE(Shown().contains(" Shop"));
}

TEST_F(GroupsPageTest, TheEditorLibraryAddsAndChangesGroups)
{
    TProductGroupsView &page = OpenPage();
    Focus(2);
    page.ExecuteCommand(CMD_ADD);
    EXPECT_EQ(Script.AddCalls, 1);
    EXPECT_EQ(Script.AddedParent, 2);
    // The new group must be in the list in memory, hold the focus, show in the tree and be stored
    // under its parent. The change command below relies on that focus.
    TGroupData *added = GroupsList()->SeekGroup(990001);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->ParentID(), 2);
    EXPECT_EQ(Focused(), 990001);
    EXPECT_TRUE(Shown().contains("   Pastry"));
    EXPECT_EQ(Stored("990001", "C_PARENT").toString().trimmed(), "2");

    Script.NewName = "Cakes";
    page.ExecuteCommand(CMD_CHANGE);
    EXPECT_EQ(Script.ChangeCalls, 1);
    EXPECT_EQ(Cell(990001, 0), "Cakes");
    EXPECT_EQ(Stored("990001", "C_DISPLAY").toString().trimmed(), "Cakes");

    // Under a fashion group nothing is added.
    Focus(200);
    page.ExecuteCommand(CMD_ADD);
    EXPECT_EQ(Boxes, QStringList{"Can not add subgroup to fashion group"});
    // The count is still 1, so the page refused before it called the library.
    EXPECT_EQ(Script.AddCalls, 1);
}

TEST_F(GroupsPageTest, TheDialogAddsWhenNoLibraryIsNamed)
{
    Settings.ExterenalGroupEditor.clear();
    TProductGroupsView &page = OpenPage();
    Focus(100);
    // The answer has to be lined up before the command, since the modal dialog holds
    // ExecuteCommand until it closes. The cast does not check the window's type, so the group
    // dialog must be the next one shown.
    TestSupport::AnswerNextModal([](QWidget *shown) {
        auto *dialog = static_cast<TGroupDlg *>(shown);
        dialog->NameEdit->setText("Terrace");
        dialog->OKButton->click();
    });
    page.ExecuteCommand(CMD_ADD);
    EXPECT_EQ(Script.AddCalls, 0);
    EXPECT_TRUE(Shown().contains("  Terrace"));
    EXPECT_EQ(Stored("990001", "BU").toString().trimmed(), "2");   // the parent's units
}

// Erase marks the group and the live groups below it deleted; a group whose record is gone
// stays; nothing leaves the table.
TEST_F(GroupsPageTest, EraseMarksTheBranchDeleted)
{
    {
        auto table = DbTest::OpenTable(Data, "GROUPS.DBF");
        ASSERT_TRUE(table->Locate("C_GR", {"32"}));
        // Takes Cheese out of the table while the list in memory still holds it, so the branch
        // contains a group with no record to mark. The block closes the table before the page
        // opens.
        table->Delete();
    }
    const int records = RecordCount();
    TProductGroupsView &page = OpenPage();
    Focus(3);
    page.ExecuteCommand(CMD_ERASE);
    ASSERT_EQ(Boxes.size(), 1);   // the confirmation
    EXPECT_TRUE(Stored("3", "L_DELETED").toBool());
    EXPECT_TRUE(Stored("31", "L_DELETED").toBool());
    EXPECT_TRUE(GroupsList()->SeekGroup(3)->l_Deleted);
    EXPECT_FALSE(GroupsList()->SeekGroup(32)->l_Deleted);
    EXPECT_EQ(RecordCount(), records);
    // Cheese was not marked, but its parent Dairy is hidden and it goes with it. The focus moves
    // on to Bistro, the next node shown after the branch.
    EXPECT_EQ(Shown(), QStringList({"GROUPS", " Shop", "  Bakery", " Bistro", " Shoes"}));
    EXPECT_EQ(Focused(), 100);

    // Refused: nothing changes.
    BoxAnswer = MessageBoxes::NoButton;
    Focus(2);
    page.ExecuteCommand(CMD_ERASE);
    EXPECT_FALSE(Stored("2", "L_DELETED").toBool());
}

// The branch is one change: a subgroup's record held by another program leaves every group of it
// as it was, and the box says why.
TEST_F(GroupsPageTest, AHeldRecordLeavesTheWholeBranchAsItWas)
{
    qint64 held = 0;
    {
        auto table = DbTest::OpenTable(Data, "GROUPS.DBF");
        ASSERT_TRUE(table->Locate("C_GR", {"31"}));
        held = table->RecNo();
    }
    TProductGroupsView &page = OpenPage();
    Focus(3);
    const int wait = TSession::Default().LockWaitMs();
    // The wait is shortened so that the refused lock is reported soon. It belongs to the default
    // session, which other tests share, so the old value is put back below.
    TSession::Default().SetLockWaitMs(50);
    {
        TestSupport::TTillRecordLock till(QDir(Data).filePath("GROUPS.DBF"), held);
        ASSERT_TRUE(till.Held);
        page.ExecuteCommand(CMD_ERASE);
    }
    TSession::Default().SetLockWaitMs(wait);
    ASSERT_EQ(Boxes.size(), 2);   // the confirmation, the failure
    EXPECT_TRUE(Boxes[1].startsWith("Can not delete group 3. Reason: ")) << Boxes[1].toStdString();
    // Milk's record alone was held, yet Dairy above it and Cheese beside it are unmarked too. The
    // lock's block has ended by now, before the records are read.
    for (const char *key : {"3", "31", "32"})
        EXPECT_FALSE(Stored(key, "L_DELETED").toBool()) << key;
    EXPECT_FALSE(GroupsList()->SeekGroup(3)->l_Deleted);
    EXPECT_FALSE(GroupsList()->SeekGroup(31)->l_Deleted);
}

TEST_F(GroupsPageTest, NavigationKeysWalkTheShownNodes)
{
    TProductGroupsView &page = OpenPage();
    EXPECT_FALSE(page.CommandEnable(CMD_FIRST));
    EXPECT_TRUE(page.CommandEnable(CMD_NEXT));
    // From the root, Next goes down to its first child, Shop. Further on, Prior from Shoes reaches
    // Bistro directly, as Bistro has no groups below it.
    page.ExecuteCommand(CMD_NEXT);
    EXPECT_EQ(Focused(), 1);
    page.ExecuteCommand(CMD_LAST);
    EXPECT_EQ(Focused(), 200);
    EXPECT_FALSE(page.CommandEnable(CMD_LAST));
    page.ExecuteCommand(CMD_PRIOR);
    EXPECT_EQ(Focused(), 100);
    page.ExecuteCommand(CMD_FIRST);
    EXPECT_EQ(Focused(), 0);
}

TEST_F(GroupsPageTest, TheTreeLayoutIsKept)
{
    OpenPage();
    Page->Tree->header()->resizeSection(2, 321);
    // resizeSection takes a column's own index, but moveSection takes places on screen. With the
    // columns still in their first order, place 5 is column 5, which ends up second.
    Page->Tree->header()->moveSection(5, 1);
    // Destroys the first page before the second is built, so that a layout saved as late as
    // destruction can still be read by the new page.
    Page.reset();
    OpenPage();
    EXPECT_EQ(Page->Tree->header()->sectionSize(2), 321);
    EXPECT_EQ(Page->Tree->header()->visualIndex(5), 1);
}

TEST_F(GroupsPageTest, OpensFromTheNavigationBar)
{
    RegisterProductsModule();
    {
        TAppForm form;
        TNavBar &bar = *form.NavBar();
        QTreeWidgetItem *groups = nullptr;
        for (QTreeWidgetItem *link : bar.Links())
            if (TNavBar::Tag(link) == 17)
                groups = link;
        ASSERT_NE(groups, nullptr);
        bar.ClickLink(groups, false);
        auto *page = dynamic_cast<TProductGroupsView *>(form.ActiveForm());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->FormName(), "TProductGroupsView");
        EXPECT_EQ(page->DataSource()->rowCount(), 1);   // the root, with the tree below
    }
    // Page classes and services are registered globally and would stay for later tests. They are
    // withdrawn after the block, when the form and its page are gone.
    TallricForms::UnregisterPageClass(QStringLiteral("TProductGroupsView"));
    TallricForms::UnregisterPageClass(QStringLiteral("TProductViewForm"));
    Services().ProductEditor.Provide(nullptr);
    Services().ProductLookup.Provide(nullptr);
}

} // namespace
