/*
 * Reads, changes and creates dBASE tables, keeping the record file, its memo file and its
 * production index in step. Opening parses the header; Record then serves pointers into a block
 * buffer, and the value readers and writers work on such record bytes through the field's
 * descriptor. Appends, and changes to an indexed table, run under the table lock: keys are built
 * first, records are written next and the index follows. The record count and the buffer are held
 * in memory, so Refresh picks up what other programs added. Packing, emptying and adding an index
 * need exclusive use.
 */
#include "platform/db/DbfTableFile.h"

#include "platform/db/CodePage.h"
#include "platform/db/DbError.h"
#include "platform/db/DbLog.h"
#include "platform/db/Expression.h"
#include "platform/db/FixedDigits.h"
#include "platform/db/MdxTags.h"
#include "platform/db/MemIndex.h"
#include "platform/db/ProductionIndex.h"
#include "platform/db/ValueText.h"
#include "platform/os/WinPath.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>
#include <cstring>
#include <limits>

namespace DbfTableFileDetail {

// The amount read at once by Record, Pack and ScanFile, which divide it by the record length:
// records of 100 bytes give 2621 to a block. A record longer than this still gets a block of one.
constexpr qint64 ScanBlockBytes = 256 * 1024;
// Bounds the second header read in OpenFile, so a damaged length field can not ask for an
// arbitrary amount of memory.
constexpr qint64 MaxHeaderBytes = 1024 * 1024;

using TableFiles::SiblingPath;

// NUL counts as a blank here, because some fields are padded with NULs instead of spaces. A length
// of 0 is blank too.
bool IsBlank(const char *p, int length)
{
    for (int i = 0; i < length; ++i)
        if (p[i] != ' ' && p[i] != '\0')
            return false;
    return true;
}

// Stricter than IsBlank: spaces do not count. IsNull asks for both on the binary fields, since
// InitRecord and SetValue write a Null there as zero bytes.
bool IsZero(const char *p, int length)
{
    for (int i = 0; i < length; ++i)
        if (p[i] != '\0')
            return false;
    return true;
}

// The shortest text for a number at the given decimals. 12.5 with 6 decimals is first "12.500000"
// and ends as "12.5"; 1200 passes through "1200." and ends as "1200".
QString ShortNumber(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    // Zeros are stripped only behind a point; without this test 1200 formatted with no decimals
    // would shrink to "12".
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    // A tiny negative number rounds to "-0.000000", which the stripping above leaves as "-0".
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

// The descriptors in the form that key expressions are checked against. Create needs it before the
// table file exists, so it works from a descriptor list and not from an open table.
QList<TPhysicalField> PhysicalFields(const QList<Dbf::TFieldDesc> &descs)
{
    QList<TPhysicalField> fields;
    for (const Dbf::TFieldDesc &desc : descs) {
        TPhysicalField field;
        field.Name = desc.Name;
        field.Type = desc.Type;
        field.Length = desc.Length;
        field.Decimals = desc.Decimals;
        field.Offset = desc.Offset;
        field.DataType = desc.DataType;
        fields.append(field);
    }
    return fields;
}

// Reads the side file that lists index definitions, one to a line with tabs between name, options,
// key expression and an optional FOR condition. A file that is missing or can not be opened gives
// an empty list, so callers need not test for it.
QList<TIndexDef> ReadTagList(const QString &path)
{
    QList<TIndexDef> result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    while (!file.atEnd()) {
        // Trimming also drops trailing tabs, so a line whose FOR part is empty arrives with three
        // parts and not four.
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList parts = line.split(u'\t');
        // Lines without a key expression are passed over without an error. An empty options part
        // in the middle still counts as a part, as split keeps it.
        if (parts.size() < 3)
            continue;
        TIndexDef def;
        def.Name = parts[0];
        def.Options = ixExpression;
        if (parts[1].contains(QLatin1String("DESCENDING")))
            def.Options |= ixDescending;
        if (parts[1].contains(QLatin1String("UNIQUE")))
            def.Options |= ixUnique;
        def.Expression = parts[2];
        // value(3) gives an empty string when the line has three parts, which means an index
        // without a condition.
        def.ForExpression = parts.value(3);
        result.append(def);
    }
    return result;
}

// Checks index definitions against the fields and gives them their dBASE form: upper-case name
// of at most 10 characters, a key expression.
QList<TIndexDef> NormaliseIndexes(const QList<TIndexDef> &defs, const QList<TPhysicalField> &fields, const QString &file)
{
    // Definitions are accepted one by one into this list, so the duplicate test below compares
    // names that are already trimmed and in upper case: "name" and "NAME" clash.
    QList<TIndexDef> result;
    for (TIndexDef def : defs) {
        def.Name = def.Name.trimmed().toUpper();
        if (def.Name.isEmpty() || def.Name.size() > 10)
            throw EDBEngineError(TDbErrorCode::InvalidValue,
                                 QStringLiteral("\"%1\" is not a valid index name (1 to 10 characters).").arg(def.Name), file);
        for (const TIndexDef &other : result)
            if (other.Name == def.Name)
                throw EDBEngineError(TDbErrorCode::InvalidValue, QStringLiteral("Index %1 is defined twice.").arg(def.Name), file);
        // The key expression is worked out while the definition still has its field list; the list
        // is cleared right after, and from then on the expression alone says what the key is.
        def.Expression = IndexExpression(def, fields);
        def.Fields.clear();
        // Only these three options survive, and the expression flag is added whatever the caller
        // passed, to match the cleared field list.
        def.Options = (def.Options & (ixDescending | ixUnique | ixPrimary)) | ixExpression;
        TExpression key(def.Expression, fields);
        // The result is dropped: the call is here as a check, so that a key expression that can
        // not be taken apart fails before a file is touched.
        key.KeyParts();
        if (!def.ForExpression.trimmed().isEmpty() && !TExpression(def.ForExpression, fields).IsCondition())
            throw EDBEngineError(TDbErrorCode::InvalidExpression,
                                 QStringLiteral("The FOR condition of index %1 is not a condition.").arg(def.Name), file);
        result.append(def);
    }
    return result;
}

using TableFiles::CheckNotInUse;

} // namespace DbfTableFileDetail

using namespace DbfTableFileDetail;

// Work left under a table lock must end through UnlockTable while FFile and FIndex still exist,
// which holds in the destructor's body but not once the members are being destroyed.
TDbfTableFile::~TDbfTableFile()
{
    // Index blocks kept back under the lock go out before the file closes.
    if (FTableLocked)
        UnlockTable();
}

std::unique_ptr<TTableFile> TDbfTableFile::Open(const QString &path, const TTableOpenOptions &options)
{
    std::unique_ptr<TDbfTableFile> file(new TDbfTableFile);
    file->OpenFile(path, options);
    return file;
}

// Sets up the object in a fixed order: the header gives the record length that CountInFile divides
// by, the code page and the field list, and the tag list can be moved only when all of these are
// in place.
void TDbfTableFile::OpenFile(const QString &path, const TTableOpenOptions &options)
{
    FOptions = options;
    const bool writable = TableFiles::OpenTableFile(FFile, path, FOptions);
    const qint64 size = FFile.Size();
    QByteArray bytes = FFile.ReadAt(0, 32);
    // The first 32 bytes tell how long the whole header is. When they are no header the length is
    // 0, the second read is skipped and ParseHeader gets the short bytes to report on.
    const int headerLength = Dbf::StoredHeaderLength(bytes);
    if (headerLength > 32)
        bytes = FFile.ReadAt(0, qMin<qint64>(headerLength, MaxHeaderBytes));
    FHeader = Dbf::ParseHeader(bytes, size, path);
    FCount = CountInFile(FHeader.RecordCount);
    FCodePage = &TCodePage::ForLanguageDriver(FHeader.LanguageDriver);
    FFields = PhysicalFields(FHeader.Fields);
    if (FHeader.HasMemoFields()) {
        const QString memoPath = SiblingPath(path, QStringLiteral(".DBT"));
        // A missing memo file is refused at opening, not at the first memo read. This is also why
        // Create writes the memo file before it opens the new table to build its index.
        if (!QFileInfo::exists(memoPath))
            throw EDBEngineError(TDbErrorCode::Damaged,
                                 QStringLiteral("The memo file %1 of the table is missing.").arg(QFileInfo(memoPath).fileName()),
                                 path);
        FMemo.Open(memoPath, FHeader.MemoLayout(), writable);
    }
    // The side file is taken over only by a table open for writing; a read-only one has its
    // definitions merged in by IndexDefinitions instead.
    if (writable && QFileInfo::exists(TagListPath(path)))
        MoveTagListIntoIndex();
}

// Every writer writes a record before the count that includes it, so a file shorter than its
// count is damaged.
qint64 TDbfTableFile::CountInFile(quint32 headerCount) const
{
    // The division drops the end mark and a record written in part. With a header of 97 bytes,
    // records of 50 and a file of 248, (248 - 97) / 50 gives 3 records, and the odd byte is the
    // end mark.
    const qint64 inFile = (FFile.Size() - FHeader.HeaderLength) / FHeader.RecordLength;
    if (inFile < qint64(headerCount))
        throw EDBEngineError(TDbErrorCode::Damaged,
                             QStringLiteral("The table is damaged: its header counts %1 records but the file holds %2.")
                                 .arg(headerCount)
                                 .arg(inFile),
                             FileName());
    // Records beyond the header's count are not an error and are left out: a writer may have
    // stored them and not yet raised the count.
    return headerCount;
}

// Takes over the count as other programs have left it, and drops the buffered block because its
// records may be old.
void TDbfTableFile::Refresh()
{
    DropBuffer();
    const QByteArray head = FFile.ReadAt(0, 12);
    // The header length is at bytes 8-9 and the record length at 10-11. If either differs from the
    // values read at opening, the known field offsets no longer fit the file, so going on would
    // read fields from the wrong places.
    if (head.size() < 12 || Dbf::GetU16(head.constData() + 8) != FHeader.HeaderLength
        || Dbf::GetU16(head.constData() + 10) != FHeader.RecordLength)
        throw EDBEngineError(TDbErrorCode::Damaged,
                             QStringLiteral("The table's structure changed while it was open; open it again."), FileName());
    FCount = CountInFile(Dbf::GetU32(head.constData() + 4));
}

// Measures against FCount, the count this object knows, so a record that another program appended
// is past the end until Refresh has run.
void TDbfTableFile::CheckRange(qint64 recNo) const
{
    if (recNo < 1)
        throw EDBEngineError(TDbErrorCode::BeginningOfFile, QStringLiteral("At beginning of table."), FileName());
    if (recNo > FCount)
        throw EDBEngineError(TDbErrorCode::EndOfFile, QStringLiteral("At end of table."), FileName());
}

void TDbfTableFile::CheckWritable() const
{
    if (FOptions.ReadOnly)
        throw EDBEngineError(TDbErrorCode::ReadOnly, QStringLiteral("The table is open read-only."), FileName());
}

// The action completes the message, as in "opened exclusively to pack it", so it is passed as a
// verb phrase. Read-only is tested first and so gives its own error.
void TDbfTableFile::CheckExclusive(const QString &action) const
{
    CheckWritable();
    if (!FOptions.Exclusive)
        throw EDBEngineError(TDbErrorCode::NeedExclusive,
                             QStringLiteral("The table must be opened exclusively to %1.").arg(action), FileName());
}

// Returns the record's bytes inside FBlock. The pointer holds until the buffer is next replaced or
// dropped, so a caller that needs the bytes across another read must copy them.
const char *TDbfTableFile::Record(qint64 recNo)
{
    if (recNo >= FBlockFirst && recNo < FBlockFirst + FBlockCount) {
        FLastRead = recNo;
        return FBlock.constData() + (recNo - FBlockFirst) * FHeader.RecordLength;
    }
    CheckRange(recNo);
    const qint64 recordLength = FHeader.RecordLength;
    const qint64 perBlock = qMax<qint64>(1, ScanBlockBytes / recordLength);
    qint64 first = recNo;
    qint64 count = 1;
    // The direction of reading decides how much is fetched. The record after the last one read
    // starts a block forwards, the one before it a block that ends at the record, and a jump reads
    // one record alone.
    if (recNo == FLastRead + 1) {
        count = qMin(perBlock, FCount - recNo + 1);
    } else if (recNo == FLastRead - 1) {
        // With 2621 records to a block, reading 5000 after 5001 fetches 2380 to 5000, so the
        // following steps back are served from memory. Near the start of the table the block is
        // shorter, as it begins at record 1 at the lowest.
        first = qMax<qint64>(1, recNo - perBlock + 1);
        count = recNo - first + 1;
    }
    FBlock.resize(count * recordLength);
    const qint64 got = FFile.ReadAt(RecordOffset(first), FBlock.data(), count * recordLength);
    FBlockFirst = first;
    // A short read leaves fewer records than were asked for; the division keeps the complete ones,
    // and the test below fails only if the wanted record is not among them.
    FBlockCount = got / recordLength;
    if (recNo >= FBlockFirst + FBlockCount) {
        // The buffer is marked empty before the error goes out, so a later call does not serve
        // bytes from a failed read.
        FBlockCount = 0;
        throw EDBEngineError(TDbErrorCode::Damaged,
                             QStringLiteral("The table is damaged: the file ends before record %1.").arg(recNo), FileName());
    }
    FLastRead = recNo;
    return FBlock.constData() + (recNo - FBlockFirst) * recordLength;
}

// Gives the record as the file has it now and not as it was buffered, for callers about to change
// it.
const char *TDbfTableFile::ReloadRecord(qint64 recNo)
{
    CheckRange(recNo);
    // Nobody can have rewritten the record appended last while the lock is still held.
    if (FTableLocked && FHeadKnown && recNo == FLastAppended && FBlockCount == 1 && FBlockFirst == recNo)
        return FBlock.constData();
    // A record inside the block is read alone; while the file still holds what the block does,
    // the block stays, so that an edit in the middle of a sequential pass does not make the next
    // record read a whole block again.
    if (recNo >= FBlockFirst && recNo < FBlockFirst + FBlockCount) {
        // The fresh copy goes into a second buffer so that it can be compared with the held one. A
        // short read falls through to the end of the method, where Record raises the error.
        const qint64 length = FHeader.RecordLength;
        FReload.resize(length);
        if (FFile.ReadAt(RecordOffset(recNo), FReload.data(), length) == length) {
            char *held = FBlock.data() + (recNo - FBlockFirst) * length;
            FLastRead = recNo;
            if (std::memcmp(held, FReload.constData(), size_t(length)) == 0)
                return held;
            // Another writer was here: the rest of the block may be as old, so it goes, and the
            // record just read is the buffer.
            std::swap(FBlock, FReload);
            FBlockFirst = recNo;
            FBlockCount = 1;
            return FBlock.constData();
        }
    }
    DropBuffer();
    // With the last position cleared, Record sees a jump and reads this record alone. Record 1 is
    // the exception, since it follows position 0 and starts a block.
    FLastRead = 0;
    return Record(recNo);
}

// Keeps the buffered copy equal to the file after a write. A record outside the block needs
// nothing, because it will be read from the file when asked for.
void TDbfTableFile::PatchBuffer(qint64 recNo, const char *record)
{
    if (recNo >= FBlockFirst && recNo < FBlockFirst + FBlockCount)
        std::memcpy(FBlock.data() + (recNo - FBlockFirst) * FHeader.RecordLength, record, size_t(FHeader.RecordLength));
}

// This throws in every case. Callers rely on it and have no return behind the call, even where the
// next line belongs to another case of a switch.
void TDbfTableFile::BadValue(int field, const QString &detail) const
{
    throw EDBEngineError(TDbErrorCode::InvalidValue, QStringLiteral("Field %1: %2").arg(Desc(field).Name, detail), FileName());
}

// --- reading values --------------------------------------------------------------------------

bool TDbfTableFile::IsNull(const char *record, int field)
{
    const Dbf::TFieldDesc &d = Desc(field);
    const char *p = record + d.Offset;
    switch (d.Type) {
    case 'L':
        return *p == ' ' || *p == '?' || *p == '\0';
    case 'D': {
        QDate date;
        return Dbf::ParseDate(p, date) == Dbf::TDateState::Null;
    }
    case 'M':
    case 'B':
    case 'G': {
        qint64 block = 0;
        // A memo field holds the number of its first memo block. Blank, 0, negative and unreadable
        // numbers all mean there is no memo, the same test that MemoBytes makes.
        return Dbf::ParseInteger(p, d.Length, block) != Dbf::TNumberState::Valid || block <= 0;
    }
    case 'I':
    case '+':
    case '@':
    case 'O':
        // The integer forms have their sign bit inverted, so a stored 0 is the bytes 80 00 00 00
        // and is told apart from a Null of four zero bytes.
        return IsZero(p, d.Length) || IsBlank(p, d.Length);
    default:
        return IsBlank(p, d.Length);
    }
}

QString TDbfTableFile::MemoText(const char *record, int field)
{
    if (IsNull(record, field))
        return QString();
    return FCodePage->Decode(MemoBytes(record, field));
}

// The memo's bytes as stored, not decoded; MemoText decodes them through the code page. A field
// without a block number gives an empty array, and a number in a table without a memo file is an
// error.
QByteArray TDbfTableFile::MemoBytes(const char *record, int field)
{
    const Dbf::TFieldDesc &d = Desc(field);
    qint64 block = 0;
    if (Dbf::ParseInteger(record + d.Offset, d.Length, block) != Dbf::TNumberState::Valid || block <= 0)
        return QByteArray();
    if (!FMemo.IsOpen())
        BadValue(field, QStringLiteral("the table has no memo file"));
    return FMemo.Read(quint32(block), d.Name);
}

// The value as a variant, invalid for Null. Text that does not parse raises an error naming the
// field and the text, so damaged data is not taken for an empty field.
QVariant TDbfTableFile::Value(const char *record, int field)
{
    const Dbf::TFieldDesc &d = Desc(field);
    const char *p = record + d.Offset;
    switch (d.Type) {
    case 'C':
        // A blank text field is Null here, while AsString gives an empty string for it.
        if (IsBlank(p, d.Length))
            return QVariant();
        return AsString(record, field);
    case 'N':
    case 'F': {
        // The data type decides between a whole number and a double, so a caller sees the same
        // variant type for every value of the column.
        if (d.DataType == ftInteger || d.DataType == ftLargeint) {
            qint64 value = 0;
            const auto state = Dbf::ParseInteger(p, d.Length, value);
            if (state == Dbf::TNumberState::Null)
                return QVariant();
            if (state == Dbf::TNumberState::Invalid)
                BadValue(field, QStringLiteral("\"%1\" is not a number").arg(QString::fromLatin1(p, d.Length).trimmed()));
            if (d.DataType == ftInteger)
                return QVariant(int(value));
            return QVariant(value);
        }
        double value = 0;
        const auto state = Dbf::ParseDouble(p, d.Length, value);
        if (state == Dbf::TNumberState::Null)
            return QVariant();
        if (state == Dbf::TNumberState::Invalid)
            BadValue(field, QStringLiteral("\"%1\" is not a number").arg(QString::fromLatin1(p, d.Length).trimmed()));
        return QVariant(value);
    }
    case 'L':
        switch (*p) {
        case 'T': case 't': case 'Y': case 'y': return QVariant(true);
        case 'F': case 'f': case 'N': case 'n': return QVariant(false);
        case ' ': case '?': case '\0': return QVariant();
        // Every other letter has returned by now and BadValue throws, so control does not run on
        // into the date case.
        default: BadValue(field, QStringLiteral("\"%1\" is not a logical value").arg(QChar::fromLatin1(*p)));
        }
    case 'D': {
        QDate date;
        const auto state = Dbf::ParseDate(p, date);
        if (state == Dbf::TDateState::Null)
            return QVariant();
        if (state == Dbf::TDateState::Invalid)
            BadValue(field, QStringLiteral("\"%1\" is not a date").arg(QString::fromLatin1(p, 8)));
        return QVariant(date);
    }
    case 'M':
        if (IsNull(record, field))
            return QVariant();
        return QVariant(MemoText(record, field));
    case 'B':
    case 'G':
        if (IsNull(record, field))
            return QVariant();
        return QVariant(MemoBytes(record, field));
    case 'I':
    case '+':
        if (IsNull(record, field))
            return QVariant();
        return QVariant(int(Dbf::ReadLong(p)));
    case '@': {
        QDateTime value;
        if (!Dbf::ReadTimestamp(p, value))
            return QVariant();
        return QVariant(value);
    }
    case 'O':
        if (IsNull(record, field))
            return QVariant();
        return QVariant(Dbf::ReadDouble7(p));
    default:
        return QVariant();
    }
}

// The value as text in a form that does not depend on the locale; Null becomes an empty string.
// Types without a form of their own here are left to the base class.
QString TDbfTableFile::AsString(const char *record, int field)
{
    const Dbf::TFieldDesc &d = Desc(field);
    const char *p = record + d.Offset;
    switch (d.Type) {
    case 'C': {
        int length = d.Length;
        while (length > 0 && (p[length - 1] == ' ' || p[length - 1] == '\0'))
            --length;
        return FCodePage->Decode(p, length);
    }
    case 'N':
    case 'F': {
        if (d.DataType == ftInteger || d.DataType == ftLargeint) {
            bool isNull = false;
            const qint64 value = AsInteger(record, field, &isNull);
            return isNull ? QString() : QString::number(value);
        }
        bool isNull = false;
        const double value = AsFloat(record, field, &isNull);
        // At least six decimals are formatted and the trailing zeros cut again, so 12.50 in a
        // field with two decimals reads "12.5".
        return isNull ? QString() : ShortNumber(value, qMax(d.Decimals, 6));
    }
    case 'L': {
        const QVariant value = Value(record, field);
        return value.isValid() ? (value.toBool() ? QStringLiteral("True") : QStringLiteral("False")) : QString();
    }
    case 'D': {
        const QVariant value = Value(record, field);
        return value.isValid() ? value.toDate().toString(QStringLiteral("yyyy-MM-dd")) : QString();
    }
    case 'M':
        return MemoText(record, field);
    case '@': {
        const QVariant value = Value(record, field);
        return value.isValid() ? value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
    }
    case 'O': {
        const QVariant value = Value(record, field);
        return value.isValid() ? ShortNumber(value.toDouble(), 10) : QString();
    }
    default:
        return TTableFile::AsString(record, field);
    }
}

// Fills a string the caller provides, so that a loop over many records can pass the same one. The
// short way is for text fields; the rest go through AsString.
void TDbfTableFile::ReadString(const char *record, int field, QString &into)
{
    const Dbf::TFieldDesc &d = Desc(field);
    if (d.Type != 'C') {
        into = AsString(record, field);
        return;
    }
    const char *p = record + d.Offset;
    FCodePage->DecodeInto(p, Dbf::TrimmedLength(p, d.Length), into);
}

bool TDbfTableFile::AsBoolean(const char *record, int field)
{
    const Dbf::TFieldDesc &d = Desc(field);
    if (d.Type != 'L')
        return TTableFile::AsBoolean(record, field);
    const char c = record[d.Offset];
    switch (c) {
    case 'T': case 't': case 'Y': case 'y': return true;
    // A logical field without a value reads as false here. A caller that must tell Null from false
    // asks IsNull or Value.
    case 'F': case 'f': case 'N': case 'n': case ' ': case '?': case '\0': return false;
    default: BadValue(field, QStringLiteral("\"%1\" is not a logical value").arg(QChar::fromLatin1(c)));
    }
    return false;
}

// A whole number from any numeric field, with the Null state passed out beside it. Null gives 0,
// so the flag has to be looked at where 0 and Null differ.
qint64 TDbfTableFile::AsInteger(const char *record, int field, bool *isNull)
{
    const Dbf::TFieldDesc &d = Desc(field);
    const char *p = record + d.Offset;
    switch (d.Type) {
    case 'N':
    case 'F': {
        // Only an N field without decimals is parsed as an integer. The others go through the
        // double reader and are rounded half away from zero: 2.5 gives 3 and -2.5 gives -3.
        if (d.Decimals == 0 && d.Type == 'N') {
            qint64 value = 0;
            const auto state = Dbf::ParseInteger(p, d.Length, value);
            *isNull = state == Dbf::TNumberState::Null;
            if (state == Dbf::TNumberState::Invalid)
                BadValue(field, QStringLiteral("\"%1\" is not a whole number").arg(QString::fromLatin1(p, d.Length).trimmed()));
            return value;
        }
        const double value = AsFloat(record, field, isNull);
        return qint64(std::llround(value));
    }
    case 'I':
    case '+':
        *isNull = IsNull(record, field);
        return *isNull ? 0 : Dbf::ReadLong(p);
    default:
        return TTableFile::AsInteger(record, field, isNull);
    }
}

// The counterpart of AsInteger for doubles, with the same Null rule. A Null leaves the result at
// 0, as the variable starts there.
double TDbfTableFile::AsFloat(const char *record, int field, bool *isNull)
{
    const Dbf::TFieldDesc &d = Desc(field);
    const char *p = record + d.Offset;
    switch (d.Type) {
    case 'N':
    case 'F': {
        double value = 0;
        const auto state = Dbf::ParseDouble(p, d.Length, value);
        *isNull = state == Dbf::TNumberState::Null;
        if (state == Dbf::TNumberState::Invalid)
            BadValue(field, QStringLiteral("\"%1\" is not a number").arg(QString::fromLatin1(p, d.Length).trimmed()));
        return value;
    }
    case 'I':
    case '+':
        *isNull = IsNull(record, field);
        return *isNull ? 0 : Dbf::ReadLong(p);
    case 'O':
        *isNull = IsNull(record, field);
        return *isNull ? 0 : Dbf::ReadDouble7(p);
    default:
        return TTableFile::AsFloat(record, field, isNull);
    }
}

QDate TDbfTableFile::AsDate(const char *record, int field, bool *isNull)
{
    const Dbf::TFieldDesc &d = Desc(field);
    if (d.Type != 'D')
        return TTableFile::AsDate(record, field, isNull);
    QDate date;
    const auto state = Dbf::ParseDate(record + d.Offset, date);
    *isNull = state == Dbf::TDateState::Null;
    if (state == Dbf::TDateState::Invalid)
        BadValue(field, QStringLiteral("\"%1\" is not a date").arg(QString::fromLatin1(record + d.Offset, 8)));
    return *isNull ? QDate() : date;
}

// Days since day 0, with the time of day as the fraction: 1 January 1900 is 2, and 18:00 on that
// day is 2.75. False means the field is neither a date nor a timestamp; a Null gives true and day
// 0.
bool TDbfTableFile::AsDayNumber(const char *record, int field, double &dayNumber)
{
    // Day 0 is 30 December 1899.
    constexpr qint64 julianDayZero = 2415019;
    const Dbf::TFieldDesc &d = Desc(field);
    if (d.Type == 'D') {
        bool isNull = false;
        const QDate date = AsDate(record, field, &isNull);
        // The difference of two Julian day numbers needs no calendar arithmetic and goes negative
        // for dates before day 0.
        dayNumber = isNull ? 0 : double(date.toJulianDay() - julianDayZero);
        return true;
    }
    if (d.Type != '@')
        return false;
    qint64 julianDay = 0, msInDay = 0;
    dayNumber = Dbf::ReadTimestampParts(record + d.Offset, julianDay, msInDay)
        ? double(julianDay - julianDayZero) + double(msInDay) / 86400000.0
        : 0;
    return true;
}

// Money as a whole number of ten-thousandths. Parsing the text straight to that scale avoids a
// detour over double: "12.34" gives 123400, and an integer field holding 7 gives 70000.
qint64 TDbfTableFile::AsCurrencyRaw(const char *record, int field, bool *isNull)
{
    const Dbf::TFieldDesc &d = Desc(field);
    const char *p = record + d.Offset;
    if (d.Type == 'N' || d.Type == 'F') {
        qint64 value = 0;
        const auto state = Dbf::ParseScaled(p, d.Length, value);
        *isNull = state == Dbf::TNumberState::Null;
        if (state == Dbf::TNumberState::Invalid)
            BadValue(field, QStringLiteral("\"%1\" is not a number").arg(QString::fromLatin1(p, d.Length).trimmed()));
        return value;
    }
    if (d.Type == 'I' || d.Type == '+') {
        *isNull = IsNull(record, field);
        return *isNull ? 0 : qint64(Dbf::ReadLong(p)) * 10000;
    }
    return TTableFile::AsCurrencyRaw(record, field, isNull);
}

// --- column decoders ---------------------------------------------------------------------------
// The readers above for one field type each, without the field's look-up: the same parsers, the
// same Null values; a value that is not well formed goes back to the readers above for its error.

namespace {

bool NumberValid(Dbf::TNumberState state)
{
    // Null passes as well as Valid. The callers set their result to 0 first, so a blank field
    // decodes to 0, and false is kept for text that is not a number.
    return state != Dbf::TNumberState::Invalid;
}

bool ColumnInteger(const TColumnDecoder &c, const char *record, qint64 &value)
{
    value = 0;
    return NumberValid(Dbf::ParseInteger(record + c.Offset, c.Length, value));
}

bool ColumnFloat(const TColumnDecoder &c, const char *record, double &value)
{
    value = 0;
    return NumberValid(Dbf::ParseDouble(record + c.Offset, c.Length, value));
}

// Serves the fields that AsInteger also rounds: N with decimals, and F.
bool ColumnRoundedFloat(const TColumnDecoder &c, const char *record, qint64 &value)
{
    double number = 0;
    if (!ColumnFloat(c, record, number))
        return false;
    value = qint64(std::llround(number));
    return true;
}

bool ColumnCurrencyRaw(const TColumnDecoder &c, const char *record, qint64 &value)
{
    value = 0;
    return NumberValid(Dbf::ParseScaled(record + c.Offset, c.Length, value));
}

// Numbers in their field's own form (right-aligned, the field's decimals after the point, at most
// sixteen characters) read a word at a time; the same values as the general readers above, to
// which every other form goes.
bool FixedInteger(const TColumnDecoder &c, const char *record, qint64 &value)
{
    quint64 digits = 0;
    bool negative = false;
    if (!Dbf::FixedDigits::Fixed(record + c.Offset, c.Length, 0, digits, negative))
        return ColumnInteger(c, record, value);
    value = negative ? -qint64(digits) : qint64(digits);
    return true;
}

// The digits come without their point, so the field's decimals say what to divide by: "  12.50"
// gives 1250, and 1250 / 100 is 12.5. Decimals must be at most 7, the last index of the table;
// Column sees to that.
bool FixedFloat(const TColumnDecoder &c, const char *record, double &value)
{
    static constexpr double PowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
    quint64 digits = 0;
    bool negative = false;
    if (!Dbf::FixedDigits::Fixed(record + c.Offset, c.Length, c.Decimals, digits, negative))
        return ColumnFloat(c, record, value);
    // Beside a point fifteen digits at most: exact as a double, so one division rounds as a full
    // conversion does. Sixteen without one are rounded once, to the nearest, as that does too.
    value = double(digits) / PowersOfTen[c.Decimals];
    if (negative)
        value = -value;
    return true;
}

// Scales the digits up to ten-thousandths: with two decimals "12.50" gives 1250 * 100 = 125000.
// Decimals must be at most 4, which Column checks before it picks this reader.
bool FixedCurrencyRaw(const TColumnDecoder &c, const char *record, qint64 &value)
{
    static constexpr qint64 ToTenThousandths[] = {10000, 1000, 100, 10, 1};
    quint64 digits = 0;
    bool negative = false;
    // Fifteen digits and more are left to the general reader, which refuses some of them.
    if (!Dbf::FixedDigits::Fixed(record + c.Offset, c.Length, c.Decimals, digits, negative)
        || digits >= 100000000000000ULL)
        return ColumnCurrencyRaw(c, record, value);
    value = qint64(digits) * ToTenThousandths[c.Decimals];
    if (negative)
        value = -value;
    return true;
}

bool ColumnText(const TColumnDecoder &c, const char *record, QString &into)
{
    const char *p = record + c.Offset;
    c.CodePage->DecodeInto(p, Dbf::TrimmedLength(p, c.Length), into);
    return true;
}

// An invalid date returns false and leaves the caller's value alone; a blank one returns true with
// an invalid QDate, which stands for Null.
bool ColumnDate(const TColumnDecoder &c, const char *record, QDate &value)
{
    QDate date;
    switch (Dbf::ParseDate(record + c.Offset, date)) {
    case Dbf::TDateState::Valid: value = date; return true;
    case Dbf::TDateState::Null: value = QDate(); return true;
    default: return false;
    }
}

// Accepts the same letters as AsBoolean, with Null read as false. The two lists must stay alike,
// or a column scan and a single read would disagree.
bool ColumnBoolean(const TColumnDecoder &c, const char *record, bool &value)
{
    switch (record[c.Offset]) {
    case 'T': case 't': case 'Y': case 'y': value = true; return true;
    case 'F': case 'f': case 'N': case 'n': case ' ': case '?': case '\0': value = false; return true;
    default: return false;
    }
}

} // namespace

// Picks the decoder functions for a field once, so a scan over many records does not repeat the
// choice by type. The offset and length are copied, so the result fits records of this table's
// layout only.
TColumnDecoder TDbfTableFile::Column(int field) const
{
    const Dbf::TFieldDesc &d = Desc(field);
    TColumnDecoder c;
    c.Offset = d.Offset;
    c.Length = d.Length;
    c.Decimals = d.Decimals;
    c.CodePage = FCodePage;
    switch (d.Type) {
    case 'N':
    case 'F': {
        const bool fixed = Dbf::FixedDigits::Fits(d.Offset, d.Length);
        // The same condition as in AsInteger, so that the decoder and the plain reader round in
        // the same cases.
        const bool whole = d.Decimals == 0 && d.Type == 'N';
        c.Integer = whole ? (fixed ? FixedInteger : ColumnInteger) : ColumnRoundedFloat;
        // The limits of 7 and 4 decimals are the last indexes of the power tables in FixedFloat
        // and FixedCurrencyRaw. A table that grows or shrinks needs its limit here changed too.
        c.Float = fixed && d.Decimals <= 7 ? FixedFloat : ColumnFloat;
        c.CurrencyRaw = fixed && d.Decimals <= 4 ? FixedCurrencyRaw : ColumnCurrencyRaw;
        break;
    }
    case 'C':
        c.Text = ColumnText;
        break;
    case 'D':
        c.Date = ColumnDate;
        break;
    case 'L':
        c.Boolean = ColumnBoolean;
        break;
    // Memo, binary and other types get no decoder; their values are read through the methods
    // above.
    default:
        break;
    }
    return c;
}

// Copies a text or date field as key bytes without decoding it. NULs become blanks and a shorter
// field is filled with blanks, so "AB" padded either way gives the same key; a longer field is cut
// at the length asked for. False tells the caller to build the key another way.
bool TDbfTableFile::KeyBytes(const char *record, int field, char *out, int length)
{
    const Dbf::TFieldDesc &d = Desc(field);
    if (d.Type != 'C' && d.Type != 'D')
        return false;
    const char *p = record + d.Offset;
    const int n = qMin(length, d.Length);
    for (int i = 0; i < n; ++i)
        out[i] = p[i] == '\0' ? ' ' : p[i];
    if (n < length)
        std::memset(out + n, ' ', size_t(length - n));
    return true;
}

// --- writing values ----------------------------------------------------------------------------

void TDbfTableFile::InitRecord(char *record)
{
    // Blanks are Null for the text forms, and the blank in the first byte marks the record as not
    // deleted. The binary fields are then zeroed, since zero bytes are their Null.
    std::memset(record, ' ', size_t(FHeader.RecordLength));
    for (const Dbf::TFieldDesc &d : FHeader.Fields)
        if (d.Type == 'I' || d.Type == '+' || d.Type == '@' || d.Type == 'O')
            std::memset(record + d.Offset, 0, size_t(d.Length));
}

// Writes a value into the record's bytes in memory; the file changes when the record is written. A
// value that does not suit the field raises an error, apart from text that is too long, which is
// cut.
void TDbfTableFile::SetValue(char *record, int field, const QVariant &value)
{
    const Dbf::TFieldDesc &d = Desc(field);
    char *p = record + d.Offset;
    const int type = value.typeId();
    // An invalid variant is Null for every type, memo fields included: their block number is
    // blanked here, before the switch refuses them a value.
    if (!value.isValid()) {
        const bool binary = d.Type == 'I' || d.Type == '+' || d.Type == '@' || d.Type == 'O';
        std::memset(p, binary ? 0 : ' ', size_t(d.Length));
        return;
    }
    switch (d.Type) {
    case 'C': {
        const QString text = type == QMetaType::QDate ? value.toDate().toString(QStringLiteral("yyyy-MM-dd")) : value.toString();
        QByteArray bytes;
        // A character outside the code page is an error instead of a substitute, so text is not
        // changed without notice.
        if (!FCodePage->Encode(text, bytes))
            BadValue(field, QStringLiteral("the text has a character (\"%1\") that the table's code page %2 can not hold")
                                .arg(FCodePage->FirstUnrepresentable(text), FCodePage->Name()));
        if (bytes.size() > d.Length) {
            // Longer text is cut at the field's width, as the engine does; never inside a character.
            QString cut = text;
            // Whole characters are taken off and the rest encoded again, because the byte count
            // per character depends on the code page. Three characters of two bytes each in a
            // field of 5 bytes are cut to two, which fill 4 bytes, and one blank follows.
            while (bytes.size() > d.Length && !cut.isEmpty()) {
                cut.chop(1);
                bytes.clear();
                FCodePage->Encode(cut, bytes);
            }
        }
        std::memcpy(p, bytes.constData(), size_t(bytes.size()));
        // The rest of the field is blanked, or the end of a longer old value would remain behind
        // the new one.
        std::memset(p + bytes.size(), ' ', size_t(d.Length - bytes.size()));
        return;
    }
    case 'N':
    case 'F': {
        bool fits = false;
        switch (type) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
            fits = Dbf::FormatInteger(value.toLongLong(), d.Length, d.Decimals, p);
            break;
        case QMetaType::ULongLong:
            // A value above the signed range would turn negative in toLongLong, so it is tested as
            // unsigned first and otherwise reported as not fitting.
            fits = value.toULongLong() <= quint64(std::numeric_limits<qint64>::max())
                && Dbf::FormatInteger(value.toLongLong(), d.Length, d.Decimals, p);
            break;
        case QMetaType::Bool:
            fits = Dbf::FormatInteger(value.toBool() ? 1 : 0, d.Length, d.Decimals, p);
            break;
        case QMetaType::QString:
        case QMetaType::QByteArray: {
            const QByteArray text = value.toString().trimmed().toLatin1();
            // Empty text clears the field to Null. It does not store 0.
            if (text.isEmpty()) {
                std::memset(p, ' ', size_t(d.Length));
                return;
            }
            qint64 scaled = 0;
            double number = 0;
            if (Dbf::ParseScaled(text.constData(), int(text.size()), scaled) == Dbf::TNumberState::Valid
                && std::fabs(double(scaled)) < 9.0e18)
                fits = Dbf::FormatScaled(scaled, d.Length, d.Decimals, p);
            else if (Dbf::ParseDouble(text.constData(), int(text.size()), number) == Dbf::TNumberState::Valid)
                fits = Dbf::FormatDouble(number, d.Length, d.Decimals, p);
            else
                BadValue(field, QStringLiteral("\"%1\" is not a number").arg(value.toString()));
            break;
        }
        default: {
            bool ok = false;
            const double number = value.toDouble(&ok);
            if (!ok)
                BadValue(field, QStringLiteral("\"%1\" is not a number").arg(value.toString()));
            fits = Dbf::FormatDouble(number, d.Length, d.Decimals, p);
            break;
        }
        }
        // The formatters report a number too wide for the field, and it is refused. Cutting
        // digits, as is done with text, would store a different number.
        if (!fits)
            BadValue(field, QStringLiteral("the value %1 does not fit a number of %2 digits with %3 decimals")
                                .arg(value.toString())
                                .arg(d.Length)
                                .arg(d.Decimals));
        return;
    }
    case 'L': {
        // Text is matched against a few words without regard to case. Other variant types go
        // through toBool, so the number 2 is stored as T.
        if (type == QMetaType::QString) {
            const QString text = value.toString().trimmed().toUpper();
            if (text == QLatin1String("T") || text == QLatin1String("Y") || text == QLatin1String("TRUE") || text == QLatin1String("1"))
                *p = 'T';
            else if (text == QLatin1String("F") || text == QLatin1String("N") || text == QLatin1String("FALSE")
                     || text == QLatin1String("0"))
                *p = 'F';
            else if (text.isEmpty())
                *p = ' ';
            else
                BadValue(field, QStringLiteral("\"%1\" is not a logical value").arg(value.toString()));
            return;
        }
        *p = value.toBool() ? 'T' : 'F';
        return;
    }
    case 'D': {
        // The date starts out invalid, so a variant that is neither a date, a date-time nor text
        // is refused by the check below.
        QDate date;
        if (type == QMetaType::QDate || type == QMetaType::QDateTime)
            date = value.toDate();
        else if (type == QMetaType::QString) {
            if (value.toString().trimmed().isEmpty()) {
                std::memset(p, ' ', 8);
                return;
            }
            date = DateFromText(value.toString());
        }
        // The stored form has four digits for the year, which sets the range of 1 to 9999.
        if (!date.isValid() || date.year() < 1 || date.year() > 9999)
            BadValue(field, QStringLiteral("\"%1\" is not a date").arg(value.toString()));
        Dbf::FormatDate(date, p);
        return;
    }
    case 'I':
    case '+': {
        bool ok = false;
        qint64 number = 0;
        // Doubles are rounded to the nearest whole number, halves away from zero, before the range
        // is tested: 41.5 is stored as 42.
        if (type == QMetaType::Double || type == QMetaType::Float) {
            number = qint64(std::llround(value.toDouble(&ok)));
        } else {
            number = value.toLongLong(&ok);
        }
        // The number is held in 64 bits up to here so that one too large for the field is seen and
        // not wrapped by the cast below.
        if (!ok || number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max())
            BadValue(field, QStringLiteral("\"%1\" is not a 32-bit whole number").arg(value.toString()));
        Dbf::WriteLong(qint32(number), p);
        return;
    }
    case '@': {
        QDateTime stamp = value.toDateTime();
        // A date without a time is stored as midnight of that day.
        if (type == QMetaType::QDate)
            stamp = QDateTime(value.toDate(), QTime(0, 0));
        if (!stamp.isValid())
            BadValue(field, QStringLiteral("\"%1\" is not a date and time").arg(value.toString()));
        Dbf::WriteTimestamp(stamp, p);
        return;
    }
    case 'O': {
        bool ok = false;
        const double number = value.toDouble(&ok);
        // Infinity and not-a-number are refused, although the eight bytes could hold them.
        if (!ok || !std::isfinite(number))
            BadValue(field, QStringLiteral("\"%1\" is not a number").arg(value.toString()));
        Dbf::WriteDouble7(number, p);
        return;
    }
    default:
        throw EDBEngineError(TDbErrorCode::General,
                             QStringLiteral("Field %1 is a memo field; its value is stored when the record is posted.").arg(d.Name),
                             FileName());
    }
}

