/*
 * Shows the till's users in a filtered grid, lets them be added, changed, erased and printed, and
 * keeps the grid in step with the shared user list. Changes in the group, deleted or station
 * filter end in RefreshFilter, which copies the controls into the filter object, filters the
 * source again and puts the focus back. The commands act on the focused user, edit him in one
 * reused dialog and then tell an optional trust service. The source points into the shared lists
 * and the filter object, so these are created before it and released after it.
 */
#include "till-config/UserList.h"

#include "core/DataHelpers.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "core/PosList.h"
#include "core/ReportOpener.h"
#include "core/Services.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/ValidityEx.h"
#include "foundation/logging.h"
#include "foundation/qroTreeListEx.h"
#include "platform/db/Query.h"
#include "platform/os/Exception.h"
#include "platform/report/Report.h"
#include "platform/report/ReportData.h"
#include "platform/report/ReportTemplate.h"
#include "till-config/CardsInfo.h"
#include "till-config/PageReports.h"
#include "till-config/UserInfo.h"
#include "till-config/UserInfoEditor.h"

#include <QCheckBox>
#include <QColor>
#include <QDockWidget>
#include <QHeaderView>
#include <QMainWindow>
#include <QStyle>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace UserListDetail {

const QString ReportDataSet = QStringLiteral("UserList");

QString UsersDataFolder()
{
    return DravikSettings().DataPath;
}

void MarkUserPanel(QDockWidget &panel, bool set)
{
    // The property holds 0 while the panel's filter narrows the list and -1 otherwise; an empty
    // icon removes the mark again.
    panel.setProperty("BarImageIndex", set ? 0 : -1);
    panel.setWindowIcon(set ? panel.style()->standardIcon(QStyle::SP_FileDialogContentsView) : QIcon());
}

void ReportTrustFailure(const QString &message)
{
    // The trust calls answer with a message, and an empty one means there is nothing to show. The
    // user is already stored by then, so a message undoes nothing.
    if (!message.isEmpty())
        MessageBoxes::ShowError(message, MessageBoxes::OkButton);
}

} // namespace UserListDetail

using namespace UserListDetail;

// ---- TUserInfoFilter ----

TCustomValidity &TUserInfoFilter::GetValidity()
{
    return Validities().UserValidity();
}

bool TUserInfoFilter::AcceptUser(const TUserInfo &user)
{
    if (!AcceptRecord(user.ID, user.Deleted))
        return false;
    // With Groups holding 1 and 3, a user of group 3 passes, while users of group 2 or without a
    // group (0) are hidden. With GroupFilter off the group plays no part, so users without a group
    // show as well.
    return !GroupFilter || (user.GroupID >= 1 && Groups.contains(user.GroupID));
}

// ---- TUsersSource ----

TUsersSource::TUsersSource(TUserInfoList &list, TPersonnelGroupList &groups, QObject *parent)
    : TPointerListSource<TUserInfo>(parent), FList(list), FGroups(groups)
{
    Select();
}

std::vector<TUserInfo *> TUsersSource::AllItems() const
{
    // Deleted users are included, since Accept decides what shows. The pointers are borrowed;
    // FList keeps ownership.
    std::vector<TUserInfo *> users;
    for (const auto &user : FList.Items())
        users.push_back(user.get());
    return users;
}

bool TUsersSource::Accept(const TUserInfo &user) const
{
    return !FFilter || FFilter->AcceptUser(user);
}

void TUsersSource::SetFilter(TUserInfoFilter *filter)
{
    // The filter is not owned and must stay alive while the source can still filter. Null lets
    // every user through.
    FFilter = filter;
    RefreshFilter();
}

QVariant TUsersSource::GridValue(int record, int itemHandle) const
{
    const TUserInfo *user = User(record);
    if (!user)
        return {};
    // Tag 10 is the group column of SetCaptions. The user holds only the group's ID, so the name
    // is looked up in the group list; the other columns come from the user himself.
    if (itemHandle == 10) {
        const TPersonnelGroup *group = FGroups.DBFindKey(user->GroupID);
        // A group ID that is not in the list, such as 0, shows the translated "COMMON".
        return group ? group->Name : Translate(QStringLiteral("COMMON"));
    }
    return user->GetValue(itemHandle);
}

