/*
 * Lets the user edit a representation group or card in a dialog and saves it through the list that
 * owns it. Change() of either editor copies the object into the boxes, runs the dialog, and after
 * OK writes the boxes back and saves; when that throws, the old values are put back and the error
 * is shown. In the card editor the click handlers change the boxes and a few pending marks (photo
 * name, reset, budget state), and TakeValues turns these into card values and photo files. FCard
 * points to the card while Change() runs and is null after it.
 */
#include "clients/RepCardEditors.h"

#include "clients/ClientEditorPages.h"
#include "clients/RepCards.h"
#include "core/AccountLookup.h"
#include "core/Accounts.h"
#include "core/DateRange.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/PhotoCamera.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"
#include "platform/os/Exception.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Refusal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace RepCardEditorsDetail {

// A date box that can be empty: its lowest date stands for no date, and Esc empties it.
const QDate NoRepDate(1899, 12, 30);

// Takes the Esc key before the date box and its dialog see it; an Esc let through would close the
// dialog as Cancel. It casts what it watches to QDateEdit without a check, so install it on date
// boxes alone.
class TEscClearsDate : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            static_cast<QDateEdit *>(watched)->setDate(NoRepDate);
            return true;
        }
        return false;
    }
};

// The box shows its special text when it stands at its minimum date, which is how NoRepDate
// appears as empty. The special text is a blank because Qt takes an empty string as no special
// text and would show the date itself. The Esc filter is a child of the box and is deleted with
// it.
QDateEdit *NewRepDateEdit()
{
    auto *edit = new TDateBox;
    edit->setMinimumDate(NoRepDate);
    edit->setSpecialValueText(QStringLiteral(" "));
    edit->setCalendarPopup(true);
    edit->setDate(NoRepDate);
    edit->installEventFilter(new TEscClearsDate(edit));
    return edit;
}

// Day numbers of 0 or less show as an empty box. The time part is cut off: 45000.75 shows the date
// of day 45000.
void ShowRepDate(QDateEdit *edit, double dayNumber)
{
    edit->setDate(dayNumber > 0 ? DayNumberToDate(qint64(dayNumber)) : NoRepDate);
}

// The reverse of ShowRepDate: an empty box gives 0, so a card or group without a date keeps 0 when
// it is opened and saved unchanged.
double RepDateOf(const QDateEdit *edit)
{
    const QDate date = edit->date();
    return date.isValid() && date > NoRepDate ? double(DateToDayNumber(date)) : 0;
}

// asprintf writes a decimal point whatever the locale: 12.5 gives "12.50". TakeValues parses this
// text again when it reads the budget state from its box.
QString TwoDecimals(Money value)
{
    return QString::asprintf("%.2f", value.ToDouble());
}

// While the card editor is open it hears the card reader; the receiver goes whatever way it closes.
class TRepCardReceiverScope {
public:
    // The receiver holds a reference to the editor, so this scope must end before the editor does.
    // Card text longer than RepCardReaderLength is cut to that length before it reaches the number
    // box.
    explicit TRepCardReceiverScope(TRepCardEditor &editor)
    {
        if (TDravikData *data = DravikData())
            data->CardReceiver = [&editor](const QString &text) {
                editor.OnCardEnter(text.left(RepCardReaderLength));
                return true;
            };
    }
    ~TRepCardReceiverScope()
    {
        // The receiver is emptied, not set back to one that was there before. The data is asked
        // for again because it may be gone by the time the scope ends.
        if (TDravikData *data = DravikData())
            data->CardReceiver = nullptr;
    }
    // A copy's destructor would empty the receiver while the first scope still needs it.
    TRepCardReceiverScope(const TRepCardReceiverScope &) = delete;
    TRepCardReceiverScope &operator=(const TRepCardReceiverScope &) = delete;
};

// The values of a card, kept so that a save that fails leaves the card as it was stored.
void CopyRepCard(const TRepCard &from, TRepCard &to)
{
    // A value that TakeValues changes must be copied here too, or a failed save would leave the
    // new value in the card. The ID is included because the card may get one while it is being
    // saved.
    to.SetID(from.ID());
    to.SetName(from.GetName());
    to.N_CRD_NR = from.N_CRD_NR;
    to.D_FRST_VIS = from.D_FRST_VIS;
    to.D_LAST_VIS = from.D_LAST_VIS;
    to.N_NR_ORD = from.N_NR_ORD;
    to.N_TOT_USED = from.N_TOT_USED;
    to.D_EXPIR = from.D_EXPIR;
    to.N_VALUES = from.N_VALUES;
    to.N_TICKETS = from.N_TICKETS;
    to.L_DELETED = from.L_DELETED;
    to.C_PHOTO = from.C_PHOTO;
    to.N_GROUP = from.N_GROUP;
    to.C_CARDCODE = from.C_CARDCODE;
    to.L_USEBGT = from.L_USEBGT;
    to.L_PRNBGT = from.L_PRNBGT;
    to.N_BUDGET = from.N_BUDGET;
    to.N_BGTSTATE = from.N_BGTSTATE;
}