// The raw value is in ten-thousandths, as AsCurrencyRaw returns it, and goes to the text form
// without passing through double. Only the error message divides it back by 10000.
void TDbfTableFile::SetCurrencyRaw(char *record, int field, qint64 raw)
{
    const Dbf::TFieldDesc &d = Desc(field);
    if (d.Type == 'N' || d.Type == 'F') {
        if (!Dbf::FormatScaled(raw, d.Length, d.Decimals, record + d.Offset))
            BadValue(field, QStringLiteral("the value %1 does not fit a number of %2 digits with %3 decimals")
                                .arg(QString::number(double(raw) / 10000.0, 'f', 4))
                                .arg(d.Length)
                                .arg(d.Decimals));
        return;
    }
    TTableFile::SetCurrencyRaw(record, field, raw);
}

// Stores a memo from a variant: text is encoded in the table's code page, other memo types keep
// their bytes. An invalid variant becomes an empty array, which StoreRawBlob writes as Null.
void TDbfTableFile::StoreBlob(char *record, int field, const QVariant &value)
{
    const Dbf::TFieldDesc &d = Desc(field);
    QByteArray bytes;
    if (d.Type == 'M') {
        const QString text = value.toString();
        if (!FCodePage->Encode(text, bytes))
            BadValue(field, QStringLiteral("the text has a character (\"%1\") that the table's code page %2 can not hold")
                                .arg(FCodePage->FirstUnrepresentable(text), FCodePage->Name()));
    } else {
        bytes = value.toByteArray();
    }
    StoreRawBlob(record, field, value.isValid() ? bytes : QByteArray());
}

