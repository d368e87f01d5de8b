/*
 * Implements the dialog in which a supplier invoice is entered, changed, saved, accepted and
 * printed, with its helper dialogs for prices and deliveries. The lines and discounts live in the
 * TInvoiceDoc: the line grid edits them through TInvoiceLineSource and TInvoiceLineDelegate, and
 * UpdateTotalPanel recalculates and redisplays the totals after a change. Supplier, date and
 * reference stay in their widgets until SaveInvoice copies them to the document. The postings are
 * derived data, rebuilt by RebuildAccounts when needed. FLocked marks changes made by code, so
 * that the widget handlers do not take them for entries.
 */
#include "purchasing/invoices/RetailInvoice.h"

#include "core/DateRange.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/MoneyHelpers.h"
#include "core/Services.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/DocumentSave.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "foundation/qDataSources.h"
#include "platform/db/Table.h"
#include "platform/report/ReportExport.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/GridView.h"
#include "products/GroupsList.h"
#include "products/ProductBase.h"
#include "products/ProductColumns.h"
#include "products/ProductSelections.h"
#include "products/ProductsList.h"
#include "products/PurchasePrices.h"
#include "purchasing/PrintTables.h"
#include "purchasing/StockTables.h"
#include "purchasing/invoices/InvoiceAccounts.h"
#include "purchasing/invoices/InvoicePrint.h"
#include "purchasing/suppliers/VendorDlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace RetailInvoiceDetail {

QString InvTr(const char *text) { return Translate(QString::fromLatin1(text)); }

// The value indexes of the line grid that take an entry; the package and the counts of a line
// that came from a delivery do not.
bool InvoiceCellEditable(int tag, const TInvoiceItem &line)
{
    // The tags are those of BuildLineColumns: 4 is the package, 11 and 12 the numbers of packages
    // and items, 6 and 7 the package and item price, 8 the discount and 13 the VAT. A line whose
    // delivery ID is not 0 thus keeps its quantities but still takes other prices.
    switch (tag) {
    case 4: case 11: case 12: return line.DeliveryID() == 0;
    case 6: case 7: case 8: case 13: return true;
    default: return false;
    }
}

// Text that is no amount counts as zero, as does an emptied cell, so callers get a usable value
// and no error.
Money InvoiceEntry(const QString &text)
{
    bool ok = false;
    const Money value = Money::Parse(text.trimmed(), &ok);
    return ok ? value : Money();
}

// Looks the column up with FindField, so a column the table does not have reads as 0, just like a
// null. INVOICEID and INVOICE depend on this: they are read this way but are not in the field
// lists below.
int InvoiceFieldInt(TTable &table, const char *name)
{
    TField *field = table.FindField(QString::fromLatin1(name));
    return field && !field->IsNull() ? field->AsInteger() : 0;
}

// The counterpart of InvoiceFieldInt for amounts: a missing column or a null gives zero.
Money InvoiceFieldMoney(TTable &table, const char *name)
{
    TField *field = table.FindField(QString::fromLatin1(name));
    return field && !field->IsNull() ? Money::FromRaw(field->AsCurrencyRaw()) : Money();
}


// Both the delivery selection and the invoice dialog itself open rtDelivery.DBF with this list.
const std::vector<StockTables::TStockFieldDef> SelectDeliveryFields = {
    {"ID", ftInteger}, {"VENDORID", ftInteger}, {"DELIV_DATE", ftDate}, {"DOC_NR", ftString}, {"REFERENCE", ftString},
    {"STATE", ftInteger}};
const std::vector<StockTables::TStockFieldDef> AddDeliveryLineFields = {
    {"DELIVERYID", ftInteger}, {"ORDERID", ftInteger}, {"PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"ITEMSQTY", ftInteger}};
// Unlike the other two lists, a table that does not fit this one stops nothing: AddDeliveries then
// goes on without order prices.
const std::vector<StockTables::TStockFieldDef> AddDeliveryOrderFields = {
    {"ORDERID", ftInteger}, {"PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"PACKPRICE", ftCurrency},
    {"OPNBKPR1", ftCurrency}, {"OPNBKPR2", ftCurrency}, {"DISCOUNT", ftCurrency}};

// The bullet between a delivery's date, number and reference.
const QChar DeliveryBullet(0x2022);

} // namespace RetailInvoiceDetail

using namespace RetailInvoiceDetail;

// ---- the line grid's source ----

// The lines of the invoice: entries only where a line takes them, the price cells red where the
// price differs from the package's supplier price.
class TInvoiceLineSource : public TqDataSource {
public:
    // The same document is handed to the base class as the list of records and kept as Doc for its
    // FReadOnly flag.
    explicit TInvoiceLineSource(TInvoiceDoc *doc) : TqDataSource(doc), Doc(doc) {}
    TInvoiceDoc *Doc;

    // Gives the text of a classification column. While it is not set, those columns are empty.
    std::function<QString(const TInvoiceItem &, int)> Classification;

    // Null when the record holds no TInvoiceItem, so callers have to test the result.
    TInvoiceItem *Line(int record) const { return dynamic_cast<TInvoiceItem *>(GetItem(record)); }

    // The classification columns (value indexes 127 to 134) read the product's selectors.
    QVariant GetValue(int recordHandle, int itemHandle) const override
    {
        if (itemHandle > 100) {
            const TInvoiceItem *line = Line(recordHandle);
            return line && Classification ? Classification(*line, itemHandle) : QString();
        }
        return TqDataSource::GetValue(recordHandle, itemHandle);
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // The edit flag is taken from the whole row first and given back per cell.
        // SetEditable(true) on the source therefore does not open the cells that
        // InvoiceCellEditable refuses, nor a read-only document.
        Qt::ItemFlags flags = TqDataSource::flags(index) & ~Qt::ItemIsEditable;
        const TInvoiceItem *line = index.isValid() ? Line(RecordOfRow(index.row())) : nullptr;
        if (line && !Doc->FReadOnly && InvoiceCellEditable(GetItemHandle(index.column()), *line))
            flags |= Qt::ItemIsEditable;
        return flags;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::ForegroundRole && index.isValid()) {
            const int tag = GetItemHandle(index.column());
            const TInvoiceItem *line = Line(RecordOfRow(index.row()));
            // Tags 6 and 7 are the package price and the item price. The colour goes once
            // GetPriceDiff no longer reports a difference, for example after AcceptAsDefault.
            if ((tag == 6 || tag == 7) && line && line->GetPriceDiff())
                return QColor(Qt::red);
        }
        return TqDataSource::data(index, role);
    }
};

// The drop-downs of the package and VAT cells and the digits-only quantity cells.
class TInvoiceLineDelegate : public QStyledItemDelegate {
public:
    TInvoiceLineDelegate(TRetailInvoice &dialog, QObject *parent) : QStyledItemDelegate(parent), Dialog(dialog) {}
    TRetailInvoice &Dialog;

    // The value index of the column, which stays the same wherever the column stands among the
    // others.
    int Tag(const QModelIndex &index) const { return Dialog.Lines().GetItemHandle(index.column()); }
    TInvoiceItem *LineOf(const QModelIndex &index) const
    {
        // The index counts rows as the grid shows them. It is translated twice, from the shown row
        // to the source row and from there to the document record; using index.row() directly
        // could pick another line.
        const int row = Dialog.LineGrid()->Rows().RowAt(index.row()).Index;
        return Dialog.Lines().Line(Dialog.Lines().RecordOfRow(row));
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The package can only be chosen from the list, while the VAT box also takes typed text.
        // Both boxes are created empty here and filled by setEditorData.
        const int tag = Tag(index);
        if (tag == 4 || tag == 13) {
            auto *box = new QComboBox(parent);
            if (tag == 13)
                box->setEditable(true);
            return box;
        }
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Nine digits at most keep the entry within an int: 999999999 is below the limit of
        // 2147483647.
        if (auto *edit = qobject_cast<QLineEdit *>(editor); edit && (tag == 11 || tag == 12))
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), edit));
        return editor;
    }

    // Fills the drop-downs and selects the line's present value; the other editors get their text
    // from the base class.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        const int tag = Tag(index);
        TInvoiceItem *line = LineOf(index);
        if (auto *box = qobject_cast<QComboBox *>(editor); box && line) {
            box->clear();
            if (tag == 4) {
                // `names` and `packages` run in parallel, so a position in the box is also the
                // position of the package. setModelData relies on this.
                std::vector<const TInvoicePackageInfo *> packages;
                const QStringList names = line->GetPackageList(Dialog.SelectedSupplier(), &packages);
                for (int i = 0; i < names.size(); ++i)
                    box->addItem(names[i], i);
                // Starts with nothing selected, so a line whose package is not in the supplier's
                // list does not appear to have the first one.
                box->setCurrentIndex(-1);
                for (size_t i = 0; i < packages.size(); ++i)
                    if (packages[i] == line->Package())
                        box->setCurrentIndex(int(i));
            } else {
                // The codes run from 0 up to and including GetVatNumber.
                for (int code = 0; code <= GetVatNumber(); ++code)
                    box->addItem(GetVatName(code), code);
                box->setCurrentIndex(-1);
                // The code's rate is a fraction and the line holds a percentage, so 0.21 is
                // compared as 21. When two codes share a rate, the last one is shown, since the
                // loop runs on.
                for (int i = 0; i < box->count(); ++i)
                    if (GetVatPercent(box->itemData(i).toInt()).Mul(Money::FromInt(100)) == line->Vat())
                        box->setCurrentIndex(i);
            }
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        const int tag = Tag(index);
        TInvoiceItem *line = LineOf(index);
        auto *box = qobject_cast<QComboBox *>(editor);
        // Plain text editors, and rows without an invoice line, take the normal way through the
        // model.
        if (!box || !line) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        if (tag == 4) {
            // The chosen supply condition: the line keeps its package (rtProdPack.DBF) with its price.
            std::vector<const TInvoicePackageInfo *> packages;
            // Asks for the list again with the same supplier, so that the chosen position means
            // the same package as when setEditorData filled the box.
            line->GetPackageList(Dialog.SelectedSupplier(), &packages);
            const int chosen = box->currentIndex();
            if (chosen >= 0 && size_t(chosen) < packages.size()) {
                // The package is set directly on the line and not through the model. The unchanged
                // number of packages is then set once more against the new package, and
                // DataChanged announces the line.
                line->SetPackage(packages[size_t(chosen)]);
                line->SetPackQty(line->PackQty());
                Dialog.Doc().DataChanged(line);
            }
            return;
        }
        // A name of the list gives that code's rate; any other text no VAT.
        const int found = box->findText(box->currentText(), Qt::MatchFixedString);
        const Money percent = found >= 0 ? GetVatPercent(box->itemData(found).toInt()).Mul(Money::FromInt(100)) : Money();
        // Unlike the package, the VAT goes through the model's setData as a percentage such as 21.
        model->setData(index, QVariant::fromValue(percent));
    }
};

