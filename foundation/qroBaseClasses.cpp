#include "foundation/qroBaseClasses.h"
#include "foundation/qroDataSourceRelated.h"

#include <QItemSelectionModel>
#include <QMetaEnum>
#include <QScopedValueRollback>
#include <algorithm>
#include <cmath>
#include <limits>

namespace qroBaseClassesImpl {

bool IsNoValue(const QVariant &value)
{
    return !value.isValid() || value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
}

struct Bounds {
    qint64 Low;
    qint64 High;
};

std::optional<Bounds> IntegerBounds(int typeId)
{
    switch (typeId) {
    case QMetaType::Int: return Bounds{std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
    case QMetaType::UInt: return Bounds{0, std::numeric_limits<quint32>::max()};
    case QMetaType::Short: return Bounds{std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()};
    case QMetaType::UShort: return Bounds{0, std::numeric_limits<quint16>::max()};
    case QMetaType::Char:
    case QMetaType::SChar: return Bounds{-128, 127};
    case QMetaType::UChar: return Bounds{0, 255};
    case QMetaType::Char16: return Bounds{0, 65535};
    case QMetaType::LongLong: return Bounds{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
    default: return std::nullopt;
    }
}

Bounds EnumBounds(const QMetaEnum &enumerator)
{
    if (enumerator.keyCount() == 0)
        return {0, 0};
    Bounds bounds{enumerator.value(0), enumerator.value(0)};
    for (int i = 1; i < enumerator.keyCount(); ++i) {
        bounds.Low = std::min<qint64>(bounds.Low, enumerator.value(i));
        bounds.High = std::max<qint64>(bounds.High, enumerator.value(i));
    }
    return bounds;
}

// A property whose value is a QObject (a "class" property).
bool IsObjectProperty(const QMetaProperty &property)
{
    return (property.metaType().flags() & QMetaType::PointerToQObject) != 0;
}

// Copies the stored, writable properties of one object onto another of its kind.
void AssignObject(QObject &target, const QObject &source)
{
    const QMetaObject *meta = source.metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isStored() || !property.isReadable())
            continue;
        const int index = target.metaObject()->indexOfProperty(property.name());
        if (index < 0 || !target.metaObject()->property(index).isWritable())
            continue;
        target.metaObject()->property(index).write(&target, property.read(&source));
    }
}

} // namespace qroBaseClassesImpl

using namespace qroBaseClassesImpl;

// --- field maps and lookups ---

TqroFieldMap *TqroFieldMapList::FieldMapByGuiItemId(int guiItemId)
{
    for (const auto &map : Items)
        if (map->GuiItemId == guiItemId)
            return map.get();
    return nullptr;
}

TqroFieldMap *TqroFieldMapList::FieldMapByPropertyName(const QString &name)
{
    for (const auto &map : Items)
        if (map->PropertyName.compare(name, Qt::CaseInsensitive) == 0)
            return map.get();
    return nullptr;
}

TqroDataLookup *TqroDataLookupList::GetDataLookupByValueIndex(int valueIndex)
{
    for (const auto &lookup : Items)
        if (lookup->ValueIndex == valueIndex)
            return lookup.get();
    return nullptr;
}

TqroDataLookup *TqroDataLookupList::GetDataLookupBySourceObjectList(const TqroObjectList *list)
{
    for (const auto &lookup : Items)
        if (lookup->SourceObjectList == list)
            return lookup.get();
    return nullptr;
}

TqroObject *TqroDataLookupList::GetSourceItem(const TqroObject &object, int valueIndex)
{
    const TqroDataLookup *lookup = GetDataLookupByValueIndex(valueIndex);
    if (!lookup || !lookup->KeyFieldMap || !lookup->SourceObjectList || !lookup->SourceKeyFieldMap)
        return nullptr;
    return lookup->SourceObjectList->Locate(lookup->SourceKeyFieldMap->GuiItemId, object.GetValue(*lookup->KeyFieldMap));
}

QVariant TqroDataLookupList::GetLookupValue(const TqroObject &object, int valueIndex)
{
    const TqroDataLookup *lookup = GetDataLookupByValueIndex(valueIndex);
    const TqroObject *source = GetSourceItem(object, valueIndex);
    return source && lookup->SourceValueFieldMap ? source->GetValue(*lookup->SourceValueFieldMap) : QVariant();
}

// --- TqroObject ---

TqroObject::~TqroObject()
{
    SetFlag(Destroying, true);
    if (FOwner)
        FOwner->DoBeforeDestroyItem(this);
    AnObject.reset();
    if (FParent && FParent->FChildList)
        FParent->FChildList->Extract(this);
    FChildList.reset();
    const auto listeners = std::move(FDestroyListeners);
    FDestroyListeners.clear();
    for (IqDestroyListener *listener : listeners)
        listener->OnDestroy(this);
}

TqroChildTreeItemList &TqroObject::ChildList()
{
    if (!FChildList)
        FChildList = std::make_unique<TqroChildTreeItemList>(this);
    return *FChildList;
}

// --- TqroChildTreeItemList ---

TqroChildTreeItemList::~TqroChildTreeItemList()
{
    Clear();
}

void TqroChildTreeItemList::Add(TqroObject *child)
{
    if (child->Parent() && child->Parent() != FParent && child->Parent()->HasChildList())
        child->Parent()->ChildList().Extract(child);
    if (std::find(FItems.begin(), FItems.end(), child) == FItems.end())
        FItems.push_back(child);
    child->SetParent(FParent);
}

void TqroChildTreeItemList::Extract(TqroObject *child)
{
    std::erase(FItems, child);
    std::erase(FSelectedList, child);
    if (child->Parent() == FParent)
        child->SetParent(nullptr);
}

