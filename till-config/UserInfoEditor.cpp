/*
 * Lets the operator edit one user in a tabbed dialog and writes the result back into the caller's
 * TUserInfo. The constructor builds the boxes and fills the lookups once; Change then binds a user
 * through FUserInfo, fills the boxes, remembers what they showed and runs the dialog. Choosing a
 * group loads that group's defaults into the boxes, while the user object receives the typed
 * values in WriteControls, which OK and AddCard run. OK then calls the caller's save function and
 * closes when it succeeds. Cards are saved by their own buttons, apart from the user's row, and
 * handlers that can run without a user test FUserInfo first.
 */
#include "till-config/UserInfoEditor.h"

#include "core/ControlsState.h"
#include "core/DataHelpers.h"
#include "core/DateRange.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "core/PhotoCamera.h"
#include "foundation/DayNumber.h"
#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "foundation/QBits.h"
#include "foundation/QImg.h"
#include "foundation/Recurr.h"
#include "foundation/ValidityEx.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/os/Exception.h"
#include "platform/ui/DamageNote.h"
#include "platform/ui/FileDialogs.h"
#include "till-config/AccessLists.h"
#include "till-config/CardInfoEditor.h"
#include "till-config/CardsInfo.h"
#include "till-config/CheckTreeList.h"
#include "till-config/PersonnelGroupDlg.h"
#include "till-config/SchedulerFrame.h"
#include "till-config/UserInfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <utility>
#include <algorithm>
#include <cmath>

namespace UserInfoEditorDetail {

const QDate NoDate(1899, 12, 30);   // day number 0, shown empty
constexpr int AutomationImage = 1;
constexpr int AccessImage = 2;

// The text is read as Latin-1 before it is looked up, so a caption passed here must hold no
// characters outside that set.
QString Tr(const char *text)
{
    return Translate(QString::fromLatin1(text));
}

// The minimum date doubles as "not set": Qt shows the special value text when the date equals the
// minimum. That text is one blank because Qt takes an empty string as having no special text, and
// 30/12/1899 would then appear in the box.
QDateEdit *MakeUserDateEdit()
{
    auto *edit = new TDateBox;
    edit->setCalendarPopup(true);
    edit->setMinimumDate(NoDate);
    edit->setSpecialValueText(QStringLiteral(" "));
    edit->setDate(NoDate);
    return edit;
}

// Drops the time of day: 36526.75 is floored to 36526 and shows 1 January 2000. With `shown` false
// the box goes to NoDate and reads as empty.
void ShowDay(QDateEdit *edit, double day, bool shown)
{
    edit->setDate(shown ? DayNumberToDate(qint64(std::floor(day))) : NoDate);
}

// The way back from ShowDay: the empty date gives 0, the records' mark for a date that is not set,
// so an untouched empty box is stored as 0 again.
double DayOf(const QDateEdit *edit)
{
    return edit->date() <= NoDate ? 0.0 : double(DateToDayNumber(edit->date()));
}

// Zero shows empty, as the amount formats of the tills' editor do.
QDoubleSpinBox *MakeSalaryEdit(int decimals, const QString &suffix = {})
{
    auto *edit = new QDoubleSpinBox;
    edit->setDecimals(decimals);
    edit->setRange(0, 99999999);
    edit->setSpecialValueText(QStringLiteral(" "));
    edit->setSuffix(suffix);
    return edit;
}

// Holds the hours to four decimals (a percentage of the work day rarely gives whole hours) but
// shows only the decimals the value has: whole hours read as whole numbers.
class THoursEdit : public QDoubleSpinBox {
public:
    THoursEdit()
    {
        setDecimals(4);
        setRange(0, 99999999);
        setSpecialValueText(QStringLiteral(" "));
    }
    QString textFromValue(double value) const override
    {
        // With four decimals 38 arrives as "38.0000" and ends as "38", 7.6 ends as "7.6", and
        // 1234.5 first loses its group separator and ends as "1234.5". Zeros are cut only behind a
        // decimal point; without that test 100 could shrink to 1.
        QString text = locale().toString(value, 'f', decimals());
        text.remove(locale().groupSeparator());
        const QChar point = locale().decimalPoint().front();
        if (text.contains(point)) {
            while (text.endsWith(u'0'))
                text.chop(1);
            if (text.endsWith(point))
                text.chop(1);
        }
        return text;
    }
};

// A record's stations into the tree; a validity table that can not be read shows every station
// and is logged, as the account editor does.
template <typename TKind> void LoadStationBits(TFramePosValidity &tree, TKind &kind, int recordID)
{
    try {
        // The kind is shared and remembers its current record, so the record is set right before
        // the bits are taken. It stays on this record afterwards.
        kind.SetCurrentRecordId(recordID);
        tree.LoadBits(kind.GetBits());
    } catch (const Exception &error) {
        Logger()->Log(error.Message(), ltWarning);
        tree.Reset(true);
    }
}

// The returned level means something only when hasGroup comes back true. The 0 given without a
// logged-on group is no ceiling of zero: FillGroups then sets no limit at all.
int CurrentLevelCeiling(bool &hasGroup)
{
    const TDravikData *data = DravikData();
    hasGroup = data && data->CurrentUserGroup();
    return hasGroup ? data->CurrentUserGroup()->GroupLevel : 0;
}

QString DataFolder()
{
    const TDravikData *data = DravikData();
    return data ? data->DataPath : QString();
}

// A client lookup table that may be missing: null (logged) when it can not be opened.
std::unique_ptr<TTable> OpenLookup(const QString &folder, const QString &name)
{
    // Without a clients folder there is nothing to open, so null comes back without a log entry; a
    // table that fails to open is logged below.
    if (folder.isEmpty())
        return nullptr;
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(name);
    try {
        table->Open();
        return table;
    } catch (const Exception &error) {
        Logger()->LogError(QStringLiteral("The user editor's %1 can not be read; its box stays empty. Reason: %2")
                               .arg(name, error.Message()));
        return nullptr;
    }
}

} // namespace UserInfoEditorDetail

using namespace UserInfoEditorDetail;

// The group of the last new user saved, shared by every editor in the process and offered for the
// next new user. 0 means none yet.
int TUserInfoEditor::LastUserGroup = 0;