// The stored bytes without decoding. StoreRawBlob takes them back in the same form, so a copy
// between two tables with the same code page needs no conversion.
QByteArray TDbfTableFile::RawBlob(const char *record, int field)
{
    return Desc(field).Type == 'M' ? MemoBytes(record, field) : TTableFile::RawBlob(record, field);
}

// Writes the bytes to the memo file and puts the block number into the record buffer. The caller
// still has to write the record, and until then nothing in the table refers to the new block.
void TDbfTableFile::StoreRawBlob(char *record, int field, const QByteArray &bytes)
{
    const Dbf::TFieldDesc &d = Desc(field);
    char *p = record + d.Offset;
    // Empty content takes no memo block. The field is blanked, so an empty memo reads back as
    // Null.
    if (bytes.isEmpty()) {
        std::memset(p, ' ', size_t(d.Length));
        return;
    }
    CheckWritable();
    if (!FMemo.IsOpen())
        BadValue(field, QStringLiteral("the table has no memo file"));
    // A dBASE III memo has no stored length and ends at its first 0x1A, so content with that byte
    // would be cut off when read.
    if (FMemo.Layout() == Dbf::TMemoLayout::DBase3 && bytes.contains(Dbf::EndOfFile))
        BadValue(field, QStringLiteral("a dBASE III memo can not hold the byte 0x1A"));
    if (FMemo.Layout() == Dbf::TMemoLayout::DBase3 && bytes.size() > TDbtMemo::MaxTextValueSize)
        BadValue(field, QStringLiteral("a dBASE III memo holds at most %1 MiB").arg(TDbtMemo::MaxTextValueSize >> 20));
    // A table lock held across a whole append (a new ID read, then the record added) stays held.
    quint32 block = 0;
    UnderTableLock([&] { block = FMemo.Write(bytes); });
    Dbf::FormatInteger(block, d.Length, 0, p);
}

