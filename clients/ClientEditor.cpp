/*
 * Runs the dialog for one client, a person or a company, and stores what the user changed. AddNew,
 * Edit and View lead to Prepare, which creates the data modules on first use, loads a working
 * record, fills the controls and runs the dialog. Plain fields pass through lists that bind a
 * control to a field name; lookups, flags, days, accounts and tabs have their own code. OK checks
 * the input, copies the differences into the working record and hands the data module one save,
 * whose callbacks add the lookup and side rows. The state taken at loading decides what counts as
 * changed.
 */
#include "clients/ClientEditor.h"

#include "clients/ClientEditorPages.h"
#include "clients/ReferenceData.h"
#include "clients/SeekClientDlg.h"
#include "core/AccountLookup.h"
#include "core/Accounts.h"
#include "core/BarCodeReader.h"
#include "core/DateRange.h"
#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/PhotoCamera.h"
#include "core/PosList.h"
#include "core/MessageBoxes.h"
#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "foundation/ValidityEx.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/os/Exception.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Refusal.h"
#include "platform/ui/MemoText.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

// A control bound to a field of the working record. What the control showed right after loading
// is kept, so OK writes only what the user changed and values the other program keeps in its own
// form stay.
struct TClientEditor::TBinding {
    // The kind must match the real class of Widget: LoadControl and ControlValue cast by it
    // without a check. A new kind needs a case in both, and its value must come back in the same
    // type each time, since the save compares two such values.
    enum TKind { bkText, bkMemo, bkFlag01, bkBool, bkInt, bkMoney, bkDate, bkTime, bkItem };
    QString Field;
    QWidget *Widget = nullptr;
    TKind Kind = bkText;
    // Read back from the control, not taken from the record. A null amount shows as 0.00, so Shown
    // is 0.0; if the user leaves it, the save sees 0.0 against 0.0 and the field stays null.
    QVariant Shown;
};