// Hands both buttons back through its arguments. The callers connect their clicked signals
// themselves, so OK runs the editor's own checks instead of accepting at once.
QDialogButtonBox *RepButtons(QPushButton *&ok, QPushButton *&cancel)
{
    auto *buttons = new QDialogButtonBox;
    ok = buttons->addButton(Translate(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    cancel = buttons->addButton(Translate(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    return buttons;
}

} // namespace RepCardEditorsDetail

using namespace RepCardEditorsDetail;

// Without the program's data the folder is empty; RepCardPhotoPath then gives no path, and no
// photo is looked for.
QString RepCardImageFolder()
{
    const TDravikData *data = DravikData();
    return data ? QDir(data->DataPath).filePath(QStringLiteral("Images")) : QString();
}

// Joins the folder and a photo name, and gives an empty path unless the name is a plain file name.
// "Rep12.BMP" is joined to the folder; "../Rep12.BMP" and "C:Rep12.BMP" are refused for their
// slash and colon. Reading, writing and deleting a photo of the folder go through here, so that a
// stored name can not lead to a file elsewhere. Callers must check for the empty result.
QString RepCardPhotoPath(const QString &folder, const QString &photoName)
{
    const QString name = photoName.trimmed();
    if (folder.isEmpty() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(u'/') || name.contains(u'\\') || name.contains(u':') || name.contains(QChar(0)))
        return {};
    return QDir(folder).filePath(name);
}

// `reason` may be left null by a caller that does not show the failure; otherwise it gets the path
// followed by the reader's own text.
bool LoadRepCardPicture(const QString &path, QImage &picture, QString *reason)
{
    // One reader with one set of limits for every picture file the user picks.
    QString why;
    if (LoadPictureFile(path, picture, why))
        return true;
    if (reason)
        *reason = QStringLiteral("%1: %2").arg(path, why);
    return false;
}

// ---- TRepGroupEditor ----

TRepGroupEditor::TRepGroupEditor(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TRepGroupEditor"));
    setWindowTitle(Translate(QStringLiteral("Representation group")));
    GroupNameEdit = new QLineEdit;
    GroupNameEdit->setObjectName(QStringLiteral("GroupNameEdit"));
    GroupNameEdit->setMaxLength(40);
    AccountLookup = new TAccountLookup;
    AccountLookup->setObjectName(QStringLiteral("AccountLookup"));
    AccountLookup->SetAccountList(&Accounts());
    ValidDateEdit = NewRepDateEdit();
    ValidDateEdit->setObjectName(QStringLiteral("ValidDateEdit"));
    SelectBox = new QCheckBox(Translate(QStringLiteral("Selectable")));
    SelectBox->setObjectName(QStringLiteral("SelectBox"));

    auto *form = new QFormLayout;
    form->addRow(Translate(QStringLiteral("Group description:")), GroupNameEdit);
    form->addRow(Translate(QStringLiteral("Financial account:")), AccountLookup);
    form->addRow(Translate(QStringLiteral("Valid until:")), ValidDateEdit);
    form->addRow(QString(), SelectBox);
    auto *buttons = RepButtons(OkButton, CancelButton);
    connect(OkButton, &QPushButton::clicked, this, &TRepGroupEditor::OkClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// accept() is reached with a filled name alone; otherwise the dialog stays open on the name box.
// The account and the date may stay empty.
void TRepGroupEditor::OkClick()
{
    if (GroupNameEdit->text().trimmed().isEmpty()) {
        RefuseField(GroupNameEdit, Translate(QStringLiteral("Enter a name for the group.")));
        return;
    }
    accept();
}

// True means that the group has the new values and, when a TRepGroupList owns it, that they are
// saved. After Cancel or a failed save the group is as it was before.
bool TRepGroupEditor::Change(TRepGroup &group)
{
    GroupNameEdit->setText(group.Name());
    AccountLookup->SetAccountID(group.nFinAccount);
    ShowRepDate(ValidDateEdit, group.dValid);
    SelectBox->setChecked(group.bSelectable);
    if (exec() != QDialog::Accepted)
        return false;

    // SaveGroup takes the group itself, so the new values have to be in it before the save. These
    // copies are what the catch below puts back.
    const QString oldName = group.GetName();
    const int oldAccount = group.nFinAccount;
    const double oldValid = group.dValid;
    const bool oldSelectable = group.bSelectable;
    group.SetName(GroupNameEdit->text());
    group.nFinAccount = AccountLookup->GetAccountID();
    group.dValid = RepDateOf(ValidDateEdit);
    group.bSelectable = SelectBox->isChecked();
    // A group with no such owner just gets the values; storing it is then up to the caller.
    auto *list = dynamic_cast<TRepGroupList *>(group.Owner());
    if (!list)
        return true;
    try {
        list->SaveGroup(group);
    } catch (const Exception &error) {
        group.SetName(oldName);
        group.nFinAccount = oldAccount;
        group.dValid = oldValid;
        group.bSelectable = oldSelectable;
        // The name comes from the box, since the group has its old name again by now.
        MessageBoxes::ShowError(CanNotText(QStringLiteral("save group \"%1\"").arg(GroupNameEdit->text()), error.Message()),
                                MessageBoxes::OkButton);
        return false;
    }
    return true;
}

// ---- TRepCardEditor ----

TRepCardEditor::TRepCardEditor(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TRepCardEditor"));
    setWindowTitle(Translate(QStringLiteral("Representation card")));
    ImagePath = RepCardImageFolder();
    // Looked up once, when the dialog is built; ChangePhotoClick uses it to choose between the
    // camera and a picture file.
    if (TPhotoCamera *camera = PhotoCamera())
        CameraPresent = camera->VideoPresent;

    Tabs = new QTabWidget;
    auto *general = new QWidget;
    GroupCombo = new QComboBox;
    GroupCombo->setObjectName(QStringLiteral("GroupCombo"));
    GroupCombo->setEditable(false);
    AddGroupButton = new QToolButton;
    AddGroupButton->setObjectName(QStringLiteral("AddGroupButton"));
    AddGroupButton->setText(QStringLiteral("+"));
    auto *groupRow = new QHBoxLayout;
    groupRow->setSpacing(0);
    groupRow->addWidget(GroupCombo, 1);
    groupRow->addWidget(AddGroupButton);
    ClientEdit = new QLineEdit;
    ClientEdit->setObjectName(QStringLiteral("ClientEdit"));
    ClientEdit->setMaxLength(40);
    CardEdit = new QLineEdit;
    CardEdit->setObjectName(QStringLiteral("CardEdit"));
    // The validator holds back typed characters, but not text set by the code, such as a card
    // reader's. Nineteen digits can also pass the largest qint64: 9999999999999999999 fits the box
    // but does not convert. OkClick therefore checks the conversion again.
    CardEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), CardEdit));
    CardEdit->setMaxLength(19);
    AccountLookup = new TAccountLookup;
    AccountLookup->setObjectName(QStringLiteral("AccountLookup"));
    AccountLookup->SetAccountList(&Accounts());
    ValidDateEdit = NewRepDateEdit();
    ValidDateEdit->setObjectName(QStringLiteral("ValidDateEdit"));
    ExtraTicketsEdit = new QSpinBox;
    ExtraTicketsEdit->setObjectName(QStringLiteral("ExtraTicketsEdit"));
    ExtraTicketsEdit->setRange(0, 10);
    UseBgtCheckBox = new QCheckBox(Translate(QStringLiteral("Use budget")));
    UseBgtCheckBox->setObjectName(QStringLiteral("UseBgtCheckBox"));
    PrnBgtCheckBox = new QCheckBox(Translate(QStringLiteral("Print budget state")));
    PrnBgtCheckBox->setObjectName(QStringLiteral("PrnBgtCheckBox"));
    BudgetLabel = new QLabel(Translate(QStringLiteral("Budget:")));
    BudgetEdit = new QDoubleSpinBox;
    BudgetEdit->setObjectName(QStringLiteral("BudgetEdit"));
    BudgetEdit->setDecimals(2);
    BudgetEdit->setRange(0, 99999999.99);
    BudgetEdit->setSpecialValueText(QStringLiteral(" "));   // 0 shows empty
    BudgetEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    StateLabel = new QLabel(Translate(QStringLiteral("Current state:")));
    StateEdit = new QLineEdit;
    StateEdit->setObjectName(QStringLiteral("StateEdit"));
    StateEdit->setReadOnly(true);
    StateButton = new QAction(QStringLiteral("="), StateEdit);
    StateButton->setObjectName(QStringLiteral("StateButton"));
    StateEdit->addAction(StateButton, QLineEdit::TrailingPosition);
    // The "=" has no icon: a tool button beside the box shows it.
    auto *stateTool = new QToolButton;
    // The box and the tool button share one action, so enabling or disabling StateButton works on
    // both.
    stateTool->setDefaultAction(StateButton);
    auto *stateRow = new QHBoxLayout;
    stateRow->setSpacing(0);
    stateRow->addWidget(StateEdit, 1);
    stateRow->addWidget(stateTool);

    auto *form = new QFormLayout(general);
    form->addRow(Translate(QStringLiteral("Group:")), groupRow);
    form->addRow(Translate(QStringLiteral("Client name:")), ClientEdit);
    form->addRow(Translate(QStringLiteral("Card number:")), CardEdit);
    form->addRow(Translate(QStringLiteral("Financial account:")), AccountLookup);
    form->addRow(Translate(QStringLiteral("Valid until:")), ValidDateEdit);
    form->addRow(Translate(QStringLiteral("Number of additional tickets:")), ExtraTicketsEdit);
    form->addRow(QString(), UseBgtCheckBox);
    form->addRow(QString(), PrnBgtCheckBox);
    form->addRow(BudgetLabel, BudgetEdit);
    form->addRow(StateLabel, stateRow);
    Tabs->addTab(general, Translate(QStringLiteral("General")));

    auto *info = new QWidget;
    AddButton = new QPushButton(Translate(QStringLiteral("Change photo")));
    AddButton->setObjectName(QStringLiteral("AddButton"));
    DelButton = new QPushButton(Translate(QStringLiteral("Erase photo")));
    DelButton->setObjectName(QStringLiteral("DelButton"));
    ResetButton = new QPushButton(Translate(QStringLiteral("Reset statistics")));
    ResetButton->setObjectName(QStringLiteral("ResetButton"));
    FirstVisitText = new QLabel;
    LastVisitText = new QLabel;
    ItemsUsedText = new QLabel;
    AmnUsedText = new QLabel;
    Image = new QLabel;
    Image->setObjectName(QStringLiteral("Image"));
    Image->setFixedSize(180, 220);
    Image->setAlignment(Qt::AlignCenter);
    Image->setFrameShape(QFrame::StyledPanel);
    auto *stats = new QFormLayout;
    stats->addRow(Translate(QStringLiteral("First visit:")), FirstVisitText);
    stats->addRow(Translate(QStringLiteral("Last visit:")), LastVisitText);
    stats->addRow(Translate(QStringLiteral("Used items:")), ItemsUsedText);
    stats->addRow(Translate(QStringLiteral("Used amount:")), AmnUsedText);
    stats->addRow(QString(), ResetButton);
    auto *photoButtons = new QHBoxLayout;
    photoButtons->addWidget(AddButton);
    photoButtons->addWidget(DelButton);
    auto *left = new QVBoxLayout;
    left->addLayout(photoButtons);
    left->addLayout(stats);
    left->addStretch();
    auto *infoLayout = new QHBoxLayout(info);
    infoLayout->addLayout(left, 1);
    infoLayout->addWidget(Image, 0, Qt::AlignTop);
    Tabs->addTab(info, Translate(QStringLiteral("Info")));

    auto *buttons = RepButtons(OkButton, CancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Tabs);
    layout->addWidget(buttons);

    connect(GroupCombo, &QComboBox::currentIndexChanged, this, &TRepCardEditor::GroupChanged);
    connect(AddGroupButton, &QToolButton::clicked, this, &TRepCardEditor::AddGroupClick);
    // Connected to clicked, which setChecked() does not send. ShowCard therefore calls
    // UseBudgetChanged itself after it sets the box.
    connect(UseBgtCheckBox, &QCheckBox::clicked, this, &TRepCardEditor::UseBudgetChanged);
    connect(StateButton, &QAction::triggered, this, &TRepCardEditor::StateButtonClick);
    connect(AddButton, &QPushButton::clicked, this, &TRepCardEditor::ChangePhotoClick);
    connect(DelButton, &QPushButton::clicked, this, &TRepCardEditor::ErasePhotoClick);
    connect(ResetButton, &QPushButton::clicked, this, &TRepCardEditor::ResetClick);
    connect(OkButton, &QPushButton::clicked, this, &TRepCardEditor::OkClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Matches the unticked "Use budget" box the dialog starts with; from then on UseBudgetChanged
    // keeps these controls in step with it.
    for (QWidget *control : {static_cast<QWidget *>(PrnBgtCheckBox), static_cast<QWidget *>(BudgetLabel),
                             static_cast<QWidget *>(BudgetEdit), static_cast<QWidget *>(StateLabel),
                             static_cast<QWidget *>(StateEdit)})
        control->setEnabled(false);
    StateButton->setEnabled(false);
}

TRepCardEditor::~TRepCardEditor() = default;

// Lists the groups of the card's list by name and selects the card's own. Each item carries a bare
// pointer to its group, which the list goes on owning, so a group must not be deleted while the
// box still shows it.
void TRepCardEditor::FillGroups()
{
    // Without the blocker, selecting the card's group would run GroupChanged and put the group's
    // account and date in place of the card's own.
    const QSignalBlocker blocker(GroupCombo);
    GroupCombo->clear();
    const auto *cards = dynamic_cast<const TRepCardList *>(FCard->Owner());
    if (!cards)
        return;
    std::vector<TRepGroup *> groups;
    for (int i = 0; i < cards->Groups().Count(); ++i)
        groups.push_back(static_cast<TRepGroup *>(cards->Groups().Items(i)));
    // The stable sort keeps groups with the same name in the order of the list.
    std::stable_sort(groups.begin(), groups.end(), [](const TRepGroup *a, const TRepGroup *b) {
        return QString::localeAwareCompare(a->Name(), b->Name()) < 0;
    });
    for (TRepGroup *group : groups)
        GroupCombo->addItem(group->Name(), QVariant::fromValue(static_cast<void *>(group)));
    // The first item added was selected by the box itself. Back at -1, a card whose group is not
    // in the list shows no group, and OkClick asks for one.
    GroupCombo->setCurrentIndex(-1);
    for (int i = 0; i < GroupCombo->count(); ++i)
        if (static_cast<TRepGroup *>(GroupCombo->itemData(i).value<void *>())->ID() == FCard->N_GROUP)
            GroupCombo->setCurrentIndex(i);
}

// Fills both tabs from the card without changing it. Values of 0 mostly show as empty text, so
// that a new card does not open with zeros in its boxes.
void TRepCardEditor::ShowCard()
{
    FillGroups();
    ClientEdit->setText(FCard->Name());
    CardEdit->setText(FCard->N_CRD_NR > 0 ? QString::number(FCard->N_CRD_NR) : QString());
    AccountLookup->SetAccountID(FCard->N_VALUES);
    ShowRepDate(ValidDateEdit, FCard->D_EXPIR);
    ExtraTicketsEdit->setValue(FCard->N_TICKETS);
    UseBgtCheckBox->setChecked(FCard->L_USEBGT);
    // Must come before the budget values are set: with the box unticked it empties them, and with
    // the box ticked it enables the controls that are filled next.
    UseBudgetChanged();
    if (FCard->L_USEBGT) {
        PrnBgtCheckBox->setChecked(FCard->L_PRNBGT);
        BudgetEdit->setValue(FCard->N_BUDGET.ToDouble());
        StateEdit->setText(FCard->N_BGTSTATE.IsZero() ? QString() : TwoDecimals(FCard->N_BGTSTATE));
    }
    const TFormatSettings &format = ProgramFormatSettings();
    const auto moment = [&format](double dayNumber) {
        return dayNumber != 0 ? FormatDateTime(format.ShortDateFormat + QLatin1Char(' ') + format.LongTimeFormat,
                                               DayNumberToDateTime(dayNumber), format)
                              : QString();
    };
    FirstVisitText->setText(moment(FCard->D_FRST_VIS));
    LastVisitText->setText(moment(FCard->D_LAST_VIS));
    ItemsUsedText->setText(FCard->N_NR_ORD != 0 ? QString::number(FCard->N_NR_ORD) : QString());
    AmnUsedText->setText(FCard->N_TOT_USED.IsZero() ? QString() : TwoDecimals(FCard->N_TOT_USED));
    QImage photo;
    // A photo that is missing or can not be read is shown as no picture, without a message; the
    // card keeps the stored name unless the photo is changed or erased.
    const QString path = RepCardPhotoPath(ImagePath, FCard->C_PHOTO);
    if (!path.isEmpty())
        LoadRepCardPicture(path, photo);
    SetPicture(photo);
}

// Keeps the picture at its full size in FPicture, which TakeValues writes to the file. The label
// gets a copy stretched to its own 180 by 220, so a square photo looks taller there but is stored
// square.
void TRepCardEditor::SetPicture(const QImage &picture)
{
    FPicture = picture;
    if (picture.isNull())
        Image->clear();
    else
        Image->setPixmap(QPixmap::fromImage(picture.scaled(Image->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

// A newly chosen group brings its account and its valid date with it and overwrites what the boxes
// held. Both can be changed afterwards for this card. An index of -1 has no group behind it and is
// skipped.
void TRepCardEditor::GroupChanged()
{
    if (GroupCombo->currentIndex() < 0)
        return;
    const auto *group = static_cast<const TRepGroup *>(GroupCombo->currentData().value<void *>());
    AccountLookup->SetAccountID(group->nFinAccount);
    ShowRepDate(ValidDateEdit, group->dValid);
}

// Creates a group, lets the user fill it in, and adds it to the card's list once its editor has
// succeeded. Adding it does not wait for the card: the group stays when the card dialog is then
// cancelled.
void TRepCardEditor::AddGroupClick()
{
    auto *cards = dynamic_cast<TRepCardList *>(FCard ? FCard->Owner() : nullptr);
    if (!cards)
        return;
    auto item = cards->Groups().CreateItem();
    auto *group = static_cast<TRepGroup *>(item.get());
    TRepGroupEditor editor(this);
    // Until Add() the new group belongs to `item`, so returning here also destroys it.
    if (!editor.Change(*group))
        return;
    cards->Groups().Add(std::move(item));
    GroupCombo->addItem(group->Name(), QVariant::fromValue(static_cast<void *>(group)));
    // Selecting the new group runs GroupChanged, which takes over its account and date. It stands
    // at the end of the box until FillGroups sorts the list for the next card.
    GroupCombo->setCurrentIndex(GroupCombo->count() - 1);
}

// Enables the budget controls while "Use budget" is ticked and empties them when it is not.
// Ticking it again starts with empty boxes: the earlier figures are not brought back from the
// card.
void TRepCardEditor::UseBudgetChanged()
{
    const bool use = UseBgtCheckBox->isChecked();
    for (QWidget *control : {static_cast<QWidget *>(PrnBgtCheckBox), static_cast<QWidget *>(BudgetLabel),
                             static_cast<QWidget *>(BudgetEdit), static_cast<QWidget *>(StateLabel),
                             static_cast<QWidget *>(StateEdit)})
        control->setEnabled(use);
    StateButton->setEnabled(use);
    if (!use) {
        PrnBgtCheckBox->setChecked(false);
        BudgetEdit->setValue(0);
        StateEdit->clear();
    }
}

// Sets the current state to the full budget: a budget of 250 shows "250.00". The card itself is
// not changed yet; FBudgetUpdated tells TakeValues that the shown state was asked for and may be
// stored.
void TRepCardEditor::StateButtonClick()
{
    const Money budget = Money::FromDouble(BudgetEdit->value());
    StateEdit->setText(budget > Money() ? TwoDecimals(budget) : QString());
    FBudgetUpdated = true;
}

// Takes a new picture and settles the file name it will get. Nothing is written to the photo
// folder before TakeValues, so Cancel leaves the stored photo alone. When no picture is taken or
// chosen, or it can not be read, the earlier picture and name stay.
void TRepCardEditor::ChangePhotoClick()
{
    if (CameraPresent) {
        QImage photo;
        TPhotoCamera *camera = PhotoCamera();
        if (!camera || !camera->GetImage(photo))
            return;
        SetPicture(photo);
    } else {
        // OnChoosePicture, when it is set, stands in for the file dialog and follows the same
        // rule: an empty name means that nothing was chosen.
        const QString file = OnChoosePicture ? OnChoosePicture()
                                             : FileDialogs::OpenFileName(
                                                   this, FileDialogs::TFileKind::Picture, Translate(QStringLiteral("Change photo")),
                                                   QStringLiteral("All (*.gif *.dib *.jpg *.jpeg *.bmp *.ico *.emf *.wmf);;"
                                                                  "CompuServe GIF Image (*.gif);;Device Independent Bitmap (*.dib);;"
                                                                  "JPEG Image File (*.jpg);;JPEG Image File (*.jpeg);;Bitmaps (*.bmp)"));
        if (file.isEmpty())
            return;
        QImage picture;
        QString reason;
        if (!LoadRepCardPicture(file, picture, &reason)) {
            MessageBoxes::ShowError(CanNotText(QStringLiteral("open picture"), reason), MessageBoxes::OkButton);
            return;
        }
        SetPicture(picture);
    }
    // The name is worked out for the first new photo and again after an erase; a second change in
    // the same session keeps it. A usable name on the card comes first, then "Rep" with the card's
    // ID, such as "Rep12". A card that is not stored yet has ID 0, which others may have too, so
    // its name is taken from the clock.
    if (FPhotoFileName.isEmpty() || FPhotoFileName == QLatin1String(ErasedPhoto)) {
        // A stored name that is no plain file name of the photo folder is not written to.
        FPhotoFileName = RepCardPhotoPath(ImagePath, FCard->C_PHOTO).isEmpty() ? QString() : FCard->C_PHOTO.trimmed();
        if (FPhotoFileName.isEmpty())
            FPhotoFileName = FCard->ID() != 0 ? QStringLiteral("Rep%1").arg(FCard->ID())
                                              : QStringLiteral("Rep") + QDateTime::currentDateTime().toString(QStringLiteral("ddmmss"));
    }
    const QFileInfo name(FPhotoFileName);
    // The file is written as a bitmap, so its name must end that way: "Rep12" becomes "Rep12.BMP"
    // and "jan.jpg" becomes "jan.BMP". The extra 1 cut off is the dot before the suffix.
    FPhotoFileName = (name.suffix().isEmpty() ? FPhotoFileName : FPhotoFileName.left(FPhotoFileName.size() - name.suffix().size() - 1))
                     + QStringLiteral(".BMP");
}

void TRepCardEditor::ErasePhotoClick()
{
    if (!CanDelete())
        return;
    // The mark stands in the place of a file name. The file is deleted in TakeValues after OK, and
    // choosing a new photo before that replaces the mark.
    FPhotoFileName = QString::fromLatin1(ErasedPhoto);
    SetPicture({});
}

// Empties the texts and sets the mark; the card's figures are cleared in TakeValues, so Cancel
// keeps them.
void TRepCardEditor::ResetClick()
{
    FResetStat = true;
    for (QLabel *text : {FirstVisitText, LastVisitText, ItemsUsedText, AmnUsedText})
        text->clear();
}

void TRepCardEditor::OnCardEnter(const QString &cardText)
{
    CardEdit->setText(cardText);
}

// Checks the boxes from top to bottom and stops at the first that can not be used, with the dialog
// still open. TakeValues relies on these checks: it reads the selected group and converts the card
// number without testing them again.
void TRepCardEditor::OkClick()
{
    const auto refuse = [](QWidget *control, const char *reason, bool beep = true) {
        RefuseField(control, Translate(QString::fromLatin1(reason)), beep);
    };
    if (GroupCombo->currentIndex() < 0)
        return refuse(GroupCombo, "Choose a group.");
    if (ClientEdit->text().trimmed().isEmpty())
        return refuse(ClientEdit, "Enter the client's name.");
    bool ok = false;
    // Empty text and a number too large for qint64 both fail the conversion and are refused in the
    // same way as 0.
    const qint64 number = CardEdit->text().toLongLong(&ok);
    if (!ok || number == 0)
        return refuse(CardEdit, "Enter the card number: a whole number other than 0.");
    if (const auto *cards = dynamic_cast<const TRepCardList *>(FCard->Owner())) {
        for (int i = 0; i < cards->Count(); ++i) {
            const auto *other = static_cast<const TRepCard *>(cards->Items(i));
            // Passes over the card being edited, also when the list holds it as another object
            // with the same ID. ID 0 is not compared, since cards that are not stored yet share it
            // and would hide each other's number.
            if (other == FCard || other->N_CRD_NR != number || (FCard->ID() != 0 && other->ID() == FCard->ID()))
                continue;
            const QString text = Translate(QStringLiteral("This card is used by")) + QLatin1Char(' ') + other->Name();
            MessageBoxes::Ask(MessageBoxes::bkWarning, text, MessageBoxes::CancelButton, [this, &text] {
                return int(QMessageBox::warning(this, QApplication::applicationName(), text, QMessageBox::Cancel));
            });
            // No beep here: the warning naming the other card was already shown.
            return refuse(CardEdit, "Enter a card number no other card has.", false);
        }
    }
    if (AccountLookup->GetAccountID() <= 0)
        return refuse(AccountLookup->NumberEdit(), "Choose an account.");
    accept();
}

// Writes the boxes and the pending marks into the card, and the photo to its folder. It may throw
// halfway with some values already changed, so Change() copies the card first and puts it back.
// Call it after OkClick has accepted and before SaveCard, which needs the final photo name.
void TRepCardEditor::TakeValues()
{
    TRepCard &card = *FCard;
    card.N_GROUP = static_cast<const TRepGroup *>(GroupCombo->currentData().value<void *>())->ID();
    card.SetName(ClientEdit->text());
    card.N_CRD_NR = CardEdit->text().toLongLong();
    card.N_VALUES = AccountLookup->GetAccountID();
    card.D_EXPIR = RepDateOf(ValidDateEdit);
    card.N_TICKETS = ExtraTicketsEdit->value();
    if (UseBgtCheckBox->isChecked()) {
        card.L_USEBGT = true;
        card.L_PRNBGT = PrnBgtCheckBox->isChecked();
        card.N_BUDGET = Money::FromDouble(BudgetEdit->value());
        bool ok = false;
        const Money state = Money::Parse(StateEdit->text().trimmed(), &ok);
        // The stored state is replaced when "=" was pressed and the box holds a readable amount.
        // Otherwise the card keeps its own state, also when the budget was edited or "Use budget"
        // was unticked and ticked again.
        if (FBudgetUpdated && ok && !StateEdit->text().trimmed().isEmpty())
            card.N_BGTSTATE = state;
    } else {
        card.L_USEBGT = false;
        card.L_PRNBGT = false;
        card.N_BUDGET = Money();
        card.N_BGTSTATE = Money();
    }
    if (FResetStat) {
        card.D_FRST_VIS = 0;
        card.D_LAST_VIS = 0;
        card.N_NR_ORD = 0;
        card.N_TOT_USED = Money();
    }
    // A file that is already gone is no error, and a stored name that gives no path just has its
    // name cleared. A file that exists but can not be deleted stops the save, so that the card
    // keeps its photo name.
    if (FPhotoFileName == QLatin1String(ErasedPhoto)) {
        const QString path = RepCardPhotoPath(ImagePath, card.C_PHOTO);
        if (!path.isEmpty() && QFileInfo::exists(path) && !QFile::remove(path))
            throw Exception(QStringLiteral("%1 could not be deleted.").arg(path));
        card.C_PHOTO.clear();
    } else if (!FPhotoFileName.isEmpty()) {
        if (!QDir().mkpath(ImagePath))
            throw Exception(QStringLiteral("%1 could not be made.").arg(ImagePath));
        // Drawn onto a plain bitmap of its own size, so any picture kind is stored the same way.
        QImage bitmap(FPicture.size(), QImage::Format_RGB32);
        // Transparent parts of the picture come out white; without the fill the new image would
        // hold undefined pixels there.
        bitmap.fill(Qt::white);
        {
            // The inner block ends the painter before the bitmap is saved; it must not still be
            // drawing on the image then.
            QPainter painter(&bitmap);
            painter.drawImage(0, 0, FPicture);
        }
        const QString path = RepCardPhotoPath(ImagePath, FPhotoFileName);
        // The tests run from left to right, so save() is not reached without a path and a picture.
        // The message falls back to the bare name when there is no path to show.
        if (path.isEmpty() || FPicture.isNull() || !bitmap.save(path, "BMP"))
            throw Exception(QStringLiteral("%1 could not be written.").arg(path.isEmpty() ? FPhotoFileName : path));
        card.C_PHOTO = FPhotoFileName;
    }
    // A card saved from this editor counts as in use again, even when it was marked deleted
    // before.
    card.L_DELETED = false;
}

// Returns true when the card has the new values and, if a TRepCardList owns it, they are saved.
// The dialog can be used for one card after another, so the marks of the previous one are cleared
// before ShowCard. FCard has to be set first, because ShowCard and the handlers read it.
bool TRepCardEditor::Change(TRepCard &card)
{
    FCard = &card;
    FBudgetUpdated = false;
    FPhotoFileName.clear();
    FResetStat = false;
    Tabs->setCurrentIndex(0);
    ShowCard();
    int result = QDialog::Rejected;
    {
        // The block ends as soon as the dialog closes, so a card read during the save or its error
        // message no longer changes the number box.
        const TRepCardReceiverScope receiver(*this);
        result = exec();
    }
    if (result != QDialog::Accepted) {
        FCard = nullptr;
        return false;
    }
    // Copied after the dialog, which is early enough: up to here the handlers have changed boxes
    // and marks, not the card.
    TRepCard stored;
    CopyRepCard(card, stored);
    try {
        TakeValues();
        if (auto *list = dynamic_cast<TRepCardList *>(card.Owner()))
            list->SaveCard(card);
    } catch (const Exception &error) {
        CopyRepCard(stored, card);
        MessageBoxes::ShowError(CanNotText(QStringLiteral("save card \"%1\"").arg(ClientEdit->text()), error.Message()),
                                MessageBoxes::OkButton);
        FCard = nullptr;
        return false;
    }
    FCard = nullptr;
    return true;
}
