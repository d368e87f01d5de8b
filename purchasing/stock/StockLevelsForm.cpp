/*
 * Runs the stock levels page: a grid with two limit columns per level, side panels that filter it,
 * and menus to add, rename, import, edit, erase, print and export. The constructor makes the menus
 * and panels, then the list, the data source over it and finally the grid; the destructor takes
 * them apart in the opposite direction. The add, rename, edit, erase and reload commands do their
 * work inside Run, which turns an error into a box. Whenever levels are added, renamed or erased,
 * BuildGrid replaces the grid view, so no pointer to the old view may be kept. If the list can not
 * be loaded, FList stays null and the page opens without data.
 */
#include "purchasing/stock/StockLevelsForm.h"

#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/InputQueryDlg.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/Masks.h"
#include "platform/report/GridPrint.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/GridView.h"
#include "platform/ui/GroupedGridModel.h"
#include "products/ProductLookups.h"
#include "products/ProductsList.h"
#include "products/SeekProductDialog.h"
#include "products/SelectionFrames.h"
#include "purchasing/deliveries/PrintGrid.h"
#include "purchasing/stock/LevelImporter.h"
#include "purchasing/stock/StockLevels.h"
#include "purchasing/stock/StockList.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The texts are read as Latin-1, so a literal passed here must not contain other characters.
QString Tr(const char *text) { return Translate(QString::fromLatin1(text)); }

// Shows the wait cursor for as long as the object lives, also when an exception ends the scope. Qt
// stacks override cursors, so nested uses are fine, but a copy would restore one too many; hence
// no copying.
class TBusy {
public:
    TBusy() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusy() { QApplication::restoreOverrideCursor(); }
    TBusy(const TBusy &) = delete;
    TBusy &operator=(const TBusy &) = delete;
};

// Limit cells take digits only; a cleared cell stores 0.
class TLimitDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        auto *editor = new QLineEdit(parent);
        editor->setAlignment(Qt::AlignRight);
        // The pattern also accepts empty text, which is how a limit is cleared, and keeps out a
        // minus sign. The editor owns the validator and frees it.
        editor->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), editor));
        (void)option;
        (void)index;
        return editor;
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        const QString text = static_cast<QLineEdit *>(editor)->text();
        // Empty text is passed on as a null value instead of 0; TProductLevel::SetValue then
        // stores it as 0, and in the level editor it leaves the cell blank.
        model->setData(index, text.isEmpty() ? QVariant() : QVariant(text.toInt()), Qt::EditRole);
    }
};

// The number of product columns ahead of the first level. It has to equal the fixed columns listed
// in BuildGrid, as the level at position i takes columns 6 + 2 * i and the one after.
enum : int { levelColumnFirst = 6 };

} // namespace

// ---- TLevelEditor ----

