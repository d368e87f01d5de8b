/*
 * Puts two dialogs over the stock counts: one picks a location and a way of filling and has a
 * count created, the other opens a stored count for entry, acceptance, printing and export. The
 * entry dialog holds one TStockCountEntry; its grids show and edit that entry's lines through two
 * data sources, and saving and accepting go through the entry as well. Typed counts are checked in
 * the data sources before they are stored, while scanned, collected and imported codes meet in one
 * ImportData. The read-only flag of the line source decides what the dialog still lets through,
 * and UpdateActions brings the buttons in line after a change.
 */
#include "purchasing/stock/StockCountDialogs.h"
#include "foundation/DateTimeFormat.h"

#include "core/BarCodeReader.h"
#include "core/CSVEditor.h"
#include "core/DateRange.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/LogViewForm.h"
#include "core/MessageBoxes.h"
#include "core/ProfileManager.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/Masks.h"
#include "foundation/QIni.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/WinPath.h"
#include "platform/report/GridPrint.h"
#include "platform/report/Report.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/GridView.h"
#include "products/ProductFilter.h"
#include "products/ProductsList.h"
#include "products/SeekProductDialog.h"
#include "products/SelectionFrames.h"
#include "purchasing/deliveries/PrintGrid.h"
#include "purchasing/stock/StockList.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QTreeView>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The literals are taken as Latin-1, so a caption written here with a character outside that set
// would reach the translation garbled.
QString Tr(const char *text) { return Translate(QString::fromLatin1(text)); }

// Shows the wait cursor for as long as the object lives, so an early return or an exception also
// takes it back. Qt stacks override cursors, so one TBusy may live inside another.
class TBusy {
public:
    TBusy() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusy() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time and so undo an outer TBusy.
    TBusy(const TBusy &) = delete;
    TBusy &operator=(const TBusy &) = delete;
};

// Walks the whole tree from the top down and returns the first node whose stored number matches. A
// node that stores no number reads as 0, so a search for 0 can hit such a node. The const_cast is
// there because the iterator's constructor takes a non-const tree; nothing is changed.
QTreeWidgetItem *FindLocation(const QTreeWidget &tree, int location)
{
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(&tree)); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == location)
            return *it;
    return nullptr;
}

void Warn(const QString &text)
{
    MessageBoxes::Ask(MessageBoxes::bkWarning, text, MessageBoxes::OkButton, [&text] {
        return int(QMessageBox::warning(QApplication::activeWindow(), QString(), text));
    });
}

} // namespace

// ---- creation ----

TNewStockCheckDialog::TNewStockCheckDialog(QWidget *owner, const StockCount::TFolders &folders)
    : TFormCommonEditor(owner), FFolders(folders)
{
    setObjectName(QStringLiteral("NewStockCheckDialog"));
    setWindowTitle(Tr("Stock checking"));
    auto *form = new QFormLayout(EditorPanel());
    form->addRow(Tr("Date :"), FDate = new QDateEdit(QDate::currentDate()));
    UseProgramDateFormat(*FDate);
    // The date is only shown: what the count is created with is the `today` given to
    // CreateCheckData.
    FDate->setReadOnly(true);
    FDate->setButtonSymbols(QAbstractSpinBox::NoButtons);
    FTree = new QTreeWidget;
    FTree->setObjectName(QStringLiteral("tvStocks"));
    FTree->setHeaderHidden(true);
    form->addRow(Tr("Stock :"), FTree);
    form->addRow(Tr("Description :"), FDescription = new QLineEdit);
    // The entry dialog sets the same limit of 64. Change both together, since a QLineEdit cuts a
    // longer text it is given.
    FDescription->setMaxLength(64);
    form->addRow(FEmpty = new QCheckBox(Tr("Create empty document")));
    form->addRow(FHistory = new QCheckBox(Tr("Use order history")));
    FHistory->setObjectName(QStringLiteral("cbUseHistory"));
    // The two boxes exclude each other but may both be off, which is why they are no radio
    // buttons. Clearing the other box fires its toggled signal with false, which its handler
    // ignores, so the two do not call each other in a circle.
    connect(FEmpty, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            FHistory->setChecked(false);
    });
    connect(FHistory, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            FEmpty->setChecked(false);
    });
    OKButton()->setText(Tr("OK"));
    OKButton()->setDefault(true);
    CancelButton()->setText(Tr("Cancel"));
    resize(420, 460);

    LoadStocksTree(FFolders.Stock, *FTree);
    FTree->expandAll();
    // Needs the tree filled, so it comes after LoadStocksTree. A warehouse that is not in the tree
    // leaves the current item as it was.
    if (const TDravikData *data = DravikData())
        if (QTreeWidgetItem *item = GetCurrentWarehouse(data->Warehouse))
            FTree->setCurrentItem(item);
}

TNewStockCheckDialog::~TNewStockCheckDialog() = default;

void TNewStockCheckDialog::SetPropStoreProperties()
{
    TFormCommonEditor::SetPropStoreProperties();
    // The history choice is kept from one use to the next; the "Create empty document" box is not
    // registered and so starts cleared.
    cxPropertiesStore.AddComponent(FHistory, {QStringLiteral("checked")});
}

void TNewStockCheckDialog::RestoreLayout()
{
    // Settings that can not be read are logged and passed over, so the dialog still opens with its
    // defaults.
    try {
        ProfileManager()->RestoreProperties(cxPropertiesStore, objectName());
    } catch (const EQIniException &error) {
        Logger()->Log(error.Message(), ltWarning);
    }
}

void TNewStockCheckDialog::SaveLayout()
{
    try {
        ProfileManager()->StoreProperties(cxPropertiesStore, objectName());
    } catch (const EQIniException &error) {
        Logger()->Log(error.Message(), ltWarning);
    }
}

QTreeWidgetItem *TNewStockCheckDialog::GetCurrentWarehouse(int location) const
{
    // The test for a number above 0 keeps an unset warehouse from matching a node without a
    // number.
    return location > 0 ? FindLocation(*FTree, location) : nullptr;
}

