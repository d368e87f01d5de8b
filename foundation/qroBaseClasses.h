#pragma once
#include "foundation/qGridModel.h"
#include "platform/os/Exception.h"

#include <QMetaProperty>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QItemSelectionModel;
class TqroObject;
class TqroChildTreeItemList;
struct TqroIdChangeNotification;
class TqroObjectList;
class TqroDataSource;
class TqroEditorDataSourceProperties;

// A value outside the range of the property it is written to.
class ERangeError : public Exception {
public:
    using Exception::Exception;
};

// A property of a kind that cannot be written from a value.
class EPropertyConvertError : public Exception {
public:
    using Exception::Exception;
};

// Told when an object it registered with is destroyed.
class IqDestroyListener {
public:
    virtual ~IqDestroyListener() = default;
    virtual void OnDestroy(TqroObject *object) = 0;
};

// Ties a value index (the tag of a column or editor) to a published property of the item class.
struct TqroFieldMap {
    QString DBFieldName;
    QString GuiCaption;
    int GuiItemId = 0;
    QString PropertyName;
    int FieldIndex = -1;
    bool AutoLoad = true;
    bool AddToInsert = true;
    QMetaProperty PropertyInfo;
    // A narrower range than the property's type allows (a count of 1 to 10, say).
    std::optional<qint64> MinValue;
    std::optional<qint64> MaxValue;
};

class TqroFieldMapList {
public:
    TqroFieldMap *FieldMapByGuiItemId(int guiItemId);
    TqroFieldMap *FieldMapByPropertyName(const QString &name);
    std::vector<std::unique_ptr<TqroFieldMap>> Items;
    TqroFieldMap *FIdFieldMap = nullptr;
    TqroFieldMap *FLDeletedFieldMap = nullptr;   // the logical "deleted" flag, when records are kept
};

// One relation to another list: the value shown under ValueIndex is looked up in SourceObjectList.
struct TqroDataLookup {
    TqroFieldMap *KeyFieldMap = nullptr;
    TqroObjectList *SourceObjectList = nullptr;
    TqroFieldMap *SourceKeyFieldMap = nullptr;
    TqroFieldMap *SourceValueFieldMap = nullptr;
    int ValueIndex = 0;
};

class TqroDataLookupList {
public:
    TqroDataLookup *GetDataLookupByValueIndex(int valueIndex);
    TqroDataLookup *GetDataLookupBySourceObjectList(const TqroObjectList *list);
    TqroObject *GetSourceItem(const TqroObject &object, int valueIndex);
    QVariant GetLookupValue(const TqroObject &object, int valueIndex);
    std::vector<std::unique_ptr<TqroDataLookup>> Items;
};

// A business object whose values are its published properties, reached by value index through
// the owner list's field maps. Descendants declare Q_GADGET and their Q_PROPERTYs.
class TqroObject {
    Q_GADGET
    Q_PROPERTY(int ID READ ID WRITE SetID)
    Q_PROPERTY(QString Name READ Name WRITE SetName)

public:
    enum Flag { AssigningCommon = 1, Destroying = 2 };

    TqroObject() = default;
    virtual ~TqroObject();
    TqroObject(const TqroObject &) = delete;
    TqroObject &operator=(const TqroObject &) = delete;

    int ID() const { return FID; }
    void SetID(int id) { FID = id; }
    QString Name() const { return FName; }
    void SetName(const QString &name) { FName = name; }
    TqroObjectList *Owner() const { return FOwner; }
    virtual void SetOwner(TqroObjectList *owner) { FOwner = owner; }
    TqroObject *Parent() const { return FParent; }
    void SetParent(TqroObject *parent) { FParent = parent; }
    // The children in a tree; made on first use.
    TqroChildTreeItemList &ChildList();
    bool HasChildList() const { return FChildList != nullptr; }
    bool GetFlag(int bit) const { return (FFlags >> bit) & 1u; }
    void SetFlag(int bit, bool value);
    bool IsDestroying() const { return GetFlag(Destroying); }

