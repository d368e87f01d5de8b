/*
 * Runs the window in which goods from one supplier are booked in, printed and accepted. ItemsList
 * owns the lines; TDeliveryLinesModel reads and writes those same items by row number, so code
 * that adds or removes lines calls UpdateGrid afterwards. Lines come from open order lines, picked
 * products or a stored delivery, and typed values pass through setData, which refuses what a line
 * can't hold. SaveDelivery writes header and lines through FData, and AcceptClick saves first
 * because AcceptDelivery is given the stored delivery's ID. FReadOnly, set once a delivery is past
 * dsCreated, closes editing and limits a save to the header. The second half is the order picker,
 * which supplies AddOrder with order IDs.
 */
#include "purchasing/deliveries/DeliveryDialog.h"
#include "foundation/DateTimeFormat.h"

#include "core/BarCodeReader.h"
#include "core/DateRange.h"
#include "core/DeleteDlg.h"
#include "core/LogViewForm.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "platform/report/GridExport.h"
#include "platform/report/Report.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/GridView.h"
#include "platform/ui/GridWaitCursor.h"
#include "core/ViewLayout.h"
#include "products/ProductBase.h"
#include "products/ProductColumnValues.h"
#include "products/ProductColumns.h"
#include "products/ProductsList.h"
#include "products/SeekProductDialog.h"
#include "purchasing/deliveries/ComplaintEditor.h"
#include "purchasing/deliveries/Delivery.h"
#include "purchasing/deliveries/DeliveryAcceptance.h"
#include "purchasing/deliveries/DeliveryPrint.h"
#include "purchasing/deliveries/MemoEdit.h"
#include "purchasing/deliveries/PrintGrid.h"
#include "purchasing/PrintTables.h"
#include "purchasing/orders/OrderConfig.h"
#include "purchasing/orders/OrderExport.h"
#include "purchasing/stock/StockList.h"
#include "purchasing/stock/StockSelection.h"
#include "products/ProductPackages.h"
#include "purchasing/suppliers/SupplierTable.h"
#include "purchasing/suppliers/SupplyDialogs.h"
#include "purchasing/suppliers/VendorDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString DlgText(const char *text) { return Translate(QString::fromUtf8(text)); }
// A null field reads as 0, so an unset ID and an ID of 0 are the same to the callers, which treat
// 0 as "none".
int DlgInt(TField &field) { return field.IsNull() ? 0 : field.AsInteger(); }

void DeliveryBeep()
{
    // QApplication::beep needs a GUI application. The cast gives null under a plain
    // QCoreApplication or with no application at all, and then nothing sounds.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
}

// The package column offers the line's packages in a drop-down list.
class TDeliveryPackageDelegate : public QStyledItemDelegate {
public:
    explicit TDeliveryPackageDelegate(TRetailDelivery &owner, QObject *parent) : QStyledItemDelegate(parent), FOwner(owner) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The other columns keep Qt's standard editor, so the two methods below test for the combo
        // box instead of the column.
        if (index.column() != TDeliveryLinesModel::colPackage)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto *box = new QComboBox(parent);
        // The -1 travels back through setModelData to setData, where a negative package ID means
        // "make a new package". Real entries carry their PackageID.
        box->addItem(TRetailDelivery::AddNewPackageText(), -1);
        // The packages belong to a line of ItemsList, so the row is asked of the grid as a source
        // row, the numbering Item() works with.
        const int row = FOwner.Grid()->FocusedSourceRow();
        if (const TDeliveryItem *item = FOwner.Item(row))
            for (const auto &package : item->PackageList())
                box->addItem(package->PackageName, package->PackageID);
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // findText gives -1 for a name that is not in the list; max turns that into 0, the first
        // entry, so the box never opens without a choice.
        if (auto *box = qobject_cast<QComboBox *>(editor))
            box->setCurrentIndex(std::max(0, box->findText(index.data(Qt::DisplayRole).toString())));
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // What goes to the model is the entry's package ID, not the name on screen: setData
        // compares it with PackageID, and two packages may share a name.
        if (auto *box = qobject_cast<QComboBox *>(editor))
            model->setData(index, box->currentData());
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    TRetailDelivery &FOwner;
};

} // namespace

// Gathers what the dialog takes from the running program. Without program data the first four
// settings keep their defaults, but the two functions are set in either case.
TDeliveryDialogSettings ProgramDeliveryDialogSettings()
{
    TDeliveryDialogSettings settings;
    if (const TDravikData *data = DravikData()) {
        settings.ReturnReasonMandatory = data->DeliveryReturnReason;
        settings.AutoImport = data->DeliveryAutoImport;
        settings.AutoImportFile = data->DeliveryCSVFile;
        settings.ProductView = data->ProductView;
    }
    // OrderConfig() is called when the export is asked for, not when the settings are made, so the
    // configuration of that moment is used.
    settings.OrderExport = [](const QString &pluginName) { return TOrderExport::ForPlugin(pluginName, OrderConfig()); };
    settings.SeekProduct = [](int supplierID) -> TProductInfo * {
        TProductInfo *product = nullptr;
        // The seek fills `product` and reports whether one was chosen. A false answer becomes
        // nullptr, which the "Add product" and "Add return" actions take as "add nothing".
        return SeekProductDialog()->SeekProductFromSupplier(product, supplierID) ? product : nullptr;
    };
    return settings;
}

// ---- the grid rows ----

int TDeliveryLinesModel::rowCount(const QModelIndex &parent) const
{
    // The lines form a flat table: a valid parent is a row itself and has no children, so the tree
    // view shows no branches.
    return parent.isValid() ? 0 : int(FOwner.ItemsList.size());
}

int TDeliveryLinesModel::columnCount(const QModelIndex &parent) const
{
    // Extra product columns are numbered after the fixed ones: with two of them, sections colCount
    // and colCount + 1 stand for FExtraColumns[0] and [1].
    return parent.isValid() ? 0 : colCount + int(FOwner.FExtraColumns.size());
}

QVariant TDeliveryLinesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Looked up by column number, so the captions must stand in the order of the column constants.
    // A column inserted in the middle needs its caption at the same place, or every later heading
    // shifts.
    static const char *const captions[colCount] = {
        "Order", "Return", "PLU", "Description", "Article", "EAN", "Package", "Qty per pack", "Ordered packages", "Ordered items",
        "Package", "Qty per pack", "Deliv. packs", "Deliv. items", "Accept.packs", "Accept.items", "Items to return",
        "Damaged items", "Manco/Over", "Return reason", "Damaged reason"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    if (section >= colCount)
        return ProductColumnCaption(FOwner.FExtraColumns[section - colCount]);
    return DlgText(captions[section]);
}

// Serves display and editing from the item itself; nothing is cached, so a changed item only needs
// a repaint. Pack counts for ordered and accepted goods are worked out here from the item counts,
// which are what the line keeps.
QVariant TDeliveryLinesModel::data(const QModelIndex &index, int role) const
{
    const TDeliveryItem *item = FOwner.Item(index.row());
    if (!item)
        return {};
    // The colours don't depend on the column, so a return line stands out over its full width:
    // white on dark red. That is how returns are told apart while the colIsReturn column is
    // hidden.
    if (role == Qt::BackgroundRole)
        return item->IsReturn ? QVariant(QColor(0x80, 0, 0)) : QVariant();
    if (role == Qt::ForegroundRole)
        return item->IsReturn ? QVariant(QColor(Qt::white)) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    if (index.column() >= colCount) {
        // value() gives 0 for an index outside the list where operator[] would assert.
        const int column = FOwner.FExtraColumns.value(index.column() - colCount);
        // Extra columns are read from the product, not from the line. A line without a product, or
        // a dialog without extra columns, gives an empty text.
        return item->FProductInfo && FOwner.FColumnValues ? FOwner.FColumnValues->Value(*item->FProductInfo, column).toString() : QString();
    }
    const TDeliveryPackageInfo *package = item->PackageInfo();
    const TDeliveryPackageInfo *ordered = item->OrderedPackageInfo();
    // Quantities show blank for 0.
    const auto quantity = [role](int value) -> QVariant { return role == Qt::DisplayRole && value == 0 ? QVariant(QString()) : QVariant(value); };
    switch (index.column()) {
    case colOrder: return item->OrderNr;
    case colIsReturn: return item->IsReturn;
    case colPLU: return item->PLU;
    case colName: return item->Name;
    case colArticle: return package ? package->Article : QString();
    case colEAN: return package ? package->EAN : QString();
    case colOrdPackage: return ordered ? ordered->PackageName : QString();
    case colOrdPerPack: return quantity(ordered ? ordered->QtyPerPack : 0);
    case colOrdPacks: return quantity(TRetailDelivery::GetPackagesNr(item->OrderedItems, ordered));
    case colOrdItems: return quantity(item->OrderedItems);
    case colPackage: return package ? package->PackageName : QString();
    case colPerPack: return quantity(package ? package->QtyPerPack : 0);
    case colDelivPacks: return quantity(item->Received);
    case colDelivItems: return quantity(item->ReseivedItems);
    case colAccPacks: return quantity(TRetailDelivery::GetPackagesNr(item->Accepted, package));
    case colAccItems: return quantity(item->Accepted);
    case colToReturn: return quantity(item->ToReturn);
    case colDamaged: return quantity(item->Damaged);
    // What was delivered but not yet given a destination. With 24 delivered, 20 accepted, 2 to
    // return and 1 damaged it shows 1; it goes below 0 when more is booked than came in, and is
    // blank when the line balances.
    case colOver: return quantity(item->ReseivedItems - item->Accepted - item->ToReturn - item->Damaged);
    case colReturnReason: return item->ReturnReason;
    case colDamageReason: return item->DamageReason;
    default: return {};
    }
}

