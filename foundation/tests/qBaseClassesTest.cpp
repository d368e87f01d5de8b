#include "foundation/qBaseClasses.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <random>

namespace {

int AliveObjects = 0;

// An object that counts how many of its kind are alive.
class TCountedObject : public TqObject {
public:
    TCountedObject() { ++AliveObjects; }
    ~TCountedObject() override { --AliveObjects; }
};

// A source that records what it hears and, like a filtered grid source, keeps its own list of
// objects, checking on every notice that none of them has been freed yet.
class TRecordingSource : public TqListSource {
public:
    explicit TRecordingSource(TqObjectList *list) : List(list) { List->AttachSource(this); }
    ~TRecordingSource() override
    {
        if (List)
            List->DetachSource(this);
    }
    void OnAddObject(TqObject *object) override
    {
        Events.push_back("add " + std::to_string(object->ID()));
        Filtered.push_back(object);
    }
    void OnDeleteObject(TqObject *object) override
    {
        Events.push_back("delete " + std::to_string(object->ID()));
        Filtered.erase(std::remove(Filtered.begin(), Filtered.end(), object), Filtered.end());
    }
    void ObjectInserted(TqObject *object) override
    {
        Events.push_back("inserted " + std::to_string(object->ID()) + " record " + std::to_string(List->GetRecordIndex(object)));
    }
    void ObjectRemoved(TqObject *object) override
    {
        Events.push_back("removed " + std::to_string(object->ID()) + " record " + std::to_string(List->GetRecordIndex(object)));
    }
    void DataChanged(TqObject *object) override
    {
        Events.push_back(object ? "changed " + std::to_string(object->ID()) : "changed");
    }
    void ListClearing() override
    {
        Events.push_back("clearing");
        AliveWhenTold = AliveObjects;
        Filtered.clear();
    }
    void ListDestroying() override
    {
        Events.push_back("destroying");
        AliveWhenTold = AliveObjects;
        Filtered.clear();
        List = nullptr;
    }

    TqObjectList *List;
    std::vector<std::string> Events;
    std::vector<TqObject *> Filtered;
    int AliveWhenTold = -1;
};

class TIDFilter : public TqBaseFilter {
public:
    explicit TIDFilter(int below) : Below(below) {}
    bool Accept(TqObject *object) override { return object->ID() < Below; }
    int Below;
};

TqObject *AddWithID(TqObjectList &list, int id, const QString &name = QString())
{
    auto object = list.CreateItem();
    object->SetID(id);
    object->SetName(name);
    TqObject *added = object.get();
    list.Add(std::move(object));
    return added;
}

std::vector<int> IDs(const TqObjectList &list)
{
    std::vector<int> ids;
    for (int i = 0; i < list.Count(); ++i)
        ids.push_back(list.Items(i)->ID());
    return ids;
}

} // namespace

TEST(TqObject, ValuesByIndex)
{
    TqObjectList list;
    std::vector<std::pair<TqObject *, int>> changes;
    list.OnObjectValueChanged = [&](TqObject *o, int index) { changes.emplace_back(o, index); };
    TqObject *object = AddWithID(list, 7, QStringLiteral("seven"));
    EXPECT_EQ(object->GetValue(1), QVariant(7));
    EXPECT_EQ(object->GetValue(2), QVariant(QStringLiteral("seven")));
    EXPECT_FALSE(object->GetValue(3).isValid());
    object->SetValue(3, 1);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::make_pair(object, 3));
    EXPECT_EQ(list.GetValue(0, 2), QVariant(QStringLiteral("seven")));
    EXPECT_FALSE(list.GetValue(1, 2).isValid());
    EXPECT_THROW(list.Items(1), EListError);
}

TEST(TqObjectList, CreateItemDoesNotAdd)
{
    TqObjectList list(ItemClassOf<TCountedObject>());
    auto item = list.CreateItem();
    EXPECT_EQ(item->Owner(), &list);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_NE(dynamic_cast<TCountedObject *>(item.get()), nullptr);
}

