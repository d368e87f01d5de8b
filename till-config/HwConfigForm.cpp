/*
 * Shows and edits a till's hardware as a tree of stations, ports and devices, beside a list of
 * templates that can be dragged in and out, and exports its lists to Excel or HTML. The
 * constructor makes the page's own TDmConfigData current, and the destructor makes the previous
 * one current again and reloads it. Rows carry plain addresses of items held in that data, so the
 * views are emptied before it is freed. A change is stored first, through AddItem, SaveItem or
 * RunChange, and the tree follows once that succeeded. FReadOnly, set when a table failed to load,
 * blocks changes, and FRunning keeps a second dialog from starting while one is open.
 */
#include "till-config/HwConfigForm.h"

#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/InputQueryDlg.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/os/Exception.h"
#include "platform/report/ReportSettings.h"
#include "platform/ui/FileDialogs.h"
#include "till-config/DmConfigData.h"
#include "till-config/HwConfigEditors.h"
#include "till-config/PosUpdateDlg.h"

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QDesktopServices>
#include <QDrag>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>
#include <optional>

namespace HwConfigFormDetail {

// These numbers also end up in stored templates: AddTemplate saves the kind as TempType, and
// AddTemplateRow and DropTemplate compare it with plain 0, 1 and 2. Renumbering the kinds would
// make saved templates read as something else.
constexpr int kindStation = 0, kindPort = 1, kindDevice = 2;
// The bytes stored under this format are empty; what is dragged travels in the Config or Template
// field of THwDragData.
const char *const DragFormat = "application/x-tallric-hwconfig";

const THwDragData *DragDataOf(const QMimeData *data)
{
    return THwDragData::Of(data);
}

// Qt stacks override cursors, so each one set needs its own restore. Doing that in the destructor
// covers early returns and exceptions too.
struct TBusyCursor {
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

// The page's own pictures: a screen for a station, plugs for the ports, a box for a device, a
// red cross for the damaged mark.
QPixmap DrawPicture(int index)
{
    QPixmap picture(16, 16);
    // A new QPixmap has undefined content, so it has to be filled before anything is painted on
    // it.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case THwConfigForm::imStation:
        p.setPen(QColor(40, 40, 40));
        p.setBrush(QColor(90, 140, 210));
        p.drawRect(1, 2, 13, 9);
        p.setBrush(QColor(80, 80, 80));
        p.drawRect(5, 12, 5, 2);
        break;
    case THwConfigForm::imPort:
    case THwConfigForm::imKeyboard:
    case THwConfigForm::imUsb:
    case THwConfigForm::imOtherPort: {
        const QColor colours[] = {QColor(60, 150, 60), QColor(200, 150, 40), QColor(70, 110, 200), QColor(140, 140, 140)};
        p.setPen(QColor(40, 40, 40));
        // The four port pictures must keep consecutive values starting at imPort, in the order of
        // the colours above; a value further away would read past the array.
        p.setBrush(colours[index - THwConfigForm::imPort]);
        p.drawRoundedRect(2, 4, 12, 8, 2, 2);
        p.setBrush(Qt::white);
        // Gives x = 4, 7 and 10: three pins across the plug.
        for (int x = 4; x <= 10; x += 3)
            p.drawEllipse(QPointF(x + 0.5, 8), 1, 1);
        break;
    }
    case THwConfigForm::imDevice:
        p.setPen(QColor(40, 40, 40));
        p.setBrush(QColor(230, 230, 210));
        p.drawRect(2, 5, 12, 8);
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 8, 4);
        break;
    case THwConfigForm::imDamaged:
        p.setPen(QPen(QColor(220, 20, 20), 2.5));
        p.drawLine(3, 3, 13, 13);
        p.drawLine(13, 3, 3, 13);
        break;
    }
    return picture;
}

// A device type's own picture at the tree's size; a picture without transparency takes its
// bottom-left pixel as the transparent colour.
QPixmap DeviceTypePicture(const QImage &image)
{
    // A null image gives a null pixmap, which BuildImages takes as "keep the plain box". It also
    // keeps the pixel lookup below from asking for row -1.
    if (image.isNull())
        return {};
    QPixmap picture = QPixmap::fromImage(image);
    if (!image.hasAlphaChannel())
        picture.setMask(QBitmap::fromImage(image.createMaskFromColor(image.pixel(0, image.height() - 1))));
    return picture.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The template tree's order: by type, then by name.
class TTemplateRow : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // The type is read from the hidden column 1 as a number, and the names are compared without
    // regard to case. A port template "Zeta" (type 1) thus comes before a device template "Alpha"
    // (type 2). The column the tree sorts by plays no part.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int type = data(1, Qt::UserRole).toInt(), otherType = other.data(1, Qt::UserRole).toInt();
        if (type != otherType)
            return type < otherType;
        return text(0).compare(other.text(0), Qt::CaseInsensitive) < 0;
    }
};

// The hardware rows: the kind of column the model keeps, the pictures and the item's roles
// from the page. Rows take drags and drops; the tree hands them to the page.
class THardwareRows : public TqComputedRows {
public:
    using TqComputedRows::TqComputedRows;
    // Set by the page's constructor. While it is empty the base class answers for these roles as
    // well.
    std::function<QVariant(TConfigItem *, int role)> ItemData;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // The range test needs the page's roles to stay consecutive from ItemRole to DamagedRole;
        // a role added outside that range would not reach the page.
        const bool itemRole = role == Qt::DecorationRole || (role >= THwConfigForm::ItemRole && role <= THwConfigForm::DamagedRole);
        // The row's key is the address of its TConfigItem, put there by AddItemRows. The roles are
        // answered in column 0 alone, which is why ItemOf, KindOf and RowIcon have to be given, or
        // go to, the first cell.
        if (itemRole && ItemData && index.isValid() && index.column() == 0)
            return ItemData(reinterpret_cast<TConfigItem *>(Key(NodeOf(index)).value<quintptr>()), role);
        return TqComputedRows::data(index, role);
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        const Qt::ItemFlags flags = TqComputedRows::flags(index);
        // A cell without any flags stays that way, so drag and drop is not switched on for
        // something that is not a usable row.
        return flags ? flags | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled : flags;
    }
};

// Gives -1 for a null item too, since dynamic_cast of a null pointer yields null.
int KindOfItem(const TConfigItem *item)
{
    if (dynamic_cast<const TStation *>(item))
        return kindStation;
    if (dynamic_cast<const TPort *>(item))
        return kindPort;
    return dynamic_cast<const TDevice *>(item) ? kindDevice : -1;
}

// A parent comes before its children: a station with ports A and B and a device D on A gives
// station, A, D, B. DeleteHardware reverses this to B, D, A, station, so that children go before
// their parent.
void CollectDepthFirst(const QModelIndex &row, std::vector<TConfigItem *> &items)
{
    items.push_back(THwConfigForm::ItemOf(row));
    for (int i = 0; i < row.model()->rowCount(row); ++i)
        CollectDepthFirst(row.model()->index(i, 0, row), items);
}

