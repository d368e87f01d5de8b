#include "platform/db/ParadoxTableFile.h"

#include "platform/db/CodePage.h"
#include "platform/db/DbError.h"
#include "platform/db/DbLog.h"
#include "platform/db/ParadoxFormat.h"
#include "platform/db/ParadoxIndexes.h"
#include "platform/db/ParadoxKeyBlocks.h"
#include "platform/os/WinPath.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace ParadoxDetail {

using namespace Px;

constexpr int BlobBlockSize = 4096;
constexpr int UncountedBlocks = 64;
constexpr qint64 DayMs = 86400000;
constexpr qint64 JulianDayOfDayZero = 1721425;  // day 1 of the file's count is 1 January 0001

double GetDouble(const char *p)
{
    quint64 raw = GetBigEndian(p, 8);
    raw = (raw & 0x8000000000000000ULL) ? raw ^ 0x8000000000000000ULL : ~raw;
    double v;
    std::memcpy(&v, &raw, 8);
    return v;
}

void PutDouble(char *p, double v)
{
    if (v == 0)
        v = 0;      // no negative zero
    quint64 raw;
    std::memcpy(&raw, &v, 8);
    raw = (raw & 0x8000000000000000ULL) ? ~raw : raw ^ 0x8000000000000000ULL;
    PutBigEndian(p, 8, raw);
}

// A BCD value: a byte with the sign (0xC0 positive, 0x40 negative) and the decimals in its low six
// bits, then 32 digits, the last `decimals` of them after the point; a negative value has its digits
// inverted.
QString GetBcd(const char *p, int decimals)
{
    const bool negative = !(quint8(p[0]) & 0x80);
    QString digits;
    for (int i = 0; i < BcdDigits; ++i) {
        int nibble = (quint8(p[1 + i / 2]) >> (i % 2 ? 0 : 4)) & 0x0F;
        if (negative)
            nibble ^= 0x0F;
        digits += QChar(u'0' + qMin(nibble, 9));
    }
    QString whole = digits.left(BcdDigits - decimals);
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    QString text = whole;
    if (decimals > 0)
        text += u'.' + digits.right(decimals);
    return negative ? u'-' + text : text;
}

bool PutBcd(char *p, int decimals, double value)
{
    const bool negative = value < 0;
    const QString text = QString::number(std::fabs(value), 'f', decimals).remove(u'.');
    if (text.size() > BcdDigits)
        return false;
    const QString digits = QString(BcdDigits - text.size(), u'0') + text;
    std::memset(p, 0, BcdLength);
    const bool minus = negative && text.count(u'0') != text.size();
    p[0] = char((minus ? 0x40 : 0xC0) | decimals);
    for (int i = 0; i < BcdDigits; ++i) {
        const int digit = (digits[i].unicode() - u'0') ^ (minus ? 0x0F : 0);
        p[1 + i / 2] = char(quint8(p[1 + i / 2]) | (digit << (i % 2 ? 0 : 4)));
    }
    return true;
}

TFieldType LogicalType(quint8 type)
{
    switch (type) {
    case PxAlpha: return ftString;
    case PxDate: return ftDate;
    case PxShort: return ftSmallint;
    case PxLong: return ftInteger;
    case PxCurrency: return ftCurrency;
    case PxNumber: return ftFloat;
    case PxLogical: return ftBoolean;
    case PxMemo: return ftMemo;
    case PxBlob: case PxFmtMemo: case PxOle: return ftBlob;
    case PxGraphic: return ftGraphic;
    case PxTime: return ftTime;
    case PxTimestamp: return ftDateTime;
    case PxAutoInc: return ftAutoInc;
    case PxBcd: return ftBCD;
    case PxBytes: return ftBytes;
    default: return ftUnknown;
    }
}

using TableFiles::SiblingPath;

[[noreturn]] void Fail(TDbErrorCode code, const QString &text, const QString &file)
{
    throw EDBEngineError(code, text, file);
}

// A new table's header: the fields as (type, size, name), the number of leading key fields.
using TNewField = THeaderLayout::TField;

QByteArray NewHeader(const QList<TNewField> &fields, int keyFields, int blockKiB, const QString &tableName, const QString &path)
{
    THeaderLayout layout;
    layout.BlockKiB = blockKiB;
    layout.Fields = fields;
    layout.KeyFields = keyFields;
    layout.FileType = keyFields > 0 ? KeyedTable : Table;
    layout.TableName = tableName;
    return ComposeHeader(layout, path);
}

// An empty blob file: its header block.
void CreateBlobFile(const QString &path)
{
    TPosixFile file;
    file.Create(path);
    QByteArray head(BlobBlockSize, '\0');
    PutU16(head.data() + 1, 1);
    file.WriteAt(0, head);
}

void RemoveCompanions(const QString &path)
{
    for (const QString &companion : TParadoxTableFile::CompanionFiles(path))
        QFile::remove(companion);
}

void WriteNewTable(const QString &path, const QByteArray &header, bool hasBlobs)
{
    TableFiles::CheckNotInUse(path);
    RemoveCompanions(path);
    TPosixFile file;
    file.Create(path);
    file.WriteAt(0, header);
    if (hasBlobs)
        CreateBlobFile(SiblingPath(path, QStringLiteral(".MB")));
}

} // namespace ParadoxDetail

using namespace ParadoxDetail;

TParadoxTableFile::TParadoxTableFile() : FSecondary(std::make_unique<TParadoxSecondaryIndexes>(*this))
{
}

TParadoxTableFile::~TParadoxTableFile()
{
    if (FTableLocked)
        UnlockTable();
}

std::unique_ptr<TTableFile> TParadoxTableFile::Open(const QString &path, const TTableOpenOptions &options)
{
    std::unique_ptr<TParadoxTableFile> file(new TParadoxTableFile);
    file->OpenFile(path, options);
    return file;
}

void TParadoxTableFile::OpenFile(const QString &path, const TTableOpenOptions &options)
{
    FOptions = options;
    const bool writable = TableFiles::OpenTableFile(FFile, path, FOptions);
    Load();
    OpenBlobFile(writable);
}

void TParadoxTableFile::OpenBlobFile(bool writable)
{
    if (FBlobFile.IsOpen())
        return;
    bool hasBlobs = false;
    for (const TPhysicalField &field : FFields)
        hasBlobs = hasBlobs || IsBlobField(field.Type);
    if (hasBlobs) {
        FBlobPath = SiblingPath(FileName(), QStringLiteral(".MB"));
        if (QFileInfo::exists(FBlobPath))
            FBlobFile.Open(FBlobPath, writable ? TPosixFile::TAccess::ReadWrite : TPosixFile::TAccess::ReadOnly);
    }
}

void TParadoxTableFile::Damaged(const QString &detail) const
{
    Fail(TDbErrorCode::Damaged, QStringLiteral("The table is damaged: %1.").arg(detail), FileName());
}

void TParadoxTableFile::BadValue(int field, const QString &detail) const
{
    Fail(TDbErrorCode::InvalidValue, QStringLiteral("Field %1: %2.").arg(FFields[field].Name, detail), FileName());
}

// A writer of this layer holds the table lock from its first block to its header, so a read
// without it may take the header and the blocks at two moments of another program's change. Such
// a read is not judged: it is made again under the lock (shared: readers do not keep each other
// out), and only what still disagrees then is damage. A read that agrees costs no lock.
void TParadoxTableFile::Load()
{
    if (FOptions.Exclusive || FTableLocked) {
        ReadTable(true);
        return;
    }
    try {
        ReadTable(false);
        return;
    } catch (const EDBEngineError &error) {
        if (error.ErrorCode() != TDbErrorCode::Damaged)
            throw;
    }
    // This thread holding the lock through another table object is not writing now.
    if (TableFiles::ThisThreadHoldsTableLock(FFile)) {
        ReadTable(true);
        return;
    }
    if (!FFile.Lock(TableLockOffset, 1, TPosixFile::TLockKind::Shared, FOptions.LockWaitMs))
        Fail(TDbErrorCode::RecordLocked, QStringLiteral("Table is busy."), FileName());
    struct TLetGo {
        TPosixFile &File;
        ~TLetGo() { File.Unlock(TableLockOffset, 1); }
    } letGo {FFile};
    ReadTable(true);
}

