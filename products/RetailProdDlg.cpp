/*
 * Runs the modal dialog in which one retail product is added or changed. Load reads a
 * TRetailProduct, fills the choice lists and then the tabs from it; the user edits controls and
 * grids only, apart from a new product's group defaults, which go straight into the row. Finish
 * calls TryAccept, where Collect copies the controls back into the product, refusing bad input,
 * and Save stores it. The controls are built once and refilled for each product, so state such as
 * FDescriptionRow, FShownPrices and the account flags has to be reset on each fill. FFilling is
 * raised while code fills the controls, to keep the grid handlers from acting on half-built rows.
 */
#include "products/RetailProdDlg.h"

#include "core/AccountLookup.h"
#include "core/Accounts.h"
#include "core/DataHelpers.h"
#include "core/DateRange.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/MoneyHelpers.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "foundation/Money.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "products/GroupsList.h"
#include "products/ProductBase.h"
#include "products/ProductSelections.h"
#include "products/RetailProduct.h"
#include "products/RowChange.h"
#include "platform/ui/MemoText.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableWidget>
#include <QTime>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

namespace RetailProdDlgDetail {

// Takes the text as Latin-1, so the literals passed here have to stay within that character set.
QString Tr(const char *text)
{
    return Translate(QString::fromLatin1(text));
}

// The product row's selector fields, by selector type 1 to 8.
constexpr int SelectorFields[8] = {PR_EX_BRAND,      PR_EX_DEPARTMENT, PR_EX_CATEGORY,   PR_EX_VARIETY,
                                   PR_EX_SELECTION1, PR_EX_SELECTION2, PR_EX_SELECTION3, PR_EX_SELECTION4};

// An amount as the dialog shows it: the currency's decimals, more when the value has more.
QString AmountText(Money value, int decimals)
{
    // The decimals are counted in the plain text of the value. With a currency of 2 decimals, 5
    // has none and shows with 2, while 1.2345 has 4 and shows with all 4; the clamp keeps the
    // result within what Money can hold.
    QString text = value.ToPlainString();
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const int has = point < 0 ? 0 : int(text.size() - point - 1);
    return value.ToString(std::clamp(std::max(has, decimals), 0, Money::Decimals));
}

// Reads "12.5", "12,50", an empty text as 0; false for anything else.
bool ReadAmount(const QString &text, Money &value)
{
    const QString plain = text.trimmed();
    // Blank counts as a good zero. A caller for which blank and 0 differ has to look at the text
    // as well, as Collect does for the entrance fields.
    if (plain.isEmpty()) {
        value = Money();
        return true;
    }
    bool ok = false;
    value = Money::Parse(plain, &ok);
    return ok;
}

// Reads a 64-bit whole number, with blank as 0. Text that is not a number, or one too large for 64
// bits, gives false.
bool ReadWhole(const QString &text, qint64 &value)
{
    const QString plain = text.trimmed();
    if (plain.isEmpty()) {
        value = 0;
        return true;
    }
    bool ok = false;
    value = plain.toLongLong(&ok);
    return ok;
}

// A whole number that the side records keep in 32 bits.
bool ReadInt(const QString &text, int &value)
{
    qint64 wide = 0;
    // The range is tested on the 64-bit number before it is narrowed: 3000000000 parses well but
    // lies above 2147483647, so it is refused instead of wrapping to a negative value. On refusal
    // the caller's value is left as it was.
    if (!ReadWhole(text, wide) || wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        return false;
    value = int(wide);
    return true;
}

// Makes a cell that belongs to nobody until setItem hands it to a grid. The text is kept as given;
// numbers are only aligned to the right, and are checked when Collect parses them.
QTableWidgetItem *TextCell(const QString &text, bool editable = true, bool number = false)
{
    auto *item = new QTableWidgetItem(text);
    if (!editable)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// Makes a check box cell whose state can be toggled but whose text can not be typed over.
// ShowLabels puts the label's name in such a cell, so one cell carries both the name and the
// choice.
QTableWidgetItem *FlagCell(bool on)
{
    auto *item = new QTableWidgetItem;
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return item;
}

// Removes a row with its cell widgets taken out and deleted first: the view keeps the cell widgets
// of rows removed under them in its list of persistent editors, a list that would grow with every
// fill of this long-lived dialog, and its own deferred delete waits for the dialog's run to end.
void RemoveGridRow(QTableWidget *grid, int row)
{
    for (int column = 0; column < grid->columnCount(); ++column)
        if (QWidget *widget = grid->cellWidget(row, column)) {
            grid->removeCellWidget(row, column);
            delete widget;
        }
    grid->removeRow(row);
}

// Removes from the last row upwards, so no remaining row has to move. Rows go through
// RemoveGridRow rather than setRowCount(0), because these grids hold combo boxes as cell widgets.
void ClearGrid(QTableWidget *grid)
{
    while (grid->rowCount() > 0)
        RemoveGridRow(grid, grid->rowCount() - 1);
}

// Gives the trimmed text, and an empty string for a cell that has no item, such as one filled with
// a cell widget.
QString CellText(const QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text().trimmed() : QString();
}

// A cell without an item counts as not checked.
bool CellChecked(const QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    return item && item->checkState() == Qt::Checked;
}

// A cell without an item gives an invalid QVariant, which the callers' toInt and toLongLong turn
// into 0.
QVariant CellData(const QTableWidget *grid, int row, int column, int role)
{
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->data(role) : QVariant();
}

// Makes an empty grid with one column per caption, so the order of the captions has to match the
// column constants used with that grid. Single selection of whole rows goes with
// RemoveSelectedRow, which removes just the current row.
QTableWidget *MakeGrid(const QStringList &captions)
{
    auto *grid = new QTableWidget(0, int(captions.size()));
    grid->setHorizontalHeaderLabels(captions);
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setAlternatingRowColors(true);
    return grid;
}

// A tab of a list record: the grid above its "Add" and "Remove" buttons.
QWidget *GridTab(QTableWidget *grid, QPushButton *&add, QPushButton *&remove)
{
    // The two buttons are handed back through the reference parameters and are not connected here;
    // the constructor connects them. Placing the layout on the tab makes the tab the parent of
    // grid and buttons.
    auto *tab = new QWidget;
    add = new QPushButton(Tr("Add"));
    remove = new QPushButton(Tr("Remove"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(grid);
    layout->addLayout(buttons);
    return tab;
}

// Chooses the item of that data; a value the list lacks gets an item of its own, so that it
// is shown and kept.
void ChooseData(QComboBox *box, const QVariant &data, const QString &unknownText)
{
    // For example, a product with unit 7 that is no longer in the units list gets an extra item
    // "7" with data 7. Without it the box would stay on another choice, and Collect would write
    // that choice over the stored value.
    int index = box->findData(data);
    if (index < 0) {
        box->addItem(unknownText, data);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

// A reference table of the folder (ID, name) in name order; empty when it can not be read.
QList<std::pair<QString, int>> ReadNames(const QString &folder, const QString &name, const QString &textField)
{
    QList<std::pair<QString, int>> names;
    try {
        TTable table;
        table.SetDatabaseName(folder);
        table.SetTableName(name);
        // A missing table or an empty folder is an ordinary case and gives an empty list without a
        // log entry; only an exception is logged below.
        if (folder.isEmpty() || !table.Exists())
            return names;
        table.SetReadOnly(true);
        table.Open();
        // Without a field name the second column supplies the text, which is how the languages are
        // read. The label texts ask for their column by name.
        TField *text = textField.isEmpty() ? &table.Fields(1) : table.FindField(textField);
        TField *id = table.FindField(QStringLiteral("ID"));
        if (!text || !id)
            return names;
        for (table.First(); !table.Eof(); table.Next())
            names.append({text->AsString().trimmed(), id->AsInteger()});
    } catch (const std::exception &e) {
        Logger()->LogError(QStringLiteral("%1 could not be read for the product dialog: %2").arg(name, QString::fromUtf8(e.what())));
    }
    // The sort is stable, so entries whose names compare equal stay in table order.
    std::stable_sort(names.begin(), names.end(), [](const auto &a, const auto &b) { return QString::localeAwareCompare(a.first, b.first) < 0; });
    return names;
}

// Captions of the entrance definition's columns.
QString EntranceCaption(const QString &column)
{
    // Maps column names to English captions that Tr translates when they are used. The names are
    // compared without regard to case.
    static const std::pair<const char *, const char *> captions[] = {
        {"VALIDFROM", "Valid from"},         {"USEFROMDAY", "Use from day"},       {"FROMDATE", "From day"},
        {"USEFROMTIM", "Use from time"},     {"FROMTIME", "From time"},            {"VALIDFOR", "Valid for"},
        {"VALIDVALUE", "Valid for value"},   {"VALIDUNIT", "Value unit"},          {"USEUNTDAY", "Use until day"},
        {"UNTILDAY", "Until day"},           {"USEUNTTIM", "Use until time"},      {"UNTILTIME", "Until time"},
        {"TICKETTYPE", "Ticket type"},       {"PRINT", "Print ticket"},            {"SEPARATLY", "Print separately"},
        {"TICKETFORM", "Ticket form"},       {"USESELDAYS", "On selected days"},   {"SELDAYS", "Selected days"},
        {"USEINTERV", "In an interval"},     {"INTFROM", "Interval from"},         {"INTUNTIL", "Interval until"},
        {"RESETONFE", "Reset"},              {"RESETVALUE", "Reset value"},        {"RESETUNIT", "Reset unit"},
        {"SUBSCRIPT", "Subscription"},       {"SUBSTYPE", "Subscription type"},    {"SUBSCOUNT", "Subscription count"},
        {"RECALC", "Recalculate"},
    };
    for (const auto &[name, caption] : captions)
        if (column.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return Tr(caption);
    // A column without an entry shows under its own name, so an extra column of the table still
    // gets a usable row on the tab.
    return column;
}

// Tells which text columns hold a time of day. Collect checks the text of just these columns with
// IsTimeText.
bool IsTimeColumn(const QString &column)
{
    for (const char *name : {"FROMTIME", "UNTILTIME", "INTFROM", "INTUNTIL"})
        if (column.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Accepts a text that fits one of the four formats as a whole and is a real time: "9:30" passes,
// "25:00" fails on the hour and "9.30" on the separator.
bool IsTimeText(const QString &text)
{
    for (const char *format : {"H:mm", "H:mm:ss", "HH:mm", "HH:mm:ss"})
        if (QTime::fromString(text, QLatin1String(format)).isValid())
            return true;
    return false;
}

// Stands for "no date" in the date boxes of the entrance tab. ShowEntrance makes it the minimum
// date, which displays as blank, and Collect turns it back into an empty value, so the two have to
// use the same constant.
const QDate BlankDate(1899, 12, 30);

} // namespace RetailProdDlgDetail

using namespace RetailProdDlgDetail;

// One control of the entrance tab and the field it edits.
struct TRetailProdDlg::TEntranceControl {
    // Index of the column in EntranceRow. It is stored because the position in the list of
    // controls differs from it: ShowEntrance skips some columns.
    int Field = 0;
    TFieldType Type = ftUnknown;
    QString Column;
    // Exactly one of Edit, Check and Date is set, and Collect picks its way of reading by testing
    // which. The widgets belong to the entrance form, so these pointers end with the form's rows.
    QLineEdit *Edit = nullptr;
    QCheckBox *Check = nullptr;
    QDateEdit *Date = nullptr;
};

// Builds the controls and connections without any product data. FProduct is not set yet at this
// point, so nothing here may toggle TicketBox once it is connected: its handler calls UpdateTabs,
// which uses the product.
TRetailProdDlg::TRetailProdDlg(QWidget *parent) : TFormTallricDialog(parent)
{
    setObjectName(QStringLiteral("TRetailProdDlg"));
    setWindowTitle(Tr("Product"));
    Tabs = new QTabWidget;

    // ---- General ----
    GeneralTab = new QWidget;
    PluEdit = new QLineEdit;
    // The number is display only. Collect does not read it back, and a new product shows "(new)"
    // here instead of a number.
    PluEdit->setReadOnly(true);
    PluEdit->setFocusPolicy(Qt::NoFocus);
    // Shown as a value, not as something to type into.
    PluEdit->setFrame(false);
    PluEdit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; font-weight: bold; }"));
    ArticleEdit = new QLineEdit;
    NameEdit = new QLineEdit;
    LongNameEdit = new QLineEdit;
    GroupBox = new QComboBox;
    VatBox = new QComboBox;
    UnitBox = new QComboBox;
    SaleAccount = new TAccountLookup;
    VatAccount = new TAccountLookup;
    auto *names = new QFormLayout;
    names->addRow(Tr("PLU"), PluEdit);
    names->addRow(Tr("Article"), ArticleEdit);
    names->addRow(Tr("Name"), NameEdit);
    names->addRow(Tr("Long name"), LongNameEdit);
    names->addRow(Tr("Group"), GroupBox);
    names->addRow(Tr("VAT"), VatBox);
    names->addRow(Tr("Sale unit"), UnitBox);
    names->addRow(Tr("Sale account"), SaleAccount);
    names->addRow(Tr("VAT account"), VatAccount);

    auto *prices = new QGroupBox(Tr("Prices"));
    auto *pricesForm = new QFormLayout(prices);
    // The edits are indexed from 0 while price levels count from 1: index 0 is named Price1 and
    // captioned with PriceLevelName(1). ShowProduct and Collect use the same offset for the fields
    // starting at PR_PRICE1.
    for (int level = 0; level < 8; ++level) {
        PriceEdits[size_t(level)] = new QLineEdit;
        PriceEdits[size_t(level)]->setAlignment(Qt::AlignRight);
        PriceEdits[size_t(level)]->setObjectName(QStringLiteral("Price%1").arg(level + 1));
        pricesForm->addRow(PriceLevelName(level + 1), PriceEdits[size_t(level)]);
    }

    SaleProductBox = new QCheckBox(Tr("Sale product"));
    StockItemBox = new QCheckBox(Tr("Stock item"));
    TicketBox = new QCheckBox(Tr("Entrance ticket"));
    DeletedBox = new QCheckBox(Tr("Deleted"));
    auto *flags = new QHBoxLayout;
    for (QCheckBox *box : {SaleProductBox, StockItemBox, TicketBox, DeletedBox})
        flags->addWidget(box);
    flags->addStretch();

    auto *columns = new QHBoxLayout;
    columns->addLayout(names, 3);
    columns->addWidget(prices, 2);
    auto *general = new QVBoxLayout(GeneralTab);
    general->addLayout(columns);
    general->addLayout(flags);
    general->addStretch();
    Tabs->addTab(GeneralTab, Tr("General"));

    // ---- Selectors ----
    SelectorsTab = new QWidget;
    auto *selectors = new QFormLayout(SelectorsTab);
    // The boxes go in by selector type, so the box of type k sits in form row k - 1. FillLookups
    // depends on that to show, hide and title the rows; the captions stay empty until then.
    for (QComboBox *&box : SelectorBoxes) {
        box = new QComboBox;
        selectors->addRow(QString(), box);
    }
    Tabs->addTab(SelectorsTab, Tr("Selectors"));

    // ---- Descriptions ----
    DescriptionsTab = new QWidget;
    DescriptionGrid = MakeGrid({Tr("Language"), Tr("Name"), Tr("Long name")});
    DescriptionEdit = new QPlainTextEdit;
    LanguageBox = new QComboBox;
    AddDescriptionButton = new QPushButton(Tr("Add"));
    RemoveDescriptionButton = new QPushButton(Tr("Remove"));
    auto *descriptionButtons = new QHBoxLayout;
    descriptionButtons->addWidget(new QLabel(Tr("Language")));
    descriptionButtons->addWidget(LanguageBox);
    descriptionButtons->addWidget(AddDescriptionButton);
    descriptionButtons->addWidget(RemoveDescriptionButton);
    descriptionButtons->addStretch();
    auto *descriptions = new QVBoxLayout(DescriptionsTab);
    descriptions->addWidget(DescriptionGrid, 2);
    descriptions->addWidget(new QLabel(Tr("Description")));
    descriptions->addWidget(DescriptionEdit, 1);
    descriptions->addLayout(descriptionButtons);
    Tabs->addTab(DescriptionsTab, Tr("Descriptions"));

    // ---- Barcodes ----
    BarcodeGrid = MakeGrid({Tr("Barcode"), Tr("Package"), Tr("Items")});
    BarcodesTab = GridTab(BarcodeGrid, AddBarcodeButton, RemoveBarcodeButton);
    Tabs->addTab(BarcodesTab, Tr("Barcodes"));

    // ---- Packages ----
    PackageGrid = MakeGrid({Tr("Name"), Tr("Quantity"), Tr("Items"), Tr("Contains"), Tr("Width"), Tr("Height"), Tr("Depth"),
                            Tr("Weight"), Tr("Default"), Tr("Not orderable")});
    PackagesTab = GridTab(PackageGrid, AddPackageButton, RemovePackageButton);
    Tabs->addTab(PackagesTab, Tr("Packages"));

    // ---- Pictures ----
    PicturesTab = new QWidget;
    PictureLabel = new QLabel;
    PictureLabel->setFixedSize(180, 180);
    PictureLabel->setAlignment(Qt::AlignCenter);
    PictureLabel->setFrameShape(QFrame::StyledPanel);
    const QStringList choices = {Tr("without picture"), Tr("internet"), Tr("DTP"), Tr("POS")};
    auto pictureChoice = [&choices] {
        auto *box = new QComboBox;
        // The item data is the stored picture choice, one less than the position: "without
        // picture" is -1, internet 0, DTP 1 and POS 2. Changing the order of the choices would
        // change the meaning of stored values.
        for (int i = 0; i < choices.size(); ++i)
            box->addItem(choices[i], i - 1);
        return box;
    };
    PriceListBox = new QCheckBox(Tr("In the price list"));
    CatalogBox = new QCheckBox(Tr("In the catalogue"));
    ExportBox = new QCheckBox(Tr("Exported"));
    PriceListPictureBox = pictureChoice();
    CatalogPictureBox = pictureChoice();
    ExportPictureBox = pictureChoice();
    CatalogNrEdit = new QLineEdit;
    ExportRefEdit = new QLineEdit;
    InternetPictureEdit = new QLineEdit;
    DTPPictureEdit = new QLineEdit;
    auto *options = new QGridLayout;
    options->addWidget(PriceListBox, 0, 0);
    options->addWidget(PriceListPictureBox, 0, 1);
    options->addWidget(CatalogBox, 1, 0);
    options->addWidget(CatalogPictureBox, 1, 1);
    options->addWidget(new QLabel(Tr("Catalogue number")), 1, 2);
    options->addWidget(CatalogNrEdit, 1, 3);
    options->addWidget(ExportBox, 2, 0);
    options->addWidget(ExportPictureBox, 2, 1);
    options->addWidget(new QLabel(Tr("Export reference")), 2, 2);
    options->addWidget(ExportRefEdit, 2, 3);
    auto *files = new QFormLayout;
    files->addRow(Tr("Internet picture"), InternetPictureEdit);
    files->addRow(Tr("DTP picture"), DTPPictureEdit);
    auto *optionsBox = new QGroupBox(Tr("Price list, catalogue and export"));
    auto *optionsLayout = new QVBoxLayout(optionsBox);
    optionsLayout->addLayout(options);
    optionsLayout->addLayout(files);
    auto *pictures = new QHBoxLayout(PicturesTab);
    auto *pictureColumn = new QVBoxLayout;
    pictureColumn->addWidget(new QLabel(Tr("POS picture")));
    pictureColumn->addWidget(PictureLabel);
    pictureColumn->addStretch();
    pictures->addLayout(pictureColumn);
    auto *optionsColumn = new QVBoxLayout;
    optionsColumn->addWidget(optionsBox);
    optionsColumn->addStretch();
    pictures->addLayout(optionsColumn, 1);
    Tabs->addTab(PicturesTab, Tr("Pictures"));

    // ---- Labels ----
    LabelsTab = new QWidget;
    LabelGrid = MakeGrid({Tr("Label"), Tr("Text"), Tr("Divisor"), Tr("Fixed quantity"), Tr("Use fixed")});
    (new QVBoxLayout(LabelsTab))->addWidget(LabelGrid);
    Tabs->addTab(LabelsTab, Tr("Labels"));

    // ---- Entrance ----
    EntranceTab = new QWidget;
    // The form stays empty here. ShowEntrance builds its rows for each product from the columns
    // the entrance row turns out to have.
    EntranceForm = new QFormLayout(EntranceTab);
    Tabs->addTab(EntranceTab, Tr("Entrance"));

    // ---- buttons ----
    PriorButton = new QPushButton(Tr("Previous"));
    NextButton = new QPushButton(Tr("Next"));
    OKButton = new QPushButton(Tr("OK"));
    CancelButton = new QPushButton(Tr("Cancel"));
    OKButton->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(PriorButton);
    buttons->addWidget(NextButton);
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    // Previous, Next and OK share one path that checks and saves first, and differ only in the
    // direction they leave behind. Cancel bypasses it, so nothing is collected or saved.
    connect(PriorButton, &QPushButton::clicked, this, [this] { Finish(-1); });
    connect(NextButton, &QPushButton::clicked, this, [this] { Finish(1); });
    connect(OKButton, &QPushButton::clicked, this, [this] { Finish(0); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *root = new QVBoxLayout(this);
    root->addWidget(Tabs, 1);
    root->addLayout(buttons);
    // Opens at 860 by 560, or larger in a direction where the contents ask for more.
    resize(QSize(860, 560).expandedTo(sizeHint()));

    // The flags record that the user picked an account. Collect writes an account field only when
    // its flag is set and otherwise leaves the stored number alone.
    SaleAccount->OnClick = [this](TAccountLookup *) { FSaleAccountTouched = true; };
    VatAccount->OnClick = [this](TAccountLookup *) { FVatAccountTouched = true; };
    connect(TicketBox, &QCheckBox::toggled, this, [this] { UpdateTabs(); });
    // A new product takes the VAT, accounts and unit of the group it is put in.
    connect(GroupBox, &QComboBox::activated, this, [this] {
        if (!FProduct || !FProduct->IsNew())
            return;
        // The defaults go into the product row first and the controls are then refreshed from that
        // row. The accounts are thus already in the row, and need no touched flag to be kept by
        // Collect.
        FProduct->ApplyGroupDefaults(GroupBox->currentData().toString());
        const TRowValues &row = FProduct->Product;
        const qint64 vat = row.Value(PR_VATID).toLongLong(), unit = row.Value(PR_UNITS).toLongLong();
        ChooseData(VatBox, vat, GetVatName(int(vat)));
        ChooseData(UnitBox, unit, QString::number(unit));
        SaleAccount->SetAccountID(int(row.Value(PR_SALEACC).toLongLong()));
        VatAccount->SetAccountID(int(row.Value(PR_VATACC).toLongLong()));
        SaleProductBox->setChecked(row.Value(PR_EX_SALEPROD).toBool());
    });
    connect(AddDescriptionButton, &QPushButton::clicked, this, [this] { AddDescription(); });
    connect(RemoveDescriptionButton, &QPushButton::clicked, this, [this] {
        FDescriptionRow = -1;
        RemoveSelectedRow(DescriptionGrid);
        DescriptionRowChanged();
    });
    connect(DescriptionGrid, &QTableWidget::currentCellChanged, this, [this] { DescriptionRowChanged(); });
    connect(AddBarcodeButton, &QPushButton::clicked, this, [this] { AddBarcode(); });
    connect(RemoveBarcodeButton, &QPushButton::clicked, this, [this] { RemoveSelectedRow(BarcodeGrid); });
    connect(AddPackageButton, &QPushButton::clicked, this, [this] { AddPackage(); });
    connect(RemovePackageButton, &QPushButton::clicked, this, [this] {
        RemoveSelectedRow(PackageGrid);
        // The removed package has to disappear from the choices offered in the barcode rows and in
        // the other packages.
        RefreshPackageChoices();
    });
    // A changed package name has to show in the boxes that offer it. Other columns do not matter
    // to them, and FFilling holds this back while rows are being built, since setItem also raises
    // cellChanged.
    connect(PackageGrid, &QTableWidget::cellChanged, this, [this](int, int column) {
        if (!FFilling && column == pcName)
            RefreshPackageChoices();
    });
}

// Has to stand after the definition of TEntranceControl: the owned controls can only be deleted
// where that type is complete.
TRetailProdDlg::~TRetailProdDlg() = default;

// ---- running ----

int TRetailProdDlg::Add(const QString &groupCode)
{
    // Gives the number of the added product, or 0 when it could not be prepared, was cancelled or
    // was not saved. FSaved is tested besides Run because TryAccept also accepts a product without
    // changes, which saves nothing.
    if (!LoadNew(groupCode))
        return 0;
    return Run() && FSaved ? FProduct->PLU() : 0;
}

bool TRetailProdDlg::Change(int plu)
{
    if (!LoadProduct(plu))
        return false;
    if (!Run())
        return false;
    // GoNext is set only when the user moves on, to -1 or 1. After a plain OK it keeps the value
    // it had, so resetting it is up to the caller.
    if (FDirection != 0)
        GoNext = FDirection;
    // Moving on counts as an answer even when nothing changed: the caller goes to that product.
    return FSaved || FDirection != 0;
}

bool TRetailProdDlg::Run()
{
    // Both results are cleared before the dialog opens, so an answer from an earlier run can not
    // be taken for this one.
    FSaved = false;
    FDirection = 0;
    // Placed over the window the user works in while it runs, owned by nobody in between.
    QWidget *owner = QApplication::activeWindow();
    // The window flags are passed along because setParent without them would turn the dialog into
    // a child widget embedded in the owner.
    if (owner && owner != this)
        setParent(owner, windowFlags());
    const int result = exec();
    // Taking the parent away again keeps the dialog alive when the owner window is destroyed,
    // since a QWidget deletes its children.
    setParent(nullptr, windowFlags());
    return result == QDialog::Accepted;
}

// Saves before closing. If input is refused or saving fails the dialog stays open and FDirection
// keeps its old value, so the caller never moves on from a product that was not accepted.
void TRetailProdDlg::Finish(int direction)
{
    if (!TryAccept())
        return;
    FDirection = direction;
    accept();
}

// Shared by opening and adding: `read` fills a fresh product, and either throws, which is reported
// here, or returns false after reporting the reason itself. Gives true once every tab shows the
// product.
bool TRetailProdDlg::Load(const std::function<bool(TRetailProduct &)> &read)
{
    // The product is read into a local object and replaces FProduct only after success, so a
    // failed load leaves the previous product and the controls as they were.
    auto product = std::make_unique<TRetailProduct>(TRetailProductPlaces::Current());
    try {
        if (!read(*product))
            return false;
    } catch (const std::exception &e) {
        MessageBoxes::ShowError(CanNotText(Tr("open the product"), QString::fromUtf8(e.what())), MessageBoxes::OkButton);
        return false;
    }
    FProduct = std::move(product);
    FSaved = false;
    // The lists come first, because ShowProduct and ShowDescriptions look up the product's values
    // in them. FillLookups itself already needs FProduct, to see which selector fields the table
    // has. UpdateTabs comes last, as it reads the ticket box that ShowProduct sets.
    FillLookups();
    ShowProduct();
    ShowDescriptions();
    ShowPackages();
    ShowBarcodes();
    ShowPictures();
    ShowLabels();
    ShowEntrance();
    UpdateTabs();
    Tabs->setCurrentIndex(0);
    NameEdit->setFocus();
    return true;
}

// Opens an existing product. When it is not in the table the callback shows its own message and
// returns false, so Load adds no second one.
bool TRetailProdDlg::LoadProduct(int plu)
{
    const bool loaded = Load([plu](TRetailProduct &product) {
        if (product.OpenProduct(plu))
            return true;
        MessageBoxes::ShowError(CanNotText(Tr("open product %1").arg(plu), Tr("The product is not in the product table.")),
                                MessageBoxes::OkButton);
        return false;
    });
    if (!loaded)
        return false;
    setWindowTitle(Tr("Product %1").arg(plu));
    // The buttons have to be shown again explicitly, since the same dialog may have hidden them
    // for a new product before.
    PriorButton->setVisible(true);
    NextButton->setVisible(true);
    return true;
}

// Prepares a new product in the given group. The callback always returns true, so this fails only
// when reading throws.
bool TRetailProdDlg::LoadNew(const QString &groupCode)
{
    if (!Load([&groupCode](TRetailProduct &product) {
            product.NewProduct(groupCode);
            return true;
        }))
        return false;
    setWindowTitle(Tr("New product"));
    // Moving to a neighbour only has meaning for Change: Add does not look at the direction.
    PriorButton->setVisible(false);
    NextButton->setVisible(false);
    return true;
}

// ---- filling the controls ----

void TRetailProdDlg::FillLookups()
{
    const TDravikData &settings = DravikSettings();
    FFilling = true;
    GroupBox->clear();
    // The first entry has no name and an empty key, the choice for a product without a group.
    GroupBox->addItem(QString(), QString());
    if (TGroupsList *groups = GroupsList()) {
        QList<std::pair<QString, QString>> entries;
        for (int i = 0; i < groups->Count(); ++i) {
            auto *group = static_cast<TGroupData *>(groups->Items(i));
            // Deleted groups are not offered. A product still in one keeps it, because ShowProduct
            // adds the missing key through ChooseData. The name shown is the full path, such as
            // "Drinks / Beer", while the data is the key that the product row stores.
            if (group->ID() != 0 && !group->l_Deleted)
                entries.append({groups->FullPath(group->ID(), QStringLiteral(" / ")), group->KeyStr});
        }
        std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return QString::localeAwareCompare(a.first, b.first) < 0; });
        for (const auto &[name, key] : entries)
            GroupBox->addItem(name, key);
    }
    VatBox->clear();
    // The bound is included: if GetVatNumber() gives 3, the box holds the four codes 0 to 3.
    for (int code = 0; code <= GetVatNumber(); ++code)
        VatBox->addItem(GetVatName(code), qint64(code));
    UnitBox->clear();
    UnitBox->addItem(QString(), qint64(0));
    // Without a units list the box offers just the blank unit 0, and ShowProduct adds the
    // product's own unit when it has another.
    if (TUnitsList *units = UnitsList(settings.DataPath))
        for (int i = 0; i < units->Count(); ++i)
            UnitBox->addItem(units->Items(i)->Name(), qint64(units->Items(i)->ID()));
    SaleAccount->SetAccountList(&Accounts());
    VatAccount->SetAccountList(&Accounts());

    CreateProductSelections();
    const QString titles[8] = {settings.BrandTitle,       settings.DepartmentTitle,  settings.CategoryTitle,
                               settings.VareityTitle,     settings.ProdSelector[0], settings.ProdSelector[1],
                               settings.ProdSelector[2], settings.ProdSelector[3]};
    const char *defaults[4] = {"Brand", "Department", "Category", "Variety"};
    auto *form = static_cast<QFormLayout *>(SelectorsTab->layout());
    // A field index exists only when the field count is greater than it, so this tests whether the
    // table reaches as far as the fourth free selector.
    const bool hasSelectorFields = FProduct->Product.FieldCount() > PR_EX_SELECTION4;
    for (int kind = 1; kind <= 8; ++kind) {
        QComboBox *box = SelectorBoxes[size_t(kind - 1)];
        box->clear();
        box->addItem(QString(), qint64(0));
        const TSelectionList *list = ProductSelections().List(kind);
        if (list)
            for (const TSelectionEntry &entry : *list)
                box->addItem(entry.Text, qint64(entry.ID));
        // A title of spaces counts as no title. Types 1 to 4 then fall back to a fixed name and
        // always show; types 5 to 8 have no fallback, so without a title their row is hidden.
        QString title = titles[kind - 1].trimmed();
        if (title.isEmpty() && kind <= 4)
            title = Tr(defaults[kind - 1]);
        // The free selectors only where the installation names them and the table has them.
        const bool shown = (kind <= 4 || !title.isEmpty()) && (kind <= 4 || hasSelectorFields);
        form->setRowVisible(kind - 1, shown);
        // The constructor added the rows without a caption, so the first fill has no label to find
        // and creates one. Later fills find that label and only change its text.
        if (auto *label = qobject_cast<QLabel *>(form->labelForField(box)))
            label->setText(title);
        else
            form->setWidget(kind - 1, QFormLayout::LabelRole, new QLabel(title));
    }

    LanguageBox->clear();
    // The empty field name makes ReadNames take the second column as the language's name. The ID
    // becomes the item data that ShowDescriptions searches for.
    for (const auto &[name, id] : ReadNames(settings.ClientsPath, QStringLiteral("Language.DB"), QString()))
        LanguageBox->addItem(name, id);
    FFilling = false;
}

void TRetailProdDlg::ShowProduct()
{
    const TRowValues &row = FProduct->Product;
    const int decimals = DravikSettings().CurrencyDecimals;
    auto text = [&row](int field) { return row.Value(field).toString(); };
    // Limits typing to the size of the text field, so that a name is not longer than its column. A
    // field that is no text or that the table lacks gets 32767, the ordinary limit of a QLineEdit;
    // setting it also lifts a limit left from the product shown before.
    auto fit = [&row](QLineEdit *edit, int field) {
        edit->setMaxLength(field < row.FieldCount() && row.Field(field).Type == ftString ? row.Field(field).Size : 32767);
    };
    FFilling = true;
    PluEdit->setText(FProduct->IsNew() ? Tr("(new)") : QString::number(FProduct->PLU()));
    fit(ArticleEdit, PR_EX_ARTICLE);
    fit(NameEdit, PR_NAME);
    fit(LongNameEdit, PR_LONGNAME);
    ArticleEdit->setText(text(PR_EX_ARTICLE));
    NameEdit->setText(text(PR_NAME));
    LongNameEdit->setText(text(PR_LONGNAME));
    // The group is compared by its trimmed key. An unknown key is shown as it is, since there is
    // no path to show for it.
    const QString group = text(PR_GROUP).trimmed();
    ChooseData(GroupBox, group, group);
    const qint64 vat = row.Value(PR_VATID).toLongLong();
    ChooseData(VatBox, vat, GetVatName(int(vat)));
    const qint64 unit = row.Value(PR_UNITS).toLongLong();
    ChooseData(UnitBox, unit, QString::number(unit));
    SaleAccount->SetAccountID(int(row.Value(PR_SALEACC).toLongLong()));
    VatAccount->SetAccountID(int(row.Value(PR_VATACC).toLongLong()));
    // Cleared after both accounts are set, so that filling the controls does not count as a choice
    // by the user.
    FSaleAccountTouched = FVatAccountTouched = false;
    for (int level = 0; level < 8; ++level) {
        const QVariant value = row.Value(PR_PRICE1 + level);
        // The text is remembered exactly as shown. Collect compares the edit with it and leaves
        // the price field alone when they are equal, so merely opening and accepting a product
        // does not rewrite its prices.
        FShownPrices[size_t(level)] = AmountText(value.isValid() ? value.value<Money>() : Money(), decimals);
        PriceEdits[size_t(level)]->setText(FShownPrices[size_t(level)]);
    }
    SaleProductBox->setChecked(row.Value(PR_EX_SALEPROD).toBool());
    StockItemBox->setChecked(row.Value(PR_EX_STOCKPROD).toBool());
    TicketBox->setChecked(FProduct->IsTicket());
    DeletedBox->setChecked(row.Value(PR_DELETED).toBool());
    // Selector types run from 1 to 8 but both arrays from 0. An ID that is missing from its list
    // shows as a number and is kept.
    for (int kind = 1; kind <= 8; ++kind) {
        const qint64 id = row.Value(SelectorFields[kind - 1]).toLongLong();
        ChooseData(SelectorBoxes[size_t(kind - 1)], id, QString::number(id));
    }
    FFilling = false;
}

void TRetailProdDlg::ShowDescriptions()
{
    FFilling = true;
    // No row owns the text in the editor now. It still comes from the product shown before, and
    // with an old row number DescriptionRowChanged would store it in a row of the new product.
    FDescriptionRow = -1;
    DescriptionGrid->setRowCount(0);
    const TDescriptionList &list = FProduct->Descriptions;
    for (int i = 0; i < list.Count(); ++i) {
        const TProductImageDescription &description = *list.Items(i);
        const int row = DescriptionGrid->rowCount();
        DescriptionGrid->insertRow(row);
        const int language = LanguageBox->findData(description.LID);
        auto *languageCell = TextCell(language >= 0 ? LanguageBox->itemText(language) : QString::number(description.LID), false);
        // The language cell carries what the grid does not show: language ID, record number,
        // description ID and, in the last role, the long text. Collect reads the roles in the same
        // order, so the two have to change together.
        languageCell->setData(Qt::UserRole, description.LID);
        languageCell->setData(Qt::UserRole + 1, description.RecNo);
        languageCell->setData(Qt::UserRole + 2, description.ID);
        languageCell->setData(Qt::UserRole + 3, description.FDescription);
        DescriptionGrid->setItem(row, dcLanguage, languageCell);
        DescriptionGrid->setItem(row, dcName, TextCell(description.FName));
        DescriptionGrid->setItem(row, dcLongName, TextCell(description.FLongName));
    }
    DescriptionGrid->resizeColumnToContents(dcLanguage);
    DescriptionGrid->setColumnWidth(dcName, 220);
    DescriptionEdit->clear();
    FFilling = false;
    if (DescriptionGrid->rowCount() > 0)
        DescriptionGrid->setCurrentCell(0, dcName);
    // With an empty grid no cell becomes current and no signal comes, so this call is what clears
    // and disables the editor. With rows it only stores and shows the same text again.
    DescriptionRowChanged();
}

// Keeps the one editor in step with the grid: the text goes back to the row in FDescriptionRow,
// then the current row's text is loaded. Collect also calls it, because text typed last is still
// only in the editor.
void TRetailProdDlg::DescriptionRowChanged()
{
    if (FFilling)
        return;
    // The text shown goes back to the row it belongs to.
    if (FDescriptionRow >= 0 && FDescriptionRow < DescriptionGrid->rowCount())
        if (QTableWidgetItem *cell = DescriptionGrid->item(FDescriptionRow, dcLanguage))
            cell->setData(Qt::UserRole + 3, MemoTextToStore(cell->data(Qt::UserRole + 3).toString(), *DescriptionEdit));
    // Set only after the old text is stored, since the lines above need the former row. Without a
    // current row it becomes -1, and the editor is emptied and disabled.
    FDescriptionRow = DescriptionGrid->currentRow();
    const bool any = FDescriptionRow >= 0;
    DescriptionEdit->setEnabled(any);
    DescriptionEdit->setPlainText(any ? CellData(DescriptionGrid, FDescriptionRow, dcLanguage, Qt::UserRole + 3).toString() : QString());
}

void TRetailProdDlg::AddDescription()
{
    if (LanguageBox->currentIndex() < 0)
        return;
    const int language = LanguageBox->currentData().toInt();
    // Each language has at most one row added here: asking for one that is already listed selects
    // its row instead.
    for (int row = 0; row < DescriptionGrid->rowCount(); ++row)
        if (CellData(DescriptionGrid, row, dcLanguage, Qt::UserRole).toInt() == language) {
            DescriptionGrid->setCurrentCell(row, dcName);
            return;
        }
    const int row = DescriptionGrid->rowCount();
    DescriptionGrid->insertRow(row);
    auto *languageCell = TextCell(LanguageBox->currentText(), false);
    languageCell->setData(Qt::UserRole, language);
    // Record number and ID are 0 because the row was not read from a table.
    languageCell->setData(Qt::UserRole + 1, qint64(0));
    languageCell->setData(Qt::UserRole + 2, 0);
    languageCell->setData(Qt::UserRole + 3, QString());
    DescriptionGrid->setItem(row, dcLanguage, languageCell);
    // A new language starts from the product's own names.
    DescriptionGrid->setItem(row, dcName, TextCell(NameEdit->text()));
    DescriptionGrid->setItem(row, dcLongName, TextCell(LongNameEdit->text()));
    // Making the row current stores the text of the row shown before and loads this one's empty
    // text, so the language cell with its data has to be in place first.
    DescriptionGrid->setCurrentCell(row, dcName);
}

void TRetailProdDlg::RefreshPackageChoices()
{
    // The packages the grid lists now, by ID: the single item first.
    QList<std::pair<QString, int>> packages = {{Tr("Single item"), 0}};
    // Names and IDs come from the grid, not from the product, so packages added, renamed or
    // removed in this dialog count at once, before anything is saved.
    for (int row = 0; row < PackageGrid->rowCount(); ++row)
        packages.append({CellText(PackageGrid, row, pcName), CellData(PackageGrid, row, pcName, Qt::UserRole).toInt()});
    // `own` is the package whose box it is: a package does not hold itself.
    auto refill = [&packages](QComboBox *box, std::optional<int> own) {
        // The choice is remembered by package ID, because its position in the box can change when
        // the list is rebuilt.
        const QVariant chosen = box->currentData();
        box->clear();
        // An empty `own` is unequal to every ID, so a barcode box gets all packages, while a
        // package's box leaves out that package. ID 0 is always offered.
        for (const auto &[name, id] : packages)
            if (id == 0 || id != own)
                box->addItem(name, id);
        // The ID survives even when its package is gone: if package 12 was removed, a barcode that
        // pointed to it shows "12" and still holds 12 until the user chooses something else.
        ChooseData(box, chosen.isValid() ? chosen : QVariant(0), chosen.toString());
    };
    for (int row = 0; row < BarcodeGrid->rowCount(); ++row)
        if (auto *box = qobject_cast<QComboBox *>(BarcodeGrid->cellWidget(row, bcPackage)))
            refill(box, std::nullopt);
    for (int row = 0; row < PackageGrid->rowCount(); ++row)
        if (auto *box = qobject_cast<QComboBox *>(PackageGrid->cellWidget(row, pcContains))) {
            refill(box, CellData(PackageGrid, row, pcName, Qt::UserRole).toInt());
            // The entry for ID 0 is always first. For a barcode it means the single item, but in
            // this column it means that the package holds no other package.
            box->setItemText(0, Tr("nothing"));
        }
}

void TRetailProdDlg::ShowPackages()
{
    FFilling = true;
    ClearGrid(PackageGrid);
    const TPackageList &list = *FProduct->Packages;
    for (int i = 0; i < list.Count(); ++i) {
        const TPackage &package = *list.Items(i);
        const int row = PackageGrid->rowCount();
        PackageGrid->insertRow(row);
        auto *name = TextCell(package.Name);
        // The name cell carries the package ID in the first role and the record number in the
        // second. The barcode cells use the opposite order.
        name->setData(Qt::UserRole, int(package.ID));
        name->setData(Qt::UserRole + 1, package.RecNo);
        PackageGrid->setItem(row, pcName, name);
        PackageGrid->setItem(row, pcQty, TextCell(QString::number(package.Qty), true, true));
        PackageGrid->setItem(row, pcItems, TextCell(QString::number(package.ItemsQty), true, true));
        auto *contains = new QComboBox;
        // A nameless item holds the contained package's ID for the moment. That package may stand
        // in a row not filled yet, so the names come from RefreshPackageChoices once all rows
        // exist.
        contains->addItem(QString(), package.Contain);
        PackageGrid->setCellWidget(row, pcContains, contains);
        PackageGrid->setItem(row, pcWidth, TextCell(package.Width.ToPlainString(), true, true));
        PackageGrid->setItem(row, pcHeight, TextCell(package.Height.ToPlainString(), true, true));
        PackageGrid->setItem(row, pcDepth, TextCell(package.Depth.ToPlainString(), true, true));
        PackageGrid->setItem(row, pcWeight, TextCell(package.Weight.ToPlainString(), true, true));
        PackageGrid->setItem(row, pcDefault, FlagCell(package.Default));
        PackageGrid->setItem(row, pcNotOrderable, FlagCell(package.NotOrderable));
    }
    // The columns are hidden when the table has no such field. Their cells are filled all the
    // same, because Collect reads them in any case.
    PackageGrid->setColumnHidden(pcDefault, !FProduct->PackageDefaultField);
    PackageGrid->setColumnHidden(pcNotOrderable, !FProduct->PackageNotOrderableField);
    PackageGrid->setColumnWidth(pcName, 150);
    for (int column = pcQty; column <= pcDefault; ++column)
        PackageGrid->setColumnWidth(column, column == pcContains ? 130 : 60);
    FFilling = false;
    RefreshPackageChoices();
}

void TRetailProdDlg::AddPackage()
{
    const int row = PackageGrid->rowCount();
    // Setting the cells raises cellChanged, which would refresh the choices with a row that is
    // only half there. The refresh follows once, after the row is complete.
    FFilling = true;
    PackageGrid->insertRow(row);
    auto *name = TextCell(QString());
    // The package gets its ID right away instead of at saving, so that barcodes and other packages
    // can already refer to it.
    name->setData(Qt::UserRole, FProduct->NewPackageID());
    name->setData(Qt::UserRole + 1, qint64(0));
    PackageGrid->setItem(row, pcName, name);
    PackageGrid->setItem(row, pcQty, TextCell(QStringLiteral("1"), true, true));
    PackageGrid->setItem(row, pcItems, TextCell(QStringLiteral("1"), true, true));
    auto *contains = new QComboBox;
    contains->addItem(QString(), 0);
    PackageGrid->setCellWidget(row, pcContains, contains);
    for (int column : {pcWidth, pcHeight, pcDepth, pcWeight})
        PackageGrid->setItem(row, column, TextCell(QStringLiteral("0"), true, true));
    PackageGrid->setItem(row, pcDefault, FlagCell(false));
    PackageGrid->setItem(row, pcNotOrderable, FlagCell(false));
    FFilling = false;
    RefreshPackageChoices();
    PackageGrid->setCurrentCell(row, pcName);
    PackageGrid->editItem(PackageGrid->item(row, pcName));
}

void TRetailProdDlg::ShowBarcodes()
{
    FFilling = true;
    // Clears the rows along with their package boxes, which plain removal of the rows would not do
    // as fully.
    ClearGrid(BarcodeGrid);
    const TBarcodeList &list = FProduct->Barcodes;
    for (int i = 0; i < list.Count(); ++i) {
        const TBarcode &barcode = *list.Items(i);
        const int row = BarcodeGrid->rowCount();
        BarcodeGrid->insertRow(row);
        auto *code = TextCell(barcode.Value.trimmed());
        // The record number is in the first role and the barcode's ID in the second, the reverse
        // of the package name cell. Collect reads them in this order.
        code->setData(Qt::UserRole, barcode.RecNo);
        code->setData(Qt::UserRole + 1, barcode.ID);
        BarcodeGrid->setItem(row, bcBarcode, code);
        // As with the packages, an item without a name holds the package ID until
        // RefreshPackageChoices builds the real list around it.
        auto *package = new QComboBox;
        package->addItem(QString(), barcode.PackageID);
        BarcodeGrid->setCellWidget(row, bcPackage, package);
        BarcodeGrid->setItem(row, bcItems, TextCell(QString::number(barcode.ItemQty), true, true));
    }
    BarcodeGrid->setColumnHidden(bcItems, !FProduct->BarcodeQtyField);
    BarcodeGrid->setColumnWidth(bcBarcode, 200);
    BarcodeGrid->setColumnWidth(bcPackage, 200);
    FFilling = false;
    RefreshPackageChoices();
}

void TRetailProdDlg::AddBarcode()
{
    const int row = BarcodeGrid->rowCount();
    // FFilling is not needed here, since no handler is connected to changes of the barcode grid's
    // cells.
    BarcodeGrid->insertRow(row);
    auto *code = TextCell(QString());
    code->setData(Qt::UserRole, qint64(0));
    code->setData(Qt::UserRole + 1, 0);
    BarcodeGrid->setItem(row, bcBarcode, code);
    auto *package = new QComboBox;
    package->addItem(QString(), 0);
    BarcodeGrid->setCellWidget(row, bcPackage, package);
    // Starts at 1 because Collect refuses a barcode that stands for fewer items than that. The
    // cell is needed even when the column is hidden.
    BarcodeGrid->setItem(row, bcItems, TextCell(QStringLiteral("1"), true, true));
    RefreshPackageChoices();
    BarcodeGrid->setCurrentCell(row, bcBarcode);
    BarcodeGrid->editItem(code);
}

// Takes the row out of the grid only; without a current row nothing happens. The product's own
// lists change when Collect rebuilds them from the grids, so Cancel drops the removal.
void TRetailProdDlg::RemoveSelectedRow(QTableWidget *grid)
{
    const int row = grid->currentRow();
    if (row >= 0)
        RemoveGridRow(grid, row);
}

void TRetailProdDlg::ShowPictures()
{
    const TProductImage &image = FProduct->Image;
    const QImage picture = image.PosImage();
    // The picture is scaled to fit 172 by 172, the label's 180 less 8 for the frame, with its
    // proportions kept: one of 400 by 200 becomes 172 by 86.
    PictureLabel->setPixmap(picture.isNull() ? QPixmap()
                                             : QPixmap::fromImage(picture.scaled(PictureLabel->size() - QSize(8, 8), Qt::KeepAspectRatio,
                                                                                 Qt::SmoothTransformation)));
    PictureLabel->setText(picture.isNull() ? Tr("No picture") : QString());
    PriceListBox->setChecked(image.InPriceList());
    CatalogBox->setChecked(image.InCatalog());
    ExportBox->setChecked(image.InExport());
    PriceListPictureBox->setCurrentIndex(PriceListPictureBox->findData(image.PriceListPicture()));
    CatalogPictureBox->setCurrentIndex(CatalogPictureBox->findData(image.CatalogPicture()));
    ExportPictureBox->setCurrentIndex(ExportPictureBox->findData(image.InExportPicture()));
    CatalogNrEdit->setText(image.CatalogNr().trimmed());
    ExportRefEdit->setText(image.InExportRef().trimmed());
    InternetPictureEdit->setText(image.InternetPicture.trimmed());
    DTPPictureEdit->setText(image.DTPPicture.trimmed());
    const QStringList &fields = FProduct->ImageFields;
    // A control can only be used where the picture table has the field behind it. Disabled
    // controls keep showing their value, and Collect still reads them.
    auto has = [&fields](const char *name) { return fields.contains(QString::fromLatin1(name)); };
    for (QWidget *control : {static_cast<QWidget *>(PriceListBox), static_cast<QWidget *>(PriceListPictureBox)})
        control->setEnabled(has("PRICELIST"));
    for (QWidget *control : {static_cast<QWidget *>(CatalogBox), static_cast<QWidget *>(CatalogPictureBox)})
        control->setEnabled(has("CATALOG"));
    for (QWidget *control : {static_cast<QWidget *>(ExportBox), static_cast<QWidget *>(ExportPictureBox)})
        control->setEnabled(has("EXPORT"));
    CatalogNrEdit->setEnabled(has("CATALOG_NR"));
    ExportRefEdit->setEnabled(has("EXPORT_REF"));
    InternetPictureEdit->setEnabled(has("I_IMAGE"));
    DTPPictureEdit->setEnabled(has("D_IMAGE"));
}

void TRetailProdDlg::ShowLabels()
{
    FFilling = true;
    ClearGrid(LabelGrid);
    // The label texts are read again for each product shown, from the retail folder of that
    // product. When the table is missing the boxes offer just the blank text and the label's own
    // one.
    const QList<std::pair<QString, int>> texts = ReadNames(FProduct->Places().RetailPath, QStringLiteral("LblText.DBF"), QStringLiteral("BODY"));
    const TLabelList &list = FProduct->Labels;
    for (int i = 0; i < list.Count(); ++i) {
        const TProductLabel &label = *list.Items(i);
        // Row i is label i of the product. Collect pairs them by this position, so the rows may
        // not be sorted or removed.
        LabelGrid->insertRow(i);
        auto *name = FlagCell(label.Selected);
        name->setText(label.Name);
        LabelGrid->setItem(i, lcLabel, name);
        auto *text = new QComboBox;
        text->addItem(QString(), 0);
        for (const auto &[body, id] : texts)
            text->addItem(body, id);
        // A text ID that the table lacks shows as a number and is kept. ID 0 finds the blank entry
        // added first.
        ChooseData(text, label.TextID, QString::number(label.TextID));
        LabelGrid->setCellWidget(i, lcText, text);
        LabelGrid->setItem(i, lcDivisor, TextCell(QString::number(label.Divisor), true, true));
        LabelGrid->setItem(i, lcFixed, TextCell(QString::number(label.FixedQty), true, true));
        LabelGrid->setItem(i, lcUseFixed, FlagCell(label.UseFixed));
    }
    // These three columns show only for an extended label list. Their cells exist either way,
    // because Collect parses the divisor and fixed quantity of each row.
    for (int column : {lcDivisor, lcFixed, lcUseFixed})
        LabelGrid->setColumnHidden(column, !list.Extended);
    LabelGrid->setColumnWidth(lcLabel, 160);
    LabelGrid->setColumnWidth(lcText, 240);
    FFilling = false;
}

void TRetailProdDlg::ShowEntrance()
{
    // removeRow also deletes the widgets of the row, after which the pointers in FEntranceControls
    // lead nowhere. The list therefore has to be cleared before anything uses it again.
    while (EntranceForm->rowCount() > 0)
        EntranceForm->removeRow(0);
    FEntranceControls.clear();
    const TRowValues &row = FProduct->EntranceRow;
    // Without a bound entrance row the form stays empty, and UpdateTabs hides the tab.
    if (!row.Bound())
        return;
    for (int i = 0; i < row.FieldCount(); ++i) {
        const TRowField &field = row.Field(i);
        // The columns PLU and ID and the blob columns get no control. Since Collect goes through
        // the controls, it does not write these columns either.
        if (field.Name.compare(QLatin1String("PLU"), Qt::CaseInsensitive) == 0
            || field.Name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0 || IsBlobType(field.Type))
            continue;
        auto control = std::make_unique<TEntranceControl>();
        control->Field = i;
        control->Type = field.Type;
        control->Column = field.Name;
        const QVariant value = row.Value(i);
        QWidget *widget = nullptr;
        if (field.Type == ftBoolean) {
            control->Check = new QCheckBox;
            control->Check->setChecked(value.toBool());
            widget = control->Check;
        } else if (field.Type == ftDate) {
            control->Date = new TDateBox;
            control->Date->setCalendarPopup(true);
            // A date box has no empty state of its own. At its minimum date it shows the special
            // text instead, which is a space because an empty special text would switch the
            // feature off.
            control->Date->setMinimumDate(BlankDate);
            control->Date->setSpecialValueText(QStringLiteral(" "));
            control->Date->setDate(value.toDate().isValid() ? value.toDate() : BlankDate);
            widget = control->Date;
        } else {
            control->Edit = new QLineEdit;
            if (field.Type == ftString)
                control->Edit->setMaxLength(field.Size);
            // Admits digits with an optional minus in front. A lone "-" also gets through the
            // pattern, so ReadWhole in Collect still has to check the text.
            if (IsWholeNumberField(field.Type))
                control->Edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*")), control->Edit));
            // An amount without a value gives an empty text, not "0", so that Collect can tell a
            // blank from a zero.
            control->Edit->setText(IsAmountField(field.Type) && value.isValid() ? value.value<Money>().ToPlainString() : value.toString());
            widget = control->Edit;
        }
        widget->setObjectName(QStringLiteral("Entrance_%1").arg(field.Name.toUpper()));
        EntranceForm->addRow(EntranceCaption(field.Name), widget);
        FEntranceControls.push_back(std::move(control));
    }
}

// Shows only the tabs for which the product has tables. The entrance tab also follows the ticket
// box, so it appears and goes as the user toggles it. Needs a loaded product.
void TRetailProdDlg::UpdateTabs()
{
    const TRetailProduct &product = *FProduct;
    Tabs->setTabVisible(Tabs->indexOf(DescriptionsTab), product.HasDescriptions);
    Tabs->setTabVisible(Tabs->indexOf(BarcodesTab), product.HasBarcodes);
    Tabs->setTabVisible(Tabs->indexOf(PackagesTab), product.HasPackages);
    Tabs->setTabVisible(Tabs->indexOf(LabelsTab), product.HasLabels && product.Labels.Count() > 0);
    Tabs->setTabVisible(Tabs->indexOf(EntranceTab), TicketBox->isChecked() && product.EntranceRow.Bound());
}

// ---- saving ----

bool TRetailProdDlg::Refuse(QWidget *control, const QString &reason)
{
    // Climbs from the control to the page that holds it, however deep it sits: a price edit lies
    // in a group box inside the General tab. The page has to be in front before the control can
    // take the focus.
    for (QWidget *page = control; page; page = page->parentWidget())
        if (Tabs->indexOf(page) >= 0) {
            Tabs->setCurrentWidget(page);
            break;
        }
    control->setFocus();
    MessageBoxes::ShowError(reason, MessageBoxes::OkButton);
    // Always false, so that Collect can show the reason and give up in a single return statement.
    return false;
}

// Copies the controls into the product and stops at the first bad input, having shown the reason
// and led the user to it. The product may then be partly updated. That does no harm to a second
// attempt, which writes the fields again and rebuilds the lists from the grids.
bool TRetailProdDlg::Collect()
{
    TRetailProduct &product = *FProduct;
    TRowValues &row = product.Product;
    if (NameEdit->text().trimmed().isEmpty()) {
        RefuseField(NameEdit, Translate(QStringLiteral("Enter the product's name.")));
        return false;
    }
    // A new product shows its name where no long name is given.
    if (product.IsNew() && LongNameEdit->text().trimmed().isEmpty())
        LongNameEdit->setText(NameEdit->text().trimmed());
    row.SetValue(PR_EX_ARTICLE, ArticleEdit->text());
    row.SetValue(PR_NAME, NameEdit->text());
    row.SetValue(PR_LONGNAME, LongNameEdit->text());
    row.SetValue(PR_GROUP, GroupBox->currentData());
    row.SetValue(PR_VATID, VatBox->currentData());
    row.SetValue(PR_UNITS, UnitBox->currentData());
    // An account the user did not pick keeps the number in the row, whatever the lookup control
    // makes of it.
    if (FSaleAccountTouched)
        row.SetValue(PR_SALEACC, SaleAccount->GetAccountID());
    if (FVatAccountTouched)
        row.SetValue(PR_VATACC, VatAccount->GetAccountID());
    for (int level = 0; level < 8; ++level) {
        QLineEdit *edit = PriceEdits[size_t(level)];
        if (edit->text().trimmed() == FShownPrices[size_t(level)])
            continue;   // as read, to the last decimal
        Money price;
        // A price edit that was emptied reads as 0 and is stored as such; only text that is no
        // amount is refused.
        if (!ReadAmount(edit->text(), price))
            return Refuse(edit, Tr("The price of %1 is not an amount: %2").arg(PriceLevelName(level + 1), edit->text()));
        row.SetValue(PR_PRICE1 + level, QVariant::fromValue(price));
    }
    row.SetValue(PR_EX_SALEPROD, SaleProductBox->isChecked());
    row.SetValue(PR_EX_STOCKPROD, StockItemBox->isChecked());
    row.SetValue(PR_DELETED, DeletedBox->isChecked());
    product.SetTicket(TicketBox->isChecked());
    for (int kind = 1; kind <= 8; ++kind)
        row.SetValue(SelectorFields[kind - 1], SelectorBoxes[size_t(kind - 1)]->currentData());

    if (product.HasDescriptions) {
        // Text typed last is still only in the editor, as the current row did not change since. It
        // has to go to its row before the rows are read.
        DescriptionRowChanged();
        product.Descriptions.Clear();
        for (int i = 0; i < DescriptionGrid->rowCount(); ++i) {
            TProductImageDescription *description = product.Descriptions.CreateNewDescription();
            description->LID = CellData(DescriptionGrid, i, dcLanguage, Qt::UserRole).toInt();
            description->RecNo = CellData(DescriptionGrid, i, dcLanguage, Qt::UserRole + 1).toLongLong();
            description->ID = CellData(DescriptionGrid, i, dcLanguage, Qt::UserRole + 2).toInt();
            description->FDescription = CellData(DescriptionGrid, i, dcLanguage, Qt::UserRole + 3).toString();
            description->FName = CellText(DescriptionGrid, i, dcName);
            description->FLongName = CellText(DescriptionGrid, i, dcLongName);
        }
    }

    if (product.HasPackages) {
        product.Packages->Clear();
        for (int i = 0; i < PackageGrid->rowCount(); ++i) {
            // The package is handed to the list only after all its cells were read, so one with a
            // bad quantity or size is dropped and never enters the list.
            auto package = std::make_unique<TPackage>();
            package->ID = CellData(PackageGrid, i, pcName, Qt::UserRole).toInt();
            package->RecNo = CellData(PackageGrid, i, pcName, Qt::UserRole + 1).toLongLong();
            package->Name = CellText(PackageGrid, i, pcName);
            if (!ReadInt(CellText(PackageGrid, i, pcQty), package->Qty) || !ReadInt(CellText(PackageGrid, i, pcItems), package->ItemsQty)) {
                PackageGrid->setCurrentCell(i, pcQty);
                return Refuse(PackageGrid, Tr("The package %1 has a quantity that is not a whole number.").arg(package->Name));
            }
            if (auto *contains = qobject_cast<QComboBox *>(PackageGrid->cellWidget(i, pcContains)))
                package->Contain = contains->currentData().toInt();
            // The order has to match the grid's columns from width to weight: the column's
            // distance from pcWidth is the index here, so the depth column, two further, fills the
            // third entry.
            Money *sizes[] = {&package->Width, &package->Height, &package->Depth, &package->Weight};
            for (int column = pcWidth; column <= pcWeight; ++column)
                if (!ReadAmount(CellText(PackageGrid, i, column), *sizes[column - pcWidth])) {
                    PackageGrid->setCurrentCell(i, column);
                    return Refuse(PackageGrid, Tr("The package %1 has a size or weight that is not a number.").arg(package->Name));
                }
            package->Default = CellChecked(PackageGrid, i, pcDefault);
            package->NotOrderable = CellChecked(PackageGrid, i, pcNotOrderable);
            product.Packages->Add(std::move(package));
        }
    }

    if (product.HasBarcodes) {
        product.Barcodes.Clear();
        for (int i = 0; i < BarcodeGrid->rowCount(); ++i) {
            TBarcode *barcode = product.Barcodes.Add();
            barcode->Value = CellText(BarcodeGrid, i, bcBarcode);
            barcode->RecNo = CellData(BarcodeGrid, i, bcBarcode, Qt::UserRole).toLongLong();
            barcode->ID = CellData(BarcodeGrid, i, bcBarcode, Qt::UserRole + 1).toInt();
            if (auto *package = qobject_cast<QComboBox *>(BarcodeGrid->cellWidget(i, bcPackage)))
                barcode->PackageID = package->currentData().toInt();
            // A blank cell reads as 0 and is thus refused too.
            if (!ReadInt(CellText(BarcodeGrid, i, bcItems), barcode->ItemQty) || barcode->ItemQty < 1) {
                BarcodeGrid->setCurrentCell(i, bcItems);
                return Refuse(BarcodeGrid, Tr("The barcode %1 stands for a number of items that is not a whole number above 0.").arg(barcode->Value));
            }
        }
    }

    TProductImage &image = product.Image;
    image.SetInPriceList(PriceListBox->isChecked());
    image.SetInCatalog(CatalogBox->isChecked());
    image.SetInExport(ExportBox->isChecked());
    image.SetPriceListPicture(PriceListPictureBox->currentData().toInt());
    image.SetCatalogPicture(CatalogPictureBox->currentData().toInt());
    image.SetInExportPicture(ExportPictureBox->currentData().toInt());
    image.SetCatalogNr(CatalogNrEdit->text().trimmed());
    image.SetInExportRef(ExportRefEdit->text().trimmed());
    image.InternetPicture = InternetPictureEdit->text().trimmed();
    image.DTPPicture = DTPPictureEdit->text().trimmed();

    // Labels are changed in place by position, unlike the lists above that are rebuilt, since rows
    // can be neither added nor removed on that tab. The double bound keeps both the grid and the
    // list from being overrun.
    for (int i = 0; i < LabelGrid->rowCount() && i < product.Labels.Count(); ++i) {
        TProductLabel &label = *product.Labels.Items(i);
        label.Selected = CellChecked(LabelGrid, i, lcLabel);
        if (auto *text = qobject_cast<QComboBox *>(LabelGrid->cellWidget(i, lcText)))
            label.TextID = text->currentData().toInt();
        if (!ReadInt(CellText(LabelGrid, i, lcDivisor), label.Divisor) || !ReadInt(CellText(LabelGrid, i, lcFixed), label.FixedQty)) {
            LabelGrid->setCurrentCell(i, lcDivisor);
            return Refuse(LabelGrid, Tr("The label %1 has a quantity that is not a whole number.").arg(label.Name));
        }
        label.UseFixed = CellChecked(LabelGrid, i, lcUseFixed);
    }

    for (const auto &control : FEntranceControls) {
        QVariant value;
        if (control->Check) {
            value = control->Check->isChecked();
        } else if (control->Date) {
            // The blank date leaves the value invalid, which stands for an empty field below.
            if (control->Date->date() != BlankDate)
                value = control->Date->date();
        } else {
            const QString text = control->Edit->text().trimmed();
            const QString caption = EntranceCaption(control->Column);
            if (IsWholeNumberField(control->Type)) {
                qint64 number = 0;
                if (!ReadWhole(text, number))
                    return Refuse(control->Edit, Tr("%1 is not a whole number: %2").arg(caption, text));
                // ReadWhole gives 0 for a blank text, so the text decides: blank becomes an empty
                // field, while a typed "0" is stored as the number 0.
                value = text.isEmpty() ? QVariant() : QVariant(number);
            } else if (IsAmountField(control->Type)) {
                Money amount;
                if (!ReadAmount(text, amount))
                    return Refuse(control->Edit, Tr("%1 is not a number: %2").arg(caption, text));
                value = text.isEmpty() ? QVariant() : QVariant::fromValue(amount);
            } else {
                // A time may be left blank. Other text columns take whatever was typed, trimmed.
                if (IsTimeColumn(control->Column) && !text.isEmpty() && !IsTimeText(text))
                    return Refuse(control->Edit, Tr("%1 is not a time of day: %2").arg(caption, text));
                value = text;
            }
        }
        // A blank left blank stays as it was read.
        if (!value.isValid() && !product.EntranceRow.Loaded(control->Field).isValid())
            continue;
        // An empty value gets here only when the field held something as it was read, so clearing
        // a field is stored as a change.
        product.EntranceRow.SetValue(control->Field, value);
    }
    return true;
}

// Collects and saves, and tells whether the dialog may close. FSaved becomes true only when Save
// really ran.
bool TRetailProdDlg::TryAccept()
{
    if (!FProduct || !Collect())
        return false;
    // Nothing changed is a good answer without a save. FSaved stays false, which Add and Change
    // use to tell the two apart.
    if (!FProduct->Modified())
        return true;
    // A new product has no number to name in an error message, so 0 selects the other wording.
    const int plu = FProduct->IsNew() ? 0 : FProduct->PLU();
    const QString action = plu ? Tr("save product %1").arg(plu) : Tr("add the product");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // A key generator set on the dialog goes before the general one.
        FProduct->Save(KeyGen ? KeyGen : KeyGenerator(), DravikSettings().CurrentUserName);
    } catch (const std::exception &e) {
        // The wait cursor is taken back before the message shows, or it would stay over the
        // message box. The dialog stays open with the input intact, so the user can try again.
        QApplication::restoreOverrideCursor();
        MessageBoxes::ShowError(CanNotText(action, QString::fromUtf8(e.what())), MessageBoxes::OkButton);
        return false;
    }
    QApplication::restoreOverrideCursor();
    FSaved = true;
    return true;
}
