#pragma once
#include "platform/db/ColumnDecoder.h"
#include "platform/db/FieldDefs.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TCodePage;
class TPosixFile;

// One field as a table file stores it.
struct TPhysicalField {
    QString Name;
    char Type = 0;              // the format's own type code ('C', 'N' ... for dBASE)
    int Length = 0;
    int Decimals = 0;
    int Offset = 0;             // position of the value in a record buffer
    TFieldType DataType = ftUnknown;
};

class TTableFile;

struct TTableOpenOptions {
    bool Exclusive = false;
    bool ReadOnly = false;
    int LockWaitMs = 5000;      // how long an append waits for the table lock
    // Read-only opens of a reader that wants a few records of a large table: a format that reads
    // the whole table into memory (Paradox) reads it block by block and holds only the records this
    // accepts (numbered among themselves); others hold every record.
    std::function<bool(TTableFile &file, const char *record)> KeepRecord;
    // Read-only opens of a reader that builds its own objects from a large table: a Paradox table
    // hands each record of its chain to this, in chain order and numbered from 1, at each read of
    // the table (Open, Refresh), and holds none; number 1 starts the table over (a write met
    // between reading the blocks' heads and their records). KeepRecord and KeepKeys then do not
    // apply. Other formats hold their records as usual (TTable visits them after opening).
    std::function<void(TTableFile &file, qint64 number, const char *record)> VisitRecord;
    // Read-only opens of a reader that looks records up by their primary key: a keyed Paradox
    // table then holds only the records whose leading key fields hold the values of one of these
    // keys, read from the blocks its primary index names; others hold every record.
    QList<QVariantList> KeepKeys;
};

// A table file of one format, opened by one TTable. Everything a cursor needs goes through this
// interface, so that each format (dBASE, Paradox) sits behind the same TTable:
// - records are numbered 1..RecordCount and read in O(1) by number;
// - what was read is kept only until Refresh (or until this object writes);
// - every write is one record, taken under the format's record or table lock.
// Record buffers are RecordSize() bytes; values are read from and written into them with the
// field functions, which raise EDBEngineError (InvalidValue) for what cannot be read or stored.
class TTableFile {
public:
    virtual ~TTableFile() = default;

    virtual QString FileName() const = 0;          // the table's full local path
    virtual QString TableType() const = 0;         // "DBASE", "PARADOX"
    virtual const QList<TPhysicalField> &Fields() const = 0;
    virtual int RecordSize() const = 0;
    virtual bool IsReadOnly() const = 0;
    virtual bool IsExclusive() const = 0;
    virtual const TCodePage &CodePage() const = 0;

    // --- reading ---
    // The number of records as of opening, the last Refresh or this object's last write.
    virtual qint64 RecordCount() const = 0;
    // The number of records the table's header counted when last read: while a table is visited
    // (TTableOpenOptions::VisitRecord), about how many are being handed over.
    virtual qint64 HeaderRecordCount() const { return RecordCount(); }
    // Drops everything read so far and reads the header again: other programs' writes show.
    virtual void Refresh() = 0;
    // Refresh, where the format can tell that nobody wrote the file since it was read: then it
    // keeps what it read.
    virtual void RefreshIfChanged() { Refresh(); }
    // The keys of a read-only lookup (TTableOpenOptions::KeepKeys), from the next Refresh on.
    virtual void SetKeepKeys(const QList<QVariantList> &keys) {}
    // The record with that number, read through a buffer; valid until the next call on this object.
    virtual const char *Record(qint64 recNo) = 0;
    // The record read again from the file itself (after taking its lock).
    virtual const char *ReloadRecord(qint64 recNo) = 0;
    virtual bool IsDeleted(const char *record) const = 0;
    // Changes when record numbers shift (keyed formats that insert in key order).
    virtual quint64 NumberingGeneration() const { return 0; }
    // How the numbers moved when NumberingGeneration last changed, where one write of this object
    // moved them: the record numbered From left (the numbers after it went down by one), then a
    // record came at To (the numbers from To on went up by one); 0 for no leave, no arrival.
    // Generation is the NumberingGeneration that write led to; any other change (the file read
    // again, emptied) is not told, so Generation then names an older one.
    struct TRenumbering {
        quint64 Generation = 0;
        qint64 From = 0;
        qint64 To = 0;
    };
    virtual TRenumbering LastRenumbering() const { return {}; }
    // After WriteRecord(recNo, ...): the number that record has now (a keyed format moves a record
    // whose key changed).
    virtual qint64 RecNoAfterWrite(qint64 recNo) const { return recNo; }

