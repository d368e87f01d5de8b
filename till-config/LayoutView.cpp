/*
 * Shows and edits floor plans: a tree of locations and layouts, the plan of the chosen one, and a
 * library of table pictures to drag onto it. The tree's current item leads to SetActiveLayout,
 * which writes the plan on display, hides its tables and loads the next element's. FActiveLayout
 * names the element whose tables are on the panel, and SaveLayout collects whatever is visible, so
 * the two have to change together. Commands that replace or delete the stored plan therefore set
 * FActiveLayout to null and hide the tables before the tree is loaded again. Table widgets are
 * hidden and reused rather than destroyed.
 */
#include "till-config/LayoutView.h"

#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "core/ProfileManager.h"
#include "core/ReportOpener.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "foundation/qroTreeListEx.h"
#include "platform/report/Report.h"
#include "platform/ui/FileDialogs.h"
#include "till-config/FloorPlanStream.h"
#include "till-config/LayoutDialogs.h"
#include "till-config/PosTable.h"
#include "till-config/TableLayouts.h"

#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace LayoutViewDetail {

// The background of the plan: its picture, the tables on it, and the drop target of the library.
class TLayoutPanel : public QWidget {
public:
    using QWidget::QWidget;
    // The view sets this directly and must call BackgroundChanged afterwards, which fits the
    // panel's size to it.
    QImage Background;
    // The position is in the panel's own coordinates, which are also those of the tables on it.
    std::function<void(int templateIndex, const QPoint &at)> OnDropTemplate;
    // Left unset, this puts no condition on a drop.
    std::function<bool()> CanDrop;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (!Background.isNull())
            painter.drawImage(0, 0, Background);
    }
    void dragEnterEvent(QDragEnterEvent *event) override { Accept(event); }
    void dragMoveEvent(QDragMoveEvent *event) override { Accept(event); }
    void dropEvent(QDropEvent *event) override
    {
        if (!Accept(event))
            return;
        bool ok = false;
        // The data is the entry's row as decimal text, as the library's list box writes it;
        // anything that is not a number is ignored.
        const int index = event->mimeData()->data(QLatin1String(TableTemplateMime)).toInt(&ok);
        if (ok && OnDropTemplate)
            OnDropTemplate(index, event->position().toPoint());
    }

private:
    // One test for enter, move and drop, so the cursor promises just what the drop will do.
    template <class E>
    bool Accept(E *event)
    {
        const bool accepted = event->mimeData()->hasFormat(QLatin1String(TableTemplateMime)) && (!CanDrop || CanDrop());
        if (accepted)
            event->acceptProposedAction();
        else
            event->ignore();
        return accepted;
    }
};

// The library's list box: entries carry their picture, and a drag carries the entry's index.
class TTemplateListBox : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    // A format of its own in place of the usual item data, so the panel can tell a library entry
    // from any other drag.
    QStringList mimeTypes() const override { return {QLatin1String(TableTemplateMime)}; }
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override
    {
        // Without data the view starts no drag.
        if (items.isEmpty())
            return nullptr;
        auto *data = new QMimeData;
        // The row doubles as the index into FTemplates, which holds because FillTemplates adds the
        // entries in that order.
        data->setData(QLatin1String(TableTemplateMime), QByteArray::number(row(items.first())));
        return data;
    }
};

// An entry: the picture shrunk to fit 3 pixels inside its row, centred, on the selection colour.
class TTemplateDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QImage picture = index.data(Qt::UserRole).value<QImage>();
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect, selected ? QColor(0xCD, 0xD6, 0xFF) : option.palette.base().color());
        if (picture.isNull())
            return;
        const QRect space = option.rect.adjusted(3, 3, -3, -3);
        QSize size = picture.size();
        // Pictures are only ever shrunk, never enlarged; the test for a positive space also avoids
        // a division by zero.
        if (space.width() > 0 && space.height() > 0 && (size.width() > space.width() || size.height() > space.height())) {
            // The larger ratio wins, so both sides fit and the proportions stay: 200 by 100 in a
            // space of 100 by 80 gives r = 2 and a size of 100 by 50.
            const double r = std::max(double(size.height()) / space.height(), double(size.width()) / space.width());
            size = QSize(int(std::lround(size.width() / r)), int(std::lround(size.height() / r)));
        }
        const QPoint at(space.left() + (space.width() - size.width()) / 2, space.top() + (space.height() - size.height()) / 2);
        painter->drawImage(QRect(at, size), picture);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QImage picture = index.data(Qt::UserRole).value<QImage>();
        // The 6 pixels are the 3 above and 3 below that paint() leaves free, so a row offers the
        // picture's full height and shrinking normally comes from the width. An entry without a
        // picture takes no height.
        return QSize(option.rect.width(), picture.isNull() ? 0 : picture.height() + 6);
    }
};

