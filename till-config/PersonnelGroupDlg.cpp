/*
 * Edits one personnel group in a tabbed dialog: name, level, accounts, stations, navigation bar,
 * locks, jobs and access times. ChangeGroup puts the caller's group into the controls and runs the
 * dialog modally; OK reads the controls back into that group and calls the caller's save function.
 * Pages of the navigation bar are handed between a template bar and the group's own bar, and a
 * page taken from the template is hidden there until it is handed back. FSets holds the commands
 * switched off for a page, keyed by page ID, and FShown holds what the controls gave right after
 * loading, so that OK can tell whether something changed.
 */
#include "till-config/PersonnelGroupDlg.h"

#include "core/Accounts.h"
#include "core/DataHelpers.h"
#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "core/NavBarImages.h"
#include "core/NavBarStream.h"
#include "core/TallricPages.h"
#include "foundation/DBQUtils.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "foundation/QBits.h"
#include "foundation/Recurr.h"
#include "foundation/ValidityEx.h"
#include "foundation/logging.h"
#include "platform/os/Exception.h"
#include "platform/ui/NavBar.h"
#include "till-config/AccessLists.h"
#include "till-config/CheckTreeList.h"
#include "till-config/SchedulerFrame.h"
#include "till-config/UserInfo.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace PersonnelGroupDlgDetail {

// Upper end of the level box, and the ceiling used when no logged-on user's group is known.
constexpr int MaxGroupLevel = 100;
constexpr int AutomationImage = 1;
constexpr int AccessImage = 2;

// The drag settings let a drag start and arrive; what a drop does is decided in the dialog's
// eventFilter, not by the tree widget.
TNavBar *MakeBar(QWidget *parent)
{
    auto *bar = new TNavBar(parent);
    bar->SetImages(NavBarGroupImages(), NavBarItemImages());
    bar->setDragEnabled(true);
    bar->setAcceptDrops(true);
    bar->setDragDropMode(QAbstractItemView::DragDrop);
    bar->setDefaultDropAction(Qt::MoveAction);
    return bar;
}

} // namespace PersonnelGroupDlgDetail

using namespace PersonnelGroupDlgDetail;

// The item data is the account ID, and the blank first entry carries 0, so "no account" reads back
// as 0. Deleted accounts are not offered.
void FillLedgerAccountCombo(QComboBox *combo)
{
    combo->addItem(QString(), 0);
    TAccountList &accounts = Accounts();
    for (int i = 0; i < accounts.Count(); ++i) {
        const auto *account = static_cast<const TAccount *>(accounts.Items(i));
        if (!account->Deleted)
            combo->addItem(account->Number + u' ' + account->Name(), account->ID());
    }
}

