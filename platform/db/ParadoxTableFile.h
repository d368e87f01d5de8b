#pragma once
#include "platform/db/ParadoxFormat.h"
#include "platform/db/PosixFile.h"
#include "platform/db/RecordBuffer.h"
#include "platform/db/TableFile.h"

#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class TParadoxSecondaryIndexes;


// A Paradox table file (.DB with its .MB blob file and, for a keyed table, the .PX primary index),
// file versions 3 to 7. Records are numbered by their place in the chain of data blocks (the
// sequence number); a keyed table holds its records in key order, so an insert, a delete or a key
// change shifts the numbers behind it and bumps NumberingGeneration; LastRenumbering tells how, so
// that indexes in memory follow without reading every key again.
// - The whole table is read into memory on opening and on Refresh; every write takes the table
//   lock, reads the table again when the file changed (another program wrote), writes the blocks
//   it changes outside the chain and links them in with one small write, then the header, the .PX
//   and the secondary indexes: a writer killed at any point leaves every other record whole.
// - Locks as for dBASE tables, on the .DB file: record n at 0xEFFFFFFE - n, the table at
//   0xEFFFFFFE, the open lock at 4 GiB. The tills' engine keeps Paradox locks in its own lock
//   files, which a Linux program cannot share; these locks hold among users of this layer.
class TParadoxTableFile final : public TTableFile {
public:
    static std::unique_ptr<TTableFile> Open(const QString &path, const TTableOpenOptions &options);
    // A new table of version 7 with data blocks of `blockSize` bytes: 1024, 2048, 4096, 16384 or
    // 32768, as the engine makes them (0: 4096).
    static void Create(const QString &path, const TFieldDefs &fields, const TIndexDefs &indexes, int level, int blockSize = 0);
    static void CreateSame(TTableFile &source, const QString &path);
    static QStringList CompanionFiles(const QString &path);

    ~TParadoxTableFile() override;

    QString FileName() const override { return FFile.Path(); }
    QString TableType() const override { return QStringLiteral("PARADOX"); }
    const QList<TPhysicalField> &Fields() const override { return FFields; }
    int RecordSize() const override { return FRecordSize; }
    bool IsReadOnly() const override { return FOptions.ReadOnly; }
    bool IsExclusive() const override { return FOptions.Exclusive; }
    const TCodePage &CodePage() const override { return *FCodePage; }
    int FileVersion() const { return FVersion; }        // the header's version byte (3 .. 12)
    int KeyFieldCount() const { return FKeyFields; }
    int PrimaryKeyLength() const override;
    qint64 LastAutoInc() const { return FAutoInc; }

    qint64 RecordCount() const override { return qint64(FRecords.size() / size_t(FRecordSize)); }
    qint64 HeaderRecordCount() const override { return FHeaderRecords; }
    void Refresh() override;
    void RefreshIfChanged() override;
    void SetKeepKeys(const QList<QVariantList> &keys) override { FOptions.KeepKeys = keys; }
    const char *Record(qint64 recNo) override;
    const char *ReloadRecord(qint64 recNo) override;
    bool IsDeleted(const char *) const override { return false; }
    quint64 NumberingGeneration() const override { return FGeneration; }
    TRenumbering LastRenumbering() const override { return FRenumbering; }
    qint64 RecNoAfterWrite(qint64) const override { return FLastWritten; }

    bool IsNull(const char *record, int field) override;
    QVariant Value(const char *record, int field) override;
    void ReadString(const char *record, int field, QString &into) override;
    qint64 AsCurrencyRaw(const char *record, int field, bool *isNull) override;
    bool AsDayNumber(const char *record, int field, double &dayNumber) override;

    void InitRecord(char *record) override;
    void SetValue(char *record, int field, const QVariant &value) override;
    void StoreBlob(char *record, int field, const QVariant &value) override;

    // All blocks but one full: a change writes the blocks it changes anew before the old ones go,
    // so an insert that would take the last free block is refused and the rows can still be
    // changed and deleted.
    qint64 RecordLimit() const override;
    int BlockSize() const override { return FBlockSize; }
    void CheckRoomFor(const std::vector<const char *> &records) const override;

