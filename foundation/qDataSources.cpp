/*
 * Presents lists of objects as Qt item models: flat rows, master and detail rows, and trees built
 * from keys and parent keys. A filter narrows a source to a stored selection of object pointers,
 * and record indexes then count within that selection. Callbacks from the list turn insertions,
 * removals, clearing and destruction into row changes or resets. A removal takes two steps,
 * OnDeleteObject while the object can still be found and ObjectRemoved afterwards. Passing null to
 * DataChanged asks for a full reload.
 */
#include "foundation/qDataSources.h"

#include "foundation/Money.h"

#include <algorithm>
#include <numeric>
#include <optional>

// --- TqFilteredRecords ---

TqFilteredRecords::~TqFilteredRecords()
{
    // The filter holds a callback that captures this object, so the callback has to go before the
    // object does.
    if (FFilter)
        FFilter->UnRegisterDestroyListener(this);
}

// Links the selection to a filter and leaves it empty; the caller runs Fill to select again.
// `dropped` waits for the filter's destruction and does not run when the filter is merely
// replaced. Passing the filter already set keeps the listener, and the `dropped`, registered the
// first time.
void TqFilteredRecords::SetFilter(TqBaseFilter *filter, std::function<void()> dropped)
{
    if (filter != FFilter) {
        if (FFilter)
            FFilter->UnRegisterDestroyListener(this);
        FFilter = filter;
        if (FFilter)
            FFilter->RegisterDestroyListener(this, [this, dropped = std::move(dropped)](TqBaseFilter *) {
                // The filter is forgotten before `dropped` runs, because that callback reloads the
                // model, which by then must count the list itself and not an emptied selection.
                FFilter = nullptr;
                FSelected.clear();
                dropped();
            });
    }
    FSelected.clear();
}

// Takes a snapshot, in list order, of the objects the filter accepts now. An object whose values
// change later is not tested again until the next Fill.
void TqFilteredRecords::Fill(TqObjectList *list)
{
    FSelected.clear();
    if (!Active() || !list)
        return;
    for (int i = 0, count = list->Count(); i < count; ++i) {
        TqObject *object = list->Items(i);
        if (FFilter->Accept(object))
            FSelected.push_back(object);
    }
}

// With an active filter an index means a place in the selection, otherwise a place in the list. If
// list objects 1 and 4 are selected, Count gives 2 and Object with index 1 gives list object 4.
int TqFilteredRecords::Count(const TqObjectList &list) const
{
    return Active() ? int(FSelected.size()) : list.Count();
}

TqObject *TqFilteredRecords::Object(const TqObjectList &list, int index) const
{
    if (index < 0 || index >= Count(list))
        return nullptr;
    return Active() ? FSelected[size_t(index)] : list.Items(index);
}

// Searches by address, not by value. An object that the active filter turned down gives -1, just
// like one that is not in the list.
int TqFilteredRecords::IndexOf(const TqObjectList &list, const TqObject *object) const
{
    if (!object)
        return -1;
    if (Active()) {
        const auto found = std::find(FSelected.begin(), FSelected.end(), object);
        return found == FSelected.end() ? -1 : int(found - FSelected.begin());
    }
    for (int i = 0, count = list.Count(); i < count; ++i)
        if (list.Items(i) == object)
            return i;
    return -1;
}

// The object goes to the end of the selection, whatever its place in the list; the next Fill
// brings back list order.
void TqFilteredRecords::AddIfAccepted(TqObject *object)
{
    if (Active() && FFilter->Accept(object))
        FSelected.push_back(object);
}

void TqFilteredRecords::Remove(TqObject *object)
{
    // Also while the filter is inactive: the records are kept for when it is switched on again.
    const auto found = std::find(FSelected.begin(), FSelected.end(), object);
    if (found != FSelected.end())
        FSelected.erase(found);
}

// --- TqDataSource ---

TqDataSource::TqDataSource(TqObjectList *list, QObject *parent) : TqListModel(parent)
{
    // Virtual calls made during this constructor reach this class's own methods, so a derived
    // class that counts its records differently has to reload in its own constructor.
    AttachTo(list);
    Reload();
}

void TqDataSource::SetObjectList(TqObjectList *list)
{
    if (list == FObjectList)
        return;
    AttachTo(list);
    // The null does more than reload: it also lifts FCleared, so a source emptied by ListClearing
    // shows records again.
    DataChanged(nullptr);
}

int TqDataSource::GetRecordCount() const
{
    // After ListClearing the list pointer is still set although its objects are about to go;
    // FCleared keeps the getters away from them.
    return FObjectList && !FCleared ? FObjectList->RecordCount() : 0;
}

TqObject *TqDataSource::GetItem(int recordIndex) const
{
    return FObjectList && !FCleared ? FObjectList->GetObject(recordIndex) : nullptr;
}

int TqDataSource::GetRecordIndex(const TqObject *object) const
{
    return FObjectList && !FCleared ? FObjectList->GetRecordIndex(object) : -1;
}

QVariant TqDataSource::GetValue(int recordHandle, int itemHandle) const
{
    const TqObject *object = GetItem(recordHandle);
    return object ? object->GetValue(itemHandle) : QVariant();
}

void TqDataSource::SetValue(int recordHandle, int itemHandle, const QVariant &value)
{
    if (FObjectList && !FCleared)
        FObjectList->SetValue(recordHandle, itemHandle, value);
}

int TqDataSource::NativeCompareFunc(int recordHandle1, int recordHandle2, int itemHandle) const
{
    const TqObject *first = GetItem(recordHandle1);
    const TqObject *second = GetItem(recordHandle2);
    return first && second ? first->Compare(*second, itemHandle) : 0;
}

