#pragma once
#include "platform/db/FieldDefs.h"
#include "platform/db/MdxFile.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TMemIndex;
class TTableFile;

// The production index (.MDX) of one open dBASE table, kept current with the table's records the
// way the tills' engine expects: every tag holds, for each record whose FOR condition holds
// (deleted records included, as dBASE keeps them), its key in the tag's stored form; a UNIQUE tag
// holds each key once. The table calls it for every record it writes, while it holds the table
// lock; the index reads the table through the scan it was given, never through the table's
// buffer, so that it sees what the file holds.
//
// Before its first change the file's trees are walked once: a file that does not add up (pages
// outside it, keys out of order, records beyond the table's end) is logged and built anew from
// the records before the change goes in. Reading the table never depends on it.
class TProductionIndex {
public:
    // Calls `visit` with every record of the table file as it is now, in record order.
    using TScan = std::function<void(const std::function<void(qint64 recNo, const char *record)> &visit)>;
    // The number of records the table file holds now.
    using TCount = std::function<qint64()>;

    TProductionIndex(TTableFile &table, const QString &path, bool writable, TScan scan, TCount count);
    ~TProductionIndex();

    const QString &Path() const { return FPath; }
    // The tags as index definitions. Damaged (naming the file) when not even they can be read.
    QList<TIndexDef> Definitions();
    // What is wrong with the file as found (empty when nothing is).
    QString Damage();

    // --- keeping it current (the caller holds the table lock) ---
    // A record's key in each tag, empty where its FOR condition does not hold. Asked before the
    // record is written, so that a record whose key can not be built is refused unwritten, and a
    // damaged file is built anew from the records first.
    using TKeys = std::vector<QByteArray>;
    TKeys KeysOf(qint64 recNo, const char *record);
    // After the record is written: its keys go in (and its old ones out). The records are needed
    // only when another program has restructured the index meanwhile.
    void Added(qint64 recNo, const char *record, const TKeys &keys);
    void Changed(qint64 recNo, const char *oldRecord, const char *newRecord, const TKeys &before, const TKeys &after);
    // Whether the table lock is held now (see TMdxFile::SetTableLockHeld): while it is, the
    // changed blocks are kept until WriteKept.
    void SetTableLockHeld(bool held) { FFile.SetTableLockHeld(held); }
    void Sync() { FFile.Sync(); }
    // Whether a change record names the records being written, so that a kill before WriteKept is
    // found and mended at the next open. Without it only the keys of new records, which a plain
    // tag's count of entries shows missing, wait for WriteKept; other edits are written at once.
    void SetRecorded(bool recorded) { FRecorded = recorded; }
    // Writes the blocks kept back under the lock. When that fails, the file is built anew from
    // the records at the next change, and the error is thrown.
    void WriteKept();
    // Builds the file anew from the records (after Pack or EmptyTable, or to repair it).
    void Rebuild();
    // Writes the file with these tags, built from the records (a new table, an added index).
    void Create(const QList<TIndexDef> &definitions);

    // The records whose key in that tag starts with `key` (TMemIndex's key form), in index order,
    // at most `limit`; empty for a damaged file or an unknown tag.
    std::vector<qint64> Lookup(const QString &tagName, const QByteArray &key, int limit);

    // Checks every tag against the records: each record whose FOR condition holds is in it once,
    // in key order (a UNIQUE tag: each key once, on a record that has it). Returns the problems.
    QStringList Check();

    // The stored key form and tag shape of an index definition on `table` (the key type and
    // length follow from its expression). Throws EDBEngineError (InvalidExpression) for a key
    // dBASE can not index.
    static Mdx::TTag TagFor(TTableFile &table, const TIndexDef &definition);

private:
    struct TTagKeys;
    void Load();
    void Verify();
    void Prepare();
    TTagKeys &Keys(int tag);
    bool TagKey(int tag, qint64 recNo, const char *record, char *out);
    void AddKey(int tag, const char *key, quint32 recNo);
    void RemoveKey(int tag, const char *key, quint32 recNo);
    // `keep`: the edit may wait for WriteKept under the held lock.
    void Apply(const std::function<void()> &rekey, const std::function<void()> &edits, bool keep);
    std::vector<Mdx::TNewTag> Collect(const QList<Mdx::TTag> &tags);
    void WriteAll(const QList<Mdx::TTag> &tags);

    TTableFile &FTable;
    QString FPath;
    bool FWritable;
    TScan FScan;
    TCount FCount;
    bool FLoaded = false;
    bool FVerified = false;
    bool FRecorded = false;
    TMdxFile FFile;
    QList<Mdx::TTag> FTags;             // as read, even when the trees are damaged
    std::optional<QString> FDamage;     // why the file can not be used as it is
    bool FTagsUnreadable = false;
    std::optional<QString> FUnwritable;  // why the file can not be written
    std::vector<std::unique_ptr<TTagKeys>> FKeys;
};