// --- writing records ---------------------------------------------------------------------------

void TDbfTableFile::LockTableWaiting(int waitMs)
{
    CheckWritable();
    TableFiles::WaitForTableLock(FFile, FTableLocked, waitMs);
    TableFiles::NoteTableLock(FFile, FTableLocked);
}

qint64 TDbfTableFile::AppendRecord(const char *record)
{
    return AppendRecords(record, 1);
}

// Adds n records that lie one after another in the caller's memory and returns the number of the
// first: 3 records added to 10 give 11. With n of 0 or less nothing is written, and the result is
// the number the next record would get.
qint64 TDbfTableFile::AppendRecords(const char *records, qint64 n)
{
    CheckWritable();
    if (n <= 0)
        return FCount + 1;
    quint32 count = 0;
    UnderTableLock([&] {
        qint64 size = FKnownSize;
        // While the table lock has been held since the last append, no other writer can have moved
        // the end of the file, so the count and size in memory replace a read of the header.
        // UnlockTable clears the flag.
        if (FHeadKnown) {
            count = quint32(FCount);
        } else {
            const QByteArray head = FFile.ReadAt(0, 12);
            if (head.size() < 12)
                throw EDBEngineError(TDbErrorCode::Damaged, QStringLiteral("The table is damaged: its header is gone."), FileName());
            count = Dbf::GetU32(head.constData() + 4);
            size = FFile.Size();
        }
        // Cleared before the steps that can fail and set again after the count is written. An
        // append that breaks off makes the next one read the header anew.
        FHeadKnown = false;
        // The place right behind the last counted record, where the old end mark stands; the first
        // new record overwrites it.
        const qint64 at = RecordOffset(qint64(count) + 1);
        if (size < at)
            throw EDBEngineError(TDbErrorCode::Damaged,
                                 QStringLiteral("The table is damaged: its header counts %1 records but the file is shorter.").arg(count),
                                 FileName());
        // The header keeps the count in 32 bits, so an append that would pass that limit is
        // refused before anything is written.
        if (qint64(count) + n > qint64(std::numeric_limits<quint32>::max()))
            throw EDBEngineError(TDbErrorCode::General, QStringLiteral("The table can hold no more records."), FileName());
        const qint64 length = qint64(FHeader.RecordLength);
        QByteArray bytes(length * n + 1, Qt::Uninitialized);
        std::memcpy(bytes.data(), records, size_t(length * n));
        bytes[length * n] = Dbf::EndOfFile;
        // Level 7 autoincrement fields take the next value kept in their descriptor.
        QByteArray descriptors;
        for (int i = 0; i < FHeader.Fields.size(); ++i) {
            const Dbf::TFieldDesc &d = FHeader.Fields[i];
            if (d.Type != '+')
                continue;
            // The header is read once, at the first autoincrement field, and shared by the others.
            // It comes from the file, since another writer may have raised the numbers after this
            // table was opened.
            if (descriptors.isEmpty())
                descriptors = FFile.ReadAt(0, FHeader.HeaderLength);
            // In level 7 the descriptors start at byte 68, are 48 bytes long and keep the next
            // number at their byte 40. For the second field that is 68 + 48 + 40 = 156.
            const int at7 = 68 + i * 48 + 40;
            quint32 next = Dbf::GetU32(descriptors.constData() + at7);
            // Numbering starts at 1 when the descriptor holds no number yet.
            if (next == 0)
                next = 1;
            for (qint64 r = 0; r < n; ++r)
                Dbf::WriteLong(qint32(next++), bytes.data() + r * length + d.Offset);
            Dbf::PutU32(descriptors.data() + at7, next);
        }
        // The keys first: a record whose key can not be built is not stored.
        TProductionIndex *index = ProductionIndex();
        std::vector<std::vector<QByteArray>> keys;
        if (index)
            for (qint64 r = 0; r < n; ++r)
                keys.push_back(index->KeysOf(qint64(count) + 1 + r, bytes.constData() + r * length));
        // All records and the end mark in one write, then the count: a reader sees them all or
        // none of them.
        FFile.WriteAt(at, bytes);
        // The raised numbers are written before the count. If the count then fails, some numbers
        // are skipped, but none is given out twice.
        if (!descriptors.isEmpty())
            FFile.WriteAt(68, descriptors.constData() + 68, FHeader.HeaderLength - 68);
        FFile.WriteAt(1, Dbf::DateAndCount(count + quint32(n), Dbf::Today()));
        FCount = qint64(count) + n;
        // A file can be longer than its counted records, so the known size grows with the new end
        // but is not lowered to it.
        FKnownSize = qMax(size, at + bytes.size());
        FHeadKnown = true;
        // The last record as stored, for the read-back that follows an append.
        FBlock = bytes.mid((n - 1) * length, length);
        FBlockFirst = FCount;
        FBlockCount = 1;
        FLastAppended = FCount;
        if (index) {
            index->SetTableLockHeld(true);
            index->SetRecorded(FRecorded);
            // The index entries come last and use the keys built before the write, with the record
            // numbers following on from the old count.
            for (qint64 r = 0; r < n; ++r)
                index->Added(qint64(count) + 1 + r, bytes.constData() + r * length, keys[size_t(r)]);
        }
    });
    return FCount - n + 1;
}

