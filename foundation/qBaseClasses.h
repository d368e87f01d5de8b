#pragma once
#include "platform/os/Exception.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class TqObject;
class TqObjectList;
class TqOwnedObjectList;

// An index outside a list.
class EListError : public Exception {
public:
    using Exception::Exception;
};

// The class a list creates its items of: a function that makes a new, empty object.
using TqObjectClass = std::unique_ptr<TqObject> (*)();

template <class T>
TqObjectClass ItemClassOf()
{
    return []() -> std::unique_ptr<TqObject> { return std::make_unique<T>(); };
}

// A business object: an ID, a name and values read and written by value index, which is how the
// grids address the columns (1 = ID, 2 = name, descendants number their own values from 3).
class TqObject {
public:
    TqObject() = default;
    virtual ~TqObject();
    TqObject(const TqObject &) = delete;
    TqObject &operator=(const TqObject &) = delete;

    TqObjectList *Owner() const { return FOwner; }
    int ID() const { return FID; }
    void SetID(int id) { FID = id; }
    QString Name() const { return GetName(); }
    void SetName(const QString &name) { FName = name; }

    virtual QString GetName() const { return FName; }
    // Null (an invalid variant) for an index the object does not answer.
    virtual QVariant GetValue(int valueIndex) const;
    // Descendants store the value, then call this, which tells the owner list's
    // OnObjectValueChanged.
    virtual void SetValue(int valueIndex, const QVariant &value);
    // Negative, 0 or positive as this object's value of that index sorts before, with or after
    // the other's; the base finds all objects equal.
    virtual int Compare(const TqObject &other, int valueIndex) const;

    void *Data = nullptr;                  // free for the user; never freed here
    std::unique_ptr<QObject> AnObject;     // owned: freed with the object

protected:
    QString FName;

private:
    friend class TqObjectList;
    TqObjectList *FOwner = nullptr;
    int FID = 0;
};

// An object with a parent, for lists shown as trees.
class TqTreeObject : public TqObject {
public:
    int ParentID() const { return FParentID; }
    virtual void SetParentID(int parentID) { FParentID = parentID; }

protected:
    int FParentID = 0;
};

// An object that owns a list of sub-items (the detail rows of a master-detail grid).
class TqMasterObject : public TqObject {
public:
    TqMasterObject();
    ~TqMasterObject() override;
    // Made on first use, of SubitemClass.
    TqOwnedObjectList &Subitems();
    virtual TqObjectClass SubitemClass() const { return ItemClassOf<TqObject>(); }

private:
    std::unique_ptr<TqOwnedObjectList> FSubitems;
};

// What a data source attached to a list is told. A source that keeps its own list of objects
// (filtered records) must drop it on ListClearing and ListDestroying: the objects are freed
// right after these calls.
class TqListSource {
public:
    virtual ~TqListSource() = default;
    // The object has entered the list, before the list's selection takes it.
    virtual void OnAddObject(TqObject *) {}
    // The object is about to leave the list (and its selection) and be freed.
    virtual void OnDeleteObject(TqObject *) {}
    // Outside an update bracket, once the object is in the list and its selection: it is new.
    // Grids insert its row; the default reloads everything.
    virtual void ObjectInserted(TqObject *) { DataChanged(nullptr); }
    // Outside an update bracket, once the object has left the list and its selection; it is freed
    // right after this call. Grids end its row's removal; the default reloads everything.
    virtual void ObjectRemoved(TqObject *) { DataChanged(nullptr); }
    // Something changed: the object, or everything when it is nullptr.
    virtual void DataChanged(TqObject *object) = 0;
    // Every object of the list is about to be freed.
    virtual void ListClearing() {}
    // The list is being destroyed: forget it (the source shows nothing from now on).
    virtual void ListDestroying() = 0;
};

// The common base of object filters. It tells the listeners registered with it when it is
// destroyed, so that no list keeps a dangling filter.
class TqBaseFilter {
public:
    using DestroyListener = std::function<void(TqBaseFilter *)>;

