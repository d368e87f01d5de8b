/*
 * Builds and runs the editor for one supplier, for adding as well as changing. The constructor
 * lays out the widgets and registers edits and account lookups under their table field names;
 * Prepare then fills the choice lists. Change loads a row and keeps a snapshot of what the widgets
 * show; on OK, CanCloseOnOk calls Store, which compares a fresh snapshot with it and writes the
 * differences. FID links these steps, 0 meaning a supplier not stored yet. Stations, mapping rows
 * and the supplier's row are committed as one change, and a changed standard discount is carried
 * on afterwards.
 */
#include "purchasing/suppliers/VendorDlg.h"

#include "core/AccountLookup.h"
#include "core/Accounts.h"
#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "foundation/QIni.h"
#include "foundation/ValidityEx.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/os/Exception.h"
#include "products/ProductBase.h"
#include "products/VendorMapper.h"
#include "platform/ui/MemoText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTabWidget>
#include <QTableWidget>


namespace {

// Field is both the column name in the suppliers table and the key in FEdits or FAccounts, so Load
// and Store handle an entry by looping over those maps. Caption is the text given to Translate.
struct TEditDef {
    const char *Field;
    const char *Caption;
};

// The order is the layout: the constructor fills the first column down to "Phone" and starts the
// second at "Street". "City" has to follow "Zip/Postal Code" directly, because it is placed in the
// row just used.
const TEditDef TopEdits[] = {
    {"Vendor Name", "Company Name: "}, {"VAT Number", "VAT Number:"}, {"Contact", "Contact Person:"},
    {"RegNumber", "Nr. Chamber of Commerce:"}, {"CustomerNr", "Customer Number:"}, {"Phone", "Phone"},
    {"Street", "Address"}, {"Zip/Postal Code", "Postal Code / Place"}, {"City", ""}, {"Country", "Country"},
    {"GSM", "GSM"}, {"Fax", "Fax"}, {"E-Mail", "E-Mail"},
};
// "StandartDiscount" has to keep this spelling: Load and Store look it up by the same literal, to
// format it as money and to notice a changed discount.
const TEditDef ConditionEdits[] = {
    {"FreeDelivery", "Free of charge delivery "}, {"StandartDiscount", "Standard discount"},
    {"InvoiceDiscount", "Invoice discount"}, {"PaymentDiscount", "Payment discount"}, {"CreditLimit", "Credit limit"},
};
// The constructor cuts this list into groups by position, so an entry added or moved here needs
// groupStart there adjusted as well.
const TEditDef AccountDefs[] = {
    {"OrderAccount", "Amount"}, {"OrderDiscount", "Discount"}, {"DeliveryAccount", "Amount"},
    {"DeliveryDiscount", "Discount"}, {"InvoiceAccount", "Amount"}, {"InvDiscAccount", "Discount"},
    {"InvVatAccount", "Purchase"}, {"OverheadAccount", "Overhead"},
};

QString Name(const char *field)
{
    return QString::fromLatin1(field);
}

// Prepare and Load open the table read-only and let it close when they return, so it is not held
// open while the user edits. Store opens it again for writing and therefore has to find the row
// afresh.
void OpenSuppliers(TTable &table, bool readOnly)
{
    StockTables::OpenTable<Exception>(table, DravikSettings().StockPath, SupplierTable::VendorsTable, QString(), readOnly,
                                      QStringLiteral("open table"));
}

// The combo box of a mapping cell, its choices' numbers as item data.
QComboBox *ChoiceBox(const QList<QPair<int, QString>> &choices, int selected)
{
    auto *box = new QComboBox;
    for (const auto &[id, text] : choices)
        box->addItem(text, id);
    // findData gives -1 for a number that is not among the choices, which leaves the box blank. A
    // new row relies on this: AddMapping passes 0 and nothing is preselected.
    box->setCurrentIndex(box->findData(selected));
    return box;
}

// Reads a cell back as the number chosen, with 0 for a blank box or a cell without one.
// StageMapping skips rows holding a 0, so 0 can not serve as a real unit or supplier number here.
int ChoiceOf(QTableWidget *grid, int row, int column)
{
    auto *box = qobject_cast<QComboBox *>(grid->cellWidget(row, column));
    return box && box->currentIndex() >= 0 ? box->currentData().toInt() : 0;
}

} // namespace