TLevelEditor::TLevelEditor(QWidget *owner) : TFormTallricDialog(owner)
{
    setObjectName(QStringLiteral("TLevelEditor"));
    setWindowTitle(Tr("Stock level values"));
    resize(420, 320);
    auto *layout = new QVBoxLayout(this);
    FGrid = new QTableWidget(0, 4, this);
    FGrid->setObjectName(QStringLiteral("LevelGrid"));
    FGrid->setHorizontalHeaderLabels({QStringLiteral("LevelID"), Tr("Stock level"), Tr("Min."), Tr("Max.")});
    // The hidden column carries the level ID, which Update reads back to know the level a row
    // stands for.
    FGrid->setColumnHidden(0, true);
    FGrid->verticalHeader()->hide();
    FGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Applies to the whole table; the name column is protected by its item flags, set in
    // SetupView.
    FGrid->setItemDelegate(new TLimitDelegate(FGrid));
    layout->addWidget(FGrid);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Tr("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Tr("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Has to run before the dialog is shown, and makes one row per level. The limits start blank
// rather than with present values, because the input goes to several products whose limits may
// differ.
void TLevelEditor::SetupView(TStockLevelList &list)
{
    const TLevelNameList &names = list.LevelNameList();
    FGrid->setRowCount(names.Count());
    for (int row = 0; row < names.Count(); ++row) {
        auto *id = new QTableWidgetItem(QString::number(names.Items(row)->ID()));
        auto *name = new QTableWidgetItem(names.Items(row)->Name());
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        FGrid->setItem(row, 0, id);
        FGrid->setItem(row, 1, name);
        for (int column = 2; column <= 3; ++column) {
            // Blank cells get an item too: QTableWidget returns null for a cell without one, and
            // Update reads these cells without a test.
            auto *limit = new QTableWidgetItem;
            limit->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            FGrid->setItem(row, column, limit);
        }
    }
}

// Applies the typed limits to one product and is called once for each selected product. A blank
// cell means "leave as it is", while a typed 0 clears the limit.
void TLevelEditor::Update(TStockLevelList &list, TProductLevel &product)
{
    for (int row = 0; row < FGrid->rowCount(); ++row) {
        const QString minText = FGrid->item(row, 2)->data(Qt::DisplayRole).toString().trimmed();
        const QString maxText = FGrid->item(row, 3)->data(Qt::DisplayRole).toString().trimmed();
        // A row left blank neither creates the level for the product nor writes a record.
        if (minText.isEmpty() && maxText.isEmpty())
            continue;
        TLevel *level = product.GetLevel(FGrid->item(row, 0)->text().toInt(), true);
        bool ok = false;
        // Blank text does not convert, so that limit is kept: with 5 and 10 stored, a blank
        // minimum and a maximum of 20 give 5 and 20.
        if (const int value = minText.toInt(&ok); ok)
            level->Min = value;
        if (const int value = maxText.toInt(&ok); ok)
            level->Max = value;
        // Called once after both limits are set, so the record is written a single time per level.
        list.OnChangeLevel(product, *level);
    }
}

// ---- TStockLevelsForm ----

TStockLevelsForm::TStockLevelsForm(QWidget *owner)
    : TFormCustomWithSidePanels(owner), FFilter(std::make_unique<TStockLevelFilter>())
{
    setObjectName(QStringLiteral("TStockLevelsForm"));
    SetDelConfirmation(false);
    FFilterTimer = new QTimer(this);
    // Starting a single-shot timer again restarts its countdown, so a run of quick changes leads
    // to one refresh, a second after the last of them.
    FFilterTimer->setSingleShot(true);
    FFilterTimer->setInterval(1000);
    connect(FFilterTimer, &QTimer::timeout, this, [this] { RefreshGrid(); });

    FAddMenu = std::make_unique<QMenu>();
    connect(FAddMenu->addAction(Tr("Add stock level")), &QAction::triggered, this, [this] { AddLevel(); });
    connect(FAddMenu->addAction(Tr("Add products")), &QAction::triggered, this, [this] { AddProducts(); });
    FChangeMenu = std::make_unique<QMenu>();
    FChangeName = FChangeMenu->addAction(Tr("Change level name"));
    connect(FChangeName, &QAction::triggered, this, [this] { ChangeLevelName(); });
    // The importer gets CreateNewLevel as a callback, so a level it adds also gets its columns in
    // the grid.
    connect(FChangeMenu->addAction(Tr("Import CSV file")), &QAction::triggered, this, [this] {
        if (FList)
            ImportStockLevel(this, *FList, [this](const QString &name) { return CreateNewLevel(name); });
    });
    // Decided each time the menu opens, because the focused column may have changed since the last
    // time.
    connect(FChangeMenu.get(), &QMenu::aboutToShow, this, [this] { FChangeName->setEnabled(FocusedLevel() != 0); });
    FEraseMenu = std::make_unique<QMenu>();
    FEraseLevel = FEraseMenu->addAction(Tr("Erase stock level"));
    FEraseProduct = FEraseMenu->addAction(Tr("Erase product"));
    connect(FEraseLevel, &QAction::triggered, this, [this] { EraseLevel(); });
    connect(FEraseProduct, &QAction::triggered, this, [this] { EraseProducts(); });
    // The two entries depend on different things: a level on the focused column, products on the
    // selected rows. Either can be available without the other.
    connect(FEraseMenu.get(), &QMenu::aboutToShow, this, [this] {
        FEraseLevel->setEnabled(FocusedLevel() != 0);
        FEraseProduct->setEnabled(!SelectedProducts().isEmpty());
    });
    FPrintMenu = std::make_unique<QMenu>();
    connect(FPrintMenu->addAction(Tr("Print")), &QAction::triggered, this, [this] { Preview(); });
    connect(FPrintMenu->addAction(Tr("Export to Excel")), &QAction::triggered, this, [this] { ExportToExcel(); });

    auto *main = new QVBoxLayout(MainDockPanel());
    main->setContentsMargins(0, 0, 0, 0);
    BuildFilterPanel();
    FGroupFrame = new TGroupSelector;
    // A click on a group filters at once, whereas the selectors below go through the timer, since
    // several are often ticked in a row.
    FGroupFrame->OnSelectGroup = [this](int) { RefreshGrid(); };
    AddSidePanel(QStringLiteral("GroupsPanel"), Tr(" Groups"), FGroupFrame);
    FSelectorFrame = new TProductSelector;
    FSelectorFrame->FOnSelectionChanged = [this](QTreeWidgetItem *) { FFilterTimer->start(); };
    AddSidePanel(QStringLiteral("SelectorsPanel"), Tr(" Selectors"), FSelectorFrame);
    FilterPanel()->raise();

    // The wait cursor stays until the constructor ends, so it covers the loading and the first
    // grid.
    TBusy busy;
    try {
        const TDravikData *data = DravikData();
        FList = std::make_unique<TStockLevelList>(data ? data->StockPath : QString(), data ? data->RetailPath : QString());
        // A new list has no quantities yet; they are added for the current warehouse before the
        // grid shows anything.
        FList->UpdateRest(data ? data->Warehouse : 0);
    } catch (const Exception &error) {
        // Everything below and the commands test for a null list, so a failed load leaves an empty
        // page after the box.
        FList.reset();
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
    }
    // Made even without a list, because BuildGrid sets its columns and every grid view is attached
    // to it.
    FSource = std::make_unique<TStockLevelDataSource>(FList.get());
    BuildGrid();
}

TStockLevelsForm::~TStockLevelsForm()
{
    // Stops first, so that a pending refresh can not run while the parts are taken down.
    FFilterTimer->stop();
    // The grid view is a child widget and is deleted only after this body, so it has to let go of
    // the model first.
    if (FGrid)
        FGrid->SetSourceModel(nullptr);
    // The source reads from the list and therefore goes before it.
    FSource.reset();
    FList.reset();
}

void TStockLevelsForm::BuildFilterPanel()
{
    QDockWidget *panel = FilterPanel();
    panel->setWindowTitle(Tr(" Filters"));
    panel->show();
    // Fills FMasks with the edits that RefreshGrid reads, and hands them the same delay timer as
    // the selectors.
    QWidget *frame = MakeStockMaskEdits(FMasks, FFilterTimer);
    panel->setWidget(frame);
}

void TStockLevelsForm::BuildGrid()
{
    // The order matters: the band and width settings below address these columns by position, 0
    // for the number up to 5 for the quantity.
    std::vector<TqColumn> columns{
        {.Tag = slvPLU, .Caption = Tr("PLU"), .Kind = TqColumnKind::Integer},
        {.Tag = slvArticle, .Caption = Tr("Article")},
        {.Tag = slvName, .Caption = Tr("Description")},
        {.Tag = slvBarcode, .Caption = Tr("EAN")},
        {.Tag = slvPrice, .Caption = Tr("Price"), .Kind = TqColumnKind::Money, .Decimals = 2, .BlankZero = true},
        {.Tag = slvQty, .Caption = Tr("Qty"), .Kind = TqColumnKind::Integer, .BlankZero = true},
    };
    // Null when the list could not be loaded; both level loops then end at once and only the
    // product columns remain.
    const TLevelNameList *levels = FList ? &FList->LevelNameList() : nullptr;
    for (int i = 0; levels && i < levels->Count(); ++i) {
        const int id = levels->Items(i)->ID();
        // The tag says which level and limit a column shows. Level 3 gets 196608 for its minimum
        // and 196609 for its maximum, which TProductLevel::GetValue takes apart again.
        columns.push_back({.Tag = LevelMinIndex(id), .Caption = Tr("Min."), .Kind = TqColumnKind::Integer});
        columns.push_back({.Tag = LevelMaxIndex(id), .Caption = Tr("Max."), .Kind = TqColumnKind::Integer});
    }
    // A grid view's bands are fixed once made: a changed set of levels gets a new grid view, which
    // takes the kept layout again.
    TGridView *old = FGrid;
    // The old view is detached before the columns change, so it does not react to a layout its
    // bands do not fit.
    if (old)
        old->SetSourceModel(nullptr);
    FSource->SetColumns(std::move(columns));
    FGrid = new TGridView(MainDockPanel());
    FGrid->setObjectName(QStringLiteral("StockLevelsGrid"));
    FGrid->SetSourceModel(FSource.get());
    QTreeView *tree = FGrid->TreeView();
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    tree->setSortingEnabled(true);
    const int product = FGrid->AddBand({.Caption = Tr("Product"), .Fixed = true});
    for (int column = 0; column < levelColumnFirst; ++column)
        FGrid->SetColumnBand(column, product);
    // Goes through the levels in the same order as the loop that made the columns. The second
    // level, i = 1, has columns 8 and 9.
    for (int i = 0; levels && i < levels->Count(); ++i) {
        const int band = FGrid->AddBand({.Caption = levels->Items(i)->Name()});
        const int first = levelColumnFirst + 2 * i;
        for (int column : {first, first + 1}) {
            FGrid->SetColumnBand(column, band);
            // A view does not take ownership of a column delegate, so the tree is made its parent
            // and frees it.
            tree->setItemDelegateForColumn(column, new TLimitDelegate(tree));
            FGrid->SetColumnWidth(column, 60);
        }
    }
    for (const auto &[column, width] : {std::pair{0, 60}, {1, 70}, {2, 180}, {3, 110}, {4, 60}, {5, 50}})
        FGrid->SetColumnWidth(column, width);
    MainDockPanel()->layout()->addWidget(FGrid);
    if (old) {
        old->hide();
        // Deleted later rather than now, because the rebuild can be started from a command of this
        // very view, whose event may still be in progress.
        old->deleteLater();
    }
    // Without a form name there is nothing to keep the layout under. For the grid made in the
    // constructor, AfterConstruction does this.
    if (!FormName().isEmpty())
        KeepViewLayout(*FGrid, FormName());
    // The level band of the focused column shows its caption in bold.
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [grid = FGrid, product](const QModelIndex &current) {
        // The lambda holds its own grid pointer, since FGrid refers to another view after a
        // rebuild. Without a valid cell the result is -1, and no band stays bold.
        const int focused = current.isValid() ? grid->ColumnBand(current.column()) : -1;
        for (int band = 0; band < int(grid->Bands().size()); ++band)
            grid->SetBandBold(band, band != product && band == focused);
    });
    connect(tree, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        // A limit cell opens its own editor on a double click, so only the other cells lead to the
        // Change command, and only if it is enabled.
        if (index.isValid() && !(index.flags() & Qt::ItemIsEditable) && CommandEnable(CMD_CHANGE))
            Change();
    });
}