namespace ClientEditorDetail {

using TBinding = TClientEditor::TBinding;

// A date box that can be empty: its lowest date stands for no date.
const QDate NoDate(1900, 1, 1);

// Qt shows the special text in place of the lowest date. It has to be a space, because an empty
// special text switches the feature off and the box would show 1900-01-01.
QDateEdit *NewDateEdit()
{
    auto *edit = new TDateBox;
    edit->setMinimumDate(NoDate);
    edit->setSpecialValueText(QStringLiteral(" "));
    edit->setCalendarPopup(true);
    edit->setDate(NoDate);
    return edit;
}

QLineEdit *NewLineEdit(int maxLength)
{
    auto *edit = new QLineEdit;
    edit->setMaxLength(maxLength);
    return edit;
}

QComboBox *NewLookupBox(bool editable)
{
    auto *box = new QComboBox;
    box->setEditable(editable);
    // By default Enter in an editable box appends the typed text to its list. Such an item would
    // have no ID, and in the post-code and place boxes it would break the equal row numbers that
    // PlaceChosen and LoadPlace depend on.
    if (editable)
        box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

// Typed text stays within its field: the row refuses a longer text rather than cutting it.
void LimitToField(QLineEdit &edit, int width)
{
    // Narrows and does not widen: an edit made for 48 characters over a field of 40 gets 40, over
    // a field of 60 it keeps 48. Width 0 means there is no such text field and leaves the edit
    // alone. Called twice for one edit, the smaller width wins.
    if (width > 0 && width < edit.maxLength())
        edit.setMaxLength(width);
}

// A null value loads as empty text, 0, unticked or no date. Values a control can not hold are
// changed by the control: 400 in the credit-days box, whose range ends at 365, shows as 365.
// FillControls takes its baseline after this, so such a stored value survives unless the user
// edits the box.
void LoadControl(TBinding &binding, const QVariant &value)
{
    QWidget *w = binding.Widget;
    switch (binding.Kind) {
    case TBinding::bkText: static_cast<QLineEdit *>(w)->setText(value.toString()); break;
    case TBinding::bkMemo: static_cast<QPlainTextEdit *>(w)->setPlainText(value.toString()); break;
    // Ticked for exactly 1. A stored 2 shows unticked and reads back as 0, which is also the
    // baseline, so it stays 2 until the user ticks the box.
    case TBinding::bkFlag01: static_cast<QCheckBox *>(w)->setChecked(value.toInt() == 1); break;
    case TBinding::bkBool: static_cast<QCheckBox *>(w)->setChecked(value.toBool()); break;
    case TBinding::bkInt: static_cast<QSpinBox *>(w)->setValue(value.toInt()); break;
    case TBinding::bkMoney: static_cast<QDoubleSpinBox *>(w)->setValue(value.toDouble()); break;
    case TBinding::bkDate: {
        const QDate date = value.toDate();
        // Dates up to and including 1900-01-01 show as empty, since that day stands for no date. A
        // stored 1899-12-30 appears blank and is kept as long as the box stays blank.
        static_cast<QDateEdit *>(w)->setDate(date.isValid() && date > NoDate ? date : NoDate);
        break;
    }
    case TBinding::bkTime: static_cast<QTimeEdit *>(w)->setTime(value.toTime().isValid() ? value.toTime() : QTime(0, 0)); break;
    case TBinding::bkItem: {
        auto *box = static_cast<QComboBox *>(w);
        // An ID that is not in the list falls back to the first item, which carries ID 0 in the
        // boxes bound this way (the group and the two price levels). The unknown ID itself stays
        // in the record until another item is chosen.
        box->setCurrentIndex(std::max(0, box->findData(value.toInt())));
        break;
    }
    }
}

QVariant ControlValue(const TBinding &binding)
{
    QWidget *w = binding.Widget;
    switch (binding.Kind) {
    case TBinding::bkText: return static_cast<QLineEdit *>(w)->text();
    case TBinding::bkMemo: return static_cast<QPlainTextEdit *>(w)->toPlainText();
    case TBinding::bkFlag01: return static_cast<QCheckBox *>(w)->isChecked() ? 1 : 0;
    case TBinding::bkBool: return static_cast<QCheckBox *>(w)->isChecked();
    case TBinding::bkInt: return static_cast<QSpinBox *>(w)->value();
    case TBinding::bkMoney: return static_cast<QDoubleSpinBox *>(w)->value();
    case TBinding::bkDate: {
        const QDate date = static_cast<QDateEdit *>(w)->date();
        // The marker date goes back as an invalid value, so emptying the box clears the field
        // instead of storing 1900-01-01.
        return date == NoDate ? QVariant() : QVariant(date);
    }
    case TBinding::bkTime: return static_cast<QTimeEdit *>(w)->time();
    case TBinding::bkItem: return static_cast<QComboBox *>(w)->currentData().toInt();
    }
    return {};
}

// The name of a reference table's row (ID, Name); empty for 0 or an unknown ID.
QString NameById(TTable &table, int id)
{
    if (id == 0)
        return {};
    table.Refresh();
    return table.Locate(QStringLiteral("ID"), {id}) ? table.FieldByName(QStringLiteral("Name")).AsString() : QString();
}

void FillNames(QComboBox &box, TTable &table)
{
    box.clear();
    table.Refresh();
    for (table.First(); !table.Eof(); table.Next())
        box.addItem(table.FieldByName(QStringLiteral("Name")).AsString(), table.FieldByName(QStringLiteral("ID")).AsInteger());
    // Adding the first item to an empty combo box makes it current. Without this reset the box
    // would show the first name as if it were the client's value.
    box.setCurrentIndex(-1);
}

// While the editor is shown it hears the card reader and the scanner.
class TClientCardScope {
public:
    // The handlers hold the editor by reference, so they must not outlive it. Prepare keeps this
    // object on its stack around exec(), and the destructor unhooks them also when the dialog ends
    // by an exception.
    explicit TClientCardScope(TClientEditor &editor)
    {
        if (TDravikData *data = DravikData())
            data->CardReceiver = [&editor](const QString &text) { return editor.CardRead(text); };
        // The result is kept so that the destructor closes the scanner only when this scope
        // managed to open it.
        FScanner = BarCodeReader()->OpenScanner([&editor](const QString &code, int) { editor.CardRead(code); });
    }
    ~TClientCardScope()
    {
        if (TDravikData *data = DravikData())
            data->CardReceiver = nullptr;
        if (FScanner)
            BarCodeReader()->CloseScanner();
    }
    TClientCardScope(const TClientCardScope &) = delete;
    TClientCardScope &operator=(const TClientCardScope &) = delete;

private:
    bool FScanner = false;
};

// An ID field of the record takes `id` only when it changes; ID 0 clears it.
void SetIdField(TMemRecord &record, const QString &field, int id)
{
    // A null field and a stored 0 both read as 0, hence the second test. Stored 7 with id 7 does
    // nothing, null with id 0 does nothing, and a stored 0 with id 0 is turned into null.
    if (record.IntValue(field) != id || (id == 0 && record.Value(field).isValid()))
        record.SetValue(field, id == 0 ? QVariant() : QVariant(id));
}

// The editor lent out by GetClientEditor and the number of borrowers. The pointer owns nothing by
// itself: the last ReleaseClientEditor deletes the dialog, and the end of the program destroys no
// widget through this static.
struct TSharedEditor {
    TClientEditor *Editor = nullptr;
    int References = 0;
};

TSharedEditor &SharedEditor()
{
    static TSharedEditor shared;
    return shared;
}

} // namespace ClientEditorDetail

using namespace ClientEditorDetail;

// ---- checks ----

bool CheckBelgianVAT(const QString &digits)
{
    // The nine-digit form, and the ten-digit form that replaced it (leading 0 or 1).
    int head = 0;
    // Splits off the last two digits as the check number: seven digits remain of the short form
    // and eight of the long one. Other lengths, or a ten-digit number that starts with 2 to 9, are
    // refused.
    if (digits.size() == 9)
        head = 7;
    else if (digits.size() == 10 && (digits[0] == u'0' || digits[0] == u'1'))
        head = 8;
    else
        return false;
    // The check number is 97 less the remainder of the head by 97, so it runs from 1 to 97. For
    // 123456749 the head 1234567 leaves 48, and 97 - 48 = 49 matches. The long form 0123456749 has
    // the head 01234567, the same number, and so the same check digits.
    bool okHead = false, okCheck = false;
    const qint64 number = digits.left(head).toLongLong(&okHead);
    const int check = digits.mid(head).toInt(&okCheck);
    return okHead && okCheck && 97 - number % 97 == check;
}

// Refuses nothing but a wrong Belgian number. Empty text passes, as does text that does not begin
// with BE in either case. For BE the digits after the prefix are collected and other characters
// dropped, so "BE 0123.456.749" is checked as 0123456749.
bool CheckVatNumber(const QString &text)
{
    QString number = text;
    number.remove(u' ');
    if (number.isEmpty())
        return true;
    QString rest;
    // Starts behind the two-letter prefix. QChar::isDigit also accepts the digits of other
    // scripts, so the test below 128 keeps the collected text to 0 to 9.
    for (qsizetype i = 2; i < number.size(); ++i)
        if (number[i].isDigit() && number[i].unicode() < 128)
            rest.append(number[i]);
    if (number.left(2).compare(QStringLiteral("BE"), Qt::CaseInsensitive) != 0)
        return true;
    return CheckBelgianVAT(rest);
}

// Reads tab tags separated by commas or semicolons and keeps their order: "4; x,2" gives 4 and 2.
// Pieces that are no number are dropped, and a setting with no number at all gives the Sales tab.
// Neither the range nor repeats are checked here; ApplyTabSetting and PlaceTabs deal with them.
QList<int> ClientTabOrder(const QString &setting)
{
    QList<int> tags;
    for (const QString &piece : setting.split(QRegularExpression(QStringLiteral("[,;]")))) {
        bool ok = false;
        const int tag = piece.trimmed().toInt(&ok);
        if (ok)
            tags.append(tag);
    }
    if (tags.isEmpty())
        tags.append(TClientEditor::tabSales);
    return tags;
}

// ---- the shared editor ----

TClientEditor *GetClientEditor()
{
    // Each call counts as one borrower and needs its own ReleaseClientEditor. The borrowers share
    // one dialog with one working record, created here without an owner on the first call.
    TSharedEditor &shared = SharedEditor();
    if (!shared.Editor)
        shared.Editor = new TClientEditor;
    ++shared.References;
    return shared.Editor;
}

void ReleaseClientEditor()
{
    TSharedEditor &shared = SharedEditor();
    if (!shared.Editor)
        return;
    // The pointer is cleared before the destructor runs, so code reached from there does not find
    // the dying dialog. A release without an editor has already returned above, which keeps the
    // count from going below zero.
    if (--shared.References <= 0) {
        delete std::exchange(shared.Editor, nullptr);
        shared.References = 0;
    }
}

int ClientEditorReferences() { return SharedEditor().References; }

// ---- TClientEditor ----

TClientEditor::TClientEditor(QWidget *owner, const TClientEditorDatabases &databases)
    : TFormTallricDialog(owner), FDatabases(databases)
{
    // Builds the controls and fills the binding lists. The data modules, the contents of the
    // lookup boxes and the field widths follow in CreateModules at the first Prepare, so a dialog
    // that was just constructed has empty lists.
    setObjectName(QStringLiteral("ClientEditor"));
    setWindowTitle(QStringLiteral("Client"));

    FPages = new QStackedWidget;
    FPages->addWidget(FPersonPage = new QWidget);
    FPages->addWidget(FCompanyPage = new QWidget);
    BuildPersonPage(FPersonPage);
    BuildCompanyPage(FCompanyPage);

    auto *group = new QGroupBox;
    auto *groupForm = new QHBoxLayout(group);
    groupForm->addWidget(new QLabel(QStringLiteral("Client group:")));
    groupForm->addWidget(FClientGroup = NewLookupBox(false), 1);
    groupForm->addWidget(FGroupPicture = new QLabel);
    groupForm->addWidget(new QLabel(QStringLiteral("Mailing type:")));
    // Boxes whose typed text may name a new lookup row stay out of the binding lists. ShowLookup
    // fills them and LookupID turns their text back into an ID during the save.
    groupForm->addWidget(FMailingType = NewLookupBox(true), 1);
    groupForm->addWidget(new QLabel(QStringLiteral("Valid until:")));
    auto *validUntil = NewDateEdit();
    groupForm->addWidget(validUntil);
    FCommon.append({QStringLiteral("ClientType"), FClientGroup, TBinding::bkItem, {}});
    FCommon.append({QStringLiteral("ValidUntil"), validUntil, TBinding::bkDate, {}});
    FGroupPicture->setFixedSize(24, 24);
    // The slot also sets FGroupIcon, which BuildAccessTab creates further down. That order holds
    // because the box has no items yet, so its index can not change before FillLookups fills it.
    connect(FClientGroup, &QComboBox::currentIndexChanged, this, [this] { ShowGroupPicture(); });

    FTabs = new QTabWidget;
    FTabPages[tabSales] = BuildSalesTab();
    FTabPages[tabAccess] = BuildAccessTab();
    FTabPages[tabPhoto] = FPhotoTab = new TClientPhotoTab;
    FTabPages[tabInfo] = FInfoTab = new TClientInfoTab;
    FTabPages[tabMailing] = FMailingTab = new TClientMailingTab;
    FTabPages[tabDelivery] = BuildDeliveryTab();
    FTabPages[tabRelations] = FRelationsTab = new TClientRelationsTab;
    FTabPages[tabValidity] = BuildValidityTab();
    // The setting places them in the tab widget when the dialog is first shown.
    for (QWidget *page : FTabPages)
        if (page) {
            // Gives a page that the setting leaves out an owner, so that it is destroyed with the
            // dialog. It must also be hidden, or it would appear on top of the other controls when
            // the dialog is shown.
            page->setParent(this);
            page->hide();
        }

    auto *ok = new QPushButton(QStringLiteral("OK"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    ok->setObjectName(QStringLiteral("OKButton"));
    cancel->setObjectName(QStringLiteral("CancelButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TClientEditor::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *root = new QVBoxLayout(this);
    root->addWidget(FPages);
    root->addWidget(group);
    root->addWidget(FTabs, 1);
    root->addLayout(buttons);
    resize(1061, 627);
}

TClientEditor::~TClientEditor() = default;

std::unique_ptr<TDmClientDBData> TClientEditor::GetClientDbDataClass()
{
    return std::make_unique<TDmClientDbBDEData>(FDatabases.Clients, FDatabases.Log);
}

QWidget *TClientEditor::ContactBox(QLineEdit *&edit)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(edit = new QLineEdit, 1);
    // The text is for display only. The link is FContactID, which changes through the two buttons,
    // so a typed name would have no ID behind it.
    edit->setReadOnly(true);
    auto *seek = new QToolButton;
    seek->setText(QStringLiteral("..."));
    seek->setObjectName(QStringLiteral("SeekContact"));
    auto *add = new QToolButton;
    add->setText(QStringLiteral("+"));
    add->setObjectName(QStringLiteral("NewContact"));
    layout->addWidget(seek);
    layout->addWidget(add);
    connect(seek, &QToolButton::clicked, this, [this] { SeekContact(); });
    connect(add, &QToolButton::clicked, this, [this] { NewContact(); });
    return box;
}

void TClientEditor::BuildPersonPage(QWidget *page)
{
    auto *grid = new QGridLayout(page);
    const auto add = [&](int row, int column, const QString &caption, QWidget *widget, int span = 1) {
        grid->addWidget(new QLabel(caption), row, column);
        grid->addWidget(widget, row, column + 1, 1, span);
    };
    // Makes an edit and binds it to its field on the person page. The length is an upper limit;
    // CreateModules lowers it to the width of the table's field once the tables are open.
    const auto text = [&](const QString &field, int length) {
        QLineEdit *edit = NewLineEdit(length);
        FPerson.append({field, edit, TBinding::bkText, {}});
        return edit;
    };
    add(0, 0, QStringLiteral("Title:"), FTitle = NewLookupBox(false));
    add(1, 0, QStringLiteral("First name:"), FFirstName = text(QStringLiteral("Name"), 48));
    auto *names = new QHBoxLayout;
    names->addWidget(FPrename = text(QStringLiteral("Prename"), 8), 1);
    names->addWidget(FSurname = text(QStringLiteral("Surnames"), 48), 4);
    grid->addWidget(new QLabel(QStringLiteral("Name:")), 2, 0);
    grid->addLayout(names, 2, 1);
    add(3, 0, QStringLiteral("Company:"), ContactBox(FContactPerson));
    add(4, 0, QStringLiteral("Identification:"), FCardPerson = text(QStringLiteral("CardID"), 64));

    auto *birth = new QHBoxLayout;
    auto *birthDate = NewDateEdit();
    FPerson.append({QStringLiteral("BirthDate"), birthDate, TBinding::bkDate, {}});
    birth->addWidget(birthDate);
    birth->addWidget(text(QStringLiteral("BirthPlace"), 16), 1);
    grid->addWidget(new QLabel(QStringLiteral("Birth date and place:")), 0, 2);
    grid->addLayout(birth, 0, 3);
    add(1, 2, QStringLiteral("Passport:"), text(QStringLiteral("Passport_Nr"), 32));
    add(2, 2, QStringLiteral("Nationality:"), FNationality = NewLookupBox(true));
    add(3, 2, QStringLiteral("Language:"), FLanguage = NewLookupBox(true));

    add(0, 4, QStringLiteral("Address:"), text(QStringLiteral("Street_nr"), 32));
    auto *place = new QHBoxLayout;
    place->addWidget(FPostCodePerson = NewLookupBox(true), 1);
    place->addWidget(FPlacePerson = NewLookupBox(true), 2);
    grid->addWidget(new QLabel(QStringLiteral("PC and Place:")), 1, 4);
    grid->addLayout(place, 1, 5);
    add(2, 4, QStringLiteral("Country:"), FCountryPerson = NewLookupBox(true));

    add(0, 6, QStringLiteral("Phone:"), text(QStringLiteral("Phone"), 16));
    add(1, 6, QStringLiteral("GSM:"), text(QStringLiteral("GSM"), 16));
    add(2, 6, QStringLiteral("EMail:"), text(QStringLiteral("EMAIL"), 48));
    add(3, 6, QStringLiteral("Building:"), text(QStringLiteral("Building"), 255));
    add(4, 6, QStringLiteral("Room Nr.:"), text(QStringLiteral("RoomNr"), 25));
    auto *sends = new QHBoxLayout;
    for (auto [field, caption] : {std::pair{"Int6", "Send mail"}, std::pair{"Int7", "Send SMS"}, std::pair{"Int8", "Send E-Mail"}}) {
        auto *box = new QCheckBox(QString::fromLatin1(caption));
        FPerson.append({QString::fromLatin1(field), box, TBinding::bkFlag01, {}});
        sends->addWidget(box);
    }
    grid->addLayout(sends, 4, 4, 1, 2);
    for (const int column : {1, 3, 5, 7})
        grid->setColumnStretch(column, 1);
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so the
    // two boxes can set each other's row without calling back and forth. Choosing a post code
    // leaves the country alone, while choosing a place also proposes the place's country.
    connect(FPostCodePerson, &QComboBox::activated, this, [this] { PlaceChosen(*FPostCodePerson, *FPlacePerson, nullptr); });
    connect(FPlacePerson, &QComboBox::activated, this, [this] { PlaceChosen(*FPlacePerson, *FPostCodePerson, FCountryPerson); });
}

void TClientEditor::BuildCompanyPage(QWidget *page)
{
    auto *grid = new QGridLayout(page);
    const auto add = [&](int row, int column, const QString &caption, QWidget *widget) {
        grid->addWidget(new QLabel(caption), row, column);
        grid->addWidget(widget, row, column + 1);
    };
    const auto text = [&](const QString &field, int length) {
        QLineEdit *edit = NewLineEdit(length);
        FCompany.append({field, edit, TBinding::bkText, {}});
        return edit;
    };
    add(0, 0, QStringLiteral("Name:"), FCompanyName = text(QStringLiteral("Surnames"), 48));
    add(1, 0, QStringLiteral("Contact person:"), ContactBox(FContactCompany));
    add(2, 0, QStringLiteral("Identification:"), FCardCompany = text(QStringLiteral("CardID"), 64));
    add(0, 2, QStringLiteral("Nr. chamber of commerce:"), text(QStringLiteral("Str6"), 16));
    // Companies use columns that mean something else for persons: Passport_Nr holds the VAT number
    // here and the passport number on the person page.
    add(1, 2, QStringLiteral("VAT Number:"), FVatNumber = text(QStringLiteral("Passport_Nr"), 32));
    grid->addWidget(FVatIncluded = new QCheckBox(QStringLiteral("VAT Included")), 2, 3);
    // For a company this column is a 0 or 1 flag, for a person it is the ID of a nationality. That
    // is why FillControls and SaveReferenceTables treat it as a lookup for persons only.
    FCompany.append({QStringLiteral("Nationality"), FVatIncluded, TBinding::bkFlag01, {}});
    add(0, 4, QStringLiteral("Address:"), text(QStringLiteral("Street_nr"), 32));
    auto *place = new QHBoxLayout;
    place->addWidget(FPostCodeCompany = NewLookupBox(true), 1);
    place->addWidget(FPlaceCompany = NewLookupBox(true), 2);
    grid->addWidget(new QLabel(QStringLiteral("PC and Place:")), 1, 4);
    grid->addLayout(place, 1, 5);
    add(2, 4, QStringLiteral("Country:"), FCountryCompany = NewLookupBox(true));
    auto *phones = new QHBoxLayout;
    phones->addWidget(text(QStringLiteral("Phone"), 16));
    phones->addWidget(text(QStringLiteral("Str7"), 16));
    grid->addWidget(new QLabel(QStringLiteral("Phone:")), 0, 6);
    grid->addLayout(phones, 0, 7);
    add(1, 6, QStringLiteral("Building:"), text(QStringLiteral("Building"), 255));
    add(2, 6, QStringLiteral("Room Nr.:"), text(QStringLiteral("RoomNr"), 25));
    add(3, 6, QStringLiteral("GSM:"), text(QStringLiteral("GSM"), 16));
    add(4, 6, QStringLiteral("EMail:"), text(QStringLiteral("EMAIL"), 48));
    add(5, 6, QStringLiteral("Fax:"), text(QStringLiteral("Fax"), 16));
    for (const int column : {1, 3, 5, 7})
        grid->setColumnStretch(column, 1);
    connect(FPostCodeCompany, &QComboBox::activated, this, [this] { PlaceChosen(*FPostCodeCompany, *FPlaceCompany, nullptr); });
    connect(FPlaceCompany, &QComboBox::activated, this, [this] { PlaceChosen(*FPlaceCompany, *FPostCodeCompany, FCountryCompany); });
}

QWidget *TClientEditor::BuildSalesTab()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Normal price level:"), FPriceLevel1 = NewLookupBox(false));
    form->addRow(QStringLiteral("Special price level:"), FPriceLevel2 = NewLookupBox(false));
    FCommon.append({QStringLiteral("N_PR_LEV1"), FPriceLevel1, TBinding::bkItem, {}});
    FCommon.append({QStringLiteral("N_PR_LEV2"), FPriceLevel2, TBinding::bkItem, {}});
    auto *times = new QHBoxLayout;
    auto *from = new QTimeEdit;
    auto *to = new QTimeEdit;
    from->setDisplayFormat(QStringLiteral("HH:mm"));
    to->setDisplayFormat(QStringLiteral("HH:mm"));
    times->addWidget(new QLabel(QStringLiteral("From:")));
    times->addWidget(from);
    times->addWidget(new QLabel(QStringLiteral("To")));
    times->addWidget(to);
    form->addRow(times);
    FCommon.append({QStringLiteral("C_TIME_IN"), from, TBinding::bkTime, {}});
    FCommon.append({QStringLiteral("C_TIME_OUT"), to, TBinding::bkTime, {}});
    auto *days = new QHBoxLayout;
    // Monday to Sunday; a box with tag t stands for bit t - 1 of C_DAYS (Sunday first).
    for (int i = 0; i < 7; ++i) {
        FDays[i] = new QCheckBox;
        // Gives Monday tag 2 and so bit 1, Saturday tag 7 and bit 6, Sunday tag 1 and bit 0. A
        // client allowed on Sunday and Monday has C_DAYS 1 + 2 = 3.
        FDays[i]->setProperty("DayTag", i == 6 ? 1 : i + 2);
        days->addWidget(FDays[i]);
    }
    form->addRow(days);
    grid->addLayout(form, 0, 0);

    auto *limits = new QFormLayout;
    const auto money = [&](const QString &caption, const QString &field, double maximum, const QString &suffix) {
        auto *box = new QDoubleSpinBox;
        // The limits may be negative and need a range on both sides, since the box would otherwise
        // show a stored negative limit as 0. The discount is a percentage from 0 to 100.
        box->setRange(field == QLatin1String("N_DESCPERC") ? 0 : -maximum, maximum);
        box->setDecimals(2);
        box->setSuffix(suffix);
        limits->addRow(caption, box);
        FCommon.append({field, box, TBinding::bkMoney, {}});
    };
    money(QStringLiteral("Theoretical limit:"), QStringLiteral("N_LIMIT1"), 1e12, QString());
    money(QStringLiteral("Real limit:"), QStringLiteral("N_LIMIT2"), 1e12, QString());
    money(QStringLiteral("Discount:"), QStringLiteral("N_DESCPERC"), 100, QStringLiteral(" %"));
    auto *credit = new QSpinBox;
    credit->setRange(0, 365);
    limits->addRow(QStringLiteral("Credit, days"), credit);
    FCommon.append({QStringLiteral("EntranceCode"), credit, TBinding::bkInt, {}});
    limits->addRow(QStringLiteral("Financial account:"), FAccount1 = new TAccountLookup);
    limits->addRow(QStringLiteral("Discount account:"), FAccount2 = new TAccountLookup);
    grid->addLayout(limits, 0, 1);

    auto *payments = new QVBoxLayout;
    payments->addWidget(new QLabel(QStringLiteral("Valid payment types:")));
    payments->addWidget(FPayments = new QListWidget);
    FPayments->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FPayments, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu;
        menu.addAction(Translate(QStringLiteral("Select all")), [this] { TDmReferenceData::CheckUncheckAllCheckListBoxItems(*FPayments, true); });
        menu.addAction(Translate(QStringLiteral("Cancel all")), [this] { TDmReferenceData::CheckUncheckAllCheckListBoxItems(*FPayments, false); });
        // For a list widget the signal gives the position within the viewport, so it is mapped
        // from there and not from the list itself.
        menu.exec(FPayments->viewport()->mapToGlobal(at));
    });
    grid->addLayout(payments, 0, 2);
    return page;
}

QWidget *TClientEditor::BuildAccessTab()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    auto *icons = new QHBoxLayout;
    for (QLabel **icon : {&FSecurityIcon, &FGroupIcon, &FBadPhotoIcon, &FBadDocumentsIcon, &FSeeManagerIcon, &FClientIcon}) {
        *icon = new QLabel;
        (*icon)->setFixedSize(32, 32);
        (*icon)->setScaledContents(true);
        icons->addWidget(*icon);
    }
    FBadPhotoIcon->setPixmap(style()->standardIcon(QStyle::SP_DialogNoButton).pixmap(32));
    FBadDocumentsIcon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(32));
    FSeeManagerIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32));
    auto *loadIcon = new QPushButton(QStringLiteral("Load icon"));
    auto *clearIcon = new QPushButton(QStringLiteral("Clear icon"));
    icons->addWidget(loadIcon);
    icons->addWidget(clearIcon);
    icons->addStretch();
    connect(loadIcon, &QPushButton::clicked, this, [this] { LoadIcon(); });
    connect(clearIcon, &QPushButton::clicked, this, [this] { ClearIcon(); });
    grid->addLayout(icons, 0, 0, 1, 3);

    auto *flags = new QGridLayout;
    flags->addWidget(FDisabled = new QCheckBox(QStringLiteral("Disabled")), 0, 0);
    flags->addWidget(FWatch = new QCheckBox(QStringLiteral("Watch")), 1, 0);
    flags->addWidget(FBlocked = new QCheckBox(QStringLiteral("Blocked until")), 2, 0);
    flags->addWidget(FBlockedDate = NewDateEdit(), 2, 1);
    flags->addWidget(FSeeManager = new QCheckBox(QStringLiteral("See manager")), 3, 0);
    flags->addWidget(FBadPhoto = new QCheckBox(QStringLiteral("Bad photo")), 4, 0);
    flags->addWidget(FBadDocuments = new QCheckBox(QStringLiteral("Bad documents")), 5, 0);
    FCommon.append({QStringLiteral("BlockedBefore"), FBlockedDate, TBinding::bkDate, {}});
    // Hands over the box that changed, because FlagsChanged must know which of two exclusive flags
    // was ticked last.
    for (QCheckBox *box : {FDisabled, FWatch, FBlocked, FSeeManager, FBadPhoto, FBadDocuments})
        connect(box, &QCheckBox::toggled, this, [this, box] { FlagsChanged(box); });
    grid->addLayout(flags, 1, 0);

    auto *info = new QVBoxLayout;
    info->addWidget(new QLabel(QStringLiteral("Message on entrance:")));
    auto *message = new QPlainTextEdit;
    info->addWidget(message);
    FCommon.append({QStringLiteral("Info"), message, TBinding::bkMemo, {}});
    grid->addLayout(info, 1, 1);

    auto *visits = new QFormLayout;
    visits->addRow(QStringLiteral("Number of visits:"), FVisitAmount = new QLabel);
    visits->addRow(QStringLiteral("Credit:"), FMoneyCredit = new QLabel);
    visits->addRow(QStringLiteral("Total used:"), FMoneySpend = new QLabel);
    auto *deposit = new QCheckBox(QStringLiteral("Check deposit"));
    visits->addRow(deposit);
    FCommon.append({QStringLiteral("CheckDeposit"), deposit, TBinding::bkBool, {}});
    visits->addRow(new QLabel(QStringLiteral("History:")));
    auto *history = new QPlainTextEdit;
    visits->addRow(history);
    FCommon.append({QStringLiteral("Remark"), history, TBinding::bkMemo, {}});
    grid->addLayout(visits, 1, 2);
    return page;
}

