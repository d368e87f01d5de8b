#include "foundation/qBaseClasses.h"

#include <QObject>
#include <algorithm>

// --- TqObject ---

TqObject::~TqObject() = default;

QVariant TqObject::GetValue(int valueIndex) const
{
    switch (valueIndex) {
    case 1: return FID;
    case 2: return GetName();
    default: return {};
    }
}

void TqObject::SetValue(int valueIndex, const QVariant &)
{
    if (FOwner && FOwner->OnObjectValueChanged)
        FOwner->OnObjectValueChanged(this, valueIndex);
}

int TqObject::Compare(const TqObject &, int) const
{
    return 0;
}

// --- TqMasterObject ---

TqMasterObject::TqMasterObject() = default;
TqMasterObject::~TqMasterObject() = default;

TqOwnedObjectList &TqMasterObject::Subitems()
{
    // Made here rather than in the constructor, where SubitemClass would not yet be the
    // descendant's.
    if (!FSubitems)
        FSubitems = std::make_unique<TqOwnedObjectList>(SubitemClass(), this);
    return *FSubitems;
}

// --- TqBaseFilter ---

TqBaseFilter::~TqBaseFilter()
{
    // A listener may unregister others while it runs; work on a copy.
    const auto listeners = std::move(FDestroyListeners);
    FDestroyListeners.clear();
    for (const Entry &entry : listeners)
        entry.Listener(this);
}

void TqBaseFilter::RegisterDestroyListener(const void *receiver, DestroyListener listener)
{
    FDestroyListeners.push_back({receiver, std::move(listener)});
}

void TqBaseFilter::UnRegisterDestroyListener(const void *receiver)
{
    const auto found = std::find_if(FDestroyListeners.begin(), FDestroyListeners.end(),
                                    [receiver](const Entry &e) { return e.Receiver == receiver; });
    if (found != FDestroyListeners.end())
        FDestroyListeners.erase(found);
}

// --- TqObjectList ---

TqObjectList::TqObjectList(TqObjectClass itemClass) : FItemClass(itemClass) {}

TqObjectList::~TqObjectList()
{
    if (FSelection)
        FSelection->UnRegisterDestroyListener(this);
    FSelection = nullptr;
    // Sources forget the list before any object is freed, so none keeps a freed object.
    const auto sources = std::move(FSourceList);
    FSourceList.clear();
    for (TqListSource *source : sources)
        source->ListDestroying();
    FSelectedList.clear();
    FLastFound = nullptr;
    FItems.clear();
}

TqObject *TqObjectList::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FItems[size_t(index)].get();
}

std::unique_ptr<TqObject> TqObjectList::CreateItem()
{
    return CreateItem(FItemClass);
}

std::unique_ptr<TqObject> TqObjectList::CreateItem(TqObjectClass itemClass)
{
    auto object = itemClass();
    object->FOwner = this;
    return object;
}

int TqObjectList::Add(std::unique_ptr<TqObject> object)
{
    TqObject *added = object.get();
    added->FOwner = this;   // also for objects made outside CreateItem
    int index;
    if (FIndexed) {
        index = InsertIndexed(std::move(object));
    } else {
        FItems.push_back(std::move(object));
        index = Count() - 1;
    }
    NotifySources(added, Notice::Added);
    if (FSelection && FSelection->Accept(added))
        FSelectedList.push_back(added);
    // Every source hears of it, also when the selection refused it: a source with its own filter
    // shows objects the selection does not.
    if (FUpdateCount == 0)
        NotifySources(added, Notice::Inserted);
    return index;
}

int TqObjectList::InsertIndexed(std::unique_ptr<TqObject> object)
{
    const int id = object->ID();
    const int count = Count();
    int at;
    if (count == 0 || FItems.front()->ID() > id) {
        at = 0;
    } else if (FItems.back()->ID() < id) {
        at = count;
    } else {
        int lo = 0;
        int hi = count - 1;
        at = -1;
        while (hi - lo > 1) {
            const int mid = lo + (hi - lo) / 2;
            const int midID = FItems[size_t(mid)]->ID();
            if (midID == id) {
                at = mid;
                break;
            }
            if (id < midID)
                hi = mid < hi ? mid : mid - 1;
            else
                lo = mid > lo ? mid : mid + 1;
        }
        if (at < 0)
            at = hi;
    }
    FItems.insert(FItems.begin() + at, std::move(object));
    return at;
}

void TqObjectList::DeleteObject(TqObject *object)
{
    if (!object)
        return;
    const int at = PositionOf(object);
    if (at < 0)
        return;
    // The sources hear of it while the list and its selection still hold it.
    NotifySources(object, Notice::Deleted);
    if (FSelection) {
        const auto found = std::find(FSelectedList.begin(), FSelectedList.end(), object);
        if (found != FSelectedList.end())
            FSelectedList.erase(found);
    }
    if (FLastFound == object)
        FLastFound = nullptr;
    const std::unique_ptr<TqObject> owned = std::move(FItems[size_t(at)]);
    FItems.erase(FItems.begin() + at);
    if (FUpdateCount == 0)
        NotifySources(object, Notice::Removed);
}

void TqObjectList::Clear()
{
    for (TqListSource *source : std::vector<TqListSource *>(FSourceList))
        source->ListClearing();
    FSelectedList.clear();
    FLastFound = nullptr;
    FIndexed = false;
    auto items = std::move(FItems);
    FItems.clear();
    items.clear();
    DataChanged(nullptr);
}