void TStockLevelsForm::AfterConstruction()
{
    TFormCustomWithSidePanels::AfterConstruction();
    KeepViewLayout(*FGrid, FormName());
}

void TStockLevelsForm::OpenView()
{
    // A level typed into the grid changes it: only with the Change right, as the editor.
    if (FSource)
        FSource->SetEditable(CommandEnable(CMD_CHANGE));
    // The search dialog is shared with other pages, so its restriction to stock products lasts
    // only while this view is open; CloseView lifts it.
    if (TRetailSeekProduct *seek = SeekProductDialog())
        seek->SetSeekType(stStock);
    if (QAction *seek = GetCommandButton(CMD_SEEK)) {
        // On this page the command reloads the data, so the button is renamed. The old text is
        // kept for CloseView to put back.
        FSeekCaption = seek->text();
        seek->setText(Tr("Refresh"));
    }
}

void TStockLevelsForm::CloseView()
{
    if (TRetailSeekProduct *seek = SeekProductDialog())
        seek->SetSeekType(stAll);
    // An empty caption means none was saved, and the button is then left alone.
    if (QAction *seek = GetCommandButton(CMD_SEEK); seek && !FSeekCaption.isEmpty())
        seek->setText(FSeekCaption);
}

bool TStockLevelsForm::DoCommandEnable(int command) const
{
    switch (command) {
    case CMD_ADD:
    case CMD_CHANGE:
    case CMD_PREVIEW:
    case CMD_PRINT:
    case CMD_SEEK:
        return FList != nullptr;
    case CMD_ERASE:
        // Needs something to erase, either a focused limit column or selected rows; the commands
        // above need only the list.
        return FList && (FocusedLevel() != 0 || !SelectedProducts().isEmpty());
    default:
        return TFormCustomWithSidePanels::DoCommandEnable(command);
    }
}

