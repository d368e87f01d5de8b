#pragma once
#include "core/TallricForm.h"
#include "platform/os/Exception.h"

#include <QByteArray>
#include <QString>
#include <vector>

class QIODevice;

// Damaged rights data of a personnel group.
class EPermissionError : public Exception {
public:
    using Exception::Exception;
};

// The commands a group may not use on one page; page ID -1 is the default record.
class TUserGroupPermissions {
public:
    TCommandSet DisabledActions = 0;   // bit n: command n withdrawn
    int FPageId = -1;
    QString FLibName;                  // a plug-in page's library, else empty

    void DisableAll() { DisabledActions = ~TCommandSet(0); }
    // Commands outside 0 to 31 are never withdrawn.
    bool GetCommandEnabled(int command) const;
    // The page record after the page ID: mask, name length, name. A longer name than 256 bytes or
    // a stream that ends inside the record is EPermissionError.
    void LoadFromStream(QIODevice &stream);
};

// The rights of one personnel group, read from its page-definitions stream: one record per page
// (the first of a page wins a lookup), and the default record for every page not listed.
class TUserGroupPermissionsList {
public:
    explicit TUserGroupPermissionsList(int groupID = 0) : FGroupID(groupID) {}

    int GroupID() const { return FGroupID; }
    void SetGroupID(int id) { FGroupID = id; }
    const TUserGroupPermissions &Default() const { return FDefault; }
    int Count() const { return int(FItems.size()); }
    const TUserGroupPermissions &Items(int index) const { return FItems[std::size_t(index)]; }

    // The page's record, appended (nothing withdrawn) when there is none.
    TUserGroupPermissions &AddItem(int pageID);
    const TUserGroupPermissions *FinByPageId(int pageID) const;
    // Library names compare without regard to letter case.
    const TUserGroupPermissions *FindByLibName(const QString &libName) const;
    const TUserGroupPermissions &GetUserGroupPermissions(int pageID) const;
    const TUserGroupPermissions &GetUserGroupPermissionsLib(const QString &libName) const;

    // Reads the stream from its start. Damaged data (more than 100 pages, a record cut short, a
    // library name over 256 bytes) leaves no page record and every command withdrawn, and raises
    // EPermissionError naming the group.
    void LoadFromStream(QIODevice &stream);
    void LoadFromBytes(const QByteArray &stream);

private:
    int FGroupID;
    TUserGroupPermissions FDefault;
    std::vector<TUserGroupPermissions> FItems;
};

// The one rights check of the pages: whether the current user may use `command` on page `pageID`,
// as the rights of the user's personnel group say. A user without a group (the supervisor, a batch
// run) may; before a log-on nobody may; damaged rights withdraw every command. A page asks this
// for a right beyond the ribbon's commands, whose rights the main window already applied.
bool UserMay(int pageID, int command);
// The same for a plug-in page, named by its library; without a group only a supervisor log-on may.
bool UserMayInLibrary(const QString &libName, int command);

// Answers the plug-in exports on rights and regional operations managers for the current user.
void RegisterUserRightsExports();