// Builds the pages and loads the lists that do not depend on a group. The group's own values come
// later, from SetGroupControls, so one dialog object can show several groups in turn.
TPersonnelGroupDlg::TPersonnelGroupDlg(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(Translate(QStringLiteral("Personnel group")));
    resize(820, 600);
    Pages = new QTabWidget(this);

    // General: name, level, accounts, stations.
    auto *general = new QWidget;
    auto *form = new QFormLayout;
    NameEdit = new QLineEdit;
    // The name may be no longer than its table column C_DESCRIPT. Without program data there is no
    // width to ask for and the edit stays unlimited.
    if (const TDravikData *data = DravikData())
        LimitEdit(*NameEdit, UserTextWidths(data->DataPath, true).value(QStringLiteral("C_DESCRIPT")));
    LevelEdit = new QSpinBox;
    LevelEdit->setRange(0, MaxGroupLevel);
    OverAccountCombo = new QComboBox;
    ShortAccountCombo = new QComboBox;
    form->addRow(Translate(QStringLiteral("Group :")), NameEdit);
    form->addRow(Translate(QStringLiteral("Group level :")), LevelEdit);
    form->addRow(Translate(QStringLiteral("Account for cash up over :")), OverAccountCombo);
    form->addRow(Translate(QStringLiteral("Account for cash up shorts :")), ShortAccountCombo);
    ROMersCheck = new QCheckBox(Translate(QStringLiteral("Regional Operations Managers")));
    form->addRow(ROMersCheck);
    StationsBox = new QGroupBox(Translate(QStringLiteral("Stations")));
    Stations = new TFramePosValidity(StationsBox);
    (new QVBoxLayout(StationsBox))->addWidget(Stations);
    auto *generalLayout = new QVBoxLayout(general);
    generalLayout->addLayout(form);
    generalLayout->addWidget(StationsBox, 1);

    // The bar: template and user bar side by side, the page's commands below.
    auto *barPage = new QWidget;
    TemplateBar = MakeBar(barPage);
    UserBar = MakeBar(barPage);
    // An item view receives mouse and drop events on its viewport, so the filter sits there and
    // not on the bar. Both bars must exist first, because eventFilter compares against both.
    TemplateBar->viewport()->installEventFilter(this);
    UserBar->viewport()->installEventFilter(this);
    GroupPictureCombo = new QComboBox;
    // The item data is the index in the group image list, with -1 for no picture, so it can be
    // passed to SetLargeImageIndex unchanged.
    GroupPictureCombo->addItem(QString(), -1);
    for (int i = 0; i < NavBarGroupImages().size(); ++i)
        GroupPictureCombo->addItem(NavBarGroupImages()[i], QString(), i);
    ActionsLabel = new QLabel;
    ActionsGrid = new QTableWidget(0, 2);
    // Column 0 carries the command number as text for the itemChanged handler below; the user sees
    // just the check box and name in column 1.
    ActionsGrid->setColumnHidden(0, true);
    ActionsGrid->horizontalHeader()->setVisible(false);
    ActionsGrid->horizontalHeader()->setStretchLastSection(true);
    ActionsGrid->verticalHeader()->setVisible(false);
    DamagedLabel = new QLabel(Translate(QStringLiteral("The rights of this group are damaged; OK writes them anew.")));
    DamagedLabel->setStyleSheet(QStringLiteral("color: darkred"));
    DamagedLabel->hide();
    auto *bars = new QHBoxLayout;
    auto *templateBox = new QGroupBox(Translate(QStringLiteral("Availability")));
    (new QVBoxLayout(templateBox))->addWidget(TemplateBar);
    auto *userBox = new QGroupBox(Translate(QStringLiteral("User settings")));
    auto *userLayout = new QVBoxLayout(userBox);
    userLayout->addWidget(UserBar);
    userLayout->addWidget(GroupPictureCombo);
    auto *actionsBox = new QGroupBox(Translate(QStringLiteral("Actions")));
    auto *actionsLayout = new QVBoxLayout(actionsBox);
    actionsLayout->addWidget(ActionsLabel);
    actionsLayout->addWidget(ActionsGrid);
    bars->addWidget(templateBox);
    bars->addWidget(userBox);
    bars->addWidget(actionsBox);
    auto *barLayout = new QVBoxLayout(barPage);
    barLayout->addWidget(DamagedLabel);
    barLayout->addLayout(bars);

    AutomationTree = new TCheckTreeList;
    AccessTree = new TCheckTreeList;
    JobTree = new TCheckTreeList;
    Pages->addTab(barPage, Translate(QStringLiteral("Tallric bar")));
    Pages->addTab(general, Translate(QStringLiteral("General")));
    Pages->addTab(AutomationTree, Translate(QStringLiteral("Automation")));
    Pages->addTab(AccessTree, Translate(QStringLiteral("Access control")));
    Pages->addTab(JobTree, Translate(QStringLiteral("Job capabilities")));
    Schedule = new TSchedulerFrame;
    Pages->addTab(Schedule, Translate(QStringLiteral("Accessibility")));

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(Buttons, &QDialogButtonBox::accepted, this, [this] { OkButtonClick(); });
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Pages);
    layout->addWidget(Buttons);

    // The level never rises above the logged-on user's group.
    connect(LevelEdit, &QSpinBox::valueChanged, this, [this](int level) {
        // setValue emits valueChanged again, but the second call gets the ceiling itself and
        // stops. With a ceiling of 50, typing 70 sets 50, and 50 > 50 is false.
        if (level > LevelCeiling())
            LevelEdit->setValue(LevelCeiling());
    });
    // A click on a link shows the commands of its page; a click on a group header shows its
    // picture in the combo instead and leaves the active link as it was.
    connect(UserBar, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (item->parent())
            SetActiveLink(item);
        else
            SelectComboData(GroupPictureCombo, TNavBar::LargeImageIndex(item));
    });
    // Keeps the caption above the actions in step when the active link is renamed in place.
    connect(UserBar, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) {
        if (item == FActiveLink)
            ActionsLabel->setText(item->text(0));
    });
    // The activated signal comes from a choice by the user, not from SelectComboData, so showing a
    // group's picture does not write it back to the item.
    connect(GroupPictureCombo, &QComboBox::activated, this, [this] {
        QTreeWidgetItem *item = UserBar->currentItem();
        if (item && !item->parent())
            UserBar->SetLargeImageIndex(item, GroupPictureCombo->currentData().toInt());
    });
    connect(ActionsGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!FActivePage || item->column() != 1)
            return;
        // The row number is not the command number, because commands that cannot be configured
        // have no row; the hidden column gives the real one.
        const int command = ActionsGrid->item(item->row(), 0)->text().toInt();
        // The set holds the commands switched off, so a checked box clears the bit and an
        // unchecked one sets it. A page without an entry gets an empty set here, which means
        // everything is allowed.
        TCommandSet &set = FSets[FActivePage->ID()];
        if (item->checkState() == Qt::Checked)
            set &= ~CommandBit(command);
        else
            set |= CommandBit(command);
    });

    LoadTemplateBar();
    FillLedgerAccountCombo(OverAccountCombo);
    FillLedgerAccountCombo(ShortAccountCombo);
    const TDravikData *data = DravikData();
    // Without program data the three lists below are created with an empty path.
    AutoSiteList = CreateAutoSiteList(data ? data->AutomationPath : QString());
    AutomationTree->LoadAccess(*AutoSiteList, AutomationImage);
    AccessList = CreateAccessLockList(data ? data->AccessPath : QString());
    AccessTree->LoadAccess(*AccessList, AccessImage);
    JobList = std::make_unique<TJobList>(data ? data->DataPath : QString());
    JobTree->LoadJList(*JobList, -1);
}