// Lets OK through only for a node with a number above 0 and no children, and keeps that number in
// StockID for CreateCheckData. Anything else gets a message and leaves the dialog open.
bool TNewStockCheckDialog::CanCloseOnOk()
{
    const QTreeWidgetItem *item = FTree->currentItem();
    const int id = item ? item->data(0, Qt::UserRole).toInt() : 0;
    // No current item gives id 0, so the first test already decides and `item` is not followed
    // when it is null. The message below uses item->text(0) only in the branch where id is above
    // 0, for the same reason.
    if (id <= 0 || item->childCount() > 0) {
        FTree->setFocus();
        QApplication::beep();
        // A count is of one location without sub-locations: say why OK stays.
        MessageBoxes::ShowError(id <= 0 ? Translate(QStringLiteral("Choose the location to count."))
                                        : Translate(QStringLiteral("\"%1\" has sub-locations: choose one of them to count.")).arg(item->text(0)),
                                MessageBoxes::OkButton);
        return false;
    }
    StockID = id;
    return true;
}

// Needs the StockID that CanCloseOnOk has set, so call it only after the dialog was closed with
// OK. Errors of CreateCount pass through to the caller.
int TNewStockCheckDialog::CreateCheckData(const QDate &today)
{
    TBusy busy;
    // With neither box ticked the count starts from the stock rest.
    const StockCount::TFill fill = FEmpty->isChecked()     ? StockCount::TFill::Empty
                                   : FHistory->isChecked() ? StockCount::TFill::History
                                                           : StockCount::TFill::StockRest;
    return StockCount::CreateCount(FFolders, StockID, FDescription->text(), fill, today);
}

// Returns the number of the new count, or 0 when the user cancelled or the creation failed; a
// failure has been shown by then.
int AddStockChecking(QWidget *owner)
{
    TNewStockCheckDialog dialog(owner);
    if (!dialog.Edit(nullptr))
        return 0;
    try {
        return dialog.CreateCheckData();
    } catch (const Exception &error) {
        // By the time this runs, CreateCheckData has been left and its TBusy is gone, so the
        // message appears with the normal cursor.
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return 0;
    }
}

// ---- entry ----

namespace {

// A typed count that can not be meant, refused with its line named as an import names it.
void RefuseCount(const TStockCheckItem *line, const QString &reason)
{
    // A product whose long name is blank is named by its PLU instead. A line without a product
    // keeps an empty name, and no line at all is numbered 0 in the message.
    QString name = line && line->Product() ? line->Product()->LongName.trimmed() : QString();
    if (name.isEmpty() && line && line->Product())
        name = QStringLiteral("PLU %1").arg(line->Product()->PLU());
    // Name and reason are filled in by one arg call, which replaces both places in a single pass.
    // With chained calls, a product name that happens to contain "%3" would have the reason put
    // into it.
    MessageBoxes::ShowError(Tr("Line %1 (%2): %3").arg(line ? line->ID() : 0).arg(name, reason), MessageBoxes::OkButton);
}

// The units a typed count of packages (or units) comes to; false, told, for a count below 0 or
// beyond what a count holds. An empty or unreadable value counts as 0.
bool TypedUnits(const TStockCheckItem *line, const QVariant &value, qint64 perPackage, int &units)
{
    bool ok = false;
    // Read as 64 bits so that a number too big for a count is still read and then refused with a
    // reason. Read as an int, 3000000000 would fail to parse and pass as 0.
    const qint64 count = value.toString().trimmed().toLongLong(&ok);
    QString reason;
    // The count is multiplied by the package size: 3 typed for packages of 12 gives 36 units.
    if (CountedUnits(ok ? count : 0, perPackage, units, &reason))
        return true;
    RefuseCount(line, reason);
    return false;
}

} // namespace

// The lines: only the columns a user may change take edits, none while the count is read-only.
class TStockChecking::TLineSource : public TStockCheckDataSource {
public:
    TLineSource(TStockCheckData *data, bool qtyEditable) : TStockCheckDataSource(data), FQtyEditable(qtyEditable)
    {
        // Opens the source for edits as a whole; flags() then takes the right away again column by
        // column.
        SetEditable(true);
    }
    // Looked at in flags() only. SetValue does not test it, so code that changes lines without
    // going through a cell editor has to test it itself, as MarkSelected, DeleteLine and the
    // scanner callback do.
    bool ReadOnly = false;
    // Checks a typed quantity before the base class stores it; a refused one returns early and the
    // line keeps its old value. The units worked out here are dropped, since with a package size
    // of 1 they are just the typed number.
    void SetValue(int record, int item, const QVariant &value) override
    {
        int units = 0;
        if (item == TStockCheckItem::scQty && !TypedUnits(static_cast<TStockCheckItem *>(GetItem(record)), value, 1, units))
            return;
        TStockCheckDataSource::SetValue(record, item, value);
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags result = TStockCheckDataSource::flags(index);
        // Columns are told apart by their tag and not by position, so moving a column in BuildForm
        // does not change which ones take edits.
        const int tag = GetItemHandle(index.column());
        const bool editable = !ReadOnly && (tag == TStockCheckItem::scSalePrice || tag == TStockCheckItem::scChecked
                                            || tag == TStockCheckItem::scSaleAmount || tag == TStockCheckItem::scSaleAmountIncl
                                            || tag == TStockCheckItem::scCostAmount || (tag == TStockCheckItem::scQty && FQtyEditable));
        if (!editable)
            result &= ~(Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
        return result;
    }

private:
    // Fixed when the source is made, from the StockQtyManualChange setting. When false, the
    // quantity can still change through package counts and barcodes.
    bool FQtyEditable;
};

// The focused line's supplier packages; "Packages counted" sets the line's count.
class TStockChecking::TPackageSource : public TPackageInfoDataSource {
public:
    // The tag under which the column list in BuildForm and the base class both know this column,
    // so it can not be renumbered here alone.
    enum : int { PackagesCounted = 7 };
    using TPackageInfoDataSource::TPackageInfoDataSource;
    bool ReadOnly = false;
    // Called after the base class has stored the package count, so the handler can total the
    // packages with the new value in place.
    std::function<void()> OnCounted;
    std::function<TStockCheckItem *()> CountedLine;   // the line whose packages these are
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags result = TPackageInfoDataSource::flags(index);
        if (ReadOnly || GetItemHandle(index.column()) != PackagesCounted)
            result &= ~Qt::ItemIsEditable;
        return result;
    }
    // Tests both the typed package count and the line's resulting sum before anything is stored,
    // so a refusal leaves the package and the line as they were. Other columns go straight to the
    // base class.
    void SetValue(int record, int item, const QVariant &value) override
    {
        if (item == PackagesCounted) {
            // The line's count is the sum over its packages: that sum must hold too.
            TStockCheckItem *line = CountedLine ? CountedLine() : nullptr;
            const auto *package = static_cast<TPackageInfo *>(GetItem(record));
            int units = 0, total = 0;
            if (!package || !TypedUnits(line, value, package->QtyPack, units))
                return;
            // Adds up the other packages and skips the edited one, whose old count is about to be
            // replaced. With 24 units in packages of 12 and 6 units in another package, typing 3
            // for the first gives 6 here and 6 + 36 = 42 below.
            for (int i = 0; line && i < line->PackageInfolist().Count(); ++i)
                if (line->PackageInfolist().Items(i) != package && !AddUnits(total, line->PackageInfolist().Items(i)->QtyInUnits))
                    break;
            QString reason;
            if (!AddUnits(total, units, &reason)) {
                RefuseCount(line, reason);
                return;
            }
        }
        TPackageInfoDataSource::SetValue(record, item, value);
        if (item == PackagesCounted && OnCounted)
            OnCounted();
    }
};

