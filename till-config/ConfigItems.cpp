/*
 * Moves the till configuration between table rows and linked objects: stations, ports, devices,
 * templates, functions, assignments, routing schemas and print groups. An item fills the current
 * record from its fields or reads them back, while locating, opening and posting that record is
 * the work of the list or change that calls it. Single items are stored through TConfigList; rows
 * that belong together are staged in a TConfigChange, whose Commit writes them first and updates
 * the lists in memory afterwards. New IDs are the highest stored ID plus one, so they are taken
 * under a table lock that lasts until the row is in place. Lookups by ID share a cached position
 * index, which has to be dropped whenever a list's items change.
 */
#include "till-config/ConfigItems.h"

#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "foundation/dmTableIdGeneratorU.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"

#include <QRegularExpression>
#include <optional>

namespace ConfigItemsDetail {

int IntField(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name)).AsInteger();
}

// Trimmed at both ends, so blanks stored around a value do not become part of it.
QString TextField(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name)).AsString().trimmed();
}

void PutInt(TTable &table, const char *name, qint64 value)
{
    table.FieldByName(QLatin1String(name)).SetAsInteger(value);
}

// A text the field cannot hold is refused, naming the field, rather than cut.
void PutText(TTable &table, const char *name, const QString &value)
{
    SetFittingText(table, QLatin1String(name), value);
}

// A set stored in an N field: read and written as the signed 32-bit number of its bits.
quint32 ReadSetField(TTable &table, const char *name)
{
    // The cut to 32 bits keeps the bit pattern: a stored -1 becomes 0xFFFFFFFF, all 32 bits set.
    return quint32(qint32(table.FieldByName(QLatin1String(name)).AsLargeInt()));
}

// N is deduced from the array, so the bound follows the table when entries are added. An index
// outside it gives an empty text: StopType has 3 entries, so 3 or -1 yields nothing.
template <std::size_t N>
QString Vocabulary(const char *const (&names)[N], int index)
{
    return index >= 0 && index < int(N) ? QString::fromLatin1(names[index]) : QString();
}

} // namespace ConfigItemsDetail

using namespace ConfigItemsDetail;

int ConfigTextWidth(const TqDBObjectList *list, const char *field)
{
    TTable *table = list ? list->DataSet() : nullptr;
    return table && table->Active() ? TextFieldWidth(*table, QLatin1String(field)) : 0;
}

// --- TConfigItem ---

TConfigList *TConfigItem::ConfigOwner() const
{
    // Null both when there is no owner and when the owner is another kind of list, so callers test
    // the result before using it.
    return dynamic_cast<TConfigList *>(Owner());
}

bool TConfigItem::Save(QString *errorText)
{
    if (TConfigList *owner = ConfigOwner())
        return owner->SaveToDataSet(*this, errorText);
    if (errorText)
        *errorText = QStringLiteral("The item belongs to no list.");
    return false;
}

void TConfigItem::LoadFromDataSet(TTable &dataSet)
{
    TqDBObject::LoadFromDataSet(dataSet);
    // NameTaken compares names as they stand, so padding has to go at load time.
    SetName(Name().trimmed());
    Deleted = dataSet.FieldByName(QStringLiteral("DELETED")).AsBoolean();
}

void TConfigItem::SaveToDataSet(TTable &dataSet)
{
    // The caller must have put the record into edit or insert state and must post it afterwards. A
    // name that does not fit raises an exception here, which the callers answer by cancelling the
    // record.
    PutInt(dataSet, "ID", ID());
    PutText(dataSet, "NAME", Name());
    dataSet.FieldByName(QStringLiteral("DELETED")).SetAsBoolean(Deleted);
}

// --- TConfigList ---

TConfigList::TConfigList(TqObjectClass itemClass, TTable *dataSet) : TqDBObjectList(itemClass, dataSet) {}

int TConfigList::Add(std::unique_ptr<TConfigItem> item, QString *errorText)
{
    // ID 0 means "not stored yet". An item that brings an ID, or a list without an open table,
    // skips this block, and the item joins the list without being written.
    if (item->ID() == 0 && DataSet() && DataSet()->Active()) {
        TTable &table = *DataSet();
        // The ID is taken and its row appended under one hold of the table lock.
        std::optional<TTableLock> lock;
        try {
            // The optional is declared outside the try block so that the lock outlives it and
            // still covers the write below. Released any earlier, another program could read the
            // same highest ID and append a row with it.
            lock.emplace(table);
            // Rows appended by others must count too: with 41 as the highest stored ID, the item
            // gets 42.
            table.Refresh();
            item->SetID(BiggestTableId(table, KeyFieldName()) + 1);
        } catch (const Exception &error) {
            if (errorText)
                *errorText = error.Message();
            return -1;
        }
        // An item that was never stored is not shown either.
        if (!SaveToDataSet(*item, errorText))
            return -1;
    }
    // The index is checked by item count alone, so one removal and one addition would go unnoticed
    // without this.
    ForgetIndex();
    return TqObjectList::Add(std::move(item));
}

