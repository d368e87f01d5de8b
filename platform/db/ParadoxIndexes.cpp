/*
 * Keeps the secondary indexes of a keyed Paradox table: finds them beside the table by file
 * suffix, rebuilds them from the records in memory, adds new ones and compares stored ones with
 * what the table implies. The directory scan fills a cached list, FIndexes, which writing, adding
 * and checking all go through. Index records are made in one place, so that writing and checking
 * agree byte for byte on content and order. Each index is a pair of files, sorted data (.X) and a
 * block index over it (.Y). A composite index whose definition can not be read stays listed with
 * its Damage text and blocks writing.
 */
#include "platform/db/ParadoxIndexes.h"

#include "platform/db/CodePage.h"
#include "platform/db/DbError.h"
#include "platform/db/DbLog.h"
#include "platform/db/ParadoxFormat.h"
#include "platform/db/ParadoxTableFile.h"
#include "platform/db/PosixFile.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <numeric>

namespace ParadoxIndexesDetail {

constexpr int MaxIndexFields = 16;

// "X03" -> 3, "XG2" -> -3 (composite n + 1), anything else 0.
int SuffixNumber(const QString &suffix)
{
    const QString upper = suffix.toUpper();
    if (upper.size() != 3 || upper[0] != u'X')
        return 0;
    bool ok = false;
    // G is no hexadecimal digit, so a composite suffix can not be mistaken for a field number.
    // Adding 1 before negating keeps XG0 (-1) apart from 0, which means "not an index".
    if (upper[1] == u'G') {
        const int n = upper.mid(2).toInt(&ok, 16);
        return ok ? -(n + 1) : 0;
    }
    // The digits are hexadecimal: X1F is field 31. X00 gives 0 and is rejected, since fields count
    // from 1.
    const int n = upper.mid(1).toInt(&ok, 16);
    return ok && n > 0 ? n : 0;
}

// The .Y file beside a .X file: the same name with Y for X, in the same letter case.
QString IndexPathFor(const QString &dataPath)
{
    const QFileInfo info(dataPath);
    QString suffix = info.suffix();
    // Needs a suffix of at least one character. The callers pass paths whose suffix passed
    // SuffixNumber or was built in Add.
    suffix[0] = suffix[0] == u'x' ? u'y' : u'Y';
    const QString wanted = info.completeBaseName() + u'.' + suffix;
    // An existing file is preferred in whatever letter case it has, so on a case-sensitive file
    // system a rewrite replaces it and does not leave a second file beside it. The composed name
    // is used when there is none yet.
    for (const QFileInfo &file : info.dir().entryInfoList(QDir::Files))
        if (file.fileName().compare(wanted, Qt::CaseInsensitive) == 0)
            return file.filePath();
    return info.dir().filePath(wanted);
}

// The whole header of a file whose header length is not known beforehand: the first four bytes
// hold the record size and then the header size, and the second read takes as many bytes as the
// latter says. ParseHeader is left to judge the content.
QByteArray ReadHeaderBytes(const QString &path)
{
    TPosixFile file;
    file.Open(path, TPosixFile::TAccess::ReadOnly);
    const QByteArray start = file.ReadAt(0, 4);
    if (start.size() < 4)
        throw EDBEngineError(TDbErrorCode::Damaged, QStringLiteral("The file is damaged: it is shorter than a header."), path);
    return file.ReadAt(0, Px::U16(start.constData() + Px::HHeaderSize));
}

// The records of a data file along its chain of blocks.
std::vector<char> ReadRecords(const QString &path, int &recordSize)
{
    // It throws on each call, so the code after a failed test can rely on the test having passed.
    // ChainedRecords depends on the same behaviour for the faults it finds in the chain.
    auto damaged = [&path](const QString &what) {
        throw EDBEngineError(TDbErrorCode::Damaged, QStringLiteral("The index is damaged: %1.").arg(what), path);
    };
    TPosixFile file;
    file.Open(path, TPosixFile::TAccess::ReadOnly);
    const QByteArray head = file.ReadAt(0, Px::BaseHeaderSize);
    if (head.size() < Px::BaseHeaderSize)
        damaged(QStringLiteral("the file is shorter than a header"));
    const char *h = head.constData();
    recordSize = Px::U16(h + Px::HRecordSize);
    const int headerSize = Px::U16(h + Px::HHeaderSize);
    const int blockSize = quint8(h[Px::HBlockKiB]) * 1024;
    const int fileBlocks = Px::U16(h + Px::HFileBlocks);
    // These limits must hold before any block is read, since the walk computes positions from
    // them. With 4 KiB blocks, for example, a record may take at most 4096 - 6 = 4090 bytes.
    if (recordSize < 1 || blockSize < 1024 || recordSize > blockSize - Px::BlockHeaderSize || headerSize < Px::BaseHeaderSize)
        damaged(QStringLiteral("its header does not add up"));
    // The product is formed in 64 bits, because 65535 blocks of up to 255 KiB do not fit an int. A
    // short read shows up as a size mismatch below.
    const QByteArray data = file.ReadAt(headerSize, qint64(fileBlocks) * blockSize);
    if (data.size() != qint64(fileBlocks) * blockSize)
        damaged(QStringLiteral("the file is shorter than its blocks"));
    return Px::ChainedRecords(data, blockSize, fileBlocks, Px::U16(h + Px::HFirstBlock), recordSize, Px::U32(h + Px::HRecords),
                              damaged);
}

} // namespace ParadoxIndexesDetail

