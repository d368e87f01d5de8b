/*
 * Loads the configuration tables of one folder into lists, links their items by ID and writes
 * deletions and print groups back. The constructor creates the table objects and calls LoadData,
 * which fills the lists one by one; a table that fails is recorded and the load goes on with the
 * next. Deletions pass through StageDelete, which gathers the dependent items into one
 * TConfigChange, and DeleteItems commits it. The lists are bound to the tables and the items point
 * at each other, so links must be renewed after a load and lists released before tables. One
 * instance at a time is reachable through DmConfigData().
 */
#include "till-config/DmConfigData.h"
#include "till-config/TillConfigFiles.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/KeyGen.h"
#include "foundation/dmTableIdGeneratorU.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/WinPath.h"

#include <QFile>
#include <QHash>
#include <QSet>

namespace DmConfigDataDetail {

// Not owning. The first instance constructed enters itself here and takes itself out in its
// destructor; SetDmConfigData can put another in its place.
TDmConfigData *Current = nullptr;

// The fields each table must have: a table without one of them is not loaded, even when empty.
const QHash<QString, QStringList> &ConfigTableFields()
{
    // Built on the first call and kept. The keys are in upper case because LoadConfigItems
    // converts the table name before looking it up, which is how "PrintGroups.DBF" finds its
    // entry.
    static const QHash<QString, QStringList> fields = [] {
        const QStringList common = {"ID", "NAME", "DELETED"};
        return QHash<QString, QStringList>{
            {"STATIONS.DBF", common + QStringList{"ADDRESS", "FUNCTIONS", "PORT", "STATIONID"}},
            {"PORTS.DBF", common + QStringList{"STATIONID", "PORT_TYPE", "BAUDRATE", "DATABITS", "PARITY", "STOPBITS",
                                               "FLOWCONT", "PARAM"}},
            {"DEVICETYPE.DBF", common + QStringList{"OUTPUT", "DEV_TYPE"}},
            {"PHDEVICES.DBF", common + QStringList{"DEVICETYPE", "PORTID", "DAMAGE"}},
            {"TEMPLATE.DBF", common + QStringList{"TEMP_TYPE"}},
            {"TEMPDETAIL.DBF", common + QStringList{"TEMP_ID", "TEMP_TYPE", "OWNER", "ITEMTYPE", "BAUDRATE", "DATABITS",
                                                    "PARITY", "STOPBITS", "FLOWCONT", "PARAMS"}},
            {"LOGDEVICES.DBF", common + QStringList{"DEV_TYPE", "INCLUDE", "PRINTGROUP"}},
            {"FUNCDEVICE.DBF", common + QStringList{"TASKID", "DEVICEID", "DRIVER", "FORM"}},
            {"SCHEMA.DBF", common + QStringList{"SELECTED"}},
            {"SCHEMADETAIL.DBF", common + QStringList{"SCHEMAID", "STATIONID", "DEVICEID", "ALTERNATIV", "PROFILEID"}},
            {"PRINTGROUPS.DBF", {"ID", "NAME"}},
        };
    }();
    return fields;
}
// Owns only the instance made by StartConfigData; one entered through SetDmConfigData stays with
// its caller.
std::unique_ptr<TDmConfigData> Owned;

} // namespace DmConfigDataDetail

using DmConfigDataDetail::ConfigTableFields;

TDmConfigData *DmConfigData()
{
    return DmConfigDataDetail::Current;
}

void SetDmConfigData(TDmConfigData *data)
{
    DmConfigDataDetail::Current = data;
}

void StartConfigData(const QString &configPath)
{
    // Without a folder or a station table no instance is made, so callers of DmConfigData() must
    // be ready for nullptr.
    if (configPath.isEmpty() || !QFile::exists(WinPath::FindNoCase(configPath, QStringLiteral("STATIONS.DBF"))))
        return;
    // Comes before the instance is made, because the constructor reads the tables at once.
    FinishConfigGeneration(configPath);
    DmConfigDataDetail::Owned = std::make_unique<TDmConfigData>(configPath);
}

void StopConfigData()
{
    DmConfigDataDetail::Owned.reset();
}

