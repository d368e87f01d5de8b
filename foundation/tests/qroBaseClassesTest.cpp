#include "foundation/qroBaseClasses.h"
#include "foundation/qroDataSourceRelated.h"
#include "foundation/qroReportData.h"
#include "foundation/qroVirtualTreeList.h"
#include "platform/report/Report.h"
#include "foundation/tests/ModelTesting.h"

#include "foundation/Money.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// An object an item owns (a class property).
class TStockLabel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)

public:
    QString Text() const { return FText; }
    void SetText(const QString &value) { FText = value; }

private:
    QString FText;
};

class TStockItem : public TqroObject {
    Q_GADGET
    Q_PROPERTY(int Count READ Count WRITE SetCount)
    Q_PROPERTY(QString Note READ Note WRITE SetNote)
    Q_PROPERTY(TKind Kind READ Kind WRITE SetKind)
    Q_PROPERTY(int GroupID READ GroupID WRITE SetGroupID)
    Q_PROPERTY(TStockLabel *Label READ Label WRITE SetLabel)

public:
    enum TKind { kNone, kFood, kDrink };
    Q_ENUM(TKind)

    int Count() const { return FCount; }
    void SetCount(int value) { FCount = value; }
    QString Note() const { return FNote; }
    void SetNote(const QString &value) { FNote = value; }
    TKind Kind() const { return FKind; }
    void SetKind(TKind value) { FKind = value; }
    int GroupID() const { return FGroupID; }
    void SetGroupID(int value) { FGroupID = value; }
    TStockLabel *Label() const { return FLabel; }
    void SetLabel(TStockLabel *value) { FLabel = value; }

private:
    TStockLabel FOwnLabel;
    TStockLabel *FLabel = &FOwnLabel;
    int FCount = 1;
    QString FNote;
    TKind FKind = kNone;
    int FGroupID = 0;
};

// Counts the change hooks.
class TStockList : public TqroObjectList {
public:
    TStockList() : TqroObjectList(TStockItem::staticMetaObject, [] { return std::make_unique<TStockItem>(); })
    {
        AddFieldMap(1, "ID", "ID");
        AddFieldMap(2, "Name", "Name");
        AddFieldMap(3, "Count", "Count").MinValue = 1;
        FieldMapList().FieldMapByGuiItemId(3)->MaxValue = 10;
        AddFieldMap(4, "Note", "Note");
        AddFieldMap(5, "Kind", "Kind");
        AddFieldMap(6, "GroupID", "Group");
    }
    void DoBeforeChangeItem(TqroObject *, const TqroFieldMap &) override { ++Before; }
    void DoAfterChangeItem(TqroObject *, const TqroFieldMap &) override { ++After; }
    TStockItem *AddItem(int id, const QString &name, const QString &note = {}, int group = 0)
    {
        auto item = std::make_unique<TStockItem>();
        item->SetID(id);
        item->SetName(name);
        item->SetNote(note);
        item->SetGroupID(group);
        return static_cast<TStockItem *>(Add(std::move(item)));
    }
    int Before = 0;
    int After = 0;
};

class TCountingListener : public IqDataSourceListener {
public:
    void DataSourceRecordChanged() override { ++Count; }
    int Count = 0;
};

// Shows, under value index 20, the name of the object's group (GroupID) from the groups list.
void AddGroupLookup(TStockList &list, TStockList &groups)
{
    auto lookup = std::make_unique<TqroDataLookup>();
    lookup->KeyFieldMap = list.FieldMapList().FieldMapByGuiItemId(6);
    lookup->SourceObjectList = &groups;
    lookup->SourceKeyFieldMap = groups.FieldMapList().FieldMapByGuiItemId(1);
    lookup->SourceValueFieldMap = groups.FieldMapList().FieldMapByGuiItemId(2);
    lookup->ValueIndex = 20;
    list.DataLookupList().Items.push_back(std::move(lookup));
}

} // namespace