    // --- values; `field` is the 0-based field position ---
    virtual bool IsNull(const char *record, int field) = 0;
    // The value typed by the field's logical type: QString (text, memo), int (integer), qint64
    // (large integer), double (float), bool, QDate, QDateTime, QByteArray (blob); invalid = Null.
    virtual QVariant Value(const char *record, int field) = 0;
    // Fast typed reads; *isNull tells a Null apart from 0 / empty.
    virtual QString AsString(const char *record, int field);
    // AsString into a caller's buffer, which a text field reuses (a scan decodes without allocating).
    virtual void ReadString(const char *record, int field, QString &into) { into = AsString(record, field); }
    // Null reads false; text reads true for T, Y, TRUE and 1.
    virtual bool AsBoolean(const char *record, int field);
    virtual qint64 AsInteger(const char *record, int field, bool *isNull);
    virtual double AsFloat(const char *record, int field, bool *isNull);
    virtual QDate AsDate(const char *record, int field, bool *isNull);
    // A date or timestamp field as a day number (0 when Null), without building a local date-time;
    // false when the format reads the field through Value instead.
    virtual bool AsDayNumber(const char *record, int field, double &dayNumber) { return false; }
    // The value times 10000, exact where the format stores decimals.
    virtual qint64 AsCurrencyRaw(const char *record, int field, bool *isNull);
    // The field's readers resolved for a scan (see TColumnDecoder); none where the format has no
    // faster path than the calls above.
    virtual TColumnDecoder Column(int field) const { return {}; }
    // When the stored bytes of a text-like field are already its index key form (text in the
    // table's code page, padded with blanks), copies them into `out` and returns true.
    virtual bool KeyBytes(const char *record, int field, char *out, int length) { return false; }

    // --- writing into a record buffer ---
    virtual void InitRecord(char *record) = 0;
    // Stores `value` (invalid QVariant = Null); blob fields are stored with StoreBlob at posting.
    virtual void SetValue(char *record, int field, const QVariant &value) = 0;
    virtual void SetCurrencyRaw(char *record, int field, qint64 raw);
    // Writes a blob value (memo text as QString, binary as QByteArray) and points the record at it.
    virtual void StoreBlob(char *record, int field, const QVariant &value) = 0;
    // A memo's bytes as stored, without the code page (other blobs: their value's bytes).
    virtual QByteArray RawBlob(const char *record, int field) { return Value(record, field).toByteArray(); }
    // Stores a memo's bytes as they are, without the code page.
    virtual void StoreRawBlob(char *record, int field, const QByteArray &bytes) { StoreBlob(record, field, QVariant(bytes)); }

    // --- room ---
    // The most records the table holds as it was made (a Paradox table: by its block size); 0 where
    // the format sets no limit a table reaches.
    virtual qint64 RecordLimit() const { return 0; }
    // The size of the blocks the table keeps its records in, in bytes; 0 for a format without them.
    virtual int BlockSize() const { return 0; }
    // Raises EDBEngineError (TableFull, naming the limit) when `records` (RecordSize() bytes each)
    // can not all be added to the table as last read. Writes nothing.
    virtual void CheckRoomFor(const std::vector<const char *> &records) const {}