TDmConfigData::TDmConfigData(const QString &configPath, TKeyGen *keyGen) : FConfigPath(configPath), FKeyGen(keyGen)
{
    // Entered before LoadData runs, so that code reached during the load already finds this
    // instance.
    if (!DmConfigDataDetail::Current)
        DmConfigDataDetail::Current = this;
    StationsTable = MakeTable("STATIONS.DBF");
    PortsTable = MakeTable("PORTS.DBF");
    DevTypeTable = MakeTable("DEVICETYPE.DBF");
    DevicesTable = MakeTable("PHDEVICES.DBF");
    TemplateTable = MakeTable("TEMPLATE.DBF");
    TempDtlTable = MakeTable("TEMPDETAIL.DBF");
    FuncTable = MakeTable("LOGDEVICES.DBF");
    FuncDevTable = MakeTable("FUNCDEVICE.DBF");
    SchemasTable = MakeTable("SCHEMA.DBF");
    SchemaDtlTable = MakeTable("SCHEMADETAIL.DBF");
    PrintGroupsTable = MakeTable("PrintGroups.DBF");
    LoadData();
}

TDmConfigData::~TDmConfigData()
{
    // Another instance may have been entered meanwhile; it must not be cleared by this one going.
    if (DmConfigDataDetail::Current == this)
        DmConfigDataDetail::Current = nullptr;
    // The lists go before the tables they are bound to.
    PrintGroupList.reset();
    SchemaDetailList.reset();
    SchemasList.reset();
    FuncDevicesList.reset();
    FunctionsList.reset();
    TempDetailList.reset();
    TemplateList.reset();
    DevicesList.reset();
    DevicesTypeList.reset();
    PortsList.reset();
    StationsList.reset();
}

// Only names the table; it is opened on demand by LoadConfigItems or SavePrintGroup.
std::unique_ptr<TTable> TDmConfigData::MakeTable(const char *fileName)
{
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(FConfigPath);
    table->SetTableName(QLatin1String(fileName));
    return table;
}

// An Exception ends here: it is recorded, shown and turned into false, so that one bad table does
// not keep LoadData from the others.
bool TDmConfigData::LoadConfigItems(TqDBObjectList &list, TTable &table, bool closeAfter)
{
    list.SetDataSet(&table);
    try {
        if (!table.Active())
            table.Open();
        // A table without an entry gives an empty list and is not checked. The exception for a
        // missing field is caught below like any read error.
        for (const QString &field : ConfigTableFields().value(table.TableName().toUpper()))
            if (!table.FindField(field))
                throw EConfigDataError(QStringLiteral("the table has no field %1").arg(field));
        list.LoadFromDataSet(table);
        if (closeAfter)
            table.Close();
        return true;
    } catch (const Exception &error) {
        const QString text = QStringLiteral("Can not load items from ") + table.TableName() + QStringLiteral(". Reason: ") +
                             error.Message();
        FLoadErrors.append(text);
        FFailedTables.append(table.TableName());
        // Leaves no half-made record pending on a table that stays in use after the failure.
        if (table.State() == dsEdit || table.State() == dsInsert)
            table.Cancel();
        MessageBoxes::ShowError(text, MessageBoxes::OkButton);
        return false;
    }
}

