/*
 * Shows the stock locations as a sortable tree, filtered by the chosen POS systems, and lets the
 * user add, add below and change them. The locations live in FStockList, FSource presents them to
 * the tree, and TStockEditor edits one at a time. After each accepted edit the list is told of the
 * change, UpdateTree filters again, and the edited location is made current. OpenView and
 * CloseView put the page's own menu on the Add button and take it off again.
 */
#include "purchasing/stock/StocksView.h"

#include "core/DataFilters.h"
#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "purchasing/stock/StockEditor.h"
#include "purchasing/stock/StockList.h"

#include <QAction>
#include <QDockWidget>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

TStocksView::TStocksView(QWidget *owner) : TFormCustomWithSidePanels(owner)
{
    setObjectName(QStringLiteral("TStocksView"));
    // Paired with DestroyStockList in the destructor. FSource keeps this pointer, so the list has
    // to exist first and go last.
    FStockList = CreateStockList();
    FSource = std::make_unique<TStockListSource>(FStockList);
    const auto caption = [](const char *text) { return Translate(QString::fromLatin1(text)); };
    // The tags choose the values and the order here sets the columns: the description comes first,
    // so it carries the tree's branches and is the column sorted at the start.
    FSource->SetColumns({
        {.Tag = 2, .Caption = caption("Description")},
        {.Tag = 1, .Caption = caption("ID"), .Kind = TqColumnKind::Integer},
        {.Tag = 3, .Caption = caption("Stock type")},
        {.Tag = 4, .Caption = caption("Account 1")},
        {.Tag = 5, .Caption = caption("Account 2")},
    });

    FTree = new QTreeView;
    FTree->setObjectName(QStringLiteral("tlStocks"));
    FTree->setModel(FSource.get());
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTree->setUniformRowHeights(true);
    FTree->setExpandsOnDoubleClick(false);
    FTree->setSortingEnabled(true);
    FTree->sortByColumn(0, Qt::AscendingOrder);
    auto *layout = new QVBoxLayout(MainDockPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FTree);
    connect(FTree, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && CommandEnable(CMD_CHANGE))
            Change();
    });

    FAddMenu = std::make_unique<QMenu>();
    FSubstock = FAddMenu->addAction(Translate(QStringLiteral("Substock")));
    // The focus moves while the menu is closed, so the entry is enabled or disabled each time the
    // menu opens. The handler below checks again before it acts.
    connect(FAddMenu.get(), &QMenu::aboutToShow, this, [this] { FSubstock->setEnabled(SubstockEnabled()); });
    connect(FSubstock, &QAction::triggered, this, [this] {
        if (SubstockEnabled())
            AddStock(true);
    });

    FPosFrame = AddPosSidePanel([this] { UpdateTree(); }, QStringLiteral("POS systems"));
    DockingManager()->addDockWidget(Qt::RightDockWidgetArea, PosSidePanel());
    FTree->expandAll();
}

TStocksView::~TStocksView()
{
    // FAddMenu is destroyed with this page, so the Add button has to let go of it. Then the tree
    // drops the model, the model goes, and the list it reads goes last.
    SetAddButtonMenu(nullptr);
    FTree->setModel(nullptr);
    FSource.reset();
    DestroyStockList();
}

void TStocksView::AfterConstruction()
{
    TFormCustomWithSidePanels::AfterConstruction();
    FTree->header()->resizeSection(0, 260);
    KeepViewLayout(*FTree, FormName());
}