QString BitmapFilter()
{
    // The pattern is added outside the translated text, so it is there whatever the translation
    // contains.
    return LayoutText("Bitmaps (*.bmp)") + QStringLiteral(" (*.bmp)");
}

} // namespace LayoutViewDetail

using namespace LayoutViewDetail;

TLayoutView::TLayoutView(QWidget *owner) : TFormCustomWithSidePanels(owner)
{
    setObjectName(QStringLiteral("TLayoutView"));
    SetDelConfirmation(false);   // the page asks itself, for a location or a layout

    FHeader = new QLabel;
    FHeader->setObjectName(QStringLiteral("LayLabel"));
    QFont headerFont = FHeader->font();
    headerFont.setBold(true);
    headerFont.setPointSize(headerFont.pointSize() + 2);
    FHeader->setFont(headerFont);
    FHeader->setContentsMargins(6, 4, 6, 4);
    FScroll = new QScrollArea;
    FScroll->setObjectName(QStringLiteral("ImageScrollBox"));
    FScroll->setAlignment(Qt::AlignCenter);   // a plan smaller than the box is centred
    auto *panel = new TLayoutPanel;
    panel->setObjectName(QStringLiteral("ImgPanel"));
    panel->setAcceptDrops(true);
    // The conditions are looked up at each drag event, so a change of the active element takes
    // effect at once.
    panel->CanDrop = [this] { return FActiveLayout != nullptr && Working(); };
    panel->OnDropTemplate = [this](int index, const QPoint &at) { DropTemplate(index, at); };
    FPanel = panel;
    // The panel has no size until a background is loaded.
    FPanel->resize(0, 0);
    FScroll->setWidget(FPanel);
    auto *mainLayout = new QVBoxLayout(MainDockPanel());
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addWidget(FHeader);
    mainLayout->addWidget(FScroll, 1);

    // " Locations": the locations with their layouts.
    QDockWidget *locations = FilterPanel();
    locations->setWindowTitle(LayoutText(" Locations"));
    FTree = new QTreeWidget;
    FTree->setObjectName(QStringLiteral("LocationsTreeList"));
    FTree->setColumnCount(2);
    // The ID column is hidden; the name comes first, so the tree's branches show beside it.
    FTree->setHeaderLabels({LayoutText("Name"), LayoutText("ID")});
    FTree->setColumnHidden(1, true);
    FTree->setHeaderHidden(true);
    locations->setWidget(FTree);
    DockingManager()->addDockWidget(Qt::LeftDockWidgetArea, locations);
    locations->show();
    // Every way of moving through the tree, by mouse, keyboard or code, ends here, and with it the
    // saving of the plan left behind.
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this] { SetActiveLayout(NodeElement()); });
    connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this] { TreeDoubleClicked(); });

    // " Table templates": the library of table pictures with its menu.
    auto *box = new TTemplateListBox;
    box->setObjectName(QStringLiteral("TablesListBox"));
    box->setItemDelegate(new TTemplateDelegate(box));
    box->setDragDropMode(QAbstractItemView::DragOnly);
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    FTemplatesBox = box;
    FTemplatesPanel = new QDockWidget(LayoutText(" Table templates"));
    FTemplatesPanel->setObjectName(QStringLiteral("TemplatesPanel"));
    // Floating is left out: the panel can be closed and moved between dock areas only.
    FTemplatesPanel->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    FTemplatesPanel->setWidget(box);
    DockingManager()->addDockWidget(Qt::LeftDockWidgetArea, FTemplatesPanel);
    DockingManager()->splitDockWidget(locations, FTemplatesPanel, Qt::Vertical);
    connect(box, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu;
        QAction *add = menu.addAction(LayoutText("Add..."), this, &TLayoutView::AddTemplate);
        QAction *del = menu.addAction(LayoutText("Delete"), this, &TLayoutView::DeleteTemplate);
        // The menu is built anew at each request, so the states are those of this moment. Deleting
        // also needs a selected entry.
        add->setEnabled(Working() && FTemplates && FTemplates->IsOpen() && CommandEnable(CMD_CHANGE));
        del->setEnabled(Working() && FTemplates && FTemplates->Count() > 0 && FTemplatesBox->currentRow() >= 0
                        && CommandEnable(CMD_CHANGE));
        menu.exec(FTemplatesBox->viewport()->mapToGlobal(at));
    });

    // " POS systems": the program-wide station filter.
    FPosFrame = AddPosSidePanel([this] { UpdateLocationView(); });
    FPosPanel = PosSidePanel();
    DockingManager()->addDockWidget(Qt::LeftDockWidgetArea, FPosPanel);
    // Templates and POS systems share one place as tabs; raise() then brings the templates to the
    // front.
    DockingManager()->tabifyDockWidget(FTemplatesPanel, FPosPanel);
    FTemplatesPanel->raise();

    // The menu of a table on the plan.
    FTableMenu = new QMenu(this);
    // These actions work on FTableUnderMenu, which the table's mouse handler sets before it opens
    // the menu.
    FTableMenu->addAction(LayoutText("Change..."), this, [this] {
        if (FTableUnderMenu)
            EditTable(*FTableUnderMenu);
    });
    FTableMenu->addAction(LayoutText("Delete"), this, [this] {
        if (FTableUnderMenu)
            HideTable(*FTableUnderMenu);
    });
    FTableMenu->addAction(LayoutText("Change sticker..."), this, [this] {
        if (FTableUnderMenu)
            EditSticker(*FTableUnderMenu);
    });

    // Comes last because it fills the template box and so needs the widgets created above.
    OpenData();
}

