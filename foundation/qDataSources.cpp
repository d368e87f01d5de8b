#include "foundation/qDataSources.h"

#include <algorithm>
#include <numeric>
#include <optional>

namespace qDataSourcesImpl {

bool IsValueRole(int role)
{
    return role == Qt::DisplayRole || role == Qt::EditRole;
}

// Texts without regard to case, as QString::compare does, with a fast path for ASCII.
int CompareTextNoCase(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        char16_t ca = a[i].unicode();
        char16_t cb = b[i].unicode();
        if (ca == cb)
            continue;
        if (ca >= 128 || cb >= 128)
            return a.mid(i).compare(b.mid(i), Qt::CaseInsensitive);
        if (ca >= 'A' && ca <= 'Z')
            ca += 32;
        if (cb >= 'A' && cb <= 'Z')
            cb += 32;
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool IsIntegral(int typeId)
{
    return typeId == QMetaType::Int || typeId == QMetaType::UInt || typeId == QMetaType::LongLong
        || typeId == QMetaType::Short || typeId == QMetaType::UShort || typeId == QMetaType::UChar
        || typeId == QMetaType::Char || typeId == QMetaType::SChar || typeId == QMetaType::Bool;
}

// The values of one column, read once per sort and held in the cheapest form the column allows:
// all texts, all whole numbers, or variants.
class TSortKeys {
public:
    template <class ValueOf>
    TSortKeys(int count, ValueOf valueOf)
    {
        FValues.resize(size_t(count));
        FNull.assign(size_t(count), 0);
        bool allText = true;
        bool allIntegral = true;
        for (int i = 0; i < count; ++i) {
            QVariant &value = FValues[size_t(i)];
            value = valueOf(i);
            if (!value.isValid() || value.isNull()) {
                FNull[size_t(i)] = 1;
                continue;
            }
            const int type = value.typeId();
            allText = allText && type == QMetaType::QString;
            allIntegral = allIntegral && IsIntegral(type);
        }
        if (allText) {
            FKind = Kind::Text;
            FTexts.resize(size_t(count));
            for (int i = 0; i < count; ++i)
                if (!FNull[size_t(i)])
                    FTexts[size_t(i)] = FValues[size_t(i)].toString();
            FValues.clear();
        } else if (allIntegral) {
            FKind = Kind::Integer;
            FNumbers.resize(size_t(count));
            for (int i = 0; i < count; ++i)
                FNumbers[size_t(i)] = FValues[size_t(i)].toLongLong();
            FValues.clear();
        }
    }

    // No value first.
    int Compare(int a, int b) const
    {
        const char aNull = FNull[size_t(a)];
        const char bNull = FNull[size_t(b)];
        if (aNull || bNull)
            return int(bNull) - int(aNull);
        switch (FKind) {
        case Kind::Text: return CompareTextNoCase(FTexts[size_t(a)], FTexts[size_t(b)]);
        case Kind::Integer: {
            const qint64 x = FNumbers[size_t(a)];
            const qint64 y = FNumbers[size_t(b)];
            return x < y ? -1 : x > y ? 1 : 0;
        }
        case Kind::Variant: break;
        }
        const QVariant &x = FValues[size_t(a)];
        const QVariant &y = FValues[size_t(b)];
        if (x.typeId() == QMetaType::QString && y.typeId() == QMetaType::QString)
            return CompareTextNoCase(x.toString(), y.toString());
        const QPartialOrdering order = QVariant::compare(x, y);
        if (order == QPartialOrdering::Less)
            return -1;
        if (order == QPartialOrdering::Greater)
            return 1;
        if (order == QPartialOrdering::Equivalent)
            return 0;
        return CompareTextNoCase(x.toString(), y.toString());
    }

private:
    enum class Kind { Variant, Text, Integer };
    Kind FKind = Kind::Variant;
    std::vector<QVariant> FValues;
    std::vector<QString> FTexts;
    std::vector<qint64> FNumbers;
    std::vector<char> FNull;
};

// Sorts record handles (or nodes) stably, by the objects' Compare or by the keys of their values.
template <class Native>
void SortHandles(std::vector<int>::iterator first, std::vector<int>::iterator last, bool native,
                 bool descending, const TSortKeys *keys, Native nativeCompare)
{
    if (native) {
        std::stable_sort(first, last, [&](int a, int b) {
            return descending ? nativeCompare(b, a) < 0 : nativeCompare(a, b) < 0;
        });
        return;
    }
    std::stable_sort(first, last, [&](int a, int b) {
        return descending ? keys->Compare(b, a) < 0 : keys->Compare(a, b) < 0;
    });
}

} // namespace qDataSourcesImpl

using namespace qDataSourcesImpl;

// --- TqFilteredRecords ---

TqFilteredRecords::~TqFilteredRecords()
{
    if (FFilter)
        FFilter->UnRegisterDestroyListener(this);
}

void TqFilteredRecords::SetFilter(TqBaseFilter *filter, std::function<void()> dropped)
{
    if (filter != FFilter) {
        if (FFilter)
            FFilter->UnRegisterDestroyListener(this);
        FFilter = filter;
        if (FFilter)
            FFilter->RegisterDestroyListener(this, [this, dropped = std::move(dropped)](TqBaseFilter *) {
                FFilter = nullptr;
                FSelected.clear();
                dropped();
            });
    }
    FSelected.clear();
}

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
    AttachTo(list);
    FRowCount = GetRecordCount();
}

