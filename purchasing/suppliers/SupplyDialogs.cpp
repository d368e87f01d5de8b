/*
 * Runs two modal dialogs: one defines a package of a product, the other records the terms on which
 * a supplier delivers it. The delivery dialog works on a record lent by its caller, keeps a
 * pointer to it while it is open, and writes to it only after OK. Supplier facts and currency
 * rates are held in memory, and the lists carry IDs that lead back to them. The small buttons open
 * further dialogs whose results are put into the lists and selected. A new package is written to
 * its table before its dialog closes, whereas the delivery terms are only handed back.
 */
#include "purchasing/suppliers/SupplyDialogs.h"

#include "core/MessageBoxes.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "products/ProductBase.h"
#include "products/ProductPackages.h"
#include "products/ProductsList.h"
#include "purchasing/StockTables.h"
#include "purchasing/suppliers/VendorDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>

namespace {

const QString PackageTable = QStringLiteral("rtProdPack.DBF");

// Refuses OK the way every small dialog does: the control gets the focus, the caller beeps.
bool Refuse(QWidget *control)
{
    control->setFocus();
    return false;
}

// Stores a package in the retail folder's package table: its row when its ID is there, else a new
// row under a new ID. Raises "Can not store the package. Reason: rtProdPack.DBF: ..." with nothing
// written.
void StorePackage(const QString &retailFolder, TKeyGen &keyGen, TPackage &package)
{
    TTable table;
    // Kept because a new row sets the ID to 0 before saving; after a failure the caller's package
    // must carry the ID it came with.
    const int oldID = package.ID;
    try {
        table.SetDatabaseName(retailFolder);
        table.SetTableName(PackageTable);
        table.Open();
        // The fields are reached by position below, so the layout is compared before a row is
        // edited or appended.
        StockTables::CheckLayoutAt(table, {{PP_ID, ftInteger}, {PP_LEVEL, ftInteger}, {PP_PLU, ftInteger}, {PP_NAME, ftString}, {PP_QTY, ftInteger},
                                           {PP_IQTY, ftInteger}, {PP_CONTAIN, ftInteger}, {PP_WIDTH, ftFloat},
                                           {PP_HEIGHT, ftFloat}, {PP_DEPTH, ftFloat}, {PP_WEIGHT, ftFloat}});
        // An ID that is set but no longer found in the table is treated like a new package, so the
        // ID may differ after a successful call.
        if (package.ID != 0 && table.Locate(table.Fields(PP_ID).FieldName(), {int(package.ID)}))
            table.Edit();
        else {
            package.ID = 0;
            table.Append();
            // Other readers take a blank level for none; the product model lists level 0.
            table.Fields(PP_LEVEL).SetAsInteger(0);
        }
        package.SaveToDataSet(table, keyGen);
    } catch (const std::exception &error) {
        package.ID = oldID;
        // The table leaves browse state only after Edit or Append, so a failure while opening or
        // checking has no pending row to cancel.
        if (table.Active() && table.State() != dsBrowse)
            table.Cancel();
        throw Exception(StockTables::Failure(QStringLiteral("store the package"), PackageTable, QString::fromUtf8(error.what())));
    }
}

QLineEdit *NumberEdit()
{
    auto *edit = new QLineEdit;
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

// Runs `done` when the edit loses the focus.
class TLeaveWatcher : public QObject {
public:
    // The watcher is a child of the edit it watches, so Qt deletes both together and nobody needs
    // to keep a pointer to it.
    TLeaveWatcher(QLineEdit *edit, std::function<void()> done) : QObject(edit), FDone(std::move(done))
    {
        edit->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut)
            FDone();
        // False lets the edit handle the event as well; true would swallow the focus change.
        return false;
    }

private:
    std::function<void()> FDone;
};

// A list with a small button beside it.
QWidget *WithButton(QComboBox *list, QToolButton *button)
{
    // Created without a parent; the form layout that receives the row gives it one and with it an
    // owner.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list, 1);
    button->setText(QStringLiteral("+"));
    layout->addWidget(button);
    return row;
}

} // namespace

// The default QLocale decides the separators: with a German locale "12,5" reads as 12.5. The
// callers here pass no `ok`, so an empty or unreadable field simply counts as 0 in their
// calculations.
Money ReadLocalNumber(const QString &text, bool *ok)
{
    bool read = false;
    const double value = QLocale().toDouble(text.trimmed(), &read);
    if (ok)
        *ok = read;
    return read ? Money::FromDouble(value) : Money();
}