TLayoutView::~TLayoutView()
{
    // Leaving the page writes the plan, as changing to another element does.
    if (Working())
        SaveLayout(FActiveLayout);
    // Members are destroyed after this body, so the tree gives up its pointers to the elements
    // while the location list still exists.
    FActiveLayout = nullptr;
    FTree->clear();
}

void TLayoutView::OpenData()
{
    const QString folder = DravikSettings().DataPath;
    try {
        // The three belong together: if one fails, the catch drops both the tables and the list,
        // so no command works on half-opened data.
        FTables = std::make_unique<TRestaurantTables>(folder);
        FLocationFilter = std::make_unique<TLocationFilter>();
        FLocationList = std::make_unique<TLayoutLocationList>(folder);
    } catch (const Exception &error) {
        // The page stays open without data, its commands off.
        FOpenError = error.Message();
        FLocationList.reset();
        FTables.reset();
        ShowError(QStringLiteral("open the tables layout"), error.Message());
        return;
    }
    // Reached only when the data opened; after an error FTemplates stays null, which the template
    // methods check for.
    FTemplates = std::make_unique<TTableShapeList>(folder);
    FillTemplates();
}

void TLayoutView::ShowError(const QString &action, const QString &reason)
{
    // The same text goes to the log and to the user.
    Logger()->Log(CanNotText(action, reason), ltError);
    MessageBoxes::ShowError(CanNotText(action, reason), MessageBoxes::OkButton);
}

void TLayoutView::AfterConstruction()
{
    TFormCustomWithSidePanels::AfterConstruction();
}

void TLayoutView::OpenView()
{
    // Only who may change the plans can drag tables onto them.
    FTemplatesBox->setDragEnabled(Working() && CommandEnable(CMD_CHANGE));
    // The station filter is loaded first because UpdateLocationView selects the locations by it.
    FPosFrame->LoadGlobalFilter();
    UpdateLocationView();
}

TCommandSet TLayoutView::AccessibleCommands() const
{
    return CommandBit(CMD_ADD) | CommandBit(CMD_CHANGE) | CommandBit(CMD_ERASE) | CommandBit(CMD_PREVIEW)
           | CommandBit(CMD_PRINT) | CommandBit(CMD_QUIT);
}

bool TLayoutView::GetCommandEnable(int command) const
{
    switch (command) {
    case CMD_ADD:
    case CMD_CHANGE:
    case CMD_ERASE: return Working();
    // Printing needs a plan on display, while the commands above only open menus whose entries
    // check for themselves.
    case CMD_PREVIEW:
    case CMD_PRINT: return Working() && FActiveLayout != nullptr;
    default: return TFormCustomWithSidePanels::GetCommandEnable(command);
    }
}

// ---- the tree and the active element ----

TLayoutElement *TLayoutView::NodeElement() const
{
    // Each tree item carries its element's address as a void pointer in its UserRole data; no
    // current item gives nullptr.
    const QTreeWidgetItem *item = FTree->currentItem();
    return item ? static_cast<TLayoutElement *>(item->data(0, Qt::UserRole).value<void *>()) : nullptr;
}