// ---- "Delivery price" ----

TDeliveryPrice::TDeliveryPrice(QWidget *owner) : TFormCommonEditor(owner)
{
    setWindowTitle(InvTr("Delivery price"));
    auto *form = new QFormLayout(EditorPanel());
    FPrice = new QLineEdit;
    FDiscount = new QLineEdit;
    FNetPrice = new QLineEdit;
    form->addRow(InvTr("Package price :"), FPrice);
    form->addRow(InvTr("Standard discount :"), FDiscount);
    form->addRow(InvTr("Net price :"), FNetPrice);
    // editingFinished comes from the user finishing an entry and not from setText, so the two
    // handlers can write each other's fields without calling one another in a circle.
    connect(FPrice, &QLineEdit::editingFinished, this, [this] { PriceExit(); });
    connect(FDiscount, &QLineEdit::editingFinished, this, [this] { PriceExit(); });
    connect(FNetPrice, &QLineEdit::editingFinished, this, [this] { NetPriceExit(); });
}

// The price and the discount lead here: a change of either one recalculates the net price.
void TDeliveryPrice::PriceExit()
{
    FNetPrice->setText(NetFromPrice(InvoiceEntry(FPrice->text()), InvoiceEntry(FDiscount->text())).ToString(4));
}

// Works the other way round from PriceExit: the net price and the unchanged discount give the
// price.
void TDeliveryPrice::NetPriceExit()
{
    // A discount of 100 % leaves no price to derive: the price stays.
    if (const auto price = PriceFromNet(InvoiceEntry(FNetPrice->text()), InvoiceEntry(FDiscount->text())))
        FPrice->setText(price->ToString(4));
}

// The three arguments are both start values and results, and are written only when the user
// confirms. The results are read back from the fields, so they carry at most the four decimals
// shown there, and a field that is no amount comes back as zero.
bool TDeliveryPrice::Change(Money &price, Money &discount, Money &netPrice)
{
    FPrice->setText(price.ToString(4));
    FDiscount->setText(discount.ToString(4));
    FNetPrice->setText(netPrice.ToString(4));
    if (exec() != QDialog::Accepted)
        return false;
    price = InvoiceEntry(FPrice->text());
    discount = InvoiceEntry(FDiscount->text());
    netPrice = InvoiceEntry(FNetPrice->text());
    return true;
}

// ---- "Select delivery" ----

