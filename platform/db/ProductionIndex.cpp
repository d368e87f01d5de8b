/*
 * Keeps a table's production index file in step with its records: it reads the tags, works out
 * each record's keys and inserts or removes them, or builds the whole file anew. Load runs on
 * first use and Verify before the first change; a damaged file is remembered in FDamage and
 * rebuilt by the next change. For a change, KeysOf gives the keys, and Added or Changed pass them
 * to Apply, which runs the edits as one update or falls back to Rebuild. Keys and TagKey address
 * tags by position in FTags, so FKeys must be cleared whenever FTags is replaced by other tags.
 */
#include "platform/db/ProductionIndex.h"

#include "platform/db/DbError.h"
#include "platform/db/DbLog.h"
#include "platform/db/MemIndex.h"
#include "platform/db/TableFile.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <set>

namespace ProductionIndexDetail {

// Turns a stored tag back into a definition that TagFor and TMemIndex accept. A tag only knows
// that it is unique, so a primary index comes back as a unique one.
TIndexDef Definition(const Mdx::TTag &tag)
{
    TIndexDef def;
    def.Name = tag.Name;
    def.Expression = tag.Expression;
    def.ForExpression = tag.ForExpression;
    def.Options = ixExpression | (tag.Descending ? ixDescending : 0) | (tag.Unique ? ixUnique : 0);
    return def;
}

// Index order of two entries of a tag: by key, equal keys by record number.
bool EntryLess(const Mdx::TTag &tag, const Mdx::TEntry &a, const Mdx::TEntry &b)
{
    // Descending turns only the key order round. Key 9 on records 4 and 2 and key 5 on record 1
    // sort as 9/2, 9/4, 5/1.
    int c = Mdx::CompareKeys(tag.KeyType, a.Key.constData(), b.Key.constData(), tag.KeyLength);
    if (tag.Descending)
        c = -c;
    return c != 0 ? c < 0 : a.RecNo < b.RecNo;
}

bool SameKey(const Mdx::TTag &tag, const char *a, const char *b)
{
    return Mdx::CompareKeys(tag.KeyType, a, b, tag.KeyLength) == 0;
}

} // namespace ProductionIndexDetail

using namespace ProductionIndexDetail;

// What is needed to work out one tag's keys, made on first use and kept until FKeys is cleared.
// Error is kept too, so a tag that can not be built fails the same way each time.
struct TProductionIndex::TTagKeys {
    std::unique_ptr<TMemIndex> Builder;
    // Takes the key in TMemIndex's own form, before TagKey converts it to the form the file
    // stores.
    std::vector<char> Scratch;
    QString Error;      // why this tag's keys can not be built
};

TProductionIndex::TProductionIndex(TTableFile &table, const QString &path, bool writable, TScan scan, TCount count)
    : FTable(table), FPath(path), FWritable(writable), FScan(std::move(scan)), FCount(std::move(count))
{
}

TProductionIndex::~TProductionIndex() = default;