bool TConfigList::SaveToDataSet(TConfigItem &item, QString *errorText)
{
    TTable *table = DataSet();
    if (!table || !table->Active()) {
        if (errorText)
            *errorText = QStringLiteral("The table is not open.");
        return false;
    }
    try {
        // Brings in the rows as they are stored now, since the choice between editing and
        // appending rests on whether the ID is found. An item whose row has gone is therefore
        // written as a new row.
        table->Refresh();
        if (table->Locate(KeyFieldName(), {item.ID()}))
            table->Edit();
        else
            table->Append();
        item.SaveToDataSet(*table);
        table->Post();
        return true;
    } catch (const Exception &error) {
        // A failure in Refresh or Locate comes before any record is open, so the state decides
        // whether there is something to cancel.
        if (table->State() == dsEdit || table->State() == dsInsert)
            table->Cancel();
        if (errorText)
            *errorText = error.Message();
        return false;
    }
}

TqObject *TConfigList::FindKey(int id)
{
    const int index = FindKeyIndex(id);
    return index < 0 ? nullptr : Items(index);
}

int TConfigList::FindKeyIndex(int id)
{
    // ForgetIndex sets -1, which no count equals, so the next lookup rebuilds. Filling from the
    // end lets lower positions overwrite higher ones: if items 0 and 2 both have ID 7, the entry
    // for 7 ends as 0.
    if (FIndexCount != Count()) {
        FIndex.clear();
        FIndex.reserve(Count());
        // The first item of an ID wins, as a walk in list order would find it.
        for (int i = Count() - 1; i >= 0; --i)
            FIndex.insert(Items(i)->ID(), i);
        FIndexCount = Count();
    }
    const auto found = FIndex.constFind(id);
    if (found == FIndex.constEnd())
        return -1;
    if (Items(*found)->ID() != id) {   // an ID changed since the index was made
        // The stale index is dropped for the next call to rebuild, while this call answers by
        // walking the list.
        ForgetIndex();
        for (int i = 0; i < Count(); ++i)
            if (Items(i)->ID() == id)
                return i;
        return -1;
    }
    return *found;
}

void TConfigList::DeleteObject(TqObject *object)
{
    // Dropped before the removal so that a lookup made during it starts from the present items,
    // and again afterwards because such a lookup would leave positions that have since shifted.
    ForgetIndex();
    TqDBObjectList::DeleteObject(object);
    ForgetIndex();
}

void TConfigList::Forget(TConfigItem *item)
{
    // Calls TqObjectList directly, going past TqDBObjectList, because TConfigChange has already
    // dealt with the row. The item is freed, so the caller must not use the pointer afterwards.
    ForgetIndex();
    TqObjectList::DeleteObject(item);
    ForgetIndex();
}

void TConfigList::Clear()
{
    ForgetIndex();
    TqDBObjectList::Clear();
}

