// The Functions, Devices and Routing sheets of the system configuration page.
#include "till-config/HwConfigForm.h"

#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/InputQueryDlg.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "platform/os/Exception.h"
#include "platform/os/WinPath.h"
#include "till-config/DmConfigData.h"
#include "till-config/FunctionEditor.h"
#include "till-config/HwConfigEditors.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace HwConfigSheetsDetail {

// The format is stored with no bytes. It only gives the mime data a format of its own; the drop
// handlers read the dragged item from the members of THwDragData.
const char *const SheetDragFormat = "application/x-tallric-hwconfig";
// The separator of full device names: the bullet (149 in the tills' code page).
const QChar Separator(0x2022);
// Fills the function roots of the two function trees and the station rows of the routing tree,
// while GroupColour marks the profile rows.
const QColor FunctionColour(165, 206, 239);
const QColor GroupColour(255, 236, 179);
// Role mask bits of the stations that get routing: till (1) and photo check (4).
constexpr quint32 RoutedRoles = (1u << 1) | (1u << 4);
// This is compared with the highest ID in use, not with the number of functions.
constexpr int MaxFunctions = 32;

// A row of the sheets sorts by its text without regard to letter case.
class TSheetRow : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Sorts by the tree's current sort column, or by column 0 while the row is in no tree. Texts
    // that differ only in case count as equal, so "bar" is not less than "Bar" and "Bar" is not
    // less than "bar".
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

// The row keeps the item's address as a plain number and does not own it, so the row has to go no
// later than its item. The kind stored beside it is what tells a reader which type ItemOf's result
// may be cast to; a wrong kind leads to a wrong static_cast in the drag and drop code.
QTreeWidgetItem *NewRow(int kind, TConfigItem *item)
{
    auto *row = new TSheetRow;
    row->setData(0, THwConfigForm::ItemRole, QVariant::fromValue(quintptr(item)));
    row->setData(0, THwConfigForm::KindRole, kind);
    return row;
}

void Paint(QTreeWidgetItem *row, const QColor &colour, int columns)
{
    for (int c = 0; c < columns; ++c)
        row->setBackground(c, colour);
}

// Gives the row itself when it is already a root, and null for null, so callers can pass the
// focused row without testing it first.
QTreeWidgetItem *TopOf(QTreeWidgetItem *row)
{
    while (row && row->parent())
        row = row->parent();
    return row;
}

// Captions are passed untranslated and translated here. The object name is used as given.
THwTreeWidget *NewTree(const char *name, const QStringList &captions)
{
    auto *tree = new THwTreeWidget;
    tree->setObjectName(QLatin1String(name));
    tree->setColumnCount(int(captions.size()));
    QStringList translated;
    for (const QString &caption : captions)
        translated << Translate(caption);
    tree->setHeaderLabels(translated);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setUniformRowHeights(true);
    return tree;
}

// The trees here are either a drag source or a drop target. setDragDropMode sets the drag and
// accept flags again from the mode, so the mode has to agree with the flags set above it.
void AllowDrops(THwTreeWidget *tree, bool drag, bool drop)
{
    tree->setDragEnabled(drag);
    tree->setAcceptDrops(drop);
    tree->setDropIndicatorShown(drop);
    tree->setDragDropMode(drag && drop ? QAbstractItemView::DragDrop
                          : drag       ? QAbstractItemView::DragOnly
                                       : QAbstractItemView::DropOnly);
}

// Driver and layout files are opened by the tills from the configuration folder.
void KeepBareFileNames(TFuncDevice &assignment)
{
    // A name that fails the check is emptied, not shortened to something usable. It therefore has
    // to run after the user's last edit and before the write: DropDevice calls it after the
    // dialog, ChangeFuncConfig inside the save callback.
    if (!WinPath::IsSafeComponent(assignment.Driver))
        assignment.Driver.clear();
    if (!WinPath::IsSafeComponent(assignment.Form))
        assignment.Form.clear();
}

// Deleted functions are drawn grey.
class TFunctionRows : public TqComputedRows {
public:
    using TqComputedRows::TqComputedRows;
    // The flag is read from column 5 of the row, whichever cell is being drawn, so the whole row
    // turns grey. The 5 has to stay in step with the "Deleted" column in BuildLogicalSheets and
    // with the order of values in ShowFunctions.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::ForegroundRole && Value(NodeOf(index), 5).toBool())
            return QBrush(Qt::gray);
        return TqComputedRows::data(index, role);
    }
};

} // namespace HwConfigSheetsDetail

using namespace HwConfigSheetsDetail;