TParadoxSecondaryIndexes::TParadoxSecondaryIndexes(TParadoxTableFile &table) : FTable(table)
{
}

// Works from file names alone, without opening a table or reading a header, so files with damaged
// content are listed too. Both halves of each pair are returned.
QStringList TParadoxSecondaryIndexes::Files(const QString &path)
{
    const QFileInfo info(path);
    QStringList files;
    for (const QFileInfo &file : info.dir().entryInfoList(QDir::Files)) {
        if (file.completeBaseName().compare(info.completeBaseName(), Qt::CaseInsensitive) != 0)
            continue;
        QString suffix = file.suffix();
        // A .Y name is turned into its .X counterpart for the test, so that one suffix rule covers
        // both files. The path added to the result is still the real one.
        if (!suffix.isEmpty() && suffix[0].toUpper() == u'Y')
            suffix[0] = u'X';
        if (ParadoxIndexesDetail::SuffixNumber(suffix) != 0)
            files << file.filePath();
    }
    return files;
}

// Scans the directory on the first call and answers from FIndexes afterwards. The returned
// reference points into that cache, to which Add appends.
const QList<TParadoxSecondaryIndexes::TIndex> &TParadoxSecondaryIndexes::Indexes()
{
    if (FIndexes)
        return *FIndexes;
    // The list exists from here on, so a table without a key gets an empty one and is not scanned
    // again at the next call.
    FIndexes.emplace();
    const TParadoxTableFile &t = FTable;
    if (t.FKeyFields == 0)
        return *FIndexes;
    const QFileInfo info(t.FileName());
    struct TFound {
        int Order;          // single-field indexes by field, then the others by their digit
        int Number;
        QString Path;
    };
    std::vector<TFound> found;
    for (const QFileInfo &file : info.dir().entryInfoList(QDir::Files))
        if (file.completeBaseName().compare(info.completeBaseName(), Qt::CaseInsensitive) == 0)
            if (const int number = ParadoxIndexesDetail::SuffixNumber(file.suffix()))
                found.push_back({number > 0 ? number : 1000 - number, number, file.filePath()});
    std::sort(found.begin(), found.end(), [](const TFound &a, const TFound &b) { return a.Order < b.Order; });
    for (const TFound &item : found) {
        const int number = item.Number;
        TIndex index;
        index.DataPath = item.Path;
        index.IndexPath = ParadoxIndexesDetail::IndexPathFor(item.Path);
        std::optional<Px::THeaderLayout> layout;
        try {
            // A header that can not be read is noted and does not end the scan, so one bad file
            // does not hide the other indexes. `layout` then stays empty, which the branches below
            // test.
            layout = Px::ParseHeader(ParadoxIndexesDetail::ReadHeaderBytes(index.DataPath), index.DataPath);
        } catch (const EDBEngineError &error) {
            index.Damage = error.Message();
        }
        if (number > 0) {
            // One field, named after it: the definition is in the file's name.
            if (number > t.FFields.size())
                continue;
            index.Fields = {number - 1};
            index.Definition.Name = t.FFields[number - 1].Name;
            index.Definition.Fields = index.Definition.Name;
            // Without a readable header the incremental type is assumed, the same one Add gives a
            // new single-field index, and the order is taken as ascending.
            index.FileType = layout ? layout->FileType : Px::SecondaryDataIncremental;
            if (layout && layout->Descending)
                index.Definition.Options |= ixDescending;
            index.Damage.clear();       // a damaged file is simply written anew
        } else if (layout) {
            // A composite index's key is its own fields followed by the table's key, so the
            // difference is the number of its own fields. With 3 key fields in the index and 1 in
            // the table, the first 2 field numbers are the definition.
            const int count = layout->KeyFields - t.FKeyFields;
            QStringList names;
            for (int i = 0; i < count && i < layout->FieldNumbers.size(); ++i) {
                const int field = layout->FieldNumbers[i];
                // Stopping early leaves fewer Fields than `count`, which the test after the loop
                // reports as damage. The same happens when the header lists too few field numbers.
                if (field < 1 || field > t.FFields.size())
                    break;
                index.Fields.append(field - 1);
                names << t.FFields[field - 1].Name;
            }
            if (count < 1 || index.Fields.size() != count || layout->IndexName.isEmpty()) {
                index.Damage = EDBEngineError(TDbErrorCode::Damaged,
                                              QStringLiteral("The secondary index is damaged: its fields do not match the table."),
                                              index.DataPath)
                                   .Message();
            } else {
                index.Definition.Name = t.CodePage().Decode(layout->IndexName.constData(), layout->IndexName.size());
                index.Definition.Fields = names.join(u';');
                if (layout->Descending)
                    index.Definition.Options |= ixDescending;
                index.FileType = layout->FileType;
            }
        }
        if (!index.Damage.isEmpty()) {
            // The real name may be unreadable, so the suffix, such as XG0, stands in for it. The
            // entry stays in the list, which keeps its suffix from being handed out again by Add.
            index.Definition.Name = QFileInfo(index.DataPath).suffix().toUpper();
            DbLogError(index.Damage);
        }
        FIndexes->append(index);
    }
    return *FIndexes;
}