bool TConfigList::NameTaken(const QString &name, const TConfigItem *except,
                            const std::function<bool(const TConfigItem &)> &same) const
{
    for (int i = 0; i < Count(); ++i) {
        const TConfigItem *item = Item(i);
        // Passing the item itself as `except` keeps it from clashing with its own name. Names of
        // items marked deleted are free for reuse.
        if (item != except && !item->Deleted && same(*item) && item->Name().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// "Printer12" is cut to "Printer" and tried as "Printer1", "Printer2" and so on; "Bar" has no
// digits and becomes "Bar-1". Digits of other scripts, which isDigit also accepts, stay in the
// name.
QString TConfigList::UniqueCandidate(const QString &name, const std::function<bool(const QString &)> &taken)
{
    qsizetype cut = name.size();
    while (cut > 0 && name.at(cut - 1).isDigit() && name.at(cut - 1).unicode() < 128)
        --cut;
    QString rest = name.left(cut);
    if (cut == name.size())
        rest += QLatin1Char('-');
    for (int n = 1; n <= 1000; ++n) {
        const QString candidate = rest + QString::number(n);
        if (!taken(candidate))
            return candidate;
    }
    return {};
}

// --- TConfigChange ---

TConfigChange::TConfigChange(const QString &description) : FChange(description) {}

// Defined here because destroying FLocks needs the complete TTableLock, which the header merely
// forward-declares.
TConfigChange::~TConfigChange() = default;

int TConfigChange::NewId(TConfigList &list)
{
    TTable *table = list.DataSet();
    if (!table || !table->Active())
        throw Exception(QStringLiteral("The table is not open."));
    // If the first call gave 42, the second gives 43 without reading the table again.
    if (const auto given = FLastId.find(&list); given != FLastId.end())
        return ++*given;   // the table is held since the first ID: nobody else appended meanwhile
    // Held in a local until the ID is known: if reading the table throws, the lock is released and
    // the list is not recorded as having given an ID.
    auto lock = std::make_unique<TTableLock>(*table);
    table->Refresh();
    const int id = BiggestTableId(*table, list.KeyFieldName()) + 1;
    FLocks.push_back(std::move(lock));
    FLastId[&list] = id;
    return id;
}

void TConfigChange::StageNew(TConfigList &list, std::unique_ptr<TConfigItem> item)
{
    // NewId also checks that the table is open. An item that brings its own ID skips that check,
    // so its list must have an open table.
    if (item->ID() == 0)
        item->SetID(NewId(list));
    TTable &table = *list.DataSet();
    table.Append();
    try {
        item->SaveToDataSet(table);
        // Posting goes through FChange, not the table, which makes the row part of the unit that
        // Commit writes. On failure the open record is cancelled and the exception passed on.
        FChange.Post(table);
    } catch (...) {
        table.Cancel();
        throw;
    }
    // The address is noted before the pointer is moved away. The object itself does not move, so
    // the pointer Add hands out stays good while the item waits and after it has joined its list.
    FStaged.insert(item.get());
    FAdded.emplace_back(&list, std::move(item));
}

bool TConfigChange::LocateRow(TConfigItem &item, TTable *&table)
{
    TConfigList *list = item.ConfigOwner();
    table = list ? list->DataSet() : nullptr;
    if (!table || !table->Active())
        throw Exception(QStringLiteral("The table is not open."));
    table->Refresh();
    return table->Locate(list->KeyFieldName(), {item.ID()});
}

// `fill` runs during this call and may refer to locals of the caller; `after` is kept until
// Commit, so whatever it captures must live that long.
void TConfigChange::Edit(TConfigItem &item, const std::function<void(TTable &)> &fill, std::function<void()> after)
{
    TTable *table = nullptr;
    // When the row is no longer stored there is nothing to rewrite, but `after` is still queued
    // and the item in memory follows at Commit.
    if (LocateRow(item, table)) {
        table->Edit();
        try {
            fill(*table);
            FChange.Post(*table);
        } catch (...) {
            table->Cancel();
            throw;
        }
    }
    FStaged.insert(&item);
    FAfter.push_back(std::move(after));
}

void TConfigChange::Delete(TConfigItem &item)
{
    // An item this change already holds, whether added, edited or deleted, is left as staged.
    if (Staged(item))
        return;
    TTable *table = nullptr;
    if (LocateRow(item, table))
        FChange.Delete(*table, table->RecNo());
    FStaged.insert(&item);
    // Queued even when no row was found, so that the list still lets go of the item.
    FDeleted.push_back(&item);
}

void TConfigChange::Commit()
{
    try {
        FChange.Commit();
    } catch (...) {
        // The items staged as new stay in FAdded and are freed with this object; no list has seen
        // them.
        ReleaseLocks();
        throw;
    }
    // The new rows are stored by now, so another program that takes the highest ID will count them
    // and the locks can go.
    ReleaseLocks();
    for (const auto &work : FOnWritten)
        work();
    // These must run before the deletions below, since one may hold a pointer to an item that
    // Forget frees.
    for (const auto &after : FAfter)
        after();
    // Each of these items had its ID set when staged. With a nonzero ID, TConfigList::Add skips
    // its own write and just puts the item in the list.
    for (auto &[list, item] : FAdded)
        list->Add(std::move(item));
    for (TConfigItem *item : FDeleted)
        if (TConfigList *list = item->ConfigOwner())
            list->Forget(item);
    // FDeleted and FStaged still hold addresses of freed items at this point, so they are emptied
    // before the object can be used again.
    FAdded.clear();
    FDeleted.clear();
    FAfter.clear();
    FOnWritten.clear();
    FStaged.clear();
}

void TConfigChange::ReleaseLocks()
{
    FLocks.clear();
    // The last IDs hold good only under the locks: once others can append, NewId has to read the
    // table again.
    FLastId.clear();
}

// --- stations ---

QString TStation::GetFunctions() const
{
    QStringList names;
    // Bit n stands for StationTypes[n], and bits above 5 are ignored. A mask of 5 has bits 0 and 2
    // set and lists "Tallric" and "Communication", each translated.
    for (int bit = 0; bit < 6; ++bit)
        if (RoleMask & (1u << bit))
            names.append(Translate(QString::fromLatin1(StationTypes[bit])));
    return names.join(QLatin1Char(','));
}

// The reverse of TTempDetail::Assign: a template row for a station carries the role mask in
// ItemType and the address in Params. Port number and StationID keep their values.
void TStation::Assign(const TTempDetail &row)
{
    SetName(row.Name());
    RoleMask = quint32(row.ItemType);
    IP = row.Params;
}

void TStation::LoadFromDataSet(TTable &dataSet)
{
    TConfigItem::LoadFromDataSet(dataSet);
    IP = TextField(dataSet, "ADDRESS");
    RoleMask = ReadSetField(dataSet, "FUNCTIONS");
    IPPort = IntField(dataSet, "PORT");
    // A stored 0 is replaced in memory, so the next save writes the default into the row.
    if (IPPort == 0)
        IPPort = DefaultStationPort;
    StationID = IntField(dataSet, "STATIONID");
}

void TStation::SaveToDataSet(TTable &dataSet)
{
    TConfigItem::SaveToDataSet(dataSet);
    PutText(dataSet, "ADDRESS", IP);
    PutInt(dataSet, "FUNCTIONS", qint32(RoleMask));
    PutInt(dataSet, "PORT", IPPort);
    PutInt(dataSet, "STATIONID", StationID);
}

// The profiles are held by unique_ptr, so a returned pointer stays valid when the vector grows.
TProfile *TStationEx::GetProfile(int id)
{
    for (const auto &profile : ProfileList)
        if (profile->ID == id)
            return profile.get();
    ProfileList.push_back(std::make_unique<TProfile>());
    ProfileList.back()->ID = id;
    return ProfileList.back().get();
}

bool TStationsList::IsUniqName(const QString &name) const
{
    // No item is excepted, so a station already in the list finds its own name taken; ask before
    // it joins.
    return !NameTaken(name, nullptr, [](const TConfigItem &) { return true; });
}

QString TStationsList::GetUniqName(const QString &name) const
{
    if (IsUniqName(name))
        return name;
    return UniqueCandidate(name, [this](const QString &candidate) { return !IsUniqName(candidate); });
}

// --- ports ---

QString TPort::GetParams() const
{
    // Other port types show their free text. A serial port with the default values gives
    // "19200,8,1,N,H": stop bits index 0 is "1", parity 0 is "N" and flow control 1 is "H". An
    // index outside its vocabulary leaves an empty place between the commas.
    if (PortType != ptCom)
        return Params;
    return QStringList{QString::number(BaudRate), QString::number(DataBits), Vocabulary(StopType, Stopbits),
                       Vocabulary(ParityShort, Parity), Vocabulary(FlowShort, FlowControl)}
        .join(QLatin1Char(','));
}

// The ID and the Station pointer are not copied, so the target remains its own row and keeps its
// old link even though StationID changes.
void TPort::Assign(const TPort &port)
{
    SetName(port.Name());
    Deleted = port.Deleted;
    StationID = port.StationID;
    PortType = port.PortType;
    BaudRate = port.BaudRate;
    DataBits = port.DataBits;
    Parity = port.Parity;
    Stopbits = port.Stopbits;
    FlowControl = port.FlowControl;
    Params = port.Params;
}

void TPort::Assign(const TTempDetail &row)
{
    SetName(row.Name());
    PortType = TPortType(quint8(row.ItemType));
    BaudRate = row.BaudRate;
    DataBits = row.DataBits;
    Parity = row.Parity;
    Stopbits = row.Stopbits;
    FlowControl = row.FlowControl;
    Params = row.Params;
}

void TPort::LoadFromDataSet(TTable &dataSet)
{
    TConfigItem::LoadFromDataSet(dataSet);
    StationID = IntField(dataSet, "STATIONID");
    // The enum is based on quint8, so a stored 9 is kept and written back as 9; GetParams treats
    // it like the other non-serial types.
    PortType = TPortType(quint8(IntField(dataSet, "PORT_TYPE")));
    BaudRate = IntField(dataSet, "BAUDRATE");
    DataBits = IntField(dataSet, "DATABITS");
    Parity = IntField(dataSet, "PARITY");
    Stopbits = IntField(dataSet, "STOPBITS");
    FlowControl = IntField(dataSet, "FLOWCONT");
    Params = TextField(dataSet, "PARAM");
}

void TPort::SaveToDataSet(TTable &dataSet)
{
    TConfigItem::SaveToDataSet(dataSet);
    PutInt(dataSet, "STATIONID", StationID);
    PutInt(dataSet, "PORT_TYPE", PortType);
    PutInt(dataSet, "BAUDRATE", BaudRate);
    PutInt(dataSet, "DATABITS", DataBits);
    PutInt(dataSet, "PARITY", Parity);
    PutInt(dataSet, "STOPBITS", Stopbits);
    PutInt(dataSet, "FLOWCONT", FlowControl);
    PutText(dataSet, "PARAM", Params);
}

bool TPortsList::IsUniqName(const TPort &port) const
{
    // Port names need to be unique within one station, so two stations may each have a port of the
    // same name.
    return !NameTaken(port.Name(), &port, [&port](const TConfigItem &item) {
        return static_cast<const TPort &>(item).StationID == port.StationID;
    });
}

void TPortsList::GetUniqName(TPort &port) const
{
    if (IsUniqName(port))
        return;
    const QString name = UniqueCandidate(port.Name(), [&](const QString &candidate) {
        return NameTaken(candidate, &port, [&port](const TConfigItem &item) {
            return static_cast<const TPort &>(item).StationID == port.StationID;
        });
    });
    // An empty result means that no candidate was free; the port then keeps the name it has.
    if (!name.isEmpty())
        port.SetName(name);
}

// --- device types and devices ---

bool TDeviceType::IsCompatable(const TFunction &function) const
{
    // Tasks holds each function type as one UTF-16 character. The range is checked before
    // narrowing, as 65537 would otherwise become 1 and match the wrong type.
    return function.FuncType >= 0 && function.FuncType <= 0xFFFF && Tasks.contains(QChar(char16_t(function.FuncType)));
}

void TDeviceType::LoadFromDataSet(TTable &dataSet)
{
    TConfigItem::LoadFromDataSet(dataSet);
    Output = dataSet.FieldByName(QStringLiteral("OUTPUT")).AsBoolean();
    Tasks.clear();
    static const QRegularExpression separators(QStringLiteral("[ ,;]+"));
    // "1, 5;6" yields three characters with the codes 1, 5 and 6. Words that are not numbers, or
    // do not fit one character, are skipped.
    for (const QString &word : TextField(dataSet, "DEV_TYPE").split(separators, Qt::SkipEmptyParts)) {
        bool ok = false;
        const int code = word.toInt(&ok);
        if (ok && code >= 0 && code <= 0xFFFF)
            Tasks.append(QChar(char16_t(code)));
    }
    Image = QImage();
    // The picture is optional: a missing column, a null or empty value, or bytes that cannot be
    // decoded leave a null image, and the load carries on.
    if (TField *image = dataSet.FindField(QStringLiteral("IMAGE")); image && !image->IsNull()) {
        const QByteArray bytes = image->AsBytes();
        if (!bytes.isEmpty() && !Image.loadFromData(bytes))
            Image = QImage();
    }
}

QString TDevice::GetFunctions() const
{
    return DeviceType ? DeviceType->Name() : Translate(QStringLiteral("Unknown"));
}

// The type's pointer and ID are copied together so that they agree. The Port pointer and Damage
// keep their values.
void TDevice::Assign(const TDevice &device)
{
    SetName(device.Name());
    Deleted = device.Deleted;
    DeviceType = device.DeviceType;
    DeviceTypeID = device.DeviceTypeID;
    PortID = device.PortID;
}

// Sets the type's ID alone. GetFunctions reads the DeviceType pointer, which the caller has to
// link for the new type to show.
void TDevice::Assign(const TTempDetail &row)
{
    SetName(row.Name());
    DeviceTypeID = row.ItemType;
}

void TDevice::LoadFromDataSet(TTable &dataSet)
{
    TConfigItem::LoadFromDataSet(dataSet);
    DeviceTypeID = IntField(dataSet, "DEVICETYPE");
    PortID = IntField(dataSet, "PORTID");
    Damage = dataSet.FieldByName(QStringLiteral("DAMAGE")).AsBoolean();
}

void TDevice::SaveToDataSet(TTable &dataSet)
{
    TConfigItem::SaveToDataSet(dataSet);
    PutInt(dataSet, "DEVICETYPE", DeviceTypeID);
    PutInt(dataSet, "PORTID", PortID);
    dataSet.FieldByName(QStringLiteral("DAMAGE")).SetAsBoolean(Damage);
}

// --- templates ---

void TTemplate::LoadFromDataSet(TTable &dataSet)
{
    TConfigItem::LoadFromDataSet(dataSet);
    TempType = IntField(dataSet, "TEMP_TYPE");
}

void TTemplate::SaveToDataSet(TTable &dataSet)
{
    TConfigItem::SaveToDataSet(dataSet);
    PutInt(dataSet, "TEMP_TYPE", TempType);
}

void TTempDetail::Assign(const TConfigItem &item)
{
    // TemplateType records which kind was copied and so how ItemType is to be read: role mask for
    // 0, port type for 1, device type ID for 2. The dynamic_cast also accepts a TStationEx.
    if (const auto *station = dynamic_cast<const TStation *>(&item)) {
        TemplateType = 0;
        SetName(station->Name());
        ItemType = int(station->RoleMask);
        Params = station->IP;
    } else if (const auto *port = dynamic_cast<const TPort *>(&item)) {
        TemplateType = 1;
        SetName(port->Name());
        ItemType = port->PortType;
        BaudRate = port->BaudRate;
        DataBits = port->DataBits;
        Parity = port->Parity;
        Stopbits = port->Stopbits;
        FlowControl = port->FlowControl;
        // The raw text is taken, not GetParams(), which for a serial port would give the joined
        // settings.
        Params = port->Params;
    } else if (const auto *device = dynamic_cast<const TDevice *>(&item)) {
        TemplateType = 2;
        SetName(device->Name());
        // Taken from the linked type, not from DeviceTypeID, so a device without a link is
        // recorded as 0.
        ItemType = device->DeviceType ? device->DeviceType->ID() : 0;
    }
}

void TTempDetail::LoadFromDataSet(TTable &dataSet)
{
    TConfigItem::LoadFromDataSet(dataSet);
    TemplateID = IntField(dataSet, "TEMP_ID");
    TemplateType = IntField(dataSet, "TEMP_TYPE");
    // This integer field hides the inherited Owner() within the class. ConfigOwner is compiled in
    // TConfigItem and still reaches the list.
    Owner = IntField(dataSet, "OWNER");
    ItemType = IntField(dataSet, "ITEMTYPE");
    BaudRate = IntField(dataSet, "BAUDRATE");
    DataBits = IntField(dataSet, "DATABITS");
    Parity = IntField(dataSet, "PARITY");
    Stopbits = IntField(dataSet, "STOPBITS");
    FlowControl = IntField(dataSet, "FLOWCONT");
    Params = TextField(dataSet, "PARAMS");
}

void TTempDetail::SaveToDataSet(TTable &dataSet)
{
    TConfigItem::SaveToDataSet(dataSet);
    PutInt(dataSet, "TEMP_ID", TemplateID);
    PutInt(dataSet, "TEMP_TYPE", TemplateType);
    PutInt(dataSet, "OWNER", Owner);
    PutInt(dataSet, "ITEMTYPE", ItemType);
    PutInt(dataSet, "BAUDRATE", BaudRate);
    PutInt(dataSet, "DATABITS", DataBits);
    PutInt(dataSet, "PARITY", Parity);
    PutInt(dataSet, "STOPBITS", Stopbits);
    PutInt(dataSet, "FLOWCONT", FlowControl);
    PutText(dataSet, "PARAMS", Params);
}

bool TTempDetailList::GetTemplate(std::vector<TTempDetail *> &list, int templateId, int rowKind) const
{
    // Earlier contents are discarded. The pointers come in list order and still belong to this
    // list, so they end with its items.
    list.clear();
    for (int i = 0; i < Count(); ++i)
        if (TTempDetail *row = (*this)[i]; row->TemplateID == templateId && row->TemplateType == rowKind)
            list.push_back(row);
    return !list.empty();
}

// --- functions and assignments ---

QString TFunction::GetFuncTypeName() const
{
    // 6 is the last index of DefTypes; the limit must move with the array.
    return FuncType < 0 || FuncType > 6 ? Translate(QStringLiteral("Unknown")) : Translate(Vocabulary(DefTypes, FuncType));
}

QString TFunction::GetFunctionsInclude() const
{
    TConfigList *owner = ConfigOwner();
    if (!owner)
        return {};
    QStringList names;
    // Bit n stands for the function with ID n + 1, so an Include of 5 names functions 1 and 3. IDs
    // above 32 have no bit, and IDs not in the list are passed over.
    for (int bit = 0; bit < 32; ++bit)
        if (Include & (1u << bit))
            if (const TqObject *function = owner->FindKey(bit + 1))
                names.append(function->Name());
    return names.join(QStringLiteral("\r\n"));
}

void TFunction::LoadFromDataSet(TTable &dataSet)
{
    TConfigItem::LoadFromDataSet(dataSet);
    FuncType = IntField(dataSet, "DEV_TYPE");
    Include = ReadSetField(dataSet, "INCLUDE");
    PrintGroupId = IntField(dataSet, "PRINTGROUP");
}

void TFunction::SaveToDataSet(TTable &dataSet)
{
    TConfigItem::SaveToDataSet(dataSet);
    PutInt(dataSet, "DEV_TYPE", FuncType);
    // Stored as signed to match ReadSetField: bit 31 alone, function 32, is written as
    // -2147483648.
    PutInt(dataSet, "INCLUDE", qint32(Include));
    PutInt(dataSet, "PRINTGROUP", PrintGroupId);
}

void TFuncDevice::LoadFromDataSet(TTable &dataSet)
{
    TConfigItem::LoadFromDataSet(dataSet);
    // Loading sets the numbers and leaves the Device and Task pointers alone; FindDriver needs
    // Device to be linked first.
    TaskID = IntField(dataSet, "TASKID");
    DeviceID = IntField(dataSet, "DEVICEID");
    Driver = TextField(dataSet, "DRIVER");
    Form = TextField(dataSet, "FORM");
}

void TFuncDevice::SaveToDataSet(TTable &dataSet)
{
    TConfigItem::SaveToDataSet(dataSet);
    PutInt(dataSet, "TASKID", TaskID);
    PutInt(dataSet, "DEVICEID", DeviceID);
    PutText(dataSet, "DRIVER", Driver);
    PutText(dataSet, "FORM", Form);
}

bool TFuncDevicesList::IsUniqName(const TFuncDevice &assignment) const
{
    // Unlike port names, assignment names are compared over the whole list.
    return !NameTaken(assignment.Name(), &assignment, [](const TConfigItem &) { return true; });
}

void TFuncDevicesList::GetUniqName(TFuncDevice &assignment) const
{
    if (IsUniqName(assignment))
        return;
    const QString name = UniqueCandidate(assignment.Name(), [&](const QString &candidate) {
        return NameTaken(candidate, &assignment, [](const TConfigItem &) { return true; });
    });
    if (!name.isEmpty())
        assignment.SetName(name);
}

void TFuncDevicesList::FindDriver(TFuncDevice &assignment) const
{
    if (!assignment.Device)
        return;
    for (int i = 0; i < Count(); ++i) {
        const TFuncDevice *other = (*this)[i];
        // Devices are matched by name, not by ID, so an equally named device elsewhere supplies
        // its driver. Without a match, Driver and Form stay as they are.
        if (other != &assignment && other->TaskID == assignment.TaskID && other->Device &&
            other->Device->Name().compare(assignment.Device->Name(), Qt::CaseInsensitive) == 0) {
            assignment.Driver = other->Driver;
            assignment.Form = other->Form;
        }
    }
}

// --- schemas ---

void TRoutingSchema::LoadFromDataSet(TTable &dataSet)
{
    TConfigItem::LoadFromDataSet(dataSet);
    // A schema marked deleted loads as not selected whatever its row says, and the next save
    // stores it that way.
    Selected = !Deleted && dataSet.FieldByName(QStringLiteral("SELECTED")).AsBoolean();
}

void TRoutingSchema::SaveToDataSet(TTable &dataSet)
{
    TConfigItem::SaveToDataSet(dataSet);
    dataSet.FieldByName(QStringLiteral("SELECTED")).SetAsBoolean(Selected);
}

void TSchemaDetail::LoadFromDataSet(TTable &dataSet)
{
    TConfigItem::LoadFromDataSet(dataSet);
    SchemaID = IntField(dataSet, "SCHEMAID");
    StationID = IntField(dataSet, "STATIONID");
    DeviceID = IntField(dataSet, "DEVICEID");
    AltDeviceID = IntField(dataSet, "ALTERNATIV");
    ProfileID = IntField(dataSet, "PROFILEID");
}

void TSchemaDetail::SaveToDataSet(TTable &dataSet)
{
    TConfigItem::SaveToDataSet(dataSet);
    PutInt(dataSet, "SCHEMAID", SchemaID);
    PutInt(dataSet, "STATIONID", StationID);
    PutInt(dataSet, "DEVICEID", DeviceID);
    PutInt(dataSet, "ALTERNATIV", AltDeviceID);
    PutInt(dataSet, "PROFILEID", ProfileID);
}

bool TSchemaDetailList::CheckProfile(int profileId, int assignmentId) const
{
    // DeviceID in a routing row is the ID of an assignment (TFuncDevice), not of a device.
    // AltDeviceID is not considered.
    for (int i = 0; i < Count(); ++i)
        if (const TSchemaDetail *row = (*this)[i]; !row->Deleted && row->ProfileID == profileId && row->DeviceID == assignmentId)
            return false;
    return true;
}

void TSchemaDetailList::AfterLoad(TTable &dataSet)
{
    const QString action = QStringLiteral("give the routing rows without profile a default profile");
    // A failure here is logged as a warning and does not stop the load. The change is dropped on
    // leaving the block, which also frees its locks.
    try {
        QHash<QPair<int, int>, int> profiles;   // (schema, till) -> the ID of its new profile row
        TConfigChange change(action);
        const int present = Count();
        for (int i = 0; i < present; ++i) {
            const TSchemaDetail *row = (*this)[i];
            const QPair<int, int> key(row->SchemaID, row->StationID);
            // ProfileID stays 0 in memory until Commit, so the hash is what prevents a second
            // profile for the same pair. Profile rows themselves have a negative ProfileID and are
            // skipped too.
            if (row->ProfileID != 0 || profiles.contains(key))
                continue;
            auto profile = std::make_unique<TSchemaDetail>();
            profile->SetName(QStringLiteral("Default profile"));
            profile->SchemaID = row->SchemaID;
            profile->StationID = row->StationID;
            // -1 marks the row as a profile (see IsProfile); routing rows carry the ID of their
            // profile row here.
            profile->ProfileID = -1;
            const int profileId = change.Add(*this, std::move(profile))->ID();
            profiles.insert(key, profileId);
            // Starting at i is enough, as an earlier row of the pair would have made the profile
            // already. With rows (1,2), (1,3), (1,2), the first makes a profile and edits itself
            // and the third, the second makes its own, and the third is then skipped.
            for (int j = i; j < present; ++j) {
                TSchemaDetail *other = (*this)[j];
                // `after` runs in Commit, when this loop is over, hence the captures by value. The
                // items themselves stay unchanged until the rows are written.
                if (other->ProfileID == 0 && other->SchemaID == key.first && other->StationID == key.second)
                    change.Edit(
                        *other, [profileId](TTable &table) { PutInt(table, "PROFILEID", profileId); },
                        [other, profileId] { other->ProfileID = profileId; });
            }
        }
        change.Commit();
    } catch (const Exception &error) {
        Logger()->Log(CanNotText(action, error.Message()), ltWarning);
    }
    TConfigList::AfterLoad(dataSet);
}

// The schema must have its ID before this call, because every copy stores it.
void TSchemaDetailList::CopyDefaultSchema(const TRoutingSchema &schema, TConfigChange &change)
{
    // A copy of a row of schema 1 into the schema, with an ID of its own.
    const auto copyRow = [&](const TSchemaDetail &source, int profileId) {
        auto copy = std::make_unique<TSchemaDetail>();
        copy->SetName(source.Name());
        copy->Deleted = source.Deleted;
        copy->StationID = source.StationID;
        // The links are copied along with the IDs, so the copies can be used without being linked
        // again.
        copy->Station = source.Station;
        copy->DeviceID = source.DeviceID;
        copy->AltDeviceID = source.AltDeviceID;
        copy->Device = source.Device;
        copy->AltDevice = source.AltDevice;
        copy->SchemaID = schema.ID();
        copy->ProfileID = profileId;
        return change.Add(*this, std::move(copy))->ID();
    };
    // Copies join the list at Commit, so Count() stays the same and neither loop meets a row it
    // has just staged.
    for (int i = 0; i < Count(); ++i) {
        const TSchemaDetail *source = (*this)[i];
        if (source->SchemaID != 1 || !source->IsProfile() || source->Deleted)
            continue;
        // The profile comes first because its routes need its new ID. If 49 is the highest stored
        // ID, profile 10 with routes 11 and 12 becomes profile 50 with routes 51 and 52, both with
        // ProfileID 50.
        const int newProfileId = copyRow(*source, -1);
        for (int j = 0; j < Count(); ++j) {
            const TSchemaDetail *route = (*this)[j];
            if (route->SchemaID == 1 && !route->Deleted && route->ProfileID == source->ID())
                copyRow(*route, newProfileId);
        }
    }
}

// --- print groups ---

void TPrintGroup::SaveToDataSet(TTable &dataSet)
{
    // Print groups derive from TqDBObject directly and have no deleted mark, so ID and name are
    // all that is written.
    PutInt(dataSet, "ID", ID());
    PutText(dataSet, "NAME", Name());
}