bool TDmConfigData::HardwareIncomplete() const
{
    // The device table is not among these, as LoadData looks at its result separately. Case is
    // ignored because the failed names are stored as MakeTable received them.
    for (const char *name : {"STATIONS.DBF", "PORTS.DBF", "DEVICETYPE.DBF"})
        if (FFailedTables.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    return false;
}

// Each list is created before its table is read, so it exists, if only partly filled, even after a
// failure. When the clean-up is not allowed, devices are merely linked to their types, and one
// whose type is not found stays.
void TDmConfigData::LoadData()
{
    // A repeated load starts with a clean record, or an earlier failure would go on blocking the
    // clean-up.
    FLoadErrors.clear();
    FFailedTables.clear();
    StationsList = std::make_unique<TStationsList>();
    LoadConfigItems(*StationsList, *StationsTable);
    PortsList = std::make_unique<TPortsList>();
    LoadConfigItems(*PortsList, *PortsTable);
    DevicesTypeList = std::make_unique<TDevicesTypeList>();
    LoadConfigItems(*DevicesTypeList, *DevTypeTable, true);
    DevicesList = std::make_unique<TDevicesList>();
    const bool devicesLoaded = LoadConfigItems(*DevicesList, *DevicesTable);

    TemplateList = std::make_unique<TTemplateList>();
    LoadConfigItems(*TemplateList, *TemplateTable);
    TempDetailList = std::make_unique<TTempDetailList>();
    LoadConfigItems(*TempDetailList, *TempDtlTable);
    FunctionsList = std::make_unique<TFunctionsList>();
    LoadConfigItems(*FunctionsList, *FuncTable);
    FuncDevicesList = std::make_unique<TFuncDevicesList>();
    const bool assignmentsLoaded = LoadConfigItems(*FuncDevicesList, *FuncDevTable);
    SchemasList = std::make_unique<TSchemasList>();
    LoadConfigItems(*SchemasList, *SchemasTable);
    SchemaDetailList = std::make_unique<TSchemaDetailList>();
    const bool rowsLoaded = LoadConfigItems(*SchemaDetailList, *SchemaDtlTable);
    // Devices are cleaned up once their assignments and routing rows are there, so that the
    // cascade reaches the stored rows; not at all when a parent table failed to load.
    if (devicesLoaded && assignmentsLoaded && rowsLoaded && !HardwareIncomplete())
        UpdateDeviceTypeLink();
    else
        for (int i = 0; i < DevicesList->Count(); ++i)
            (*DevicesList)[i]->DeviceType = DevicesTypeList->Find((*DevicesList)[i]->DeviceTypeID);
    // Comes after the clean-up, so that rows deleted there are left out.
    RenewSchemaLinks();
    PrintGroupList = std::make_unique<TPrintGroupList>();
    LoadConfigItems(*PrintGroupList, *PrintGroupsTable);
}

void TDmConfigData::UpdateDeviceTypeLink()
{
    // Collected first and deleted together afterwards, so that the list is not changed while it is
    // being walked and all go in one change.
    std::vector<TConfigItem *> unknown;
    for (int i = 0; i < DevicesList->Count(); ++i) {
        TDevice *device = (*DevicesList)[i];
        if (device->Deleted)
            continue;
        device->DeviceType = DevicesTypeList->Find(device->DeviceTypeID);
        if (!device->DeviceType)
            unknown.push_back(device);
    }
    CleanUp(unknown, QStringLiteral("remove the devices of unknown type"));
}

// Walks depth first and stages children before their parent. Say device 5 has assignment 12, used
// by routing row 40: the order becomes 40, 12, 5. If row 41 uses assignment 13 with 12 as its
// alternative, the row stays and its alternative is set to 0.
void TDmConfigData::StageDelete(const std::vector<TConfigItem *> &items, TConfigChange &change)
{
    std::vector<TConfigItem *> order;
    // Keeps an item from being staged twice, for instance an assignment reached through both its
    // device and its function, or an item passed in twice.
    QSet<const TConfigItem *> going;
    // IDs of the assignments that go, needed after the walk to find rows naming one as their
    // alternative.
    QSet<int> goneAssignments;
    const std::function<void(TConfigItem *)> visit = [&](TConfigItem *item) {
        if (!item || going.contains(item))
            return;
        going.insert(item);
        // The list that owns the item decides what depends on it, since an ID alone may occur in
        // several tables. Items of lists not named below are staged without dependents.
        const TConfigList *owner = item->ConfigOwner();
        const auto children = [&](TConfigList &list, const std::function<bool(TConfigItem &)> &belongs) {
            for (int i = 0; i < list.Count(); ++i)
                if (TConfigItem *child = list.Item(i); !child->Deleted && belongs(*child))
                    visit(child);
        };
        const int id = item->ID();
        if (owner == DevicesList.get()) {
            children(*FuncDevicesList, [id](TConfigItem &a) { return static_cast<TFuncDevice &>(a).DeviceID == id; });
        } else if (owner == FunctionsList.get()) {
            children(*FuncDevicesList, [id](TConfigItem &a) { return static_cast<TFuncDevice &>(a).TaskID == id; });
        } else if (owner == FuncDevicesList.get()) {
            goneAssignments.insert(id);
            children(*SchemaDetailList, [id](TConfigItem &r) { return static_cast<TSchemaDetail &>(r).DeviceID == id; });
        } else if (owner == SchemasList.get()) {
            children(*SchemaDetailList, [id](TConfigItem &r) { return static_cast<TSchemaDetail &>(r).SchemaID == id; });
        }
        // Added only after its children, which gives the order from dependent to parent.
        order.push_back(item);
    };
    for (TConfigItem *item : items)
        visit(item);
    // Rows that stay do not keep an alternative that goes.
    for (int i = 0; i < SchemaDetailList->Count(); ++i) {
        TSchemaDetail *row = (*SchemaDetailList)[i];
        // Rows that go themselves need no edit, as they are deleted below.
        if (row->Deleted || going.contains(row) || !goneAssignments.contains(row->AltDeviceID))
            continue;
        // The first function changes the stored field and the second the loaded row, so that both
        // agree.
        change.Edit(
            *row, [](TTable &table) { table.FieldByName(QStringLiteral("ALTERNATIV")).SetAsInteger(0); },
            [row] {
                row->AltDeviceID = 0;
                row->AltDevice = nullptr;
            });
    }
    for (TConfigItem *item : order) {
        // A function keeps its record and only gets the DELETED mark, in the table and in memory;
        // other items are handed to Delete.
        if (auto *function = dynamic_cast<TFunction *>(item))
            change.Edit(
                *function, [](TTable &table) { table.FieldByName(QStringLiteral("DELETED")).SetAsBoolean(true); },
                [function] { function->Deleted = true; });
        else
            change.Delete(*item);
    }
}

void TDmConfigData::DeleteItems(const std::vector<TConfigItem *> &items, const QString &description)
{
    TConfigChange change(description);
    StageDelete(items, change);
    change.Commit();
}

void TDmConfigData::CleanUp(const std::vector<TConfigItem *> &items, const QString &description)
{
    // Finding nothing to remove is ordinary during a load, and no empty change is committed for
    // it.
    if (items.empty())
        return;
    try {
        DeleteItems(items, description);
    } catch (const Exception &error) {
        Logger()->Log(CanNotText(description, error.Message()), ltWarning);
    }
}

void TDmConfigData::RenewSchemaLinks()
{
    for (int i = 0; i < SchemaDetailList->Count(); ++i)
        if (TSchemaDetail *row = (*SchemaDetailList)[i]; !row->Deleted)
            RenewSchema(*row);
}

void TDmConfigData::RenewSchema(TSchemaDetail &row)
{
    // The pointers are derived from the IDs, so this must run again whenever an ID in the row
    // changes or one of the lists searched here is rebuilt.
    row.Device = FuncDevicesList->Find(row.DeviceID);
    row.AltDevice = FuncDevicesList->Find(row.AltDeviceID);
    row.Station = StationsList->Find(row.StationID);
}

void TDmConfigData::SavePrintGroup(TPrintGroup &group)
{
    TTable &table = *PrintGroupsTable;
    // Decides below between a new group and a stored one, and is put back if saving a new group
    // fails.
    const int oldId = group.ID();
    TKeyGen *keys = FKeyGen ? FKeyGen : KeyGenerator();
    // True while a key is outstanding that must end in either AcceptKey or CancelKey.
    bool generated = false;
    try {
        if (oldId <= 0) {
            // Only a new group needs the generator; a stored one can be saved without any.
            if (!keys)
                throw EConfigDataError(QStringLiteral("no record-ID generator"));
            int counter = 0;
            // The key is a proposal that gives way to the table: with key 3 and a biggest stored
            // ID of 7 the group gets 8, while key 12 would be kept.
            const int key = keys->GenerateKey(QStringLiteral("PrintGroups.DBF"), QStringLiteral("ConfigDir"), counter);
            generated = true;
            if (!table.Active())
                table.Open();
            // A counter that lags behind the table (a new installation's first counter starts at
            // 0) must not hand out an ID that is already stored.
            group.SetID(qMax(key, BiggestTableId(table, QStringLiteral("ID")) + 1));
        }
        if (!table.Active())
            table.Open();
        table.Refresh();
        // A group with an ID whose record is no longer found is appended again instead of failing.
        if (oldId > 0 && table.Locate(QStringLiteral("ID"), {oldId}))
            table.Edit();
        else
            table.Append();
        // Whatever is thrown, the pending record is dropped before the error travels on to the
        // outer handler.
        try {
            group.SaveToDataSet(table);
            table.Post();
        } catch (...) {
            table.Cancel();
            throw;
        }
        // Accepted only after the record is posted, and with the ID actually used, which may be
        // above the key handed out.
        if (generated)
            keys->AcceptKey(group.ID());
    } catch (const Exception &error) {
        if (generated) {
            // A failure to give the key back is swallowed, so that the caller hears the reason the
            // save failed.
            try {
                keys->CancelKey();
            } catch (const Exception &) {
            }
            // With the old ID back, a second attempt is treated as a new group again.
            group.SetID(oldId);
        }
        throw EConfigDataError(QStringLiteral("Can not save PrintGroup reacord to ") + table.TableName() +
                               QStringLiteral(". Reason: ") + error.Message());
    }
}

QString TDmConfigData::GetPrintGroupName(int printGroupId)
{
    // The list is missing until the first load reaches it, the print groups being read last. An
    // unknown ID also gives an empty name.
    if (!PrintGroupList)
        return {};
    for (int i = 0; i < PrintGroupList->Count(); ++i)
        if (PrintGroupList->Items(i)->ID() == printGroupId)
            return PrintGroupList->Items(i)->Name();
    return {};
}