// Only the delivered side of a line can be typed in. Ordered quantities, product data, the extra
// columns and the calculated colOver stay fixed, and a read-only delivery has no editable cell at
// all.
Qt::ItemFlags TDeliveryLinesModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    switch (index.column()) {
    case colPackage: case colDelivPacks: case colDelivItems: case colAccPacks: case colAccItems:
    case colToReturn: case colDamaged: case colReturnReason: case colDamageReason:
        if (!FOwner.ReadOnly())
            result |= Qt::ItemIsEditable;
        break;
    default: break;
    }
    return result;
}

// Checks first and stores after: each refusal returns before the item is touched, so a refused
// value leaves the line as it was. Delivered packs and items are kept in step here, as both are
// stored on the line.
bool TDeliveryLinesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TDeliveryItem *item = FOwner.Item(index.row());
    if (!item || role != Qt::EditRole || FOwner.ReadOnly())
        return false;
    // An empty or unreadable value counts as 0. A count below 0, or one that comes to more units
    // than a line holds, is refused with the line named: a return is a line of its own ("Add
    // return"), and a count is no sign.
    bool ok = false;
    // Read as 64 bits, so a number too large for an int still reaches the check in CountedUnits
    // and is refused with a reason instead of being wrapped.
    const qint64 number = value.toString().trimmed().toLongLong(&ok);
    const qint64 amount = ok ? number : 0;
    TDeliveryPackageInfo *package = item->PackageInfo();
    // Turns a count of packs into units, for example 3 packs of 12 into 36, and shows the user why
    // when that is refused. The caller must then return false without storing anything.
    const auto units = [&](qint64 count, qint64 perPackage, int &into) {
        QString reason;
        if (CountedUnits(count, perPackage, into, &reason))
            return true;
        FOwner.RefuseValue(index.row(), reason);
        return false;
    };
    int counted = 0;
    switch (index.column()) {
    // With 1 per package this is purely the range check, and it narrows the amount to an int.
    // Package IDs and reason texts are no counts, so those columns skip it.
    case colDelivPacks: case colDelivItems: case colAccPacks: case colAccItems: case colToReturn: case colDamaged:
        if (!units(amount, 1, counted))
            return false;
        break;
    default: break;
    }
    switch (index.column()) {
    case colPackage: {
        const int packageID = value.toInt();
        // The "< ADD NEW >" entry. AddNewPackage stores the choice and refreshes the row itself,
        // so the common ending below is not needed.
        if (packageID < 0) {
            FOwner.AddNewPackage(index.row());
            return true;
        }
        // Only a package in the line's own list is taken. An unknown ID leaves the present choice
        // standing.
        for (const auto &candidate : item->PackageList())
            if (candidate->PackageID == packageID)
                item->SetPackageID(packageID);
        break;
    }
    case colDelivPacks: {
        // Starts from the present item count because without a package there is nothing to
        // multiply by: the packs are then stored and the items stay. With packs of 12, typing 3
        // gives Received 3 and ReseivedItems 36.
        int items = item->ReseivedItems;
        if (package && !units(counted, package->QtyPerPack, items))
            return false;
        item->Received = counted;
        item->ReseivedItems = items;
        break;
    }
    case colDelivItems:
        item->ReseivedItems = counted;
        // The reverse of the case above, with a part pack counted as one: 25 items in packs of 12
        // give 3 packs, and without a package 0. The item count stays exactly as typed.
        item->Received = TRetailDelivery::GetPackagesNr(counted, package);
        break;
    case colAccPacks: {
        // The line keeps accepted goods in items only; data() works the packs out again. Without a
        // package the factor is unknown, so the value is refused, which also fits CanAccept: it
        // turns down a delivery with an accepting line that has no package.
        int items = 0;
        if (!package || !units(counted, package->QtyPerPack, items))
            return false;
        item->Accepted = items;
        break;
    }
    case colAccItems:
        if (!package)
            return false;
        item->Accepted = counted;
        break;
    case colToReturn:
        if (!package)
            return false;
        item->ToReturn = counted;
        break;
    case colDamaged:
        if (!package)
            return false;
        item->Damaged = counted;
        break;
    case colReturnReason:
    case colDamageReason: {
        if (!package)
            return false;
        const QString text = value.toString();
        // The limit is the width of the reason column in the table. A longer text is refused whole
        // and not cut, so nothing the user typed disappears unnoticed.
        if (text.size() > DeliveryTables::ReasonWidth) {
            FOwner.RefuseValue(index.row(), DlgText("A reason holds %1 characters.").arg(DeliveryTables::ReasonWidth));
            return false;
        }
        (index.column() == colReturnReason ? item->ReturnReason : item->DamageReason) = text;
        break;
    }
    default:
        return false;
    }
    // The row is announced as a whole because one value changes several cells: delivered items
    // also move the delivered packs and colOver.
    RowChanged(index.row());
    return true;
}

// ---- the dialog ----

TRetailDelivery::TRetailDelivery(QWidget *owner, TDeliverySetup setup, TDeliveryDialogSettings settings)
    : TFormTallricDialog(owner), FSetup(std::move(setup)), FSettings(std::move(settings))
{
    // The steps below build on each other. The model and the extra columns must exist before
    // BuildControls, which gives the grid its model and places those columns in a band; the
    // supplier list, the reference limit and the destination need the controls.
    setWindowTitle(DlgText("Delivery"));
    FData = std::make_unique<TdmDeliveryData>(FSetup);
    FData->SetUser(&MessageBoxOrderUser());
    FModel = std::make_unique<TDeliveryLinesModel>(*this);
    SetupGridColumns();
    ShowLog = [](const QStringList &lines) { ShowMemo(lines); };
    EditLines = [](const QString &fileName, QList<TCSVLine> &lines) { return EditCSVFile(fileName, lines); };

    // Read once for the life of the dialog. UnitName searches this list and falls back on its
    // first entry, so the order in which the units are loaded matters.
    TUnitsList units;
    units.LoadFromFolder(FSetup.Orders.DataPath);
    for (int i = 0; i < units.Count(); ++i)
        UnitsList.append({units.Items(i)->ID(), units.Items(i)->Name()});

    BuildControls();
    // Typing stops at the size of the table's field. AddOrder reads the same maxLength to decide
    // whether an order's reference still fits.
    FReference->setMaxLength(FData->DeliveryTable().FieldByName(QStringLiteral("REFERENCE")).Size());
    FillVendorList();

    // The destination: the station's warehouse, changeable only where the table keeps it.
    FDstEnabled = FData->HasStockField();
    // The dialog works without the stock table: SetDestination then keeps the stock's ID and
    // leaves the text empty. It runs after this block because it looks the name up here.
    try {
        FStocks = std::make_unique<TTable>();
        FStocks->SetDatabaseName(FSetup.Orders.StockPath);
        FStocks->SetTableName(QStringLiteral("Stocks.DB"));
        FStocks->SetReadOnly(true);
        FStocks->Open();
    } catch (const std::exception &) {
        FStocks.reset();
    }
    SetDestination(FSetup.Orders.Warehouse);
    FDst->setEnabled(FDstEnabled);

    // Scans reach the dialog while it is open and a barcode table is there.
    if (Barcodes())
        FScannerOpen = BarCodeReader()->OpenScanner([this](const QString &code, int qty) { OnScanner(code, qty); });
    // The collector hands over an untyped pointer, so the cast holds only if the sender passes a
    // QList<TCSVLine>. A null pointer is ignored.
    BarCodeReader()->OpenCollector([this](void *data) {
        if (auto *lines = static_cast<QList<TCSVLine> *>(data))
            OnDataCollector(*lines);
    });
    UpdateActions();
}