QWidget *TClientEditor::BuildDeliveryTab()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    auto *address = new QFormLayout;
    address->addRow(QStringLiteral("Address:"), FDeliveryAddress = NewLineEdit(32));
    FCommon.append({QStringLiteral("DeliveryAddress"), FDeliveryAddress, TBinding::bkText, {}});
    auto *place = new QHBoxLayout;
    place->addWidget(FDeliveryPostCode = NewLookupBox(true), 1);
    place->addWidget(FDeliveryPlace = NewLookupBox(true), 2);
    address->addRow(QStringLiteral("PC and Place:"), place);
    address->addRow(QStringLiteral("Country:"), FDeliveryCountry = NewLookupBox(true));
    auto *limit = new QDoubleSpinBox;
    limit->setRange(0, 1e12);
    limit->setDecimals(2);
    address->addRow(QStringLiteral("Free delivery limit:"), limit);
    FCommon.append({QStringLiteral("FreeDeliveryLimit"), limit, TBinding::bkMoney, {}});
    auto *backOrder = new QCheckBox(QStringLiteral("Backorder enabled"));
    address->addRow(backOrder);
    FCommon.append({QStringLiteral("BackOrderEnabled"), backOrder, TBinding::bkBool, {}});
    auto *copy = new QPushButton(QStringLiteral("Copy from client address"));
    copy->setObjectName(QStringLiteral("CopyClientAddress"));
    address->addRow(copy);
    connect(copy, &QPushButton::clicked, this, [this] { CopyClientAddress(); });
    connect(FDeliveryPostCode, &QComboBox::activated, this, [this] { PlaceChosen(*FDeliveryPostCode, *FDeliveryPlace, nullptr); });
    connect(FDeliveryPlace, &QComboBox::activated, this, [this] { PlaceChosen(*FDeliveryPlace, *FDeliveryPostCode, FDeliveryCountry); });
    grid->addLayout(address, 0, 0, 3, 1);

    struct TAccountGroup { const char *Caption; QList<const char *> Boxes; };
    const TAccountGroup groups[] = {{"Order accounts", {"Amount", "Discount"}},
                                    {"Delivery accounts", {"Amount", "Discount"}},
                                    {"Invoice accounts", {"Amount", "Discount", "Purchase", "Overhead"}}};
    // Numbers the account boxes across the groups: 0 and 1 for orders, 2 and 3 for delivery, 4 to
    // 7 for invoices. FillControls and SaveClientTable use the same index into the client's stored
    // accounts, so moving a group or a caption would show and store accounts under the wrong
    // heading.
    size_t index = 0;
    int row = 0;
    for (const TAccountGroup &group : groups) {
        auto *box = new QGroupBox(QString::fromLatin1(group.Caption));
        auto *form = new QFormLayout(box);
        for (const char *caption : group.Boxes)
            form->addRow(QString::fromLatin1(caption) + u':', FDocAccounts[index++] = new TAccountLookup);
        grid->addWidget(box, row++, 1);
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget *TClientEditor::BuildValidityTab()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(FValidityFrame = new TFramePosValidity(page, FDatabases.Stations));
    return page;
}

