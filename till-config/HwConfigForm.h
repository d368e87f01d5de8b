#pragma once
#include "core/FormTallricPage.h"
#include "foundation/qComputedRows.h"
#include "platform/report/Report.h"
#include "platform/report/ReportExport.h"

#include <QHash>
#include <QIcon>
#include <QMimeData>
#include <QPersistentModelIndex>
#include <QString>
#include <QTreeView>
#include <QTreeWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QTabBar;
class QTabWidget;
class TConfigChange;
class TConfigItem;
class TConfigList;
class TFuncDevice;
class TFunction;
class TPrintGroup;
class TRoutingSchema;
class TSchemaDetail;
class TDmConfigData;
class TDeviceType;
class TDevice;
class TPort;
class TStation;
class TqComputedRows;
template <class T>
class TConfigListOf;

// What a drag out of the hardware tree carries: the row and its station, port or device.
class TConfigDragObject {
public:
    QPersistentModelIndex Node;
    TConfigItem *Item = nullptr;
};

// What a drag out of the template tree carries.
class TTemplateDragObject {
public:
    int TemplateID = 0;
    int TemplateType = 0;   // 0 station, 1 port, 2 device
};

// What a drag out of the Devices sheet's device tree carries.
class TDeviceDragObject {
public:
    TDevice *Device = nullptr;
};

// What a drag out of the Routing sheet's assignment tree carries.
class TLogDeviceDragObject {
public:
    TFuncDevice *Device = nullptr;
};

// The payload of a drag inside the page; it never leaves the program.
class THwDragData : public QMimeData {
public:
    std::optional<TConfigDragObject> Config;
    std::optional<TTemplateDragObject> Template;
    std::optional<TDeviceDragObject> Device;
    std::optional<TLogDeviceDragObject> LogDevice;
    static const THwDragData *Of(const QMimeData *data) { return dynamic_cast<const THwDragData *>(data); }
};

// A tree of the page that starts its own drags and hands drops to the page: the page says which
// drop it accepts (a refused one shows the forbidden cursor) and does the drop itself, so the
// tree never moves a row on its own. `TRow` is how the tree names a row: its item, or the index
// of its first cell.
template <class TView, class TRow>
class THwDragTree : public TView {
public:
    using TView::TView;
    std::function<bool(const QMimeData &, TRow target)> CanDrop;
    std::function<void(const QMimeData &, TRow target, bool copy)> Drop;
    std::function<QMimeData *(TRow)> DragData;
    // The column under the pointer while a drag is over the tree.
    int DropColumn = -1;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
using THwTreeWidget = THwDragTree<QTreeWidget, QTreeWidgetItem *>;
using THwTreeView = THwDragTree<QTreeView, QModelIndex>;

// The whole tree of a view, every row open, as a table to export: the visible columns in their
// order, a row per tree row with its depth as outline level, top rows stressed.
ReportExport::TExportTable TreeExportTable(const QTreeView &view);

// Page 21, "System configuration": the sheets "Hardware" (stations, their ports and the devices
// on them, with hardware templates beside), "Functions", "Devices" and "Routing". The page loads
// its own copy of the configuration and publishes it as DmConfigData while it lives. Seek is
// "Update" (the tills' files), Print is "Export" (.xlsx or HTML of the shown sheet's tree).
class THwConfigForm : public TFormTallricPage {
public:
    enum TSheet { shHardware, shFunctions, shDevices, shRouting };
    // The pictures of the page, by index; device types with a picture add their own after these.
    enum TImage { imStation, imPort, imKeyboard, imUsb, imOtherPort, imDevice, imDamaged, imCount };
    // Data roles of the hardware rows.
    static constexpr int ItemRole = Qt::UserRole + 1;      // the TConfigItem *
    static constexpr int KindRole = Qt::UserRole + 2;      // 0 station, 1 port, 2 device
    static constexpr int ImageRole = Qt::UserRole + 3;     // picture index
    static constexpr int DamagedRole = Qt::UserRole + 4;   // the damaged mark is shown
    static constexpr int TemplateRole = Qt::UserRole + 5;  // a template row's ID
    // The functions, devices and routing rows: the item, and what the row is.
    enum TRowKind { rkFunction = 10, rkAssignment, rkDeviceType, rkDevice, rkStation, rkProfile, rkRouting };

    explicit THwConfigForm(QWidget *owner = nullptr, const QString &configFolder = {});
    ~THwConfigForm() override;

    void AfterConstruction() override;

    void OpenView() override;
    void CloseView() override;
    void Add() override;
    void Change() override;
    void Delete() override;
    void Print() override;
    void Seek() override;
    bool GetCommandEnable(int command) const override;
    TCommandSet AccessibleCommands() const override;

    // Add on the Hardware sheet: a station at once without a focused row, else the menu.
    void AddHardwareItem();
    // "Station" always, "Port" over a station row, "Device" over a port or device row.
    std::unique_ptr<QMenu> AddMenu();
    void AddStation();
    void AddPort();
    void AddDevice();
    void ChangeHardware();
    void DeleteHardware();