    qint64 AppendRecord(const char *record) override;
    void WriteRecord(qint64 recNo, const char *record) override;
    void DeleteRecord(qint64 recNo) override;

    bool TryLockRecord(qint64 recNo) override;
    bool LockRecordWaiting(qint64 recNo, int waitMs) override;
    void SyncToDisk() override;
    void UnlockRecord(qint64 recNo) override;
    bool TryLockTable() override;
    void LockTableWaiting(int waitMs) override;
    void UnlockTable() override;
    void WriteKeptBack() override;
    bool TableLocked() const override { return FTableLocked; }

    void EmptyTable() override;
    void Pack() override;

    QList<TIndexDef> IndexDefinitions() override;
    void AddIndexDefinition(const TIndexDef &def) override;
    QStringList CheckIndexFiles() override;
    void RebuildIndexFiles() override;

    static constexpr qint64 TableLockOffset = TableFiles::TableLockOffset;
    static constexpr qint64 OpenLockOffset = TableFiles::OpenLockOffset;

private:
    friend class TParadoxSecondaryIndexes;
    TParadoxTableFile();
    void OpenFile(const QString &path, const TTableOpenOptions &options);
    // Reads header and records; a disagreement between them found without the table lock is read
    // again under it before it counts.
    void Load();
    // One read of header and records. Not `settled` (another program of this layer may be between
    // its blocks and its header): any difference between the header's count and the blocks is
    // Damaged. Settled: a difference of one is a killed writer's, logged to be mended.
    void ReadTable(bool settled);
    // The .MB file of a table with memo or blob fields, when there is one.
    void OpenBlobFile(bool writable);
    // The key bytes of each key of FOptions.KeepKeys (its leading key fields), in key order and
    // each once; a key whose values can not be a key of this table is left out, as no record has it.
    std::vector<QByteArray> KeepKeyBytes(int keyFields);
    // The primary index's lowest level (FKeyIndex) as the .PX is now; false when it can not say
    // (missing, older than the table at `stamp`, damaged).
    bool ReadKeyIndex(const TPosixFile::TStamp &stamp, int keyLength);
    // The records with that key prefix (of a key of `keyLength` bytes), added to `chain` from the
    // blocks the primary index (FKeyIndex, read by ReadKeyIndex) names; false when the index can
    // not say (a block that is no block, or naming no such record).
    bool ReadKeyBlocks(const QByteArray &key, int headerSize, int blockSize, int fileBlocks, Px::TChain &chain);
    // The same from the blocks where the last pass over the whole file found each key
    // (ParadoxKeyBlocks); none when nothing is kept for the file as it is now, or a block no
    // longer holds the key (a write came since).
    std::optional<Px::TChain> ReadKeptBlocks(const QByteArray &key, const TPosixFile::TStamp &stamp, int keyLength,
                                             int headerSize, int blockSize, int fileBlocks);
    // Adds the records of block `number` that start with `key` to `chain` (`block` is the buffer);
    // how many, or -1 when the block is not in the file or its record count is invalid.
    int ReadKeyRecords(int number, const QByteArray &key, int headerSize, int blockSize, int fileBlocks,
                       std::vector<char> &block, Px::TChain &chain);
    void CheckRange(qint64 recNo) const;
    void CheckWritable() const;
    // Runs `work` under the table lock, taken (and let go) unless this object holds it already.
    void UnderTableLock(const std::function<void()> &work);
    // Takes the table lock, reads the file again when it changed, runs `change` (which writes the
    // blocks and the header) and writes the indexes.
    void Change(const std::function<void()> &change);
    // Reads the table again when another program changed it (the caller holds the table lock).
    void LoadIfChanged();
    void MendOnWrite();
    void Touch();
    void SaveIndex();
    static void WriteEmptyIndexes(const QString &path, const QList<TIndexDef> &secondary);
    // The place of a record with that key in key order; -1 when a record other than `except` has it.
    qint64 KeyPosition(const char *record, qint64 except) const;
    int CompareKeys(const char *a, const char *b) const;
    // Sorts records read out of key order; true when the order changed.
    bool PutInKeyOrder();
    qint64 Insert(const char *record);
    // Counts a write that moved record numbers (see LastRenumbering).
    void Renumbered(qint64 from, qint64 to);
    void InsertAt(qint64 index, const char *record);
    void RemoveAt(qint64 index);

