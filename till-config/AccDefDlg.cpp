/*
 * Runs the dialog in which an account or account group is created or changed. AddNew and Change
 * first fill FRecord, from group defaults or from the account table, and copy it into the
 * controls; OK copies the controls back and saves. The linked accounts skip that copying: their
 * buttons write straight into FRecord and redraw. Saving gathers the station bits and the account
 * row in one TTableChange and commits them together. Two tables are in play: FTable holds the row
 * being edited, while FLookup reads other accounts, so a lookup never moves the edited row.
 */
#include "till-config/AccDefDlg.h"

#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "core/MoneyHelpers.h"
#include "core/RecalcList.h"
#include "foundation/DBQUtils.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/ui/Refusal.h"
#include "till-config/AccSelectDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

// ---- TLinkedAccountField ----

TLinkedAccountField::TLinkedAccountField(QWidget *parent) : QWidget(parent)
{
    // The text is read-only because it is derived from an account key: ShowLinks fills it, and the
    // account changes through the two buttons alone.
    Text = new QLineEdit;
    Text->setReadOnly(true);
    Text->setMinimumWidth(220);
    auto *clear = new QToolButton;
    clear->setText(QStringLiteral(" X "));
    auto *pick = new QToolButton;
    pick->setText(QStringLiteral("..."));
    // AddLink casts both members back to QToolButton to connect them, so the objects stored here
    // must stay of that type.
    ClearButton = clear;
    PickButton = pick;
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Text, 1);
    layout->addWidget(clear);
    layout->addWidget(pick);
}

// ---- TAccDefDlg ----

namespace AccDefDlgDetail {

// Two decimals match the rounding in MoneyOf. Negative percentages are allowed, and setValue
// clamps what lies outside the range to its nearest end.
QDoubleSpinBox *PercentBox()
{
    auto *box = new QDoubleSpinBox;
    box->setDecimals(2);
    box->setRange(-9999.99, 9999.99);
    return box;
}

// Goes through text with two decimals so that the binary fraction of the double does not reach the
// Money value: a box showing 12.35 may hold 12.3499999..., yet "12.35" is what gets parsed.
Money MoneyOf(const QDoubleSpinBox *box)
{
    return Money::Parse(QString::number(box->value(), 'f', 2));
}

// Takes a ready QLabel instead of a caption so that the caller can keep the pointer and change the
// text later, as ShowCaptions does. QFormLayout sets the buddy itself only when given a string,
// hence the explicit call.
void AddRow(QFormLayout *form, QLabel *label, QWidget *field)
{
    label->setBuddy(field);
    form->addRow(label, field);
}

} // namespace AccDefDlgDetail

using namespace AccDefDlgDetail;

