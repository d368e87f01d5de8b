/*
 * Shows the choice products as a two-level grid, each group with its products below it, and runs
 * the commands that add, change, delete, preview and print them. TChoiProdRows turns the filtered
 * list into rows whose keys lead back to an item and a product position; the view asks it for the
 * focused item before a command and for the new index afterwards. A change ends in a full rebuild
 * of the rows, so model indexes must not be kept across one; the item pointer and position are
 * carried over instead. FRunning holds back further commands while a dialog is open.
 */
#include "keyboards/ChoiProdTreeView.h"

#include "core/DataFilters.h"
#include "core/DataHelpers.h"
#include "core/DravikData.h"
#include "core/DeleteDlg.h"
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/Money.h"
#include "foundation/qroTreeListEx.h"
#include "keyboards/ChoiProd.h"
#include "keyboards/ChoiProdDlg.h"
#include "keyboards/ChoiReports.h"
#include "platform/db/Table.h"
#include "platform/report/Report.h"
#include "plugin-api/TallricPage.h"
#include "products/ProductsList.h"
#include "till-config/PageReports.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace ChoiProdViewDetail {

// The cell lists built in TChoiProdRows::Refresh follow this order, so a new column has to be
// added in both places and in ChoiProdColumns. ColEmpty has no caption and no content; as the last
// section it takes up the width left over.
enum : int { ColNumber, ColArticle, ColName, ColPrice, ColEmpty, ColCount };

const QColor DeletedColor(0x80, 0x80, 0x80);

// Column 0 names a choice product on its own row and holds a product's number on the rows below.
std::vector<TqColumn> ChoiProdColumns()
{
    return {
        {.Tag = ColNumber, .Caption = Translate(QStringLiteral("Choice products")), .Kind = TqColumnKind::Integer},
        {.Tag = ColArticle, .Caption = Translate(QStringLiteral("Article"))},
        {.Tag = ColName, .Caption = Translate(QStringLiteral("Description"))},
        {.Tag = ColPrice, .Caption = Translate(QStringLiteral("Price")), .Kind = TqColumnKind::Money, .BlankZero = true},
        {.Tag = ColEmpty, .Caption = QString()},
    };
}

// The report's price: "0.00;-0.00; ", two decimals, a blank for 0.
QString ChoiPriceText(const QVariant &value)
{
    const Money price = value.value<Money>();
    return price.IsZero() ? QStringLiteral(" ") : price.ToString(2);
}

// A row's key: its choice product (shown rows never outlive it: the list's clearing clears them)
// and the product's position, -1 on the choice product's own row.
QVariant RowKey(const TChoiProdItem *item, int position)
{
    // The pointer travels as an integer inside the QVariant; ItemOfIndex casts it back. The
    // readers accept a key only with exactly two parts, so changing its shape means changing them
    // too.
    return QVariantList{QVariant::fromValue(quintptr(item)), position};
}

// The product of a place as the grid and the report show it.
QString ChoiProductName(const TChoiProdEntry &entry)
{
    return entry.Product ? entry.Product->LongName : Translate(QStringLiteral("Unknown product"));
}

} // namespace ChoiProdViewDetail

using namespace ChoiProdViewDetail;

// ---- TChoiProdRows ----

TChoiProdRows::TChoiProdRows(TChoiProdList &list, TChoiProdFilter &filter) : TqComputedRows(ChoiProdColumns()), FList(&list), FFilter(filter)
{
    FList->AttachSource(this);
    Refresh();
}

TChoiProdRows::~TChoiProdRows()
{
    // FList is null once ListDestroying has run; there is nothing left to detach from then.
    if (FList)
        FList->DetachSource(this);
}

