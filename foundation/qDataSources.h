#pragma once
#include "foundation/qBaseClasses.h"
#include "foundation/qGridModel.h"

#include <QAbstractItemModel>
#include <QString>
#include <functional>
#include <vector>

// The grid and tree models over owned object lists. A column (TqColumn) shows the value whose
// index is its tag (1 = ID, 2 = name), formatted by its kind; the cells are read from the objects
// when the view asks, nothing is copied. A record index is a position in what the source shows
// (the list's selection, or the source's own filtered records); sorting only permutes rows over
// record indexes. An object added, deleted or changed outside the list's update bracket is one
// row inserted, removed or changed; the bracket's end is one reset.

// The records of a source with its own filter: every object of the list, or, while the filter is
// set and active, the objects it accepted at the last Fill, in list order. Holds no freed object as
// long as its source passes on the list's delete, clearing and destroying notices.
class TqFilteredRecords {
public:
    TqFilteredRecords() = default;
    ~TqFilteredRecords();
    TqFilteredRecords(const TqFilteredRecords &) = delete;
    TqFilteredRecords &operator=(const TqFilteredRecords &) = delete;

    TqBaseFilter *Filter() const { return FFilter; }
    bool Active() const { return FFilter && FFilter->Active(); }
    // Not owned; when the filter is destroyed it is dropped and `dropped` runs.
    void SetFilter(TqBaseFilter *filter, std::function<void()> dropped);
    void Fill(TqObjectList *list);
    void Clear() { FSelected.clear(); }
    int Count(const TqObjectList &list) const;
    TqObject *Object(const TqObjectList &list, int index) const;
    int IndexOf(const TqObjectList &list, const TqObject *object) const;
    void AddIfAccepted(TqObject *object);
    void Remove(TqObject *object);

private:
    TqBaseFilter *FFilter = nullptr;
    std::vector<TqObject *> FSelected;   // not owned
};

// What the grid and the tree share: the list shown, attached while shown.
template <class ModelBase>
class TqListModel : public ModelBase, public TqListSource {
public:
    explicit TqListModel(QObject *parent) : ModelBase(parent) {}
    ~TqListModel() override
    {
        if (FObjectList)
            FObjectList->DetachSource(this);
    }

    TqObjectList *ObjectList() const { return FObjectList; }
    // True: rows sort by the objects' own Compare; false: by the values shown.
    bool NativeCompare() const { return FNativeComparison; }
    void SetNativeCompare(bool value) { FNativeComparison = value; }

protected:
    // Leaves the list shown before, shows `list`.
    void AttachTo(TqObjectList *list)
    {
        if (FObjectList)
            FObjectList->DetachSource(this);
        FObjectList = list;
        FCleared = false;
        if (list)
            list->AttachSource(this);
    }
    // Inside the list's update bracket: single changes wait for the reset at its end.
    bool Updating() const { return FObjectList && FObjectList->UpdateCount() > 0; }

    TqObjectList *FObjectList = nullptr;
    bool FNativeComparison = true;
    // Set by ListClearing: the list's objects are going; nothing shows until the next reload.
    bool FCleared = false;
};

// A grid over a TqObjectList: shows the list's records (its selection when one is set).
class TqDataSource : public TqListModel<TqGridModel> {
public:
    explicit TqDataSource(TqObjectList *list = nullptr, QObject *parent = nullptr);

    virtual void SetObjectList(TqObjectList *list);

    int RecordCount() const { return GetRecordCount(); }
    virtual int GetRecordCount() const;
    virtual TqObject *GetItem(int recordIndex) const;
    virtual int GetRecordIndex(const TqObject *object) const;
    virtual QVariant GetValue(int recordHandle, int itemHandle) const;
    virtual void SetValue(int recordHandle, int itemHandle, const QVariant &value);
    virtual int NativeCompareFunc(int recordHandle1, int recordHandle2, int itemHandle) const;

    // Notices of the list.
    void OnDeleteObject(TqObject *object) override;
    void ObjectInserted(TqObject *object) override;
    void ObjectRemoved(TqObject *object) override;
    void DataChanged(TqObject *object) override;
    void ListClearing() override;
    void ListDestroying() override;

protected:
    // Everything is read again: the view reloads once and the sort is applied anew.
    void Reload() { ResetRows(); }

    int GridRecordCount() const override { return GetRecordCount(); }
    QVariant GridValue(int record, int itemHandle) const override { return GetValue(record, itemHandle); }
    void GridSetValue(int record, int itemHandle, const QVariant &value) override { SetValue(record, itemHandle, value); }
    bool GridNativeCompare() const override { return FNativeComparison; }
    int GridCompare(int a, int b, int itemHandle) const override { return NativeCompareFunc(a, b, itemHandle); }
};