void TLayoutView::FocusElement(TLayoutElement *element)
{
    // Falls back from the element's own node to the first location, and with an empty tree to no
    // plan at all.
    if (element && element->Node) {
        FTree->setCurrentItem(element->Node);
    } else if (FTree->topLevelItemCount() > 0) {
        FTree->setCurrentItem(FTree->topLevelItem(0));
    } else {
        SetActiveLayout(nullptr);
    }
    // setCurrentItem sends no signal when the item is current already, so the element is set
    // explicitly. If the signal did its work, this call returns at once.
    SetActiveLayout(NodeElement());
}

// Loads the locations again under the current station filter. Without an element, the one on
// display keeps the focus.
void TLayoutView::UpdateLocationView(TLayoutElement *element)
{
    if (!Working())
        return;
    if (!element)
        element = FActiveLayout;
    if (const TPosFilterItem *global = GlobalPosFilter())
        FLocationFilter->PosFilterItem().Assign(*global);
    // The order matters: the filter is set before Select uses it, and the tree is filled before
    // FocusElement looks for the element's node in it.
    FLocationList->Select(FLocationFilter.get());
    FLocationList->LoadTreeView(*FTree);
    FocusElement(element);
}

void TLayoutView::SetActiveLayout(TLayoutElement *element)
{
    // The same element is neither saved nor loaded again. A caller that wants it shown afresh has
    // to set FActiveLayout to null first.
    if (element == FActiveLayout)
        return;
    // Saving must come before ResetLayout: it collects the visible tables, and after hiding them
    // it would write an empty plan.
    SaveLayout(FActiveLayout);
    ResetLayout();
    if (element) {
        // All elements of a location share its picture, so moving between its layouts leaves the
        // background as it is.
        if (!FActiveLayout || FActiveLayout->Location() != element->Location()) {
            static_cast<TLayoutPanel *>(FPanel)->Background = element->Image();
            BackgroundChanged();
        }
        FActiveLayout = element;
        // The tables about to be loaded are the stored ones, so nothing counts as changed yet.
        FPlanChanged = false;
        LoadLayoutFromStream(*element);
        FHeader->setText(element->Title());
    } else {
        FActiveLayout = nullptr;
        static_cast<TLayoutPanel *>(FPanel)->Background = QImage();
        BackgroundChanged();
        FHeader->clear();
    }
}

// Writes the visible tables as the element's plan, so it must be called only for the element on
// display. Errors are shown here and not passed on; callers carry on after a failed save.
void TLayoutView::SaveLayout(TLayoutElement *element)
{
    if (!element || !FLocationList)
        return;
    // Who may not change the plans changed nothing to write.
    if (!CommandEnable(CMD_CHANGE))
        return;
    // A plan that could not be read stays as stored until the user changed what is shown for it.
    if (element->Damaged && !FPlanChanged)
        return;
    std::vector<TFloorPlanTable> tables;
    for (TPosTable *table : VisibleTables())
        tables.push_back(table->Stored());
    // A plan that had no data and still has no tables stays without data. If the user removed the
    // last table, an empty plan is written instead, replacing the old one.
    const QByteArray stream = tables.empty() && element->Tables.isEmpty() ? QByteArray() : FloorPlanStream::Write(tables);
    const QByteArray before = element->Tables;
    // The save takes the tables from the element, so they are set first and put back if it fails.
    element->Tables = stream;
    try {
        FLocationList->SaveLayout(*element);
        // What is stored now was written from the tables on display, so the plan no longer counts
        // as damaged.
        element->Damaged = false;
    } catch (const Exception &error) {
        element->Tables = before;
        ShowError(QStringLiteral("save the tables layout \"%1\"").arg(element->Title()), error.Message());
    }
}

void TLayoutView::ResetLayout()
{
    // Hidden tables stay in FTableList as a reserve for TakeTable.
    for (TPosTable *table : FTableList)
        table->hide();
}

// Hands out a hidden table after a Reset, or creates one when all are in use. The caller must show
// it before asking for the next, because a table still hidden would be handed out again.
TPosTable *TLayoutView::TakeTable()
{
    for (TPosTable *table : FTableList)
        if (table->isHidden()) {
            table->Reset();
            return table;
        }
    // The panel is the parent, which makes table positions plan coordinates.
    auto *table = new TPosTable(FPanel);
    // The handlers are set once, at creation, and stay through every reuse; the right to change is
    // therefore tested when the event comes, not here.
    table->OnDblClick = [this](TDragImage *sender) {
        if (CommandEnable(CMD_CHANGE))
            EditTable(*static_cast<TPosTable *>(sender));
    };
    table->OnMouseDown = [this](TDragImage *sender, QMouseEvent *event) {
        if (event->button() != Qt::RightButton || !CommandEnable(CMD_CHANGE))
            return;
        // popup() returns at once, so the table has to be remembered for the action chosen later.
        FTableUnderMenu = static_cast<TPosTable *>(sender);
        FTableMenu->popup(event->globalPosition().toPoint());
    };
    table->OnDragEnd = [this](TDragImage *, int, int) { PlanChanged(); };
    FTableList.push_back(table);
    return table;
}