    TqBaseFilter() = default;
    virtual ~TqBaseFilter();
    TqBaseFilter(const TqBaseFilter &) = delete;
    TqBaseFilter &operator=(const TqBaseFilter &) = delete;

    virtual bool Accept(TqObject *object) = 0;
    virtual bool Active() const { return true; }

    // The receiver identifies the listener for UnRegisterDestroyListener.
    void RegisterDestroyListener(const void *receiver, DestroyListener listener);
    // Removes the first listener of that receiver; nothing when there is none.
    void UnRegisterDestroyListener(const void *receiver);

private:
    struct Entry {
        const void *Receiver;
        DestroyListener Listener;
    };
    std::vector<Entry> FDestroyListeners;
};

// A list that owns its objects, finds them by ID (sorted on first lookup, then bisection with a
// one-entry cache), keeps an optional selection (the objects a filter accepts) and tells the
// data sources attached to it about changes.
class TqObjectList {
public:
    explicit TqObjectList(TqObjectClass itemClass = ItemClassOf<TqObject>());
    virtual ~TqObjectList();
    TqObjectList(const TqObjectList &) = delete;
    TqObjectList &operator=(const TqObjectList &) = delete;

    int Count() const { return int(FItems.size()); }
    // Throws EListError for an index out of range.
    TqObject *Items(int index) const;
    TqObjectClass ItemClass() const { return FItemClass; }
    bool Indexed() const { return FIndexed; }

    // A new object of the item class (or of the class given) owned by the caller until Add;
    // its Owner is this list.
    std::unique_ptr<TqObject> CreateItem();
    std::unique_ptr<TqObject> CreateItem(TqObjectClass itemClass);
    // Takes the object; in ID order while the list is indexed, else at the end. The index of
    // the new item.
    int Add(std::unique_ptr<TqObject> object);
    // Removes and frees the object; an object not in the list is left alone.
    virtual void DeleteObject(TqObject *object);
    // Frees every object (attached sources hear ListClearing first).
    virtual void Clear();

    virtual TqObject *FindKey(int id);
    virtual int FindKeyIndex(int id);
    void CreateIndex();
    QString LookupName(int id);

    // The selection: nullptr shows all items again. The filter is not owned.
    void Select(TqBaseFilter *filter);
    TqBaseFilter *Selection() const { return FSelection; }

    // What a data source shows: the selection when a filter is set, else all items.
    int RecordCount() const;
    TqObject *GetObject(int recordIndex) const;
    int GetRecordIndex(const TqObject *object) const;
    virtual QVariant GetValue(int recordIndex, int valueIndex) const;
    void SetValue(int recordIndex, int valueIndex, const QVariant &value);

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }
    void DataChanged(TqObject *object = nullptr);

    // Data sources attach themselves while they show the list.
    void AttachSource(TqListSource *source);
    void DetachSource(TqListSource *source);
    const std::vector<TqListSource *> &Sources() const { return FSourceList; }

    std::function<void(TqObject *, int)> OnObjectValueChanged;

protected:
    int InsertIndexed(std::unique_ptr<TqObject> object);

private:
    enum class Notice { Added, Deleted, Inserted, Removed };
    void NotifySources(TqObject *object, Notice notice);
    int PositionOf(const TqObject *object) const;
    void FilterOnDestroy(TqBaseFilter *filter);

    std::vector<std::unique_ptr<TqObject>> FItems;
    int FUpdateCount = 0;
    bool FIndexed = false;
    TqObject *FLastFound = nullptr;
    std::vector<TqListSource *> FSourceList;
    std::vector<TqObject *> FSelectedList;
    TqObjectClass FItemClass;
    TqBaseFilter *FSelection = nullptr;
};

// The sub-items of a master object.
class TqOwnedObjectList : public TqObjectList {
public:
    TqOwnedObjectList(TqObjectClass itemClass, TqObject *owner) : TqObjectList(itemClass), FOwner(owner) {}
    TqObject *Owner() const { return FOwner; }

private:
    TqObject *FOwner;
};