// Builds the widgets of the three sheets and connects them, but fills only the Functions sheet.
// The trees of the other two stay empty until SheetChanged builds them. The addTab calls follow
// the order of TSheet, and each sheet's exportable tree is entered in FSheetViews under the same
// number.
void THwConfigForm::BuildLogicalSheets()
{
    FFunctionRows = new TFunctionRows(
        {{.Tag = 0, .Caption = Translate(QStringLiteral("ID")), .Kind = TqColumnKind::Integer},
         {.Tag = 1, .Caption = Translate(QStringLiteral("Description"))},
         {.Tag = 2, .Caption = Translate(QStringLiteral("Type"))},
         {.Tag = 3, .Caption = Translate(QStringLiteral("Include"))},
         {.Tag = 4, .Caption = Translate(QStringLiteral("Print Group"))},
         {.Tag = 5, .Caption = Translate(QStringLiteral("Deleted")), .Kind = TqColumnKind::Flag}},
        this);
    FFunctions = new QTreeView;
    FFunctions->setObjectName(QStringLiteral("tlFunctions"));
    FFunctions->setModel(FFunctionRows);
    FFunctions->setSortingEnabled(true);
    FFunctions->sortByColumn(0, Qt::AscendingOrder);
    FFunctions->setRootIsDecorated(false);
    FFunctions->setSelectionMode(QAbstractItemView::SingleSelection);
    FFunctions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FFunctions->header()->resizeSection(0, 50);
    FFunctions->header()->resizeSection(1, 220);
    FFunctions->header()->resizeSection(2, 140);
    FFunctions->header()->resizeSection(3, 200);
    FFunctions->header()->resizeSection(4, 160);
    // Double-click passes the same test as the Change command, so it does nothing where that
    // command is disabled.
    connect(FFunctions, &QTreeView::doubleClicked, this, [this] {
        if (CommandEnable(CMD_CHANGE))
            ChangeFunction();
    });
    FSheets->addTab(FFunctions, Translate(QStringLiteral("Functions")));
    FSheetViews[shFunctions] = FFunctions;
    // Comes after the view has its model, because ShowFunctions reads the focused row before it
    // sets the new ones.
    ShowFunctions();

    // Devices: functions with their assignments beside the output devices by type.
    FFuncDevices = NewTree("tlFuncDevices", {QStringLiteral("Function"), QStringLiteral("Device"),
                                             QStringLiteral("Driver"), QStringLiteral("Form")});
    FFuncDevices->header()->resizeSection(0, 240);
    FFuncDevices->header()->resizeSection(1, 300);
    AllowDrops(FFuncDevices, false, true);
    FDevices = NewTree("tlDevices", {QStringLiteral("Devices")});
    AllowDrops(FDevices, true, false);
    // Only a device row yields data; a device type row gives null. The kind test also makes the
    // cast to TDevice below valid.
    FDevices->DragData = [](QTreeWidgetItem *row) -> QMimeData * {
        if (KindOf(row) != rkDevice)
            return nullptr;
        auto *data = new THwDragData;
        data->Device = TDeviceDragObject{static_cast<TDevice *>(ItemOf(row))};
        data->setData(QLatin1String(SheetDragFormat), {});
        return data;
    };
    // A drag that is not a THwDragData gives null here, and one from another tree of the page has
    // no Device set, so both are refused before the target is looked at.
    FFuncDevices->CanDrop = [this](const QMimeData &data, QTreeWidgetItem *target) {
        const THwDragData *drag = THwDragData::Of(&data);
        return drag && drag->Device && CanDropDevice(*drag->Device, target);
    };
    // The source is copied into the queued call because the mime data belongs to the drag and need
    // not outlive it. With the page as context object, the call is dropped if the page is
    // destroyed first.
    FFuncDevices->Drop = [this](const QMimeData &data, QTreeWidgetItem *target, bool) {
        // After the drag has ended: the drop opens a dialog.
        if (const THwDragData *drag = THwDragData::Of(&data); drag && drag->Device)
            QMetaObject::invokeMethod(
                this, [this, source = *drag->Device, target] { DropDevice(source, target); }, Qt::QueuedConnection);
    };
    // Function rows fall through, which leaves them the tree's usual opening and closing on
    // double-click.
    connect(FFuncDevices, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *row) {
        if (KindOf(row) == rkAssignment && CommandEnable(CMD_CHANGE))
            ChangeFuncConfig();
    });
    auto *devices = new QSplitter;
    devices->addWidget(FFuncDevices);
    devices->addWidget(FDevices);
    devices->setStretchFactor(0, 3);
    devices->setStretchFactor(1, 1);
    FSheets->addTab(devices, Translate(QStringLiteral("Devices")));
    FSheetViews[shDevices] = FFuncDevices;

    // Routing: assignments by function beside one tab per schema.
    FRoutingDevices = NewTree("tlRoutingDevices", {QStringLiteral("Devices")});
    AllowDrops(FRoutingDevices, true, false);
    // Function rows group the assignments and cannot be dragged themselves; only an assignment row
    // gives data, which makes the cast to TFuncDevice valid.
    FRoutingDevices->DragData = [](QTreeWidgetItem *row) -> QMimeData * {
        if (KindOf(row) != rkAssignment)
            return nullptr;
        auto *data = new THwDragData;
        data->LogDevice = TLogDeviceDragObject{static_cast<TFuncDevice *>(ItemOf(row))};
        data->setData(QLatin1String(SheetDragFormat), {});
        return data;
    };
    // The column order matters beyond display: DropLogDevice takes column 1 as the primary device
    // and any other column as the alternative.
    FRouting = NewTree("tlRouting", {QStringLiteral("Station"), QStringLiteral("Device"), QStringLiteral("Alternative")});
    FRouting->header()->resizeSection(0, 240);
    FRouting->header()->resizeSection(1, 300);
    AllowDrops(FRouting, false, true);
    FRouting->CanDrop = [this](const QMimeData &data, QTreeWidgetItem *target) {
        const THwDragData *drag = THwDragData::Of(&data);
        return drag && drag->LogDevice && CanDropLogDevice(*drag->LogDevice, target, FRouting->DropColumn);
    };
    // The column is read while the drop is handled and carried along by value. DropColumn follows
    // the pointer during a drag, so reading it in the queued call could give the column of a later
    // drag.
    FRouting->Drop = [this](const QMimeData &data, QTreeWidgetItem *target, bool) {
        if (const THwDragData *drag = THwDragData::Of(&data); drag && drag->LogDevice)
            QMetaObject::invokeMethod(
                this,
                [this, source = *drag->LogDevice, target, column = FRouting->DropColumn] {
                    DropLogDevice(source, target, column);
                },
                Qt::QueuedConnection);
    };
    connect(FRouting, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *row) {
        if (KindOf(row) == rkProfile && CommandEnable(CMD_CHANGE))
            ChangeProfile();
    });
    FSchemaTabs = new QTabBar;
    FSchemaTabs->setObjectName(QStringLiteral("tcSchemas"));
    FSchemaTabs->setExpanding(false);
    // Serves a tab switch made by the user. Code that refills or changes the tabs blocks their
    // signals and calls BuildRoutingTree itself once, when the tabs and their IDs are complete.
    connect(FSchemaTabs, &QTabBar::currentChanged, this, [this] {
        if (FSchemaTabs->signalsBlocked())
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        BuildRoutingTree();
        QApplication::restoreOverrideCursor();
    });
    // One tree serves all schemas: the tab bar only chooses which schema's rows it shows, so a
    // QTabBar is enough and no page per schema is needed.
    auto *schemaPanel = new QWidget;
    auto *schemaLayout = new QVBoxLayout(schemaPanel);
    schemaLayout->setContentsMargins(0, 0, 0, 0);
    schemaLayout->setSpacing(0);
    schemaLayout->addWidget(FSchemaTabs);
    schemaLayout->addWidget(FRouting);
    auto *routing = new QSplitter;
    routing->addWidget(FRoutingDevices);
    routing->addWidget(schemaPanel);
    routing->setStretchFactor(0, 1);
    routing->setStretchFactor(1, 3);
    FSheets->addTab(routing, Translate(QStringLiteral("Routing")));
    FSheetViews[shRouting] = FRouting;
}

// The two sheets show data that other sheets can change, such as device names, ports and
// functions, so they are built anew on entry. The Functions sheet is not, because its own commands
// call ShowFunctions after each change.
void THwConfigForm::SheetChanged(int sheet)
{
    if (sheet == shDevices)
        BuildDevicesSheet();
    else if (sheet == shRouting)
        BuildRoutingSheet();
}

