#include "till-config/AccessLists.h"

#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"

namespace AccessListsDetail {

QString FieldText(TTable &table, const char *name)
{
    TField *field = table.FindField(QString::fromLatin1(name));
    return field && !field->IsNull() ? field->AsString().trimmed() : QString();
}

int FieldNumber(TTable &table, const char *name)
{
    TField *field = table.FindField(QString::fromLatin1(name));
    return field && !field->IsNull() ? field->AsInteger() : 0;
}

// Loads the list from the table read-only and closes it again. A table that is missing or cannot
// be read leaves the list empty (damage found midway drops what was read) and is logged by name.
void LoadReadOnly(TqDBObjectList &list, const QString &databaseName, const QString &tableName)
{
    TTable table;
    table.SetDatabaseName(databaseName);
    table.SetTableName(tableName);
    table.SetReadOnly(true);
    QString failure;
    if (!table.Exists())
        failure = QStringLiteral("the table does not exist");
    else
        try {
            if (!list.LoadFromDataSet(table))
                failure = QStringLiteral("the table can not be opened");
        } catch (const Exception &error) {
            failure = error.Message();
        }
    list.SetDataSet(nullptr);
    if (!failure.isEmpty()) {
        list.Clear();
        Logger()->LogError(QStringLiteral("Can not read %1 in %2: %3").arg(tableName, databaseName, failure));
    }
}

} // namespace AccessListsDetail

using namespace AccessListsDetail;

void TAccessGroup::LoadFromDataSet(TTable &dataSet)
{
    SetID(FieldNumber(dataSet, "ID"));
    SetName(FieldText(dataSet, "Description"));
}

TAccessGroupList::TAccessGroupList(const QString &databaseName, const QString &groupTable)
    : TqDBObjectList(ItemClassOf<TAccessGroup>())
{
    LoadReadOnly(*this, databaseName, groupTable);
    auto common = std::make_unique<TAccessGroup>();
    common->SetName(Translate(QStringLiteral("COMMON")));
    Add(std::move(common));
}

TAccessGroup *TAccessGroupList::FindGroup(int id) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->ID() == id)
            return static_cast<TAccessGroup *>(Items(i));
    return nullptr;
}

void TAccessItem::LoadFromDataSet(TTable &dataSet)
{
    SetID(FieldNumber(dataSet, "ID"));
    SetName(FieldText(dataSet, "Description"));
    FGroupID = FieldNumber(dataSet, "GroupID");
}

TAccessItemList::TAccessItemList(const QString &databaseName, const QString &itemTable, const QString &groupTable)
    : TqDBObjectList(ItemClassOf<TAccessItem>()), FGroups(std::make_unique<TAccessGroupList>(databaseName, groupTable))
{
    LoadReadOnly(*this, databaseName, itemTable);
    for (int i = 0; i < Count(); ++i) {
        auto *item = static_cast<TAccessItem *>(Items(i));
        item->FGroup = FGroups->FindGroup(item->FGroupID);
        if (!item->FGroup)
            item->FGroup = FGroups->FindGroup(0);
    }
}

std::unique_ptr<TAccessItemList> CreateAutoSiteList(const QString &automationPath)
{
    return std::make_unique<TAccessItemList>(automationPath, QStringLiteral("AuSites.db"), QStringLiteral("AuSiteGroup.db"));
}

std::unique_ptr<TAccessItemList> CreateAccessLockList(const QString &accessPath)
{
    return std::make_unique<TAccessItemList>(accessPath, QStringLiteral("AccLocks.db"), QStringLiteral("AccLockGroups.db"));
}

void TJob::LoadFromDataSet(TTable &dataSet)
{
    SetID(FieldNumber(dataSet, "N_ID"));
    SetName(FieldText(dataSet, "C_DESCRIPT"));
}

TJobList::TJobList(const QString &dataFolder)
    : TqDBObjectList(ItemClassOf<TJob>())
{
    LoadReadOnly(*this, dataFolder, QStringLiteral("Jobs.dbf"));
}