// Runs while the object is still in the list, because the row number has to be looked up before it
// is gone; ObjectRemoved then ends the removal. While Updating() holds, no row removal is begun.
void TqDataSource::OnDeleteObject(TqObject *object)
{
    if (!Updating())
        BeginRemoveRecordRow(GetRecordIndex(object));
}

void TqDataSource::ObjectInserted(TqObject *object)
{
    InsertRecordRow(GetRecordIndex(object));
}

void TqDataSource::ObjectRemoved(TqObject *)
{
    EndRemoveRecordRow();
}

void TqDataSource::DataChanged(TqObject *object)
{
    if (!object) {
        FCleared = false;
        Reload();
        return;
    }
    if (FObjectList)
        RefreshRecordRow(GetRecordIndex(object));
}

void TqDataSource::ListClearing()
{
    // The rows go now, before the objects behind them are freed.
    ResetRows([this] { FCleared = true; });
}

void TqDataSource::ListDestroying()
{
    // With the pointer null the getters answer 0, -1, null or an invalid value, so nothing reaches
    // into the dying list.
    ResetRows([this] { FObjectList = nullptr; });
}

// --- TqDetailSource ---

TqDetailSource::TqDetailSource(TqObjectList *list, QObject *parent) : TqDataSource(list, parent)
{
    Reload();   // no master record yet: nothing to show
}

void TqDetailSource::SetMasterRecordIndex(int recordIndex)
{
    FMasterRecord = recordIndex;
    DataChanged(nullptr);
}

// Finds the list that the rows come from: the subitems of the object at FMasterRecord. The result
// is null without a list, after clearing, with a negative or unknown master index, or when that
// object is not a TqMasterObject; the source then has no rows.
TqObjectList *TqDetailSource::MasterSubitems() const
{
    if (!FObjectList || FCleared || FMasterRecord < 0)
        return nullptr;
    auto *master = dynamic_cast<TqMasterObject *>(FObjectList->GetObject(FMasterRecord));
    return master ? &master->Subitems() : nullptr;
}

int TqDetailSource::GetRecordCount() const
{
    const TqObjectList *subitems = MasterSubitems();
    return subitems ? subitems->RecordCount() : 0;
}

QVariant TqDetailSource::GetValue(int recordHandle, int itemHandle) const
{
    const TqObjectList *subitems = MasterSubitems();
    return subitems ? subitems->GetValue(recordHandle, itemHandle) : QVariant();
}

bool TqDetailSource::GetDetailHasChildren(int recordIndex) const
{
    const TqObjectList *subitems = MasterSubitems();
    return subitems && subitems->GetObject(recordIndex) != nullptr;
}

void TqDetailSource::DataChanged(TqObject *object)
{
    // `object` is compared with the current master record, which has no row of its own here, so a
    // change to it reloads the subitem rows as a whole. Changes to other master records are
    // ignored.
    if (!object || (FObjectList && FMasterRecord >= 0 && GetItem(FMasterRecord) == object))
        TqDataSource::DataChanged(nullptr);
}

// --- TqDataSourceEx ---

TqDataSourceEx::TqDataSourceEx(TqObjectList *list, QObject *parent) : TqDataSource(list, parent)
{
    FNativeComparison = false;
    Reload();   // the base counted the list's selection
}

TqDataSourceEx::~TqDataSourceEx() = default;

// A set filter is filled before the reload, or the rows would be counted over an empty selection.
// A null filter needs no Fill, as the list is then read directly.
void TqDataSourceEx::SetFilter(TqBaseFilter *filter)
{
    FRecords.SetFilter(filter, [this] { DataChanged(nullptr); });
    if (filter)
        RefreshFilter();
    else
        DataChanged(nullptr);
}

void TqDataSourceEx::RefreshFilter()
{
    FRecords.Fill(FObjectList);
    DataChanged(nullptr);
}

void TqDataSourceEx::SetObjectList(TqObjectList *list)
{
    if (list == FObjectList)
        return;
    // The filtered records belong to the old list, which may free them at any time from now on.
    FRecords.Clear();
    // The new list is attached before RefreshFilter, because Fill reads FObjectList.
    AttachTo(list);
    if (list && FRecords.Filter())
        RefreshFilter();
    else
        DataChanged(nullptr);
}

TqObject *TqDataSourceEx::GetObject(int recordIndex) const
{
    return FObjectList && !FCleared ? FRecords.Object(*FObjectList, recordIndex) : nullptr;
}

int TqDataSourceEx::GetRecordCount() const
{
    return FObjectList && !FCleared ? FRecords.Count(*FObjectList) : 0;
}

int TqDataSourceEx::GetRecordIndex(const TqObject *object) const
{
    return FObjectList && !FCleared ? FRecords.IndexOf(*FObjectList, object) : -1;
}

QVariant TqDataSourceEx::GetValue(int recordHandle, int itemHandle) const
{
    const TqObject *object = GetObject(recordHandle);
    return object ? object->GetValue(itemHandle) : QVariant();
}

void TqDataSourceEx::SetValue(int recordHandle, int itemHandle, const QVariant &value)
{
    if (TqObject *object = GetObject(recordHandle))
        object->SetValue(itemHandle, value);
}

// Has to run before ObjectInserted: under an active filter GetRecordIndex finds the new object
// only once it is in the selection.
void TqDataSourceEx::OnAddObject(TqObject *object)
{
    FRecords.AddIfAccepted(object);
}

void TqDataSourceEx::OnDeleteObject(TqObject *object)
{
    TqDataSource::OnDeleteObject(object);   // the row's removal begins over the records as they were
    FRecords.Remove(object);
}