// Rebuilds all rows from the list: filter, sort, then flatten each item and its products into one
// vector. Without a list the result is an empty grid.
void TChoiProdRows::Refresh()
{
    std::vector<TChoiProdItem *> items;
    if (FList) {
        for (int i = 0; i < FList->Count(); ++i)
            if (TChoiProdItem *item = FList->Items(i); FFilter.Accept(item))
                items.push_back(item);
        // The sort is stable, so items that compare equal keep their order from the list and do
        // not swap places between two rebuilds.
        std::stable_sort(items.begin(), items.end(),
                         [](const TChoiProdItem *a, const TChoiProdItem *b) { return a->Compare(*b, 2) < 0; });
    }
    std::vector<TqComputedRow> rows;
    for (TChoiProdItem *item : items) {
        // Product rows name their parent by its place in the vector, so it is taken before the
        // item's own row is pushed. A first item with two products fills places 0 to 2, its
        // products having parent 0; the next item then sits at 3 and is parent 3 for its own.
        const int parent = int(rows.size());
        rows.push_back({{item->Name(), {}, {}, {}, {}}, -1, RowKey(item, -1)});
        for (int position = 0; position < item->NumberofItems(); ++position) {
            const TChoiProdEntry &entry = item->Products[size_t(position)];
            // A place whose product is not known still gets a row with its PLU and a substitute
            // name, so that it can be seen, changed or deleted; its article and price stay blank.
            rows.push_back({{entry.PLU, entry.Product ? entry.Product->Article : QString(), ChoiProductName(entry),
                             entry.Product ? entry.Product->GetValue(24) : QVariant(), {}},
                            parent, RowKey(item, position)});
        }
    }
    SetRows(std::move(rows));
}

TChoiProdItem *TChoiProdRows::ItemOfRow(int row) const
{
    return ItemOfIndex(index(row, 0));
}

TChoiProdItem *TChoiProdRows::ItemOfIndex(const QModelIndex &index) const
{
    const QVariantList key = Key(NodeOf(index)).toList();
    return key.size() == 2 ? reinterpret_cast<TChoiProdItem *>(key[0].value<quintptr>()) : nullptr;
}

int TChoiProdRows::PositionOfIndex(const QModelIndex &index) const
{
    const QVariantList key = Key(NodeOf(index)).toList();
    return key.size() == 2 ? key[1].toInt() : -1;
}

// Finds the current index of an item, or of one of its products when position is 0 or more. The
// item is only compared by address and never read, so a pointer to an item that is no longer shown
// simply finds nothing. An invalid index is also the answer for a position the item does not have.
QModelIndex TChoiProdRows::IndexOfItem(const TChoiProdItem *item, int position) const
{
    for (int row = 0; row < rowCount(); ++row) {
        const QModelIndex top = index(row, 0);
        if (ItemOfIndex(top) != item)
            continue;
        if (position < 0)
            return top;
        for (int child = 0; child < rowCount(top); ++child)
            if (const QModelIndex below = index(child, 0, top); PositionOfIndex(below) == position)
                return below;
        return {};
    }
    return {};
}

QVariant TChoiProdRows::data(const QModelIndex &index, int role) const
{
    // A valid index without a parent is a choice product's own row; the rows below it are
    // products.
    const bool master = index.isValid() && !index.parent().isValid();
    switch (role) {
    case Qt::TextAlignmentRole:
        // A choice product's name reads from the left, as names do.
        if (master)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        break;
    case Qt::ForegroundRole: {
        const TChoiProdItem *item = ItemOfIndex(index);
        if (!item || !item->Deleted)
            return {};
        // Cells that read 0 keep their colour.
        bool number = false;
        // The test goes by the shown text: a product cell that reads "0" gets no colour of its
        // own, while text that is no number, such as a description, turns grey. On the group row
        // the name is grey even if it reads "0".
        const double value = TqComputedRows::data(index, Qt::DisplayRole).toString().toDouble(&number);
        return !master && number && value == 0 ? QVariant() : QVariant(DeletedColor);
    }
    default: break;
    }
    return TqComputedRows::data(index, role);
}

void TChoiProdRows::DataChanged(TqObject *)
{
    // A changed name, deleted mark or product list can move, hide or add rows, so the whole set is
    // rebuilt instead of one row being updated.
    Refresh();
}