void TClientEditor::CopyClientAddress()
{
    // The street edit has no member of its own, so it is found by its field name among the
    // bindings of the page in use.
    for (const TBinding &binding : std::as_const(ShownBindings()))
        if (binding.Field == QLatin1String("Street_nr"))
            FDeliveryAddress->setText(static_cast<QLineEdit *>(binding.Widget)->text());
    // The country comes from the third part of the chosen row's key. With no row chosen the key is
    // empty and gives 0; LoadPlace then normally finds no row and copies the two texts as they
    // stand.
    LoadPlace(*FDeliveryPostCode, *FDeliveryPlace, PostCodeBox()->currentText(), PlaceBox()->currentText(),
              PostCodeBox()->currentData().toList().value(2).toInt());
    FDeliveryCountry->setCurrentText(CountryBox()->currentText());
}

// Callers use the result without testing it, so a flag added to the lists in FillControls or
// SaveClientTable needs a case here.
QCheckBox *TClientEditor::FlagBox(TFlag flag) const
{
    switch (flag) {
    case cfDisabled: return FDisabled;
    case cfBlocked: return FBlocked;
    case cfWatch: return FWatch;
    case cfBadPhoto: return FBadPhoto;
    case cfBadDocuments: return FBadDocuments;
    case cfSeeManager: return FSeeManager;
    }
    return nullptr;
}

