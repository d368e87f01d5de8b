#pragma once
#include "foundation/qDBClasses.h"
#include "platform/db/TableChange.h"

#include <QHash>
#include <QSet>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TConfigList;
class TFuncDevice;
class TTableLock;
class TFunction;
class TTempDetail;
class TDeviceType;
class TPort;
class TStation;
class TDevice;

// The fixed vocabularies of the hardware configuration. Tables store the index into them, except
// bits per second and data bits, which are stored as their values.
inline constexpr const char *StationTypes[6] = {"Tallric", "Pevrane", "Communication", "Automation", "Vizmark", "Other"};
inline constexpr const char *PortTypes[5] = {"SERIAL", "PARALLEL", "KEYBOARD", "USB PORT", "OTHER"};
inline constexpr int BaudRates[18] = {75,   110,  134,  150,   300,   600,   1200,  1800,   2400,
                                      4800, 7200, 9600, 14400, 19200, 38400, 57600, 115200, 128000};
inline constexpr int DataBits[5] = {4, 5, 6, 7, 8};
inline constexpr const char *ParityType[5] = {"None", "Even", "Odd", "Mark", "Space"};
inline constexpr const char *ParityShort[5] = {"N", "E", "O", "M", "S"};
inline constexpr const char *StopType[3] = {"1", "1.5", "2"};
inline constexpr const char *FlowType[5] = {"None", "Hardware", "XOn/XOff", "DTR/DSR", "RTS/CTS"};
inline constexpr const char *FlowShort[5] = {"N", "H", "S", "D", "R"};
inline constexpr const char *DefTypes[7] = {"Common",           "Ticket printer", "Order printer", "Invoice printer",
                                            "Customer display", "Cashdrawer",     "Generic printer"};

enum TPortType : quint8 { ptCom, ptLpt, ptPS2, ptUsb, ptOther };

// The TCP port a station listens on when its row stores none.
inline constexpr int DefaultStationPort = 3500;

// The characters the text field of the list's table holds; 0 when the table is not open or has
// no such text field (no limit).
int ConfigTextWidth(const TqDBObjectList *list, const char *field);

// One row of a configuration table: ID, NAME and DELETED, then the class's own fields.
class TConfigItem : public TqDBObject {
public:
    bool Deleted = false;

    virtual QString GetParams() const { return {}; }
    virtual QString GetFunctions() const { return {}; }
    // Writes the item through its owner list; false without one or when the write fails,
    // `errorText` (when given) then holding the reason.
    virtual bool Save(QString *errorText = nullptr);

    void LoadFromDataSet(TTable &dataSet) override;
    void SaveToDataSet(TTable &dataSet) override;

    TConfigList *ConfigOwner() const;
};

// A list bound to one configuration table. Finds items by ID without reordering them: the order
// is the table's, which the till files follow.
class TConfigList : public TqDBObjectList {
public:
    TConfigList(TqObjectClass itemClass, TTable *dataSet = nullptr);

    // An item without ID gets the highest stored ID + 1 and is written at once, both under one
    // hold of the table lock; the item then joins the list. Returns its index; -1 when it could
    // not be written (the item is freed, `errorText` when given holding the reason), so that the
    // list never shows an item that is not stored.
    int Add(std::unique_ptr<TConfigItem> item, QString *errorText = nullptr);
    // False without an open table or when the write fails (the edit is cancelled); `errorText`,
    // when given, then holds the reason.
    virtual bool SaveToDataSet(TConfigItem &item, QString *errorText = nullptr);

    TConfigItem *Item(int index) const { return static_cast<TConfigItem *>(Items(index)); }
    TqObject *FindKey(int id) override;
    int FindKeyIndex(int id) override;
    void DeleteObject(TqObject *object) override;
    void Clear() override;
    // Removes and frees the item without touching the table (its row is gone already).
    void Forget(TConfigItem *item);

protected:
    // Names compared without regard to case over the items not marked deleted that `same` accepts.
    bool NameTaken(const QString &name, const TConfigItem *except,
                   const std::function<bool(const TConfigItem &)> &same) const;
    // The taken name's trailing digits cut (or "-" added) and 1 to 1000 tried; empty when none is free.
    static QString UniqueCandidate(const QString &name, const std::function<bool(const QString &)> &taken);

private:
    void ForgetIndex() { FIndexCount = -1; }
    QHash<int, int> FIndex;   // ID -> position
    int FIndexCount = -1;
};

// Rows of several configuration lists written as one unit: new, changed and deleted items are
// staged (values checked, rows locked), one Commit writes them in the order given, and only then
// do the lists follow: new items join, deleted ones go. A failure raises an Exception with the
// reason, writing nothing and leaving the lists as they were. A list that gave a new ID keeps its
// table locked until the change is written or dropped, so that no other program appends a row
// with that ID meanwhile.
class TConfigChange {
public:
    explicit TConfigChange(const QString &description);
    ~TConfigChange();