// Builds the pages, connects the signals and then loads the lists that do not depend on the user.
// The signals are connected before the boxes are filled, so the fill methods block them or the
// handlers must cope with having no user yet.
TUserInfoEditor::TUserInfoEditor(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(Tr("User"));
    // Each of these calls takes a share in a process-wide list, which the destructor gives back.
    // FillGroups and the card methods use the lists for as long as the dialog lives.
    FGroups = CreatePersonnelGroupList(DataFolder());
    FAllCards = CreateCardsList(DataFolder());

    // Top panel.
    NameEdit = new QLineEdit;
    PasswordEdit = new QLineEdit;
    // Masks the display only. FillControls puts the stored password in and WriteControls reads it
    // back as it stands, without trimming it as the name is.
    PasswordEdit->setEchoMode(QLineEdit::Password);
    GroupCombo = new QComboBox;
    SysNameEdit = new QLineEdit;
    auto *top = new QFormLayout;
    top->addRow(Tr("User name"), NameEdit);
    top->addRow(Tr("Password"), PasswordEdit);
    top->addRow(Tr("Group"), GroupCombo);
    top->addRow(Tr("System name"), SysNameEdit);

    // "Common": personal data and photo.
    FirstNameEdit = new QLineEdit;
    MiddleNameEdit = new QLineEdit;
    LastNameEdit = new QLineEdit;
    AddressEdit = new QLineEdit;
    PostCodeEdit = new QLineEdit;
    PlaceCombo = new QComboBox;
    PlaceCombo->setEditable(true);
    // Enter must not add a row of its own: each row carries its index into FPlaces, and a row
    // without one would read as index 0 and stand for the first place.
    PlaceCombo->setInsertPolicy(QComboBox::NoInsert);
    // Two columns, name and post code. The combo box takes its text from the first; the tree view
    // set below shows both, so places of the same name can be told apart.
    FPlaceModel = new QStandardItemModel(0, 2, this);
    PlaceCombo->setModel(FPlaceModel);
    auto *placeView = new QTreeView;
    placeView->setHeaderHidden(true);
    placeView->setRootIsDecorated(false);
    PlaceCombo->setView(placeView);
    CountryCombo = new QComboBox;
    CountryCombo->setEditable(true);
    CountryCombo->setInsertPolicy(QComboBox::NoInsert);
    PhoneEdit = new QLineEdit;
    GsmEdit = new QLineEdit;
    BirthDateEdit = MakeUserDateEdit();
    MarriedCheck = new QCheckBox(Tr("Married"));
    PartnerEdit = new QLineEdit;
    WeddingDateEdit = MakeUserDateEdit();
    ChildrenEdit = new QLineEdit;
    // Accepts an empty box or up to four digits, so 9999 is the largest number of children.
    ChildrenEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), ChildrenEdit));
    auto *place = new QHBoxLayout;
    place->addWidget(PostCodeEdit, 1);
    place->addWidget(PlaceCombo, 3);
    auto *general = new QGroupBox(Tr("General"));
    auto *generalForm = new QFormLayout(general);
    generalForm->addRow(Tr("First name :"), FirstNameEdit);
    generalForm->addRow(Tr("Middle name:"), MiddleNameEdit);
    generalForm->addRow(Tr("Last name:"), LastNameEdit);
    generalForm->addRow(Tr("Address :"), AddressEdit);
    generalForm->addRow(Tr("PC and Place :"), place);
    generalForm->addRow(Tr("Country :"), CountryCombo);
    generalForm->addRow(Tr("Phone :"), PhoneEdit);
    generalForm->addRow(Tr("GSM :"), GsmEdit);
    generalForm->addRow(Tr("Birthdate :"), BirthDateEdit);
    generalForm->addRow(MarriedCheck);
    generalForm->addRow(Tr("Partner name :"), PartnerEdit);
    generalForm->addRow(Tr("Wedding date :"), WeddingDateEdit);
    generalForm->addRow(Tr("Children :"), ChildrenEdit);
    auto *photoBox = new QGroupBox(Tr("Photo"));
    PhotoLabel = new QLabel;
    PhotoLabel->setFixedSize(150, 190);
    PhotoLabel->setAlignment(Qt::AlignCenter);
    PhotoLabel->setFrameShape(QFrame::StyledPanel);
    PhotoDamageNote = new TDamageNote;
    PhotoDamageNote->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(PhotoLabel))->addWidget(PhotoDamageNote);
    GetPhotoButton = new QToolButton;
    GetPhotoButton->setText(Tr("Get photo..."));
    GetPhotoButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ErasePhotoButton = new QPushButton(Tr("Erase photo..."));
    auto *photoLayout = new QVBoxLayout(photoBox);
    photoLayout->addWidget(PhotoLabel, 0, Qt::AlignHCenter);
    photoLayout->addWidget(GetPhotoButton);
    photoLayout->addWidget(ErasePhotoButton);
    photoLayout->addStretch();
    auto *common = new QWidget;
    auto *commonLayout = new QHBoxLayout(common);
    commonLayout->addWidget(general, 1);
    commonLayout->addWidget(photoBox);

    // "Detail": salary, jobs, accounts.
    HireDateEdit = MakeUserDateEdit();
    ValidUntilEdit = MakeUserDateEdit();
    SalaryEdit = MakeSalaryEdit(2);
    CostEdit = MakeSalaryEdit(2);
    AdditSalaryEdit = MakeSalaryEdit(2);
    CommissionsCheck = new QCheckBox(Tr("Enable commissions"));
    PartTimeCheck = new QCheckBox(Tr("Part-time employment"));
    HoursEdit = new THoursEdit;
    PercentEdit = MakeSalaryEdit(2, QStringLiteral("%"));
    // Matches the unticked part-time box. Its toggled signal comes only with a change, so the
    // starting state has to be set by hand.
    HoursEdit->setEnabled(false);
    PercentEdit->setEnabled(false);
    auto *salary = new QGroupBox(Tr("Salary"));
    auto *salaryForm = new QFormLayout(salary);
    salaryForm->addRow(Tr("Hire date :"), HireDateEdit);
    salaryForm->addRow(Tr("Valid until :"), ValidUntilEdit);
    salaryForm->addRow(Tr("Salary-bruto :"), SalaryEdit);
    salaryForm->addRow(Tr("Salary cost :"), CostEdit);
    salaryForm->addRow(Tr("Addit. salary :"), AdditSalaryEdit);
    salaryForm->addRow(CommissionsCheck);
    salaryForm->addRow(PartTimeCheck);
    salaryForm->addRow(Tr("Hours :"), HoursEdit);
    salaryForm->addRow(Tr("Percentage :"), PercentEdit);
    JobTree = new TCheckTreeList;
    auto *jobs = new QGroupBox(Tr("Job capabilities"));
    (new QVBoxLayout(jobs))->addWidget(JobTree);
    OverAccountCombo = new QComboBox;
    ShortAccountCombo = new QComboBox;
    auto *accounts = new QGroupBox(Tr("Accounts"));
    auto *accountsForm = new QFormLayout(accounts);
    accountsForm->addRow(Tr("Account for cash up over :"), OverAccountCombo);
    accountsForm->addRow(Tr("Account for cash up shorts :"), ShortAccountCombo);
    auto *detail = new QWidget;
    auto *detailLayout = new QGridLayout(detail);
    detailLayout->addWidget(salary, 0, 0, 2, 1);
    detailLayout->addWidget(jobs, 0, 1);
    detailLayout->addWidget(accounts, 1, 1);

    // "Availability": stations, automation sites, access locks.
    Stations = new TFramePosValidity;
    AutomationTree = new TCheckTreeList;
    AccessTree = new TCheckTreeList;
    auto *availability = new QWidget;
    auto *availabilityLayout = new QHBoxLayout(availability);
    for (const auto &[caption, widget] : {std::pair<const char *, QWidget *>{"Stations", Stations},
                                          {"Automation", AutomationTree}, {"Access control", AccessTree}}) {
        auto *box = new QGroupBox(Tr(caption));
        (new QVBoxLayout(box))->addWidget(widget);
        availabilityLayout->addWidget(box);
    }

    Schedule = new TSchedulerFrame;

    // "Identificators".
    CardGrid = new QTableWidget(0, 4);
    CardGrid->setHorizontalHeaderLabels({Tr("ID"), Tr("Code"), Tr("Level"), Tr("Identification type")});
    CardGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    CardGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    CardGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CardGrid->verticalHeader()->setVisible(false);
    CardGrid->horizontalHeader()->setStretchLastSection(true);
    AddCardButton = new QPushButton(Tr("Add..."));
    ChangeCardButton = new QPushButton(Tr("Change..."));
    EraseCardButton = new QPushButton(Tr("Erase..."));
    auto *cardButtons = new QVBoxLayout;
    cardButtons->addWidget(AddCardButton);
    cardButtons->addWidget(ChangeCardButton);
    cardButtons->addWidget(EraseCardButton);
    cardButtons->addStretch();
    auto *identifiers = new QWidget;
    auto *identifiersLayout = new QHBoxLayout(identifiers);
    identifiersLayout->addWidget(CardGrid, 1);
    identifiersLayout->addLayout(cardButtons);

    RomStations = new TFramePosValidity;

    Pages = new QTabWidget;
    Pages->addTab(common, Tr("Common"));
    Pages->addTab(detail, Tr("Detail"));
    Pages->addTab(availability, Tr("Availability"));
    Pages->addTab(Schedule, Tr("Accessibility"));
    Pages->addTab(identifiers, Tr("Identificators"));
    Pages->addTab(RomStations, Tr("ROM's POS systems"));
    // The managers' stations are the last tab and start hidden; ShowManagersTab decides for each
    // user and group whether they appear.
    Pages->setTabVisible(Pages->count() - 1, false);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto *root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addWidget(Pages, 1);
    root->addWidget(Buttons);

    connect(Buttons, &QDialogButtonBox::accepted, this, &TUserInfoEditor::OkButtonClick);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(GroupCombo, &QComboBox::currentIndexChanged, this, [this] { GroupChanged(); });
    connect(PartTimeCheck, &QCheckBox::toggled, this, &TUserInfoEditor::PartTimeToggled);
    connect(HoursEdit, &QDoubleSpinBox::valueChanged, this, &TUserInfoEditor::HoursEdited);
    connect(PercentEdit, &QDoubleSpinBox::valueChanged, this, &TUserInfoEditor::PercentEdited);
    connect(PostCodeEdit, &QLineEdit::textEdited, this, &TUserInfoEditor::PostCodeEdited);
    connect(PlaceCombo, &QComboBox::activated, this, &TUserInfoEditor::PlaceChosen);
    connect(ErasePhotoButton, &QPushButton::clicked, this, &TUserInfoEditor::ErasePhoto);
    connect(AddCardButton, &QPushButton::clicked, this, &TUserInfoEditor::AddCard);
    connect(ChangeCardButton, &QPushButton::clicked, this, &TUserInfoEditor::ChangeCard);
    connect(EraseCardButton, &QPushButton::clicked, this, &TUserInfoEditor::EraseCard);
    // Change and Erase need a card under the cursor, so both follow each move of the current cell.
    // FillCardGrid sets them again after it has rebuilt the rows.
    connect(CardGrid, &QTableWidget::currentCellChanged, this, [this] {
        ChangeCardButton->setEnabled(FocusedCard());
        EraseCardButton->setEnabled(FocusedCard());
    });

    const auto loadFromFile = [this] {
        const QString file = FileDialogs::OpenFileName(this, FileDialogs::TFileKind::Picture, Tr("Load from file"),
                                                        Tr("Pictures") + QStringLiteral(" (*.jpg *.jpeg *.png *.bmp)"));
        if (!file.isEmpty())
            LoadPhotoFromFile(file);
    };
    // The camera is asked for only when there is a data module. Without a camera that reports
    // video, the button opens the file dialog directly.
    TPhotoCamera *camera = DravikData() ? PhotoCamera() : nullptr;
    if (camera && camera->VideoPresent) {
        auto *menu = new QMenu(GetPhotoButton);
        menu->addAction(Tr("Load from file"), this, loadFromFile);
        GetPhotoButton->setMenu(menu);
        // A split button: its face takes a camera picture, its arrow offers the file.
        GetPhotoButton->setPopupMode(QToolButton::MenuButtonPopup);
        connect(GetPhotoButton, &QToolButton::clicked, this, [this, camera] {
            QImage shot;
            // A shot that fails or comes back empty leaves the present picture, its damage note
            // and the photo flag as they were.
            if (camera->GetImage(shot) && !shot.isNull()) {
                FPicture = shot;
                FPictureDamage.clear();
                FUserInfo->NewPhoto = true;
                ShowPicture();
            }
        });
    } else {
        connect(GetPhotoButton, &QToolButton::clicked, this, loadFromFile);
    }

    // From here on the boxes get their choices, which stay for the life of the dialog. The values
    // of a particular user are selected later, by FillControls.
    FillGroups();
    LoadLookups();
    FitToUsersTable();
    const TDravikData *data = DravikData();
    // Without a data module the sites and the locks get an empty path. Both lists stay members of
    // the dialog next to the trees loaded from them.
    FAutoSites = CreateAutoSiteList(data ? data->AutomationPath : QString());
    AutomationTree->LoadAccess(*FAutoSites, AutomationImage);
    FAccessLocks = CreateAccessLockList(data ? data->AccessPath : QString());
    AccessTree->LoadAccess(*FAccessLocks, AccessImage);
    FJobs = std::make_unique<TJobList>(DataFolder());
    JobTree->LoadJList(*FJobs, -1);
    FillLedgerAccountCombo(OverAccountCombo);
    FillLedgerAccountCombo(ShortAccountCombo);
    // Takes the larger of each measure: a hint of 900 by 500 gives a fixed window of 900 by 620.
    setFixedSize(sizeHint().expandedTo(QSize(820, 620)));
}