// Puts a menu on the Add command, or removes it when `menu` is null. Each tool button showing the
// action is switched too: with a menu it gets a separate arrow, so a plain click still adds a
// location at the top command.
void TStocksView::SetAddButtonMenu(QMenu *menu)
{
    QAction *add = GetCommandButton(CMD_ADD);
    if (!add)
        return;
    add->setMenu(menu);
    for (QObject *object : add->associatedObjects())
        if (auto *button = qobject_cast<QToolButton *>(object))
            button->setPopupMode(menu ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
}

void TStocksView::OpenView()
{
    SetAddButtonMenu(FAddMenu.get());
    // The POS panel takes over the global filter before UpdateTree applies it, so panel and tree
    // agree when the page opens.
    FPosFrame->LoadGlobalFilter();
    UpdateTree();
}

void TStocksView::CloseView()
{
    SetAddButtonMenu(nullptr);
}

bool TStocksView::DoCommandEnable(int command) const
{
    switch (command) {
    case CMD_ADD: return true;
    case CMD_CHANGE: return FocusedStock() != nullptr;
    case CMD_ADD_SUBSTOCK: return FocusedStock() != nullptr;
    case CMD_QUIT: return TFormCustomWithSidePanels::DoCommandEnable(command);
    default: return false;
    }
}

TCommandSet TStocksView::AccessibleCommands() const
{
    TCommandSet set = 0;
    // Takes in each command number from CMD_ADD to CMD_ADD_SUBSTOCK, so a command numbered between
    // the two becomes accessible here as well.
    for (int command = CMD_ADD; command <= CMD_ADD_SUBSTOCK; ++command)
        set |= CommandBit(command);
    return set;
}

TCommandSet TStocksView::ConfigurableCommands() const
{
    return EditCommands | CommandBit(CMD_ADD_SUBSTOCK);
}

QString TStocksView::CommandName(int command) const
{
    return command == CMD_ADD_SUBSTOCK ? QStringLiteral("Add substock") : TFormCustomWithSidePanels::CommandName(command);
}

QAbstractItemView *TStocksView::MainGrid() const
{
    return FTree;
}

TStock *TStocksView::FocusedStock() const
{
    // Gives null when nothing is current or the current object is not a TStock; callers rely on
    // this check.
    return dynamic_cast<TStock *>(FSource->ObjectOfIndex(FTree->currentIndex()));
}

bool TStocksView::SubstockEnabled() const
{
    return CommandEnable(CMD_ADD_SUBSTOCK);
}

bool TStocksView::EditStock(TStock &stock)
{
    // When set, the hook stands in for the editor dialog, and its result decides in the same way
    // whether the edit counts.
    if (OnEditStock)
        return OnEditStock(stock);
    TStockEditor editor(this);
    return editor.Change(stock);
}

// Creates a location, lets the user edit it and adds it to the list once the edit is accepted.
// With `subStock` it first inherits from the focused location, and without a focused one nothing
// happens.
void TStocksView::AddStock(bool subStock)
{
    TStock *parent = subStock ? FocusedStock() : nullptr;
    if (subStock && !parent)
        return;
    std::unique_ptr<TqObject> item = FStockList->CreateItem();
    // The plain pointer stays valid after the item is moved into the list, because just the
    // ownership moves and not the object. If the edit is cancelled, `item` still owns the object
    // and deletes it.
    auto *stock = static_cast<TStock *>(item.get());
    if (parent)
        stock->InheritFrom(*parent);
    if (!EditStock(*stock))
        return;
    FStockList->Add(std::move(item));
    FStockList->DataChanged(stock);
    UpdateTree();
    // UpdateTree puts the focus back on the location that had it before, so the new one is made
    // current afterwards, with an index looked up in the refreshed tree.
    FTree->setCurrentIndex(FSource->IndexOfObject(stock));
}

void TStocksView::Change()
{
    TStock *stock = FocusedStock();
    if (!stock || !EditStock(*stock))
        return;
    FStockList->DataChanged(stock);
    UpdateTree();
    FTree->setCurrentIndex(FSource->IndexOfObject(stock));
}

void TStocksView::UpdateTree()
{
    TStockListFilter &filter = FSource->StockFilter();
    // Without a global filter the conditions already in the source's filter stay in force.
    if (const TPosFilterItem *global = GlobalPosFilter())
        filter.PosFilterItem().Assign(*global);
    QDockWidget *panel = PosSidePanel();
    // The panel shows an icon while the filter is active, so the user can tell that locations may
    // be left out. It is read after the new conditions have been assigned.
    panel->setProperty("BarImageIndex", filter.Active() ? 0 : -1);
    panel->setWindowIcon(filter.Active() ? panel->style()->standardIcon(QStyle::SP_FileDialogContentsView) : QIcon());
    // Remembered as an object, since indexes do not have to survive the refresh, and looked up
    // again once the tree has been expanded.
    TStock *focused = FocusedStock();
    FSource->RefreshFilter();
    FTree->expandAll();
    if (focused)
        FTree->setCurrentIndex(FSource->IndexOfObject(focused));
}