void TChoiProdRows::ListClearing()
{
    Clear();
}

void TChoiProdRows::ListDestroying()
{
    // The rows hold raw item pointers, so they go first; with FList null a later Refresh builds no
    // rows.
    ListClearing();
    FList = nullptr;
}

// ---- TChoiProdTreeView ----

TChoiProdTreeView::TChoiProdTreeView(QWidget *owner, const QString &databaseName, TProductsList *products)
    : TFormCustomWithSidePanels(owner), FDatabaseName(databaseName)
{
    setObjectName(QStringLiteral("TChoiProdTreeView"));
    SetDelConfirmation(false);   // each deletion asks itself, for a group or a product
    // The rows keep a pointer to the list and a reference to the filter, and read both in their
    // constructor, so they are created last.
    FFilter = std::make_unique<TChoiProdFilter>();
    FList = std::make_unique<TChoiProdList>(databaseName, products);
    FSource = std::make_unique<TChoiProdRows>(*FList, *FFilter);

    FErrorLabel = new QLabel;
    FErrorLabel->setTextFormat(Qt::PlainText);
    FErrorLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    FErrorLabel->setWordWrap(true);
    FErrorLabel->setText(FList->LoadError());
    FErrorLabel->setVisible(!FList->LoadError().isEmpty());
    FGrid = new QTreeView;
    FGrid->setObjectName(QStringLiteral("cxGridChoiProd"));
    FGrid->setUniformRowHeights(true);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setModel(FSource.get());
    FGrid->header()->setStretchLastSection(true);
    FGrid->setColumnWidth(ColNumber, 180);
    FGrid->setColumnWidth(ColArticle, 110);
    FGrid->setColumnWidth(ColName, 260);
    FGrid->setColumnWidth(ColPrice, 90);
    // Unsorted at first: choice products by name, each one's products in their places.
    FGrid->header()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting makes the view sort at once by the indicated column; with the indicator at
    // -1 beforehand the rows stay in the order Refresh gave them.
    FGrid->setSortingEnabled(true);
    auto *mainLayout = new QVBoxLayout(MainDockPanel());
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(FErrorLabel);
    mainLayout->addWidget(FGrid, 1);
    // A refilter or a change rebuilds the rows: the groups the user opened stay open.
    connect(FSource.get(), &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // The set is taken anew at each reset, so a group that the filter hides is closed when it
        // comes back after a later rebuild.
        FExpanded.clear();
        for (int row = 0; row < FSource->MasterRowCount(); ++row)
            if (FGrid->isExpanded(FSource->index(row, 0)))
                FExpanded.insert(FSource->ItemOfRow(row));
    });
    // Qt calls slots in the order they were connected. setModel above has already connected the
    // view's own reset, which closes all branches, so the groups are opened again after it and not
    // before.
    connect(FSource.get(), &QAbstractItemModel::modelReset, this, [this] {
        for (const TChoiProdItem *item : std::as_const(FExpanded))
            if (const QModelIndex index = FSource->IndexOfItem(item); index.isValid())
                FGrid->expand(index);
    });
    connect(FGrid, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (!index.isValid() || !CommandEnable(CMD_CHANGE))
            return;
        // Position -1 means the click was on a group's own row.
        if (FSource->PositionOfIndex(index) < 0)
            ChangeGroup();
        else
            ChangeProduct();
    });

    QDockWidget *panel = FilterPanel();
    panel->setWindowTitle(Translate(QStringLiteral(" POS systems")));
    auto *body = new QWidget;
    FShowDeleted = new QCheckBox(Translate(QStringLiteral("Show deleted")));
    FPosFrame = new TFramePosValidityForFilters;
    auto *panelLayout = new QVBoxLayout(body);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->addWidget(FShowDeleted);
    panelLayout->addWidget(FPosFrame, 1);
    panel->setWidget(body);
    // Without an auto-hide edge the panel is shown docked, so that the filter can be reached.
    panel->show();
    DockingManager()->resizeDocks({panel}, {220}, Qt::Horizontal);
    connect(FShowDeleted, &QCheckBox::toggled, this, [this] { UpdateFilter(); });
    FPosFrame->TreeList()->TreeListPropertiesEx().OnCheckDataChanged = [this] { StationsChanged(); };
}