// Every count and block pointer is checked against the file.
void TParadoxTableFile::ReadTable(bool settled)
{
    // Taken first: a change made while the file is read shows at the next comparison.
    const TPosixFile::TStamp stamp = FFile.Stamp();
    const qint64 fileSize = stamp.Size;
    const QByteArray head = FFile.ReadAt(0, BaseHeaderSize);
    if (head.size() < BaseHeaderSize)
        Damaged(QStringLiteral("the file is shorter than a header"));
    const char *h = head.constData();
    const int version = quint8(h[HVersion]);
    const int fileType = quint8(h[HFileType]);
    if (fileType != 0 && fileType != 2)
        Fail(TDbErrorCode::Unsupported, QStringLiteral("The file is not a Paradox data table."), FileName());
    if (version < 3 || version > NewVersion)
        Fail(TDbErrorCode::Unsupported, QStringLiteral("Paradox file version %1 is not supported.").arg(version), FileName());
    if (version < 5 && U32(h + HEncryption) != 0)
        Fail(TDbErrorCode::Unsupported, QStringLiteral("Encrypted Paradox tables are not supported."), FileName());
    const int recordSize = U16(h + HRecordSize);
    const int headerSize = U16(h + HHeaderSize);
    const int blockKiB = quint8(h[HBlockKiB]);
    const int fieldCount = U16(h + HFieldCount);
    const int keyFields = U16(h + HKeyFields);
    const int fixedSize = version >= 5 ? DataHeaderSize : BaseHeaderSize;
    if (blockKiB < 1 || blockKiB > 32)
        Damaged(QStringLiteral("its block size is invalid"));
    const int blockSize = blockKiB * 1024;
    if (recordSize < 1 || recordSize > blockSize - BlockHeaderSize)
        Damaged(QStringLiteral("its record size is invalid"));
    if (fieldCount < 1 || fieldCount > 255 || keyFields > fieldCount || (fileType == 0) != (keyFields > 0))
        Damaged(QStringLiteral("its field count is invalid"));
    if (headerSize < fixedSize + fieldCount * 2 || headerSize > fileSize)
        Damaged(QStringLiteral("its header size is invalid"));
    const QByteArray header = FFile.ReadAt(0, headerSize);
    if (header.size() != headerSize)
        Damaged(QStringLiteral("the header is cut off"));
    if (version >= 5 && U32(header.constData() + HEncryption2) != 0)
        Fail(TDbErrorCode::Unsupported, QStringLiteral("Encrypted Paradox tables are not supported."), FileName());

    const TCodePage *codePage = &TCodePage::Windows1252();
    if (version >= 5) {
        const int number = U16(header.constData() + HCodePage);
        if (number != 0) {
            try {
                codePage = &TCodePage::ByNumber(number);
            } catch (const EDBEngineError &) {
                Fail(TDbErrorCode::Unsupported, QStringLiteral("Code page %1 of the table is not supported.").arg(number), FileName());
            }
        }
    }

    QList<TPhysicalField> fields;
    int offset = 0;
    const char *info = header.constData() + fixedSize;
    for (int i = 0; i < fieldCount; ++i) {
        TPhysicalField field;
        field.Type = info[i * 2];
        const int size = quint8(info[i * 2 + 1]);
        field.Length = PhysicalLength(quint8(field.Type), size);
        field.DataType = LogicalType(quint8(field.Type));
        if (field.Length == 0 || field.DataType == ftUnknown)
            Damaged(QStringLiteral("field %1 has an invalid type or size").arg(i + 1));
        field.Decimals = quint8(field.Type) == PxBcd ? size : 0;
        field.Offset = offset;
        offset += field.Length;
        fields.append(field);
    }
    if (offset != recordSize)
        Damaged(QStringLiteral("its fields do not add up to its record size"));
    // After the field list: the table name pointer, the field name pointers, the table name, then
    // the field names, each ended by a zero byte.
    qsizetype pos = fixedSize + fieldCount * 2 + 4 + fieldCount * 4 + (version >= NewVersion ? 261 : 79);
    for (int i = 0; i < fieldCount; ++i) {
        const qsizetype end = pos < header.size() ? header.indexOf('\0', pos) : -1;
        if (end < 0)
            Damaged(QStringLiteral("its field names are cut off"));
        fields[i].Name = codePage->Decode(header.constData() + pos, end - pos);
        pos = end + 1;
    }
    // Then a number for each field and the sort order's name.
    pos += fieldCount * 2;
    const qsizetype sortEnd = pos < header.size() ? header.indexOf('\0', pos) : -1;
    const QByteArray sortOrder = sortEnd > pos ? header.mid(pos, sortEnd - pos) : QByteArray("ascii");

    const qint64 declared = U32(h + HRecords);
    FHeaderRecords = declared;
    const int fileBlocks = U16(h + HFileBlocks);
    const int firstBlock = U16(h + HFirstBlock);
    const qint64 blocksInFile = (fileSize - headerSize) / blockSize;
    if (fileBlocks > blocksInFile)
        Damaged(QStringLiteral("its header counts %1 blocks but the file holds %2").arg(fileBlocks).arg(blocksInFile));
    // A writer adds its new blocks before it counts them in the header: a few blocks past the
    // header's count may already be linked in.
    const int readBlocks = int(std::min<qint64>({blocksInFile, qint64(fileBlocks) + UncountedBlocks, qint64(MaxBlocks)}));
    const int chainStart = declared > 0 || firstBlock != 0 ? firstBlock : 0;
    const auto damaged = [this](const QString &detail) { Damaged(detail); };
    const bool reloaded = !FHeader.isEmpty();
    std::function<bool(const char *)> keep;
    const bool visit = FOptions.ReadOnly && FOptions.VisitRecord;
    const bool byKey = !visit && FOptions.ReadOnly && keyFields > 0 && !FOptions.KeepKeys.isEmpty();
    if ((FOptions.KeepRecord || byKey || visit) && FOptions.ReadOnly) {
        // The test reads the record's fields: they are this header's.
        FFields = fields;
        FCodePage = codePage;
        FRecordSize = recordSize;
        FVersion = version;
        FKeyFields = keyFields;
        if (FOptions.KeepRecord && !visit)
            keep = [this](const char *record) { return FOptions.KeepRecord(*this, record); };
    }
    std::optional<TChain> found;
    std::optional<ParadoxKeyBlocks::TCollector> keys;
    if (byKey) {
        const std::vector<QByteArray> wanted = KeepKeyBytes(keyFields);
        const int keyLength = fields[keyFields - 1].Offset + fields[keyFields - 1].Length;
        // Each key through the primary index, else where the last pass over the table found it;
        // a key that neither can place sends the lookup to one pass over the whole table.
        found = TChain();
        const bool indexed = !wanted.empty() && ReadKeyIndex(stamp, keyLength);
        for (const QByteArray &key : wanted) {
            if (indexed && ReadKeyBlocks(key, headerSize, blockSize, readBlocks, *found))
                continue;
            std::optional<TChain> kept = ReadKeptBlocks(key, stamp, keyLength, headerSize, blockSize, readBlocks);
            if (!kept) {
                found.reset();
                break;
            }
            found->Records.insert(found->Records.end(), kept->Records.begin(), kept->Records.end());
            found->Blocks.insert(found->Blocks.end(), kept->Blocks.begin(), kept->Blocks.end());
        }
        if (found)
            found->Held = qint64(found->Records.size()) / recordSize;
        if (!found) {
            // The pass over the whole table notes where every key lies, for the lookups after it.
            keys.emplace(keyLength, declared);
            if (!keys->Wanted())
                keys.reset();
        }
        if (found && keep) {
            TChain kept;
            for (size_t at = 0; at < found->Records.size(); at += size_t(recordSize))
                if (keep(found->Records.data() + at))
                    kept.Records.insert(kept.Records.end(), found->Records.data() + at, found->Records.data() + at + recordSize);
            kept.Blocks = found->Blocks;
            found = std::move(kept);
        }
        if (!found)
            keep = [wanted, keep](const char *record) {
                // The keys are in order and none starts another: the one not below the record's.
                const auto at = std::partition_point(wanted.begin(), wanted.end(), [record](const QByteArray &key) {
                    return std::memcmp(key.constData(), record, size_t(key.size())) < 0;
                });
                return at != wanted.end() && std::memcmp(record, at->constData(), size_t(at->size())) == 0 && (!keep || keep(record));
            };
    }
    // The chain is switched to a change's new blocks with one write and the header follows: a
    // writer that ended between the two leaves the header one record off, and the blocks hold the
    // table as it was or as it became, whole. Read while another program may be writing, any
    // difference may be its change under way.
    const auto checkHeld = [&](qint64 held) {
        if (held > declared + 1 || held < declared - 1 || (held != declared && !settled))
            Damaged(QStringLiteral("its header counts %1 records but its blocks hold %2").arg(declared).arg(held));
    };
    // A visitor may read a memo or a picture of the record it is handed.
    if (visit)
        OpenBlobFile(false);
    const auto readAt = [this, headerSize](qint64 offset, char *buffer, qint64 length) {
        return FFile.ReadAt(headerSize + offset, buffer, length);
    };
    TChain chain = visit ? VisitChain(readAt, blockSize, readBlocks, chainStart, recordSize,
                                      [&](const TChain &walked) { checkHeld(walked.Held); },
                                      [this](qint64 number, const char *record) { FOptions.VisitRecord(*this, number, record); }, damaged)
                 : found ? std::move(*found)
                         : ReadChain(readAt, blockSize, readBlocks, chainStart, recordSize, keep, damaged,
                                     keys ? [&keys](int block, const char *record) { keys->Seen(block, record); }
                                          : std::function<void(int, const char *)>());
    // Kept only when no write came while the table was read.
    if (keys && FFile.Stamp() == stamp)
        keys->Keep(FFile.Path(), stamp, chain.Chained);
    // A lookup through the primary index read a few blocks only: the count is not its to check.
    const qint64 held = found ? declared : chain.Held;
    QStringList mend;
    if (held != declared) {
        checkHeld(held);
        mend << QStringLiteral("its header counts %1 records but its blocks hold %2, since a writer ended between the two")
                    .arg(declared)
                    .arg(held);
    }
    if (!chain.BadBackLinks.empty())
        mend << QStringLiteral("%1 of its blocks do not link back to the block before them").arg(chain.BadBackLinks.size());

    const bool shifted = reloaded && !FRecords.Holds(chain.Records);
    FHeader = header;
    FFields = fields;
    FCodePage = codePage;
    FRecordSize = recordSize;
    FHeaderSize = headerSize;
    FBlockSize = blockSize;
    FVersion = version;
    FKeyFields = keyFields;
    FAutoInc = U32(h + HAutoInc);
    FSortOrder = sortOrder;
    FRecords.Assign(std::move(chain.Records));
    // A visited table holds no records, so no blocks of them either.
    FChain = visit ? std::vector<TChainBlock>() : std::move(chain.Blocks);
    FBadBackLinks = std::move(chain.BadBackLinks);
    FFileBlocks = qMax(fileBlocks, readBlocks);
    FFree.clear();
    // Only a writer places blocks; a reader of a few records holds a few of the chain's blocks.
    if (!FOptions.ReadOnly) {
        std::vector<bool> used(size_t(FFileBlocks) + 1, false);
        for (const TChainBlock &block : FChain)
            used[size_t(block.Number)] = true;
        for (int number = 1; number <= FFileBlocks; ++number)
            if (!used[size_t(number)])
                FFree.insert(FFree.end(), number);
    }
    FStamp = stamp;
    const QString mended = mend.isEmpty() ? QString() : QStringLiteral("The table %1: %2; the next write mends it.").arg(FileName(), mend.join(QStringLiteral("; ")));
    if (!mended.isEmpty() && mended != FMend)
        DbLogError(mended);
    FMend = mended;
    FOutOfOrder = FKeyFields > 0 && PutInKeyOrder();
    if (shifted)
        ++FGeneration;
}