// How the drag trees name rows: by item, or by the index of the row's first cell.
QTreeWidgetItem *RowAt(QTreeWidget &tree, QPoint at)
{
    return tree.itemAt(at);
}
// A hit in any column stands for its whole row; a point below the last row gives an invalid index,
// which IsRow refuses.
QModelIndex RowAt(QTreeView &tree, QPoint at)
{
    const QModelIndex index = tree.indexAt(at);
    return index.siblingAtColumn(0);
}
QTreeWidgetItem *CurrentRow(QTreeWidget &tree)
{
    return tree.currentItem();
}
QModelIndex CurrentRow(QTreeView &tree)
{
    return tree.currentIndex().siblingAtColumn(0);
}
bool IsRow(const QTreeWidgetItem *row)
{
    return row;
}
bool IsRow(const QModelIndex &row)
{
    return row.isValid();
}
QIcon RowIcon(const QTreeWidgetItem *row)
{
    return row->icon(0);
}
QIcon RowIcon(const QModelIndex &row)
{
    return row.data(Qt::DecorationRole).value<QIcon>();
}

// "till" becomes "till.xlsx" and "till.XLSX" stays as it is, but "till.html" exported to Excel
// becomes "till.html.xlsx", because a different extension is not replaced.
QString WithExtension(const QString &fileName, const QString &extension)
{
    return fileName.endsWith(extension, Qt::CaseInsensitive) ? fileName : fileName + extension;
}

} // namespace HwConfigFormDetail

using namespace HwConfigFormDetail;

// ---- THwDragTree ----

