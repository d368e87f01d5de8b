#pragma once
#include "platform/db/ColumnDecoder.h"
#include "platform/db/Expression.h"
#include "platform/db/FieldDefs.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class TMemIndex;
class TSession;
class TTable;
class TTableFile;
struct TTableFormat;
struct TTableOpenOptions;
struct TWriteEvent;
namespace TableChangeDetail {
class TRowWriter;
}

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// The kind of table a name without extension stands for.
enum TTableType { ttDefault, ttDBase, ttParadox };

enum TLocateOption {
    loCaseInsensitive = 1,
    loPartialKey = 2,
};
using TLocateOptions = unsigned;

// One field of an open table, read from and written to the table's current record. Reading a
// field of a table without a current record gives Null; writing needs edit or insert mode. The
// table owns its fields from Open to Close.
class TField {
public:
    const QString &FieldName() const;
    TFieldType DataType() const;
    int Size() const;           // width as stored (characters of a text field)
    int Decimals() const;
    char PhysicalType() const;  // the format's own type code
    int Index() const { return FIndex; }           // 0-based position
    int FieldNo() const { return FIndex + 1; }
    TTable &DataSet() const { return *FTable; }

    bool IsNull() const;
    // Typed by the logical type: QString, int, qint64, double, bool, QDate, QDateTime, QByteArray;
    // an invalid QVariant is Null.
    QVariant Value() const;
    QVariant AsVariant() const { return Value(); }
    QString AsString() const;
    // AsString into `into`, reusing its buffer: a loop over many records decodes without allocating.
    void ReadString(QString &into) const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QDate AsDate() const;
    QDateTime AsQDateTime() const;
    // A day number: days since 30 December 1899, the time of day as fraction.
    double AsDateTime() const;
    // The value times 10000, exact for stored decimals (the raw form of a Money amount).
    qint64 AsCurrencyRaw() const;
    QByteArray AsBytes() const;
    // A memo's bytes as the file holds them, without the code page (text in another character set).
    QByteArray AsRawBytes() const;

    void SetValue(const QVariant &value);
    // Whether SetValue would take the value (a number within the field's width and type, a date,
    // text in the table's code page), without writing anything; when not, `reason` says why. A
    // memo or blob takes any value here.
    bool CanHold(const QVariant &value, QString *reason = nullptr) const;
    void Clear() { SetValue(QVariant()); }
    void SetAsString(const QString &value) { SetValue(value); }
    void SetAsInteger(qint64 value) { SetValue(QVariant(value)); }
    void SetAsFloat(double value) { SetValue(QVariant(value)); }
    void SetAsBoolean(bool value) { SetValue(QVariant(value)); }
    void SetAsDate(const QDate &value) { SetValue(QVariant(value)); }
    void SetAsQDateTime(const QDateTime &value) { SetValue(QVariant(value)); }
    void SetAsDateTime(double dayNumber);
    void SetAsCurrencyRaw(qint64 raw);
    void SetAsBytes(const QByteArray &value) { SetValue(QVariant(value)); }
    // Stores a memo's bytes as they are, without the code page.
    void SetAsRawBytes(const QByteArray &value);

private:
    friend class TTable;
    TField(TTable *table, int index, const TColumnDecoder &column) : FTable(table), FIndex(index), FColumn(column) {}
    template <typename T>
    T Read(T (TTableFile::*read)(const char *, int, bool *), T fallback) const;
    // The typed reads past the column decoder: no current record, a pending value, a value that
    // is not well formed (the table file's readers raise its error), a type without a decoder.
    qint64 ReadLargeInt() const;
    [[noreturn]] void NotAnInt(qint64 value) const;
    double ReadFloat() const;
    void ReadStringSlow(QString &into) const;
    bool ReadBoolean() const;
    QDate ReadDate() const;
    qint64 ReadCurrencyRaw() const;
    const char *Source(std::optional<QVariant> &pending) const;
    TTable *FTable;
    int FIndex;
    TColumnDecoder FColumn;     // resolved when the table opens
};

