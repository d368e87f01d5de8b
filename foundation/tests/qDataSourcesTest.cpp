#include "foundation/qDataSources.h"
#include "foundation/tests/ModelTesting.h"

#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A tree object with a text (value 3) and a number (value 4).
class TNoteObject : public TqTreeObject {
public:
    QVariant GetValue(int valueIndex) const override
    {
        switch (valueIndex) {
        case 3: return Note;
        case 4: return Amount;
        default: return TqTreeObject::GetValue(valueIndex);
        }
    }
    void SetValue(int valueIndex, const QVariant &value) override
    {
        if (valueIndex == 2)
            SetName(value.toString());
        else if (valueIndex == 3)
            Note = value.toString();
        else if (valueIndex == 4)
            Amount = value.toInt();
        TqTreeObject::SetValue(valueIndex, value);
    }
    // Native order: by amount, whatever the value index.
    int Compare(const TqObject &other, int) const override
    {
        const int theirs = static_cast<const TNoteObject &>(other).Amount;
        return Amount < theirs ? -1 : Amount > theirs ? 1 : 0;
    }
    QString Note;
    int Amount = 0;
};

class TAmountFilter : public TqBaseFilter {
public:
    bool Accept(TqObject *object) override { return static_cast<TNoteObject *>(object)->Amount >= Minimum; }
    bool Active() const override { return IsActive; }
    int Minimum = 0;
    bool IsActive = true;
};

struct Row {
    int ID;
    const char *Name;
    int ParentID;
    int Amount;
};

TNoteObject *AddNote(TqObjectList &list, const Row &row)
{
    auto object = list.CreateItem();
    auto *note = static_cast<TNoteObject *>(object.get());
    note->SetID(row.ID);
    note->SetName(QString::fromUtf8(row.Name));
    note->SetParentID(row.ParentID);
    note->Amount = row.Amount;
    list.Add(std::move(object));
    return note;
}

std::unique_ptr<TqObjectList> NoteList(std::initializer_list<Row> rows)
{
    auto list = std::make_unique<TqObjectList>(ItemClassOf<TNoteObject>());
    for (const Row &row : rows)
        AddNote(*list, row);
    return list;
}

std::vector<TqColumn> Columns(std::initializer_list<int> tags)
{
    std::vector<TqColumn> columns;
    for (int tag : tags)
        columns.push_back({tag, QString::number(tag)});
    return columns;
}

using ModelTesting::Check;
using ModelTesting::Column;

} // namespace

TEST(TqDataSource, ColumnsShowValuesByTag)
{
    auto list = NoteList({{5, "five", 0, 50}, {2, "two", 0, 20}, {9, "nine", 0, 90}});
    TqDataSource source(list.get());
    Check(&source);
    source.SetColumns(Columns({1, 2, 77}));

    EXPECT_EQ(source.rowCount(), 3);
    EXPECT_EQ(Column(source, 0), QStringList({"5", "2", "9"}));
    EXPECT_EQ(Column(source, 1), QStringList({"five", "two", "nine"}));
    EXPECT_FALSE(source.index(0, 2).data().isValid());   // a tag no object answers: empty
    EXPECT_EQ(source.GetItemHandle(1), 2);
    EXPECT_EQ(source.headerData(1, Qt::Horizontal).toString(), "2");
}

TEST(TqDataSource, ListSelectionLimitsTheGridButNotTheFilteredSource)
{
    auto list = NoteList({{1, "a", 0, 10}, {2, "b", 0, 20}, {3, "c", 0, 30}});
    TqDataSource grid(list.get());
    TqDataSourceEx own(list.get());
    Check(&grid);
    Check(&own);
    grid.SetColumns(Columns({1}));
    own.SetColumns(Columns({1}));

    TAmountFilter selection;
    selection.Minimum = 20;
    list->Select(&selection);
    EXPECT_EQ(Column(grid, 0), QStringList({"2", "3"}));
    EXPECT_EQ(Column(own, 0), QStringList({"1", "2", "3"}));

    TAmountFilter filter;
    filter.Minimum = 30;
    own.SetFilter(&filter);
    EXPECT_EQ(Column(own, 0), QStringList({"3"}));

    // Switching the filter off counts at once; switching it on again uses the list kept.
    filter.IsActive = false;
    EXPECT_EQ(own.GetRecordCount(), 3);
    filter.IsActive = true;
    EXPECT_EQ(own.GetRecordCount(), 1);
    list->Select(nullptr);
}