// The scanner and collector callbacks capture `this`, so they are closed before the dialog is
// gone. The collector was opened without condition, the scanner only where a barcode table was
// found.
TRetailDelivery::~TRetailDelivery()
{
    BarCodeReader()->CloseCollector();
    if (FScannerOpen)
        BarCodeReader()->CloseScanner();
}

QString TRetailDelivery::AddNewPackageText()
{
    return DlgText("< ADD NEW >");
}

// Counts the packs needed to hold the items, with a part pack as a whole one: 24 items in packs of
// 12 give 2, and 25 give 2 with 1 left over, so 3. No package, or one holding 0 or less, gives 0
// and keeps the division from failing.
int TRetailDelivery::GetPackagesNr(int items, const TDeliveryPackageInfo *package)
{
    if (items == 0 || !package || package->QtyPerPack <= 0)
        return 0;
    const int packs = items / package->QtyPerPack;
    return items % package->QtyPerPack > 0 ? packs + 1 : packs;
}

// Creates the toolbar, the header fields, the grid with its bands and the timer. UpdateActions and
// SetReadOnly use the actions and fields made here without testing for null, so neither may run
// before this.
void TRetailDelivery::BuildControls()
{
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    layout->addWidget(bar);
    const auto action = [this, bar](const char *text, auto slot) {
        QAction *result = bar->addAction(DlgText(text));
        connect(result, &QAction::triggered, this, slot);
        return result;
    };
    FSaveAction = action("&Save and Close", [this] { SaveAndClose(); });
    FAddOrderAction = action("&Add order", [this] { AddOrderClick(); });
    FDeleteAction = action("&Delete", [this] { DeleteLine(); });
    FResetAction = action("Reset", [this] { ResetClick(); });
    FAddSupplierAction = action("Add supplier", [this] { AddSupplier(); });
    FAddProductAction = action("Add &product", [this] {
        // Two ways to end with nothing: no seek function in the settings, or no product chosen.
        // The chosen supplier goes along so that the search can be limited to it.
        if (FSettings.SeekProduct)
            if (TProductInfo *product = FSettings.SeekProduct(GetVendorID()))
                AddProduct(product, false);
    });
    FAddReturnAction = action("Add &return", [this] {
        if (FSettings.SeekProduct)
            if (TProductInfo *product = FSettings.SeekProduct(GetVendorID()))
                AddProduct(product, true);
    });
    FImportAction = action("Import", [this] { ImportActionExecute(); });
    FAcceptAction = action("Accept &delivery", [this] { AcceptClick(); });
    auto *printMenu = new QMenu(this);
    connect(printMenu->addAction(DlgText("Form")), &QAction::triggered, this, [this] { PrintForm(); });
    connect(printMenu->addAction(DlgText("Grid")), &QAction::triggered, this, [this] { PrintGridClick(); });
    connect(printMenu->addAction(DlgText("Export to Excel...")), &QAction::triggered, this, [this] {
        const QString file = FileDialogs::SaveFileName(this, FileDialogs::TFileKind::Spreadsheet, DlgText("Export to Excel..."), {},
                                                             QStringLiteral("Excel file(*.xlsx)"));
        if (!file.isEmpty()) {
            ExportGrid(file);
            // The file is opened under a name ending in .xlsx: "list" becomes "list.xlsx", while
            // "LIST.XLSX" is used as it is because case is ignored.
            QDesktopServices::openUrl(QUrl::fromLocalFile(file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? file : file + QStringLiteral(".xlsx")));
        }
    });
    FPrintAction = action("Print", [this] { PrintForm(); });
    FPrintAction->setMenu(printMenu);
    // A click on the button itself prints the form; the arrow beside it opens the menu with the
    // other outputs.
    if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(FPrintAction)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
    FComplaintsAction = action("Complaints", [this] {
        TDeliveryItem *item = Item(FocusedRow());
        if (!item)
            return;
        TDelivery delivery(item->DeliveryID, GetVendorID(), FDate->date().startOfDay(), item->OrderNr, item->OrderID);
        // The editor gets the focused line's whole order, found by OrderID. Lines that came from
        // no order have OrderID 0 and so form one group. The pointers are lent: ItemsList goes on
        // owning the lines.
        for (const auto &line : ItemsList)
            if (line->OrderID == item->OrderID)
                delivery.Add(line.get());
        ComplaintEditor().ShowComplaintEditor(delivery, item->OrdDetlId);
        UpdateGrid();
    });
    FComplaintsAction->setVisible(ComplaintEditor().Loaded());

    auto *header = new QFormLayout;
    layout->addLayout(header);
    FVendorBox = new QComboBox(this);
    header->addRow(DlgText("Supplier"), FVendorBox);
    FReference = new QLineEdit(this);
    header->addRow(DlgText("Reference"), FReference);
    FDate = new TDateBox(QDate::currentDate(), this);
    FDate->setCalendarPopup(true);
    header->addRow(DlgText("Date"), FDate);
    FDocNr = new QLineEdit(this);
    FDocNr->setReadOnly(true);
    header->addRow(DlgText("Document nr."), FDocNr);
    auto *dstRow = new QHBoxLayout;
    FDst = new QLineEdit(this);
    FDst->setReadOnly(true);
    // The field is read-only, so this icon is how the user picks another stock. Disabling FDst
    // disables the icon with it, which is how a fixed destination is enforced.
    QAction *pick = FDst->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    connect(pick, &QAction::triggered, this, [this] { ChooseDestination(); });
    dstRow->addWidget(FDst);
    header->addRow(DlgText("Destination"), dstRow);
    connect(FVendorBox, &QComboBox::currentIndexChanged, this, [this] { UpdateActions(); });

    FGrid = new TGridView(this);
    FGrid->SetSourceModel(FModel.get());
    const int order = FGrid->AddBand({QString(), -1, true, true});
    FGrid->SetColumnBand(TDeliveryLinesModel::colOrder, order);
    FGrid->SetColumnBand(TDeliveryLinesModel::colIsReturn, order);
    const int product = FGrid->AddBand({DlgText("Product")});
    const int ordered = FGrid->AddBand({DlgText("Ordered")});
    const int delivered = FGrid->AddBand({DlgText("Delivered")});
    for (int column = TDeliveryLinesModel::colPLU; column <= TDeliveryLinesModel::colEAN; ++column)
        FGrid->SetColumnBand(column, product);
    // These columns are numbered after the delivered ones but belong to the product, so they go
    // into that band.
    for (int extra = 0; extra < FExtraColumns.size(); ++extra) {
        FGrid->SetColumnBand(TDeliveryLinesModel::colCount + extra, product);
        FGrid->SetColumnWidth(TDeliveryLinesModel::colCount + extra, 80);
    }
    for (int column = TDeliveryLinesModel::colOrdPackage; column <= TDeliveryLinesModel::colOrdItems; ++column)
        FGrid->SetColumnBand(column, ordered);
    for (int column = TDeliveryLinesModel::colPackage; column < TDeliveryLinesModel::colCount; ++column)
        FGrid->SetColumnBand(column, delivered);
    // The column starts out hidden because data() already colours return lines; the model keeps
    // it, so its number still counts.
    TGridColumnOptions hidden = FGrid->ColumnOptions(TDeliveryLinesModel::colIsReturn);
    hidden.Visible = false;
    FGrid->SetColumnOptions(TDeliveryLinesModel::colIsReturn, hidden);
    for (int column = 0; column < TDeliveryLinesModel::colCount; ++column)
        FGrid->SetColumnWidth(column, column == TDeliveryLinesModel::colName ? 200
                                      : column == TDeliveryLinesModel::colReturnReason || column == TDeliveryLinesModel::colDamageReason ? 140
                                      : column == TDeliveryLinesModel::colArticle ? 90 : 75);
    // Room for a 13-digit barcode whole.
    FGrid->SetColumnWidth(TDeliveryLinesModel::colEAN, FGrid->TextColumnWidth(QString(13, u'0')));
    QTreeView *tree = FGrid->TreeView();
    tree->setItemDelegate(new TDeliveryPackageDelegate(*this, tree));
    tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // A reason opens in "Edit text" on a double click; the menu offers it while nothing is accepted.
    connect(tree, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        const int column = index.column();
        if (column != TDeliveryLinesModel::colReturnReason && column != TDeliveryLinesModel::colDamageReason)
            return;
        TDeliveryItem *item = Item(FocusedRow());
        // The same conditions setData applies to reasons, tested before the editor opens so that
        // no text is typed in vain.
        if (!item || !item->PackageInfo() || FReadOnly)
            return;
        // The edited text goes through setData like a typed one, so the limit on its length holds
        // here too.
        Lines().setData(index, TFrmMemoEdit::EditReasonText(Lines().data(index, Qt::EditRole).toString(), this));
        UpdateRow(FocusedRow());
    });
    tree->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    // Two pairs of columns have a header menu. Over other columns it stays empty and is not shown,
    // nor is it shown for a read-only delivery. "Reset" here acts at once, while the toolbar's
    // Reset asks first.
    connect(tree->header(), &QWidget::customContextMenuRequested, this, [this, tree](const QPoint &at) {
        const int column = tree->header()->logicalIndexAt(at);
        QMenu menu;
        if (column == TDeliveryLinesModel::colDelivPacks || column == TDeliveryLinesModel::colDelivItems)
            connect(menu.addAction(DlgText("Reset")), &QAction::triggered, this, [this] { SetDeliveryQty(true); });
        else if (column == TDeliveryLinesModel::colAccPacks || column == TDeliveryLinesModel::colAccItems)
            connect(menu.addAction(DlgText("Set to delivered")), &QAction::triggered, this, [this] { SetDeliveryQty(false); });
        if (!menu.isEmpty() && !FReadOnly)
            menu.exec(tree->header()->mapToGlobal(at));
    });
    layout->addWidget(FGrid, 1);
    FGrid->setObjectName(QStringLiteral("DeliveryView"));
    KeepViewLayout(*FGrid, QStringLiteral("TRetailDelivery"));
    resize(1100, 600);

    // setData announces the changed row but does not call UpdateActions. This timer does so every
    // 300 ms, so "Accept delivery" becomes available shortly after an accepted quantity is typed.
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { UpdateActions(); });
    timer->start(300);
}