TPersonnelGroupDlg::~TPersonnelGroupDlg() = default;

// Fills the template from the program's default bar and then adds the plug-in pages, so that those
// can be placed into groups that already exist.
void TPersonnelGroupDlg::LoadTemplateBar()
{
    TemplateBar->setUpdatesEnabled(false);
    TemplateBar->clear();
    if (const TDravikData *data = DravikData())
        LoadNavigationBarFromSream(*TemplateBar, data->DefaultNavBar, false);
    // Installed plug-in pages go into the group their library names, else the first one.
    TTallricPages &pages = ProgramPages();
    for (int i = 0; i < pages.Count(); ++i) {
        auto *page = static_cast<TPageData *>(pages.Items(i));
        if (!page->LibHandle || !page->LibName.endsWith(QLatin1String(".trp")) || page->SiblingMenuIndex != 0)
            continue;
        // The first group is the fallback for a page whose GroupIndex matches no group tag. If the
        // template has no groups at all, target stays null and the page is left out.
        QTreeWidgetItem *target = TemplateBar->GroupCount() > 0 ? TemplateBar->Group(0) : nullptr;
        for (int g = 0; g < TemplateBar->GroupCount(); ++g)
            if (TNavBar::Tag(TemplateBar->Group(g)) == page->GroupIndex) {
                target = TemplateBar->Group(g);
                break;
            }
        if (!target)
            continue;
        // The plug-in's icon is appended to a copy of the bar's image list, which is then set
        // again. With 12 images present the new one gets index 12; a page without an icon keeps
        // -1.
        QList<QIcon> images = TemplateBar->ItemImages();
        int image = -1;
        if (!page->Icon.isNull()) {
            image = int(images.size());
            images << page->Icon;
            TemplateBar->SetImages(TemplateBar->GroupImages(), images);
        }
        QTreeWidgetItem *link = TemplateBar->AddLink(target, Translate(page->Title), page->ID());
        TemplateBar->SetLargeImageIndex(link, image);
        TemplateBar->SetSmallImageIndex(link, image);
    }
    TemplateBar->setUpdatesEnabled(true);
}

