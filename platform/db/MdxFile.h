#pragma once
#include "platform/db/MdxTags.h"
#include "platform/db/PosixFile.h"

#include <QDate>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace Mdx {

// Stored key forms. A numeric key holds the value as decimal digits (20 at most, 15 significant
// from a double); a date key the Julian day number (0 for a blank date).
void NumberKey(double value, char *out);
double NumberFromKey(const char *key);
void DateKey(double julianDay, char *out);
// Orders two keys of a tag's type as the engine does: character keys byte by byte, numeric and
// date keys by value. Ascending; a descending tag reverses it.
int CompareKeys(char keyType, const char *a, const char *b, int length);

// One entry of a tag's B-tree.
struct TEntry {
    QByteArray Key;
    quint32 RecNo = 0;
};

// A tag of a new file with its entries in index order.
struct TNewTag {
    TTag Def;
    bool SingleField = false;   // the key is one field without a FOR condition
    std::vector<TEntry> Entries;
};

} // namespace Mdx

// A dBASE production index file (.MDX): up to 47 tags, each a B-tree of 1024-byte blocks whose
// leaves hold (record number, key) in key order, equal keys in record-number order; a branch
// holds, for each child but the last, the child's page and the highest key below it.
// Edits are made block by block between BeginUpdate and EndUpdate, while the caller holds the
// table lock; every page read is checked against the file, so a damaged file raises
// EDBEngineError (Damaged) naming it, never a crash. The blocks an edit read are kept for the
// next one only while the file's start (every tag header with its change counter, which every
// writer raises) and the file's size and times show that nobody else has written it. While the
// caller says it holds the table lock, nobody else can write the file: the next edit starts
// without reading it, and the blocks, tag headers and file header that edits changed are kept
// in memory until WriteKept (the end of a change, or the lock let go) writes each of them once.
class TMdxFile {
public:
    TMdxFile();
    ~TMdxFile();
    TMdxFile(const TMdxFile &) = delete;
    TMdxFile &operator=(const TMdxFile &) = delete;

    // Opens the file and reads its header and tag definitions.
    void Open(const QString &path, bool writable);
    void Close();
    bool IsOpen() const { return FFile.IsOpen(); }
    void Sync() { FFile.Sync(); }
    const QString &Path() const { return FFile.Path(); }
    const QList<Mdx::TTag> &Tags() const { return FTags; }

    // --- edits ---
    // False (and no edit begun) when another program changed the tag table since Open: the tags
    // must be read again.
    bool BeginUpdate();
    void Insert(int tag, const char *key, quint32 recNo);
    // Damaged when the tag holds no such entry (the index does not match the table).
    void Remove(int tag, const char *key, quint32 recNo);
    // Ends the edit: its changed blocks, tag headers (with their change counters) and file header
    // are written, or kept for WriteKept while the table lock is held.
    void EndUpdate();
    // Drops what an update read or changed without writing it, and with it whatever earlier edits
    // kept back (TakeLostEdits tells).
    void CancelUpdate();
    // Whether the caller holds the table lock now. An edit made under it leaves the file as this
    // object knows it until the lock goes, since every writer edits the file under that lock.
    // The caller writes what was kept (WriteKept) before it lets go.
    void SetTableLockHeld(bool held);
    // Writes every block, tag header and file header kept back, each once: blocks new to the
    // trees first, then the trees' own, then the tag headers, then the file header.
    void WriteKept();
    bool HasKept() const;
    // Whether a cancelled edit dropped edits kept back before it (the file lacks them), once.
    bool TakeLostEdits();

    // --- reading ---
    // Every entry of a tag in index order. Damaged when the tree does not add up; the pages of the
    // tree go into `pages` when given (Damaged when one is there already).
    void Walk(int tag, const std::function<void(const char *key, quint32 recNo)> &visit, std::set<quint32> *pages = nullptr);
    // Damaged when the list of free pages loops or holds one of `used` (the pages of the trees).
    void CheckFreeList(const std::set<quint32> &used);
    // The record numbers of the entries whose key equals `key` over its length (a leading part of
    // a character key), in index order, at most `limit`.
    std::vector<quint32> Find(int tag, const QByteArray &key, int limit);

    // Writes a complete file at `path` (in place when it exists): the header, the tags and their
    // B-trees built from the entries, which must be in index order.
    static void Write(const QString &path, const QString &tableName, const std::vector<Mdx::TNewTag> &tags);

private:
    struct TTagState;
    struct TStep {
        quint32 Page;
        int Slot;
    };
    [[noreturn]] void Damaged(const QString &detail) const;
    void ReadOutsideEdit(const std::function<void()> &read);
    bool HoldsFile() const;
    void WriteBlocks(const std::set<quint32> &pages);
    void ReadHeader(bool checkSize);
    char *Block(quint32 page);
    void Touch(quint32 page);
    quint32 Allocate(TTagState &state);
    void Release(TTagState &state, quint32 page);
    TTagState &State(int tag);
    int MaxKeys(int tag) const;
    int Compare(int tag, const char *a, const char *b) const;
    bool EntryBefore(int tag, const char *item, const char *key, quint32 recNo) const;
    bool IsLeaf(int tag, const char *block) const;
    int Count(int tag, const char *block) const;
    quint32 Child(int tag, const char *block, int slot) const;
    // Finds where (key, recNo) stands or would stand: the branches passed and the leaf slot.
    quint32 Descend(int tag, const char *key, quint32 recNo, std::vector<TStep> &path, int &slot);
    bool NextLeaf(int tag, std::vector<TStep> &path, quint32 &leaf);
    void InsertInParent(int tag, std::vector<TStep> &path, int level, quint32 left, const QByteArray &separator, quint32 right);
    void RemoveChild(int tag, std::vector<TStep> &path, int level);
    void SetHighestKey(int tag, const std::vector<TStep> &path, int level, const char *key);
    void FindLeaves(int tag, TTagState &state);

    TPosixFile FFile;
    QList<Mdx::TTag> FTags;
    int FBlockSize = Mdx::BlockSize;
    int FBlockPages = 2;
    QByteArray FHeader;                         // the first 48 bytes, as of BeginUpdate
    QByteArray FHeadArea;                       // the start of the file as read with it
    QByteArray FTagTable;                       // the tag table as Open read it
    quint32 FPageCount = 0;
    quint32 FFirstFree = 0;
    bool FUpdating = false;
    std::unordered_map<quint32, QByteArray> FBlocks;    // read by this and earlier edits, by page
    QByteArray FCachedHead;                     // the file's start as the last edit left it
    TPosixFile::TStamp FCachedStamp;
    bool FStampKnown = false;                   // FCachedStamp is the file's stamp after the last edit
    bool FCacheValid = false;
    bool FTableLockHeld = false;
    bool FCacheOwned = false;                   // the last edit was made under the lock held since
    std::set<quint32> FDirty;                   // changed by the edit under way
    std::set<quint32> FFresh;                   // taken by the edit under way (free or new pages)
    std::set<quint32> FKeptPages;               // changed by edits since the last write
    std::set<quint32> FKeptFresh;
    std::set<int> FKeptTags;                    // tags whose header changed since the last write
    bool FKeptHeader = false;
    bool FLostKept = false;
    std::map<int, std::unique_ptr<TTagState>> FStates;
};