// Meant to run before the first file is written: one unreadable definition then stops the whole
// operation while the index files are still as they were.
void TParadoxSecondaryIndexes::CheckUsable()
{
    for (const TIndex &index : Indexes())
        if (!index.Damage.isEmpty())
            throw EDBEngineError(TDbErrorCode::Damaged,
                                 QStringLiteral("The secondary index %1 can not be kept current, since its definition can not be "
                                                "read; it must be restored or created anew.")
                                     .arg(QFileInfo(index.DataPath).fileName()),
                                 index.DataPath);
}

// The index's records: its fields, the table's key and the hint, in index order (equal index
// fields by key, which is unique).
QByteArray TParadoxSecondaryIndexes::Records(const TIndex &index, int &recordSize) const
{
    const TParadoxTableFile &t = FTable;
    int fieldsLength = 0;
    for (const int field : index.Fields)
        fieldsLength += t.FFields[field].Length;
    // The end of the last key field is the length of the whole key, because the key fields come
    // first in a table record. That is also why the key can be copied below in one piece from the
    // start of the record.
    const int keyLength = t.FFields[t.FKeyFields - 1].Offset + t.FFields[t.FKeyFields - 1].Length;
    // The last 2 bytes are the hint. A 10-byte index field and a 4-byte key give records of 10 + 4
    // + 2 = 16 bytes.
    recordSize = fieldsLength + keyLength + 2;
    // The count must equal the sum of the block counts in FChain: it sizes the buffers, while `i`
    // below runs along the chain.
    const qint64 count = t.RecordCount();
    QByteArray unsorted(count * recordSize, '\0');
    qint64 i = 0;
    // FRecords holds the records in chain order, so `i` advances across blocks while block.Number
    // tells where the record lies in the file. The two differ as soon as blocks are chained out of
    // file order.
    for (const Px::TChainBlock &block : t.FChain) {
        for (int n = 0; n < block.Count; ++n, ++i) {
            const char *in = t.FRecords.data() + i * t.FRecordSize;
            char *out = unsorted.data() + i * recordSize;
            for (const int field : index.Fields) {
                std::memcpy(out, in + t.FFields[field].Offset, size_t(t.FFields[field].Length));
                out += t.FFields[field].Length;
            }
            std::memcpy(out, in, size_t(keyLength));
            // The hint is the number of the data block holding the record, stored like a short
            // field: block 5 becomes the bytes 80 05.
            Px::PutInteger(out + keyLength, 2, block.Number);
        }
    }
    // Record numbers are sorted in place of the records, whose size is known only at run time.
    // Each record is then copied once to its final place.
    std::vector<qint64> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    const bool descending = index.Definition.Options & ixDescending;
    const char *base = unsorted.constData();
    std::sort(order.begin(), order.end(), [&](qint64 a, qint64 b) {
        const char *x = base + a * recordSize;
        const char *y = base + b * recordSize;
        // Comparing raw bytes gives value order for numbers, since they are stored big-endian with
        // the sign bit inverted. Blanks, all zero bytes, come first in ascending order.
        int c = std::memcmp(x, y, size_t(fieldsLength));
        if (descending)
            c = -c;
        // Descending order reverses the index fields but not the key that breaks ties. As the key
        // is unique, no two records compare equal and the result is the same on each run, which
        // Check needs for its byte comparison.
        return c != 0 ? c < 0 : std::memcmp(x + fieldsLength, y + fieldsLength, size_t(keyLength)) < 0;
    });
    QByteArray sorted(unsorted.size(), '\0');
    for (qint64 i = 0; i < count; ++i)
        std::memcpy(sorted.data() + i * recordSize, base + order[size_t(i)] * recordSize, size_t(recordSize));
    return sorted;
}