// --- TPackageDef ---

TPackageDef::TPackageDef(const QString &retailFolder, const QString &dataFolder, TKeyGen &keyGen, TProductsList *products,
                         QWidget *owner)
    : TFormCommonEditor(owner), FRetailFolder(retailFolder), FDataFolder(dataFolder), FKeyGen(keyGen), FProducts(products),
      FPackageList(std::make_unique<TPackageList>(retailFolder))
{
    setWindowTitle(Translate(QStringLiteral("Package ")));
    auto *form = new QFormLayout(EditorPanel());
    FName = new QLineEdit;
    FName->setMaxLength(32);
    form->addRow(Translate(QStringLiteral("Name :")), FName);
    FQty = new QSpinBox;
    // The minimum of 1 keeps the item count computed from this quantity from being multiplied by
    // zero.
    FQty->setRange(1, 10000000);
    FQty->setValue(1);
    form->addRow(Translate(QStringLiteral("Quantity :")), FQty);
    FContain = new QComboBox;
    form->addRow(Translate(QStringLiteral("Contain :")), FContain);
    const char *dims[] = {"Width:", "Height:", "Depth:", "Weight:"};
    // The order width, height, depth, weight is shared with the accessors of the class and with
    // GetControlValues, which go by index.
    for (int i = 0; i < 4; ++i) {
        FDims[i] = NumberEdit();
        form->addRow(Translate(QString::fromLatin1(dims[i])), FDims[i]);
    }
}

TPackageDef::~TPackageDef() = default;

// Fills "Contain :" for the product in FPLU, which must be set first. The sale unit comes ahead of
// the packages and carries 0, the packages carry their own IDs. A nonzero `leaveOut` drops the
// package with that ID from the choice; 0 lists them all.
void TPackageDef::SetupUnits(int leaveOut)
{
    FContain->clear();
    TUnitsList units;
    units.LoadFromFolder(FDataFolder);
    TProductInfo *product = FProducts ? FProducts->SeekProduct(FPLU) : nullptr;
    if (product)
        FContain->addItem(units.UnitName(product->UnitsID), 0);
    else if (units.Count() > 0)
        FContain->addItem(units.Items(0)->Name(), 0);
    FPackageList->Load(FPLU);
    for (int i = 0; i < FPackageList->Count(); ++i)
        if (TPackage *package = FPackageList->Items(i); package->ID != leaveOut || leaveOut == 0)
            FContain->addItem(package->Name, int(package->ID));
}

// The product number is set before the list is filled because SetupUnits reads it. CanCloseOnOk
// leaves the accepted package in FResult, and moving it out passes ownership to the caller.
std::unique_ptr<TPackage> TPackageDef::Add(int plu)
{
    FPLU = plu;
    FResult.reset();
    SetupUnits();
    FContain->setCurrentIndex(FContain->count() > 0 ? 0 : -1);
    if (exec() != QDialog::Accepted)
        return nullptr;
    return std::move(FResult);
}

// Builds a fresh package from the controls. ItemsQty counts sale units through the nesting: 4 of
// an inner package holding 6 items gives 24, while 4 of the plain unit gives 4.
std::unique_ptr<TPackage> TPackageDef::GetControlValues() const
{
    auto package = std::make_unique<TPackage>();
    package->PLU = FPLU;
    package->Name = FName->text().trimmed();
    package->Qty = FQty->value();
    // Index 0 means no inner package, so Contain is stored as 0. The inner package is looked up in
    // the list SetupUnits loaded, not read from the table again.
    const TPackage *inner = FContain->currentIndex() > 0 ? FPackageList->GetPack(FContain->currentData().toInt()) : nullptr;
    package->Contain = inner ? inner->ID : 0;
    package->ItemsQty = inner ? inner->ItemsQty * package->Qty : package->Qty;
    Money *dims[] = {&package->Width, &package->Height, &package->Depth, &package->Weight};
    for (int i = 0; i < 4; ++i)
        *dims[i] = ReadLocalNumber(FDims[i]->text());
    return package;
}