// Builds the entry, then the two sources on it, then the form, because BuildForm gives the sources
// their columns and hands them to the grids. The count itself is loaded later by LoadData.
TStockChecking::TStockChecking(QWidget *owner, const StockCount::TFolders &folders)
    : TFormTallricDialog(owner), FFolders(folders), FEntry(std::make_unique<TStockCountEntry>(folders)),
      FFilter(std::make_unique<TStockCheckFilter>())
{
    setObjectName(QStringLiteral("StockChecking"));
    setWindowTitle(Tr("Stock checking"));
    if (const TDravikData *data = DravikData()) {
        TQIniFile ini(WinPath::FindNoCase(data->IniPath, QStringLiteral("Sales.ini")), true);
        try {
            // Without the program data, or when the file can not be read, counts are not typed
            // into the Qty column.
            FManualChange = ini.ReadInteger(QStringLiteral("SALES"), QStringLiteral("StockQtyManualChange"), 0);
        } catch (const EQIniException &) {
            FManualChange = 0;   // logged by the ini file
        }
    }
    // Only the value 1 makes the Qty column editable.
    FLines = std::make_unique<TLineSource>(&FEntry->Data(), FManualChange == 1);
    FPackages = std::make_unique<TPackageSource>(FLines.get());
    FPackages->SetEditable(true);
    // FGrid does not exist yet at this point; the function reads it when called, which is after
    // BuildForm. With no line focused, or a row that is no line, it gives null, and its callers
    // test for that.
    FPackages->CountedLine = [this]() -> TStockCheckItem * {
        const int record = FGrid->FocusedSourceRow() < 0 ? -1 : FLines->RecordOfRow(FGrid->FocusedSourceRow());
        return record >= 0 ? static_cast<TStockCheckItem *>(FLines->GetItem(record)) : nullptr;
    };
    // The line's count becomes the sum of its packages. It is set on the item directly and so
    // passes by TLineSource::SetValue; TPackageSource::SetValue has already checked that sum.
    FPackages->OnCounted = [this] {
        TStockCheckItem *item = FPackages->CountedLine();
        if (item)
            item->SetValue(TStockCheckItem::scQty, item->PackageInfolist().TotalOrder());
        UpdateActions();
    };
    BuildForm();
    // From here until the destructor the reader holds a callback on this dialog. The data arrives
    // as an untyped pointer to a list of TCSVLine; Collected takes its list by value, so the
    // reader's own list is not edited.
    BarCodeReader()->OpenCollector([this](void *data) {
        if (data)
            Collected(*static_cast<QList<TCSVLine> *>(data));
    });
}

// The order matters: first the callbacks that capture this dialog are ended, then the filter is
// taken off the data, then the grids let go of their models, and only then are the models
// destroyed.
TStockChecking::~TStockChecking()
{
    BarCodeReader()->CloseCollector();
    // The scanner is closed only if this dialog opened it.
    if (FScannerOpened)
        BarCodeReader()->CloseScanner();
    FFilterTimer->stop();
    // The data was given a bare pointer to FFilter, which this dialog owns, so the pointer is
    // withdrawn before the filter goes.
    FEntry->Data().Select(nullptr);
    FPackageGrid->SetSourceModel(nullptr);
    FGrid->SetSourceModel(nullptr);
    // The package source was built on the line source, so it goes first.
    FPackages.reset();
    FLines.reset();
}

QAbstractItemModel *TStockChecking::Lines() const { return FLines.get(); }
QAbstractItemModel *TStockChecking::Packages() const { return FPackages.get(); }