    // A new ID for an item of the list: above every stored one and every one this change handed
    // out. The first call for a list takes its table lock, held until Commit or the change's end.
    int NewId(TConfigList &list);
    // Stages a new item (its ID taken with NewId unless it has one); it joins the list at Commit.
    template <class T>
    T *Add(TConfigList &list, std::unique_ptr<T> item)
    {
        T *added = item.get();
        StageNew(list, std::move(item));
        return added;
    }
    // Stages a rewrite of the item's row by `fill`; `after` brings the item in step once written.
    void Edit(TConfigItem &item, const std::function<void(TTable &)> &fill, std::function<void()> after);
    // Stages the removal of the item's row; the item leaves its list at Commit.
    void Delete(TConfigItem &item);
    bool Staged(const TConfigItem &item) const { return FStaged.contains(&item); }
    // Runs `work` once the rows are written, before the lists follow (a view lets go of the
    // items that go there). The work must not throw.
    void OnWritten(std::function<void()> work) { FOnWritten.push_back(std::move(work)); }
    void Commit();

private:
    void StageNew(TConfigList &list, std::unique_ptr<TConfigItem> item);
    void ReleaseLocks();
    // The list's table, open, with the row of `item` current; false when the row is not stored.
    static bool LocateRow(TConfigItem &item, TTable *&table);
    // Declared before FChange: the locks go after the change that writes under them.
    std::vector<std::unique_ptr<TTableLock>> FLocks;
    TTableChange FChange;
    std::vector<std::pair<TConfigList *, std::unique_ptr<TConfigItem>>> FAdded;
    std::vector<TConfigItem *> FDeleted;
    std::vector<std::function<void()>> FAfter, FOnWritten;
    QSet<const TConfigItem *> FStaged;
    QHash<TConfigList *, int> FLastId;
};

// Writes an edited item as it now is; false when it could not (the reason shown to the user).
using TConfigStore = std::function<bool()>;

// An editor's "OK" on an item: `putEntered` gives the item what was entered and `store` (when
// given) writes it. A write that fails runs `putBack`, so the item keeps its stored values (which
// the page shows and the till files are written from), and answers false: the editor stays open
// with what was entered.
inline bool StoreEntered(const std::function<void()> &putEntered, const std::function<void()> &putBack,
                         const TConfigStore &store)
{
    putEntered();
    if (!store || store())
        return true;
    putBack();
    return false;
}

// A plain list of typed items of a configuration list.
template <class T>
class TConfigListOf : public TConfigList {
public:
    explicit TConfigListOf(TTable *dataSet = nullptr) : TConfigList(ItemClassOf<T>(), dataSet) {}
    T *operator[](int index) const { return static_cast<T *>(Items(index)); }
    T *Find(int id) { return dynamic_cast<T *>(FindKey(id)); }
};

class TStation : public TConfigItem {
public:
    QString IP;
    quint32 RoleMask = 0;
    int IPPort = DefaultStationPort;
    int StationID = 0;

    QString GetParams() const override { return IP; }
    QString GetFunctions() const override;
    void Assign(const TTempDetail &row);
    void LoadFromDataSet(TTable &dataSet) override;
    void SaveToDataSet(TTable &dataSet) override;
};

// A till's profile in one routing run: the assignments it may use.
class TProfile {
public:
    int ID = 0;
    QString Name;
    std::vector<TFuncDevice *> Devices;
};

class TStationEx : public TStation {
public:
    std::vector<TFuncDevice *> ServerList;
    std::vector<std::unique_ptr<TProfile>> ProfileList;
    // The profile of that ID; a new one with an empty name is appended when there is none.
    TProfile *GetProfile(int id);
};

class TPort : public TConfigItem {
public:
    int StationID = 0;
    TPortType PortType = ptCom;
    int BaudRate = 19200;
    int DataBits = 8;
    int Parity = 0;
    int Stopbits = 0;
    int FlowControl = 1;
    QString Params;
    TStation *Station = nullptr;

    QString GetParams() const override;
    void Assign(const TPort &port);
    void Assign(const TTempDetail &row);
    void LoadFromDataSet(TTable &dataSet) override;
    void SaveToDataSet(TTable &dataSet) override;
};

class TDeviceType : public TConfigItem {
public:
    QImage Image;
    bool Output = false;
    QString Tasks;
    int ImageIndex = 0;

    bool IsCompatable(const TFunction &function) const;
    void LoadFromDataSet(TTable &dataSet) override;
    void SaveToDataSet(TTable &) override {}
};

class TDevice : public TConfigItem {
public:
    int DeviceTypeID = 0;
    int PortID = 0;
    bool Damage = false;
    TDeviceType *DeviceType = nullptr;
    TPort *Port = nullptr;