// Works out how a definition is stored as a tag and refuses what the format can not hold. It
// touches no file, so a refusal leaves the index as it was.
Mdx::TTag TProductionIndex::TagFor(TTableFile &table, const TIndexDef &definition)
{
    Mdx::TTag tag;
    tag.Name = definition.Name.trimmed().toUpper();
    tag.Expression = IndexExpression(definition, table.Fields());
    tag.ForExpression = definition.ForExpression.trimmed();
    tag.Descending = definition.Options & ixDescending;
    // A primary index is stored as a unique tag.
    tag.Unique = definition.Options & (ixUnique | ixPrimary);
    auto refuse = [&](const QString &why) {
        throw EDBEngineError(TDbErrorCode::InvalidExpression, QStringLiteral("Index %1: %2.").arg(tag.Name, why),
                             table.FileName());
    };
    // The size is measured in Latin-1 bytes, and one place stays unused: a text of exactly
    // KeyExpressionSize bytes is already refused.
    if (tag.Expression.toLatin1().size() >= Mdx::KeyExpressionSize)
        refuse(QStringLiteral("the key expression is longer than %1 characters").arg(Mdx::KeyExpressionSize - 1));
    if (tag.ForExpression.toLatin1().size() >= Mdx::ForExpressionSize)
        refuse(QStringLiteral("the FOR condition is longer than %1 characters").arg(Mdx::ForExpressionSize - 1));
    TIndexDef def = definition;
    // The builder gets the finished expression, so the key type and length come from the same text
    // that is stored in the tag.
    def.Expression = tag.Expression;
    def.Options |= ixExpression;
    const TMemIndex builder(table, def);
    switch (builder.KeyKind()) {
    case TExprValue::Number:
        tag.KeyType = 'N';
        tag.KeyLength = Mdx::NumberKeyLength;
        break;
    case TExprValue::Date:
        tag.KeyType = 'D';
        tag.KeyLength = Mdx::DateKeyLength;
        break;
    case TExprValue::Text:
        tag.KeyType = 'C';
        tag.KeyLength = builder.KeyLength();
        if (tag.KeyLength > Mdx::MaxKeyLength)
            refuse(QStringLiteral("the key is %1 characters long; a dBASE key holds at most %2").arg(tag.KeyLength).arg(Mdx::MaxKeyLength));
        break;
    default:
        refuse(QStringLiteral("dBASE can not index the logical expression \"%1\"").arg(tag.Expression));
    }
    // An entry is the key plus a 4-byte record number, rounded up to a multiple of 4: a 10-byte
    // key needs 14, and 17 / 4 * 4 gives 16.
    tag.ItemLength = (tag.KeyLength + 4 + 3) / 4 * 4;
    // The whole entries that fit a block once 12 bytes are set aside.
    tag.MaxKeys = (Mdx::BlockSize - 12) / tag.ItemLength;
    return tag;
}

void TProductionIndex::Load()
{
    if (FLoaded)
        return;
    FLoaded = true;
    try {
        try {
            FFile.Open(FPath, FWritable);
        } catch (const EDBEngineError &error) {
            // An index this user may not write still gives its tags; writes to the table are refused.
            if (error.ErrorCode() != TDbErrorCode::ReadOnly || !FWritable)
                throw;
            FFile.Open(FPath, false);
            FUnwritable = error.Message();
        }
        FTags = FFile.Tags();
        return;
    } catch (const EDBEngineError &error) {
        // Only damage is dealt with here; a missing file or a failed read goes on to the caller.
        if (error.ErrorCode() != TDbErrorCode::Damaged)
            throw;
        FFile.Close();
        FDamage = error.Message();
    }
    try {
        // Even when the file as a whole is damaged, its tag definitions may still be read, and
        // they are all that Rebuild needs besides the records.
        FTags = Mdx::ReadTags(FPath);
    } catch (const EDBEngineError &) {
        FTagsUnreadable = true;
    }
    DbLogError(*FDamage);
}

QList<TIndexDef> TProductionIndex::Definitions()
{
    Load();
    // A damaged index still lists its tags; only unreadable definitions make this fail.
    if (FTagsUnreadable)
        throw EDBEngineError(TDbErrorCode::Damaged, *FDamage);
    QList<TIndexDef> result;
    for (const Mdx::TTag &tag : FTags)
        result.append(Definition(tag));
    return result;
}

// Empty while no damage is known. This loads the file but does not walk its trees, so damage that
// only Verify finds shows after a change was prepared.
QString TProductionIndex::Damage()
{
    Load();
    return FDamage.value_or(QString());
}

// Gives the key builder of a tag, made on the first call, or throws when the tag's keys can not be
// worked out here.
TProductionIndex::TTagKeys &TProductionIndex::Keys(int tag)
{
    // Only a different number of tags is noticed here; other tags in the same number need FKeys
    // cleared first.
    if (FKeys.size() != size_t(FTags.size()))
        FKeys.resize(size_t(FTags.size()));
    std::unique_ptr<TTagKeys> &keys = FKeys[size_t(tag)];
    if (!keys) {
        keys = std::make_unique<TTagKeys>();
        const Mdx::TTag &t = FTags[tag];
        try {
            keys->Builder = std::make_unique<TMemIndex>(FTable, Definition(t));
            const TExprValue::TKind kind = keys->Builder->KeyKind();
            // The expression must give the type the tag was stored with, or new keys would not
            // compare with those already in the tree.
            const bool fits = t.KeyType == 'N' ? kind == TExprValue::Number
                              : t.KeyType == 'D' ? kind == TExprValue::Date
                                                 : kind == TExprValue::Text;
            if (!fits)
                keys->Error = QStringLiteral("its key expression \"%1\" does not give keys of type %2").arg(t.Expression, QChar(t.KeyType));
            keys->Scratch.resize(size_t(keys->Builder->KeyLength()));
        } catch (const EDBEngineError &error) {
            keys->Error = error.Message();
        }
    }
    // Also covers a failed constructor: Builder is null then and must not be reached.
    if (!keys->Error.isEmpty())
        throw EDBEngineError(TDbErrorCode::Unsupported,
                             QStringLiteral("The production index can not be kept current: tag %1: %2")
                                 .arg(FTags[tag].Name, keys->Error),
                             FPath);
    return *keys;
}