TSelectDeliveryDlg::TSelectDeliveryDlg(QWidget *owner) : TFormCommonEditor(owner)
{
    setWindowTitle(InvTr("Select delivery"));
    auto *layout = new QVBoxLayout(EditorPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    FList = new QListWidget;
    layout->addWidget(FList);
    resize(420, 320);
}

// Lists the supplier's deliveries that can still be invoiced and leaves out those in `ids`, which
// the invoice already has. The delivery ID is kept in the item's user data for Checked. False
// means there is nothing to choose from.
bool TSelectDeliveryDlg::Fill(const QString &stockPath, int supplierID, const QList<int> &ids)
{
    FList->clear();
    TTable deliveries;
    StockTables::OpenTable<EInvoiceError>(deliveries, stockPath, QStringLiteral("rtDelivery.DBF"), QStringLiteral("ID"), true,
                                          QStringLiteral("select delivery"), &SelectDeliveryFields);
    try {
        for (deliveries.First(); !deliveries.Eof(); deliveries.Next()) {
            const int id = InvoiceFieldInt(deliveries, "ID");
            const int state = InvoiceFieldInt(deliveries, "STATE");
            // A delivery is offered when it belongs to the supplier, has no invoice yet, has a
            // state below 2 and was not added before.
            if (InvoiceFieldInt(deliveries, "VENDORID") != supplierID || InvoiceFieldInt(deliveries, "INVOICEID") != 0
                || state >= 2 || ids.contains(id))
                continue;
            const TField &date = deliveries.FieldByName(QStringLiteral("DELIV_DATE"));
            // Only the parts that are filled in are shown. A delivery with date, number D15 and
            // reference R7 reads as the date, a bullet, D15, a bullet and R7; without a date the
            // text starts with the bullet.
            QString text = date.IsNull() ? QString() : ProgramDateText(date.AsDate());
            for (const char *name : {"DOC_NR", "REFERENCE"})
                if (const QString part = PrintTables::PrintedText(deliveries, name); !part.isEmpty())
                    text += QStringLiteral(" %1 ").arg(DeliveryBullet) + part;
            // State 0 stays selectable and is only marked in the text.
            if (state == 0)
                text += QStringLiteral(" / ") + InvTr("NOT ACCEPTED");
            auto *item = new QListWidgetItem(text, FList);
            item->setData(Qt::UserRole, id);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    } catch (const EInvoiceError &) {
        throw;
    } catch (const std::exception &error) {
        // An EInvoiceError is passed on as it is; other failures are turned into one here, with
        // the operation and the table in the message.
        throw EInvoiceError(StockTables::Failure(QStringLiteral("select delivery"), QStringLiteral("rtDelivery.DBF"),
                                                 QString::fromUtf8(error.what())));
    }
    return FList->count() > 0;
}

QList<int> TSelectDeliveryDlg::Checked() const
{
    QList<int> ids;
    for (int i = 0; i < FList->count(); ++i)
        if (FList->item(i)->checkState() == Qt::Checked)
            ids << FList->item(i)->data(Qt::UserRole).toInt();
    return ids;
}

// Confirming with nothing checked beeps and keeps the dialog open, so an accepted dialog has at
// least one delivery.
bool TSelectDeliveryDlg::CanCloseOnOk()
{
    if (!Checked().isEmpty())
        return true;
    QApplication::beep();
    return false;
}

// On entry `ids` holds the deliveries to leave out, on success only the newly checked ones. After
// false it is unchanged: the list was empty, the table could not be read, or the user cancelled.
// With an empty list the dialog does not open.
bool SelectDelivery(const QString &stockPath, int supplierID, QList<int> &ids, QWidget *parent)
{
    TSelectDeliveryDlg dialog(parent);
    try {
        if (!dialog.Fill(stockPath, supplierID, ids))
            return false;
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return false;
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    ids = dialog.Checked();
    return true;
}

// ---- "Supplier invoice" ----

TRetailInvoice::TRetailInvoice(QWidget *owner, IInvoiceAcceptor *acceptor, TInvoiceSetup setup, TAccountList *accounts)
    : TFormTallricDialog(owner), FSetup(std::move(setup)), FAcceptor(acceptor)
{
    // Part of the message when one of the tables below does not open. The EInvoiceError then
    // leaves the constructor, so a dialog that exists has its tables open.
    const QString operation = QStringLiteral("open the supplier invoice tables");
    FDoc = std::make_unique<TInvoiceDoc>(FSetup);
    FDelivery = std::make_unique<TTable>();
    FDeliveryLines = std::make_unique<TTable>();
    FStockItem = std::make_unique<TTable>();
    StockTables::OpenTable<EInvoiceError>(*FDelivery, FSetup.StockPath, QStringLiteral("rtDelivery.DBF"), QStringLiteral("ID"), true,
                                          operation, &SelectDeliveryFields);
    StockTables::OpenTable<EInvoiceError>(*FDeliveryLines, FSetup.StockPath, QStringLiteral("rtDelivDetls.DBF"),
                                          QStringLiteral("DELIVERYID"), true, operation, &AddDeliveryLineFields);
    StockTables::OpenTable<EInvoiceError>(*FStockItem, FSetup.RetailPath, QStringLiteral("rtStockItem.DBF"), QStringLiteral("PLU"),
                                          true, operation);
    FAccounts = std::make_unique<TAccounts>(FSetup.RetailPath, accounts);
    // Created before BuildForm, which sets the columns on this source and connects to its signals.
    FLines = std::make_unique<TInvoiceLineSource>(FDoc.get());
    FLines->SetNativeCompare(true);
    FLines->Classification = [this](const TInvoiceItem &item, int index) { return ClassificationText(item, index); };
    // The product choice and the delivery choice are held as function objects; AddProductClick and
    // AddDeliveryClick go through them and test them first. A result of 0 stands for no product.
    FProductSeek = [] {
        TProductChoice choice;
        if (!Services().ProductSeek || !Services().ProductSeek->SelectProduct(choice))
            return 0;
        // The PLU arrives as a Money value. It is rounded to a whole number first, so that
        // dividing the raw value by the scale loses nothing: 1234 stored as 1234 times the scale
        // gives 1234 again.
        return int(choice.PLU.Round(0, Money::Rounding::HalfEven).Raw() / Money::Scale);
    };
    FDeliveryChoice = [this](int supplierID, QList<int> &ids) { return SelectDelivery(FSetup.StockPath, supplierID, ids, this); };
    FDoc->FDocDate = QDateTime(QDate::currentDate(), QTime(0, 0));
    // The widgets have to exist before the callback is set and the two updates run, because
    // UpdateTotalPanel and UpdateActions write into them without testing them.
    BuildForm();
    FDoc->OnObjectValueChanged = [this](TqObject *, int) { UpdateTotalPanel(); };
    UpdateTotalPanel();
    UpdateActions();
}

TRetailInvoice::~TRetailInvoice()
{
    // The callback writes to widgets, so it is removed before anything is taken down. The grid
    // then drops the model before FLines is destroyed.
    FDoc->OnObjectValueChanged = {};
    if (FGrid)
        FGrid->SetSourceModel(nullptr);
    FLines.reset();
}

// Finds a command by the object name that BuildForm gave it, which does not depend on the
// translated text. Null for an unknown name.
QAction *TRetailInvoice::Command(const QString &name) const
{
    for (QAction *action : FCommands)
        if (action->objectName() == name)
            return action;
    return nullptr;
}

// Creates the widgets and connects them. It needs FDoc, FLines and FAccounts, whose data sources
// become the models of the grids.
void TRetailInvoice::BuildForm()
{
    setWindowTitle(InvTr("Supplier invoice"));
    auto *bar = new QToolBar;
    const auto command = [this, bar](const char *name, const char *text, std::function<void()> run) {
        QAction *action = bar->addAction(InvTr(text));
        action->setObjectName(QString::fromLatin1(name));
        // The commands' availability is worked out again after each run, so a command does not
        // have to do it on every way out.
        connect(action, &QAction::triggered, this, [this, run] {
            run();
            UpdateActions();
        });
        FCommands << action;
    };
    command("Save", "&Save and Close", [this] { SaveClick(); });
    command("AddDelivery", "&Add delivery", [this] { AddDeliveryClick(); });
    command("Delete", "&Delete", [this] { DeleteClick(); });
    command("AddProduct", "Add &product", [this] { AddProductClick(); });
    command("AddSupplier", "Add supplier", [this] { AddSupplierClick(); });
    command("Accept", "Accept &invoice", [this] { AcceptClick(); });
    command("Print", "Print", [this] { PrintClick(); });

    // Header.
    FSupplier = new QComboBox;
    FLocked = true;
    if (TSupplierList *suppliers = SupplierList(FSetup.StockPath))
        suppliers->FillSuppliers(FSupplier, false);
    FSupplier->setCurrentIndex(-1);
    FLocked = false;
    FReference = new QLineEdit;
    // The limit also applies to text set by code, so the references that AddDeliveries joins are
    // cut after 32 characters.
    FReference->setMaxLength(32);
    FDate = new TDateBox(QDate::currentDate());
    FDate->setCalendarPopup(true);
    FDocument = new QLineEdit;
    FDocument->setReadOnly(true);
    auto *header = new QHBoxLayout;
    for (const auto &[text, widget] : {std::pair<const char *, QWidget *>{"Supplier :", FSupplier}, {"Reference :", FReference},
                                       {"Date :", FDate}, {"Document :", FDocument}}) {
        header->addWidget(new QLabel(InvTr(text)));
        header->addWidget(widget, widget == FSupplier || widget == FReference ? 2 : 1);
    }
    // A supplier picked by the user brings its own rounding setting. FLocked suppresses that while
    // code selects the supplier, as for a loaded invoice. FRound is created further down, which
    // works because the handler first runs after the form is built.
    connect(FSupplier, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLocked)
            if (TSupplierList *suppliers = SupplierList(FSetup.StockPath))
                if (const TSupplierInfo *supplier = suppliers->SeekVendor(SelectedSupplier()))
                    FRound->setChecked(supplier->RoundPrice);
        UpdateActions();
    });

    // Sheet "Products".
    BuildLineColumns();
    FGrid = new TGridView;
    FGrid->setObjectName(QStringLiteral("InvoiceLineGrid"));
    FGrid->SetSourceModel(FLines.get());
    QTreeView *tree = FGrid->TreeView();
    tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    tree->setItemDelegate(new TInvoiceLineDelegate(*this, tree));
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) { GridMenu(position); });
    const int bands[] = {FGrid->AddBand({.Caption = InvTr("Product")}), FGrid->AddBand({.Caption = InvTr("Delivery")}),
                         FGrid->AddBand({.Caption = InvTr("Invoice")}), FGrid->AddBand({.Caption = InvTr("Discounts")})};
    const bool hideOpenBook = HideOpenBookColumns(DravikData() ? DravikData()->IniPath : QString());
    for (int column = 0; column < FLines->columnCount(); ++column) {
        const int tag = FLines->GetItemHandle(column);
        // The result is an index into `bands`. Classification, PLU, descriptions, delivery number
        // and EAN go to Product; package and quantities to Delivery; tags 30 to 35 to Discounts;
        // the rest, such as price 6 or open book price 36, to Invoice.
        const int band = tag > 100 || tag <= 3 || tag == 17 || (tag >= 21 && tag <= 23) ? 0
                         : tag == 4 || tag == 5 || tag == 11 || tag == 12              ? 1
                         : tag >= 30 && tag <= 35                                      ? 3
                                                                                       : 2;
        FGrid->SetColumnBand(column, bands[band]);
        TGridColumnOptions options = FGrid->ColumnOptions(column);
        // Footer sums are set for the number of items and for the line amounts. The items are
        // whole numbers and get no decimals. Prices and percentages have no sum, as adding them up
        // means nothing.
        if (tag == 12 || (tag >= 14 && tag <= 16) || (tag >= 18 && tag <= 20)) {
            options.FooterSummary.Kind = TGridSummaryKind::Sum;
            options.FooterSummary.Decimals = tag == 12 ? 0 : 2;
        }
        // The open book columns are hidden and not left out, so the column positions stay the same
        // with either setting.
        if (hideOpenBook && (tag == 36 || tag == 37))
            options.Visible = false;
        FGrid->SetColumnOptions(column, options);
    }
    // Position 1 is the description, the second column that BuildLineColumns defines.
    FGrid->SetColumnWidth(1, 180);
    FGrid->SetShowFooter(true);
    // Adding, removing or reloading lines changes which commands are possible, while a changed
    // cell changes the totals; each signal refreshes just that part.
    connect(FLines.get(), &QAbstractItemModel::modelReset, this, [this] { UpdateActions(); });
    connect(FLines.get(), &QAbstractItemModel::rowsInserted, this, [this] { UpdateActions(); });
    connect(FLines.get(), &QAbstractItemModel::rowsRemoved, this, [this] { UpdateActions(); });
    connect(FLines.get(), &QAbstractItemModel::dataChanged, this, [this] { UpdateTotalPanel(); });
    connect(tree->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { UpdateActions(); });

    // Sheet "Accounts": the postings above their lines' shares.
    FAccounts->DataSource().SetColumns({
        {.Tag = 1, .Caption = InvTr("Account number")},
        {.Tag = 2, .Caption = InvTr("Account name")},
        {.Tag = 3, .Caption = InvTr("Debit"), .Kind = TqColumnKind::Money, .Decimals = 2},
        {.Tag = 4, .Caption = InvTr("Credit"), .Kind = TqColumnKind::Money, .Decimals = 2},
    });
    FAccounts->DetailSource().SetColumns({
        {.Tag = 1, .Caption = InvTr("PLU"), .Kind = TqColumnKind::Integer},
        {.Tag = 2, .Caption = InvTr("Description")},
        {.Tag = 3, .Caption = InvTr("Gross"), .Kind = TqColumnKind::Money, .Decimals = 2},
        {.Tag = 4, .Caption = InvTr("VAT"), .Kind = TqColumnKind::Money, .Decimals = 2},
        {.Tag = 5, .Caption = InvTr("Discount"), .Kind = TqColumnKind::Money, .Decimals = 2},
        {.Tag = 6, .Caption = InvTr("Amount"), .Kind = TqColumnKind::Money, .Decimals = 2},
    });
    FAccountGrid = new QTreeView;
    FAccountGrid->setObjectName(QStringLiteral("AccountGrid"));
    FAccountGrid->setRootIsDecorated(false);
    FAccountGrid->setModel(&FAccounts->DataSource());
    FShareGrid = new QTreeView;
    FShareGrid->setObjectName(QStringLiteral("ShareGrid"));
    FShareGrid->setRootIsDecorated(false);
    FShareGrid->setModel(&FAccounts->DetailSource());
    // The selected posting decides which shares the lower grid shows; -1 shows those of none. The
    // connection has to come after setModel, because the view gets a new selection model there.
    connect(FAccountGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        FAccounts->DetailSource().SetMasterRecordIndex(current.isValid() ? FAccounts->DataSource().RecordOfRow(current.row()) : -1);
    });
    FJoin = new QCheckBox(InvTr("Join similar accounts"));
    connect(FJoin, &QCheckBox::toggled, this, [this] { RebuildAccounts(); });
    auto *accountSheet = new QWidget;
    auto *accountLayout = new QVBoxLayout(accountSheet);
    auto *accountSplit = new QSplitter(Qt::Vertical);
    accountSplit->addWidget(FAccountGrid);
    accountSplit->addWidget(FShareGrid);
    accountLayout->addWidget(accountSplit, 1);
    accountLayout->addWidget(FJoin);

    FSheets = new QTabWidget;
    FSheets->addTab(FGrid, InvTr("Products"));
    FSheets->addTab(accountSheet, InvTr("Accounts"));
    // The postings are not kept up to date behind the Products sheet; they are rebuilt when the
    // Accounts sheet opens. Index 1 is that sheet because of the order of the two addTab calls,
    // and other methods test the same number.
    connect(FSheets, &QTabWidget::currentChanged, this, [this] {
        if (FSheets->currentIndex() == 1)
            RebuildAccounts();
    });

    // VAT per rate.
    FDoc->VatList().DataSource().SetColumns({
        {.Tag = 1, .Caption = InvTr("VAT rate"), .Kind = TqColumnKind::Money, .Decimals = 2},
        {.Tag = 2, .Caption = InvTr("Excl. VAT"), .Kind = TqColumnKind::Money, .Decimals = 2},
        {.Tag = 3, .Caption = InvTr("VAT"), .Kind = TqColumnKind::Money, .Decimals = 2},
        {.Tag = 4, .Caption = InvTr("Incl. VAT"), .Kind = TqColumnKind::Money, .Decimals = 2},
    });
    FVatGrid = new QTreeView;
    FVatGrid->setObjectName(QStringLiteral("VatGrid"));
    FVatGrid->setRootIsDecorated(false);
    FVatGrid->setModel(&FDoc->VatList().DataSource());
    auto *vatBox = new QGroupBox(InvTr("VAT"));
    (new QVBoxLayout(vatBox))->addWidget(FVatGrid);

    // Document discounts.
    FDiscounts = new QTableWidget(3, 3);
    FDiscounts->setObjectName(QStringLiteral("DiscountGrid"));
    FDiscounts->setHorizontalHeaderLabels({InvTr("Discount"), InvTr("Percent"), InvTr("Amount")});
    FDiscounts->verticalHeader()->hide();
    // The row numbers carry meaning: 0 is achievement, 1 invoice and 2 payment, and
    // UpdateTotalPanel, SetDiscountPercent and SetDiscountAmount count the same way.
    const char *titles[] = {"Achievement :", "Invoice :", "Payment :"};
    for (int row = 0; row < 3; ++row) {
        auto *title = new QTableWidgetItem(InvTr(titles[row]));
        title->setFlags(Qt::ItemIsEnabled);
        FDiscounts->setItem(row, 0, title);
        for (int column = 1; column < 3; ++column) {
            auto *cell = new QTableWidgetItem;
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            FDiscounts->setItem(row, column, cell);
        }
    }
    // itemChanged also fires when code sets a text or a tooltip. Without the FLocked test
    // UpdateTotalPanel would feed its own output back as entries. The connection is made after the
    // cells are created, so filling the table does not trigger it either.
    connect(FDiscounts, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (FLocked || item->column() == 0)
            return;
        if (item->column() == 1)
            SetDiscountPercent(item->row(), item->text());
        else
            SetDiscountAmount(item->row(), item->text());
    });

    // Totals.
    auto *totals = new QFormLayout;
    // In the same order as the values that UpdateTotalPanel writes into FTotals.
    const char *totalTexts[] = {"Products amount :", "Discount :", "VAT :", "Total :"};
    for (int i = 0; i < 4; ++i) {
        FTotals[i] = new QLabel;
        FTotals[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        FTotals[i]->setMinimumWidth(90);
        totals->addRow(InvTr(totalTexts[i]), FTotals[i]);
    }
    FRound = new QCheckBox(InvTr("Round unit price"));
    // Rounding changes the amounts in the document, so the totals are renewed at once, and the
    // postings too if their sheet is showing.
    connect(FRound, &QCheckBox::toggled, this, [this](bool on) {
        FDoc->SetRoundUnitPrice(on);
        UpdateTotalPanel();
        if (FSheets->currentIndex() == 1)
            RebuildAccounts();
    });
    FSubtotals = new QCheckBox(InvTr("Show subtotals"));
    // Takes over the grid's present state before the connection is made, so the box and the footer
    // start out in agreement.
    FSubtotals->setChecked(FGrid->ShowFooter());
    connect(FSubtotals, &QCheckBox::toggled, this, [this](bool on) { FGrid->SetShowFooter(on); });
    auto *checks = new QVBoxLayout;
    checks->addWidget(FRound);
    checks->addWidget(FSubtotals);
    checks->addStretch();

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(vatBox, 4);
    bottom->addWidget(FDiscounts, 3);
    bottom->addLayout(totals, 2);
    bottom->addLayout(checks, 1);
    FVatGrid->setMaximumHeight(110);
    FVatGrid->header()->setSectionResizeMode(QHeaderView::Stretch);
    FDiscounts->setMaximumHeight(120);
    FDiscounts->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (QTreeView *grid : {FAccountGrid, FShareGrid}) {
        grid->header()->setStretchLastSection(false);
        grid->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    }

    auto *root = new QVBoxLayout(this);
    root->setMenuBar(bar);
    root->addLayout(header);
    root->addWidget(FSheets, 1);
    root->addLayout(bottom);
    resize(1200, 720);
}