std::vector<QByteArray> TParadoxTableFile::KeepKeyBytes(int keyFields)
{
    std::vector<QByteArray> keys;
    std::vector<char> record(static_cast<size_t>(FRecordSize));
    for (const QVariantList &values : FOptions.KeepKeys) {
        InitRecord(record.data());
        int length = 0;
        try {
            for (int i = 0; i < keyFields && i < values.size(); ++i) {
                SetValue(record.data(), i, values[i]);
                length = FFields[i].Offset + FFields[i].Length;
            }
        } catch (const EDBEngineError &) {
            continue;
        }
        if (length > 0)
            keys.emplace_back(record.data(), length);
    }
    // A key that starts with another (fewer values given) is held by the other already.
    const auto bytes = [](const QByteArray &a, const QByteArray &b) {
        const int c = std::memcmp(a.constData(), b.constData(), size_t(std::min(a.size(), b.size())));
        return c != 0 ? c < 0 : a.size() < b.size();
    };
    std::sort(keys.begin(), keys.end(), bytes);
    std::vector<QByteArray> result;
    for (QByteArray &key : keys)
        if (result.empty() || !key.startsWith(result.back()))
            result.push_back(std::move(key));
    return result;
}

bool TParadoxTableFile::ReadKeyIndex(const TPosixFile::TStamp &stamp, int keyLength)
{
    // Every writer writes the primary index after the blocks: one older than the table may name
    // blocks that left the chain since (a writer ended between the two, or one that does not keep
    // the index), so the whole table is read then.
    const QString indexPath = SiblingPath(FFile.Path(), QStringLiteral(".PX"));
    TPosixFile index;
    try {
        if (!QFileInfo::exists(indexPath))
            return false;
        index.Open(indexPath, TPosixFile::TAccess::ReadOnly);
        const TPosixFile::TStamp indexStamp = index.Stamp();
        if (indexStamp.Modified < stamp.Modified)
            return false;
        if (indexStamp != FKeyIndexStamp || FKeyIndex.empty()) {
            FKeyIndex = ReadPrimaryIndex(indexPath, keyLength);
            FKeyIndexStamp = indexStamp;
        }
    } catch (const EDBEngineError &) {
        FKeyIndex.clear();
        return false;
    }
    return true;
}

bool TParadoxTableFile::ReadKeyBlocks(const QByteArray &key, int headerSize, int blockSize, int fileBlocks, TChain &chain)
{
    const auto compare = [&key](const QByteArray &entry) {
        return std::memcmp(entry.constData(), key.constData(), size_t(std::min(entry.size(), key.size())));
    };
    // The block before the first whose first key is not below the key may end with records of it.
    const auto first = std::partition_point(FKeyIndex.begin(), FKeyIndex.end(),
                                            [&compare](const TBlockEntry &entry) { return compare(entry.Key) < 0; });
    const size_t records = chain.Records.size(), blocks = chain.Blocks.size();
    std::vector<char> block(static_cast<size_t>(blockSize));
    bool read = true;
    for (auto entry = first == FKeyIndex.begin() ? first : first - 1; read && entry != FKeyIndex.end(); ++entry) {
        if (entry >= first && compare(entry->Key) > 0)
            break;
        read = ReadKeyRecords(entry->Block, key, headerSize, blockSize, fileBlocks, block, chain) >= 0;
    }
    // A record the index does not lead to may still be there (a table another program wrote out
    // of key order): only the whole table tells.
    if (read && chain.Records.size() > records)
        return true;
    chain.Records.resize(records);
    chain.Blocks.resize(blocks);
    return false;
}

std::optional<TChain> TParadoxTableFile::ReadKeptBlocks(const QByteArray &key, const TPosixFile::TStamp &stamp, int keyLength,
                                                        int headerSize, int blockSize, int fileBlocks)
{
    const auto blocks = ParadoxKeyBlocks::BlocksOf(FFile.Path(), stamp, keyLength, key);
    if (!blocks)
        return std::nullopt;
    TChain chain;
    std::vector<char> block(static_cast<size_t>(blockSize));
    for (const int number : *blocks)
        if (ReadKeyRecords(number, key, headerSize, blockSize, fileBlocks, block, chain) <= 0) {
            // Changed since the pass that found the key there.
            ParadoxKeyBlocks::Forget(FFile.Path());
            return std::nullopt;
        }
    // A write while the blocks were read may have moved the key's records: the whole table tells.
    if (FFile.Stamp() != stamp)
        return std::nullopt;
    chain.Held = qint64(chain.Records.size()) / FRecordSize;
    return chain;
}

int TParadoxTableFile::ReadKeyRecords(int number, const QByteArray &key, int headerSize, int blockSize, int fileBlocks,
                                      std::vector<char> &block, TChain &chain)
{
    if (number < 1 || number > fileBlocks
        || FFile.ReadAt(headerSize + qint64(number - 1) * blockSize, block.data(), blockSize) != blockSize)
        return -1;
    const int lastOffset = qint16(U16(block.data() + 4));
    if (lastOffset < 0 || lastOffset % FRecordSize != 0 || lastOffset / FRecordSize >= (blockSize - BlockHeaderSize) / FRecordSize)
        return -1;
    int held = 0;
    const char *record = block.data() + BlockHeaderSize;
    for (int r = 0; r <= lastOffset / FRecordSize; ++r, record += FRecordSize)
        if (std::memcmp(record, key.constData(), size_t(key.size())) == 0) {
            chain.Records.insert(chain.Records.end(), record, record + FRecordSize);
            ++held;
        }
    if (held > 0)
        chain.Blocks.push_back({number, held});
    return held;
}

// Other programs append to a keyed table in the order they insert; its records are read in key
// order here (records with equal keys in file order), and the file follows at the next write.
bool TParadoxTableFile::PutInKeyOrder()
{
    const qint64 count = RecordCount();
    qint64 disorder = 0, duplicates = 0;
    for (qint64 i = 1; i < count; ++i) {
        const int c = CompareKeys(FRecords.data() + (i - 1) * FRecordSize, FRecords.data() + i * FRecordSize);
        disorder += c > 0;
        duplicates += c == 0;
    }
    if (disorder == 0 && duplicates == 0)
        return false;
    if (disorder > 0) {
        std::vector<qint64> order(static_cast<size_t>(count));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [this](qint64 a, qint64 b) {
            return CompareKeys(FRecords.data() + a * FRecordSize, FRecords.data() + b * FRecordSize) < 0;
        });
        std::vector<char> sorted(FRecords.size());
        for (qint64 i = 0; i < count; ++i)
            std::memcpy(sorted.data() + i * FRecordSize, FRecords.data() + order[size_t(i)] * FRecordSize, size_t(FRecordSize));
        FRecords.Assign(std::move(sorted));
        duplicates = 0;
        for (qint64 i = 1; i < count; ++i)
            duplicates += CompareKeys(FRecords.data() + (i - 1) * FRecordSize, FRecords.data() + i * FRecordSize) == 0;
    }
    if (!FOrderReported) {
        FOrderReported = true;
        QStringList what;
        if (disorder > 0)
            what << QStringLiteral("its records are not stored in key order (they are put in order at the next write)");
        if (duplicates > 0)
            what << QStringLiteral("%1 of its records repeat the key of another").arg(duplicates);
        DbLogError(QStringLiteral("The keyed table %1: %2.").arg(FileName(), what.join(QStringLiteral("; "))));
    }
    return disorder > 0;
}

void TParadoxTableFile::Refresh()
{
    FSecondary->Forget();
    const int recordSize = FRecordSize;
    const QList<TPhysicalField> fields = FFields;
    Load();
    bool same = recordSize == FRecordSize && fields.size() == FFields.size();
    for (int i = 0; same && i < fields.size(); ++i)
        same = fields[i].Type == FFields[i].Type && fields[i].Length == FFields[i].Length;
    if (!same)
        Fail(TDbErrorCode::Damaged, QStringLiteral("The table's structure changed while it was open; open it again."), FileName());
}

void TParadoxTableFile::RefreshIfChanged()
{
    LoadIfChanged();
}

void TParadoxTableFile::CheckRange(qint64 recNo) const
{
    if (recNo < 1)
        Fail(TDbErrorCode::BeginningOfFile, QStringLiteral("At beginning of table."), FileName());
    if (recNo > RecordCount())
        Fail(TDbErrorCode::EndOfFile, QStringLiteral("At end of table."), FileName());
}

void TParadoxTableFile::CheckWritable() const
{
    if (FOptions.ReadOnly)
        Fail(TDbErrorCode::ReadOnly, QStringLiteral("The table is open read-only."), FileName());
}