TEST(TqDataSource, EditsGoThroughSetValueAndRedrawTheRow)
{
    auto list = NoteList({{1, "a", 0, 10}, {2, "b", 0, 20}});
    int changedIndex = 0;
    list->OnObjectValueChanged = [&](TqObject *, int valueIndex) { changedIndex = valueIndex; };
    for (auto make : {+[](TqObjectList *l) -> std::unique_ptr<TqDataSource> { return std::make_unique<TqDataSource>(l); },
                      +[](TqObjectList *l) -> std::unique_ptr<TqDataSource> { return std::make_unique<TqDataSourceEx>(l); },
                      +[](TqObjectList *l) -> std::unique_ptr<TqDataSource> { return std::make_unique<TqMasterDetailDataSource>(l); }}) {
        auto source = make(list.get());
        Check(source.get());
        source->SetColumns(Columns({2, 3}));
        source->SetEditable(true);
        QSignalSpy changed(source.get(), &QAbstractItemModel::dataChanged);
        EXPECT_TRUE(source->flags(source->index(1, 1)) & Qt::ItemIsEditable);
        EXPECT_TRUE(source->setData(source->index(1, 1), QStringLiteral("new note")));
        EXPECT_EQ(static_cast<TNoteObject *>(list->Items(1))->Note, "new note");
        EXPECT_EQ(changedIndex, 3);
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
        changedIndex = 0;
    }
}

TEST(TqDataSource, FollowsListChanges)
{
    auto list = NoteList({{1, "a", 0, 10}, {2, "b", 0, 20}, {3, "c", 0, 30}});
    TqDataSource grid(list.get());
    TqDataSourceEx filtered(list.get());
    Check(&grid);
    Check(&filtered);
    grid.SetColumns(Columns({1, 2}));
    filtered.SetColumns(Columns({1, 2}));
    TAmountFilter filter;
    filter.Minimum = 20;
    filtered.SetFilter(&filter);

    TNoteObject *added = AddNote(*list, {4, "d", 0, 40});
    AddNote(*list, {5, "e", 0, 5});
    EXPECT_EQ(Column(grid, 0), QStringList({"1", "2", "3", "4", "5"}));
    EXPECT_EQ(Column(filtered, 0), QStringList({"2", "3", "4"}));

    QSignalSpy changed(&filtered, &QAbstractItemModel::dataChanged);
    added->SetName("dd");
    list->DataChanged(added);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 2);

    list->DeleteObject(list->FindKey(3));
    EXPECT_EQ(Column(grid, 0), QStringList({"1", "2", "4", "5"}));
    EXPECT_EQ(Column(filtered, 1), QStringList({"b", "dd"}));

    // Inside an update bracket the views hear of the load once, at its end.
    QSignalSpy resets(&filtered, &QAbstractItemModel::modelReset);
    list->BeginUpdate();
    list->Clear();
    EXPECT_EQ(filtered.rowCount(), 0);
    EXPECT_EQ(grid.rowCount(), 0);
    AddNote(*list, {7, "g", 0, 70});
    AddNote(*list, {8, "h", 0, 1});
    list->EndUpdate();
    EXPECT_EQ(resets.count(), 2);   // cleared, loaded
    EXPECT_EQ(Column(filtered, 0), QStringList({"7"}));
    EXPECT_EQ(Column(grid, 0), QStringList({"7", "8"}));

    // The filtered records go with the list; nothing freed is read afterwards.
    list.reset();
    EXPECT_EQ(filtered.rowCount(), 0);
    EXPECT_EQ(grid.rowCount(), 0);
    EXPECT_EQ(filtered.GetObject(0), nullptr);
    EXPECT_FALSE(filtered.index(0, 0).isValid());
}

TEST(TqDataSource, ChangingOrDroppingTheListOrFilter)
{
    auto first = NoteList({{1, "a", 0, 10}, {2, "b", 0, 20}});
    auto second = NoteList({{3, "c", 0, 30}, {4, "d", 0, 40}, {5, "e", 0, 5}});
    TqDataSourceEx source(first.get());
    Check(&source);
    source.SetColumns(Columns({1}));
    auto filter = std::make_unique<TAmountFilter>();
    filter->Minimum = 15;
    source.SetFilter(filter.get());
    EXPECT_EQ(Column(source, 0), QStringList({"2"}));

    source.SetObjectList(second.get());   // rebuilt for the new list
    EXPECT_EQ(Column(source, 0), QStringList({"3", "4"}));
    EXPECT_EQ(first->Sources().size(), 0u);

    // No list: nothing shows, and the old list's objects are no longer held.
    source.SetObjectList(nullptr);
    EXPECT_EQ(source.rowCount(), 0);
    second.reset();
    source.SetObjectList(first.get());
    EXPECT_EQ(Column(source, 0), QStringList({"2"}));

    filter.reset();   // a destroyed filter is dropped
    EXPECT_EQ(source.Filter(), nullptr);
    EXPECT_EQ(Column(source, 0), QStringList({"1", "2"}));
}

