#pragma once
#include "platform/db/DbfFormat.h"
#include "platform/db/DbtMemo.h"
#include "platform/db/PosixFile.h"
#include "platform/db/TableFile.h"

class TProductionIndex;

// A dBASE table file (.DBF with its .DBT memo file and .MDX production index), shared with other
// programs on the same files:
// - a record lock is one byte at 0xEFFFFFFE minus the record number, the table lock the byte at
//   0xEFFFFFFE (the offsets of the Windows database engine); both are open-file-description locks;
// - a table open holds a shared lock on the byte at 4 GiB, an exclusive open an exclusive one, so
//   exclusive opens exclude each other and shared ones among programs using this layer;
// - an append takes the table lock, reads the record count again, writes the record with the
//   end-of-file mark, then the header's date and count, and lets go;
// - records are read in blocks through a buffer that lives until Refresh or a write of this object;
// - the production index (.MDX) is kept current with every write, under the table lock.
class TDbfTableFile final : public TTableFile {
public:
    static std::unique_ptr<TTableFile> Open(const QString &path, const TTableOpenOptions &options);
    static void Create(const QString &path, const TFieldDefs &fields, const TIndexDefs &indexes, int level, int blockSize = 0);
    static void CreateSame(TTableFile &source, const QString &path);
    static QStringList CompanionFiles(const QString &path);
    // The side file in which an earlier version of this program kept the indexes it added; a
    // table opened for writing gets them in its production index, and the side file goes.
    static QString TagListPath(const QString &path);

    static constexpr qint64 TableLockOffset = TableFiles::TableLockOffset;
    static constexpr qint64 OpenLockOffset = TableFiles::OpenLockOffset;

    ~TDbfTableFile() override;

    QString FileName() const override { return FFile.Path(); }
    QString TableType() const override { return QStringLiteral("DBASE"); }
    const QList<TPhysicalField> &Fields() const override { return FFields; }
    int RecordSize() const override { return FHeader.RecordLength; }
    bool IsReadOnly() const override { return FOptions.ReadOnly; }
    bool IsExclusive() const override { return FOptions.Exclusive; }
    const TCodePage &CodePage() const override { return *FCodePage; }
    const Dbf::THeader &Header() const { return FHeader; }

    qint64 RecordCount() const override { return FCount; }
    void Refresh() override;
    const char *Record(qint64 recNo) override;
    const char *ReloadRecord(qint64 recNo) override;
    bool IsDeleted(const char *record) const override { return record[0] == Dbf::DeletedFlag; }

    bool IsNull(const char *record, int field) override;
    QVariant Value(const char *record, int field) override;
    QString AsString(const char *record, int field) override;
    void ReadString(const char *record, int field, QString &into) override;
    bool AsBoolean(const char *record, int field) override;
    qint64 AsInteger(const char *record, int field, bool *isNull) override;
    double AsFloat(const char *record, int field, bool *isNull) override;
    QDate AsDate(const char *record, int field, bool *isNull) override;
    bool AsDayNumber(const char *record, int field, double &dayNumber) override;
    qint64 AsCurrencyRaw(const char *record, int field, bool *isNull) override;
    TColumnDecoder Column(int field) const override;
    bool KeyBytes(const char *record, int field, char *out, int length) override;

    void InitRecord(char *record) override;
    void SetValue(char *record, int field, const QVariant &value) override;
    void SetCurrencyRaw(char *record, int field, qint64 raw) override;
    void StoreBlob(char *record, int field, const QVariant &value) override;
    QByteArray RawBlob(const char *record, int field) override;
    void StoreRawBlob(char *record, int field, const QByteArray &bytes) override;

    qint64 AppendRecord(const char *record) override;
    qint64 AppendRecords(const char *records, qint64 count) override;
    void MarkEnd() override;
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
    void SetRecorded(bool recorded) override { FRecorded = recorded; }
    bool TableLocked() const override { return FTableLocked; }

    void EmptyTable() override;
    void Pack() override;

    QList<TIndexDef> IndexDefinitions() override;
    void AddIndexDefinition(const TIndexDef &def) override;
    QStringList CheckIndexFiles() override;
    void RebuildIndexFiles() override;
    std::vector<qint64> FindInIndexFile(const QString &indexName, const QByteArray &key, int limit) override;

private:
    TDbfTableFile() = default;
    void OpenFile(const QString &path, const TTableOpenOptions &options);
    qint64 RecordOffset(qint64 recNo) const { return FHeader.HeaderLength + (recNo - 1) * qint64(FHeader.RecordLength); }
    qint64 CountInFile(quint32 headerCount) const;
    void CheckRange(qint64 recNo) const;
    void CheckWritable() const;
    void CheckExclusive(const QString &action) const;
    void DropBuffer() { FBlockCount = 0; }
    void PatchBuffer(qint64 recNo, const char *record);
    [[noreturn]] void BadValue(int field, const QString &detail) const;
    const Dbf::TFieldDesc &Desc(int field) const { return FHeader.Fields[field]; }
    QString MemoText(const char *record, int field);
    QByteArray MemoBytes(const char *record, int field);
    // The record count and every record as the file holds them now (not through the buffer).
    qint64 RecordsInFile() const;
    void ScanFile(const std::function<void(qint64 recNo, const char *record)> &visit);
    // The production index; nullptr when the table has none.
    TProductionIndex *ProductionIndex();
    std::unique_ptr<TProductionIndex> NewProductionIndex(const QString &path, bool writable);
    // Writes the production index with these tags, built from the records, and marks the table
    // (and the fields indexed alone) as having it.
    void WriteProductionIndex(const QList<TIndexDef> &definitions);
    void MoveTagListIntoIndex();
    static void CreateProductionIndex(const QString &path, const QList<TIndexDef> &definitions);
    // Runs `work` under the table lock, taken and let go unless this object holds it already.
    void UnderTableLock(const std::function<void()> &work);

    TPosixFile FFile;
    TDbtMemo FMemo;
    Dbf::THeader FHeader;
    QList<TPhysicalField> FFields;
    const TCodePage *FCodePage = nullptr;
    TTableOpenOptions FOptions;
    qint64 FCount = 0;
    bool FTableLocked = false;
    // Under a table lock held since this object last read or wrote the header, FCount and the
    // file's size are as it left them: nobody appends without that lock. A long batch of appends
    // then costs no reads.
    bool FHeadKnown = false;
    qint64 FKnownSize = 0;
    qint64 FLastAppended = 0;
    std::unique_ptr<TProductionIndex> FIndex;
    bool FRecorded = false;
    bool FIndexLooked = false;

    QByteArray FBlock;          // records FBlockFirst .. FBlockFirst + FBlockCount - 1
    qint64 FBlockFirst = 0;
    qint64 FBlockCount = 0;
    qint64 FLastRead = 0;
    QByteArray FReload;         // a record read again, to compare with the block
};

TTableFormat DbfTableFormat();