const char *TParadoxTableFile::Record(qint64 recNo)
{
    CheckRange(recNo);
    return FRecords.data() + (recNo - 1) * FRecordSize;
}

// The table is read whole, so the record is read again only when the file changed.
const char *TParadoxTableFile::ReloadRecord(qint64 recNo)
{
    LoadIfChanged();
    CheckRange(recNo);
    FReloaded.assign(FRecords.data() + (recNo - 1) * FRecordSize, FRecords.data() + recNo * FRecordSize);
    return FReloaded.data();
}

// --- values ----------------------------------------------------------------------------------------

bool TParadoxTableFile::IsNull(const char *record, int field)
{
    const TPhysicalField &f = FFields[field];
    const char *p = record + f.Offset;
    if (IsBlobField(f.Type))
        return U32(p + f.Length - BlobTailSize + 4) == 0;
    if (quint8(f.Type) == PxAlpha)
        return p[0] == '\0';
    return AllZero(p, f.Length);
}

QByteArray TParadoxTableFile::ReadBlob(const char *record, int field)
{
    const TPhysicalField &f = FFields[field];
    const char *p = record + f.Offset;
    const int leader = f.Length - BlobTailSize;
    const quint32 ref = U32(p + leader);
    const qint64 length = U32(p + leader + 4);
    if (length == 0)
        return QByteArray();
    if (length <= leader && (ref == 0 || quint8(f.Type) == PxMemo || quint8(f.Type) == PxFmtMemo))
        return QByteArray(p, length);
    if (!FBlobFile.IsOpen())
        Damaged(QStringLiteral("the blob file %1 is missing").arg(QFileInfo(SiblingPath(FileName(), QStringLiteral(".MB"))).fileName()));
    const qint64 blobSize = FBlobFile.Size();
    const qint64 blockStart = qint64(ref & 0xFFFFFF00u);
    const int index = int(ref & 0xFF);
    const QByteArray blockHead = FBlobFile.ReadAt(blockStart, index == 0xFF ? 9 : 12 + 64 * 5);
    if (blockStart == 0 || blockHead.size() < 9)
        Damaged(QStringLiteral("a blob of field %1 lies outside the blob file").arg(f.Name));
    qint64 dataStart = 0;
    if (index == 0xFF) {
        // The record's length counts; the block only has to hold it.
        const int chunks = U16(blockHead.constData() + 1);
        if (quint8(blockHead[0]) != 2 || 9 + length > qint64(chunks) * BlobBlockSize)
            Damaged(QStringLiteral("a blob of field %1 does not match its block").arg(f.Name));
        dataStart = blockStart + 9;
    } else {
        if (index >= 64 || blockHead.size() < 12 + 64 * 5 || quint8(blockHead[0]) != 3)
            Damaged(QStringLiteral("a blob of field %1 does not match its block").arg(f.Name));
        const char *entry = blockHead.constData() + 12 + index * 5;
        dataStart = blockStart + quint8(entry[0]) * 16;
        const int chunks = U16(blockHead.constData() + 1);
        if (quint8(entry[0]) == 0 || dataStart + length > blockStart + qint64(chunks) * BlobBlockSize)
            Damaged(QStringLiteral("a blob of field %1 does not match its block").arg(f.Name));
    }
    if (dataStart + length > blobSize)
        Damaged(QStringLiteral("a blob of field %1 lies outside the blob file").arg(f.Name));
    return FBlobFile.ReadAt(dataStart, length);
}

// Dates and time stamps as day numbers straight from the record: going through a local date-time
// costs a time-zone lookup per value, which dominates reading a large table's dates.
bool TParadoxTableFile::AsDayNumber(const char *record, int field, double &dayNumber)
{
    // Day 0 is 30 December 1899.
    constexpr qint64 julianDayOfDayNumberZero = 2415019;
    const TPhysicalField &f = FFields[field];
    const quint8 type = quint8(f.Type);
    if (type != PxDate && type != PxTimestamp)
        return false;
    dayNumber = 0;
    if (IsNull(record, field))
        return true;
    const char *p = record + f.Offset;
    if (type == PxDate) {
        const QDate date = QDate::fromJulianDay(GetInteger(p, 4) + JulianDayOfDayZero);
        if (!date.isValid())
            BadValue(field, QStringLiteral("the date is invalid"));
        dayNumber = double(date.toJulianDay() - julianDayOfDayNumberZero);
        return true;
    }
    const double value = GetDouble(p);
    if (!(value >= 0 && value < 1e16))
        BadValue(field, QStringLiteral("the time stamp is invalid"));
    const qint64 ms = qint64(std::llround(value));
    dayNumber = double(ms / DayMs + JulianDayOfDayZero - julianDayOfDayNumberZero) + double(ms % DayMs) / 86400000.0;
    return true;
}

void TParadoxTableFile::ReadString(const char *record, int field, QString &into)
{
    const TPhysicalField &f = FFields[field];
    if (quint8(f.Type) != PxAlpha || IsNull(record, field)) {
        into = AsString(record, field);
        return;
    }
    const char *p = record + f.Offset;
    const char *end = static_cast<const char *>(std::memchr(p, 0, size_t(f.Length)));
    FCodePage->DecodeInto(p, end ? end - p : f.Length, into);
}

QVariant TParadoxTableFile::Value(const char *record, int field)
{
    if (IsNull(record, field))
        return QVariant();
    const TPhysicalField &f = FFields[field];
    const char *p = record + f.Offset;
    switch (quint8(f.Type)) {
    case PxAlpha: {
        const char *end = static_cast<const char *>(std::memchr(p, 0, size_t(f.Length)));
        return FCodePage->Decode(p, end ? end - p : f.Length);
    }
    case PxBytes:
        return QByteArray(p, f.Length);
    case PxShort:
        return int(GetInteger(p, 2));
    case PxLong: case PxAutoInc:
        return int(GetInteger(p, 4));
    case PxCurrency: case PxNumber:
        return GetDouble(p);
    case PxLogical:
        return quint8(p[0]) != 0x80;
    case PxDate: {
        const QDate date = QDate::fromJulianDay(GetInteger(p, 4) + JulianDayOfDayZero);
        if (!date.isValid())
            BadValue(field, QStringLiteral("the date is invalid"));
        return date;
    }
    case PxTime: {
        const qint64 ms = GetInteger(p, 4);
        if (ms < 0 || ms >= DayMs)
            BadValue(field, QStringLiteral("the time is invalid"));
        return QTime::fromMSecsSinceStartOfDay(int(ms));
    }
    case PxTimestamp: {
        const double value = GetDouble(p);
        if (!(value >= 0 && value < 1e16))
            BadValue(field, QStringLiteral("the time stamp is invalid"));
        const qint64 ms = qint64(std::llround(value));
        const QDate date = QDate::fromJulianDay(ms / DayMs + JulianDayOfDayZero);
        return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms % DayMs)));
    }
    case PxBcd:
        return GetBcd(p, f.Decimals).toDouble();
    case PxMemo:
        return FCodePage->Decode(ReadBlob(record, field));
    default:
        return ReadBlob(record, field);
    }
}

qint64 TParadoxTableFile::AsCurrencyRaw(const char *record, int field, bool *isNull)
{
    const TPhysicalField &f = FFields[field];
    if (quint8(f.Type) != PxBcd)
        return TTableFile::AsCurrencyRaw(record, field, isNull);
    *isNull = IsNull(record, field);
    if (*isNull)
        return 0;
    // Exact: the digits scaled to four decimals, rounded half away from zero.
    QString text = GetBcd(record + f.Offset, f.Decimals);
    const bool negative = text.startsWith(u'-');
    if (negative)
        text.remove(0, 1);
    const qsizetype point = text.indexOf(u'.');
    QString whole = point < 0 ? text : text.left(point);
    QString fraction = point < 0 ? QString() : text.mid(point + 1);
    fraction = (fraction + QStringLiteral("00000")).left(5);
    bool ok = false;
    qint64 raw = (whole + fraction.left(4)).toLongLong(&ok);
    if (!ok || whole.size() > 14)
        BadValue(field, QStringLiteral("the value is too large"));
    if (fraction[4] >= u'5')
        ++raw;
    return negative ? -raw : raw;
}

void TParadoxTableFile::InitRecord(char *record)
{
    std::memset(record, 0, size_t(FRecordSize));
}