// Writes the record's key, KeyLength bytes in the file's form, to out. False means that the FOR
// condition leaves the record out, and out is then untouched.
bool TProductionIndex::TagKey(int tag, qint64 recNo, const char *record, char *out)
{
    TTagKeys &keys = Keys(tag);
    if (!keys.Builder->MatchesFor(recNo, record))
        return false;
    keys.Builder->BuildKey(recNo, record, keys.Scratch.data());
    const Mdx::TTag &t = FTags[tag];
    switch (t.KeyType) {
    case 'N':
        Mdx::NumberKey(DecodeSortableDouble(keys.Scratch.data()), out);
        break;
    case 'D': {
        const double day = DecodeSortableDouble(keys.Scratch.data());
        // A day that is zero or negative is stored as 0.
        Mdx::DateKey(day > 0 ? day : 0, out);
        break;
    }
    default: {
        // A text key is cut or filled with blanks to the stored length: 10 characters in a 12-byte
        // key get 2 blanks.
        const int n = qMin<int>(int(keys.Scratch.size()), t.KeyLength);
        std::memcpy(out, keys.Scratch.data(), size_t(n));
        std::memset(out + n, ' ', size_t(t.KeyLength - n));
        break;
    }
    }
    return true;
}

// Walks every tree once and compares it with the table's record count. Damage is noted and logged,
// not thrown, so that Prepare can rebuild; other errors go to the caller.
void TProductionIndex::Verify()
{
    if (FVerified || FDamage)
        return;
    FVerified = true;
    const qint64 count = FCount();
    try {
        // The same set is passed to each walk, so after the loop it covers all tags and can be
        // held against the free list.
        std::set<quint32> pages;
        for (int tag = 0; tag < FTags.size(); ++tag) {
            qint64 entries = 0;
            FFile.Walk(tag, [&](const char *, quint32 recNo) {
                // Record numbers start at 1, so 0 is as wrong as one past the last record.
                if (recNo < 1 || recNo > count)
                    throw EDBEngineError(TDbErrorCode::Damaged,
                                         QStringLiteral("The production index is damaged: tag %1 points at record %2 of %3.")
                                             .arg(FTags[tag].Name).arg(recNo).arg(count),
                                         FPath);
                ++entries;
            }, &pages);
            // A tag without a condition holds every record, deleted ones too: one that holds
            // fewer lost the keys of an append ended before it wrote them.
            const Mdx::TTag &t = FTags[tag];
            if (!t.Unique && t.ForExpression.trimmed().isEmpty() && entries != count)
                throw EDBEngineError(TDbErrorCode::Damaged,
                                     QStringLiteral("The production index is damaged: tag %1 holds %2 entries for %3 records.")
                                         .arg(t.Name).arg(entries).arg(count),
                                     FPath);
        }
        // A writer ended between a block taken from the free list and the header leaves the list
        // leading into a tree.
        FFile.CheckFreeList(pages);
    } catch (const EDBEngineError &error) {
        if (error.ErrorCode() != TDbErrorCode::Damaged)
            throw;
        FDamage = error.Message();
        DbLogError(*FDamage);
    }
}