// The checks come first, then the storing, and FResult is set last, so a package that failed to
// store is never handed out.
bool TPackageDef::CanCloseOnOk()
{
    if (FName->text().trimmed().isEmpty())
        return Refuse(FName);
    if (FContain->currentIndex() < 0)
        return Refuse(FContain);
    auto package = GetControlValues();
    // Product 0 skips the table; its package exists only in the object returned by Add.
    if (FPLU != 0) {
        try {
            StorePackage(FRetailFolder, FKeyGen, *package);
        } catch (const std::exception &error) {
            MessageBoxes::ShowError(QString::fromUtf8(error.what()), MessageBoxes::OkButton);
            return false;
        }
    }
    FResult = std::move(package);
    return true;
}

// --- TrtItemSupplierDlg ---

TrtItemSupplierDlg::TrtItemSupplierDlg(const TFolders &folders, TKeyGen &keyGen, TProductsList *products, QWidget *owner)
    : TFormCommonEditor(owner), FFolders(folders), FKeyGen(keyGen), FProducts(products)
{
    setWindowTitle(Translate(QStringLiteral("Delivery conditions")));
    auto *form = new QFormLayout(EditorPanel());
    FSupplier = new QComboBox;
    FAddSupplier = new QToolButton;
    form->addRow(Translate(QStringLiteral("Company name :")), WithButton(FSupplier, FAddSupplier));
    FPackage = new QComboBox;
    FAddPackage = new QToolButton;
    form->addRow(Translate(QStringLiteral("Delivery package :")), WithButton(FPackage, FAddPackage));
    FPrice = NumberEdit();
    form->addRow(Translate(QStringLiteral("Package price :")), FPrice);
    FDiscount = NumberEdit();
    form->addRow(Translate(QStringLiteral("Standard discount :")), FDiscount);
    FNetto = NumberEdit();
    form->addRow(Translate(QStringLiteral("Net price :")), FNetto);
    FCurrency = new QComboBox;
    form->addRow(Translate(QStringLiteral("Currency :")), FCurrency);
    FPreferred = new QCheckBox(Translate(QStringLiteral("Preferred")));
    form->addRow(QString(), FPreferred);

    // The list shows the abbreviation and carries the ID; the buying rate is kept beside it for
    // GetAmounts to find by that ID.
    for (const SupplierTable::TCurrency &currency : SupplierTable::CashCurrencies(FFolders.Data)) {
        FCurrency->addItem(currency.Abbrev, currency.ID);
        FCurrencies.push_back({currency.ID, currency.BuyRate});
    }
    FCurrency->setCurrentIndex(FCurrency->findData(FFolders.LocalCurrencyID));
    ReadSuppliers();
    FillSupplierList();

    // Connected after the lists are filled, so the filling above does not run these handlers.
    connect(FSupplier, &QComboBox::currentIndexChanged, this, [this] { SupplierChanged(); });
    connect(FPackage, &QComboBox::currentIndexChanged, this,
            [this](int index) { FPackageID = index < 0 ? -1 : FPackage->itemData(index).toInt(); });
    // textEdited fires for typing but not for setText, so these flags mark user input only. Merely
    // tabbing through price or discount therefore leaves a net price entered by hand untouched.
    connect(FDiscount, &QLineEdit::textEdited, this, [this] { FDiscountChanged = true; });
    connect(FPrice, &QLineEdit::textEdited, this, [this] { FPriceChanged = true; });
    new TLeaveWatcher(FDiscount, [this] {
        if (FDiscountChanged)
            RecomputeNetto();
        FDiscountChanged = false;
    });
    new TLeaveWatcher(FPrice, [this] {
        if (FPriceChanged)
            RecomputeNetto();
        FPriceChanged = false;
    });
    connect(FAddPackage, &QToolButton::clicked, this, [this] { AddPackage(); });
    connect(FAddSupplier, &QToolButton::clicked, this, [this] { AddSupplier(); });
}

TrtItemSupplierDlg::~TrtItemSupplierDlg() = default;

