/*
 * Runs the dialog that moves stock from one location to another: the user picks a source and a
 * destination, fills a list of products with quantities, then saves, accepts, prints or exports
 * it. AddNewTransfer and EditTransfer build the dialog, whose constructor opens the tables before
 * the widgets, and pass control to AddNew or Edit. FDoc holds the lines and FLines shows them in
 * the grid, so picking, scanning and importing change FDoc first and repaint afterwards.
 * Quantities and limits come from tables that are refreshed once before each batch of lookups.
 * FDoc->State steers the rest: 0 is open for changes, and AcceptMovement sets it to 1.
 */
#include "purchasing/stock/TransferDlg.h"

#include "clients/TallricMailingU.h"
#include "core/BarCodeReader.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/LogViewForm.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "core/WaitForms.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/CodePage.h"
#include "platform/db/Table.h"
#include "platform/report/GridExport.h"
#include "platform/report/ReportSettings.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/GridView.h"
#include "products/PriceBarCode.h"
#include "products/ProductBase.h"
#include "products/ProductPackages.h"
#include "products/ProductSideTables.h"
#include "products/ProductsList.h"
#include "products/RetailUtils.h"
#include "purchasing/StockTables.h"
#include "purchasing/stock/RetailSeekStock.h"
#include "purchasing/stock/StockList.h"
#include "purchasing/stock/StockSelection.h"
#include "purchasing/stock/TransportDocPrint.h"
#include "menus/WeekGridRows.h"
#include "platform/ui/GridWaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpressionValidator>
#include <QSaveFile>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString TransferTr(const char *text) { return Translate(QString::fromLatin1(text)); }


// A warning with a Cancel button, as the scanner's and the collector's problems show.
void TransferWarn(const QString &text)
{
    MessageBoxes::Ask(MessageBoxes::bkWarning, text, MessageBoxes::CancelButton, [&text] {
        return int(QMessageBox::warning(QApplication::activeWindow(), QString(), text, QMessageBox::Cancel));
    });
}

// Beeping needs a QApplication. The cast gives null under a plain QCoreApplication, or when there
// is no application object, and the call then does nothing.
void TransferBeep()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
}

// Reads a field as a whole number and falls back to 0 when the value does not convert, such as
// empty or non-numeric text. Callers therefore cannot tell a stored 0 from an unusable value.
int TransferInt(const TField &field)
{
    bool ok = false;
    const int value = field.AsVariant().toInt(&ok);
    return ok ? value : 0;
}

const QString OpenOperation = QStringLiteral("open the transfer tables");

} // namespace

// ---- the lines' grid

// "To move" takes digits; "Package" is a drop-down of the line's packages, offered only when
// the line has any.
class TNTransferDlg::TLines : public TTransSource {
public:
    TLines(TTransDoc *doc, QObject *parent) : TTransSource(doc, parent), FDoc(doc) {}

    // Maps a row of this model to its record and then to the item. It returns null for a negative
    // row or record, so a caller can pass the grid's "nothing focused" value straight in.
    TTransItem *Line(int row) const
    {
        const int record = row < 0 ? -1 : RecordOfRow(row);
        return record < 0 ? nullptr : static_cast<TTransItem *>(GetItem(record));
    }
    // Searches by tag because a column's position depends on the list given to SetColumns. The
    // result is -1 when no column carries the tag, and ExportText then writes an empty text.
    int ColumnOf(int tag) const
    {
        for (int column = 0; column < columnCount(); ++column)
            if (GetItemHandle(column) == tag)
                return column;
        return -1;
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // The base class's editable flag is cleared first, so a cell can be edited only if the
        // test below sets the flag again.
        Qt::ItemFlags flags = TTransSource::flags(index) & ~Qt::ItemIsEditable;
        const int tag = GetItemHandle(index.column());
        const TTransItem *line = Line(index.row());
        if ((tag == TTransItem::tcToMove && FDoc->State == 0) || (tag == TTransItem::tcPackage && line && !line->Packages().empty()))
            flags |= Qt::ItemIsEditable;
        return flags;
    }
    // Package cells deliver the package's ID, not its name, so they go to SetPackageID. Other
    // columns, "To move" included, take the base class's path.
    void SetValue(int recordHandle, int itemHandle, const QVariant &value) override
    {
        auto *line = static_cast<TTransItem *>(GetItem(recordHandle));
        if (line && itemHandle == TTransItem::tcPackage)
            line->SetPackageID(value.toInt());
        else
            TTransSource::SetValue(recordHandle, itemHandle, value);
    }
    void RepaintAll() { RefreshAllRows(); }

private:
    TTransDoc *FDoc;
};

namespace {

// Supplies the cell editors for the lines' grid. It reaches the lines and the column tags through
// two callbacks, so it needs no knowledge of the dialog or of TLines, which is local to
// TNTransferDlg.
class TTransferDelegate : public QStyledItemDelegate {
public:
    TTransferDelegate(const std::function<TTransItem *(int row)> &line, const std::function<int(int column)> &tag, QObject *parent)
        : QStyledItemDelegate(parent), FLine(line), FTag(tag)
    {
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int tag = FTag(index.column());
        if (tag == TTransItem::tcPackage) {
            // The index belongs to the grid's view, where sorting can put a line on another row.
            // SourceRow turns it back into the row that FLine expects.
            const TTransItem *line = FLine(SourceRow(index));
            if (!line)
                return nullptr;
            auto *box = new QComboBox(parent);
            QStringList names;
            std::vector<int> ids;
            line->LoadPackages(names, ids);
            // The two lists run in parallel: names[i] is what the user sees and ids[i] is kept as
            // the entry's data, which setEditorData searches and setModelData writes back.
            for (int i = 0; i < names.size(); ++i)
                box->addItem(names[i], ids[size_t(i)]);
            return box;
        }
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // At most nine digits and no sign can be typed, so the largest entry is 999999999, which
        // still fits a 32-bit int. An empty text is accepted too.
        if (auto *edit = qobject_cast<QLineEdit *>(editor); edit && tag == TTransItem::tcToMove)
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), edit));
        return editor;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            const TTransItem *line = FLine(SourceRow(index));
            // findData returns -1 when the line's package is not among the entries. max turns that
            // into 0, so the box opens on its first entry instead of on nothing.
            box->setCurrentIndex(std::max(0, box->findData(line ? line->GetPackageID() : 0)));
            return;
        }
        if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
            edit->setText(index.data(Qt::DisplayRole).toString());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // The stock delegate would write a combo box's visible text. TLines::SetValue expects the
        // package's ID, so the entry's data is written instead.
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            model->setData(index, box->currentData());
            return;
        }
        if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
            model->setData(index, edit->text());
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    // Reads the row number in the source model, which the grid publishes under its own role. Using
    // index.row() here would pick the wrong line once the grid is sorted.
    static int SourceRow(const QModelIndex &index) { return index.data(TGridRole::SourceRow).toInt(); }
    std::function<TTransItem *(int)> FLine;
    std::function<int(int)> FTag;
};

} // namespace