QTreeWidgetItem *THwConfigForm::FocusedOf(QTreeWidget *tree) const
{
    return tree->currentItem();
}

// A null row is ignored. Otherwise its ancestors are opened first, so that the row is visible when
// it gets the focus.
void THwConfigForm::FocusIn(QTreeWidget *tree, QTreeWidgetItem *row)
{
    if (!row)
        return;
    for (QTreeWidgetItem *parent = row->parent(); parent; parent = parent->parent())
        parent->setExpanded(true);
    tree->setCurrentItem(row);
    tree->scrollToItem(row);
}

// The menu opens at the command's button if there is one, else at the given widget.
void THwConfigForm::PopupFor(int command, QMenu *menu, QWidget *fallback)
{
    if (QAction *button = GetCommandButton(command))
        PopupMenu(button, menu);
    else
        PopupMenu(fallback, menu);
}

// ---- full names ----

QString THwConfigForm::GetFullDeviceName(int deviceId) const
{
    // Builds the name from the device outwards and stops at the first link it can't resolve.
    // Device "Printer" on port "COM1" of station "Till 1" gives "Till 1•COM1•Printer"; without the
    // station it is "COM1•Printer", without the port "Printer". An unknown device ID gives an
    // empty text.
    const TDevice *device = FData->DevicesList->Find(deviceId);
    if (!device)
        return {};
    QString name = device->Name();
    // The pointer is taken if it is set, else the port is looked up by ID. The result is not
    // stored in the device; filling the links is the work of CheckLinks.
    const TPort *port = device->Port ? device->Port : FData->PortsList->Find(device->PortID);
    if (!port)
        return name;
    name = port->Name() + Separator + name;
    const TStation *station = port->Station ? port->Station : FData->StationsList->Find(port->StationID);
    return station ? station->Name() + Separator + name : name;
}

QString THwConfigForm::GetFullLogDeviceName(const TFuncDevice &assignment) const
{
    // Like GetFullDeviceName, but ends in the assignment's own name instead of the device's. The
    // device is taken from the link alone, without a lookup by ID, so an assignment that
    // CheckLinks has not linked yet shows only its name.
    QString name = assignment.Name();
    const TDevice *device = assignment.Device;
    const TPort *port = device ? (device->Port ? device->Port : FData->PortsList->Find(device->PortID)) : nullptr;
    if (!port)
        return name;
    name = port->Name() + Separator + name;
    const TStation *station = port->Station ? port->Station : FData->StationsList->Find(port->StationID);
    return station ? station->Name() + Separator + name : name;
}

// ---- Functions sheet ----

TFunction *THwConfigForm::FocusedFunction() const
{
    // ShowFunctions stores the address of the TFunction itself as the key, so the cast back must
    // be to exactly that type. Without a current row the data is empty, which converts to 0 and
    // gives null.
    return reinterpret_cast<TFunction *>(FFunctions->currentIndex().data(TqComputedRows::KeyRole).value<quintptr>());
}

// Replaces all rows instead of updating single ones, because a change to one function can show in
// the rows of others. The focus is put back by finding the row whose key is the function's
// address.
void THwConfigForm::ShowFunctions(const TFunction *focus)
{
    // Has to be read before SetRows, while the current index still belongs to the old rows.
    if (!focus)
        focus = FocusedFunction();
    std::vector<TqComputedRow> rows;
    for (int i = 0; i < FData->FunctionsList->Count(); ++i) {
        TFunction *function = (*FData->FunctionsList)[i];
        // A print group ID of 0 means no group. The cell joins ID and name, so group 3 named "Bar"
        // shows as "3 Bar"; a group whose name comes back empty leaves the cell empty.
        const QString group = function->PrintGroupId ? FData->GetPrintGroupName(function->PrintGroupId) : QString();
        // The values stand in the order of the columns declared in BuildLogicalSheets, and
        // TFunctionRows reads the last of them by its number. The -1 is the parent: each function
        // is a top row.
        rows.push_back({{function->ID(), function->Name(), function->GetFuncTypeName(),
                         function->GetFunctionsInclude().replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                         group.isEmpty() ? QString() : QString::number(function->PrintGroupId) + QLatin1Char(' ') + group,
                         function->Deleted},
                        -1, quintptr(function)});
    }
    FFunctionRows->SetRows(std::move(rows));
    // Key asks for a node while setCurrentIndex needs the position in the view, so each position
    // is turned into its node by NodeAt. With nothing to focus the loop does not run.
    for (int row = 0; focus && row < FFunctionRows->rowCount(); ++row)
        if (FFunctionRows->Key(FFunctionRows->NodeAt(row)).value<quintptr>() == quintptr(focus)) {
            FFunctions->setCurrentIndex(FFunctionRows->index(row, 0));
            FFunctions->scrollTo(FFunctions->currentIndex());
        }
}

// Goes by the highest ID because a deleted function stays in the list and keeps its ID. With IDs
// 1, 2 and 31 the highest is 31 and another may be added; once 32 is in use none can, even if
// lower IDs are free. An empty list gives 0 and allows it.
bool THwConfigForm::CanAddFunction() const
{
    int highest = 0;
    for (int i = 0; i < FData->FunctionsList->Count(); ++i)
        highest = std::max(highest, (*FData->FunctionsList)[i]->ID());
    return highest < MaxFunctions;
}

void THwConfigForm::AddFunction()
{
    // Busy covers both a page that could not load its tables and a dialog that is still open.
    if (Busy() || !CanAddFunction())
        return QApplication::beep();
    auto function = std::make_unique<TFunction>();
    // The dialog fills this with the print groups it touched. They are redrawn on each way out
    // below, also when the function itself is cancelled or can't be stored.
    std::vector<TPrintGroup *> updated;
    // While the dialog runs its own event loop, this flag makes Busy true, so commands and drops
    // reaching the page meanwhile are refused.
    FRunning = true;
    const bool confirmed = DoEditFunction(*function, *FData->FunctionsList, updated);
    FRunning = false;
    if (!confirmed) {
        UpdatePrintGroups(updated);
        return;
    }
    // Null means the write failed and the new function is already gone, so nothing may refer to it
    // afterwards.
    TFunction *added = AddItem(*FData->FunctionsList, std::move(function));
    if (!added) {
        UpdatePrintGroups(updated);
        return;
    }
    // Comes before UpdatePrintGroups, which shows the rows again without naming a focus and so
    // keeps the one set here.
    ShowFunctions(added);
    UpdatePrintersList();
    UpdatePrintGroups(updated);
}