// Creates the toolbar, the header fields, both grids and the side panels, and connects the signals
// last, when the widgets they use exist. LoadData fills in the values.
void TStockChecking::BuildForm()
{
    auto *bar = new QToolBar;
    FSave = bar->addAction(Tr("&Save and Close"), QKeySequence(QStringLiteral("Ctrl+S")), this, [this] { SaveClick(); });
    FAdd = bar->addAction(Tr("Add &product"), QKeySequence(QStringLiteral("Ctrl+P")), this, [this] {
        TRetailSeekProduct *seek = SeekProductDialog();
        QList<TProductInfo *> chosen;
        // Only products flagged as stock products are offered for a count.
        if (seek && seek->SelectProduct(chosen, [](TProductInfo *product) { return product->StockProduct; }))
            AddProducts(chosen);
    });
    FDelete = bar->addAction(Tr("&Delete"), QKeySequence(QStringLiteral("Ctrl+D")), this, [this] { DeleteLine(); });
    bar->addSeparator();
    FImport = bar->addAction(Tr("Import"), this, [this] {
        const QStringList files = QFileDialog::getOpenFileNames(this, Tr("Import"), QString(),
                                                                Tr("CSV (Comma delimited)") + QStringLiteral(" (*.csv);;") + Tr("Text") + QStringLiteral(" (*.txt)"));
        if (files.isEmpty())
            return;
        // ImportFiles returns an empty list when there is nothing to tell, and then no log window
        // opens.
        const QStringList log = ImportFiles(files);
        if (!log.isEmpty()) {
            TLogViewForm view(log, this);
            view.setWindowTitle(Tr("Import Log"));
            view.exec();
        }
    });
    bar->addSeparator();
    FDone = bar->addAction(Tr("Done"), this, [this] { MarkSelected(true); });
    FUndone = bar->addAction(Tr("Undone"), this, [this] { MarkSelected(false); });
    bar->addSeparator();
    FAccept = bar->addAction(Tr("A&ccept"), QKeySequence(QStringLiteral("Ctrl+C")), this, [this] { AcceptClick(); });
    bar->addSeparator();
    FPrint = bar->addAction(Tr("Print"), this, [this] { PrintClick(); });
    FExport = bar->addAction(Tr("Export"), this, [this] { ExportClick(); });

    auto *header = new QFormLayout;
    header->addRow(Tr("Stock :"), FStock = new QLabel);
    header->addRow(Tr("Description :"), FDescription = new QLineEdit);
    FDescription->setMaxLength(64);
    header->addRow(Tr("Date :"), FDate = new QLabel);
    auto *options = new QHBoxLayout;
    options->addWidget(new QLabel(Tr("Group level :")));
    options->addWidget(FGroupLevel = new QSpinBox);
    FGroupLevel->setObjectName(QStringLiteral("seGroupLevel"));
    FGroupLevel->setRange(1, 5);
    options->addWidget(FSummary = new QCheckBox(Tr("Show summary")));
    FSummary->setObjectName(QStringLiteral("cbShowSummary"));
    options->addWidget(FScanner = new QCheckBox(Tr("Real time scanner enabled")));
    options->addWidget(FAutomark = new QCheckBox(Tr("Automark items")));
    FAutomark->setObjectName(QStringLiteral("cbAutomark"));
    options->addStretch(1);
    auto *top = new QHBoxLayout;
    top->addLayout(header, 1);
    top->addLayout(options, 2);

    std::vector<TqColumn> columns{
        {.Tag = TStockCheckItem::scPLU, .Caption = Tr("PLU"), .Kind = TqColumnKind::Integer},
        {.Tag = TStockCheckItem::scName, .Caption = Tr("Description")},
        {.Tag = TStockCheckItem::scArticle, .Caption = Tr("Article")},
        {.Tag = TStockCheckItem::scBrand, .Caption = Tr("Brand")},
        {.Tag = TStockCheckItem::scCategory, .Caption = Tr("Category")},
        {.Tag = TStockCheckItem::scDepartment, .Caption = Tr("Department")},
        {.Tag = TStockCheckItem::scVariety, .Caption = Tr("Variety")},
    };
    const TDravikData *data = DravikData();
    // The selector tags are used as consecutive numbers from scSelector1, here and where the bands
    // are set. A selector without a caption still gets a column, so the positions after it stay
    // the same.
    for (int i = 0; i < 4; ++i) {
        const QString caption = data ? data->ProdSelector[size_t(i)] : QString();
        columns.push_back({.Tag = TStockCheckItem::scSelector1 + i, .Caption = caption.isEmpty() ? QStringLiteral("Selector%1").arg(i + 1) : caption});
    }
    const auto money = [](int tag, const char *caption) {
        return TqColumn{.Tag = tag, .Caption = Tr(caption), .Kind = TqColumnKind::Money, .Decimals = 2};
    };
    columns.push_back({.Tag = TStockCheckItem::scGroupName, .Caption = Tr("Group name")});
    columns.push_back(money(TStockCheckItem::scSalePrice, "Unit price"));
    // The position where the "Checking" band begins, taken from the list so that it follows a
    // change of the columns. As the list stands it is 7 + 4 + 2 = 13, and the "Difference" band
    // begins at 19.
    const int checkingFirst = int(columns.size());
    columns.push_back({.Tag = TStockCheckItem::scChecked, .Caption = Tr("Done"), .Kind = TqColumnKind::Flag});
    columns.push_back({.Tag = TStockCheckItem::scQty, .Caption = Tr("Qty"), .Kind = TqColumnKind::Integer});
    columns.push_back(money(TStockCheckItem::scSaleAmount, "Sale value excl. VAT"));
    columns.push_back(money(TStockCheckItem::scSaleAmountIncl, "Sale value"));
    columns.push_back(money(TStockCheckItem::scCostAmount, "Stock value"));
    columns.push_back(money(TStockCheckItem::scPurchaseValue, "Purchase value"));
    const int differenceFirst = int(columns.size());
    columns.push_back({.Tag = TStockCheckItem::scQtyDiff, .Caption = Tr("Qty"), .Kind = TqColumnKind::Integer});
    columns.push_back(money(TStockCheckItem::scCostDiff, "Cost"));
    // Has to be read before the list is moved into the source on the next line.
    const int columnCount = int(columns.size());
    FLines->SetColumns(std::move(columns));

    FGrid = new TGridView;
    FGrid->setObjectName(QStringLiteral("StockCheckGrid"));
    FGrid->SetSourceModel(FLines.get());
    QTreeView *tree = FGrid->TreeView();
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    tree->setSortingEnabled(true);
    const int product = FGrid->AddBand({.Caption = Tr("Product")});
    const int checking = FGrid->AddBand({.Caption = Tr("Checking")});
    const int difference = FGrid->AddBand({.Caption = Tr("Difference")});
    for (int column = 0; column < columnCount; ++column) {
        // With the present 21 columns, 0 to 12 fall under Product, 13 to 18 under Checking, and 19
        // and 20 under Difference.
        FGrid->SetColumnBand(column, column < checkingFirst ? product : column < differenceFirst ? checking : difference);
        const int tag = FLines->GetItemHandle(column);
        if (tag >= TStockCheckItem::scSelector1 && tag <= TStockCheckItem::scSelector4) {
            // A selector without a caption in the settings is not offered at all.
            TGridColumnOptions options = FGrid->ColumnOptions(column);
            options.Visible = data && !data->ProdSelector[size_t(tag - TStockCheckItem::scSelector1)].isEmpty();
            FGrid->SetColumnOptions(column, options);
        }
    }
    FGrid->SetColumnWidth(1, 200);
    // Position 13 is Done and 14 is Qty, so checkingFirst + 2 = 15 is the sale value without VAT.
    // A column put in between would shift this width to the wrong one.
    FGrid->SetColumnWidth(checkingFirst + 2, 130);   // "Sale value excl. VAT" whole

    // The tags are the package source's own numbers and not positions: "Packages counted" has tag
    // 7 but stands at position 5, which is the number the width below goes by.
    FPackages->SetColumns({
        {.Tag = 0, .Caption = Tr("Supplier")},
        {.Tag = 1, .Caption = Tr("Package")},
        {.Tag = 9, .Caption = Tr("Unit")},
        {.Tag = 3, .Caption = Tr("QtyPack"), .Kind = TqColumnKind::Integer},
        {.Tag = 4, .Caption = Tr("PackPrice"), .Kind = TqColumnKind::Money, .Decimals = 4},
        {.Tag = TPackageSource::PackagesCounted, .Caption = Tr("Packages counted"), .Kind = TqColumnKind::Integer},
        {.Tag = 8, .Caption = Tr("Amount"), .Kind = TqColumnKind::Money, .Decimals = 2},
        {.Tag = 10, .Caption = Tr("Preferred"), .Kind = TqColumnKind::Flag},
    });
    FPackageGrid = new TGridView;
    FPackageGrid->setObjectName(QStringLiteral("PackageGrid"));
    FPackageGrid->SetSourceModel(FPackages.get());
    FPackageGrid->SetColumnWidth(5, 120);   // "Packages counted" whole
    FPackageGrid->TreeView()->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);

    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(FGrid);
    split->addWidget(FPackageGrid);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);
    auto *root = new QVBoxLayout(this);
    root->setMenuBar(bar);
    root->addLayout(top);
    root->addWidget(BuildSidePanels(split), 1);
    resize(1180, 700);

    // Connected after the model is set, because a Qt item view gets a new selection model with
    // each new model, and connections made earlier would stay with the old one. Moving to another
    // line makes the lower grid show that line's packages.
    connect(tree->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        const int row = FGrid->FocusedSourceRow();
        FPackages->SetMasterRecordIndex(row < 0 ? -1 : FLines->RecordOfRow(row));
        // Counts typed line after line: the next line's count opens for typing at once.
        if (FManualChange > 0 && !FLines->ReadOnly && row >= 0)
            QTimer::singleShot(0, this, [this] {
                // Runs from the event loop, after the change of row is finished, so the current
                // row is read again: it may have moved on or be gone. The Qty column is looked up
                // by its tag and opened only if its flags allow editing, so a setting above 1
                // opens nothing.
                const QModelIndex current = FGrid->TreeView()->currentIndex();
                for (int column = 0; current.isValid() && column < FLines->columnCount(); ++column)
                    if (FLines->GetItemHandle(column) == TStockCheckItem::scQty && FLines->flags(FLines->index(0, column)) & Qt::ItemIsEditable) {
                        FGrid->TreeView()->edit(current.siblingAtColumn(column));
                        break;
                    }
            });
        UpdateActions();
    });
    connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });
    // The buttons depend on the number of lines and of done lines, so changes made by the scanner
    // or an import have to refresh them as well, not only those of the selection.
    connect(FLines.get(), &QAbstractItemModel::modelReset, this, [this] { UpdateActions(); });
    connect(FLines.get(), &QAbstractItemModel::rowsInserted, this, [this] { UpdateActions(); });
    connect(FLines.get(), &QAbstractItemModel::dataChanged, this, [this] { UpdateActions(); });
    connect(FGroupLevel, &QSpinBox::valueChanged, this, [this](int level) {
        FEntry->Data().SetGroupLevel(level);
        // The group names of all the lines change with the level, so the whole table is reported
        // as changed. The last row is held at 0 or above for a count without lines.
        FLines->dataChanged(FLines->index(0, 0), FLines->index(std::max(0, FLines->rowCount() - 1), FLines->columnCount() - 1));
    });
    connect(FSummary, &QCheckBox::toggled, this, [this](bool on) { ShowSummary(on); });
    connect(FAutomark, &QCheckBox::toggled, this, [this](bool on) { FEntry->Data().AutoMarkItem = on; });
    connect(FScanner, &QCheckBox::toggled, this, [this](bool on) { ScannerToggled(on); });
}