// A table: a cursor over the records of one table file, in physical order or in the order of an
// index, optionally restricted to a key range and filtered; with the engine's editing protocol
// (Edit locks the record until Post or Cancel, Append adds a record at the end under the table
// lock). RecNo is the physical, 1-based record number (for a Paradox table the sequence number,
// which an insert or delete in key order shifts). What was read is kept only until Refresh:
// call it to see other programs' writes. Errors raise EDBEngineError.
class TTable {
public:
    explicit TTable(TSession *session = nullptr);
    ~TTable();
    TTable(const TTable &) = delete;
    TTable &operator=(const TTable &) = delete;

    // --- where the table is ---
    void SetSession(TSession *session);
    TSession &Session() const { return *FSession; }
    // A database name of the session, or a folder (Windows or local path).
    void SetDatabaseName(const QString &name);
    const QString &DatabaseName() const { return FDatabaseName; }
    // A file name, with or without extension, or a full path.
    void SetTableName(const QString &name);
    const QString &TableName() const { return FTableName; }
    // What a name without extension means: ttDBase ".DBF", ttParadox ".DB"; ttDefault the one
    // of the two that exists, else ".DBF".
    void SetTableType(TTableType type);
    TTableType TableType() const { return FTableType; }
    // The table's local file, found without regard to letter case.
    QString FullPath() const;
    bool Exists() const;

    void SetExclusive(bool exclusive);
    bool Exclusive() const { return FExclusive; }
    void SetReadOnly(bool readOnly);
    bool ReadOnly() const { return FReadOnly; }
    // For a read-only table of which a reader wants a few records (set before Open): a Paradox
    // table then holds only the records `keep` accepts (TTableOpenOptions::KeepRecord); a dBASE
    // table holds them all, so the reader still checks each record it visits.
    void SetKeepRecords(std::function<bool(TTableFile &file, const char *record)> keep) { FKeepRecords = std::move(keep); }
    // For a read-only table a reader builds its own objects from (set before Open): each record is
    // handed to `visit`, numbered from 1, at Open and at each Refresh; number 1 starts the table
    // over. A Paradox table hands over its chain as it reads it and holds no records
    // (TTableOpenOptions::VisitRecord); a dBASE table's records are visited after it is read.
    // During the call the table stands on the record: its fields read it, RecNo is `number`; at
    // Open the table is not open yet, so only its fields are to be read then.
    void SetVisitRecords(std::function<void(TTableFile &file, qint64 number, const char *record)> visit)
    {
        FVisitRecords = std::move(visit);
    }
    // For a read-only table that serves lookups by primary key: a keyed Paradox table holds only
    // the records whose leading key fields hold `values`, read from the few blocks its primary
    // index names (TTableOpenOptions::KeepKeys), so a lookup costs a block, not the table; other
    // tables hold every record, so the reader still finds its record with Locate. Set before Open,
    // or while open, which reads the table again for the new key. No values: no lookup (the table
    // is read whole).
    void SetKeepKey(const QVariantList &values);
    // The same for several keys at once: the records of any of `keys`, in key order, read from the
    // blocks of each (a few blocks a key), or in one pass over the table that keeps those records
    // alone when the primary index can not tell where they are.
    void SetKeepKeys(const QList<QVariantList> &keys);

    // --- structure ---
    // Definitions for CreateTable; filled from the table when it opens.
    TFieldDefs &FieldDefs() { return FFieldDefs; }
    TIndexDefs &IndexDefs() { return FIndexDefs; }
    // The dBASE level of tables this object creates (3 unless set).
    void SetTableLevel(int level) { FTableLevel = level; }
    int TableLevel() const { return FTableLevel; }
    // The data blocks of Paradox tables this object creates, in bytes (0, the default: 4096): a
    // table holds at most 65,534 blocks of records (TTableFile::RecordLimit).
    void SetBlockSize(int bytes) { FBlockSize = bytes; }
    // Creates the table from FieldDefs and IndexDefs, replacing an existing table of that name.
    void CreateTable();
    // Creates an empty table with this (open) table's structure and indexes; refuses to replace
    // an existing table.
    void CreateSameTable(const QString &databaseNameOrFolder, const QString &tableName);
    // Removes every record (needs the table exclusively; opens it so when closed).
    void EmptyTable();
    // Removes the deleted records for good (needs the table exclusively; opens it so when closed).
    void Pack();
    // Adds an index definition to the table (needs the table exclusively; opens it so when closed).
    void AddIndex(const QString &name, const QString &fields, TIndexOptions options = 0, const QString &descFields = QString());
    void AddIndex(const TIndexDef &def);