// Defines the columns of the line grid. The tag is the value index that the source, the delegate
// and InvoiceCellEditable go by, while the place in the list only decides where a column stands.
void TRetailInvoice::BuildLineColumns()
{
    const auto money = [](int tag, const char *caption, int decimals = 2) {
        return TqColumn{.Tag = tag, .Caption = InvTr(caption), .Kind = TqColumnKind::Money, .Decimals = decimals};
    };
    const auto integer = [](int tag, const char *caption) {
        return TqColumn{.Tag = tag, .Caption = InvTr(caption), .Kind = TqColumnKind::Integer};
    };
    std::vector<TqColumn> columns = {
        integer(1, "PLU"), {.Tag = 2, .Caption = InvTr("Description")}, {.Tag = 3, .Caption = InvTr("Article")},
        {.Tag = 17, .Caption = InvTr("Delivery")}, {.Tag = 21, .Caption = InvTr("Supplier description")},
        {.Tag = 22, .Caption = InvTr("Supplier article")}, {.Tag = 23, .Caption = InvTr("EAN")},
    };
    // The classification columns the central setting asks for, where they have a title.
    if (TDravikData *data = DravikData(); data && !data->ProductView.trimmed().isEmpty()) {
        const QString titles[] = {data->BrandTitle, data->DepartmentTitle, data->CategoryTitle, data->VareityTitle,
                                  data->ProdSelector[0], data->ProdSelector[1], data->ProdSelector[2], data->ProdSelector[3]};
        // The numbers 27 to 34 of the setting belong to the eight titles in order, and the tag is
        // the number plus 100. Number 28 takes titles[1], the department title, and gets tag 128,
        // which ClassificationText turns back into the department.
        const QList<int> wanted = ParseProductView(data->ProductView);
        for (int number = 27; number <= 34; ++number)
            if (wanted.contains(number) && !titles[number - 27].isEmpty())
                columns.push_back({.Tag = number + 100, .Caption = titles[number - 27]});
    }
    columns.insert(columns.end(), {
        {.Tag = 4, .Caption = InvTr("Package")}, integer(5, "Items per pack"), integer(11, "# of pack."), integer(12, "# of items"),
        money(6, "Package price"), money(7, "Item price", 4), money(8, "Discount"), money(9, "Pack net price"),
        money(10, "Item net price", 4), money(13, "VAT"), money(14, "Total"), money(15, "Total exc. VAT"),
        money(16, "VAT amount"), money(18, "Discount amount"), money(19, "Gross exc. VAT"), money(20, "Gross"),
        money(36, "Open Book Price 1"), money(37, "Open Book Price 2"), money(30, "Achiev. discount", 4),
        money(31, "Inv. discount", 4), money(32, "Pay. discount", 4), money(33, "Total discount", 4),
        money(34, "Net net price", 4), money(35, "Net net unit price", 4),
    });
    FLines->SetColumns(std::move(columns));
    // Only a general permission; the source's flags decide for each cell.
    FLines->SetEditable(true);
}