    virtual QVariant GetValue(int valueIndex) const;
    virtual QVariant GetValue(const TqroFieldMap &fieldMap) const;
    virtual QVariant GetValue(const QString &propertyName) const;
    virtual void SetValue(int valueIndex, const QVariant &value);
    virtual void SetValue(const QString &propertyName, const QVariant &value);
    virtual void SetValue(TqroFieldMap &fieldMap, const QVariant &value);
    // -1, 0 or 1; NotComparable when the value index has neither a field map nor a lookup.
    virtual int Compare(const TqroObject &other, int valueIndex) const;
    static constexpr int NotComparable = 2147483647;

    // Copies every published property of the item class; a property that fails is skipped.
    virtual void Assign(const TqroObject &source);
    // Assign, keeping this object's own ID.
    virtual void AssignCommonProperties(const TqroObject &source);
    virtual void DeleteMe();
    int GetIndexInList() const;
    // Takes the values (all but the ID) of the stored object with that ID, read into a clone of
    // the owner list; nothing when it is not found.
    virtual void AssignValuesFromId(int id);
    // A new ID from the owner's generator, told to the lists that listen for ID changes; without
    // owner or generator the current ID.
    virtual int GetNewId();

    void RegisterDestroyListener(IqDestroyListener *listener);
    void UnRegisterDestroyListener(IqDestroyListener *listener);

    void *Data = nullptr;
    std::unique_ptr<QObject> AnObject;   // owned: freed with the object

protected:
    // A class-typed property: nothing in the base.
    virtual void DoOnSetClassValue(TqroFieldMap &, const QMetaProperty &, const QVariant &) {}
    virtual void DoOnIdChanged(int oldId);

private:
    const QMetaObject *ItemMetaObject() const;

    std::unique_ptr<TqroChildTreeItemList> FChildList;
    quint32 FFlags = 0;
    std::vector<IqDestroyListener *> FDestroyListeners;
    TqroObjectList *FOwner = nullptr;
    TqroObject *FParent = nullptr;
    int FID = 0;
    QString FName;
};

// A filter of a qro list's selection.
class TqroBaseFilter {
public:
    virtual ~TqroBaseFilter() = default;
    virtual bool Accept(TqroObject *object) = 0;
};

// The children of one object (not owned). A child knows its parent; a destroyed child leaves the
// list and the children of a destroyed parent lose it. While the owner list is filtered, the
// records are the children its filter accepts (ReSelect).
class TqroChildTreeItemList {
public:
    explicit TqroChildTreeItemList(TqroObject *parent) : FParent(parent) {}
    ~TqroChildTreeItemList();
    TqroChildTreeItemList(const TqroChildTreeItemList &) = delete;
    TqroChildTreeItemList &operator=(const TqroChildTreeItemList &) = delete;

    TqroObject *Parent() const { return FParent; }
    void Add(TqroObject *child);
    // Takes the child out of the list (and the selected list); it loses its parent.
    void Extract(TqroObject *child);
    void Clear();
    int Count() const { return int(FItems.size()); }
    TqroObject *Items(int index) const { return FItems.at(size_t(index)); }
    void ReSelect(TqroBaseFilter *filter);
    int RecordCount() const;
    TqroObject *Records(int index) const;
    int RecordIndexOf(const TqroObject *child) const;

private:
    bool Filtered() const;
    TqroObject *FParent;
    std::vector<TqroObject *> FItems;
    std::vector<TqroObject *> FSelectedList;
};

// A list of objects that leave it by themselves when they are destroyed.
class TqroDestroyListeningList : public IqDestroyListener {
public:
    TqroDestroyListeningList() = default;
    ~TqroDestroyListeningList() override;
    TqroDestroyListeningList(const TqroDestroyListeningList &) = delete;
    TqroDestroyListeningList &operator=(const TqroDestroyListeningList &) = delete;

    void Add(TqroObject *object);
    void Remove(TqroObject *object);
    void Clear();
    int Count() const { return int(FItems.size()); }
    TqroObject *Items(int index) const { return FItems.at(size_t(index)); }
    void OnDestroy(TqroObject *object) override;

private:
    std::vector<TqroObject *> FItems;
};

// Gives new IDs for the objects of a list.
class IqroIdGenerator {
public:
    virtual ~IqroIdGenerator() = default;
    virtual int GetNewId(TqroObjectList &list) = 0;
};

// The storage behind a list: its ID generator and the loading of objects by ID.
class IqroDataAdapter {
public:
    virtual ~IqroDataAdapter() = default;
    virtual IqroIdGenerator *IdGenerator() = 0;
    // Adds to the list the stored objects with those IDs.
    virtual void Load(TqroObjectList &list, const std::vector<int> &ids) = 0;
};