// Makes the file ready for a change: a damaged one is built anew from the records first.
void TProductionIndex::Prepare()
{
    Load();
    // Tested before Verify and Rebuild, since neither could help with a file that may not be
    // written.
    if (FUnwritable)
        throw EDBEngineError(TDbErrorCode::ReadOnly, *FUnwritable);
    Verify();
    if (FDamage)
        Rebuild();
    // Makes every builder now, so that a tag whose keys can not be worked out fails here and not
    // halfway through the edits.
    for (int tag = 0; tag < FTags.size(); ++tag)
        Keys(tag);
}

// Runs `edits` as one edit of the file. When another program has restructured the index since it
// was read, its tags are read again and `rekey` works the record's keys out for them first.
void TProductionIndex::Apply(const std::function<void()> &rekey, const std::function<void()> &edits, bool keep)
{
    try {
        if (!FFile.BeginUpdate()) {
            FFile.Close();
            // Both flags must fall: Load would otherwise return at once with the old tags, and
            // Verify would trust the earlier walk.
            FLoaded = FVerified = false;
            FKeys.clear();
            Load();
            Verify();
            if (FDamage) {
                Rebuild();      // from the records, this change among them
                return;
            }
            // Must come before the second BeginUpdate: the keys worked out so far belong to the
            // old tags, perhaps in another order or number.
            rekey();
            if (!FFile.BeginUpdate())
                throw EDBEngineError(TDbErrorCode::TableBusy,
                                     QStringLiteral("Another program is restructuring the production index."), FPath);
        }
        edits();
        FFile.EndUpdate();
        // With keep set, the edits may stay held back until WriteKept is called.
        if (!keep)
            FFile.WriteKept();
    } catch (const EDBEngineError &error) {
        FFile.CancelUpdate();
        // Edits kept back for the end of the lock went with the failed one: their records are in
        // the table, so the file is built again from it.
        const bool lost = FFile.TakeLostEdits();
        if (error.ErrorCode() != TDbErrorCode::Damaged && !lost)
            throw;
        DbLogError(error.Message() + QStringLiteral("\nIt is built again from the table."));
        Rebuild();
        // Damage is settled by the rebuild, which includes this change, so the caller sees no
        // error. Any other failure is still reported, although the file was built again.
        if (error.ErrorCode() != TDbErrorCode::Damaged)
            throw;
    }
}

void TProductionIndex::WriteKept()
{
    // May be called when nothing was changed or even loaded; it does nothing then.
    if (!FFile.IsOpen() || !FFile.HasKept())
        return;
    try {
        FFile.WriteKept();
    } catch (const EDBEngineError &error) {
        // Half written: the next change builds the file again from the records.
        FFile.CancelUpdate();
        FFile.TakeLostEdits();
        // Setting FDamage is what makes the next Prepare rebuild; until then Lookup finds nothing.
        FDamage = error.Message();
        DbLogError(error.Message() + QStringLiteral("\nThe production index is built again at the next write."));
        throw;
    }
}

// dBASE keeps the first record of a key in a UNIQUE tag; another one with that key waits outside.
void TProductionIndex::AddKey(int tag, const char *key, quint32 recNo)
{
    // One match is enough to know that the key is taken.
    if (FTags[tag].Unique && !FFile.Find(tag, QByteArray(key, FTags[tag].KeyLength), 1).empty())
        return;
    FFile.Insert(tag, key, recNo);
}

void TProductionIndex::RemoveKey(int tag, const char *key, quint32 recNo)
{
    const Mdx::TTag &t = FTags[tag];
    if (!t.Unique) {
        FFile.Remove(tag, key, recNo);
        return;
    }
    const std::vector<quint32> holder = FFile.Find(tag, QByteArray(key, t.KeyLength), 1);
    // The tag holds this key for another record, or not at all, so there is nothing of this record
    // to remove.
    if (holder.empty() || holder[0] != recNo)
        return;
    FFile.Remove(tag, key, recNo);
    // Another record with that key takes its place: the first one, as a rebuild would choose.
    QByteArray other(t.KeyLength, '\0');
    // 0 stands for none found, as record numbers start at 1.
    quint32 replacement = 0;
    FScan([&](qint64 otherRecNo, const char *record) {
        // The scan runs to its end, so later records are passed over once one is found. The record
        // losing the key must not become its own successor.
        if (replacement || quint32(otherRecNo) == recNo)
            return;
        // TagKey also applies the FOR condition, so a record outside the tag can not take the
        // place.
        if (TagKey(tag, otherRecNo, record, other.data()) && SameKey(t, other.constData(), key))
            replacement = quint32(otherRecNo);
    });
    if (replacement)
        FFile.Insert(tag, key, replacement);
}

