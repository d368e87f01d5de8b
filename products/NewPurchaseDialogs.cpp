/*
 * Lets the user enter new purchase prices: in a small value editor, by choosing a supplier, file
 * and date for an import, or in a grid of one supplier's purchase conditions. The grid model holds
 * no data of its own; it reads the dialog's rows and sends each typed value to EditRow, which
 * keeps price, discount and net price in step and marks the row as changed. The value editor
 * reaches the same method for several selected rows through ApplyToRows. Loading a supplier
 * rebuilds the rows and drops earlier edits. The dialogs save nothing: the caller fetches the
 * result after they were accepted.
 */
#include "products/NewPurchaseDialogs.h"

#include "core/DataHelpers.h"
#include "core/DateRange.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/os/Exception.h"
#include "foundation/qGridModel.h"
#include "platform/ui/FileDialogs.h"
#include "products/CSVFileImporter.h"
#include "products/ProductFilter.h"
#include "products/ProductsList.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace NewPurchaseDialogsDetail {

// OK runs the dialog's own check instead of accept, so a dialog stays open until its check calls
// accept itself. The dialog is also the context of both connections, which therefore end with it.
QDialogButtonBox *OkCancel(QDialog *dialog, const std::function<void()> &tryAccept)
{
    auto *buttons = new QDialogButtonBox;
    QPushButton *ok = buttons->addButton(Translate(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(Translate(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, tryAccept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

QComboBox *SupplierCombo(const TPurchaseLookups &lookups)
{
    auto *box = new QComboBox;
    for (const auto &[name, id] : lookups.Suppliers())
        box->addItem(name, id);
    // Qt selects the first item added to an empty box; this undoes it, so that a supplier has to
    // be chosen deliberately and SupplierID answers 0 until then.
    box->setCurrentIndex(-1);
    return box;
}

// The selection grid's stored layout, under the dialog's class name.
QString GridLayoutName()
{
    return QStringLiteral("TNewPurchaseDlg");
}

// Column tags of the selection grid.
enum : int {
    // The order carries meaning. Tags from stNewPrice on are the editable ones, and the last five
    // must follow the order of TNewValue, because GridSetValue subtracts stNewPrice: stNewDiscount
    // is 16, stNewPrice 15, so the discount column becomes value 1.
    stName = 1, stMyArticle, stArticle, stDescript, stPackage, stPackQty, stDepartment, stNotOrderable, stPreferred,
    stPrice, stDiscount, stNettoPrice, stOpenBook1, stOpenBook2,
    stNewPrice, stNewDiscount, stNewNettoPrice, stNewOpenBook1, stNewOpenBook2,
};

} // namespace NewPurchaseDialogsDetail

using namespace NewPurchaseDialogsDetail;

// The working rows of the selection dialog; the new values are edited in place.
class TNewPurchaseModel : public TqGridModel {
public:
    // The dialog is still being constructed when it makes its model, so only the reference is kept
    // here and no rows are read.
    TNewPurchaseModel(TNewPurchaseDlg &dialog) : FDialog(dialog) { SetEditable(true); }
    void Reload() { ResetRows(); }
    void Refresh(int record) { RefreshRecordRow(record); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const int tag = GetItemHandle(index.column());
        // The cell editor gets plain text with the decimals of its column, two for the discount
        // and four for prices. A cell without a value opens empty.
        if (role == Qt::EditRole && tag >= stNewPrice) {
            const std::optional<Money> value = TqCells::MoneyValue(GridValue(RecordOfRow(index.row()), tag));
            return value ? value->ToString(tag == stNewDiscount ? 2 : 4) : QString();
        }
        return TqGridModel::data(index, role);
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags flags = TqGridModel::flags(index);
        // The model as a whole is editable, so the columns that show the current condition have to
        // be excluded one by one here.
        if (GetItemHandle(index.column()) < stNewPrice)
            flags &= ~Qt::ItemIsEditable;
        return flags;
    }

protected:
    int GridRecordCount() const override { return int(FDialog.Rows().size()); }
    QVariant GridValue(int record, int tag) const override
    {
        if (record < 0 || record >= int(FDialog.Rows().size()))
            return {};
        const TNewPurchaseDlg::TRow &row = FDialog.Rows()[size_t(record)];
        // A new value of 0 shows as a blank cell, which keeps rows without input easy to tell
        // apart. The new discount is shown even when 0, because it starts as a copy of the current
        // one.
        const auto given = [](Money value) { return value.IsZero() ? QVariant() : QVariant::fromValue(value); };
        switch (tag) {
        case stName: return row.Name;
        case stMyArticle: return row.MyArticle;
        case stArticle: return row.Condition.Article;
        case stDescript: return row.Condition.Descript;
        case stPackage: return row.PackageName;
        case stPackQty: return row.PackQty;
        case stDepartment: return row.Department;
        case stNotOrderable: return row.NotOrderable;
        case stPreferred: return row.Condition.Preferred;
        case stPrice: return QVariant::fromValue(row.Condition.Price);
        case stDiscount: return QVariant::fromValue(row.Condition.Discount);
        case stNettoPrice: return QVariant::fromValue(row.Condition.NettoPrice);
        case stOpenBook1: return QVariant::fromValue(row.Condition.OpenBookPrice1);
        case stOpenBook2: return QVariant::fromValue(row.Condition.OpenBookPrice2);
        case stNewPrice: return given(row.NewPrice);
        case stNewDiscount: return QVariant::fromValue(row.NewDiscount);
        case stNewNettoPrice: return given(row.NewNettoPrice);
        case stNewOpenBook1: return given(row.NewOpenBook1);
        case stNewOpenBook2: return given(row.NewOpenBook2);
        default: return {};
        }
    }
    void GridSetValue(int record, int tag, const QVariant &value) override
    {
        Money amount;
        // The tag is tested first, so text for a read-only column is not even parsed. Unreadable
        // and negative amounts are refused with a beep and leave the row as it was; 0 is accepted.
        if (tag < stNewPrice || !ParseRegionalCurrency(value.toString(), amount) || amount < Money()) {
            QApplication::beep();
            return;
        }
        // EditRow can still refuse a readable amount, for instance a net price from which no price
        // can be worked out.
        if (!FDialog.EditRow(record, TNewPurchaseDlg::TNewValue(tag - stNewPrice), amount))
            QApplication::beep();
    }

private:
    TNewPurchaseDlg &FDialog;
};

TNewPurchaseEditor::TNewPurchaseEditor(bool hideOpenBook, QWidget *parent) : TFormTallricDialog(parent)
{
    setObjectName(QStringLiteral("TNewPurchaseEditor"));
    setWindowTitle(Translate(QStringLiteral("New purchase price")));
    auto *form = new QFormLayout;
    // The captions, the edits and the targets in TakeValues share one order; a change to one needs
    // the same change in the others.
    const char *captions[] = {"Price", "Discount", "Net price", "Openbook Price1", "Openbook Price2"};
    // Digits with at most one decimal point; there is no place for a minus sign, so a negative
    // value cannot be typed.
    const QRegularExpression amount(QStringLiteral("[0-9]*[.]?[0-9]*"));
    for (size_t i = 0; i < FEdits.size(); ++i) {
        FEdits[i] = new QLineEdit;
        FEdits[i]->setValidator(new QRegularExpressionValidator(amount, FEdits[i]));
        // Positions 3 and 4 are the open book prices. Their edits are made even when hidden, so
        // the loops over FEdits need no null tests; being empty, they change nothing.
        if (i < 3 || !hideOpenBook) {
            form->addRow(Translate(QString::fromLatin1(captions[i])), FEdits[i]);
        } else {
            FEdits[i]->setParent(this);   // not in the form, still the dialog's
            FEdits[i]->hide();
        }
    }
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addWidget(OkCancel(this, [this] { TryAccept(); }));
}

void TNewPurchaseEditor::TakeValues(TPriceExchange &values) const
{
    Money *targets[] = {&values.Price, &values.Discount, &values.NettoPrice, &values.OpenbookPrice1, &values.OpenbookPrice2};
    // An empty or unreadable field leaves the caller's value alone. What the caller put there
    // beforehand therefore marks a field as not filled in, and ApplyToRows skips negative values.
    for (size_t i = 0; i < FEdits.size(); ++i) {
        Money value;
        if (!FEdits[i]->text().isEmpty() && ParseRegionalCurrency(FEdits[i]->text(), value))
            *targets[i] = value;
    }
}

void TNewPurchaseEditor::TryAccept()
{
    // One filled field is enough. With all of them empty, OK has no effect and the dialog stays
    // open.
    for (const QLineEdit *edit : FEdits)
        if (!edit->text().isEmpty()) {
            accept();
            return;
        }
}

bool ChangePurchasePrice(TPriceExchange &values, bool hideOpenBook, QWidget *parent)
{
    TNewPurchaseEditor editor(hideOpenBook, parent);
    // Cancelling returns before the values are touched, so the caller keeps exactly what it passed
    // in.
    if (editor.exec() != QDialog::Accepted)
        return false;
    editor.TakeValues(values);
    return true;
}

TSupplierImportDlg::TSupplierImportDlg(const TPurchaseLookups &lookups, QWidget *parent) : TFormTallricDialog(parent)
{
    setObjectName(QStringLiteral("TSupplierImportDlg"));
    setWindowTitle(Translate(QStringLiteral("New purchase prices import")));
    FSupplier = SupplierCombo(lookups);
    FFile = new QLineEdit;
    auto *browse = new QToolButton;
    browse->setText(QStringLiteral("..."));
    connect(browse, &QToolButton::clicked, this, [this] {
        const QString name = FileDialogs::OpenFileName(this, FileDialogs::TFileKind::Csv, Translate(QStringLiteral("CSV file")),
                                                        QStringLiteral("CSV (*.csv *.CSV);;* (*)"), FFile->text());
        // Cancelling the file dialog gives an empty name, and the path already typed is kept.
        if (!name.isEmpty())
            FFile->setText(name);
    });
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(FFile, 1);
    fileRow->addWidget(browse);
    FDate = new TDateBox(QDate::currentDate());
    FDate->setCalendarPopup(true);
    auto *form = new QFormLayout;
    form->addRow(Translate(QStringLiteral("Supplier")), FSupplier);
    form->addRow(Translate(QStringLiteral("CSV file")), fileRow);
    form->addRow(Translate(QStringLiteral("Date")), FDate);
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addWidget(OkCancel(this, [this] { TryAccept(); }));
    resize(480, sizeHint().height());
}

int TSupplierImportDlg::SupplierID() const
{
    // 0 stands for no choice, which is what TryAccept tests for.
    return FSupplier->currentIndex() < 0 ? 0 : FSupplier->currentData().toInt();
}

QString TSupplierImportDlg::FileName() const
{
    QString name = FFile->text().trimmed();
    // The extension is added only to a name that has none and does not exist as it stands:
    // "prices" becomes "prices.CSV", while "prices.txt" or an existing file called "prices" stays
    // unchanged. The disk is asked on each call, so the answer can change between calls.
    if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty() && !QFileInfo::exists(name))
        name += QStringLiteral(".CSV");
    return name;
}

QDate TSupplierImportDlg::Date() const
{
    return FDate->date();
}

void TSupplierImportDlg::TryAccept()
{
    // The checks run in order and only the first failure is reported. A folder exists but is not a
    // file, so it is refused as well.
    if (SupplierID() == 0)
        RefuseField(FSupplier, Translate(QStringLiteral("Choose a supplier.")));
    else if (FileName().isEmpty() || !QFileInfo(FileName()).isFile())
        RefuseField(FFile, Translate(QStringLiteral("Choose an existing CSV file.")));
    else
        accept();
}

TNewPurchaseDlg::TNewPurchaseDlg(const TPurchaseLookups &lookups, bool hideOpenBook, QWidget *parent)
    : TFormTallricDialog(parent), FLookups(lookups), FHideOpenBook(hideOpenBook),
      FModel(std::make_unique<TNewPurchaseModel>(*this))
{
    setObjectName(QStringLiteral("TNewPurchaseDlg"));
    setWindowTitle(Translate(QStringLiteral("Select product")));
    FSupplier = SupplierCombo(lookups);
    // Connected after the box was filled and cleared, because SetSupplier would otherwise run
    // while the dialog is half built.
    connect(FSupplier, &QComboBox::currentIndexChanged, this, [this] { SetSupplier(SupplierID()); });
    // The first day SetStartDate allows, set before the signal is connected.
    FDate = new TDateBox(QDate::currentDate().addDays(1));
    FDate->setCalendarPopup(true);
    connect(FDate, &QDateEdit::dateChanged, this, [this](const QDate &date) { SetStartDate(date); });
    auto *top = new QHBoxLayout;
    auto *form = new QFormLayout;
    form->addRow(Translate(QStringLiteral("Supplier :")), FSupplier);
    form->addRow(Translate(QStringLiteral("From date :")), FDate);
    top->addLayout(form, 1);
    auto *change = new QPushButton(Translate(QStringLiteral("Change")));
    connect(change, &QPushButton::clicked, this, &TNewPurchaseDlg::ChangeSelected);
    top->addWidget(change, 0, Qt::AlignBottom);

    const auto caption = [](const char *text) { return Translate(QString::fromLatin1(text)); };
    std::vector<TqColumn> columns = {
        {.Tag = stName, .Caption = caption("NAME")},
        {.Tag = stMyArticle, .Caption = caption("ARTICLE")},
        {.Tag = stArticle, .Caption = caption("SUPPLIER ARTICLE")},
        {.Tag = stDescript, .Caption = caption("DESCRIPTION")},
        {.Tag = stPackage, .Caption = caption("PACKAGE")},
        {.Tag = stPackQty, .Caption = caption("PACK QTY"), .Kind = TqColumnKind::Integer},
        {.Tag = stDepartment, .Caption = caption("DEPARTMENT")},
        {.Tag = stNotOrderable, .Caption = caption("NOT ORDERABLE"), .Kind = TqColumnKind::Flag},
        {.Tag = stPreferred, .Caption = caption("PREFERRED"), .Kind = TqColumnKind::Flag},
        {.Tag = stPrice, .Caption = caption("PRICE"), .Kind = TqColumnKind::Money, .Decimals = 4},
        {.Tag = stDiscount, .Caption = caption("DISCOUNT"), .Kind = TqColumnKind::Money},
        {.Tag = stNettoPrice, .Caption = caption("Net price"), .Kind = TqColumnKind::Money, .Decimals = 4},
    };
    // The open book columns are added in two places so that the new values follow the same order
    // as the current ones. Cells are addressed by tag and not by position, so leaving these
    // columns out does not disturb editing.
    if (!hideOpenBook) {
        columns.push_back({.Tag = stOpenBook1, .Caption = caption("Open book price 1"), .Kind = TqColumnKind::Money, .Decimals = 4});
        columns.push_back({.Tag = stOpenBook2, .Caption = caption("Open book price 2"), .Kind = TqColumnKind::Money, .Decimals = 4});
    }
    columns.push_back({.Tag = stNewPrice, .Caption = caption("NEW PRICE"), .Kind = TqColumnKind::Money, .Decimals = 4});
    columns.push_back({.Tag = stNewDiscount, .Caption = caption("NEW DISCOUNT"), .Kind = TqColumnKind::Money});
    columns.push_back({.Tag = stNewNettoPrice, .Caption = caption("New net price"), .Kind = TqColumnKind::Money, .Decimals = 4});
    if (!hideOpenBook) {
        columns.push_back({.Tag = stNewOpenBook1, .Caption = caption("New open book price 1"), .Kind = TqColumnKind::Money, .Decimals = 4});
        columns.push_back({.Tag = stNewOpenBook2, .Caption = caption("New open book price 2"), .Kind = TqColumnKind::Money, .Decimals = 4});
    }
    FModel->SetColumns(std::move(columns));
    FGrid = new QTreeView;
    FGrid->setObjectName(QStringLiteral("NewPurchaseSelectGrid"));
    SetupListGrid(*FGrid, FModel.get(), 0);
    FGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    FGrid->header()->resizeSections(QHeaderView::ResizeToContents);
    // Room for the names and descriptions before any row is there; a stored layout wins.
    FGrid->header()->resizeSection(0, 200);
    // Position 3 is the description. The optional columns come later, so this index holds with and
    // without them.
    FGrid->header()->resizeSection(3, 200);
    KeepViewLayout(*FGrid, GridLayoutName());

    auto *root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addWidget(FGrid, 1);
    root->addWidget(OkCancel(this, [this] { TryAccept(); }));
    resize(1000, 560);
}

TNewPurchaseDlg::~TNewPurchaseDlg()
{
    // The model is a member and is destroyed before the QWidget base deletes the grid, so the view
    // is detached first.
    FGrid->setModel(nullptr);
}

int TNewPurchaseDlg::SupplierID() const
{
    return FSupplier->currentIndex() < 0 ? 0 : FSupplier->currentData().toInt();
}

void TNewPurchaseDlg::SetSupplier(int supplierID)
{
    // This runs both from the box's signal, where the numbers already agree, and from a direct
    // call. In the second case the box has to follow, and the blocker keeps its signal from
    // building the rows a second time.
    if (supplierID != SupplierID()) {
        const QSignalBlocker block(FSupplier);
        FSupplier->setCurrentIndex(FSupplier->findData(supplierID));
    }
    FRows.clear();
    TProductsList *products = ProductsList();
    for (const TSupplyCondition &condition : FLookups.Conditions.Items()) {
        if (condition.VendorID != supplierID)
            continue;
        // Without a product list no product is found and the grid stays empty. A condition is also
        // skipped when its product is deleted or fails the filter. Past this test the list is
        // known to exist, so it is used below without another check.
        TProductInfo *product = products ? products->SeekProduct(condition.PLU) : nullptr;
        if (!product || product->Deleted || !TCustomProductFilter::ProductValidForZezid(condition.PLU))
            continue;
        TRow row;
        row.Condition = condition;
        row.Name = product->LongName.isEmpty() ? product->Name() : product->LongName;
        row.MyArticle = product->Article;
        row.Department = FLookups.DepartmentName(product->Department);
        row.PackageName = FLookups.PackageName(condition.PackageID);
        row.PackQty = FLookups.PackageQty(condition.PackageID);
        row.NotOrderable = !products->IsProductOrderable(product);
        // The new discount starts at the current one, so typing only a new price gives a net price
        // under the existing discount. The new price itself starts at 0.
        row.NewDiscount = condition.Discount;
        FRows.push_back(std::move(row));
    }
    FModel->Reload();
}

QDate TNewPurchaseDlg::StartDate() const
{
    return FDate->date();
}

void TNewPurchaseDlg::SetStartDate(const QDate &date)
{
    // New prices start tomorrow at the earliest.
    const QDate tomorrow = QDate::currentDate().addDays(1);
    // An invalid date, today or an earlier day all become tomorrow; a later day is taken as it is.
    const QDate wanted = date.isValid() && date >= tomorrow ? date : tomorrow;
    if (FDate->date() != wanted) {
        // Setting the date would signal dateChanged and call this method again.
        const QSignalBlocker block(FDate);
        FDate->setDate(wanted);
    }
}

bool TNewPurchaseDlg::EditRow(int record, TNewValue what, Money value)
{
    if (record < 0 || record >= int(FRows.size()))
        return false;
    TRow &row = FRows[size_t(record)];
    switch (what) {
    case nvPrice:
        row.NewPrice = value;
        // The discount stays fixed and the net price follows the new price.
        row.NewNettoPrice = NetFromPrice(row.NewPrice, row.NewDiscount);
        break;
    case nvDiscount:
        // A discount needs a price to work on. With a current price of 12.50 and no new one,
        // typing 10 makes 12.50 the new price and computes the net price from both. A new price
        // entered earlier, say 13.00, is kept.
        if (row.NewPrice.IsZero())
            row.NewPrice = row.Condition.Price;
        row.NewDiscount = value;
        row.NewNettoPrice = NetFromPrice(row.NewPrice, row.NewDiscount);
        break;
    case nvNettoPrice: {
        // Here the calculation runs backwards, from net price and discount to the price. When that
        // has no answer the method leaves before writing, so the row keeps its values and is not
        // marked by this edit.
        const std::optional<Money> price = PriceFromNet(value, row.NewDiscount);
        if (!price)
            return false;
        row.NewNettoPrice = value;
        row.NewPrice = *price;
        break;
    }
    // The open book prices stand alone and do not affect the other three values.
    case nvOpenBook1: row.NewOpenBook1 = value; break;
    case nvOpenBook2: row.NewOpenBook2 = value; break;
    }
    // Reached only by an accepted edit. Entering the value a row already had counts as a change
    // too.
    row.Changed = true;
    FModel->Refresh(record);
    return true;
}

void TNewPurchaseDlg::ApplyToRows(const std::vector<int> &records, const TPriceExchange &values)
{
    // Negative means not given, so a value of 0 is applied like any other.
    const Money none;
    // The order decides which value wins. Given price 10, discount 5 and net price 8, the row
    // first takes 10, then 5, and last the net price 8, which replaces the 10 by the price worked
    // out from 8 and 5.
    const std::pair<Money, TNewValue> order[] = {{values.Price, nvPrice},         {values.Discount, nvDiscount},
                                                 {values.NettoPrice, nvNettoPrice}, {values.OpenbookPrice1, nvOpenBook1},
                                                 {values.OpenbookPrice2, nvOpenBook2}};
    for (int record : records)
        for (const auto &[value, what] : order)
            if (value >= none)
                EditRow(record, what, value);
}

void TNewPurchaseDlg::ChangeSelected()
{
    // Rows of the view are turned into record numbers, since EditRow indexes the dialog's own
    // rows.
    std::vector<int> records;
    for (const QModelIndex &index : FGrid->selectionModel()->selectedRows())
        records.push_back(FModel->RecordOfRow(index.row()));
    if (records.empty())
        return;
    TPriceExchange values;
    // A RunEditor that is set takes the place of the modal editor. It must likewise fill the
    // values and tell whether they were confirmed.
    const bool confirmed = RunEditor ? RunEditor(values) : ChangePurchasePrice(values, FHideOpenBook, this);
    if (confirmed)
        ApplyToRows(records, values);
}

bool TNewPurchaseDlg::TakeSelection(TNewPriceSelection &selection) const
{
    // The items are collected apart first, so the caller's selection remains untouched when no row
    // was changed.
    std::vector<TPurchasePrice> items;
    for (const TRow &row : FRows)
        if (row.Changed)
            items.push_back({row.Condition.ID, row.NewPrice, row.NewDiscount, row.NewNettoPrice, row.NewOpenBook1, row.NewOpenBook2});
    if (items.empty())
        return false;
    selection.SupplierID = SupplierID();
    selection.StartDate = StartDate();
    selection.Items = std::move(items);
    return true;
}

void TNewPurchaseDlg::TryAccept()
{
    // The probe only answers whether there is something to take and is then dropped; the caller
    // takes the selection itself once the dialog was accepted.
    TNewPriceSelection probe;
    if (TakeSelection(probe))
        accept();
    else
        RefuseField(FGrid, Translate(QStringLiteral("Change at least one price: nothing is changed yet.")));
}