// " Filters", " Groups" and " Selectors" docked right of the grids, as tabs of one another.
QMainWindow *TStockChecking::BuildSidePanels(QWidget *centre)
{
    // A main window used as an ordinary child, for the sake of its docking. Without the Qt::Widget
    // flag it would count as a window of its own.
    auto *docks = new QMainWindow;
    docks->setObjectName(QStringLiteral("DockingManager"));
    docks->setWindowFlags(Qt::Widget);
    docks->setDockOptions(QMainWindow::AllowTabbedDocks);
    docks->setCentralWidget(centre);
    const auto panel = [docks](const char *name, const char *title, QWidget *frame) {
        auto *dock = new QDockWidget(Tr(title), docks);
        // Qt recognises docks by their object names when a layout is saved and restored, so each
        // panel needs its own fixed name.
        dock->setObjectName(QString::fromLatin1(name));
        dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
        dock->setWidget(frame);
        docks->addDockWidget(Qt::RightDockWidgetArea, dock);
        return dock;
    };

    // Filtering waits until 700 ms have passed since the timer was last started, as starting a
    // running QTimer begins its interval again. A group or selector choice calls ApplyFilter at
    // once.
    FFilterTimer = new QTimer(this);
    FFilterTimer->setSingleShot(true);
    FFilterTimer->setInterval(700);
    connect(FFilterTimer, &QTimer::timeout, this, [this] { ApplyFilter(); });
    QWidget *masks = MakeStockMaskEdits(FMasks, FFilterTimer);
    FFiltersPanel = panel("FiltersPanel", " Filters", masks);

    FGroupFrame = new TGroupSelector;
    // The number passed in is ignored: ApplyFilter reads all the panels afresh, so the choices of
    // the three panels work together.
    FGroupFrame->OnSelectGroup = [this](int) { ApplyFilter(); };
    FGroupsPanel = panel("GroupsPanel", " Groups", FGroupFrame);
    FSelectorFrame = new TProductSelector;
    FSelectorFrame->FOnSelectionChanged = [this](QTreeWidgetItem *) { ApplyFilter(); };
    FSelectorsPanel = panel("SelectorsPanel", " Selectors", FSelectorFrame);
    docks->tabifyDockWidget(FFiltersPanel, FGroupsPanel);
    docks->tabifyDockWidget(FGroupsPanel, FSelectorsPanel);
    FFiltersPanel->raise();
    docks->resizeDocks({FFiltersPanel}, {240}, Qt::Horizontal);
    return docks;
}

