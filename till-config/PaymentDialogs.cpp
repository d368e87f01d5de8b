/*
 * Edits one row of PAYMENTS.DBF or PAYGROUP.DBF in a dialog; FMethod tells which. PrepareNew or
 * PrepareChange opens the tables, puts the row into append or edit state and fills the controls,
 * and Run then shows the dialog. The row stays in editing in FTable meanwhile, and a few actions
 * write to it directly. OK runs Save, which copies the controls into the row and posts it together
 * with the station bits and the key's look as one change. A refused save keeps the dialog open;
 * cancelling or destroying it cancels the edit.
 */
#include "till-config/PaymentDialogs.h"

#include "core/Accounts.h"
#include "core/DateRange.h"
#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "foundation/KeyGen.h"
#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "products/RetailUtils.h"
#include "till-config/PaymentList.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace PaymentDialogsDetail {

// One logical field's place in the two tables. The group table is read by name; the method table
// is read by position, except where the position is -1.
struct TDlgFieldDef {
    const char *Name;   // in PAYGROUP.DBF (and UNITTYPES in both)
    int Position;       // in PAYMENTS.DBF; -1 by name
};

const char *const UnitNames[20] = {"N_UNIT1",  "N_UNIT2",  "N_UNIT3",  "N_UNIT4",  "N_UNIT5",  "N_UNIT6",  "N_UNIT7",
                                   "N_UNIT8",  "N_UNIT9",  "N_UNIT10", "N_UNIT11", "N_UNIT12", "N_UNIT13", "N_UNIT14",
                                   "N_UNIT15", "N_UNIT16", "N_UNIT17", "N_UNIT18", "N_UNIT19", "N_UNIT20"};

TDlgFieldDef FieldDef(TPaymentDlgField field)
{
    // Indexed by the field's enum value, so the entries must stand in enum order. A new field
    // before pfUnit1 without an entry here would shift the ones after it or end up with a null
    // name.
    static const TDlgFieldDef defs[pfUnit1] = {
        {"N_FIX_CST", payN_FIX_CST},    {"N_FIX_PRCT", payN_FIX_PRCT},  {"C_ABBREV", payC_ABBREV},
        {"N_BUY_VAL", payN_BUY_VAL},    {"N_BUY_RND", payN_BUY_RND},    {"N_SELL_VAL", payN_SELL_VAL},
        {"N_SELL_RND", payN_SELL_RND},  {"N_RET_VAL", payN_RET_VAL},    {"N_START", payN_START},
        {"N_END", payN_END},            {"N_FIN_ACC", payN_FIN_ACC},    {"L_CASH", payL_CASH},
        {"L_INT_SALE", payL_INT_SALE},  {"N_BUY_PERC", payN_BUY_PERC},  {"N_BUY_ACC", payN_BUY_ACC},
        {"N_VAT_PERC", payN_VAT_PERC},  {"N_CORR_BUY", payN_CORR_BUY},  {"N_CORR_PRC", payN_CORR_PRC},
        {"N_CORR_VAT", payN_CORR_VAT},  {"N_CORR_SAL", payN_CORR_SAL},  {"L_DELETED", payL_DELETED},
        {"ID", payN_ID},                {"N_PAYTYPE", payN_PAYTYPE},    {"N_GROUPID", payN_GROUPID},
        {"VALIDFROM", payD_VAILDFROM},  {"VALIDUNTIL", payD_VALIDUNTIL}, {"N_COPIES", payN_COPIES},
        {"N_EXTRALN", payN_EXTRALN},    {"N_ENDDIFF", payN_ENDDIFF},    {"L_DIFPERC", payL_DIFPERC},
        {"C_INVNOTES", payC_INVNOTES},  {"L_DRWROPEN", payL_DRWROPN},   {"L_CORALLOW", payL_CORALLOW},
        {"L_ANLCCOIN", payL_ANLCCOIN},  {"UNITTYPES", -1},
    };
    // The twenty coin units are computed instead of listed: pfUnit1 + 4 gives "N_UNIT5" and
    // position payN_UNIT1 + 4. This relies on both enums numbering the units without gaps.
    if (field >= pfUnit1)
        return {UnitNames[field - pfUnit1], payN_UNIT1 + (field - pfUnit1)};
    return defs[field];
}

// Stands for "no date" in the date boxes. It is their minimum, a null or invalid date is shown as
// it, and ControlsToRecord turns it back into null.
const QDate NoDate(1899, 12, 30);

QDateEdit *MakePaymentDateEdit()
{
    auto *edit = new TDateBox;
    edit->setCalendarPopup(true);
    edit->setMinimumDate(NoDate);
    edit->setSpecialValueText(QStringLiteral(" "));   // the minimum: no limit
    edit->setDate(NoDate);
    return edit;
}

// The box rounds what it is given to its decimals, and the rounded value is what gets saved: with
// four decimals a stored 1.23456 becomes 1.2346.
QDoubleSpinBox *MakeAmountEdit(int decimals = 4)
{
    auto *edit = new QDoubleSpinBox;
    edit->setRange(-999999999, 999999999);
    edit->setDecimals(decimals);
    return edit;
}

// The entry's index is the value stored in the record: 0 nothing, 1 total, 2 detail. Reordering
// the entries would change the meaning of existing rows.
QComboBox *MakeModeBox()
{
    auto *box = new QComboBox;
    for (const char *item : {"Nothing", "Total", "Detail"})
        box->addItem(Translate(QString::fromLatin1(item)));
    return box;
}

