#pragma once
#include "platform/os/Exception.h"

#include <QList>
#include <QString>

class TGroupData;
class TGroupsList;
class TTable;

// A group that can not be given a key or written.
class EGroupStoreError : public Exception {
public:
    using Exception::Exception;
};

// Writing product groups into GROUPS.DBF and their dimensions into GroupDim.dbf, by the rules the
// tills and every group editor share: new keys, whole records, deleted marks.
namespace GroupStore {

// Points `table` at GROUPS.DBF of the data folder and opens it for writing.
void OpenGroups(TTable &table, const QString &dataPath);

// The key of a new group under `parentID`, in the table's format (the list's OldFormat):
// - old format: the parent's ID (a "0" in front when it has an odd number of digits) followed by
//   the first two-digit number 01 to 98 whose key names no group of the list or the table;
// - new format: the highest key value of the table and the list, at least 990000, plus one.
// Raises EGroupStoreError when the parent has no free number left, or the next key does not fit
// the key field or a whole number. Call it holding the table lock (StoreGroup does).
QString NewGroupKey(TTable &groups, TGroupsList &list, int parentID);

// The dimensions a group is to be linked to in GroupDim.dbf of the retail folder.
struct TGroupDimensions {
    QString RetailPath;
    bool Fashion = false;       // a group that is no fashion group keeps no links
    QList<int> Dimensions;
    // False when the user changed neither the links nor the fashion flag: the links are then
    // brought in line only together with a change of the group's own row.
    bool Touched = true;
};

// Writes the group's record (found by its key; appended when the table has none), every field
// the table has, and with `dimensions` its links in GroupDim.dbf (a link that goes is marked
// deleted, a new one appended, the others stay where they are; the table is never packed, since
// the tills read it), as one change: a row another program holds or a value that does not fit
// leaves every row as it was. Where GroupDim.dbf can not be opened the links are kept as they are
// (and logged). A group whose ID is 0 first gets a new key and its ID, under the table lock, so
// that two programs never hand out one key. On failure nothing is posted and the group keeps its
// key and ID; the table layer's error (or EGroupStoreError) passes on. A stored group gets only
// the values that differ; when none does, nothing is written and false is answered.
bool StoreGroup(TTable &groups, TGroupData &group, TGroupsList &list, const TGroupDimensions *dimensions = nullptr);

// Marks the groups deleted in their records and in memory, as one change; a group whose key the
// table has no record of is left as it is. Answers how many were marked. A row another program
// holds leaves every group and record as it was and passes the table layer's error on.
int WriteGroupsDeleted(TTable &groups, const QList<TGroupData *> &branch, const TGroupsList &list);

// The dimensions GroupDim.dbf of the retail folder links to the group key; empty for an empty key
// or a table that can not be read.
QList<int> ReadGroupDimensions(const QString &retailPath, const QString &key);

// The bit of a business unit in a group's mask: bit n-1 for unit n (1 to 64); the common unit 0
// has bit 31, where the tills' 32-bit masks kept it. 0 for any other number.
quint64 BusinessUnitBit(int unit);
// Whether a user of the business-unit mask `userMask` (bit n-1 for unit n; -1 every unit) works
// for the unit; always for the common unit 0.
bool UserSeesBusinessUnit(int unit, qint64 userMask);

} // namespace GroupStore