// The card editor was made on the shared card list, so it goes first. Left to the member
// destructors, it would be destroyed after this body, when the list may already have been freed
// with its last holder.
TUserInfoEditor::~TUserInfoEditor()
{
    FCardEditor.reset();
    DestroyCardsList();
    DestroyPersonnelGroupList();
}

// Offers the groups that are not deleted and not above the level of the logged-on user's group:
// with level 50, a group of 50 is offered and one of 51 is not. A user whose group is not offered
// opens with no group selected, and OK then asks for one.
void TUserInfoEditor::FillGroups()
{
    bool hasGroup = false;
    const int ceiling = CurrentLevelCeiling(hasGroup);
    QList<const TPersonnelGroup *> offered;
    for (const auto &group : FGroups->Items())
        if (!group->Deleted && (!hasGroup || group->GroupLevel <= ceiling))
            offered << group.get();
    std::sort(offered.begin(), offered.end(), [](const TPersonnelGroup *a, const TPersonnelGroup *b) {
        return QString::localeAwareCompare(a->Name, b->Name) < 0;
    });
    // Filling must not look like a choice: the first item added to an empty combo box becomes
    // current by itself. The blocker keeps that from GroupChanged, and the -1 below takes the
    // selection away again.
    const QSignalBlocker blocker(GroupCombo);
    GroupCombo->clear();
    for (const TPersonnelGroup *group : offered)
        GroupCombo->addItem(group->Name, group->ID);
    GroupCombo->setCurrentIndex(-1);
}