void TqDataSourceEx::ListClearing()
{
    // The selection holds bare pointers to the list's objects, so it lets go of them before they
    // are freed.
    FRecords.Clear();
    TqDataSource::ListClearing();
}

void TqDataSourceEx::ListDestroying()
{
    FRecords.Clear();
    TqDataSource::ListDestroying();
}

// --- TqMasterDetailDataSource ---

TqMasterDetailDataSource::TqMasterDetailDataSource(TqObjectList *list, QObject *parent)
    : TqDataSourceEx(list, parent)
{
}

TqMasterDetailDataSource::~TqMasterDetailDataSource()
{
    // Both directions of the link are undone, so that neither a detail nor the master keeps a
    // pointer to this source.
    for (TqMasterDetailDataSource *detail : FDetails)
        detail->FMaster = nullptr;
    if (FMaster)
        std::erase(FMaster->FDetails, this);
}

// Moves this source from one master's detail list to another's; null makes it a source of its own
// again. A direct link to itself is refused, and longer circles are for the caller to avoid, since
// DataChanged climbs from master to master until it meets a source without one.
void TqMasterDetailDataSource::SetMaster(TqMasterDetailDataSource *master)
{
    if (master == FMaster || master == this)
        return;
    if (FMaster)
        std::erase(FMaster->FDetails, this);
    FMaster = master;
    if (FMaster)
        FMaster->FDetails.push_back(this);
    Reload();
}

void TqMasterDetailDataSource::SetMasterRecordIndex(int recordHandle)
{
    FMasterRecord = recordHandle;
    Reload();
}

// By default no record belongs to a master, so a detail source shows no rows until a derived class
// overrides this.
bool TqMasterDetailDataSource::IsDetailOfMaster(TqObject *, TqObject *) const
{
    return false;
}

QVariant TqMasterDetailDataSource::GetObjectValue(TqObject *object, int itemHandle) const
{
    return object->GetValue(itemHandle);
}

void TqMasterDetailDataSource::SetObjectValue(TqObject *object, int itemHandle, const QVariant &value)
{
    object->SetValue(itemHandle, value);
}

void TqMasterDetailDataSource::RecordChanged(int) {}

int TqMasterDetailDataSource::GetFilteredRecordCount() const
{
    return TqDataSourceEx::GetRecordCount();
}

// Walks this source's filtered records and keeps the indexes of those that belong to the master's
// current record. If filtered records 2 and 5 belong to it, the result is {2, 5} and detail row 1
// stands for record 5. A master that is itself a detail resolves FMasterRecord through its own
// stored rows, so those must be up to date first.
void TqMasterDetailDataSource::FindDetails(std::vector<int> &records) const
{
    records.clear();
    if (!FMaster || !FMaster->FObjectList)
        return;
    TqObject *master = FMaster->GetObjectByRecordHandle(FMasterRecord);
    if (!master)
        return;
    for (int i = 0, count = GetFilteredRecordCount(); i < count; ++i)
        if (IsDetailOfMaster(master, GetObject(i)))
            records.push_back(i);
}

void TqMasterDetailDataSource::OnDeleteObject(TqObject *object)
{
    FRecords.Remove(object);
}

// Stores the table that a detail's row count and cell lookups read until the next call, so both
// keep to the same set of rows in between.
void TqMasterDetailDataSource::PrepareRows()
{
    FindDetails(FDetailRecords);
}

// Searches afresh instead of reading FDetailRecords. With details at records 2 and 5, handle 1
// gives 5, while handle 7, beyond the details, comes back as 7. `detailCount` may be null.
int TqMasterDetailDataSource::DetailRecordHandleToGlobalRecordHandle(int handle, int *detailCount) const
{
    std::vector<int> records;
    FindDetails(records);
    if (detailCount)
        *detailCount = int(records.size());
    return handle >= 0 && handle < int(records.size()) ? records[size_t(handle)] : handle;
}

TqObject *TqMasterDetailDataSource::GetObjectByRecordHandle(int handle) const
{
    if (!FObjectList)
        return nullptr;
    if (IsDetail()) {
        // The details found at the last reload: the views ask for every cell, and a walk of the
        // records for each would make a long detail list crawl.
        handle = handle >= 0 && handle < int(FDetailRecords.size()) ? FDetailRecords[size_t(handle)] : handle;
    }
    // The stored indexes can be older than the selection, so the result is checked against the
    // present count before it is used.
    return handle >= 0 && handle < GetFilteredRecordCount() ? GetObject(handle) : nullptr;
}

// Applies the detail source's own IsDetailOfMaster to its filtered records and stops at the first
// match; a master without details costs a walk of all of them.
bool TqMasterDetailDataSource::GetDetailHasChildren(int recordIndex, const TqDataSource *detail) const
{
    const auto *source = dynamic_cast<const TqMasterDetailDataSource *>(detail);
    TqObject *master = FObjectList ? GetObjectByRecordHandle(recordIndex) : nullptr;
    if (!source || !master)
        return false;
    for (int i = 0, count = source->GetFilteredRecordCount(); i < count; ++i)
        if (source->IsDetailOfMaster(master, source->GetObject(i)))
            return true;
    return false;
}

int TqMasterDetailDataSource::GetRecordCount() const
{
    if (!FObjectList)
        return 0;
    return IsDetail() ? int(FDetailRecords.size()) : GetFilteredRecordCount();
}

QVariant TqMasterDetailDataSource::GetValue(int recordHandle, int itemHandle) const
{
    TqObject *object = GetObjectByRecordHandle(recordHandle);
    return object ? GetObjectValue(object, itemHandle) : QVariant();
}