void TRetailDelivery::SetupGridColumns()
{
    // Brands, departments, categories, varieties and the free selectors, when the products grid
    // shows them and they have a title.
    QList<int> listed;
    // The setting is a list of column numbers parted by commas or semicolons, so "12; 40" gives 12
    // and 40. Text that is no number becomes 0.
    for (const QString &number : FSettings.ProductView.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts))
        listed.append(number.trimmed().toInt());
    // Walks the selector columns by number, so the extra columns stand in that order and not in
    // the order of the setting.
    for (int column = COL_SELECOR1; column <= COL_SELECOR8; ++column)
        if (listed.contains(column) && !ProductColumnCaption(column).trimmed().isEmpty())
            FExtraColumns.append(column);
    // Made only when there is a column to fill; data() tests the pointer before using it.
    if (!FExtraColumns.isEmpty())
        FColumnValues = std::make_unique<TProductColumnValues>();
}

// Fills the box afresh and puts the earlier choice back by ID, since its position can change when
// a supplier is added. If reading fails, the user is told and the suppliers read up to then are
// offered.
void TRetailDelivery::FillVendorList()
{
    // clear and addItem change the current index, and each change would run UpdateActions on a
    // half-filled list.
    const QSignalBlocker blocker(FVendorBox);
    const int current = GetVendorID();
    FVendorBox->clear();
    QList<QPair<QString, int>> vendors;
    try {
        TTable table;
        table.SetDatabaseName(FSetup.Orders.StockPath);
        table.SetTableName(SupplierTable::VendorsTable);
        table.SetReadOnly(true);
        table.Open();
        // FindField gives null where the table has no such column; then each supplier counts as
        // present.
        TField *deleted = table.FindField(QStringLiteral("Deleted"));
        for (table.First(); !table.Eof(); table.Next())
            if (!deleted || !deleted->AsBoolean())
                vendors.append({table.FieldByName(QStringLiteral("Vendor Name")).AsString().trimmed(), DlgInt(table.FieldByName(QStringLiteral("ID")))});
    } catch (const std::exception &error) {
        MessageBoxes::ShowError(StockTables::Failure(QStringLiteral("read the suppliers"), SupplierTable::VendorsTable, QString::fromUtf8(error.what())),
                                MessageBoxes::OkButton);
    }
    // Sorted by the user's language rules. Suppliers with the same name keep their order from the
    // table.
    std::stable_sort(vendors.begin(), vendors.end(), [](const auto &a, const auto &b) { return QString::localeAwareCompare(a.first, b.first) < 0; });
    for (const auto &[name, id] : vendors)
        FVendorBox->addItem(name, id);
    // findData gives -1 for a supplier no longer in the list, which leaves the box without a
    // choice and GetVendorID at 0.
    FVendorBox->setCurrentIndex(FVendorBox->findData(current));
}

// An ID that is not in the box clears the choice, so a new supplier must be in the list before it
// is set.
void TRetailDelivery::SetVendorID(int id)
{
    FVendorBox->setCurrentIndex(FVendorBox->findData(id));
    UpdateActions();
}

// 0 stands for "no supplier": UpdateActions, SaveAndClose and PrintForm all test for it.
int TRetailDelivery::GetVendorID() const
{
    return FVendorBox->currentIndex() < 0 ? 0 : FVendorBox->currentData().toInt();
}

void TRetailDelivery::SetDestination(int stockID)
{
    // The ID is kept even when its name can't be looked up, because SaveDelivery writes the ID and
    // the text is for reading only.
    FDstStock = stockID;
    FDst->setText(FStocks && stockID ? GetStockLocation(*FStocks, stockID) : QString());
}

void TRetailDelivery::ChooseDestination()
{
    TStockSelection selection(this);
    selection.setWindowTitle(DlgText("Select Destination Stock"));
    if (selection.exec() == QDialog::Accepted)
        SetDestination(selection.StockID);
}

void TRetailDelivery::AddSupplier()
{
    TVendorDlg dialog(this);
    const int id = dialog.Add();
    // The list is read again before the new supplier is chosen, as SetVendorID finds only what the
    // box already holds.
    if (id > 0) {
        FillVendorList();
        SetVendorID(id);
    }
}

TProductInfo *TRetailDelivery::Product(int plu) const
{
    return FSetup.Orders.ProductInfo ? FSetup.Orders.ProductInfo(plu) : nullptr;
}

// An unknown unit gets the name of the first one in the list, and a fixed word where no units were
// loaded, so a line has a unit name to show.
QString TRetailDelivery::UnitName(int unitID) const
{
    for (const auto &[id, name] : UnitsList)
        if (id == unitID)
            return name;
    return UnitsList.isEmpty() ? DlgText("STUKS") : UnitsList.first().second;
}

// An order table of the stock folder, opened read-only on first use on `index`; read afresh.
static TTable &DeliveryOrderTable(std::unique_ptr<TTable> &table, const QString &stockPath, const char *name, const char *index)
{
    if (!table) {
        // Handed to the caller's pointer only once it is open and on its index. If a step throws,
        // the pointer stays empty and the next call starts again.
        auto opened = std::make_unique<TTable>();
        opened->SetDatabaseName(stockPath);
        opened->SetTableName(QString::fromLatin1(name));
        opened->SetReadOnly(true);
        opened->Open();
        opened->SetIndexFieldNames(QString::fromLatin1(index));
        table = std::move(opened);
    }
    // One table object serves all callers, with one position, index and range. Who sets a range
    // must lift it again, and a kept reference shows fresh rows only after another call through
    // here.
    table->Refresh();
    return *table;
}

TTable &TRetailDelivery::Orders()
{
    // Kept on ID because the callers find an order with FindKey.
    return DeliveryOrderTable(FOrders, FSetup.Orders.StockPath, "rtOrders.DBF", "ID");
}

TTable &TRetailDelivery::OrderLines()
{
    // Kept on ORDERID so that SetRange in AddOrder can pick out the lines of one order.
    return DeliveryOrderTable(FOrderLines, FSetup.Orders.StockPath, "rtOrdDetls.DBF", "ORDERID");
}