TVendorDlg::TVendorDlg(QWidget *owner) : TFormCommonEditor(owner)
{
    setWindowTitle(Translate(QStringLiteral("Supplier Info")));
    auto *top = new QGridLayout;
    int row = 0, column = 0;
    for (const TEditDef &def : TopEdits) {
        auto *edit = new QLineEdit;
        FEdits[Name(def.Field)] = edit;
        // The input limit comes from the table's field list, so a text typed here is held to the
        // size given there. An edit whose name is not in that list keeps Qt's default limit.
        for (const auto &field : SupplierTable::SupplierFields())
            if (Name(field.Name) == Name(def.Field))
                edit->setMaxLength(field.Size);
        // The place shares the postal code's row and label.
        if (Name(def.Field) == QLatin1String("City")) {
            top->addWidget(edit, row - 1, column + 2);
            continue;
        }
        // The address starts the second column: the dialog stays within a small screen's height.
        if (Name(def.Field) == QLatin1String("Street")) {
            row = 0;
            column = 2;
        }
        auto *label = new QLabel(Translate(Name(def.Caption)));
        FLabels[Name(def.Field)] = label;
        label->setBuddy(edit);
        top->addWidget(label, row, column);
        // Edits of the second column span grid columns 3 and 4, except the postal code, which
        // takes column 3 alone. That leaves column 4 of the same row for the place: with column =
        // 2 it is put at column + 2 = 4, in row - 1.
        top->addWidget(edit, row, column + 1, 1, column == 0 || Name(def.Field) == QLatin1String("Zip/Postal Code") ? 1 : 2);
        ++row;
    }
    FInfo = new QPlainTextEdit;
    FInfo->setFixedHeight(54);
    // Row 6 is the first free one: both columns use rows 0 to 5, the left with six edits, the
    // right with six rows of which one is shared. A seventh row in either column would collide
    // with the remarks.
    top->addWidget(new QLabel(Translate(QStringLiteral("Remarks"))), 6, 0);
    top->addWidget(FInfo, 6, 1, 1, 4);

    // Details
    auto *details = new QWidget;
    auto *detailsLayout = new QHBoxLayout(details);
    auto *conditions = new QFormLayout;
    for (const TEditDef &def : ConditionEdits) {
        auto *edit = new QLineEdit;
        auto *label = new QLabel(Translate(Name(def.Caption)));
        FEdits[Name(def.Field)] = edit;
        FLabels[Name(def.Field)] = label;
        conditions->addRow(label, edit);
    }
    FCurrency = new QComboBox;
    conditions->addRow(Translate(QStringLiteral("Currency")), FCurrency);
    FInUse = new QCheckBox(Translate(QStringLiteral("Backorder enabled")));
    FInternational = new QCheckBox(Translate(QStringLiteral("International delivery")));
    FPreferred = new QCheckBox(Translate(QStringLiteral("Preferred Supplier")));
    FPluginBox = new QCheckBox(Translate(QStringLiteral("Export via Plug In:")));
    FPlugins = new QComboBox;
    // The box starts unchecked and toggled fires just on a change of state, so the list has to be
    // disabled by hand to match it at the start.
    FPlugins->setEnabled(false);
    for (QCheckBox *box : {FInUse, FInternational, FPreferred})
        conditions->addRow(box);
    conditions->addRow(FPluginBox, FPlugins);
    connect(FPluginBox, &QCheckBox::toggled, FPlugins, &QWidget::setEnabled);

    auto *scheme = new QGroupBox(Translate(QStringLiteral("Ordering scheme")));
    auto *days = new QGridLayout(scheme);
    days->addWidget(new QLabel(Translate(QStringLiteral("Even Week"))), 0, 1);
    days->addWidget(new QLabel(Translate(QStringLiteral("Odd Week"))), 0, 2);
    for (int day = 0; day < 7; ++day) {
        // Qt counts weekdays from 1 for Monday, so index 0 of FEvenDays and FOddDays is Monday and
        // 6 is Sunday. Grid row 0 holds the headings, which is why the days also start at row day
        // + 1.
        days->addWidget(new QLabel(QLocale().dayName(day + 1, QLocale::LongFormat)), day + 1, 0);
        FEvenDays[day] = new QCheckBox;
        FOddDays[day] = new QCheckBox;
        days->addWidget(FEvenDays[day], day + 1, 1);
        days->addWidget(FOddDays[day], day + 1, 2);
    }
    auto *send = new QGroupBox(Translate(QStringLiteral("Send order by")));
    auto *sendLayout = new QVBoxLayout(send);
    auto *channels = new QButtonGroup(this);
    // The position in this list is the index into FChannel, which other methods address by
    // TOrderChannel value. The names therefore have to stay in the order of ocMail, ocFax and
    // ocEMail.
    const char *channelNames[] = {"Mail", "Fax", "E-Mail"};
    for (int channel = 0; channel < 3; ++channel) {
        FChannel[channel] = new QRadioButton(Translate(Name(channelNames[channel])));
        channels->addButton(FChannel[channel], channel);
        sendLayout->addWidget(FChannel[channel]);
    }
    days->addWidget(send, 1, 3, 7, 1);
    // Room to spare goes below the days, not between the headings and the first day.
    days->setRowStretch(8, 1);
    detailsLayout->addLayout(conditions, 1);
    detailsLayout->addWidget(scheme, 1);

    // Accounts
    auto *accounts = new QWidget;
    auto *accountsLayout = new QVBoxLayout(accounts);
    const char *groups[] = {"Order accounts", "Delivery accounts", "Invoice accounts"};
    // Group g takes the entries from groupStart[g] up to, but not including, groupStart[g + 1].
    // Orders get 0 and 1, deliveries 2 and 3, invoices 4 to 7; the final 8 is the end of
    // AccountDefs.
    const int groupStart[] = {0, 2, 4, 8};
    for (int group = 0; group < 3; ++group) {
        auto *box = new QGroupBox(Translate(Name(groups[group])));
        auto *form = new QFormLayout(box);
        for (int i = groupStart[group]; i < groupStart[group + 1]; ++i) {
            auto *lookup = new TAccountLookup;
            lookup->SetAccountList(&Accounts());
            FAccounts[Name(AccountDefs[i].Field)] = lookup;
            form->addRow(Translate(Name(AccountDefs[i].Caption)), lookup);
        }
        accountsLayout->addWidget(box);
    }

    FPosFrame = new TFramePosValidity;
    FMappingSheet = new QWidget;
    auto *mappingLayout = new QVBoxLayout(FMappingSheet);
    auto *mappingButtons = new QHBoxLayout;
    auto *addMapping = new QPushButton(Translate(QStringLiteral("Add new")));
    auto *deleteMapping = new QPushButton(Translate(QStringLiteral("Delete")));
    mappingButtons->addWidget(addMapping);
    mappingButtons->addWidget(deleteMapping);
    mappingButtons->addStretch();
    FMapping = new QTableWidget(0, 2);
    FMapping->setHorizontalHeaderLabels({Translate(QStringLiteral("Business Unit")), Translate(QStringLiteral("Mapped to supplier"))});
    FMapping->horizontalHeader()->setStretchLastSection(true);
    mappingLayout->addLayout(mappingButtons);
    mappingLayout->addWidget(FMapping);
    // The lambda drops the checked flag that clicked carries, so that AddMapping runs with its
    // default arguments and adds a blank row.
    connect(addMapping, &QPushButton::clicked, this, [this] { AddMapping(); });
    connect(deleteMapping, &QPushButton::clicked, this, &TVendorDlg::DeleteMapping);

    FSheets = new QTabWidget;
    FSheets->addTab(details, Translate(QStringLiteral("Details")));
    FSheets->addTab(accounts, Translate(QStringLiteral("Accounts")));
    FSheets->addTab(FPosFrame, Translate(QStringLiteral("Availability")));
    FSheets->addTab(FMappingSheet, Translate(QStringLiteral("Vendor Mapping")));

    auto *layout = new QVBoxLayout(EditorPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(FSheets, 1);
    OKButton()->setText(Translate(QStringLiteral("OK")));
    CancelButton()->setText(Translate(QStringLiteral("Cancel")));
    OKButton()->setDefault(true);
    setMinimumWidth(720);

    connect(FEdits[QStringLiteral("Fax")], &QLineEdit::textChanged, this, &TVendorDlg::FollowContactEdits);
    connect(FEdits[QStringLiteral("E-Mail")], &QLineEdit::textChanged, this, &TVendorDlg::FollowContactEdits);
    // Prepare comes last because it works on finished widgets: it removes a tab, disables edits
    // and fills the combo boxes.
    Prepare();
}

TVendorDlg::~TVendorDlg() = default;

QLineEdit *TVendorDlg::Edit(const QString &field) const
{
    const auto it = FEdits.find(field);
    return it == FEdits.end() ? nullptr : it->second;
}

// Null for a field without a label of its own, such as "City". For an optional field the table
// lacks, the disabled label is still returned, although Edit gives null for it.
QLabel *TVendorDlg::Label(const QString &field) const
{
    const auto it = FLabels.find(field);
    return it == FLabels.end() ? nullptr : it->second;
}

void TVendorDlg::Prepare()
{
    const TDravikData &settings = DravikSettings();
    // The mapping sheet needs the switch and a mapping table the mapper found.
    FMappingOn = settings.EnableVendorMapping && VendorMapper()->VendorTableExists();
    // Turning the mapping off reaches beyond this dialog, since the switch is cleared in the
    // shared settings too. removeTab takes the page out of the tabs without deleting it, so
    // FMapping stays valid and Shown can go on reading it as an empty grid.
    if (!FMappingOn) {
        if (TDravikData *data = DravikData())
            data->EnableVendorMapping = false;
        FSheets->removeTab(FSheets->indexOf(FMappingSheet));
        FMappingSheet->hide();
    } else {
        for (const TBusinessUnitDef &unit : settings.BusinessUnitDefs)
            FUnits.append({unit.ID, unit.Name});
        std::sort(FUnits.begin(), FUnits.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
    }
    // Optional fields that the installation's table lacks are not edited.
    try {
        TTable table;
        OpenSuppliers(table, true);
        for (const char *field : SupplierTable::OptionalFields)
            if (!table.FindField(Name(field))) {
                // The widgets stay visible but disabled, and erasing the map entry is what keeps
                // Load, Shown and Store away from the field. The erase has to come last, as the
                // line before it still finds the edit through the map.
                FEdits[Name(field)]->setEnabled(false);
                FLabels[Name(field)]->setEnabled(false);
                FEdits.erase(Name(field));
            }
        // The names gathered here become the choices for the mapped supplier, in table order,
        // whereas the business units were sorted by name.
        for (table.First(); !table.Eof(); table.Next())
            FSuppliers.append({table.FieldByName(QStringLiteral("ID")).AsInteger(),
                               table.FieldByName(QStringLiteral("Vendor Name")).AsString().trimmed()});
    } catch (const std::exception &) {
        // The store on OK names the table that failed.
    }
    for (const SupplierTable::TCurrency &currency : SupplierTable::CashCurrencies(settings.DataPath))
        FCurrency->addItem(currency.Abbrev, currency.ID);
    TQIniFile ini(settings.IniPath + QStringLiteral("Sales.ini"), true);
    FPlugins->addItems(ini.ReadSection(QStringLiteral("OrderExportPlugins")));
    // addItems selects the first entry of an empty combo box. Going back to -1 keeps "no library
    // chosen" distinct, which Store depends on when the box is checked without a choice.
    FPlugins->setCurrentIndex(-1);
    FSheets->setCurrentIndex(0);
}

// Keeps the channel choice in step with the contact data: fax and e-mail can be picked only while
// their edit holds text. If the user clears the fax number while "Fax" is checked, the button is
// disabled and the choice falls back to "Mail". Runs on each edit of the two texts and at the end
// of ShowScheme.
void TVendorDlg::FollowContactEdits()
{
    FChannel[SupplierTable::ocFax]->setEnabled(!FEdits[QStringLiteral("Fax")]->text().isEmpty());
    FChannel[SupplierTable::ocEMail]->setEnabled(!FEdits[QStringLiteral("E-Mail")]->text().isEmpty());
    for (QRadioButton *button : {FChannel[SupplierTable::ocFax], FChannel[SupplierTable::ocEMail]})
        if (button->isChecked() && !button->isEnabled())
            FChannel[SupplierTable::ocMail]->setChecked(true);
}

SupplierTable::TOrderScheme TVendorDlg::Scheme() const
{
    SupplierTable::TOrderScheme scheme;
    scheme.Channel = FChannel[SupplierTable::ocFax]->isChecked() ? SupplierTable::ocFax : FChannel[SupplierTable::ocEMail]->isChecked() ? SupplierTable::ocEMail : SupplierTable::ocMail;
    for (int day = 0; day < 7; ++day) {
        scheme.OddWeek[size_t(day)] = FOddDays[day]->isChecked();
        scheme.EvenWeek[size_t(day)] = FEvenDays[day]->isChecked();
    }
    return scheme;
}

// The channel button is checked first and tested afterwards, so a scheme that asks for fax ends up
// on "Mail" if the fax edit is empty. Callers therefore have to fill the contact edits before
// calling this.
void TVendorDlg::ShowScheme(const SupplierTable::TOrderScheme &scheme)
{
    FChannel[scheme.Channel]->setChecked(true);
    for (int day = 0; day < 7; ++day) {
        FOddDays[day]->setChecked(scheme.OddWeek[size_t(day)]);
        FEvenDays[day]->setChecked(scheme.EvenWeek[size_t(day)]);
    }
    FollowContactEdits();
}

void TVendorDlg::AddMapping(int businessUnit, int mappedSupplier)
{
    const int row = FMapping->rowCount();
    FMapping->insertRow(row);
    FMapping->setCellWidget(row, 0, ChoiceBox(FUnits, businessUnit));
    FMapping->setCellWidget(row, 1, ChoiceBox(FSuppliers, mappedSupplier));
    // Making the new row current also makes it the one DeleteMapping would remove. Rows are added
    // at the end, which matters because StageMapping lets the first row of a business unit win.
    FMapping->setCurrentCell(row, 0);
}

void TVendorDlg::DeleteMapping()
{
    if (const int row = FMapping->currentRow(); row >= 0)
        FMapping->removeRow(row);
}

// FID = 0 sends Store down the path that appends a row and writes values without comparing them.
// FStandardDiscount starts at zero, so a discount entered for the new supplier counts as changed
// and is carried on. After OK, FID holds the number Store assigned.
int TVendorDlg::Add()
{
    FID = 0;
    FStandardDiscount = Money();
    ShowScheme({});
    FInUse->setChecked(false);
    FPosFrame->Reset(true);
    return exec() == Accepted ? FID : 0;
}

bool TVendorDlg::Change(int id)
{
    if (!Load(id))
        return false;
    return exec() == Accepted;
}

bool TVendorDlg::Load(int id)
{
    TTable table;
    try {
        OpenSuppliers(table, true);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return false;
    }
    // 0 is refused before the search because FID = 0 stands for a new supplier, and Store would
    // append a row instead of changing one.
    if (id == 0 || !table.Locate(QStringLiteral("ID"), {id}))
        return false;
    FID = id;
    // Money fields, and the standard discount whatever its type, are shown in Money's format,
    // other fields as trimmed text. What is shown may thus differ from what is stored, which is
    // why Store compares texts with texts and not with the field.
    for (const auto &[field, edit] : FEdits)
        if (TField *value = table.FindField(field))
            edit->setText(field == QLatin1String("StandartDiscount") || value->DataType() == ftCurrency
                              ? Money::FromRaw(value->AsCurrencyRaw()).ToString()
                              : value->AsString().trimmed());
    FInfo->setPlainText(table.FieldByName(QStringLiteral("Info")).AsString());
    if (TField *discount = table.FindField(QStringLiteral("StandartDiscount")))
        FStandardDiscount = Money::FromRaw(discount->AsCurrencyRaw());
    // Has to follow the loop over FEdits, because ShowScheme would otherwise see an empty fax or
    // e-mail edit and switch the channel to "Mail".
    ShowScheme(SupplierTable::DecodeOrdersBy(table.FieldByName(QStringLiteral("OrdersBy")).AsInteger()));
    FCurrency->setCurrentIndex(FCurrency->findData(table.FieldByName(QStringLiteral("Currency")).AsInteger()));
    FInUse->setChecked(table.FieldByName(QStringLiteral("InUse")).AsBoolean());
    FInternational->setChecked(table.FieldByName(QStringLiteral("International")).AsBoolean());
    FPreferred->setChecked(table.FieldByName(QStringLiteral("Preferred")).AsBoolean());
    for (const auto &[field, lookup] : FAccounts)
        lookup->SetAccountID(table.FieldByName(field).AsInteger());
    const TField &plugin = table.FieldByName(QStringLiteral("Plugin"));
    FPluginBox->setChecked(!plugin.IsNull());
    // A stored library that is no longer in the list gives a checked box with index -1. The
    // snapshot then holds {true, -1}, and as long as the user leaves both widgets alone Store
    // finds no difference and keeps the stored name.
    FPlugins->setCurrentIndex(plugin.IsNull() ? -1 : FPlugins->findText(plugin.AsString().trimmed()));
    TCustomValidity &validity = Validities().SupplierValidity();
    FPosFrame->Reset(true);
    if (!validity.Ignore())
        FPosFrame->LoadBits(validity.GetRecordBits(id));
    // Taken once the widgets are filled, so that values altered by formatting or missing from a
    // list do not count as edits by the user.
    FShown = Shown();
    if (FMappingOn) {
        try {
            TTable mapping;
            StockTables::OpenTable<Exception>(mapping, DravikSettings().StockPath, SupplierTable::MappingTable, QString(), true,
                                              QStringLiteral("open table"));
            for (mapping.First(); !mapping.Eof(); mapping.Next())
                if (mapping.FieldByName(QStringLiteral("VENDORID")).AsInteger() == id)
                    AddMapping(mapping.FieldByName(QStringLiteral("BU_ID")).AsInteger(),
                               mapping.FieldByName(QStringLiteral("MAPPEDID")).AsInteger());
        } catch (const Exception &error) {
            MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        }
        // The mapping part is read again because the grid was still empty at the first snapshot.
        // It is taken from the grid even after a failed read, so pressing OK without touching the
        // grid does not replace the stored rows.
        FShown.Mapping = Shown().Mapping;
    }
    return true;
}

// Reads the widgets as they stand, with no trimming or parsing, so two snapshots are equal exactly
// when the covered widgets show the same. Remarks, currency, ordering scheme and the three plain
// check boxes are not part of it; Store hands those to its set helper instead.
TVendorDlg::TShownValues TVendorDlg::Shown() const
{
    TShownValues shown;
    for (const auto &[field, edit] : FEdits)
        shown.Texts[field] = edit->text();
    for (const auto &[field, lookup] : FAccounts)
        shown.Accounts[field] = lookup->GetAccountID();
    shown.Plugin = {FPluginBox->isChecked(), FPlugins->currentIndex()};
    shown.Stations = FPosFrame->GetBits().GetAsBinString();
    for (int row = 0; row < FMapping->rowCount(); ++row)
        shown.Mapping.append({ChoiceOf(FMapping, row, 0), ChoiceOf(FMapping, row, 1)});
    return shown;
}

// Store reports a failure by throwing and an untouched supplier by returning false. Only the first
// keeps the dialog open; with nothing changed it still closes, and FNothingChanged records that.
bool TVendorDlg::CanCloseOnOk()
{
    try {
        FNothingChanged = !Store();
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return false;
    }
    return true;
}

// The supplier's stations, its mapping rows and its own row (last) are one change: a refused
// value or a row held elsewhere writes none of them. A stored supplier gets only the values the
// user changed (a blank field stays blank, an account or library the lists no longer know stays
// as stored); when nothing changed, nothing is written and false is answered.
bool TVendorDlg::Store()
{
    // Fixed at the start because FID receives the new number before the last use of isNew. The new
    // number lives in the local id until the commit, so after a failed save FID is still 0 and the
    // next OK tries to add again.
    const bool isNew = FID == 0;
    int id = FID;
    const TShownValues now = Shown();
    const auto changed = [&](const auto &shown, const auto &current) { return isNew || shown != current; };
    const auto set = [&](TField &field, const QVariant &value) {
        if (isNew)
            field.SetValue(value);
        else
            SetChangedValue(field, value);
    };
    // The mapping table is opened in StageMapping but owned here, since its rows are committed
    // after that method has returned. Both tables are declared before change and so outlive it.
    TTable table, mapping;
    OpenSuppliers(table, false);
    TTableChange change;
    try {
        StockTables::CheckLayout(table, SupplierTable::SupplierFields());
        if (isNew) {
            // The highest number is read and the new row appended under the table lock, so that
            // another program's new supplier can not take the same number in between.
            table.LockTable();
            // Refreshing after the lock, not before, brings in suppliers that another program
            // added while this one was waiting. The lock is kept until the commit is through, so
            // the number stays reserved.
            table.Refresh();
            id = SupplierTable::NextSupplierID(table);
            table.Append();
            table.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        } else {
            // The row may have been removed since Load read it, so it is looked up again. The
            // throw lands in the handler below, which releases the table and adds the context to
            // the message.
            if (!table.Locate(QStringLiteral("ID"), {id}))
                throw Exception(Translate(QStringLiteral("Supplier %1 is not there.")).arg(id));
            table.Edit();
        }
        for (const auto &[field, edit] : FEdits) {
            // An edit showing what it was loaded with leaves its field alone: a stored text or
            // number the edit shows trimmed or rounded is not rewritten.
            if (!changed(FShown.Texts[field], now.Texts.at(field)))
                continue;
            TField &value = table.FieldByName(field);
            if (value.DataType() == ftCurrency || value.DataType() == ftFloat) {
                const QString text = edit->text().trimmed();
                bool ok = true;
                const Money amount = text.isEmpty() ? Money() : Money::Parse(text, &ok);
                if (!ok)
                    throw Exception(Translate(QStringLiteral("\"%1\" is not a number.")).arg(edit->text()));
                // A number cleared by the user is stored blank, not as 0.
                if (text.isEmpty())
                    value.Clear();
                else if (value.DataType() == ftCurrency)
                    value.SetAsCurrencyRaw(amount.Raw());
                else
                    value.SetAsFloat(amount.ToDouble());
            } else {
                set(value, edit->text());
            }
        }
        TField &info = table.FieldByName(QStringLiteral("Info"));
        set(info, MemoTextToStore(info.AsString(), *FInfo));
        set(table.FieldByName(QStringLiteral("OrdersBy")), SupplierTable::EncodeOrdersBy(Scheme()));
        set(table.FieldByName(QStringLiteral("InUse")), FInUse->isChecked());
        set(table.FieldByName(QStringLiteral("International")), FInternational->isChecked());
        set(table.FieldByName(QStringLiteral("Preferred")), FPreferred->isChecked());
        // A currency number missing from the list leaves the box without a selection, and then the
        // field is not touched.
        if (FCurrency->currentIndex() >= 0)
            set(table.FieldByName(QStringLiteral("Currency")), FCurrency->currentData().toInt());
        for (const auto &[field, lookup] : FAccounts)
            if (changed(FShown.Accounts[field], now.Accounts.at(field)))
                set(table.FieldByName(field), std::max(0, lookup->GetAccountID()));
        // Checked without a chosen library exports nothing: stored as none.
        if (changed(FShown.Plugin, now.Plugin)) {
            TField &plugin = table.FieldByName(QStringLiteral("Plugin"));
            if (FPluginBox->isChecked() && FPlugins->currentIndex() >= 0)
                set(plugin, FPlugins->currentText());
            else
                plugin.Clear();
        }
        const bool stationsChanged = changed(FShown.Stations, now.Stations);
        const bool mappingChanged = FMappingOn && changed(FShown.Mapping, now.Mapping);
        // Modified speaks for the supplier's own row; stations and mapping live in other tables
        // and need their own flags. A new supplier is written even if the form was left blank.
        if (!isNew && !table.Modified() && !stationsChanged && !mappingChanged) {
            table.Cancel();
            table.UnlockTable();
            return false;
        }
    } catch (const std::exception &error) {
        // A failed lookup or layout check arrives here with no edit open, so the state is tested
        // before cancelling. The rethrow also turns any standard exception into an Exception, the
        // one type CanCloseOnOk catches to show a message.
        if (table.State() == dsEdit || table.State() == dsInsert)
            table.Cancel();
        table.UnlockTable();
        throw Exception(StockTables::Failure(QStringLiteral("store the supplier"), SupplierTable::VendorsTable, QString::fromUtf8(error.what())));
    }
    // Runs one step of the combined change. If it throws, the supplier's open row and the rows
    // collected so far are cancelled and the lock is released, then the error is passed on with
    // the operation and table it belongs to. The supplier's row is still in edit or insert state
    // during the station and mapping steps, hence the test.
    const auto stage = [&](const QString &operation, const QString &tableName, const std::function<void()> &step) {
        try {
            step();
        } catch (const std::exception &error) {
            if (table.State() == dsEdit || table.State() == dsInsert)
                table.Cancel();
            change.Cancel();
            table.UnlockTable();
            throw Exception(StockTables::ChangeFailure(operation, tableName, error));
        }
    };
    TCustomValidity &validity = Validities().SupplierValidity();
    if (changed(FShown.Stations, now.Stations))
        stage(QStringLiteral("store the supplier's stations"), QStringLiteral("VendorsValid.dbf"),
              [&] { validity.StageRecordBits(id, FPosFrame->GetBits(), change); });
    if (FMappingOn && changed(FShown.Mapping, now.Mapping))
        stage(QStringLiteral("store the supplier mapping"), SupplierTable::MappingTable, [&] { StageMapping(mapping, change, id); });
    stage(QStringLiteral("store the supplier"), SupplierTable::VendorsTable, [&] {
        // Only the stations or the mapping changed: the supplier's own row stays as it was.
        if (table.Modified() || isNew)
            change.Post(table);
        else
            table.Cancel();
        change.Commit();
    });
    table.UnlockTable();
    // From here on the supplier is stored: FID and the supplier info are brought up to date only
    // after the commit, so a failed save leaves them as they were.
    FID = id;
    isNew ? AppendSupplierInfo(id) : UpdateSupplierInfo(id);

    // Uses find because an optional field may have been taken out of FEdits, and operator[] would
    // insert a null edit. Raw amounts are compared, so retyping 5 as 5.00 carries nothing. An
    // error here is shown but not thrown, since the supplier's row is already committed.
    const auto discount = FEdits.find(QStringLiteral("StandartDiscount"));
    if (discount != FEdits.end()) {
        const Money now = Money::Parse(discount->second->text().trimmed());
        if (now.Raw() != FStandardDiscount.Raw()) {
            FStandardDiscount = now;
            try {
                SupplierTable::CarryStandardDiscount(DravikSettings().RetailPath, id, now);
            } catch (const Exception &error) {
                MessageBoxes::ShowError(Translate(QStringLiteral("The supplier is stored, but its product conditions were not updated.")) +
                                            QStringLiteral("\n") + error.Message(),
                                        MessageBoxes::OkButton);
            }
        }
    }
    FShown = Shown();
    return true;
}

void TVendorDlg::StageMapping(TTable &mapping, TTableChange &change, int id)
{
    StockTables::OpenTable<Exception>(mapping, DravikSettings().StockPath, SupplierTable::MappingTable, QString(), false,
                                      QStringLiteral("store the supplier mapping"), &SupplierTable::MappingFields());
    // Stored rows are not matched with grid rows: those of this supplier are deleted and the grid
    // is written anew. Rows of other suppliers are passed over.
    for (mapping.First(); !mapping.Eof(); mapping.Next())
        if (mapping.FieldByName(QStringLiteral("VENDORID")).AsInteger() == id)
            change.Delete(mapping, mapping.RecNo());
    QSet<int> units;
    for (int row = 0; row < FMapping->rowCount(); ++row) {
        // With grid rows (3, 8), (0, 5), (3, 9) and (4, 8) as unit and supplier, two are stored:
        // (3, 8) and (4, 8). The second has no unit, and the third repeats unit 3.
        const int unit = ChoiceOf(FMapping, row, 0), mapped = ChoiceOf(FMapping, row, 1);
        // A business unit maps a supplier once; the first row counts, as the mapper reads it.
        if (unit == 0 || mapped == 0 || units.contains(unit))
            continue;
        units.insert(unit);
        mapping.Append();
        StageOrCancel(mapping, change, [&] {
            mapping.FieldByName(QStringLiteral("VENDORID")).SetAsInteger(id);
            mapping.FieldByName(QStringLiteral("BU_ID")).SetAsInteger(unit);
            mapping.FieldByName(QStringLiteral("MAPPEDID")).SetAsInteger(mapped);
        });
    }
}