// Unlike AddFunction, the write is handed to the dialog as a callback, so no write follows the
// dialog here. The function is edited in place, not through a copy.
void THwConfigForm::ChangeFunction()
{
    TFunction *function = FocusedFunction();
    if (!function || Busy())
        return QApplication::beep();
    std::vector<TPrintGroup *> updated;
    FRunning = true;
    const bool confirmed =
        DoEditFunction(*function, *FData->FunctionsList, updated, [this, function] { return SaveItem(*function); });
    FRunning = false;
    if (confirmed) {
        // Other rows name this function in their "Include" cell.
        ShowFunctions(function);
        UpdatePrintersList();
    }
    UpdatePrintGroups(updated);
}

void THwConfigForm::DeleteFunction()
{
    TFunction *function = FocusedFunction();
    if (!function || Busy())
        return QApplication::beep();
    if (!CanDelete())
        return;
    if (!DeleteItems(QStringLiteral("delete \"%1\"").arg(function->Name()), {function}))
        return;
    // The deleted function stays in the list and in the tree, now grey, so it can still be given
    // as the row to focus.
    ShowFunctions(function);
    UpdatePrintersList();
}

// Fills the list from scratch, so a renamed or deleted function leaves no old entry behind. It has
// to be called after each change to the functions, and does nothing when there is no settings
// object.
void THwConfigForm::UpdatePrintersList()
{
    TDravikData *settings = DravikData();
    if (!settings)
        return;
    settings->PrintersList.clear();
    for (int i = 0; i < FData->FunctionsList->Count(); ++i)
        if (const TFunction *function = (*FData->FunctionsList)[i];
            !function->Deleted && function->FuncType >= 1 && function->FuncType <= 3)
            settings->PrintersList.append({function->Name(), function->ID()});
}

// The groups serve only to tell whether anything changed; when there are some, all rows are shown
// again and the focus stays.
void THwConfigForm::UpdatePrintGroups(const std::vector<TPrintGroup *> &groups)
{
    if (groups.empty())
        return;
    ShowFunctions();
}

// ---- Devices sheet ----

bool THwConfigForm::CheckLinks(TFuncDevice *assignment)
{
    // Walks up from the assignment to device, port and station and stops at the first parent that
    // is missing or marked deleted. After false the caller must not touch the assignment: it may
    // have been freed, though it still exists if nothing was cleaned up.
    if (!assignment || assignment->Deleted)
        return false;
    // A table that failed to load makes parents only seem to be missing: stored rows stay.
    const bool clean = FData->FailedTables().isEmpty();
    // Each link is looked up by ID only while it is empty, and the result is kept in the item, so
    // later calls and GetFullLogDeviceName find it set.
    if (!assignment->Device)
        assignment->Device = FData->DevicesList->Find(assignment->DeviceID);
    TDevice *device = assignment->Device;
    if (!device || device->Deleted) {
        if (clean)
            FData->CleanUp({assignment}, QStringLiteral("remove assignment %1").arg(assignment->ID()));
        return false;
    }
    if (!device->Port)
        device->Port = FData->PortsList->Find(device->PortID);
    // From here the fault lies above the device, so the device is removed instead of this single
    // assignment.
    TPort *port = device->Port;
    if (!port || port->Deleted) {
        if (clean)   // with its assignments, this one among them
            FData->CleanUp({device}, QStringLiteral("remove device %1").arg(device->ID()));
        return false;
    }
    if (!port->Station)
        port->Station = FData->StationsList->Find(port->StationID);
    const TStation *station = port->Station;
    if (!station || station->Deleted) {
        if (clean) {
            // Every device on the port goes with it, so that none keeps a link to a freed port.
            std::vector<TConfigItem *> going;
            TDevicesList &devices = *FData->DevicesList;
            // The devices are matched by their stored port ID, not by the Port link, because that
            // link may not be filled yet for devices no assignment has led to.
            for (int i = 0; i < devices.Count(); ++i)
                if (devices[i]->PortID == port->ID())
                    going.push_back(devices[i]);
            // The port comes after its devices, so the items that refer to it stand before it in
            // the change.
            going.push_back(port);
            FData->CleanUp(going, QStringLiteral("remove port %1").arg(port->ID()));
        }
        return false;
    }
    // True promises that the links to device, port and station are all set and that none of the
    // three is deleted.
    return true;
}

// The device name is looked up by ID, so the row is right after an edit that changed only
// DeviceID. The call replaces all four cells and can be repeated on the same row.
void THwConfigForm::SetAssignmentRow(QTreeWidgetItem *row, TFuncDevice *assignment)
{
    row->setText(0, assignment->Name());
    row->setText(1, GetFullDeviceName(assignment->DeviceID));
    row->setText(2, assignment->Driver);
    row->setText(3, assignment->Form);
}

void THwConfigForm::CheckAllLinks()
{
    // Cleaning only takes items away, so a changed count is enough to tell that hardware rows now
    // point at freed items. Assignments have no row in the hardware tree and are not counted.
    const int devicesBefore = FData->DevicesList->Count(), portsBefore = FData->PortsList->Count();
    TFuncDevicesList &assignments = *FData->FuncDevicesList;
    // One call can remove several assignments, namely all those of a device or port. Running down,
    // with the test against the current count, keeps the index valid: if assignment 4 of five
    // takes 2 and 3 with it, two are left, 3 and 2 are skipped and the loop goes on at 1. Items
    // that shift only move down, so none is missed, though one may be checked twice.
    for (int i = assignments.Count() - 1; i >= 0; --i)
        if (i < assignments.Count())
            CheckLinks(assignments[i]);
    // The hardware rows must not keep items that went.
    if (FData->DevicesList->Count() != devicesBefore || FData->PortsList->Count() != portsBefore)
        LoadConfiguration();
}