void TLayoutView::LoadLayoutFromStream(TLayoutElement &element)
{
    std::vector<TFloorPlanTable> stored;
    try {
        // The whole plan is read before any table is taken, so a damaged one shows no tables
        // rather than some of them.
        stored = FloorPlanStream::Read(element.Tables);
    } catch (const EFloorPlanError &error) {
        // This mark makes SaveLayout leave the stored bytes alone until the user changes the plan.
        element.Damaged = true;
        ShowError(QStringLiteral("show the tables of \"%1\"").arg(element.Title()),
                  QStringLiteral("its floor plan is damaged (%1). It is kept as it is until this plan is changed and saved.")
                      .arg(error.Message()));
        return;
    }
    const bool canDrag = CommandEnable(CMD_CHANGE);
    for (const TFloorPlanTable &data : stored) {
        TPosTable *table = TakeTable();
        table->LoadFrom(data);
        // Without the right to change, the tables are shown but locked.
        table->SetLocked(!canDrag);
        table->show();
    }
}

std::vector<TPosTable *> TLayoutView::VisibleTables() const
{
    std::vector<TPosTable *> visible;
    for (TPosTable *table : FTableList)
        if (!table->isHidden())
            visible.push_back(table);
    return visible;
}

void TLayoutView::BackgroundChanged()
{
    const QImage &background = static_cast<TLayoutPanel *>(FPanel)->Background;
    // The fixed size tells the scroll area how far to scroll; without a picture the panel shrinks
    // to nothing.
    FPanel->setFixedSize(background.isNull() ? QSize(0, 0) : background.size());
    FPanel->update();
}

// ---- tables on the plan ----

TPosTable *TLayoutView::DropTemplate(int templateIndex, const QPoint &at)
{
    if (!FActiveLayout || !Working() || !FTemplates || templateIndex < 0 || templateIndex >= FTemplates->Count())
        return nullptr;
    // Taken before the dialog opens, so the table gets the picture that was dropped.
    const QImage picture = FTemplates->Shape(templateIndex)->Bmp;
    // A number of 0 makes the dialog start with an empty number field.
    int number = 0, split = 1, seats = 1;
    QString name;
    // Cancelling returns before a table is taken, so there is nothing to undo.
    if (!GetNumberOfTable(number, split, seats, name, FTables->NameWidth(), this))
        return nullptr;
    TPosTable *table = TakeTable();
    table->raise();
    table->SetImage(picture);
    table->SetTableName(FTables->HasName() ? name : QString());
    table->SetNumber(QString::number(number));
    table->SetSeats(seats);
    table->SetCanDrag(true);
    table->SetLocked(false);
    // Done before the move because the table is centred on the drop point by its size: 40 by 30
    // dropped at 100, 80 goes to 80, 65.
    table->RemakeImage();
    table->move(at.x() - table->width() / 2, at.y() - table->height() / 2);
    table->show();
    PlanChanged();
    // A failed write of the table's records is reported, but the table stays on the plan.
    try {
        FTables->WriteSubTables(number, split, FActiveLayout->Location()->ID(), name, 0);
    } catch (const Exception &error) {
        ShowError(QStringLiteral("write table %1").arg(number), error.Message());
    }
    return table;
}

