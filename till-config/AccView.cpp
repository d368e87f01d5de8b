#include "till-config/AccView.h"

#include "core/DataHelpers.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/FormWithFrameFilters.h"
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "foundation/qroTreeListEx.h"
#include "till-config/AccDefDlg.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace AccViewDetail {

const char *const PanelImageProperty = "BarImageIndex";

// Marks a side panel whose choice narrows the grid, as the filter pages do.
void MarkPanel(QDockWidget &panel, bool set)
{
    panel.setProperty(PanelImageProperty, set ? 0 : -1);
    panel.setWindowIcon(set ? panel.style()->standardIcon(QStyle::SP_FileDialogContentsView) : QIcon());
}

} // namespace AccViewDetail

using namespace AccViewDetail;

// ---- TAccountsDataSource ----

QVariant TAccountsDataSource::GetValue(int recordHandle, int itemHandle) const
{
    const QVariant value = TqDataSourceEx::GetValue(recordHandle, itemHandle);
    // Percentages that are not set show nothing.
    if (itemHandle >= 7 && itemHandle <= 9 && value.value<Money>() <= Money())
        return {};
    return value;
}

QVariant TAccountsDataSource::data(const QModelIndex &index, int role) const
{
    if (role == Qt::ForegroundRole && index.isValid()) {
        const auto *account = dynamic_cast<const TAccount *>(GetObject(RecordOfRow(index.row())));
        if (account && account->Deleted)
            return QColor(0xAC, 0xA8, 0x99);
        return {};
    }
    return TqDataSourceEx::data(index, role);
}

// ---- TAccViewForm ----

TAccViewForm::TAccViewForm(QWidget *owner) : TFormCustomWithSidePanels(owner)
{
    setObjectName(QStringLiteral("TAccViewForm"));
    SetDelConfirmation(false);   // the page asks itself, for a group or an account
    TAccountList &accounts = Accounts();
    accounts.Refresh(false);
    FFilter = std::make_unique<TAccountFilter>();
    FSource = std::make_unique<TAccountsDataSource>(&accounts);
    FSource->SetFilter(FFilter.get());
    SetCaptions();

    FGrid = new QTreeView;
    FGrid->setObjectName(QStringLiteral("cxGridAccountsView"));
    SetupListGrid(*FGrid, FSource.get(), 2);
    auto *mainLayout = new QVBoxLayout(MainDockPanel());
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(FGrid);
    connect(FGrid, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && CommandEnable(CMD_CHANGE) && FocusedAccount())
            ChangeAccount();
    });

    // " Groups": the group tree and the deleted accounts.
    QDockWidget *groups = GroupsPanel();
    groups->setWindowTitle(Translate(QStringLiteral(" Groups")));
    auto *groupsBody = new QWidget;
    FGroupTree = new QTreeView;
    FGroupTree->setObjectName(QStringLiteral("tlGroups"));
    FGroupTree->setHeaderHidden(true);
    FGroupTree->setModel(&accounts.GroupSource());
    FShowDeleted = new QCheckBox(Translate(QStringLiteral("Show deleted accounts")));
    auto *groupsLayout = new QVBoxLayout(groupsBody);
    groupsLayout->setContentsMargins(2, 2, 2, 2);
    groupsLayout->addWidget(FGroupTree);
    groupsLayout->addWidget(FShowDeleted);
    groups->setWidget(groupsBody);
    DockingManager()->addDockWidget(Qt::LeftDockWidgetArea, groups);
    groups->show();
    connect(FGroupTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateGrid(); });
    connect(FShowDeleted, &QCheckBox::toggled, this, [this] { UpdateGrid(); });
    // The tree is built anew after a group came or went: keep it open.
    connect(&accounts.GroupSource(), &QAbstractItemModel::modelReset, this, [this] { ExpandGroups(); });
    connect(&accounts.GroupSource(), &QAbstractItemModel::rowsInserted, this, [this] { ExpandGroups(); });
    ExpandGroups();

    // " POS systems": the program-wide station filter.
    FPosFrame = AddPosSidePanel([this] { UpdateGrid(); });
    FPosPanel = PosSidePanel();
    DockingManager()->addDockWidget(Qt::LeftDockWidgetArea, FPosPanel);
    DockingManager()->splitDockWidget(groups, FPosPanel, Qt::Vertical);
}