    void LoadConfiguration();
    void LoadTemplates();

    bool CanDropConfig(const TConfigDragObject &source, const QModelIndex &target) const;
    // Moves the port or device under the target row, or with `copy` adds a copy there.
    void DropConfig(const TConfigDragObject &source, const QModelIndex &target, bool copy);
    bool CanDropTemplate(const TTemplateDragObject &source, const QModelIndex &target) const;
    void DropTemplate(const TTemplateDragObject &source, const QModelIndex &target);
    // A hardware row dropped on the templates: asks the template's name, then AddTemplate.
    void MakeTemplate(const TConfigDragObject &source);
    // A template of the row's kind named `name`, with a row for it and every row below it.
    void AddTemplate(const TConfigDragObject &source, const QString &name);

    // The Print button's menu: "Export to Excel" and "Export to HTML".
    std::unique_ptr<QMenu> ExportMenu();
    void ExportToExcel();
    void ExportToHtml();
    // Writes the shown sheet's tree, every row open; EReportError on failure.
    void ExportSheet(const QString &fileName, TReportExportFormat format);
    // The view a sheet exports; the Hardware sheet's is the hardware tree. None: no export.
    QTreeView *SheetView(int sheet) const;
    void SetSheetView(int sheet, QTreeView *view);

    // ---- Functions sheet ----
    // At most 32 functions (their IDs are the bits of an include set); a deleted one keeps its ID.
    bool CanAddFunction() const;
    void AddFunction();
    void ChangeFunction();
    void DeleteFunction();
    // The process-wide printers list: the ticket, order and invoice printers not deleted.
    void UpdatePrintersList();
    // Redraws the "Print Group" cell of every function showing one of the groups.
    void UpdatePrintGroups(const std::vector<TPrintGroup *> &groups);
    // One row per function (deleted ones greyed, "Deleted" ticked); its key is the function.
    QTreeView *FunctionsTree() const { return FFunctions; }
    const TqComputedRows &FunctionRows() const { return *FFunctionRows; }
    TFunction *FocusedFunction() const;

    // ---- Devices sheet (rebuilt whenever it is entered) ----
    void BuildDevicesSheet();
    // Links the assignment to its device, port and station, deleting what lost its parent; false
    // when the assignment went. Nothing is deleted while a table failed to load.
    bool CheckLinks(TFuncDevice *assignment);
    bool CanDropDevice(const TDeviceDragObject &source, QTreeWidgetItem *target) const;
    // A new assignment of the target row's function on the device, through the dialog.
    void DropDevice(const TDeviceDragObject &source, QTreeWidgetItem *target);
    void ChangeFuncConfig();
    void DeleteFuncConfig();
    THwTreeWidget *FuncDevicesTree() const { return FFuncDevices; }
    THwTreeWidget *DevicesTree() const { return FDevices; }

    // ---- Routing sheet (rebuilt whenever it is entered) ----
    void BuildRoutingSheet();
    // The tree of the current schema: tills, their profiles and the profiles' routing rows.
    void BuildRoutingTree();
    TRoutingSchema *CurrentSchema() const;
    bool CanDropLogDevice(const TLogDeviceDragObject &source, QTreeWidgetItem *target, int column) const;
    void DropLogDevice(const TLogDeviceDragObject &source, QTreeWidgetItem *target, int column);
    // Add: "Schema" / "Profile"; Erase: "Item" / "Schema" (none: nullptr).
    std::unique_ptr<QMenu> RoutingAddMenu();
    std::unique_ptr<QMenu> RoutingEraseMenu();
    void AddSchema();
    // A new schema named `name` with copies of schema 1's rows, shown.
    void AddSchema(const QString &name);
    void AddProfileToFocused();
    // Asks the name (proposing `suggestion`); the new profile of the till's row, not yet stored,
    // or none when cancelled.
    std::unique_ptr<TSchemaDetail> AskProfile(QTreeWidgetItem *stationRow, const QString &suggestion);
    void ChangeProfile();
    void DeleteRoutingItem();
    void DeleteCurrentSchema();
    THwTreeWidget *RoutingDevicesTree() const { return FRoutingDevices; }
    THwTreeWidget *RoutingTree() const { return FRouting; }
    QTabBar *SchemaTabs() const { return FSchemaTabs; }

    // "station • port • device" as far as the links go.
    QString GetFullDeviceName(int deviceId) const;
    QString GetFullLogDeviceName(const TFuncDevice &assignment) const;

    // A configuration table could not be read: the page shows why and changes nothing.
    bool ReadOnly() const { return FReadOnly; }
    QString LoadError() const;