// The detail level of a master-detail grid whose master objects are TqMasterObjects: the
// sub-items of the master record chosen with SetMasterRecordIndex.
class TqDetailSource : public TqDataSource {
public:
    explicit TqDetailSource(TqObjectList *list = nullptr, QObject *parent = nullptr);
    void SetMasterRecordIndex(int recordIndex);
    int MasterRecordIndex() const { return FMasterRecord; }

    int GetRecordCount() const override;
    QVariant GetValue(int recordHandle, int itemHandle) const override;
    bool GetDetailHasChildren(int recordIndex) const;

    // The rows are sub-items, not records of the list: a change of the list reloads them.
    void OnDeleteObject(TqObject *) override {}
    void ObjectInserted(TqObject *) override { Reload(); }
    void ObjectRemoved(TqObject *) override { Reload(); }
    void DataChanged(TqObject *object) override;

private:
    TqObjectList *MasterSubitems() const;
    int FMasterRecord = -1;
};

// A grid with its own filter over all the list's objects (the list's selection is not used).
class TqDataSourceEx : public TqDataSource {
public:
    explicit TqDataSourceEx(TqObjectList *list = nullptr, QObject *parent = nullptr);
    ~TqDataSourceEx() override;

    TqBaseFilter *Filter() const { return FRecords.Filter(); }
    // Not owned; a filter destroyed while set is dropped.
    virtual void SetFilter(TqBaseFilter *filter);
    void RefreshFilter();
    void SetObjectList(TqObjectList *list) override;

    TqObject *GetObject(int recordIndex) const;
    TqObject *GetItem(int recordIndex) const override { return GetObject(recordIndex); }
    int GetRecordCount() const override;
    int GetRecordIndex(const TqObject *object) const override;
    QVariant GetValue(int recordHandle, int itemHandle) const override;
    void SetValue(int recordHandle, int itemHandle, const QVariant &value) override;

    void OnAddObject(TqObject *object) override;
    void OnDeleteObject(TqObject *object) override;
    void ListClearing() override;
    void ListDestroying() override;

protected:
    TqFilteredRecords FRecords;
};

// One class for both levels of a master-detail grid. A source given a master with SetMaster is a
// detail level: it shows those of its filtered objects that IsDetailOfMaster relates to the master
// source's current record.
class TqMasterDetailDataSource : public TqDataSourceEx {
public:
    explicit TqMasterDetailDataSource(TqObjectList *list = nullptr, QObject *parent = nullptr);
    ~TqMasterDetailDataSource() override;

    void SetMaster(TqMasterDetailDataSource *master);
    TqMasterDetailDataSource *Master() const { return FMaster; }
    bool IsDetail() const { return FMaster != nullptr; }
    // The master record whose details a detail level shows (a record handle of the master).
    void SetMasterRecordIndex(int recordHandle);
    int MasterRecordIndex() const { return FMasterRecord; }

    virtual bool IsDetailOfMaster(TqObject *master, TqObject *detail) const;
    virtual QVariant GetObjectValue(TqObject *object, int itemHandle) const;
    virtual void SetObjectValue(TqObject *object, int itemHandle, const QVariant &value);
    virtual void RecordChanged(int recordHandle);

    int FilteredRecordCount() const { return GetFilteredRecordCount(); }
    int GetFilteredRecordCount() const;
    // A detail position to a filtered record index; a handle beyond the details is kept as it is.
    int DetailRecordHandleToGlobalRecordHandle(int handle, int *detailCount = nullptr) const;
    TqObject *GetObjectByRecordHandle(int handle) const;
    TqObject *GetObjectByDetailRecordIndex(int handle) const { return GetObjectByRecordHandle(handle); }
    // Asked of a master: whether the detail level has an object related to that record.
    bool GetDetailHasChildren(int recordIndex, const TqDataSource *detail) const;

    int GetRecordCount() const override;
    QVariant GetValue(int recordHandle, int itemHandle) const override;
    void SetValue(int recordHandle, int itemHandle, const QVariant &value) override;
    // A record that comes or goes reloads both levels: a detail level's rows hang on the master's
    // record numbers.
    void OnDeleteObject(TqObject *object) override;
    void ObjectInserted(TqObject *) override { DataChanged(nullptr); }
    void ObjectRemoved(TqObject *) override { DataChanged(nullptr); }
    void DataChanged(TqObject *object) override;
    void ListClearing() override;
    void ListDestroying() override;

protected:
    void PrepareRows() override;

private:
    void ReloadDetails();
    void FindDetails(std::vector<int> &records) const;

    TqMasterDetailDataSource *FMaster = nullptr;
    int FMasterRecord = -1;
    std::vector<TqMasterDetailDataSource *> FDetails;
    std::vector<int> FDetailRecords;   // a detail level's filtered record indexes, as of the last reload
};

// A tree over a list of TqTreeObjects, built from each record's key (the ID) and parent key (the
// ParentID). A record whose parent key matches no record is a top-level node; so is the record that
// closes a circle of parent keys. Siblings are in record order, or in the sort order.
class TqTreeDataSource : public TqListModel<QAbstractItemModel> {
public:
    explicit TqTreeDataSource(TqObjectList *list = nullptr, QObject *parent = nullptr);