TEST(TqDataSource, SortsByValueOrNativelyAndKeepsPersistentRows)
{
    auto list = NoteList({{1, "pear", 0, 30}, {2, "Apple", 0, 10}, {3, "banana", 0, 20}, {4, "apple", 0, 5}});
    TqDataSourceEx byValue(list.get());
    Check(&byValue);
    byValue.SetColumns(Columns({1, 2}));
    const QPersistentModelIndex pear = byValue.index(0, 1);

    byValue.sort(1, Qt::AscendingOrder);   // texts without regard to case; ties keep list order
    EXPECT_EQ(Column(byValue, 0), QStringList({"2", "4", "3", "1"}));
    EXPECT_EQ(pear.row(), 3);
    EXPECT_EQ(pear.data().toString(), "pear");
    byValue.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(Column(byValue, 0), QStringList({"4", "3", "2", "1"}));

    // The order is applied again when the list changes.
    AddNote(*list, {9, "z", 0, 1});
    EXPECT_EQ(Column(byValue, 0), QStringList({"9", "4", "3", "2", "1"}));
    EXPECT_EQ(byValue.RowOfRecord(byValue.GetRecordIndex(list->FindKey(9))), 0);

    TqDataSource native(list.get());   // sorts by the objects' Compare (the amount)
    Check(&native);
    native.SetColumns(Columns({1, 2}));
    native.sort(1, Qt::AscendingOrder);
    EXPECT_EQ(Column(native, 0), QStringList({"9", "4", "2", "3", "1"}));
}

TEST(TqDetailSource, ShowsTheSubitemsOfTheMasterRecord)
{
    TqObjectList masters(ItemClassOf<TqMasterObject>());
    for (int id : {1, 2}) {
        auto master = masters.CreateItem();
        master->SetID(id);
        auto *subitems = &static_cast<TqMasterObject *>(master.get())->Subitems();
        for (int i = 0; i < id; ++i) {
            auto item = subitems->CreateItem();
            item->SetID(id * 10 + i);
            subitems->Add(std::move(item));
        }
        masters.Add(std::move(master));
    }
    TqDetailSource detail(&masters);
    Check(&detail);
    detail.SetColumns(Columns({1}));
    EXPECT_EQ(detail.rowCount(), 0);
    detail.SetMasterRecordIndex(1);
    EXPECT_EQ(Column(detail, 0), QStringList({"20", "21"}));
    EXPECT_TRUE(detail.GetDetailHasChildren(1));
    EXPECT_FALSE(detail.GetDetailHasChildren(2));
}

namespace {

// Details are the notes whose ParentID is the master's ID.
class TNoteDetails : public TqMasterDetailDataSource {
public:
    using TqMasterDetailDataSource::TqMasterDetailDataSource;
    bool IsDetailOfMaster(TqObject *master, TqObject *detail) const override
    {
        return static_cast<TNoteObject *>(detail)->ParentID() == master->ID();
    }
};

} // namespace

TEST(TqMasterDetailDataSource, DetailLevelFollowsTheMasterRecord)
{
    auto masterList = NoteList({{1, "one", 0, 0}, {2, "two", 0, 0}, {3, "three", 0, 0}});
    auto detailList = NoteList({{10, "x", 1, 0}, {11, "y", 2, 0}, {12, "z", 1, 0}});
    TNoteDetails master(masterList.get());
    TNoteDetails detail(detailList.get());
    Check(&master);
    Check(&detail);
    master.SetColumns(Columns({1, 2}));
    detail.SetColumns(Columns({1, 2}));
    EXPECT_EQ(detail.rowCount(), 3);   // not yet a detail level: every record

    detail.SetMaster(&master);
    detail.SetMasterRecordIndex(0);
    EXPECT_EQ(Column(detail, 0), QStringList({"10", "12"}));
    int count = -1;
    EXPECT_EQ(detail.DetailRecordHandleToGlobalRecordHandle(1, &count), 2);
    EXPECT_EQ(count, 2);
    // A handle beyond the details falls back to the filtered record of that index.
    EXPECT_EQ(detail.DetailRecordHandleToGlobalRecordHandle(2, &count), 2);
    EXPECT_EQ(detail.GetObjectByRecordHandle(2)->ID(), 12);
    EXPECT_EQ(detail.GetObjectByRecordHandle(5), nullptr);
    EXPECT_EQ(detail.FilteredRecordCount(), 3);

    EXPECT_TRUE(master.GetDetailHasChildren(0, &detail));
    EXPECT_TRUE(master.GetDetailHasChildren(1, &detail));
    EXPECT_FALSE(master.GetDetailHasChildren(2, &detail));   // no expand button
    TqDataSource plain(detailList.get());
    EXPECT_FALSE(master.GetDetailHasChildren(0, &plain));

    detail.SetMasterRecordIndex(2);
    EXPECT_EQ(detail.rowCount(), 0);

    // A change at the detail level reloads master and detail; a new detail shows.
    detail.SetMasterRecordIndex(1);
    QSignalSpy masterResets(&master, &QAbstractItemModel::modelReset);
    AddNote(*detailList, {13, "w", 2, 0});
    EXPECT_EQ(masterResets.count(), 1);
    EXPECT_EQ(Column(detail, 0), QStringList({"11", "13"}));

    // Without the master's records there is no detail to show.
    masterList.reset();
    EXPECT_EQ(detail.rowCount(), 0);
}

