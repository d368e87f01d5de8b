/*
 * Builds and runs the two dialogs that edit a staff group and a staff card, with the small field
 * helpers they share. A caller limits the text boxes with FitTo, fills the fields, installs OnSave
 * and executes the dialog. OK leads to OkButtonClick, which checks the required fields in turn,
 * copies the combo choices into FAccID and FGroupID and then calls OnSave, where the caller reads
 * the values back with GetGroup or GetCard. The dialog closes as accepted only when OnSave is
 * unset or returns true, so a failed save leaves the entries on screen.
 */
#include "till-config/StaffCardDlgs.h"

#include "core/Accounts.h"
#include "core/DataHelpers.h"
#include "core/DateRange.h"
#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "platform/os/Exception.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace StaffCardDlgsDetail {

// Stands for "no date" in the date boxes. A QDateEdit can't hold an invalid date, so its minimum
// takes that part, and the minimum is also the one value shown as the special text.
const QDate EmptyDate(1899, 12, 30);

QDateEdit *MakeDateEdit()
{
    auto *edit = new TDateBox;
    edit->setCalendarPopup(true);
    edit->setMinimumDate(EmptyDate);
    edit->setSpecialValueText(QStringLiteral(" "));   // the minimum: no end
    edit->setDate(EmptyDate);
    return edit;
}

// An invalid date has to be turned into EmptyDate here: QDateEdit ignores an invalid one and would
// go on showing the date it had before.
void SetDate(QDateEdit *edit, const QDate &date)
{
    edit->setDate(date.isValid() ? date : EmptyDate);
}

// A box left blank arrives here as EmptyDate, not as an invalid date. StaffValidDate is the
// conversion the staff view also applies to its date columns.
QDate DateOf(const QDateEdit *edit)
{
    return StaffValidDate(edit->date());
}

// The box clamps and rounds what it is given, and the dialogs read the result back: a stored 120
// is shown, and saved again, as 100.
QDoubleSpinBox *MakeDiscountEdit()
{
    auto *edit = new QDoubleSpinBox;
    edit->setRange(0, 100);
    edit->setDecimals(2);
    return edit;
}

// OK runs the given function instead of QDialog::accept, so the dialog stays open until that
// function accepts it. Cancel rejects at once, without any check.
QDialogButtonBox *MakeButtons(QDialog *dialog, const std::function<void()> &ok)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(Translate(QStringLiteral("OK")));
    buttons->button(QDialogButtonBox::Cancel)->setText(Translate(QStringLiteral("Cancel")));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, ok);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// A required field that is empty: it takes the focus, the user hears it and the dialog says why.
void Refuse(QWidget *field, const char *reason)
{
    RefuseField(field, Translate(QString::fromLatin1(reason)));
}

} // namespace StaffCardDlgsDetail

using namespace StaffCardDlgsDetail;

void FillStaffAccounts(QComboBox &combo)
{
    // Data 0 fails the `<= 0` test in both OK handlers, so the empty entry can be shown but not
    // stored.
    combo.addItem(QString(), 0);
    TAccountList &accounts = Accounts();
    for (int i = 0; i < accounts.Count(); ++i) {
        const auto *account = static_cast<const TAccount *>(accounts.Items(i));
        if (!account->Deleted)
            combo.addItem(account->Number + u' ' + account->Name(), account->ID());
    }
}

// ---- TStaffGrpDlg ----

TStaffGrpDlg::TStaffGrpDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TStaffGrpDlg"));
    setWindowTitle(Translate(QStringLiteral("Staff Group")));
    NameEdit = new QLineEdit;
    AccountCombo = new QComboBox;
    FillStaffAccounts(*AccountCombo);
    DiscountEdit = MakeDiscountEdit();
    ValidDate = MakeDateEdit();
    auto *form = new QFormLayout;
    form->addRow(Translate(QStringLiteral("Group Description")), NameEdit);
    form->addRow(Translate(QStringLiteral("Financial Account")), AccountCombo);
    form->addRow(Translate(QStringLiteral("Discount, %")), DiscountEdit);
    form->addRow(Translate(QStringLiteral("Valid Until")), ValidDate);
    // The fields were made without a parent. Adding the layouts and the button row to this root
    // layout makes them children of the dialog, which then deletes them.
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addWidget(MakeButtons(this, [this] { OkButtonClick(); }));
}

// The false picks the groups table; TStaffCardDlg::FitTo passes true for the cards table.
void TStaffGrpDlg::FitTo(const TStaffData &data)
{
    LimitEdit(*NameEdit, data.TextWidth(false, QStringLiteral("C_DESCRIPT")));
}