// Gives an empty text for an unknown product, an index outside 127 to 134 or a selector that is
// not set.
QString TRetailInvoice::ClassificationText(const TInvoiceItem &item, int index) const
{
    const TProductInfo *info = FSetup.ProductInfo ? FSetup.ProductInfo(item.PLU()) : nullptr;
    if (!info || index < 127 || index > 134)
        return {};
    const int ids[] = {info->Brand, info->Department, info->Category, info->Variety,
                       info->Selection1, info->Selection2, info->Selection3, info->Selection4};
    // The kinds count from 1: index 128 gives kind 2, so the ID is ids[1], the department, and its
    // name comes from selection list 2. The order of `ids` has to match the titles in
    // BuildLineColumns.
    const int kind = index - 126;
    const int id = ids[kind - 1];
    return id ? GetSelectorName(ProductSelections().List(kind), id) : QString();
}

// Turns a value index into the present column position, which depends on the classification
// columns that are shown; -1 when there is no such column.
int TRetailInvoice::LineColumn(int tag) const
{
    for (int column = 0; column < FLines->columnCount(); ++column)
        if (FLines->GetItemHandle(column) == tag)
            return column;
    return -1;
}

// 0 stands for no supplier, which the other methods test for.
int TRetailInvoice::SelectedSupplier() const
{
    return FSupplier->currentIndex() >= 0 ? FSupplier->currentData().toInt() : 0;
}

// Locked, so the supplier's rounding setting does not replace the one stored with a loaded
// invoice. An ID that is not in the box leaves nothing selected.
void TRetailInvoice::SelectSupplier(int supplierID)
{
    FLocked = true;
    FSupplier->setCurrentIndex(FSupplier->findData(supplierID));
    FLocked = false;
}

// Translates the focused row into a document record; -1 when no line has the focus.
int TRetailInvoice::FocusedRecord() const
{
    const int row = FGrid->FocusedSourceRow();
    return row < 0 ? -1 : FLines->RecordOfRow(row);
}

void TRetailInvoice::PrepareNew()
{
    // The number the invoice is expected to get; the save takes its own, which another station may
    // have taken meanwhile.
    int id = 0;
    try {
        TKeyGen keys(FSetup.DataPath);
        id = keys.GetNewID(KG_SUPPINVOICE);
        // The number is only looked at: the key is taken and given back at once, so a cancelled
        // invoice uses up none. If that fails, the document field stays empty and the dialog opens
        // all the same.
        keys.CancelNewKey();
    } catch (const std::exception &) {
    }
    FDocument->setText(id ? DocumentSave::FittedNumber(FSetup.InvoicePrefix, id, FDoc->MasterTable().FieldByName(QStringLiteral("INV_NR")).Size()) : QString());
}

// Returns the ID of the stored invoice, or 0 when the dialog is cancelled.
int TRetailInvoice::AddNew()
{
    PrepareNew();
    return exec() == QDialog::Accepted ? FDoc->FID : 0;
}

// Fills the form from a stored invoice. False without a message means there is no such invoice; a
// read error is shown first. In both cases the widgets are left as they were.
bool TRetailInvoice::LoadInvoice(int invoiceID)
{
    try {
        if (!FDoc->Load(invoiceID))
            return false;
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return false;
    }
    SelectSupplier(FDoc->FVendorID);
    // An invoice without a valid date shows today's, and SaveInvoice would store that date.
    FDate->setDate(FDoc->FDocDate.isValid() ? FDoc->FDocDate.date() : QDate::currentDate());
    FReference->setText(FDoc->FReference);
    FDocument->setText(FDoc->FDocNr);
    {
        // The value comes from the document, so the handler must not write it back and recalculate
        // the document.
        const QSignalBlocker block(FRound);
        FRound->setChecked(FDoc->RoundUnitPrice());
    }
    UpdateTotalPanel();
    UpdateActions();
    return true;
}

// When the invoice can not be loaded, the dialog does not open and the result is false, as after a
// cancel.
bool TRetailInvoice::Change(int invoiceID)
{
    if (!LoadInvoice(invoiceID))
        return false;
    return exec() == QDialog::Accepted;
}

// Copies supplier, date and reference from the widgets into the document and saves it; the lines
// and discounts are already there. Each kind of failure is shown here, so callers only need to
// stop on false.
bool TRetailInvoice::SaveInvoice()
{
    FDoc->SetVendorID(SelectedSupplier());
    FDoc->FDocDate = QDateTime(FDate->date(), QTime(0, 0));
    FDoc->FReference = FReference->text().trimmed();
    bool saved = false;
    try {
        // A false result means the stored invoice has disappeared, and the message says so; other
        // failures arrive as exceptions.
        saved = FDoc->Save();
        if (!saved)
            MessageBoxes::ShowError(StockTables::Failure(QStringLiteral("save invoice"), QString::fromLatin1(InvoiceTables::InvoiceHeaderTable),
                                                         QStringLiteral("the invoice is no longer there")),
                                    MessageBoxes::OkButton);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
    }
    // Replaces the expected number from PrepareNew with the one the save really gave.
    if (saved)
        FDocument->setText(FDoc->FDocNr);
    UpdateTotalPanel();
    return saved;
}

