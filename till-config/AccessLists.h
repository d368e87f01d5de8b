#pragma once
#include "foundation/qDBClasses.h"

#include <memory>

// The groups, automation sites, access-control locks and jobs of the access-control side: read
// once, read-only, from tables other programs keep. A table that is missing or damaged gives an
// empty list and a logged error that names it.

class TAccessGroup : public TqDBObject {
public:
    void LoadFromDataSet(TTable &dataSet) override;   // ID, Description
    void SaveToDataSet(TTable &) override {}
};

class TAccessGroupList : public TqDBObjectList {
public:
    // The groups of `groupTable` in table order, then "COMMON" with ID 0 for items without group.
    TAccessGroupList(const QString &databaseName, const QString &groupTable);
    TAccessGroup *FindGroup(int id) const;
};

class TAccessItem : public TqDBObject {
public:
    void LoadFromDataSet(TTable &dataSet) override;   // ID, Description, GroupID
    void SaveToDataSet(TTable &) override {}
    int GroupID() const { return FGroupID; }
    // The item's group; "COMMON" when its group has no record.
    const TAccessGroup *Group() const { return FGroup; }

private:
    friend class TAccessItemList;
    int FGroupID = 0;
    const TAccessGroup *FGroup = nullptr;
};

class TAccessItemList : public TqDBObjectList {
public:
    // Reads the groups first, then the items of `itemTable` in table order.
    TAccessItemList(const QString &databaseName, const QString &itemTable, const QString &groupTable);
    const TAccessGroupList &Groups() const { return *FGroups; }

private:
    std::unique_ptr<TAccessGroupList> FGroups;
};

// The automation sites (AuSites.db, AuSiteGroup.db) and the access-control locks (AccLocks.db,
// AccLockGroups.db) of their folders.
std::unique_ptr<TAccessItemList> CreateAutoSiteList(const QString &automationPath);
std::unique_ptr<TAccessItemList> CreateAccessLockList(const QString &accessPath);

class TJob : public TqDBObject {
public:
    void LoadFromDataSet(TTable &dataSet) override;   // N_ID, C_DESCRIPT
    void SaveToDataSet(TTable &) override {}
};

// The jobs a group or user may be given, from Jobs.dbf of the data folder.
class TJobList : public TqDBObjectList {
public:
    explicit TJobList(const QString &dataFolder);
};