void THwConfigForm::FillFunctionTree(QTreeWidget *tree, const std::function<void(QTreeWidgetItem *, TFuncDevice *)> &setRow)
{
    // With sorting on, rows would move while they are being filled. The callers turn it on again
    // once the tree is complete.
    tree->setSortingEnabled(false);
    tree->clear();
    // The first pass makes a root for each function not deleted, the second hangs the assignments
    // under them by TaskID, so the order of assignments in their list doesn't matter.
    QHash<int, QTreeWidgetItem *> roots;
    for (int i = 0; i < FData->FunctionsList->Count(); ++i) {
        TFunction *function = (*FData->FunctionsList)[i];
        if (function->Deleted)
            continue;
        QTreeWidgetItem *root = NewRow(rkFunction, function);
        root->setText(0, Translate(function->Name()));
        tree->addTopLevelItem(root);
        Paint(root, FunctionColour, tree->columnCount());
        roots.insert(function->ID(), root);
    }
    TFuncDevicesList &assignments = *FData->FuncDevicesList;
    for (int i = 0; i < assignments.Count(); ++i) {
        TFuncDevice *assignment = assignments[i];
        // Gives null for an assignment whose function is deleted or unknown; such an assignment
        // gets no row but stays stored.
        QTreeWidgetItem *root = roots.value(assignment->TaskID);
        if (assignment->Deleted || !root)
            continue;
        QTreeWidgetItem *row = NewRow(rkAssignment, assignment);
        root->addChild(row);
        setRow(row, assignment);
    }
}

void THwConfigForm::BuildDevicesSheet()
{
    // Comes first because it may free assignments, devices and ports. The rows built below are
    // then made only from what is left, with the links already filled.
    CheckAllLinks();
    FillFunctionTree(FFuncDevices, [this](QTreeWidgetItem *row, TFuncDevice *assignment) { SetAssignmentRow(row, assignment); });
    FFuncDevices->setSortingEnabled(true);
    FFuncDevices->sortByColumn(0, Qt::AscendingOrder);
    FFuncDevices->expandAll();

    FDevices->setSortingEnabled(false);
    FDevices->clear();
    QHash<int, QTreeWidgetItem *> typeRows;
    for (int i = 0; i < FData->DevicesTypeList->Count(); ++i) {
        TDeviceType *type = (*FData->DevicesTypeList)[i];
        // Only types marked as output get a row. Devices of other types find no type row in the
        // loop below and are left out too, so they can't be dragged onto a function.
        if (type->Deleted || !type->Output)
            continue;
        QTreeWidgetItem *row = NewRow(rkDeviceType, type);
        row->setText(0, type->Name());
        FDevices->addTopLevelItem(row);
        typeRows.insert(type->ID(), row);
    }
    for (int i = 0; i < FData->DevicesList->Count(); ++i) {
        TDevice *device = (*FData->DevicesList)[i];
        QTreeWidgetItem *typeRow = typeRows.value(device->DeviceTypeID);
        if (device->Deleted || !typeRow)
            continue;
        QTreeWidgetItem *row = NewRow(rkDevice, device);
        row->setText(0, GetFullDeviceName(device->ID()));
        if (device->DeviceType && device->DeviceType->ImageIndex < int(Images().size()))
            row->setIcon(0, Images()[device->DeviceType->ImageIndex]);
        typeRow->addChild(row);
    }
    FDevices->setSortingEnabled(true);
    FDevices->sortByColumn(0, Qt::AscendingOrder);
    FDevices->expandAll();
}

// A drop on an assignment counts as a drop on its function, since the test climbs to the root. The
// device's type decides whether the function may use it; an unknown type refuses the drop.
bool THwConfigForm::CanDropDevice(const TDeviceDragObject &source, QTreeWidgetItem *target) const
{
    if (Busy() || !source.Device || !target || target->treeWidget() != FFuncDevices)
        return false;
    const auto *function = static_cast<const TFunction *>(ItemOf(TopOf(target)));
    const TDeviceType *type =
        source.Device->DeviceType ? source.Device->DeviceType : FData->DevicesTypeList->Find(source.Device->DeviceTypeID);
    return function && type && type->IsCompatable(*function);
}

void THwConfigForm::DropDevice(const TDeviceDragObject &source, QTreeWidgetItem *target)
{
    // The rows may have been rebuilt since the drag: take the target only while it is there.
    if (!CanDropDevice(source, target) || FData->DevicesList->FindKeyIndex(source.Device->ID()) < 0)
        return;
    // The new row belongs beside the other assignments of the function, so the root is used even
    // when the drop hit one of its assignments.
    QTreeWidgetItem *root = TopOf(target);
    auto *function = static_cast<TFunction *>(ItemOf(root));
    auto assignment = std::make_unique<TFuncDevice>();
    assignment->TaskID = function->ID();
    assignment->Task = function;
    assignment->DeviceID = source.Device->ID();
    assignment->Device = source.Device;
    // The proposed name is the function's with "-1" added, so "Ticket" gives "Ticket-1";
    // GetUniqName then deals with a name already in use. It needs the name set beforehand.
    assignment->SetName(function->Name() + QStringLiteral("-1"));
    FData->FuncDevicesList->GetUniqName(*assignment);
    FData->FuncDevicesList->FindDriver(*assignment);
    KeepBareFileNames(*assignment);
    FRunning = true;
    const bool confirmed = ChangeLogDevice(*assignment, FData->FuncDevicesList.get());
    FRunning = false;
    if (!confirmed)
        return;
    // Repeated after the dialog, because the user may have entered a driver or layout name there.
    KeepBareFileNames(*assignment);
    TFuncDevice *added = AddItem(*FData->FuncDevicesList, std::move(assignment));
    // CheckLinks also fills the port and station links of the new assignment. If it returns false
    // the assignment may already be freed, so no row is made for it.
    if (!added || !CheckLinks(added))
        return;
    QTreeWidgetItem *row = NewRow(rkAssignment, added);
    root->addChild(row);
    SetAssignmentRow(row, added);
    root->setExpanded(true);
    FocusIn(FFuncDevices, row);
}

void THwConfigForm::ChangeFuncConfig()
{
    QTreeWidgetItem *row = FocusedOf(FFuncDevices);
    if (KindOf(row) != rkAssignment || Busy())
        return QApplication::beep();
    auto *assignment = static_cast<TFuncDevice *>(ItemOf(row));
    FRunning = true;
    // The file names are checked inside the callback, since the write happens there; doing it
    // after the dialog would leave an unchecked name stored.
    const bool confirmed = ChangeLogDevice(*assignment, nullptr, [this, assignment] {
        KeepBareFileNames(*assignment);
        return SaveItem(*assignment);
    });
    FRunning = false;
    if (!confirmed)
        return;
    SetAssignmentRow(row, assignment);
}