// An invoice can be accepted when it is not read-only, has a supplier and at least one line, and
// no line has a package quantity of 0.
bool TRetailInvoice::CanAccept() const
{
    if (FDoc->FReadOnly || SelectedSupplier() == 0 || FDoc->Count() == 0)
        return false;
    for (int i = 0; i < FDoc->Count(); ++i)
        if (FDoc->Item(i)->PackQty() == 0)
            return false;
    return true;
}

// Derives the state of the commands and header fields from the document, the supplier and the
// focused line. It changes no data, so it can be called at any time once the form is built.
void TRetailInvoice::UpdateActions()
{
    const bool editable = !FDoc->FReadOnly;
    const bool supplier = SelectedSupplier() != 0;
    const bool lines = FDoc->Count() > 0;
    const auto set = [this](const char *name, bool on) {
        if (QAction *action = Command(QString::fromLatin1(name)))
            action->setEnabled(on);
    };
    set("AddProduct", editable && supplier);
    set("AddDelivery", editable && supplier);
    set("AddSupplier", editable && !lines);
    set("Delete", editable && lines && FocusedRecord() >= 0);
    set("Save", editable && supplier && lines);
    set("Accept", FAcceptor && CanAccept());
    set("Print", true);
    // The supplier is fixed as soon as there is a line, because lines are added for that supplier
    // and choose their packages from its list.
    FSupplier->setEnabled(editable && !lines);
    FReference->setReadOnly(!editable);
    FDate->setReadOnly(!editable);
    FRound->setEnabled(editable);
    FDiscounts->setEditTriggers(editable ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
}

void TRetailInvoice::UpdateTotalPanel()
{
    // The recalculation comes first, as the discount and total values read below are its results.
    FDoc->UpdateTotals();
    const TDiscountInfo &d = FDoc->DiscountInfo();
    const Money percents[] = {d.FAchDiscount, d.FInvDiscount, d.FPayDiscount};
    const Money amounts[] = {d.FAchAmount, d.FInvAmount, d.FPayAmount};
    // Writing the cells fires itemChanged. The lock keeps that from setting the discounts again
    // from the rounded texts.
    FLocked = true;
    for (int row = 0; row < 3; ++row) {
        FDiscounts->item(row, 1)->setText(percents[row].ToString(2) + QStringLiteral(" %"));
        FDiscounts->item(row, 2)->setText(amounts[row].ToString(FDoc->Decimals()));
    }
    FLocked = false;
    const Money values[] = {FDoc->GetTotalAmount(), FDoc->GetTotalDiscount(), FDoc->GetVatAmount(), FDoc->GetTotalAmountInc()};
    // A total of zero is shown as an empty label.
    for (int i = 0; i < 4; ++i)
        FTotals[i]->setText(values[i] == Money() ? QString() : values[i].ToString(FDoc->Decimals()));
}

// The sum of the lines with VAT. SetDiscountPercent uses only its sign, to tell a normal invoice
// from a credit.
Money TRetailInvoice::FooterTotal() const
{
    Money total;
    for (int i = 0; i < FDoc->Count(); ++i)
        total += FDoc->Item(i)->GetNettoTotalInc();
    return total;
}

// Takes a percentage typed into the discount table. On a refusal it returns false, and
// FDiscountError holds the text unless the document was read-only.
bool TRetailInvoice::SetDiscountPercent(int row, const QString &text)
{
    FDiscountError.clear();
    if (FDoc->FReadOnly)
        return false;
    QString entry = text;
    // UpdateTotalPanel shows percentages as "5.00 %", so an edited cell usually still contains the
    // sign.
    entry.remove(u'%');
    const Money percent = InvoiceEntry(entry);
    const Money total = FooterTotal();
    const Money hundred = Money::FromInt(100);
    // The limit follows the sign of the invoice. With a total of 200 an entry of 120 is refused;
    // with a total of -200 an entry of -120 is. Exactly 100 and -100 are still accepted.
    if (total >= Money() && percent > hundred)
        FDiscountError = InvTr("Invalid input value : Amount more then total");
    else if (total < Money() && percent < -hundred)
        FDiscountError = InvTr("Invalid input value : Amount less then total");
    FLocked = true;   // the grid's error text is no entry
    FDiscounts->item(row, 1)->setToolTip(FDiscountError);
    FLocked = false;
    if (!FDiscountError.isEmpty()) {
        // The document has not been changed yet, so this puts the previous percentage back into
        // the cell.
        UpdateTotalPanel();
        return false;
    }
    TDiscountInfo &d = FDoc->DiscountInfo();
    if (row == 0)
        d.SetAchDiscount(percent);
    else if (row == 1)
        d.SetInvDiscount(percent);
    else
        d.SetPayDiscount(percent);
    UpdateTotalPanel();
    if (FSheets->currentIndex() == 1)
        RebuildAccounts();
    return true;
}

// Takes an amount typed into the discount table. UpdateTotalPanel then rewrites the percentages
// and amounts from the document, so the cells show what it made of the entry.
void TRetailInvoice::SetDiscountAmount(int row, const QString &text)
{
    if (FDoc->FReadOnly)
        return;
    const Money amount = InvoiceEntry(text);
    TDiscountInfo &d = FDoc->DiscountInfo();
    if (row == 0)
        d.SetAchAmount(amount);
    else if (row == 1)
        d.SetInvAmount(amount);
    else
        d.SetPayAmount(amount);
    UpdateTotalPanel();
    if (FSheets->currentIndex() == 1)
        RebuildAccounts();
}

// Derives the postings anew from the document, whose totals therefore have to be current first.
// Joining comes last because it works on the finished postings.
void TRetailInvoice::RebuildAccounts()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FAccounts->BeginUpdate();
    FDoc->UpdateTotals();
    FAccounts->Prepare(*FDoc);
    if (FJoin->isChecked())
        FAccounts->JoinAccounts();
    FAccounts->EndUpdate();
    // The selected posting was replaced by the rebuild, so the share grid must not go on pointing
    // at its old position.
    FAccounts->DetailSource().SetMasterRecordIndex(-1);
    QApplication::restoreOverrideCursor();
}

void TRetailInvoice::AddProductClick()
{
    if (const int plu = FProductSeek ? FProductSeek() : 0)
        AddProduct(plu);
}

// Adds a line for the product, with the selected supplier and the VAT code, and moves the focus to
// it.
void TRetailInvoice::AddProduct(int plu)
{
    TInvoiceItem *line = FDoc->AddItem();
    line->SetPLU(plu);
    int vat = 0;
    // The VAT code of the stock item comes first. The product's own code is used when there is no
    // such item or its VAT is empty, and 0 when the product is unknown too.
    if (FStockItem->FindKey({plu}) && FStockItem->FindField(QStringLiteral("VAT")) && !FStockItem->FieldByName(QStringLiteral("VAT")).IsNull())
        vat = FStockItem->FieldByName(QStringLiteral("VAT")).AsInteger();
    else if (const TProductInfo *info = FSetup.ProductInfo ? FSetup.ProductInfo(plu) : nullptr)
        vat = info->VatID;
    line->SetVatID(vat);
    line->SetVendorID(SelectedSupplier());
    FDoc->DataChanged(line);
    // The mapping of FocusedRecord in reverse: record to source row, then a search for the shown
    // row that carries it, since the grid may show the rows in another order.
    const int row = FLines->RowOfRecord(FDoc->GetRecordIndex(line));
    for (int shown = 0; shown < FGrid->Rows().rowCount(); ++shown)
        if (FGrid->Rows().RowAt(shown).Index == row)
            FGrid->TreeView()->setCurrentIndex(FGrid->Rows().index(shown, 0));
    UpdateTotalPanel();
    UpdateActions();
}

void TRetailInvoice::AddDeliveryClick()
{
    // Passes the deliveries already added, so that they are not offered again. After the choice
    // the list holds only the new ones.
    QList<int> ids = FAddedDeliveries;
    if (!FDeliveryChoice || !FDeliveryChoice(SelectedSupplier(), ids))
        return;
    AddDeliveries(ids);
}