void TqroChildTreeItemList::Clear()
{
    for (TqroObject *child : FItems)
        if (child->Parent() == FParent)
            child->SetParent(nullptr);
    FItems.clear();
    FSelectedList.clear();
}

void TqroChildTreeItemList::ReSelect(TqroBaseFilter *filter)
{
    FSelectedList.clear();
    if (filter)
        for (TqroObject *child : FItems)
            if (filter->Accept(child))
                FSelectedList.push_back(child);
}

bool TqroChildTreeItemList::Filtered() const
{
    const TqroObjectList *owner = FParent->Owner();
    return owner && owner->Filtered();
}

int TqroChildTreeItemList::RecordCount() const
{
    return int(Filtered() ? FSelectedList.size() : FItems.size());
}

TqroObject *TqroChildTreeItemList::Records(int index) const
{
    const auto &records = Filtered() ? FSelectedList : FItems;
    return index >= 0 && index < int(records.size()) ? records[size_t(index)] : nullptr;
}

int TqroChildTreeItemList::RecordIndexOf(const TqroObject *child) const
{
    const auto &records = Filtered() ? FSelectedList : FItems;
    const auto found = std::find(records.begin(), records.end(), child);
    return found == records.end() ? -1 : int(found - records.begin());
}

void TqroObject::SetFlag(int bit, bool value)
{
    if (value)
        FFlags |= 1u << bit;
    else
        FFlags &= ~(1u << bit);
}

const QMetaObject *TqroObject::ItemMetaObject() const
{
    return FOwner ? &FOwner->ItemClass() : &staticMetaObject;
}

QVariant TqroObject::GetValue(int valueIndex) const
{
    if (!FOwner)
        return {};
    if (const TqroFieldMap *map = FOwner->FieldMapList().FieldMapByGuiItemId(valueIndex))
        return GetValue(*map);
    return FOwner->DataLookupList().GetLookupValue(*this, valueIndex);
}

QVariant TqroObject::GetValue(const TqroFieldMap &fieldMap) const
{
    if (!fieldMap.PropertyInfo.isValid())
        return {};
    QVariant value = fieldMap.PropertyInfo.readOnGadget(this);
    if (fieldMap.PropertyInfo.isEnumType())
        value.convert(QMetaType::fromType<int>());
    return value;
}

QVariant TqroObject::GetValue(const QString &propertyName) const
{
    if (!FOwner)
        return {};
    const TqroFieldMap *map = FOwner->FieldMapList().FieldMapByPropertyName(propertyName);
    return map ? GetValue(*map) : QVariant();
}

void TqroObject::SetValue(int valueIndex, const QVariant &value)
{
    if (!FOwner)
        return;
    if (TqroFieldMap *map = FOwner->FieldMapList().FieldMapByGuiItemId(valueIndex))
        SetValue(*map, value);
}

void TqroObject::SetValue(const QString &propertyName, const QVariant &value)
{
    if (!FOwner)
        return;
    if (TqroFieldMap *map = FOwner->FieldMapList().FieldMapByPropertyName(propertyName))
        SetValue(*map, value);
}

void TqroObject::SetValue(TqroFieldMap &fieldMap, const QVariant &value)
{
    const QMetaProperty property = fieldMap.PropertyInfo;
    if (!property.isValid())
        return;
    const QVariant current = GetValue(fieldMap);
    const bool noValue = IsNoValue(value);
    // A Null compares as the property kind's empty value.
    QVariant compared = value;
    if (noValue)
        compared = QVariant(current.metaType());
    else if (value.metaType() != current.metaType())
        compared.convert(current.metaType());
    if (compared.isValid() && compared == current)
        return;

    if (FOwner)
        FOwner->DoBeforeChangeItem(this, fieldMap);

    const int typeId = property.metaType().id();
    QVariant stored;
    if (property.isEnumType()) {
        const QMetaEnum enumerator = property.enumerator();
        int ordinal;
        if (noValue) {
            ordinal = enumerator.keyCount() > 0 ? enumerator.value(0) : 0;
        } else if (value.typeId() == QMetaType::QString) {
            bool found = false;
            ordinal = enumerator.keyToValue(value.toString().toUtf8().constData(), &found);
            if (!found)
                throw ERangeError(QStringLiteral("Range check error"));
        } else if (value.typeId() == QMetaType::Bool) {
            ordinal = value.toBool() ? 1 : 0;
        } else {
            // A number is tested like an integer, against the lowest and highest element.
            const Bounds bounds = EnumBounds(enumerator);
            const qint64 low = std::max(bounds.Low, fieldMap.MinValue.value_or(bounds.Low));
            const qint64 high = std::min(bounds.High, fieldMap.MaxValue.value_or(bounds.High));
            bool isNumber = false;
            const double real = std::trunc(value.toDouble(&isNumber));
            if (!isNumber || !(real >= double(low) && real <= double(high)))
                throw ERangeError(QStringLiteral("Range check error"));
            ordinal = int(real);
        }
        stored = ordinal;
    } else if (const auto bounds = IntegerBounds(typeId)) {
        const qint64 low = std::max(bounds->Low, fieldMap.MinValue.value_or(bounds->Low));
        const qint64 high = std::min(bounds->High, fieldMap.MaxValue.value_or(bounds->High));
        qint64 number = low;
        if (!noValue) {
            const double real = std::trunc(value.toDouble());
            if (!(real >= double(low) && real <= double(high)))
                throw ERangeError(QStringLiteral("Range check error"));
            number = value.typeId() == QMetaType::LongLong ? value.toLongLong() : qint64(real);
        } else if (low > 0 || high < 0) {
            number = low;
        } else {
            number = 0;
        }
        stored = number;
        stored.convert(property.metaType());
    } else if (typeId == QMetaType::Double || typeId == QMetaType::Float) {
        stored = noValue ? 0.0 : value.toDouble();
    } else if (typeId == QMetaType::QString) {
        stored = noValue ? QString() : value.toString();
    } else if (typeId == QMetaType::Bool) {
        stored = noValue ? false : value.toBool();
    } else if (typeId == QMetaType::QVariant) {
        stored = QVariant::fromValue(value);
    } else if (property.metaType().flags() & QMetaType::PointerToQObject) {
        DoOnSetClassValue(fieldMap, property, value);
        stored = {};
    } else {
        stored = value;
        if (!stored.convert(property.metaType()))
            throw EPropertyConvertError(QStringLiteral("Invalid property type: %1").arg(QString::fromUtf8(property.typeName())));
    }
    if (stored.isValid())
        property.writeOnGadget(this, stored);

    if (FOwner) {
        FOwner->DoAfterChangeItem(this, fieldMap);
        if (FOwner->OnObjectValueChanged)
            FOwner->OnObjectValueChanged(FOwner, this, fieldMap.GuiItemId);
        FOwner->ItemChanged(this);
    }
}