void TLayoutView::EditTable(TPosTable &table)
{
    if (!FActiveLayout || !Working())
        return;
    bool isNumber = false;
    int number = table.Number().toInt(&isNumber);
    // A number that cannot be read counts as none, and the dialog shows an empty field.
    if (!isNumber)
        number = 0;
    QString name;
    int seats = 0;
    // GetNumberOfTable overwrites `number`, so the old values are kept to find out below which
    // records are no longer used.
    int oldNumber = number, oldSplit = 0;
    try {
        // Gives the split count and fills in name and seats through the pointers. If reading
        // fails, the dialog does not open, so unread values cannot be written back.
        oldSplit = FTables->SplitCount(number, &name, &seats);
    } catch (const Exception &error) {
        ShowError(QStringLiteral("read table %1").arg(number), error.Message());
        return;
    }
    int split = oldSplit;
    if (!GetNumberOfTable(number, split, seats, name, FTables->NameWidth(), this))
        return;
    // The plan takes the new values first; a failure to write the records is reported and does not
    // undo them.
    table.SetTableName(FTables->HasName() ? name : QString());
    table.SetNumber(QString::number(number));
    table.SetSeats(seats);
    table.RemakeImage();
    PlanChanged();
    try {
        FTables->WriteSubTables(number, split, FActiveLayout->Location()->ID(), name, seats);
        // Sub-tables no longer used go; a new number leaves the old table's records alone.
        if (number == oldNumber && split < oldSplit)
            FTables->DeleteSubTables(number, split, oldSplit);
    } catch (const Exception &error) {
        ShowError(QStringLiteral("write table %1").arg(number), error.Message());
    }
}

void TLayoutView::HideTable(TPosTable &table)
{
    // Hiding is all it takes to delete: a hidden table is not collected at the next save and is
    // free for reuse. The table's records are not touched here.
    table.hide();
    table.SetSelected(false);
    PlanChanged();
}

void TLayoutView::EditSticker(TPosTable &table)
{
    // The editor moves the sticker while it is open, so the old position is noted first and put
    // back on cancel.
    const int x = table.StickerX(), y = table.StickerY();
    TStickerEditor editor(this);
    if (editor.Edit(table)) {
        PlanChanged();
        return;
    }
    table.SetStickerX(x);
    table.SetStickerY(y);
}

// ---- the ribbon's menus ----

std::unique_ptr<QMenu> TLayoutView::CommandMenu(TMenuMode mode)
{
    FMenuMode = mode;
    auto menu = std::make_unique<QMenu>();
    const bool active = FActiveLayout != nullptr && Working();
    // The active element may be a location or one of its layouts; the entries for layouts need the
    // latter.
    const bool layout = active && dynamic_cast<TLayout *>(FActiveLayout) != nullptr;
    switch (mode) {
    case mmAdd:
        menu->addAction(LayoutText("Location..."), this, &TLayoutView::AddLocation)->setEnabled(Working());
        // A layout can be added only to a location that has a background; AddLayout tests the same
        // again.
        menu->addAction(LayoutText("Layout..."), this, &TLayoutView::AddLayout)
            ->setEnabled(active && !FActiveLayout->Location()->Background.isNull());
        break;
    case mmChange:
        menu->addAction(LayoutText("Location..."), this, &TLayoutView::ChangeLocation)->setEnabled(active);
        menu->addAction(LayoutText("Layout..."), this, &TLayoutView::ChangeLayout)->setEnabled(layout);
        menu->addSeparator();
        menu->addAction(LayoutText("Background..."), this, &TLayoutView::ChangeBackground)->setEnabled(active);
        break;
    case mmDelete:
        menu->addAction(LayoutText("Location"), this, &TLayoutView::DeleteLocation)->setEnabled(active);
        menu->addAction(LayoutText("Layout"), this, &TLayoutView::DeleteLayout)->setEnabled(layout);
        break;
    default: break;
    }
    return menu;
}

void TLayoutView::Add()
{
    // FMenu owns the menu, so it outlives this call; opening any of the three menus replaces the
    // one before.
    FMenu = CommandMenu(mmAdd);
    PopupMenu(GetCommandButton(CMD_ADD), FMenu.get());
}

void TLayoutView::Change()
{
    FMenu = CommandMenu(mmChange);
    PopupMenu(GetCommandButton(CMD_CHANGE), FMenu.get());
}

void TLayoutView::Delete()
{
    FMenu = CommandMenu(mmDelete);
    PopupMenu(GetCommandButton(CMD_ERASE), FMenu.get());
}

void TLayoutView::TreeDoubleClicked()
{
    if (!CommandEnable(CMD_CHANGE) || !FActiveLayout)
        return;
    // A double click edits whatever kind of element is active.
    if (dynamic_cast<TLayout *>(FActiveLayout))
        ChangeLayout();
    else
        ChangeLocation();
}

void TLayoutView::AddLocation()
{
    if (!Working())
        return;
    try {
        TLocationDlg dialog(*FLocationList, this);
        // A cancelled dialog gives nullptr and leaves the view as it is; a new location is loaded
        // into the tree and gets the focus.
        if (TLayoutLocation *location = dialog.NewLocation())
            UpdateLocationView(location);
    } catch (const Exception &error) {
        ShowError(QStringLiteral("add the location"), error.Message());
    }
}