TEST(TqroObject, ValuesThroughFieldMaps)
{
    TStockList list;
    TStockItem *item = list.AddItem(7, "flour", "dry");
    EXPECT_EQ(item->GetValue(1).toInt(), 7);
    EXPECT_EQ(item->GetValue(4).toString(), "dry");
    EXPECT_EQ(item->GetValue(QStringLiteral("note")).toString(), "dry");   // property names without case
    EXPECT_FALSE(item->GetValue(99).isValid());

    item->SetValue(4, "dry");   // unchanged: no hooks
    EXPECT_EQ(list.Before + list.After, 0);
    item->SetValue(4, "wet");
    EXPECT_EQ(item->Note(), "wet");
    EXPECT_EQ(list.Before, 1);
    EXPECT_EQ(list.After, 1);

    try {
        item->SetValue(3, 11);
        FAIL() << "no range error";
    } catch (const ERangeError &e) {
        EXPECT_EQ(e.Message(), "Range check error");
    }
    EXPECT_EQ(item->Count(), 1);
    EXPECT_EQ(list.After, 1);   // no after-change hook for a refused value
    item->SetValue(3, QVariant());   // no value: the lowest allowed
    EXPECT_EQ(item->Count(), 1);

    item->SetValue(5, true);
    EXPECT_EQ(item->Kind(), TStockItem::kFood);
    item->SetValue(5, "kDrink");
    EXPECT_EQ(item->Kind(), TStockItem::kDrink);
    item->SetValue(4, QVariant());
    EXPECT_EQ(item->Note(), "");

    TStockItem loose;   // without an owner: Null, writes ignored
    EXPECT_FALSE(loose.GetValue(1).isValid());
    loose.SetValue(4, "x");
    EXPECT_EQ(loose.Note(), "");
}

TEST(TqroObject, CompareLookupsAndAssign)
{
    TStockList groups;
    groups.AddItem(1, "Zeta");
    groups.AddItem(2, "alpha");
    TStockList list;
    AddGroupLookup(list, groups);

    TStockItem *a = list.AddItem(1, "Bread", "", 1);
    TStockItem *b = list.AddItem(2, "apple", "", 2);
    EXPECT_EQ(a->GetValue(20).toString(), "Zeta");
    EXPECT_EQ(a->Compare(*b, 2), 1);    // names without regard to case
    EXPECT_EQ(a->Compare(*b, 20), 1);   // by the looked-up names
    EXPECT_EQ(a->Compare(*b, 77), TqroObject::NotComparable);

    b->SetNote("sweet");
    b->SetCount(4);
    a->AssignCommonProperties(*b);
    EXPECT_EQ(a->ID(), 1);
    EXPECT_EQ(a->Name(), "apple");
    EXPECT_EQ(a->Note(), "sweet");
    EXPECT_EQ(a->Count(), 4);
}

TEST(TqroDestroyListeningList, ObjectsLeaveWhenDestroyed)
{
    TStockList list;
    TStockItem *a = list.AddItem(1, "a");
    TStockItem *b = list.AddItem(2, "b");
    TqroDestroyListeningList listening;
    listening.Add(a);
    listening.Add(b);
    b->DeleteMe();
    ASSERT_EQ(listening.Count(), 1);
    EXPECT_EQ(listening.Items(0), a);
}