int TqroObject::Compare(const TqroObject &other, int valueIndex) const
{
    if (!FOwner)
        return NotComparable;
    if (const TqroFieldMap *map = FOwner->FieldMapList().FieldMapByGuiItemId(valueIndex)) {
        const QVariant mine = GetValue(*map);
        const QVariant theirs = other.GetValue(*map);
        if (map->PropertyInfo.isEnumType()) {
            // Enumerations sort by their elements' names, letter case counting.
            const QMetaEnum enumerator = map->PropertyInfo.enumerator();
            const int order = QString::fromLatin1(enumerator.valueToKey(mine.toInt()))
                                  .compare(QString::fromLatin1(enumerator.valueToKey(theirs.toInt())), Qt::CaseSensitive);
            return order < 0 ? -1 : order > 0 ? 1 : 0;
        }
        if (mine.typeId() == QMetaType::QString)
            return qBound(-1, mine.toString().compare(theirs.toString(), Qt::CaseInsensitive), 1);
        const QPartialOrdering order = QVariant::compare(mine, theirs);
        return order == QPartialOrdering::Less ? -1 : order == QPartialOrdering::Greater ? 1 : 0;
    }
    TqroDataLookupList &lookups = FOwner->DataLookupList();
    const TqroDataLookup *lookup = lookups.GetDataLookupByValueIndex(valueIndex);
    if (!lookup || !lookup->SourceValueFieldMap)
        return NotComparable;
    const TqroObject *mySource = lookups.GetSourceItem(*this, valueIndex);
    if (!mySource || !other.Owner())
        return NotComparable;
    const TqroObject *theirSource = lookups.GetSourceItem(other, valueIndex);
    if (!theirSource)
        return 0;
    return mySource->Compare(*theirSource, lookup->SourceValueFieldMap->GuiItemId);
}

void TqroObject::Assign(const TqroObject &source)
{
    const TqroObjectList *list = FOwner ? FOwner : source.Owner();
    if (!list)
        return;
    for (const QMetaProperty &property : list->ItemRTTIList()) {
        try {
            if (IsObjectProperty(property)) {
                // An object the item owns is assigned from the source's, never shared with it.
                auto *target = property.readOnGadget(this).value<QObject *>();
                const auto *from = property.readOnGadget(&source).value<QObject *>();
                if (target && from && target != from)
                    AssignObject(*target, *from);
                continue;
            }
            property.writeOnGadget(this, property.readOnGadget(&source));
        } catch (const std::exception &) {
            // One property that cannot be copied does not stop the others.
        }
    }
}

void TqroObject::AssignValuesFromId(int id)
{
    if (!FOwner)
        return;
    const std::unique_ptr<TqroObjectList> clone = FOwner->Clone();
    clone->Load({id});
    if (const TqroObject *found = clone->FindKey(id))
        AssignCommonProperties(*found);
}

int TqroObject::GetNewId()
{
    IqroIdGenerator *generator = FOwner ? FOwner->GetIdGenerator() : nullptr;
    if (!generator)
        return FID;
    const int oldId = FID;
    FID = generator->GetNewId(*FOwner);
    FOwner->ItemIdChanged(this);
    DoOnIdChanged(oldId);
    return FID;
}

void TqroObject::DoOnIdChanged(int oldId)
{
    if (!FOwner)
        return;
    for (const auto &notification : FOwner->IdChangeListeners())
        notification->RelatedObjectList->DoOnForeignItemIdChanged(*notification, this, oldId);
}

void TqroObject::AssignCommonProperties(const TqroObject &source)
{
    const int ownID = FID;
    SetFlag(AssigningCommon, true);
    try {
        Assign(source);
    } catch (...) {
        FID = ownID;
        SetFlag(AssigningCommon, false);
        throw;
    }
    FID = ownID;
    SetFlag(AssigningCommon, false);
}

void TqroObject::DeleteMe()
{
    if (!FOwner)
        return;
    if (TqroFieldMap *deleted = FOwner->FieldMapList().FLDeletedFieldMap) {
        SetValue(*deleted, true);
        if (FOwner->Filtered())
            FOwner->ReSelect();
        return;
    }
    TqroObjectList *owner = FOwner;
    owner->DoBeforeDeleteItem(this);
    owner->DeleteObject(this);   // frees this object
    owner->DoAfterDeleteItem(nullptr);
}

int TqroObject::GetIndexInList() const
{
    return FOwner ? FOwner->IndexOf(this) : -1;
}

void TqroObject::RegisterDestroyListener(IqDestroyListener *listener)
{
    if (listener && std::find(FDestroyListeners.begin(), FDestroyListeners.end(), listener) == FDestroyListeners.end())
        FDestroyListeners.push_back(listener);
}