// Puts the end mark behind the last counted record if something else stands there. The count is
// read from the header under the lock, as other programs may have appended.
void TDbfTableFile::MarkEnd()
{
    CheckWritable();
    UnderTableLock([&] {
        const QByteArray head = FFile.ReadAt(0, 12);
        if (head.size() < 12)
            return;
        const qint64 end = RecordOffset(qint64(Dbf::GetU32(head.constData() + 4)) + 1);
        if (FFile.Size() > end + 1 || (FFile.Size() == end + 1 && FFile.ReadAt(end, 1) != QByteArray(1, Dbf::EndOfFile)))
            FFile.WriteAt(end, QByteArray(1, Dbf::EndOfFile));
        DropBuffer();
    });
}

// Locks and unlocks through this class's own methods and not through the bare byte lock, so a
// read-only table is refused and index blocks held back are written before the lock goes.
void TDbfTableFile::UnderTableLock(const std::function<void()> &work)
{
    TableFiles::UnderTableLock(FTableLocked, [this] { LockTableWaiting(FOptions.LockWaitMs); }, [this] { UnlockTable(); }, work);
}

// Overwrites a record in place. Without an index this is a single write and takes no table lock;
// with one, the old record must be read, and that read, the write and the index change have to
// stay together under the lock.
void TDbfTableFile::WriteRecord(qint64 recNo, const char *record)
{
    CheckWritable();
    CheckRange(recNo);
    TProductionIndex *index = ProductionIndex();
    if (!index) {
        FFile.WriteAt(RecordOffset(recNo), record, FHeader.RecordLength);
        PatchBuffer(recNo, record);
        return;
    }
    // The record as stored gives the keys that leave the index.
    UnderTableLock([&] {
        const QByteArray old = FFile.ReadAt(RecordOffset(recNo), FHeader.RecordLength);
        if (old.size() != FHeader.RecordLength)
            throw EDBEngineError(TDbErrorCode::Damaged,
                                 QStringLiteral("The table is damaged: the file ends before record %1.").arg(recNo), FileName());
        // Both sets of keys are built before the record is written, so a key that can not be built
        // leaves the file and the index as they were.
        const std::vector<QByteArray> before = index->KeysOf(recNo, old.constData());
        const std::vector<QByteArray> after = index->KeysOf(recNo, record);
        FFile.WriteAt(RecordOffset(recNo), record, FHeader.RecordLength);
        index->SetTableLockHeld(true);
            index->SetRecorded(FRecorded);
        index->Changed(recNo, old.constData(), record, before, after);
    });
    PatchBuffer(recNo, record);
}