// Uses the program's page list when there is one. Otherwise the dialog creates its own on first
// use and keeps it, so that a page pointer such as FActivePage outlives the call that fetched it.
TTallricPages &TPersonnelGroupDlg::ProgramPages()
{
    if (TTallricPages *pages = TallricPages())
        return *pages;
    if (!FOwnPages)
        FOwnPages = std::make_unique<TTallricPages>();
    return *FOwnPages;
}

// The highest level the logged-on user may give or edit: that of their own group, or MaxGroupLevel
// when there is no program data or no current group.
int TPersonnelGroupDlg::LevelCeiling() const
{
    const TDravikData *data = DravikData();
    return data && data->CurrentUserGroup() ? data->CurrentUserGroup()->GroupLevel : MaxGroupLevel;
}

// Needs the program option, and a current user whose group is not itself marked IsROMers; having
// no current group counts as allowed. It governs both showing the check box and reading it, so a
// hidden box does not alter the group.
bool TPersonnelGroupDlg::CanControlROMers() const
{
    const TDravikData *data = DravikData();
    return data && data->UseRegionalOperationsManagers && (!data->CurrentUserGroup() || !data->CurrentUserGroup()->IsROMers);
}

bool TPersonnelGroupDlg::IsROMer() const
{
    const TDravikData *data = DravikData();
    return data && data->IsCurrUserROM();
}

// The group is edited in place and must outlive the call. The result is true only after an
// accepted OK; OK on an unchanged stored group ends as a reject and gives false.
bool TPersonnelGroupDlg::ChangeGroup(TPersonnelGroup &group, const std::function<void()> &save)
{
    FGroup = &group;
    FSave = save;
    SetGroupControls();
    Pages->setCurrentIndex(0);
    const bool confirmed = exec() == QDialog::Accepted;
    // The callback may refer to the caller's local variables, so it is not kept beyond the call.
    FSave = nullptr;
    return confirmed;
}

// Loads FGroup into the controls. FReadOnly is settled early because the end of the method depends
// on it, and the FShown snapshot comes last, when the controls hold their final values.
void TPersonnelGroupDlg::SetGroupControls()
{
    NameEdit->setText(FGroup->Name);
    FReadOnly = FGroup->GroupLevel > LevelCeiling();
    // With signals on, the level handler would pull a higher group down to the ceiling: a group of
    // level 80 would be displayed as 50 to a user of level 50.
    LevelEdit->blockSignals(true);
    LevelEdit->setValue(FGroup->GroupLevel);
    LevelEdit->blockSignals(false);
    SelectComboData(ShortAccountCombo, FGroup->ShortAccount);
    SelectComboData(OverAccountCombo, FGroup->OverAccount);

    // The validity object is shared and works on a current record, so the group's ID must be set
    // before its bits are fetched.
    TUserGroupValidity &stations = Validities().UserGroupValidity();
    stations.SetCurrentRecordId(FGroup->ID);
    Stations->LoadBits(stations.GetBits());

    AutomationTree->LoadBinValidity(FGroup->BinAutoValidity());
    TQBits locks;
    const bool locksRead = FGroup->GetAccessBits(locks);
    if (!locksRead)
        locks.Reset(0);   // damaged: no lock from it
    AccessTree->LoadBitValidity(locks);

    UserBar->clear();
    FSets.clear();
    const bool sound = LoadNavBar(FGroup->NavBarStream, FGroup->PageDefStream, *UserBar, *TemplateBar, ProgramPages(), FSets);
    const bool damaged = !sound || !locksRead;
    if (!sound)
        Logger()->LogError(QStringLiteral("The rights of user group \"%1\" are damaged").arg(FGroup->ID));
    // In-place renaming through editItem works only on items that carry the editable flag.
    for (QTreeWidgetItem *link : UserBar->Links())
        link->setFlags(link->flags() | Qt::ItemIsEditable);
    // Clearing the bar deleted the item FActiveLink may still point to. This resets the pointer
    // and empties the actions grid.
    SetActiveLink(nullptr);

    TRecurrence rule;
    const bool ruleRead = FGroup->GetRecurrence(rule);
    if (ruleRead)
        Schedule->SetRecurrence(rule);
    else
        Schedule->SetRecurrence(TRecurrence());   // damaged: the default rule
    DamagedLabel->setVisible(damaged || !ruleRead);

    JobTree->LoadBinValidity(FGroup->BinJobValidity());
    ROMersCheck->setVisible(CanControlROMers());
    StationsBox->setVisible(!IsROMer());
    ROMersCheck->setChecked(FGroup->IsROMers);

    // A group above the user's own level is only shown.
    for (int i = 0; i < Pages->count(); ++i)
        Pages->widget(i)->setEnabled(!FReadOnly);
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(!FReadOnly);
    // The snapshot is read back from the controls, not taken from the stored group. Loading and
    // saving may write the same content in another form, and that alone must not count as a change
    // by the user.
    FShown = *FGroup;
    ReadControls(FShown);
}