void TClientEditor::CreateModules()
{
    if (DbData)
        return;
    // Both modules are built into locals first. If either constructor throws, DbData stays empty
    // and the next Prepare tries again instead of taking the early return with half a set.
    std::unique_ptr<TDmClientDBData> dbData = GetClientDbDataClass();
    auto reference = std::make_unique<TDmReferenceData>(FDatabases.Clients, FDatabases.Main, FDatabases.Retail);
    DbData = std::move(dbData);
    DmReferenceData = std::move(reference);
    DbData->LoadClientTitleData(FTitles);
    FTitle->clear();
    // Each title carries its Sex value as item data. FillControls finds the title by it, and the
    // save writes it to the client's Sexe.
    for (const TMemRecord &title : FTitles)
        FTitle->addItem(title.Text(QStringLiteral("Title")), title.IntValue(QStringLiteral("Sex")));
    for (QComboBox *levels : {FPriceLevel1, FPriceLevel2}) {
        levels->clear();
        // Item 0 means no level of its own and is also where LoadControl lands for an unknown
        // level. Level n takes its caption from entry n - 1 of the setting; with an empty third
        // entry, level 3 is shown as "3".
        levels->addItem(Translate(QStringLiteral("DEFAULT")), 0);
        for (int level = 1; level <= 8; ++level) {
            const QString name = DravikSettings().PriceLevel[level - 1];
            levels->addItem(name.isEmpty() ? QString::number(level) : name, level);
        }
    }
    FillLookups();
    for (QList<TBinding> *bindings : {&FCommon, &FPerson, &FCompany})
        for (const TBinding &binding : std::as_const(*bindings))
            if (binding.Kind == TBinding::bkText)
                LimitToField(*static_cast<QLineEdit *>(binding.Widget), DbData->TextWidth(binding.Field));
    for (auto [field, box] : {std::pair{"Post_Code", FPostCodePerson}, std::pair{"Post_Code", FPostCodeCompany},
                              std::pair{"City", FPlacePerson}, std::pair{"City", FPlaceCompany},
                              std::pair{"DeliveryPostCode", FDeliveryPostCode}, std::pair{"DeliveryPlace", FDeliveryPlace}})
        LimitToField(*box->lineEdit(), DbData->TextWidth(QString::fromLatin1(field)));
    // A typed value new to its lookup table becomes a row there: it stays within that field too.
    TDmReferenceData &lookups = *DmReferenceData;
    // The post-code and place boxes were already limited by the client's own fields above, so they
    // end with the smaller of both widths. A city field of 32 and a place name field of 30 would
    // leave 30 characters.
    for (auto [table, field, box] :
         {std::tuple{&lookups.CountryTable(), "Name", FCountryPerson}, std::tuple{&lookups.CountryTable(), "Name", FCountryCompany},
          std::tuple{&lookups.CountryTable(), "Name", FDeliveryCountry}, std::tuple{&lookups.NationalTable(), "Name", FNationality},
          std::tuple{&lookups.LangTable(), "Name", FLanguage}, std::tuple{&lookups.MlTypeTable(), "Name", FMailingType},
          std::tuple{&lookups.PlaceTable(), "POSTNR", FPostCodePerson}, std::tuple{&lookups.PlaceTable(), "POSTNR", FPostCodeCompany},
          std::tuple{&lookups.PlaceTable(), "POSTNR", FDeliveryPostCode}, std::tuple{&lookups.PlaceTable(), "GEMEENTE", FPlacePerson},
          std::tuple{&lookups.PlaceTable(), "GEMEENTE", FPlaceCompany}, std::tuple{&lookups.PlaceTable(), "GEMEENTE", FDeliveryPlace}})
        LimitToField(*box->lineEdit(), TextFieldWidth(*table, QString::fromLatin1(field)));
    DmReferenceData->FillCheckListBoxWithPayments(*FPayments);
    TMemRecords additional;
    DbData->LoadAdditionalTable(additional);
    FInfoTab->SetAdditionalFields(additional, [this](const QString &field) { return DbData->TextWidth(field); });
    QList<TMailListEntry> lists;
    DbData->LoadMailingList(lists);
    FMailingTab->SetLists(lists);
    FRelationsTab->SetDataModule(DbData.get(), FDatabases.Clients);
    FPhotoTab->SetCamera([](QImage &photo) { return PhotoCamera()->GetImage(photo); }, PhotoCamera()->VideoPresent);
    // The editor opens even when the ledger accounts can not be loaded: the failure is logged as a
    // warning and the remaining setup goes on.
    try {
        FAccount1->SetAccountList(&Accounts());
        FAccount2->SetAccountList(&Accounts());
        for (TAccountLookup *account : FDocAccounts)
            account->SetAccountList(&Accounts());
    } catch (const Exception &error) {
        Logger()->Log(CanNotText(QStringLiteral("load the ledger accounts"), error.Message()), ltWarning);
    }
    // Comes last because it asks the mailing tab whether it has entries and the data module about
    // delivery and relations, so both must be set up first.
    ApplyTabSetting();
}

void TClientEditor::FillLookups()
{
    TDmReferenceData &reference = *DmReferenceData;
    FillNames(*FNationality, reference.NationalTable());
    FillNames(*FLanguage, reference.LangTable());
    FillNames(*FCountryPerson, reference.CountryTable());
    FillNames(*FCountryCompany, reference.CountryTable());
    FillNames(*FDeliveryCountry, reference.CountryTable());
    FillNames(*FMailingType, reference.MlTypeTable());
    FClientGroup->clear();
    // Stands for no group and must stay the first item: LoadControl falls back to index 0 for an
    // empty or unknown ClientType.
    FClientGroup->addItem(QString(), 0);
    TTable &groups = reference.ClTypeTable();
    groups.Refresh();
    for (groups.First(); !groups.Eof(); groups.Next()) {
        const int id = groups.FieldByName(QStringLiteral("ID")).AsInteger();
        QPixmap picture;
        reference.SetClientTypePicture(picture, id);
        FClientGroup->addItem(QIcon(picture), groups.FieldByName(QStringLiteral("Name")).AsString(), id);
    }
    // The places: the post-code box and the place box list the same keys in the same order.
    TTable &places = reference.PlaceTable();
    places.Refresh();
    QStringList codes, names;
    QVariantList keys;
    for (places.First(); !places.Eof(); places.Next()) {
        const QString code = places.FieldByName(QStringLiteral("POSTNR")).AsString();
        const QString name = places.FieldByName(QStringLiteral("GEMEENTE")).AsString();
        codes << code;
        names << name;
        // Identifies a place by post code, name and country. LoadPlace searches for a list with
        // the same order and types, and PlaceChosen passes it to GetCountryIdByKey, so all three
        // places must change together.
        keys << QVariant(QVariantList{code, name, places.FieldByName(QStringLiteral("COUNTRYID")).AsInteger()});
    }
    for (QComboBox *box : {FPostCodePerson, FPlacePerson, FPostCodeCompany, FPlaceCompany, FDeliveryPostCode, FDeliveryPlace}) {
        const bool code = box == FPostCodePerson || box == FPostCodeCompany || box == FDeliveryPostCode;
        box->clear();
        for (qsizetype i = 0; i < keys.size(); ++i)
            box->addItem(code ? codes[i] : names[i], keys[i]);
        box->setCurrentIndex(-1);
    }
}

void TClientEditor::ApplyTabSetting()
{
    FTabOrder = ClientTabOrder(DravikSettings().ClientTabs);
    FTabAllowed.fill(false);
    // Tags outside the known tabs are passed over here, before they can be used as an index into
    // FTabAllowed. They stay in FTabOrder, so PlaceTabs tests the range again.
    for (const int tag : FTabOrder)
        if (tag >= tabSales && tag <= tabValidity)
            FTabAllowed[tag] = true;
    if (!FMailingTab->HasEntries())
        FTabAllowed[tabMailing] = false;
    if (!DbData->IsDeliveryEnabled())
        FTabAllowed[tabDelivery] = false;
    // Client 0 is asked only to learn whether the relation tables are there; the rows are thrown
    // away.
    TMemRecords relations;
    if (!DbData->LoadRelations(relations, 0))
        FTabAllowed[tabRelations] = false;
    // Station validity decides its tab alone.
    FTabAllowed[tabValidity] = !Validities().ClientValidity().Ignore();
    // Named in the setting, the validity tab keeps the place given there; not named, it goes to
    // the end. Either way it is shown when station validity is in use.
    if (FTabAllowed[tabValidity] && !FTabOrder.contains(tabValidity))
        FTabOrder.append(tabValidity);
    PlaceTabs();
}

void TClientEditor::PlaceTabs()
{
    static const char *const captions[] = {"", "Sales", "Access", "Photo", "Info", "Mailing", "Delivery", "Relations", "Validity"};
    // QTabWidget::clear takes the pages out without deleting them, so FTabPages stays valid and
    // the loop can add the allowed ones again. The test with indexOf there keeps a tag that the
    // setting names twice from being added a second time.
    FTabs->clear();
    for (const int tag : std::as_const(FTabOrder))
        if (tag >= tabSales && tag <= tabValidity && FTabAllowed[tag] && FTabs->indexOf(FTabPages[tag]) < 0)
            FTabs->addTab(FTabPages[tag], Translate(QString::fromLatin1(captions[tag])));
    // A tab taken out of the tab widget is no longer its child: the dialog keeps it.
    for (int tag = tabSales; tag <= tabValidity; ++tag)
        if (FTabs->indexOf(FTabPages[tag]) < 0) {
            FTabPages[tag]->setParent(this);
            FTabPages[tag]->hide();
        }
    if (FTabs->count() > 0)
        FTabs->setCurrentIndex(0);
    FShownStations = FValidityFrame->GetBits().GetAsBinString();
}

QList<int> TClientEditor::VisibleTabs() const
{
    QList<int> tags;
    for (int i = 0; i < FTabs->count(); ++i)
        for (int tag = tabSales; tag <= tabValidity; ++tag)
            if (FTabs->widget(i) == FTabPages[tag])
                tags.append(tag);
    return tags;
}

QString TClientEditor::TabCaption(int tag) const
{
    const int index = tag >= tabSales && tag <= tabValidity ? FTabs->indexOf(FTabPages[tag]) : -1;
    return index >= 0 ? FTabs->tabText(index) : QString();
}

