#pragma once
#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TTable;

// One change over several rows and tables (a document with its lines, an acceptance that makes an
// order and a delivery, a key exchange), written whole or not at all, also when the process is
// killed half way:
//
//   TTableChange change(QStringLiteral("stock count 12"));
//   detail.SetRecNo(row); detail.Edit(); ...set fields...; change.Post(detail);
//   detail.Append(); ...set fields...; change.Post(detail);
//   change.Delete(detail, otherRow);
//   header.Edit(); header.FieldByName("STATE").SetAsInteger(1); change.Post(header);   // state last
//   change.Commit();
//
// Post takes the table's edit in progress: every value was checked by the field as it was set, an
// edited record keeps the lock its Edit took, and nothing is written yet (the table is back in
// browse mode, its cursor where it was). Delete takes the record's lock at once. Commit then
// takes the table lock of every table (in one order, waiting as an append waits), checks what
// only the tables can tell (a Paradox key already there, a record changed meanwhile, room for the
// new rows), stores the memo and blob values, writes the change record (what will be written and
// what it replaces, flushed to disk) beside the first table, writes the rows in the order they
// were given, removes the record and lets go. Whatever fails before the first row is written
// leaves every table as it was; a failure while writing takes back what was written. A process
// killed while writing leaves the record behind: the next open of any table of the change, or the
// program's start, finishes the change from it (or takes it back where a row was changed
// meanwhile) and logs what it did.
//
// Rows are found again by their number in a dBASE table (no writer moves them there) and by their
// primary key, or their whole content, in a Paradox table (whose inserts and deletes move the
// numbers behind them). A change of new rows to a single dBASE table alone needs no record: they go
// in with one write, then the header's count (see TTableFile::AppendRecords).
//
// Each table takes part through one TTable object, which stays open until Commit or until the
// change is dropped; a change dropped without Commit writes nothing and lets go of its locks.
class TTableChange {
public:
    explicit TTableChange(const QString &description = QString());
    ~TTableChange();
    TTableChange(const TTableChange &) = delete;
    TTableChange &operator=(const TTableChange &) = delete;

    // Takes the table locks of `tables` at once, in the order of their paths (waiting as Commit
    // does), reads each table again, and holds the locks to the end of the change: what decides
    // it (a new number, the rows found under a number, a document's stored state) is read under
    // them, and nobody writes those tables in between. A text longer than a field of these tables
    // then refuses the value (TTable::SetStrictText) instead of being cut.
    //
    // A change made while another change of this thread has begun joins that one: what it is
    // given goes to the outer change, its Begin adds to the outer's locks, its Commit writes
    // nothing (the outer's Commit writes it all), its Cancel leaves what it gave to the outer's
    // caller, and its work after the commit runs after the outer's.
    void Begin(const std::vector<TTable *> &tables);
    bool Joined() const { return FOuter != nullptr; }

    // Takes the edit in progress of `table` (after Edit or Append and its field values) into the
    // change.
    void Post(TTable &table);
    // The current record of `table`, or record `recNo`, is deleted by the change; its lock is
    // taken now (RecordLocked when another program holds it).
    void Delete(TTable &table);
    void Delete(TTable &table, qint64 recNo);
    // Takes the edit in progress of `table` (after Edit and its field values) into the change as
    // the record deleted with those values: a dBASE record keeps them behind its deletion mark
    // (who deleted it, say), written with the mark in one write. Memo and blob values can not be
    // changed this way. A plain Delete of an edited record drops the edit.
    void PostDeleted(TTable &table);
    // Raises EDBEngineError (TableFull) when a table can not take the rows the change adds, as
    // the tables were last read; writes nothing. For a caller that writes something for good before
    // Commit (a number taken); Commit asks again under the table locks.
    void CheckRoom() const;
    // Writes the change (see above); an empty change writes nothing. The change is empty again
    // afterwards, whether it succeeded or not.
    void Commit();
    // Drops what was given and lets go of the record locks taken for it.
    void Cancel();
    // Runs `work` once the change is written (after a Commit that succeeds, in the order given),
    // never when it fails or is dropped: a cache of what the change writes is renewed there.
    // The work must not throw.
    void AfterCommit(std::function<void()> work);

    bool IsEmpty() const;
    int RowCount() const;
    const QString &Description() const { return FDescription; }

private:
    struct TRow;
    void Release();
    TRow *Staged(const TTable &table, qint64 recNo) const;
    void JoinReplacedKeys();
    QString FDescription;
    TTableChange *FOuter = nullptr;         // the change of this thread this one joined
    std::vector<TTable *> FStrict;          // tables Begin set to refuse texts too long
    std::vector<std::unique_ptr<TRow>> FRows;
    std::vector<TTable *> FLockedHere;     // tables whose lock Commit took (not one held around it)
    QHash<QPair<const TTable *, qint64>, TRow *> FStaged;   // rows changed or deleted, by table and number
    std::vector<std::function<void()>> FAfterCommit;
};

// What a killed change left behind, found and finished.
//
// The records and notes lie in a folder that every station and till can write, so recovery
// reads them as outside input: a table is a plain file name inside its folder (no separator, no
// link), the record's other folders are taken only where they lie in one of the program's
// database folders (of any session) or a folder handed to AddKnownFolder, or below one, every
// image has its table's record size and every row number fits its table. A record that does not
// add up is renamed inside its own folder ("….chg.aside"), logged with the reason, and nothing
// is written; a note names only its own record.
namespace TableChanges {

// The folder beside the tables that holds the records of changes under way.
QString RecordFolder(const QString &tableFolder);
// Finishes (or takes back) every change that a killed process left in `folder`, or that names a
// table in it; returns how many. Changes still under way in a running process are left alone.
// Cheap when there are none (one look at the folder). Called by every TTable::Open for its
// table's folder, by every take of a table lock there, and by the program's start for each
// database folder.
int RecoverFolder(const QString &folder);
// Whether a record or note waits in `folder` (one look while there is none); false while this
// thread finishes a change.
bool Pending(const QString &folder);
// A folder (and the folders below it) that changes over several folders may name besides the
// databases of the sessions.
void AddKnownFolder(const QString &folder);

} // namespace TableChanges