// Sets the flag in the record's first byte; its fields, its number and its place stay as they are
// until Pack.
void TDbfTableFile::DeleteRecord(qint64 recNo)
{
    CheckWritable();
    CheckRange(recNo);
    const char flag = Dbf::DeletedFlag;
    if (TProductionIndex *index = ProductionIndex()) {
        // dBASE keeps deleted records in its indexes; a FOR condition on DELETED() may drop them.
        UnderTableLock([&] {
            QByteArray record = FFile.ReadAt(RecordOffset(recNo), FHeader.RecordLength);
            if (record.size() != FHeader.RecordLength)
                throw EDBEngineError(TDbErrorCode::Damaged,
                                     QStringLiteral("The table is damaged: the file ends before record %1.").arg(recNo), FileName());
            // A copy from before the flag is set, because the index compares the keys of both
            // states and a condition may depend on the flag.
            const QByteArray old = record;
            const std::vector<QByteArray> before = index->KeysOf(recNo, old.constData());
            record[0] = flag;
            const std::vector<QByteArray> after = index->KeysOf(recNo, record.constData());
            FFile.WriteAt(RecordOffset(recNo), &flag, 1);
            index->SetTableLockHeld(true);
            index->SetRecorded(FRecorded);
            index->Changed(recNo, old.constData(), record.constData(), before, after);
        });
    } else {
        FFile.WriteAt(RecordOffset(recNo), &flag, 1);
    }
    // The buffered copy gets the flag as well, or Record would go on showing the record as not
    // deleted.
    if (recNo >= FBlockFirst && recNo < FBlockFirst + FBlockCount)
        FBlock[(recNo - FBlockFirst) * FHeader.RecordLength] = flag;
}

bool TDbfTableFile::TryLockRecord(qint64 recNo)
{
    CheckWritable();
    return TableFiles::TryLockRecordByte(FFile, recNo);
}

bool TDbfTableFile::LockRecordWaiting(qint64 recNo, int waitMs)
{
    CheckWritable();
    return TableFiles::LockRecordByteWaiting(FFile, recNo, waitMs);
}