void THwConfigForm::DeleteFuncConfig()
{
    QTreeWidgetItem *row = FocusedOf(FFuncDevices);
    if (KindOf(row) != rkAssignment || Busy())
        return QApplication::beep();
    if (!CanDelete())
        return;
    TConfigItem *assignment = ItemOf(row);
    // The row is deleted in the callback, which runs after the write and before the item is freed.
    // If the write fails, the callback is not run and the row stays with its item.
    DeleteItems(QStringLiteral("delete \"%1\"").arg(assignment->Name()), {assignment}, [row] { delete row; });
}

// ---- Routing sheet ----

TRoutingSchema *THwConfigForm::CurrentSchema() const
{
    // A tab's data holds the schema's ID, because tab positions skip deleted schemas and so differ
    // from positions in the list. No tabs means index -1 and no schema.
    const int index = FSchemaTabs->currentIndex();
    return index < 0 ? nullptr : FData->SchemasList->Find(FSchemaTabs->tabData(index).toInt());
}

void THwConfigForm::BuildRoutingSheet()
{
    CheckAllLinks();
    FillFunctionTree(FRoutingDevices, [this](QTreeWidgetItem *row, TFuncDevice *assignment) {
        row->setText(0, GetFullLogDeviceName(*assignment));
    });
    // Functions without assignments have nothing to drag and are dropped from this tree. The loop
    // runs down because taking a root shifts those after it.
    for (int i = FRoutingDevices->topLevelItemCount() - 1; i >= 0; --i)
        if (FRoutingDevices->topLevelItem(i)->childCount() == 0)
            delete FRoutingDevices->takeTopLevelItem(i);
    FRoutingDevices->setSortingEnabled(true);
    FRoutingDevices->sortByColumn(0, Qt::AscendingOrder);
    FRoutingDevices->expandAll();

    // The ID is remembered before the tabs are emptied, because CurrentSchema reads it from the
    // current tab.
    const TRoutingSchema *shown = CurrentSchema();
    const int shownId = shown ? shown->ID() : 0;
    // Removing and adding tabs changes the current one several times. With the signals blocked the
    // tree is built just once, by the call at the end, after each tab has its ID.
    FSchemaTabs->blockSignals(true);
    while (FSchemaTabs->count() > 0)
        FSchemaTabs->removeTab(FSchemaTabs->count() - 1);
    // The first tab is the fallback when the schema shown before is gone. With schemas 1, 2 and 4
    // and ID 4 shown before, the result is tab 2.
    int chosen = 0;
    for (int i = 0; i < FData->SchemasList->Count(); ++i) {
        const TRoutingSchema *schema = (*FData->SchemasList)[i];
        if (schema->Deleted)
            continue;
        const int tab = FSchemaTabs->addTab(schema->Name());
        FSchemaTabs->setTabData(tab, schema->ID());
        if (schema->ID() == shownId)
            chosen = tab;
    }
    FSchemaTabs->setCurrentIndex(FSchemaTabs->count() > 0 ? chosen : -1);
    FSchemaTabs->blockSignals(false);
    BuildRoutingTree();
}

// Needs the detail's Device link. If it is missing, or its function can't be found, the row stays
// in the tree with empty cells and can still be deleted.
void THwConfigForm::SetRoutingRow(QTreeWidgetItem *row, TSchemaDetail *detail)
{
    const TFuncDevice *primary = detail->Device;
    const TFunction *function = primary ? FData->FunctionsList->Find(primary->TaskID) : nullptr;
    if (!function) {
        row->setText(0, {});
        row->setText(1, {});
        row->setText(2, {});
        return;
    }
    row->setText(0, function->Name());
    row->setText(1, GetFullLogDeviceName(*primary));
    row->setText(2, detail->AltDevice ? GetFullLogDeviceName(*detail->AltDevice) : QString());
}

// Profiles and routing rows are both TSchemaDetail items, so the kind passed in decides how the
// row looks and what a later drop on it does.
QTreeWidgetItem *THwConfigForm::AddRoutingRow(QTreeWidgetItem *parent, TSchemaDetail *detail, int kind)
{
    QTreeWidgetItem *row = NewRow(kind, detail);
    parent->addChild(row);
    if (kind == rkProfile) {
        row->setText(0, detail->Name());
        Paint(row, GroupColour, FRouting->columnCount());
    } else {
        SetRoutingRow(row, detail);
    }
    return row;
}

void THwConfigForm::BuildRoutingTree()
{
    // Painting is held back during the rebuild, so each way out has to turn it on again, as the
    // early return below does.
    FRouting->setUpdatesEnabled(false);
    FRouting->clear();
    const TRoutingSchema *schema = CurrentSchema();
    if (!schema) {
        FRouting->setUpdatesEnabled(true);
        return;
    }
    // One pass over the rows: the schema's profiles by station and its routing rows by profile.
    QHash<int, std::vector<TSchemaDetail *>> profiles, rows;
    TSchemaDetailList &details = *FData->SchemaDetailList;
    for (int i = 0; i < details.Count(); ++i) {
        TSchemaDetail *detail = details[i];
        // A detail without a linked station is left out, so the station links must be renewed
        // before this call when rows were just added, as AddSchema does.
        if (detail->Deleted || detail->SchemaID != schema->ID() || !detail->Station)
            continue;
        // Profiles are collected under their station's ID and routing rows under their profile's
        // ID, matching the two lookups in the loop over the stations.
        if (detail->IsProfile())
            profiles[detail->StationID].push_back(detail);
        else
            rows[detail->ProfileID].push_back(detail);
    }
    QList<QTreeWidgetItem *> stations;
    for (int i = 0; i < FData->StationsList->Count(); ++i) {
        TStationEx *station = (*FData->StationsList)[i];
        // A station needs at least one of the two role bits. The mask is 2 + 16 = 18, so a
        // RoleMask of 16 passes and one of 4 does not.
        if (station->Deleted || !(station->RoleMask & RoutedRoles) || station->StationID == 0)
            continue;
        QTreeWidgetItem *stationRow = NewRow(rkStation, station);
        stationRow->setText(0, station->Name());
        // Two numbers are in play: the station's StationID is shown here, while a detail's
        // StationID holds the station's ID(). Mixing them up would hang profiles under the wrong
        // till.
        stationRow->setData(1, Qt::DisplayRole, station->StationID);
        stations.append(stationRow);
        for (TSchemaDetail *profile : profiles.value(station->ID())) {
            QTreeWidgetItem *profileRow = AddRoutingRow(stationRow, profile, rkProfile);
            // A routing row appears only if its station is also that of its profile.
            for (TSchemaDetail *detail : rows.value(profile->ID()))
                if (detail->StationID == profile->StationID)
                    AddRoutingRow(profileRow, detail, rkRouting);
        }
    }
    FRouting->addTopLevelItems(stations);
    for (QTreeWidgetItem *stationRow : stations)
        Paint(stationRow, FunctionColour, FRouting->columnCount());
    FRouting->expandAll();
    FRouting->setUpdatesEnabled(true);
}