// A list (RelatedObjectList) told when an object of List gets a new ID.
struct TqroIdChangeNotification {
    TqroObjectList *List = nullptr;
    TqroObjectList *RelatedObjectList = nullptr;
    bool RemovedByRelatedObject = false;
};

// The owning list of qro objects of one item class.
class TqroObjectList {
public:
    using ItemFactory = std::function<std::unique_ptr<TqroObject>()>;
    TqroObjectList(const QMetaObject &itemClass, ItemFactory factory);
    virtual ~TqroObjectList();
    TqroObjectList(const TqroObjectList &) = delete;
    TqroObjectList &operator=(const TqroObjectList &) = delete;

    const QMetaObject &ItemClass() const { return FItemClass; }
    std::unique_ptr<TqroObject> CreateItem() const;
    TqroObject *Add(std::unique_ptr<TqroObject> object);
    int Count() const { return int(FItems.size()); }
    TqroObject *GetItem(int position) const;
    int IndexOf(const TqroObject *object) const;
    virtual void DeleteObject(TqroObject *object);

    // Adds a field map for a published property of the item class (raises for an unknown one).
    TqroFieldMap &AddFieldMap(int guiItemId, const QString &propertyName, const QString &caption = {});
    TqroFieldMapList &FieldMapList() { return FFieldMapList; }
    TqroDataLookupList &DataLookupList() { return FDataLookupList; }
    // The published properties of the item class, in declaration order.
    std::vector<QMetaProperty> ItemRTTIList() const;
    TqroObject &RootItem() { return *FRootItem; }

    // The first object whose value of that index equals the value; nullptr when none.
    virtual TqroObject *Locate(int valueIndex, const QVariant &value);

    void Select(TqroBaseFilter *filter);
    bool Filtered() const { return FSelection != nullptr; }
    void ReSelect();
    int RecordCount() const;
    TqroObject *GetObject(int recordIndex) const;
    // The record index of an object; -1 when it is not among the records.
    int RecordIndexOf(const TqroObject *object) const;

    void AddDataSource(TqroDataSource *source);
    void RemoveDataSource(TqroDataSource *source);
    // Inside the bracket the data sources hear nothing; its end reloads them once when objects
    // came or went, else repaints them once when values changed.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }
    bool Refreshing() const { return FRefreshCount > 0; }
    void DataChanged();
    void NotifyDataSourceListenersAboutDataChange();
    // A value of the item was written (its row repaints, or the bracket's end repaints all).
    void ItemChanged(TqroObject *item);

    virtual void DoBeforeDestroyItem(TqroObject *) {}
    virtual void DoBeforeChangeItem(TqroObject *, const TqroFieldMap &) {}
    virtual void DoAfterChangeItem(TqroObject *, const TqroFieldMap &) {}
    virtual void DoBeforeDeleteItem(TqroObject *) {}
    virtual void DoAfterDeleteItem(TqroObject *) {}
    // An object of a list this one listens to changed its ID from oldId (foreign keys follow).
    virtual void DoOnForeignItemIdChanged(const TqroIdChangeNotification &, TqroObject *, int /*oldId*/) {}

    // IDs: generated unless DontGenerateId; an ID index while Indexed (FindKey).
    bool DontGenerateId = false;
    void SetDataAdapter(IqroDataAdapter *adapter) { FDataAdapter = adapter; }
    IqroDataAdapter *DataAdapter() const { return FDataAdapter; }
    IqroIdGenerator *GetIdGenerator() const;
    void SetIndexed(bool indexed);
    bool Indexed() const { return FIndexed; }
    void ItemIdChanged(TqroObject *item);
    virtual TqroObject *FindKey(int id) const;
    // An empty list of the same kind (item class, field maps, storage); descendants return their own.
    virtual std::unique_ptr<TqroObjectList> Clone() const;
    virtual void Load(const std::vector<int> &ids);

    // The related list is told of every ID change of this list's objects until one of the two goes.
    void AddIdChangeListener(TqroObjectList *related);
    void RemoveIdChangeListener(TqroObjectList *related);
    const std::vector<std::unique_ptr<TqroIdChangeNotification>> &IdChangeListeners() const { return FIdListeners; }

