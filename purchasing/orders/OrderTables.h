#pragma once
#include "platform/db/FieldDefs.h"
#include "platform/db/Table.h"

#include <QString>
#include <QUuid>
#include <initializer_list>
#include <vector>

// The layout of the order tables, shared by the order data module and the order model.
namespace OrderTables {

constexpr const char *OrdersTableName = "rtOrders.DBF";
constexpr const char *LinesTableName = "rtOrdDetls.DBF";
constexpr const char *SuppliersTableName = "rtOrdSupDt.DBF";

struct TOrderFieldDef {
    const char *Name;
    TFieldType Type;
    int Size = 0;
    bool Optional = false;
};

const std::vector<TOrderFieldDef> &HeaderFields();
const std::vector<TOrderFieldDef> &LineFields();
const std::vector<TOrderFieldDef> &SupplierFields();

// Every field of `fields` that is not optional must be there, each with a type of the same kind
// (number, text, date, logical): a table of another layout is refused before anything is read
// from or written to it. Raises an Exception naming the field.
void CheckLayout(TTable &table, const std::vector<TOrderFieldDef> &fields);
// Makes the empty table with `fields` and an index on each field of `indexes`.
void CreateTable(const QString &folder, const QString &name, const std::vector<TOrderFieldDef> &fields,
                 std::initializer_list<const char *> indexes);
// A GUID in its braced upper-case text form; empty for the null GUID.
QString GuidText(const QUuid &guid);

// Takes the lock of every given record, or none: a row that another program holds fails the
// whole save before anything is written.
class TRowLocks {
public:
    ~TRowLocks() { Release(); }
    void Lock(TTable &table, qint64 recNo)
    {
        table.LockRecord(recNo);
        FHeld.push_back({&table, recNo});
    }
    void Release()
    {
        for (const auto &[table, recNo] : FHeld) {
            try {
                table->UnlockRecord(recNo);
            } catch (const std::exception &) {
                // a record written since is unlocked by its Post
            }
        }
        FHeld.clear();
    }

private:
    std::vector<std::pair<TTable *, qint64>> FHeld;
};

// "Can not <operation>. Reason: <table>: <cause>", translated.
QString Failure(const QString &operation, const QString &table, const QString &cause);

} // namespace OrderTables