// Gives one key per tag, in the order of FTags; an empty one means that the record is not in that
// tag. Prepare comes first, so an index that can not be changed fails here.
TProductionIndex::TKeys TProductionIndex::KeysOf(qint64 recNo, const char *record)
{
    Prepare();
    TKeys keys(size_t(FTags.size()));
    for (int tag = 0; tag < FTags.size(); ++tag) {
        keys[size_t(tag)].resize(FTags[tag].KeyLength);
        if (!TagKey(tag, recNo, record, keys[size_t(tag)].data()))
            keys[size_t(tag)].clear();
    }
    return keys;
}

void TProductionIndex::Added(qint64 recNo, const char *record, const TKeys &keys)
{
    // A copy, because Apply may have to replace the keys by ones for newly read tags.
    TKeys added = keys;
    // A new record's keys lost to a kill show in the count of a plain tag's entries.
    const bool counted = std::all_of(FTags.begin(), FTags.end(),
                                     [](const Mdx::TTag &t) { return !t.Unique && t.ForExpression.trimmed().isEmpty(); });
    // With only plain tags the edits may be held back, since Verify finds lost ones: 99 entries
    // for 100 records mean damage. A UNIQUE or FOR tag has no such count, so then FRecorded
    // decides.
    Apply([&] { added = KeysOf(recNo, record); },
          [&] {
              for (int tag = 0; tag < FTags.size() && size_t(tag) < added.size(); ++tag)
                  if (!added[size_t(tag)].isEmpty())
                      AddKey(tag, added[size_t(tag)].constData(), quint32(recNo));
          },
          counted || FRecorded);
}

void TProductionIndex::Changed(qint64 recNo, const char *oldRecord, const char *newRecord, const TKeys &before,
                               const TKeys &after)
{
    // Most edits of a field outside every key end here, without touching the index file.
    if (before == after)
        return;
    TKeys gone = before, come = after;
    Apply(
        [&] {
            // Both sets are worked out anew, so that the old keys match the tags just read as well
            // as the new ones do.
            gone = KeysOf(recNo, oldRecord);
            come = KeysOf(recNo, newRecord);
        },
        [&] {
            for (int tag = 0; tag < FTags.size() && size_t(tag) < gone.size() && size_t(tag) < come.size(); ++tag) {
                const QByteArray &b = gone[size_t(tag)];
                const QByteArray &a = come[size_t(tag)];
                // An unchanged key keeps its entry; in a UNIQUE tag, removing and adding it could
                // hand it to another record.
                if (a == b)
                    continue;
                // An empty key stands for a record outside the tag: one that starts to meet the
                // FOR condition is only added, one that stops meeting it is only removed.
                if (!b.isEmpty())
                    RemoveKey(tag, b.constData(), quint32(recNo));
                // Changing a count of entries is no sign here: one goes and one comes, so lost
                // edits would not show in Verify's count. That is why Changed holds them back only
                // with FRecorded.
                if (!a.isEmpty())
                    AddKey(tag, a.constData(), quint32(recNo));
            }
        },
        FRecorded);
}