// Limits typing to what the columns of Users.DBF hold, because a save refuses longer text instead
// of cutting it. The country box is missing here: its limit comes from its own table, in
// LoadLookups.
void TUserInfoEditor::FitToUsersTable()
{
    const QHash<QString, int> widths = UserTextWidths(DataFolder());
    const std::pair<QLineEdit *, const char *> boxes[] = {
        {NameEdit, "C_NAME"},       {PasswordEdit, "C_PASSWORD"}, {SysNameEdit, "C_SYSNAME"},
        {FirstNameEdit, "C_FIRST"}, {MiddleNameEdit, "C_MIDDLE"}, {LastNameEdit, "C_LAST"},
        {AddressEdit, "C_ADDRESS"}, {PostCodeEdit, "C_POSTCODE"}, {PlaceCombo->lineEdit(), "C_PLACE"},
        {PhoneEdit, "C_PHONE"},     {GsmEdit, "C_GSM"},           {PartnerEdit, "C_PARTNER"},
    };
    // A column that is not in the table, or a table that could not be opened, gives the width 0
    // here.
    for (const auto &[box, field] : boxes)
        LimitEdit(*box, widths.value(QString::fromLatin1(field)));
}

// Reads places and countries into memory once; the boxes work from these copies and the tables
// close at the end of their blocks. The clients folder is kept because StoreTypedCountry opens the
// country table again.
void TUserInfoEditor::LoadLookups()
{
    const TDravikData *data = DravikData();
    FClientsFolder = data ? data->ClientsPath : QString();
    if (auto places = OpenLookup(FClientsFolder, QStringLiteral("Gemeente.DB"))) {
        try {
            for (places->First(); !places->Eof(); places->Next())
                FPlaces.append({places->FieldByName(QStringLiteral("ID")).AsInteger(),
                                places->FieldByName(QStringLiteral("COUNTRYID")).AsInteger(),
                                places->FieldByName(QStringLiteral("POSTNR")).AsString().trimmed(),
                                places->FieldByName(QStringLiteral("GEMEENTE")).AsString().trimmed()});
        } catch (const Exception &error) {
            // A read error halfway drops the rows read so far, so the box offers a complete list
            // or none.
            FPlaces.clear();
            Logger()->LogError(QStringLiteral("The user editor's Gemeente.DB can not be read; its box stays empty. Reason: ") +
                               error.Message());
        }
    }
    if (auto countries = OpenLookup(FClientsFolder, QStringLiteral("Countrys.DB"))) {
        // A typed country is added to the table: no longer than its names.
        LimitEdit(*CountryCombo->lineEdit(), TextFieldWidth(*countries, QStringLiteral("Name")));
        try {
            for (countries->First(); !countries->Eof(); countries->Next())
                FCountries.append({countries->FieldByName(QStringLiteral("ID")).AsInteger(),
                                   countries->FieldByName(QStringLiteral("Name")).AsString().trimmed()});
        } catch (const Exception &error) {
            FCountries.clear();
            Logger()->LogError(QStringLiteral("The user editor's Countrys.DB can not be read; its box stays empty. Reason: ") +
                               error.Message());
        }
    }
    const QSignalBlocker blocker(CountryCombo);
    for (const TUserCountry &country : FCountries)
        CountryCombo->addItem(country.Name, country.ID);
    // An empty prefix matches every post code, so the whole list is offered until something is
    // typed.
    FillPlaces(QString());
}

// Rebuilds the place list from the post codes that begin with the prefix: "20" keeps 2000 and 2018
// but not 1200. Places with a negative ID are left out.
void TUserInfoEditor::FillPlaces(const QString &postCodePrefix)
{
    const QSignalBlocker blocker(PlaceCombo);
    // Removing the rows and the selection can change the text in the box, so the typed text is
    // kept here and put back at the end.
    const QString typed = PlaceCombo->currentText();
    FPlaceModel->removeRows(0, FPlaceModel->rowCount());
    for (int i = 0; i < FPlaces.size(); ++i) {
        const TUserPlace &place = FPlaces[i];
        if (place.ID < 0 || !place.PostNr.startsWith(postCodePrefix, Qt::CaseInsensitive))
            continue;
        auto *name = new QStandardItem(place.Name);
        // The row number no longer matches FPlaces once the list is filtered, so each row carries
        // its own index. PostCodeEdited and PlaceChosen find the place through it.
        name->setData(i, Qt::UserRole);
        FPlaceModel->appendRow({name, new QStandardItem(place.PostNr)});
    }
    PlaceCombo->setCurrentIndex(-1);
    PlaceCombo->setEditText(typed);
}