// Checks the input, gives a new group its ID and fills FGroup; false leaves the dialog open. The
// checks come before the ID is taken, so a blank name or a level that is too high does not use one
// up.
bool TPersonnelGroupDlg::GetGroupControls()
{
    if (NameEdit->text().trimmed().isEmpty())
        return false;
    if (FReadOnly || LevelEdit->value() > LevelCeiling())
        return false;
    // ID 0 marks a group that was not stored yet, and GetNewID also returns 0 when it fails. The
    // new ID stays on the group, so a second OK after a failed save does not take another.
    if (FGroup->ID == 0) {
        const int id = TPersonnelGroupList::GetNewID();
        if (id == 0) {
            Logger()->LogError(QStringLiteral("No new user group ID could be taken"));
            return false;
        }
        FGroup->ID = id;
    }
    ReadControls(*FGroup);
    return true;
}

// Writes the controls into the given group. It serves three targets: the group being edited, the
// FShown snapshot and the trial copy made by OkButtonClick.
void TPersonnelGroupDlg::ReadControls(TPersonnelGroup &group)
{
    group.Name = NameEdit->text();
    group.GroupLevel = LevelEdit->value();
    group.ShortAccount = ShortAccountCombo->currentData().toInt();
    group.OverAccount = OverAccountCombo->currentData().toInt();
    // Written with the group's row, when the group is saved.
    auto stations = std::make_shared<TQBits>();
    // The bits are copied into a new object each time. Stations is a shared pointer, so changing
    // the existing object would also change other copies of the group and hide the difference from
    // FShown.
    stations->Assign(Stations->GetBits());
    group.Stations = std::move(stations);

    group.SetBinAutoValidity(AutomationTree->GetBinValidity());
    TQBits locks;
    AccessTree->GetBitValidity(locks);
    group.SetAccessBits(locks);

    SaveNavBar(*UserBar, FSets, ProgramPages(), group.NavBarStream, group.PageDefStream);
    Schedule->GetControls();
    group.SetRecurrence(Schedule->Recurrence());
    group.SetBinJobValidity(JobTree->GetBinValidity());
    if (CanControlROMers())
        group.IsROMers = ROMersCheck->isChecked();
}

// Compares the values that ReadControls writes. A field added there needs a term here too, or OK
// would drop a change made to that field alone.
bool TPersonnelGroupDlg::DiffersFromShown(const TPersonnelGroup &group) const
{
    // Station bits are compared by content, since every read creates a new object and the pointers
    // would differ each time. A group without bits counts as empty.
    const auto stations = [](const TPersonnelGroup &g) { return g.Stations ? g.Stations->GetAsBinString() : QByteArray(); };
    return group.Name != FShown.Name || group.GroupLevel != FShown.GroupLevel || group.ShortAccount != FShown.ShortAccount
        || group.OverAccount != FShown.OverAccount || stations(group) != stations(FShown) || group.AutoValidity != FShown.AutoValidity
        || group.AccessValidity != FShown.AccessValidity || group.NavBarStream != FShown.NavBarStream
        || group.PageDefStream != FShown.PageDefStream || group.Recurrence != FShown.Recurrence
        || group.JobValidity != FShown.JobValidity || group.IsROMers != FShown.IsROMers;
}