// Tries to open the table once. After a failure FBarcodesTried keeps later calls from trying
// again, and the callers get null for the life of the dialog.
TTable *TRetailDelivery::Barcodes()
{
    if (!FBarcodesTried) {
        FBarcodesTried = true;
        try {
            auto table = std::make_unique<TTable>();
            table->SetDatabaseName(FSetup.Orders.RetailPath);
            table->SetTableName(QStringLiteral("rtBarcode.DBF"));
            table->SetReadOnly(true);
            table->Open();
            FBarcodes = std::move(table);
        } catch (const std::exception &) {
            FBarcodes.reset();   // without barcodes there is nothing to scan or import
        }
    }
    return FBarcodes.get();
}

std::unique_ptr<TDeliveryItem> TRetailDelivery::CreateDeliveryItem(TProductInfo *info, bool isReturn, int supplierID)
{
    // Gives null for a missing product and when the user creates no delivery conditions; the
    // callers then add no line.
    if (!info)
        return nullptr;
    auto item = std::make_unique<TDeliveryItem>();
    item->PLU = info->PLU();
    item->Name = info->LongName;
    item->UnitID = info->UnitsID;
    // A lent pointer: the line does not own the product, and data() reads the extra columns
    // through it.
    item->FProductInfo = info;
    item->IsReturn = isReturn;
    item->UnitName = UnitName(info->UnitsID);
    // -1 means the supplier chosen in the dialog; other values are used as given.
    const int supplier = supplierID == -1 ? GetVendorID() : supplierID;
    // The packages come first: FillBarcodes goes through them and the choice below is made from
    // them.
    FData->FillPackageList(*item, supplier);
    FillBarcodes(*item);
    // The chosen package: the last preferred one, else the first.
    const TDeliveryPackageInfo *chosen = nullptr;
    for (const auto &package : item->PackageList())
        if (package->Default)
            chosen = package.get();
    if (!chosen && !item->PackageList().empty())
        chosen = item->PackageList().front().get();
    if (!chosen) {
        // A line needs a package to count in, so a product this supplier has no conditions for can
        // only be added once one is created.
        if (!MessageBoxes::Confirm(DlgText("This product does not have delivery conditions.") + u'\n' + DlgText("Do you want to create it?")))
            return nullptr;
        chosen = CreateDeliveryConditions(*item, supplier);
        if (!chosen)
            return nullptr;
    }
    item->SetPackageID(chosen->PackageID);
    return item;
}

// Needs a filled package list, and sets the EAN of each package in it. Without a barcode table the
// packages keep what they had.
void TRetailDelivery::FillBarcodes(TDeliveryItem &item)
{
    TTable *barcodes = Barcodes();
    if (!barcodes)
        return;
    try {
        // A package without a barcode of its own shows the product's, as the order and the
        // delivery's print do.
        barcodes->SetIndexFieldNames(QStringLiteral("N_PLU"));
        for (const auto &package : item.PackageList())
            package->EAN = PrintTables::LineBarcode(*barcodes, item.PLU, package->PackageID, QString());
    } catch (const std::exception &) {
        // Without the barcode index the packages are shown without their barcodes.
    }
}

// Lets the user describe how this supplier delivers the product, stores that and adds it to the
// line's packages. Gives null when the user cancels or something fails; the new entry belongs to
// the item, and the returned pointer is lent.
TDeliveryPackageInfo *TRetailDelivery::CreateDeliveryConditions(TDeliveryItem &item, int supplierID)
{
    TPackageList packages(FSetup.Orders.RetailPath);
    packages.Load(item.PLU);
    TSupplyRecord record;
    record.PLU = item.PLU;
    record.CompanyID = supplierID;
    record.UnitID = item.UnitID;
    record.UnitName = item.UnitName;
    // The record points to the local package list, so the list has to outlive each use of the
    // record.
    record.PackList = &packages;
    try {
        TKeyGen keys(FSetup.Orders.DataPath);
        TrtItemSupplierDlg dialog({FSetup.Orders.RetailPath, FSetup.Orders.DataPath, FSetup.Orders.StockPath}, keys,
                                  DravikData() ? ProductsList() : nullptr, this);
        if (!dialog.AddNew(record))
            return nullptr;
        // No package means delivery in loose units: the quantity becomes 1, the package ID 0, and
        // the unit's name stands in for the package name.
        const TPackage *package = record.PackageID ? packages.GetPack(record.PackageID) : nullptr;
        record.Qty = package ? package->ItemsQty : 1;
        record.Preferred = false;
        // Set again after the dialog, so the condition is stored for the line's supplier whatever
        // the dialog left in the record.
        record.CompanyID = supplierID;
        auto info = std::make_unique<TDeliveryPackageInfo>();
        // Stored before the item gets its package: if this throws, the line is left without a
        // package that has no record. It happens right away and does not wait for the delivery to
        // be saved.
        info->ID = SupplierTable::AppendSupplyCondition(FSetup.Orders.RetailPath, keys, record);
        info->PackageID = package ? record.PackageID : 0;
        info->PackageName = package ? package->Name : item.UnitName;
        info->QtyPerPack = record.Qty;
        return item.AddPackage(std::move(info));
    } catch (const std::exception &error) {
        MessageBoxes::ShowError(QString::fromUtf8(error.what()), MessageBoxes::OkButton);
        return nullptr;
    }
}

// Reached from setData through the "< ADD NEW >" entry. Defines a package for the line's product,
// stores it as a condition of the chosen supplier and selects it on the line. Cancelling leaves
// the line alone.
void TRetailDelivery::AddNewPackage(int row)
{
    TDeliveryItem *item = Item(row);
    if (!item || FReadOnly)
        return;
    try {
        TKeyGen keys(FSetup.Orders.DataPath);
        TPackageDef dialog(FSetup.Orders.RetailPath, FSetup.Orders.DataPath, keys, DravikData() ? ProductsList() : nullptr, this);
        const std::unique_ptr<TPackage> package = dialog.Add(item->PLU);
        if (!package)
            return;
        TSupplyRecord record;
        record.PLU = item->PLU;
        record.CompanyID = GetVendorID();
        record.PackageID = package->ID;
        record.Qty = package->ItemsQty;
        auto info = std::make_unique<TDeliveryPackageInfo>();
        info->ID = SupplierTable::AppendSupplyCondition(FSetup.Orders.RetailPath, keys, record);
        info->PackageID = package->ID;
        info->PackageName = package->Name;
        info->QtyPerPack = package->ItemsQty;
        // Added before it is selected, since the package is chosen by its ID from the line's list.
        item->AddPackage(std::move(info));
        item->SetPackageID(package->ID);
    } catch (const std::exception &error) {
        MessageBoxes::ShowError(QString::fromUtf8(error.what()), MessageBoxes::OkButton);
    }
    // Also runs after an error, so the cell shows the package the line really has.
    UpdateRow(row);
}

// For changes in which lines there are, or in many of them at once. Callers that want a certain
// line focused do so after this, as AddProduct and DeleteLine do.
void TRetailDelivery::UpdateGrid()
{
    FModel->Reset();
    UpdateActions();
}

void TRetailDelivery::UpdateRow(int row)
{
    // A row outside the list, such as the -1 of an empty focus, is passed over, but the actions
    // are still brought up to date.
    if (Item(row))
        FModel->RowChanged(row);
    UpdateActions();
}

int TRetailDelivery::FocusedRow() const
{
    return FGrid->FocusedSourceRow();
}

int TRetailDelivery::FocusedColumn() const
{
    return FGrid->TreeView()->currentIndex().column();
}

void TRetailDelivery::FocusRow(int row, int column)
{
    QTreeView *tree = FGrid->TreeView();
    // A row that does not exist clears the focus. DeleteLine relies on this when the last line
    // goes and it passes -1.
    if (!Item(row)) {
        tree->setCurrentIndex({});
        return;
    }
    const QModelIndex index = FGrid->Rows().index(row, column < 0 ? TDeliveryLinesModel::colPLU : column);
    tree->setCurrentIndex(index);
    tree->scrollTo(index);
}

void TRetailDelivery::SetReadOnly(bool value)
{
    FReadOnly = value;
    // The destination opens only when both hold: the table can store it and the delivery is still
    // open. Setting this back to false therefore does not open a field the table lacks.
    FDst->setEnabled(FDstEnabled && !value);
    FComplaintsAction->setEnabled(!value);
    UpdateActions();
}

// True when at least one line accepts something and each such line has a package. Lines with
// nothing accepted don't count against it, package or not.
bool TRetailDelivery::CanAccept() const
{
    if (FReadOnly)
        return false;
    bool any = false;
    for (const auto &item : ItemsList)
        if (item->Accepted != 0) {
            if (!item->PackageInfo())
                return false;
            any = true;
        }
    return any;
}