    // The blocks (the caller holds the table lock and has changed FRecords already).
    static constexpr int MaxBlocks = 0xFFFF;    // block numbers are 16 bits
    int PerBlock() const;
    // The blocks a change may still take: free ones and those the file may still grow by.
    qint64 SpareBlocks() const;
    // Whether a record inserted at `index` (from 0) adds a block to the chain: into an empty
    // table, or into a full block (split) or after it.
    bool InsertAddsBlock(qint64 index) const;
    [[noreturn]] void Full() const;
    qint64 BlockOffset(int number) const;
    // The index of the first record of the block at `place` in the chain.
    qint64 BlockStart(size_t place) const;
    // The place in the chain of the block holding record `index` (from 0), and the record's place in it.
    std::pair<size_t, int> Locate(qint64 index) const;
    std::vector<int> FullBlocks(qint64 count) const;
    void WriteBlock(int number, int next, int prev, qint64 firstRecord, int count);
    // A word of a block's header: at 0 the next link, 2 the link back, 4 the last record's offset.
    void WriteBlockWord(int number, int at, int value);
    void WriteHeader();
    void WriteHeaderAs(qint64 records, int first, int last);
    // Replaces the blocks at places `first` to `last` of the chain (none when `last` < `first`) by
    // blocks holding `counts` records each, written outside the chain and then linked in.
    // With `keepInPrevious`, the block before keeps only that many of its records (the first ones,
    // where they are) and the new blocks take the records after them.
    void WriteChain(size_t first, qint64 last, const std::vector<int> &counts, int keepInPrevious = -1);
    // The same, for the new record counts of the blocks at `first` to `last`: a block over its size
    // is split in two, an empty one leaves the chain.
    void WriteCounts(size_t first, size_t last, const std::vector<int> &counts);
    void KeepFirstBlock(int number);
    void WriteCompact();
    QByteArray ReadBlob(const char *record, int field);
    [[noreturn]] void Damaged(const QString &detail) const;
    [[noreturn]] void BadValue(int field, const QString &detail) const;

    TPosixFile FFile;
    TPosixFile FBlobFile;
    TPosixFile FIndexFile;              // the .PX, open from the first write on
    std::vector<char> FHeaderCheck;     // the header as read to see whether the file changed
    QString FBlobPath;
    qint64 FHeaderRecords = 0;
    QByteArray FHeader;                 // the header block as read or written
    QList<TPhysicalField> FFields;
    const TCodePage *FCodePage = nullptr;
    TTableOpenOptions FOptions;
    int FRecordSize = 0;
    int FHeaderSize = 0;
    int FBlockSize = 0;
    int FVersion = 0;
    int FKeyFields = 0;
    qint64 FAutoInc = 0;
    TRecordBuffer FRecords;             // all records in sequence
    std::vector<Px::TChainBlock> FChain; // the data blocks holding them, in order
    std::set<int> FFree;                // the file's blocks outside the chain, used again first
    int FFileBlocks = 0;
    std::vector<int> FBadBackLinks;     // places in the chain whose link back the next write mends
    QString FMend;                      // what the next write mends in the header, as logged
    TPosixFile::TStamp FStamp;          // the file as last read or written here
    std::vector<char> FReloaded;
    quint64 FGeneration = 0;
    TRenumbering FRenumbering;
    qint64 FLastWritten = 0;
    bool FTableLocked = false;
    bool FIndexesBehind = false;        // changed under the held lock; the index files are not yet written
    bool FTouched = false;              // the change under way has changed what is in memory
    bool FOutOfOrder = false;          // the file's records are not in key order: written whole next
    bool FOrderReported = false;
    QByteArray FSortOrder;              // the sort order's name, as the header gives it
    std::unique_ptr<TParadoxSecondaryIndexes> FSecondary;
    // The primary index's lowest level as last read for a lookup by key, with the file's stamp.
    TPosixFile::TStamp FKeyIndexStamp;
    std::vector<Px::TBlockEntry> FKeyIndex;
};

TTableFormat ParadoxTableFormat();