TChoiProdTreeView::~TChoiProdTreeView()
{
    // The grid is a child widget and outlives this body, so it lets go of the model first. The
    // rows are then destroyed while the list still exists, because their destructor detaches from
    // it.
    FGrid->setModel(nullptr);
    FSource.reset();
}

void TChoiProdTreeView::AfterConstruction()
{
    TFormCustomWithSidePanels::AfterConstruction();
    KeepViewLayout(*FGrid, FormName());
}

// Takes over the station filter shared with other views before the rows are built with it. A load
// error is said in a box only the first time; the label above the grid keeps showing it.
void TChoiProdTreeView::OpenView()
{
    FPosFrame->LoadGlobalFilter();
    UpdateFilter();
    if (!FList->LoadError().isEmpty() && !FErrorShown) {
        FErrorShown = true;
        MessageBoxes::ShowError(FList->LoadError(), MessageBoxes::OkButton);
    }
}

void TChoiProdTreeView::StationsChanged()
{
    // The ticks have to reach the global filter first: UpdateFilter copies its stations from
    // there, so the other order would filter by the old choice.
    FPosFrame->SetGlobalFilter();
    UpdateFilter();
}

void TChoiProdTreeView::UpdateFilter()
{
    // Read before the rebuild, which drops the grid's current index. With nothing focused this is
    // null, matches no row, and FocusItem leaves the grid as it is.
    TChoiProdItem *keep = FocusedItem();
    FFilter->SetShowDeleted(FShowDeleted->isChecked());
    if (const TPosFilterItem *global = GlobalPosFilter())
        FFilter->PosFilterItem().Assign(*global);
    // The panel's mark: its filter narrows or widens the rows.
    QDockWidget *panel = FilterPanel();
    // Either a station filter or "Show deleted" sets the mark; with both off the property goes to
    // -1 and the icon is removed.
    const bool set = FFilter->PosFilterActive() || FFilter->ShowDeleted();
    panel->setProperty("BarImageIndex", set ? 0 : -1);
    panel->setWindowIcon(set ? panel->style()->standardIcon(QStyle::SP_FileDialogContentsView) : QIcon());
    FList->Select(FFilter.get());
    FSource->Refresh();
    FocusItem(keep);
}

TChoiProdItem *TChoiProdTreeView::FocusedItem() const
{
    return FSource->ItemOfIndex(FGrid->currentIndex());
}

int TChoiProdTreeView::FocusedPosition() const
{
    return FSource->PositionOfIndex(FGrid->currentIndex());
}

void TChoiProdTreeView::FocusItem(const TChoiProdItem *item, int position)
{
    QModelIndex index = FSource->IndexOfItem(item);
    // An item that the filter hides has no row; the focus then stays where the rebuild left it.
    if (!index.isValid())
        return;
    if (position >= 0) {
        FGrid->expand(index);
        // The position is limited to the last product: 5 with three products becomes 2. With no
        // products the limit is -1, which IndexOfItem takes as the group's own row, so the focus
        // lands there.
        index = FSource->IndexOfItem(item, std::min(position, FSource->rowCount(index) - 1));
    }
    FGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FGrid->scrollTo(index);
}

TCommandSet TChoiProdTreeView::AccessibleCommands() const
{
    return CommandBit(CMD_ADD) | CommandBit(CMD_CHANGE) | CommandBit(CMD_ERASE) | CommandBit(CMD_PREVIEW) |
           CommandBit(CMD_PRINT) | CommandBit(CMD_QUIT);
}