TCommandSet TStockLevelsForm::AccessibleCommands() const
{
    return EditCommands | NavigationCommands | PrintCommands | CommandBit(CMD_SEEK) | QuitCommand;
}

QAbstractItemView *TStockLevelsForm::MainGrid() const
{
    return FGrid ? FGrid->TreeView() : nullptr;
}

void TStockLevelsForm::PopupMenu(QMenu *menu, int command)
{
    FLastMenu = menu;
    TFormCustomWithSidePanels::PopupMenu(GetCommandButton(command), menu);
}

void TStockLevelsForm::Add()
{
    PopupMenu(FAddMenu.get(), CMD_ADD);
}

void TStockLevelsForm::Change()
{
    // With two or more rows selected, the limits are entered once for all of them. Otherwise the
    // menu opens, as the limits of a single product can be typed straight into its cells.
    if (SelectedProducts().size() >= 2)
        EditValues();
    else
        PopupMenu(FChangeMenu.get(), CMD_CHANGE);
}

void TStockLevelsForm::Delete()
{
    PopupMenu(FEraseMenu.get(), CMD_ERASE);
}

void TStockLevelsForm::Preview()
{
    PrintGrid(*FGrid->TreeView(), Tr("Stock levels"), this);
}

void TStockLevelsForm::Print()
{
    PopupMenu(FPrintMenu.get(), CMD_PRINT);
}