void TPersonnelGroupDlg::OkButtonClick()
{
    if (!FGroup)
        return;
    // OK on a stored group the user did not change writes nothing: the caller hears Cancel.
    if (FGroup->ID != 0 && !FGroup->Deleted && !FReadOnly && !NameEdit->text().trimmed().isEmpty()) {
        // The trial runs on a copy, so a comparison that finds no change leaves the caller's group
        // untouched. New and deleted groups skip it, because storing or restoring them is a change
        // in itself; a blank name is left to GetGroupControls to refuse.
        TPersonnelGroup now = *FGroup;
        ReadControls(now);
        if (!DiffersFromShown(now)) {
            reject();
            return;
        }
    }
    if (!GetGroupControls())
        return;
    // OK on a deleted group restores it. The flag is cleared before the save so that the stored
    // row gets it.
    FGroup->Deleted = false;
    // A failed save keeps the dialog open for another try. Without a save function, OK just
    // accepts and the caller finds the new values in its group.
    if (FSave && !MessageBoxes::SaveOrShow(FSave))
        return;
    accept();
}

// Sets the active link and its page together; a link's tag is its page ID. Null clears both and
// must be passed before the active item is deleted.
void TPersonnelGroupDlg::SetActiveLink(QTreeWidgetItem *link)
{
    FActiveLink = link;
    FActivePage = nullptr;
    ActionsLabel->setText(link ? link->text(0) : QString());
    if (link)
        FActivePage = ProgramPages().GetPage(TNavBar::Tag(link));
    RebuildActions();
}

void TPersonnelGroupDlg::RebuildActions()
{
    // Filling the rows must not reach the itemChanged handler, which would take it for clicks by
    // the user and write to FSets.
    ActionsGrid->blockSignals(true);
    ActionsGrid->setUpdatesEnabled(false);
    ActionsGrid->setRowCount(0);
    if (FActivePage && FActivePage->PageClass) {
        // value() is used instead of operator[] so that merely looking at a page adds no entry to
        // FSets; a missing entry means nothing is switched off.
        const TCommandSet disabled = FSets.value(FActivePage->ID(), 0);
        // Commands run from 0 to 31, and those the page does not declare configurable are skipped.
        // If it declares 2 and 5 and the set holds 5, the grid gets two rows: 2 checked and 5
        // unchecked.
        for (int command = 0; command <= 31; ++command) {
            if (!(FActivePage->PageClass->ConfigurableCommands & CommandBit(command)))
                continue;
            const int row = ActionsGrid->rowCount();
            ActionsGrid->insertRow(row);
            ActionsGrid->setItem(row, 0, new QTableWidgetItem(QString::number(command)));
            auto *name = new QTableWidgetItem(Translate(FActivePage->PageClass->CommandName(command)));
            name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            name->setCheckState(disabled & CommandBit(command) ? Qt::Unchecked : Qt::Checked);
            ActionsGrid->setItem(row, 1, name);
        }
    }
    ActionsGrid->setUpdatesEnabled(true);
    ActionsGrid->blockSignals(false);
}

// Creates a group with the caption, tag and picture of the given one, which may belong to either
// bar. Null gives an empty caption, tag 0 and no picture.
QTreeWidgetItem *TPersonnelGroupDlg::NewUserGroup(const QTreeWidgetItem *like, int index)
{
    QTreeWidgetItem *group = UserBar->InsertGroup(index, like ? like->text(0) : QString(), like ? TNavBar::Tag(like) : 0);
    group->setFlags(group->flags() | Qt::ItemIsEditable);
    UserBar->SetLargeImageIndex(group, like ? TNavBar::LargeImageIndex(like) : -1);
    return group;
}

