#pragma once
#include "core/DataFilters.h"
#include "core/FormTallricPage.h"
#include "core/ReportOpener.h"
#include "till-config/PointerListSource.h"

#include <QSet>
#include <QStringList>
#include <memory>
#include <vector>

class QCheckBox;
class QDockWidget;
class QTreeView;
class QTreeWidget;
class TFramePosValidityForFilters;
class TPersonnelGroup;
class TPersonnelGroupList;
class TReport;
class TReportMemTable;
class TUserInfo;
class TUserInfoEditor;
class TUserInfoList;

// The users a users page shows: deleted ones only when asked, those valid on the chosen stations
// under the user validity, and, while the group filter is on, only members of the chosen groups.
class TUserInfoFilter : public TCustomDataFilter {
public:
    using TCustomDataFilter::TCustomDataFilter;
    TCustomValidity &GetValidity() override;
    bool AcceptUser(const TUserInfo &user);

    QSet<int> Groups;          // the chosen group IDs
    bool GroupFilter = false;  // off: every group
};

// The grid of the users page: the users of a user list that the filter passes, with the users'
// values (1 ID, 10 group, 2 log-on name, 3 first name, 4 last name, 5 birth date, 6 hire date,
// 7 valid until, 8 phone, 9 GSM); the group shows its name, "COMMON" for an unknown group.
class TUsersSource : public TPointerListSource<TUserInfo> {
public:
    TUsersSource(TUserInfoList &list, TPersonnelGroupList &groups, QObject *parent = nullptr);

    void SetFilter(TUserInfoFilter *filter);
    TUserInfo *User(int record) const { return Item(record); }

protected:
    QVariant GridValue(int record, int itemHandle) const override;
    bool Accept(const TUserInfo &user) const override;
    std::vector<TUserInfo *> AllItems() const override;

private:
    TUserInfoList &FList;
    TPersonnelGroupList &FGroups;
    TUserInfoFilter *FFilter = nullptr;
};

// The rows of the user list report: every user not deleted with his group and each of his live
// identifiers (GROUP_ID, GROUP_DESCRIPTION, USER_ID, USER_NAME, USER_JOBS, CARD_ID, CARD_NUMBER,
// CARD_VALID, CARD_TYPE), by group name and user name. Card codes only when `withCodes`.
std::shared_ptr<TReportMemTable> UserListReportData(const QString &dataFolder, bool withCodes);
// The stations of a mask (bit i-1: station i) by name, sorted, each after a line break; empty
// when none is named. `names` holds the name of station i at i-1.
QString UserListValidStations(qint64 mask, const QStringList &names);

// Page 5, "Users": the users in a grid, filtered by group ("Filter": "Show deleted" and the
// groups) and by station ("POS systems"). Users are added, changed and erased through "User";
// the users of a group above the current user's own are only shown. Prints the user list with
// the users' identifiers.
class TcxUserList : public TFormCustomWithSidePanels {
public:
    explicit TcxUserList(QWidget *owner = nullptr);
    ~TcxUserList() override;

    void AfterConstruction() override;
    void OpenView() override;
    void Add() override;
    void Change() override;
    void Delete() override;
    QAbstractItemView *MainGrid() const override;
    bool GetCommandEnable(int command) const override;
    TCommandSet AccessibleCommands() const override;
    void Preview() override;
    void Print() override;

    // Whether the current user may change that user: the supervisor every user, others the
    // users whose group's level does not exceed their own group's.
    bool MayManage(const TUserInfo &user) const;
    // The log-on name check of the editor: true when no user (deleted ones included) has that
    // name in any letter case.
    bool DoValidateLoginName(const QString &name) const;
    // The station names of the report, by station number.
    QStringList DoPos() const;
    TUserInfo *FocusedUser() const;
    void FocusUser(const TUserInfo *user);
    // The groups box again, keeping the checks.
    void FillGroupTree();
    // The filter from the panels, keeping the focused user.
    void RefreshFilter();
    // Loads and prepares the user list report into `report`; false when it could not be opened.
    bool PrepareReport(TReport &report);

    TUserInfoEditor &Editor();
    QTreeView *Grid() const { return FGrid; }
    QTreeWidget *GroupTree() const { return FGroupTree; }
    QCheckBox *ShowDeletedBox() const { return FShowDeleted; }
    TFramePosValidityForFilters *PosFrame() const { return FPosFrame; }
    QDockWidget *PosPanel() const { return FPosPanel; }
    TUsersSource &DataSource() const { return *FSource; }
    TUserInfoFilter &Filter() const { return *FFilter; }
    TUserInfoList &Users() const { return *FUsers; }

private:
    void SetCaptions();
    void GroupChecked();
    void MarkPanels();
    bool SaveUser(TUserInfo &user);
    // The report's rows, variables and lookups; false when the rows could not be read (shown).
    bool ReportSetup(TOpenReportCallBack &setup);
    void RunReport(bool print);
    // Removes what "Add..." stored for a new user that was then cancelled.
    void DropNewUserCards(int userID);

    TPersonnelGroupList *FGroups;
    TUserInfoList *FUsers;
    std::unique_ptr<TUserInfoFilter> FFilter;
    std::unique_ptr<TUsersSource> FSource;
    std::unique_ptr<TUserInfoEditor> FEditor;
    QTreeView *FGrid;
    QCheckBox *FShowDeleted;
    QTreeWidget *FGroupTree;
    TFramePosValidityForFilters *FPosFrame;
    QDockWidget *FPosPanel;
    bool FRunning = false;   // the editor is open
};