void TqroObject::UnRegisterDestroyListener(IqDestroyListener *listener)
{
    std::erase(FDestroyListeners, listener);
}

// --- TqroDestroyListeningList ---

TqroDestroyListeningList::~TqroDestroyListeningList()
{
    Clear();
}

void TqroDestroyListeningList::Add(TqroObject *object)
{
    if (!object)
        return;
    FItems.push_back(object);
    object->RegisterDestroyListener(this);
}

void TqroDestroyListeningList::Remove(TqroObject *object)
{
    const auto found = std::find(FItems.begin(), FItems.end(), object);
    if (found == FItems.end())
        return;
    FItems.erase(found);
    if (!object->IsDestroying() && std::find(FItems.begin(), FItems.end(), object) == FItems.end())
        object->UnRegisterDestroyListener(this);
}

void TqroDestroyListeningList::Clear()
{
    for (TqroObject *object : FItems)
        if (!object->IsDestroying())
            object->UnRegisterDestroyListener(this);
    FItems.clear();
}

void TqroDestroyListeningList::OnDestroy(TqroObject *object)
{
    std::erase(FItems, object);
}

// --- TqroObjectList ---

TqroObjectList::TqroObjectList(const QMetaObject &itemClass, ItemFactory factory)
    : FItemClass(itemClass), FFactory(std::move(factory)), FRootItem(std::make_unique<TqroObject>())
{
}

TqroObjectList::~TqroObjectList()
{
    while (!FIdListeners.empty())
        RemoveIdChangeListener(FIdListeners.back()->RelatedObjectList);
    for (TqroIdChangeNotification *notification : std::vector<TqroIdChangeNotification *>(FIdCallers)) {
        notification->RemovedByRelatedObject = true;
        notification->List->RemoveIdChangeListener(this);
    }
    for (TqroDataSource *source : std::vector<TqroDataSource *>(FSourceList))
        source->SetObjectList(nullptr);
    FSelectedList.clear();
    FItems.clear();
}

std::unique_ptr<TqroObject> TqroObjectList::CreateItem() const
{
    return FFactory();
}

TqroObject *TqroObjectList::Add(std::unique_ptr<TqroObject> object)
{
    TqroObject *added = object.get();
    added->SetOwner(this);
    FItems.push_back(std::move(object));
    if (FIndexed)
        ItemIdChanged(added);
    if (FSelection && FSelection->Accept(added))
        FSelectedList.push_back(added);
    if (Updating()) {
        FRowsChanged = true;
        return added;
    }
    for (TqroDataSource *source : std::vector<TqroDataSource *>(FSourceList))
        source->ListObjectInserted(added);
    return added;
}

TqroObject *TqroObjectList::GetItem(int position) const
{
    return position >= 0 && position < Count() ? FItems[size_t(position)].get() : nullptr;
}

int TqroObjectList::IndexOf(const TqroObject *object) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].get() == object)
            return i;
    return -1;
}

void TqroObjectList::DeleteObject(TqroObject *object)
{
    const int at = IndexOf(object);
    if (at < 0)
        return;
    const bool updating = Updating();
    const std::vector<TqroDataSource *> sources(FSourceList);
    if (updating)
        FRowsChanged = true;
    else
        for (TqroDataSource *source : sources)
            source->ListObjectRemoving(object);
    std::erase(FSelectedList, object);
    std::erase(FCurrentIndexList, object);
    for (TqroDataSource *source : FSourceList)
        if (source->NewInsertedItem == object)
            source->NewInsertedItem = nullptr;
    std::unique_ptr<TqroObject> owned = std::move(FItems[size_t(at)]);
    FItems.erase(FItems.begin() + at);
    owned.reset();   // it leaves its parent's child list too before the sources look again
    if (!updating)
        for (TqroDataSource *source : sources)
            source->ListObjectRemoved();
}

TqroFieldMap &TqroObjectList::AddFieldMap(int guiItemId, const QString &propertyName, const QString &caption)
{
    const int index = FItemClass.indexOfProperty(propertyName.toUtf8().constData());
    if (index < 0)
        throw EPropertyConvertError(QStringLiteral("Invalid property type: %1").arg(propertyName));
    auto map = std::make_unique<TqroFieldMap>();
    map->GuiItemId = guiItemId;
    map->PropertyName = propertyName;
    map->GuiCaption = caption;
    map->PropertyInfo = FItemClass.property(index);
    FFieldMapList.Items.push_back(std::move(map));
    return *FFieldMapList.Items.back();
}

std::vector<QMetaProperty> TqroObjectList::ItemRTTIList() const
{
    std::vector<QMetaProperty> properties;
    for (int i = 0; i < FItemClass.propertyCount(); ++i)
        properties.push_back(FItemClass.property(i));
    return properties;
}

TqroObject *TqroObjectList::Locate(int valueIndex, const QVariant &value)
{
    for (const auto &item : FItems)
        if (item->GetValue(valueIndex) == value)
            return item.get();
    return nullptr;
}

void TqroObjectList::Select(TqroBaseFilter *filter)
{
    FSelection = filter;
    ReSelect();
}

void TqroObjectList::ReSelect()
{
    FSelectedList.clear();
    if (FSelection)
        for (const auto &item : FItems)
            if (FSelection->Accept(item.get()))
                FSelectedList.push_back(item.get());
    for (const auto &item : FItems)
        if (item->HasChildList())
            item->ChildList().ReSelect(FSelection);
    if (FRootItem->HasChildList())
        FRootItem->ChildList().ReSelect(FSelection);
    DataChanged();
}

int TqroObjectList::RecordCount() const
{
    return FSelection ? int(FSelectedList.size()) : Count();
}

IqroIdGenerator *TqroObjectList::GetIdGenerator() const
{
    return DontGenerateId || !FDataAdapter ? nullptr : FDataAdapter->IdGenerator();
}