void TStaffGrpDlg::SetGroup(const TStaffGroup &group)
{
    NameEdit->setText(group.Description);
    // The account is held beside the combo because GetGroup returns FAccID, not the combo's
    // choice. Until OK is pressed it stays the account given here, or 0 in a new dialog.
    FAccID = group.AccountID;
    SelectComboData(AccountCombo, group.AccountID);
    DiscountEdit->setValue(group.Discount.ToDouble());
    SetDate(ValidDate, group.ValidUntil);
}

void TStaffGrpDlg::GetGroup(TStaffGroup &group) const
{
    group.Description = NameEdit->text().trimmed();
    group.AccountID = FAccID;
    group.Discount = Money::FromDouble(DiscountEdit->value());
    group.ValidUntil = DateOf(ValidDate);
}

// The first field that fails gets the focus and ends the attempt. Nothing is stored before all
// three checks have passed.
void TStaffGrpDlg::OkButtonClick()
{
    if (NameEdit->text().trimmed().isEmpty())
        return Refuse(NameEdit, "Enter a description of the group.");
    // With no current entry the data is an invalid QVariant, which also gives 0 and is refused.
    if (AccountCombo->currentData().toInt() <= 0)
        return Refuse(AccountCombo, "Choose an account.");
    // Has to come before OnSave, whose callback reads the account through GetGroup.
    FAccID = AccountCombo->currentData().toInt();
    // Comparing with 0 is exact enough here, as the box rounds its value to two decimals.
    if (DiscountEdit->value() == 0)
        return Refuse(DiscountEdit, "Enter a discount other than 0.");
    if (OnSave && !OnSave())
        return;
    accept();
}

// ---- TStaffCardDlg ----

TStaffCardDlg::TStaffCardDlg(const std::vector<TStaffGroup> &groups, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TStaffCardDlg"));
    setWindowTitle(Translate(QStringLiteral("Staff Card")));
    CardEdit = new QLineEdit;
    NameEdit = new QLineEdit;
    MidNameEdit = new QLineEdit;
    SurnameEdit = new QLineEdit;
    GroupCombo = new QComboBox;
    // The group check is `< 0`, not `<= 0` as for accounts, so the empty entry needs a negative
    // value.
    GroupCombo->addItem(QString(), -1);
    for (const TStaffGroup &group : groups)
        GroupCombo->addItem(group.Description, group.ID);
    AccountCombo = new QComboBox;
    FillStaffAccounts(*AccountCombo);
    DiscountEdit = MakeDiscountEdit();
    ValidEdit = MakeDateEdit();

    auto *names = new QHBoxLayout;
    names->addWidget(NameEdit, 3);
    names->addWidget(MidNameEdit, 2);
    auto *form = new QFormLayout;
    form->addRow(Translate(QStringLiteral("Card Number")), CardEdit);
    form->addRow(Translate(QStringLiteral("Name")), names);
    form->addRow(Translate(QStringLiteral("Surname")), SurnameEdit);
    form->addRow(Translate(QStringLiteral("Group")), GroupCombo);
    form->addRow(Translate(QStringLiteral("Financial Account")), AccountCombo);
    form->addRow(Translate(QStringLiteral("Discount")), DiscountEdit);
    form->addRow(Translate(QStringLiteral("Valid Until")), ValidEdit);

    auto *photoBox = new QGroupBox(Translate(QStringLiteral("Photo")));
    Image = new QLabel;
    // ShowPhoto scales the picture to this size, so it must not depend on the layout.
    Image->setFixedSize(160, 200);
    Image->setAlignment(Qt::AlignCenter);
    Image->setFrameShape(QFrame::Panel);
    AddButton = new QPushButton(Translate(QStringLiteral("Add")));
    EraseButton = new QPushButton(Translate(QStringLiteral("Erase")));
    auto *photoButtons = new QHBoxLayout;
    photoButtons->addWidget(AddButton);
    photoButtons->addWidget(EraseButton);
    auto *photoLayout = new QVBoxLayout(photoBox);
    photoLayout->addWidget(Image);
    photoLayout->addLayout(photoButtons);
    connect(AddButton, &QPushButton::clicked, this, &TStaffCardDlg::AddPhotoClick);
    connect(EraseButton, &QPushButton::clicked, this, &TStaffCardDlg::ErasePhotoClick);

    auto *body = new QHBoxLayout;
    body->addLayout(form, 1);
    body->addWidget(photoBox);
    auto *root = new QVBoxLayout(this);
    root->addLayout(body);
    root->addWidget(MakeButtons(this, [this] { OkButtonClick(); }));
    // There is no photo yet, so this disables Erase until SetPhoto or Add brings one.
    ShowPhoto();
}