bool TChoiProdTreeView::GetCommandEnable(int command) const
{
    // The five commands here are off while a dialog runs and for as long as the list has a load
    // error, so that nothing is written from a list that was not read. Other commands are left to
    // the base class.
    switch (command) {
    case CMD_ADD:
    case CMD_CHANGE:
    case CMD_ERASE:
    case CMD_PREVIEW:
    case CMD_PRINT: return !FRunning && FList->LoadError().isEmpty();
    default: return TFormCustomWithSidePanels::GetCommandEnable(command);
    }
}

// Builds the Group/Product menu for one command and enables the entries by the focused row. The
// slots check the state again when they run, since they are also reached without the menu, as by a
// double click.
std::unique_ptr<QMenu> TChoiProdTreeView::CommandMenu(TMenuMode mode)
{
    FMenuMode = mode;
    auto menu = std::make_unique<QMenu>();
    QAction *group = menu->addAction(Translate(QStringLiteral("Group")));
    QAction *product = menu->addAction(Translate(QStringLiteral("Product")));
    const TChoiProdItem *item = FocusedItem();
    const bool detail = FocusedPosition() >= 0;
    switch (mode) {
    case mmAdd:
        // A product needs a live group with a free place to go into.
        product->setEnabled(item && !item->Deleted && item->NumberofItems() < FList->MaxProductItems());
        connect(group, &QAction::triggered, this, &TChoiProdTreeView::AddGroup);
        connect(product, &QAction::triggered, this, &TChoiProdTreeView::AddProduct);
        break;
    case mmChange:
        // A deleted group may be changed, unlike added to or deleted: accepting the dialog lifts
        // its deleted mark.
        group->setEnabled(item != nullptr);
        product->setEnabled(item && detail);
        connect(group, &QAction::triggered, this, &TChoiProdTreeView::ChangeGroup);
        connect(product, &QAction::triggered, this, &TChoiProdTreeView::ChangeProduct);
        break;
    case mmDelete:
        group->setEnabled(item && !item->Deleted);
        product->setEnabled(item && !item->Deleted && detail);
        connect(group, &QAction::triggered, this, &TChoiProdTreeView::DeleteGroup);
        connect(product, &QAction::triggered, this, &TChoiProdTreeView::DeleteProduct);
        break;
    default: break;
    }
    return menu;
}

void TChoiProdTreeView::PopupCommand(int command, TMenuMode mode)
{
    if (!CommandEnable(command))
        return;
    // The member owns the menu, so it lives on after this call until the next command replaces it.
    FMenu = CommandMenu(mode);
    PopupMenu(GetCommandButton(command), FMenu.get());
}

void TChoiProdTreeView::Add()
{
    PopupCommand(CMD_ADD, mmAdd);
}

void TChoiProdTreeView::Change()
{
    PopupCommand(CMD_CHANGE, mmChange);
}

void TChoiProdTreeView::Delete()
{
    PopupCommand(CMD_ERASE, mmDelete);
}

void TChoiProdTreeView::ShowFailure(const std::exception &error)
{
    MessageBoxes::ShowError(QString::fromUtf8(error.what()), MessageBoxes::OkButton);
}

// Brings the grid up to date after an item was changed, or after a failed save put its old values
// back. The list is told first, as the indexes asked for afterwards must come from the rebuilt
// rows.
void TChoiProdTreeView::Saved(TChoiProdItem &item, int position)
{
    FList->DataChanged(&item);
    FocusItem(&item, position);
    FGrid->expand(FSource->IndexOfItem(&item));
}

void TChoiProdTreeView::AddGroup()
{
    if (FRunning || !FList->LoadError().isEmpty())
        return;
    // The dialog runs its own event loop, in which toolbar or grid commands could still arrive;
    // the flag turns them away until it has closed.
    FRunning = true;
    TChoiProdDlg dialog(this, FDatabaseName);
    TChoiProdItem *item = dialog.Add(*FList);
    FRunning = false;
    if (!item)
        return;
    // The dialog has already stored the item and added it to the list. Only the rows are missing,
    // and the new one may appear anywhere in the name order.
    FSource->Refresh();
    FocusItem(item);
}