    TDmConfigData &Data() const { return *FData; }
    QTabWidget *Sheets() const { return FSheets; }
    // Stations at the top, their ports below them, the ports' devices below those; the key of a
    // row is its item (ItemOf).
    THwTreeView *HardwareTree() const { return FHardware; }
    const TqComputedRows &HardwareRows() const { return *FHardwareRows; }
    THwTreeWidget *TemplateTree() const { return FTemplates; }
    QLabel *ErrorLabel() const { return FErrorLabel; }
    QModelIndex FocusedRow() const;
    const std::vector<QIcon> &Images() const { return FImages; }

    static TConfigItem *ItemOf(const QTreeWidgetItem *row);
    static int KindOf(const QTreeWidgetItem *row);
    static TConfigItem *ItemOf(const QModelIndex &row);
    static int KindOf(const QModelIndex &row);
    // The hardware row of an item; none when it has no row.
    QModelIndex RowOf(const TConfigItem *item) const;

private:
    // The item's row under `parent` (-1: a station) with the rows of its ports or devices not
    // deleted, each linked to its parent item; `add` takes a row and gives its node.
    int AddItemRows(TConfigItem *item, int parent, const std::function<int(TqComputedRow)> &add);
    // A row for a new item under the row of `parent` (none: a station), shown; its index.
    QModelIndex AddHardwareRow(TConfigItem *item, const QModelIndex &parent = {});
    QVariantList HardwareValues(const TConfigItem &item) const;
    // The picture roles of a hardware row (and its item and kind).
    QVariant HardwareData(TConfigItem *item, int role);
    void FocusRow(const QModelIndex &row);
    void AddTemplateRow(int templateId, const QString &name, int type);
    void BuildImages();
    QIcon DeviceIcon(int imageIndex, bool damaged);
    bool CanDrop(const QMimeData &data, const QModelIndex &target) const;
    void ExportAs(TReportExportFormat format);
    // Stages rows into one change with `stage` and writes them; a refusal or a failed write is
    // shown as "Can not <action>" with its reason (false), nothing written and the lists as
    // they were.
    bool RunChange(const QString &action, const std::function<void(TConfigChange &)> &stage);
    // Deletes the items with what goes with them as one change (see RunChange); `written` runs
    // once the rows are written, before the items are freed.
    bool DeleteItems(const QString &action, const std::vector<TConfigItem *> &items,
                     const std::function<void()> &written = {});
    // Writes an edited item; a failed write is shown with its reason (false), the item keeping
    // what was entered.
    bool SaveItem(TConfigItem &item);
    // Adds a new item to its list, written at once; a failed write is shown with its reason and
    // the item is gone (null), so that no row shows an item that is not stored.
    template <class T>
    T *AddItem(TConfigList &list, std::unique_ptr<T> item)
    {
        T *added = item.get();
        return AddItemShown(list, std::move(item)) ? added : nullptr;
    }
    bool AddItemShown(TConfigList &list, std::unique_ptr<TConfigItem> item);
    void BuildLogicalSheets();
    // CheckLinks of every assignment; the hardware tree is rebuilt when items went.
    void CheckAllLinks();
    // Functions not deleted as roots, each with its assignments (`setRow` fills their cells).
    void FillFunctionTree(QTreeWidget *tree, const std::function<void(QTreeWidgetItem *, TFuncDevice *)> &setRow);
    void SheetChanged(int sheet);
    // Shows every function again; `focus` (else the one in focus) keeps the focus.
    void ShowFunctions(const TFunction *focus = nullptr);
    void SetAssignmentRow(QTreeWidgetItem *row, TFuncDevice *assignment);
    void SetRoutingRow(QTreeWidgetItem *row, TSchemaDetail *detail);
    QTreeWidgetItem *AddRoutingRow(QTreeWidgetItem *parent, TSchemaDetail *detail, int kind);
    QTreeWidgetItem *FocusedOf(QTreeWidget *tree) const;
    void FocusIn(QTreeWidget *tree, QTreeWidgetItem *row);
    void PopupFor(int command, QMenu *menu, QWidget *fallback);
    bool Busy() const { return FReadOnly || FRunning; }

    std::unique_ptr<TDmConfigData> FData;
    TDmConfigData *FPrevious = nullptr;
    bool FReadOnly = false;
    QTabWidget *FSheets;
    QLabel *FErrorLabel;
    TqComputedRows *FHardwareRows;
    THwTreeView *FHardware;
    THwTreeWidget *FTemplates;
    QTreeView *FFunctions;
    TqComputedRows *FFunctionRows;
    THwTreeWidget *FFuncDevices, *FDevices, *FRoutingDevices, *FRouting;
    QTabBar *FSchemaTabs;
    std::array<QTreeView *, 4> FSheetViews{};
    std::vector<QIcon> FImages;
    QHash<int, QIcon> FDamagedIcons;
    std::unique_ptr<QMenu> FMenu;   // the menu last popped up
    bool FRunning = false;          // a dialog is open
    // The button texts and picture the page replaced while it is shown.
    QString FSeekCaption, FPrintCaption;
    QIcon FPrintIcon;
    bool FCaptionsSet = false;
};