// Selects the entry whose data is `id`; none when there is no such entry.
void SelectID(QComboBox *box, int id)
{
    // An unknown ID gives index -1, which leaves the box without a selection; SelectedID then
    // reads that as 0.
    box->setCurrentIndex(box->findData(id));
}

int SelectedID(const QComboBox *box)
{
    return box->currentIndex() < 0 ? 0 : box->currentData().toInt();
}

} // namespace PaymentDialogsDetail

using namespace PaymentDialogsDetail;

// Names the table but does not open it; OpenTables does that. FMethod has to be set before
// BuildControls runs, because the group, invoice note, difference and coin controls are created
// for a method only. Later code tests FMethod or the pointer before using them.
TPaymentRecordDlg::TPaymentRecordDlg(bool method, QWidget *parent, const QString &dataFolder)
    : TFormTallricDialog(parent), FMethod(method),
      FDataFolder(dataFolder.isEmpty() ? DravikSettings().DataPath : dataFolder), FTable(std::make_unique<TTable>())
{
    setWindowTitle(Translate(method ? QStringLiteral("Payment method") : QStringLiteral("Payment group")));
    FTable->SetDatabaseName(FDataFolder);
    FTable->SetTableName(method ? QStringLiteral("PAYMENTS.DBF") : QStringLiteral("PAYGROUP.DBF"));
    BuildControls();
}

TPaymentRecordDlg::~TPaymentRecordDlg()
{
    // Drops an edit still open before the table object is freed. CancelEdit keeps database
    // exceptions to itself, as a destructor needs.
    CancelEdit();
}

// Turns a logical field into the table's column. Null means that the table is closed or has no
// such field, so callers test the result. A method's position is checked against the field count,
// because fields after the required ones may be absent.
TField *TPaymentRecordDlg::Field(TPaymentDlgField field) const
{
    if (!FTable->Active())
        return nullptr;
    const TDlgFieldDef def = FieldDef(field);
    if (FMethod && def.Position >= 0)
        return def.Position < FTable->FieldCount() ? &FTable->Fields(def.Position) : nullptr;
    return FTable->FindField(QString::fromLatin1(def.Name));
}

int TPaymentRecordDlg::TextWidth(TPaymentDlgField field) const
{
    const TField *target = Field(field);
    // A method's column is found by position and its name need not match FieldDef, so the width is
    // asked under the name the table itself gives.
    return target ? TextFieldWidth(*FTable, target->FieldName()) : 0;
}