// The column plays no part in the decision. A station takes any assignment, as the drop makes a
// new profile there; a profile asks CheckProfile.
bool THwConfigForm::CanDropLogDevice(const TLogDeviceDragObject &source, QTreeWidgetItem *target, int) const
{
    if (Busy() || !source.Device || source.Device->Deleted || !target || target->treeWidget() != FRouting ||
        !CurrentSchema())
        return false;
    switch (KindOf(target)) {
    case rkStation:
        return true;
    case rkProfile:
        return FData->SchemaDetailList->CheckProfile(ItemOf(target)->ID(), source.Device->ID());
    case rkRouting: {
        // An existing routing row accepts only an assignment of the same function as its primary
        // device, so a replacement or alternative can't turn the row into one for another
        // function.
        const TFuncDevice *primary = static_cast<const TSchemaDetail *>(ItemOf(target))->Device;
        return primary && primary->TaskID == source.Device->TaskID;
    }
    default:
        return false;
    }
}

void THwConfigForm::DropLogDevice(const TLogDeviceDragObject &source, QTreeWidgetItem *target, int column)
{
    if (!CanDropLogDevice(source, target, column) || FData->FuncDevicesList->FindKeyIndex(source.Device->ID()) < 0)
        return;
    TRoutingSchema *schema = CurrentSchema();
    // A routing row of the assignment in the profile, its ID given by the change.
    const auto stageRouting = [&](TConfigChange &change, const TSchemaDetail &profile) {
        // Station and profile ID are copied from the profile, so the profile must have its ID
        // before this runs. Both the IDs and the pointers are set, because BuildRoutingTree and
        // SetRoutingRow read the links.
        auto detail = std::make_unique<TSchemaDetail>();
        detail->SchemaID = schema->ID();
        detail->StationID = profile.StationID;
        detail->Station = profile.Station;
        detail->DeviceID = source.Device->ID();
        detail->Device = source.Device;
        detail->ProfileID = profile.ID();
        return change.Add(*FData->SchemaDetailList, std::move(detail));
    };
    switch (KindOf(target)) {
    case rkStation: {
        // A new profile with its first row: one change, the profile (which the till looks for) last.
        const QString suggestion = target->childCount() == 0 ? Translate(QStringLiteral("Default profile")) : QString();
        std::unique_ptr<TSchemaDetail> profile = AskProfile(target, suggestion);
        if (!profile)
            return;
        // Ownership moves into the change below, so this pointer is kept for naming the row and
        // building it once the write has succeeded.
        TSchemaDetail *newProfile = profile.get();
        TSchemaDetail *routing = nullptr;
        if (!RunChange(QStringLiteral("save \"%1\"").arg(newProfile->Name()), [&](TConfigChange &change) {
                // The ID is fetched first, since the routing row staged next stores it as its
                // ProfileID.
                newProfile->SetID(change.NewId(*FData->SchemaDetailList));
                routing = stageRouting(change, *newProfile);
                change.Add(*FData->SchemaDetailList, std::move(profile));
            }))
            return;
        // The inner call adds the profile's row under the till and gives it back as parent for the
        // routing row, which then gets the focus.
        FocusIn(FRouting, AddRoutingRow(AddRoutingRow(target, newProfile, rkProfile), routing, rkRouting));
        return;
    }
    case rkProfile: {
        TSchemaDetail *routing = nullptr;
        const auto &profile = *static_cast<TSchemaDetail *>(ItemOf(target));
        if (RunChange(QStringLiteral("save \"%1\"").arg(source.Device->Name()),
                      [&](TConfigChange &change) { routing = stageRouting(change, profile); }))
            FocusIn(FRouting, AddRoutingRow(target, routing, rkRouting));
        return;
    }
    case rkRouting: {
        // The row shows the new device only once it is written.
        auto *detail = static_cast<TSchemaDetail *>(ItemOf(target));
        // The column picks both the ID and the link to replace: column 1 is the primary device,
        // any other column the alternative. A drop on the function name in column 0 therefore sets
        // the alternative.
        int &deviceId = column == 1 ? detail->DeviceID : detail->AltDeviceID;
        TFuncDevice *&device = column == 1 ? detail->Device : detail->AltDevice;
        const int oldId = deviceId;
        deviceId = source.Device->ID();
        // SaveItem leaves the entered value in the item after a failed write, so the old ID is put
        // back here. The link has not been touched yet at that point.
        if (!SaveItem(*detail)) {
            deviceId = oldId;
            return;
        }
        device = source.Device;
        SetRoutingRow(target, detail);
        return;
    }
    }
}

std::unique_ptr<QMenu> THwConfigForm::RoutingAddMenu()
{
    auto menu = std::make_unique<QMenu>();
    // AddSchema has two overloads; this picks the one without arguments, which asks for the name.
    connect(menu->addAction(Translate(QStringLiteral("Schema"))), &QAction::triggered, this,
            qOverload<>(&THwConfigForm::AddSchema));
    QAction *profile = menu->addAction(Translate(QStringLiteral("Profile")));
    // Any focused row will do, because AddProfileToFocused climbs from it to the till's row.
    profile->setEnabled(FocusedOf(FRouting));
    connect(profile, &QAction::triggered, this, &THwConfigForm::AddProfileToFocused);
    return menu;
}

// A row with a parent is a profile or a routing row; a till can't be erased here. Schema 1 is kept
// because new schemas are copied from it. If neither entry would be usable there is no menu at
// all.
std::unique_ptr<QMenu> THwConfigForm::RoutingEraseMenu()
{
    const QTreeWidgetItem *row = FocusedOf(FRouting);
    const TRoutingSchema *schema = CurrentSchema();
    const bool item = row && row->parent();
    const bool deletable = schema && schema->ID() != 1;
    if (!item && !deletable)
        return nullptr;
    auto menu = std::make_unique<QMenu>();
    QAction *itemAction = menu->addAction(Translate(QStringLiteral("Item")));
    itemAction->setEnabled(item);
    connect(itemAction, &QAction::triggered, this, &THwConfigForm::DeleteRoutingItem);
    QAction *schemaAction = menu->addAction(Translate(QStringLiteral("Schema")));
    schemaAction->setEnabled(deletable);
    connect(schemaAction, &QAction::triggered, this, &THwConfigForm::DeleteCurrentSchema);
    return menu;
}