// ---- setup

TTransferDlgSetup TTransferDlgSetup::Program()
{
    // Without program data the setup keeps its default values. Products, PackageList and CodePage
    // are not filled here; the constructor finds replacements for the ones still null.
    TTransferDlgSetup setup;
    if (const TDravikData *data = DravikData()) {
        setup.StockFolder = data->StockPath;
        setup.DataFolder = data->DataPath;
        setup.RetailFolder = data->RetailPath;
        setup.Warehouse = data->Warehouse;
        setup.TransSrc = data->TransSrc;
        setup.TransDst = data->TransDst;
        setup.TransPack = data->TransPack;
        setup.TransExport = data->TransExport;
        setup.TransExportFile = data->TransExportFile;
        setup.TransExportDelimiter = data->TransExportDelimiter;
        setup.TransExportFill = data->TransExportFill;
        setup.UserID = data->CurrentUserID;
        setup.StationID = data->StationID;
    }
    return setup;
}

// ---- creation

TNTransferDlg::TNTransferDlg(QWidget *owner, TTransferDlgSetup setup)
    : TFormTallricDialog(owner), FSetup(std::move(setup)), FUnits(std::make_unique<TUnitsList>()), FDoc(std::make_unique<TTransDoc>())
{
    setObjectName(QStringLiteral("TransferDlg"));
    setWindowTitle(TransferTr("Transferance"));
    // A product list given in the setup wins over the program's own. The side tables below are
    // loaded only for the program's list, and only once that list itself has been loaded.
    FProducts = FSetup.Products ? FSetup.Products : ProductsList();
    if (!FSetup.CodePage)
        FSetup.CodePage = &TCodePage::Windows1252();

    // The stock seek and the barcode column read what these loaders attach to the products.
    if (FProducts && FProducts == ProductsList() && FProducts->Loaded()) {
        // The progress form is created by the first progress call, if there is one, and it goes
        // away at the end of this block, before the transfer tables are opened.
        std::unique_ptr<TLoadingForm> progressForm;
        const TLoadProgress progress = [&progressForm](int max, int value) { ShowLoadingProgress(progressForm, max, value); };
        for (TSideTableLoader *loader : std::initializer_list<TSideTableLoader *>{ItemSupplyLoader(), BarcodesLoader()})
            if (loader && !loader->Loaded())
                loader->LoadData(progress, FProducts);
    }

    // A package list passed in is used as it is and stays the caller's. Otherwise the dialog loads
    // one of its own and keeps it in FOwnPackages, because FDoc holds only a plain pointer to it.
    TPackageList *packages = FSetup.PackageList;
    if (!packages) {
        FOwnPackages = std::make_unique<TPackageList>(FSetup.RetailFolder);
        FOwnPackages->Load(0);
        packages = FOwnPackages.get();
    }
    FUnits->LoadFromFolder(FSetup.DataFolder);
    FDoc->Products = FProducts;
    FDoc->PackageList = packages;
    FDoc->TransPack = FSetup.TransPack;
    // The document asks for unit names through this callback, so FUnits has to live as long as
    // FDoc can still call it.
    FDoc->UnitName = [this](int unit) { return FUnits->UnitName(unit); };

    // The order matters: OpenTables may throw before any widget exists, BuildForm needs FLines for
    // the grid's columns, and the scanner callbacks need the finished form to show what they add.
    OpenTables();
    FLines = std::make_unique<TLines>(FDoc.get(), nullptr);
    BuildForm();

    // A scanned code can only be resolved through the barcode table, so without it the scanner is
    // not opened. The result is kept, and the destructor closes the scanner only if it was opened
    // here.
    if (FBarcodes && FBarcodes->Active())
        FScannerOpened = BarCodeReader()->OpenScanner([this](const QString &code, int qty) { Scanned(code, qty); });
    // The collector delivers an untyped pointer to its lines. The list is handed to Collected,
    // which takes it by value and so works on its own copy.
    BarCodeReader()->OpenCollector([this](void *data) {
        if (data)
            Collected(*static_cast<QList<TCSVLine> *>(data));
    });
    UpdateActions();
}

// Takes things down in an order that leaves no dangling pointer: first the device callbacks, which
// hold this, then the model, then the product picker.
TNTransferDlg::~TNTransferDlg()
{
    BarCodeReader()->CloseCollector();
    if (FScannerOpened)
        BarCodeReader()->CloseScanner();
    // The grid is a child widget and is destroyed only later, by the base class. It has to let go
    // of the model before FLines is deleted.
    FGrid->SetSourceModel(nullptr);
    FLines.reset();
    FSeekStock.reset();
}

// Opens the tables in two classes. Stocks.DB and StocksRest.DB are required, and a failure there
// throws ETransferError out of the constructor. Limits and barcodes are optional, and a failure
// there only costs the features that use them.
void TNTransferDlg::OpenTables()
{
    FTables = std::make_unique<TTransferTables>(FSetup.StockFolder, FSetup.DataFolder);
    FStocks = std::make_unique<TTable>();
    StockTables::OpenTable<ETransferError>(*FStocks, FSetup.StockFolder, QStringLiteral("Stocks.DB"), QStringLiteral("ID"), true, OpenOperation);
    FRest = std::make_unique<TTable>();
    StockTables::OpenTable<ETransferError>(*FRest, FSetup.StockFolder, QStringLiteral("StocksRest.DB"), QStringLiteral("StockID;ItemID"), true,
                                           OpenOperation);
    // The columns are checked once here. GetStockValue catches its own errors and returns 0, so a
    // missing column found only there would look like an empty stock.
    for (const char *field : {"StockID", "ItemID", "Value"})
        if (!FRest->FindField(QString::fromLatin1(field)))
            throw ETransferError(StockTables::Failure(OpenOperation, QStringLiteral("StocksRest.DB"),
                                                      TransferTr("the field %1 is missing").arg(QString::fromLatin1(field))));

    FLevels = std::make_unique<TLevelNameList>(FSetup.StockFolder);

    // Without the limits the dialog works on, with no advice.
    auto limits = std::make_unique<TTable>();
    limits->SetDatabaseName(FSetup.StockFolder);
    limits->SetTableName(QStringLiteral("rtStockLimits.DBF"));
    if (limits->Exists()) {
        // The table is prepared in a local pointer and moved to FLimits only after every step has
        // worked. FLimits is therefore either null or open with its index set, and LimitsOpen
        // relies on that.
        try {
            limits->SetReadOnly(true);
            limits->Open();
            // The returned fields are not used. The calls make a missing column fail now, inside
            // this try, and not later in the middle of a lookup.
            for (const char *field : {"PLU", "LEVEL_ID", "MAX_QTY"})
                limits->FieldByName(QString::fromLatin1(field));
            // GetLimit sets a range on PLU, which needs an order by that column. An index named
            // PLU is preferred, and otherwise the order is requested by field name.
            if (limits->IndexNames().contains(QStringLiteral("PLU"), Qt::CaseInsensitive))
                limits->SetIndexName(QStringLiteral("PLU"));
            else
                limits->SetIndexFieldNames(QStringLiteral("PLU"));
            FLimits = std::move(limits);
        } catch (const std::exception &error) {
            TransferWarn(QStringLiteral("rtStockLimits.DBF: ") + QString::fromUtf8(error.what()));
        }
    }

    // Here a failure is only logged, with no message box. The dialog still works without barcodes,
    // but ImportData then reports each code as unknown.
    auto barcodes = std::make_unique<TTable>();
    barcodes->SetDatabaseName(FSetup.RetailFolder);
    barcodes->SetTableName(QStringLiteral("rtBarcode.dbf"));
    try {
        if (barcodes->Exists()) {
            barcodes->SetReadOnly(true);
            barcodes->Open();
            barcodes->FieldByName(QStringLiteral("N_PLU"));
            barcodes->FieldByName(QStringLiteral("C_BARCODE"));
            if (barcodes->IndexNames().contains(QStringLiteral("C_BARCODE"), Qt::CaseInsensitive))
                barcodes->SetIndexName(QStringLiteral("C_BARCODE"));
            else
                barcodes->SetIndexFieldNames(QStringLiteral("C_BARCODE"));
            // Reached only when the table exists and has both columns and an order by C_BARCODE,
            // which the FindKey in ImportData depends on.
            FBarcodes = std::move(barcodes);
        }
    } catch (const std::exception &error) {
        Logger()->Log(QStringLiteral("rtBarcode.dbf: ") + QString::fromUtf8(error.what()), ltWarning);
    }
}