// Rebuilds both files of one index from the table's current records; nothing of the old content is
// read. The data file is written first, then the block index that describes it.
void TParadoxSecondaryIndexes::WriteIndex(const TIndex &index)
{
    const TParadoxTableFile &t = FTable;
    int recordSize = 0;
    const QByteArray records = Records(index, recordSize);
    // The field list starts right after the fixed part of the header, whose length depends on the
    // version. The same offset serves for reading the table's header here and the new index's
    // header further down.
    const int fixedSize = t.FVersion >= 5 ? Px::DataHeaderSize : Px::BaseHeaderSize;
    // Type and size are taken as the raw byte pair from the table's header, so the index describes
    // the field exactly as the table does. Field 2 of a version 7 table, counted from 0, is at
    // 0x78 + 4 = 0x7C.
    auto field = [&](int f, const QString &name) {
        const char *info = t.FHeader.constData() + fixedSize + f * 2;
        return Px::THeaderLayout::TField{quint8(info[0]), quint8(info[1]), name};
    };
    const bool composite = index.FileType == Px::CompositeData || index.FileType == Px::CompositeDataIncremental;
    Px::THeaderLayout layout;
    for (const int f : index.Fields) {
        layout.Fields.append(field(f, index.Fields.size() == 1 ? QStringLiteral("Sec Key") : t.FFields[f].Name));
        layout.FieldNumbers.append(f + 1);
    }
    // The order of these additions must match the byte order Records produces: index fields, table
    // key, hint. The field numbers count from 1, and the hint gets 0 because it is no field of the
    // table.
    for (int k = 0; k < t.FKeyFields; ++k) {
        layout.Fields.append(field(k, t.FFields[k].Name));
        layout.FieldNumbers.append(k + 1);
    }
    layout.Fields.append({Px::PxShort, 2, QStringLiteral("Hint")});
    layout.FieldNumbers.append(0);
    // The hint is not part of the key.
    layout.KeyFields = int(index.Fields.size()) + t.FKeyFields;
    layout.FileType = index.FileType;
    layout.Version = t.FVersion;
    layout.BlockKiB = t.FBlockSize / 1024;
    // The short header ends at 0x58, before the code page's position at 0x6A, so there is none to
    // copy.
    layout.CodePage = fixedSize == Px::DataHeaderSize ? Px::U16(t.FHeader.constData() + Px::HCodePage) : 0;
    layout.TableName = QFileInfo(index.DataPath).fileName();
    layout.SortOrder = t.FSortOrder;
    if (composite)
        t.CodePage().Encode(index.Definition.Name, layout.IndexName);
    else
        layout.IndexField = index.Fields.value(0) + 1;
    layout.Descending = index.Definition.Options & ixDescending;
    // Composing the header comes before the division below, since it throws for a record too long
    // for a block, with which perBlock could be zero.
    QByteArray header = Px::ComposeHeader(layout, index.DataPath);
    const qint64 count = records.size() / recordSize;
    const qint64 perBlock = (t.FBlockSize - Px::BlockHeaderSize) / recordSize;
    // Rounded up: 16-byte records in 4 KiB blocks fit 4090 / 16 = 255 to a block, so 1000 records
    // take (1000 + 254) / 255 = 4 blocks. An empty table gives 0 blocks.
    const qint64 blocks = (count + perBlock - 1) / perBlock;
    // Block numbers and counts are 16-bit fields in the header and block links, so a higher number
    // could not be stored.
    if (blocks > 0xFFFF)
        throw EDBEngineError(TDbErrorCode::InvalidValue, QStringLiteral("The index is full."), index.DataPath);
    Px::SetBlockCounts(header, count, blocks);
    TPosixFile::WriteWhole(index.DataPath, header + Px::DataBlocks(records.constData(), count, recordSize, t.FBlockSize, 0));

    Px::TIndexLayout indexLayout;
    // The key is the whole index record without its hint, which makes it unique even where many
    // records share the same index field values.
    indexLayout.KeyLength = recordSize - 2;
    indexLayout.KeyFields = layout.KeyFields;
    // The type and size pairs are cut from the header just composed, so the data file and its
    // block index describe the key alike.
    indexLayout.FieldInfo = header.mid(fixedSize, layout.KeyFields * 2);
    indexLayout.Version = t.FVersion;
    indexLayout.FileType = composite ? Px::CompositeIndex : Px::SecondaryIndex;
    indexLayout.FileName = QFileInfo(index.IndexPath).fileName();
    TPosixFile::WriteWhole(index.IndexPath,
                   Px::PrimaryIndexFile(Px::BlockEntries(records.constData(), count, recordSize, recordSize - 2, t.FBlockSize),
                                        indexLayout, index.IndexPath));
}