void TParadoxTableFile::SetValue(char *record, int field, const QVariant &value)
{
    const TPhysicalField &f = FFields[field];
    char *p = record + f.Offset;
    if (IsBlobField(f.Type)) {
        StoreBlob(record, field, value);
        return;
    }
    if (!value.isValid() || value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty())) {
        std::memset(p, 0, size_t(f.Length));
        return;
    }
    bool ok = true;
    switch (quint8(f.Type)) {
    case PxAlpha: {
        QByteArray bytes;
        if (!FCodePage->Encode(value.toString(), bytes))
            BadValue(field, QStringLiteral("\"%1\" can not be stored in code page %2")
                                .arg(FCodePage->FirstUnrepresentable(value.toString()), FCodePage->Name()));
        std::memset(p, 0, size_t(f.Length));
        std::memcpy(p, bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), f.Length)));
        return;
    }
    case PxBytes: {
        const QByteArray bytes = value.toByteArray();
        std::memset(p, 0, size_t(f.Length));
        std::memcpy(p, bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), f.Length)));
        return;
    }
    case PxShort: case PxLong: case PxAutoInc: {
        double number = value.toDouble(&ok);
        const qint64 v = qint64(std::llround(number));
        const qint64 limit = quint8(f.Type) == PxShort ? 32767 : 2147483647;
        if (!ok || v < -limit || v > limit)
            BadValue(field, QStringLiteral("\"%1\" is out of range").arg(value.toString()));
        PutInteger(p, f.Length, v);
        return;
    }
    case PxCurrency: case PxNumber: {
        const double v = value.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            BadValue(field, QStringLiteral("\"%1\" is not a number").arg(value.toString()));
        PutDouble(p, v);
        return;
    }
    case PxBcd: {
        const double v = value.toDouble(&ok);
        if (!ok || !std::isfinite(v) || !PutBcd(p, f.Decimals, v))
            BadValue(field, QStringLiteral("\"%1\" is not a valid number for it").arg(value.toString()));
        return;
    }
    case PxLogical:
        p[0] = char(value.toBool() ? 0x81 : 0x80);
        return;
    case PxDate: {
        const QDate date = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
        if (!date.isValid() || date.year() < 1)
            BadValue(field, QStringLiteral("\"%1\" is not a valid date").arg(value.toString()));
        PutInteger(p, 4, date.toJulianDay() - JulianDayOfDayZero);
        return;
    }
    case PxTime: {
        const QTime time = value.typeId() == QMetaType::QDateTime ? value.toDateTime().time() : value.toTime();
        if (!time.isValid())
            BadValue(field, QStringLiteral("\"%1\" is not a valid time").arg(value.toString()));
        PutInteger(p, 4, time.msecsSinceStartOfDay());
        return;
    }
    case PxTimestamp: {
        const QDateTime stamp = value.typeId() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0)) : value.toDateTime();
        if (!stamp.isValid() || stamp.date().year() < 1)
            BadValue(field, QStringLiteral("\"%1\" is not a valid time stamp").arg(value.toString()));
        PutDouble(p, double((stamp.date().toJulianDay() - JulianDayOfDayZero) * DayMs + stamp.time().msecsSinceStartOfDay()));
        return;
    }
    default:
        BadValue(field, QStringLiteral("the field type can not be written"));
    }
}

// Values longer than the leader go to the end of the blob file in a block of their own, so that a
// block another program may be reading is never written over.
void TParadoxTableFile::StoreBlob(char *record, int field, const QVariant &value)
{
    const TPhysicalField &f = FFields[field];
    if (!IsBlobField(f.Type)) {
        SetValue(record, field, value);
        return;
    }
    char *p = record + f.Offset;
    const int leader = f.Length - BlobTailSize;
    QByteArray bytes;
    if (value.typeId() == QMetaType::QString) {
        if (!FCodePage->Encode(value.toString(), bytes))
            BadValue(field, QStringLiteral("\"%1\" can not be stored in code page %2")
                                .arg(FCodePage->FirstUnrepresentable(value.toString()), FCodePage->Name()));
    } else if (value.isValid()) {
        bytes = value.toByteArray();
    }
    std::memset(p, 0, size_t(f.Length));
    if (bytes.isEmpty())
        return;
    if (bytes.size() > 0x7FFFFFFF - 4 * BlobBlockSize)
        BadValue(field, QStringLiteral("the value is too large"));
    std::memcpy(p, bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), leader)));
    quint32 ref = 0;
    if (bytes.size() > leader) {
        CheckWritable();
        if (!FBlobFile.IsOpen()) {
            if (FBlobPath.isEmpty() || !QFileInfo::exists(FBlobPath)) {
                FBlobPath = SiblingPath(FileName(), QStringLiteral(".MB"));
                CreateBlobFile(FBlobPath);
            }
            FBlobFile.Open(FBlobPath, TPosixFile::TAccess::ReadWrite);
        }
        UnderTableLock([&] {
            const qint64 size = FBlobFile.Size();
            const qint64 start = (size + BlobBlockSize - 1) / BlobBlockSize * BlobBlockSize;
            const qint64 chunks = (9 + bytes.size() + BlobBlockSize - 1) / BlobBlockSize;
            if (start + chunks * BlobBlockSize > 0xFFFFFF00LL || chunks > 0xFFFF)
                BadValue(field, QStringLiteral("the blob file is full"));
            QByteArray block(chunks * BlobBlockSize, '\0');
            block[0] = 2;
            PutU16(block.data() + 1, quint32(chunks));
            PutU32(block.data() + 3, quint32(bytes.size()));
            PutU16(block.data() + 7, 1);
            std::memcpy(block.data() + 9, bytes.constData(), size_t(bytes.size()));
            FBlobFile.WriteAt(start, block);
            ref = quint32(start) | 0xFF;
        });
    }
    PutU32(p + leader, ref);
    PutU32(p + leader + 4, quint32(bytes.size()));
    PutU16(p + leader + 8, 1);
}

// --- writing -----------------------------------------------------------------------------------------
//
// A change never writes over a block of the chain that holds records it keeps. The blocks it
// changes are written outside the chain (to free blocks first, else new ones at the end of the
// file) and linked in by one small write: the next link of the block before them, or the header's
// first block. A reader, and a writer killed at any point, finds the records as they were or as
// they became, whole. The header's counts follow (it never counts more records than the chain
// holds, so a reader that trusts it reads the table whole between writes; one that reads during a
// write without the table lock may see the change half done), then the .PX and the
// secondary indexes, which the next write mends when a writer ended before them. In place are
// written only a record added after the last one of a block with room and the removal of a
// block's last record: the block's record count, one word, makes them count.

void TParadoxTableFile::LockTableWaiting(int waitMs)
{
    TableFiles::WaitForTableLock(FFile, FTableLocked, waitMs);
    TableFiles::NoteTableLock(FFile, FTableLocked);
}

void TParadoxTableFile::UnderTableLock(const std::function<void()> &work)
{
    TableFiles::UnderTableLock(FTableLocked, [this] { LockTableWaiting(FOptions.LockWaitMs); }, [this] { UnlockTable(); }, work);
}

void TParadoxTableFile::Change(const std::function<void()> &change)
{
    CheckWritable();
    const bool heldBefore = FTableLocked;
    UnderTableLock([&] {
        LoadIfChanged();
        // An index that can not be kept current keeps the table as it is.
        FSecondary->CheckUsable();
        const qint64 autoInc = FAutoInc;
        FTouched = false;
        try {
            change();
        } catch (...) {
            FAutoInc = autoInc;
            if (FTouched) {
                // What is in memory may be ahead of the file: read it again.
                try {
                    Load();
                } catch (const EDBEngineError &) {
                    // the error that ended the change is the one to report
                }
            }
            throw;
        }
        FStamp = FFile.Stamp();
        // Under a lock held around several changes the index files are written once, when it goes.
        FIndexesBehind = FKeyFields > 0;
        if (!heldBefore)
            WriteKeptBack();
    });
}

void TParadoxTableFile::WriteKeptBack()
{
    if (!std::exchange(FIndexesBehind, false))
        return;
    SaveIndex();
    FSecondary->Write();
}

// Called by a change once it has checked what it is given, before it changes anything: what a
// writer that ended early left behind is mended first, and a table read out of key order is
// written anew, whole and in order. A refused change thus writes nothing.
void TParadoxTableFile::Touch()
{
    if (FTouched)
        return;
    FTouched = true;
    MendOnWrite();
    if (FOutOfOrder) {
        WriteChain(0, qint64(FChain.size()) - 1, FullBlocks(RecordCount()));
        FOutOfOrder = false;
    }
}

// Other writers of this layer count every change in the header; the file's size and times also
// show blocks that a writer which ended early linked in without counting them.
void TParadoxTableFile::LoadIfChanged()
{
    FHeaderCheck.resize(size_t(FHeaderSize));
    const bool same = FFile.ReadAt(0, FHeaderCheck.data(), FHeaderSize) == FHeader.size()
                      && std::memcmp(FHeaderCheck.data(), FHeader.constData(), size_t(FHeader.size())) == 0;
    if (!same || FFile.Stamp() != FStamp)
        Load();
}

int TParadoxTableFile::PerBlock() const
{
    return (FBlockSize - BlockHeaderSize) / FRecordSize;
}

qint64 TParadoxTableFile::RecordLimit() const
{
    return qint64(MaxBlocks - 1) * PerBlock();
}

qint64 TParadoxTableFile::SpareBlocks() const
{
    return qint64(FFree.size()) + (MaxBlocks - FFileBlocks);
}

bool TParadoxTableFile::InsertAddsBlock(qint64 index) const
{
    if (FChain.empty())
        return true;
    const size_t place = index > 0 ? Locate(index - 1).first : 0;
    return FChain[place].Count >= PerBlock();
}

void TParadoxTableFile::Full() const
{
    Fail(TDbErrorCode::TableFull,
         QStringLiteral("The table is full: with its blocks of %1 KiB it holds at most %2 records.").arg(FBlockSize / 1024).arg(RecordLimit()),
         FileName());
}

void TParadoxTableFile::CheckRoomFor(const std::vector<const char *> &records) const
{
    // Records after the last one fill the last block and then new ones, as appends do; one put
    // anywhere else may split its block. A record whose key is there already counts as elsewhere:
    // the key check refuses it.
    qint64 atEnd = 0, added = 0;
    bool inside = false;
    for (const char *record : records) {
        const qint64 at = FKeyFields > 0 ? KeyPosition(record, 0) : RecordCount();
        if (at == RecordCount()) {
            ++atEnd;
        } else {
            inside = true;
            added += at < 0 || InsertAddsBlock(at) ? 1 : 0;
        }
    }
    if (atEnd > 0) {
        const qint64 last = FChain.empty() ? 0 : FChain.back().Count;
        const qint64 blocks = (last + atEnd + PerBlock() - 1) / PerBlock();
        added += FChain.empty() ? blocks : blocks - 1;
    }
    // A block written anew inside the chain takes a free block before its old one goes.
    if (added > 0 ? SpareBlocks() - added < 1 : inside && SpareBlocks() < 1)
        Full();
}