// ---- the report ----

std::shared_ptr<TReportMemTable> UserListReportData(const QString &dataFolder, bool withCodes)
{
    TQuery query;
    query.SetDatabaseName(dataFolder);
    // Left joins: a user without a group or without identifiers is listed too.
    query.SetSQL(QStringLiteral(
        "SELECT DISTINCT g.ID AS GROUP_ID, g.C_DESCRIPT AS GROUP_DESCRIPTION, u.N_NR AS USER_ID, u.C_NAME AS USER_NAME, "
        "u.N_JOBS AS USER_JOBS, c.N_NR AS CARD_ID, CASE WHEN :WithCodes = 1 THEN c.C_CARD_NR END AS CARD_NUMBER, "
        "c.N_VALID AS CARD_VALID, c.N_CARD_TYP AS CARD_TYPE "
        "FROM Users u LEFT JOIN USERGROUP g ON g.ID = u.N_GROUP "
        "LEFT JOIN CARDS c ON c.N_USER_NR = u.N_NR AND (c.L_DELETED IS NULL OR c.L_DELETED = :CardLive) "
        "WHERE u.L_DELETED IS NULL OR u.L_DELETED = :UserLive "
        "ORDER BY GROUP_DESCRIPTION, USER_NAME, CARD_ID"));
    // Without this right the CASE yields NULL, so the identifier codes do not even reach the
    // report's rows.
    query.ParamByName(QStringLiteral("WithCodes")).SetAsInteger(withCodes ? 1 : 0);
    // A record counts as live when its deleted mark is NULL or false. For identifiers the test
    // stands in the join and not in WHERE, so a user whose identifiers are all deleted still gets
    // one row, with empty CARD columns.
    query.ParamByName(QStringLiteral("CardLive")).SetAsBoolean(false);
    query.ParamByName(QStringLiteral("UserLive")).SetAsBoolean(false);
    query.Open();
    return TReportMemTable::FromQuery(query);
}

// Turns a station mask into text: bit 0 stands for station 1, and names[0] is its name. Mask 5
// (binary 101) with the names A, B, C gives "\r\nA\r\nC". Each name brings its own line break in
// front, so a mask of 0 gives an empty text.
QString UserListValidStations(qint64 mask, const QStringList &names)
{
    QStringList valid;
    // The mask has 64 bits, and shifting by 64 or more would be undefined. The unsigned cast keeps
    // the sign bit, station 64, from being copied into the lower bits by the shift.
    for (int station = 1; station <= std::min(64, int(names.size())); ++station)
        if ((quint64(mask) >> (station - 1)) & 1U)
            valid << names[station - 1];
    std::sort(valid.begin(), valid.end(), [](const QString &a, const QString &b) { return QString::localeAwareCompare(a, b) < 0; });
    QString text;
    for (const QString &name : std::as_const(valid))
        text += QStringLiteral("\r\n") + name;
    return text;
}

// ---- TcxUserList ----

TcxUserList::TcxUserList(QWidget *owner) : TFormCustomWithSidePanels(owner)
{
    setObjectName(QStringLiteral("TcxUserList"));
    SetDelConfirmation(false);   // the page asks itself, only for a user it may erase
    // Both shared lists are taken here and given back in the destructor. They must exist before
    // the source, which keeps references to them.
    FGroups = CreatePersonnelGroupList(UsersDataFolder());
    FUsers = CreateUsersList(UsersDataFolder());
    FFilter = std::make_unique<TUserInfoFilter>();
    FSource = std::make_unique<TUsersSource>(*FUsers, *FGroups);
    SetCaptions();

    FGrid = new QTreeView;
    FGrid->setObjectName(QStringLiteral("cxGridUsers"));
    SetupListGrid(*FGrid, FSource.get(), 2);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *mainLayout = new QVBoxLayout(MainDockPanel());
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(FGrid);
    connect(FGrid, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        // A double click bypasses the ribbon, so it asks for the command's state itself.
        if (index.isValid() && CommandEnable(CMD_CHANGE))
            Change();
    });

    QDockWidget *filter = FilterPanel();
    filter->setWindowTitle(Translate(QStringLiteral("Filter")));
    auto *filterBody = new QWidget;
    FShowDeleted = new QCheckBox(Translate(QStringLiteral("Show deleted")));
    FShowDeleted->setObjectName(QStringLiteral("cbShowDeleted"));
    FGroupTree = new QTreeWidget;
    FGroupTree->setObjectName(QStringLiteral("tlGroups"));
    FGroupTree->setHeaderLabels({Translate(QStringLiteral("Groups"))});
    FGroupTree->setRootIsDecorated(false);
    auto *filterLayout = new QVBoxLayout(filterBody);
    filterLayout->setContentsMargins(2, 2, 2, 2);
    filterLayout->addWidget(FShowDeleted);
    filterLayout->addWidget(FGroupTree, 1);
    filter->setWidget(filterBody);
    filter->show();
    connect(FShowDeleted, &QCheckBox::toggled, this, [this] { RefreshFilter(); });
    connect(FGroupTree, &QTreeWidget::itemChanged, this, [this] { GroupChecked(); });

    FPosFrame = AddPosSidePanel([this] { RefreshFilter(); }, QStringLiteral("POS systems"));
    FPosPanel = PosSidePanel();
    // Set only now, when the filter controls and the station frame exist.
    FSource->SetFilter(FFilter.get());
    filter->raise();
}

