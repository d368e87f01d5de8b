/*
 * Writes product groups to GROUPS.DBF and their dimension links to GroupDim.dbf, and chooses the
 * keys of new groups. StoreGroup is the centre: for a new group it locks the table, rereads it and
 * takes a key from NewGroupKey, then stages the links and the group's row in one TTableChange and
 * commits them. WriteGroupsDeleted marks a whole branch through one such change. In both, the
 * groups in memory match the tables again after a failure, because key, ID and deleted flag are
 * put back or set only after the commit. The business-unit helpers at the end turn unit numbers
 * into mask bits.
 */
#include "products/GroupStore.h"

#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/DbError.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/db/TableFile.h"
#include "products/GroupsList.h"

#include <QSet>
#include <limits>
#include <optional>

namespace GroupStoreDetail {

const QString GroupKeyField = QStringLiteral("C_GR");
// Numbering starts above this value, so the first key given to a table with only lower keys is
// 990001.
constexpr qint64 FirstNewFormatKey = 990000;
constexpr int OldFormatLastNumber = 98;

// The value of a key text; 0 for a text that is not a whole number.
qint64 GroupKeyValue(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

// Holds the table lock of an open table while it lives, waiting for it as an append does.
class TGroupTableLock {
public:
    // The table must outlive the lock, which keeps only a reference to it.
    explicit TGroupTableLock(TTable &table) : FTable(table)
    {
        TTableFile *file = table.File();
        if (!file)
            throw EGroupStoreError(Translate(QStringLiteral("The groups table is not open.")));
        file->LockTableWaiting(table.Session().LockWaitMs());
    }
    ~TGroupTableLock()
    {
        // A table closed in the meantime has no file left to unlock.
        if (TTableFile *file = FTable.File())
            file->UnlockTable();
    }
    TGroupTableLock(const TGroupTableLock &) = delete;
    TGroupTableLock &operator=(const TGroupTableLock &) = delete;

private:
    TTable &FTable;
};

// The key values of every record of the table.
QSet<qint64> GroupTableKeys(TTable &groups)
{
    // Keys are compared by value, so "0501" and "501" count as the same key. The scan moves the
    // table's cursor to the end; callers must locate their row afterwards.
    QSet<qint64> keys;
    TField &key = groups.FieldByName(GroupKeyField);
    for (groups.First(); !groups.Eof(); groups.Next())
        keys.insert(GroupKeyValue(key.AsString()));
    return keys;
}

void CheckGroupKeyFits(TTable &groups, const QString &key)
{
    const int width = groups.FieldByName(GroupKeyField).Size();
    // A field that reports no width is not checked.
    if (width > 0 && key.size() > width)
        throw EGroupStoreError(Translate(QStringLiteral("The next group key %1 is longer than the key field (%2 characters)."))
                                   .arg(key)
                                   .arg(width));
}

void OpenGroupDimensions(TTable &table, const QString &retailPath, bool readOnly)
{
    table.SetDatabaseName(retailPath);
    table.SetTableName(QStringLiteral("GroupDim.dbf"));
    table.SetReadOnly(readOnly);
    table.Open();
}

// Gives `change` the rows that make the group's links in GroupDim.dbf those dimensions (none for
// a group that is no fashion group). The tills read the table: a link that goes is only marked
// deleted and the links that stay keep their places, never packed away under a till that has the
// file open.
// Answers whether it gave `change` anything.
bool StageGroupDimensions(TTable &table, const QString &key, bool fashion, const QList<int> &dimensions, TTableChange &change)
{
    bool staged = false;
    const QList<int> wanted = fashion ? dimensions : QList<int>();
    QList<int> kept;
    TField &group = table.FieldByName(QStringLiteral("GroupID"));
    TField &dimension = table.FieldByName(QStringLiteral("Dimension"));
    for (table.First(); !table.Eof(); table.Next()) {
        if (group.AsString().trimmed() != key)
            continue;
        const int linked = dimension.AsInteger();
        // A second row for a dimension already kept is deleted too. Example: rows 3, 5, 5 with 5
        // and 7 wanted: 3 goes, the first 5 stays, the second 5 goes, and 7 is appended below.
        if (!wanted.contains(linked) || kept.contains(linked)) {
            change.Delete(table, table.RecNo());
            staged = true;
        } else
            kept << linked;
    }
    for (int added : wanted) {
        if (kept.contains(added))
            continue;
        StageOrCancel(table, change, [&] {
            table.Append();
            SetFittingText(table, QStringLiteral("GroupID"), key);
            dimension.SetAsInteger(added);
        });
        // Remembered so that a dimension listed twice in the wanted list is appended once.
        kept << added;
        staged = true;
    }
    return staged;
}

} // namespace GroupStoreDetail

using namespace GroupStoreDetail;

namespace GroupStore {

void OpenGroups(TTable &table, const QString &dataPath)
{
    table.SetDatabaseName(dataPath);
    table.SetTableName(QStringLiteral("GROUPS.DBF"));
    table.SetReadOnly(false);
    table.Open();
}

// The caller must hold the table lock and have refreshed the table; otherwise two programs could
// arrive at the same key.
QString NewGroupKey(TTable &groups, TGroupsList &list, int parentID)
{
    const QSet<qint64> stored = GroupTableKeys(groups);
    if (list.OldFormat) {
        QString prefix = QString::number(parentID);
        // Each level takes two digits, so an odd-length parent number gets its leading zero back.
        // Parent 5 gives "05" and the keys "0501" to "0598"; parent 501 gives "0501" and then
        // "050101".
        if (prefix.size() % 2 != 0)
            prefix.prepend(QLatin1Char('0'));
        for (int number = 1; number <= OldFormatLastNumber; ++number) {
            const QString key = prefix + QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
            const qint64 value = GroupKeyValue(key);
            // IDs are int. Parent 21474837 would give 2147483701, above 2147483647, and higher
            // numbers only grow, so the search ends in the error below.
            if (value > std::numeric_limits<int>::max())
                break;
            // The lowest free number is taken, so gaps are filled: with 0501 and 0503 in use the
            // answer is "0502". Groups known only to the list count as used.
            if (!stored.contains(value) && !list.SeekGroup(int(value))) {
                CheckGroupKeyFits(groups, key);
                return key;
            }
        }
        throw EGroupStoreError(Translate(QStringLiteral("Group %1 has no free subgroup number left (01 to 98).")).arg(parentID));
    }
    // The highest number, not the last key in text order: "99" sorts after "990001".
    qint64 highest = FirstNewFormatKey;
    for (qint64 value : stored)
        highest = std::max(highest, value);
    for (int i = 0; i < list.Count(); ++i)
        highest = std::max<qint64>(highest, list.Items(i)->ID());
    // The key after this one must still fit an int ID. The 64-bit type keeps an oversized stored
    // key from wrapping round before the comparison.
    if (highest >= std::numeric_limits<int>::max())
        throw EGroupStoreError(Translate(QStringLiteral("No group key is left: the highest key is %1.")).arg(highest));
    const QString key = QString::number(highest + 1);
    CheckGroupKeyFits(groups, key);
    return key;
}

bool StoreGroup(TTable &groups, TGroupData &group, TGroupsList &list, const TGroupDimensions *dimensions)
{
    TTable links;
    if (dimensions) {
        try {
            // If this fails the links table stays closed, and the group is saved without touching
            // its links.
            OpenGroupDimensions(links, dimensions->RetailPath, false);
        } catch (const std::exception &e) {
            Logger()->Log(QStringLiteral("The dimensions of group %1 are kept: %2").arg(group.KeyStr, QString::fromUtf8(e.what())), ltWarning);
        }
    }
    const bool isNew = group.ID() == 0;
    const QString oldKey = group.KeyStr;
    std::optional<TGroupTableLock> lock;
    if (isNew) {
        // Locked before the refresh and held until the function returns, so no other program that
        // takes the lock can choose the same key between the scan and the commit. A failure up to
        // here leaves the group's key and ID unchanged.
        lock.emplace(groups);
        groups.Refresh();   // another program's groups count too
        group.KeyStr = NewGroupKey(groups, list, group.ParentID());
        group.SetID(int(GroupKeyValue(group.KeyStr)));
    } else {
        groups.Refresh();
    }
    try {
        // The links first, the group's own row last: one change.
        TTableChange change(QStringLiteral("group %1").arg(group.KeyStr));
        // A group whose row is no longer in the table is appended again under its old key.
        if (groups.Locate(GroupKeyField, {group.KeyStr}))
            groups.Edit();
        else
            groups.Append();
        group.SaveToDataSet(groups, list);
        const bool rowChanged = groups.State() == dsInsert || groups.Modified();
        bool linksChanged = false;
        // A changed row brings the links into line even if the dimensions were not touched, since
        // the fashion setting may have changed and a group without it keeps none.
        if (links.Active() && (rowChanged || dimensions->Touched))
            linksChanged = StageGroupDimensions(links, group.KeyStr, dimensions->Fashion, dimensions->Dimensions, change);
        if (!rowChanged) {
            // Nothing to write for the group itself, but staged links still go on to the commit.
            // False therefore means that neither table was changed.
            groups.Cancel();
            if (!linksChanged)
                return false;
        } else {
            change.Post(groups);
        }
        change.Commit();
        return true;
    } catch (...) {
        for (TTable *table : {&groups, &links})
            if (table->Active() && table->State() != dsBrowse)
                table->Cancel();
        // The group becomes new again, so another attempt chooses a fresh key; with the ID left
        // set it would be handled as a stored group, without lock or key choice.
        if (isNew) {
            group.KeyStr = oldKey;
            group.SetID(0);
        }
        throw;
    }
}

int WriteGroupsDeleted(TTable &groups, const QList<TGroupData *> &branch, const TGroupsList &list)
{
    groups.Refresh();
    TTableChange change(QStringLiteral("groups deleted"));
    QList<TGroupData *> marked;
    try {
        for (TGroupData *group : branch) {
            // Groups without a key or a row are passed over: they are neither marked in memory nor
            // counted.
            if (group->KeyStr.isEmpty() || !groups.Locate(GroupKeyField, {group->KeyStr}))
                continue;
            groups.Edit();
            // The record is written whole from the group: marked for the write, unmarked in
            // memory until the change is in.
            const bool was = group->l_Deleted;
            group->l_Deleted = true;
            try {
                group->SaveToDataSet(groups, list);
            } catch (...) {
                // Without this, a failed save would leave the group marked in memory although
                // nothing was written.
                group->l_Deleted = was;
                throw;
            }
            group->l_Deleted = was;
            change.Post(groups);
            marked << group;
        }
        change.Commit();
    } catch (...) {
        if (groups.Active() && groups.State() != dsBrowse)
            groups.Cancel();
        throw;
    }
    // Only now, with the change committed, do the groups in memory take the mark.
    for (TGroupData *group : marked)
        group->l_Deleted = true;
    return int(marked.size());
}

QList<int> ReadGroupDimensions(const QString &retailPath, const QString &key)
{
    QList<int> dimensions;
    // A blank key would otherwise match rows whose GroupID is blank.
    if (key.trimmed().isEmpty())
        return dimensions;
    try {
        TTable table;
        OpenGroupDimensions(table, retailPath, true);
        TField &group = table.FieldByName(QStringLiteral("GroupID"));
        TField &dimension = table.FieldByName(QStringLiteral("Dimension"));
        for (table.First(); !table.Eof(); table.Next())
            if (group.AsString().trimmed() == key.trimmed())
                dimensions << dimension.AsInteger();
    } catch (const std::exception &e) {
        Logger()->Log(QStringLiteral("The dimensions of group %1 could not be read: %2").arg(key, QString::fromUtf8(e.what())), ltWarning);
        // Drops what was read before the failure, so the caller gets the full list or an empty
        // one. An empty list can thus also mean a failed read, which only the log shows.
        dimensions.clear();
    }
    return dimensions;
}

quint64 BusinessUnitBit(int unit)
{
    if (unit == 0)
        return quint64(1) << 31;
    // Unit 3 gives 1 << 2 = 4. Numbers outside 0 to 64 give 0 and so match no mask. The type is
    // unsigned because unit 64 needs the top bit.
    return unit >= 1 && unit <= 64 ? quint64(1) << (unit - 1) : 0;
}

bool UserSeesBusinessUnit(int unit, qint64 userMask)
{
    // Unit 0 is visible whatever the mask says. For the others the bit decides: mask 5 shows units
    // 1 and 3 but not 2.
    return unit == 0 || (unit >= 1 && unit <= 64 && (quint64(userMask) & BusinessUnitBit(unit)) != 0);
}

} // namespace GroupStore
