#pragma once
#include "foundation/DocumentSave.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"

#include <QString>
#include <QUuid>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

class TKeyGen;
class TTable;
class TTableChange;

// What the document tables of the stock folder (orders, deliveries, supplier invoices) share: their layouts,
// how they are made, opened and checked, how their failures read, the row locks of a save and the
// steps of a change that writes a document whole.
namespace StockTables {

struct TStockFieldDef {
    const char *Name;
    TFieldType Type;
    int Size = 0;
    bool Optional = false;
};

// "Can not <operation>. Reason: <table>: <cause>", translated.
QString Failure(const QString &operation, const QString &table, const QString &cause);

// Every field a model writes must be there with a kind that holds its values (number, text,
// date, logical); raises an Exception naming the first field that is missing or of another kind.
void CheckLayout(TTable &table, const std::vector<TStockFieldDef> &fields);

// The same for fields reached by position: the field at each position must be of that kind.
void CheckLayoutAt(TTable &table, const std::vector<std::pair<int, TFieldType>> &fields);

// Makes an empty table with an index on each field of `indexes`.
void CreateTable(const QString &folder, const QString &name, const std::vector<TStockFieldDef> &fields,
                 std::initializer_list<const char *> indexes);

// Makes an empty table `name` in `folder` with the fields and indexes `define` gives it, so that
// no reader, and no kill, ever leaves it cut short: it is built in a hidden folder beside the
// tables (one file system, which the readers of the folder pass over) and its files are renamed
// into place, the table's own file last. A table of that name that is in use is not replaced.
void CreateTableWhole(const QString &folder, const QString &name, const std::function<void(TTable &)> &define);

// Opens the table on `index` (none when empty); any failure raises `Error` with
// Failure(operation, name, cause). With `fields` the layout is checked too.
template <class Error>
void OpenTable(TTable &table, const QString &folder, const QString &name, const QString &index, bool readOnly,
               const QString &operation, const std::vector<TStockFieldDef> *fields = nullptr);
void OpenTableOrThrow(TTable &table, const QString &folder, const QString &name, const QString &index, bool readOnly,
                      const std::vector<TStockFieldDef> *fields);

// Opens the table read-only and hands every record to `row`; any failure but an `Error` that `row`
// raised itself becomes an `Error` with Failure(operation, name, cause).
template <class Error, class Row>
void ReadTable(const QString &folder, const QString &name, const std::vector<TStockFieldDef> &fields, const QString &operation,
               Row &&row);

// Runs one step of a change: an `Error` passes as it is, any other failure becomes an `Error` with
// Failure(operation, table, cause).
template <class Error, class Work>
void RunStep(const QString &operation, const QString &table, Work &&work)
{
    try {
        work();
    } catch (const Error &) {
        throw;
    } catch (const std::exception &error) {
        throw Error(Failure(operation, table, QString::fromUtf8(error.what())));
    }
}

// The records whose key field holds `key`, in a table open on an index over that one field, in
// index order.
std::vector<qint64> RowsOf(TTable &table, int key);

// Gives `change` the deletion of every record found by RowsOf(table, key): the rows a killed run
// left under a document number just taken, or the rows a document replaces.
void DeleteRowsOf(TTableChange &change, TTable &table, int key);

// Takes `count` row IDs of the table's counter (folder key "StockDir") for good, with one write of
// the counter, before the change that appends the rows is written: a change that fails then
// leaves a gap in the IDs, never an ID that two rows share. The first of them; 0 when `count` is
// 0. Failures raise.
int ReserveRowIDs(TKeyGen &keys, const QString &tableName, int count);

// The text of a change that could not be written: Failure(operation, the table the failure
// concerns, else `table`, cause).
QString ChangeFailure(const QString &operation, const QString &table, const std::exception &error);

// Writes the change; a failure raises `Error` with ChangeFailure, every table as it was.
template <class Error>
void CommitChange(TTableChange &change, const QString &operation, const QString &table);

// Deletes a document whole through the document layer: its header row (found by ID, its STATE read again under
// the row's lock) and its line rows (`lines` open on the index over the document's ID). False,
// nothing written, when the header is not there or not in `state`. A row another program holds
// or a failed write raise `Error` with Failure(operation, table, cause) and delete nothing.
template <class Error>
bool DeleteDocument(TTable &header, TTable &lines, int id, int state, const QString &operation);

// Moves a stored document from a state `from` accepts to `to` (closing an accepted one), with what
// `fill` sets beside it, through the document layer: the header held and its state read again
// under its lock. False, nothing written, when the document is not there or `from` refuses its
// state. A row another program holds or a failed write raise `Error`.
template <class Error>
bool ChangeState(TTable &header, int id, const std::function<bool(int state)> &from, int to, const QString &operation,
                 const std::function<void(TTable &header)> &fill);

// A document number of `prefix` and the ID that fits `width` characters (0: any length). When the
// two do not fit, the prefix gives way at its end, then also its digits at the end of what is
// kept, so that the ID reads off the number's end: two IDs never share a number, neither with
// each other nor with a number of the whole prefix. Empty when no such number fits (an ID longer
// than the field, or an all-digit prefix that the ID starts with).
QString FittedDocumentNumber(const QString &prefix, qint64 id, int width);

// The braced, upper-case text of a GUID; empty for the null GUID.
QString GuidText(const QUuid &guid);

// Takes the lock of every given record, or none: a row that another program holds fails the
// whole save before anything is written.
class TRowLocks {
public:
    TRowLocks() = default;
    TRowLocks(const TRowLocks &) = delete;
    TRowLocks &operator=(const TRowLocks &) = delete;
    ~TRowLocks() { Release(); }
    void Lock(TTable &table, qint64 recNo);
    void Release();

private:
    std::vector<std::pair<TTable *, qint64>> FHeld;
};

template <class Error>
void CommitChange(TTableChange &change, const QString &operation, const QString &table)
{
    try {
        change.Commit();
    } catch (const std::exception &error) {
        throw Error(ChangeFailure(operation, table, error));
    }
}

template <class Error>
bool DeleteDocument(TTable &header, TTable &lines, int id, int state, const QString &operation)
{
    TDocumentSaveAs<Error> save(operation, header);
    save.AddLines(lines, lines.IndexFieldNames());
    save.Begin();
    if (!save.Hold(id, {}, {}) || save.Stored().State != state)
        return false;
    save.CommitErase();
    return true;
}

template <class Error>
bool ChangeState(TTable &header, int id, const std::function<bool(int state)> &from, int to, const QString &operation,
                 const std::function<void(TTable &header)> &fill)
{
    TDocumentSaveAs<Error> save(operation, header);
    save.Begin();
    if (!save.Hold(id, {}, {}) || !from(save.Stored().State))
        return false;
    save.Commit(to, fill);
    return true;
}

template <class Error>
void OpenTable(TTable &table, const QString &folder, const QString &name, const QString &index, bool readOnly,
               const QString &operation, const std::vector<TStockFieldDef> *fields)
{
    try {
        OpenTableOrThrow(table, folder, name, index, readOnly, fields);
    } catch (const std::exception &error) {
        throw Error(Failure(operation, name, QString::fromUtf8(error.what())));
    }
}

template <class Error, class Row>
void ReadTable(const QString &folder, const QString &name, const std::vector<TStockFieldDef> &fields, const QString &operation,
               Row &&row)
{
    TTable table;
    OpenTable<Error>(table, folder, name, QString(), true, operation, &fields);
    try {
        for (table.First(); !table.Eof(); table.Next())
            row(table);
    } catch (const Error &) {
        throw;
    } catch (const std::exception &error) {
        throw Error(Failure(operation, name, QString::fromUtf8(error.what())));
    }
}

} // namespace StockTables