    // --- writing records ---
    // Appends under the table lock and returns the new record's number.
    virtual qint64 AppendRecord(const char *record) = 0;
    // Appends `count` records (RecordSize() bytes each, one after the other) under one table lock
    // and returns the first one's number. dBASE writes them with one write and counts them in the
    // header once after it, so that a reader sees all of them or none; other formats add them one
    // by one.
    virtual qint64 AppendRecords(const char *records, qint64 count);
    // Writes the end-of-file mark behind the last record the header counts, where the file holds
    // more: records that a writer killed before it counted them are then gone for the readers
    // that read up to the mark instead of the count. Needs the table lock.
    virtual void MarkEnd() {}
    // The leading bytes of a record that make its primary key (the key fields of a keyed Paradox
    // table); 0 where records have no key and keep their numbers.
    virtual int PrimaryKeyLength() const { return 0; }
    // Writes a record in place; the caller holds its lock.
    virtual void WriteRecord(qint64 recNo, const char *record) = 0;
    // Marks a record deleted (the caller holds its lock).
    virtual void DeleteRecord(qint64 recNo) = 0;

    // --- locks ---
    virtual bool TryLockRecord(qint64 recNo) = 0;
    // Takes the lock of record `recNo`, waiting up to `waitMs` for another holder (a till holds a
    // row for moments) in the system's lock wait; false when it is still held then.
    virtual bool LockRecordWaiting(qint64 recNo, int waitMs) = 0;
    virtual void UnlockRecord(qint64 recNo) = 0;
    virtual bool TryLockTable() = 0;
    // Takes the table lock, waiting up to `waitMs` for another holder to let go; RecordLocked
    // ("Table is busy.") when it is still held then.
    virtual void LockTableWaiting(int waitMs) = 0;
    // Lets go of the table lock; what this object kept back while it held it (index blocks) is
    // written first. Never throws: a write that fails here is logged and mended by the next one.
    virtual void UnlockTable() = 0;
    // Writes what this object kept back under the table lock it holds (index blocks), so that the
    // files are whole while the lock stays held. Throws when a write fails.
    virtual void WriteKeptBack() {}
    // Whether a change record names the rows now written, so that index edits may also wait for
    // WriteKeptBack where a kill would leave no other trace of them (the record's recovery checks
    // the index files).
    virtual void SetRecorded(bool) {}
    // This object holds the table lock now.
    virtual bool TableLocked() const = 0;
    // Makes every write of this object reach the disk: the table's file and the files beside it
    // (memo, indexes). Throws IoError when one can not be flushed.
    virtual void SyncToDisk() {}

    // --- whole table (exclusive) ---
    virtual void EmptyTable() = 0;
    virtual void Pack() = 0;

    // --- index definitions stored with the table ---
    virtual QList<TIndexDef> IndexDefinitions() = 0;
    virtual void AddIndexDefinition(const TIndexDef &def) = 0;
    // Told of every record this object wrote (old is empty for an append), so that a format that
    // keeps index files current can do so.
    virtual void RecordWritten(qint64 recNo, const QByteArray &oldRecord, const QByteArray &newRecord) {}

    // --- index files kept with the table (the .MDX, the Paradox .PX and secondary indexes) ---
    // Checks them against the records: every record in each index once, in key order. Returns the
    // problems found; empty when they match.
    virtual QStringList CheckIndexFiles() { return {}; }
    // Builds them anew from the records.
    virtual void RebuildIndexFiles() {}
    // The records whose key in the index file of that name starts with `key` (in TMemIndex's key
    // form), in index order, at most `limit`: a lookup that needs no index in memory. Empty when
    // there is no such record or the file can not say; the caller checks what it finds.
    virtual std::vector<qint64> FindInIndexFile(const QString &indexName, const QByteArray &key, int limit) { return {}; }
};

// A value as a flag: Null is false; text is true for T, Y, TRUE and 1 (any case, blanks around).
bool BooleanOf(const QVariant &value);