    // Checks the table's index files (a dBASE production index, a Paradox table's primary and
    // secondary index files) against its records: every record in each index once, in key order.
    // Returns the problems found, none when they match. Opens the table for it when it is closed.
    QStringList CheckIndexFiles();
    // Builds the index files anew from the records, as after damage (opens the table when closed).
    void RepairIndexFiles();

    // --- open and close ---
    void Open();
    void Close();
    void SetActive(bool active);
    bool Active() const { return FState != dsInactive; }
    TDataSetState State() const { return FState; }

    // --- navigation ---
    void First();
    void Last();
    void Next();
    void Prior();
    // Moves up to `distance` records (negative: backwards); returns how many it moved.
    int MoveBy(int distance);
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    bool IsEmpty() const { return FRecNo == 0 && FState != dsInsert; }
    // The physical record number of the current record; -1 while inserting, 0 when there is none.
    qint64 RecNo() const;
    // Goes to the record with that physical number, whatever the index, range or filter; raises
    // EndOfFile or BeginningOfFile when the number lies outside the table and RecordDeleted for a
    // deleted record, leaving the cursor where it was.
    void SetRecNo(qint64 recNo);
    // The number of records: the physical count when neither a range nor a filter applies (deleted
    // records included, as their numbers are), else the records the cursor can reach.
    qint64 RecordCount();
    // Reads the table again: other programs' writes become visible. The cursor stays on its record
    // when it still can.
    void Refresh();

    // --- fields ---
    int FieldCount() const { return int(FFields.size()); }
    TField &Fields(int index);
    TField *FindField(const QString &name);
    // Throws EDBEngineError (FieldNotFound) when the table has no such field.
    TField &FieldByName(const QString &name);

    // --- searching ---
    // Finds the first record (in the current order, range and filter) whose fields "A;B" hold
    // the values; the cursor moves there. False (cursor unchanged) when none does.
    bool Locate(const QString &fields, const QVariantList &values, TLocateOptions options = 0);
    // On the active index: the first record whose key equals the values (one per key part, from
    // the first); false when none does (cursor unchanged).
    bool FindKey(const QVariantList &values);
    // On the active index: the first record whose key is not below the values (the last record,
    // Eof set, when all are below).
    void FindNearest(const QVariantList &values);
    // On the active index: only records whose key lies between the two keys, inclusive; a key with
    // fewer values than parts compares on the parts given. Setting the same range again leaves
    // the cursor where it is.
    void SetRange(const QVariantList &start, const QVariantList &end);
    void CancelRange();
    bool RangeActive() const { return FRangeActive; }

    // The active index by name (a tag of the production index, or an index added with AddIndex);
    // empty for physical order.
    void SetIndexName(const QString &name);
    const QString &IndexName() const { return FIndexName; }
    // The active index by field names ("A;B"), kept in memory for as long as the table is open.
    void SetIndexFieldNames(const QString &names);
    const QString &IndexFieldNames() const { return FIndexFieldNames; }
    QStringList IndexNames();
    QList<TIndexDef> IndexDefinitions();

    // Filter text of the engine's form: "N_GROUP = 5", "NOT L_DELETED", "(ID = 3) AND (STATE = 2)",
    // "C_NAME = 'AB*'". Takes effect while Filtered is true, as does the filter callback.
    void SetFilter(const QString &text);
    const QString &Filter() const { return FFilterText; }
    void SetFiltered(bool filtered);
    bool Filtered() const { return FFiltered; }
    void SetFilterOptions(TFilterOptions options);
    TFilterOptions FilterOptions() const { return FFilterOptions; }
    // Called with the table positioned on each candidate record; false hides the record.
    void SetOnFilterRecord(std::function<bool(TTable &)> callback);