    std::function<void(TqroObjectList *, TqroObject *, int)> OnObjectValueChanged;

private:
    const QMetaObject &FItemClass;
    ItemFactory FFactory;
    std::vector<std::unique_ptr<TqroObject>> FItems;
    std::vector<TqroDataSource *> FSourceList;
    int FUpdateCount = 0;
    bool FRowsChanged = false;     // objects came or went inside the update bracket
    bool FValuesChanged = false;   // values were written inside it
    int FRefreshCount = 0;
    TqroBaseFilter *FSelection = nullptr;
    std::vector<TqroObject *> FSelectedList;
    TqroFieldMapList FFieldMapList;
    TqroDataLookupList FDataLookupList;
    std::unique_ptr<TqroObject> FRootItem;
    IqroDataAdapter *FDataAdapter = nullptr;
    bool FIndexed = false;
    std::vector<TqroObject *> FCurrentIndexList;   // by ID while indexed
    std::vector<std::unique_ptr<TqroIdChangeNotification>> FIdListeners;   // this list's objects
    std::vector<TqroIdChangeNotification *> FIdCallers;   // lists whose objects this one follows
};

// Told by a data source when its records change (the editors bound to it show the new values).
class IqDataSourceListener {
public:
    virtual ~IqDataSourceListener() = default;
    virtual void DataSourceRecordChanged() = 0;
};

// A flat grid model over a TqroObjectList, or over any data through its events. The focused and
// selected records come from the view's selection model (SetSelectionModel). Records are the
// list's records (the root item first with ShowRootItem); an object added, deleted or changed
// outside the list's update bracket is one row inserted, removed or changed.
class TqroDataSource : public TqGridModel {
public:
    explicit TqroDataSource(TqroObjectList *list = nullptr, QObject *parent = nullptr);
    ~TqroDataSource() override;

    TqroObjectList *ObjectList() const { return FObjectList; }
    void SetObjectList(TqroObjectList *list);
    // Columns of these value indexes, captioned by the field maps (GetGuiCaption).
    void SetColumnTags(const std::vector<int> &tags);
    int GetItemHandle(int itemIndex) const override;
    void SetSelectionModel(QItemSelectionModel *selection);

    bool NativeCompare = true;
    bool ShowRootItem = false;
    bool MultiItemEdit = false;
    bool Disabled = false;
    TqroObject *NewInsertedItem = nullptr;   // the object being added; not owned
    bool IsAddNewItemMode() const { return NewInsertedItem != nullptr; }

    std::function<void(TqroDataSource *, int &count, bool &handled)> OnGetRecordCount;
    std::function<void(TqroDataSource *, qintptr record, int item, QVariant &value, bool &handled)> OnGetValue;
    std::function<void(TqroDataSource *, qintptr record, int item, const QVariant &value, bool &handled)> OnSetValue;
    std::function<void(TqroDataSource *, int itemIndex, int &itemHandle, bool &handled)> OnGetItemHandle;
    std::function<void(TqroObject *, int itemIndex, QVariant &value, bool &handled)> OnGetItemValue;
    std::function<void(TqroObject *, int itemIndex, const QVariant &value, bool &handled)> OnSetItemValue;

    // A record handle is a record index (the root item is -1, the null handle) or, with
    // HandleIsObject, the object itself.
    bool HandleIsObject = false;
    // The record count is left to OnGetRecordCount, and the root item takes no record.
    bool SmartLoad = false;
    static constexpr qintptr NullRecordHandle = -1;

    // A detail level of `master` (none: not a detail): its records are those of its list whose key
    // (the lookup into the master's list) is the key of the master's focused item; it follows the
    // master's focus.
    void SetMaster(TqroDataSource *master);
    TqroDataSource *Master() const { return FMaster; }
    // As a detail: the record index of detail number `handle` (from 0), and the number of details;
    // the handle itself (and 0) when this is no detail, or the handle is not below the count.
    virtual qintptr DetailRecordHandleToGlobalRecordHandle(qintptr handle, int *detailCount = nullptr) const;

