#include "till-config/UserGroupsView.h"

#include "core/DataHelpers.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "core/NavBarImages.h"
#include "core/NavBarStream.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/ValidityEx.h"
#include "foundation/logging.h"
#include "foundation/qroTreeListEx.h"
#include "platform/ui/NavBar.h"
#include "till-config/PersonnelGroupDlg.h"
#include "till-config/UserInfo.h"

#include <QCheckBox>
#include <QColor>
#include <QDockWidget>
#include <QHeaderView>
#include <QMainWindow>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

// ---- TPersonnelGroupFilter ----

TCustomValidity &TPersonnelGroupFilter::GetValidity()
{
    return Validities().UserGroupValidity();
}

bool TPersonnelGroupFilter::AcceptGroup(const TPersonnelGroup &group)
{
    return AcceptRecord(group.ID, group.Deleted);
}

// ---- TUserGroupsSource ----

TUserGroupsSource::TUserGroupsSource(TPersonnelGroupList &list, QObject *parent)
    : TPointerListSource<TPersonnelGroup>(parent), FList(list)
{
    Select();
}

std::vector<TPersonnelGroup *> TUserGroupsSource::AllItems() const
{
    std::vector<TPersonnelGroup *> groups;
    for (const auto &group : FList.Items())
        groups.push_back(group.get());
    return groups;
}

bool TUserGroupsSource::Accept(const TPersonnelGroup &group) const
{
    return !FFilter || FFilter->AcceptGroup(group);
}

void TUserGroupsSource::SetFilter(TPersonnelGroupFilter *filter)
{
    FFilter = filter;
    RefreshFilter();
}

QVariant TUserGroupsSource::GridValue(int record, int itemHandle) const
{
    const TPersonnelGroup *group = Group(record);
    return group ? group->GetValue(itemHandle) : QVariant();
}

// ---- TUserGroupsView ----

TUserGroupsView::TUserGroupsView(QWidget *owner) : TFormCustomWithSidePanels(owner)
{
    setObjectName(QStringLiteral("TUserGroupsView"));
    SetDelConfirmation(false);   // the page asks itself, only for a group it may erase
    FGroups = CreatePersonnelGroupList(DravikSettings().DataPath);
    FFilter = std::make_unique<TPersonnelGroupFilter>();
    FSource = std::make_unique<TUserGroupsSource>(*FGroups);
    SetCaptions();

    FGrid = new QTreeView;
    FGrid->setObjectName(QStringLiteral("cxGridUserGroups"));
    SetupListGrid(*FGrid, FSource.get(), 1);
    auto *mainLayout = new QVBoxLayout(MainDockPanel());
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(FGrid);
    connect(FGrid, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && CommandEnable(CMD_CHANGE))
            Change();
    });
    connect(FGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { LoadPreview(); });
    // A reset leaves no row current without telling the selection model's listeners.
    connect(FSource.get(), &QAbstractItemModel::modelReset, this, [this] { LoadPreview(); });

    // The focused group's bar as its members see it; links do nothing here.
    FPreview = new TNavBar;
    FPreview->setObjectName(QStringLiteral("nbUserSettings"));
    FPreview->SetImages(NavBarGroupImages(), NavBarItemImages());
    FPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FPreview->setDragDropMode(QAbstractItemView::NoDragDrop);
    FPreviewPanel = new QDockWidget(Translate(QStringLiteral("User settings")));
    FPreviewPanel->setObjectName(QStringLiteral("UserSettingsPanel"));
    FPreviewPanel->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    FPreviewPanel->setWidget(FPreview);
    DockingManager()->addDockWidget(Qt::LeftDockWidgetArea, FPreviewPanel);

    QDockWidget *filter = FilterPanel();
    filter->setWindowTitle(Translate(QStringLiteral("Filter")));
    auto *filterBody = new QWidget;
    FShowDeleted = new QCheckBox(Translate(QStringLiteral("Show deleted")));
    FShowDeleted->setObjectName(QStringLiteral("cbShowDeleted"));
    FPosFrame = new TFramePosValidityForFilters;
    auto *filterLayout = new QVBoxLayout(filterBody);
    filterLayout->setContentsMargins(2, 2, 2, 2);
    filterLayout->addWidget(FShowDeleted);
    filterLayout->addWidget(FPosFrame, 1);
    filter->setWidget(filterBody);
    filter->show();
    connect(FShowDeleted, &QCheckBox::toggled, this, [this] { RefreshGrid(); });
    FPosFrame->TreeList()->TreeListPropertiesEx().OnCheckDataChanged = [this] {
        FPosFrame->SetGlobalFilter();
        RefreshGrid();
    };
    FSource->SetFilter(FFilter.get());
}

TUserGroupsView::~TUserGroupsView()
{
    FGrid->setModel(nullptr);
    FSource.reset();
    FFilter.reset();
    DestroyPersonnelGroupList();
}

void TUserGroupsView::AfterConstruction()
{
    TFormCustomWithSidePanels::AfterConstruction();
    FGrid->header()->resizeSections(QHeaderView::ResizeToContents);
    KeepViewLayout(*FGrid, FormName(), {objectName()});
}