void TPaymentRecordDlg::BuildControls()
{
    auto *top = new QVBoxLayout(this);
    auto *head = new QFormLayout;
    NameEdit = new QLineEdit;
    head->addRow(Translate(FMethod ? QStringLiteral("Name") : QStringLiteral("Description")), NameEdit);
    RetValBox = new QComboBox;
    head->addRow(Translate(QStringLiteral("Return value")), RetValBox);
    ValidFromEdit = MakePaymentDateEdit();
    ValidUntilEdit = MakePaymentDateEdit();
    auto *dates = new QHBoxLayout;
    dates->addWidget(ValidFromEdit);
    dates->addWidget(new QLabel(Translate(QStringLiteral("Valid until"))));
    dates->addWidget(ValidUntilEdit);
    head->addRow(Translate(QStringLiteral("Valid from")), dates);
    if (FMethod) {
        GroupBox = new QComboBox;
        head->addRow(Translate(QStringLiteral("Payment group")), GroupBox);
        // The activated signal comes from a choice by the user, not from setCurrentIndex. Filling
        // the box from the record therefore does not copy the group over the method's own values.
        connect(GroupBox, &QComboBox::activated, this, [this] { CopyGroup(SelectedID(GroupBox)); });
        InvoiceNotesEdit = new QLineEdit;
        head->addRow(Translate(QStringLiteral("Invoice notes")), InvoiceNotesEdit);
    }
    top->addLayout(head);

    auto *kindBox = new QGroupBox;
    auto *kindLayout = new QHBoxLayout(kindBox);
    Kinds = new QButtonGroup(this);
    const char *const kinds[] = {"Standard", "Representation", "Client card", "Staff card", "Own use", "Bonus"};
    // The kind number serves as caption index, button ID and stored pay type, so the captions must
    // follow the enum's order. A group's choice ends at "Own use", without "Client card" being
    // affected and without a "Bonus" button.
    for (int kind = ptStandart; kind <= (FMethod ? ptBonus : ptOwnUse); ++kind) {
        auto *button = new QRadioButton(Translate(QString::fromLatin1(kinds[kind])));
        Kinds->addButton(button, kind);
        kindLayout->addWidget(button);
    }
    top->addWidget(kindBox);

    auto *tabs = new QTabWidget;
    auto *options = new QWidget;
    auto *optionsForm = new QFormLayout(options);
    BuyValueEdit = MakeAmountEdit();
    BuyRoundEdit = MakeAmountEdit();
    SellValueEdit = MakeAmountEdit();
    SellRoundEdit = MakeAmountEdit();
    FixCostEdit = MakeAmountEdit(2);
    FixPercentEdit = MakeAmountEdit(2);
    optionsForm->addRow(Translate(QStringLiteral("Purchase value")), BuyValueEdit);
    optionsForm->addRow(Translate(QStringLiteral("Purchase rounding")), BuyRoundEdit);
    optionsForm->addRow(Translate(QStringLiteral("Selling value")), SellValueEdit);
    optionsForm->addRow(Translate(QStringLiteral("Selling rounding")), SellRoundEdit);
    optionsForm->addRow(Translate(QStringLiteral("Fixed cost")), FixCostEdit);
    optionsForm->addRow(Translate(QStringLiteral("Cost percentage")), FixPercentEdit);
    StartBox = MakeModeBox();
    EndBox = MakeModeBox();
    optionsForm->addRow(Translate(QStringLiteral("Ask on start")), StartBox);
    optionsForm->addRow(Translate(QStringLiteral("Ask on end")), EndBox);
    CopiesEdit = new QSpinBox;
    CopiesEdit->setRange(0, 99);
    ExtraLinesEdit = new QSpinBox;
    ExtraLinesEdit->setRange(0, 99);
    optionsForm->addRow(Translate(QStringLiteral("Copies of ticket")), CopiesEdit);
    optionsForm->addRow(Translate(QStringLiteral("Extra lines on ticket")), ExtraLinesEdit);
    if (FMethod) {
        DiffEdit = MakeAmountEdit(2);
        DiffPercentButton = new QRadioButton(Translate(QStringLiteral("Percent")));
        DiffAmountButton = new QRadioButton(Translate(QStringLiteral("Amount")));
        auto *diff = new QHBoxLayout;
        diff->addWidget(DiffEdit);
        diff->addWidget(DiffPercentButton);
        diff->addWidget(DiffAmountButton);
        optionsForm->addRow(Translate(QStringLiteral("Acceptable\r\ndifference:")).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                            diff);
    }
    IntSaleBox = new QCheckBox(Translate(QStringLiteral("Internal sales")));
    CashBox = new QCheckBox(Translate(QStringLiteral("Cash")));
    DrawerOpenBox = new QCheckBox(Translate(QStringLiteral("Drawer open")));
    AllowCorrectionBox = new QCheckBox(Translate(QStringLiteral("Allow correction")));
    AnnulLocalBox = new QCheckBox(Translate(QStringLiteral("Annulate on local coin")));
    for (QCheckBox *box : {IntSaleBox, CashBox, DrawerOpenBox, AllowCorrectionBox, AnnulLocalBox})
        optionsForm->addRow(box);
    tabs->addTab(options, Translate(QStringLiteral("Options")));

    auto *accounts = new QWidget;
    auto *accountsForm = new QFormLayout(accounts);
    BuyPercentEdit = MakeAmountEdit(2);
    VatPercentEdit = MakeAmountEdit(2);
    CorrPercentEdit = MakeAmountEdit(2);
    accountsForm->addRow(Translate(QStringLiteral("Purchase %")), BuyPercentEdit);
    accountsForm->addRow(Translate(QStringLiteral("VAT %")), VatPercentEdit);
    accountsForm->addRow(Translate(QStringLiteral("Correction %")), CorrPercentEdit);
    // The order of these captions must match accountFields in RecordToControls and in
    // ControlsToRecord, because box i is tied to its field by index alone.
    const char *const accountCaptions[] = {"Financial account", "Purchase account", "Correction account for purchase",
                                           "Correction account for VAT", "Correction account for sale"};
    for (int i = 0; i < 5; ++i) {
        AccountBoxes[i] = new QComboBox;
        accountsForm->addRow(Translate(QString::fromLatin1(accountCaptions[i])), AccountBoxes[i]);
    }
    tabs->addTab(accounts, Translate(QStringLiteral("Accounts")));

    if (FMethod) {
        auto *coins = new QWidget;
        auto *grid = new QGridLayout(coins);
        for (int i = 0; i < 20; ++i) {
            CoinEdits[i] = MakeAmountEdit(2);
            BanknoteBoxes[i] = new QCheckBox(Translate(QStringLiteral("Is banknote")));
            // Two blocks of ten rows, three grid columns each. Index 13 ("Coin 14") lands in row 3
            // with its label in column 3, the amount in column 4 and the check box in column 5.
            const int row = i % 10, column = (i / 10) * 3;
            grid->addWidget(new QLabel(Translate(QStringLiteral("Coin %1")).arg(i + 1)), row, column);
            grid->addWidget(CoinEdits[i], row, column + 1);
            grid->addWidget(BanknoteBoxes[i], row, column + 2);
            connect(BanknoteBoxes[i], &QCheckBox::toggled, this, [this, i](bool checked) { BanknoteToggled(i, checked); });
        }
        tabs->addTab(coins, Translate(QStringLiteral("Coinunits")));
    }
    Stations = new TFramePosValidity;
    tabs->addTab(Stations, Translate(QStringLiteral("POS systems")));
    top->addWidget(tabs);

    auto *buttons = new QDialogButtonBox;
    buttons->addButton(Translate(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    buttons->addButton(Translate(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // A result of 0 means that nothing was saved, and the dialog stays open for correction.
        if (Save() != 0)
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);
}

// Opens what the dialog needs, then adapts the controls to the fields the table has and fills the
// boxes. On false the user has already seen an error box, so the callers just give up.
bool TPaymentRecordDlg::OpenTables()
{
    try {
        if (!FTable->Active())
            FTable->Open();
        if (FMethod) {
            // Without all the fields up to the ID the row's positions are not the format's.
            if (FTable->FieldCount() < PaymentsRequiredFields)
                throw Exception(QStringLiteral("%1 has %2 fields; payment methods need at least %3.")
                                    .arg(FTable->TableName())
                                    .arg(FTable->FieldCount())
                                    .arg(PaymentsRequiredFields));
            FFuncImg = std::make_unique<TTable>();
            FFuncImg->SetDatabaseName(FDataFolder);
            FFuncImg->SetTableName(QStringLiteral("FUNCIMG.DBF"));
            // The key table is optional. Without the file the pointer is reset, and StageKeyLook
            // then does nothing.
            if (FFuncImg->Exists())
                FFuncImg->Open();
            else
                FFuncImg.reset();
        } else {
            // A group needs just these two columns. Others may be absent: reading them gives zero,
            // empty or off, and writing them is skipped.
            for (const char *name : {"ID", "C_ABBREV"})
                if (!FTable->FindField(QString::fromLatin1(name)))
                    throw Exception(QStringLiteral("%1 has no field %2.").arg(FTable->TableName(), QString::fromLatin1(name)));
        }
    } catch (const Exception &error) {
        const QString text = CanNotText(QStringLiteral("open %1").arg(FTable->TableName()), error.Message());
        Logger()->LogError(text);
        MessageBoxes::ShowError(text, MessageBoxes::OkButton);
        return false;
    }
    InvoiceNotesEdit ? InvoiceNotesEdit->setEnabled(Field(pfInvoiceNotes) != nullptr) : void();
    // The text boxes take no more than the table's fields hold.
    LimitEdit(*NameEdit, TextWidth(pfName));
    if (InvoiceNotesEdit)
        LimitEdit(*InvoiceNotesEdit, TextWidth(pfInvoiceNotes));
    // ControlsToRecord looks at the enabled state of these two boxes, so disabling them also keeps
    // their values from being written.
    CopiesEdit->setEnabled(Field(pfCopies) != nullptr);
    ExtraLinesEdit->setEnabled(Field(pfExtraLines) != nullptr);
    FillLookups();
    return true;
}

// Must run before RecordToControls, which selects entries by ID and would find nothing in empty
// boxes.
void TPaymentRecordDlg::FillLookups()
{
    // The return value: the methods that are not deleted.
    RetValBox->clear();
    TPaymentList methods(false, FDataFolder);
    for (int i = 0; i < methods.Count(); ++i)
        RetValBox->addItem(methods.Items(i)->Name(), methods.Items(i)->ID());
    TAccountList &accounts = Accounts();
    for (QComboBox *box : AccountBoxes) {
        box->clear();
        // The blank first entry carries 0, so "no account" can be chosen and is stored as 0.
        box->addItem(QString(), 0);
        for (int i = 0; i < accounts.Count(); ++i) {
            const auto *account = static_cast<const TAccount *>(accounts.Items(i));
            if (!account->Deleted)
                box->addItem(account->Number + QStringLiteral(" ") + account->Name(), account->ID());
        }
    }
    if (GroupBox) {
        GroupBox->clear();
        GroupBox->addItem(QString(), 0);
        FGroupNames.clear();
        TPaymentGroupList groups(FDataFolder);
        for (int i = 0; i < groups.Count(); ++i) {
            const auto *group = static_cast<const TPaymentGroup *>(groups.Items(i));
            if (group->ID() <= 0)
                continue;
            // Names are kept even for groups that are not offered below, so RecordToControls can
            // show the name of a group the user cannot choose.
            FGroupNames.insert(group->ID(), group->Name());
            // Groups meant for business units are offered to the users of those units only.
            if (!groups.HasBusinessUnits() || IsMyBusinessUnit(group->BusinessUnits))
                GroupBox->addItem(group->Name(), group->ID());
        }
    }
}

// Appends a row that exists only in the edit buffer until Save posts it, gives it its defaults and
// shows them. Values are set through Field, so a column the table lacks is passed over. When a
// step fails, the append is cancelled and the dialog is not shown.
bool TPaymentRecordDlg::PrepareNew(int groupID)
{
    if (!OpenTables())
        return false;
    try {
        FTable->Append();
        const auto set = [this](TPaymentDlgField field, const QVariant &value) {
            if (TField *target = Field(field))
                target->SetValue(value);
        };
        set(pfBuyValue, 1.0);
        set(pfBuyRound, 0.01);
        set(pfSellValue, 1.0);
        set(pfSellRound, 0.01);
        set(pfDeleted, false);
        if (FMethod) {
            set(pfCopies, 1);
            // Presets the group's number only. The group's other values are copied when the user
            // picks a group in the box.
            if (groupID != 0)
                set(pfGroupID, groupID);
        }
    } catch (const Exception &error) {
        ReportSaveFailure(error.Message(), false);
        CancelEdit();
        return false;
    }
    // Makes Save take a new key; until then the record has no ID, and FID stays 0.
    FIsNew = true;
    FID = 0;
    LoadStations(0, false);
    RecordToControls();
    if (FMethod && groupID != 0)
        SelectID(GroupBox, groupID);
    return true;
}

// Puts an existing row into edit state and shows it. The order matters: the boxes are filled and
// the row is found and opened for editing before its values go into the controls.
bool TPaymentRecordDlg::PrepareChange(int id)
{
    if (!OpenTables())
        return false;
    try {
        // An ID without a row ends here with no message; Run then returns 0 without showing the
        // dialog.
        if (!FTable->Locate(QStringLiteral("ID"), {id}))
            return false;
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return false;
    }
    // Both dialogs say when another program holds the row.
    if (!EditRecord(*FTable, true, LockWaitMs))
        return false;
    FIsNew = false;
    // ResumeEdit finds the row again by this ID after a failed save, and Save returns it.
    FID = id;
    LoadStations(id, false);
    RecordToControls();
    return true;
}

// Shows the stations on which the record is valid. With fromGroup a method's dialog reads the bits
// of the group with that ID, which is how CopyGroup takes over the group's stations. The cast
// gives both branches of the conditional one base type.
void TPaymentRecordDlg::LoadStations(int id, bool fromGroup)
{
    TCustomValidity &kind = FMethod && !fromGroup ? static_cast<TCustomValidity &>(Validities().PaymentValidity())
                                                  : Validities().PaymentGroupValidity();
    // A record without an ID has no stored bits yet, and an ignored validity has none to use, so
    // the frame is reset instead of loaded.
    if (id == 0 || kind.Ignore()) {
        Stations->Reset(true);
        return;
    }
    Stations->LoadBits(kind.GetRecordBits(id));
}

// Both fields are needed, since a number alone would not tell whether it is a percentage or an
// amount.
bool TPaymentRecordDlg::DiffAvailable() const
{
    return FMethod && Field(pfEndDiff) && Field(pfDiffPercent);
}

void TPaymentRecordDlg::RecordToControls()
{
    // Setting the banknote boxes below fires their toggled signal. The flag makes BanknoteToggled
    // ignore it, so showing a record does not write to it.
    FFilling = true;
    const auto number = [this](TPaymentDlgField field) {
        const TField *source = Field(field);
        return source && !source->IsNull() ? source->AsFloat() : 0.0;
    };
    const auto whole = [this](TPaymentDlgField field) {
        const TField *source = Field(field);
        return source && !source->IsNull() ? source->AsInteger() : 0;
    };
    const auto flag = [this](TPaymentDlgField field) {
        const TField *source = Field(field);
        return source && source->AsBoolean();
    };
    // A missing column, a null and an invalid date all come out as NoDate, which the box shows as
    // no limit.
    const auto date = [this](TPaymentDlgField field) {
        const TField *source = Field(field);
        const QDate value = source && !source->IsNull() ? source->AsDate() : QDate();
        return value.isValid() ? value : NoDate;
    };
    NameEdit->setText(Field(pfName) ? Field(pfName)->AsString().trimmed() : QString());
    SelectID(RetValBox, whole(pfRetVal));
    ValidFromEdit->setDate(date(pfValidFrom));
    ValidUntilEdit->setDate(date(pfValidUntil));
    if (GroupBox) {
        const int group = whole(pfGroupID);
        // A group the box does not offer (another business unit's, one gone) stays the method's.
        if (group != 0 && GroupBox->findData(group) < 0)
            GroupBox->addItem(FGroupNames.value(group, QString::number(group)), group);
        // Selected after the entry was added above, so ControlsToRecord writes the same group
        // number back instead of 0.
        SelectID(GroupBox, group);
    }
    if (InvoiceNotesEdit)
        InvoiceNotesEdit->setText(Field(pfInvoiceNotes) ? Field(pfInvoiceNotes)->AsString().trimmed() : QString());
    const int kind = whole(pfPayType);
    // A pay type outside the known range falls back to button 0. In a group's dialog the range
    // test lets ptBonus through, but there is no such button, and the else branch then picks
    // button 0 as well.
    if (QAbstractButton *button = Kinds->button(kind >= 0 && kind <= ptBonus ? kind : 0))
        button->setChecked(true);
    else
        Kinds->button(0)->setChecked(true);
    BuyValueEdit->setValue(number(pfBuyValue));
    BuyRoundEdit->setValue(number(pfBuyRound));
    SellValueEdit->setValue(number(pfSellValue));
    SellRoundEdit->setValue(number(pfSellRound));
    FixCostEdit->setValue(number(pfFixCost));
    FixPercentEdit->setValue(number(pfFixPercent));
    // A mode that cannot be read shows "Nothing".
    const auto mode = [](int value) { return value >= 0 && value <= 2 ? value : 0; };
    StartBox->setCurrentIndex(mode(whole(pfStart)));
    EndBox->setCurrentIndex(mode(whole(pfEnd)));
    CopiesEdit->setValue(whole(pfCopies));
    ExtraLinesEdit->setValue(whole(pfExtraLines));
    if (FMethod) {
        // Reads EndBox, so it has to come after the end mode was selected. With the mode "Nothing"
        // there is no difference to enter.
        const bool diff = DiffAvailable() && EndBox->currentIndex() != 0;
        for (QWidget *control : std::initializer_list<QWidget *>{DiffEdit, DiffPercentButton, DiffAmountButton})
            control->setEnabled(diff);
        DiffEdit->setValue(number(pfEndDiff));
        (flag(pfDiffPercent) ? DiffPercentButton : DiffAmountButton)->setChecked(true);
        const int units = whole(pfUnitTypes);
        for (int i = 0; i < 20; ++i) {
            CoinEdits[i]->setValue(number(TPaymentDlgField(pfUnit1 + i)));
            CoinEdits[i]->setEnabled(Field(TPaymentDlgField(pfUnit1 + i)) != nullptr);
            // Bit i belongs to coin i + 1: a stored value of 5 has bits 0 and 2 set, so coins 1
            // and 3 are marked as banknotes.
            BanknoteBoxes[i]->setChecked((units >> i) & 1);
            BanknoteBoxes[i]->setEnabled(Field(pfUnitTypes) != nullptr);
        }
    }
    IntSaleBox->setChecked(flag(pfIntSale));
    CashBox->setChecked(flag(pfCash));
    DrawerOpenBox->setChecked(flag(pfDrawerOpen));
    AllowCorrectionBox->setChecked(flag(pfAllowCorrection));
    AnnulLocalBox->setChecked(flag(pfAnnulLocal));
    DrawerOpenBox->setEnabled(Field(pfDrawerOpen) != nullptr);
    AllowCorrectionBox->setEnabled(Field(pfAllowCorrection) != nullptr);
    AnnulLocalBox->setEnabled(Field(pfAnnulLocal) != nullptr);
    BuyPercentEdit->setValue(number(pfBuyPercent));
    VatPercentEdit->setValue(number(pfVatPercent));
    CorrPercentEdit->setValue(number(pfCorrPercent));
    const TPaymentDlgField accountFields[] = {pfFinAccount, pfBuyAccount, pfCorrBuy, pfCorrVat, pfCorrSale};
    for (int i = 0; i < 5; ++i)
        SelectID(AccountBoxes[i], whole(accountFields[i]));
    FFilling = false;
}

// Copies the controls into the row's edit buffer and posts nothing, so the row must already be in
// edit or append state. It throws when a text does not fit its field, leaving the fields before it
// set; calling it again sets them all anew. It also clears the deleted mark.
void TPaymentRecordDlg::ControlsToRecord()
{
    const auto set = [this](TPaymentDlgField field, const QVariant &value) {
        if (TField *target = Field(field))
            target->SetValue(value);
    };
    // A text longer than its field is refused, never cut.
    const auto setText = [this](TPaymentDlgField field, const QString &value) {
        if (const TField *target = Field(field))
            SetFittingText(*FTable, target->FieldName(), value);
    };
    // Only a date after NoDate counts as entered; NoDate itself is written as null.
    const auto date = [](const QDateEdit *edit) { return edit->date() > NoDate ? QVariant(edit->date()) : QVariant(); };
    setText(pfName, NameEdit->text().trimmed());
    set(pfRetVal, SelectedID(RetValBox));
    set(pfValidFrom, date(ValidFromEdit));
    set(pfValidUntil, date(ValidUntilEdit));
    if (GroupBox)
        set(pfGroupID, SelectedID(GroupBox));
    if (InvoiceNotesEdit && InvoiceNotesEdit->isEnabled())
        setText(pfInvoiceNotes, InvoiceNotesEdit->text());
    set(pfPayType, std::max(Kinds->checkedId(), 0));
    set(pfBuyValue, BuyValueEdit->value());
    set(pfBuyRound, BuyRoundEdit->value());
    set(pfSellValue, SellValueEdit->value());
    set(pfSellRound, SellRoundEdit->value());
    set(pfFixCost, FixCostEdit->value());
    set(pfFixPercent, FixPercentEdit->value());
    set(pfStart, std::max(StartBox->currentIndex(), 0));
    set(pfEnd, std::max(EndBox->currentIndex(), 0));
    if (CopiesEdit->isEnabled())
        set(pfCopies, CopiesEdit->value());
    if (ExtraLinesEdit->isEnabled())
        set(pfExtraLines, ExtraLinesEdit->value());
    set(pfDeleted, false);
    set(pfIntSale, IntSaleBox->isChecked());
    set(pfCash, CashBox->isChecked());
    set(pfDrawerOpen, DrawerOpenBox->isChecked());
    set(pfAllowCorrection, AllowCorrectionBox->isChecked());
    set(pfAnnulLocal, AnnulLocalBox->isChecked());
    set(pfBuyPercent, BuyPercentEdit->value());
    set(pfVatPercent, VatPercentEdit->value());
    set(pfCorrPercent, CorrPercentEdit->value());
    const TPaymentDlgField accountFields[] = {pfFinAccount, pfBuyAccount, pfCorrBuy, pfCorrVat, pfCorrSale};
    for (int i = 0; i < 5; ++i)
        set(accountFields[i], SelectedID(AccountBoxes[i]));
    if (FMethod) {
        // Writes the amounts only. The banknote bits are not collected here, because
        // BanknoteToggled has already put them into the record.
        for (int i = 0; i < 20; ++i)
            set(TPaymentDlgField(pfUnit1 + i), CoinEdits[i]->value());
        if (DiffAvailable()) {
            // Without a question at the end there is no difference to accept, so 0 and "percent"
            // are stored whatever the disabled controls show.
            if (EndBox->currentIndex() == 0) {
                set(pfEndDiff, 0);
                set(pfDiffPercent, true);
            } else {
                set(pfEndDiff, DiffEdit->value());
                set(pfDiffPercent, DiffPercentButton->isChecked());
            }
        }
    }
}

// Writes the bit straight into the row being edited when the user clicks. Cancelling the edit
// undoes it together with the other changes.
void TPaymentRecordDlg::BanknoteToggled(int coin, bool checked)
{
    TField *units = Field(pfUnitTypes);
    if (FFilling || !units)
        return;
    const int bits = units->IsNull() ? 0 : units->AsInteger();
    // Changes one bit and keeps the rest: for coin index 2, a value of 1 becomes 5 when checked,
    // and 5 becomes 1 when unchecked.
    units->SetAsInteger(checked ? bits | (1 << coin) : bits & ~(1 << coin));
}

// Takes over a group's settings into the method being edited. The values go through the record:
// controls to record, group over record, record back to controls. Group 0 changes nothing, nor
// does a group that is no longer in the table.
void TPaymentRecordDlg::CopyGroup(int groupID)
{
    if (!FMethod || groupID == 0 || !FTable->Active())
        return;
    TTable groups;
    groups.SetDatabaseName(FDataFolder);
    groups.SetTableName(QStringLiteral("PAYGROUP.DBF"));
    try {
        groups.Open();
        if (!groups.Locate(QStringLiteral("ID"), {groupID}))
            return;
        // Comes before the copy so that what the user has typed, such as the name, is in the
        // record when RecordToControls refills the controls from it.
        ControlsToRecord();
        for (int f = 0; f < pfFieldCount; ++f) {
            const auto field = TPaymentDlgField(f);
            // These four describe the record itself, not its settings. The group number is set
            // after the loop.
            if (field == pfID || field == pfName || field == pfGroupID || field == pfDeleted)
                continue;
            // The source is looked up by name, since it is the group table, while Field finds the
            // target in the method table. A field that either table lacks keeps the method's
            // value; a null in the group is copied too.
            const TField *source = groups.FindField(QString::fromLatin1(FieldDef(field).Name));
            TField *target = Field(field);
            if (source && target)
                target->SetValue(source->Value());
        }
        if (TField *group = Field(pfGroupID))
            group->SetAsInteger(groupID);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return;
    }
    RecordToControls();
    // The station bits are not part of the row, so they are fetched separately from the group's
    // validity.
    LoadStations(groupID, true);
}

// Logs the failure in both cases. The flag chooses a warning box, which Save uses when the write
// itself failed, over the error box used for failures before it.
void TPaymentRecordDlg::ReportSaveFailure(const QString &message, bool warning)
{
    const QString text = Translate(QStringLiteral("Can not save record. Reason: ")) + message;
    Logger()->LogError(text);
    if (!warning) {
        MessageBoxes::ShowError(text, MessageBoxes::OkButton);
        return;
    }
    MessageBoxes::Ask(MessageBoxes::bkWarning, text, MessageBoxes::OkButton,
                      [this, &text] { return int(QMessageBox::warning(this, windowTitle(), text)); });
}

// Returns the record's ID, or 0 when nothing was saved. The steps build on each other: the
// controls go into the row, a new record gets its ID, the return value is settled, and then
// everything is written as one change.
int TPaymentRecordDlg::Save()
{
    if (NameEdit->text().trimmed().isEmpty()) {
        RefuseField(NameEdit, Translate(FMethod ? QStringLiteral("Enter a name for the payment method.")
                                                : QStringLiteral("Enter a description of the payment group.")));
        return 0;
    }
    const TDataSetState state = FTable->State();
    // With no edit open there is nothing to post. This can happen after a failed save when
    // ResumeEdit could not get the row back.
    if (state != dsEdit && state != dsInsert)
        return 0;
    try {
        ControlsToRecord();
    } catch (const Exception &error) {
        ReportSaveFailure(error.Message(), false);   // the row stays in editing; OK again sets every field
        return 0;
    }
    TKeyGen *keys = FIsNew ? KeyGenerator() : nullptr;
    int id = FID;
    if (FIsNew) {
        if (!keys) {
            ReportSaveFailure(Translate(QStringLiteral("the record-ID generator is not open")), false);
            return 0;
        }
        try {
            // The key is taken after the controls were accepted, so a text that is too long uses
            // up no number. FIsNew stays true when the write fails, so a retry asks for a key
            // again.
            id = keys->GenerateKey(FMethod ? KG_PAYMENT_ID : KG_PAYMENT_GROUP_ID);
            keys->AcceptKey(id);
        } catch (const Exception &error) {
            ReportSaveFailure(error.Message(), false);
            return 0;
        }
        // No null test is needed: OpenTables has refused a table without the ID field.
        Field(pfID)->SetAsInteger(id);
    }
    // No return value: change goes back in the local money; without it a method in itself.
    if (SelectedID(RetValBox) == 0) {
        // Must follow the key generation, because a method may refer to its own ID. With local
        // currency 1 the return value becomes 1; without one, new method 12 gets 12 and a group
        // gets null.
        const int local = Payments().LocalCurrency() ? Payments().LocalCurrency()->ID() : 0;
        if (TField *retVal = Field(pfRetVal)) {
            if (local != 0)
                retVal->SetAsInteger(local);
            else if (FMethod)
                retVal->SetAsInteger(id);
            else
                retVal->Clear();
        }
    }
    // The stations, the key's look and the row (last: the tills go by it) are one change.
    const QList<QVariant> entered = RecordValues();
    try {
        // Lives inside the try block, so an exception destroys it before the handler runs and
        // ResumeEdit puts the table back into editing.
        TTableChange change(QStringLiteral("%1 record %2").arg(FTable->TableName()).arg(id));
        TCustomValidity &kind = FMethod ? static_cast<TCustomValidity &>(Validities().PaymentValidity())
                                        : Validities().PaymentGroupValidity();
        kind.StageRecordBits(id, Stations->GetBits(), change);
        if (FMethod)
            StageKeyLook(id, change);
        change.Post(*FTable);
        change.Commit();
    } catch (const Exception &error) {
        // Nothing was written; the row stays in editing with what was entered.
        ResumeEdit(entered);
        ReportSaveFailure(error.Message(), true);
        return 0;
    }
    // The record now exists, so a later Save on this dialog must not take a second key.
    FIsNew = false;
    FID = id;
    return id;
}

// A snapshot by field position, taken before the write, because a failed post may end the editing
// and lose the buffer.
QList<QVariant> TPaymentRecordDlg::RecordValues() const
{
    QList<QVariant> values;
    for (int i = 0; i < FTable->FieldCount(); ++i)
        values << FTable->Fields(i).Value();
    return values;
}

// Brings the row back into editing after a failed save. If editing ended, a new record is appended
// again and an existing one is found by FID and opened quietly, without waiting for a lock. If
// that fails the method just returns or logs, since Save reports the failure itself.
void TPaymentRecordDlg::ResumeEdit(const QList<QVariant> &values)
{
    try {
        if (FTable->State() != dsEdit && FTable->State() != dsInsert) {
            if (FIsNew)
                FTable->Append();
            else if (!FTable->Locate(QStringLiteral("ID"), {FID}) || !EditRecord(*FTable, false, 0))
                return;
        }
        for (int i = 0; i < FTable->FieldCount() && i < values.size(); ++i)
            FTable->Fields(i).SetValue(values[i]);
    } catch (const Exception &error) {
        Logger()->Log(error.Message(), ltWarning);
    }
}

// Stages the row of FUNCIMG.DBF that belongs to the method's key, as part of the same change as
// the payment row. An existing key gets the new caption only and keeps its colours; a new one also
// gets its function number and default colours.
void TPaymentRecordDlg::StageKeyLook(int id, TTableChange &change)
{
    if (!FFuncImg)
        return;
    // The key's number is the base plus the method's ID, which ties the two tables together;
    // changing the base would orphan the existing keys.
    const int function = PaymentFunctionBase + id;
    const bool found = FFuncImg->Locate(QStringLiteral("N_FUNC"), {function});
    if (found)
        FFuncImg->Edit();
    else
        FFuncImg->Append();
    StageOrCancel(*FFuncImg, change, [&] {
        // The key's caption is made from the name: as much of it as the caption holds.
        if (TField *title = FFuncImg->FindField(QStringLiteral("TITLE"))) {
            const int width = TextFieldWidth(*FFuncImg, QStringLiteral("TITLE"));
            const QString name = NameEdit->text().trimmed();
            // A width of 0 means no limit is known, and the name is then taken whole.
            title->SetAsString(width > 0 ? name.left(width) : name);
        }
        if (!found) {
            FFuncImg->FieldByName(QStringLiteral("N_FUNC")).SetAsInteger(function);
            if (TField *back = FFuncImg->FindField(QStringLiteral("BCOLOR")))
                back->SetAsString(QStringLiteral("%1").arg(0xFFFFFF, 8, 16, QLatin1Char('0')).toUpper());
            if (TField *fore = FFuncImg->FindField(QStringLiteral("FCOLOR")))
                fore->SetAsString(QStringLiteral("00000000"));
        }
    });
}

// Does nothing unless the row is in editing, so it can run after a cancelled dialog and again in
// the destructor. Exceptions are logged and go no further.
void TPaymentRecordDlg::CancelEdit()
{
    try {
        if (FTable->State() == dsEdit || FTable->State() == dsInsert)
            FTable->Cancel();
    } catch (const Exception &error) {
        Logger()->Log(error.Message(), ltWarning);
    }
}

// Takes the result of PrepareNew or PrepareChange. When that was false the dialog is not shown;
// the cause, if there was one to report, has been shown by then.
int TPaymentRecordDlg::Run(bool prepared)
{
    if (!prepared)
        return 0;
    if (exec() != QDialog::Accepted) {
        // Ends the edit at once instead of leaving the row in editing until the dialog object is
        // destroyed.
        CancelEdit();
        return 0;
    }
    return RecordID();
}

// ---- TPaymentDlg ----

TPaymentDlg::TPaymentDlg(QWidget *parent, const QString &dataFolder) : TPaymentRecordDlg(true, parent, dataFolder) {}

// The argument runs first, so the row is prepared before Run shows the dialog. The result is the
// new method's ID, or 0.
int TPaymentDlg::AddNew(int groupID)
{
    return Run(PrepareNew(groupID));
}

bool TPaymentDlg::Change(int id)
{
    // Run gives 0 for a row not found, a failed preparation and a cancelled dialog alike, so true
    // means that the record was saved.
    return Run(PrepareChange(id)) != 0;
}

// ---- TPayGroupDlg ----

TPayGroupDlg::TPayGroupDlg(QWidget *parent, const QString &dataFolder) : TPaymentRecordDlg(false, parent, dataFolder) {}

// Returns the new group's ID, or 0 when the dialog was cancelled or could not be prepared.
int TPayGroupDlg::AddNew()
{
    return Run(PrepareNew());
}

bool TPayGroupDlg::Change(int id)
{
    return Run(PrepareChange(id)) != 0;
}