// Every record's key in each tag, in index order (equal keys by record number, all of them).
std::vector<Mdx::TNewTag> TProductionIndex::Collect(const QList<Mdx::TTag> &tags)
{
    const QList<Mdx::TTag> saved = FTags;
    // Keys and TagKey read FTags, so the wanted tags stand in for it during the scan; the old ones
    // return on success and on failure.
    FTags = tags;
    FKeys.clear();
    std::vector<Mdx::TNewTag> result(size_t(tags.size()));
    try {
        for (int tag = 0; tag < tags.size(); ++tag) {
            result[size_t(tag)].Def = tags[tag];
            // Makes the builders before the scan, so that an unusable tag fails before any record
            // is read.
            Keys(tag);
        }
        QByteArray key;
        FScan([&](qint64 recNo, const char *record) {
            for (int tag = 0; tag < tags.size(); ++tag) {
                key.resize(tags[tag].KeyLength);
                // The entry gets its own copy of the bytes, because the buffer is used again for
                // the next tag and record.
                if (TagKey(tag, recNo, record, key.data()))
                    result[size_t(tag)].Entries.push_back({QByteArray(key.constData(), key.size()), quint32(recNo)});
            }
        });
    } catch (...) {
        FTags = saved;
        FKeys.clear();
        throw;
    }
    for (int tag = 0; tag < tags.size(); ++tag) {
        Mdx::TNewTag &newTag = result[size_t(tag)];
        const Mdx::TTag &t = tags[tag];
        std::stable_sort(newTag.Entries.begin(), newTag.Entries.end(),
                         [&t](const Mdx::TEntry &a, const Mdx::TEntry &b) { return EntryLess(t, a, b); });
        const std::vector<TExpression::TKeyPart> parts = TExpression(t.Expression, FTable.Fields()).KeyParts();
        // Set only when the whole key is one plain field and no condition limits the tag.
        newTag.SingleField = t.ForExpression.isEmpty() && parts.size() == 1 && parts[0].Form == TExpression::TKeyPart::Field;
    }
    FTags = saved;
    FKeys.clear();
    return result;
}

void TProductionIndex::WriteAll(const QList<Mdx::TTag> &tags)
{
    // Done before the file is closed: a key that can not be worked out leaves the existing index
    // untouched.
    std::vector<Mdx::TNewTag> newTags = Collect(tags);
    for (Mdx::TNewTag &tag : newTags) {
        if (!tag.Def.Unique)
            continue;
        // The entries are sorted, so equal keys are neighbours and the lowest record number stays:
        // A/3, A/7, B/1 become A/3, B/1.
        auto last = std::unique(tag.Entries.begin(), tag.Entries.end(), [&tag](const Mdx::TEntry &a, const Mdx::TEntry &b) {
            return SameKey(tag.Def, a.Key.constData(), b.Key.constData());
        });
        tag.Entries.erase(last, tag.Entries.end());
    }
    FFile.Close();
    TMdxFile::Write(FPath, QFileInfo(FTable.FileName()).completeBaseName(), newTags);
    FFile.Open(FPath, FWritable);
    FFile.TakeLostEdits();      // the file holds every record now
    // Read back from the new file, so that FTags describes what is stored there.
    FTags = FFile.Tags();
    FKeys.clear();
    FDamage.reset();
    FUnwritable.reset();
    FTagsUnreadable = false;
    FLoaded = true;
    // The trees were just built from the records, so the next change need not walk them.
    FVerified = true;
}

// Builds the file anew from its own tag definitions and the table's records. Without readable
// definitions there is nothing to start from, so it throws.
void TProductionIndex::Rebuild()
{
    Load();
    if (FTagsUnreadable)
        throw EDBEngineError(TDbErrorCode::Damaged,
                             QStringLiteral("The production index is damaged beyond its tag definitions, so it can not be "
                                            "built again; it must be restored or created anew."),
                             FPath);
    QList<TIndexDef> definitions;
    for (const Mdx::TTag &tag : FTags)
        definitions.append(Definition(tag));
    Create(definitions);
}

void TProductionIndex::Create(const QList<TIndexDef> &definitions)
{
    QList<Mdx::TTag> tags;
    // All definitions are checked before WriteAll starts, so one refused index leaves the file as
    // it is.
    for (const TIndexDef &def : definitions)
        tags.append(TagFor(FTable, def));
    WriteAll(tags);
}

// Finds up to limit records for a key given in TMemIndex's form. An unknown tag and a damaged
// index give an empty result too; Damage tells the latter apart.
std::vector<qint64> TProductionIndex::Lookup(const QString &tagName, const QByteArray &key, int limit)
{
    Load();
    if (FDamage)
        return {};
    for (int tag = 0; tag < FTags.size(); ++tag) {
        const Mdx::TTag &t = FTags[tag];
        if (t.Name.compare(tagName, Qt::CaseInsensitive) != 0)
            continue;
        QByteArray stored = key.left(t.KeyLength);
        if (t.KeyType != 'C') {
            // Number and date keys arrive as an 8-byte sortable double, so a shorter one can not
            // be decoded.
            if (key.size() < 8)
                return {};
            stored.resize(t.KeyLength);
            const double value = DecodeSortableDouble(key.constData());
            // The same conversions as in TagKey, so that the searched bytes match the stored ones.
            if (t.KeyType == 'N')
                Mdx::NumberKey(value, stored.data());
            else
                Mdx::DateKey(value > 0 ? value : 0, stored.data());
        }
        std::vector<qint64> result;
        for (const quint32 recNo : FFile.Find(tag, stored, limit))
            result.push_back(recNo);
        return result;
    }
    return {};
}