void TqMasterDetailDataSource::SetValue(int recordHandle, int itemHandle, const QVariant &value)
{
    if (TqObject *object = GetObjectByRecordHandle(recordHandle)) {
        SetObjectValue(object, itemHandle, value);
        RecordChanged(recordHandle);
    }
}

// For a source without a master, an object refreshes its row, while null reloads the source and
// then its details. That order matters, because the details look up their master record through
// this source. A detail passes the call up as null, so even a change to one of its cells ends in a
// reload from the top.
void TqMasterDetailDataSource::DataChanged(TqObject *object)
{
    if (IsDetail()) {
        // A detail change reloads the whole master-detail view, this level with it.
        FMaster->DataChanged(nullptr);
        return;
    }
    TqDataSourceEx::DataChanged(object);
    if (!object)
        ReloadDetails();
}

void TqMasterDetailDataSource::ReloadDetails()
{
    // Runs over a copy, so that a detail linked or unlinked during a reload does not upset the
    // loop.
    for (TqMasterDetailDataSource *detail : std::vector<TqMasterDetailDataSource *>(FDetails))
        detail->Reload();
}

void TqMasterDetailDataSource::ListClearing()
{
    // The master empties itself first: its record lookup then gives null, and FindDetails leaves
    // the details without rows.
    TqDataSourceEx::ListClearing();
    ReloadDetails();
}

void TqMasterDetailDataSource::ListDestroying()
{
    TqDataSourceEx::ListDestroying();
    ReloadDetails();
}

// --- TqTreeDataSource ---

TqTreeDataSource::TqTreeDataSource(TqObjectList *list, QObject *parent) : TqListModel(parent)
{
    RegisterMoneyMetaType();
    FNativeComparison = false;
    AttachTo(list);
    // No reset signals are needed here, as no view can be attached to a model still under
    // construction.
    BuildTree();
}

void TqTreeDataSource::SetObjectList(TqObjectList *list)
{
    if (list == FObjectList)
        return;
    FRecords.Clear();
    AttachTo(list);
    if (list && FRecords.Filter())
        RefreshFilter();
    else
        Reload();
}

void TqTreeDataSource::SetFilter(TqBaseFilter *filter)
{
    FRecords.SetFilter(filter, [this] { Reload(); });
    if (filter)
        RefreshFilter();
    else
        Reload();
}

void TqTreeDataSource::RefreshFilter()
{
    FRecords.Fill(FObjectList);
    Reload();
}

void TqTreeDataSource::SetColumns(std::vector<TqColumn> columns)
{
    beginResetModel();
    FColumns = std::move(columns);
    // -1 switches sorting off, since the old number may now mean another column; BuildTree then
    // leaves the children in record order.
    FSortColumn = -1;
    BuildTree();
    endResetModel();
}

int TqTreeDataSource::GetItemHandle(int itemIndex) const
{
    return itemIndex >= 0 && itemIndex < int(FColumns.size()) ? FColumns[size_t(itemIndex)].Tag : 0;
}

int TqTreeDataSource::GetRecordCount() const
{
    return FObjectList && !FCleared ? FRecords.Count(*FObjectList) : 0;
}

TqObject *TqTreeDataSource::GetObject(int recordHandle) const
{
    return FObjectList && !FCleared ? FRecords.Object(*FObjectList, recordHandle) : nullptr;
}

int TqTreeDataSource::GetRecordIndex(const TqObject *object) const
{
    return FObjectList && !FCleared ? FRecords.IndexOf(*FObjectList, object) : -1;
}

QVariant TqTreeDataSource::GetValue(int recordHandle, int itemHandle) const
{
    const TqObject *object = GetObject(recordHandle);
    return object ? object->GetValue(itemHandle) : QVariant();
}

void TqTreeDataSource::SetValue(int recordHandle, int itemHandle, const QVariant &value)
{
    if (TqObject *object = GetObject(recordHandle))
        object->SetValue(itemHandle, value);
}

QVariant TqTreeDataSource::GetKeyValue(int recordHandle) const
{
    const TqObject *object = GetObject(recordHandle);
    return object ? QVariant(object->ID()) : QVariant();
}

// An object that is not a TqTreeObject has no parent key, so its node goes to the top level.
QVariant TqTreeDataSource::GetParentKeyValue(int recordHandle) const
{
    const auto *object = dynamic_cast<const TqTreeObject *>(GetObject(recordHandle));
    return object ? QVariant(object->ParentID()) : QVariant();
}

int TqTreeDataSource::NativeCompareFunc(int recordHandle1, int recordHandle2, int itemHandle) const
{
    const TqObject *first = GetObject(recordHandle1);
    const TqObject *second = GetObject(recordHandle2);
    return first && second ? first->Compare(*second, itemHandle) : 0;
}

// Brings keys of different integer types to one form, so that a quint8 0 and a 64-bit 0 are the
// same key. An invalid value becomes a key that is not Valid and never serves as a parent.
TqTreeDataSource::TKey TqTreeDataSource::KeyOf(const QVariant &value)
{
    return value.isValid() ? TKey{true, value.toLongLong()} : TKey{};
}