// Loads everything again from the tables. UpdateRest has to follow LoadData, as the new entries
// start without quantities, and the filter is applied to the new entries last.
void TStockLevelsForm::Seek()
{
    if (!FList)
        return;
    Run(QStringLiteral("reload"), [this] {
        FList->LoadData();
        const TDravikData *data = DravikData();
        FList->UpdateRest(data ? data->Warehouse : 0);
        FSource->RefreshFilter();
    });
}

void TStockLevelsForm::Run(const QString &operation, const std::function<void()> &work)
{
    (void)operation;
    try {
        // Lives inside the try block, so the normal cursor is back before the error box opens.
        TBusy busy;
        work();
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
    }
}

bool TStockLevelsForm::QueryName(const QString &caption, QString &name)
{
    // When set, OnQueryName stands in for the input dialog, and an empty name counts as cancelled.
    if (OnQueryName)
        return OnQueryName(caption, name) && !name.isEmpty();
    return QueryString(caption, Tr("Name :"), name, false);
}

// Creates the level and rebuilds the grid, which needs two more columns and a band for it. Errors
// are left to the caller; AddLevel calls it within Run for that reason.
TLevelName *TStockLevelsForm::CreateNewLevel(const QString &name)
{
    if (!FList)
        return nullptr;
    const int id = FList->LevelNameList().CreateLevel(name);
    BuildGrid();
    // Looked up by ID, since CreateLevel gives back only the number.
    return static_cast<TLevelName *>(FList->LevelNameList().FindKey(id));
}