// Works everything out from the present state and keeps nothing, so it can be called at any moment
// and as often as the timer does.
void TRetailDelivery::UpdateActions()
{
    const bool supplier = GetVendorID() != 0;
    const bool lines = !ItemsList.empty();
    // Saving does not depend on FReadOnly: an accepted delivery may still get another reference or
    // date, and SaveDelivery then writes the header alone.
    FSaveAction->setEnabled(supplier && lines);
    for (QAction *action : {FAddProductAction, FAddReturnAction, FAddOrderAction, FImportAction})
        action->setEnabled(!FReadOnly && supplier);
    FDeleteAction->setEnabled(!FReadOnly && lines);
    FResetAction->setEnabled(!FReadOnly && lines);
    FAcceptAction->setEnabled(CanAccept());
    // A greyed button says what it waits for.
    FAcceptAction->setToolTip(FAcceptAction->isEnabled() || FReadOnly ? DlgText("Accept delivery")
                                                                      : DlgText("Type the accepted quantities first: a delivery is accepted once a line accepts something."));
    // The supplier is fixed once a line exists or the delivery is stored.
    FVendorBox->setEnabled(!lines && FRecord.ID == 0);
    FAddSupplierAction->setEnabled(FVendorBox->isEnabled());
}

// Made on first use and then kept in FRecord, so a second save of the same delivery carries the
// same GUID.
const QUuid &TRetailDelivery::GetGuid()
{
    if (FRecord.Guid.isNull())
        FRecord.Guid = QUuid::createUuid();
    return FRecord.Guid;
}

// ---- loading and saving ----

void TRetailDelivery::PrepareNew()
{
    // The number this delivery will probably get, shown only; the save numbers it for real.
    int preview = 0;
    // The key is taken to see its number and cancelled straight away. If the keys can't be read,
    // the field stays empty and the dialog still opens.
    try {
        TKeyGen keys(FSetup.Orders.DataPath);
        preview = keys.GetNewID(KG_DELIVERY_ID);
        keys.CancelKey();
    } catch (const std::exception &) {
        preview = 0;
    }
    FDocNr->setText(preview > 0 ? FData->DocumentNumber(preview) : QString());
    // With ID 0 the next save counts as a new delivery, and the empty record also drops the
    // earlier GUID so that a fresh one is made.
    DeliveryID = 0;
    FRecord = {};
    FDate->setDate(QDate::currentDate());
    UpdateActions();
}

// Gives the ID that SaveDelivery stored, or 0 when the dialog is cancelled.
int TRetailDelivery::AddNew()
{
    PrepareNew();
    return exec() == QDialog::Accepted ? DeliveryID : 0;
}

bool TRetailDelivery::Change(int id)
{
    if (!LoadDelivery(id))
        return false;
    return exec() == QDialog::Accepted;
}

// Reads into local variables and takes them over only when the whole read succeeds. The old lines
// are cleared beforehand, so after a failure the dialog has no lines.
bool TRetailDelivery::LoadDelivery(int id)
{
    ItemsList.clear();
    FSelectedOrders.clear();
    TDeliveryRecord record;
    std::vector<std::unique_ptr<TDeliveryItem>> lines;
    try {
        if (!FData->LoadDelivery(id, record, lines)) {
            UpdateGrid();
            return false;
        }
    } catch (const std::exception &error) {
        MessageBoxes::ShowError(QString::fromUtf8(error.what()), MessageBoxes::OkButton);
        UpdateGrid();
        return false;
    }
    FRecord = record;
    DeliveryID = record.ID;
    // Must come before the loop over the lines, which uses FReadOnly to leave out the lines of an
    // accepted delivery that accepted nothing.
    SetReadOnly(record.State > dsCreated);
    FReference->setText(record.Reference);
    // A delivery without a valid date opens on today's.
    FDate->setDate(record.DelivDate.isValid() ? record.DelivDate : QDate::currentDate());
    FDocNr->setText(record.DocNr);
    SetVendorID(record.VendorID);
    // Where the table has no stock field, the station's warehouse set in the constructor stays.
    SetDestination(FData->HasStockField() ? record.StockID : FDstStock);
    // Remembers the number of each order, so an order with ten lines is looked up once. An order
    // that is gone is remembered with an empty number.
    QHash<int, QString> orderNumbers;
    for (auto &line : lines) {
        // Rows of products that are gone, or that the supplier no longer delivers, stay as they
        // were read: the next save writes them back unchanged.
        if (FReadOnly && line->Accepted == 0)
            continue;
        if (line->OrderID != 0) {
            // Each order is listed once. The list keeps orders already on the delivery out of the
            // order picker.
            if (!FSelectedOrders.contains(line->OrderID))
                FSelectedOrders.append(line->OrderID);
            if (!orderNumbers.contains(line->OrderID)) {
                TTable &orders = Orders();
                orderNumbers[line->OrderID] = orders.FindKey({line->OrderID}) ? orders.FieldByName(QStringLiteral("ORDERNR")).AsString().trimmed() : QString();
            }
            line->OrderNr = orderNumbers.value(line->OrderID);
            TTable &orderLines = OrderLines();
            line->SetOrderDetails(orderLines);
        }
        FillBarcodes(*line);
        ItemsList.push_back(std::move(line));
    }
    UpdateGrid();
    return true;
}

// Stores the delivery and returns its ID, or -1 after a missing reason or a failed write; in both
// cases the user has been told. The callers go on only with a value above 0.
int TRetailDelivery::SaveDelivery()
{
    if (FSettings.ReturnReasonMandatory && !CheckReturnReasons())
        return -1;
    TGridWaitCursor wait;
    // Works on a copy, so FRecord still describes what is stored if the write fails.
    TDeliveryRecord record = FRecord;
    record.ID = DeliveryID;
    record.VendorID = GetVendorID();
    record.DelivDate = FDate->date();
    record.Reference = FReference->text();
    record.StockID = FDstStock;
    // Makes the GUID in FRecord first and copies it after. It therefore outlives a failed write,
    // and a second try uses the same one.
    GetGuid();
    record.Guid = FRecord.Guid;
    try {
        if (FReadOnly) {
            // An accepted delivery keeps its state and line rows; only the header changes.
            FData->SaveHeader(record);
        } else {
            // An ordinary save leaves the delivery open; moving it on is left to AcceptDelivery.
            record.State = dsCreated;
            FData->SaveDelivery(record, ItemsList);
        }
    } catch (const std::exception &error) {
        MessageBoxes::ShowError(QString::fromUtf8(error.what()), MessageBoxes::OkButton);
        return -1;
    }
    // Takes over the ID and document number from the saved record, so the next save changes this
    // delivery and does not add another.
    FRecord = record;
    DeliveryID = record.ID;
    FDocNr->setText(record.DocNr);
    UpdateActions();
    return DeliveryID;
}

bool TRetailDelivery::SaveAndClose()
{
    // The same conditions as the button's, repeated because the method can also be called
    // directly.
    if (GetVendorID() == 0 || ItemsList.empty())
        return false;
    if (SaveDelivery() <= 0)
        return false;
    FReadOnly = true;   // nothing left to ask about on closing
    accept();
    return true;
}

// ---- orders ----