template <class TView, class TRow>
void THwDragTree<TView, TRow>::startDrag(Qt::DropActions)
{
    // Takes the place of the view's own startDrag, which would itself remove the selected row
    // after a drag that ended as a move. Without a current row or a DragData handler no drag
    // begins.
    const TRow row = CurrentRow(*this);
    if (!IsRow(row) || !DragData)
        return;
    QMimeData *data = DragData(row);
    if (!data)
        return;
    auto *drag = new QDrag(this);
    // From here the drag object owns the mime data, so the page's DragData handlers can return a
    // bare new object.
    drag->setMimeData(data);
    drag->setPixmap(RowIcon(row).pixmap(16, 16));
    // The page did the drop itself; whatever the answer, no row goes here.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

// Asks just whether the drag carries the page's own data. Whether it fits the row under the mouse
// is decided in dragMoveEvent, as that changes while the mouse moves.
template <class TView, class TRow>
void THwDragTree<TView, TRow>::dragEnterEvent(QDragEnterEvent *event)
{
    if (DragDataOf(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Asks CanDrop again for each position, so the mouse shows whether the row under it takes the
// drop. DropColumn is set before that question, so that a handler can look at the column as well
// as the row.
template <class TView, class TRow>
void THwDragTree<TView, TRow>::dragMoveEvent(QDragMoveEvent *event)
{
    const TRow target = RowAt(*this, event->position().toPoint());
    DropColumn = this->columnAt(event->position().toPoint().x());
    if (CanDrop && CanDrop(*event->mimeData(), target)) {
        // Shift means copy and anything else means move; dropEvent reads the same key for the real
        // work.
        event->setDropAction(event->modifiers() & Qt::ShiftModifier ? Qt::CopyAction : Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// Works out the target anew and asks CanDrop once more, because the release point counts and not
// the last move event.
template <class TView, class TRow>
void THwDragTree<TView, TRow>::dropEvent(QDropEvent *event)
{
    const TRow target = RowAt(*this, event->position().toPoint());
    DropColumn = this->columnAt(event->position().toPoint().x());
    if (!CanDrop || !CanDrop(*event->mimeData(), target)) {
        event->ignore();
        return;
    }
    // Copy is reported even for a move, as the Drop handler moves the item and its row itself and
    // the source has nothing left to remove. The user's real choice goes to Drop as its last
    // argument.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (Drop)
        Drop(*event->mimeData(), target, event->modifiers() & Qt::ShiftModifier);
}

// The method bodies are in this source file and not in the header, so other sources can link just
// the instances named here. A tree built on another view type needs its own line.
template class THwDragTree<QTreeWidget, QTreeWidgetItem *>;
template class THwDragTree<QTreeView, QModelIndex>;

// ---- export ----

ReportExport::TExportTable TreeExportTable(const QTreeView &view)
{
    // Flattens the tree to a table by walking the model, so rows under a collapsed branch are
    // exported too. Rows, Levels and Emphasis get one entry each per row, the heading included,
    // and must grow together, since one index names the same row in all three.
    ReportExport::TExportTable table;
    const QAbstractItemModel *model = view.model();
    if (!model)
        return table;
    const QHeaderView *header = view.header();
    std::vector<int> columns;
    // Goes by position on screen, so columns the user moved are exported in the order shown and
    // hidden ones are left out.
    for (int visual = 0; visual < header->count(); ++visual)
        if (const int logical = header->logicalIndex(visual); !header->isSectionHidden(logical))
            columns.push_back(logical);
    table.ColumnCount = int(columns.size());
    std::vector<ReportExport::TCell> heads;
    for (int c = 0; c < table.ColumnCount; ++c) {
        const QString caption = model->headerData(columns[c], Qt::Horizontal).toString();
        heads.push_back({c, caption, caption});
        // A column dragged very narrow still gets a width of 40.
        table.ColumnWidths.push_back(qMax(40, header->sectionSize(columns[c])));
    }
    table.Rows.push_back(std::move(heads));
    table.Levels.push_back(0);
    table.Emphasis.push_back(true);
    table.HeaderRows = 1;
    // Held in a std::function because a plain lambda can't name itself for the recursion. Level is
    // the depth: 0 for a station, 1 for its ports, 2 for their devices.
    const std::function<void(const QModelIndex &, int)> addRows = [&](const QModelIndex &parent, int level) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            std::vector<ReportExport::TCell> cells;
            for (int c = 0; c < table.ColumnCount; ++c) {
                const QModelIndex index = model->index(r, columns[c], parent);
                // A whole number shown as it is goes out as a number (a typed model shows its text).
                const QString shown = model->data(index, Qt::DisplayRole).toString();
                const QVariant raw = model->data(index, Qt::EditRole);
                // An integer 7 shown as "7" goes out as a number. An integer 0 shown as a blank
                // cell differs from "0" and goes out as the blank text, so the export matches the
                // screen.
                const bool number = (raw.typeId() == QMetaType::Int || raw.typeId() == QMetaType::LongLong) && raw.toString() == shown;
                cells.push_back({c, shown, number ? raw : QVariant(shown)});
            }
            table.Rows.push_back(std::move(cells));
            table.Levels.push_back(level);
            // Emphasis goes to top-level rows that have children. The model hangs children on the
            // first column, so column 0 is asked here and below even if that column is hidden.
            table.Emphasis.push_back(level == 0 && model->hasChildren(model->index(r, 0, parent)));
            addRows(model->index(r, 0, parent), level + 1);
        }
    };
    addRows({}, 0);
    return table;
}

// ---- THwConfigForm ----

THwConfigForm::THwConfigForm(QWidget *owner, const QString &configFolder) : TFormTallricPage(owner)
{
    setObjectName(QStringLiteral("THwConfigForm"));
    SetDelConfirmation(false);   // the page asks itself, naming what goes with the row
    SetCommandEnable(CMD_SEEK, true);
    TBusyCursor busy;
    // A folder given by the caller wins, then the program's own ConfigPath; with neither, the path
    // is empty.
    const QString folder = !configFolder.isEmpty() ? configFolder : DravikData() ? DravikData()->ConfigPath : QString();
    // Must be read before SetDmConfigData below, or the page would remember its own data as the
    // previous one and the destructor would put back an object already freed.
    FPrevious = DmConfigData();
    FData = std::make_unique<TDmConfigData>(folder);
    SetDmConfigData(FData.get());
    // Rows the page could not read must not be written over, nor the tills' files from them.
    FReadOnly = !FData->FailedTables().isEmpty();

    FSheets = new QTabWidget;
    FSheets->setObjectName(QStringLiteral("pcConfig"));
    FErrorLabel = new QLabel;
    FErrorLabel->setObjectName(QStringLiteral("lbLoadError"));
    FErrorLabel->setWordWrap(true);
    FErrorLabel->setStyleSheet(QStringLiteral("QLabel { color: #b00000; padding: 4px; }"));
    FErrorLabel->setText(LoadError());
    FErrorLabel->setVisible(FReadOnly);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(FErrorLabel);
    root->addWidget(FSheets);

    // Has to run before rows and templates are loaded: HardwareData and AddTemplateRow index
    // FImages directly, and the device types get their ImageIndex here.
    BuildImages();
    // The four columns must keep the order of the values HardwareValues returns. The ID column is
    // blank for ports and devices, as these pass no value for it.
    auto *hardwareRows = new THardwareRows(
        {{.Tag = 0, .Caption = Translate(QStringLiteral("Device"))},
         {.Tag = 1, .Caption = Translate(QStringLiteral("ID")), .Kind = TqColumnKind::Integer, .BlankZero = true},
         {.Tag = 2, .Caption = Translate(QStringLiteral("Params"))},
         {.Tag = 3, .Caption = Translate(QStringLiteral("Functions"))}},
        this);
    hardwareRows->ItemData = [this](TConfigItem *item, int role) { return HardwareData(item, role); };
    FHardwareRows = hardwareRows;
    FHardware = new THwTreeView;
    FHardware->setObjectName(QStringLiteral("tlHardware"));
    FHardware->setModel(FHardwareRows);
    FHardware->setUniformRowHeights(true);
    FHardware->setSortingEnabled(true);
    FHardware->sortByColumn(0, Qt::AscendingOrder);
    // With one row selected at most, the commands and the drag can work from the current row
    // alone.
    FHardware->setSelectionMode(QAbstractItemView::SingleSelection);
    FHardware->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FHardware->setDragEnabled(true);
    FHardware->setAcceptDrops(true);
    FHardware->setDropIndicatorShown(true);
    FHardware->setDragDropMode(QAbstractItemView::DragDrop);
    FHardware->header()->resizeSection(0, 260);
    FHardware->header()->resizeSection(1, 50);
    FHardware->header()->resizeSection(2, 200);
    FTemplates = new THwTreeWidget;
    FTemplates->setObjectName(QStringLiteral("tlTemplates"));
    FTemplates->setColumnCount(2);
    FTemplates->setHeaderLabels({Translate(QStringLiteral("Templates")), QStringLiteral("Type")});
    // The hidden column carries the template's type, which TTemplateRow sorts by and the drag data
    // reads.
    FTemplates->setColumnHidden(1, true);
    FTemplates->setRootIsDecorated(false);
    FTemplates->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTemplates->setDragEnabled(true);
    FTemplates->setAcceptDrops(true);
    FTemplates->setDragDropMode(QAbstractItemView::DragDrop);

    // Keeps both the row and the item, so that AddTemplate can later check that the row still
    // stands for the same item.
    FHardware->DragData = [](const QModelIndex &row) -> QMimeData * {
        auto *data = new THwDragData;
        data->Config = TConfigDragObject{row, ItemOf(row)};
        data->setData(QLatin1String(DragFormat), {});
        return data;
    };
    // A dragged template carries numbers and no address; DropTemplate looks up its stored rows by
    // that ID.
    FTemplates->DragData = [](QTreeWidgetItem *row) -> QMimeData * {
        auto *data = new THwDragData;
        data->Template = TTemplateDragObject{row->data(0, TemplateRole).toInt(), row->data(1, Qt::UserRole).toInt()};
        data->setData(QLatin1String(DragFormat), {});
        return data;
    };
    FHardware->CanDrop = [this](const QMimeData &data, const QModelIndex &target) { return CanDrop(data, target); };
    FHardware->Drop = [this](const QMimeData &data, const QModelIndex &target, bool copy) {
        // A drag from the hardware tree sets Config and one from the template list sets Template,
        // so the field that is set tells where the drag began.
        const THwDragData *drag = DragDataOf(&data);
        if (drag && drag->Config)
            DropConfig(*drag->Config, target, copy);
        else if (drag && drag->Template)
            DropTemplate(*drag->Template, target);
    };
    // The target row is ignored: a hardware row may be dropped anywhere on the list, even where it
    // is empty. Templates dragged within their own list are refused, as they carry no Config.
    FTemplates->CanDrop = [this](const QMimeData &data, QTreeWidgetItem *) {
        const THwDragData *drag = DragDataOf(&data);
        return !FReadOnly && drag && drag->Config && drag->Config->Item;
    };
    FTemplates->Drop = [this](const QMimeData &data, QTreeWidgetItem *, bool) {
        const THwDragData *drag = DragDataOf(&data);
        // Queued so that the name dialog opens after the drop event has ended and not in the
        // middle of the drag. The source is copied into the call because the mime data may be gone
        // by then, and with the page as context the call is dropped if the page is destroyed
        // first.
        if (drag && drag->Config)
            QMetaObject::invokeMethod(this, [this, source = *drag->Config] { MakeTemplate(source); }, Qt::QueuedConnection);
    };
    connect(FHardware, &QTreeView::doubleClicked, this, [this] {
        // Goes through the same check as the toolbar command, so a double click does nothing on a
        // read-only page.
        if (CommandEnable(CMD_CHANGE))
            ChangeHardware();
    });

    auto *hardware = new QSplitter;
    hardware->addWidget(FHardware);
    hardware->addWidget(FTemplates);
    hardware->setStretchFactor(0, 4);
    hardware->setStretchFactor(1, 1);
    // Commands tell the sheets apart by comparing the tab's index with the sh constants, so tabs
    // have to be added in the order of those constants.
    FSheets->addTab(hardware, Translate(QStringLiteral("Hardware")));
    // Export looks up the sheet's list here; a sheet without an entry gets a menu with both items
    // disabled.
    FSheetViews[shHardware] = FHardware;
    BuildLogicalSheets();

    // Every installation has a routing schema to update from.
    if (!FReadOnly && FData->SchemasList && FData->SchemasList->Count() == 0) {
        // On a read-only page an empty list may just mean that its table could not be read, so no
        // default is stored there.
        auto schema = std::make_unique<TRoutingSchema>();
        schema->SetName(Translate(QStringLiteral("Default")));
        AddItem(*FData->SchemasList, std::move(schema));
    }
    LoadConfiguration();
    LoadTemplates();
    FillDeviceFileLists(FData->ConfigPath());
    // Connected last, so tab changes caused by building the sheets don't reach SheetChanged while
    // the page is half filled.
    connect(FSheets, &QTabWidget::currentChanged, this, [this](int sheet) { SheetChanged(sheet); });
}

THwConfigForm::~THwConfigForm()
{
    // The views have to let go of their rows before FData is freed below, because the rows hold
    // bare addresses of its items.
    FHardware->setModel(nullptr);
    FTemplates->clear();
    FFunctions->setModel(nullptr);
    FFuncDevices->clear();
    FDevices->clear();
    FRoutingDevices->clear();
    FRouting->clear();
    ClearDeviceFileLists();
    FData.reset();
    SetDmConfigData(FPrevious);
    // The program's own copy reads what the page wrote.
    if (FPrevious)
        FPrevious->LoadData();
}

void THwConfigForm::AfterConstruction()
{
    TFormTallricPage::AfterConstruction();
    KeepViewLayout(*FHardware, FormName());
    KeepViewLayout(*FFunctions, FormName());
}

// Gives an empty text when there are no load errors, otherwise the errors one to a line followed
// by the read-only notice.
QString THwConfigForm::LoadError() const
{
    if (FData->LoadErrors().isEmpty())
        return {};
    return FData->LoadErrors().join(QLatin1Char('\n')) + QLatin1Char('\n') +
           Translate(QStringLiteral("The configuration is shown read-only: nothing can be added, changed or erased."));
}

void THwConfigForm::BuildImages()
{
    // The page's own pictures go in first, so an im constant is also the index in FImages.
    // Pictures of device types follow from imCount on.
    FImages.clear();
    for (int i = 0; i < imCount; ++i)
        FImages.emplace_back(DrawPicture(i));
    for (int i = 0; i < FData->DevicesTypeList->Count(); ++i) {
        TDeviceType *type = (*FData->DevicesTypeList)[i];
        // Stays in force for a type that has no usable picture of its own.
        type->ImageIndex = imDevice;
        const QPixmap picture = DeviceTypePicture(type->Image);
        if (picture.isNull())
            continue;
        // The size before adding is the index the new picture gets: with imCount pictures in the
        // list, the first type with a picture gets ImageIndex = imCount.
        type->ImageIndex = int(FImages.size());
        FImages.emplace_back(picture);
    }
}

QIcon THwConfigForm::DeviceIcon(int imageIndex, bool damaged)
{
    // An index outside the list falls back to the plain device box, so a bad ImageIndex doesn't
    // read past FImages.
    if (imageIndex < 0 || imageIndex >= int(FImages.size()))
        imageIndex = imDevice;
    if (!damaged)
        return FImages[imageIndex];
    auto found = FDamagedIcons.find(imageIndex);
    // Painted the first time a damaged device with this picture is shown, then kept by image
    // index, as the tree asks for the icon at each repaint.
    if (found == FDamagedIcons.end()) {
        QPixmap picture = FImages[imageIndex].pixmap(16, 16);
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, FImages[imDamaged].pixmap(16, 16));
        // The painter must finish with the pixmap before the icon takes a copy of it.
        painter.end();
        found = FDamagedIcons.insert(imageIndex, QIcon(picture));
    }
    return *found;
}

TConfigItem *THwConfigForm::ItemOf(const QTreeWidgetItem *row)
{
    return row ? reinterpret_cast<TConfigItem *>(row->data(0, ItemRole).value<quintptr>()) : nullptr;
}

// In the trees of the logical sheets the role holds an rk number such as rkProfile, not one of the
// station, port and device kinds that the hardware model returns.
int THwConfigForm::KindOf(const QTreeWidgetItem *row)
{
    return row ? row->data(0, KindRole).toInt() : -1;
}

// An invalid index gives null: its sibling is invalid too, its data is an empty QVariant, and that
// converts to address 0.
TConfigItem *THwConfigForm::ItemOf(const QModelIndex &row)
{
    return reinterpret_cast<TConfigItem *>(row.siblingAtColumn(0).data(ItemRole).value<quintptr>());
}

int THwConfigForm::KindOf(const QModelIndex &row)
{
    // The check is needed because an empty QVariant converts to 0, which is the number for a
    // station; without it "no row" would pass as a station.
    return row.isValid() ? row.siblingAtColumn(0).data(KindRole).toInt() : -1;
}

// Searches the rows for the item's address. Used after a change that may have moved rows, when an
// index taken earlier can't be relied on. A null item or one without a row gives an invalid index.
QModelIndex THwConfigForm::RowOf(const TConfigItem *item) const
{
    for (int node = 0; item && node < FHardwareRows->NodeCount(); ++node)
        if (FHardwareRows->Key(node).value<quintptr>() == quintptr(item))
            return FHardwareRows->IndexOf(node);
    return {};
}

QModelIndex THwConfigForm::FocusedRow() const
{
    // The current cell may be in any column; callers get the row's first cell, which holds the
    // item's roles and parents its children.
    return FHardware->currentIndex().siblingAtColumn(0);
}

// One value per column: name, ID, params, functions. A station shows its IP in the params column;
// a port has no functions and a device no params.
QVariantList THwConfigForm::HardwareValues(const TConfigItem &item) const
{
    switch (KindOfItem(&item)) {
    case kindStation: {
        const auto &station = static_cast<const TStation &>(item);
        return {item.Name(), station.StationID, station.IP, station.GetFunctions()};
    }
    case kindPort:
        return {item.Name(), QVariant(), item.GetParams(), QString()};
    default:
        return {item.Name(), QVariant(), QString(), item.GetFunctions()};
    }
}

QVariant THwConfigForm::HardwareData(TConfigItem *item, int role)
{
    if (!item)
        return {};
    const int kind = KindOfItem(item);
    int image = imStation;
    bool damaged = false;
    if (kind == kindPort) {
        const int type = static_cast<const TPort *>(item)->PortType;
        // Port types up to ptLpt share one plug picture, so this depends on the numeric order of
        // the port types.
        image = type <= ptLpt ? imPort : type == ptPS2 ? imKeyboard : type == ptUsb ? imUsb : imOtherPort;
    } else if (kind == kindDevice) {
        const auto *device = static_cast<const TDevice *>(item);
        // A device whose type is unknown shows the plain box.
        image = device->DeviceType ? device->DeviceType->ImageIndex : int(imDevice);
        damaged = device->Damage;
    }
    switch (role) {
    case ItemRole:
        return quintptr(item);
    case KindRole:
        return kind;
    case ImageRole:
        return image;
    case DamagedRole:
        return damaged;
    case Qt::DecorationRole:
        // Devices go through DeviceIcon for the red cross and the range check; the other kinds use
        // an im constant, which is a sure index.
        return kind == kindDevice ? DeviceIcon(image, damaged) : FImages[size_t(image)];
    default:
        return {};
    }
}

// Adds the item's row and then, by matching IDs in the data, the rows below it. The add callback
// must return the new row's number, as the children name it as their parent. While loading, a
// station becomes row 0 with parent -1, its first port row 1 with parent 0, and that port's first
// device row 2 with parent 1.
int THwConfigForm::AddItemRows(TConfigItem *item, int parent, const std::function<int(TqComputedRow)> &add)
{
    const int node = add({HardwareValues(*item), parent, quintptr(item)});
    if (auto *station = dynamic_cast<TStation *>(item)) {
        for (int i = 0; i < FData->PortsList->Count(); ++i)
            if (TPort *port = (*FData->PortsList)[i]; !port->Deleted && port->StationID == station->ID()) {
                // The Station and Port pointers are set while rows are made, so an item gets its
                // link to the parent when it is shown below it.
                port->Station = station;
                AddItemRows(port, node, add);
            }
    } else if (auto *port = dynamic_cast<TPort *>(item)) {
        for (int i = 0; i < FData->DevicesList->Count(); ++i)
            if (TDevice *device = (*FData->DevicesList)[i]; !device->Deleted && device->PortID == port->ID()) {
                device->Port = port;
                AddItemRows(device, node, add);
            }
    }
    return node;
}

QModelIndex THwConfigForm::AddHardwareRow(TConfigItem *item, const QModelIndex &parent)
{
    // AddItemRows links just the levels below the item, so the item's own link to its parent is
    // set here. The casts rely on the caller passing a station row for a port and a port row for a
    // device.
    if (auto *port = dynamic_cast<TPort *>(item))
        port->Station = static_cast<TStation *>(ItemOf(parent));
    else if (auto *device = dynamic_cast<TDevice *>(item))
        device->Port = static_cast<TPort *>(ItemOf(parent));
    const int node = AddItemRows(item, FHardwareRows->NodeOf(parent), [this](TqComputedRow row) { return FHardwareRows->AddRow(std::move(row)); });
    const QModelIndex row = FHardwareRows->IndexOf(node);
    // Opens the whole new branch, so a copied port shows its devices at once.
    FHardware->expandRecursively(row);
    return row;
}

void THwConfigForm::LoadConfiguration()
{
    // Rows are gathered first and handed to the model in one go. A port whose StationID matches no
    // listed station, or a device whose PortID matches no listed port, gets no row, as the walk
    // starts from the stations.
    std::vector<TqComputedRow> rows;
    const auto add = [&rows](TqComputedRow row) {
        rows.push_back(std::move(row));
        // The position in the vector serves as the parent number for the rows that follow.
        return int(rows.size()) - 1;
    };
    for (int i = 0; i < FData->StationsList->Count(); ++i)
        if (TStationEx *station = (*FData->StationsList)[i]; !station->Deleted)
            AddItemRows(station, -1, add);
    FHardwareRows->SetRows(std::move(rows));
    FHardware->expandAll();
}

void THwConfigForm::AddTemplateRow(int templateId, const QString &name, int type)
{
    auto *row = new TTemplateRow;
    row->setText(0, name);
    row->setData(0, TemplateRole, templateId);
    // Kept as a number in the user role, which the sort and the drag read; the text in the hidden
    // column is a plain copy.
    row->setData(1, Qt::UserRole, type);
    row->setText(1, QString::number(type));
    row->setIcon(0, FImages[type == 0 ? imStation : type == 1 ? imPort : imDevice]);
    FTemplates->addTopLevelItem(row);
}

void THwConfigForm::LoadTemplates()
{
    // Sorting is off while the list is filled, as otherwise each added row would be sorted in at
    // once.
    FTemplates->setSortingEnabled(false);
    FTemplates->clear();
    for (int i = 0; i < FData->TemplateList->Count(); ++i)
        if (const TTemplate *item = (*FData->TemplateList)[i]; !item->Deleted)
            AddTemplateRow(item->ID(), item->Name(), item->TempType);
    FTemplates->setSortingEnabled(true);
    FTemplates->sortByColumn(0, Qt::AscendingOrder);
}

void THwConfigForm::FocusRow(const QModelIndex &row)
{
    // Callers pass on the result of a lookup or an insertion unchecked, so an invalid row is
    // simply ignored.
    if (!row.isValid())
        return;
    for (QModelIndex parent = row.parent(); parent.isValid(); parent = parent.parent())
        FHardware->expand(parent);
    FHardware->setCurrentIndex(row);
    FHardware->scrollTo(row);
}

// ---- commands ----

TCommandSet THwConfigForm::AccessibleCommands() const
{
    return CommandBit(CMD_ADD) | CommandBit(CMD_CHANGE) | CommandBit(CMD_ERASE) | CommandBit(CMD_SEEK) |
           CommandBit(CMD_PREVIEW) | CommandBit(CMD_PRINT) | CommandBit(CMD_QUIT);
}

bool THwConfigForm::GetCommandEnable(int command) const
{
    const int sheet = FSheets->currentIndex();
    switch (command) {
    case CMD_ADD:
        if (FReadOnly)
            return false;
        return sheet == shHardware || sheet == shRouting || (sheet == shFunctions && CanAddFunction());
    case CMD_CHANGE:
    case CMD_ERASE: {
        if (FReadOnly)
            return false;
        // Hardware, functions and devices return inside the switch, so the lines after it serve
        // the routing sheet.
        switch (sheet) {
        case shHardware:
            return FocusedRow().isValid();
        case shFunctions:
            return FocusedFunction();
        case shDevices:
            return KindOf(FocusedOf(FFuncDevices)) == rkAssignment;
        }
        const QTreeWidgetItem *row = FocusedOf(FRouting);
        if (command == CMD_CHANGE)
            return KindOf(row) == rkProfile;
        const TRoutingSchema *schema = CurrentSchema();
        // Erase is offered for a row below the top level, or when the current schema is not the
        // one with ID 1.
        return (row && row->parent()) || (schema && schema->ID() != 1);
    }
    case CMD_PREVIEW:
        return false;
    case CMD_SEEK:
        // On this page Seek stands for "Update", the caption OpenView gives it, which opens the
        // till update dialog.
        return !FReadOnly;
    default:
        return TFormTallricPage::GetCommandEnable(command);
    }
}

void THwConfigForm::OpenView()
{
    // A second call must not run on: it would save the page's own captions as the originals, and
    // CloseView could not bring the real ones back.
    if (FCaptionsSet)
        return;
    QAction *seek = GetCommandButton(CMD_SEEK);
    QAction *print = GetCommandButton(CMD_PRINT);
    if (seek) {
        FSeekCaption = seek->text();
        seek->setText(Translate(QStringLiteral("Update")));
    }
    if (print) {
        FPrintCaption = print->text();
        FPrintIcon = print->icon();
        print->setText(Translate(QStringLiteral("Export")));
        print->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    }
    // Stays false when neither button was found, so a later call tries again.
    FCaptionsSet = seek || print;
}

void THwConfigForm::CloseView()
{
    if (!FCaptionsSet)
        return;
    // The buttons are looked up afresh and not kept from OpenView, so one that is missing by now
    // is skipped.
    if (QAction *seek = GetCommandButton(CMD_SEEK))
        seek->setText(FSeekCaption);
    if (QAction *print = GetCommandButton(CMD_PRINT)) {
        print->setText(FPrintCaption);
        print->setIcon(FPrintIcon);
    }
    FCaptionsSet = false;
}

void THwConfigForm::Add()
{
    if (!CommandEnable(CMD_ADD))
        return QApplication::beep();
    switch (FSheets->currentIndex()) {
    case shHardware:
        return AddHardwareItem();
    case shFunctions:
        return AddFunction();
    case shRouting:
        // The member owns the menu, so it lives on after this method returns; it is replaced by
        // the next menu that is opened.
        FMenu = RoutingAddMenu();
        return PopupFor(CMD_ADD, FMenu.get(), FRouting);
    }
}

void THwConfigForm::Change()
{
    if (!CommandEnable(CMD_CHANGE))
        return QApplication::beep();
    switch (FSheets->currentIndex()) {
    case shHardware:
        return ChangeHardware();
    case shFunctions:
        return ChangeFunction();
    case shDevices:
        return ChangeFuncConfig();
    case shRouting:
        return ChangeProfile();
    }
}

void THwConfigForm::Delete()
{
    if (!CommandEnable(CMD_ERASE))
        return QApplication::beep();
    switch (FSheets->currentIndex()) {
    case shHardware:
        return DeleteHardware();
    case shFunctions:
        return DeleteFunction();
    case shDevices:
        return DeleteFuncConfig();
    case shRouting:
        // The assignment is meant: with no menu to offer, nothing pops up.
        if ((FMenu = RoutingEraseMenu()))
            PopupFor(CMD_ERASE, FMenu.get(), FRouting);
        return;
    }
}

void THwConfigForm::Seek()
{
    if (FReadOnly || FRunning)
        return;
    // The dialog runs its own event loop, in which other commands could still arrive; the flag
    // makes those that open a dialog return at once. The inner block ends the dialog before the
    // flag is cleared.
    FRunning = true;
    {
        TPosUpdateDlg dialog(*FData, FData->ConfigPath(), this);
        dialog.Execute();
    }
    FRunning = false;
}

// ---- Hardware sheet ----

std::unique_ptr<QMenu> THwConfigForm::AddMenu()
{
    // A station can be added whatever is focused, a port just on a station. On a device row
    // "Device" is offered too, since AddDevice climbs to the port and adds a neighbour.
    auto menu = std::make_unique<QMenu>();
    const int kind = KindOf(FocusedRow());
    connect(menu->addAction(Translate(QStringLiteral("Station"))), &QAction::triggered, this, &THwConfigForm::AddStation);
    QAction *port = menu->addAction(Translate(QStringLiteral("Port")));
    port->setVisible(kind == kindStation);
    connect(port, &QAction::triggered, this, &THwConfigForm::AddPort);
    QAction *device = menu->addAction(Translate(QStringLiteral("Device")));
    device->setVisible(kind == kindPort || kind == kindDevice);
    connect(device, &QAction::triggered, this, &THwConfigForm::AddDevice);
    return menu;
}

void THwConfigForm::AddHardwareItem()
{
    if (FReadOnly || FRunning)
        return;
    // With no row focused a station is the one thing that can be added, so the menu is skipped.
    if (!FocusedRow().isValid())
        return AddStation();
    FMenu = AddMenu();
    PopupMenu(GetCommandButton(CMD_ADD), FMenu.get());
    // Without an Add button the menu opens at the tree instead.
    if (!GetCommandButton(CMD_ADD))
        PopupMenu(static_cast<QWidget *>(FHardware), FMenu.get());
}

void THwConfigForm::AddStation()
{
    if (FReadOnly || FRunning)
        return;
    // The new item stays outside the list while the dialog is open, so cancelling just lets it go.
    auto station = std::make_unique<TStationEx>();
    FRunning = true;
    const bool confirmed = DoEditStation(*station, FData->StationsList.get());
    FRunning = false;
    if (!confirmed)
        return;
    // AddItem gives null when the item could not be stored, and then no row appears.
    if (TStationEx *added = AddItem(*FData->StationsList, std::move(station)))
        FocusRow(AddHardwareRow(added));
}

void THwConfigForm::AddPort()
{
    const QModelIndex stationRow = FocusedRow();
    if (FReadOnly || FRunning || KindOf(stationRow) != kindStation)
        return;
    auto port = std::make_unique<TPort>();
    // The parent's ID is set before the dialog opens, so the port already belongs to its station
    // when it is edited and stored.
    port->StationID = ItemOf(stationRow)->ID();
    FRunning = true;
    const bool confirmed = DoEditPort(*port, FData->PortsList.get());
    FRunning = false;
    if (!confirmed)
        return;
    if (TPort *added = AddItem(*FData->PortsList, std::move(port)))
        FocusRow(AddHardwareRow(added, stationRow));
}

void THwConfigForm::AddDevice()
{
    QModelIndex portRow = FocusedRow();
    // Climbs from a device to its port. From a station the climb ends at an invalid index, and the
    // method returns below without a dialog.
    while (portRow.isValid() && KindOf(portRow) != kindPort)
        portRow = portRow.parent();
    if (FReadOnly || FRunning || !portRow.isValid())
        return;
    auto device = std::make_unique<TDevice>();
    device->PortID = ItemOf(portRow)->ID();
    FRunning = true;
    const bool confirmed = DoEditDevice(*device, *FData->DevicesTypeList, FData->DevicesList.get());
    FRunning = false;
    if (!confirmed)
        return;
    if (TDevice *added = AddItem(*FData->DevicesList, std::move(device)))
        FocusRow(AddHardwareRow(added, portRow));
}

void THwConfigForm::ChangeHardware()
{
    const QModelIndex row = FocusedRow();
    TConfigItem *item = ItemOf(row);
    if (!item)
        return QApplication::beep();
    if (FReadOnly || FRunning)
        return;
    FRunning = true;
    // The dialog writes the item on "OK"; it takes the entered values only once they are stored.
    const TConfigStore store = [this, item] { return SaveItem(*item); };
    // Stays false for a row of an unknown kind, which then changes nothing.
    bool confirmed = false;
    switch (KindOf(row)) {
    case kindStation:
        confirmed = DoEditStation(*static_cast<TStation *>(item), nullptr, store);
        break;
    case kindPort:
        confirmed = DoEditPort(*static_cast<TPort *>(item), nullptr, store);
        break;
    case kindDevice:
        confirmed = DoEditDevice(*static_cast<TDevice *>(item), *FData->DevicesTypeList, nullptr, store);
        break;
    }
    FRunning = false;
    if (!confirmed)
        return;
    // Repainted and moved to its place in the sort.
    FHardwareRows->ChangeRow(FHardwareRows->NodeOf(row), HardwareValues(*item));
    // Found again by its item, because the new name may have moved the row in the sort and the
    // index taken before the dialog may be out of date.
    FocusRow(RowOf(item));
}

void THwConfigForm::DeleteHardware()
{
    const QModelIndex row = FocusedRow();
    if (!row.isValid())
        return QApplication::beep();
    if (FReadOnly || FRunning || !CanDelete())
        return;
    std::vector<TConfigItem *> items;
    CollectDepthFirst(row, items);
    std::reverse(items.begin(), items.end());   // devices before their port, ports before their station
    // Rows without an item are dropped, so that the deletion below gets real items alone.
    std::erase(items, nullptr);
    // The row is removed from inside the change, later than here; a persistent index follows the
    // row if the model changes in between.
    const QPersistentModelIndex shown(row);
    // After the reversal the focused item is the last one, so the message names the row the user
    // chose and not one of its children.
    DeleteItems(QStringLiteral("delete \"%1\"").arg(items.empty() ? QString() : items.back()->Name()), items,
                [&] { FHardwareRows->RemoveRow(FHardwareRows->NodeOf(shown)); });
}

// ---- drag and drop ----

bool THwConfigForm::CanDrop(const QMimeData &data, const QModelIndex &target) const
{
    const THwDragData *drag = DragDataOf(&data);
    if (!drag)
        return false;
    if (drag->Config)
        return CanDropConfig(*drag->Config, target);
    return drag->Template && CanDropTemplate(*drag->Template, target);
}

// A port may go to another station and a device to another port. A drop on the parent it already
// has is refused, also with Shift held, so a copy has to go under a different parent.
bool THwConfigForm::CanDropConfig(const TConfigDragObject &source, const QModelIndex &target) const
{
    if (FReadOnly || !source.Node.isValid() || !target.isValid() || !source.Item)
        return false;
    const int kind = KindOf(source.Node);
    if (kind == kindPort)
        return KindOf(target) == kindStation && source.Node.parent() != target.siblingAtColumn(0);
    if (kind == kindDevice)
        return KindOf(target) == kindPort && source.Node.parent() != target.siblingAtColumn(0);
    return false;   // stations stay where they are
}

void THwConfigForm::DropConfig(const TConfigDragObject &source, const QModelIndex &target, bool copy)
{
    if (!CanDropConfig(source, target))
        return;
    TConfigItem *targetItem = ItemOf(target);
    QModelIndex focus;
    if (!copy) {
        // The item follows its row under the target and is written at once; a row that could
        // not be written stays where it was.
        auto *port = KindOf(source.Node) == kindPort ? static_cast<TPort *>(source.Item) : nullptr;
        auto *device = port ? nullptr : static_cast<TDevice *>(source.Item);
        // Refers to the one field that names the parent, StationID for a port and PortID for a
        // device, so the steps below serve both.
        int &parentId = port ? port->StationID : device->PortID;
        const int oldParentId = parentId;
        parentId = targetItem->ID();
        if (!SaveItem(*source.Item)) {
            // The old parent goes back into the item, so the memory agrees again with the row that
            // stayed in place.
            parentId = oldParentId;
            return;
        }
        if (port)
            port->Station = static_cast<TStation *>(targetItem);
        else
            device->Port = static_cast<TPort *>(targetItem);
        FHardwareRows->RemoveRow(FHardwareRows->NodeOf(source.Node));
        // The target is looked up again by its item, as removing the source row may have shifted
        // it. The devices of a moved port come along because AddItemRows finds them by their
        // PortID, which has not changed.
        focus = AddHardwareRow(source.Item, RowOf(targetItem));
    } else {
        // A copy with new IDs under the target, written as one change: a port's devices first,
        // then the port row that brings them to the till.
        const bool port = KindOf(source.Node) == kindPort;
        std::vector<const TDevice *> devices;
        if (port)
            for (int i = 0; i < FHardwareRows->rowCount(source.Node); ++i)
                devices.push_back(static_cast<TDevice *>(ItemOf(FHardwareRows->index(i, 0, source.Node))));
        else
            devices.push_back(static_cast<TDevice *>(source.Item));
        std::unique_ptr<TPort> portCopy;
        if (port) {
            portCopy = std::make_unique<TPort>();
            portCopy->Assign(*static_cast<TPort *>(source.Item));
            portCopy->StationID = targetItem->ID();
        }
        // A plain pointer taken before the copy is moved into the change. For a lone device it is
        // still null, and the first device added fills it.
        TConfigItem *root = portCopy.get();
        const bool written = RunChange(QStringLiteral("save \"%1\"").arg(source.Item->Name()), [&](TConfigChange &change) {
            // The port's ID is fetched before the port is added, so its devices can refer to it:
            // if the copy gets 12, each copied device is written with PortID 12 and the port with
            // ID 12 follows. A lone device takes the ID of the port it was dropped on.
            const int portId = port ? change.NewId(*FData->PortsList) : targetItem->ID();
            if (port)
                portCopy->SetID(portId);
            for (const TDevice *device : devices) {
                auto copy = std::make_unique<TDevice>();
                copy->Assign(*device);
                copy->Damage = device->Damage;
                copy->PortID = portId;
                TDevice *added = change.Add(*FData->DevicesList, std::move(copy));
                if (!root)
                    root = added;
            }
            if (port)
                change.Add(*FData->PortsList, std::move(portCopy));
        });
        if (!written)
            return;
        // The root's row brings the rows below it.
        focus = AddHardwareRow(root, target.siblingAtColumn(0));
    }
    FHardware->expand(focus);
    FocusRow(focus);
}

// A station template needs no target and may land on empty space; a port template needs a station
// row and a device template a port row.
bool THwConfigForm::CanDropTemplate(const TTemplateDragObject &source, const QModelIndex &target) const
{
    if (FReadOnly)
        return false;
    switch (source.TemplateType) {
    case 0:
        return true;
    case 1:
        return KindOf(target) == kindStation;
    case 2:
        return KindOf(target) == kindPort;
    default:
        return false;
    }
}

void THwConfigForm::DropTemplate(const TTemplateDragObject &source, const QModelIndex &target)
{
    if (!CanDropTemplate(source, target))
        return;
    TTempDetailList &details = *FData->TempDetailList;
    std::vector<TTempDetail *> stationRows, portRows, deviceRows;
    details.GetTemplate(stationRows, source.TemplateID, 0);
    details.GetTemplate(portRows, source.TemplateID, 1);
    details.GetTemplate(deviceRows, source.TemplateID, 2);
    // The rows of the template's own kind. If there are none, nothing can be made, and the front()
    // calls below depend on this check.
    const std::vector<TTempDetail *> &first =
        source.TemplateType == 0 ? stationRows : source.TemplateType == 1 ? portRows : deviceRows;
    if (first.empty())
        return;
    // The first item made: the root of the new branch.
    TConfigItem *root = nullptr;
    // The first call wins, so a parent has to be reported before its children: the station ahead
    // of its ports, a port ahead of its devices.
    const auto made = [&root](TConfigItem *item) {
        if (!root)
            root = item;
    };
    const auto stageDevice = [&](TConfigChange &change, TConfigItem &port, const TTempDetail &row) {
        auto device = std::make_unique<TDevice>();
        device->Assign(row);
        // The template row brings the type's ID; the pointer to the type itself has to be looked
        // up in the current list, as the icon is taken from it.
        device->DeviceType = FData->DevicesTypeList->Find(device->DeviceTypeID);
        device->PortID = port.ID();
        made(change.Add(*FData->DevicesList, std::move(device)));
    };
    // A port of the template with its devices (all of them for a port template).
    const auto stagePort = [&](TConfigChange &change, TConfigItem &station, const TTempDetail &row, bool portTemplate) {
        auto port = std::make_unique<TPort>();
        port->Assign(row);
        port->StationID = station.ID();
        // A port template lands on a station that may already have ports, so its name is made
        // unique. The ports of a station template come under a station that is new.
        if (portTemplate)
            FData->PortsList->GetUniqName(*port);
        TPort *added = change.Add(*FData->PortsList, std::move(port));
        made(added);
        // Owner holds the ID of the template row above. With a port row 11, devices with Owner 11
        // go to that port. A port template has a single port, so it takes all device rows without
        // the test.
        for (const TTempDetail *deviceRow : deviceRows)
            if (portTemplate || deviceRow->Owner == row.ID())
                stageDevice(change, *added, *deviceRow);
    };
    TConfigItem *parent = source.TemplateType == 0 ? nullptr : ItemOf(target.siblingAtColumn(0));
    std::unique_ptr<TStationEx> fresh;
    if (source.TemplateType == 0) {
        fresh = std::make_unique<TStationEx>();
        fresh->Assign(*stationRows.front());
        // An empty result means no free name was found; the drop ends with a beep before anything
        // is written.
        const QString name = FData->StationsList->GetUniqName(fresh->Name());
        if (name.isEmpty())
            return QApplication::beep();
        fresh->SetName(name);
        fresh->StationID = 0;
        fresh->IPPort = 0;   // stored without a port of its own
    }
    // Kept because fresh is moved into the change below, while the station is still needed
    // afterwards for its row.
    TStationEx *station = fresh.get();
    const bool written = RunChange(QStringLiteral("save \"%1\"").arg(station ? station->Name() : first.front()->Name()),
                                   [&](TConfigChange &change) {
        if (station) {
            // The ID must be there first, as the ports staged next copy it into their StationID.
            station->SetID(change.NewId(*FData->StationsList));
            made(station);
            for (const TTempDetail *portRow : portRows)
                stagePort(change, *station, *portRow, false);
            change.Add(*FData->StationsList, std::move(fresh));   // the till's row once its parts are there
        } else if (source.TemplateType == 1) {
            stagePort(change, *parent, *portRows.front(), true);
        } else {
            stageDevice(change, *parent, *deviceRows.front());
        }
    });
    if (!written)
        return;
    if (station)
        station->IPPort = DefaultStationPort;   // as the stored row reads back
    // The root's row brings the rows below it.
    const QModelIndex focus = parent ? AddHardwareRow(root, target.siblingAtColumn(0)) : AddHardwareRow(root);
    FocusRow(focus);
}

void THwConfigForm::MakeTemplate(const TConfigDragObject &source)
{
    // Asked again here, since the call comes queued from the drop and a dialog may have opened in
    // the meantime.
    if (FReadOnly || FRunning || !source.Item)
        return;
    QString name;
    FRunning = true;
    const bool confirmed =
        QueryStringEx(Translate(QStringLiteral("New Template")), Translate(QStringLiteral("Template name:")), name, false);
    FRunning = false;
    if (confirmed)
        AddTemplate(source, name);
}

void THwConfigForm::AddTemplate(const TConfigDragObject &source, const QString &name)
{
    // The drag may have outlived its row (erased meanwhile): take it only while it is there.
    if (FReadOnly || !source.Node.isValid() || name.trimmed().isEmpty() || ItemOf(source.Node) != source.Item)
        return;
    const int type = KindOf(source.Node);
    auto item = std::make_unique<TTemplate>();
    item->SetName(name.trimmed());
    item->TempType = type;
    // The template itself is moved into the change as its last step; this pointer gives its ID to
    // the rows before that and its name and ID to the list afterwards.
    TTemplate *added = item.get();
    const bool written = RunChange(QStringLiteral("save \"%1\"").arg(added->Name()), [&](TConfigChange &change) {
        added->SetID(change.NewId(*FData->TemplateList));
        // Writes one row per tree row, each naming the stored ID of the row above as its Owner,
        // with 0 at the top. A station stored as 10 has Owner 0, its port stored as 11 has Owner
        // 10, and that port's device has Owner 11. DropTemplate rebuilds the branch from these
        // numbers.
        const std::function<void(const QModelIndex &, int)> addRows = [&](const QModelIndex &row, int owner) {
            auto detail = std::make_unique<TTempDetail>();
            detail->TemplateID = added->ID();
            detail->Owner = owner;
            detail->Assign(*ItemOf(row));
            const int stored = change.Add(*FData->TempDetailList, std::move(detail))->ID();
            for (int i = 0; i < FHardwareRows->rowCount(row); ++i)
                addRows(FHardwareRows->index(i, 0, row), stored);
        };
        addRows(source.Node, 0);
        change.Add(*FData->TemplateList, std::move(item));   // the template shows once its rows are there
    });
    if (written)
        AddTemplateRow(added->ID(), added->Name(), type);
}

// ---- export ----

QTreeView *THwConfigForm::SheetView(int sheet) const
{
    // Gives null for a number out of range, such as the -1 of a tab widget without a current tab,
    // as well as for a sheet without a list.
    return sheet >= 0 && sheet < int(FSheetViews.size()) ? FSheetViews[sheet] : nullptr;
}

void THwConfigForm::SetSheetView(int sheet, QTreeView *view)
{
    if (sheet >= 0 && sheet < int(FSheetViews.size()))
        FSheetViews[sheet] = view;
}

std::unique_ptr<QMenu> THwConfigForm::ExportMenu()
{
    auto menu = std::make_unique<QMenu>();
    const bool enabled = SheetView(FSheets->currentIndex());
    QAction *excel = menu->addAction(Translate(QStringLiteral("Export to Excel")));
    excel->setEnabled(enabled);
    connect(excel, &QAction::triggered, this, &THwConfigForm::ExportToExcel);
    QAction *html = menu->addAction(Translate(QStringLiteral("Export to HTML")));
    html->setEnabled(enabled);
    connect(html, &QAction::triggered, this, &THwConfigForm::ExportToHtml);
    return menu;
}

void THwConfigForm::Print()
{
    FMenu = ExportMenu();
    if (QAction *button = GetCommandButton(CMD_PRINT))
        PopupMenu(button, FMenu.get());
    else
        PopupMenu(static_cast<QWidget *>(nullptr), FMenu.get());
}

void THwConfigForm::ExportSheet(const QString &fileName, TReportExportFormat format)
{
    const int sheet = FSheets->currentIndex();
    const QTreeView *view = SheetView(sheet);
    // Throws and does not just return, so that the caller can't take a missing file for a finished
    // export.
    if (!view)
        throw EReportError(QStringLiteral("Can not export report to ") + fileName + QStringLiteral(". Reason: the sheet has no list."));
    ReportExport::WriteTable(TreeExportTable(*view), fileName, format, FSheets->tabText(sheet));
}

void THwConfigForm::ExportAs(TReportExportFormat format)
{
    const bool excel = format == TReportExportFormat::Xlsx;
    const QString extension = excel ? QStringLiteral(".xlsx") : QStringLiteral(".html");
    const QString caption = Translate(excel ? QStringLiteral("Export to Excel") : QStringLiteral("Export to HTML"));
    const QString filter = Translate(excel ? QStringLiteral("Excel file") : QStringLiteral("HTML file")) +
                           (excel ? QStringLiteral("(*.xlsx)") : QStringLiteral("(*.html)"));
    const QString chosen = FileDialogs::SaveFileName(this, excel ? FileDialogs::TFileKind::Spreadsheet : FileDialogs::TFileKind::Html, caption, {}, filter);
    // An empty name means the user cancelled.
    if (chosen.isEmpty())
        return;
    const QString fileName = WithExtension(chosen, extension);
    try {
        // Lives inside the try block, so the normal cursor is back before the error message opens.
        TBusyCursor busy;
        ExportSheet(fileName, format);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return;
    }
    // Reached just after a successful export; opens the file in the program the system uses for
    // it.
    QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

bool THwConfigForm::AddItemShown(TConfigList &list, std::unique_ptr<TConfigItem> item)
{
    // Copied first, because the item is moved into the list and the message may still need its
    // name.
    const QString name = item->Name();
    QString reason;
    if (list.Add(std::move(item), &reason) >= 0)
        return true;
    MessageBoxes::ShowError(CanNotText(QStringLiteral("save \"%1\"").arg(name), reason), MessageBoxes::OkButton);
    return false;
}

// Runs stage to collect the writes, then commits them together. An exception from either step ends
// in a message and false, so callers must leave the tree alone unless this returns true. The
// action text, such as save "Till 1", becomes part of that message.
bool THwConfigForm::RunChange(const QString &action, const std::function<void(TConfigChange &)> &stage)
{
    try {
        TConfigChange change(action);
        stage(change);
        change.Commit();
        return true;
    } catch (const Exception &error) {
        MessageBoxes::ShowError(CanNotText(action, error.Message()), MessageBoxes::OkButton);
        return false;
    }
}

// The items must come children first, as DeleteHardware orders them. The written callback is
// handed to the change, which runs it as part of its own work, and not called after RunChange
// returns.
bool THwConfigForm::DeleteItems(const QString &action, const std::vector<TConfigItem *> &items,
                                const std::function<void()> &written)
{
    return RunChange(action, [&](TConfigChange &change) {
        FData->StageDelete(items, change);
        if (written)
            change.OnWritten(written);
    });
}

// Shows the reason for a failure itself, so callers have just to undo their own part:
// ChangeHardware passes the result to the dialog and DropConfig puts back the old parent ID.
bool THwConfigForm::SaveItem(TConfigItem &item)
{
    QString reason;
    if (item.Save(&reason))
        return true;
    MessageBoxes::ShowError(CanNotText(QStringLiteral("save \"%1\"").arg(item.Name()), reason), MessageBoxes::OkButton);
    return false;
}

void THwConfigForm::ExportToExcel()
{
    ExportAs(TReportExportFormat::Xlsx);
}

void THwConfigForm::ExportToHtml()
{
    ExportAs(TReportExportFormat::Html);
}