// Builds the toolbar, the two location rows and the grid, and wires them to the methods. FLines
// must already exist, since its columns are set here and the grid attaches to it.
void TNTransferDlg::BuildForm()
{
    auto *bar = new QToolBar;
    FSave = bar->addAction(TransferTr("&Save and Close"), QKeySequence(QStringLiteral("Ctrl+S")), this, [this] { SaveAndClose(); });
    bar->addSeparator();
    FAdd = bar->addAction(TransferTr("Add &product"), QKeySequence(QStringLiteral("Ctrl+P")), this, [this] {
        // The product picker is made on the first use and kept, so later clicks open it again
        // without the cost of building it.
        if (!FSeekStock) {
            TGridWaitCursor busy;
            FSeekStock = std::make_unique<TRetailSeekStock>(this);
            FSeekStock->SetOnlyOrderable(false);
        }
        QList<int> plus;
        if (FSeekStock->SelectProductList(plus, 0) && !plus.isEmpty()) {
            // The picker is hidden and pending events are handled first, so that it is gone from
            // the screen before the lookups in AddProducts begin.
            FSeekStock->hide();
            QCoreApplication::processEvents();
            AddProducts(plus);
        }
    });
    FAdvise = bar->addAction(TransferTr("&Update to advise"), QKeySequence(QStringLiteral("Ctrl+U")), this, [this] { UpdateToAdvise(); });
    FDelete = bar->addAction(TransferTr("&Delete"), QKeySequence(QStringLiteral("Ctrl+D")), this, [this] { DeleteLine(); });
    bar->addSeparator();
    FImport = bar->addAction(TransferTr("Import"), this, [this] { ImportClick(); });
    auto *exportButton = new QToolButton;
    // The button's face runs FExport, the spreadsheet export. Its arrow opens the menu with the
    // text export.
    exportButton->setPopupMode(QToolButton::MenuButtonPopup);
    FExport = new QAction(TransferTr("Export"), this);
    connect(FExport, &QAction::triggered, this, [this] { ExportClick(); });
    exportButton->setDefaultAction(FExport);
    auto *exportMenu = new QMenu(exportButton);
    FExportText = exportMenu->addAction(TransferTr("Export to CSV"), this, [this] { ExportTextClick(); });
    exportButton->setMenu(exportMenu);
    bar->addWidget(exportButton);
    bar->addSeparator();
    FAccept = bar->addAction(TransferTr("Accept &movement"), QKeySequence(QStringLiteral("Ctrl+M")), this, [this] { AcceptMovement(); });
    bar->addSeparator();
    FPrint = bar->addAction(TransferTr("Print"), this, [this] { PrintClick(); });

    // Makes one read-only text field with a "..." button. The pointers come in by reference, so
    // the call fills the dialog's own members, which are connected right after.
    const auto location = [this](QLineEdit *&edit, QToolButton *&button, const char *name) {
        auto *row = new QHBoxLayout;
        edit = new QLineEdit;
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(true);
        button = new QToolButton;
        button->setText(QStringLiteral("..."));
        row->addWidget(edit, 1);
        row->addWidget(button);
        row->setSpacing(2);
        return row;
    };
    auto *top = new QFormLayout;
    top->addRow(TransferTr("Source :"), location(FSourceEdit, FSourceButton, "edSource"));
    top->addRow(TransferTr("Destination :"), location(FDestEdit, FDestButton, "edDestination"));
    connect(FSourceButton, &QToolButton::clicked, this, [this] { ChooseSource(); });
    connect(FDestButton, &QToolButton::clicked, this, [this] { ChooseDestination(); });

    using C = TqColumn;
    // The order of this list is also the order of the bands and widths below, which go by
    // position. The two columns captioned "Qty" are told apart by their band: source first,
    // destination second.
    FLines->SetColumns({
        C{.Tag = TTransItem::tcPLU, .Caption = TransferTr("PLU"), .Kind = TqColumnKind::Integer},
        C{.Tag = TTransItem::tcArticle, .Caption = TransferTr("Article")},
        C{.Tag = TTransItem::tcName, .Caption = TransferTr("Description")},
        C{.Tag = TTransItem::tcBarcode, .Caption = TransferTr("EAN")},
        C{.Tag = TTransItem::tcPackage, .Caption = TransferTr("Package")},
        C{.Tag = TTransItem::tcSrcQty, .Caption = TransferTr("Qty"), .Kind = TqColumnKind::Integer},
        C{.Tag = TTransItem::tcAdvise, .Caption = TransferTr("Advise"), .Kind = TqColumnKind::Integer},
        C{.Tag = TTransItem::tcToMove, .Caption = TransferTr("To move"), .Kind = TqColumnKind::Integer},
        C{.Tag = TTransItem::tcDstQty, .Caption = TransferTr("Qty"), .Kind = TqColumnKind::Integer},
        C{.Tag = TTransItem::tcMaxDst, .Caption = TransferTr("Max. qty"), .Kind = TqColumnKind::Integer},
    });
    FLines->SetEditable(true);
    FGrid = new TGridView;
    FGrid->setObjectName(QStringLiteral("TransferGrid"));
    FGrid->SetSourceModel(FLines.get());
    const int product = FGrid->AddBand({.Caption = TransferTr("Product")});
    const int source = FGrid->AddBand({.Caption = TransferTr("Source")});
    const int destination = FGrid->AddBand({.Caption = TransferTr("Destination")});
    // Columns 0 to 4 belong to the product, 5 to 7 to the source and 8 to 9 to the destination.
    // Column 7, "To move", therefore stands under Source. Adding or moving a column means changing
    // these limits.
    for (int column = 0; column < FLines->columnCount(); ++column)
        FGrid->SetColumnBand(column, column < 5 ? product : column < 8 ? source : destination);
    // One width for each of the ten columns. The loop runs over the model's column count, so a new
    // column needs an entry here too, or the read goes past the array's end.
    const int widths[] = {60, 90, 220, 110, 80, 70, 70, 70, 70, 70};
    for (int column = 0; column < FLines->columnCount(); ++column)
        FGrid->SetColumnWidth(column, widths[column]);
    QTreeView *tree = FGrid->TreeView();
    tree->setSortingEnabled(true);
    tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                          | QAbstractItemView::SelectedClicked);
    // The delegate is a child of the tree and gets rows of FLines, not of the sorted view. Its
    // callbacks reach FLines through this.
    tree->setItemDelegate(new TTransferDelegate([this](int row) { return FLines->Line(row); },
                                                [this](int column) { return FLines->GetItemHandle(column); }, tree));
    connect(tree->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { UpdateActions(); });
    // The buttons depend on the number of lines and on the "To move" values, so changes in the
    // model lead back to UpdateActions. An edited cell is covered by dataChanged: typing the first
    // quantity is what enables "Accept movement".
    connect(FLines.get(), &QAbstractItemModel::modelReset, this, [this] { UpdateActions(); });
    connect(FLines.get(), &QAbstractItemModel::layoutChanged, this, [this] { UpdateActions(); });
    connect(FLines.get(), &QAbstractItemModel::rowsInserted, this, [this] { UpdateActions(); });
    connect(FLines.get(), &QAbstractItemModel::rowsRemoved, this, [this] { UpdateActions(); });
    connect(FLines.get(), &QAbstractItemModel::dataChanged, this, [this] { UpdateActions(); });

    auto *root = new QVBoxLayout(this);
    root->setMenuBar(bar);
    root->addLayout(top);
    root->addWidget(FGrid, 1);
    resize(1000, 600);
}