void TqDataSource::SetObjectList(TqObjectList *list)
{
    if (list == FObjectList)
        return;
    AttachTo(list);
    DataChanged(nullptr);
}

void TqDataSource::SetColumns(std::vector<TqColumn> columns)
{
    beginResetModel();
    FColumns = std::move(columns);
    FSortColumn = -1;
    FOrder.clear();
    FRowOf.clear();
    endResetModel();
}

int TqDataSource::GetRecordCount() const
{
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

int TqDataSource::RowOfRecord(int recordIndex) const
{
    if (recordIndex < 0 || recordIndex >= FRowCount)
        return -1;
    return FRowOf.empty() ? recordIndex : FRowOf[size_t(recordIndex)];
}

int TqDataSource::RecordOfRow(int row) const
{
    if (row < 0 || row >= FRowCount)
        return -1;
    return FOrder.empty() ? row : FOrder[size_t(row)];
}

void TqDataSource::BuildOrder()
{
    FOrder.clear();
    FRowOf.clear();
    if (FSortColumn < 0 || FSortColumn >= int(FColumns.size()) || FRowCount == 0)
        return;
    const int tag = FColumns[size_t(FSortColumn)].Tag;
    FOrder.resize(size_t(FRowCount));
    std::iota(FOrder.begin(), FOrder.end(), 0);
    std::optional<TSortKeys> keys;
    if (!FNativeComparison)
        keys.emplace(FRowCount, [this, tag](int record) { return GetValue(record, tag); });
    SortHandles(FOrder.begin(), FOrder.end(), FNativeComparison, FSortOrder == Qt::DescendingOrder,
                keys ? &*keys : nullptr, [this, tag](int a, int b) { return NativeCompareFunc(a, b, tag); });
    FRowOf.resize(size_t(FRowCount));
    for (int row = 0; row < FRowCount; ++row)
        FRowOf[size_t(FOrder[size_t(row)])] = row;
}

void TqDataSource::Reload()
{
    beginResetModel();
    PrepareReload();
    FRowCount = GetRecordCount();
    BuildOrder();
    endResetModel();
}

void TqDataSource::RecordRowChanged(int recordIndex)
{
    const int row = RowOfRecord(recordIndex);
    if (row >= 0 && !FColumns.empty())
        emit dataChanged(index(row, 0), index(row, int(FColumns.size()) - 1));
}

void TqDataSource::DataChanged(TqObject *object)
{
    if (!object) {
        FCleared = false;
        Reload();
        return;
    }
    if (FObjectList)
        RecordRowChanged(GetRecordIndex(object));
}

void TqDataSource::ListClearing()
{
    // The rows go now, before the objects behind them are freed.
    beginResetModel();
    FCleared = true;
    PrepareReload();
    FRowCount = 0;
    FOrder.clear();
    FRowOf.clear();
    endResetModel();
}

void TqDataSource::ListDestroying()
{
    beginResetModel();
    FObjectList = nullptr;
    PrepareReload();
    FRowCount = 0;
    FOrder.clear();
    FRowOf.clear();
    endResetModel();
}

int TqDataSource::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FRowCount;
}

int TqDataSource::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FColumns.size());
}

QVariant TqDataSource::data(const QModelIndex &index, int role) const
{
    if (!IsValueRole(role) || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    return GetValue(RecordOfRow(index.row()), GetItemHandle(index.column()));
}

bool TqDataSource::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    const int record = RecordOfRow(index.row());
    SetValue(record, GetItemHandle(index.column()), value);
    RecordRowChanged(record);
    return true;
}