    int GetRecordCount() const;
    virtual TqroObject *GetItemByRecordHandle(qintptr recordHandle) const;
    QVariant GetValue(qintptr recordHandle, int itemHandle) const;
    void SetValue(qintptr recordHandle, int itemHandle, const QVariant &value);
    int GetChildCount(qintptr parentHandle) const;
    qintptr GetChildRecordHandle(qintptr parentHandle, int childIndex) const;
    qintptr GetRootRecordHandle() const;
    int GetKeyValue(qintptr recordHandle) const;
    int GetParentKeyValue(qintptr recordHandle) const;
    // The handle of an object; NullRecordHandle when none.
    qintptr RecordHandleOf(TqroObject *item) const;
    // The item of a record index (the root item for record 0 with ShowRootItem); none outside.
    TqroObject *ItemOfRecord(qintptr record) const;
    // The record index of an object (the root item's is 0 with ShowRootItem), and its row in this
    // model; -1 when it is not shown.
    int RecordOf(const TqroObject *item) const;
    int RowOf(const TqroObject *item) const { return RowOfRecord(RecordOf(item)); }
    QVariant GetItemValue(int recordIndex, int itemIndex) const { return GetValue(recordIndex, itemIndex); }
    void SetItemValue(int recordIndex, int itemIndex, const QVariant &value) { SetValue(recordIndex, itemIndex, value); }
    int NativeCompareFunc(int recordHandle1, int recordHandle2, int itemHandle) const;
    // The record (an index) changed: its row repaints, then the listeners hear of it.
    virtual void RecordChanged(int recordHandle);
    // Everything changed: one reset, then the listeners hear of it.
    virtual void DataChanged();
    // A cell of a record handle as column `column` shows it, for views that address records by
    // handle (the tree over this source).
    QVariant CellData(qintptr recordHandle, int column, int role) const;

    virtual TqroObject *GetFocusedItem() const;
    // A new list the caller owns.
    std::unique_ptr<TqroDestroyListeningList> GetSelectedList() const;
    std::unique_ptr<TqroDestroyListeningList> GetEditedList() const;
    int GetEditedCount() const;
    QString GetGuiCaption(int valueIndex) const;

    void AddListener(IqDataSourceListener *listener);
    void RemoveListener(IqDataSourceListener *listener);
    void NotifyListenersAboutRecordChange();

    void UpdateControlValue(TqroEditorDataSourceProperties &relation);
    void SetControlValue(TqroEditorDataSourceProperties &relation);

protected:
    // Notices of the list outside its update bracket: an object came, is going, went or changed.
    // A detail level reloads instead.
    virtual void ListObjectInserted(TqroObject *item);
    virtual void ListObjectRemoving(TqroObject *item);
    virtual void ListObjectRemoved();
    virtual void ListObjectChanged(TqroObject *item);
    // The end of an update bracket in which values changed but no object came or went.
    virtual void ListValuesChanged();

    int GridRecordCount() const override { return GetRecordCount(); }
    QVariant GridValue(int record, int itemHandle) const override;
    void GridSetValue(int record, int itemHandle, const QVariant &value) override;
    // Without a list there is nothing to compare natively: the shown values sort.
    bool GridNativeCompare() const override { return NativeCompare && FObjectList; }
    int GridCompare(int a, int b, int itemHandle) const override { return NativeCompareFunc(a, b, itemHandle); }
    QString ColumnCaption(int section) const override;
    void PrepareRows() override;

private:
    friend class TqroObjectList;
    // Hears the master's focus changing.
    struct TMasterLink : IqDataSourceListener {
        TqroDataSource *Detail = nullptr;
        void DataSourceRecordChanged() override { Detail->DataChanged(); }
    };
    QVariant ItemValue(TqroObject *item, int valueIndex) const;
    void WriteItemValue(TqroObject *item, int valueIndex, const QVariant &value);
    qintptr HandleOfRecord(int record) const;
    void FindDetails(std::vector<int> &records) const;
    bool IsDetail() const { return !FMaster.isNull(); }

    TqroObjectList *FObjectList = nullptr;
    std::vector<IqDataSourceListener *> FDataSourceListeners;
    QItemSelectionModel *FSelection = nullptr;
    QMetaObject::Connection FSelectionConnection;
    QPointer<TqroDataSource> FMaster;
    TMasterLink FMasterLink;
    std::vector<int> FDetailRecords;   // a detail level's records, as of its last reload
    bool FWriting = false;             // a value of ours is being written: its row repaints once
};