void TNTransferDlg::RestoreLayout()
{
    TFormTallricDialog::RestoreLayout();
    KeepViewLayout(*FGrid, StoreName());
}

QAbstractItemModel *TNTransferDlg::Lines() const { return FLines.get(); }

// ---- opening

int TNTransferDlg::AddNew()
{
    PrepareNew();
    return exec() == QDialog::Accepted ? FDoc->ID : 0;
}

// Returns 0 without showing the dialog when the transfer cannot be loaded. A caller sees the same
// 0 when the user closes the dialog without accepting it.
int TNTransferDlg::Edit(int id)
{
    if (!LoadTransfer(id))
        return 0;
    return exec() == QDialog::Accepted ? FDoc->ID : 0;
}

// Appends the level's name, so "Central" with a level named "Shop" becomes "Central / Shop". A
// type of 0, or one whose level has no name, leaves the name unchanged.
QString TNTransferDlg::WithTypeName(const QString &name, int stockType)
{
    const QString typeName = stockType != 0 ? FLevels->GetLevelName(stockType) : QString();
    return typeName.isEmpty() ? name : name + QStringLiteral(" / ") + typeName;
}

// Fills in what Stocks.DB knows about a location. If the ID is not found, stockType is 0 and name
// and path keep what the caller had in them. ownName takes the Name field alone; otherwise the
// name comes from GetStockLocation. Read errors are logged and not passed on.
void TNTransferDlg::LocateStock(int id, QString &name, QString &path, int &stockType, bool ownName)
{
    stockType = 0;
    try {
        if (!FStocks->Locate(QStringLiteral("ID"), {id}))
            return;
        if (const TField *type = FStocks->FindField(QStringLiteral("StockType")))
            stockType = TransferInt(*type);
        if (const TField *stockPath = FStocks->FindField(QStringLiteral("Path")))
            path = stockPath->AsString();
        if (ownName) {
            if (const TField *own = FStocks->FindField(QStringLiteral("Name")))
                name = own->AsString();
        } else {
            name = GetStockLocation(*FStocks, id);
        }
    } catch (const std::exception &error) {
        Logger()->Log(QStringLiteral("Stocks.DB: ") + QString::fromUtf8(error.what()), ltWarning);
    }
}

// Presets a new transfer from the settings. A configured stock that is no longer in Stocks.DB is
// passed over, and its side stays unset until the user picks one.
void TNTransferDlg::PrepareNew()
{
    TTransDoc &doc = *FDoc;
    // The transfer source from the settings comes first, and the warehouse stands in when that
    // setting is 0.
    const int source = FSetup.TransSrc != 0 ? FSetup.TransSrc : FSetup.Warehouse;
    if (source != 0 && FStocks->Locate(QStringLiteral("ID"), {source})) {
        doc.SrcID = source;
        LocateStock(source, doc.SrcName, doc.SrcPath, doc.SrcType, true);
    }
    if (FSetup.TransDst != 0 && FStocks->Locate(QStringLiteral("ID"), {FSetup.TransDst})) {
        doc.DstID = FSetup.TransDst;
        LocateStock(FSetup.TransDst, doc.DstName, doc.DstPath, doc.DstType, false);
        // The destination's name is stored with its type name and shown as it is. The source's
        // name is stored bare and gets its type only for display.
        doc.DstName = WithTypeName(doc.DstName, doc.DstType);
    }
    FSourceEdit->setText(WithTypeName(doc.SrcName, doc.SrcType));
    FDestEdit->setText(doc.DstName);
    // With a destination preset, the dialog can already open with lines: UpdateAdvise adds
    // products that have a limit for the destination's type.
    UpdateAdvise();
    UpdateActions();
}