namespace {
bool QroIdLess(const TqroObject *a, const TqroObject *b)
{
    return a->ID() < b->ID();
}
} // namespace

void TqroObjectList::SetIndexed(bool indexed)
{
    FIndexed = indexed;
    FCurrentIndexList.clear();
    if (!indexed)
        return;
    for (const auto &item : FItems)
        FCurrentIndexList.push_back(item.get());
    std::stable_sort(FCurrentIndexList.begin(), FCurrentIndexList.end(), QroIdLess);
}

void TqroObjectList::ItemIdChanged(TqroObject *item)
{
    if (!FIndexed)
        return;
    std::erase(FCurrentIndexList, item);
    FCurrentIndexList.insert(std::upper_bound(FCurrentIndexList.begin(), FCurrentIndexList.end(), item, QroIdLess),
                             item);
}

TqroObject *TqroObjectList::FindKey(int id) const
{
    if (FIndexed) {
        const auto found = std::lower_bound(FCurrentIndexList.begin(), FCurrentIndexList.end(), id,
                                            [](const TqroObject *item, int key) { return item->ID() < key; });
        return found != FCurrentIndexList.end() && (*found)->ID() == id ? *found : nullptr;
    }
    for (const auto &item : FItems)
        if (item->ID() == id)
            return item.get();
    return nullptr;
}

std::unique_ptr<TqroObjectList> TqroObjectList::Clone() const
{
    auto clone = std::make_unique<TqroObjectList>(FItemClass, FFactory);
    for (const auto &map : FFieldMapList.Items) {
        clone->FFieldMapList.Items.push_back(std::make_unique<TqroFieldMap>(*map));
        if (map.get() == FFieldMapList.FIdFieldMap)
            clone->FFieldMapList.FIdFieldMap = clone->FFieldMapList.Items.back().get();
        if (map.get() == FFieldMapList.FLDeletedFieldMap)
            clone->FFieldMapList.FLDeletedFieldMap = clone->FFieldMapList.Items.back().get();
    }
    clone->DontGenerateId = DontGenerateId;
    clone->FDataAdapter = FDataAdapter;
    return clone;
}

void TqroObjectList::Load(const std::vector<int> &ids)
{
    if (FDataAdapter)
        FDataAdapter->Load(*this, ids);
}

void TqroObjectList::AddIdChangeListener(TqroObjectList *related)
{
    for (const auto &notification : FIdListeners)
        if (notification->RelatedObjectList == related)
            return;
    auto notification = std::make_unique<TqroIdChangeNotification>();
    notification->List = this;
    notification->RelatedObjectList = related;
    related->FIdCallers.push_back(notification.get());
    FIdListeners.push_back(std::move(notification));
}

void TqroObjectList::RemoveIdChangeListener(TqroObjectList *related)
{
    for (auto it = FIdListeners.begin(); it != FIdListeners.end(); ++it)
        if ((*it)->RelatedObjectList == related) {
            std::erase(related->FIdCallers, it->get());
            FIdListeners.erase(it);
            return;
        }
}

int TqroObjectList::RecordIndexOf(const TqroObject *object) const
{
    if (!FSelection)
        return IndexOf(object);
    const auto found = std::find(FSelectedList.begin(), FSelectedList.end(), object);
    return found == FSelectedList.end() ? -1 : int(found - FSelectedList.begin());
}

TqroObject *TqroObjectList::GetObject(int recordIndex) const
{
    if (recordIndex < 0 || recordIndex >= RecordCount())
        return nullptr;
    return FSelection ? FSelectedList[size_t(recordIndex)] : FItems[size_t(recordIndex)].get();
}

void TqroObjectList::AddDataSource(TqroDataSource *source)
{
    if (source && std::find(FSourceList.begin(), FSourceList.end(), source) == FSourceList.end())
        FSourceList.push_back(source);
}

void TqroObjectList::RemoveDataSource(TqroDataSource *source)
{
    std::erase(FSourceList, source);
}

void TqroObjectList::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0) {
        const bool rowsChanged = FRowsChanged || Refreshing();
        const bool valuesChanged = FValuesChanged;
        FRowsChanged = FValuesChanged = false;
        if (rowsChanged)
            DataChanged();
        else if (valuesChanged)
            for (TqroDataSource *source : std::vector<TqroDataSource *>(FSourceList))
                source->ListValuesChanged();
        NotifyDataSourceListenersAboutDataChange();
    }
}

void TqroObjectList::DataChanged()
{
    if (Updating()) {
        FRowsChanged = true;
        return;
    }
    for (TqroDataSource *source : std::vector<TqroDataSource *>(FSourceList))
        source->DataChanged();
}

void TqroObjectList::ItemChanged(TqroObject *item)
{
    if (Updating()) {
        FValuesChanged = true;
        return;
    }
    for (TqroDataSource *source : std::vector<TqroDataSource *>(FSourceList))
        source->ListObjectChanged(item);
}

void TqroObjectList::NotifyDataSourceListenersAboutDataChange()
{
    if (Updating())
        return;
    for (TqroDataSource *source : std::vector<TqroDataSource *>(FSourceList))
        if (!source->Disabled)
            source->NotifyListenersAboutRecordChange();
}

// --- TqroDataSource ---

TqroDataSource::TqroDataSource(TqroObjectList *list, QObject *parent) : TqGridModel(parent)
{
    SetEditable(true);
    FMasterLink.Detail = this;
    FObjectList = list;
    if (list)
        list->AddDataSource(this);
    ResetRows();
}

TqroDataSource::~TqroDataSource()
{
    QObject::disconnect(FSelectionConnection);
    if (FMaster)
        FMaster->RemoveListener(&FMasterLink);
    if (FObjectList)
        FObjectList->RemoveDataSource(this);
}