// Runs for typing only, since textEdited does not come from setText; FillControls and PlaceChosen
// can set the post code without narrowing the list.
void TUserInfoEditor::PostCodeEdited(const QString &text)
{
    FillPlaces(text.trimmed());
    // Place and country are filled in when exactly one place is left. With several places under
    // one post code the choice stays with the operator, and an emptied box changes neither.
    if (text.trimmed().isEmpty() || FPlaceModel->rowCount() != 1)
        return;
    const TUserPlace &place = FPlaces[FPlaceModel->item(0)->data(Qt::UserRole).toInt()];
    const QSignalBlocker blocker(PlaceCombo);
    PlaceCombo->setEditText(place.Name);
    SelectCountry(place.CountryID);
}

// Completes post code and country from the chosen row; the combo box shows the name itself. The
// activated signal comes from the operator's choice, not from code that sets the index or the
// text.
void TUserInfoEditor::PlaceChosen(int index)
{
    if (index < 0 || index >= FPlaceModel->rowCount())
        return;
    const TUserPlace &place = FPlaces[FPlaceModel->item(index)->data(Qt::UserRole).toInt()];
    PostCodeEdit->setText(place.PostNr);
    SelectCountry(place.CountryID);
}

// An ID without a row leaves nothing selected and the box empty, and WriteControls stores an empty
// box as country 0.
void TUserInfoEditor::SelectCountry(int countryID)
{
    const QSignalBlocker blocker(CountryCombo);
    const int index = CountryCombo->findData(countryID);
    CountryCombo->setCurrentIndex(index);
    if (index < 0)
        CountryCombo->setEditText(QString());
}

// Runs the dialog for one user and tells whether it was accepted. The user must outlive the call,
// because the handlers write to it through FUserInfo, which is null again afterwards. With an
// empty `save` the values are only put into the object and the caller has to store them.
bool TUserInfoEditor::Change(TUserInfo &user, const std::function<void()> &save)
{
    FUserInfo = &user;
    FSave = save;
    user.Stations.reset();
    user.RomStations.reset();
    // Kept apart from the ID because AddCard can give a new user its ID before OK. The user must
    // still count as new then, or OK could find nothing changed and leave its row unwritten.
    FIsNew = user.ID == 0;
    user.OldGroupID = user.GroupID;
    user.OldName = user.Name;
    FillControls();
    // The index moves from -1 to the group, so GroupChanged runs as if the operator had chosen it.
    // A remembered group that is no longer offered is passed over.
    if (user.ID == 0 && LastUserGroup != 0 && GroupCombo->findData(LastUserGroup) >= 0)
        GroupCombo->setCurrentIndex(GroupCombo->findData(LastUserGroup));   // applies its defaults
    Pages->setCurrentIndex(0);
    NameEdit->setFocus();
    // Both snapshots are taken last, after the filling and the group's defaults, so that a later
    // difference comes from the operator. A new user needs no station snapshot because its
    // stations are written in any case.
    FShownStations = FIsNew ? QByteArray() : Stations->GetBits().GetAsBinString();
    FShownState = ControlsState(*this);
    const bool confirmed = exec() == QDialog::Accepted;
    // A cancelled change must not leave the photo marked for writing, or a later save of the same
    // object would write it.
    if (!confirmed)
        user.NewPhoto = false;
    FUserInfo = nullptr;
    FSave = nullptr;
    return confirmed;
}

// Puts every value of the user into its box. The dialog may have shown another user before, so
// empty values are set as well and the lists are rebuilt.
void TUserInfoEditor::FillControls()
{
    TUserInfo &user = *FUserInfo;
    NameEdit->setText(user.Name);
    PasswordEdit->setText(user.Password);
    {
        // Showing the stored group is no change of group. Without the blocker GroupChanged would
        // load the group's defaults into boxes that belong to the user.
        const QSignalBlocker blocker(GroupCombo);
        GroupCombo->setCurrentIndex(GroupCombo->findData(user.GroupID));
    }
    FirstNameEdit->setText(user.FirstName);
    MiddleNameEdit->setText(user.MiddleName);
    LastNameEdit->setText(user.LastName);
    AddressEdit->setText(user.Address);
    PostCodeEdit->setText(user.PostCode);
    // The list may still be narrowed by the post code of the user shown before, so it is filled in
    // full before the place is set.
    FillPlaces(QString());
    {
        const QSignalBlocker blocker(PlaceCombo);
        PlaceCombo->setEditText(user.Place);
    }
    SelectCountry(user.CountryID);
    PhoneEdit->setText(user.Phone);
    GsmEdit->setText(user.GSM);
    MarriedCheck->setChecked(user.Married);
    PartnerEdit->setText(user.PartnerName);
    ShowDay(WeddingDateEdit, user.WeddingDate, user.WeddingDate > 0);
    ChildrenEdit->setText(user.Children < 1 ? QString() : QString::number(user.Children));
    ShowDay(BirthDateEdit, user.BirthDate, user.BirthDate != 0);
    ShowDay(HireDateEdit, user.HireDate, user.HireDate > 0);
    ShowDay(ValidUntilEdit, user.ValidUntil, user.ValidUntil > 0);
    SalaryEdit->setValue(user.Salary.ToDouble());
    CostEdit->setValue(user.Cost.ToDouble());
    AdditSalaryEdit->setValue(user.AdditSalary.ToDouble());
    {
        // The handler is called directly below because toggled stays silent when the tick does not
        // change: after one part-time user, the hours of a second would not be loaded. The blocker
        // avoids running it twice when the tick does change.
        const QSignalBlocker blocker(PartTimeCheck);
        PartTimeCheck->setChecked(user.PartTime);
    }
    PartTimeToggled(user.PartTime);
    CommissionsCheck->setChecked(user.Commissions);
    SelectComboData(OverAccountCombo, user.OverAccount);
    SelectComboData(ShortAccountCombo, user.ShortAccount);
    JobTree->LoadBinValidity(user.BinJobValidity());
    AutomationTree->LoadBinValidity(user.BinAutoValidity());
    LoadStationBits(*Stations, Validities().UserValidity(), user.ID);
    TQBits locks;
    if (!user.GetAccessBits(locks))
        locks.Reset(0);   // damaged: no lock from it
    AccessTree->LoadBitValidity(locks);
    TRecurrence rule;
    if (user.GetRecurrence(rule))
        Schedule->SetRecurrence(rule);
    else
        Schedule->SetRecurrence(TRecurrence());   // damaged: the default rule
    // A photo that is missing, empty or without height becomes a null image, which ShowPicture
    // shows as no photo or as the reason for the damage.
    FPicture = user.Photo && !user.Photo->Empty() && user.Photo->GetHeight() > 0 ? user.Photo->GetBitmap() : QImage();
    FPictureDamage = user.PhotoDamage;
    ShowPicture();
    SysNameEdit->setText(user.SysName);
    // FUserCards only points at cards held by the shared list. A new user is skipped because its
    // ID 0 would match cards that have no holder.
    FUserCards.clear();
    if (user.ID != 0)
        for (int i = 0; i < FAllCards->Count(); ++i) {
            auto *card = static_cast<TCardInfo *>(FAllCards->Items(i));
            if (card->UserID() == user.ID && !card->Deleted)
                FUserCards << card;
        }
    FillCardGrid();
    ShowManagersTab(true);
}