// Compares the stored trees with keys worked out anew from the table and lists what differs,
// changing nothing in the file. Damage already known ends the check early, because the trees can
// not be relied on then.
QStringList TProductionIndex::Check()
{
    QStringList problems;
    Load();
    if (FDamage)
        problems << *FDamage;
    if (FTagsUnreadable || FDamage)
        return problems;
    std::vector<Mdx::TNewTag> expected;
    try {
        expected = Collect(FTags);
    } catch (const EDBEngineError &error) {
        problems << error.Message();
        return problems;
    }
    for (int tag = 0; tag < FTags.size(); ++tag) {
        const Mdx::TTag &t = FTags[tag];
        const std::vector<Mdx::TEntry> &want = expected[size_t(tag)].Entries;
        std::vector<Mdx::TEntry> have;
        try {
            FFile.Walk(tag, [&](const char *key, quint32 recNo) { have.push_back({QByteArray(key, t.KeyLength), recNo}); });
        } catch (const EDBEngineError &error) {
            problems << error.Message();
            // An unreadable tree is one problem; the other tags are still checked.
            continue;
        }
        // Starts at 1 to compare each entry with the one before it; an empty tag or a single entry
        // passes. In a UNIQUE tag two equal neighbours are wrong as well.
        for (size_t i = 1; i < have.size(); ++i)
            if (!EntryLess(t, have[i - 1], have[i]) || (t.Unique && SameKey(t, have[i - 1].Key.constData(), have[i].Key.constData()))) {
                problems << QStringLiteral("Tag %1: entry %2 (record %3) is out of order.").arg(t.Name).arg(i + 1).arg(have[i].RecNo);
                break;
            }
        if (!t.Unique) {
            if (have.size() != want.size())
                problems << QStringLiteral("Tag %1 holds %2 entries; the table gives %3.").arg(t.Name).arg(have.size()).arg(want.size());
            // Compares only as far as both lists reach; a difference in length is reported above.
            for (size_t i = 0; i < qMin(have.size(), want.size()); ++i)
                if (have[i].RecNo != want[i].RecNo || !SameKey(t, have[i].Key.constData(), want[i].Key.constData())) {
                    problems << QStringLiteral("Tag %1: entry %2 is record %3 with the key %4; the table gives record %5 with %6.")
                                    .arg(t.Name).arg(i + 1).arg(have[i].RecNo)
                                    .arg(QString::fromLatin1(have[i].Key.toHex()))
                                    .arg(want[i].RecNo)
                                    .arg(QString::fromLatin1(want[i].Key.toHex()));
                    // One missing entry shifts all that follow, so only the first difference is
                    // reported.
                    break;
                }
            continue;
        }
        // A UNIQUE tag: each key of the table once, on a record that has it.
        QHash<quint32, QByteArray> keyOf;
        qsizetype distinct = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            keyOf.insert(want[i].RecNo, want[i].Key);
            // The expected entries are sorted, so a new key starts where it differs from its
            // neighbour: A/1, A/5, B/2 count as 2.
            distinct += i == 0 || !SameKey(t, want[i - 1].Key.constData(), want[i].Key.constData());
        }
        if (qsizetype(have.size()) != distinct)
            problems << QStringLiteral("Tag %1 holds %2 keys; the table gives %3.").arg(t.Name).arg(have.size()).arg(distinct);
        for (const Mdx::TEntry &entry : have) {
            const auto found = keyOf.constFind(entry.RecNo);
            if (found == keyOf.constEnd() || !SameKey(t, found->constData(), entry.Key.constData())) {
                problems << QStringLiteral("Tag %1 points at record %2 for a key it does not have.").arg(t.Name).arg(entry.RecNo);
                break;
            }
        }
    }
    return problems;
}