// Builds the node table anew from the records. A slot is a node's number and the internal id of
// its model indexes; parallel arrays give its record handle, key, parent slot and row. Parent slot
// -1 means the top level and -2 a removed node. Slots are dealt out afresh and removed ones
// vanish, so on a model in use this must run between beginResetModel and endResetModel.
void TqTreeDataSource::BuildTree()
{
    const int n = GetRecordCount();
    FLiveCount = n;
    FRemovingSlot = -1;
    FReloadAfterRemoval = false;
    FHandle.resize(size_t(n));
    FKeys.resize(size_t(n));
    FParentSlot.assign(size_t(n), -1);
    FRowInParent.assign(size_t(n), 0);

    // Key -> slot, the first slot of a key winning.
    std::vector<std::pair<qint64, int>> keys;
    keys.reserve(size_t(n));
    for (int slot = 0; slot < n; ++slot) {
        FHandle[size_t(slot)] = GetRecordHandle(slot);
        FKeys[size_t(slot)] = KeyOf(GetKeyValue(FHandle[size_t(slot)]));
        if (FKeys[size_t(slot)].Valid)
            keys.emplace_back(FKeys[size_t(slot)].Value, slot);
    }
    // The sort has to be stable for the first slot to win. Keys 7, 3, 7 in slots 0, 1, 2 become
    // (3,1), (7,0), (7,2), and the search for parent key 7 stops at slot 0.
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (int slot = 0; slot < n; ++slot) {
        const TKey parentKey = KeyOf(GetParentKeyValue(FHandle[size_t(slot)]));
        if (!parentKey.Valid)
            continue;
        const auto found = std::lower_bound(keys.begin(), keys.end(), parentKey.Value,
                                            [](const auto &entry, qint64 key) { return entry.first < key; });
        // A parent key that no record holds, or that leads back to the node itself, leaves the
        // node at the top.
        if (found != keys.end() && found->first == parentKey.Value && found->second != slot)
            FParentSlot[size_t(slot)] = found->second;
    }

    // Parent keys that go round in a circle would hide their nodes: the node that closes a circle
    // becomes a top-level node.
    std::vector<char> state(size_t(n), 0);   // 0 unseen, 1 on the current path, 2 reaches the top
    std::vector<int> path;
    // Follows the parents from each unseen slot until the top, a finished slot or the current path
    // is met. With parents 0 to 1, 1 to 2 and 2 to 0, the path is 0, 1, 2 and the walk meets 0
    // again, so slot 2 loses its parent: 1 hangs under 2 and 0 under 1. Each slot joins a path
    // once, so the time stays linear.
    for (int start = 0; start < n; ++start) {
        int slot = start;
        while (slot >= 0 && state[size_t(slot)] == 0) {
            state[size_t(slot)] = 1;
            path.push_back(slot);
            slot = FParentSlot[size_t(slot)];
        }
        if (slot >= 0 && state[size_t(slot)] == 1)
            FParentSlot[size_t(path.back())] = -1;
        for (int visited : path)
            state[size_t(visited)] = 2;
        path.clear();
    }

    // Children in record order; the top first.
    FChildren.assign(size_t(n) + 1, {});
    for (int slot = 0; slot < n; ++slot)
        ChildrenOf(FParentSlot[size_t(slot)]).push_back(slot);
    SortChildren();
}

// Tells the order of two siblings by the sort column, then by record. Descending order turns round
// the values but not the tie: records 4 and 9 with equal values stay 4, 9 either way. This must
// agree with SortChildren, or the binary search in ChildPosition lands in the wrong row.
bool TqTreeDataSource::SortsBefore(int handleA, int handleB) const
{
    if (Sorted()) {
        const int tag = GetItemHandle(FSortColumn);
        int order = FNativeComparison
                        ? NativeCompareFunc(handleA, handleB, tag)
                        : TqCells::Compare(FColumns[size_t(FSortColumn)], GetValue(handleA, tag), GetValue(handleB, tag));
        if (FSortOrder == Qt::DescendingOrder)
            order = -order;
        if (order != 0)
            return order < 0;
    }
    return handleA < handleB;
}

void TqTreeDataSource::SortChildren()
{
    // Record order first (new nodes may have left it), so that equal values keep it.
    for (auto &children : FChildren)
        std::sort(children.begin(), children.end(),
                  [this](int a, int b) { return FHandle[size_t(a)] < FHandle[size_t(b)]; });
    const int slotCount = int(FHandle.size());
    if (Sorted() && FLiveCount > 1) {
        const int tag = GetItemHandle(FSortColumn);
        const bool descending = FSortOrder == Qt::DescendingOrder;
        if (FNativeComparison) {
            for (auto &children : FChildren)
                std::stable_sort(children.begin(), children.end(), [&](int a, int b) {
                    const int order = NativeCompareFunc(FHandle[size_t(a)], FHandle[size_t(b)], tag);
                    return descending ? order > 0 : order < 0;
                });
        } else {
            // The keys are read once per slot instead of at each comparison. A removed slot gets
            // an empty value, because its old handle may by now belong to another record.
            const TqCells::TSortKeys keys(FColumns[size_t(FSortColumn)], slotCount, [this, tag](int slot) {
                return FParentSlot[size_t(slot)] == -2 ? QVariant() : GetValue(FHandle[size_t(slot)], tag);
            });
            for (auto &children : FChildren)
                std::stable_sort(children.begin(), children.end(), [&](int a, int b) {
                    // Descending order swaps the operands and does not reverse the result, so
                    // nodes with equal values keep their record order.
                    return descending ? keys.Compare(b, a) < 0 : keys.Compare(a, b) < 0;
                });
        }
    }
    // Starts at -1 to number the top-level nodes too.
    for (int parent = -1; parent < slotCount; ++parent)
        NumberChildren(parent);
}

// Has to follow each change to a child list, because IndexOfSlot and the row signals take a node's
// row from FRowInParent.
void TqTreeDataSource::NumberChildren(int parentSlot)
{
    const std::vector<int> &children = ChildrenOf(parentSlot);
    for (size_t row = 0; row < children.size(); ++row)
        FRowInParent[size_t(children[row])] = int(row);
}