void TLayoutView::AddLayout()
{
    if (!FActiveLayout || FActiveLayout->Location()->Background.isNull())
        return;
    try {
        TLayoutDlg dialog(*FLocationList, this);
        // The new layout belongs to the active element's location, even if that element is itself
        // a layout.
        if (TLayout *layout = dialog.AddNew(*FActiveLayout->Location()))
            UpdateLocationView(layout);
    } catch (const Exception &error) {
        ShowError(QStringLiteral("add the layout"), error.Message());
    }
}

void TLayoutView::ChangeLocation()
{
    if (!FActiveLayout)
        return;
    TLayoutLocation *location = FActiveLayout->Location();
    // The plan shown is written first, so the dialog copies and keeps what the user sees.
    SaveLayout(FActiveLayout);
    // The plan has just been handed to the store, so changes are counted anew from here.
    FPlanChanged = false;
    try {
        TLocationDlg dialog(*FLocationList, this);
        if (!dialog.ChangeLocation(*location))
            return;
    } catch (const Exception &error) {
        ShowError(QStringLiteral("change the location"), error.Message());
        return;
    }
    if (FActiveLayout == location) {
        // Shown again from its stored tables: "Update location from" may have replaced them.
        FActiveLayout = nullptr;
        ResetLayout();
        UpdateLocationView(location);
    } else {
        // A layout is on display and its tables did not change, so refreshing the tree is enough.
        UpdateLocationView();
    }
}

void TLayoutView::ChangeLayout()
{
    auto *layout = dynamic_cast<TLayout *>(FActiveLayout);
    if (!layout)
        return;
    // Written first so that the dialog starts from the plan the user sees.
    SaveLayout(layout);
    FPlanChanged = false;
    try {
        TLayoutDlg dialog(*FLocationList, this);
        if (!dialog.Change(*layout))
            return;
    } catch (const Exception &error) {
        ShowError(QStringLiteral("change the layout"), error.Message());
        return;
    }
    // As in ChangeLocation, the layout must be loaded afresh, since "Copy from" may have replaced
    // its tables.
    FActiveLayout = nullptr;
    ResetLayout();
    UpdateLocationView(layout);
}

void TLayoutView::ChangeBackground()
{
    if (!FActiveLayout)
        return;
    const QString fileName = FileDialogs::OpenFileName(this, FileDialogs::TFileKind::Picture, LayoutText("Background..."), BitmapFilter());
    if (!fileName.isEmpty())
        SetBackground(fileName);
}

bool TLayoutView::SetBackground(const QString &fileName)
{
    if (!FActiveLayout)
        return false;
    QFile file(fileName);
    // A file that cannot be opened gives an empty image and so ends in the same message as one
    // that is no bitmap.
    const QImage picture = file.open(QIODevice::ReadOnly) ? FloorPlanStream::DecodeBmp(file.readAll()) : QImage();
    if (picture.isNull()) {
        ShowError(QStringLiteral("load the background"), QStringLiteral("%1 is no bitmap").arg(fileName));
        return false;
    }
    TLayoutLocation *location = FActiveLayout->Location();
    // Kept so that the location returns to its stored picture if saving fails.
    const QImage before = location->Background;
    location->Background = picture;
    try {
        FLocationList->SaveLayout(*location);
    } catch (const Exception &error) {
        location->Background = before;
        ShowError(QStringLiteral("save the background"), error.Message());
        return false;
    }
    // The panel is set directly, because SetActiveLayout changes the picture only when the
    // location changes. This happens after the save, so a failure leaves the display alone.
    static_cast<TLayoutPanel *>(FPanel)->Background = picture;
    BackgroundChanged();
    return true;
}

void TLayoutView::DeleteLayout()
{
    auto *layout = dynamic_cast<TLayout *>(FActiveLayout);
    if (!layout || !CanDelete())
        return;
    // Fetched now, since the layout must not be used after it is deleted; the location then takes
    // the focus.
    TLayoutLocation *location = layout->Location();
    // With no active element, nothing tries to save into the deleted layout when the tree's
    // current item changes.
    FActiveLayout = nullptr;   // the plan shown goes with it
    ResetLayout();
    try {
        FLocationList->DeleteLayout(layout);
    } catch (const Exception &error) {
        ShowError(QStringLiteral("delete the layout"), error.Message());
    }
    // Runs after a failure too, so the plan hidden above gives way to a fresh view of the
    // location.
    UpdateLocationView(location);
}