void TqObjectList::CreateIndex()
{
    const auto byID = [](const auto &a, const auto &b) { return a->ID() < b->ID(); };
    FIndexed = true;
    if (std::is_sorted(FItems.begin(), FItems.end(), byID))
        return;
    std::sort(FItems.begin(), FItems.end(), byID);
    // The records moved under the sources' rows: they read them again.
    DataChanged(nullptr);
}

int TqObjectList::FindKeyIndex(int id)
{
    if (!FIndexed)
        CreateIndex();
    if (FItems.empty() || FItems.front()->ID() > id || FItems.back()->ID() < id)
        return -1;
    int lo = 0;
    int hi = Count() - 1;
    while (hi >= lo) {
        const int mid = lo + (hi - lo) / 2;
        const int midID = FItems[size_t(mid)]->ID();
        if (midID == id)
            return mid;
        if (id < midID)
            hi = mid < hi ? mid : mid - 1;
        else
            lo = mid > lo ? mid : mid + 1;
    }
    return -1;
}

TqObject *TqObjectList::FindKey(int id)
{
    if (FLastFound && FLastFound->ID() == id)
        return FLastFound;
    const int index = FindKeyIndex(id);
    if (index < 0)
        return nullptr;
    FLastFound = FItems[size_t(index)].get();
    return FLastFound;
}

QString TqObjectList::LookupName(int id)
{
    const TqObject *object = FindKey(id);
    return object ? object->Name() : QString();
}

void TqObjectList::Select(TqBaseFilter *filter)
{
    if (filter != FSelection) {
        if (FSelection)
            FSelection->UnRegisterDestroyListener(this);
        FSelection = filter;
        if (FSelection)
            FSelection->RegisterDestroyListener(this, [this](TqBaseFilter *f) { FilterOnDestroy(f); });
    }
    FSelectedList.clear();
    if (FSelection) {
        for (const auto &item : FItems)
            if (FSelection->Accept(item.get()))
                FSelectedList.push_back(item.get());
    }
    DataChanged(nullptr);
}

void TqObjectList::FilterOnDestroy(TqBaseFilter *filter)
{
    if (filter == FSelection) {
        FSelection = nullptr;
        FSelectedList.clear();
    }
}

int TqObjectList::RecordCount() const
{
    return FSelection ? int(FSelectedList.size()) : Count();
}

TqObject *TqObjectList::GetObject(int recordIndex) const
{
    if (recordIndex < 0 || recordIndex >= RecordCount())
        return nullptr;
    return FSelection ? FSelectedList[size_t(recordIndex)] : FItems[size_t(recordIndex)].get();
}

int TqObjectList::GetRecordIndex(const TqObject *object) const
{
    if (!object)
        return -1;
    if (FSelection) {
        const auto found = std::find(FSelectedList.begin(), FSelectedList.end(), object);
        return found == FSelectedList.end() ? -1 : int(found - FSelectedList.begin());
    }
    return PositionOf(object);
}

int TqObjectList::PositionOf(const TqObject *object) const
{
    if (FIndexed) {
        // Bisection to the run of equal IDs; an ID changed since the sort falls through to the scan.
        const auto first = std::lower_bound(FItems.begin(), FItems.end(), object->ID(),
                                            [](const auto &item, int id) { return item->ID() < id; });
        for (auto it = first; it != FItems.end() && (*it)->ID() == object->ID(); ++it)
            if (it->get() == object)
                return int(it - FItems.begin());
    }
    const auto found = std::find_if(FItems.begin(), FItems.end(),
                                    [object](const auto &item) { return item.get() == object; });
    return found == FItems.end() ? -1 : int(found - FItems.begin());
}

QVariant TqObjectList::GetValue(int recordIndex, int valueIndex) const
{
    const TqObject *object = GetObject(recordIndex);
    return object ? object->GetValue(valueIndex) : QVariant();
}

void TqObjectList::SetValue(int recordIndex, int valueIndex, const QVariant &value)
{
    if (TqObject *object = GetObject(recordIndex))
        object->SetValue(valueIndex, value);
}

void TqObjectList::EndUpdate()
{
    if (--FUpdateCount <= 0) {
        FUpdateCount = 0;
        DataChanged(nullptr);
    }
}

void TqObjectList::DataChanged(TqObject *object)
{
    if (FUpdateCount > 0)
        return;
    for (TqListSource *source : std::vector<TqListSource *>(FSourceList))
        source->DataChanged(object);
}

void TqObjectList::NotifySources(TqObject *object, Notice notice)
{
    for (TqListSource *source : std::vector<TqListSource *>(FSourceList)) {
        switch (notice) {
        case Notice::Added: source->OnAddObject(object); break;
        case Notice::Deleted: source->OnDeleteObject(object); break;
        case Notice::Inserted: source->ObjectInserted(object); break;
        case Notice::Removed: source->ObjectRemoved(object); break;
        }
    }
}

void TqObjectList::AttachSource(TqListSource *source)
{
    if (source)
        FSourceList.push_back(source);
}

void TqObjectList::DetachSource(TqListSource *source)
{
    const auto found = std::find(FSourceList.begin(), FSourceList.end(), source);
    if (found != FSourceList.end())
        FSourceList.erase(found);
}