void TStaffCardDlg::FitTo(const TStaffData &data)
{
    const std::pair<QLineEdit *, const char *> boxes[] = {
        {CardEdit, "C_CARDID"}, {NameEdit, "C_NAME"}, {MidNameEdit, "C_MIDNAME"}, {SurnameEdit, "C_SURNAME"}};
    for (const auto &[box, field] : boxes)
        LimitEdit(*box, data.TextWidth(true, QString::fromLatin1(field)));
}

void TStaffCardDlg::SetCard(const TStaffCard &card)
{
    CardEdit->setText(card.CardID);
    NameEdit->setText(card.Name);
    MidNameEdit->setText(card.MidName);
    SurnameEdit->setText(card.Surname);
    ShowTerms(card.GroupID, card.AccountID, card.Discount, card.ValidUntil);
}

// Fills only the terms, leaving the number and names alone. It runs when called, not when another
// group is picked in the combo.
void TStaffCardDlg::SetGroupDefaults(const TStaffGroup &group)
{
    ShowTerms(group.ID, group.AccountID, group.Discount, group.ValidUntil);
}

void TStaffCardDlg::ShowTerms(int groupID, int accountID, Money discount, const QDate &validUntil)
{
    FGroupID = groupID;
    SelectComboData(GroupCombo, groupID);
    FAccID = accountID;
    SelectComboData(AccountCombo, accountID);
    DiscountEdit->setValue(discount.ToDouble());
    SetDate(ValidEdit, validUntil);
}

// The card's ID is left as it was, so a caller changing a card must pass one that already carries
// it. Group and account are those taken at the last OK.
void TStaffCardDlg::GetCard(TStaffCard &card) const
{
    card.CardID = CardEdit->text().trimmed();
    card.Name = NameEdit->text().trimmed();
    card.MidName = MidNameEdit->text().trimmed();
    card.Surname = SurnameEdit->text().trimmed();
    card.GroupID = FGroupID;
    card.AccountID = FAccID;
    card.Discount = Money::FromDouble(DiscountEdit->value());
    card.ValidUntil = DateOf(ValidEdit);
}

// FImageChanged stays as it is: it records what the user does with Add and Erase, not the stored
// photo loaded here.
void TStaffCardDlg::SetPhoto(const QImage &photo)
{
    FPhoto = photo;
    ShowPhoto();
}

// Only the label gets a scaled copy; FPhoto keeps its full size for saving. A 400 x 300 photo in
// the 160 x 200 label is drawn as 160 x 120.
void TStaffCardDlg::ShowPhoto()
{
    if (FPhoto.isNull())
        Image->clear();
    else
        Image->setPixmap(QPixmap::fromImage(FPhoto.scaled(Image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    EraseButton->setEnabled(!FPhoto.isNull());
}

void TStaffCardDlg::SetCardNumber(const QString &cardNumber)
{
    // A cut number would be another card.
    SetFittingEditText(*CardEdit, QStringLiteral("C_CARDID"), cardNumber);
}

void TStaffCardDlg::AddPhotoClick()
{
    if (!OnGetImage)
        return QApplication::beep();
    // The picture is taken into a local image, so a cancelled or failed capture leaves the present
    // photo and the changed flag untouched.
    QImage picture;
    if (OnGetImage(picture) && !picture.isNull()) {
        FPhoto = picture;
        FImageChanged = true;
    }
    ShowPhoto();
}

void TStaffCardDlg::ErasePhotoClick()
{
    if (FPhoto.isNull())
        return QApplication::beep();
    FPhoto = QImage();
    // An erased photo counts as a change too. OnSave then sees a null photo with ImageChanged
    // true, which differs from a card that had no photo and was not touched.
    FImageChanged = true;
    ShowPhoto();
}

// The discount isn't checked here, so a card may have 0 where a group may not.
void TStaffCardDlg::OkButtonClick()
{
    if (CardEdit->text().trimmed().isEmpty())
        return Refuse(CardEdit, "Enter the card number.");
    if (NameEdit->text().trimmed().isEmpty())
        return Refuse(NameEdit, "Enter the first name.");
    if (SurnameEdit->text().trimmed().isEmpty())
        return Refuse(SurnameEdit, "Enter the surname.");
    if (GroupCombo->currentData().toInt() < 0)
        return Refuse(GroupCombo, "Choose a group.");
    FGroupID = GroupCombo->currentData().toInt();
    if (AccountCombo->currentData().toInt() <= 0)
        return Refuse(AccountCombo, "Choose an account.");
    // By now both FGroupID and FAccID hold the combo choices, which GetCard needs when OnSave
    // calls it.
    FAccID = AccountCombo->currentData().toInt();
    if (OnSave && !OnSave())
        return;
    accept();
}
