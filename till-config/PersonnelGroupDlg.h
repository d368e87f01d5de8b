#pragma once
#include "till-config/GroupRights.h"
#include "till-config/UserInfo.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTreeWidgetItem;
class TAccessItemList;
class TCheckTreeList;
class TFramePosValidity;
class TJobList;
class TNavBar;
class TPageData;
class TSchedulerFrame;
class TTallricPages;

// Fills a cash-up account box: an empty entry (account 0), then every account not deleted.
void FillLedgerAccountCombo(QComboBox *combo);

// "Personnel group": edits one group's name, level, cash-up accounts and rights: the stations,
// automation sites, access-control locks and jobs it allows, and the navigation bar its members
// see with the commands switched off on each page of it. The bar is composed by dragging pages
// and groups from the template bar ("Availability") to the user bar ("User settings") and back.
class TPersonnelGroupDlg : public QDialog {
public:
    explicit TPersonnelGroupDlg(QWidget *parent = nullptr);
    ~TPersonnelGroupDlg() override;

    // Fills the dialog from the group and runs it; true when it was closed with OK (the group
    // then holds what the dialog shows) and `save` stored it. A save that raises is shown and the
    // dialog stays open with what was entered. Cancel leaves the group as it was.
    bool ChangeGroup(TPersonnelGroup &group, const std::function<void()> &save = {});
    // OK: reads the controls back, saves and closes; nothing without a name or while read-only.
    void OkButtonClick();

    // Composing the user bar, as the drops do.
    // A template link onto a user group (a new group after the link's template group when none).
    void DropTemplateLink(QTreeWidgetItem *templateLink, QTreeWidgetItem *userGroup, int index = -1);
    // A template group with its visible links, at the position of `userGroup` or at the end.
    void DropTemplateGroup(QTreeWidgetItem *templateGroup, QTreeWidgetItem *userGroup);
    // A user link or group given back to the template.
    void HandBackLink(QTreeWidgetItem *userLink);
    void HandBackGroup(QTreeWidgetItem *userGroup);
    // A user link moved into another user group, or into a new one when `userGroup` is none.
    void MoveUserLink(QTreeWidgetItem *userLink, QTreeWidgetItem *userGroup, int index = -1);
    void SetActiveLink(QTreeWidgetItem *link);
    QTreeWidgetItem *ActiveLink() const { return FActiveLink; }
    const TWorkingCommandSets &WorkingSets() const { return FSets; }
    bool ReadOnly() const { return FReadOnly; }

    QTabWidget *Pages = nullptr;
    QLineEdit *NameEdit = nullptr;
    QSpinBox *LevelEdit = nullptr;
    QComboBox *OverAccountCombo = nullptr, *ShortAccountCombo = nullptr;
    QCheckBox *ROMersCheck = nullptr;
    QGroupBox *StationsBox = nullptr;
    TFramePosValidity *Stations = nullptr;
    TCheckTreeList *AutomationTree = nullptr, *AccessTree = nullptr, *JobTree = nullptr;
    TSchedulerFrame *Schedule = nullptr;
    TNavBar *TemplateBar = nullptr, *UserBar = nullptr;
    QComboBox *GroupPictureCombo = nullptr;
    QLabel *ActionsLabel = nullptr, *DamagedLabel = nullptr;
    QTableWidget *ActionsGrid = nullptr;
    QDialogButtonBox *Buttons = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LoadTemplateBar();
    void SetGroupControls();
    bool GetGroupControls();
    // The controls' values into `group` (its ID and deletion mark untouched).
    void ReadControls(TPersonnelGroup &group);
    // Whether `group` holds other values than the dialog showed when it loaded.
    bool DiffersFromShown(const TPersonnelGroup &group) const;
    void RebuildActions();
    void DeleteEmptyUserGroups();
    QTreeWidgetItem *NewUserGroup(const QTreeWidgetItem *like, int index = -1);
    QTreeWidgetItem *CopyLink(const QTreeWidgetItem *link, QTreeWidgetItem *userGroup, int index);
    int LevelCeiling() const;
    bool CanControlROMers() const;
    bool IsROMer() const;
    // The program-wide page list, or the dialog's own when the program has none.
    TTallricPages &ProgramPages();

    TPersonnelGroup *FGroup = nullptr;
    TPersonnelGroup FShown;     // the group as the controls showed it when it loaded
    std::function<void()> FSave;
    QTreeWidgetItem *FActiveLink = nullptr;
    TPageData *FActivePage = nullptr;
    TWorkingCommandSets FSets;
    bool FReadOnly = false;
    std::unique_ptr<TAccessItemList> AutoSiteList, AccessList;
    std::unique_ptr<TJobList> JobList;
    std::unique_ptr<TTallricPages> FOwnPages;
};