// A table format, chosen by the file's extension.
struct TTableFormat {
    QString Extension;          // ".DBF"
    QString DefaultExtension;   // what a table name without extension gets (dBASE: ".DBF")
    std::function<std::unique_ptr<TTableFile>(const QString &path, const TTableOpenOptions &)> Open;
    // Creates the table (replacing one that exists) from field and index definitions; `level` is
    // a dBASE table's, `blockSize` a Paradox table's data blocks in bytes (0 for the default).
    std::function<void(const QString &path, const TFieldDefs &, const TIndexDefs &, int level, int blockSize)> Create;
    // Creates an empty table with the structure and index definitions of an open one; refuses to
    // replace an existing file.
    std::function<void(TTableFile &source, const QString &path)> CreateSame;
    // The files that belong to a table besides the main one (memo, index ...), as found on disk.
    std::function<QStringList(const QString &path)> CompanionFiles;
};

void RegisterTableFormat(const TTableFormat &format);
// The format of a table file by its extension (without regard to case); nullptr when none.
const TTableFormat *FindTableFormat(const QString &path);

// What the file formats share: locks at the offsets of the engine's dBASE driver, opening, the
// files beside a table.
namespace TableFiles {

constexpr qint64 TableLockOffset = 0xEFFFFFFELL;    // record n: TableLockOffset - n
constexpr qint64 OpenLockOffset = 0x100000000LL;    // outside the range the engine locks

// Opens a table's main file and takes the open lock (shared, or exclusive for an exclusive open). A
// file this user may not write opens for reading, and options.ReadOnly is set. Returns whether the
// file is open for writing.
bool OpenTableFile(TPosixFile &file, const QString &path, TTableOpenOptions &options);
// Record and table locks (one byte each, exclusive); `locked` tells whether this handle holds the
// table lock.
bool TryLockRecordByte(TPosixFile &file, qint64 recNo);
bool LockRecordByteWaiting(TPosixFile &file, qint64 recNo, int waitMs);
void UnlockRecordByte(TPosixFile &file, qint64 recNo);
bool TryLockTableByte(TPosixFile &file, bool &locked);
void UnlockTableByte(TPosixFile &file, bool &locked);
// Takes the table lock of `file`, waiting up to `waitMs` in the system's lock wait: it is had the
// moment another holder lets go. RecordLocked ("Table is busy.") when it is still held then.
void WaitForTableLock(TPosixFile &file, bool &locked, int waitMs);
// Notes whether the handle `file` holds its table's lock now (`locked`), for the question below;
// each format calls it after taking or letting go of the table lock.
void NoteTableLock(const TPosixFile &file, bool locked);
// Whether the calling thread holds the table lock of the file `file` is open on, through any
// handle (a second table object of one table, as a writer reads its highest ID): no write of
// this layer is then half done, since the holder is the one reading.
bool ThisThreadHoldsTableLock(const TPosixFile &file);
// Tries `tryLock` every millisecond or so until it succeeds or `waitMs` have passed (then
// RecordLocked "Table is busy."): for a lock that is not a byte of one file.
void WaitForTableLock(const std::function<bool()> &tryLock, int waitMs, const QString &path);
// Runs `work` with the table lock: `take` takes it (waiting) and `release` lets go, unless it was
// `held` before, when it stays held.
void UnderTableLock(bool held, const std::function<void()> &take, const std::function<void()> &release,
                    const std::function<void()> &work);
// Completes a table just created (its index files) with `work`; when that fails, the table goes with
// every file beside it, so that a failed creation leaves nothing behind.
void CompleteNewTable(const QString &path, const std::function<QStringList(const QString &)> &companions,
                      const std::function<void()> &work);
// Refuses to replace a table that another program has open.
void CheckNotInUse(const QString &path);
// The file beside `path` with that extension, found without regard to case; a new one gets the
// extension in the case of the table's own.
QString SiblingPath(const QString &path, const QString &extension);

} // namespace TableFiles