void TRetailDelivery::AddOrder(int orderID)
{
    // Adds what is still open on one order: first its reference, then a line for each product not
    // fully delivered. An order that can't be found is passed over.
    TTable &orders = Orders();
    if (!orders.FindKey({orderID}))
        return;
    const QString orderNr = orders.FieldByName(QStringLiteral("ORDERNR")).AsString().trimmed();
    const QString reference = orders.FieldByName(QStringLiteral("REFERENCE")).AsString().trimmed();
    const QUuid orderGuid = QUuid::fromString(orders.FieldByName(QStringLiteral("GUID")).AsString().trimmed());
    if (!reference.isEmpty()) {
        const QString text = FReference->text();
        // The order number is put in front unless the reference is that number already: order 1024
        // with "spring" gives "1024-spring", while order 1024 with "1024" gives "1024".
        const QString added = reference.compare(orderNr, Qt::CaseInsensitive) == 0 ? reference : orderNr + u'-' + reference;
        const QString longer = text.isEmpty() ? added : text + QStringLiteral(" / ") + added;
        // The reference is never cut: what it can not hold is left out, and the user told.
        if (longer.size() <= FReference->maxLength())
            FReference->setText(longer);
        else
            MessageBoxes::ShowError(DlgText("The reference holds %1 characters: \"%2\" is not added to it.").arg(FReference->maxLength()).arg(added),
                                    MessageBoxes::OkButton);
    }
    if (!FSelectedOrders.contains(orderID))
        FSelectedOrders.append(orderID);

    struct TOpenLine {
        int ID, PLU, PackageID, Open, DeliveryID;
        QUuid Guid;
    };
    // The open lines are copied out before any item is made. Creating an item can ask the user a
    // question, and that should not happen halfway through a range on the shared table.
    std::vector<TOpenLine> open;
    TTable &lines = OrderLines();
    lines.SetRange({orderID}, {orderID});
    for (lines.First(); !lines.Eof(); lines.Next()) {
        const int ordered = DlgInt(lines.FieldByName(QStringLiteral("ITEMSQTY")));
        const int delivered = DlgInt(lines.FieldByName(QStringLiteral("DELIVERED")));
        // With 24 ordered and 10 delivered, 14 are still open. Lines delivered in full or beyond,
        // and lines with a count below 0, are left out.
        if (delivered < ordered && delivered >= 0)
            open.push_back({DlgInt(lines.FieldByName(QStringLiteral("ID"))), DlgInt(lines.FieldByName(QStringLiteral("PLU"))),
                            DlgInt(lines.FieldByName(QStringLiteral("PACKAGEID"))), ordered - delivered,
                            DlgInt(lines.FieldByName(QStringLiteral("DELIVERYID"))),
                            QUuid::fromString(lines.FieldByName(QStringLiteral("GUID")).AsString().trimmed())});
    }
    // OrderLines hands the same table to other callers, who would otherwise see only this order.
    lines.CancelRange();
    for (const TOpenLine &line : open) {
        TProductInfo *product = Product(line.PLU);
        if (!product)
            continue;
        std::unique_ptr<TDeliveryItem> item = CreateDeliveryItem(product, false, -1);
        // No item when the user declined to create delivery conditions; the order's other lines
        // are still added.
        if (!item)
            continue;
        item->OrderID = orderID;
        item->SetOrderGuid(orderGuid);
        item->SetOrderDetailGuid(line.Guid);
        item->OrdDetlId = line.ID;
        item->SetOrdPackageID(line.PackageID);
        item->OrderNr = orderNr;
        item->DeliveryID = line.DeliveryID;
        // The quantity still to come, not the quantity first ordered.
        item->OrderedItems = line.Open;
        // Replaces the package CreateDeliveryItem picked with the one on the order line.
        item->SetPackageID(line.PackageID);
        const TDeliveryPackageInfo *package = item->PackageInfo();
        // The line starts as if all that is open has come in. Whole packs are counted here: 30
        // open items in packs of 12 give Received 2, while ReseivedItems holds all 30.
        item->Received = package && package->QtyPerPack > 0 ? item->OrderedItems / package->QtyPerPack : 0;
        item->ReseivedItems = item->OrderedItems;
        ItemsList.push_back(std::move(item));
    }
    UpdateGrid();
}

void TRetailDelivery::AddOrderClick()
{
    FGrid->TreeView()->setCurrentIndex(FGrid->TreeView()->currentIndex());   // ends cell editing
    // A copy, because the list has two uses: it goes in as the orders to leave out and comes back
    // as the orders chosen.
    QList<int> list = FSelectedOrders;
    try {
        if (!SelectOrder(this, Orders(), FSetup.Orders.DataPath, GetVendorID(), list))
            return;
    } catch (const std::exception &error) {
        MessageBoxes::ShowError(StockTables::Failure(QStringLiteral("read the orders"), QStringLiteral("rtOrders.DBF"), QString::fromUtf8(error.what())),
                                MessageBoxes::OkButton);
        return;
    }
    for (const int id : list)
        AddOrder(id);
}

bool TRetailDelivery::AddProduct(TProductInfo *product, bool isReturn)
{
    // Gives no item for a null product or when the user declines to create conditions; the list is
    // then left as it was.
    std::unique_ptr<TDeliveryItem> item = CreateDeliveryItem(product, isReturn, GetVendorID());
    if (!item)
        return false;
    ItemsList.push_back(std::move(item));
    UpdateGrid();
    FocusRow(int(ItemsList.size()) - 1);
    return true;
}

// Removes the focused line, or the whole order it came from. With `confirm` false the question is
// skipped; a read-only delivery is never changed.
void TRetailDelivery::DeleteLine(bool confirm)
{
    const int row = FocusedRow();
    TDeliveryItem *item = Item(row);
    if (!item || FReadOnly || (confirm && !CanDelete()))
        return;
    // Lines of one order go together: deleting one of four removes all four. The order also leaves
    // FSelectedOrders, so it can be picked again.
    if (const int order = item->OrderID) {
        std::erase_if(ItemsList, [order](const auto &line) { return line->OrderID == order; });
        FSelectedOrders.removeAll(order);
    } else {
        ItemsList.erase(ItemsList.begin() + row);
    }
    UpdateGrid();
    // The focus stays at the same row number or moves to the last line: with five lines, deleting
    // row 4 focuses row 3. An empty list gives -1, which clears the focus.
    FocusRow(std::min(row, int(ItemsList.size()) - 1));
}

// With `reset` the delivered counts go to 0 and accepted counts stay; without it each line accepts
// all that was delivered. Quantities to return and damaged are left alone either way.
void TRetailDelivery::SetDeliveryQty(bool reset)
{
    for (const auto &item : ItemsList) {
        if (reset) {
            item->Received = 0;
            item->ReseivedItems = 0;
        } else {
            item->Accepted = item->ReseivedItems;
        }
    }
    UpdateGrid();
}

void TRetailDelivery::ResetClick()
{
    if (CanDelete(DlgText("Are you sure you want to reset delivery data?")))
        SetDeliveryQty(true);
}

// ---- accepting ----

bool TRetailDelivery::CheckReturnReasons()
{
    // Returns false so that the checks below can focus the line, tell the user and stop in one
    // statement.
    const auto refuse = [this](int row, const TDeliveryItem &item, const char *text) {
        FocusRow(row);
        MessageBoxes::ShowError(QStringLiteral("%1: %2").arg(item.Name, DlgText(text)), MessageBoxes::OkButton);
        return false;
    };
    for (size_t row = 0; row < ItemsList.size(); ++row) {
        const TDeliveryItem &item = *ItemsList[row];
        if (item.Damaged > 0 && item.DamageReason.trimmed().isEmpty())
            return refuse(int(row), item, "Damage return-reason should be entered.");
    }
    for (size_t row = 0; row < ItemsList.size(); ++row) {
        const TDeliveryItem &item = *ItemsList[row];
        if (item.ToReturn > 0 && item.ReturnReason.trimmed().isEmpty())
            return refuse(int(row), item, "Return-reason should be entered.");
    }
    return true;
}

void TRetailDelivery::RefuseValue(int row, const QString &reason)
{
    const TDeliveryItem *item = Item(row);
    // A line without a name is shown by its PLU, so the message still points at something the user
    // can find.
    const QString name = item ? (item->Name.isEmpty() ? QStringLiteral("PLU %1").arg(item->PLU) : item->Name) : QString();
    // Rows count from 0 and the user's lines from 1. Name and reason are filled in by one call, so
    // a "%3" inside a product name is not taken for a placeholder.
    MessageBoxes::ShowError(DlgText("Line %1 (%2): %3").arg(row + 1).arg(name, reason), MessageBoxes::OkButton);
}

// Prepares the lines for acceptance. All are checked before any is removed, so a refusal leaves
// the list whole: 10 delivered with 12 accepted stops here with the focus on the accepted packs.
bool TRetailDelivery::UpdateDelivery()
{
    for (size_t row = 0; row < ItemsList.size(); ++row)
        if (ItemsList[row]->ReseivedItems < ItemsList[row]->Accepted) {
            FocusRow(int(row), TDeliveryLinesModel::colAccPacks);
            DeliveryBeep();
            return false;
        }
    // Lines that accept nothing are dropped, so the save that follows writes only accepted ones.
    std::erase_if(ItemsList, [](const auto &item) { return item->Accepted == 0; });
    UpdateGrid();
    return true;
}