void TqTreeDataSource::Reload()
{
    beginResetModel();
    BuildTree();
    endResetModel();
}

// Slot -1 gives the invalid index, which Qt takes as the parent of top-level rows, so callers can
// pass a parent slot without testing it. A removed slot gives the invalid index too.
QModelIndex TqTreeDataSource::IndexOfSlot(int slot, int column) const
{
    if (slot < 0 || slot >= int(FHandle.size()) || FParentSlot[size_t(slot)] == -2)
        return {};
    return createIndex(FRowInParent[size_t(slot)], column, quintptr(slot));
}

// Removed slots are passed over, as their handles are no longer kept up to date and may equal that
// of a live node.
int TqTreeDataSource::SlotOfHandle(int handle) const
{
    for (int slot = 0; slot < int(FHandle.size()); ++slot)
        if (FHandle[size_t(slot)] == handle && FParentSlot[size_t(slot)] != -2)
            return slot;
    return -1;
}

// Among nodes with the same key the lowest record wins. Slot numbers can't decide this, since a
// node inserted later gets the last slot even when its record comes first. `except` leaves out one
// slot, or none with -1.
int TqTreeDataSource::SlotOfKey(const TKey &key, int except) const
{
    int best = -1;
    if (!key.Valid)
        return best;
    for (int slot = 0; slot < int(FHandle.size()); ++slot)
        if (slot != except && FParentSlot[size_t(slot)] != -2 && FKeys[size_t(slot)] == key
            && (best < 0 || FHandle[size_t(slot)] < FHandle[size_t(best)]))
            best = slot;
    return best;
}

// Tells whether a top-level node is waiting for a parent with this key. Looking at the top is
// enough, because a node whose parent is not found is put there. A node that names itself as
// parent is not waiting.
bool TqTreeDataSource::KeyIsWanted(const TKey &key, int except) const
{
    if (!key.Valid)
        return false;
    for (int slot : ChildrenOf(-1))
        if (slot != except && KeyOf(GetParentKeyValue(FHandle[size_t(slot)])) == key && FKeys[size_t(slot)] != key)
            return true;
    return false;
}