void TChoiProdTreeView::ChangeGroup()
{
    TChoiProdItem *item = FocusedItem();
    if (FRunning || !item || !FList->LoadError().isEmpty())
        return;
    FRunning = true;
    TChoiProdDlg dialog(this, FDatabaseName);
    const bool changed = dialog.Change(*item);
    FRunning = false;
    if (changed)
        Saved(*item);
}

void TChoiProdTreeView::DeleteGroup()
{
    TChoiProdItem *item = FocusedItem();
    if (!item || item->Deleted || !FList->LoadError().isEmpty())
        return;
    if (!CanDelete(Translate(QStringLiteral("Delete group")) + QStringLiteral(" \"") + item->Name() + QStringLiteral("\"?")))
        return;
    // Taken before the deletion, as the item may have no row afterwards. Deleting row 4, the last
    // of five, leaves four rows, and min(4, 3) puts the focus on row 3.
    const int row = FSource->IndexOfItem(item).row();
    try {
        FList->DeleteItem(*item);
    } catch (const std::exception &error) {
        ShowFailure(error);
        return;
    }
    FSource->Refresh();
    // The row that took its place, or the new last row.
    if (const int count = FSource->MasterRowCount(); count > 0)
        FocusItem(FSource->ItemOfRow(std::min(row, count - 1)));
}

void TChoiProdTreeView::AddProduct()
{
    TChoiProdItem *item = FocusedItem();
    if (FRunning || !item || item->Deleted || !FList->LoadError().isEmpty())
        return;
    QList<TProductInfo *> chosen;
    FRunning = true;
    const bool ok = SelectProductList(chosen, false);
    FRunning = false;
    if (!ok)
        return;
    // A copy of all places, since several products may be added before the one save; if that
    // fails, they are taken out again together.
    const std::vector<TChoiProdEntry> before = item->Products;
    bool added = false;
    // Add stands before the "or" on purpose: the other way round, the first success would skip the
    // call for the remaining products.
    for (TProductInfo *product : chosen)
        added = item->Add(product) || added;   // full or already there: skipped
    if (!added)
        return;
    try {
        FList->SaveItem(*item);
    } catch (const std::exception &error) {
        item->Products = before;
        ShowFailure(error);
    }
    Saved(*item);
}

void TChoiProdTreeView::ChangeProduct()
{
    TChoiProdItem *item = FocusedItem();
    const int position = FocusedPosition();
    // The focus comes from the grid's rows, so the position is checked against the item itself
    // before it is used to reach into Products.
    if (FRunning || !item || position < 0 || position >= item->NumberofItems() || !FList->LoadError().isEmpty() || !PagePanel())
        return;
    TProductDef record{};
    // The record carries the PLU as a raw Money value, so the present product is converted on the
    // way in and the chosen one back to a whole number below.
    record.PLU = Money::FromInt(item->Products[size_t(position)].PLU).Raw();
    FRunning = true;
    const bool ok = PagePanel()->SeekProduct(quintptr(&record), TALLRIC_SEEK_SINGLE);
    FRunning = false;
    // The texts are released before the result is looked at, so that a cancelled choice frees them
    // too.
    TallricTextRelease(record.Description);
    TallricTextRelease(record.Group);
    if (!ok)
        return;
    const int plu = int(Money::FromRaw(record.PLU).ToDouble());
    // The chosen product takes the place as it is, even when the item holds it elsewhere.
    const TChoiProdEntry before = item->Products[size_t(position)];
    // Only this one place is replaced, and it is put back if the save fails. LiveProduct may find
    // nothing; the row then shows the PLU with the substitute name.
    item->Products[size_t(position)] = {plu, FList->LiveProduct(plu)};
    try {
        FList->SaveItem(*item);
    } catch (const std::exception &error) {
        item->Products[size_t(position)] = before;
        ShowFailure(error);
    }
    Saved(*item, position);
}

