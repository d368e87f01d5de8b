#pragma once
#include "core/TallricForm.h"
#include "platform/report/Report.h"
#include "platform/report/ReportExport.h"

#include <QHash>
#include <QIcon>
#include <QString>
#include <QTreeWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QTabWidget;
class QTreeView;
class TConfigItem;
class TDmConfigData;
class TDeviceType;
class TDevice;
class TPort;
class TStation;
template <class T>
class TConfigListOf;

// What a drag out of the hardware tree carries: the row and its station, port or device.
class TConfigDragObject {
public:
    QTreeWidgetItem *Node = nullptr;
    TConfigItem *Item = nullptr;
};

// What a drag out of the template tree carries.
class TTemplateDragObject {
public:
    int TemplateID = 0;
    int TemplateType = 0;   // 0 station, 1 port, 2 device
};

// A tree of the page that starts its own drags and hands drops to the page: the page says which
// drop it accepts (a refused one shows the forbidden cursor) and does the drop itself, so the
// tree never moves a row on its own.
class THwTreeWidget : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    std::function<bool(const QMimeData &, QTreeWidgetItem *target)> CanDrop;
    std::function<void(const QMimeData &, QTreeWidgetItem *target, bool copy)> Drop;
    std::function<QMimeData *(QTreeWidgetItem *)> DragData;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

// The whole tree of a view, every row open, as a table to export: the visible columns in their
// order, a row per tree row with its depth as outline level, top rows stressed.
ReportExport::TExportTable TreeExportTable(const QTreeView &view);

// Page 21, "System configuration": the sheets "Hardware" (stations, their ports and the devices
// on them, with hardware templates beside), "Functions", "Devices" and "Routing". The page loads
// its own copy of the configuration and publishes it as DmConfigData while it lives. Seek is
// "Update" (the tills' files), Print is "Export" (.xlsx or HTML of the shown sheet's tree).
class THwConfigForm : public TTallricForm {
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

    explicit THwConfigForm(QWidget *owner = nullptr, const QString &configFolder = {});
    ~THwConfigForm() override;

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

    bool CanDropConfig(const TConfigDragObject &source, QTreeWidgetItem *target) const;
    // Moves the port or device under the target row, or with `copy` adds a copy there.
    void DropConfig(const TConfigDragObject &source, QTreeWidgetItem *target, bool copy);
    bool CanDropTemplate(const TTemplateDragObject &source, QTreeWidgetItem *target) const;
    void DropTemplate(const TTemplateDragObject &source, QTreeWidgetItem *target);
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

    // A configuration table could not be read: the page shows why and changes nothing.
    bool ReadOnly() const { return FReadOnly; }
    QString LoadError() const;

    TDmConfigData &Data() const { return *FData; }
    QTabWidget *Sheets() const { return FSheets; }
    THwTreeWidget *HardwareTree() const { return FHardware; }
    THwTreeWidget *TemplateTree() const { return FTemplates; }
    QLabel *ErrorLabel() const { return FErrorLabel; }
    QTreeWidgetItem *FocusedRow() const;
    const std::vector<QIcon> &Images() const { return FImages; }

    static TConfigItem *ItemOf(const QTreeWidgetItem *row);
    static int KindOf(const QTreeWidgetItem *row);
    // The row of an item anywhere in the tree; none when it has no row.
    QTreeWidgetItem *RowOf(const TConfigItem *item) const;

private:
    QTreeWidgetItem *AddStationRow(TStation *station);
    QTreeWidgetItem *AddPortRow(QTreeWidgetItem *stationRow, TPort *port);
    QTreeWidgetItem *AddDeviceRow(QTreeWidgetItem *portRow, TDevice *device);
    // A copy of the device with a new ID under the port row.
    QTreeWidgetItem *AddDeviceCopy(QTreeWidgetItem *portRow, const TDevice &device);
    void SetRowTexts(QTreeWidgetItem *row);
    void FocusRow(QTreeWidgetItem *row);
    void AddTemplateRow(int templateId, const QString &name, int type);
    void BuildImages();
    QIcon DeviceIcon(int imageIndex, bool damaged);
    bool CanDrop(const QMimeData &data, QTreeWidgetItem *target) const;
    void ExportAs(TReportExportFormat format);

    std::unique_ptr<TDmConfigData> FData;
    TDmConfigData *FPrevious = nullptr;
    bool FReadOnly = false;
    QTabWidget *FSheets;
    QLabel *FErrorLabel;
    THwTreeWidget *FHardware;
    THwTreeWidget *FTemplates;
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