TcxUserList::~TcxUserList()
{
    // The order matters: the editor holds shared lists of its own and goes first, the grid lets go
    // of its model before the source dies, and the source goes before the filter and the lists it
    // refers to.
    FEditor.reset();
    FGrid->setModel(nullptr);
    FSource.reset();
    FFilter.reset();
    DestroyUsersList();
    DestroyPersonnelGroupList();
}

void TcxUserList::AfterConstruction()
{
    TFormCustomWithSidePanels::AfterConstruction();
    // Sized before the layout is handled, because sizing afterwards would overwrite any widths set
    // there.
    FGrid->header()->resizeSections(QHeaderView::ResizeToContents);
    KeepViewLayout(*FGrid, FormName(), {objectName()});
}

void TcxUserList::SetCaptions()
{
    // The tags are the item handles that GridValue gets, so a new column needs a tag that either
    // GridValue or TUserInfo::GetValue answers.
    const auto caption = [](const char *text) { return Translate(QString::fromLatin1(text)); };
    FSource->SetColumns({
        {.Tag = 1, .Caption = caption("ID"), .Kind = TqColumnKind::Integer},
        {.Tag = 10, .Caption = caption("Group")},
        {.Tag = 2, .Caption = caption("User name")},
        {.Tag = 3, .Caption = caption("First name")},
        {.Tag = 4, .Caption = caption("Last name")},
        {.Tag = 5, .Caption = caption("Birthdate"), .Kind = TqColumnKind::Date},
        {.Tag = 6, .Caption = caption("Hire date"), .Kind = TqColumnKind::Date},
        {.Tag = 7, .Caption = caption("Valid until"), .Kind = TqColumnKind::Date},
        {.Tag = 8, .Caption = caption("Phone")},
        {.Tag = 9, .Caption = caption("GSM")},
    });
}

void TcxUserList::OpenView()
{
    FillGroupTree();
    FPosFrame->LoadGlobalFilter();
    // FillGroupTree has already refreshed once, but before the station filter was loaded; this
    // second pass applies it.
    RefreshFilter();
}