void TChoiProdTreeView::DeleteProduct()
{
    TChoiProdItem *item = FocusedItem();
    const int position = FocusedPosition();
    if (!item || item->Deleted || position < 0 || !FList->LoadError().isEmpty())
        return;
    if (!CanDelete())
        return;
    try {
        item->DeleteSubItem(position);
    } catch (const std::exception &error) {
        ShowFailure(error);
    }
    // The product that moved up gets the focus, or the new last one: deleting position 2 of three
    // gives min(2, 1) = 1. After the only product is deleted the value is -1, which means the
    // group's own row.
    Saved(*item, std::min(position, item->NumberofItems() - 1));
}

// Feeds the report from the table instead of from the grid: deleted rows are left out even with
// "Show deleted" on, and the station filter is not applied. ChoiProd supplies the groups,
// ChoiProdItems the products behind their N_PLU columns.
void TChoiProdTreeView::SetupReport(TReport &report)
{
    TTable table;
    table.SetDatabaseName(FDatabaseName);
    table.SetTableName(QStringLiteral("CHOIPROD.DBF"));
    table.SetOnFilterRecord([](TTable &row) { return !row.FieldByName(QStringLiteral("L_DELETED")).AsBoolean(); });
    table.SetFiltered(true);
    auto rows = TReportMemTable::FromTable(table);
    auto products = std::make_shared<TChoiColumnRows>(
        rows, QStringLiteral("N_PLU"),
        QStringList{QStringLiteral("PLU"), QStringLiteral("ARTICLE"), QStringLiteral("NAME"), QStringLiteral("PRICE")},
        [this](int plu, const QString &field) -> QVariant {
            // PLU and name can be given for any number; article and price need a product and are
            // empty without one.
            const TChoiProdEntry entry{plu, FList->LiveProduct(plu)};
            if (field == QLatin1String("PLU"))
                return plu;
            if (field == QLatin1String("NAME"))
                return ChoiProductName(entry);
            if (!entry.Product)
                return {};
            return field == QLatin1String("ARTICLE") ? QVariant(entry.Product->Article) : QVariant(ChoiPriceText(entry.Product->GetValue(24)));
        });
    report.SetDataSet(QStringLiteral("ChoiProd"), rows);
    report.SetDataSet(QStringLiteral("ChoiProdItems"), products);
    report.SetVariable(QStringLiteral("ReportTitle"), Translate(QStringLiteral("Choice products")));
    QStringList productColumns;
    for (const QString &name : rows->FieldNames())
        if (name.startsWith(QLatin1String("N_PLU"), Qt::CaseInsensitive))
            productColumns << name;
    // Answers only for the name TableFilter and returns false for others. The values are read at
    // the time of the question, so they belong to the group the report is at. The column names are
    // captured by value because the local list ends with this method.
    report.SetValueLookup([&report, productColumns](const QString &name, QVariant &value) {
        if (name.compare(QLatin1String("TableFilter"), Qt::CaseInsensitive) != 0)
            return false;
        std::vector<int> values;
        for (const QString &column : productColumns)
            values.push_back(report.CurrentValue(QStringLiteral("ChoiProd"), column).toInt());
        value = ChoiProdTableFilter(values);
        return true;
    });
}

void TChoiProdTreeView::Preview()
{
    if (CommandEnable(CMD_PREVIEW))
        RunPageReport(this, QStringLiteral("ChProdReport"), Translate(QStringLiteral("Choice products")), false,
                      [this](const QString &, TReport &report) { SetupReport(report); });
}

// Uses the same report and the same data as Preview; only the flag passed to RunPageReport
// differs.
void TChoiProdTreeView::Print()
{
    if (CommandEnable(CMD_PRINT))
        RunPageReport(this, QStringLiteral("ChProdReport"), Translate(QStringLiteral("Choice products")), true,
                      [this](const QString &, TReport &report) { SetupReport(report); });
}