    // --- editing ---
    void Append();
    void Insert() { Append(); }
    // Called by Append (and so by Insert, and by Edit on an empty table) before the new record is
    // begun; a handler that raises, EAbort for a silent refusal, leaves the table as it was.
    void SetBeforeInsert(std::function<void(TTable &)> handler) { FBeforeInsert = std::move(handler); }
    // Locks the current record (EDBEngineError RecordLocked, "Record locked by another user."
    // when another program or table object holds it) and reads it again from the file.
    void Edit();
    // Edit, waiting up to the session's LockWaitMs for a record that another program holds for a
    // moment (a counter row between its read and its write), in the system's lock wait; then
    // RecordLocked as Edit.
    void EditWaiting();
    void Post();
    void Cancel();
    // Locks, marks the current record deleted and moves to the next record.
    void Delete();
    // Posts a record in edit or insert mode when it was changed, else cancels the edit.
    void CheckBrowseMode();
    // Writes reach the file when they are posted; nothing waits in a buffer of this layer, so
    // there is nothing left to flush (kept for callers written against the engine's call).
    void FlushBuffers() { CheckActive(); }
    // Holds the table lock over several writes (a record and the rows that belong to it): other
    // programs' appends and index edits wait meanwhile. Waits up to the session's LockWaitMs, then
    // throws EDBEngineError RecordLocked "Table is busy."; a second call while held does nothing.
    // Closing the table lets go too. A lock the file holds already (an outer holder's) is left to
    // that holder.
    void LockTable();
    void UnlockTable();
    bool TableLocked() const { return FTableLockHeld; }
    // Takes the lock of record `recNo` without editing it, as Edit would (RecordLocked, "Record
    // locked by another user.", when another program or table object holds it), so that a change
    // of several rows can hold every lock before it writes the first. An Edit or Delete of the
    // record through this table keeps the lock until its Post (Cancel lets go); UnlockRecord, or
    // closing the table, lets go of a record that was not written.
    void LockRecord(qint64 recNo);
    void UnlockRecord(qint64 recNo);
    // Takes the lock of record `recNo` at once, as LockRecord (RecordLocked when another program or
    // table object holds it), and keeps it across edits of the record and changes that write it:
    // their Post, Cancel and end leave it held until ReleaseRecord or the table closes. For a run
    // of several changes of one dBASE row that others must not act on meanwhile; the system lets
    // go of it when the process ends.
    void KeepRecord(qint64 recNo);
    void ReleaseRecord(qint64 recNo);
    bool RecordKept(qint64 recNo) const { return FKeptRecords.contains(recNo); }
    bool Modified() const { return FModified; }
    // While on, a text longer than its field refuses the value (InvalidValue, naming the field, its
    // width and the text) instead of being cut to the field's width as the engine does: a
    // document's number or reference is then never stored cut.
    void SetStrictText(bool strict) { FStrictText = strict; }
    bool StrictText() const { return FStrictText; }

    // The open table file, for readers that go by record number (SQL over tables).
    TTableFile *File() const { return FFile.get(); }
    // The bytes of the current record as the fields read them (null without one), for a reader
    // that decodes many columns of each record with the file's column decoders (TTableFile::Column).
    const char *CurrentRecord() const { return FRecordPtr; }

private:
    friend class TField;
    friend class TTableChange;
    friend class TTableChangeRecovery;
    friend class TableChangeDetail::TRowWriter;
    struct TIndexEntry {
        std::unique_ptr<TMemIndex> Index;
        bool Built = false;
        bool Stale = false;
    };