// Rebuilds the whole filter from the panels and applies it to the data. The timer is stopped
// first, so a pending timeout does not run the same filter again.
void TStockChecking::ApplyFilter()
{
    FFilterTimer->stop();
    FFilter->Reset();
    TCustomProductFilter &filter = FFilter->ProductFilter();
    filter.GroupID = FGroupFrame->GetSelectedGroupID();
    filter.PLUMask = FMasks.PLU->text().trimmed();
    filter.NameMask = FMasks.Name->text().trimmed();
    filter.ArticulMask = FMasks.Article->text().trimmed();
    filter.FilterMask = FMasks.Seek->text().trimmed();
    bool selectors = false;
    // The selector kinds count from 1 and the filter's arrays from 0, so kind 1 goes to place 0
    // and kind 8 to place 7.
    for (int kind = 1; kind <= 8; ++kind) {
        QList<int> ids;
        filter.SelectorUsed[size_t(kind - 1)] = FSelectorFrame->GetSelectedNodes(kind, ids);
        filter.SelectorArray[size_t(kind - 1)] = ids;
        selectors = selectors || filter.SelectorUsed[size_t(kind - 1)];
    }
    try {
        filter.CheckMasks();
    } catch (const EMaskError &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        // Leaves before the lines are selected anew and before the panel icons change; the typed
        // masks stay in their fields to be corrected.
        return;
    }
    const bool masks = !filter.PLUMask.isEmpty() || !filter.NameMask.isEmpty() || !filter.ArticulMask.isEmpty() || !filter.FilterMask.isEmpty();
    const bool group = filter.GroupID != 0;
    // A panel whose own filter is in use shows the "active" picture.
    const QIcon active = style()->standardIcon(QStyle::SP_FileDialogContentsView);
    for (const auto &[dock, set] : {std::pair{FFiltersPanel, masks}, {FGroupsPanel, group}, {FSelectorsPanel, selectors}}) {
        dock->setProperty("BarImageIndex", set ? 0 : -1);
        dock->setWindowIcon(set ? active : QIcon());
    }
    TBusy busy;
    // With nothing set in the three panels the data gets no filter at all, rather than one that is
    // empty.
    FEntry->Data().Select(masks || group || selectors ? FFilter.get() : nullptr);
    UpdateActions();
}

// Empties the panels and applies the result once at the end. The signals of the mask fields and
// the group list are blocked meanwhile, so that clearing them one after the other does not set off
// the filter each time.
void TStockChecking::ClearFilter()
{
    FFilterTimer->stop();
    for (QLineEdit *edit : {FMasks.PLU, FMasks.Name, FMasks.Article, FMasks.Seek}) {
        const QSignalBlocker quiet(edit);
        edit->clear();
    }
    {
        const QSignalBlocker quiet(FGroupFrame->TreeList->selectionModel());
        FGroupFrame->TreeList->setCurrentIndex(QModelIndex());
    }
    FSelectorFrame->Reset();
    ApplyFilter();
}

void TStockChecking::RestoreLayout()
{
    TFormTallricDialog::RestoreLayout();
    KeepViewLayout(*FGrid, StoreName());
}

void TStockChecking::SetPropStoreProperties()
{
    TFormTallricDialog::SetPropStoreProperties();
    // The scanner box is left out, so switching the scanner on is a choice made anew in each
    // dialog.
    cxPropertiesStore.AddComponent(FAutomark, {QStringLiteral("checked")});
    cxPropertiesStore.AddComponent(FSummary, {QStringLiteral("checked")});
    cxPropertiesStore.AddComponent(FGroupLevel, {QStringLiteral("value")});
}

// Opens the count and fills the form from it. False without a message means that there is no such
// count; an error, such as a detail table held by another program, is shown first.
bool TStockChecking::LoadData(int id)
{
    TBusy busy;
    try {
        if (!FEntry->Open(id))
            return false;
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return false;
    }
    // This tree is never shown; it only serves to find the location's place among its parents.
    QTreeWidget locations;
    LoadStocksTree(FFolders.Stock, locations);
    QStringList path;
    // Climbs from the location towards the top and leaves out the topmost node. For a shelf B
    // under a store A under the root, the label reads "A\B".
    for (const QTreeWidgetItem *node = FindLocation(locations, FEntry->Location()); node && node->parent(); node = node->parent())
        path.prepend(node->text(0));
    FStock->setText(path.join(u'\\'));
    FDescription->setText(FEntry->Description);
    FDate->setText(ProgramDateText(FEntry->Date));
    // The options may have been set before the count was opened, so their present values are
    // passed on here and not only when they change.
    FEntry->Data().SetGroupLevel(FGroupLevel->value());
    FEntry->Data().AutoMarkItem = FAutomark->isChecked();
    FScanner->setEnabled(FEntry->BarcodesOpen());
    // Comes after Open, which is what finds out whether the count still takes entries.
    SetReadOnly(FEntry->ReadOnly());
    ShowSummary(FSummary->isChecked());
    UpdateActions();
    return true;
}

// True only when the dialog ended through accept(), as SaveClick does it. A count that did not
// load never shows the dialog.
bool TStockChecking::Edit(int id)
{
    if (!LoadData(id))
        return false;
    return exec() == QDialog::Accepted;
}