void TStockLevelsForm::AddLevel()
{
    QString name;
    if (!FList || !QueryName(Tr("New stock level"), name))
        return;
    Run(QStringLiteral("add level"), [&] { CreateNewLevel(name); });
}

void TStockLevelsForm::AddProducts()
{
    if (!FList)
        return;
    QList<int> plus;
    // When set, OnSeekProducts supplies the product numbers in place of the search dialog;
    // returning false cancels.
    if (OnSeekProducts) {
        if (!OnSeekProducts(plus))
            return;
    } else {
        TRetailSeekProduct *seek = SeekProductDialog();
        QList<TProductInfo *> chosen;
        if (!seek || !seek->SeekProduct(chosen))
            return;
        for (TProductInfo *product : chosen)
            plus << product->PLU();
    }
    Run(QStringLiteral("add products"), [&] { FList->CreateProducts(plus); });
    // Brings the last chosen product into view. FocusProduct does nothing if that product was
    // refused or is hidden by the filter.
    if (!plus.isEmpty())
        FocusProduct(plus.last());
}

void TStockLevelsForm::ChangeLevelName()
{
    const int id = FocusedLevel();
    if (!id || !FList)
        return;
    // The present name is offered as the starting text of the input.
    QString name = FList->GetLevelName(id);
    if (!QueryName(Tr("Stock level"), name))
        return;
    Run(QStringLiteral("rename level"), [&] {
        FList->SetLevelName(id, name);
        // The band captions are set only when a grid view is made, so a new name shows after a
        // rebuild.
        BuildGrid();
    });
}

void TStockLevelsForm::EditValues()
{
    // Taken before the dialog opens, so the values go to the rows that were selected when the
    // command was given.
    const QList<TProductLevel *> products = SelectedProducts();
    if (!FList || products.isEmpty())
        return;
    TLevelEditor editor(this);
    editor.SetupView(*FList);
    if (!(OnEditValues ? OnEditValues(editor) : editor.exec() == QDialog::Accepted))
        return;
    Run(QStringLiteral("store values"), [&] {
        // Groups the writes of all products into one update of the list. If one of them fails, the
        // products before it keep their new limits and the rest are not touched.
        FList->BeginUpdate();
        try {
            for (TProductLevel *product : products)
                editor.Update(*FList, *product);
        } catch (...) {
            FList->EndUpdate();
            throw;
        }
        FList->EndUpdate();
    });
}

void TStockLevelsForm::EraseLevel()
{
    // Read before anything else, because the rebuilt grid no longer has the focused column.
    // CanDelete comes last in the test, once there is a level to erase.
    const int id = FocusedLevel();
    if (!id || !FList || !CanDelete())
        return;
    Run(QStringLiteral("erase level"), [&] {
        FList->DeleteLevel(id);
        BuildGrid();
    });
}

void TStockLevelsForm::EraseProducts()
{
    QList<TProductLevel *> products = SelectedProducts();
    if (products.isEmpty() || !FList || !CanDelete())
        return;
    // The entries are about to be freed, so the view gives up its selection first; the pointers
    // needed are already in the copied list.
    FGrid->TreeView()->clearSelection();
    Run(QStringLiteral("erase products"), [&] {
        FList->BeginUpdate();
        try {
            for (auto it = products.rbegin(); it != products.rend(); ++it)
                FList->DeleteProduct(*it);
        } catch (...) {
            // Ends the update on the failing path as well; Run then shows the error, and products
            // erased up to that point stay erased.
            FList->EndUpdate();
            throw;
        }
        FList->EndUpdate();
    });
}

void TStockLevelsForm::ExportToExcel()
{
    ExportGridToExcel(*FSource, Tr("Stock levels"), QStringLiteral("Stock levels.xlsx"), Tr("Export to Excel"), this);
}