TEST(TqObjectList, IndexOrderAndInsertion)
{
    TqObjectList list;
    EXPECT_EQ(list.FindKey(1), nullptr);
    EXPECT_TRUE(list.Indexed());   // an empty list is indexed by the lookup

    TqObjectList filled;
    for (int id : {5, 1, 3})
        AddWithID(filled, id);
    EXPECT_FALSE(filled.Indexed());
    EXPECT_EQ(filled.FindKey(3)->ID(), 3);
    EXPECT_EQ(IDs(filled), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(filled.FindKey(0), nullptr);
    EXPECT_EQ(filled.FindKey(6), nullptr);
    EXPECT_EQ(filled.FindKey(2), nullptr);

    auto four = filled.CreateItem();
    four->SetID(4);
    EXPECT_EQ(filled.Add(std::move(four)), 2);
    TqObject *secondThree = AddWithID(filled, 3);
    EXPECT_EQ(IDs(filled), (std::vector<int>{1, 3, 3, 4, 5}));
    EXPECT_EQ(filled.LookupName(4), QString());
    EXPECT_EQ(filled.LookupName(9), QString());
    EXPECT_GE(filled.GetRecordIndex(secondThree), 1);
    EXPECT_LE(filled.GetRecordIndex(secondThree), 2);
}

TEST(TqObjectList, CachedLookupForgetsDeletedObject)
{
    TqObjectList list(ItemClassOf<TCountedObject>());
    AliveObjects = 0;
    for (int id : {2, 4, 6})
        AddWithID(list, id);
    TqObject *four = list.FindKey(4);
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(list.FindKey(4), four);
    list.DeleteObject(four);
    EXPECT_EQ(AliveObjects, 2);
    EXPECT_EQ(list.FindKey(4), nullptr);
    EXPECT_EQ(list.FindKey(6)->ID(), 6);
}

TEST(TqObjectList, LargeListFindsEveryID)
{
    constexpr int Count = 100'000;
    std::vector<int> ids(Count);
    for (int i = 0; i < Count; ++i)
        ids[size_t(i)] = i * 3 - 50'000;
    std::shuffle(ids.begin(), ids.end(), std::mt19937(42));
    TqObjectList list;
    list.BeginUpdate();
    for (int id : ids)
        AddWithID(list, id);
    list.EndUpdate();
    for (int i = 0; i < Count; i += 7) {
        const int id = i * 3 - 50'000;
        TqObject *found = list.FindKey(id);
        ASSERT_NE(found, nullptr) << id;
        EXPECT_EQ(found->ID(), id);
        EXPECT_EQ(list.GetRecordIndex(found), i);
        EXPECT_EQ(list.FindKey(id + 1), nullptr);
    }
}

TEST(TqObjectList, NotifiesSourcesInOrder)
{
    TqObjectList list;
    TRecordingSource source(&list);
    TqObject *one = AddWithID(list, 1);
    AddWithID(list, 2);
    list.DataChanged(one);
    list.DeleteObject(one);
    // Outside an update bracket every object that comes or goes is told twice: before the list's
    // selection (and, when it goes, while it is still there) and after.
    EXPECT_EQ(source.Events, (std::vector<std::string>{"add 1", "inserted 1 record 0", "add 2", "inserted 2 record 1",
                                                       "changed 1", "delete 1", "removed 1 record -1"}));

    source.Events.clear();
    list.BeginUpdate();
    list.BeginUpdate();
    AddWithID(list, 3);
    list.EndUpdate();
    EXPECT_EQ(source.Events, (std::vector<std::string>{"add 3"}));
    list.EndUpdate();
    EXPECT_EQ(source.Events, (std::vector<std::string>{"add 3", "changed"}));

    source.Events.clear();
    list.EndUpdate();   // unmatched: stays at 0 and still notifies
    EXPECT_EQ(list.UpdateCount(), 0);
    EXPECT_EQ(source.Events, (std::vector<std::string>{"changed"}));
}

TEST(TqObjectList, SelectionFilter)
{
    TqObjectList list;
    TRecordingSource source(&list);
    for (int id : {1, 5, 2, 8})
        AddWithID(list, id);
    {
        TIDFilter filter(5);
        list.Select(&filter);
        EXPECT_EQ(list.RecordCount(), 2);
        EXPECT_EQ(list.GetObject(1)->ID(), 2);
        EXPECT_EQ(list.GetObject(2), nullptr);
        EXPECT_EQ(list.GetObject(-1), nullptr);

        // A rejected object: every source hears of it (a source with its own filter shows it).
        source.Events.clear();
        auto nine = list.CreateItem();
        nine->SetID(9);
        EXPECT_EQ(list.Add(std::move(nine)), 4);
        EXPECT_EQ(source.Events, (std::vector<std::string>{"add 9", "inserted 9 record -1"}));
        EXPECT_EQ(list.RecordCount(), 2);
        EXPECT_EQ(list.GetRecordIndex(list.Items(4)), -1);

        source.Events.clear();
        list.DeleteObject(list.Items(4));
        EXPECT_EQ(source.Events, (std::vector<std::string>{"delete 9", "removed 9 record -1"}));
        EXPECT_EQ(list.Count(), 4);

        AddWithID(list, 0);
        EXPECT_EQ(list.RecordCount(), 3);
        EXPECT_EQ(list.GetObject(2)->ID(), 0);
    }
    // The filter is gone: the list shows all its items again.
    EXPECT_EQ(list.Selection(), nullptr);
    EXPECT_EQ(list.RecordCount(), 5);
}

TEST(TqObjectList, ClearTellsSourcesBeforeFreeing)
{
    AliveObjects = 0;
    TqObjectList list(ItemClassOf<TCountedObject>());
    TRecordingSource source(&list);
    for (int id : {1, 2, 3})
        AddWithID(list, id);
    list.FindKey(2);
    EXPECT_EQ(source.Filtered.size(), 3u);
    source.Events.clear();
    list.Clear();
    EXPECT_EQ(source.AliveWhenTold, 3);
    EXPECT_TRUE(source.Filtered.empty());
    EXPECT_EQ(AliveObjects, 0);
    EXPECT_FALSE(list.Indexed());
    EXPECT_EQ(list.FindKey(2), nullptr);
    EXPECT_EQ(source.Events, (std::vector<std::string>{"clearing", "changed"}));
}

TEST(TqObjectList, DestructionDetachesSourcesBeforeFreeing)
{
    AliveObjects = 0;
    auto list = std::make_unique<TqObjectList>(ItemClassOf<TCountedObject>());
    TRecordingSource source(list.get());
    TIDFilter filter(10);
    list->Select(&filter);
    AddWithID(*list, 1);
    AddWithID(*list, 2);
    list.reset();
    EXPECT_EQ(source.AliveWhenTold, 2);
    EXPECT_EQ(source.List, nullptr);
    EXPECT_TRUE(source.Filtered.empty());
    EXPECT_EQ(AliveObjects, 0);
    // The filter outlives the list and must not call back into it.
}

TEST(TqBaseFilter, DestroyListeners)
{
    std::vector<int> heard;
    int a = 0;
    int b = 0;
    {
        TIDFilter filter(1);
        filter.RegisterDestroyListener(&a, [&](TqBaseFilter *) { heard.push_back(1); });
        filter.RegisterDestroyListener(&b, [&](TqBaseFilter *) { heard.push_back(2); });
        filter.RegisterDestroyListener(&a, [&](TqBaseFilter *) { heard.push_back(3); });
        filter.UnRegisterDestroyListener(&a);
        filter.UnRegisterDestroyListener(&heard);   // none: nothing happens
    }
    EXPECT_EQ(heard, (std::vector<int>{2, 3}));
}

TEST(TqMasterObject, SubitemsOfItsClass)
{
    class TMaster : public TqMasterObject {
    public:
        TqObjectClass SubitemClass() const override { return ItemClassOf<TqTreeObject>(); }
    };
    TMaster master;
    auto sub = master.Subitems().CreateItem();
    EXPECT_NE(dynamic_cast<TqTreeObject *>(sub.get()), nullptr);
    EXPECT_EQ(master.Subitems().Owner(), &master);
    master.Subitems().Add(std::move(sub));
    EXPECT_EQ(master.Subitems().Count(), 1);
}