// Replaces the supplier facts from the table, which invalidates pointers returned earlier by
// Supplier. The visible list is not touched; FillSupplierList or AddSupplier does that.
void TrtItemSupplierDlg::ReadSuppliers()
{
    FSuppliers.clear();
    try {
        TTable table;
        table.SetDatabaseName(FFolders.Stock);
        table.SetTableName(SupplierTable::VendorsTable);
        table.SetReadOnly(true);
        table.Open();
        // Both columns are optional: FindField gives null for a missing one, and the two flags
        // tell SupplierChanged what it may fill in.
        TField *currency = table.FindField(QStringLiteral("Currency"));
        TField *discount = table.FindField(QStringLiteral("StandartDiscount"));
        FHasCurrency = currency != nullptr;
        FHasStandardDiscount = discount != nullptr;
        for (table.First(); !table.Eof(); table.Next())
            FSuppliers.push_back({table.FieldByName(QStringLiteral("ID")).AsInteger(),
                                  table.FieldByName(QStringLiteral("Vendor Name")).AsString().trimmed(),
                                  currency && !currency->IsNull() ? currency->AsInteger() : 0,
                                  discount ? Money::FromRaw(discount->AsCurrencyRaw()) : Money()});
    } catch (const std::exception &) {
        // Without the supplier table no supplier can be chosen, and OK is refused.
        FSuppliers.clear();
    }
}

void TrtItemSupplierDlg::FillSupplierList()
{
    // Clearing and filling a combo box changes its current index; the blocker keeps that from
    // reaching SupplierChanged.
    const QSignalBlocker blocker(FSupplier);
    std::vector<const TSupplierFacts *> sorted;
    for (const TSupplierFacts &supplier : FSuppliers)
        sorted.push_back(&supplier);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TSupplierFacts *a, const TSupplierFacts *b) { return QString::localeAwareCompare(a->Name, b->Name) < 0; });
    FSupplier->clear();
    for (const TSupplierFacts *supplier : sorted)
        FSupplier->addItem(supplier->Name, supplier->ID);
    // Adding the first item selects it, so the selection is removed again: the user has to choose
    // a supplier before OK is accepted.
    FSupplier->setCurrentIndex(-1);
}

const TrtItemSupplierDlg::TSupplierFacts *TrtItemSupplierDlg::Supplier(int id) const
{
    for (const TSupplierFacts &supplier : FSuppliers)
        if (supplier.ID == id)
            return &supplier;
    return nullptr;
}

// Takes the supplier's currency, or the local one when the supplier has none (0), and then the
// standard discount. Without a chosen supplier or a Currency column the fields stay as they are.
void TrtItemSupplierDlg::SupplierChanged()
{
    const TSupplierFacts *supplier = FSupplier->currentIndex() < 0 ? nullptr : Supplier(FSupplier->currentData().toInt());
    if (!FHasCurrency || !supplier)
        return;
    FCurrency->setCurrentIndex(FCurrency->findData(supplier->Currency != 0 ? supplier->Currency : FFolders.LocalCurrencyID));
    if (FHasStandardDiscount) {
        FDiscount->setText(QLocale().toString(supplier->StandardDiscount.ToDouble(), 'f', 2));
        // setText does not raise the edited flag, so the net price has to be recomputed here
        // directly.
        RecomputeNetto();
    }
}

// Net = price × (100 − discount) / 100: a price of 50 with a discount of 10 shows 45 with four
// decimals. It overwrites whatever the net price field held.
void TrtItemSupplierDlg::RecomputeNetto()
{
    const Money price = ReadLocalNumber(FPrice->text());
    const Money discount = ReadLocalNumber(FDiscount->text());
    const Money netto = price.Mul(Money::FromInt(100) - discount).Div(Money::FromInt(100));
    FNetto->setText(QLocale().toString(netto.ToDouble(), 'f', 4));
}

// Needs FSupplyRecord, so it may run only while AddNew is active. The single unit carries 0 and is
// listed even without a package list. Signals are blocked, which leaves FPackageID stale until
// SetPackage is called.
void TrtItemSupplierDlg::SetupPackages()
{
    const QSignalBlocker blocker(FPackage);
    FPackage->clear();
    FPackage->addItem(FSupplyRecord->UnitName, 0);
    if (TPackageList *packages = FSupplyRecord->PackList)
        for (int i = 0; i < packages->Count(); ++i) {
            const TPackage *package = packages->Items(i);
            FPackage->addItem(QStringLiteral("%1 %2 %3 %4").arg(package->Name, QChar(0x2022)).arg(package->ItemsQty).arg(FSupplyRecord->UnitName),
                              int(package->ID));
        }
}