TAccViewForm::~TAccViewForm()
{
    FGrid->setModel(nullptr);
    FGroupTree->setModel(nullptr);
}

void TAccViewForm::AfterConstruction()
{
    TFormCustomWithSidePanels::AfterConstruction();
    // Columns as wide as their texts, unless the user's layout says otherwise.
    FGrid->header()->resizeSections(QHeaderView::ResizeToContents);
    KeepViewLayout(*FGrid, FormName(), {objectName()});
}

QDockWidget *TAccViewForm::GroupsPanel() const
{
    return FilterPanel();
}

void TAccViewForm::SetCaptions()
{
    const bool daily = DravikSettings().HCDaily;
    const auto caption = [](const char *text) { return Translate(QString::fromLatin1(text)); };
    FSource->SetColumns({
        {.Tag = 1, .Caption = caption("ID"), .Kind = TqColumnKind::Integer},
        {.Tag = 2, .Caption = caption("Description")},
        {.Tag = 3, .Caption = caption("AccNumber")},
        {.Tag = 4, .Caption = caption("Group")},
        {.Tag = 5, .Caption = caption("Account type")},
        {.Tag = 6, .Caption = caption("Int. sale"), .Kind = TqColumnKind::Flag},
        {.Tag = 7, .Caption = caption("Purchase %"), .Kind = TqColumnKind::Money, .Decimals = 2},
        {.Tag = 8, .Caption = caption("VAT %"), .Kind = TqColumnKind::Money, .Decimals = 2},
        {.Tag = 9, .Caption = caption("Correction %"), .Kind = TqColumnKind::Money, .Decimals = 2},
        {.Tag = 10, .Caption = caption(daily ? "Cost account" : "Purchase account")},
        {.Tag = 11, .Caption = caption(daily ? "Correction int. sale account" : "Correction account for purchase")},
        {.Tag = 12, .Caption = caption(daily ? "Oposite corr. int. sale account" : "Correction account for VAT")},
        {.Tag = 13, .Caption = caption("Correction account for sale")},
        {.Tag = 14, .Caption = caption(daily ? "Correction on vat to pay account" : "Counter correction account")},
    });
}

void TAccViewForm::ExpandGroups()
{
    FGroupTree->expandAll();
}

void TAccViewForm::OpenView()
{
    Accounts().Refresh(false);
    FPosFrame->LoadGlobalFilter();
    UpdateGrid();
}

int TAccViewForm::ChosenGroup() const
{
    const TqObject *group = Accounts().GroupSource().ObjectOfIndex(FGroupTree->currentIndex());
    return group && group->ID() != ACCOUNTS_ROOT_GROUP ? group->ID() : -1;
}

void TAccViewForm::ChooseGroup(int groupID)
{
    TAccountList &accounts = Accounts();
    const TAccountGroup *group = accounts.FindGroup(groupID);
    FGroupTree->setCurrentIndex(group ? accounts.GroupSource().IndexOfObject(group) : QModelIndex());
}

TAccount *TAccViewForm::FocusedAccount() const
{
    return static_cast<TAccount *>(FocusedObject(*FGrid, *FSource));
}

void TAccViewForm::FocusAccount(const TAccount *account)
{
    FocusObject(*FGrid, *FSource, account);
}

void TAccViewForm::UpdateGrid(TAccount *focus)
{
    if (FUpdating)
        return;
    FUpdating = true;
    TAccount *keep = focus ? focus : FocusedAccount();
    FFilter->SetShowDeleted(FShowDeleted->isChecked());
    FFilter->GroupID = ChosenGroup();
    if (const TPosFilterItem *global = GlobalPosFilter())
        FFilter->PosFilterItem().Assign(*global);
    MarkPanel(*GroupsPanel(), FFilter->ShowDeleted() || FFilter->GroupID >= 0);
    MarkPanel(*FPosPanel, FFilter->PosFilterActive());
    FSource->RefreshFilter();
    FocusAccount(keep);
    FUpdating = false;
}

bool TAccViewForm::GetCommandEnable(int command) const
{
    switch (command) {
    case CMD_ADD:
    case CMD_CHANGE: return true;
    case CMD_ERASE: return FocusedAccount() != nullptr || (ChosenGroup() > 0 && Accounts().EmptyGroup(ChosenGroup()));
    case CMD_SEEK:
    case CMD_PREVIEW:
    case CMD_PRINT: return false;
    default: return TFormCustomWithSidePanels::GetCommandEnable(command);   // Quit
    }
}