void TUserGroupsView::SetCaptions()
{
    FSource->SetColumns({
        {.Tag = 1, .Caption = Translate(QStringLiteral("ID")), .Kind = TqColumnKind::Integer},
        {.Tag = 2, .Caption = Translate(QStringLiteral("Description"))},
        {.Tag = 3, .Caption = Translate(QStringLiteral("Level")), .Kind = TqColumnKind::Integer},
    });
}

void TUserGroupsView::OpenView()
{
    FPosFrame->LoadGlobalFilter();
    RefreshGrid();
}

void TUserGroupsView::RefreshGrid()
{
    TPersonnelGroup *keep = FocusedGroup();
    FFilter->SetShowDeleted(FShowDeleted->isChecked());
    if (const TPosFilterItem *global = GlobalPosFilter())
        FFilter->PosFilterItem().Assign(*global);
    FSource->RefreshFilter();
    FocusGroup(keep);
    // A group that left the rows hands the focus to the first one, as a page opens on it.
    if (!FocusedGroup() && FSource->rowCount() > 0)
        FocusGroup(FSource->Group(FSource->RecordOfRow(0)));
    LoadPreview();
}

TPersonnelGroup *TUserGroupsView::FocusedGroup() const
{
    const QModelIndex current = FGrid->currentIndex();
    return current.isValid() ? FSource->Group(FSource->RecordOfRow(current.row())) : nullptr;
}

void TUserGroupsView::FocusGroup(const TPersonnelGroup *group)
{
    const int row = FSource->RowOfRecord(FSource->RecordOf(group));
    if (row < 0) {
        FGrid->selectionModel()->clearCurrentIndex();
        return;
    }
    const QModelIndex index = FSource->index(row, 0);
    FGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FGrid->scrollTo(index);
}

void TUserGroupsView::LoadPreview()
{
    FPreview->clear();
    const TPersonnelGroup *group = FocusedGroup();
    if (!group || group->NavBarStream.isEmpty())
        return;
    if (!NavBarStream::IsLayout(group->NavBarStream) || !LoadNavigationBarFromSream(*FPreview, group->NavBarStream, true)) {
        // What was read of a damaged bar is not shown: the preview would tell a wrong story.
        FPreview->clear();
        Logger()->LogError(QStringLiteral("The navigation bar of user group %1 \"%2\" is damaged; it is not shown.")
                               .arg(group->ID)
                               .arg(group->Name));
        return;
    }
    FPreview->expandAll();
}

bool TUserGroupsView::MayManage(const TPersonnelGroup &group)
{
    const TDravikData *data = DravikData();
    if (!data || !data->CurrentUserGroup())
        return true;   // the supervisor, without a group
    return data->CurrentUserGroup()->GroupLevel >= group.GroupLevel;
}

TCommandSet TUserGroupsView::AccessibleCommands() const
{
    return EditCommands | NavigationCommands | QuitCommand;
}

bool TUserGroupsView::GetCommandEnable(int command) const
{
    const TPersonnelGroup *group = FocusedGroup();
    switch (command) {
    case CMD_ADD: return !FRunning;
    case CMD_CHANGE: return !FRunning && group && MayManage(*group);
    case CMD_ERASE: return !FRunning && group && !group->Deleted && MayManage(*group);
    case CMD_SEEK:
    case CMD_PREVIEW:
    case CMD_PRINT: return false;
    default: return TFormCustomWithSidePanels::GetCommandEnable(command);   // Quit
    }
}

QAbstractItemView *TUserGroupsView::MainGrid() const
{
    return FGrid;
}

bool TUserGroupsView::SaveGroup(TPersonnelGroup &group)
{
    try {
        FGroups->Save(group);
        return true;
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return false;
    }
}

void TUserGroupsView::Add()
{
    if (FRunning)
        return;
    FRunning = true;
    auto group = std::make_unique<TPersonnelGroup>();
    bool confirmed = false;
    {
        TPersonnelGroupDlg dialog(this);
        confirmed = dialog.ChangeGroup(*group, [&] { FGroups->Save(*group); });
    }
    FRunning = false;
    if (!confirmed)
        return;   // the new group is dropped
    TPersonnelGroup *added = FGroups->Add(std::move(group));
    FSource->GroupAdded(added);
    FocusGroup(added);
    LoadPreview();
}

void TUserGroupsView::Change()
{
    TPersonnelGroup *group = FocusedGroup();
    // Every path comes here: the ribbon, a double click, a shortcut.
    if (FRunning || !group || !MayManage(*group))
        return;
    // The dialog works on a copy, so a failed save leaves the group as it was read.
    TPersonnelGroup edited(*group);
    FRunning = true;
    bool confirmed = false;
    {
        TPersonnelGroupDlg dialog(this);
        confirmed = dialog.ChangeGroup(edited, [&] { FGroups->Save(edited); });
    }
    FRunning = false;
    if (!confirmed)
        return;
    *group = edited;
    FSource->GroupChanged(group);
    LoadPreview();
}

void TUserGroupsView::Delete()
{
    TPersonnelGroup *group = FocusedGroup();
    if (FRunning || !group || group->Deleted || !MayManage(*group) || !CanDelete())
        return;
    // The row stays in USERGROUP.DBF: the group's users keep their group.
    TPersonnelGroup erased(*group);
    erased.Deleted = true;
    if (!SaveGroup(erased))
        return;
    group->Deleted = true;
    RefreshGrid();
}