// The copy shares the page ID in the tag with its source. The source stays as it is; hiding it in
// the template is up to the caller.
QTreeWidgetItem *TPersonnelGroupDlg::CopyLink(const QTreeWidgetItem *link, QTreeWidgetItem *userGroup, int index)
{
    QTreeWidgetItem *copy = UserBar->InsertLink(userGroup, index, link->text(0), TNavBar::Tag(link));
    copy->setFlags(copy->flags() | Qt::ItemIsEditable);
    UserBar->SetSmallImageIndex(copy, TNavBar::SmallImageIndex(link));
    return copy;
}

// Takes one page from the template into the user bar. A drop outside the groups creates a new one
// modelled on the link's template group. Group headers are refused, as is a read-only group.
void TPersonnelGroupDlg::DropTemplateLink(QTreeWidgetItem *templateLink, QTreeWidgetItem *userGroup, int index)
{
    if (!templateLink || !templateLink->parent() || FReadOnly)
        return;
    if (!userGroup)
        userGroup = NewUserGroup(templateLink->parent());
    userGroup->setHidden(false);
    QTreeWidgetItem *copy = CopyLink(templateLink, userGroup, index);
    // Hiding the page in the template keeps it from being taken twice; HandBackLink shows it
    // again.
    HideTemplatePage(*TemplateBar, TNavBar::Tag(templateLink));
    SetActiveLink(copy);
}

void TPersonnelGroupDlg::DropTemplateGroup(QTreeWidgetItem *templateGroup, QTreeWidgetItem *userGroup)
{
    if (!templateGroup || templateGroup->parent() || FReadOnly)
        return;
    UserBar->setUpdatesEnabled(false);
    TemplateBar->setUpdatesEnabled(false);
    // The new group takes the position of the group it was dropped on; -1 stands for a drop on
    // empty space.
    QTreeWidgetItem *group = NewUserGroup(templateGroup, userGroup ? UserBar->indexOfTopLevelItem(userGroup) : -1);
    QTreeWidgetItem *first = nullptr;
    for (int i = 0; i < templateGroup->childCount(); ++i) {
        QTreeWidgetItem *link = templateGroup->child(i);
        // A hidden link is already in the user bar. From a template group of four links with one
        // taken earlier, the new group gets three.
        if (link->isHidden())
            continue;
        QTreeWidgetItem *copy = CopyLink(link, group, -1);
        first = first ? first : copy;
        link->setHidden(true);
    }
    templateGroup->setHidden(true);
    UserBar->setUpdatesEnabled(true);
    TemplateBar->setUpdatesEnabled(true);
    SetActiveLink(first);
}

// Removes a link from the user bar and shows the template link with the same tag again, along with
// its group, which may have been hidden as a whole. A page the template does not contain is simply
// removed.
void TPersonnelGroupDlg::HandBackLink(QTreeWidgetItem *userLink)
{
    if (!userLink || !userLink->parent() || FReadOnly)
        return;
    const int tag = TNavBar::Tag(userLink);
    for (QTreeWidgetItem *link : TemplateBar->Links())
        if (TNavBar::Tag(link) == tag) {
            link->setHidden(false);
            link->parent()->setHidden(false);
            break;
        }
    // Must come before the delete, or FActiveLink would point to a freed item.
    if (userLink == FActiveLink)
        SetActiveLink(nullptr);
    QTreeWidgetItem *group = userLink->parent();
    delete userLink;
    // The group goes with its last link, so a caller must not touch the group after handing that
    // one back.
    if (group->childCount() == 0)
        delete group;
}

void TPersonnelGroupDlg::HandBackGroup(QTreeWidgetItem *userGroup)
{
    if (!userGroup || userGroup->parent() || FReadOnly)
        return;
    UserBar->setUpdatesEnabled(false);
    TemplateBar->setUpdatesEnabled(false);
    // Stops at one link because handing back the last deletes userGroup, and the loop condition
    // would then read a freed item. With three links, the loop returns two and the call below
    // returns the third and removes the group.
    while (userGroup->childCount() > 1)
        HandBackLink(userGroup->child(0));
    if (userGroup->childCount() == 1)
        HandBackLink(userGroup->child(0));   // deletes the group with its last link
    else
        delete userGroup;
    UserBar->setUpdatesEnabled(true);
    TemplateBar->setUpdatesEnabled(true);
}