void THwConfigForm::AddSchema()
{
    if (Busy())
        return;
    QString name;
    FRunning = true;
    const bool confirmed = QueryStringEx(Translate(QStringLiteral("New routing schema")),
                                         Translate(QStringLiteral("Schema name:")), name, false);
    // Has to be cleared before AddSchema is called with the name, because that method does nothing
    // while Busy is true.
    FRunning = false;
    if (confirmed)
        AddSchema(name);
}

// The name is trimmed, and one made only of blanks is refused without a message.
void THwConfigForm::AddSchema(const QString &name)
{
    if (Busy() || name.trimmed().isEmpty())
        return;
    auto schema = std::make_unique<TRoutingSchema>();
    schema->SetName(name.trimmed());
    TRoutingSchema *added = schema.get();
    const bool written = RunChange(QStringLiteral("save \"%1\"").arg(added->Name()), [&](TConfigChange &change) {
        // The new schema needs its ID first, because the copied rows have to refer to it.
        added->SetID(change.NewId(*FData->SchemasList));
        FData->SchemaDetailList->CopyDefaultSchema(*added, change);
        change.Add(*FData->SchemasList, std::move(schema));   // the schema shows once its rows are there
    });
    if (!written)
        return;
    // The copied rows need their links before the tree is built, as BuildRoutingTree leaves out
    // details without a station.
    FData->RenewSchemaLinks();
    // The first tab added to an empty bar becomes current at once, before its data is set. With
    // signals blocked the tree is not built until the tab has the schema's ID.
    FSchemaTabs->blockSignals(true);
    const int tab = FSchemaTabs->addTab(added->Name());
    FSchemaTabs->setTabData(tab, added->ID());
    FSchemaTabs->setCurrentIndex(tab);
    FSchemaTabs->blockSignals(false);
    BuildRoutingTree();
}

void THwConfigForm::AddProfileToFocused()
{
    // The focus may be on a till, a profile or a routing row; the new profile goes to the till
    // above it. No focused row gives null and a beep.
    QTreeWidgetItem *root = TopOf(FocusedOf(FRouting));
    if (!root || Busy())
        return QApplication::beep();
    if (std::unique_ptr<TSchemaDetail> profile = AskProfile(root, {}))
        if (TSchemaDetail *added = AddItem(*FData->SchemaDetailList, std::move(profile)))
            FocusIn(FRouting, AddRoutingRow(root, added, rkProfile));
}

// Returns a profile that is not yet in any list and has no ID: DropLogDevice sets one while
// staging its change, AddProfileToFocused leaves that to AddItem. Null covers a refusal as well as
// a cancelled or empty name.
std::unique_ptr<TSchemaDetail> THwConfigForm::AskProfile(QTreeWidgetItem *stationRow, const QString &suggestion)
{
    TRoutingSchema *schema = CurrentSchema();
    auto *station = static_cast<TStationEx *>(ItemOf(stationRow));
    if (!schema || !station || KindOf(stationRow) != rkStation || Busy())
        return nullptr;
    QString name = suggestion;
    FRunning = true;
    const bool confirmed =
        QueryStringEx(Translate(QStringLiteral("New profile")), Translate(QStringLiteral("Profile name:")), name, false);
    FRunning = false;
    // The tree may have been rebuilt while the question was open.
    if (!confirmed || name.isEmpty() || CurrentSchema() != schema || FRouting->indexOfTopLevelItem(stationRow) < 0)
        return nullptr;
    auto profile = std::make_unique<TSchemaDetail>();
    profile->SetName(name);
    profile->SchemaID = schema->ID();
    profile->StationID = station->ID();
    profile->Station = station;
    // A routing row has its profile's ID in this field; a profile itself has -1.
    profile->ProfileID = -1;
    return profile;
}

void THwConfigForm::ChangeProfile()
{
    QTreeWidgetItem *row = FocusedOf(FRouting);
    if (KindOf(row) != rkProfile || Busy())
        return QApplication::beep();
    auto *profile = static_cast<TSchemaDetail *>(ItemOf(row));
    QString name = profile->Name();
    FRunning = true;
    const bool confirmed =
        QueryStringEx(Translate(QStringLiteral("Change profile")), Translate(QStringLiteral("Profile name:")), name, false);
    FRunning = false;
    // The focus is compared before the row or its item is used again, since another focused row
    // means the question no longer belongs to this one.
    if (!confirmed || name.isEmpty() || FocusedOf(FRouting) != row)
        return;
    // SaveItem leaves the new name in the item when the write fails, so the old one is kept to be
    // put back. The row's text changes only after success.
    const QString oldName = profile->Name();
    profile->SetName(name);
    if (!SaveItem(*profile))
        return profile->SetName(oldName);
    row->setText(0, name);
}

void THwConfigForm::DeleteRoutingItem()
{
    QTreeWidgetItem *row = FocusedOf(FRouting);
    if (!row || !row->parent() || Busy())
        return QApplication::beep();
    if (!CanDelete())
        return;
    // A profile goes together with its routing rows in one change, the children listed first. A
    // routing row has no children, so only it is listed.
    std::vector<TConfigItem *> items;
    for (int i = 0; i < row->childCount(); ++i)
        items.push_back(ItemOf(row->child(i)));
    items.push_back(ItemOf(row));
    std::erase(items, nullptr);
    // Deleting the row also deletes the rows below it, whose items are in the same change.
    DeleteItems(QStringLiteral("delete \"%1\"").arg(row->text(0)), items, [row] { delete row; });
}

void THwConfigForm::DeleteCurrentSchema()
{
    TRoutingSchema *schema = CurrentSchema();
    if (!schema || schema->ID() == 1 || Busy())
        return QApplication::beep();
    // The whole tree is emptied before the items are freed, because its rows point at the schema's
    // details.
    if (!DeleteItems(QStringLiteral("delete \"%1\"").arg(schema->Name()), {schema}, [this] { FRouting->clear(); }))
        return;
    // The first remaining tab becomes current, or none if the bar is empty. The signals are
    // blocked so that the tree is built once, by the last call.
    FSchemaTabs->blockSignals(true);
    FSchemaTabs->removeTab(FSchemaTabs->currentIndex());
    FSchemaTabs->setCurrentIndex(FSchemaTabs->count() > 0 ? 0 : -1);
    FSchemaTabs->blockSignals(false);
    BuildRoutingTree();
}