// Copies the state of the mask edits, group tree and selectors into the filter, checks it, and
// applies it while keeping the focused product.
void TStockLevelsForm::RefreshGrid()
{
    // A group click comes here directly; stopping the timer keeps a waiting refresh from doing the
    // same work again.
    FFilterTimer->stop();
    if (!FList)
        return;
    FFilter->Reset();
    FFilter->GroupID = FGroupFrame->GetSelectedGroupID();
    FFilter->ArticulMask = FMasks.Article->text().trimmed();
    FFilter->FilterMask = FMasks.Seek->text().trimmed();
    FFilter->PLUMask = FMasks.PLU->text().trimmed();
    FFilter->NameMask = FMasks.Name->text().trimmed();
    for (int kind = 1; kind <= 8; ++kind) {
        QList<int> ids;
        // The result tells whether the selector is used at all. Used with an empty ID list is a
        // case of its own, and shows only products without a value.
        FFilter->SelectorUsed[size_t(kind - 1)] = FSelectorFrame->GetSelectedNodes(kind, ids);
        FFilter->SelectorIDs[size_t(kind - 1)] = ids;
    }
    try {
        // Checked before the source is asked to filter, so an unreadable mask gives one box
        // instead of an exception in the middle of the rows.
        FFilter->CheckMasks();
    } catch (const EMaskError &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return;
    }
    // Fetched before filtering, because the rows move and the view may lose its current cell.
    TProductLevel *focused = FocusedProduct();
    TBusy busy;
    // The source is given the filter once and then keeps pointing to the same object, which is
    // changed in place above. It can not notice that by itself, hence the explicit refresh.
    if (!FSource->Filter())
        FSource->SetFilter(FFilter.get());
    FSource->RefreshFilter();
    if (focused)
        FocusProduct(focused->ID());
}

// Gives the level whose minimum or maximum column has the focus: tag 131073 gives 2. A product
// column or no focus gives 0, which the callers take as "no level".
int TStockLevelsForm::FocusedLevel() const
{
    const QModelIndex current = FGrid->TreeView()->currentIndex();
    if (!current.isValid())
        return 0;
    const int tag = FSource->GetItemHandle(current.column());
    return tag >= 65536 ? tag / 65536 : 0;
}

TProductLevel *TStockLevelsForm::FocusedProduct() const
{
    const int row = FGrid->FocusedSourceRow();
    // The focused view row is turned into a source row, then a record, then the entry, since
    // sorting and filtering make these numbers differ.
    return row < 0 ? nullptr : static_cast<TProductLevel *>(FSource->GetItem(FSource->RecordOfRow(row)));
}

QList<TProductLevel *> TStockLevelsForm::SelectedProducts() const
{
    QList<TProductLevel *> products;
    QTreeView *tree = FGrid->TreeView();
    if (!tree->selectionModel())
        return products;
    // Only fully selected rows are counted. Each is traced back to its source row, and rows
    // without one or without an entry are left out.
    for (const QModelIndex &index : tree->selectionModel()->selectedRows()) {
        const int source = index.data(TGridRole::SourceRow).toInt();
        if (source >= 0)
            if (auto *product = static_cast<TProductLevel *>(FSource->GetItem(FSource->RecordOfRow(source))))
                products << product;
    }
    return products;
}

void TStockLevelsForm::FocusProduct(int plu)
{
    TProductLevel *product = FList ? FList->Find(plu) : nullptr;
    // Three things can stop it without a message: the product is not in the list, has no record in
    // the source, or has no row because the filter hides it.
    const int record = product ? FSource->GetRecordIndex(product) : -1;
    if (record < 0)
        return;
    // The rows are not grouped: a view row is the source's row.
    const int row = FSource->RowOfRecord(record);
    if (row < 0)
        return;
    QTreeView *tree = FGrid->TreeView();
    const QModelIndex index = tree->model()->index(row, 0);
    // Selects the whole row, not just the cell, so that SelectedProducts finds the product for the
    // next command.
    tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tree->scrollTo(index);
}