TEST(TqTreeDataSource, BuildsTheTreeFromKeyAndParentKey)
{
    auto list = NoteList({{1, "food", 0, 0}, {2, "fruit", 1, 0}, {3, "apple", 2, 0}, {4, "drinks", 0, 0},
                          {5, "orphan", 99, 0}, {6, "loop a", 7, 0}, {7, "loop b", 6, 0}});
    TqTreeDataSource tree(list.get());
    Check(&tree);
    tree.SetColumns(Columns({2, 1}));
    // Unknown parents and the record closing a circle become top-level nodes.
    EXPECT_EQ(Column(tree, 0), QStringList({"food", "drinks", "orphan", "loop b"}));
    const QModelIndex food = tree.index(0, 0);
    EXPECT_EQ(Column(tree, 0, food), QStringList({"fruit"}));
    const QModelIndex fruit = tree.index(0, 0, food);
    EXPECT_EQ(Column(tree, 0, fruit), QStringList({"apple"}));
    EXPECT_EQ(Column(tree, 0, tree.index(3, 0)), QStringList({"loop a"}));
    EXPECT_EQ(tree.parent(tree.index(0, 0, fruit)), fruit);
    EXPECT_EQ(tree.GetKeyValue(2).toInt(), 3);
    EXPECT_EQ(tree.GetParentKeyValue(2).toInt(), 2);
    EXPECT_FALSE(tree.GetKeyValue(70).isValid());

    // A new parent moves the node; an edit goes through SetValue.
    static_cast<TNoteObject *>(list->FindKey(3))->SetParentID(4);
    list->DataChanged(list->FindKey(3));
    EXPECT_EQ(Column(tree, 0, tree.index(1, 0)), QStringList({"apple"}));
    tree.setData(tree.index(0, 0, tree.index(1, 0)), QStringLiteral("pear"));
    EXPECT_EQ(list->FindKey(3)->Name(), "pear");

    tree.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(Column(tree, 0), QStringList({"drinks", "food", "loop b", "orphan"}));
}

TEST(TqTreeDataSource, FilterAndListChanges)
{
    auto list = NoteList({{1, "a", 0, 10}, {2, "b", 1, 20}, {3, "c", 1, 30}});
    TqTreeDataSource tree(list.get());
    Check(&tree);
    tree.SetColumns(Columns({1}));
    TAmountFilter filter;
    filter.Minimum = 20;
    tree.SetFilter(&filter);
    EXPECT_EQ(Column(tree, 0), QStringList({"2", "3"}));   // the parent filtered out: top level

    list->DeleteObject(list->FindKey(3));
    EXPECT_EQ(Column(tree, 0), QStringList({"2"}));
    list->Clear();
    EXPECT_EQ(tree.rowCount(), 0);
    AddNote(*list, {8, "h", 0, 80});
    EXPECT_EQ(tree.rowCount(), 0);   // additions wait for a refresh of the filter
    tree.RefreshFilter();
    EXPECT_EQ(Column(tree, 0), QStringList({"8"}));
    list.reset();
    EXPECT_EQ(tree.rowCount(), 0);
}

TEST(TqRootedTreeDataSource, OneRootAboveTheTopObjects)
{
    auto list = NoteList({{1, "a", 0, 0}, {2, "b", 0, 0}, {3, "c", 0, 0}});
    TqRootedTreeDataSource tree(list.get());
    Check(&tree);
    tree.SetColumns(Columns({2, 1}));
    EXPECT_EQ(tree.GetRecordCount(), 4);
    EXPECT_EQ(tree.GetRecordHandle(0), -1);
    EXPECT_EQ(tree.GetKeyValue(-1).toInt(), 0);
    ASSERT_EQ(tree.rowCount(), 1);
    const QModelIndex root = tree.index(0, 0);
    EXPECT_EQ(root.data().toString(), "ROOT");
    EXPECT_FALSE(tree.index(0, 1).data().isValid());
    EXPECT_EQ(Column(tree, 0, root), QStringList({"a", "b", "c"}));

    list.reset();
    EXPECT_EQ(tree.rowCount(), 1);
    EXPECT_EQ(tree.rowCount(tree.index(0, 0)), 0);
}