// Reads a stored transfer into FDoc, then replaces the names, types and stock figures with those
// the tables hold now. It returns false if the transfer is not there or reading fails; only a
// failure shows a message.
bool TNTransferDlg::LoadTransfer(int id)
{
    TTransDoc &doc = *FDoc;
    try {
        TTransferHeader header;
        if (!FTables->ReadHeader(id, header))
            return false;
        TGridWaitCursor busy;
        if (!FTables->Load(id, doc))
            return false;
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return false;
    }
    // LocateStock wants somewhere to put the path, but it is not copied into the document here, so
    // doc.SrcPath and doc.DstPath are not changed by these calls.
    QString path;
    LocateStock(doc.SrcID, doc.SrcName, path, doc.SrcType, false);
    LocateStock(doc.DstID, doc.DstName, path, doc.DstType, false);
    ReadTablesAgain();
    FSourceEdit->setText(WithTypeName(doc.SrcName, doc.SrcType));
    FDestEdit->setText(WithTypeName(doc.DstName, doc.DstType));
    doc.BeginUpdate();
    for (int i = 0; i < doc.Count(); ++i)
        RefreshStockFigures(*doc.Items(i));
    doc.EndUpdate();
    ShowLocations();
    RepaintLines();
    return true;
}

// The locations can be changed only while the state is 0. This has to run after the state changes,
// as LoadTransfer and AcceptMovement do.
void TNTransferDlg::ShowLocations()
{
    const bool open = FDoc->State == 0;
    for (QWidget *widget : std::initializer_list<QWidget *>{FSourceEdit, FSourceButton, FDestEdit, FDestButton})
        widget->setEnabled(open);
    UpdateActions();
}

// ---- stock figures

int TNTransferDlg::GetStockValue(int location, int plu)
{
    try {
        if (FRest->FindKey({location, plu}))
            return TransferInt(FRest->FieldByName(QStringLiteral("Value")));
    } catch (const std::exception &error) {
        Logger()->Log(QStringLiteral("StocksRest.DB: ") + QString::fromUtf8(error.what()), ltWarning);
    }
    return 0;
}

bool TNTransferDlg::LimitsOpen() const { return FLimits && FLimits->Active(); }

// Returns the largest quantity a location of this type should hold of the product. The result is 0
// when there is no row for the type, no type, or no limits table.
int TNTransferDlg::GetLimit(int plu, int stockType)
{
    if (!LimitsOpen() || stockType == 0)
        return 0;
    int limit = 0;
    try {
        // One product can have a row per level, so the range narrows the table to this PLU and the
        // loop looks for the level. The first match counts.
        FLimits->SetRange({plu}, {plu});
        for (FLimits->First(); !FLimits->Eof(); FLimits->Next())
            if (TransferInt(FLimits->FieldByName(QStringLiteral("LEVEL_ID"))) == stockType) {
                limit = TransferInt(FLimits->FieldByName(QStringLiteral("MAX_QTY")));
                break;
            }
        // UpdateAdvise walks the same table from First to Eof. A range left in place would limit
        // that walk to a single product.
        FLimits->CancelRange();
    } catch (const std::exception &error) {
        Logger()->Log(QStringLiteral("rtStockLimits.DBF: ") + QString::fromUtf8(error.what()), ltWarning);
    }
    return limit;
}

// Callers run this once before a batch of lookups, not once per line, so a long import costs one
// refresh. The try stands inside the loop, so a table that fails does not keep the others from
// being refreshed.
void TNTransferDlg::ReadTablesAgain()
{
    // Once per step: the tills change the stock rest while the dialog is open.
    for (TTable *table : {FRest.get(), FLimits.get(), FBarcodes.get()})
        try {
            if (table && table->Active())
                table->Refresh();
        } catch (const std::exception &error) {
            Logger()->Log(table->TableName() + QStringLiteral(": ") + QString::fromUtf8(error.what()), ltWarning);
        }
}

// Sets the three figures that depend on the chosen locations and leaves Advise and ToMove alone.
// It does not refresh the tables; the caller has done that.
void TNTransferDlg::RefreshStockFigures(TTransItem &line)
{
    line.SrcQty = GetStockValue(FDoc->SrcID, line.ID());
    line.DstQty = GetStockValue(FDoc->DstID, line.ID());
    line.MaxDst = GetLimit(line.ID(), FDoc->DstType);
}

void TNTransferDlg::RepaintLines()
{
    FLines->RepaintAll();
    UpdateActions();
}

// ---- locations

void TNTransferDlg::ChooseSource()
{
    TStockSelection picker(this);
    picker.setWindowTitle(TransferTr("Select Source Stock"));
    if (picker.exec() == QDialog::Accepted)
        SourceChosen(picker.StockID, picker.StockName, picker.StockPath, picker.StockType);
}

void TNTransferDlg::ChooseDestination()
{
    TStockSelection picker(this);
    picker.setWindowTitle(TransferTr("Select Destination Stock"));
    if (picker.exec() == QDialog::Accepted)
        DestinationChosen(picker.StockID, picker.StockName, picker.StockPath, picker.StockType);
}

// Takes over a picked source while the transfer is open. Source quantities are read again only if
// the stock really changed; picking the same one just renews its name and path.
void TNTransferDlg::SourceChosen(int id, const QString &name, const QString &path, int stockType)
{
    TTransDoc &doc = *FDoc;
    if (doc.State != 0)
        return;
    doc.SrcName = name;
    doc.SrcPath = path;
    if (id != doc.SrcID) {
        doc.SrcID = id;
        ReadTablesAgain();
        for (int i = 0; i < doc.Count(); ++i)
            doc.Items(i)->SrcQty = GetStockValue(id, doc.Items(i)->ID());
        doc.SrcType = stockType;
        RepaintLines();
    }
    FSourceEdit->setText(WithTypeName(doc.SrcName, doc.SrcType));
    UpdateActions();
}

// Takes over a picked destination while the transfer is open. Limits belong to a stock type, not
// to a single stock, so MaxDst is looked up again only when the type changes. The quantities do
// depend on the stock, and UpdateAdvise reads those in any case.
void TNTransferDlg::DestinationChosen(int id, const QString &name, const QString &path, int stockType)
{
    TTransDoc &doc = *FDoc;
    if (doc.State != 0)
        return;
    doc.DstName = name;
    doc.DstID = id;
    doc.DstPath = path;
    if (stockType != doc.DstType) {
        doc.DstType = stockType;
        ReadTablesAgain();
        for (int i = 0; i < doc.Count(); ++i)
            doc.Items(i)->MaxDst = GetLimit(doc.Items(i)->ID(), stockType);
        RepaintLines();
    }
    doc.DstName = WithTypeName(doc.DstName, doc.DstType);
    FDestEdit->setText(doc.DstName);
    UpdateAdvise();
}