// Gives the row among the siblings at which the record belongs. When a node is being moved within
// its parent, its changed value may no longer fit the order around it, so it is left out; the row
// returned then counts the list without it.
int TqTreeDataSource::ChildPosition(int parentSlot, int handle, int skipSlot) const
{
    // Binary search over the children, as if `skipSlot` (one of them) were not there.
    const std::vector<int> &children = ChildrenOf(parentSlot);
    const int skipRow = skipSlot >= 0 ? FRowInParent[size_t(skipSlot)] : -1;
    int low = 0;
    int high = int(children.size()) - (skipRow >= 0 ? 1 : 0);
    while (low < high) {
        const int middle = low + (high - low) / 2;
        // Steps over the skipped row: with four children and row 1 skipped, the positions 0, 1, 2
        // stand for rows 0, 2, 3.
        const int row = skipRow >= 0 && middle >= skipRow ? middle + 1 : middle;
        if (SortsBefore(FHandle[size_t(children[size_t(row)])], handle))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Also true when both slots are the same. The step count bounds the walk, so that it ends even if
// the parents ran in a circle.
bool TqTreeDataSource::IsDescendant(int slot, int ancestor) const
{
    for (int walk = slot, steps = 0; walk >= 0 && steps <= int(FHandle.size()); walk = FParentSlot[size_t(walk)], ++steps)
        if (walk == ancestor)
            return true;
    return false;
}

// Keeps the handles in step with the records. After an insertion at record 2, handles 2, 3, 4
// become 3, 4, 5; a removal shifts the ones behind it back by one.
void TqTreeDataSource::ShiftHandles(int from, int by)
{
    for (size_t slot = 0; slot < FHandle.size(); ++slot)
        if (FParentSlot[slot] != -2 && FHandle[slot] >= from)
            FHandle[slot] += by;
}

QModelIndex TqTreeDataSource::IndexOfObject(const TqObject *object) const
{
    const int handle = GetRecordIndex(object);
    return handle < 0 ? QModelIndex() : IndexOfSlot(SlotOfHandle(handle));
}

TqObject *TqTreeDataSource::ObjectOfIndex(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    const int slot = int(index.internalId());
    return slot >= 0 && slot < int(FHandle.size()) ? GetObject(FHandle[size_t(slot)]) : nullptr;
}

void TqTreeDataSource::ObjectInserted(TqObject *object)
{
    const int handle = GetRecordIndex(object);
    // The active filter turned the object down, so it gets no node.
    if (handle < 0)
        return;
    // A single insertion leaves the records exactly one ahead of the nodes. Another difference
    // means that changes went by unrecorded, and adding one node would not make up for them.
    if (FLiveCount + 1 != GetRecordCount()) {
        Reload();
        return;
    }
    // The records from the new one on moved one up; the nodes keep their objects.
    ShiftHandles(handle, 1);
    const TKey key = KeyOf(GetKeyValue(handle));
    // A key already held, or one that nodes at the top name as their parent, would move other
    // nodes: the tree is built again.
    if (SlotOfKey(key, -1) >= 0 || KeyIsWanted(key, -1)) {
        Reload();
        return;
    }
    const TKey parentKey = KeyOf(GetParentKeyValue(handle));
    // A node that names itself as parent goes to the top, as it does in BuildTree.
    const int parentSlot = parentKey == key ? -1 : SlotOfKey(parentKey, -1);
    const int row = ChildPosition(parentSlot, handle, -1);
    beginInsertRows(IndexOfSlot(parentSlot), row, row);
    // The new node takes a slot at the end, so the others keep theirs and the internal ids in
    // existing indexes stay right.
    const int slot = int(FHandle.size());
    FHandle.push_back(handle);
    FKeys.push_back(key);
    FParentSlot.push_back(parentSlot);
    FRowInParent.push_back(row);
    FChildren.emplace_back();
    // Taken only after FChildren has grown, because emplace_back may move the lists and leave an
    // earlier reference dangling.
    std::vector<int> &siblings = ChildrenOf(parentSlot);
    siblings.insert(siblings.begin() + row, slot);
    NumberChildren(parentSlot);
    ++FLiveCount;
    endInsertRows();
}

void TqTreeDataSource::OnDeleteObject(TqObject *object)
{
    // Runs while the record is still there, so that its slot can be found. The node stays in the
    // table until ObjectRemoved; FRemovingSlot carries it over and prevents a second removal from
    // beginning inside the first.
    if (!Updating() && FRemovingSlot < 0) {
        const int slot = SlotOfHandle(GetRecordIndex(object));
        if (slot >= 0) {
            // Children would climb to the top, another node of the same key take them: rebuilt.
            if (!ChildrenOf(slot).empty() || SlotOfKey(FKeys[size_t(slot)], slot) >= 0) {
                FReloadAfterRemoval = true;
            } else {
                beginRemoveRows(IndexOfSlot(FParentSlot[size_t(slot)]), FRowInParent[size_t(slot)],
                                FRowInParent[size_t(slot)]);
                FRemovingSlot = slot;
            }
        }
    }
    // Comes last, since under an active filter the lookup above needs the object in the selection.
    FRecords.Remove(object);
}

void TqTreeDataSource::ObjectRemoved(TqObject *)
{
    if (FRemovingSlot >= 0) {
        const int slot = FRemovingSlot;
        const int parentSlot = FParentSlot[size_t(slot)];
        std::vector<int> &siblings = ChildrenOf(parentSlot);
        siblings.erase(siblings.begin() + FRowInParent[size_t(slot)]);
        NumberChildren(parentSlot);
        // The slot is marked and not erased: erasing it would renumber the slots behind it, which
        // live indexes hold as internal ids. The next BuildTree drops it.
        FParentSlot[size_t(slot)] = -2;
        // The records behind the removed one have moved down: when record 3 goes, handles 4 and 5
        // become 3 and 4.
        ShiftHandles(FHandle[size_t(slot)] + 1, -1);
        --FLiveCount;
        FRemovingSlot = -1;
        endRemoveRows();
    }
    // Differing counts mean that records changed without their nodes, for instance when the
    // removal was not begun because of Updating().
    if (FReloadAfterRemoval || FLiveCount != GetRecordCount())
        Reload();
}

void TqTreeDataSource::DataChanged(TqObject *object)
{
    if (!object) {
        FCleared = false;
        Reload();
        return;
    }
    const int slot = SlotOfHandle(GetRecordIndex(object));
    // An object without a node, such as one outside the active selection, has nothing to refresh.
    if (slot < 0)
        return;
    const int handle = FHandle[size_t(slot)];
    const TKey key = KeyOf(GetKeyValue(handle));
    if (key != FKeys[size_t(slot)]) {
        // Its children and the nodes that name it would move: rebuilt.
        if (!ChildrenOf(slot).empty() || SlotOfKey(key, slot) >= 0 || SlotOfKey(FKeys[size_t(slot)], slot) >= 0
            || KeyIsWanted(key, slot)) {
            Reload();
            return;
        }
        FKeys[size_t(slot)] = key;
    }
    const TKey parentKey = KeyOf(GetParentKeyValue(handle));
    // Leaves the node itself out of the search, so it can't be found as its own parent.
    const int newParent = parentKey == key ? -1 : SlotOfKey(parentKey, slot);
    if (newParent >= 0 && IsDescendant(newParent, slot)) {
        Reload();   // a circle of parent keys: the build decides which node breaks it
        return;
    }
    const int oldParent = FParentSlot[size_t(slot)];
    const int oldRow = FRowInParent[size_t(slot)];
    // Within the same parent the row is counted as if the node had been taken out, which is also
    // what the insertion below expects after the erase.
    const int newRow = ChildPosition(newParent, handle, newParent == oldParent ? slot : -1);
    if (newParent != oldParent || newRow != oldRow) {
        // Qt counts the destination in the rows as they are before the move. Going from row 1 to
        // final row 3 therefore needs destination 4, while a move upwards or to another parent
        // uses the row as it is.
        const int destination = newParent == oldParent && newRow > oldRow ? newRow + 1 : newRow;
        beginMoveRows(IndexOfSlot(oldParent), oldRow, oldRow, IndexOfSlot(newParent), destination);
        std::vector<int> &from = ChildrenOf(oldParent);
        from.erase(from.begin() + oldRow);
        std::vector<int> &to = ChildrenOf(newParent);
        to.insert(to.begin() + newRow, slot);
        FParentSlot[size_t(slot)] = newParent;
        NumberChildren(oldParent);
        NumberChildren(newParent);
        endMoveRows();
    }
    // Without columns the last index would have column -1.
    if (!FColumns.empty())
        emit dataChanged(IndexOfSlot(slot), IndexOfSlot(slot, int(FColumns.size()) - 1));
}

void TqTreeDataSource::ListClearing()
{
    beginResetModel();
    FRecords.Clear();
    // With the flag set the record count falls to zero, so BuildTree reads no object that is about
    // to be freed. TqRootedTreeDataSource still counts its extra root record.
    FCleared = true;
    BuildTree();
    endResetModel();
}

void TqTreeDataSource::ListDestroying()
{
    beginResetModel();
    FRecords.Clear();
    // Set before BuildTree, which would otherwise read records from the list that is going away.
    FObjectList = nullptr;
    BuildTree();
    endResetModel();
}

QModelIndex TqTreeDataSource::index(int row, int column, const QModelIndex &parent) const
{
    if (column < 0 || column >= int(FColumns.size()) || row < 0)
        return {};
    // Following Qt's custom, children hang on column 0 alone; rowCount keeps the same rule, and
    // the two must agree.
    if (parent.isValid() && parent.column() != 0)
        return {};
    const int parentSlot = parent.isValid() ? int(parent.internalId()) : -1;
    if (parentSlot < -1 || parentSlot >= int(FHandle.size()))
        return {};
    const std::vector<int> &children = ChildrenOf(parentSlot);
    if (row >= int(children.size()))
        return {};
    return createIndex(row, column, quintptr(children[size_t(row)]));
}

QModelIndex TqTreeDataSource::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const int slot = int(child.internalId());
    if (slot < 0 || slot >= int(FHandle.size()))
        return {};
    // For a top-level node the parent slot is -1 and the result is the invalid index.
    return IndexOfSlot(FParentSlot[size_t(slot)]);
}

int TqTreeDataSource::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const int slot = parent.isValid() ? int(parent.internalId()) : -1;
    if (slot < -1 || slot >= int(FHandle.size()))
        return 0;
    return int(ChildrenOf(slot).size());
}