// Turns the lines of the deliveries into invoice lines, with the prices of the order where they
// can be found. FDoc stays in its update state throughout, so BeginUpdate needs its EndUpdate on
// the failure path too.
void TRetailInvoice::AddDeliveries(const QList<int> &deliveryIDs)
{
    // Without the order lines the delivery lines come without the order's prices.
    std::unique_ptr<TTable> orders = std::make_unique<TTable>();
    try {
        StockTables::OpenTableOrThrow(*orders, FSetup.StockPath, QStringLiteral("rtOrdDetls.DBF"), QStringLiteral("ORDERID"), true,
                                      &AddDeliveryOrderFields);
    } catch (const std::exception &) {
        orders.reset();
    }
    // Follows the table being read, so that a failure anywhere in the loop names the right one. It
    // has to be set again at each change of table.
    QString table = QStringLiteral("rtDelivery.DBF");
    FDoc->BeginUpdate();
    try {
        // The tables were opened with the dialog and other stations may have written since, so
        // they are read afresh before the INVOICEID test.
        FDelivery->Refresh();
        FDeliveryLines->Refresh();
        for (const int id : deliveryIDs) {
            table = QStringLiteral("rtDelivery.DBF");
            // Tested again here although the selection filters as well, because the IDs may come
            // from another caller and another station may have invoiced the delivery meanwhile.
            if (FAddedDeliveries.contains(id) || !FDelivery->FindKey({id}) || InvoiceFieldInt(*FDelivery, "INVOICEID") != 0)
                continue;
            if (const QString reference = PrintTables::PrintedText(*FDelivery, "REFERENCE"); !reference.isEmpty()) {
                const QString current = FReference->text().trimmed();
                // Joins the references with a slash: "A12" followed by a delivery with "B7"
                // becomes "A12/B7". An empty field takes the first reference without a slash.
                FReference->setText((current.isEmpty() ? current : IncludeForwardSlash(current)) + reference);
            }
            const QString docNr = PrintTables::PrintedText(*FDelivery, "DOC_NR");
            FAddedDeliveries << id;
            table = QStringLiteral("rtDelivDetls.DBF");
            int position = 0;
            // The position counts the lines that are skipped below as well. If the second of three
            // lines is skipped, the third still gets 3, its place within the delivery.
            for (const qint64 row : StockTables::RowsOf(*FDeliveryLines, id)) {
                FDeliveryLines->SetRecNo(row);
                ++position;
                const int plu = InvoiceFieldInt(*FDeliveryLines, "PLU");
                // A line already marked as invoiced counts as having no items and is skipped, as
                // is a line of an unknown product.
                const int items = InvoiceFieldInt(*FDeliveryLines, "INVOICE") != 0 ? 0 : InvoiceFieldInt(*FDeliveryLines, "ITEMSQTY");
                const TProductInfo *product = FSetup.ProductInfo ? FSetup.ProductInfo(plu) : nullptr;
                if (!product || items == 0)
                    continue;
                auto object = FDoc->CreateItem();
                // The raw pointer stays valid after the move below, because only the ownership
                // passes to the document and the object stays where it is.
                auto *line = static_cast<TInvoiceItem *>(object.get());
                line->CreateID();
                FDoc->Add(std::move(object));
                line->SetPLU(plu);
                // The same order as in AddProduct: the stock item's VAT code if there is one,
                // otherwise the product's.
                int vat = product->VatID;
                table = QStringLiteral("rtStockItem.DBF");
                if (FStockItem->FindKey({plu}) && FStockItem->FindField(QStringLiteral("VAT"))
                    && !FStockItem->FieldByName(QStringLiteral("VAT")).IsNull())
                    vat = FStockItem->FieldByName(QStringLiteral("VAT")).AsInteger();
                line->SetVatID(vat);
                const int packageID = InvoiceFieldInt(*FDeliveryLines, "PACKAGEID");
                line->SetPackageID(packageID);
                line->SetItemsQty(items);
                line->FDeliveryID = id;
                line->FDelivRecord = position;
                line->FDeliveryName = docNr;
                const int orderID = InvoiceFieldInt(*FDeliveryLines, "ORDERID");
                // A line without an order, or a missing order table, keeps the prices it got
                // without the order.
                if (orderID != 0 && orders) {
                    table = QStringLiteral("rtOrdDetls.DBF");
                    for (const qint64 orderRow : StockTables::RowsOf(*orders, orderID)) {
                        orders->SetRecNo(orderRow);
                        if (InvoiceFieldInt(*orders, "PLU") != plu)
                            continue;
                        // The order price is per package, so it is only taken over when the order
                        // used the same package as this line. The first order line with the PLU
                        // decides, and the search ends there.
                        if (InvoiceFieldInt(*orders, "PACKAGEID") == line->GetPackageID()) {
                            line->SetPackPrice(InvoiceFieldMoney(*orders, "PACKPRICE"));
                            line->FOpenBookPrice1 = InvoiceFieldMoney(*orders, "OPNBKPR1");
                            line->FOpenBookPrice2 = InvoiceFieldMoney(*orders, "OPNBKPR2");
                            line->SetDiscount(InvoiceFieldMoney(*orders, "DISCOUNT"));
                        }
                        break;
                    }
                }
                table = QStringLiteral("rtDelivDetls.DBF");
            }
        }
    } catch (const std::exception &error) {
        // Lines added before the failure stay in the document, which is why the totals and
        // commands are refreshed here as well.
        FDoc->EndUpdate();
        MessageBoxes::ShowError(StockTables::Failure(QStringLiteral("add delivery"), table, QString::fromUtf8(error.what())),
                                MessageBoxes::OkButton);
        UpdateTotalPanel();
        UpdateActions();
        return;
    }
    FDoc->EndUpdate();
    UpdateTotalPanel();
    UpdateActions();
}

// CanDelete comes last in the test, so it is called only when a line is focused and the document
// can be changed.
void TRetailInvoice::DeleteClick()
{
    const int record = FocusedRecord();
    TInvoiceItem *line = record >= 0 ? FLines->Line(record) : nullptr;
    if (!line || FDoc->FReadOnly || !CanDelete())
        return;
    FDoc->DeleteObject(line);
    UpdateTotalPanel();
    UpdateActions();
}

void TRetailInvoice::AddSupplierClick()
{
    TVendorDlg dialog(this);
    const int id = dialog.Add();
    if (id == 0)
        return;
    // The new supplier goes into the shared list first, so that its name can be found there for
    // the box.
    AppendSupplierInfo(id);
    const TSupplierList *suppliers = SupplierList(FSetup.StockPath);
    // The box may already contain the supplier; it is added only when it does not.
    if (FSupplier->findData(id) < 0)
        FSupplier->addItem(suppliers ? suppliers->SupplierNameOrID(id) : QString::number(id), id);
    // Selected without FLocked on purpose: the handler then applies the new supplier's rounding
    // setting.
    FSupplier->setCurrentIndex(FSupplier->findData(id));
}

// The acceptor works on the stored invoice by its ID, so the invoice is saved first and is not
// accepted when that fails.
void TRetailInvoice::AcceptClick()
{
    if (!FAcceptor)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool saved = SaveInvoice();
    QString reason;
    const bool accepted = saved && FAcceptor->AcceptInvoice(FDoc->FID, reason);
    QApplication::restoreOverrideCursor();
    // SaveInvoice has already shown why it failed, so a second message is not needed.
    if (!saved)
        return;
    if (!accepted) {
        MessageBoxes::ShowError(InvTr("Can not accept invoice. Reason: ") + reason, MessageBoxes::OkButton);
        return;
    }
    MessageBoxes::ShowInformation(InvTr("Invoice %1 is accepted.").arg(FDoc->FDocNr), MessageBoxes::OkButton);
    // Lets closeEvent pass without asking whether to cancel.
    FClosingByCode = true;
    accept();
}

// A failed save leaves the dialog open, so the entries are not lost.
void TRetailInvoice::SaveClick()
{
    if (!SaveInvoice())
        return;
    FClosingByCode = true;
    accept();
}