// Works out afresh how much each product needs to reach its limit at the destination. It may also
// add lines, for products that have a limit but are not yet in the document. ToMove is not touched
// here; UpdateToAdvise is the step for that.
void TNTransferDlg::UpdateAdvise()
{
    TGridWaitCursor busy;
    TTransDoc &doc = *FDoc;
    doc.BeginUpdate();
    ReadTablesAgain();
    for (int i = 0; i < doc.Count(); ++i) {
        // Old advice is cleared on all lines first, so a line whose product has no limit for the
        // new destination does not keep a figure meant for the previous one.
        doc.Items(i)->Advise = 0;
        doc.Items(i)->DstQty = GetStockValue(doc.DstID, doc.Items(i)->ID());
    }
    // Advice needs an open transfer, a destination with a type, and the limits table. Without one
    // of these the method ends with the advice at 0 and the destination quantities renewed.
    if (doc.DstID != 0 && doc.State == 0 && doc.DstType != 0 && LimitsOpen()) {
        struct TLimitRow {
            int PLU, Max;
        };
        std::vector<TLimitRow> rows;
        try {
            for (FLimits->First(); !FLimits->Eof(); FLimits->Next()) {
                const int max = TransferInt(FLimits->FieldByName(QStringLiteral("MAX_QTY")));
                // A maximum of 0 or less means there is nothing to fill up to, so such rows add no
                // line.
                if (TransferInt(FLimits->FieldByName(QStringLiteral("LEVEL_ID"))) == doc.DstType && max > 0)
                    rows.push_back({TransferInt(FLimits->FieldByName(QStringLiteral("PLU"))), max});
            }
        } catch (const std::exception &error) {
            // After a read error the rows gathered so far are still used below.
            Logger()->Log(QStringLiteral("rtStockLimits.DBF: ") + QString::fromUtf8(error.what()), ltWarning);
        }
        for (const TLimitRow &row : rows) {
            TTransItem *line = doc.AddItem(row.PLU);
            if (!line)
                continue;
            line->SrcQty = GetStockValue(doc.SrcID, row.PLU);
            line->DstQty = GetStockValue(doc.DstID, row.PLU);
            line->MaxDst = row.Max;
            // With a maximum of 10 and 4 in stock, the advice is 6. With 12 in stock the condition
            // fails, so the advice is never negative.
            if (line->DstQty < row.Max)
                line->Advise = row.Max - line->DstQty;
        }
    }
    doc.EndUpdate();
    RepaintLines();
}

// Carries the advice over to the lines. The button's state doubles as the precondition, so the
// tests for an open transfer, a typed destination and the limits stay in one place, UpdateActions.
void TNTransferDlg::UpdateToAdvise()
{
    if (!FAdvise->isEnabled())
        return;
    for (int i = 0; i < FDoc->Count(); ++i)
        FDoc->Items(i)->UpdateToAdvise();
    RepaintLines();
}

// ---- lines

int TNTransferDlg::RowOf(const TTransItem *line) const
{
    const int record = line ? FLines->GetRecordIndex(line) : -1;
    return record < 0 ? -1 : FLines->RowOfRecord(record);
}

void TNTransferDlg::FocusLine(const TTransItem *line)
{
    WeekGridRows::FocusModelRow(*FGrid, RowOf(line), 0);
}

// Adds the picked products and puts the focus on the last one that was accepted. A PLU for which
// AddItem returns null is skipped without a message.
void TNTransferDlg::AddProducts(const QList<int> &plus)
{
    if (FDoc->State != 0)
        return;
    TTransItem *last = nullptr;
    ReadTablesAgain();
    FDoc->BeginUpdate();
    for (int plu : plus)
        if (TTransItem *line = FDoc->AddItem(plu)) {
            RefreshStockFigures(*line);
            last = line;
        }
    FDoc->EndUpdate();
    RepaintLines();
    FocusLine(last);
}

void TNTransferDlg::DeleteLine(bool confirm)
{
    // The tests below run from left to right, so CanDelete is reached only for an open transfer
    // with a focused line, and only if the caller wants a confirmation.
    TTransItem *line = FLines->Line(FGrid->FocusedSourceRow());
    if (FDoc->State != 0 || !line || (confirm && !CanDelete()))
        return;
    FDoc->DeleteObject(line);
    UpdateActions();
}

// Turns one code into units on a line: decode it, find its PLU in the barcode table, work out the
// units, then add them to the product's line. A failure becomes one message, put in the log if
// there is one and shown as a warning otherwise. The caller checks the state and refreshes the
// tables beforehand.
void TNTransferDlg::ImportData(const QString &code, int qty, int lineNumber, QStringList *log)
{
    const QString prefix = lineNumber != 0 ? TransferTr("LINE") + u' ' + QString::number(lineNumber) + u':' : QString();
    QString decoded = code.trimmed();
    Money price;
    PriceBarDecoder().Decode(decoded, &price);
    QString message;
    int plu = 0, units = 0;
    bool found = false;
    if (FBarcodes) {
        try {
            // The key match alone is not enough. The stored text must equal the decoded code
            // exactly, so a match that differs in letter case, for instance, counts as unknown.
            found = FBarcodes->FindKey({decoded}) && FBarcodes->FieldByName(QStringLiteral("C_BARCODE")).AsString().trimmed() == decoded;
            if (found) {
                plu = TransferInt(FBarcodes->FieldByName(QStringLiteral("N_PLU")));
                // The QTY column is optional and holds the units one scan stands for. With a QTY
                // of 6, the call below gets 6 units per scan; a missing, zero or negative QTY
                // counts as 1.
                if (const TField *perScan = FBarcodes->FindField(QStringLiteral("QTY")))
                    units = TransferInt(*perScan);
            }
        } catch (const std::exception &error) {
            Logger()->Log(QStringLiteral("rtBarcode.dbf: ") + QString::fromUtf8(error.what()), ltWarning);
            found = false;
        }
    }
    int moved = 0;
    QString refused;
    if (!found) {
        message = prefix + TransferTr("Unknown barcode : ") + decoded;
    } else if (!AddImportUnits(moved, qty, units > 0 ? units : 1, &refused)) {
        message = prefix + refused;   // below 0, or beyond what a line holds, in 64 bits
    } else if (TTransItem *line = FDoc->AddItem(plu)) {
        RefreshStockFigures(*line);
        // The units are added to what the line already has to move, so scanning the same product
        // again raises the quantity instead of replacing it. If the sum is refused, the reason
        // goes into the message.
        if (!AddUnits(line->ToMove, moved, &refused))
            message = prefix + refused;
        FDoc->DataChanged(line);
        RepaintLines();
    } else {
        message = prefix + TransferTr("Can not add product with PLU = ") + QString::number(plu);
    }
    if (message.isEmpty())
        return;
    if (log)
        log->append(message);
    else
        TransferWarn(message);
}

void TNTransferDlg::Scanned(const QString &code, int qty)
{
    if (FDoc->State != 0)
        return;
    ReadTablesAgain();
    ImportData(code, qty, 0, nullptr);
}