void TLayoutView::DeleteLocation()
{
    if (!FActiveLayout || !CanDelete())
        return;
    TLayoutLocation *location = FActiveLayout->Location();
    TLayoutLocation *before = nullptr;
    // Looks for the location above in the tree, to focus it afterwards; the first row, or a
    // location without a node, has none.
    const int row = location->Node ? FTree->indexOfTopLevelItem(location->Node) : -1;
    if (row > 0)
        before = static_cast<TLayoutLocation *>(FTree->topLevelItem(row - 1)->data(0, Qt::UserRole).value<void *>());
    FActiveLayout = nullptr;
    ResetLayout();
    try {
        FLocationList->DeleteLayout(location);
    } catch (const Exception &error) {
        ShowError(QStringLiteral("delete the location"), error.Message());
    }
    FLocationList->LoadTreeView(*FTree);
    // `before` points to the location rather than to a tree item, so it stays usable after the
    // tree is filled again; its node is looked up only now.
    if (before && before->Node)
        FTree->setCurrentItem(before->Node);
    else
        SetActiveLayout(nullptr);
}

// Rows and template indexes must stay equal, since dragging and deleting both go by the row. The
// box is therefore rebuilt as a whole after each change.
void TLayoutView::FillTemplates()
{
    FTemplatesBox->clear();
    if (!FTemplates)
        return;
    for (int i = 0; i < FTemplates->Count(); ++i) {
        auto *item = new QListWidgetItem(FTemplatesBox);
        item->setData(Qt::UserRole, FTemplates->Shape(i)->Bmp);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    }
}

void TLayoutView::AddTemplate()
{
    if (!FTemplates)
        return;
    const QString fileName = FileDialogs::OpenFileName(this, FileDialogs::TFileKind::Picture, LayoutText("Add..."), BitmapFilter());
    if (fileName.isEmpty())
        return;
    try {
        // The box is refilled only when a template was really added, and its last entry is then
        // selected.
        if (FTemplates->AddTemplate(fileName)) {
            FillTemplates();
            FTemplatesBox->setCurrentRow(FTemplates->Count() - 1);
        }
    } catch (const Exception &error) {
        ShowError(QStringLiteral("add the table picture"), error.Message());
    }
}

void TLayoutView::DeleteTemplate()
{
    const int row = FTemplatesBox->currentRow();
    // The row is checked against the library itself, not just the box, before the user is asked.
    if (!FTemplates || row < 0 || row >= FTemplates->Count() || !CanDelete())
        return;
    try {
        FTemplates->DeleteTemplate(row);
    } catch (const Exception &error) {
        ShowError(QStringLiteral("delete the table picture"), error.Message());
    }
    // Refilled after a failure as well, so the box shows what the library holds.
    FillTemplates();
}

// ---- printing ----

QImage TLayoutView::MakeLayoutImage() const
{
    const QImage &background = static_cast<TLayoutPanel *>(FPanel)->Background;
    // Without a background there is no plan to draw, and the result is an empty image.
    if (background.isNull())
        return {};
    // Painting goes to an image of its own, so the tables do not end up in the background on
    // display.
    QImage plan = background.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&plan);
    for (TPosTable *table : VisibleTables()) {
        // Brings the table's picture up to date before it is drawn; tables lying wholly outside
        // the plan are left out.
        table->UpdateImage();
        if (table->geometry().intersects(plan.rect()))
            painter.drawImage(table->pos(), table->Picture());
    }
    return plan;
}

bool TLayoutView::PrepareReport(TReport &report)
{
    const QString title = FHeader->text();
    const QImage plan = MakeLayoutImage();
    // The callback holds references to `title` and `plan`, so it may be used only while this
    // method runs.
    return openReport(QStringLiteral("TableLayout"), QStringLiteral("%1 - %2").arg(LayoutText("Tables layout"), title), report,
                      [&](const QString &, TReport &opened) {
                          // The title is a value of the report, never part of its script.
                          opened.SetVariable(QStringLiteral("Name"), title);
                          opened.SetPicture(QStringLiteral("Bmp"), plan);
                      });
}

void TLayoutView::MakeReport(bool toPrinter)
{
    if (!FActiveLayout || !Working())
        return;
    try {
        TReport report;
        // A report that could not be prepared ends the command without printing.
        if (!PrepareReport(report))
            return;
        report.PrintOrPreview(toPrinter, this);
    } catch (const Exception &error) {
        ShowError(QStringLiteral("print the tables layout"), error.Message());
    }
}

void TLayoutView::Preview()
{
    MakeReport(false);
}

void TLayoutView::Print()
{
    MakeReport(true);
}