    void CheckActive() const;
    void CheckInactive(const QString &action) const;
    void CheckEditing() const;
    void EditLocked(int waitMs);
    // Lets go of a record's lock in the file unless KeepRecord keeps it.
    void LetGoRecord(qint64 recNo);
    TTableOpenOptions OpenOptions(bool exclusive) const;
    const TTableFormat &FormatOf(const QString &path, bool mustExist) const;
    std::unique_ptr<TTableFile> OpenFileExclusively();
    void ChangeIndex(const QString &name, const QString &fieldNames);
    QByteArray ActiveKey(const QVariantList &values);
    bool FindThroughIndexFile(const QByteArray &key);
    void NotifyWrite(TWriteEvent &event, qint64 recNo);
    void DescribeWrite(TWriteEvent &event, qint64 recNo) const;
    // Writes a record (recNo 0 appends) and keeps the indexes in step; the cursor is left alone.
    // `stored` gets an appended record as the file holds it.
    qint64 StoreImage(qint64 recNo, const QByteArray &old, const QByteArray &record, TWriteEvent &event,
                      QByteArray *stored = nullptr);
    void SettleFrom(qint64 from);
    // Puts the cursor back on its record when it is still there and visible, else on the next.
    void Reposition();
    // Hands a read-only table that holds its records (dBASE) to FVisitRecords.
    void VisitHeldRecords();
    // Hands one record to FVisitRecords with the table standing on it.
    void VisitRecord(TTableFile &file, qint64 number, const char *record);
    void MakeFields();
    void RewriteWhole(void (TTableFile::*operation)());
    const char *RecordPtr() const { return FRecordPtr; }
    void SetFieldValue(int index, const QVariant &value);
    void SetFieldCurrencyRaw(int index, qint64 raw);
    QVariant PendingBlob(int index, bool *found) const;

    // For a change of several rows (TTableChange): the edit in progress is handed over (its record
    // as set, the record as read, the blobs not yet stored) and the table is back in browse mode,
    // an edited record's lock held until UnlockRecord.
    struct THandedEdit {
        qint64 RecNo = 0;           // 0 for a new record
        QByteArray Old;
        QByteArray Record;
        QHash<int, QVariant> Blobs;
        QSet<int> RawBlobs;
    };
    THandedEdit HandOverEdit();
    // Stores the blobs of a handed-over edit and points `record` at them.
    void StoreBlobs(QByteArray &record, const QHash<int, QVariant> &blobs, const QSet<int> &rawBlobs);
    // Writes a whole record as Post does, without the edit protocol (the caller holds the locks);
    // recNo 0 appends. Returns the record's number; `event` is filled for the write observers.
    qint64 WriteImage(qint64 recNo, const QByteArray &old, const QByteArray &record, TWriteEvent &event);
    // Appends the records in one go (see TTableFile::AppendRecords); returns the first's number.
    qint64 AppendImages(const QByteArray &records, qint64 count, std::vector<TWriteEvent> &events);
    // Marks a record deleted as Delete does (the caller holds the locks). With `values` (a whole
    // record image) a dBASE record is written with those values and marked deleted in one write;
    // a Paradox record leaves the file, so its values go with it.
    void DeleteImage(qint64 recNo, TWriteEvent &event, const QByteArray &values = QByteArray());
    // Reads the file's header again under the table lock (another program may have written since
    // this object last looked); what it kept in memory is read again where the file changed.
    void RefreshForChange();

    // Cursor positions: record numbers in physical order, index positions in index order.
    bool UsesIndex() const { return FActiveIndex != nullptr; }
    bool FilterActive() const { return FFiltered && (FFilterExpression || FOnFilterRecord); }
    TMemIndex &ReadyIndex(TIndexEntry &entry);
    void PrepareActiveIndex();
    qint64 LowPos();
    qint64 HighPos();
    qint64 RecAt(qint64 pos) const;
    qint64 CurrentPos();
    bool Accept(qint64 recNo, const char *record);
    bool SeekForward(qint64 from);
    bool SeekBackward(qint64 from);
    void LandOn(qint64 recNo, const char *record, qint64 pos);
    void SetEmpty();
    void ApplyIndex();
    void LoadIndexDefinitions();
    TIndexEntry &IndexEntryFor(const TIndexDef &def);
    void ParseFilter();
    // The indexes follow a write: the record numbered `from` before it (0 for an append) is
    // numbered `to` after it (0 when the file took it out of the numbering) and holds `record`.
    void AfterWrite(qint64 from, qint64 to, const char *record, bool countJumped);
    QVariantList RecordValues(const char *record);
    bool FieldMatches(const char *record, int field, const QVariant &value, TLocateOptions options);