// The data module must have regional managers switched on, and the logged-on user must not belong
// to a managers' group. Having no logged-on group counts as permission.
bool TUserInfoEditor::MayEditManagersStations() const
{
    const TDravikData *data = DravikData();
    return data && data->UseRegionalOperationsManagers && (!data->CurrentUserGroup() || !data->CurrentUserGroup()->IsROMers);
}

// `filling` separates showing a user from choosing a group: a new user starts without the tab but
// gets it once a managers' group is chosen. WriteControls takes the managers' stations only while
// FManagersTabShown is true.
void TUserInfoEditor::ShowManagersTab(bool filling)
{
    const TPersonnelGroup *group = GroupCombo->currentIndex() >= 0 ? FGroups->DBFindKey(GroupCombo->currentData().toInt()) : nullptr;
    FManagersTabShown = (!filling || FUserInfo->ID != 0) && group && MayEditManagersStations() && group->IsROMers;
    Pages->setTabVisible(Pages->indexOf(RomStations), FManagersTabShown);
    // Loads from the user's record, not the group's, and does so at each showing: choosing another
    // managers' group brings back the stored stations.
    if (FManagersTabShown)
        LoadStationBits(*RomStations, Validities().RomPosSystems(), FUserInfo->ID);
}

void TUserInfoEditor::GroupChanged()
{
    // No user is bound while the constructor runs and after Change has ended, and index -1 is no
    // group. In both cases the boxes stay as they are.
    if (!FUserInfo || GroupCombo->currentIndex() < 0)
        return;
    if (const TPersonnelGroup *group = FGroups->DBFindKey(GroupCombo->currentData().toInt()))
        ApplyGroup(*group);
}

// Replaces the accounts, stations, sites, locks, schedule and jobs on screen with those of the
// group. The user object is untouched until WriteControls, so cancelling drops them. Damaged locks
// and schedules fall back as in FillControls.
void TUserInfoEditor::ApplyGroup(const TPersonnelGroup &group)
{
    SelectComboData(OverAccountCombo, group.OverAccount);
    SelectComboData(ShortAccountCombo, group.ShortAccount);
    LoadStationBits(*Stations, Validities().UserGroupValidity(), group.ID);
    AutomationTree->LoadBinValidity(group.BinAutoValidity());
    TQBits locks;
    if (!group.GetAccessBits(locks))
        locks.Reset(0);
    AccessTree->LoadBitValidity(locks);
    TRecurrence rule;
    if (group.GetRecurrence(rule))
        Schedule->SetRecurrence(rule);
    else
        Schedule->SetRecurrence(TRecurrence());
    JobTree->LoadBinValidity(group.BinJobValidity());
    ShowManagersTab(false);
}

// Ticking the box brings back the hours of the user record, not hours typed before it was
// unticked. Unticking sets both boxes to zero, and WriteControls then stores zero hours.
void TUserInfoEditor::PartTimeToggled(bool checked)
{
    // Hours and percentage recalculate each other, so both are set under this flag; otherwise
    // setting one would overwrite the other through its handler.
    FUpdating = true;
    HoursEdit->setEnabled(checked);
    PercentEdit->setEnabled(checked);
    HoursEdit->setValue(checked && FUserInfo ? FUserInfo->Hours.ToDouble() : 0);
    PercentEdit->setValue(checked && FUserInfo ? FUserInfo->GetPercent().ToDouble() : 0);
    FUpdating = false;
}

// Turns hours into a share of the working time: 19 of 38 gives 50. A working time of zero gives 0
// instead of a division by zero.
void TUserInfoEditor::HoursEdited(double hours)
{
    if (FUpdating)
        return;
    const TDravikData *data = DravikData();
    const double workDay = data ? data->WorkDayLen.ToDouble() : 38.0;
    // Without the flag the rounded percentage would come back as new hours: 10 of 38 shows as
    // 26.32 percent, and 26.32 percent of 38 is 10.0016.
    FUpdating = true;
    PercentEdit->setValue(workDay > 0 ? Money::FromDouble(hours * 100 / workDay).ToDouble() : 0);
    FUpdating = false;
}

// The reverse of HoursEdited: 50 percent of 38 gives 19. An odd share such as 33.33 percent gives
// 12.6654, which is why the hours box keeps four decimals.
void TUserInfoEditor::PercentEdited(double percent)
{
    if (FUpdating)
        return;
    const TDravikData *data = DravikData();
    const double workDay = data ? data->WorkDayLen.ToDouble() : 38.0;
    FUpdating = true;
    HoursEdit->setValue(Money::FromDouble(percent * workDay / 100).ToDouble());
    FUpdating = false;
}

// A file that can not be read is reported and leaves the present picture in place. On success the
// old damage note no longer applies, and NewPhoto makes WriteControls hand the picture over.
bool TUserInfoEditor::LoadPhotoFromFile(const QString &fileName)
{
    QImageReader reader(fileName);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        MessageBoxes::ShowError(Tr("Can not load photo %1. Reason: %2").arg(fileName, reader.errorString()),
                                MessageBoxes::OkButton);
        return false;
    }
    FPicture = picture;
    FPictureDamage.clear();
    if (FUserInfo)
        FUserInfo->NewPhoto = true;
    ShowPicture();
    return true;
}