void TqDataSource::sort(int column, Qt::SortOrder order)
{
    const QModelIndexList persistent = persistentIndexList();
    std::vector<int> records;
    records.reserve(size_t(persistent.size()));
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    for (const QModelIndex &index : persistent)
        records.push_back(RecordOfRow(index.row()));
    FSortColumn = column;
    FSortOrder = order;
    BuildOrder();
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (qsizetype i = 0; i < persistent.size(); ++i)
        moved.append(index(RowOfRecord(records[size_t(i)]), persistent[i].column()));
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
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

// --- TqDataSourceEx ---

TqDataSourceEx::TqDataSourceEx(TqObjectList *list, QObject *parent) : TqDataSource(list, parent)
{
    FNativeComparison = false;
}

TqDataSourceEx::~TqDataSourceEx() = default;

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

void TqDataSourceEx::OnAddObject(TqObject *object)
{
    FRecords.AddIfAccepted(object);
}

void TqDataSourceEx::OnDeleteObject(TqObject *object)
{
    FRecords.Remove(object);
}

void TqDataSourceEx::ListClearing()
{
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
    for (TqMasterDetailDataSource *detail : FDetails)
        detail->FMaster = nullptr;
    if (FMaster)
        std::erase(FMaster->FDetails, this);
}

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

void TqMasterDetailDataSource::PrepareReload()
{
    FindDetails(FDetailRecords);
}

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
    return handle >= 0 && handle < GetFilteredRecordCount() ? GetObject(handle) : nullptr;
}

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
    for (TqMasterDetailDataSource *detail : std::vector<TqMasterDetailDataSource *>(FDetails))
        detail->Reload();
}

void TqMasterDetailDataSource::ListClearing()
{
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
    FNativeComparison = false;
    AttachTo(list);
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
    FSortColumn = -1;
    BuildTree();
    endResetModel();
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

void TqTreeDataSource::BuildTree()
{
    const int n = GetRecordCount();
    FNodeCount = n;
    FParentNode.assign(size_t(n), -1);
    FRowInParent.assign(size_t(n), 0);

    // Key -> node, the first node of a key winning.
    std::vector<std::pair<qint64, int>> keys;
    keys.reserve(size_t(n));
    for (int node = 0; node < n; ++node) {
        const QVariant key = GetKeyValue(HandleOfNode(node));
        if (key.isValid())
            keys.emplace_back(key.toLongLong(), node);
    }
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (int node = 0; node < n; ++node) {
        const QVariant parentKey = GetParentKeyValue(HandleOfNode(node));
        if (!parentKey.isValid())
            continue;
        const qint64 wanted = parentKey.toLongLong();
        const auto found = std::lower_bound(keys.begin(), keys.end(), wanted,
                                            [](const auto &entry, qint64 key) { return entry.first < key; });
        if (found != keys.end() && found->first == wanted && found->second != node)
            FParentNode[size_t(node)] = found->second;
    }

    // Parent keys that go round in a circle would hide their nodes: the node that closes a circle
    // becomes a top-level node.
    std::vector<char> state(size_t(n), 0);   // 0 unseen, 1 on the current path, 2 reaches the top
    std::vector<int> path;
    for (int start = 0; start < n; ++start) {
        int node = start;
        while (node >= 0 && state[size_t(node)] == 0) {
            state[size_t(node)] = 1;
            path.push_back(node);
            node = FParentNode[size_t(node)];
        }
        if (node >= 0 && state[size_t(node)] == 1)
            FParentNode[size_t(path.back())] = -1;
        for (int visited : path)
            state[size_t(visited)] = 2;
        path.clear();
    }

    // Children of every node, in record order; slot n is the top.
    FFirstChild.assign(size_t(n) + 2, 0);
    for (int node = 0; node < n; ++node) {
        const int parent = FParentNode[size_t(node)];
        ++FFirstChild[size_t(parent < 0 ? n : parent) + 1];
    }
    for (size_t i = 1; i < FFirstChild.size(); ++i)
        FFirstChild[i] += FFirstChild[i - 1];
    FChildren.assign(size_t(n), 0);
    std::vector<int> fill(FFirstChild.begin(), FFirstChild.end() - 1);
    for (int node = 0; node < n; ++node) {
        const int parent = FParentNode[size_t(node)];
        FChildren[size_t(fill[size_t(parent < 0 ? n : parent)]++)] = node;
    }
    SortChildren();
}

void TqTreeDataSource::SortChildren()
{
    const int n = FNodeCount;
    if (FSortColumn >= 0 && FSortColumn < int(FColumns.size()) && n > 1) {
        const int tag = FColumns[size_t(FSortColumn)].Tag;
        std::optional<TSortKeys> keys;
        if (!FNativeComparison)
            keys.emplace(n, [this, tag](int node) { return GetValue(HandleOfNode(node), tag); });
        for (int parent = 0; parent <= n; ++parent) {
            const auto first = FChildren.begin() + FFirstChild[size_t(parent)];
            const auto last = FChildren.begin() + FFirstChild[size_t(parent) + 1];
            if (last - first > 1)
                SortHandles(first, last, FNativeComparison, FSortOrder == Qt::DescendingOrder,
                            keys ? &*keys : nullptr, [this, tag](int a, int b) { return NativeCompareFunc(HandleOfNode(a), HandleOfNode(b), tag); });
        }
    }
    for (int parent = 0; parent <= n; ++parent)
        for (int i = FFirstChild[size_t(parent)], row = 0; i < FFirstChild[size_t(parent) + 1]; ++i, ++row)
            FRowInParent[size_t(FChildren[size_t(i)])] = row;
}

void TqTreeDataSource::Reload()
{
    beginResetModel();
    BuildTree();
    endResetModel();
}

QModelIndex TqTreeDataSource::IndexOfObject(const TqObject *object) const
{
    // Record index to node: the rooted tree's nodes are one further on than its objects.
    const int record = GetRecordIndex(object);
    if (record < 0)
        return {};
    for (int node = 0; node < FNodeCount; ++node)
        if (HandleOfNode(node) == record)
            return createIndex(FRowInParent[size_t(node)], 0, quintptr(node));
    return {};
}

TqObject *TqTreeDataSource::ObjectOfIndex(const QModelIndex &index) const
{
    return index.isValid() ? GetObject(HandleOfNode(int(index.internalId()))) : nullptr;
}

void TqTreeDataSource::OnDeleteObject(TqObject *object)
{
    FRecords.Remove(object);
}

void TqTreeDataSource::DataChanged(TqObject *)
{
    // A changed object may have a new parent: the tree is built again.
    FCleared = false;
    Reload();
}

void TqTreeDataSource::ListClearing()
{
    beginResetModel();
    FRecords.Clear();
    FCleared = true;
    BuildTree();
    endResetModel();
}

void TqTreeDataSource::ListDestroying()
{
    beginResetModel();
    FRecords.Clear();
    FObjectList = nullptr;
    BuildTree();
    endResetModel();
}

QModelIndex TqTreeDataSource::index(int row, int column, const QModelIndex &parent) const
{
    if (column < 0 || column >= int(FColumns.size()) || row < 0)
        return {};
    if (parent.isValid() && parent.column() != 0)
        return {};
    const int parentNode = parent.isValid() ? int(parent.internalId()) : FNodeCount;
    if (parentNode < 0 || parentNode > FNodeCount)
        return {};
    const int first = FFirstChild[size_t(parentNode)];
    if (row >= FFirstChild[size_t(parentNode) + 1] - first)
        return {};
    return createIndex(row, column, quintptr(FChildren[size_t(first + row)]));
}

QModelIndex TqTreeDataSource::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const int node = int(child.internalId());
    if (node < 0 || node >= FNodeCount)
        return {};
    const int parentNode = FParentNode[size_t(node)];
    if (parentNode < 0)
        return {};
    return createIndex(FRowInParent[size_t(parentNode)], 0, quintptr(parentNode));
}