// A null table or an empty folder falls back to the ones in the settings. FHCDaily is read once
// here, so a dialog keeps its mode for as long as it exists.
TAccDefDlg::TAccDefDlg(QWidget *parent, TTable *table, const QString &dataFolder)
    : TFormTallricDialog(parent),
      FTable(table ? table : DravikSettings().AccNrTable()),
      FDataFolder(dataFolder.isEmpty() ? DravikSettings().DataPath : dataFolder),
      FHCDaily(DravikSettings().HCDaily)
{
    setWindowTitle(Translate(QStringLiteral("Account ")));
    auto *form = new QFormLayout;
    FNumberLabel = new QLabel(Translate(QStringLiteral("Account number :")));
    FNumber = new QLineEdit;
    AddRow(form, FNumberLabel, FNumber);
    FText = new QLineEdit;
    AddRow(form, new QLabel(Translate(QStringLiteral("Description :"))), FText);
    FType = new QComboBox;
    AddRow(form, new QLabel(Translate(QStringLiteral("Type of account :"))), FType);
    FBuyPercent = PercentBox();
    FVatPercent = PercentBox();
    FCorrPercent = PercentBox();
    AddRow(form, new QLabel(Translate(QStringLiteral("Purchase % :"))), FBuyPercent);
    AddRow(form, new QLabel(Translate(QStringLiteral("VAT % :"))), FVatPercent);
    AddRow(form, new QLabel(Translate(QStringLiteral("Correction % :"))), FCorrPercent);
    // Has to come after FNumber and FText are created, because it sets the length limits on both.
    FitToTable();
    FIntSale = new QCheckBox(Translate(QStringLiteral("Internal sales")));
    FRepSale = new QCheckBox(Translate(QStringLiteral("Report internal sales")));
    form->addRow(QString(), FIntSale);
    form->addRow(QString(), FRepSale);
    FGroupLabel = new QLabel(Translate(QStringLiteral("Account group :")));
    FGroup = new QLineEdit;
    FGroup->setReadOnly(true);
    auto *groupButton = new QToolButton;
    groupButton->setText(QStringLiteral("..."));
    connect(groupButton, &QToolButton::clicked, this, &TAccDefDlg::ChangeGroup);
    auto *groupRow = new QHBoxLayout;
    groupRow->addWidget(FGroup, 1);
    groupRow->addWidget(groupButton);
    FGroupLabel->setBuddy(FGroup);
    form->addRow(FGroupLabel, groupRow);

    // The linked accounts: the standard page, and with HCDaily one page without and one with
    // internal sales.
    FLinkPages = new QStackedWidget;
    // The order of the addWidget calls fixes the page indexes that are used further down: 0
    // standard, 1 daily, 2 internal.
    auto *standard = new QWidget;
    auto *standardForm = new QFormLayout(standard);
    AddLink(standardForm, Translate(QStringLiteral("Purchase account :")), &TAccountRecord::BuyAccount);
    AddLink(standardForm, Translate(QStringLiteral("Correction account for purchase :")), &TAccountRecord::CorrBuyAccount);
    AddLink(standardForm, Translate(QStringLiteral("Correction account for VAT on purchase :")), &TAccountRecord::CorrVatAccount);
    AddLink(standardForm, Translate(QStringLiteral("Correction account for sale :")), &TAccountRecord::CorrSaleAccount);
    AddLink(standardForm, Translate(QStringLiteral("Counter correction account for sales :")), &TAccountRecord::TegCorrAccount);
    FLinkPages->addWidget(standard);
    auto *daily = new QWidget;
    auto *dailyForm = new QFormLayout(daily);
    // These captions reuse record members that the standard page shows under other names. One
    // member can therefore sit in two fields, and ShowLinks fills both.
    AddLink(dailyForm, Translate(QStringLiteral("Correction int. sale account")), &TAccountRecord::CorrBuyAccount);
    AddLink(dailyForm, Translate(QStringLiteral("Oposite corr. int. sale account")), &TAccountRecord::CorrVatAccount);
    AddLink(dailyForm, Translate(QStringLiteral("Correction on vat to pay account")), &TAccountRecord::TegCorrAccount);
    FLinkPages->addWidget(daily);
    auto *internal = new QWidget;
    auto *internalForm = new QFormLayout(internal);
    AddLink(internalForm, Translate(QStringLiteral("Cost account :")), &TAccountRecord::BuyAccount);
    FRecalc = new QTableWidget(0, 4);
    FRecalc->setHorizontalHeaderLabels({Translate(QStringLiteral("VAT")), Translate(QStringLiteral("Account")), QString(), QString()});
    FRecalc->verticalHeader()->hide();
    FRecalc->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FRecalc->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // VAT codes run from 1 to 5 and their rates sit at index code - 1. A code without a positive
    // rate gets no row, so row and code differ: with rates 0, 6 and 21 for codes 1 to 3, code 2
    // lands in row 0 and code 3 in row 1.
    for (int vat = 1; vat <= 5; ++vat) {
        if (DravikSettings().VATS[size_t(vat - 1)] <= Money())
            continue;
        const int row = FRecalc->rowCount();
        FRecalc->insertRow(row);
        FRecalc->setItem(row, 0, new QTableWidgetItem(GetVatName(vat)));
        FRecalc->setItem(row, 1, new QTableWidgetItem);
        // Grows in step with the grid: entry n holds the code and account of row n. The button
        // handlers capture the row number, so rows must not be removed or reordered later.
        FRecalcAccounts.append({vat, 0});
        auto *clear = new QToolButton;
        clear->setText(QStringLiteral("X"));
        auto *pick = new QToolButton;
        pick->setText(QStringLiteral("..."));
        FRecalc->setCellWidget(row, 2, clear);
        FRecalc->setCellWidget(row, 3, pick);
        connect(clear, &QToolButton::clicked, this, [this, row] {
            FRecalcAccounts[row].second = 0;
            ShowLinks();
        });
        // A cancelled choice clears the row too.
        connect(pick, &QToolButton::clicked, this, [this, row] {
            const int chosen = SelectDlg().SelectAccount(FRecalcAccounts[row].second);
            FRecalcAccounts[row].second = chosen > 0 ? chosen : 0;
            ShowLinks();
        });
    }
    internalForm->addRow(Translate(QStringLiteral("Recalc accounts :")), FRecalc);
    FLinkPages->addWidget(internal);

    FStations = new TFramePosValidity(this);
    FStations->SetColumnCaption(Translate(QStringLiteral("POS Systems")));

    auto *buttons = new QDialogButtonBox;
    buttons->addButton(Translate(QStringLiteral("OK")), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(Translate(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TAccDefDlg::TryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(FLinkPages);
    auto *columns = new QHBoxLayout;
    columns->addLayout(left, 3);
    columns->addWidget(FStations, 2);
    auto *root = new QVBoxLayout(this);
    root->addLayout(columns);
    root->addWidget(buttons);

    // The account types of the installation.
    try {
        // A missing or unreadable type table does not stop the dialog. The box then stays short or
        // empty, and the record keeps its own type code because ControlsToRecord ignores an empty
        // selection.
        TTable types;
        types.SetDatabaseName(FDataFolder);
        types.SetTableName(QStringLiteral("ACC_TYPE.dbf"));
        types.SetReadOnly(true);
        if (types.Exists()) {
            types.Open();
            for (types.First(); !types.Eof(); types.Next())
                FType->addItem(types.FieldByName(QStringLiteral("C_DESCRIPT")).AsString(),
                               types.FieldByName(QStringLiteral("N_ID")).AsInteger());
        }
    } catch (const Exception &error) {
        Logger()->Log(error.Message(), ltWarning);
    }

    // With HCDaily the page follows "Internal sales".
    const auto switchPage = [this] {
        if (FHCDaily)
            FLinkPages->setCurrentIndex(FIntSale->isChecked() ? 2 : 1);
    };
    connect(FIntSale, &QCheckBox::toggled, this, switchPage);
    connect(FRepSale, &QCheckBox::toggled, this, switchPage);
    // Set by hand because toggled fires only when the box changes; an unchecked "Internal sales"
    // at the start would otherwise leave the standard page showing under HCDaily.
    FLinkPages->setCurrentIndex(FHCDaily ? 1 : 0);
    if (FHCDaily)
        setMinimumHeight(504);
}

TAccDefDlg::~TAccDefDlg() = default;

// Ties a field to a member of TAccountRecord, not to a value. The handlers look the member up in
// FRecord at the moment of the click, so they keep working after FRecord is replaced by another
// record.
void TAccDefDlg::AddLink(QFormLayout *form, const QString &caption, int TAccountRecord::*member)
{
    auto *field = new TLinkedAccountField;
    form->addRow(caption, field);
    FLinks.push_back({field, member});
    connect(static_cast<QToolButton *>(field->ClearButton), &QToolButton::clicked, this, [this, member] {
        FRecord.*member = 0;
        ShowLinks();
    });
    connect(static_cast<QToolButton *>(field->PickButton), &QToolButton::clicked, this, [this, member] {
        const int chosen = SelectDlg().SelectAccount(FRecord.*member);
        // A result of 0 or less leaves the link as it was; emptying it is the job of the clear
        // button.
        if (chosen > 0)
            FRecord.*member = chosen;
        ShowLinks();
    });
}

// Built at first use and then kept, so later choices and group names share one instance. The
// reference stays valid as long as this dialog lives.
TAccSelectDlg &TAccDefDlg::SelectDlg()
{
    if (!FSelect)
        FSelect = std::make_unique<TAccSelectDlg>(this, FDataFolder);
    return *FSelect;
}

// Finds an account by its key N_NR, which is not the number text the user sees. Returns false for
// key 0, for a key that is not found and for a table error, which is logged and not passed on.
bool TAccDefDlg::ReadRow(int number, TAccountRecord &record)
{
    // A table of its own: the dialog's table may hold the edited row.
    try {
        if (!FLookup) {
            FLookup = std::make_unique<TTable>();
            FLookup->SetDatabaseName(FDataFolder);
            FLookup->SetTableName(QStringLiteral("ACC_NR.DBF"));
            FLookup->SetReadOnly(true);
        }
        // The lookup table stays open between calls, so it is refreshed before each search to pick
        // up rows written since the last one.
        if (FLookup->Active())
            FLookup->Refresh();
        else
            FLookup->Open();
        if (number == 0 || !FLookup->Locate(QStringLiteral("N_NR"), {number}))
            return false;
        record.Read(*FLookup);
        return true;
    } catch (const Exception &error) {
        Logger()->Log(error.Message(), ltWarning);
        return false;
    }
}

// Turns a key into display text: key 12 with number "4000" and text "Sales" gives "4000 - Sales".
// Key 0 or an account that cannot be read gives an empty text, so a link to a vanished account
// looks empty while its key stays in FRecord.
QString TAccDefDlg::AccountText(int number)
{
    TAccountRecord record;
    if (number == 0 || !ReadRow(number, record))
        return {};
    return record.Number + QStringLiteral(" - ") + record.Text;
}

// Also called with the key of a group, so that a new account starts with the stations of its
// group. Without a usable key, when the validity kind is ignored, or after a read error, the list
// is reset instead.
void TAccDefDlg::LoadStations(int number)
{
    TCustomValidity &kind = Validities().AccountValidity();
    if (number <= 0 || kind.Ignore()) {
        FStations->Reset(true);
        return;
    }
    try {
        FStations->LoadBits(kind.GetRecordBits(number));
    } catch (const Exception &error) {
        Logger()->Log(error.Message(), ltWarning);
        FStations->Reset(true);
    }
}

// Applies a group to FRecord: defaults, number pattern, stations and parent key. It changes the
// record but not the edit boxes, apart from the number's validator, so RecordToControls has to
// follow.
void TAccDefDlg::SetParentNode(int group)
{
    TAccountRecord parent;
    if (group != 0 && ReadRow(group, parent)) {
        FRecord.TakeGroupDefaults(parent);
        // Only an empty number takes over the group's prefix and is bound to it: under group "41"
        // the box starts with "41", and "4105" passes while "42" does not. A number already
        // entered is kept and may have any form.
        if (FRecord.Number.trimmed().isEmpty()) {
            FRecord.Number = parent.Number;
            // The prefix is text, never part of the pattern: a stored "4.1" admits "4.1..." only.
            FNumberPattern = QRegularExpression::escape(parent.Number) + QStringLiteral(".*");
        } else {
            FNumberPattern = QStringLiteral(".*");
        }
        LoadStations(group);
    } else {
        FRecord.ClearGroupDefaults();
        FNumberPattern = QStringLiteral(".*");
        FStations->Reset(true);
    }
    FRecord.Parent = group;
    FNumber->setValidator(new QRegularExpressionValidator(QRegularExpression(QRegularExpression::anchoredPattern(FNumberPattern)), FNumber));
}

void TAccDefDlg::ShowCaptions(bool isGroup)
{
    setWindowTitle(Translate(isGroup ? QStringLiteral("Account group") : QStringLiteral("Account ")));
    FGroupLabel->setText(Translate(isGroup ? QStringLiteral("Parent group :") : QStringLiteral("Account group :")));
    FNumberLabel->setText(Translate(isGroup ? QStringLiteral("Number prefix :") : QStringLiteral("Account number :")));
}

// Shows FRecord in the controls. The station list and the accounts in the recalculation grid are
// loaded separately, by LoadStations and LoadRecalc.
void TAccDefDlg::RecordToControls()
{
    FNumber->setText(FRecord.Number);
    FText->setText(FRecord.Text);
    // A type the installation does not name shows nothing and is kept as it is.
    FType->setCurrentIndex(FType->findData(FRecord.DebCred));
    FBuyPercent->setValue(FRecord.BuyPercent.ToDouble());
    FVatPercent->setValue(FRecord.VatPercent.ToDouble());
    FCorrPercent->setValue(FRecord.CorrPercent.ToDouble());
    // Under HCDaily a change of this box also switches the page of linked accounts through its
    // toggled signal.
    FIntSale->setChecked(FRecord.IntSale);
    FRepSale->setChecked(FRecord.RepSale);
    // Can be ticked only if the open account table has the column to store it.
    FRepSale->setEnabled(FTable && FTable->Active() && FTable->FindField(QStringLiteral("L_REP_SALE")));
    FGroup->setText(SelectDlg().GetGroupName(FRecord.Parent));
    ShowLinks();
}

// Counterpart of RecordToControls for the editable boxes. Links and parent group are left out
// because they are already current in FRecord; the recalculation list is added at save time.
void TAccDefDlg::ControlsToRecord()
{
    FRecord.Number = FNumber->text();
    FRecord.Text = FText->text();
    // Index -1 means the stored type is not in the list: a record with type 7 and no matching
    // entry keeps 7 here.
    FRecord.DebCred = FType->currentIndex() >= 0 ? FType->currentData().toInt() : FRecord.DebCred;
    FRecord.BuyPercent = MoneyOf(FBuyPercent);
    FRecord.VatPercent = MoneyOf(FVatPercent);
    FRecord.CorrPercent = MoneyOf(FCorrPercent);
    FRecord.IntSale = FIntSale->isChecked();
    FRecord.RepSale = FRepSale->isChecked();
}

// Redraws all links after any change, looking up each key again. Fields on hidden pages are filled
// too, so switching pages needs no reload.
void TAccDefDlg::ShowLinks()
{
    for (const TLink &link : FLinks)
        link.Field->Text->setText(AccountText(FRecord.*link.Member));
    for (int row = 0; row < FRecalc->rowCount() && row < FRecalcAccounts.size(); ++row)
        FRecalc->item(row, 1)->setText(AccountText(FRecalcAccounts[row].second));
}

// Reads the accounts out of FRecord.Remarks, so the record must be filled first. It overwrites
// whatever the grid held before.
void TAccDefDlg::LoadRecalc()
{
    TRecalcList stored;
    stored.SetAsString(FRecord.Remarks);
    for (auto &[vat, account] : FRecalcAccounts)
        account = stored.GetAccount(vat);
    // A list that could not be read is kept as stored, so it is not edited either.
    FRecalc->setEnabled(!FRecord.RemarksUnreadable);
}

// Builds the new list from the stored one and the grid. With 1=100 and 4=200 stored, and a grid
// showing codes 1 and 2 where 1 was cleared and 2 set to 300, the first loop drops 1 and keeps
// 4=200, and the second adds 2=300.
QByteArray TAccDefDlg::RecalcValue() const
{
    // The grid shows only the codes with a rate; the entries of the others stay as stored, and
    // every entry keeps its place.
    TRecalcList stored;
    stored.SetAsString(FRecord.Remarks);
    const auto shown = [this](int vat) -> const QPair<int, int> * {
        for (const auto &entry : FRecalcAccounts)
            if (entry.first == vat)
                return &entry;
        return nullptr;
    };
    TRecalcList list;
    for (int i = 0; i < stored.Count(); ++i) {
        const TRecalcAccount *entry = stored.Account(i);
        const QPair<int, int> *row = shown(entry->ID());
        // A code shown in the grid takes the grid's account, where 0 removes the entry; a code not
        // shown keeps its stored account.
        const int account = row ? row->second : entry->AccountID;
        if (account != 0)
            list.SetAccount(entry->ID(), account);
    }
    for (const auto &[vat, account] : FRecalcAccounts)
        if (account != 0)
            list.SetAccount(vat, account);
    return list.GetAsString();
}

void TAccDefDlg::ChangeGroup()
{
    const int group = SelectDlg().SelectGroup(FRecord.Parent);
    // A negative result means no choice was made. 0 is a valid choice: it takes the account out of
    // any group and clears the group defaults.
    if (group < 0)
        return;
    // Saves what has been typed into FRecord first; otherwise RecordToControls would overwrite it
    // with the older values.
    ControlsToRecord();
    SetParentNode(group);
    RecordToControls();
}

void TAccDefDlg::FitToTable()
{
    if (!FTable)
        return;
    try {
        if (!FTable->Active())
            FTable->Open();
    } catch (const Exception &) {
        return;   // the save says why
    }
    LimitEdit(*FNumber, TextFieldWidth(*FTable, QStringLiteral("C_NR")));
    LimitEdit(*FText, TextFieldWidth(*FTable, QStringLiteral("C_TEXT")));
}

void TAccDefDlg::TryAccept()
{
    // A group must have a description and may leave its prefix empty; an account must have a
    // number that also passes the validator. Without a validator, as after PrepareChange, any
    // filled number is acceptable.
    QLineEdit *required = FRecord.Group ? FText : FNumber;
    const bool filled = !required->text().trimmed().isEmpty() && (FRecord.Group || FNumber->hasAcceptableInput());
    if (!filled) {
        RefuseField(required, FRecord.Group ? Translate(QStringLiteral("Enter a description of the group."))
                                            : Translate(QStringLiteral("Enter the account number, in the form its group asks for.")));
        return;
    }
    // A number or text longer than the account table holds (a group's prefix) is refused, not cut.
    const std::pair<QLineEdit *, QString> texts[] = {{FNumber, QStringLiteral("C_NR")}, {FText, QStringLiteral("C_TEXT")}};
    for (const auto &[box, field] : texts)
        try {
            CheckFittingText(field, FTable ? TextFieldWidth(*FTable, field) : 0, box->text());
        } catch (const Exception &error) {
            RefuseField(box, error.Message());
            return;
        }
    // A failed save returns before accept, so the dialog stays open with the input intact for
    // another try. SaveNew signals failure with 0, SaveChange with false. With FSaveAtOk off, OK
    // closes the dialog without writing.
    if (FSaveAtOk) {
        if (FIsNew ? (FSavedNumber = SaveNew()) == 0 : !SaveChange())
            return;
    }
    accept();
}

// Starting from a blank record matters: SetParentNode fills in the group's prefix only while the
// number is empty. RecordToControls comes last, once defaults and links are in place.
void TAccDefDlg::PrepareNew(int parent, bool isGroup)
{
    FIsNew = true;
    FRecord = TAccountRecord();
    FRecord.Group = isGroup;
    ShowCaptions(isGroup);
    SetParentNode(parent);
    LoadRecalc();
    RecordToControls();
}

// Returns false if there is no table, the key is not found or the row cannot be opened for
// editing. On success the row stays in edit state, and the caller has to end that by saving or by
// CancelEdit.
bool TAccDefDlg::PrepareChange(int number)
{
    FIsNew = false;
    if (!FTable)
        return false;
    try {
        if (!FTable->Active())
            FTable->Open();
        // Refreshed before the search so that the dialog starts from the current contents of the
        // row, not from an older copy.
        FTable->Refresh();
        if (!FTable->Locate(QStringLiteral("N_NR"), {number}))
            return false;
        // Held until the dialog closes: nobody else changes the row meanwhile.
        FTable->Edit();
    } catch (const Exception &error) {
        MessageBoxes::Ask(MessageBoxes::bkWarning, error.Message(), MessageBoxes::CancelButton, [&] {
            return int(QMessageBox::warning(this, Translate(QStringLiteral("Warning")), error.Message(), QMessageBox::Cancel));
        });
        return false;
    }
    FRecord.Read(*FTable, FHCDaily);
    ShowCaptions(FRecord.Group);
    FNumberPattern = QStringLiteral(".*");
    // An existing number is accepted as it stands, even if it does not begin with its group's
    // prefix. Choosing a group in ChangeGroup installs a validator again.
    FNumber->setValidator(nullptr);
    if (FHCDaily)
        LoadRecalc();
    LoadStations(number);
    RecordToControls();
    return true;
}

void TAccDefDlg::ReportSaveFailure(const QString &message)
{
    const QString text = Translate(QStringLiteral("Can not save record. Reason: ")) + message;
    Logger()->LogError(text);
    MessageBoxes::ShowError(text, MessageBoxes::OkButton);
}

// Returns the key of the new account, or 0 if nothing was saved. The steps run in a fixed order:
// reserve a key, stage the change, accept the key, commit.
int TAccDefDlg::SaveNew()
{
    ControlsToRecord();
    if (FHCDaily)
        FRecord.Remarks = RecalcValue();
    TKeyGen *keys = KeyGenerator();
    if (!FTable || !keys) {
        ReportSaveFailure(Translate(QStringLiteral("the record-ID generator is not open")));
        return 0;
    }
    int id = 0;
    try {
        // Opened before a key is requested, so that a table that cannot be opened uses up no key.
        if (!FTable->Active())
            FTable->Open();
        id = keys->GenerateKey(KG_ACCOUNT);
    } catch (const Exception &error) {
        ReportSaveFailure(error.Message());
        return 0;
    }
    // Must be set before staging, because the station bits are stored under this key.
    FRecord.ID = id;
    TTableChange change(QStringLiteral("account %1").arg(id));
    try {
        StageRecord(change, false);
    } catch (const Exception &error) {
        keys->CancelKey();   // nothing was written: the number is given back
        ReportSaveFailure(error.Message());
        return 0;
    }
    try {
        // The number is taken for good before anything is written: a failed write leaves a gap,
        // never a number used twice.
        try {
            keys->AcceptKey(id);
        } catch (...) {
            keys->CancelKey();
            throw;
        }
        change.Commit();
    } catch (const Exception &error) {
        ReportSaveFailure(error.Message());
        return 0;
    }
    return id;
}

// Expects FRecord to be complete, its key included. When editing, FTable must already be in edit
// state on the right row; for a new account the row is appended here. Nothing is committed: that
// is left to the caller.
void TAccDefDlg::StageRecord(TTableChange &change, bool editing)
{
    // The stations first, the account's row last.
    Validities().AccountValidity().StageRecordBits(FRecord.ID, FStations->GetBits(), change);
    if (!editing)
        FTable->Append();
    StageOrCancel(*FTable, change, [&] { FRecord.Write(*FTable, FHCDaily); });
}

bool TAccDefDlg::SaveChange()
{
    ControlsToRecord();
    FRecord.Deleted = false;   // changing a deleted account restores it
    // Without HCDaily the grid is not loaded for a change, so Remarks is left as it was read.
    if (FHCDaily)
        FRecord.Remarks = RecalcValue();
    try {
        // A refused try gave the row up: the next one holds it again.
        if (FTable->State() != dsEdit) {
            FTable->Refresh();
            if (!FTable->Locate(QStringLiteral("N_NR"), {FRecord.ID}))
                throw Exception(QStringLiteral("The record is no longer there."));
            FTable->Edit();
        }
        TTableChange change(QStringLiteral("account %1").arg(FRecord.ID));
        StageRecord(change, true);
        change.Commit();
    } catch (const Exception &error) {
        // Comes before the message so that the row is not held while the user reads it.
        CancelEdit();
        ReportSaveFailure(error.Message());
        return false;
    }
    return true;
}

// Does nothing unless an edit or insert is pending, so it can be called after a save that already
// gave the row up. Errors are logged and not thrown, which lets it run inside a catch block.
void TAccDefDlg::CancelEdit()
{
    try {
        if (FTable && (FTable->State() == dsEdit || FTable->State() == dsInsert))
            FTable->Cancel();
    } catch (const Exception &error) {
        Logger()->Log(error.Message(), ltWarning);
    }
}

// Shows the dialog for a new account or group and returns its key, or 0 when the user cancels,
// even if earlier save attempts failed.
int TAccDefDlg::AddNew(int parent, bool isGroup)
{
    PrepareNew(parent, isGroup);
    FSavedNumber = 0;
    FSaveAtOk = true;
    const bool saved = exec() == QDialog::Accepted;
    // Switched off again after exec, so that saving at OK applies to this run alone.
    FSaveAtOk = false;
    return saved ? FSavedNumber : 0;
}

// Returns true only if the change was saved. On cancel, the row held since PrepareChange is
// released so that others can edit it again.
bool TAccDefDlg::Change(int number)
{
    if (!PrepareChange(number))
        return false;
    FSaveAtOk = true;
    const bool saved = exec() == QDialog::Accepted;
    FSaveAtOk = false;
    if (!saved)
        CancelEdit();
    return saved;
}