void TDbfTableFile::SyncToDisk()
{
    FFile.Sync();
    FMemo.Sync();
    // Uses FIndex directly: an index that was not opened has nothing to write, and
    // ProductionIndex() would open it for no purpose.
    if (FIndex)
        FIndex->Sync();
}

void TDbfTableFile::UnlockRecord(qint64 recNo)
{
    TableFiles::UnlockRecordByte(FFile, recNo);
}

bool TDbfTableFile::TryLockTable()
{
    CheckWritable();
    TableFiles::TryLockTableByte(FFile, FTableLocked);
    TableFiles::NoteTableLock(FFile, FTableLocked);
    return FTableLocked;
}

void TDbfTableFile::WriteKeptBack()
{
    if (FIndex)
        FIndex->WriteKept();
}

// Ends the time in which this object may rely on what it knows of the file's end, so the next
// append reads the header again.
void TDbfTableFile::UnlockTable()
{
    FHeadKnown = false;
    if (FIndex) {
        // The index blocks are written while the lock still keeps other programs out. An error is
        // caught so that the lock is released regardless, and so that it does not leave the
        // destructor, which would end the program.
        try {
            FIndex->WriteKept();
        } catch (const EDBEngineError &) {
            // Logged; the index is built again from the records at the next change.
        }
        FIndex->SetTableLockHeld(false);
    }
    TableFiles::UnlockTableByte(FFile, FTableLocked);
    TableFiles::NoteTableLock(FFile, FTableLocked);
}

void TDbfTableFile::EmptyTable()
{
    CheckExclusive(QStringLiteral("empty it"));
    // The count goes to 0 before the file is cut. In the other order a stop in between would leave
    // a header that counts more records than the file holds, which CountInFile reports as damage.
    FFile.WriteAt(1, Dbf::DateAndCount(0, Dbf::Today()));
    const char eof = Dbf::EndOfFile;
    FFile.WriteAt(FHeader.HeaderLength, &eof, 1);
    FFile.Truncate(FHeader.HeaderLength + 1);
    if (FMemo.IsOpen())
        FMemo.Reset(QFileInfo(FileName()).completeBaseName());
    FCount = 0;
    FHeadKnown = false;
    DropBuffer();
    // Rebuilt last, because the index reads the table through ScanFile and must find it empty.
    if (TProductionIndex *index = ProductionIndex())
        index->Rebuild();
}

// Removes the deleted records by moving the others up over them, block by block in the same file.
// The memo file is not touched, so the block numbers in the kept records stay valid.
void TDbfTableFile::Pack()
{
    CheckExclusive(QStringLiteral("pack it"));
    // Counted from the file and not from FCount, and checked against the file's length before
    // records are moved.
    const qint64 count = CountInFile(Dbf::GetU32(FFile.ReadAt(0, 8).constData() + 4));
    const qint64 recordLength = FHeader.RecordLength;
    const qint64 perBlock = qMax<qint64>(1, ScanBlockBytes / recordLength);
    QByteArray block;
    qint64 kept = 0;
    for (qint64 first = 1; first <= count; first += perBlock) {
        const qint64 n = qMin(perBlock, count - first + 1);
        block = FFile.ReadAt(RecordOffset(first), n * recordLength);
        QByteArray out;
        for (qint64 i = 0; i < n; ++i) {
            const char *record = block.constData() + i * recordLength;
            if (record[0] != Dbf::DeletedFlag)
                out.append(record, recordLength);
        }
        // Records only move towards the start, into places already read.
        FFile.WriteAt(RecordOffset(kept + 1), out);
        // Counts what was kept so far, which is where the next block goes. If 21 of the first 2621
        // records were deleted, kept is 2600 and the second block is written from record 2601.
        kept += out.size() / recordLength;
    }
    const char eof = Dbf::EndOfFile;
    FFile.WriteAt(RecordOffset(kept + 1), &eof, 1);
    // Cuts off the old tail behind the new end mark, which would otherwise hold second copies of
    // records that were moved.
    FFile.Truncate(RecordOffset(kept + 1) + 1);
    FFile.WriteAt(1, Dbf::DateAndCount(quint32(kept), Dbf::Today()));
    FCount = kept;
    FHeadKnown = false;
    DropBuffer();
    // The records have new numbers: every tag is built again.
    if (TProductionIndex *index = ProductionIndex())
        index->Rebuild();
}

// --- index definitions -------------------------------------------------------------------------

QString TDbfTableFile::TagListPath(const QString &path)
{
    return SiblingPath(path, QStringLiteral(".tags"));
}

// Opens the production index at its first use and returns null when the table has none. FIndex
// owns the result, and WriteProductionIndex may replace it, so the pointer should not be kept.
TProductionIndex *TDbfTableFile::ProductionIndex()
{
    if (!FIndexLooked) {
        // Set before the search, so a missing index is logged once and not at each record written.
        FIndexLooked = true;
        const QString path = SiblingPath(FileName(), QStringLiteral(".MDX"));
        if (FHeader.MdxFlag && QFileInfo::exists(path)) {
            const bool writable = FFile.IsWritable() && !FOptions.ReadOnly;
            FIndex = NewProductionIndex(path, writable);
        } else if (FHeader.MdxFlag) {
            DbLogError(QStringLiteral("The production index %1 of the table %2 is missing.")
                           .arg(QFileInfo(path).fileName(), FileName()));
        }
    }
    return FIndex.get();
}

// The two functions let the index read the table when it builds its keys. They hold this object's
// address, so the index must not outlive the table.
std::unique_ptr<TProductionIndex> TDbfTableFile::NewProductionIndex(const QString &path, bool writable)
{
    return std::make_unique<TProductionIndex>(*this, path, writable, [this](const auto &visit) { ScanFile(visit); },
                                              [this] { return RecordsInFile(); });
}

// Reads the count from the file, so it includes records that other programs added since the last
// Refresh. FCount is left as it is.
qint64 TDbfTableFile::RecordsInFile() const
{
    const QByteArray head = FFile.ReadAt(0, 8);
    if (head.size() < 8)
        throw EDBEngineError(TDbErrorCode::Damaged, QStringLiteral("The table is damaged: its header is gone."), FileName());
    return CountInFile(Dbf::GetU32(head.constData() + 4));
}

// Passes the records to the visitor in order, deleted ones included. It reads into a block of its
// own, so the buffer behind Record and pointers into it are left alone. The visitor's pointer is
// good for that one call.
void TDbfTableFile::ScanFile(const std::function<void(qint64 recNo, const char *record)> &visit)
{
    const qint64 count = RecordsInFile();
    const qint64 recordLength = FHeader.RecordLength;
    const qint64 perBlock = qMax<qint64>(1, ScanBlockBytes / recordLength);
    for (qint64 first = 1; first <= count; first += perBlock) {
        const qint64 n = qMin(perBlock, count - first + 1);
        const QByteArray block = FFile.ReadAt(RecordOffset(first), n * recordLength);
        // A short block stops the scan with an error, since an index built from part of the
        // records would look complete.
        if (block.size() != n * recordLength)
            throw EDBEngineError(TDbErrorCode::Damaged,
                                 QStringLiteral("The table is damaged: the file ends before record %1.").arg(first), FileName());
        for (qint64 i = 0; i < n; ++i)
            visit(first + i, block.constData() + i * recordLength);
    }
}

// The definitions from the index file, followed by those of the side file whose names are not
// among them. On the same name the index file wins.
QList<TIndexDef> TDbfTableFile::IndexDefinitions()
{
    QList<TIndexDef> result;
    if (TProductionIndex *index = ProductionIndex())
        result = index->Definitions();
    // A table opened for reading keeps an earlier version's side file until it is written.
    for (const TIndexDef &def : ReadTagList(TagListPath(FileName()))) {
        bool known = false;
        for (const TIndexDef &existing : result)
            known = known || existing.Name.compare(def.Name, Qt::CaseInsensitive) == 0;
        if (!known)
            result.append(def);
    }
    return result;
}

void TDbfTableFile::AddIndexDefinition(const TIndexDef &def)
{
    CheckExclusive(QStringLiteral("add an index"));
    // Brings the new definition to its stored form first, so its name is compared as it would be
    // written.
    const QList<TIndexDef> normal = NormaliseIndexes({def}, FFields, FileName());
    QList<TIndexDef> definitions = IndexDefinitions();
    for (const TIndexDef &existing : definitions)
        if (existing.Name.compare(normal[0].Name, Qt::CaseInsensitive) == 0)
            throw EDBEngineError(TDbErrorCode::InvalidValue, QStringLiteral("Index %1 already exists.").arg(normal[0].Name),
                                 FileName());
    definitions.append(normal[0]);
    // The index file is written anew with the old and the new definitions together, not extended
    // by one tag.
    UnderTableLock([&] { WriteProductionIndex(definitions); });
}