int TqTreeDataSource::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const int node = parent.isValid() ? int(parent.internalId()) : FNodeCount;
    if (node < 0 || node > FNodeCount)
        return 0;
    return FFirstChild[size_t(node) + 1] - FFirstChild[size_t(node)];
}

int TqTreeDataSource::columnCount(const QModelIndex &) const
{
    return int(FColumns.size());
}

QVariant TqTreeDataSource::data(const QModelIndex &index, int role) const
{
    if (!IsValueRole(role) || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    return GetValue(HandleOfNode(int(index.internalId())), GetItemHandle(index.column()));
}

bool TqTreeDataSource::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    SetValue(HandleOfNode(int(index.internalId())), GetItemHandle(index.column()), value);
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(columnCount() - 1));
    return true;
}

void TqTreeDataSource::sort(int column, Qt::SortOrder order)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    FSortColumn = column;
    FSortOrder = order;
    SortChildren();
    // A node keeps its internal id; only its row among its siblings moves.
    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (const QModelIndex &index : persistent) {
        const int node = int(index.internalId());
        moved.append(node >= 0 && node < FNodeCount ? createIndex(FRowInParent[size_t(node)], index.column(), quintptr(node))
                                                    : QModelIndex());
    }
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// --- TqRootedTreeDataSource ---

TqRootedTreeDataSource::TqRootedTreeDataSource(TqObjectList *list, QObject *parent) : TqTreeDataSource(list, parent)
{
    BuildTree();   // the base built its tree without the root record
}

int TqRootedTreeDataSource::GetRecordCount() const
{
    return TqTreeDataSource::GetRecordCount() + 1;
}

QVariant TqRootedTreeDataSource::GetKeyValue(int recordHandle) const
{
    if (recordHandle == -1)
        return QVariant::fromValue<quint8>(0);
    return TqTreeDataSource::GetKeyValue(recordHandle);
}

QVariant TqRootedTreeDataSource::GetValue(int recordHandle, int itemHandle) const
{
    if (recordHandle == -1)
        return itemHandle == 2 ? QVariant(QStringLiteral("ROOT")) : QVariant();
    return TqTreeDataSource::GetValue(recordHandle, itemHandle);
}