void TqroDataSource::SetObjectList(TqroObjectList *list)
{
    if (list == FObjectList)
        return;
    if (FObjectList)
        FObjectList->RemoveDataSource(this);
    FObjectList = list;
    NewInsertedItem = nullptr;
    if (list)
        list->AddDataSource(this);
    DataChanged();
}

void TqroDataSource::SetColumnTags(const std::vector<int> &tags)
{
    std::vector<TqColumn> columns;
    columns.reserve(tags.size());
    for (int tag : tags)
        columns.push_back({tag});
    TqGridModel::SetColumns(std::move(columns));
}

void TqroDataSource::SetSelectionModel(QItemSelectionModel *selection)
{
    QObject::disconnect(FSelectionConnection);
    FSelection = selection;
    // The bound editors follow the focused record.
    if (selection)
        FSelectionConnection = connect(selection, &QItemSelectionModel::currentChanged, this,
                                       [this] { NotifyListenersAboutRecordChange(); });
}

void TqroDataSource::SetMaster(TqroDataSource *master)
{
    if (master == FMaster || master == this)
        return;
    if (FMaster)
        FMaster->RemoveListener(&FMasterLink);
    FMaster = master;
    if (master)
        master->AddListener(&FMasterLink);
    DataChanged();
}

int TqroDataSource::GetItemHandle(int itemIndex) const
{
    if (OnGetItemHandle) {
        int handle = 0;
        bool handled = false;
        OnGetItemHandle(const_cast<TqroDataSource *>(this), itemIndex, handle, handled);
        if (handled)
            return handle;
    }
    return TqGridModel::GetItemHandle(itemIndex);
}

QString TqroDataSource::ColumnCaption(int section) const
{
    const QString caption = TqGridModel::ColumnCaption(section);
    return caption.isEmpty() ? GetGuiCaption(GetItemHandle(section)) : caption;
}

void TqroDataSource::FindDetails(std::vector<int> &records) const
{
    records.clear();
    TqroObject *master = FMaster && FMaster->FObjectList ? FMaster->GetFocusedItem() : nullptr;
    if (!master || !FObjectList)
        return;
    const TqroDataLookup *lookup = FObjectList->DataLookupList().GetDataLookupBySourceObjectList(FMaster->FObjectList);
    if (!lookup || !lookup->KeyFieldMap || !lookup->SourceKeyFieldMap)
        return;
    const QVariant masterKey = master->GetValue(*lookup->SourceKeyFieldMap);
    for (int i = 0, count = FObjectList->RecordCount(); i < count; ++i)
        if (FObjectList->GetObject(i)->GetValue(*lookup->KeyFieldMap) == masterKey)
            records.push_back(i);
}

qintptr TqroDataSource::DetailRecordHandleToGlobalRecordHandle(qintptr handle, int *detailCount) const
{
    std::vector<int> records;
    FindDetails(records);
    if (detailCount)
        *detailCount = int(records.size());
    return handle >= 0 && handle < qintptr(records.size()) ? records[size_t(handle)] : handle;
}

void TqroDataSource::PrepareRows()
{
    FindDetails(FDetailRecords);
}

int TqroDataSource::GetRecordCount() const
{
    int count = 0;
    bool handled = false;
    if (OnGetRecordCount)
        OnGetRecordCount(const_cast<TqroDataSource *>(this), count, handled);
    if (handled || !FObjectList || SmartLoad)
        return count;
    if (IsDetail())
        return int(FDetailRecords.size());
    return FObjectList->RecordCount() + (ShowRootItem ? 1 : 0);
}

TqroObject *TqroDataSource::ItemOfRecord(qintptr record) const
{
    if (!FObjectList)
        return nullptr;
    if (IsDetail()) {
        // The details found at the last reload: a walk of the records for every cell would crawl.
        record = record >= 0 && record < qintptr(FDetailRecords.size()) ? FDetailRecords[size_t(record)] : record;
    }
    if (ShowRootItem && !SmartLoad)
        --record;
    if (record == NullRecordHandle)
        return &FObjectList->RootItem();
    if (record < 0 || record >= FObjectList->RecordCount())
        return nullptr;
    return FObjectList->GetObject(int(record));
}

TqroObject *TqroDataSource::GetItemByRecordHandle(qintptr recordHandle) const
{
    if (HandleIsObject)
        return reinterpret_cast<TqroObject *>(recordHandle);
    return ItemOfRecord(recordHandle);
}

qintptr TqroDataSource::HandleOfRecord(int record) const
{
    if (!HandleIsObject)
        return record;
    TqroObject *item = ItemOfRecord(record);
    return item ? reinterpret_cast<qintptr>(item) : NullRecordHandle;
}

int TqroDataSource::RecordOf(const TqroObject *item) const
{
    if (!FObjectList || !item)
        return -1;
    const int shift = ShowRootItem && !SmartLoad ? 1 : 0;
    if (item == &FObjectList->RootItem())
        return shift ? 0 : -1;
    const int index = FObjectList->RecordIndexOf(item);
    if (index < 0)
        return -1;
    if (IsDetail()) {
        const auto found = std::find(FDetailRecords.begin(), FDetailRecords.end(), index);
        return found == FDetailRecords.end() ? -1 : int(found - FDetailRecords.begin()) + shift;
    }
    return index + shift;
}

qintptr TqroDataSource::RecordHandleOf(TqroObject *item) const
{
    if (!item)
        return NullRecordHandle;
    if (HandleIsObject)
        return reinterpret_cast<qintptr>(item);
    if (FObjectList && item == &FObjectList->RootItem())
        return ShowRootItem && !SmartLoad ? 0 : NullRecordHandle;
    return RecordOf(item);
}