// Moves a link within the user bar, to another place or another group. The item itself is moved,
// not copied, so FActiveLink stays valid.
void TPersonnelGroupDlg::MoveUserLink(QTreeWidgetItem *userLink, QTreeWidgetItem *userGroup, int index)
{
    if (!userLink || !userLink->parent() || FReadOnly)
        return;
    QTreeWidgetItem *from = userLink->parent();
    if (!userGroup)
        userGroup = NewUserGroup(from);
    // With links A, B, C, dropping A on C gives index 2; once A is taken out, C stands at 1, so A
    // goes in at 1 and the order is B, A, C. Moving C onto A needs no correction.
    if (userGroup == from && index > from->indexOfChild(userLink))
        --index;   // the link leaves its place first
    from->removeChild(userLink);
    // An index of -1, from a drop on a header or on empty space, appends the link.
    userGroup->insertChild(index >= 0 && index <= userGroup->childCount() ? index : userGroup->childCount(), userLink);
    DeleteEmptyUserGroups();
}

void TPersonnelGroupDlg::DeleteEmptyUserGroups()
{
    // Runs backwards because taking a group out shifts the indexes of those behind it.
    for (int g = UserBar->GroupCount() - 1; g >= 0; --g)
        if (UserBar->Group(g)->childCount() == 0)
            delete UserBar->takeTopLevelItem(g);
}

// Handles drag, drop and right click for both bars; returning true keeps the event from the tree
// widget's own handling. Other objects and events go on to QDialog.
bool TPersonnelGroupDlg::eventFilter(QObject *watched, QEvent *event)
{
    const bool onUser = watched == UserBar->viewport(), onTemplate = watched == TemplateBar->viewport();
    if (!onUser && !onTemplate)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        // The user bar takes items from both bars, the template bar only from the user bar, which
        // is how a page is handed back.
        const bool accepted = (onUser && (drag->source() == TemplateBar || drag->source() == UserBar)) ||
                              (onTemplate && drag->source() == UserBar);
        if (accepted)
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        // The cast gives null for a drag from another widget or program, and the drop is then
        // swallowed without effect. The dragged item is the source bar's current item, not the
        // drag's data.
        auto *source = dynamic_cast<TNavBar *>(drop->source());
        QTreeWidgetItem *dragged = source ? source->currentItem() : nullptr;
        // After a drag that ends as a move, Qt's item views remove the dragged rows from the
        // source. The methods below have by then moved or deleted the items, so the drop must not
        // report a move.
        drop->setDropAction(Qt::IgnoreAction);   // the bars do not move items themselves
        drop->accept();
        if (!dragged || FReadOnly)
            return true;
        if (onTemplate && source == UserBar) {
            if (dragged->parent())
                HandBackLink(dragged);
            else
                HandBackGroup(dragged);
            return true;
        }
        // The item under the pointer decides the place: a link gives its group and its own
        // position, a header gives the group and -1, and empty space gives no group. Dropping on a
        // group's second link gives index 1.
        QTreeWidgetItem *over = UserBar->itemAt(drop->position().toPoint());
        QTreeWidgetItem *group = over ? (over->parent() ? over->parent() : over) : nullptr;
        const int index = over && over->parent() ? group->indexOfChild(over) : -1;
        if (source == TemplateBar) {
            if (dragged->parent())
                DropTemplateLink(dragged, group, index);
            else
                DropTemplateGroup(dragged, group);
        } else if (source == UserBar && dragged->parent()) {
            MoveUserLink(dragged, group, index);
        }
        // Removes a new group that got no links because its template links were already taken.
        DeleteEmptyUserGroups();
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (onUser && mouse->button() == Qt::RightButton && !FReadOnly) {
            if (QTreeWidgetItem *item = UserBar->itemAt(mouse->position().toPoint())) {
                // The press is swallowed here, so itemClicked does not follow and the active link
                // has to be set directly.
                if (item->parent())
                    SetActiveLink(item);
                UserBar->setCurrentItem(item);
                UserBar->editItem(item);   // rename in place
                return true;
            }
        }
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}