    TSession *FSession;
    QString FDatabaseName;
    QString FTableName;
    TTableType FTableType = ttDefault;
    bool FExclusive = false;
    bool FReadOnly = false;
    std::function<bool(TTableFile &, const char *)> FKeepRecords;
    std::function<void(TTableFile &, qint64, const char *)> FVisitRecords;
    QList<QVariantList> FKeepKeys;
    int FTableLevel = 3;
    int FBlockSize = 0;
    TFieldDefs FFieldDefs;
    TIndexDefs FIndexDefs;

    std::unique_ptr<TTableFile> FFile;
    quint64 FNumbering = 0;     // the file's NumberingGeneration as the indexes know it
    std::vector<std::unique_ptr<TField>> FFields;
    TDataSetState FState = dsInactive;
    qint64 FRecNo = 0;
    bool FBof = true;
    bool FEof = true;
    std::vector<char> FCurrent;
    std::vector<char> FEditBuffer;
    std::vector<char> FOldRecord;
    const char *FRecordPtr = nullptr;
    QHash<int, QVariant> FPendingBlobs;
    QSet<int> FRawBlobs;        // pending blobs given as raw bytes
    bool FModified = false;
    bool FStrictText = false;
    qint64 FLockedRecNo = 0;
    bool FTableLockHeld = false;
    bool FTableLockBorrowed = false;   // held by the file before LockTable: left to its holder
    QSet<qint64> FHeldRecords;   // locked by LockRecord
    QSet<qint64> FKeptRecords;   // locked by KeepRecord: edits and changes leave them held

    QString FIndexName;
    QString FIndexFieldNames;
    QList<TIndexDef> FIndexDefinitions;
    bool FIndexDefinitionsLoaded = false;
    std::map<QString, TIndexEntry> FIndexes;     // by upper-case name; field lists as "#A;B"
    TMemIndex *FActiveIndex = nullptr;
    TIndexEntry *FActiveEntry = nullptr;
    qint64 FOrderPos = -1;
    quint64 FOrderGeneration = 0;
    bool FRangeActive = false;
    QByteArray FRangeStart;
    QByteArray FRangeEnd;
    qint64 FRangeLow = 0;
    qint64 FRangeHigh = 0;
    quint64 FRangeGeneration = ~0ULL;

    QString FFilterText;
    bool FFiltered = false;
    TFilterOptions FFilterOptions = 0;
    std::unique_ptr<TExpression> FFilterExpression;
    std::function<bool(TTable &)> FOnFilterRecord;
    std::function<void(TTable &)> FBeforeInsert;
    qint64 FFilterRecNo = 0;       // the candidate while the filter callback runs
};

// The typed reads of a scan: the column decoder on the current record, inline; anything else
// goes to the general path.
inline qint64 TField::AsLargeInt() const
{
    if (const char *record = FTable->RecordPtr(); record && FColumn.Integer)
        if (qint64 value = 0; FColumn.Integer(FColumn, record, value))
            return value;
    return ReadLargeInt();
}

inline int TField::AsInteger() const
{
    const qint64 value = AsLargeInt();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        NotAnInt(value);
    return int(value);
}

inline double TField::AsFloat() const
{
    if (const char *record = FTable->RecordPtr(); record && FColumn.Float)
        if (double value = 0; FColumn.Float(FColumn, record, value))
            return value;
    return ReadFloat();
}

inline qint64 TField::AsCurrencyRaw() const
{
    if (const char *record = FTable->RecordPtr(); record && FColumn.CurrencyRaw)
        if (qint64 value = 0; FColumn.CurrencyRaw(FColumn, record, value))
            return value;
    return ReadCurrencyRaw();
}

inline void TField::ReadString(QString &into) const
{
    // A text field never has a pending blob value.
    if (const char *record = FTable->RecordPtr(); record && FColumn.Text && FColumn.Text(FColumn, record, into))
        return;
    ReadStringSlow(into);
}

inline bool TField::AsBoolean() const
{
    if (const char *record = FTable->RecordPtr(); record && FColumn.Boolean)
        if (bool value = false; FColumn.Boolean(FColumn, record, value))
            return value;
    return ReadBoolean();
}

inline QDate TField::AsDate() const
{
    if (const char *record = FTable->RecordPtr(); record && FColumn.Date)
        if (QDate value; FColumn.Date(FColumn, record, value))
            return value;
    return ReadDate();
}