int TqTreeDataSource::columnCount(const QModelIndex &) const
{
    return int(FColumns.size());
}

QVariant TqTreeDataSource::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const TqColumn &column = FColumns[size_t(index.column())];
    // Alignment depends on the column alone, so it is answered without reading a record.
    if (role == Qt::TextAlignmentRole)
        return TqCells::Data(column, {}, role);
    // Other roles are turned away before GetValue, as views ask for many roles per cell.
    if (role != Qt::DisplayRole && role != Qt::EditRole && !(role == Qt::CheckStateRole && column.Kind == TqColumnKind::Flag))
        return {};
    const int slot = int(index.internalId());
    return TqCells::Data(column, GetValue(FHandle[size_t(slot)], column.Tag), role);
}

bool TqTreeDataSource::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    const TqColumn &column = FColumns[size_t(index.column())];
    if (role != Qt::EditRole && !(role == Qt::CheckStateRole && column.Kind == TqColumnKind::Flag))
        return false;
    const int slot = int(index.internalId());
    SetValue(FHandle[size_t(slot)], column.Tag, TqCells::WrittenValue(column, value, role));
    // The new value may alter the node's key, parent or sort position, so the change goes through
    // DataChanged. That can move the node or rebuild the tree, after which `index` may be out of
    // date.
    if (TqObject *object = GetObject(FHandle[size_t(slot)]))
        DataChanged(object);
    return true;
}

QVariant TqTreeDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < int(FColumns.size())) {
        if (role == Qt::DisplayRole)
            return FColumns[size_t(section)].Caption;
        if (role == Qt::TextAlignmentRole)
            return TqCells::Data(FColumns[size_t(section)], {}, role);
    }
    return QAbstractItemModel::headerData(section, orientation, role);
}

bool TqTreeDataSource::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (!TqCells::SetCaption(FColumns, section, orientation, value, role))
        return false;
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags TqTreeDataSource::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QAbstractItemModel::flags(index);
    if (index.isValid() && index.column() < int(FColumns.size()))
        result |= TqCells::Flags(FColumns[size_t(index.column())], FEditable);
    return result;
}

void TqTreeDataSource::sort(int column, Qt::SortOrder order)
{
    // Must come before the persistent indexes are read, because views may create some in answer to
    // this signal.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    FSortColumn = column;
    FSortOrder = order;
    SortChildren();
    // A node keeps its internal id; only its row among its siblings moves.
    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (const QModelIndex &index : persistent) {
        const int slot = int(index.internalId());
        // Each index keeps its slot and column and gets the new row; an id outside the table
        // becomes invalid.
        moved.append(slot >= 0 && slot < int(FHandle.size()) ? IndexOfSlot(slot, index.column()) : QModelIndex());
    }
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// --- TqRootedTreeDataSource ---

TqRootedTreeDataSource::TqRootedTreeDataSource(TqObjectList *list, QObject *parent) : TqTreeDataSource(list, parent)
{
    BuildTree();   // the base built its tree without the root record
}

// Adds the root, whose record handle is -1 and which has no object behind it. It is counted even
// without a list, and FLiveCount includes it as well, so the comparisons in the insert and removal
// steps still hold.
int TqRootedTreeDataSource::GetRecordCount() const
{
    return TqTreeDataSource::GetRecordCount() + 1;
}

// The root's key is 0, so nodes whose parent key is 0 hang under it. Nodes whose parent key
// matches no record stay at the top beside it.
QVariant TqRootedTreeDataSource::GetKeyValue(int recordHandle) const
{
    if (recordHandle == -1)
        return QVariant::fromValue<quint8>(0);
    return TqTreeDataSource::GetKeyValue(recordHandle);
}

// The root has a text for item handle 2 and empty values for the rest.
QVariant TqRootedTreeDataSource::GetValue(int recordHandle, int itemHandle) const
{
    if (recordHandle == -1)
        return itemHandle == 2 ? QVariant(QStringLiteral("ROOT")) : QVariant();
    return TqTreeDataSource::GetValue(recordHandle, itemHandle);
}