int TqroDataSource::GetChildCount(qintptr parentHandle) const
{
    if (!FObjectList)
        return 0;
    TqroObject *parent = GetItemByRecordHandle(parentHandle);
    if (!parent)
        parent = &FObjectList->RootItem();
    return parent->HasChildList() ? parent->ChildList().RecordCount() : 0;
}

qintptr TqroDataSource::GetChildRecordHandle(qintptr parentHandle, int childIndex) const
{
    if (!FObjectList)
        return NullRecordHandle;
    TqroObject *parent = GetItemByRecordHandle(parentHandle);
    if (!parent)
        parent = &FObjectList->RootItem();
    TqroObject *child = parent->HasChildList() ? parent->ChildList().Records(childIndex) : nullptr;
    return child ? RecordHandleOf(child) : NullRecordHandle;
}

qintptr TqroDataSource::GetRootRecordHandle() const
{
    if (HandleIsObject && FObjectList)
        return reinterpret_cast<qintptr>(&FObjectList->RootItem());
    return NullRecordHandle;
}

int TqroDataSource::GetKeyValue(qintptr recordHandle) const
{
    const TqroObject *item = GetItemByRecordHandle(recordHandle);
    return item ? item->ID() : -1;
}

int TqroDataSource::GetParentKeyValue(qintptr recordHandle) const
{
    const TqroObject *item = GetItemByRecordHandle(recordHandle);
    return item && item->Parent() ? item->Parent()->ID() : -1;
}

QVariant TqroDataSource::ItemValue(TqroObject *item, int valueIndex) const
{
    if (OnGetItemValue) {
        QVariant value;
        bool handled = false;
        OnGetItemValue(item, valueIndex, value, handled);
        if (handled)
            return value;
    }
    return item->GetValue(valueIndex);
}

void TqroDataSource::WriteItemValue(TqroObject *item, int valueIndex, const QVariant &value)
{
    bool handled = false;
    if (OnSetItemValue)
        OnSetItemValue(item, valueIndex, value, handled);
    if (!handled)
        item->SetValue(valueIndex, value);
}

QVariant TqroDataSource::GetValue(qintptr recordHandle, int itemHandle) const
{
    if (OnGetValue) {
        QVariant value;
        bool handled = false;
        OnGetValue(const_cast<TqroDataSource *>(this), recordHandle, itemHandle, value, handled);
        if (handled)
            return value;
    }
    TqroObject *item = GetItemByRecordHandle(recordHandle);
    if (!item)
        return {};
    if (item == &FObjectList->RootItem())
        return ShowRootItem ? QVariant(item->Name()) : QVariant();
    return ItemValue(item, itemHandle);
}

void TqroDataSource::SetValue(qintptr recordHandle, int itemHandle, const QVariant &value)
{
    if (OnSetValue) {
        bool handled = false;
        OnSetValue(this, recordHandle, itemHandle, value, handled);
        if (handled)
            return;
    }
    TqroObject *item = GetItemByRecordHandle(recordHandle);
    if (!item)
        return;
    {
        // RecordChanged below repaints the row; the list's notice of the write would repeat it.
        const QScopedValueRollback<bool> writing(FWriting, true);
        WriteItemValue(item, itemHandle, value);
    }
    RecordChanged(HandleIsObject ? RecordOf(item) : int(recordHandle));
}

QVariant TqroDataSource::GridValue(int record, int itemHandle) const
{
    return GetValue(HandleOfRecord(record), itemHandle);
}

void TqroDataSource::GridSetValue(int record, int itemHandle, const QVariant &value)
{
    SetValue(HandleOfRecord(record), itemHandle, value);
}

QVariant TqroDataSource::CellData(qintptr recordHandle, int column, int role) const
{
    if (column < 0 || column >= int(Columns().size()))
        return {};
    const TqColumn &shown = Columns()[size_t(column)];
    if (role == Qt::TextAlignmentRole)
        return TqCells::Data(shown, {}, role);
    if (role == Qt::CheckStateRole && shown.Kind != TqColumnKind::Flag)
        return {};
    return TqCells::Data(shown, GetValue(recordHandle, GetItemHandle(column)), role);
}

int TqroDataSource::NativeCompareFunc(int recordHandle1, int recordHandle2, int itemHandle) const
{
    if (!FObjectList)
        return 0;
    // By position, as the rows show them; the root item is not compared.
    TqroObject *first = ItemOfRecord(recordHandle1);
    TqroObject *second = ItemOfRecord(recordHandle2);
    if (!first || !second || first == &FObjectList->RootItem() || second == &FObjectList->RootItem())
        return 0;
    const int result = first->Compare(*second, itemHandle);
    if (result != TqroObject::NotComparable)
        return result;
    const QPartialOrdering order = QVariant::compare(ItemValue(first, itemHandle), ItemValue(second, itemHandle));
    return order == QPartialOrdering::Less ? -1 : order == QPartialOrdering::Greater ? 1 : 0;
}

void TqroDataSource::RecordChanged(int recordHandle)
{
    RefreshRecordRow(recordHandle);
    NotifyListenersAboutRecordChange();
}

void TqroDataSource::DataChanged()
{
    ResetRows();
    NotifyListenersAboutRecordChange();
}

void TqroDataSource::ListObjectInserted(TqroObject *item)
{
    if (IsDetail()) {
        DataChanged();
        return;
    }
    InsertRecordRow(RecordOf(item));
    NotifyListenersAboutRecordChange();
}

void TqroDataSource::ListObjectRemoving(TqroObject *item)
{
    if (!IsDetail())
        BeginRemoveRecordRow(RecordOf(item));
}

void TqroDataSource::ListObjectRemoved()
{
    if (IsDetail()) {
        DataChanged();
        return;
    }
    EndRemoveRecordRow();
    NotifyListenersAboutRecordChange();
}