// What is printed depends on the sheet: the Accounts sheet is exported to a spreadsheet and
// opened, while the Products sheet prints the invoice.
void TRetailInvoice::PrintClick()
{
    if (FSheets->currentIndex() == 1) {
        const QString file = FileDialogs::SaveFileName(this, FileDialogs::TFileKind::Spreadsheet, InvTr("Export"),
                                                       QStringLiteral("Accounts.xlsx"), QStringLiteral("Excel file (*.xlsx)"));
        if (!file.isEmpty() && ExportAccounts(file))
            QDesktopServices::openUrl(QUrl::fromLocalFile(file));
        return;
    }
    // What can be saved is saved first; an invoice without supplier or lines is printed as it
    // stands rather than stored empty.
    if (!FDoc->FReadOnly && SelectedSupplier() != 0 && FDoc->Count() > 0 && !SaveInvoice())
        return;
    const QString forms = DravikData() ? DravikSettings().FormsPath : QString();
    const QString templateFile = QDir(forms).filePath(QStringLiteral("SupplierInvoice.fr3"));
    // The template SupplierInvoice.fr3 prints the document in memory, including what has not been
    // saved. Without the template or the print service, printinvoice previews the stored invoice
    // FID instead.
    if (!forms.isEmpty() && QFileInfo::exists(templateFile) && Services().DocumentPrint) {
        const TSupplierList *suppliers = SupplierList(FSetup.StockPath);
        TInvoiceDocPrint data(*FDoc, suppliers ? suppliers->SeekVendor(FDoc->FVendorID) : nullptr,
                              [this](const TInvoiceItem &item, int index) { return ClassificationText(item, index); });
        Services().DocumentPrint->PreviewDocument(templateFile, data, this);
        return;
    }
    printinvoice(false, FDoc->FID, this);
}

// Writes the postings with their shares into one sheet: columns 0 to 3 belong to the posting, 4 to
// 9 to its shares. The postings are rebuilt first, so the file matches the document and the join
// setting. False after a write error, which has been shown.
bool TRetailInvoice::ExportAccounts(const QString &fileName)
{
    RebuildAccounts();
    using ReportExport::TCell;
    ReportExport::TExportTable table;
    const QStringList heads = {InvTr("Account number"), InvTr("Account name"), InvTr("Debit"), InvTr("Credit"), InvTr("PLU"),
                               InvTr("Description"), InvTr("Gross"), InvTr("VAT"), InvTr("Discount"), InvTr("Amount")};
    table.ColumnCount = int(heads.size());
    table.ColumnWidths.assign(size_t(table.ColumnCount), 90);
    // The account name and the description need more room than the numbers.
    table.ColumnWidths[1] = table.ColumnWidths[5] = 200;
    std::vector<TCell> headRow;
    for (int i = 0; i < heads.size(); ++i)
        headRow.push_back({.Column = i, .Text = heads[i], .Value = {}});
    table.Rows.push_back(headRow);
    // Levels and Emphasis hold one entry per row, so each row added to Rows needs one in both.
    table.Levels.push_back(0);
    table.Emphasis.push_back(true);
    table.HeaderRows = 1;
    const auto cell = [this](int column, const QVariant &value) {
        // An amount is written as a number with a format, so the spreadsheet can calculate with
        // it, and as text in the document's decimals.
        if (value.metaType() == QMetaType::fromType<Money>()) {
            const Money money = value.value<Money>();
            return TCell{.Column = column, .Text = money.ToString(FDoc->Decimals()), .Value = money.ToDouble(),
                         .NumberFormat = QStringLiteral("0.00")};
        }
        return TCell{.Column = column, .Text = value.toString(), .Value = value};
    };
    // Every posting with its lines' shares below it.
    for (int i = 0; i < FAccounts->Count(); ++i) {
        TAccountItem *posting = FAccounts->GetItems(i);
        std::vector<TCell> row;
        // Value indexes count from 1 and columns from 0. A value that is not valid leaves its cell
        // out.
        for (int column = 0; column < 4; ++column)
            if (const QVariant value = posting->GetValue(column + 1); value.isValid())
                row.push_back(cell(column, value));
        table.Rows.push_back(row);
        table.Levels.push_back(0);
        table.Emphasis.push_back(true);
        for (int s = 0; s < posting->Subitems().Count(); ++s) {
            TAccountSubItem *share = posting->Share(s);
            std::vector<TCell> shareRow;
            // Shifted by the four posting columns: share value 3, the gross amount, lands in
            // column 6 under "Gross".
            for (int column = 0; column < 6; ++column)
                shareRow.push_back(cell(column + 4, share->GetValue(column + 1)));
            table.Rows.push_back(shareRow);
            table.Levels.push_back(1);
            table.Emphasis.push_back(false);
        }
    }
    try {
        ReportExport::WriteTable(table, fileName, TReportExportFormat::Xlsx, InvTr("Accounts"));
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return false;
    }
    return true;
}

// Requires a line with a package whose price differs from the supplier's, in a document that can
// be changed.
bool TRetailInvoice::CanAcceptAsDefault(int record) const
{
    const TInvoiceItem *line = record >= 0 ? FLines->Line(record) : nullptr;
    return !FDoc->FReadOnly && line && line->Package() && line->GetPriceDiff();
}

// Lets the user confirm the line's price, discount and net price and stores them as the supply
// condition of its package in rtItemSupply.DBF.
void TRetailInvoice::AcceptAsDefault(int record)
{
    if (!CanAcceptAsDefault(record))
        return;
    TInvoiceItem *line = FLines->Line(record);
    const TInvoicePackageInfo *package = line->Package();
    TTable &supply = FDoc->ItemSupplyTable();
    const QString name = QStringLiteral("rtItemSupply.DBF");
    try {
        TTable writable;
        // Writing goes through a table object of its own, which is closed on leaving the block;
        // the document's own table only reads the result afterwards.
        StockTables::OpenTableOrThrow(writable, FSetup.RetailPath, name, QString(), false, nullptr);
        // The package's ID finds its stored row. If that row no longer exists, nothing is changed
        // and no dialog appears.
        if (!writable.Locate(QStringLiteral("ID"), {package->ID}))
            return;
        Money price = line->PackPrice(), discount = line->Discount(), net = line->GetPackNetto();
        TDeliveryPrice dialog(this);
        if (!dialog.Change(price, discount, net))
            return;
        writable.Edit();
        writable.FieldByName(QStringLiteral("PRICE")).SetAsCurrencyRaw(price.Raw());
        // The discount and net price are stored only in tables that have these columns, whereas
        // PRICE is required.
        if (TField *field = writable.FindField(QStringLiteral("DISCOUNT")))
            field->SetAsCurrencyRaw(discount.Raw());
        if (TField *field = writable.FindField(QStringLiteral("NETPRICE")))
            field->SetAsCurrencyRaw(net.Raw());
        writable.Post();
        // The line's package remembers the price now stored: the red mark goes.
        auto &info = const_cast<TInvoicePackageInfo &>(*package);
        info.Price = line->PackPrice();
        info.Discount = discount;
        info.NettoPrice = net;
    } catch (const std::exception &error) {
        MessageBoxes::ShowError(StockTables::Failure(QStringLiteral("accept as default"), name, QString::fromUtf8(error.what())),
                                MessageBoxes::OkButton);
        return;
    }
    // Makes the document's own table see the row written through the other object, then has the
    // line drawn again.
    supply.Refresh();
    FDoc->DataChanged(line);
}

// Offers "Accept as default" on the two price cells of a data row, and only where
// CanAcceptAsDefault allows it; elsewhere no menu opens.
void TRetailInvoice::GridMenu(const QPoint &position)
{
    const QModelIndex index = FGrid->TreeView()->indexAt(position);
    if (!index.isValid())
        return;
    const int tag = FLines->GetItemHandle(index.column());
    const TGridRow row = FGrid->Rows().RowAt(index.row());
    // Rows of another kind have no document record, and -1 makes CanAcceptAsDefault refuse them.
    const int record = row.Kind == TGridRowKind::Data ? FLines->RecordOfRow(row.Index) : -1;
    if ((tag != 6 && tag != 7) || !CanAcceptAsDefault(record))
        return;
    QMenu menu(this);
    QAction *action = menu.addAction(InvTr("Accept as default"));
    if (menu.exec(FGrid->TreeView()->viewport()->mapToGlobal(position)) == action)
        AcceptAsDefault(record);
}

// Asks before the dialog is left without saving. After a successful save or accept FClosingByCode
// is set and the question is skipped.
void TRetailInvoice::closeEvent(QCloseEvent *event)
{
    if (FClosingByCode) {
        event->accept();
        return;
    }
    if (!MessageBoxes::Confirm(InvTr("Are you sure you want to cancel?"))) {
        event->ignore();
        return;
    }
    event->accept();
    // Calls the base class directly: the reject of this class calls close and would lead back
    // here.
    TFormTallricDialog::reject();
}

void TRetailInvoice::reject()
{
    // Escape ends up here, so it goes through closeEvent and gets the same question as the
    // window's close button.
    close();
}