TEST(TqroDataSource, RootItemHandlesAndChangeNotices)
{
    TStockList list;
    list.RootItem().SetName("All");
    for (int id : {1, 2, 3})
        list.AddItem(id, QStringLiteral("item %1").arg(id));
    TqroDataSource source(&list);
    ModelTesting::Check(&source);
    source.SetColumnTags({2, 1});
    source.ShowRootItem = true;
    source.DataChanged();
    EXPECT_EQ(source.rowCount(), 4);
    EXPECT_EQ(source.index(0, 0).data().toString(), "All");
    EXPECT_EQ(source.index(0, 1).data().toString(), "All");   // the root answers its name in every column
    EXPECT_EQ(source.index(1, 0).data().toString(), "item 1");
    EXPECT_EQ(source.headerData(0, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(source.NativeCompareFunc(1, 2, 1), -1);

    TCountingListener listener;
    source.AddListener(&listener);
    QSignalSpy changed(&source, &QAbstractItemModel::dataChanged);
    source.OnSetValue = [](TqroDataSource *, int, int item, const QVariant &, bool &handled) { handled = item == 1; };
    source.SetValue(1, 1, 42);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(listener.Count, 0);
    source.setData(source.index(2, 0), "renamed");
    EXPECT_EQ(list.GetItem(1)->Name(), "renamed");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(listener.Count, 1);
    source.RemoveListener(&listener);
}

TEST(TqroDataSource, EditorShowsDifferentValuesOfASelection)
{
    TStockList list;
    list.AddItem(1, "a", "red");
    list.AddItem(2, "b", "blue");
    list.AddItem(3, "c", "red");
    TqroDataSource source(&list);
    source.SetColumnTags({2, 4});
    source.MultiItemEdit = true;
    QItemSelectionModel selection(&source);
    source.SetSelectionModel(&selection);
    selection.setCurrentIndex(source.index(0, 0), QItemSelectionModel::NoUpdate);

    TqroEdit edit;
    edit.SetTag(4);
    edit.DataSourceProperties().SetDataSource(&source);
    EXPECT_EQ(edit.text(), "red");   // nothing selected: the focused object

    selection.select(source.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.select(source.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    edit.DataSourceProperties().DataSourceRecordChanged();
    EXPECT_EQ(edit.text(), "red");   // both red
    EXPECT_FALSE(edit.DataSourceProperties().DifferentValue());

    selection.select(source.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    edit.DataSourceProperties().DataSourceRecordChanged();
    EXPECT_EQ(edit.text(), "");
    EXPECT_TRUE(edit.DataSourceProperties().DifferentValue());
    EXPECT_EQ(edit.PaintedOverText(), "<Different values>");

    // One value written to every selected object, with one notice to the editors.
    TCountingListener listener;
    source.AddListener(&listener);
    edit.setText("green");
    edit.DataSourceProperties().AfterPosting();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<TStockItem *>(list.GetItem(i))->Note(), "green");
    EXPECT_EQ(listener.Count, 1);
    EXPECT_FALSE(edit.DataSourceProperties().DifferentValue());
    EXPECT_EQ(edit.text(), "green");
    EXPECT_EQ(edit.PaintedOverText(), "");
    source.RemoveListener(&listener);
}

TEST(TqroComboBox, ValueByIdIndexOrText)
{
    TqroComboBox combo;
    combo.addItem("one", 11);
    combo.addItem("two", 22);
    combo.setCurrentIndex(-1);
    EXPECT_EQ(combo.GetValue().toInt(), 0);   // ID mode, nothing selected
    combo.SetValue(22);
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(combo.GetValue().toInt(), 22);

    combo.SetTextAsValue(true);
    combo.SetValue("three");
    EXPECT_EQ(combo.currentIndex(), -1);
    combo.SetValue("one");
    EXPECT_EQ(combo.GetValue().toString(), "one");
    combo.SetIndexAsValue(true);
    EXPECT_FALSE(combo.TextAsValue());
    combo.SetValue(QVariant());
    EXPECT_EQ(combo.GetValue().toInt(), -1);
}

namespace {
// Accepts the objects whose ID is not the one given.
class TSkipId : public TqroBaseFilter {
public:
    explicit TSkipId(int id) : FId(id) {}
    bool Accept(TqroObject *object) override { return object->ID() != FId; }

private:
    int FId;
};
} // namespace

TEST(TqroComboBox, FillsItemsFromALookupAndFollowsItsList)
{
    TStockList groups;
    groups.AddItem(1, "Zeta");
    groups.AddItem(2, "alpha");
    groups.AddItem(3, "Mid");
    TStockList list;
    AddGroupLookup(list, groups);
    TStockItem *item = list.AddItem(1, "Bread", "", 2);
    TqroDataSource source(&list);

    TqroComboBox combo;
    combo.SetTag(20);
    auto &properties = combo.DataSourceProperties();
    properties.EditValueIndex = 6;
    properties.ShowLookupValue = true;
    TSkipId skipMid(3);
    properties.Filter = &skipMid;
    properties.CustomCompareFunction = [](TqroObject *a, TqroObject *b) {
        return QString::compare(a->Name(), b->Name(), Qt::CaseInsensitive);
    };
    properties.SetDataSource(&source);
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), "alpha");
    EXPECT_EQ(combo.itemText(1), "Zeta");
    EXPECT_EQ(combo.currentText(), "alpha");   // the object's group
    EXPECT_EQ(properties.LookupDataSource().GetFocusedItem(), groups.GetItem(1));

    // A change of the source list refills the items (the combo box has no form: it counts as shown).
    properties.Filter = nullptr;
    groups.DataChanged();
    EXPECT_EQ(combo.count(), 3);

    // Choosing an item writes its key back.
    combo.SetValue(1);
    properties.AfterPosting();
    EXPECT_EQ(item->GroupID(), 1);

    // Filled by the handler instead; without a lookup for its tag the lookup source is let go.
    combo.OnFillComboBoxItems = [](TqroComboBox *sender, bool &handled) {
        sender->clear();
        sender->addItem("own", 1);
        handled = true;
    };
    properties.FillItems();
    EXPECT_EQ(combo.count(), 1);
    combo.OnFillComboBoxItems = nullptr;
    combo.SetTag(99);
    properties.FillItems();
    EXPECT_EQ(properties.LookupDataSource().ObjectList(), nullptr);
}

TEST(TqroComboBox, LetsGoOfASourceListThatIsDestroyed)
{
    auto groups = std::make_unique<TStockList>();
    groups->AddItem(1, "Zeta");
    TStockList list;
    AddGroupLookup(list, *groups);
    TqroDataSource source(&list);
    TqroComboBox combo;
    combo.SetTag(20);
    combo.DataSourceProperties().EditValueIndex = 6;
    combo.DataSourceProperties().SetDataSource(&source);
    EXPECT_EQ(combo.count(), 1);
    groups.reset();
    EXPECT_EQ(combo.DataSourceProperties().LookupDataSource().ObjectList(), nullptr);
    list.DataLookupList().Items.clear();
}

TEST(TqroDataSourceComponent, FeedsItsDataSourceThroughEvents)
{
    TqroDataSourceComponent component;
    std::vector<QVariant> written;
    component.SetOnGetRecordCount([](TqroDataSource *, int &count, bool &handled) {
        count = 3;
        handled = true;
    });
    component.SetOnGetValue([](TqroDataSource *, int record, int item, QVariant &value, bool &handled) {
        value = record * 10 + item;
        handled = true;
    });
    component.SetOnSetValue([&](TqroDataSource *, int, int, const QVariant &value, bool &handled) {
        written.push_back(value);
        handled = true;
    });
    TqroDataSource &source = component.DataSource();
    source.SetColumnTags({1, 2});
    source.DataChanged();
    QAbstractItemModelTester tester(&source, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(source.rowCount(), 3);
    EXPECT_EQ(source.data(source.index(2, 1)).toInt(), 22);
    source.SetValue(1, 2, "x");
    EXPECT_EQ(written, std::vector<QVariant>{QVariant("x")});
}

namespace {
// root: a (1) with child c (3), and b (2).
struct TTreeFixture {
    TTreeFixture()
    {
        a = list.AddItem(1, "a");
        b = list.AddItem(2, "b");
        c = list.AddItem(3, "c");
        list.RootItem().ChildList().Add(a);
        list.RootItem().ChildList().Add(b);
        a->ChildList().Add(c);
    }
    TStockList list;
    TStockItem *a, *b, *c;
};
} // namespace

TEST(TqroDataSource, TreeShapeByRecordIndexOrObject)
{
    for (const bool handleIsObject : {false, true}) {
        SCOPED_TRACE(handleIsObject);
        TTreeFixture tree;
        TqroDataSource source(&tree.list);
        source.HandleIsObject = handleIsObject;
        source.SetColumnTags({2});
        const qintptr root = source.GetRootRecordHandle();
        ASSERT_EQ(source.GetChildCount(root), 2);
        const qintptr a = source.GetChildRecordHandle(root, 0);
        EXPECT_EQ(source.GetItemByRecordHandle(a), tree.a);
        EXPECT_EQ(source.GetChildCount(a), 1);
        const qintptr c = source.GetChildRecordHandle(a, 0);
        EXPECT_EQ(source.GetKeyValue(c), 3);
        EXPECT_EQ(source.GetParentKeyValue(c), 1);
        EXPECT_EQ(source.GetChildRecordHandle(a, 1), TqroDataSource::NullRecordHandle);

        TqroTreeModel model(&source);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        const QModelIndex nodeC = model.index(0, 0, model.index(0, 0));
        EXPECT_EQ(nodeC.data().toString(), "c");
        EXPECT_EQ(model.parent(nodeC), model.index(0, 0));
        model.setData(nodeC, "renamed");
        EXPECT_EQ(tree.c->Name(), "renamed");

        // A filter drops c from its parent's records as well.
        TSkipId skipC(3);
        tree.list.Select(&skipC);
        EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
        tree.list.Select(nullptr);
        EXPECT_EQ(model.rowCount(model.index(0, 0)), 1);
    }
}

namespace {
// Stored objects by ID, and a counter for new IDs.
class TMemoryAdapter : public IqroDataAdapter, public IqroIdGenerator {
public:
    IqroIdGenerator *IdGenerator() override { return this; }
    int GetNewId(TqroObjectList &) override { return ++Counter; }
    void Load(TqroObjectList &list, const std::vector<int> &ids) override
    {
        for (const int id : ids)
            if (Stored.contains(id)) {
                auto item = list.CreateItem();
                item->SetID(id);
                item->SetName(Stored[id].first);
                list.Add(std::move(item))->SetValue(QStringLiteral("Note"), Stored[id].second);
            }
    }
    int Counter = 100;
    QMap<int, std::pair<QString, QString>> Stored;
};

class TFollowingList : public TStockList {
public:
    void DoOnForeignItemIdChanged(const TqroIdChangeNotification &, TqroObject *item, int oldId) override
    {
        Changes.emplace_back(oldId, item->ID());
    }
    std::vector<std::pair<int, int>> Changes;
};
} // namespace

TEST(TqroObject, NewIdsAreToldToListeningLists)
{
    TStockList list;
    TStockItem *item = list.AddItem(5, "a");
    list.AddItem(7, "b");
    EXPECT_EQ(item->GetNewId(), 5);   // no generator
    TMemoryAdapter adapter;
    list.SetDataAdapter(&adapter);
    list.DontGenerateId = true;
    EXPECT_EQ(item->GetNewId(), 5);
    list.DontGenerateId = false;
    list.SetIndexed(true);

    auto following = std::make_unique<TFollowingList>();
    list.AddIdChangeListener(following.get());
    EXPECT_EQ(item->GetNewId(), 101);
    EXPECT_EQ(list.FindKey(101), item);
    EXPECT_EQ(list.FindKey(5), nullptr);
    EXPECT_EQ(following->Changes, (std::vector<std::pair<int, int>>{{5, 101}}));
    following.reset();   // a listening list that goes is no longer told
    EXPECT_EQ(item->GetNewId(), 102);
    EXPECT_TRUE(list.IdChangeListeners().empty());
}

TEST(TqroObject, AssignValuesFromIdLoadsAClone)
{
    TMemoryAdapter adapter;
    adapter.Stored[9] = {"stored", "kept note"};
    TStockList list;
    list.SetDataAdapter(&adapter);
    TStockItem *item = list.AddItem(3, "mine", "old");
    item->AssignValuesFromId(9);
    EXPECT_EQ(item->ID(), 3);
    EXPECT_EQ(item->Name(), "stored");
    EXPECT_EQ(item->Note(), "kept note");
    item->AssignValuesFromId(10);   // not stored: nothing changes
    EXPECT_EQ(item->Name(), "stored");
    EXPECT_EQ(list.Count(), 1);
}

TEST(TqroChildTreeItemList, DestroyedObjectsLeaveTheTree)
{
    TTreeFixture tree;
    tree.list.DeleteObject(tree.c);
    EXPECT_EQ(tree.a->ChildList().Count(), 0);
    tree.list.DeleteObject(tree.a);
    EXPECT_EQ(tree.list.RootItem().ChildList().Count(), 1);
}

TEST(TqroVirtualTreeList, CaptionsAndSelectionFollowTheDataSource)
{
    TTreeFixture tree;
    TqroDataSource source(&tree.list);
    source.SetColumnTags({2, 4});
    TqroVirtualTreeList view;
    view.AutoSetCaptions = true;
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.SetDataSource(&source);
    EXPECT_EQ(view.model()->headerData(1, Qt::Horizontal).toString(), "Note");

    TCountingListener listener;
    source.AddListener(&listener);
    const QModelIndex nodeC = view.model()->index(0, 0, view.model()->index(0, 0));
    view.selectionModel()->setCurrentIndex(nodeC, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view.selectionModel()->select(view.model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(source.GetFocusedItem(), tree.c);
    const auto selected = source.GetSelectedList();
    ASSERT_EQ(selected->Count(), 2);
    EXPECT_EQ(selected->Items(0), tree.c);
    EXPECT_EQ(selected->Items(1), tree.b);
    EXPECT_GE(listener.Count, 1);
    source.RemoveListener(&listener);
}

TEST(TqroObject, EnumerationsAreRangeCheckedAndCompareByName)
{
    TStockList list;
    TStockItem *drink = list.AddItem(1, "tea");
    TStockItem *food = list.AddItem(2, "bun");
    drink->SetValue(5, 2);
    EXPECT_EQ(drink->Kind(), TStockItem::kDrink);
    for (const QVariant &bad : {QVariant(3), QVariant(-1), QVariant(QDate(2026, 1, 1))}) {
        EXPECT_THROW(drink->SetValue(5, bad), ERangeError) << bad.toString().toStdString();
        EXPECT_EQ(drink->Kind(), TStockItem::kDrink);
    }
    food->SetValue(5, "kFood");
    // "kDrink" sorts before "kFood", although its number is higher.
    EXPECT_EQ(drink->Compare(*food, 5), -1);
    EXPECT_EQ(food->Compare(*drink, 5), 1);
}

TEST(TqroObject, AssignCopiesIntoOwnedObjectsInsteadOfSharingThem)
{
    TStockList list;
    TStockItem *a = list.AddItem(1, "a");
    TStockItem *b = list.AddItem(2, "b");
    TStockLabel *own = a->Label();
    b->Label()->SetText("fragile");
    a->Assign(*b);
    EXPECT_EQ(a->Label(), own);
    EXPECT_NE(a->Label(), b->Label());
    EXPECT_EQ(a->Label()->Text(), "fragile");
    b->Label()->SetText("changed later");
    EXPECT_EQ(a->Label()->Text(), "fragile");
}

TEST(TqroDataSource, RowsFollowTheListOneObjectAtATime)
{
    TStockList list;
    for (int id : {1, 2, 3})
        list.AddItem(id, QStringLiteral("item %1").arg(id), QStringLiteral("note %1").arg(id));
    TqroDataSource source(&list);
    ModelTesting::Check(&source);
    source.SetColumnTags({2, 4});
    source.sort(0, Qt::DescendingOrder);
    QItemSelectionModel selection(&source);
    selection.select(source.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);   // item 2
    QSignalSpy inserted(&source, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&source, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&source, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&source, &QAbstractItemModel::modelReset);

    TStockItem *added = list.AddItem(4, "item 4");
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);   // first, sorted descending
    added->SetValue(4, "written");   // a value written through the object repaints its row
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    list.GetItem(0)->DeleteMe();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 3);
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(selection.selectedRows()[0].data().toString(), "item 2");

    // Objects added inside an update bracket are counted at its end.
    list.BeginUpdate();
    list.AddItem(5, "item 5");
    list.AddItem(6, "item 6");
    list.EndUpdate();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(source.rowCount(), 5);
    EXPECT_EQ(source.index(0, 0).data().toString(), "item 6");
}

TEST(TqroDataSource, EventFedCellsAreFormattedByTheirColumn)
{
    TqroDataSourceComponent component;
    TqroDataSource &source = component.DataSource();
    component.SetOnGetRecordCount([](TqroDataSource *, int &count, bool &handled) {
        count = 2;
        handled = true;
    });
    component.SetOnGetValue([](TqroDataSource *, qintptr record, int, QVariant &value, bool &handled) {
        value = QVariant::fromValue(Money::FromRaw(record == 0 ? 125000 : -9999));
        handled = true;
    });
    source.SetColumns({{.Tag = 7, .Caption = "Price", .Kind = TqColumnKind::Money}});
    source.DataChanged();
    EXPECT_EQ(source.index(0, 0).data().toString(), "12.50");
    EXPECT_EQ(source.index(1, 0).data().toString(), "-1.00");
    EXPECT_EQ(source.index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(source.headerData(0, Qt::Horizontal).toString(), "Price");
    source.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(source.index(0, 0).data().toString(), "-1.00");
}

TEST(TqroDataSource, DetailLevelShowsTheRecordsOfTheFocusedMaster)
{
    TStockList groups;
    groups.AddItem(1, "Drinks");
    groups.AddItem(2, "Bakery");
    TStockList list;
    AddGroupLookup(list, groups);
    list.AddItem(10, "tea", "", 1);
    list.AddItem(11, "bun", "", 2);
    list.AddItem(12, "coffee", "", 1);
    list.AddItem(13, "cake", "", 2);
    TqroDataSource master(&groups);
    master.SetColumnTags({2});
    QItemSelectionModel focus(&master);
    master.SetSelectionModel(&focus);
    TqroDataSource detail(&list);
    ModelTesting::Check(&detail);
    detail.SetColumnTags({2});
    detail.SetMaster(&master);
    EXPECT_EQ(detail.rowCount(), 0);   // no focused master

    focus.setCurrentIndex(master.index(1, 0), QItemSelectionModel::NoUpdate);
    int count = -1;
    EXPECT_EQ(detail.DetailRecordHandleToGlobalRecordHandle(0, &count), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(detail.DetailRecordHandleToGlobalRecordHandle(1), 3);
    EXPECT_EQ(detail.DetailRecordHandleToGlobalRecordHandle(2), 2);   // beyond the details: itself
    ASSERT_EQ(detail.rowCount(), 2);   // the detail followed the master's focus
    EXPECT_EQ(detail.index(1, 0).data().toString(), "cake");
    EXPECT_EQ(detail.GetItemByRecordHandle(0)->Name(), "bun");

    focus.setCurrentIndex(master.index(0, 0), QItemSelectionModel::NoUpdate);
    EXPECT_EQ(detail.index(1, 0).data().toString(), "coffee");
    list.AddItem(14, "juice", "", 1);
    EXPECT_EQ(detail.rowCount(), 3);

    detail.SetMaster(nullptr);
    EXPECT_EQ(detail.rowCount(), 5);
    EXPECT_EQ(detail.DetailRecordHandleToGlobalRecordHandle(1, &count), 1);
    EXPECT_EQ(count, 0);
}

TEST(TqroComboBox, WritesTheChoiceBackAndShowsTheStoredValueOnLeaving)
{
    TStockList groups;
    groups.AddItem(1, "Drinks");
    groups.AddItem(2, "Bakery");
    TStockList list;
    AddGroupLookup(list, groups);
    TStockItem *item = list.AddItem(10, "tea", "", 1);
    TqroDataSource source(&list);
    TqroComboBox combo;
    combo.SetTag(20);
    combo.DataSourceProperties().EditValueIndex = 6;
    combo.DataSourceProperties().ShowLookupValue = true;
    combo.DataSourceProperties().SetDataSource(&source);
    EXPECT_EQ(combo.currentText(), "Drinks");

    // The user picks "Bakery": the object's group follows at once.
    combo.setCurrentIndex(1);
    emit combo.activated(1);
    EXPECT_EQ(item->GroupID(), 2);

    // Moved without a choice, the box shows the stored value again when it is left.
    combo.setCurrentIndex(0);
    EXPECT_EQ(item->GroupID(), 2);
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&combo, &leave);
    EXPECT_EQ(combo.currentText(), "Bakery");
}

TEST(TqroTreeModel, FollowsObjectsThatComeAndGo)
{
    TTreeFixture tree;
    TqroDataSource source(&tree.list);
    source.SetColumnTags({2, 4});
    TqroTreeModel model(&source);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    tree.c->SetValue(4, "changed");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().data().toString(), "c");

    TStockItem *d = tree.list.AddItem(4, "d");
    tree.b->ChildList().Add(d);
    tree.list.DataChanged();   // the child lists changed: the tree is read again
    EXPECT_EQ(model.rowCount(model.index(1, 0)), 1);
    tree.list.DeleteObject(d);
    EXPECT_EQ(model.rowCount(model.index(1, 0)), 0);
}

#include "qroBaseClassesTest.moc"

TEST(qroReportData, ListsPrintThroughReportsByValueName)
{
    TStockList list;
    list.AddItem(1, "Flour", "bag [25 kg]")->SetCount(3);
    list.AddItem(2, "Salt", "")->SetCount(7);
    const std::shared_ptr<IReportDataSet> data = ReportDataSetOf(list);
    ASSERT_EQ(data->RowCount(), 2);
    EXPECT_EQ(data->Value(1, data->FieldIndex("name")), QVariant("Salt"));
    EXPECT_EQ(data->Value(0, data->FieldIndex("Count")), QVariant(3));
    EXPECT_EQ(data->FieldIndex("NoSuchValue"), -1);
    EXPECT_FALSE(data->Value(0, -1).isValid());

    TReport report;
    report.LoadFromData("<TfrxReport><TfrxReportPage Name=\"P\"><TfrxMasterData Name=\"M\" Height=\"18\" DataSetName=\"Stock\">"
                        "<TfrxMemoView Name=\"T\" Width=\"400\" Height=\"18\" Text=\"[Stock.&#34;Name&#34;] x [Stock.&#34;Count&#34;] [Stock.&#34;Note&#34;]\"/>"
                        "</TfrxMasterData></TfrxReportPage></TfrxReport>",
                        "stock.fr3");
    report.SetDataSet("Stock", data);
    QTemporaryDir dir;
    report.Export(dir.filePath("stock.txt"), TReportExportFormat::Text);
    QFile text(dir.filePath("stock.txt"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_EQ(text.readAll(), "Flour x 3 bag [25 kg]\nSalt x 7\n");
}