// Rebuilds the group boxes from the shared list and keeps the ticks of the previous fill. Ticks
// are remembered by group ID, as names and order may have changed.
void TcxUserList::FillGroupTree()
{
    QSet<int> remembered;
    const bool anyRemembered = FGroupTree->topLevelItemCount() > 0;
    int rememberedTop = 0;
    for (int i = 0; i < FGroupTree->topLevelItemCount(); ++i) {
        const int id = FGroupTree->topLevelItem(i)->data(0, Qt::UserRole).toInt();
        // The highest ID of the last fill tells new groups from unticked ones. With boxes 1, 2 and
        // 5 before and 2 unticked, a new group 6 is ticked because 6 > 5, while 2 stays unticked.
        // On the first fill there are no boxes, and every group starts ticked.
        rememberedTop = std::max(rememberedTop, id);
        if (FGroupTree->topLevelItem(i)->checkState(0) == Qt::Checked)
            remembered << id;
    }
    // Each setCheckState would otherwise emit itemChanged and run GroupChecked on a half-filled
    // tree. The single call at the end replaces those signals.
    const QSignalBlocker blocker(FGroupTree);
    FGroupTree->clear();
    for (const auto &group : FGroups->Items()) {
        // Deleted groups get no box, so their users are hidden as soon as one of the other boxes
        // is unticked.
        if (group->Deleted)
            continue;
        auto *item = new QTreeWidgetItem(FGroupTree, {group->Name});
        item->setData(0, Qt::UserRole, group->ID);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A group that came since the last fill is checked: its users show.
        const bool checked = !anyRemembered || group->ID > rememberedTop || remembered.contains(group->ID);
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
    FGroupTree->sortItems(0, Qt::AscendingOrder);
    GroupChecked();
}

void TcxUserList::GroupChecked()
{
    FFilter->Groups.clear();
    bool all = true;
    for (int i = 0; i < FGroupTree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = FGroupTree->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            FFilter->Groups << item->data(0, Qt::UserRole).toInt();
        else
            all = false;
    }
    // Ticking everything switches the group filter off instead of listing all groups; only so do
    // users without a group, or of a deleted one, show. An empty tree also counts as all ticked.
    FFilter->GroupFilter = !all;
    RefreshFilter();
}

void TcxUserList::MarkPanels()
{
    MarkUserPanel(*FilterPanel(), FFilter->GroupFilter || FFilter->ShowDeleted());
    MarkUserPanel(*FPosPanel, FFilter->PosFilterActive());
}

void TcxUserList::RefreshFilter()
{
    // Taken before the rows change, because the focus is found through the row number. Filtering
    // only hides users, so the pointer stays usable.
    TUserInfo *keep = FocusedUser();
    FFilter->SetShowDeleted(FShowDeleted->isChecked());
    FPosFrame->SetFilter(FFilter->PosFilterItem());
    FSource->RefreshFilter();
    MarkPanels();
    FocusUser(keep);
    // When the focused user was filtered out, or none was focused, the first visible row takes the
    // focus so that the commands have a user to act on.
    if (!FocusedUser() && FSource->rowCount() > 0)
        FocusUser(FSource->User(FSource->RecordOfRow(0)));
}

TUserInfo *TcxUserList::FocusedUser() const
{
    const QModelIndex current = FGrid->currentIndex();
    return current.isValid() ? FSource->User(FSource->RecordOfRow(current.row())) : nullptr;
}

void TcxUserList::FocusUser(const TUserInfo *user)
{
    const int row = FSource->RowOfRecord(FSource->RecordOf(user));
    // A user without a visible row clears the focus, after which FocusedUser returns null.
    if (row < 0) {
        FGrid->selectionModel()->clearCurrentIndex();
        return;
    }
    const QModelIndex index = FSource->index(row, 0);
    FGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FGrid->scrollTo(index);
}

bool TcxUserList::MayManage(const TUserInfo &user) const
{
    const TDravikData *data = DravikData();
    if (!data || !data->CurrentUserGroup())
        return true;   // the supervisor, without a group
    const TPersonnelGroup *group = FGroups->DBFindKey(user.GroupID);
    // Users of the same or a lower level may be managed: a user of level 5 may change levels 5 and
    // 3, but not 7. A user whose group is not found has no level to compare and passes.
    return !group || group->GroupLevel <= data->CurrentUserGroup()->GroupLevel;
}

TCommandSet TcxUserList::AccessibleCommands() const
{
    return EditCommands | NavigationCommands | PrintCommands | QuitCommand;
}

bool TcxUserList::GetCommandEnable(int command) const
{
    const TUserInfo *user = FocusedUser();
    switch (command) {
    // FRunning is set while the editor is open, which keeps a second edit or a report from
    // starting meanwhile.
    case CMD_ADD: return !FRunning;
    case CMD_CHANGE: return !FRunning && user && MayManage(*user);
    // A user already deleted can still be changed, but not erased again.
    case CMD_ERASE: return !FRunning && user && !user->Deleted && MayManage(*user);
    case CMD_SEEK: return false;
    case CMD_PREVIEW:
    case CMD_PRINT: return !FRunning && FSource->rowCount() > 0;
    default: return TFormCustomWithSidePanels::GetCommandEnable(command);
    }
}

QAbstractItemView *TcxUserList::MainGrid() const
{
    return FGrid;
}

TUserInfoEditor &TcxUserList::Editor()
{
    if (!FEditor) {
        FEditor = std::make_unique<TUserInfoEditor>(this);
        FEditor->OnValidateLoginName = [this](const QString &name) { return DoValidateLoginName(name); };
    }
    // Set on every call and not just on creation, because the one editor is reused and the rights
    // may differ by then.
    FEditor->ShowCardCodes = (AccessibleCommandSet() & CommandBit(CMD_CHANGE)) != 0;
    return *FEditor;
}

bool TcxUserList::DoValidateLoginName(const QString &name) const
{
    try {
        TQuery query;
        query.SetDatabaseName(FUsers->DataFolder());
        // Case does not count, so "Anna" is taken when "anna" exists. Deleted users are not left
        // out, so their names stay taken.
        query.SetSQL(QStringLiteral("SELECT N_NR FROM Users WHERE LOWER(C_NAME) = LOWER(:Name)"));
        query.ParamByName(QStringLiteral("Name")).SetAsString(name);
        query.Open();
        return query.IsEmpty();
    } catch (const Exception &error) {
        // The table could not be asked: refuse rather than let two users share a name.
        Logger()->LogError(QStringLiteral("The log-on name check failed: ") + error.Message());
        return false;
    }
}

bool TcxUserList::SaveUser(TUserInfo &user)
{
    // Turns a failed save into a message and false. Add and Change do not use it: they pass a
    // saving callback to the editor, which shows the error itself and stays open.
    try {
        FUsers->Save(user);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return false;
    }
    return true;
}

void TcxUserList::DropNewUserCards(int userID)
{
    // The user was cancelled already, so a failure is only logged, and the shared list is cleaned
    // all the same.
    try {
        TCardsInfoList::DropUserCards(FUsers->DataFolder(), userID);
    } catch (const Exception &error) {
        Logger()->LogError(QStringLiteral("The identifiers of a cancelled user stay: ") + error.Message());
    }
    // The shared identifier list forgets them too.
    if (TCardsInfoList *list = CreateCardsList(FUsers->DataFolder())) {
        // Runs backwards because deleting shifts the later entries down: going forwards, after
        // deleting entry 1 the former entry 2 would move to 1 and be skipped.
        for (int i = list->Count() - 1; i >= 0; --i)
            if (static_cast<TCardInfo *>(list->Items(i))->UserID() == userID)
                list->DeleteObject(list->Items(i));
        DestroyCardsList();
    }
}

void TcxUserList::Add()
{
    if (FRunning)
        return;
    FRunning = true;
    // The new user is listed while he is edited, so that his identifiers find their holder.
    TUserInfo *user = FUsers->Add(std::make_unique<TUserInfo>());
    const bool confirmed = Editor().Change(*user, [&] { FUsers->Save(*user); });
    FRunning = false;
    if (!confirmed) {
        // Read before Extract, since the user may no longer exist afterwards.
        const int id = user->ID;
        FUsers->Extract(user);
        // A cancelled user has an ID only if he took one before the end, for instance because an
        // identifier was added; then stored identifiers may have to go.
        if (id != 0)
            DropNewUserCards(id);
        return;
    }
    if (IReportTrust *trust = Services().ReportTrust.Get())
        ReportTrustFailure(trust->SaveNewUser(user->GroupID, user->ID, FUsers->DataFolder()));
    // The grid is told only after confirmation, so a cancelled user needs no removal from it.
    FSource->ItemAdded(user);
    FocusUser(user);
}

void TcxUserList::Change()
{
    TUserInfo *user = FocusedUser();
    // Every path comes here: the ribbon, a double click, a shortcut.
    if (FRunning || !user || !MayManage(*user))
        return;
    // The editor works on a copy, so a failed save leaves the user as he was read.
    TUserInfo edited(*user);
    FRunning = true;
    const bool confirmed = Editor().Change(edited, [&] { FUsers->Save(edited); });
    FRunning = false;
    if (!confirmed)
        return;
    // Kept before the copy overwrites it, because the trust service is told only when the group
    // really changed.
    const int oldGroup = user->GroupID;
    *user = edited;
    if (user->GroupID != oldGroup)
        if (IReportTrust *trust = Services().ReportTrust.Get())
            ReportTrustFailure(trust->ChangeUser(user->ID, user->GroupID, FUsers->DataFolder()));
    FSource->ItemChanged(user);
    // The edited user may no longer pass the filter, for instance after moving to an unticked
    // group.
    RefreshFilter();
}

void TcxUserList::Delete()
{
    TUserInfo *user = FocusedUser();
    // CanDelete stands last, so it is reached only when a user is focused, not yet deleted and may
    // be managed.
    if (FRunning || !user || user->Deleted || !MayManage(*user) || !CanDelete())
        return;
    // The row stays in Users.DBF: tickets and journals name him.
    TUserInfo erased(*user);
    erased.Deleted = true;
    if (!SaveUser(erased))
        return;
    // The listed user is marked only after the save succeeded; a failed save leaves him live in
    // the grid.
    user->Deleted = true;
    if (IReportTrust *trust = Services().ReportTrust.Get())
        ReportTrustFailure(trust->DeleteUser(user->ID, FUsers->DataFolder()));
    RefreshFilter();
}

QStringList TcxUserList::DoPos() const
{
    QStringList names;
    const TDravikData *data = DravikData();
    const TPosList *stations = data ? data->PosStations() : nullptr;
    if (!stations)
        return names;
    const int top = std::min(64, stations->HiPos());
    // Missing stations get an empty name to keep the positions right: with stations 1 and 3 only,
    // station 3 must still be at index 2, where UserListValidStations looks for it.
    for (int station = 1; station <= top; ++station)
        names << (stations->Find(station) ? stations->PosName(station) : QString());
    return names;
}

bool TcxUserList::ReportSetup(TOpenReportCallBack &setup)
{
    const bool withCodes = (AccessibleCommandSet() & CommandBit(CMD_CHANGE)) != 0;
    std::shared_ptr<TReportMemTable> rows;
    try {
        // The rows are read before a report is opened, so a failing query ends here with a
        // message.
        rows = UserListReportData(FUsers->DataFolder(), withCodes);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return false;
    }
    // The callback runs later, so it holds the rows and station names itself and uses nothing of
    // the page.
    setup = [rows, withCodes, stations = DoPos()](const QString &, TReport &prepared) {
        prepared.SetDataSet(ReportDataSet, rows);
        prepared.SetVariable(QStringLiteral("FCard"), withCodes);
        prepared.SetVariable(QStringLiteral("ReportTitle"), Translate(QStringLiteral("Users")));
        TReport *self = &prepared;
        // A user without identifiers shows his name only.
        prepared.SetBandFilter([self](const TReportBand &band) {
            return band.Kind != TBandKind::MasterData || !self->CurrentValue(ReportDataSet, QStringLiteral("CARD_ID")).isNull();
        });
        prepared.SetValueLookup([self, stations](const QString &name, QVariant &value) {
            // False leaves every other name to the report's own lookup.
            if (name.compare(QLatin1String("Valid"), Qt::CaseInsensitive) != 0)
                return false;
            bool whole = false;
            const qint64 mask = self->CurrentValue(ReportDataSet, QStringLiteral("CARD_VALID")).toString().trimmed().toLongLong(&whole);
            // A NULL or unreadable mask, as for a user without identifiers, counts as 0 and gives
            // an empty text.
            value = UserListValidStations(whole ? mask : 0, stations);
            return true;
        });
    };
    return true;
}

bool TcxUserList::PrepareReport(TReport &report)
{
    TOpenReportCallBack setup;
    return ReportSetup(setup) && openReport(QStringLiteral("UserListReport"), Translate(QStringLiteral("Users")), report, setup);
}

void TcxUserList::RunReport(bool print)
{
    TOpenReportCallBack setup;
    if (ReportSetup(setup))
        RunPageReport(this, QStringLiteral("UserListReport"), Translate(QStringLiteral("Users")), print, setup);
}

void TcxUserList::Preview()
{
    RunReport(false);
}

void TcxUserList::Print()
{
    RunReport(true);
}