qint64 TParadoxTableFile::BlockOffset(int number) const
{
    return FHeaderSize + qint64(number - 1) * FBlockSize;
}

qint64 TParadoxTableFile::BlockStart(size_t place) const
{
    qint64 start = 0;
    for (size_t i = 0; i < place && i < FChain.size(); ++i)
        start += FChain[i].Count;
    return start;
}

std::pair<size_t, int> TParadoxTableFile::Locate(qint64 index) const
{
    qint64 start = 0;
    for (size_t place = 0; place < FChain.size(); ++place) {
        if (index < start + FChain[place].Count)
            return {place, int(index - start)};
        start += FChain[place].Count;
    }
    Fail(TDbErrorCode::Damaged, QStringLiteral("The table's blocks do not hold record %1.").arg(index + 1), FileName());
}

std::vector<int> TParadoxTableFile::FullBlocks(qint64 count) const
{
    std::vector<int> counts;
    for (qint64 left = count; left > 0; left -= PerBlock())
        counts.push_back(int(qMin<qint64>(left, PerBlock())));
    return counts;
}

void TParadoxTableFile::WriteBlock(int number, int next, int prev, qint64 firstRecord, int count)
{
    FFile.WriteAt(BlockOffset(number),
                  DataBlock(next, prev, FRecords.data() + firstRecord * FRecordSize, count, FRecordSize, FBlockSize));
}

void TParadoxTableFile::WriteBlockWord(int number, int at, int value)
{
    char word[2];
    PutU16(word, quint32(value) & 0xFFFF);
    FFile.WriteAt(BlockOffset(number) + at, word, 2);
}

// The counts, the chain's ends, the autoincrement value and the change counter, all in the
// header's first bytes: one small write. Another program's list of free blocks is given up, since
// this layer uses every block outside the chain again.
void TParadoxTableFile::WriteHeader()
{
    WriteHeaderAs(RecordCount(), FChain.empty() ? 0 : FChain.front().Number, FChain.empty() ? 0 : FChain.back().Number);
}

void TParadoxTableFile::WriteHeaderAs(qint64 records, int first, int last)
{
    char *h = FHeader.data();
    PutU32(h + HRecords, quint32(records));
    PutU16(h + HUsedBlocks, quint32(FFileBlocks));
    PutU16(h + HFileBlocks, quint32(FFileBlocks));
    PutU16(h + HFirstBlock, quint32(first));
    PutU16(h + HLastBlock, quint32(last));
    PutU32(h + HAutoInc, quint32(FAutoInc));
    PutU16(h + HFirstFreeBlock, 0);
    h[HChangeCount] = char(quint8(h[HChangeCount]) + 1);
    FFile.WriteAt(0, FHeader.constData(), BaseHeaderSize);
}

// What the header or the links back lack after a writer ended early, and a list of free blocks
// another program keeps in the header, are set right before the blocks change.
void TParadoxTableFile::MendOnWrite()
{
    const bool header = !FMend.isEmpty() || U16(FHeader.constData() + HFirstFreeBlock) != 0;
    for (const int place : FBadBackLinks)
        WriteBlockWord(FChain[size_t(place)].Number, 2, place > 0 ? FChain[size_t(place) - 1].Number : 0);
    if (header || !FBadBackLinks.empty())
        WriteHeader();
    FBadBackLinks.clear();
    FMend.clear();
}

void TParadoxTableFile::WriteChain(size_t first, qint64 last, const std::vector<int> &counts, int keepInPrevious)
{
    const bool shrink = keepInPrevious >= 0;
    const qint64 firstRecord = shrink ? BlockStart(first - 1) + keepInPrevious : BlockStart(first);
    if (qint64(counts.size()) > SpareBlocks())
        Full();
    const int fileBlocks = FFileBlocks;
    std::vector<int> numbers;
    for (size_t i = 0; i < counts.size(); ++i) {
        if (!FFree.empty()) {
            numbers.push_back(*FFree.begin());
            FFree.erase(FFree.begin());
        } else {
            numbers.push_back(++FFileBlocks);
        }
    }
    const int previous = first > 0 ? FChain[first - 1].Number : 0;
    const int next = last + 1 < qint64(FChain.size()) ? FChain[size_t(last + 1)].Number : 0;
    qint64 at = firstRecord;
    for (size_t i = 0; i < counts.size(); ++i) {
        WriteBlock(numbers[i], i + 1 < numbers.size() ? numbers[i + 1] : next, i > 0 ? numbers[i - 1] : previous, at, counts[i]);
        at += counts[i];
    }
    const int newFirst = numbers.empty() ? next : numbers.front();
    const int newLast = numbers.empty() ? previous : numbers.back();
    // The header never counts more records or fewer blocks than the file holds, so that a reader
    // that trusts it (pxlib) reads the table also when the writer ended before the header's turn:
    // new blocks at the end are counted, and fewer records, before the link.
    const char *h = FHeader.constData();
    const qint64 counted = U32(h + HRecords);
    if (FFileBlocks != fileBlocks || RecordCount() < counted)
        WriteHeaderAs(qMin(counted, RecordCount()), U16(h + HFirstBlock), U16(h + HLastBlock));
    if (next)
        WriteBlockWord(next, 2, newLast);
    if (previous && shrink) {
        // The block before keeps its first records where they are: its next link and its record
        // count change together, in one write of its block header.
        char head[BlockHeaderSize];
        PutU16(head, quint32(newFirst));
        PutU16(head + 2, quint32(first > 1 ? FChain[first - 2].Number : 0));
        PutU16(head + 4, quint32((keepInPrevious - 1) * FRecordSize) & 0xFFFF);
        FFile.WriteAt(BlockOffset(previous), head, BlockHeaderSize);
    } else if (previous) {
        WriteBlockWord(previous, 0, newFirst);
    }

    const int oldHead = first == 0 && last >= 0 ? FChain.front().Number : 0;
    for (qint64 place = qint64(first); place <= last; ++place)
        FFree.insert(FChain[size_t(place)].Number);
    if (last >= qint64(first))
        FChain.erase(FChain.begin() + qint64(first), FChain.begin() + (last + 1));
    for (size_t i = 0; i < counts.size(); ++i)
        FChain.insert(FChain.begin() + qint64(first + i), TChainBlock{numbers[i], counts[i]});
    if (shrink)
        FChain[first - 1].Count = keepInPrevious;
    WriteHeader();
    if (oldHead && !FChain.empty() && FChain.front().Number != oldHead)
        KeepFirstBlock(oldHead);
}

// The engine keeps a table's first block where it is (block 1): a change that replaced it is
// copied back there, now that it is free, and the header's first block switched back.
void TParadoxTableFile::KeepFirstBlock(int number)
{
    FFree.erase(number);
    const TChainBlock head = FChain.front();
    const int next = FChain.size() > 1 ? FChain[1].Number : 0;
    WriteBlock(number, next, 0, 0, head.Count);
    if (next)
        WriteBlockWord(next, 2, number);
    FChain.front().Number = number;
    FFree.insert(head.Number);
    WriteHeader();
}

void TParadoxTableFile::WriteCounts(size_t first, size_t last, const std::vector<int> &counts)
{
    // Halves of a block that overflowed; blocks left empty leave the chain.
    std::vector<int> blocks;
    for (const int count : counts) {
        if (count > PerBlock()) {
            blocks.push_back(count / 2);
            blocks.push_back(count - count / 2);
        } else if (count > 0) {
            blocks.push_back(count);
        }
    }
    WriteChain(first, qint64(last), blocks);
}

