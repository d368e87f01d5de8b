#pragma once
#include "till-config/ConfigItems.h"

#include <QString>
#include <QStringList>
#include <memory>

class TKeyGen;
class TTable;

// A configuration row could not be written.
class EConfigDataError : public Exception {
public:
    using Exception::Exception;
};

// The hardware configuration of the installation: the eleven configuration tables loaded into
// their lists, linked, cleaned of orphans, and kept consistent when an item is deleted. Every
// change is written to its table at once.
class TDmConfigData {
public:
    // Loads at once from the configuration folder. `keyGen` hands out print-group IDs; without
    // one the program's generator is used.
    explicit TDmConfigData(const QString &configPath, TKeyGen *keyGen = nullptr);
    ~TDmConfigData();
    TDmConfigData(const TDmConfigData &) = delete;
    TDmConfigData &operator=(const TDmConfigData &) = delete;

    void LoadData();

    // Writes a print group; a new one (ID 0 or below) gets its ID from the record-ID generator.
    // Raises EConfigDataError with "Can not save PrintGroup reacord to ..." on failure, a new
    // group having its old ID back.
    void SavePrintGroup(TPrintGroup &group);
    QString GetPrintGroupName(int printGroupId);

    // Stages the deletion of the items with what goes with them: a device's assignments, an
    // assignment's routing rows (a row naming it as alternative loses that link), a schema's
    // rows; a function is marked deleted, its assignments going. Each item comes after what goes
    // with it.
    void StageDelete(const std::vector<TConfigItem *> &items, TConfigChange &change);
    // StageDelete of the items, committed; an Exception with the reason when nothing could be written.
    void DeleteItems(const std::vector<TConfigItem *> &items, const QString &description);
    // DeleteItems for a clean-up no user waits on: a failure goes to the log, everything staying.
    void CleanUp(const std::vector<TConfigItem *> &items, const QString &description);

    void UpdateDeviceTypeLink();
    void RenewSchemaLinks();
    void RenewSchema(TSchemaDetail &row);

    const QString &ConfigPath() const { return FConfigPath; }
    // The tables that failed to load, by file name, with the reason.
    const QStringList &LoadErrors() const { return FLoadErrors; }
    const QStringList &FailedTables() const { return FFailedTables; }
    // True when stations, ports or device types failed to load: their children only seem to be
    // orphans then, so nothing is cleaned up and the page must not offer changes.
    bool HardwareIncomplete() const;

    std::unique_ptr<TTable> StationsTable, PortsTable, DevTypeTable, DevicesTable, TemplateTable, TempDtlTable,
        FuncTable, FuncDevTable, SchemasTable, SchemaDtlTable, PrintGroupsTable;

    std::unique_ptr<TStationsList> StationsList;
    std::unique_ptr<TPortsList> PortsList;
    std::unique_ptr<TDevicesTypeList> DevicesTypeList;
    std::unique_ptr<TDevicesList> DevicesList;
    std::unique_ptr<TTemplateList> TemplateList;
    std::unique_ptr<TTempDetailList> TempDetailList;
    std::unique_ptr<TFunctionsList> FunctionsList;
    std::unique_ptr<TFuncDevicesList> FuncDevicesList;
    std::unique_ptr<TSchemasList> SchemasList;
    std::unique_ptr<TSchemaDetailList> SchemaDetailList;
    std::unique_ptr<TPrintGroupList> PrintGroupList;

private:
    std::unique_ptr<TTable> MakeTable(const char *fileName);
    // Opens the table and loads it into the list; false (error shown, list holding what was read)
    // on failure. With `closeAfter` the table is closed again.
    bool LoadConfigItems(TqDBObjectList &list, TTable &table, bool closeAfter = false);

    QString FConfigPath;
    TKeyGen *FKeyGen;
    QStringList FLoadErrors;
    QStringList FFailedTables;
};

// The instance the page, the function editor and the file writer share; nullptr when none.
TDmConfigData *DmConfigData();
void SetDmConfigData(TDmConfigData *data);

// The program's own instance, made when the data module starts with a configuration folder that
// holds the station table, and freed when it stops.
void StartConfigData(const QString &configPath);
void StopConfigData();