// Imports a batch from the collector. With review set, the user sees the lines first, and if
// EditCSVFile returns false the whole batch is dropped. Lines without a barcode are skipped.
void TNTransferDlg::Collected(QList<TCSVLine> lines, bool review)
{
    if (FDoc->State != 0 || (review && !EditCSVFile(QString(), lines)))
        return;
    ReadTablesAgain();
    FDoc->BeginUpdate();
    for (const TCSVLine &line : lines)
        if (!line.Barcode.trimmed().isEmpty())
            ImportData(line.Barcode, line.Qty, 0, nullptr);
    FDoc->EndUpdate();
    RepaintLines();
}

// Imports a file and returns the messages, which the caller shows. An empty list means either that
// there was nothing to report or that the file could not be read, in which case an error has
// already been shown.
QStringList TNTransferDlg::ImportFile(const QString &fileName, bool review)
{
    QStringList log;
    QList<TCSVLine> lines;
    if (!LoadCSVFile(fileName, lines, &log, review)) {
        MessageBoxes::ShowError(TransferTr("Can not read file ") + fileName, MessageBoxes::CancelButton);
        return {};
    }
    {
        TGridWaitCursor busy;
        ReadTablesAgain();
        FDoc->BeginUpdate();
        // The reported number is the entry's place in the list, starting at 1. Entries without a
        // barcode are skipped but still counted, so the numbers of later ones do not shift.
        for (int i = 0; i < lines.size(); ++i)
            if (!lines[i].Barcode.trimmed().isEmpty())
                ImportData(lines[i].Barcode, lines[i].Qty, i + 1, &log);
        FDoc->EndUpdate();
    }
    RepaintLines();
    // The heading and the blank line are added only when there are messages, so that an import
    // without problems still returns an empty list and ImportClick shows nothing.
    if (!log.isEmpty()) {
        log.insert(0, TransferTr("Import") + u' ' + fileName);
        log.insert(1, QString());
    }
    return log;
}

void TNTransferDlg::ImportClick()
{
    if (FDoc->State != 0)
        return;
    const QString fileName = FileDialogs::OpenFileName(this, FileDialogs::TFileKind::Csv, TransferTr("Import"),
                                                       TransferTr("CSV (Comma delimited)") + QStringLiteral(" (*.csv);;") + TransferTr("Text")
                                                           + QStringLiteral(" (*.txt)"));
    if (fileName.isEmpty())
        return;
    const QStringList log = ImportFile(fileName);
    if (!log.isEmpty())
        ShowMemo(log);
}

// ---- saving

bool TNTransferDlg::CheckDoc(bool forAccept) const
{
    const TTransDoc &doc = *FDoc;
    if (doc.SrcID == 0 || doc.DstID == 0)
        return false;
    if (!forAccept)
        return doc.Count() > 0;
    for (int i = 0; i < doc.Count(); ++i)
        if (doc.Items(i)->ToMove > 0)
            return true;
    return false;
}

// Stores the document together with the user and station from the setup. It returns false without
// a message when CheckDoc fails, and with one when writing does, so callers can rely on the result
// but not on the user having been told.
bool TNTransferDlg::SaveTransfer(bool detailed)
{
    if (!CheckDoc(false))
        return false;
    try {
        TGridWaitCursor busy;
        FTables->Save(*FDoc, detailed, {FSetup.UserID, FSetup.StationID});
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return false;
    }
    return true;
}

bool TNTransferDlg::SaveAndClose()
{
    // An open cell editor posts its value first.
    if (QWidget *focused = QApplication::focusWidget(); focused && FGrid->TreeView()->isAncestorOf(focused) && focused != FGrid->TreeView())
        FGrid->TreeView()->setFocus();
    // A transfer that is no longer open has nothing to store here, so the dialog simply closes.
    if (FDoc->State == 0 && !SaveTransfer(true))
        return false;
    // Set before accept so that AskToClose does not warn about losing changes that have just been
    // saved.
    FClosing = true;
    accept();
    return true;
}

// Makes the transfer final: it is stored with state 1 and its locations are locked. The dialog
// stays open, so the result can still be printed or exported.
bool TNTransferDlg::AcceptMovement()
{
    if (FDoc->State != 0 || !CheckDoc(true)) {
        TransferBeep();
        return false;
    }
    // Save receives the document as it stands, state included, so the state must change before
    // saving. If saving fails it goes back to 0, and the transfer can be edited again.
    FDoc->State = 1;
    if (!SaveTransfer(false)) {
        FDoc->State = 0;
        return false;
    }
    // What is stored now: only the lines that move something.
    FDoc->BeginUpdate();
    // Runs backwards because deleting a line moves up the ones behind it. Those have already been
    // checked, so none is skipped.
    for (int i = FDoc->Count() - 1; i >= 0; --i)
        if (FDoc->Items(i)->ToMove <= 0)
            FDoc->DeleteObject(FDoc->Items(i));
    FDoc->EndUpdate();
    ShowLocations();
    RepaintLines();
    return true;
}

// Printing works from the document's ID, so an open transfer is stored first. If that fails there
// is nothing current to print, and the user hears a beep.
void TNTransferDlg::PrintClick()
{
    if (FDoc->State == 0 && !SaveTransfer(true)) {
        TransferBeep();
        return;
    }
    PrintTransportDoc(FDoc->ID, false, this);
}

// ---- exports

std::vector<TTransferExportColumn> TNTransferDlg::ExportColumns(const QString &setting)
{
    std::vector<TTransferExportColumn> columns;
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    for (const QString &entry : setting.split(separators)) {
        const QStringList parts = entry.split(u':');
        if (parts.size() != 2)
            continue;
        bool ok = false;
        int id = parts[0].trimmed().toInt(&ok);
        if (!ok)
            id = -1;
        int width = parts[1].trimmed().toInt(&ok);
        if (!ok)
            width = 0;
        if (id >= 0 && width != 0)
            columns.push_back({id, width});
    }
    return columns;
}

// Builds the text export, one line per row of FLines, in the order of the configured columns.
// Without a usable column the result is empty, which ExportTextFile treats as nothing to write.
QByteArray TNTransferDlg::ExportText() const
{
    const std::vector<TTransferExportColumn> columns = ExportColumns(FSetup.TransExport);
    QByteArray bytes;
    if (columns.empty())
        return bytes;
    const QString &delimiter = FSetup.TransExportDelimiter;
    for (int row = 0; row < FLines->rowCount(); ++row) {
        const TTransItem *item = FLines->Line(row);
        QString line;
        for (const TTransferExportColumn &column : columns) {
            QString text;
            // ID 0 stands for the product's long name, which is not read from a grid column. IDs
            // up to tcPackage are column tags; a higher ID gives an empty text but keeps its place
            // in the line.
            if (column.ID == 0) {
                text = item && item->Product ? item->Product->LongName : QString();
            } else if (column.ID <= TTransItem::tcPackage) {
                const int at = FLines->ColumnOf(column.ID);
                text = at >= 0 ? FLines->index(row, at).data(Qt::DisplayRole).toString() : QString();
            }
            // In fill mode the sign of the width picks the side: 8 pads "abc" with five spaces on
            // the right, -8 with five on the left. Longer texts are cut to the width, so the
            // columns stay aligned.
            if (FSetup.TransExportFill) {
                const int width = std::abs(column.Width);
                text = column.Width > 0 ? text.leftJustified(width, u' ', true) : text.rightJustified(width, u' ', true);
            }
            // The delimiter follows each column, the last one included, so with ";" a line ends as
            // "a;b;".
            line += text + delimiter;
        }
        if (line.isEmpty())
            continue;
        bytes += EncodeWithSubstitutes(*FSetup.CodePage, line) + "\r\n";
    }
    return bytes;
}