    void SetObjectList(TqObjectList *list);
    TqBaseFilter *Filter() const { return FRecords.Filter(); }
    void SetFilter(TqBaseFilter *filter);
    void RefreshFilter();

    void SetColumns(std::vector<TqColumn> columns);
    const std::vector<TqColumn> &Columns() const { return FColumns; }
    int GetItemHandle(int itemIndex) const;
    bool Editable() const { return FEditable; }
    void SetEditable(bool value) { FEditable = value; }

    int RecordCount() const { return GetRecordCount(); }
    virtual int GetRecordCount() const;
    // Record index (0 .. RecordCount - 1) to the record handle the values are asked by.
    virtual int GetRecordHandle(int recordIndex) const { return recordIndex; }
    TqObject *GetObject(int recordHandle) const;
    int GetRecordIndex(const TqObject *object) const;
    virtual QVariant GetValue(int recordHandle, int itemHandle) const;
    virtual void SetValue(int recordHandle, int itemHandle, const QVariant &value);
    virtual QVariant GetKeyValue(int recordHandle) const;
    virtual QVariant GetParentKeyValue(int recordHandle) const;
    int NativeCompareFunc(int recordHandle1, int recordHandle2, int itemHandle) const;

    // The model index of an object (column 0); invalid when it is not shown.
    QModelIndex IndexOfObject(const TqObject *object) const;
    // The object a model index shows; null for an invalid index.
    TqObject *ObjectOfIndex(const QModelIndex &index) const;

    // An object that comes, goes or changes is one row inserted, removed, changed or moved (to a
    // new parent, or to its place in the sort); a change that would move other nodes too (a key
    // that others name as parent) reloads the tree.
    void OnDeleteObject(TqObject *object) override;
    void ObjectInserted(TqObject *object) override;
    void ObjectRemoved(TqObject *object) override;
    void DataChanged(TqObject *object) override;
    void ListClearing() override;
    void ListDestroying() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A column's caption may be replaced (a language change); other header roles stay.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    void Reload();
    void BuildTree();

    TqFilteredRecords FRecords;

private:
    struct TKey {
        bool Valid = false;
        qint64 Value = 0;
        bool operator==(const TKey &) const = default;
    };
    static TKey KeyOf(const QVariant &value);
    bool Sorted() const { return FSortColumn >= 0 && FSortColumn < int(FColumns.size()); }
    // Whether handle a comes before handle b among siblings.
    bool SortsBefore(int handleA, int handleB) const;
    void SortChildren();
    void NumberChildren(int parentSlot);
    std::vector<int> &ChildrenOf(int parentSlot) { return FChildren[size_t(parentSlot + 1)]; }
    const std::vector<int> &ChildrenOf(int parentSlot) const { return FChildren[size_t(parentSlot + 1)]; }
    QModelIndex IndexOfSlot(int slot, int column = 0) const;
    int SlotOfHandle(int handle) const;
    // The slot whose key is `key` and that comes first in record order, other than `except`; -1.
    int SlotOfKey(const TKey &key, int except) const;
    // Where a node of that handle goes among the children of `parentSlot` (skipping `skipSlot`).
    int ChildPosition(int parentSlot, int handle, int skipSlot) const;
    bool IsDescendant(int slot, int ancestor) const;
    // Other nodes that would change parent if a node took key `key`.
    bool KeyIsWanted(const TKey &key, int except) const;
    void ShiftHandles(int from, int by);

    std::vector<TqColumn> FColumns;
    bool FEditable = false;
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
    // Nodes are slots: numbered when the tree is built, new nodes take new numbers, and a number
    // stays with its node until the next reload (the model's internal ids). A removed node's slot
    // is left free.
    std::vector<int> FHandle;                   // record handle of each slot
    std::vector<int> FParentSlot;               // -1 top level, -2 a free slot
    std::vector<int> FRowInParent;
    std::vector<TKey> FKeys;
    std::vector<std::vector<int>> FChildren;    // [parent slot + 1]: children in row order; [0] the top
    int FLiveCount = 0;
    int FRemovingSlot = -1;                     // between OnDeleteObject and ObjectRemoved
    bool FReloadAfterRemoval = false;
};

// A tree with one extra "ROOT" record (key 0) above every object whose ParentID is 0.
class TqRootedTreeDataSource : public TqTreeDataSource {
public:
    explicit TqRootedTreeDataSource(TqObjectList *list = nullptr, QObject *parent = nullptr);
    int GetRecordCount() const override;
    int GetRecordHandle(int recordIndex) const override { return recordIndex - 1; }
    int GetRootRecordHandle() const { return -1; }
    QVariant GetKeyValue(int recordHandle) const override;
    QVariant GetValue(int recordHandle, int itemHandle) const override;
};