void TParadoxSecondaryIndexes::Write()
{
    CheckUsable();
    for (const TIndex &index : Indexes())
        WriteIndex(index);
}

// Creates an index in steps: refuse what the format can not express, resolve the fields, choose
// between single-field and composite form, find a free suffix, then write. `refuse` throws, so
// each test ends the method when it fails, and all of them come before anything is written.
void TParadoxSecondaryIndexes::Add(const TIndexDef &definition)
{
    const TParadoxTableFile &t = FTable;
    auto refuse = [&](TDbErrorCode code, const QString &why) { throw EDBEngineError(code, why, t.FileName()); };
    if (t.FKeyFields == 0)
        refuse(TDbErrorCode::Unsupported, QStringLiteral("A Paradox table needs a key before it can have a secondary index."));
    if (definition.Options & ixPrimary)
        refuse(TDbErrorCode::InvalidValue, QStringLiteral("The primary index of a Paradox table is its key."));
    if ((definition.Options & ixExpression) || !definition.Expression.trimmed().isEmpty())
        refuse(TDbErrorCode::Unsupported, QStringLiteral("A Paradox index is made of fields, not of an expression."));
    if (definition.Options & (ixUnique | ixCaseInsensitive))
        refuse(TDbErrorCode::Unsupported,
               QStringLiteral("Unique and case-insensitive secondary indexes of Paradox tables are not supported."));
    const QStringList names = SplitFieldNames(definition.Fields);
    if (names.isEmpty() || names.size() > ParadoxIndexesDetail::MaxIndexFields)
        refuse(TDbErrorCode::InvalidValue,
               QStringLiteral("A Paradox index has 1 to %1 fields.").arg(ParadoxIndexesDetail::MaxIndexFields));
    TIndex index;
    for (const QString &name : names) {
        int found = -1;
        for (int i = 0; i < t.FFields.size(); ++i)
            if (t.FFields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
                found = i;
        if (found < 0)
            refuse(TDbErrorCode::FieldNotFound, QStringLiteral("Field \"%1\" not found.").arg(name));
        // The second condition catches a field named twice.
        if (Px::IsBlobField(t.FFields[found].Type) || index.Fields.contains(found))
            refuse(TDbErrorCode::Unsupported, QStringLiteral("Field \"%1\" can not be part of this index.").arg(name));
        index.Fields.append(found);
    }
    QString name = definition.Name.trimmed();
    const bool descending = definition.Options & ixDescending;
    // The single-field form takes its name from the field and has the field number in its suffix,
    // so it fits just an ascending index without a name of its own. On a field City, the name
    // "City" or none gives this form; "ByCity" or descending order gives a composite with one
    // field.
    const bool single = index.Fields.size() == 1 && !descending
                        && (name.isEmpty() || name.compare(t.FFields[index.Fields[0]].Name, Qt::CaseInsensitive) == 0);
    if (single)
        name = t.FFields[index.Fields[0]].Name;
    if (name.isEmpty())
        refuse(TDbErrorCode::InvalidValue, QStringLiteral("An index on several fields needs a name."));
    QByteArray encoded;
    // The limit counts encoded bytes, not characters, so it is tested after the conversion to the
    // table's code page.
    if (!t.CodePage().Encode(name, encoded) || encoded.size() > 25 || encoded.contains('\0'))
        refuse(TDbErrorCode::InvalidValue, QStringLiteral("\"%1\" is not a valid index name.").arg(name));
    // Damaged indexes take part under the suffix that serves as their name. This call also makes
    // sure that FIndexes is filled before the append at the end.
    for (const TIndex &existing : Indexes())
        if (existing.Definition.Name.compare(name, Qt::CaseInsensitive) == 0)
            refuse(TDbErrorCode::InvalidValue, QStringLiteral("Index %1 already exists.").arg(name));
    QString suffix;
    if (single) {
        // The twelfth field gives X0C, which SuffixNumber turns back into 12 when the directory is
        // scanned.
        suffix = QStringLiteral("X%1").arg(index.Fields[0] + 1, 2, 16, QLatin1Char('0')).toUpper();
        index.FileType = Px::SecondaryDataIncremental;
    } else {
        // Takes the first free suffix from XG0 to XGF, so the gap left by a removed index is used
        // again.
        for (int n = 0; n < 16 && suffix.isEmpty(); ++n) {
            const QString candidate = QStringLiteral("XG%1").arg(n, 0, 16).toUpper();
            bool used = false;
            for (const TIndex &existing : Indexes())
                used = used || QFileInfo(existing.DataPath).suffix().compare(candidate, Qt::CaseInsensitive) == 0;
            if (!used)
                suffix = candidate;
        }
        if (suffix.isEmpty())
            refuse(TDbErrorCode::InvalidValue, QStringLiteral("A Paradox table holds at most 16 indexes on several fields."));
        index.FileType = Px::CompositeDataIncremental;
    }
    index.DataPath = TableFiles::SiblingPath(t.FileName(), u'.' + suffix);
    index.IndexPath = ParadoxIndexesDetail::IndexPathFor(index.DataPath);
    index.Definition.Name = name;
    QStringList fieldNames;
    for (const int field : index.Fields)
        fieldNames << t.FFields[field].Name;
    index.Definition.Fields = fieldNames.join(u';');
    index.Definition.Options = descending ? ixDescending : 0;
    CheckUsable();
    WriteIndex(index);
    // Added after both files are written; a failed write throws before this and leaves the list
    // unchanged.
    FIndexes->append(index);
}

// Compares the stored indexes with what the table's records would produce and changes nothing.
// Engine errors while reading an index become entries in the result, so the remaining indexes are
// still checked.
QStringList TParadoxSecondaryIndexes::Check()
{
    const TParadoxTableFile &t = FTable;
    QStringList problems;
    if (t.FKeyFields == 0)
        return problems;
    const int keyLength = t.FFields[t.FKeyFields - 1].Offset + t.FFields[t.FKeyFields - 1].Length;
    auto compareBlocks = [&](const QString &path, int length, const std::vector<Px::TBlockEntry> &want) {
        try {
            const std::vector<Px::TBlockEntry> have = Px::ReadPrimaryIndex(path, length);
            // Entries are equal when first key, block number and record count all agree, so a
            // difference can be reported even where both block counts are the same.
            if (have != want)
                problems << QStringLiteral("The index %1 does not match its data: %2 blocks, %3 expected.")
                                .arg(QFileInfo(path).fileName())
                                .arg(have.size())
                                .arg(want.size());
        } catch (const EDBEngineError &error) {
            problems << error.Message();
        }
    };
    // The primary index is compared along the table's actual chain, whose blocks may be partly
    // filled. The keys point into FRecords, which must stay unchanged meanwhile.
    compareBlocks(TableFiles::SiblingPath(t.FileName(), QStringLiteral(".PX")), keyLength,
                  Px::BlockEntries(t.FRecords.data(), t.FChain, t.FRecordSize, keyLength));
    for (const TIndex &index : Indexes()) {
        if (!index.Damage.isEmpty()) {
            problems << index.Damage;
            continue;
        }
        int recordSize = 0;
        const QByteArray want = Records(index, recordSize);
        try {
            int storedSize = 0;
            const std::vector<char> have = ParadoxIndexesDetail::ReadRecords(index.DataPath, storedSize);
            // The record size is compared too, since equal total lengths could be divided
            // differently. The lengths are tested before memcmp, which keeps it within both
            // buffers. Hints are part of the bytes, so a record that moved to another table block
            // counts as a mismatch even if its fields did not change.
            if (storedSize != recordSize || qsizetype(have.size()) != want.size()
                || std::memcmp(have.data(), want.constData(), have.size()) != 0)
                problems << QStringLiteral("The secondary index %1 (%2) does not match the table.")
                                .arg(QFileInfo(index.DataPath).fileName(), index.Definition.Name);
        } catch (const EDBEngineError &error) {
            problems << error.Message();
        }
        // The expected entries assume full blocks numbered in order, the layout WriteIndex
        // produces.
        compareBlocks(index.IndexPath, recordSize - 2,
                      Px::BlockEntries(want.constData(), want.size() / recordSize, recordSize, recordSize - 2, t.FBlockSize));
    }
    return problems;
}