// Erasing counts as a new photo that is empty: WriteControls replaces the stored one with a
// TQImage made from the null picture. The damage note goes too, since it spoke of the old photo.
void TUserInfoEditor::ErasePhoto()
{
    FPicture = QImage();
    FPictureDamage.clear();
    if (FUserInfo)
        FUserInfo->NewPhoto = true;
    ShowPicture();
}

void TUserInfoEditor::ShowPicture()
{
    // The note appears only when there is no picture, so a stored damage text never covers a photo
    // loaded since.
    PhotoDamageNote->ShowDamage(FPicture.isNull() ? FPictureDamage : QString());
    if (FPicture.isNull()) {
        PhotoLabel->clear();
        return;
    }
    // Scales a copy for the label, so 600 by 400 shows as 150 by 100. FPicture keeps its full size
    // for saving.
    PhotoLabel->setPixmap(QPixmap::fromImage(FPicture.scaled(PhotoLabel->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// Adds a country typed by hand and returns its ID, or 0 when the table can not be opened or
// written; the user is then saved without a country. The caller passes the name trimmed, as the
// search for the new row compares trimmed names.
int TUserInfoEditor::StoreTypedCountry(const QString &name)
{
    auto table = OpenLookup(FClientsFolder, QStringLiteral("Countrys.DB"));
    if (!table)
        return 0;
    try {
        const QString &stored = name;
        table->Append();
        PostOrCancel(*table, [&] { SetFittingText(*table, QStringLiteral("Name"), stored); });
        table->Refresh();
        // The table numbers the row; the newest row of that name is ours.
        int id = 0;
        // The largest ID wins because the name can occur twice: the list in memory dates from the
        // opening of the dialog, and another station may have added the same country since. With
        // rows 12 and 57 of that name the result is 57.
        for (table->First(); !table->Eof(); table->Next())
            if (table->FieldByName(QStringLiteral("Name")).AsString().trimmed() == stored)
                id = std::max(id, table->FieldByName(QStringLiteral("ID")).AsInteger());
        if (id > 0) {
            // Added to the box as well, so a second WriteControls finds the country there and does
            // not append it again.
            FCountries.append({id, stored});
            const QSignalBlocker blocker(CountryCombo);
            CountryCombo->addItem(stored, id);
        }
        return id;
    } catch (const Exception &error) {
        Logger()->LogError(QStringLiteral("The country \"%1\" could not be added to Countrys.DB. Reason: %2").arg(name, error.Message()));
        return 0;
    }
}

// Moves the boxes into the user object, and a typed country straight into its table; the user's
// row is not written here. It can run more than once for the same user, from AddCard and then from
// OK, so an ID already taken is kept.
bool TUserInfoEditor::WriteControls()
{
    TUserInfo &user = *FUserInfo;
    if (user.ID == 0) {
        // Taken before anything else is changed, so a failure leaves the user as it was, still
        // with ID 0.
        const int id = TUserInfoList::GetNewID();
        if (id == 0) {
            MessageBoxes::ShowError(Tr("Can not save user. Reason: no new user ID could be taken."), MessageBoxes::OkButton);
            return false;
        }
        user.ID = id;
    }
    user.Name = NameEdit->text().trimmed();
    user.Password = PasswordEdit->text();
    user.GroupID = GroupCombo->currentIndex() >= 0 ? GroupCombo->currentData().toInt() : 0;
    user.FirstName = FirstNameEdit->text();
    user.MiddleName = MiddleNameEdit->text();
    user.LastName = LastNameEdit->text();
    user.BirthDate = DayOf(BirthDateEdit);
    user.Address = AddressEdit->text();
    user.PostCode = PostCodeEdit->text();
    user.Place = PlaceCombo->currentText();

    const QString country = CountryCombo->currentText().trimmed();
    // MatchFixedString ignores case, so "belgium" finds "Belgium" instead of adding a second row.
    const int countryIndex = CountryCombo->findText(country, Qt::MatchFixedString);
    if (country.isEmpty())
        user.CountryID = 0;
    else if (countryIndex >= 0)
        user.CountryID = CountryCombo->itemData(countryIndex).toInt();
    else
        user.CountryID = StoreTypedCountry(country);

    user.Phone = PhoneEdit->text();
    user.GSM = GsmEdit->text();
    user.Married = MarriedCheck->isChecked();
    user.PartnerName = PartnerEdit->text();
    user.WeddingDate = DayOf(WeddingDateEdit);
    bool whole = false;
    // An empty box does not convert and counts as no children; FillControls shows that 0 as an
    // empty box again.
    const int children = ChildrenEdit->text().toInt(&whole);
    user.Children = whole ? children : 0;
    user.HireDate = DayOf(HireDateEdit);
    user.ValidUntil = DayOf(ValidUntilEdit);
    user.Salary = Money::FromDouble(SalaryEdit->value());
    user.Cost = Money::FromDouble(CostEdit->value());
    user.AdditSalary = Money::FromDouble(AdditSalaryEdit->value());
    user.Hours = Money::FromDouble(HoursEdit->value());
    user.PartTime = PartTimeCheck->isChecked();
    user.Commissions = CommissionsCheck->isChecked();
    user.OverAccount = OverAccountCombo->currentData().toInt();
    user.ShortAccount = ShortAccountCombo->currentData().toInt();
    user.SetBinJobValidity(JobTree->GetBinValidity());
    user.SetBinAutoValidity(AutomationTree->GetBinValidity());
    TQBits locks;
    AccessTree->GetBitValidity(locks);
    user.SetAccessBits(locks);
    Schedule->GetControls();
    user.SetRecurrence(Schedule->Recurrence());
    // An untouched photo is not assigned or compressed again; the user keeps the object it was
    // loaded with.
    if (user.NewPhoto) {
        auto photo = std::make_unique<TQImage>();
        photo->Assign(FPicture);
        photo->Compress();
        user.Photo = std::move(photo);
    }
    // The stations are written with the user's row (or with an identifier added now), once the
    // user changed them: untouched, the stored row stays as it is.
    user.Stations.reset();
    // For a new user the stations are taken even if nobody touched them, because there is no
    // stored row to fall back on.
    if (FIsNew || Stations->GetBits().GetAsBinString() != FShownStations) {
        auto stations = std::make_shared<TQBits>();
        stations->Assign(Stations->GetBits());
        user.Stations = std::move(stations);
    }
    // Confirming a user also brings back one that was marked deleted.
    user.Deleted = false;
    user.SysName = SysNameEdit->text();
    user.RomStations.reset();
    // While the tab is hidden the pointer stays empty, so stations left in the tree from an
    // earlier showing are not written.
    if (FManagersTabShown) {
        auto romStations = std::make_shared<TQBits>();
        romStations->Assign(RomStations->GetBits());
        user.RomStations = std::move(romStations);
    }
    return true;
}

// Checks in order from cheap to lasting: name and group, whether anything changed, whether the
// name is free, and then the writing. A step that fails leaves the dialog open with its input.
void TUserInfoEditor::OkButtonClick()
{
    if (!FUserInfo)
        return;
    const QString name = NameEdit->text().trimmed();
    if (name.isEmpty()) {
        NameEdit->setFocus();
        return;
    }
    if (GroupCombo->currentIndex() < 0) {
        GroupCombo->setFocus();
        return;
    }
    // A stored user shown and left as shown: nothing is written, so nothing another station
    // changed meanwhile is written over.
    if (!FIsNew && !FUserInfo->NewPhoto && ControlsState(*this) == FShownState) {
        reject();
        return;
    }
    // The name is checked only when it differs from the old one by more than case or outer blanks:
    // "Anna" changed to "ANNA" passes without asking, as it would otherwise clash with the user's
    // own entry.
    if (OnValidateLoginName && name.toLower() != FUserInfo->OldName.trimmed().toLower() && !OnValidateLoginName(name)) {
        MessageBoxes::ShowError(Tr("There is already a used loginname of \"%s\"").replace(QStringLiteral("%s"), name),
                                MessageBoxes::OkButton);
        NameEdit->setFocus();
        return;
    }
    if (!WriteControls())
        return;
    // A save that fails keeps the dialog open. LastUserGroup is set after it, so a user who was
    // not stored does not change the group offered next time.
    if (FSave && !MessageBoxes::SaveOrShow(FSave))
        return;
    if (FIsNew)
        LastUserGroup = FUserInfo->GroupID;
    accept();
}

// Builds the rows in the order of FUserCards, on which FocusedCard relies to turn a row into a
// card; sorting the grid by itself would make the buttons act on another card. The rebuild loses
// the current cell, so callers that need it set it afterwards.
void TUserInfoEditor::FillCardGrid()
{
    CardGrid->setRowCount(0);
    for (TCardInfo *card : std::as_const(FUserCards)) {
        const int row = CardGrid->rowCount();
        CardGrid->insertRow(row);
        // The code is replaced by eight stars whatever its length, unless ShowCardCodes is on.
        const QString code = ShowCardCodes ? card->GetValue(4).toString() : QStringLiteral("********");
        const QStringList texts = {card->GetValue(1).toString(), code, card->GetValue(5).toString(), card->GetValue(6).toString()};
        for (int column = 0; column < texts.size(); ++column)
            CardGrid->setItem(row, column, new QTableWidgetItem(texts[column]));
    }
    ChangeCardButton->setEnabled(FocusedCard());
    EraseCardButton->setEnabled(FocusedCard());
}

TCardInfo *TUserInfoEditor::FocusedCard() const
{
    const int row = CardGrid->currentRow();
    // Null when no row is current or the row has no card, which also turns the Change and Erase
    // buttons off.
    return row >= 0 && row < FUserCards.size() ? FUserCards[row] : nullptr;
}

// Made at the first use and kept for the next cards; it works on the shared card list and must not
// outlive it.
TCardInfoEditor &TUserInfoEditor::CardEditor()
{
    if (!FCardEditor)
        FCardEditor = std::make_unique<TCardInfoEditor>(*FAllCards, this);
    return *FCardEditor;
}

// Saves a new card for the user, even before the user's own row is written. WriteControls runs
// first because the card needs a user ID, which a new user takes there, and because the test below
// reads the name and group from the user object.
void TUserInfoEditor::AddCard()
{
    if (!FUserInfo || !WriteControls())
        return;
    if (FUserInfo->Name.isEmpty() || FUserInfo->GroupID == 0) {
        MessageBoxes::ShowError(Tr("You should at least fill in the Nickname and Group of this user, before continuing."),
                                MessageBoxes::OkButton);
        return;
    }
    auto item = FAllCards->CreateItem();
    auto *card = static_cast<TCardInfo *>(item.get());
    // By ID: the holder is the listed user, whatever object this dialog edits.
    card->SetUserID(FUserInfo->ID);
    card->FGroupID = FUserInfo->GroupID;
    // The holder gets his stations with the card: the tills may read the card at once.
    const auto save = [&] { FAllCards->Save(*card, [this](TTableChange &change) { TUserInfoList::StageStations(change, *FUserInfo); }); };
    if (!CardEditor().Change(*card, save))
        return;
    // Reached only after the card editor was confirmed; a cancelled card goes away with `item`.
    // FUserCards keeps the plain pointer, so it must be the very object the list holds.
    FAllCards->Add(std::move(item));
    FUserCards << card;
    FillCardGrid();
    CardGrid->setCurrentCell(CardGrid->rowCount() - 1, 0);
}

// Edits a copy, so a cancelled editor leaves the listed card unchanged. The listed card takes over
// the new values only once the editor is confirmed.
void TUserInfoEditor::ChangeCard()
{
    TCardInfo *card = FocusedCard();
    if (!card)
        return;
    auto item = FAllCards->CreateItem();
    auto *copy = static_cast<TCardInfo *>(item.get());
    copy->Assign(card);
    copy->Deleted = card->Deleted;
    if (!CardEditor().Change(*copy, [&] { FAllCards->Save(*copy); }))
        return;
    card->Assign(copy);
    // Remembered before the refill, which empties the grid and with it the current row.
    const int row = CardGrid->currentRow();
    FillCardGrid();
    CardGrid->setCurrentCell(row, 0);
}

// Marks the card as deleted and saves it at once, so cancelling the user dialog does not bring it
// back. CanDelete comes last in the test and is not called when there is no card to erase.
void TUserInfoEditor::EraseCard()
{
    TCardInfo *card = FocusedCard();
    if (!card || card->Deleted || !CanDelete())
        return;
    card->Deleted = true;
    try {
        FAllCards->Save(*card);
    } catch (const Exception &error) {
        // The mark is taken back when the save fails, so the shared list keeps matching the table
        // and the card stays in the grid.
        card->Deleted = false;
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return;
    }
    // The card leaves this user's rows but stays in the shared list with its mark; FillControls
    // skips it the next time.
    FUserCards.removeOne(card);
    FillCardGrid();
}