int TClientEditor::AddNew(bool privatePerson, bool, std::optional<QList<int>> initValidity)
{
    FNewMode = true;
    // Replaced by every AddNew, also with nothing, so a list given for one new client does not
    // reach the next. Edit leaves it alone, as LoadValidity reads it only for a new client.
    FInitValidity = std::move(initValidity);
    FPrivatePerson = privatePerson;
    ClientId = 0;
    return Prepare(0, true);
}

int TClientEditor::Edit(int id, bool)
{
    ClientId = id;
    FNewMode = false;
    return Prepare(id, false);
}

int TClientEditor::View(int id)
{
    QPushButton *ok = findChild<QPushButton *>(QStringLiteral("OKButton"));
    QPushButton *cancel = findChild<QPushButton *>(QStringLiteral("CancelButton"));
    // The same dialog may be opened for editing later, so the buttons and the flag are put back on
    // both ways out, also when loading the client throws. The flag is needed besides the hidden
    // button because accept() tests it.
    FViewOnly = true;
    ok->hide();
    cancel->setText(Translate(QStringLiteral("Close")));
    int result = QDialog::Rejected;
    try {
        result = Edit(id, false);
    } catch (...) {
        FViewOnly = false;
        ok->show();
        cancel->setText(Translate(QStringLiteral("Cancel")));
        throw;
    }
    FViewOnly = false;
    ok->show();
    cancel->setText(Translate(QStringLiteral("Cancel")));
    return result;
}

int TClientEditor::Prepare(int id, bool isNew)
{
    CreateModules();
    FRecord = TMemRecord();
    // Set in the record and not just in the control. FillControls then takes the ticked box as its
    // baseline, so the save would see no difference and would not write the value by itself.
    if (isNew)
        FRecord.SetValue(QStringLiteral("CheckDeposit"), true);
    else {
        DbData->LoadClientData(id, FRecord);
        // A company has Sexe 2, which SaveReferenceTables writes. An empty Sexe reads as 0 and
        // opens the person page.
        FPrivatePerson = FRecord.IntValue(QStringLiteral("Sexe")) < 2;
    }
    FPages->setCurrentWidget(FPrivatePerson ? FPersonPage : FCompanyPage);
    for (int i = 0; i < 7; ++i) {
        const int tag = FDays[i]->property("DayTag").toInt();
        // QLocale counts from Monday as 1 to Sunday as 7, while the tags begin with Sunday as 1.
        // Tag 2 becomes day 1 and tag 1 becomes day 7.
        FDays[i]->setText(QLocale().dayName(tag == 1 ? 7 : tag - 1, QLocale::ShortFormat));
    }
    FillControls();
    const TClientCardScope cards(*this);
    return exec();
}

void TClientEditor::FillControls()
{
    // The controls of the hidden page are loaded as well, so nothing of the client shown before
    // stays in them. Their values are not saved, because SaveClientTable reads the common list and
    // the list of the page in use.
    for (QList<TBinding> *bindings : {&FCommon, &FPerson, &FCompany})
        for (TBinding &binding : *bindings) {
            LoadControl(binding, FRecord.Value(binding.Field));
            binding.Shown = ControlValue(binding);
        }
    TDmReferenceData &reference = *DmReferenceData;
    const int sex = FRecord.IntValue(QStringLiteral("Sexe"));
    // Stays without a choice for a company, for a new person and for a Sexe that no title has.
    // CheckInput then makes the user choose one for a person.
    FTitle->setCurrentIndex(FRecord.Has(QStringLiteral("Sexe")) && FPrivatePerson ? FTitle->findData(sex) : -1);
    // Forgets the IDs of the previous client. LookupID trusts these entries, so they must describe
    // the client now shown; the ShowLookup calls below fill them again.
    FShownLookups.clear();
    ShowLookup(*FNationality, reference.NationalTable(), FPrivatePerson ? FRecord.IntValue(QStringLiteral("Nationality")) : 0);
    ShowLookup(*FLanguage, reference.LangTable(), FRecord.IntValue(QStringLiteral("Language")));
    const int country = FRecord.IntValue(QStringLiteral("Country"));
    ShowLookup(*CountryBox(), reference.CountryTable(), country);
    LoadPlace(*PostCodeBox(), *PlaceBox(), FRecord.Text(QStringLiteral("Post_Code")), FRecord.Text(QStringLiteral("City")), country);
    ShowLookup(*FMailingType, reference.MlTypeTable(), FRecord.IntValue(QStringLiteral("MailingType")));
    FContactID = FRecord.IntValue(QStringLiteral("Int10"));
    ShowContact();
    ShowGroupPicture();
    reference.LoadPaymentCheckListBox(*FPayments, ClientId);

    const int flags = FRecord.IntValue(QStringLiteral("Flags"));
    for (const TFlag flag : {cfDisabled, cfBlocked, cfWatch, cfBadPhoto, cfBadDocuments, cfSeeManager}) {
        // Keeps FlagsChanged out while the stored bits are shown. Otherwise a client stored with
        // both Disabled and Blocked would lose one of them just by being opened. The call with no
        // box after the loop then sets the icons and the date box without changing a flag.
        const QSignalBlocker blocker(FlagBox(flag));
        FlagBox(flag)->setChecked(flags & flag);
    }
    FlagsChanged(nullptr);
    const int days = FRecord.IntValue(QStringLiteral("C_DAYS"));
    for (QCheckBox *day : FDays)
        day->setChecked(days & (1 << (day->property("DayTag").toInt() - 1)));
    FVisitAmount->setText(QString::number(FRecord.IntValue(QStringLiteral("VisitAmount"))));
    FMoneyCredit->setText(QLocale().toString(FRecord.Value(QStringLiteral("MoneyCredit")).toDouble(), 'f', 2));
    FMoneySpend->setText(QLocale().toString(FRecord.Value(QStringLiteral("MoneySpend")).toDouble(), 'f', 2));
    FAccount1->SetAccountID(FRecord.IntValue(QStringLiteral("N_Account1")));
    FAccount2->SetAccountID(FRecord.IntValue(QStringLiteral("N_Account2")));

    ClPictChanged = false;
    QPixmap icon;
    // A new client has no stored icon. The empty picture still has to go into the label, or the
    // icon of the client shown before would remain.
    if (!FNewMode)
        DbData->LoadClientPicture(ClientId, icon, QStringLiteral("Mark"));
    FClientIcon->setPixmap(icon);

    const int deliveryCountry = FRecord.IntValue(QStringLiteral("DeliveryCountry"));
    ShowLookup(*FDeliveryCountry, reference.CountryTable(), deliveryCountry);
    LoadPlace(*FDeliveryPostCode, *FDeliveryPlace, FRecord.Text(QStringLiteral("DeliveryPostCode")),
              FRecord.Text(QStringLiteral("DeliveryPlace")), deliveryCountry);
    // FLoadedAccounts is the state the save compares with: account rows are given to the change
    // only when one of the boxes differs from it.
    reference.LoadClientAccounts(FNewMode ? 0 : ClientId, FLoadedAccounts);
    for (size_t i = 0; i < FDocAccounts.size(); ++i)
        FDocAccounts[i]->SetAccountID(FLoadedAccounts[i]);
    LoadTabs();
    if (FTabs->count() > 0)
        FTabs->setCurrentIndex(0);
    // Taken after LoadTabs has loaded the station bits. The save compares the tree with this text
    // and stages the bits of a stored client only when they differ.
    FShownStations = FValidityFrame->GetBits().GetAsBinString();
}

void TClientEditor::LoadTabs()
{
    // The photo loads leave the client table on this client, where its mailing words are read.
    FPhotoTab->Load(*DbData, ClientId, FNewMode);
    FInfoTab->LoadDocuments(*DbData, FNewMode ? 0 : ClientId);
    FInfoTab->LoadValues(FRecord);
    // A table that keeps no membership or no relations takes its tab away.
    const bool mailing = !FTabAllowed[tabMailing] || FMailingTab->Load(*DbData, FNewMode);
    // A tab that is not allowed counts as loaded and is not asked at all, so false means that an
    // allowed tab found no table for its data.
    const bool relations = !FTabAllowed[tabRelations] || FRelationsTab->Load(FNewMode ? 0 : ClientId);
    if (!mailing || !relations) {
        // The tab stays away for later clients too: ApplyTabSetting, which could allow it again,
        // runs once from CreateModules.
        FTabAllowed[tabMailing] = FTabAllowed[tabMailing] && mailing;
        FTabAllowed[tabRelations] = FTabAllowed[tabRelations] && relations;
        PlaceTabs();
    }
    LoadValidity();
}

void TClientEditor::LoadValidity()
{
    TClientValidity &kind = Validities().ClientValidity();
    if (kind.Ignore())
        return;
    if (!FNewMode) {
        FValidityFrame->LoadBits(kind.GetRecordBits(ClientId));
        return;
    }
    // A new client starts from what the installation gives a client on stations it does not
    // know yet, never from the bits the tree showed for the client before.
    FValidityFrame->Reset(DravikSettings().ClientsAreValidOnNewPosSystems);
    if (!FInitValidity)
        return;
    // Stations given with the databases go before those of the program. Without either list the
    // new client keeps the default set by Reset above.
    const TPosList *stations = FDatabases.Stations ? FDatabases.Stations : DravikData() ? DravikData()->PosStations() : nullptr;
    if (!stations)
        return;
    TQBits bits;
    bits.Assign(FValidityFrame->GetBits());
    // The given list decides about each known station: with a list of just bit 3, bit 3 is set and
    // the bits of the other stations are cleared. An empty list clears them all, unlike no list,
    // which has returned above. Bits that belong to no known station keep the default.
    for (const int bit : stations->PosIdBitMask)
        bits.SetBit(bit, FInitValidity->contains(bit));
    FValidityFrame->LoadBits(bits);
}