    QString GetFunctions() const override;
    void Assign(const TDevice &device);
    void Assign(const TTempDetail &row);
    void LoadFromDataSet(TTable &dataSet) override;
    void SaveToDataSet(TTable &dataSet) override;
};

class TTemplate : public TConfigItem {
public:
    int TempType = 0;
    void LoadFromDataSet(TTable &dataSet) override;
    void SaveToDataSet(TTable &dataSet) override;
};

class TTempDetail : public TConfigItem {
public:
    int TemplateID = 0;
    int TemplateType = 0;
    int Owner = 0;
    int ItemType = 0;
    int BaudRate = 0;
    int DataBits = 0;
    int Parity = 0;
    int Stopbits = 0;
    int FlowControl = 0;
    QString Params;

    // Copies a station, port or device; other items change nothing.
    void Assign(const TConfigItem &item);
    void LoadFromDataSet(TTable &dataSet) override;
    void SaveToDataSet(TTable &dataSet) override;
};

class TFunction : public TConfigItem {
public:
    int FuncType = 0;
    quint32 Include = 0;
    int PrintGroupId = 0;

    QString GetFuncTypeName() const;
    QString GetFunctionsInclude() const;
    void LoadFromDataSet(TTable &dataSet) override;
    void SaveToDataSet(TTable &dataSet) override;
};

class TFuncDevice : public TConfigItem {
public:
    int TaskID = 0;
    int DeviceID = 0;
    QString Driver;
    QString Form;
    TDevice *Device = nullptr;
    TFunction *Task = nullptr;

    void LoadFromDataSet(TTable &dataSet) override;
    void SaveToDataSet(TTable &dataSet) override;
};

class TRoutingSchema : public TConfigItem {
public:
    bool Selected = false;
    void LoadFromDataSet(TTable &dataSet) override;
    void SaveToDataSet(TTable &dataSet) override;
};

class TSchemaDetail : public TConfigItem {
public:
    int SchemaID = 0;
    int StationID = 0;
    int DeviceID = 0;
    int AltDeviceID = 0;
    int ProfileID = 0;
    TFuncDevice *Device = nullptr;
    TFuncDevice *AltDevice = nullptr;
    TStation *Station = nullptr;

    bool IsProfile() const { return ProfileID < 0; }
    void LoadFromDataSet(TTable &dataSet) override;
    void SaveToDataSet(TTable &dataSet) override;
};

class TStationsList : public TConfigListOf<TStationEx> {
public:
    using TConfigListOf::TConfigListOf;
    bool IsUniqName(const QString &name) const;
    // Empty when none of the 1000 candidates is free.
    QString GetUniqName(const QString &name) const;
};

class TPortsList : public TConfigListOf<TPort> {
public:
    using TConfigListOf::TConfigListOf;
    bool IsUniqName(const TPort &port) const;
    void GetUniqName(TPort &port) const;
};

using TDevicesTypeList = TConfigListOf<TDeviceType>;
using TDevicesList = TConfigListOf<TDevice>;
using TTemplateList = TConfigListOf<TTemplate>;
using TFunctionsList = TConfigListOf<TFunction>;
using TSchemasList = TConfigListOf<TRoutingSchema>;

class TTempDetailList : public TConfigListOf<TTempDetail> {
public:
    using TConfigListOf::TConfigListOf;
    bool GetTemplate(std::vector<TTempDetail *> &list, int templateId, int rowKind) const;
};

class TFuncDevicesList : public TConfigListOf<TFuncDevice> {
public:
    using TConfigListOf::TConfigListOf;
    bool IsUniqName(const TFuncDevice &assignment) const;
    void GetUniqName(TFuncDevice &assignment) const;
    // Copies driver and layout from the other assignments of the same function on a device of the
    // same name; the last match wins.
    void FindDriver(TFuncDevice &assignment) const;
};

class TSchemaDetailList : public TConfigListOf<TSchemaDetail> {
public:
    using TConfigListOf::TConfigListOf;
    // False when a row not marked deleted already puts that assignment into that profile.
    bool CheckProfile(int profileId, int assignmentId) const;
    // Stages copies of the profiles and routing rows of schema 1 under the schema's ID.
    void CopyDefaultSchema(const TRoutingSchema &schema, TConfigChange &change);

protected:
    // Older routing rows without profile get one "Default profile" per schema and till, all in
    // one change; when it can not be written the rows stay without profile until a later load.
    void AfterLoad(TTable &dataSet) override;
};

class TPrintGroup : public TqDBObject {
public:
    void SaveToDataSet(TTable &dataSet) override;
};

class TPrintGroupList : public TqDBObjectList {
public:
    explicit TPrintGroupList(TTable *dataSet = nullptr) : TqDBObjectList(ItemClassOf<TPrintGroup>(), dataSet) {}
    TPrintGroup *operator[](int index) const { return static_cast<TPrintGroup *>(Items(index)); }
};
