#include "foundation/qroBaseClasses.h"
#include "foundation/qroTreeListEx.h"

#include <QAbstractItemModelTester>
#include <QKeyEvent>
#include <QMap>
#include <QApplication>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace treelistex_test {

// "All" above two groups; the first group holds three products.
struct TCheckTree {
    TCheckTree()
    {
        list.AddFieldMap(1, "ID", "ID");
        list.AddFieldMap(2, "Name", "Name");
        all = Add(1, "All", &list.RootItem());
        drinks = Add(2, "Drinks", all);
        food = Add(3, "Food", all);
        for (int id = 4; id <= 6; ++id)
            Add(id, QString("drink %1").arg(id), drinks);
        source.SetColumnTags({2});
        view.TreeListPropertiesEx().OnCheckDataChanged = [this] {
            ++changes;
            checks.push_back("changed");
        };
        view.TreeListPropertiesEx().OnNodeCheck = [this](const QModelIndex &node, bool checked) {
            checks.push_back(node.data().toString() + (checked ? "+" : "-"));
        };
        view.SetShowCheckBox(true);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.SetDataSource(&source);
        model = view.CheckTreeModel();
        allNode = model->index(0, 0);
        drinksNode = model->index(0, 0, allNode);
        foodNode = model->index(1, 0, allNode);
    }
    TqroObject *Add(int id, const QString &name, TqroObject *parent)
    {
        auto item = std::make_unique<TqroObject>();
        item->SetID(id);
        item->SetName(name);
        TqroObject *added = list.Add(std::move(item));
        parent->ChildList().Add(added);
        return added;
    }
    Qt::CheckState State(const QModelIndex &node) const { return node.data(Qt::CheckStateRole).value<Qt::CheckState>(); }
    QModelIndex Drink(int row) const { return model->index(row, 0, drinksNode); }
    // As the view's delegate does on a click.
    void Click(const QModelIndex &node)
    {
        model->setData(node, State(node) == Qt::Checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

    TqroObjectList list{TqroObject::staticMetaObject, [] { return std::make_unique<TqroObject>(); }};
    TqroObject *all, *drinks, *food;
    TqroDataSource source{&list};
    TqroVirtualTreeListEx view;
    TqroCheckTreeModel *model = nullptr;
    QModelIndex allNode, drinksNode, foodNode;
    int changes = 0;
    QStringList checks;
};

} // namespace treelistex_test

using treelistex_test::TCheckTree;

TEST(TqroVirtualTreeListEx, TickingAParentTicksItsDescendantsAndNotifiesOnce)
{
    TCheckTree tree;
    QAbstractItemModelTester tester(tree.model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_TRUE(tree.model->flags(tree.allNode) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(tree.State(tree.allNode), Qt::Unchecked);

    tree.Click(tree.allNode);
    EXPECT_EQ(tree.changes, 1);
    for (const QModelIndex &node : {tree.allNode, tree.drinksNode, tree.foodNode, tree.Drink(0), tree.Drink(2)})
        EXPECT_EQ(tree.State(node), Qt::Checked) << node.data().toString().toStdString();
    // Descendants depth-first, each after its own children; the clicked node last.
    // The change notice comes before the clicked node's own OnNodeCheck.
    EXPECT_EQ(tree.checks, QStringList({"drink 4+", "drink 5+", "drink 6+", "Drinks+", "Food+", "changed", "All+"}));

    tree.checks.clear();
    tree.Click(tree.drinksNode);
    EXPECT_EQ(tree.changes, 2);
    EXPECT_EQ(tree.State(tree.Drink(1)), Qt::Unchecked);
    EXPECT_EQ(tree.State(tree.allNode), Qt::PartiallyChecked);
    EXPECT_EQ(tree.checks, QStringList({"drink 4-", "drink 5-", "drink 6-", "changed", "Drinks-"}));
}

TEST(TqroVirtualTreeListEx, TickingAChildClimbsWhileAncestorsChange)
{
    for (const bool greyed : {true, false}) {
        SCOPED_TRACE(greyed);
        TCheckTree tree;
        tree.view.TreeListPropertiesEx().ShowGreyedIfNotAllChildsChecked = greyed;
        tree.Click(tree.Drink(1));
        EXPECT_EQ(tree.changes, 1);
        const Qt::CheckState mixed = greyed ? Qt::PartiallyChecked : Qt::Checked;
        EXPECT_EQ(tree.State(tree.drinksNode), mixed);
        EXPECT_EQ(tree.State(tree.allNode), mixed);
        EXPECT_EQ(tree.State(tree.Drink(0)), Qt::Unchecked);
        EXPECT_EQ(tree.State(tree.foodNode), Qt::Unchecked);
        // Ancestors set through SetChecked tell OnNodeCheck after their own ancestors; greyed ones
        // are not told.
        const QStringList climbed = greyed ? QStringList{"changed", "drink 5+"}
                                           : QStringList{"All+", "Drinks+", "changed", "drink 5+"};
        EXPECT_EQ(tree.checks, climbed);

        // All children ticked: the parent follows; the notification is still one per click.
        tree.Click(tree.Drink(0));
        tree.Click(tree.Drink(2));
        EXPECT_EQ(tree.changes, 3);
        EXPECT_EQ(tree.State(tree.drinksNode), Qt::Checked);
        EXPECT_EQ(tree.State(tree.allNode), mixed);
        tree.Click(tree.foodNode);
        EXPECT_EQ(tree.State(tree.allNode), Qt::Checked);

        // Unticking one child of three.
        tree.Click(tree.Drink(1));
        EXPECT_EQ(tree.State(tree.drinksNode), mixed);
        EXPECT_EQ(tree.changes, 5);
    }
}

TEST(TqroVirtualTreeListEx, GrayedBoxChecksOnClickAndDisabledBoxesStay)
{
    TCheckTree tree;
    tree.Click(tree.Drink(0));
    ASSERT_EQ(tree.State(tree.allNode), Qt::PartiallyChecked);
    tree.model->Toggle(tree.allNode);
    EXPECT_EQ(tree.State(tree.allNode), Qt::Checked);
    EXPECT_EQ(tree.State(tree.Drink(2)), Qt::Checked);
    tree.model->Toggle(tree.allNode);
    EXPECT_EQ(tree.State(tree.Drink(2)), Qt::Unchecked);

    // Disabling a parent disables its children; their boxes take no clicks.
    tree.model->SetEnabled(tree.drinksNode, false);
    EXPECT_FALSE(tree.model->Enabled(tree.Drink(1)));
    EXPECT_FALSE(tree.model->flags(tree.Drink(1)) & Qt::ItemIsUserCheckable);
    const int changes = tree.changes;
    EXPECT_FALSE(tree.model->setData(tree.Drink(1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(tree.State(tree.Drink(1)), Qt::Unchecked);
    EXPECT_EQ(tree.changes, changes);
    tree.model->SetEnabled(tree.drinksNode, true);
    EXPECT_TRUE(tree.model->Enabled(tree.Drink(1)));
}

TEST(TqroVirtualTreeListEx, SpaceTogglesEverySelectedNodeAndNoPropagationWhenOff)
{
    TCheckTree tree;
    tree.view.TreeListPropertiesEx().AutoCheckUncheck = false;
    auto *selection = tree.view.selectionModel();
    for (const QModelIndex &node : {tree.Drink(0), tree.Drink(1), tree.foodNode})
        selection->select(node, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(&tree.view, &space);
    EXPECT_EQ(tree.State(tree.Drink(0)), Qt::Checked);
    EXPECT_EQ(tree.State(tree.Drink(1)), Qt::Checked);
    EXPECT_EQ(tree.State(tree.foodNode), Qt::Checked);
    EXPECT_EQ(tree.State(tree.Drink(2)), Qt::Unchecked);
    EXPECT_EQ(tree.State(tree.drinksNode), Qt::Unchecked);
    EXPECT_EQ(tree.changes, 3);

    // Ctrl+Space takes the focused node out of the selection first; the rest toggle, it does not.
    tree.view.selectionModel()->setCurrentIndex(tree.foodNode, QItemSelectionModel::NoUpdate);
    QKeyEvent ctrlSpace(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, " ");
    QApplication::sendEvent(&tree.view, &ctrlSpace);
    EXPECT_FALSE(selection->isSelected(tree.foodNode));
    EXPECT_TRUE(selection->isSelected(tree.Drink(1)));
    EXPECT_EQ(tree.State(tree.foodNode), Qt::Checked);
    EXPECT_EQ(tree.State(tree.Drink(0)), Qt::Unchecked);
    EXPECT_EQ(tree.State(tree.Drink(1)), Qt::Unchecked);
    EXPECT_EQ(tree.changes, 5);

    // Without check boxes the nodes carry no check state.
    tree.view.SetShowCheckBox(false);
    EXPECT_FALSE(tree.Drink(0).data(Qt::CheckStateRole).isValid());
}

TEST(TqroVirtualTreeListEx, MouseClickOnTheBoxTicksOnce)
{
    TCheckTree tree;
    tree.view.resize(300, 200);
    tree.view.expandAll();
    tree.view.show();
    QStyleOptionViewItem option;
    option.initFrom(&tree.view);
    option.rect = tree.view.visualRect(tree.drinksNode);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = tree.view.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &tree.view);
    QTest::mouseClick(tree.view.viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(tree.State(tree.drinksNode), Qt::Checked);
    EXPECT_EQ(tree.State(tree.Drink(2)), Qt::Checked);
    EXPECT_EQ(tree.State(tree.allNode), Qt::PartiallyChecked);
    EXPECT_EQ(tree.changes, 1);
}

TEST(TqroVirtualTreeListEx, BoundStatesAreTheDataSourceValues)
{
    TCheckTree tree;
    // Item 7 of each record: a tick per ID, Null for "Food".
    QMap<int, QVariant> ticks{{3, QVariant()}};
    tree.source.OnGetValue = [&](TqroDataSource *source, qintptr record, int item, QVariant &value, bool &handled) {
        if (item != 7)
            return;
        value = ticks.value(source->GetItemByRecordHandle(record)->ID(), false);
        handled = true;
    };
    tree.source.OnSetValue = [&](TqroDataSource *source, qintptr record, int item, const QVariant &value,
                                 bool &handled) {
        if (item != 7)
            return;
        const int id = source->GetItemByRecordHandle(record)->ID();
        ticks[id] = value;
        // The data source decides the children: a group passes its tick on to its drinks.
        if (id == 2)
            ticks[4] = ticks[5] = ticks[6] = value;
        handled = true;
    };
    tree.view.TreeListPropertiesEx().UseDataSource = true;
    tree.view.TreeListPropertiesEx().ItemTag = 7;
    QAbstractItemModelTester tester(tree.model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(tree.State(tree.foodNode), Qt::PartiallyChecked);
    EXPECT_EQ(tree.State(tree.Drink(0)), Qt::Unchecked);

    // A child writes its own record only; its parent follows the children.
    tree.Click(tree.Drink(1));
    EXPECT_EQ(ticks.value(5), QVariant(true));
    EXPECT_FALSE(ticks.contains(4));
    EXPECT_FALSE(ticks.contains(2));
    EXPECT_EQ(tree.State(tree.drinksNode), Qt::PartiallyChecked);
    EXPECT_EQ(tree.changes, 1);

    // The first record ("All") keeps its state in the tree and writes its children's records.
    tree.Click(tree.allNode);
    EXPECT_EQ(tree.changes, 2);
    for (const int id : {2, 3, 4, 5, 6})
        EXPECT_EQ(ticks.value(id), QVariant(true)) << id;
    EXPECT_EQ(tree.State(tree.drinksNode), Qt::Checked);
    EXPECT_EQ(tree.State(tree.allNode), Qt::Checked);

    // A value changed behind the tree's back: reading the child has its parent shown again.
    QCoreApplication::processEvents();
    ticks[6] = false;
    QSignalSpy repainted(tree.model, &QAbstractItemModel::dataChanged);
    EXPECT_EQ(tree.State(tree.Drink(2)), Qt::Unchecked);
    EXPECT_TRUE(repainted.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(repainted.size(), 1);
    EXPECT_EQ(repainted.first().first().value<QModelIndex>(), tree.drinksNode);
    EXPECT_EQ(tree.State(tree.drinksNode), Qt::PartiallyChecked);
    EXPECT_EQ(tree.changes, 2);
}