qint64 TParadoxTableFile::KeyPosition(const char *record, qint64 except) const
{
    qint64 low = 0, high = RecordCount();
    while (low < high) {
        const qint64 mid = (low + high) / 2;
        if (CompareKeys(FRecords.data() + mid * FRecordSize, record) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    for (qint64 i = low; i < RecordCount() && CompareKeys(FRecords.data() + i * FRecordSize, record) == 0; ++i)
        if (i + 1 != except)
            return -1;
    return low;
}

int TParadoxTableFile::PrimaryKeyLength() const
{
    return FKeyFields > 0 ? FFields[FKeyFields - 1].Offset + FFields[FKeyFields - 1].Length : 0;
}

int TParadoxTableFile::CompareKeys(const char *a, const char *b) const
{
    // The stored forms sort as the values do: numbers big-endian with the sign bit inverted, text
    // padded with zero bytes.
    const int length = FFields[FKeyFields - 1].Offset + FFields[FKeyFields - 1].Length;
    return std::memcmp(a, b, size_t(length));
}

qint64 TParadoxTableFile::Insert(const char *record)
{
    qint64 at = RecordCount();
    if (FKeyFields > 0) {
        at = KeyPosition(record, 0);
        if (at < 0)
            Fail(TDbErrorCode::KeyViolation, QStringLiteral("Key violation."), FileName());
    }
    // The last free block stays for changing rows (see RecordLimit).
    if (InsertAddsBlock(at) && SpareBlocks() < 2)
        Full();
    const bool shifts = at != RecordCount();
    Touch();
    InsertAt(at, record);
    if (shifts)
        Renumbered(0, at + 1);
    return at + 1;
}

void TParadoxTableFile::Renumbered(qint64 from, qint64 to)
{
    ++FGeneration;
    FRenumbering = {FGeneration, from, to};
}

// The record goes to the block that holds the record before it (the first block for the first
// record): after its last record when there is room, into a new block after it when it is full;
// inside a block, the block is written anew, and a full one is split: it keeps its first records
// in place and the others go to a new block with the new one.
void TParadoxTableFile::InsertAt(qint64 at, const char *record)
{
    size_t place = 0;
    int inBlock = 0;
    if (at > 0) {
        const auto [before, index] = Locate(at - 1);
        place = before;
        inBlock = index + 1;
    }
    FRecords.Insert(size_t(at), record, size_t(FRecordSize));
    if (FChain.empty()) {
        WriteChain(0, -1, {1});
        return;
    }
    const int count = FChain[place].Count;
    if (inBlock == count && count < PerBlock()) {
        const int number = FChain[place].Number;
        FFile.WriteAt(BlockOffset(number) + BlockHeaderSize + qint64(count) * FRecordSize, FRecords.data() + at * FRecordSize,
                      FRecordSize);
        WriteBlockWord(number, 4, count * FRecordSize);
        ++FChain[place].Count;
        WriteHeader();
    } else if (inBlock == count) {
        WriteChain(place + 1, qint64(place), {1});
    } else if (count < PerBlock()) {
        WriteChain(place, qint64(place), {count + 1});
    } else if (inBlock == 0) {
        WriteCounts(place, place, {count + 1});
    } else {
        const int keep = inBlock >= count / 2 && count / 2 > 0 ? count / 2 : inBlock;
        WriteChain(place + 1, qint64(place), {count + 1 - keep}, keep);
    }
}

// The last record of a block is dropped by lowering the block's count (after the header's); any
// other record by writing its block anew, or taking the block out of the chain when it empties.
void TParadoxTableFile::RemoveAt(qint64 index)
{
    const auto [place, inBlock] = Locate(index);
    const int count = FChain[place].Count;
    FRecords.Remove(size_t(index), size_t(FRecordSize));
    if (count > 1 && inBlock == count - 1) {
        --FChain[place].Count;
        WriteHeader();
        WriteBlockWord(FChain[place].Number, 4, (count - 2) * FRecordSize);
    } else {
        WriteCounts(place, place, {count - 1});
    }
}

qint64 TParadoxTableFile::AppendRecord(const char *record)
{
    qint64 recNo = 0;
    Change([&] {
        std::vector<char> copy(record, record + FRecordSize);
        for (const TPhysicalField &field : FFields) {
            if (quint8(field.Type) != PxAutoInc)
                continue;
            char *p = copy.data() + field.Offset;
            if (AllZero(p, 4))
                PutInteger(p, 4, ++FAutoInc);
            else
                FAutoInc = qMax(FAutoInc, GetInteger(p, 4));
        }
        recNo = Insert(copy.data());
    });
    FLastWritten = recNo;
    return recNo;
}

void TParadoxTableFile::WriteRecord(qint64 recNo, const char *record)
{
    Change([&] {
        CheckRange(recNo);
        char *at = FRecords.data() + (recNo - 1) * FRecordSize;
        FLastWritten = recNo;
        if (std::memcmp(at, record, size_t(FRecordSize)) == 0)
            return;
        if (FKeyFields == 0 || CompareKeys(at, record) == 0) {
            Touch();
            const size_t place = Locate(recNo - 1).first;
            std::memcpy(at, record, size_t(FRecordSize));
            WriteChain(place, qint64(place), {FChain[place].Count});
            return;
        }
        const qint64 position = KeyPosition(record, recNo);
        if (position < 0)
            Fail(TDbErrorCode::KeyViolation, QStringLiteral("Key violation."), FileName());
        // The record leaves its block and joins the one holding the record before its new place.
        // Both blocks, when they are the same or neighbours, are written anew and linked in at
        // once; otherwise the record is first added under its new key, then taken away under its
        // old one, so that a writer ending between the two leaves it twice rather than not at all.
        const qint64 to = position > recNo - 1 ? position - 1 : position;
        Touch();
        const size_t place = Locate(recNo - 1).first;
        std::vector<int> counts;
        for (const TChainBlock &block : FChain)
            counts.push_back(block.Count);
        --counts[place];
        size_t target = 0;
        for (qint64 start = 0; to > 0 && to - 1 >= start + counts[target]; ++target)
            start += counts[target];
        ++counts[target];
        const size_t first = qMin(place, target), last = qMax(place, target);
        if (last - first <= 1) {
            FRecords.Remove(size_t(recNo - 1), size_t(FRecordSize));
            FRecords.Insert(size_t(to), record, size_t(FRecordSize));
            WriteCounts(first, last, std::vector<int>(counts.begin() + qint64(first), counts.begin() + qint64(last) + 1));
        } else {
            InsertAt(position, record);
            RemoveAt(position > recNo - 1 ? recNo - 1 : recNo);
        }
        if (to + 1 != recNo)
            Renumbered(recNo, to + 1);
        FLastWritten = to + 1;
    });
}

void TParadoxTableFile::DeleteRecord(qint64 recNo)
{
    Change([&] {
        CheckRange(recNo);
        Touch();
        RemoveAt(recNo - 1);
    });
    // The record is gone, not marked: even the last one leaves no number behind.
    Renumbered(recNo, 0);
}

// --- locks -------------------------------------------------------------------------------------------

bool TParadoxTableFile::TryLockRecord(qint64 recNo)
{
    return TableFiles::TryLockRecordByte(FFile, recNo);
}

bool TParadoxTableFile::LockRecordWaiting(qint64 recNo, int waitMs)
{
    return TableFiles::LockRecordByteWaiting(FFile, recNo, waitMs);
}

void TParadoxTableFile::SyncToDisk()
{
    FFile.Sync();
    FBlobFile.Sync();
    FIndexFile.Sync();
    // Secondary indexes are written whole, each through a handle of its own.
    for (const TParadoxSecondaryIndexes::TIndex &index : FSecondary->Indexes())
        for (const QString &path : {index.DataPath, index.IndexPath})
            if (QFileInfo::exists(path))
                TPosixFile::SyncPath(path);
}

void TParadoxTableFile::UnlockRecord(qint64 recNo)
{
    TableFiles::UnlockRecordByte(FFile, recNo);
}

bool TParadoxTableFile::TryLockTable()
{
    TableFiles::TryLockTableByte(FFile, FTableLocked);
    TableFiles::NoteTableLock(FFile, FTableLocked);
    return FTableLocked;
}

void TParadoxTableFile::UnlockTable()
{
    try {
        WriteKeptBack();
    } catch (const EDBEngineError &error) {
        // The records are whole; the index files are checked and built again at the next repair.
        DbLogError(QStringLiteral("The index files of %1 could not be written: %2").arg(FileName(), error.Message()));
    }
    TableFiles::UnlockTableByte(FFile, FTableLocked);
    TableFiles::NoteTableLock(FFile, FTableLocked);
}

// --- whole table -------------------------------------------------------------------------------------

void TParadoxTableFile::EmptyTable()
{
    CheckWritable();
    if (!FOptions.Exclusive)
        Fail(TDbErrorCode::NeedExclusive, QStringLiteral("The table must be opened exclusively to empty it."), FileName());
    Change([&] {
        Touch();
        FRecords.Clear();
        WriteCompact();
    });
    ++FGeneration;
    if (FBlobFile.IsOpen() && FBlobFile.IsWritable())
        FBlobFile.Truncate(BlobBlockSize);
}

// A Paradox table keeps no deleted records; packing writes its blocks anew, full and in order from
// block 1, and gives the free blocks back.
void TParadoxTableFile::Pack()
{
    CheckWritable();
    if (!FOptions.Exclusive)
        Fail(TDbErrorCode::NeedExclusive, QStringLiteral("The table must be opened exclusively to pack it."), FileName());
    Change([&] {
        Touch();
        WriteCompact();
    });
}

// Over the blocks in place: only for a table open exclusively.
void TParadoxTableFile::WriteCompact()
{
    const std::vector<int> counts = FullBlocks(RecordCount());
    if (counts.size() > MaxBlocks)
        Full();
    FFile.WriteAt(FHeaderSize, DataBlocks(FRecords.data(), RecordCount(), FRecordSize, FBlockSize, 0));
    FChain.clear();
    for (size_t i = 0; i < counts.size(); ++i)
        FChain.push_back({int(i + 1), counts[i]});
    FFree.clear();
    FFileBlocks = int(counts.size());
    WriteHeader();
    FFile.Truncate(BlockOffset(FFileBlocks + 1));
}

// The primary index (without a name), then the secondary indexes found beside the table; one whose
// definition can not be read is left out (and refuses changes of the table).
QList<TIndexDef> TParadoxTableFile::IndexDefinitions()
{
    QList<TIndexDef> result;
    if (FKeyFields > 0) {
        TIndexDef primary;
        QStringList names;
        for (int i = 0; i < FKeyFields; ++i)
            names << FFields[i].Name;
        primary.Fields = names.join(u';');
        primary.Options = ixPrimary | ixUnique;
        result.append(primary);
    }
    for (const TParadoxSecondaryIndexes::TIndex &index : FSecondary->Indexes())
        if (index.Damage.isEmpty())
            result.append(index.Definition);
    return result;
}

void TParadoxTableFile::AddIndexDefinition(const TIndexDef &def)
{
    CheckWritable();
    if (!FOptions.Exclusive)
        Fail(TDbErrorCode::NeedExclusive, QStringLiteral("The table must be opened exclusively to add an index."), FileName());
    UnderTableLock([&] {
        LoadIfChanged();
        FSecondary->Add(def);
    });
}

QStringList TParadoxTableFile::CheckIndexFiles()
{
    QStringList problems;
    auto check = [&] {
        LoadIfChanged();
        FSecondary->Forget();
        if (!FMend.isEmpty())
            problems << FMend;
        problems << FSecondary->Check();
    };
    if (IsReadOnly())
        check();
    else
        UnderTableLock(check);
    return problems;
}

void TParadoxTableFile::RebuildIndexFiles()
{
    CheckWritable();
    UnderTableLock([&] {
        LoadIfChanged();
        MendOnWrite();
        FStamp = FFile.Stamp();
        if (FKeyFields == 0)
            return;
        SaveIndex();
        FSecondary->Forget();
        FSecondary->Write();
    });
}

// --- creating ----------------------------------------------------------------------------------------

void TParadoxTableFile::Create(const QString &path, const TFieldDefs &fields, const TIndexDefs &indexes, int, int blockSize)
{
    if (blockSize == 0)
        blockSize = NewBlockKiB * 1024;
    if (!QList<int>{1024, 2048, 4096, 16384, 32768}.contains(blockSize))
        Fail(TDbErrorCode::InvalidValue, QStringLiteral("A Paradox table's blocks are of 1, 2, 4, 16 or 32 KiB, not %1 bytes.").arg(blockSize), path);
    QList<TNewField> list;
    bool hasBlobs = false;
    for (const TFieldDef &def : fields.Items()) {
        TNewField f{0, 0, def.Name};
        switch (def.DataType) {
        case ftString:
            f = {PxAlpha, def.Size, def.Name};
            if (def.Size < 1 || def.Size > 255)
                Fail(TDbErrorCode::InvalidValue, QStringLiteral("Field %1: an alpha field holds 1 to 255 characters.").arg(def.Name), path);
            break;
        case ftSmallint: f.Type = PxShort; f.Size = 2; break;
        case ftInteger: case ftWord: f.Type = PxLong; f.Size = 4; break;
        case ftAutoInc: f.Type = PxAutoInc; f.Size = 4; break;
        case ftLargeint: case ftFloat: f.Type = PxNumber; f.Size = 8; break;
        case ftCurrency: f.Type = PxCurrency; f.Size = 8; break;
        case ftBCD:
            f.Type = PxBcd;
            f.Size = def.Size;
            if (def.Size < 0 || def.Size > BcdDigits)
                Fail(TDbErrorCode::InvalidValue, QStringLiteral("Field %1: a BCD field has 0 to 32 decimals.").arg(def.Name), path);
            break;
        case ftBoolean: f.Type = PxLogical; f.Size = 1; break;
        case ftDate: f.Type = PxDate; f.Size = 4; break;
        case ftTime: f.Type = PxTime; f.Size = 4; break;
        case ftDateTime: f.Type = PxTimestamp; f.Size = 8; break;
        case ftBytes:
            f.Type = PxBytes;
            f.Size = def.Size;
            if (def.Size < 1 || def.Size > 255)
                Fail(TDbErrorCode::InvalidValue, QStringLiteral("Field %1: a bytes field holds 1 to 255 bytes.").arg(def.Name), path);
            break;
        case ftMemo: case ftBlob: case ftGraphic:
            f.Type = def.DataType == ftMemo ? PxMemo : def.DataType == ftBlob ? PxBlob : PxGraphic;
            f.Size = BlobTailSize + (def.Size > 0 ? def.Size : 10);
            if (f.Size > 250)
                Fail(TDbErrorCode::InvalidValue, QStringLiteral("Field %1: a blob keeps at most 240 bytes in the record.").arg(def.Name), path);
            hasBlobs = true;
            break;
        default:
            Fail(TDbErrorCode::Unsupported, QStringLiteral("Field %1: type %2 can not be stored in a Paradox table.")
                                                .arg(def.Name, FieldTypeName(def.DataType)), path);
        }
        list.append(f);
    }
    int keyFields = 0;
    QList<TIndexDef> secondary;
    for (const TIndexDef &index : indexes.Items()) {
        if (!(index.Options & ixPrimary)) {
            secondary.append(index);
            continue;
        }
        const QStringList names = SplitFieldNames(index.Fields);
        bool leading = (index.Options & ixPrimary) && !names.isEmpty() && index.Expression.isEmpty();
        for (int i = 0; leading && i < names.size(); ++i)
            leading = i < list.size() && names[i].compare(list[i].Name, Qt::CaseInsensitive) == 0 && !IsBlobField(char(list[i].Type));
        if (!leading)
            Fail(TDbErrorCode::Unsupported,
                 QStringLiteral("The primary index of a Paradox table is made of its leading fields."), path);
        keyFields = int(names.size());
    }
    if (!secondary.isEmpty() && keyFields == 0)
        Fail(TDbErrorCode::Unsupported, QStringLiteral("A Paradox table needs a key before it can have a secondary index."), path);
    WriteNewTable(path, NewHeader(list, keyFields, blockSize / 1024, QFileInfo(path).fileName(), path), hasBlobs);
    if (keyFields > 0)
        WriteEmptyIndexes(path, secondary);
}

// A keyed table comes with its (empty) primary index and the secondary indexes it is given; an
// index that can not be made leaves no table behind.
void TParadoxTableFile::WriteEmptyIndexes(const QString &path, const QList<TIndexDef> &secondary)
{
    TableFiles::CompleteNewTable(path, &CompanionFiles, [&] {
        TTableOpenOptions options;
        options.Exclusive = true;
        TParadoxTableFile table;
        table.OpenFile(path, options);
        table.SaveIndex();
        for (const TIndexDef &def : secondary)
            table.FSecondary->Add(def);
    });
}

void TParadoxTableFile::CreateSame(TTableFile &source, const QString &path)
{
    auto *paradox = dynamic_cast<TParadoxTableFile *>(&source);
    if (!paradox)
        Fail(TDbErrorCode::Unsupported, QStringLiteral("The copy must be a table of the same kind."), path);
    if (QFileInfo::exists(path))
        Fail(TDbErrorCode::General, QStringLiteral("The table already exists."), path);
    QByteArray header = paradox->FHeader;
    char *h = header.data();
    for (int at : {HRecords, HAutoInc})
        PutU32(h + at, 0);
    for (int at : {HUsedBlocks, HFileBlocks, HFirstBlock, HLastBlock, HFirstFreeBlock})
        PutU16(h + at, 0);
    bool hasBlobs = false;
    for (const TPhysicalField &field : paradox->FFields)
        hasBlobs = hasBlobs || IsBlobField(field.Type);
    WriteNewTable(path, header, hasBlobs);
    if (paradox->FKeyFields > 0) {
        QList<TIndexDef> secondary;
        for (const TParadoxSecondaryIndexes::TIndex &index : paradox->FSecondary->Indexes())
            if (index.Damage.isEmpty())
                secondary.append(index.Definition);
        WriteEmptyIndexes(path, secondary);
    }
}

QStringList TParadoxTableFile::CompanionFiles(const QString &path)
{
    QStringList files;
    for (const QString &extension : {QStringLiteral(".MB"), QStringLiteral(".PX"), QStringLiteral(".VAL")}) {
        const QString companion = SiblingPath(path, extension);
        if (QFileInfo::exists(companion))
            files << companion;
    }
    return files + TParadoxSecondaryIndexes::Files(path);
}

// The primary index: one entry per data block (the block's first key, the block number, its record
// count and a zero), in index blocks of the smallest size that holds them; when one block does not
// hold them all, a level above points at the index blocks the same way, up to a single root block.
void TParadoxTableFile::SaveIndex()
{
    const int keyLength = FFields[FKeyFields - 1].Offset + FFields[FKeyFields - 1].Length;
    TIndexLayout layout;
    layout.KeyLength = keyLength;
    layout.KeyFields = FKeyFields;
    layout.FieldInfo = FHeader.mid(FVersion >= 5 ? DataHeaderSize : BaseHeaderSize, FKeyFields * 2);
    layout.Version = FVersion;
    layout.FileName = QFileInfo(FileName()).completeBaseName().left(256) + QStringLiteral(".PX");
    // The .PX stays open from one write to the next, written in place as other programs hold it; one
    // removed meanwhile is looked up, or made, again by name.
    TPosixFile::TStamp stamp;
    if (FIndexFile.IsOpen()) {
        stamp = FIndexFile.Stamp();
        if (stamp.Links == 0)
            FIndexFile.Close();
    }
    if (!FIndexFile.IsOpen()) {
        const QString path = SiblingPath(FileName(), QStringLiteral(".PX"));
        if (QFileInfo::exists(path))
            FIndexFile.Open(path, TPosixFile::TAccess::ReadWrite);
        else
            FIndexFile.Create(path);
        stamp = FIndexFile.Stamp();
    }
    const QByteArray bytes = PrimaryIndexFile(BlockEntries(FRecords.data(), FChain, FRecordSize, keyLength), layout, FIndexFile.Path());
    FIndexFile.WriteAt(0, bytes);
    if (stamp.Size > bytes.size())
        FIndexFile.Truncate(bytes.size());
}

TTableFormat ParadoxTableFormat()
{
    TTableFormat format;
    format.Extension = QStringLiteral(".DB");
    format.DefaultExtension = QStringLiteral(".DB");
    format.Open = &TParadoxTableFile::Open;
    format.Create = &TParadoxTableFile::Create;
    format.CreateSame = &TParadoxTableFile::CreateSame;
    format.CompanionFiles = &TParadoxTableFile::CompanionFiles;
    return format;
}