void TClientEditor::ShowLookup(QComboBox &box, TTable &table, int id)
{
    QString text;
    if (id != 0) {
        table.Refresh();
        // A row erased, or an ID another program wrote: the number, so the box is not taken for empty.
        text = table.Locate(QStringLiteral("ID"), {id}) ? table.FieldByName(QStringLiteral("Name")).AsString() : QString::number(id);
    }
    box.setCurrentText(text);
    // Keeps what the box really shows, trimmed as LookupID trims it, since the edit may have cut
    // the text to its width. An ID 12 without a row shows as "12"; left alone, it is saved as ID
    // 12 again and not taken for a new name "12".
    FShownLookups[&box] = {id, box.currentText().trimmed()};
}

// Untouched text gives back the ID it was shown for, without a search, so one of two rows with the
// same name is not swapped for the other. Changed text goes to the callback, which starts with ID
// 0 and sets the ID it finds or creates.
int TClientEditor::LookupID(const QComboBox &box, const std::function<void(int &id, const QString &name)> &lookUp) const
{
    const QString text = box.currentText().trimmed();
    if (const auto shown = FShownLookups.find(&box); shown != FShownLookups.end() && shown->second.Text == text)
        return shown->second.ID;
    int id = 0;
    lookUp(id, text);
    return id;
}

void TClientEditor::LoadPlace(QComboBox &postCode, QComboBox &place, const QString &postText, const QString &placeText, int country)
{
    // One search serves both boxes because they list the same keys in the same order. If post
    // code, name or country differs from the table, the index is -1; that empties both boxes, so
    // the stored texts are put in afterwards.
    const int index = postCode.findData(QVariant(QVariantList{postText, placeText, country}));
    postCode.setCurrentIndex(index);
    place.setCurrentIndex(index);
    if (index < 0) {
        postCode.setEditText(postText);
        place.setEditText(placeText);
    }
}

void TClientEditor::PlaceChosen(QComboBox &from, QComboBox &to, QComboBox *country)
{
    const int index = from.currentIndex();
    to.setCurrentIndex(index);
    if (!country || index < 0)
        return;
    const QVariantList key = from.itemData(index).toList();
    // A key that is not complete gives country 0. The country box is changed only when a name is
    // found, so an unknown country does not wipe what the user had there.
    const int countryId = key.size() == 3 ? DmReferenceData->GetCountryIdByKey(key) : 0;
    const QString name = countryId != 0 ? NameById(DmReferenceData->CountryTable(), countryId) : QString();
    if (!name.isEmpty())
        country->setCurrentText(name);
}

void TClientEditor::ShowContact()
{
    // The link goes to the other kind: for a person FContactID names a company, for a company it
    // names a person. ID 0 shows an empty box.
    QString name;
    if (FContactID != 0)
        name = FPrivatePerson ? DmReferenceData->GetCompanyNameByClientId(FContactID)
                              : DmReferenceData->GetClientNameByClientId(FContactID);
    ContactEdit()->setText(name);
}

void TClientEditor::SeekContact()
{
    const int id = ExpSeekClientDialog(this, FPrivatePerson ? 1 : 0, FDatabases.Clients);
    if (id == 0)
        return;
    FContactID = id;
    ShowContact();
}

void TClientEditor::NewContact()
{
    // A second dialog with its own record, opened for the other kind of client. That client is
    // stored as soon as its OK succeeds, even if this dialog is cancelled afterwards; only the
    // link waits in FContactID for the save here.
    TClientEditor other(this, FDatabases);
    if (other.AddNew(!FPrivatePerson, false) != QDialog::Accepted || other.ClientId == 0)
        return;
    FContactID = other.ClientId;
    ShowContact();
}

void TClientEditor::ShowGroupPicture()
{
    QPixmap picture;
    const int group = FClientGroup->currentData().toInt();
    if (group != 0 && DmReferenceData)
        DmReferenceData->SetClientTypePicture(picture, group);
    FGroupPicture->setPixmap(picture);
    FGroupIcon->setPixmap(picture);
}

// Keeps the exclusive flags apart and brings the icons and the date box in line. Without a box, as
// FillControls calls it, both flags may stay ticked.
void TClientEditor::FlagsChanged(QCheckBox *changed)
{
    // "Disabled" and "Blocked until" exclude each other.
    if (changed == FDisabled && FDisabled->isChecked()) {
        // The other box would otherwise report its change and run this method again from within.
        const QSignalBlocker blocker(FBlocked);
        FBlocked->setChecked(false);
    } else if (changed == FBlocked && FBlocked->isChecked()) {
        const QSignalBlocker blocker(FDisabled);
        FDisabled->setChecked(false);
    }
    // Unticking only greys the date out. BlockedBefore is bound on its own, so its value stays as
    // shown and is not cleared.
    FBlockedDate->setEnabled(FBlocked->isChecked());
    FBadPhotoIcon->setVisible(FBadPhoto->isChecked());
    FBadDocumentsIcon->setVisible(FBadDocuments->isChecked());
    FSeeManagerIcon->setVisible(FSeeManager->isChecked());
    // SP_CustomBase serves here as the mark for no icon. When several flags are ticked the
    // strongest shows: Disabled before Blocked before Watch.
    QStyle::StandardPixmap security = QStyle::SP_CustomBase;
    if (FDisabled->isChecked())
        security = QStyle::SP_MessageBoxCritical;
    else if (FBlocked->isChecked())
        security = QStyle::SP_MessageBoxWarning;
    else if (FWatch->isChecked())
        security = QStyle::SP_MessageBoxInformation;
    FSecurityIcon->setPixmap(security == QStyle::SP_CustomBase ? QPixmap() : style()->standardIcon(security).pixmap(32));
}

void TClientEditor::LoadIcon()
{
    const QString file = FileDialogs::OpenFileName(this, FileDialogs::TFileKind::Icon, QString(), Translate(QStringLiteral("Icons")) + QStringLiteral(" (*.ico)"));
    if (file.isEmpty())
        return;
    QImage icon;
    QString reason;
    if (!LoadPictureFile(file, icon, reason)) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("load the icon %1").arg(QFileInfo(file).fileName()), reason),
                                MessageBoxes::OkButton);
        return;
    }
    // The label is the only place that holds the new icon until the save takes it from there, and
    // ClPictChanged tells the save to do so. A file that can not be read has returned above with
    // the old icon and the flag untouched.
    FClientIcon->setPixmap(QPixmap::fromImage(icon));
    ClPictChanged = true;
}

void TClientEditor::ClearIcon()
{
    // An empty picture together with the flag makes the save clear Mark. Without the flag the save
    // would carry no icon at all, and the stored one would stay.
    FClientIcon->setPixmap(QPixmap());
    ClPictChanged = true;
}

// False says that the text was not taken: the dialog is hidden, the text is empty or the modules
// are not there yet. True is returned also when the user turns the card down, because the reading
// has then been dealt with.
bool TClientEditor::CardRead(const QString &cardText)
{
    if (!isVisible() || cardText.isEmpty() || !DbData)
        return false;
    // The client's own card does not count as used. A new client has ID 0, so whoever holds the
    // card is reported. Ignore takes the card over all the same; the other answers leave the box
    // as it was.
    const int other = DbData->CheckCardData(ClientId, cardText);
    if (other != 0) {
        const QString text = Translate(QStringLiteral("Card ID is used by client ID ")) + QString::number(other);
        const int answer = MessageBoxes::Ask(MessageBoxes::bkWarning, text, QMessageBox::Cancel | QMessageBox::Ignore, [&] {
            return int(QMessageBox::warning(this, windowTitle(), text, QMessageBox::Cancel | QMessageBox::Ignore, QMessageBox::Cancel));
        });
        if (answer != QMessageBox::Ignore)
            return true;
    }
    CardEdit()->setText(cardText);
    return true;
}

// Both lists bind the same columns, such as Surnames, CardID and Passport_Nr, so a save may read
// just one of them. Reading both would let the hidden page overwrite what the user entered on the
// visible one.
QList<TClientEditor::TBinding> &TClientEditor::ShownBindings() { return FPrivatePerson ? FPerson : FCompany; }

bool TClientEditor::CheckInput()
{
    // The chosen title supplies Sexe. With nothing chosen its data would read as 0 and be stored
    // as if it had been picked.
    if (FPrivatePerson && FTitle->currentIndex() < 0) {
        RefuseField(FTitle, Translate(QStringLiteral("Choose a title: a person needs one.")));
        return false;
    }
    if (!FPrivatePerson && !CheckVatNumber(FVatNumber->text())) {
        MessageBoxes::ShowError(Translate(QStringLiteral("VAT number is not correct.")), MessageBoxes::CancelButton);
        FVatNumber->setFocus();
        return false;
    }
    return true;
}