QAbstractItemView *TAccViewForm::MainGrid() const
{
    return FGrid;
}

std::unique_ptr<QMenu> TAccViewForm::CommandMenu(TMenuMode mode)
{
    FMenuMode = mode;
    auto menu = std::make_unique<QMenu>();
    QAction *group = menu->addAction(Translate(QStringLiteral("Group")));
    QAction *account = menu->addAction(Translate(QStringLiteral("Account")));
    const int chosen = ChosenGroup();
    const bool focused = FocusedAccount() != nullptr;
    switch (mode) {
    case mmAdd:
        connect(group, &QAction::triggered, this, &TAccViewForm::AddGroup);
        connect(account, &QAction::triggered, this, &TAccViewForm::AddAccount);
        break;
    case mmChange:
        group->setEnabled(chosen > 0);
        account->setEnabled(focused);
        connect(group, &QAction::triggered, this, &TAccViewForm::ChangeGroup);
        connect(account, &QAction::triggered, this, &TAccViewForm::ChangeAccount);
        break;
    case mmDelete:
        // A group that still holds an account that is not deleted is not offered.
        group->setEnabled(chosen > 0 && Accounts().EmptyGroup(chosen));
        account->setEnabled(focused);
        connect(group, &QAction::triggered, this, &TAccViewForm::DeleteGroup);
        connect(account, &QAction::triggered, this, &TAccViewForm::DeleteAccount);
        break;
    default: break;
    }
    return menu;
}

void TAccViewForm::Add()
{
    // The menu stays while it is shown: it pops up and returns.
    FMenu = CommandMenu(mmAdd);
    PopupMenu(GetCommandButton(CMD_ADD), FMenu.get());
}

void TAccViewForm::Change()
{
    FMenu = CommandMenu(mmChange);
    PopupMenu(GetCommandButton(CMD_CHANGE), FMenu.get());
}

void TAccViewForm::Delete()
{
    auto menu = CommandMenu(mmDelete);
    const QList<QAction *> actions = menu->actions();
    if (!actions[0]->isEnabled() && actions[1]->isEnabled()) {
        DeleteAccount();   // nothing else to choose
        return;
    }
    FMenu = std::move(menu);
    PopupMenu(GetCommandButton(CMD_ERASE), FMenu.get());
}

void TAccViewForm::AddGroup()
{
    const int parent = std::max(ChosenGroup(), 0);
    TAccDefDlg dialog(this);
    const int number = dialog.AddNew(parent, true);
    if (number > 0)
        Accounts().RefreshGroup(number);
}

void TAccViewForm::AddAccount()
{
    const int parent = std::max(ChosenGroup(), 0);
    TAccDefDlg dialog(this);
    const int number = dialog.AddNew(parent, false);
    if (number > 0)
        UpdateGrid(Accounts().RefreshAccount(number));
}

void TAccViewForm::ChangeGroup()
{
    const int group = ChosenGroup();
    if (group <= 0 || !Accounts().FindGroup(group))
        return;
    TAccDefDlg dialog(this);
    if (dialog.Change(group)) {
        Accounts().RefreshGroup(group);
        UpdateGrid();
    }
}

void TAccViewForm::ChangeAccount()
{
    TAccount *account = FocusedAccount();
    if (!account)
        return;
    const int number = account->ID();
    TAccDefDlg dialog(this);
    if (dialog.Change(number))
        UpdateGrid(Accounts().RefreshAccount(number));
}

void TAccViewForm::DeleteGroup()
{
    const int groupID = ChosenGroup();
    TAccountGroup *group = groupID > 0 ? Accounts().FindGroup(groupID) : nullptr;
    if (!group || !Accounts().EmptyGroup(groupID) || !CanDelete())
        return;
    try {
        Accounts().DeleteObject(group);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("delete the group"), error.Message()), MessageBoxes::OkButton);
    }
    UpdateGrid();
}

void TAccViewForm::DeleteAccount()
{
    TAccount *account = FocusedAccount();
    if (!account || !CanDelete())
        return;
    try {
        Accounts().DeleteObject(account);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("delete the account"), error.Message()), MessageBoxes::OkButton);
    }
    UpdateGrid();
}