bool TRetailDelivery::AcceptClick()
{
    // The order matters: CanAccept makes sure some line accepts something, so UpdateDelivery can't
    // empty the list before the save.
    if (!CanAccept() || !UpdateDelivery())
        return false;
    const int id = SaveDelivery();
    if (id <= 0)
        return false;
    {
        // The block ends the wait cursor before the export and the closing message.
        TGridWaitCursor wait;
        try {
            const TAcceptResult result = AcceptDelivery(id, FSetup, MessageBoxOrderUser());
            if (result != TAcceptResult::Accepted)
                return false;
        } catch (const std::exception &error) {
            MessageBoxes::ShowError(QString::fromUtf8(error.what()), MessageBoxes::OkButton);
            return false;
        }
    }
    // False means the user has already read that the export failed, so the plain success message
    // is left out. The dialog closes as accepted in both cases.
    if (PlaceWithExport(id))
        MessageBoxes::ShowInformation(DlgText("Delivery %1 is accepted.").arg(FRecord.DocNr), MessageBoxes::OkButton);
    FReadOnly = true;
    accept();
    return true;
}

// Returns true when there is nothing to report, which includes a supplier without a plugin and
// settings without an export function.
bool TRetailDelivery::PlaceWithExport(int deliveryID)
{
    QString plugin;
    try {
        TTable vendors;
        vendors.SetDatabaseName(FSetup.Orders.StockPath);
        vendors.SetTableName(SupplierTable::VendorsTable);
        vendors.SetReadOnly(true);
        vendors.Open();
        // A supplier that is not found, or a table without the Plugin column, leaves the name
        // empty and means no export.
        if (vendors.Locate(QStringLiteral("ID"), {GetVendorID()}))
            if (TField *field = vendors.FindField(QStringLiteral("Plugin")))
                plugin = field->AsString().trimmed();
    } catch (const std::exception &error) {
        MessageBoxes::ShowError(DlgText("The delivery is accepted, but it was not passed on to the supplier. Reason: %1")
                                    .arg(QString::fromUtf8(error.what())),
                                MessageBoxes::OkButton);
        return false;
    }
    if (plugin.isEmpty() || !FSettings.OrderExport)
        return true;
    // The delivery stays accepted whatever the library does; the user hears when it was not passed on.
    std::unique_ptr<TOrderExport> exporter = FSettings.OrderExport(plugin);
    QString reason;
    // Covers three ways to fail: no exporter, one that is not connected and gives its own reason,
    // and one that turns the delivery down.
    if (!exporter || !exporter->Connected())
        reason = exporter ? exporter->Reason() : DlgText("no export library");
    else if (!exporter->PlaceDelivery(deliveryID))
        reason = DlgText("the export library refused it");
    if (reason.isEmpty())
        return true;
    MessageBoxes::ShowError(DlgText("The delivery is accepted, but it was not passed on to the supplier. Reason: %1").arg(reason), MessageBoxes::OkButton);
    return false;
}

// ---- printing ----

void TRetailDelivery::PrintForm()
{
    if (GetVendorID() == 0)
        return;
    // Saved first because the form is printed by the delivery's ID. If the save fails nothing is
    // printed.
    const int id = SaveDelivery();
    if (id > 0)
        printdelivery(false, id, this);
}

void TRetailDelivery::PrintGridClick()
{
    PrintGrid(*FGrid->TreeView(), DlgText("Supplier delivery"), this);
}

// A failure is shown here and goes no further; the caller gets no sign of it.
void TRetailDelivery::ExportGrid(const QString &fileName)
{
    TGridWaitCursor wait;
    try {
        GridExport::Write(*FGrid, fileName, TReportExportFormat::Xlsx, true);
    } catch (const std::exception &error) {
        MessageBoxes::ShowError(QString::fromUtf8(error.what()), MessageBoxes::OkButton);
    }
}

void TRetailDelivery::reject()
{
    // Escape and the window's close button both end here.
    if (!FReadOnly && !MessageBoxes::Confirm(DlgText("Are you sure you want to cancel?")))
        return;
    TFormTallricDialog::reject();
}

// ---- "Select order" ----

TSelectOrderDlg::TSelectOrderDlg(QWidget *owner, TTable &orders, const QString &dataFolder, int vendorID, const QList<int> &exclude)
    : TFormTallricDialog(owner)
{
    setWindowTitle(DlgText("Select order"));
    auto *layout = new QVBoxLayout(this);
    FList = new QListWidget(this);
    layout->addWidget(FList);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // OK closes the dialog only when something is ticked; otherwise TakeChecked beeps and the
    // dialog stays. The list taken here is dropped, as SelectOrder reads the ticks again
    // afterwards.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        QList<int> unused;
        if (TakeChecked(unused))
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    std::unique_ptr<TTable> users;
    try {
        users = std::make_unique<TTable>();
        users->SetDatabaseName(dataFolder);
        users->SetTableName(QStringLiteral("USERS.DBF"));
        users->SetReadOnly(true);
        users->Open();
    } catch (const std::exception &) {
        users.reset();   // the orders are offered without their editors' names
    }
    // Joins the parts of a name that contain more than blanks, so an empty middle part leaves no
    // double space. An unknown user, or no user table, gives an empty text.
    const auto userName = [&users](int id) -> QString {
        if (!users || !users->Locate(QStringLiteral("N_NR"), {id}))
            return {};
        const auto text = [&users](const char *name) {
            TField *field = users->FindField(QString::fromLatin1(name));
            return field ? field->AsString().trimmed() : QString();
        };
        return QStringList({text("C_FIRST"), text("C_MIDDLE"), text("C_LAST")}).filter(QRegularExpression(QStringLiteral("\\S"))).join(u' ');
    };

    for (orders.First(); !orders.Eof(); orders.Next()) {
        const int id = DlgInt(orders.FieldByName(QStringLiteral("ID")));
        // Offers this supplier's orders in state 1 that are not excluded. The whole table is
        // walked, as it is indexed on ID and not on the supplier.
        if (DlgInt(orders.FieldByName(QStringLiteral("SUPPLIERID"))) != vendorID || DlgInt(orders.FieldByName(QStringLiteral("STATE"))) != 1
            || exclude.contains(id))
            continue;
        const QString orderNr = orders.FieldByName(QStringLiteral("ORDERNR")).AsString().trimmed();
        QString text = orderNr;
        if (!orderNr.isEmpty())
            text += QStringLiteral(" \u2022 ");
        text += orders.FieldByName(QStringLiteral("REFERENCE")).AsString().trimmed();
        if (!text.isEmpty())
            text = QStringLiteral(" \u2022 ") + text;
        const int changeBy = DlgInt(orders.FieldByName(QStringLiteral("CHANGEBY")));
        if (changeBy != 0) {
            const QString name = userName(changeBy);
            if (!name.isEmpty())
                text += QStringLiteral(" \u2022 ") + name;
        }
        TField &date = orders.FieldByName(QStringLiteral("ORDERDATE"));
        // The parts follow each other as date, order number, reference and editor, with bullets
        // between them; an order without a date starts at the first bullet.
        text = (date.IsNull() ? QString() : ProgramDateText(date.AsDate())) + text;
        auto *entry = new QListWidgetItem(text, FList);
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        entry->setCheckState(Qt::Unchecked);
        // Added together with the list entry: FIDs[i] is the order of entry i, which TakeChecked
        // relies on. The list must therefore not be sorted or filtered.
        FIDs.append(id);
    }
}

TSelectOrderDlg::~TSelectOrderDlg() = default;

// Replaces `list` with the ticked orders. With nothing ticked it beeps, returns false and leaves
// `list` as it was.
bool TSelectOrderDlg::TakeChecked(QList<int> &list)
{
    QList<int> checked;
    for (int i = 0; i < FList->count(); ++i)
        if (FList->item(i)->checkState() == Qt::Checked)
            checked.append(FIDs[i]);
    if (checked.isEmpty()) {
        DeliveryBeep();
        return false;
    }
    list = checked;
    return true;
}

// `list` holds the orders to leave out on the way in and the chosen ones on the way out. It
// changes only when the result is true.
bool SelectOrder(QWidget *owner, TTable &orders, const QString &dataFolder, int vendorID, QList<int> &list)
{
    TSelectOrderDlg dialog(owner, orders, dataFolder, vendorID, list);
    // With no order to offer the dialog is not shown, and the answer is the same as for a
    // cancelled one.
    if (dialog.Offered().isEmpty())
        return false;
    // The dialog runs inside MessageBoxes::Ask, so its result is translated into the button values
    // that Ask works with.
    const int answer = MessageBoxes::Ask(MessageBoxes::bkConfirm, dialog.windowTitle(), MessageBoxes::OkButton | MessageBoxes::CancelButton,
                                         [&dialog] { return dialog.exec() == QDialog::Accepted ? MessageBoxes::OkButton : MessageBoxes::CancelButton; });
    if (answer != MessageBoxes::OkButton)
        return false;
    return dialog.TakeChecked(list);
}