// The one place that switches the form between entry and viewing: both sources and the description
// have to change together. It runs after loading and again once a count is accepted.
void TStockChecking::SetReadOnly(bool readOnly)
{
    FLines->ReadOnly = readOnly;
    FPackages->ReadOnly = readOnly;
    FDescription->setReadOnly(readOnly);
    UpdateActions();
}

// Derives the state of the buttons from the data and the selection and changes nothing else, so it
// can be called at any time once the form is built. "Save and Close" stays enabled for a read-only
// count, where it merely closes.
void TStockChecking::UpdateActions()
{
    const bool open = !FLines->ReadOnly;
    const bool selected = FGrid->TreeView()->selectionModel()->hasSelection();
    FAdd->setEnabled(open);
    FImport->setEnabled(open);
    FDelete->setEnabled(open && FGrid->FocusedSourceRow() >= 0);
    FDone->setEnabled(open && selected);
    FUndone->setEnabled(open && selected);
    // Accepting needs at least one done line; AcceptClick tests the same again.
    FAccept->setEnabled(open && FEntry->Data().DoneCount(true) > 0);
    FExport->setEnabled(FEntry->Data().Count() > 0);
}

void TStockChecking::ShowSummary(bool show)
{
    for (int column = 0; column < FLines->columnCount(); ++column) {
        const int tag = FLines->GetItemHandle(column);
        // The range test relies on the order of the tags: whatever lies from scSaleAmount to
        // scPurchaseValue is summed. A new tag put between them would get a sum too.
        const bool summed = tag == TStockCheckItem::scQty || (tag >= TStockCheckItem::scSaleAmount && tag <= TStockCheckItem::scPurchaseValue)
                            || tag == TStockCheckItem::scQtyDiff || tag == TStockCheckItem::scCostDiff;
        if (!summed)
            continue;
        TGridColumnOptions options = FGrid->ColumnOptions(column);
        options.FooterSummary.Kind = show ? TGridSummaryKind::Sum : TGridSummaryKind::None;
        options.GroupSummary.Kind = options.FooterSummary.Kind;
        FGrid->SetColumnOptions(column, options);
    }
    FGrid->SetGroupFooters(show ? TGridFooterMode::Always : TGridFooterMode::Hidden);
    FGrid->SetShowFooter(show);
}

void TStockChecking::MarkSelected(bool done)
{
    if (FLines->ReadOnly)
        return;
    const QModelIndexList rows = FGrid->TreeView()->selectionModel()->selectedRows();
    // The lines are collected before the first one is marked, because a mark changes the data and
    // may move the rows on which the selected indexes rest. A negative source row stands for no
    // line and is passed over.
    std::vector<TqObject *> items;
    for (const QModelIndex &index : rows) {
        const int source = index.data(TGridRole::SourceRow).toInt();
        if (source >= 0)
            items.push_back(FLines->GetItem(FLines->RecordOfRow(source)));
    }
    for (TqObject *item : items)
        item->SetValue(TStockCheckItem::scChecked, done);
    UpdateActions();
}

// Translates twice: from the record to its row in the source, then to the position among the rows
// shown, which also include rows that are not lines. Source row 4 with two such rows above it is
// at position 6 in an ungrouped order. A line the filter hides has no row, and the focus stays.
void TStockChecking::FocusLine(int record)
{
    const int row = FLines->RowOfRecord(record);
    if (row < 0)
        return;
    const std::vector<TGridRow> &shown = FGrid->Rows().ShownRows();
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i].Kind == TGridRowKind::Data && shown[i].Index == row) {
            FGrid->TreeView()->setCurrentIndex(FGrid->TreeView()->model()->index(int(i), 0));
            return;
        }
}

void TStockChecking::AddProducts(const QList<TProductInfo *> &products)
{
    TStockCheckItem *last = nullptr;
    // New lines are entered at the product's price 1. A product already there at that price gives
    // its existing line, so several choices can end on the same one; the last is focused.
    for (TProductInfo *product : products)
        last = FEntry->AppendProduct(product, product->GetProductPrice(1));
    if (last)
        FocusLine(FLines->GetRecordIndex(last));
    UpdateActions();
}

void TStockChecking::ImportData(const QString &code, int qty, int line, QStringList *log)
{
    const QString problem = FEntry->ImportData(code, qty, line);
    if (problem.isEmpty())
        return;
    if (log)
        log->append(problem);
    else
        Warn(problem);
}

void TStockChecking::PrepareForCodes()
{
    // Codes go in as read, so the grid's filter, order and grouping are dropped and its sums switched off.
    ClearFilter();
    // The ungrouping of all the columns is bracketed as one update of the grid.
    FGrid->BeginUpdate();
    for (int column = 0; column < FLines->columnCount(); ++column)
        FGrid->SetGroupColumn(column, -1);
    FGrid->EndUpdate();
    // Column -1 is Qt's way of going back to the model's own order.
    FGrid->TreeView()->sortByColumn(-1, Qt::AscendingOrder);
    FGrid->SetShowFooter(false);
    FGrid->SetGroupFooters(TGridFooterMode::Hidden);
}

// Takes the list by value, so the user's corrections in the editor stay in this copy. Cancelling
// the editor drops the whole batch, and nothing has been changed by then, as the filter and
// grouping are dropped only afterwards.
void TStockChecking::Collected(QList<TCSVLine> lines, bool edit)
{
    if (FLines->ReadOnly || (edit && !EditCSVFile(QString(), lines)))
        return;
    PrepareForCodes();
    for (const TCSVLine &line : lines)
        if (!line.Barcode.isEmpty())
            ImportData(line.Barcode, line.Qty, 0, nullptr);
    UpdateActions();
}