// Writes the text export and returns true only when the file is complete. QSaveFile writes to a
// temporary file and replaces the target on commit, so a failure leaves an existing file as it
// was.
bool TNTransferDlg::ExportTextFile(const QString &fileName)
{
    const QByteArray bytes = ExportText();
    if (bytes.isEmpty())
        return false;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        MessageBoxes::ShowError(StockTables::Failure(QStringLiteral("export the transfer"), QFileInfo(fileName).fileName(), file.errorString()),
                                MessageBoxes::OkButton);
        return false;
    }
    return true;
}

void TNTransferDlg::ExportTextClick()
{
    if (ExportColumns(FSetup.TransExport).empty())
        return;
    // The setting names the file, or only the folder to start in.
    const QString preset = FSetup.TransExportFile;
    const QFileInfo presetInfo(preset);
    // An existing folder, or a path ending in a slash, counts as a folder. With "out/moves.txt"
    // that name is proposed, with an existing folder "out" it is "out/StockMovement.txt", and with
    // no setting just "StockMovement.txt".
    const bool namesFile = !preset.isEmpty() && !presetInfo.isDir() && !presetInfo.fileName().isEmpty();
    const QString proposed = namesFile ? preset
                             : preset.isEmpty() ? QStringLiteral("StockMovement.txt")
                                                : QDir(preset).filePath(QStringLiteral("StockMovement.txt"));
    QString fileName = FileDialogs::SaveFileName(this, FileDialogs::TFileKind::Text, TransferTr("Export to CSV"), proposed,
                                                 TransferTr("CSV (Comma delimited)") + QStringLiteral(" (*.csv);;") + TransferTr("Text")
                                                     + QStringLiteral(" (*.txt)"));
    if (fileName.isEmpty())
        return;
    // Only a name without an extension gets one: "moves" becomes "moves.txt", while "moves.csv"
    // stays.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".txt");
    ExportTextFile(fileName);
}

void TNTransferDlg::ExportSpreadsheet(const QString &fileName) const
{
    GridExport::Write(*FGrid, fileName, TReportExportFormat::Xlsx, true, TransferTr("Transferance"));
}

void TNTransferDlg::ExportClick()
{
    if (FDoc->Count() == 0)
        return;
    QString fileName = FileDialogs::SaveFileName(this, FileDialogs::TFileKind::Spreadsheet, TransferTr("Export"), QStringLiteral("StockMovement.xlsx"),
                                                 TransferTr("Excel file") + QStringLiteral("(*.xlsx)"));
    if (fileName.isEmpty())
        return;
    // The content is written as xlsx whatever the name says, so another extension is kept and
    // extended: "moves.xls" becomes "moves.xls.xlsx".
    if (!fileName.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        fileName += QStringLiteral(".xlsx");
    try {
        TGridWaitCursor busy;
        ExportSpreadsheet(fileName);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return;
    }
    // Reached only after the file was written, since a failure returns above. The file opens in
    // whatever program the desktop has set for it.
    QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

// ---- actions and closing

void TNTransferDlg::UpdateActions()
{
    if (!FGrid)
        return;
    const TTransDoc &doc = *FDoc;
    const bool open = doc.State == 0;
    const bool lines = doc.Count() > 0;
    FAdd->setEnabled(open);
    // The limits are stored per stock type, so advice needs a destination that has a type, and the
    // limits table must be open.
    FAdvise->setEnabled(open && doc.DstID != 0 && doc.DstType != 0 && LimitsOpen());
    FDelete->setEnabled(open && lines && FGrid->FocusedSourceRow() >= 0);
    FImport->setEnabled(open);
    FExport->setEnabled(lines);
    // Only tests that the setting is not empty. If it holds no usable column, ExportTextClick
    // returns without doing anything.
    FExportText->setEnabled(!FSetup.TransExport.isEmpty());
    FAccept->setEnabled(open && CheckDoc(true));
}

// Tells whether the dialog may close. It asks only when an open transfer with lines would be lost,
// not after SaveAndClose, for an accepted transfer or for an empty one.
bool TNTransferDlg::AskToClose()
{
    if (FClosing || FDoc->State != 0 || FDoc->Count() == 0)
        return true;
    return MessageBoxes::Confirm(TransferTr("You will lose all changes!") + u'\n' + TransferTr("Are you sure you want to continue?"));
}

void TNTransferDlg::closeEvent(QCloseEvent *event)
{
    if (!AskToClose()) {
        event->ignore();
        return;
    }
    TFormTallricDialog::closeEvent(event);
}

// Escape reaches a dialog through reject and not through a close event, so the question has to be
// asked here as well.
void TNTransferDlg::reject()
{
    if (AskToClose())
        TFormTallricDialog::reject();
}

// ---- entry points

namespace {

// Shared start of both entry points. The constructor throws if a required table cannot be opened;
// the user then sees the message and the caller gets 0, the same as for a cancelled dialog. The
// dialog is destroyed on return, also when it has an owner.
int RunTransferDialog(QWidget *owner, TPackageList *packages, const std::function<int(TNTransferDlg &)> &run)
{
    TTransferDlgSetup setup = TTransferDlgSetup::Program();
    setup.PackageList = packages;
    std::unique_ptr<TNTransferDlg> dialog;
    try {
        dialog = std::make_unique<TNTransferDlg>(owner, setup);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return 0;
    }
    return run(*dialog);
}

} // namespace

// Returns the new transfer's ID, or 0 if none was accepted. With a null package list the dialog
// loads its own.
int AddNewTransfer(QWidget *owner, TPackageList *packages)
{
    return RunTransferDialog(owner, packages, [](TNTransferDlg &dialog) { return dialog.AddNew(); });
}

// Opens an existing transfer. The result is its ID if the dialog was accepted and 0 otherwise,
// including when the ID cannot be loaded.
int EditTransfer(int id, QWidget *owner, TPackageList *packages)
{
    return RunTransferDialog(owner, packages, [id](TNTransferDlg &dialog) { return dialog.Edit(id); });
}