void TrtItemSupplierDlg::SetPackage(int id)
{
    const int index = FPackage->findData(id);
    FPackage->setCurrentIndex(index);
    // Set by hand because selecting an index that is already current sends no signal. An ID that
    // is not listed becomes -1, which CanCloseOnOk refuses.
    FPackageID = index < 0 ? -1 : id;
}

bool TrtItemSupplierDlg::AddNew(TSupplyRecord &record)
{
    FSupplyRecord = &record;
    // A record that already names its supplier fixes the choice. Selecting it also runs
    // SupplierChanged, which brings in the currency and discount.
    if (record.CompanyID != 0) {
        FSupplier->setCurrentIndex(FSupplier->findData(record.CompanyID));
        FSupplier->setEnabled(false);
        FAddSupplier->setEnabled(false);
    }
    FAddPackage->setEnabled(record.PackList != nullptr);
    SetupPackages();
    SetPackage(record.PackageID);
    const bool ok = exec() == QDialog::Accepted;
    if (ok) {
        record.CompanyID = FSupplier->currentData().toInt();
        record.PackageID = FPackageID;
        const TPackage *package = FPackageID > 0 && record.PackList ? record.PackList->GetPack(FPackageID) : nullptr;
        // Qty is the number of sale units delivered: 1 for the single unit, 24 for a package of 24
        // items, 0 when the package can not be found.
        record.Qty = FPackageID == 0 ? 1 : package ? package->ItemsQty : 0;
        record.Preferred = FPreferred->isChecked();
        record.Discount = ReadLocalNumber(FDiscount->text());
        GetAmounts();
    }
    // The record belongs to the caller, so the pointer is dropped as soon as the dialog is done;
    // AddPackage does nothing without it.
    FSupplyRecord = nullptr;
    return ok;
}

// Writes both prices in local currency. With price 10, discount 20 and rate 2, Price becomes 20
// and NetPrice 8 × 2 = 16. The rate stays 1 when no currency is chosen or its buying rate is not
// above zero.
void TrtItemSupplierDlg::GetAmounts()
{
    Money rate = Money::FromInt(1);
    for (const TCurrency &currency : FCurrencies)
        if (currency.ID == FCurrency->currentData().toInt() && FCurrency->currentIndex() >= 0 && currency.BuyRate > Money())
            rate = currency.BuyRate;
    const Money price = ReadLocalNumber(FPrice->text());
    const Money discount = ReadLocalNumber(FDiscount->text());
    FSupplyRecord->Price = price.Mul(rate, Money::Rounding::HalfAwayFromZero);
    // A positive discount decides the net price, even over a typed one. Without a discount a
    // positive typed net price is kept, and otherwise the price itself is used.
    if (discount > Money())
        RecomputeNetto();
    else if (!(ReadLocalNumber(FNetto->text()) > Money()))
        FNetto->setText(FPrice->text());
    FSupplyRecord->NetPrice = ReadLocalNumber(FNetto->text()).Mul(rate, Money::Rounding::HalfAwayFromZero);
}

bool TrtItemSupplierDlg::CanCloseOnOk()
{
    if (FSupplier->currentIndex() < 0)
        return Refuse(FSupplier);
    if (FPackageID < 0)
        return Refuse(FPackage);
    return true;
}

void TrtItemSupplierDlg::AddPackage()
{
    if (!FSupplyRecord || !FSupplyRecord->PackList)
        return;
    TPackageDef dialog(FFolders.Retail, FFolders.Data, FKeyGen, FProducts, this);
    std::unique_ptr<TPackage> package = dialog.Add(FSupplyRecord->PLU);
    if (!package)
        return;
    // The ID is read before the move, which leaves `package` empty. The list is then rebuilt so
    // that SetPackage can find the new entry.
    const int id = package->ID;
    FSupplyRecord->PackList->Add(std::move(package));
    SetupPackages();
    SetPackage(id);
}

void TrtItemSupplierDlg::AddSupplier()
{
    TVendorDlg dialog(this);
    const int id = dialog.Add();
    if (id == 0)
        return;
    // The facts are read again before the new entry is selected, because SupplierChanged looks up
    // its currency and discount there. The entry goes to the end of the list; a complete refill
    // would clear the selection.
    ReadSuppliers();
    if (const TSupplierFacts *supplier = Supplier(id)) {
        FSupplier->addItem(supplier->Name, id);
        FSupplier->setCurrentIndex(FSupplier->count() - 1);
    }
}