// Called back from within DbData->SaveClient, so new lookup rows belong to the same change as the
// client. The IDs go into the record passed in and not into FRecord: after a refused save the
// working record holds no IDs of rows that were not stored.
void TClientEditor::SaveReferenceTables(TMemRecord &record, TTableChange &change)
{
    TDmReferenceData &reference = *DmReferenceData;
    TLookupAdditions added(change);
    const int country = LookupID(*CountryBox(), [&](int &id, const QString &name) { reference.CheckIsNewCountry(id, name, added); });
    SetIdField(record, QStringLiteral("Country"), country);
    if (FPrivatePerson) {
        SetIdField(record, QStringLiteral("Nationality"),
                   LookupID(*FNationality, [&](int &id, const QString &name) { reference.CheckIsNewNationality(id, name, added); }));
        SetIdField(record, QStringLiteral("Language"),
                   LookupID(*FLanguage, [&](int &id, const QString &name) { reference.CheckIsNewLanguage(id, name, added); }));
    } else {
        if (record.IntValue(QStringLiteral("Sexe")) != 2 || !record.Value(QStringLiteral("Sexe")).isValid())
            record.SetValue(QStringLiteral("Sexe"), 2);
        // A copy of the contact's name, no text the user typed: cut to the field.
        QString contact = ContactEdit()->text();
        // The cut comes before the comparison. Otherwise a contact name longer than the field
        // would differ from the stored text at each save and count as a change.
        if (const int width = DbData->TextWidth(QStringLiteral("Name")); width > 0)
            contact.truncate(width);
        if (record.Text(QStringLiteral("Name")) != contact)
            record.SetValue(QStringLiteral("Name"), contact);
    }
    SetIdField(record, QStringLiteral("MailingType"),
               LookupID(*FMailingType, [&](int &id, const QString &name) { reference.CheckIsNewMailingList(id, name, added); }));
    // Needs the country's ID, which may be that of a row added a moment ago, and so has to follow
    // the country lookup.
    reference.CheckIsNewPlace(PostCodeBox()->currentText().trimmed(), PlaceBox()->currentText().trimmed(), country, added);
    if (!FTabAllowed[tabDelivery])
        return;
    // The client's country may be new in this same save. If the delivery country has the same
    // name, ignoring case, it takes that ID instead of asking for a second new row. Unchanged
    // delivery text does not get here, as LookupID answers it from the ID it was shown for.
    const int deliveryCountry = LookupID(*FDeliveryCountry, [&](int &id, const QString &name) {
        if (name.compare(CountryBox()->currentText().trimmed(), Qt::CaseInsensitive) == 0)
            id = country;
        else
            reference.CheckIsNewCountry(id, name, added);
    });
    SetIdField(record, QStringLiteral("DeliveryCountry"), deliveryCountry);
    reference.CheckIsNewPlace(FDeliveryPostCode->currentText().trimmed(), FDeliveryPlace->currentText().trimmed(), deliveryCountry,
                              added);
}

// Copies into FRecord what differs from the loaded state, then passes a copy of it to the data
// module with the tab data. Returns false when the module stored nothing and has reported why.
// True can also mean that there was nothing to write, which FNothingChanged tells to accept().
bool TClientEditor::SaveClientTable()
{
    for (QList<TBinding> *bindings : {&FCommon, &ShownBindings()})
        for (const TBinding &binding : std::as_const(*bindings)) {
            QVariant value = ControlValue(binding);
            if (value == binding.Shown)
                continue;
            if (binding.Kind == TBinding::bkMemo)
                value = MemoTextToStore(FRecord.Value(binding.Field).toString(), value.toString());
            FRecord.SetValue(binding.Field, value);
        }
    if (FPrivatePerson) {
        const int sex = FTitle->currentData().toInt();
        // An empty Sexe also reads as 0, so comparing numbers alone would leave it empty when the
        // title's value is 0.
        if (!FRecord.Value(QStringLiteral("Sexe")).isValid() || FRecord.IntValue(QStringLiteral("Sexe")) != sex)
            FRecord.SetValue(QStringLiteral("Sexe"), sex);
    }
    // Bits the editor shows no box for keep their stored state.
    int flags = FRecord.IntValue(QStringLiteral("Flags"));
    for (const TFlag flag : {cfDisabled, cfBlocked, cfWatch, cfBadPhoto, cfBadDocuments, cfSeeManager})
        flags = FlagBox(flag)->isChecked() ? flags | flag : flags & ~flag;
    // An empty field reads as 0, so a client without flags keeps the field empty instead of
    // getting a 0. The days and the contact below work the same way.
    if (flags != FRecord.IntValue(QStringLiteral("Flags")))
        FRecord.SetValue(QStringLiteral("Flags"), flags);
    int days = 0;
    for (QCheckBox *day : FDays)
        if (day->isChecked())
            days |= 1 << (day->property("DayTag").toInt() - 1);
    if (days != FRecord.IntValue(QStringLiteral("C_DAYS")))
        FRecord.SetValue(QStringLiteral("C_DAYS"), days);
    if (FContactID != FRecord.IntValue(QStringLiteral("Int10")))
        FRecord.SetValue(QStringLiteral("Int10"), FContactID);
    for (auto [field, box] : {std::pair{"Post_Code", PostCodeBox()}, std::pair{"City", PlaceBox()},
                              std::pair{"DeliveryPostCode", FDeliveryPostCode}, std::pair{"DeliveryPlace", FDeliveryPlace}})
        if (box->currentText() != FRecord.Text(QString::fromLatin1(field)))
            FRecord.SetValue(QString::fromLatin1(field), box->currentText());
    FInfoTab->StoreValues(FRecord);
    SetIdField(FRecord, QStringLiteral("N_Account1"), FAccount1->GetAccountID());
    SetIdField(FRecord, QStringLiteral("N_Account2"), FAccount2->GetAccountID());
    // Saving a deleted client restores it; a blank mark stays blank.
    if (FNewMode || FRecord.Value(QStringLiteral("L_DELETED")).toBool())
        FRecord.SetValue(QStringLiteral("L_DELETED"), false);

    // The row, the lookup values typed and every tab's rows are one save: a refusal stores none of
    // it and the dialog stays open with what was entered.
    TClientSave save;
    // Copied here, so values set in FRecord after this line would not be saved. The changes above
    // have to come first.
    save.Record = FRecord;
    std::optional<TMemRecord> stored;   // the row as stored, with the lookup IDs
    save.StageLookups = [&](TMemRecord &record, TTableChange &change) {
        SaveReferenceTables(record, change);
        // Taken after the lookups are resolved, so it holds their IDs. It replaces FRecord once
        // the save has succeeded.
        stored = record;
    };
    save.IsNew = FNewMode;
    if (FTabAllowed[tabMailing] && FMailingTab->Changed())
        save.MailingWords = FMailingTab->CheckedWords();
    // Points at the tab's own list without copying it; the list must stay unchanged until
    // SaveClient returns.
    if (FTabAllowed[tabRelations])
        save.Relations = &FRelationsTab->Relations();
    if (ClPictChanged)
        save.Icon = FClientIcon->pixmap();
    if (FPhotoTab->PhotoIsChanged(TClientPhotoTab::pkFirst))
        save.FirstPhoto = FPhotoTab->Photo(TClientPhotoTab::pkFirst);
    if (FPhotoTab->PhotoIsChanged(TClientPhotoTab::pkLast))
        save.LastPhoto = FPhotoTab->Photo(TClientPhotoTab::pkLast);
    TDmReferenceData::TClientAccounts accounts{};
    for (size_t i = 0; i < accounts.size(); ++i)
        accounts[i] = FDocAccounts[i]->GetAccountID();
    // Runs inside the save because a new client's ID is not known before. It uses the local
    // variables by reference, which are still there as SaveClient is called below in the same
    // method.
    save.StageOthers = [&](int id, TTableChange &change) {
        TClientValidity &stations = Validities().ClientValidity();
        // A new client gets its station bits stored even if the user did not touch the tree, since
        // the starting bits were taken as the baseline but are not stored anywhere yet.
        if (!stations.Ignore() && (save.IsNew || FValidityFrame->GetBits().GetAsBinString() != FShownStations))
            stations.StageRecordBits(id, FValidityFrame->GetBits(), change);
        DmReferenceData->StagePaymentCheckListBox(*FPayments, id, change);
        // Only a change: a client without accounts gets no row of zeros.
        if (FTabAllowed[tabDelivery] && accounts != FLoadedAccounts)
            DmReferenceData->StageClientAccounts(id, accounts, change);
    };
    const int id = DbData->SaveClient(save);
    if (id == 0)
        return false;   // reported by the data module; the dialog stays open
    FNothingChanged = !save.Written;
    if (FNothingChanged)
        return true;
    // From here the dialog stands for a stored client: the baseline, the ID and the mode move on
    // together. NewContact reads ClientId from the dialog it opened after this.
    FShownStations = FValidityFrame->GetBits().GetAsBinString();
    ClientId = id;
    FNewMode = false;
    if (stored)
        FRecord = *stored;
    // The record of a new client was filled without an ID, so the one given by the save is added.
    FRecord.SetValue(QStringLiteral("ClientID"), id);
    return true;
}

void TClientEditor::accept()
{
    // Refused input leaves the dialog open with nothing stored. In View the OK button is hidden,
    // but accept() can still be called, so the flag is tested here too.
    if (FViewOnly || !CheckInput())
        return;
    // Cleared before the save, since the result of an earlier OK on this dialog would otherwise
    // still be there when the code below decides between Accepted and Rejected.
    FNothingChanged = false;
    try {
        if (!SaveClientTable())
            return;
    } catch (const Exception &error) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("save client"), error.Message()), MessageBoxes::OkButton);
        return;
    }
    // OK on a client the user did not change wrote nothing: the caller hears Cancel.
    if (FNothingChanged)
        done(Rejected);
    else
        TFormTallricDialog::accept();
}