// Reads the files, lets the user correct the lines and enters them, returning the messages.
// Cancelling the editor returns an empty list, so the caller opens no log.
QStringList TStockChecking::ImportFiles(const QStringList &files, bool edit)
{
    QStringList log;
    const std::vector<StockCount::TImportEntry> entries = StockCount::ReadImportFiles(files, log);
    QList<TCSVLine> lines;
    QList<int> places;   // of each line among the entries, from 1
    for (const StockCount::TImportEntry &entry : entries) {
        // Both lists are filled in step: place n belongs to line n - 1 of the list, and the editor
        // gets both.
        lines.append({entry.Code, entry.Qty});
        places.append(int(places.size()) + 1);
    }
    if (lines.isEmpty()) {
        MessageBoxes::ShowError(Tr("Can not read file ") + files.join(QStringLiteral(", ")), MessageBoxes::OkButton);
        return log;
    }
    if (edit && !EditCSVFile(QString(), lines, &places))
        return {};
    PrepareForCodes();
    {
        TBusy busy;
        // A message names the line of the file, whatever lines before it were refused or left out.
        for (int i = 0; i < lines.size(); ++i) {
            const int place = places.value(i) - 1;
            const int line = place >= 0 && place < int(entries.size()) ? entries[size_t(place)].Line : 0;
            ImportData(lines[i].Barcode, lines[i].Qty, line, &log);
        }
    }
    // The heading and the blank line below it are added only when there are messages, since an
    // empty list is the sign that all went well.
    if (!log.isEmpty()) {
        log.insert(0, Tr("Import") + u' ' + files.join(QStringLiteral(", ")));
        log.insert(1, QString());
    }
    UpdateActions();
    return log;
}

void TStockChecking::DeleteLine(bool confirm)
{
    const int row = FGrid->FocusedSourceRow();
    // The tests run from left to right, so the user is asked only when there is a line that can be
    // deleted.
    if (FLines->ReadOnly || row < 0 || (confirm && !CanDelete()))
        return;
    FEntry->Data().DeleteObject(FLines->GetItem(FLines->RecordOfRow(row)));
    UpdateActions();
}

void TStockChecking::ScannerToggled(bool on)
{
    // FScannerOpened keeps the answer of OpenScanner, so after a failed attempt ticking the box
    // again makes another, and nothing is closed that was not opened.
    if (on && !FScannerOpened)
        FScannerOpened = BarCodeReader()->OpenScanner([this](const QString &code, int qty) {
            // Tested at each code and not once at opening: the count may be accepted while the
            // scanner is still on.
            if (!FLines->ReadOnly)
                ImportData(code, qty, 0, nullptr);
        });
    else if (!on && FScannerOpened) {
        BarCodeReader()->CloseScanner();
        FScannerOpened = false;
    }
}

// Writes the count and closes the dialog. When saving fails, the error is shown and the dialog
// stays open with the entries in it. A read-only count is not written, only closed.
bool TStockChecking::SaveClick()
{
    // An open cell editor posts its value when it loses the focus.
    for (TGridView *grid : {FGrid, FPackageGrid})
        if (QWidget *focused = QApplication::focusWidget(); focused && grid->TreeView()->isAncestorOf(focused) && focused != grid->TreeView())
            grid->TreeView()->setFocus();
    if (!FLines->ReadOnly) {
        FEntry->Description = FDescription->text();
        try {
            TBusy busy;
            FEntry->Save();
        } catch (const Exception &error) {
            MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
            return false;
        }
    }
    // Set before closing, so that closeEvent does not ask whether to cancel what has just been
    // saved.
    FSaved = true;
    accept();
    return true;
}

// Accepts the count and leaves the dialog open, now read-only. Returns false when nothing is done
// yet, the user declines or an error was shown; the dialog then still takes entries.
bool TStockChecking::AcceptClick(const QDateTime &now)
{
    if (FLines->ReadOnly)
        return false;
    // Kept for both messages, because the number is still needed after the count was accepted.
    const int counted = FEntry->Data().DoneCount(true);
    if (counted == 0) {
        QApplication::beep();
        return false;
    }
    // Accepting sets the stock and can not be undone: the user confirms it first and is told after.
    if (!MessageBoxes::Confirm(Tr("Accept the stock count? The stock of each counted product (%1) becomes its counted quantity, "
                                  "and the count can not be changed afterwards.").arg(counted)))
        return false;
    const TDravikData *data = DravikData();
    std::optional<StockCount::TUserNames> user;
    if (data && data->CurrentUser())
        {
        user.emplace();
        // Only the log-on name is filled in, so that is the name AcceptingUser falls back to.
        // Without a user it decides by the user's number, which is 0 when there is no program
        // data.
        user->Name = data->CurrentUser()->Name;
    }
    // The entry writes its own copy of the description, so the text typed in the form has to be
    // handed over first.
    FEntry->Description = FDescription->text();
    bool accepted = false;
    try {
        TBusy busy;
        // Accept calls this function only if the backup fails. The cause is logged in any case,
        // and the answer decides whether the count is accepted without a backup or left as it is.
        accepted = FEntry->Accept(StockCount::AcceptingUser(user, data ? data->CurrentUserID : 0), now, [](const QString &error) {
            Logger()->LogError(QStringLiteral("TStockChecking.BackupDetaillTable Error: %1").arg(error));
            return MessageBoxes::Confirm(error + u'\n' + Tr("Accept the count without its backup?"));
        });
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return false;
    }
    if (!accepted)
        return false;
    SetReadOnly(true);
    MessageBoxes::ShowInformation(Tr("The stock count is accepted: the stock of each counted product (%1) is its counted quantity now.").arg(counted),
                                  MessageBoxes::OkButton);
    return true;
}

void TStockChecking::PrintClick()
{
    // Prints from the tree view, that is from what the grid shows, while ExportClick takes the
    // line source.
    PrintGrid(*FGrid->TreeView(), Tr("Stock checking"), this);
}

void TStockChecking::ExportClick()
{
    ExportGridToExcel(*FLines, Tr("Stock checking"), QStringLiteral("Stock checking.xlsx"), Tr("Export"), this);
}

void TStockChecking::closeEvent(QCloseEvent *event)
{
    // Asks only when entries could be lost: not after a save, nor for a read-only count, which
    // includes one just accepted in this dialog. AskOnClose switches the question off. Ignoring
    // the event keeps the dialog open.
    if (!FSaved && !FLines->ReadOnly && AskOnClose && !MessageBoxes::Confirm(Tr("Are you sure you want to cancel?"))) {
        event->ignore();
        return;
    }
    TFormTallricDialog::closeEvent(event);
}

bool EditStockChecking(int id, QWidget *owner)
{
    // The dialog lives only for this call; its destructor then gives back the collector and, if it
    // was opened, the scanner.
    TStockChecking dialog(owner);
    return dialog.Edit(id);
}