void TqroDataSource::ListObjectChanged(TqroObject *item)
{
    if (FWriting)
        return;
    if (IsDetail()) {
        DataChanged();   // the item may have become a detail of another master
        return;
    }
    RefreshRecordRow(RecordOf(item));
    NotifyListenersAboutRecordChange();   // editors showing it show the new value
}

void TqroDataSource::ListValuesChanged()
{
    if (IsDetail())
        ResetRows();
    else
        RefreshAllRows();
}

TqroObject *TqroDataSource::GetFocusedItem() const
{
    if (FSelection) {
        const QModelIndex current = FSelection->currentIndex();
        return current.isValid() ? ItemOfRecord(RecordOfRow(current.row())) : nullptr;
    }
    return FObjectList ? FObjectList->GetObject(0) : nullptr;
}

std::unique_ptr<TqroDestroyListeningList> TqroDataSource::GetSelectedList() const
{
    auto list = std::make_unique<TqroDestroyListeningList>();
    if (!FObjectList)
        return list;
    if (FSelection) {
        for (const QModelIndex &row : FSelection->selectedRows())
            if (TqroObject *item = ItemOfRecord(RecordOfRow(row.row())); item && item != &FObjectList->RootItem())
                list->Add(item);
        return list;
    }
    for (int i = 0; i < FObjectList->RecordCount(); ++i)
        list->Add(FObjectList->GetObject(i));
    return list;
}

std::unique_ptr<TqroDestroyListeningList> TqroDataSource::GetEditedList() const
{
    if (IsAddNewItemMode()) {
        auto list = std::make_unique<TqroDestroyListeningList>();
        list->Add(NewInsertedItem);
        return list;
    }
    auto list = GetSelectedList();
    if (list->Count() == 0)
        if (TqroObject *focused = GetFocusedItem())
            list->Add(focused);
    return list;
}

int TqroDataSource::GetEditedCount() const
{
    if (IsAddNewItemMode())
        return 1;
    int count = FSelection ? int(FSelection->selectedRows().size()) : (FObjectList ? FObjectList->RecordCount() : 0);
    if (count == 0 && GetFocusedItem())
        count = 1;
    return count;
}

QString TqroDataSource::GetGuiCaption(int valueIndex) const
{
    if (!FObjectList)
        return {};
    if (const TqroFieldMap *map = FObjectList->FieldMapList().FieldMapByGuiItemId(valueIndex))
        return map->GuiCaption;
    if (const TqroDataLookup *lookup = FObjectList->DataLookupList().GetDataLookupByValueIndex(valueIndex))
        return lookup->KeyFieldMap ? lookup->KeyFieldMap->GuiCaption : QString();
    return {};
}

void TqroDataSource::AddListener(IqDataSourceListener *listener)
{
    if (listener && std::find(FDataSourceListeners.begin(), FDataSourceListeners.end(), listener) == FDataSourceListeners.end())
        FDataSourceListeners.push_back(listener);
}

void TqroDataSource::RemoveListener(IqDataSourceListener *listener)
{
    std::erase(FDataSourceListeners, listener);
}

void TqroDataSource::NotifyListenersAboutRecordChange()
{
    for (IqDataSourceListener *listener : std::vector<IqDataSourceListener *>(FDataSourceListeners))
        listener->DataSourceRecordChanged();
}

void TqroDataSource::UpdateControlValue(TqroEditorDataSourceProperties &relation)
{
    if (!FObjectList || FObjectList->Updating())
        return;
    if (IsAddNewItemMode()) {
        relation.SetDifferentValue(false);
        relation.SetControlValue(ItemValue(NewInsertedItem, relation.GetGuiItemIndex()));
        relation.SetEditValue(ItemValue(NewInsertedItem, relation.GetEditValueIndex()));
        return;
    }
    if (MultiItemEdit) {
        const auto edited = GetEditedList();
        if (edited->Count() > 0) {
            const QVariant first = ItemValue(edited->Items(0), relation.GetEditValueIndex());
            for (int i = 1; i < edited->Count(); ++i) {
                if (ItemValue(edited->Items(i), relation.GetEditValueIndex()) != first) {
                    relation.SetDifferentValue(true);
                    relation.SetControlValue(QVariant());
                    relation.SetEditValue(QVariant());
                    return;
                }
            }
            relation.SetDifferentValue(false);
            relation.SetEditValue(first);
            relation.SetControlValue(ItemValue(edited->Items(0), relation.GetGuiItemIndex()));
            return;
        }
    }
    if (TqroObject *focused = GetFocusedItem()) {
        relation.SetDifferentValue(false);
        relation.SetControlValue(ItemValue(focused, relation.GetGuiItemIndex()));
        relation.SetEditValue(ItemValue(focused, relation.GetEditValueIndex()));
    }
}

void TqroDataSource::SetControlValue(TqroEditorDataSourceProperties &relation)
{
    if (!FObjectList || FObjectList->Updating())
        return;
    const QVariant value = relation.GetEditValue();
    const int valueIndex = relation.GetEditValueIndex();
    if (IsAddNewItemMode()) {
        WriteItemValue(NewInsertedItem, valueIndex, value);
        return;
    }
    if (!MultiItemEdit) {
        if (TqroObject *focused = GetFocusedItem())
            WriteItemValue(focused, valueIndex, value);
        return;
    }
    const auto edited = GetEditedList();
    // One refresh for the whole selection.
    FObjectList->BeginUpdate();
    try {
        for (int i = 0; i < edited->Count(); ++i) {
            relation.SetDifferentValue(false);
            WriteItemValue(edited->Items(i), valueIndex, value);
        }
    } catch (...) {
        FObjectList->EndUpdate();
        throw;
    }
    FObjectList->EndUpdate();
}

