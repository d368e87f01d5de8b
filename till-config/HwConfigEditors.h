#pragma once
#include "core/FormTallricDialog.h"
#include "till-config/ConfigItems.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QStackedWidget;

// The driver (".DLL") and layout (".INI", ".FR3", ".FRF") file names of the configuration folder
// that the logical-device dialog offers; filled while the system configuration page is open.
QStringList &DriversList();
QStringList &FormsList();
// Fills both lists from the folder's files (not folders), extensions matched without regard to
// case, in the order the folder lists them; nothing is read from the files.
void FillDeviceFileLists(const QString &configFolder);
void ClearDeviceFileLists();

// The till number a station may have at most: SALES.INI's [SALES] NumberPos in the ini folder, 0
// when the file is missing or the value cannot be read.
int MaxTillNumber(const QString &iniFolder);

// The editors' boxes take no more than the fields of the item's list hold (`list`, else the list
// the item belongs to; none: no limit), and a longer text from elsewhere refuses "OK". With a
// store (an item already stored), "OK" writes the item: a write that fails leaves the item as
// stored and the editor open with what was entered (see StoreEntered).

// "Station": name, address with port, roles and till number. The name becomes the station's
// ".srv" file, so it must be one file name.
class TStationEditor : public TFormTallricDialog {
public:
    TStationEditor(TStation &station, int maxTillNumber, QWidget *owner = nullptr, const TConfigList *list = nullptr);
    // "OK": closes confirmed with a change, cancelled without one, or beeps and stays.
    void SetStore(TConfigStore store) { FStore = std::move(store); }
    void TryAccept();

    QLineEdit *NameEdit() const { return FName; }
    QLineEdit *AddressEdit() const { return FAddress; }
    QListWidget *RoleList() const { return FRoles; }
    QSpinBox *TillNumberBox() const { return FTillNumber; }

private:
    void Refuse(QWidget *box);
    TConfigStore FStore;
    TStation &FStation;
    const TConfigList *FList;
    int FMaxTillNumber;
    QLineEdit *FName, *FAddress;
    QListWidget *FRoles;
    QSpinBox *FTillNumber;
};

// "Port": type, then the serial, parallel or other settings.
class TConfPortEditor : public TFormTallricDialog {
public:
    explicit TConfPortEditor(TPort &port, QWidget *owner = nullptr, const TConfigList *list = nullptr);
    void SetStore(TConfigStore store) { FStore = std::move(store); }
    void TryAccept();

    // 0 serial, 1 parallel, 2 keyboard, USB and other.
    static int LayoutOf(int portType);
    int CurrentLayout() const { return FLayout; }

    QLineEdit *NameEdit() const { return FName; }
    QComboBox *TypeBox() const { return FType; }
    QComboBox *SerialPortBox() const { return FSerialPort; }
    QComboBox *BaudBox() const { return FBaud; }
    QComboBox *DataBitsBox() const { return FDataBits; }
    QComboBox *StopBitsBox() const { return FStopBits; }
    QComboBox *ParityBox() const { return FParity; }
    QComboBox *FlowBox() const { return FFlow; }
    QComboBox *ParallelPortBox() const { return FParallelPort; }
    QLineEdit *ParamsEdit() const { return FParams; }

private:
    void ApplyLayout(int layout, bool emptyName);
    void Refuse(QWidget *box);
    TConfigStore FStore;
    TPort &FPort;
    const TConfigList *FList;
    int FLayout = -1;
    QLineEdit *FName, *FParams;
    QComboBox *FType, *FSerialPort, *FBaud, *FDataBits, *FStopBits, *FParity, *FFlow, *FParallelPort;
    QStackedWidget *FGroups;
};

// "Device": name, type and "Damaged".
class TDeviceEditor : public TFormTallricDialog {
public:
    TDeviceEditor(TDevice &device, TConfigListOf<TDeviceType> &types, QWidget *owner = nullptr, const TConfigList *list = nullptr);
    void SetStore(TConfigStore store) { FStore = std::move(store); }
    void TryAccept();

    QLineEdit *NameEdit() const { return FName; }
    QComboBox *TypeBox() const { return FType; }
    QCheckBox *DamagedBox() const { return FDamaged; }

private:
    TConfigStore FStore;
    TDevice &FDevice;
    TConfigListOf<TDeviceType> &FTypes;
    const TConfigList *FList;
    QLineEdit *FName;
    QComboBox *FType;
    QCheckBox *FDamaged;
};

// "Device" of a function on a physical device: name, driver and layout file.
class TLogicalDeviceEditor : public TFormTallricDialog {
public:
    explicit TLogicalDeviceEditor(TFuncDevice &assignment, QWidget *owner = nullptr, const TConfigList *list = nullptr);
    void SetStore(TConfigStore store) { FStore = std::move(store); }
    void TryAccept();

    QLineEdit *NameEdit() const { return FName; }
    QComboBox *DriverBox() const { return FDriver; }
    QComboBox *FormBox() const { return FForm; }

private:
    TConfigStore FStore;
    TFuncDevice &FAssignment;
    const TConfigList *FList;
    QLineEdit *FName;
    QComboBox *FDriver, *FForm;
};

// Each runs its dialog; true when the user confirmed a change (the logical-device dialog: any
// accepted "OK"). Without a store the caller writes the item; `list` is the list it belongs or
// goes to.
bool DoEditStation(TStation &station, const TConfigList *list = nullptr, const TConfigStore &store = {});
bool DoEditPort(TPort &port, const TConfigList *list = nullptr, const TConfigStore &store = {});
bool DoEditDevice(TDevice &device, TConfigListOf<TDeviceType> &types, const TConfigList *list = nullptr,
                  const TConfigStore &store = {});
bool ChangeLogDevice(TFuncDevice &assignment, const TConfigList *list = nullptr, const TConfigStore &store = {});