// Creates the index file, then marks it in the table's header. The caller must hold the table lock
// or have exclusive use, because the header is read, changed and written back whole.
void TDbfTableFile::WriteProductionIndex(const QList<TIndexDef> &definitions)
{
    CheckWritable();
    if (definitions.size() > Mdx::MaxTags)
        throw EDBEngineError(TDbErrorCode::InvalidValue,
                             QStringLiteral("A dBASE table holds at most %1 indexes.").arg(Mdx::MaxTags), FileName());
    const QString path = SiblingPath(FileName(), QStringLiteral(".MDX"));
    auto index = NewProductionIndex(path, true);
    index->Create(definitions);
    // The former index object is replaced only after Create has succeeded; if that throws, FIndex
    // still has what it had.
    FIndex = std::move(index);
    FIndexLooked = true;

    // The table names its production index, and each field indexed alone says so.
    QByteArray header = FFile.ReadAt(0, FHeader.HeaderLength);
    if (header.size() != FHeader.HeaderLength)
        throw EDBEngineError(TDbErrorCode::Damaged, QStringLiteral("The table is damaged: its header is cut off."), FileName());
    header[28] = 1;
    FHeader.MdxFlag = 1;
    // Where the descriptors start, how long they are and where the index flag sits in one. For the
    // second field the flag is at 32 + 32 + 31 = 95, or at 68 + 48 + 37 = 153 in level 7.
    const int descStart = FHeader.Level == 7 ? 68 : 32;
    const int descSize = FHeader.Level == 7 ? 48 : 32;
    const int flagAt = FHeader.Level == 7 ? 37 : 31;
    for (int i = 0; i < FHeader.Fields.size(); ++i) {
        bool alone = false;
        // A field counts as indexed alone when some index without a condition has just the field's
        // name as its key. An index on an expression or with a FOR condition does not set the
        // flag.
        for (const TIndexDef &def : definitions)
            alone = alone || (def.ForExpression.trimmed().isEmpty()
                              && IndexExpression(def, FFields).compare(FHeader.Fields[i].Name, Qt::CaseInsensitive) == 0);
        header[descStart + i * descSize + flagAt] = char(alone ? 1 : 0);
        FHeader.Fields[i].MdxFlag = alone;
    }
    FFile.WriteAt(0, header);
    // The copy in memory follows the file, as CreateSame builds new tables from it.
    FHeader.Raw.replace(0, header.size(), header);
    // Removed last, once the index file and the header both hold the definitions; an error before
    // this point leaves the list in place.
    QFile::remove(TagListPath(FileName()));
}

void TDbfTableFile::MoveTagListIntoIndex()
{
    try {
        UnderTableLock([&] {
            const QString listPath = TagListPath(FileName());
            // Looked for again under the lock, because another program may have moved the list
            // between the test in OpenFile and here.
            if (!QFileInfo::exists(listPath))
                return;
            QList<TIndexDef> definitions = IndexDefinitions();
            WriteProductionIndex(definitions);
        });
    } catch (const EDBEngineError &error) {
        // The table stays usable; its side file is tried again at the next open for writing.
        DbLogError(QStringLiteral("The indexes listed in %1 could not be written to the production index: %2")
                       .arg(TagListPath(FileName()), error.Message()));
        // Forgets the index object so that the next use looks at the files afresh instead of
        // working with a half-finished state.
        FIndex.reset();
        FIndexLooked = false;
    }
}

QStringList TDbfTableFile::CheckIndexFiles()
{
    TProductionIndex *index = ProductionIndex();
    if (!index)
        return {};
    QStringList problems;
    // A read-only table can not take the table lock, as LockTableWaiting refuses it, so the check
    // then runs without one.
    if (IsReadOnly())
        return index->Check();
    UnderTableLock([&] { problems = index->Check(); });
    return problems;
}

// Looks a key up in the index file. An empty result can mean no match, no index or an error, so it
// does not prove that the key is missing from the table.
std::vector<qint64> TDbfTableFile::FindInIndexFile(const QString &indexName, const QByteArray &key, int limit)
{
    TProductionIndex *index = ProductionIndex();
    if (!index)
        return {};
    try {
        return index->Lookup(indexName, key, limit);
    } catch (const EDBEngineError &) {
        return {};      // a file another program is writing, or a damaged one: the caller looks elsewhere
    }
}

void TDbfTableFile::RebuildIndexFiles()
{
    CheckWritable();
    if (TProductionIndex *index = ProductionIndex())
        UnderTableLock([&] { index->Rebuild(); });
}

// --- creating tables ---------------------------------------------------------------------------

void TDbfTableFile::Create(const QString &path, const TFieldDefs &fieldDefs, const TIndexDefs &indexDefs, int level, int)
{
    if (level != 3 && level != 4 && level != 5 && level != 7)
        throw EDBEngineError(TDbErrorCode::Unsupported, QStringLiteral("dBASE table level %1 is not supported.").arg(level), path);
    if (fieldDefs.Count() == 0)
        throw EDBEngineError(TDbErrorCode::InvalidValue, QStringLiteral("A table needs at least one field."), path);
    QList<Dbf::TFieldDesc> descs;
    for (const TFieldDef &def : fieldDefs.Items()) {
        const Dbf::TFieldDesc desc = Dbf::DescriptorFor(def, level);
        for (const Dbf::TFieldDesc &other : descs)
            if (other.Name == desc.Name)
                throw EDBEngineError(TDbErrorCode::InvalidValue, QStringLiteral("Field %1 is defined twice.").arg(desc.Name), path);
        descs.append(desc);
    }
    const QByteArray header = Dbf::ComposeHeader(descs, level, TCodePage::LanguageDriverFor(1252));
    const QList<TIndexDef> indexes = NormaliseIndexes(indexDefs.Items(), PhysicalFields(descs), path);

    CheckNotInUse(path);
    // Old companion files of the same name would otherwise be taken for the new table's memo,
    // index or tag list.
    for (const QString &companion : CompanionFiles(path))
        QFile::remove(companion);
    TPosixFile file;
    file.Create(path);
    file.WriteAt(0, header + QByteArray(1, Dbf::EndOfFile));
    bool memo = false;
    for (const Dbf::TFieldDesc &desc : descs)
        memo = memo || desc.Type == 'M' || desc.Type == 'B' || desc.Type == 'G';
    const QString base = QFileInfo(path).completeBaseName();
    if (memo)
        TDbtMemo::Create(SiblingPath(path, QStringLiteral(".DBT")),
                         level == 3 ? Dbf::TMemoLayout::DBase3 : Dbf::TMemoLayout::DBase4, 512, base);
    // Done last, because building the index opens the table, which needs its header and its memo
    // file to be there.
    if (!indexes.isEmpty())
        CreateProductionIndex(path, indexes);
}

// Makes an empty table from the source's stored header bytes, not from its parsed fields, so
// descriptor bytes this code does not interpret are carried over too. An existing table is not
// overwritten.
void TDbfTableFile::CreateSame(TTableFile &source, const QString &path)
{
    auto *dbf = dynamic_cast<TDbfTableFile *>(&source);
    if (!dbf)
        throw EDBEngineError(TDbErrorCode::Unsupported,
                             QStringLiteral("A dBASE table can only copy the structure of another dBASE table."), path);
    if (QFileInfo::exists(path))
        throw EDBEngineError(TDbErrorCode::General, QStringLiteral("The table already exists."), path);
    const Dbf::THeader &header = dbf->Header();
    QByteArray raw = header.Raw;
    const QByteArray dateAndCount = Dbf::DateAndCount(0, Dbf::Today());
    // Bytes 1 to 7 hold the date and the record count; they are set to today and 0. The copy in
    // raw is changed, not the source's own header.
    std::memcpy(raw.data() + 1, dateAndCount.constData(), 7);
    // The copy gets no production index, so neither the table nor its fields claim one.
    raw[28] = 0;
    // The same positions as in WriteProductionIndex; the two places have to change together.
    const int descStart = header.Level == 7 ? 68 : 32;
    const int descSize = header.Level == 7 ? 48 : 32;
    const int flagAt = header.Level == 7 ? 37 : 31;
    for (int i = 0; i < header.Fields.size(); ++i)
        raw[descStart + i * descSize + flagAt] = 0;
    // Fetched before the new file is created, so a failure to read the source's index leaves
    // nothing behind.
    const QList<TIndexDef> indexes = dbf->IndexDefinitions();
    TPosixFile file;
    file.Create(path);
    file.WriteAt(0, raw + QByteArray(1, Dbf::EndOfFile));
    if (header.HasMemoFields())
        TDbtMemo::Create(SiblingPath(path, QStringLiteral(".DBT")), header.MemoLayout(), dbf->FMemo.BlockSize(),
                         QFileInfo(path).completeBaseName());
    if (!indexes.isEmpty())
        CreateProductionIndex(path, indexes);
}

// A new table's production index. A definition that dBASE can not index leaves no table behind.
void TDbfTableFile::CreateProductionIndex(const QString &path, const QList<TIndexDef> &definitions)
{
    TableFiles::CompleteNewTable(path, &CompanionFiles, [&] {
        TTableOpenOptions options;
        options.Exclusive = true;
        TDbfTableFile table;
        table.OpenFile(path, options);
        table.WriteProductionIndex(definitions);
    });
}

// The paths of the memo, index and tag list files that exist beside the table. Create removes what
// this returns, so an extension added here is deleted along with an old table.
QStringList TDbfTableFile::CompanionFiles(const QString &path)
{
    QStringList result;
    for (const char *extension : {".DBT", ".MDX", ".tags"}) {
        const QString companion = SiblingPath(path, QString::fromLatin1(extension));
        if (QFileInfo::exists(companion))
            result << companion;
    }
    return result;
}

// Ties the dBASE functions to their file extension, so that code working with table formats can
// open and create such tables through these pointers without naming the class.
TTableFormat DbfTableFormat()
{
    TTableFormat format;
    format.Extension = QStringLiteral(".DBF");
    format.DefaultExtension = QStringLiteral(".DBF");
    format.Open = &TDbfTableFile::Open;
    format.Create = &TDbfTableFile::Create;
    format.CreateSame = &TDbfTableFile::CreateSame;
    format.CompanionFiles = &TDbfTableFile::CompanionFiles;
    return format;
}
