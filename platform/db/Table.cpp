#include "platform/db/Table.h"

#include "platform/db/CodePage.h"
#include "platform/db/DbError.h"
#include "platform/db/MemIndex.h"
#include "platform/db/RecordView.h"
#include "platform/db/Session.h"
#include "platform/db/TableChange.h"
#include "platform/db/TableFile.h"
#include "platform/db/ValueText.h"
#include "platform/db/WriteObserver.h"
#include "platform/os/WinPath.h"

#include <QFileInfo>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace TableDetail {

QDate DayZero()
{
    return QDate(1899, 12, 30);
}

} // namespace TableDetail

// --- TField ------------------------------------------------------------------------------------

const QString &TField::FieldName() const
{
    return FTable->FFile->Fields()[FIndex].Name;
}

TFieldType TField::DataType() const
{
    return FTable->FFile->Fields()[FIndex].DataType;
}

int TField::Size() const
{
    return FTable->FFile->Fields()[FIndex].Length;
}

int TField::Decimals() const
{
    return FTable->FFile->Fields()[FIndex].Decimals;
}

char TField::PhysicalType() const
{
    return FTable->FFile->Fields()[FIndex].Type;
}

// The record a read looks at (null when there is none); a memo or blob value that the edit in
// progress gave the field is returned in `pending` instead.
const char *TField::Source(std::optional<QVariant> &pending) const
{
    if (FTable->FPendingBlobs.isEmpty())
        return FTable->RecordPtr();
    bool found = false;
    const QVariant value = FTable->PendingBlob(FIndex, &found);
    if (found)
        pending = value;
    return FTable->RecordPtr();
}

bool TField::IsNull() const
{
    std::optional<QVariant> pending;
    const char *record = Source(pending);
    if (pending)
        return !pending->isValid() || (pending->typeId() == QMetaType::QString ? pending->toString().isEmpty()
                                                                             : pending->toByteArray().isEmpty());
    return !record || FTable->FFile->IsNull(record, FIndex);
}

QVariant TField::Value() const
{
    std::optional<QVariant> pending;
    const char *record = Source(pending);
    if (pending)
        return *pending;
    try { return record ? FTable->FFile->Value(record, FIndex) : QVariant(); }
    catch (const EDBEngineError &error) { throw FTable->RecNo() > 0 ? error.ForRecord(FTable->RecNo()) : error; }
}

QString TField::AsString() const
{
    std::optional<QVariant> pending;
    const char *record = Source(pending);
    if (pending)
        return pending->toString();
    try { return record ? FTable->FFile->AsString(record, FIndex) : QString(); }
    catch (const EDBEngineError &error) { throw FTable->RecNo() > 0 ? error.ForRecord(FTable->RecNo()) : error; }
}

// A typed read of the current record by one of the table file's fast readers; `fallback`
// without a current record.
template <typename T>
T TField::Read(T (TTableFile::*read)(const char *, int, bool *), T fallback) const
{
    const char *record = FTable->RecordPtr();
    if (!record)
        return fallback;
    bool isNull = false;
    return (FTable->FFile.get()->*read)(record, FIndex, &isNull);
}

qint64 TField::ReadLargeInt() const
{
    return Read(&TTableFile::AsInteger, qint64(0));
}

void TField::NotAnInt(qint64 value) const
{
    throw EDBEngineError(TDbErrorCode::InvalidValue,
                         QStringLiteral("Field %1: %2 is not a 32-bit whole number.").arg(FieldName()).arg(value),
                         FTable->FFile->FileName());
}

double TField::ReadFloat() const
{
    return Read(&TTableFile::AsFloat, 0.0);
}

void TField::ReadStringSlow(QString &into) const
{
    std::optional<QVariant> pending;
    const char *record = Source(pending);
    if (pending) {
        into = pending->toString();
        return;
    }
    if (!record) {
        into.clear();
        return;
    }
    try { FTable->FFile->ReadString(record, FIndex, into); }
    catch (const EDBEngineError &error) { throw FTable->RecNo() > 0 ? error.ForRecord(FTable->RecNo()) : error; }
}

bool TField::ReadBoolean() const
{
    std::optional<QVariant> pending;
    const char *record = Source(pending);
    if (pending)
        return BooleanOf(*pending);
    try { return record && FTable->FFile->AsBoolean(record, FIndex); }
    catch (const EDBEngineError &error) { throw FTable->RecNo() > 0 ? error.ForRecord(FTable->RecNo()) : error; }
}

QDate TField::ReadDate() const
{
    if (DataType() == ftDate)
        return Read(&TTableFile::AsDate, QDate());
    const QVariant value = Value();
    if (value.typeId() == QMetaType::QString)
        return DateFromText(value.toString());
    return value.toDate();
}

QDateTime TField::AsQDateTime() const
{
    const QVariant value = Value();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    const QDate date = AsDate();
    return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
}

double TField::AsDateTime() const
{
    // Dates and timestamps the file decodes itself: building a local date-time for each costs a
    // time-zone lookup.
    if (const char *record = FTable->RecordPtr()) {
        double dayNumber = 0;
        try {
            if (FTable->FFile->AsDayNumber(record, FIndex, dayNumber))
                return dayNumber;
        } catch (const EDBEngineError &error) {
            throw FTable->RecNo() > 0 ? error.ForRecord(FTable->RecNo()) : error;
        }
    }
    const QDateTime value = AsQDateTime();
    if (!value.isValid())
        return 0;
    return double(TableDetail::DayZero().daysTo(value.date())) + value.time().msecsSinceStartOfDay() / 86400000.0;
}

qint64 TField::ReadCurrencyRaw() const
{
    return Read(&TTableFile::AsCurrencyRaw, qint64(0));
}

QByteArray TField::AsBytes() const
{
    const QVariant value = Value();
    if (value.typeId() == QMetaType::QString) {
        QByteArray bytes;
        FTable->FFile->CodePage().Encode(value.toString(), bytes);
        return bytes;
    }
    return value.toByteArray();
}

void TField::SetValue(const QVariant &value)
{
    FTable->FRawBlobs.remove(FIndex);
    FTable->SetFieldValue(FIndex, value);
}

bool TField::CanHold(const QVariant &value, QString *reason) const
{
    FTable->CheckActive();
    if (IsBlobType(FTable->FFile->Fields()[FIndex].DataType))
        return true;
    std::vector<char> scratch(size_t(FTable->FFile->RecordSize()));
    FTable->FFile->InitRecord(scratch.data());
    try {
        FTable->FFile->SetValue(scratch.data(), FIndex, value);
        return true;
    } catch (const EDBEngineError &error) {
        if (reason)
            *reason = error.Message();
        return false;
    }
}

QByteArray TField::AsRawBytes() const
{
    std::optional<QVariant> pending;
    const char *record = Source(pending);
    if (pending)
        return FTable->FRawBlobs.contains(FIndex) || pending->typeId() != QMetaType::QString ? pending->toByteArray() : AsBytes();
    if (!record || !IsBlobType(FTable->FFile->Fields()[FIndex].DataType))
        return AsBytes();
    try { return FTable->FFile->RawBlob(record, FIndex); }
    catch (const EDBEngineError &error) { throw FTable->RecNo() > 0 ? error.ForRecord(FTable->RecNo()) : error; }
}

void TField::SetAsRawBytes(const QByteArray &value)
{
    if (!IsBlobType(FTable->FFile->Fields()[FIndex].DataType)) {
        SetValue(QVariant(value));
        return;
    }
    FTable->CheckEditing();
    FTable->FPendingBlobs.insert(FIndex, QVariant(value));
    FTable->FRawBlobs.insert(FIndex);
    FTable->FModified = true;
}

void TField::SetAsDateTime(double dayNumber)
{
    const double days = std::floor(dayNumber);
    const QDate date = TableDetail::DayZero().addDays(qint64(days));
    if (DataType() == ftDateTime) {
        const int ms = int(std::llround((dayNumber - days) * 86400000.0));
        SetValue(QDateTime(date, QTime::fromMSecsSinceStartOfDay(qMin(ms, 86399999))));
    } else {
        SetValue(date);
    }
}

void TField::SetAsCurrencyRaw(qint64 raw)
{
    FTable->SetFieldCurrencyRaw(FIndex, raw);
}

// --- TTable: set-up ------------------------------------------------------------------------------

TTable::TTable(TSession *session) : FSession(session ? session : &TSession::Default())
{
}

TTable::~TTable()
{
    try {
        Close();
    } catch (...) {
        // Closing only lets go of locks and memory; nothing to report from a destructor.
    }
}

void TTable::CheckActive() const
{
    if (FState == dsInactive)
        throw EDBEngineError(TDbErrorCode::General, QStringLiteral("Cannot perform this operation on a closed dataset."),
                             FTableName);
}

void TTable::CheckInactive(const QString &action) const
{
    if (FState != dsInactive)
        throw EDBEngineError(TDbErrorCode::General,
                             QStringLiteral("Cannot %1 while the table is open.").arg(action), FFile ? FFile->FileName() : FTableName);
}

void TTable::CheckEditing() const
{
    if (FState != dsEdit && FState != dsInsert)
        throw EDBEngineError(TDbErrorCode::NotInEditMode, QStringLiteral("Dataset not in edit or insert mode."),
                             FFile ? FFile->FileName() : FTableName);
}

void TTable::SetSession(TSession *session)
{
    CheckInactive(QStringLiteral("change the session"));
    FSession = session ? session : &TSession::Default();
}

void TTable::SetDatabaseName(const QString &name)
{
    CheckInactive(QStringLiteral("change the database"));
    FDatabaseName = name;
}

void TTable::SetTableName(const QString &name)
{
    CheckInactive(QStringLiteral("change the table name"));
    FTableName = name;
}

void TTable::SetExclusive(bool exclusive)
{
    CheckInactive(QStringLiteral("change exclusive access"));
    FExclusive = exclusive;
}

void TTable::SetReadOnly(bool readOnly)
{
    CheckInactive(QStringLiteral("change read-only access"));
    FReadOnly = readOnly;
}

void TTable::SetTableType(TTableType type)
{
    CheckInactive(QStringLiteral("change the table type"));
    FTableType = type;
}

QString TTable::FullPath() const
{
    const QString name = FTableName.trimmed();
    if (name.isEmpty())
        throw EDBEngineError(TDbErrorCode::TableNotFound, QStringLiteral("No table name is set."));
    const QString folder = WinPath::IsAbsolute(name) ? QString() : FSession->FolderOf(FDatabaseName);
    auto local = [&](const QString &fileName) {
        return folder.isEmpty() ? WinPath::ToLocal(fileName) : WinPath::ToLocal(fileName, folder);
    };
    if (!QFileInfo(QString(name).replace(u'\\', u'/')).suffix().isEmpty())
        return local(name);
    if (FTableType == ttParadox)
        return local(name + QStringLiteral(".DB"));
    const QString dbase = local(name + QStringLiteral(".DBF"));
    if (FTableType == ttDefault && !QFileInfo::exists(dbase)) {
        const QString paradox = local(name + QStringLiteral(".DB"));
        if (QFileInfo::exists(paradox))
            return paradox;
    }
    return dbase;
}

bool TTable::Exists() const
{
    return QFileInfo::exists(FullPath());
}

TTableOpenOptions TTable::OpenOptions(bool exclusive) const
{
    TTableOpenOptions options;
    options.Exclusive = exclusive;
    options.ReadOnly = FReadOnly;
    options.LockWaitMs = FSession->LockWaitMs();
    return options;
}

const TTableFormat &TTable::FormatOf(const QString &path, bool mustExist) const
{
    const TTableFormat *format = FindTableFormat(path);
    if (!format)
        throw EDBEngineError(TDbErrorCode::Unsupported, QStringLiteral("This kind of table is not supported."), path);
    if (mustExist && !QFileInfo::exists(path))
        throw EDBEngineError(TDbErrorCode::TableNotFound, QStringLiteral("Table does not exist."), path);
    return *format;
}

std::unique_ptr<TTableFile> TTable::OpenFileExclusively()
{
    const QString path = FullPath();
    TTableOpenOptions options = OpenOptions(true);
    options.ReadOnly = false;
    return FormatOf(path, true).Open(path, options);
}

// --- TTable: structure ---------------------------------------------------------------------------

void TTable::CreateTable()
{
    CheckInactive(QStringLiteral("create the table"));
    const QString path = FullPath();
    FormatOf(path, false).Create(path, FFieldDefs, FIndexDefs, FTableLevel, FBlockSize);
}

void TTable::CreateSameTable(const QString &databaseNameOrFolder, const QString &tableName)
{
    CheckActive();
    QString name = tableName.trimmed();
    const QString source = FFile->FileName();
    if (QFileInfo(QString(name).replace(u'\\', u'/')).suffix().isEmpty())
        name += u'.' + QFileInfo(source).suffix();
    const QString path = WinPath::IsAbsolute(name) ? WinPath::ToLocal(name)
                                                   : WinPath::ToLocal(name, FSession->FolderOf(databaseNameOrFolder));
    const TTableFormat *format = FindTableFormat(source);
    if (!format || !FindTableFormat(path) || FindTableFormat(path) != format)
        throw EDBEngineError(TDbErrorCode::Unsupported, QStringLiteral("The copy must be a table of the same kind."), path);
    format->CreateSame(*FFile, path);
}

void TTable::EmptyTable()
{
    RewriteWhole(&TTableFile::EmptyTable);
}

void TTable::Pack()
{
    RewriteWhole(&TTableFile::Pack);
}

// Runs an operation on the whole table: on this open table (which must be exclusive), or on the
// file opened exclusively for it when the table is closed. Every index is read again afterwards.
void TTable::RewriteWhole(void (TTableFile::*operation)())
{
    if (!Active()) {
        (OpenFileExclusively().get()->*operation)();
        return;
    }
    CheckBrowseMode();
    (FFile.get()->*operation)();
    for (auto &item : FIndexes)
        item.second.Stale = item.second.Built;
    First();
}

void TTable::AddIndex(const QString &name, const QString &fields, TIndexOptions options, const QString &descFields)
{
    TIndexDef def;
    def.Name = name;
    def.Options = options | (descFields.trimmed().isEmpty() ? 0 : ixDescending);
    if (options & ixExpression)
        def.Expression = fields;
    else
        def.Fields = fields;
    def.DescFields = descFields;
    AddIndex(def);
}

void TTable::AddIndex(const TIndexDef &def)
{
    if (!Active()) {
        OpenFileExclusively()->AddIndexDefinition(def);
        return;
    }
    CheckBrowseMode();
    FFile->AddIndexDefinition(def);
    FIndexDefinitionsLoaded = false;
}

QStringList TTable::CheckIndexFiles()
{
    if (!Active()) {
        const QString path = FullPath();
        return FormatOf(path, true).Open(path, OpenOptions(false))->CheckIndexFiles();
    }
    CheckBrowseMode();
    return FFile->CheckIndexFiles();
}

void TTable::RepairIndexFiles()
{
    if (!Active()) {
        const QString path = FullPath();
        TTableOpenOptions options = OpenOptions(false);
        options.ReadOnly = false;
        FormatOf(path, true).Open(path, options)->RebuildIndexFiles();
        return;
    }
    CheckBrowseMode();
    FFile->RebuildIndexFiles();
}

// --- TTable: open and close ----------------------------------------------------------------------

void TTable::LockTable()
{
    CheckActive();
    if (FTableLockHeld)
        return;
    TTableFile *file = FFile.get();
    // A lock the file holds already (taken around several writes by the caller) stays with its
    // holder: this table neither takes nor releases it.
    FTableLockBorrowed = file->TableLocked();
    if (!FTableLockBorrowed)
        file->LockTableWaiting(FSession->LockWaitMs());
    FTableLockHeld = true;
}

void TTable::UnlockTable()
{
    if (!FTableLockHeld)
        return;
    FTableLockHeld = false;
    const bool borrowed = std::exchange(FTableLockBorrowed, false);
    if (FFile && !borrowed)
        FFile->UnlockTable();
}

void TTable::LockRecord(qint64 recNo)
{
    CheckActive();
    if (FHeldRecords.contains(recNo) || (FLockedRecNo == recNo && recNo != 0))
        return;
    if (FFile->IsReadOnly())
        throw EDBEngineError(TDbErrorCode::ReadOnly, QStringLiteral("The table is open read-only."), FFile->FileName());
    if (!FFile->TryLockRecord(recNo))
        throw EDBEngineError(TDbErrorCode::RecordLocked, QString::fromLatin1(RecordLockedText), FFile->FileName());
    FHeldRecords.insert(recNo);
}

void TTable::UnlockRecord(qint64 recNo)
{
    if (!FHeldRecords.remove(recNo) || !FFile || recNo == FLockedRecNo)
        return;
    LetGoRecord(recNo);
}

void TTable::KeepRecord(qint64 recNo)
{
    CheckActive();
    if (FKeptRecords.contains(recNo))
        return;
    if (!FHeldRecords.contains(recNo) && !(FLockedRecNo == recNo && recNo != 0)) {
        if (FFile->IsReadOnly())
            throw EDBEngineError(TDbErrorCode::ReadOnly, QStringLiteral("The table is open read-only."), FFile->FileName());
        if (!FFile->TryLockRecord(recNo))
            throw EDBEngineError(TDbErrorCode::RecordLocked, QString::fromLatin1(RecordLockedText), FFile->FileName());
    }
    FKeptRecords.insert(recNo);
}

void TTable::ReleaseRecord(qint64 recNo)
{
    if (!FKeptRecords.remove(recNo) || !FFile)
        return;
    // An edit or a change still under way lets go when it ends.
    if (FHeldRecords.contains(recNo) || (FLockedRecNo == recNo && recNo != 0))
        return;
    FFile->UnlockRecord(recNo);
}

void TTable::LetGoRecord(qint64 recNo)
{
    if (!FKeptRecords.contains(recNo))
        FFile->UnlockRecord(recNo);
}

void TTable::Open()
{
    if (Active())
        return;
    const QString path = FullPath();
    // A change of several rows that a killed process left half written is finished first.
    TableChanges::RecoverFolder(QFileInfo(path).absolutePath());
    TTableOpenOptions options = OpenOptions(FExclusive);
    options.KeepRecord = FKeepRecords;
    options.KeepKeys = FKeepKeys;
    if (FVisitRecords)
        options.VisitRecord = [this](TTableFile &file, qint64 number, const char *record) { VisitRecord(file, number, record); };
    bool owned = false;
    try {
        std::unique_ptr<TTableFile> opened = FormatOf(path, true).Open(path, options);
        // A file that handed over records while it opened was lent to FFile for them.
        (void)FFile.release();
        FFile = std::move(opened);
        owned = true;
        FNumbering = FFile->NumberingGeneration();
        VisitHeldRecords();
        if (FFields.empty())
            MakeFields();
        FState = dsBrowse;
        ParseFilter();
        ApplyIndex();
        First();
    } catch (...) {
        // A file lent while it opened is gone with the open that failed.
        if (!owned)
            (void)FFile.release();
        FFields.clear();
        FIndexes.clear();
        FActiveIndex = nullptr;
        FActiveEntry = nullptr;
        FFilterExpression.reset();
        FFile.reset();
        FState = dsInactive;
        SetEmpty();
        throw;
    }
}

void TTable::MakeFields()
{
    const QList<TPhysicalField> &fields = FFile->Fields();
    FFieldDefs.Clear();
    for (int i = 0; i < fields.size(); ++i) {
        FFields.emplace_back(new TField(this, i, FFile->Column(i)));
        TFieldDef def;
        def.Name = fields[i].Name;
        def.DataType = fields[i].DataType;
        def.Size = fields[i].DataType == ftString ? fields[i].Length : fields[i].Decimals;
        def.Precision = fields[i].DataType == ftString ? 0 : fields[i].Length;
        FFieldDefs.Add(def);
    }
}

void TTable::VisitRecord(TTableFile &file, qint64 number, const char *record)
{
    // A Paradox table hands its records over while it opens, before Open has the file: it is
    // lent to FFile (Open takes it back) and the fields are made for the first record.
    if (!FFile)
        FFile.reset(&file);
    if (FFields.empty())
        MakeFields();
    struct TStandBack {
        TTable &Table;
        const char *Record;
        qint64 RecNo;
        TDataSetState State;
        ~TStandBack()
        {
            Table.FRecordPtr = Record;
            Table.FRecNo = RecNo;
            Table.FState = State;
        }
    } standBack{*this, FRecordPtr, FRecNo, FState};
    FRecordPtr = record;
    FRecNo = number;
    if (FState == dsInactive)
        FState = dsBrowse;
    FVisitRecords(file, number, record);
}

void TTable::Close()
{
    if (!Active())
        return;
    if (FState == dsEdit || FState == dsInsert)
        Cancel();
    UnlockTable();
    for (const qint64 recNo : std::as_const(FHeldRecords))
        FFile->UnlockRecord(recNo);
    FHeldRecords.clear();
    for (const qint64 recNo : std::as_const(FKeptRecords))
        FFile->UnlockRecord(recNo);
    FKeptRecords.clear();
    FActiveIndex = nullptr;
    FActiveEntry = nullptr;
    FIndexes.clear();
    FIndexDefinitions.clear();
    FIndexDefinitionsLoaded = false;
    FRangeActive = false;
    FFilterExpression.reset();
    FFields.clear();
    FFile.reset();
    FState = dsInactive;
    SetEmpty();
}

void TTable::SetActive(bool active)
{
    if (active)
        Open();
    else
        Close();
}

// --- TTable: positions ---------------------------------------------------------------------------

TMemIndex &TTable::ReadyIndex(TIndexEntry &entry)
{
    if (!entry.Built) {
        entry.Index->Build();
        entry.Built = true;
        entry.Stale = false;
    } else if (entry.Stale) {
        entry.Index->Validate();
        entry.Stale = false;
    }
    return *entry.Index;
}

void TTable::PrepareActiveIndex()
{
    if (FActiveEntry)
        ReadyIndex(*FActiveEntry);
}

qint64 TTable::LowPos()
{
    if (!UsesIndex())
        return 1;
    if (!FRangeActive)
        return 0;
    if (FRangeGeneration != FActiveIndex->Generation()) {
        FRangeLow = FActiveIndex->LowerBound(FRangeStart);
        FRangeHigh = qMax(FRangeLow, FActiveIndex->UpperBound(FRangeEnd));
        FRangeGeneration = FActiveIndex->Generation();
    }
    return FRangeLow;
}

qint64 TTable::HighPos()
{
    if (!UsesIndex())
        return FFile->RecordCount() + 1;
    if (!FRangeActive)
        return FActiveIndex->Count();
    LowPos();
    return FRangeHigh;
}

qint64 TTable::RecAt(qint64 pos) const
{
    return UsesIndex() ? FActiveIndex->RecNoAt(pos) : pos;
}

// The current record's position in the current order. A record that is not in the active index
// (an edit moved it out of a FOR condition) gets the place where it would stand, as a negative
// number minus one, so that the callers step from there.
qint64 TTable::CurrentPos()
{
    if (!UsesIndex())
        return FRecNo;
    PrepareActiveIndex();
    if (FOrderGeneration == FActiveIndex->Generation() && FOrderPos >= 0 && FOrderPos < FActiveIndex->Count()
        && FActiveIndex->RecNoAt(FOrderPos) == FRecNo)
        return FOrderPos;
    const qint64 exact = FActiveIndex->PositionOf(FRecNo);
    if (exact >= 0) {
        FOrderPos = exact;
        FOrderGeneration = FActiveIndex->Generation();
        return exact;
    }
    return -FActiveIndex->PositionNear(FRecNo) - 1;
}

bool TTable::Accept(qint64 recNo, const char *record)
{
    if (FFile->IsDeleted(record))
        return false;
    if (!FilterActive())
        return true;
    if (FFilterExpression) {
        TRecordView view(*FFile);
        view.Set(recNo, record);
        if (!FFilterExpression->Matches(view, FFilterOptions))
            return false;
    }
    if (FOnFilterRecord) {
        const char *savedRecord = FRecordPtr;
        const qint64 savedRecNo = FFilterRecNo;
        FRecordPtr = record;
        FFilterRecNo = recNo;
        bool accepted = false;
        try {
            accepted = FOnFilterRecord(*this);
        } catch (...) {
            FRecordPtr = savedRecord;
            FFilterRecNo = savedRecNo;
            throw;
        }
        FRecordPtr = savedRecord;
        FFilterRecNo = savedRecNo;
        return accepted;
    }
    return true;
}

void TTable::LandOn(qint64 recNo, const char *record, qint64 pos)
{
    FCurrent.assign(record, record + FFile->RecordSize());
    FRecNo = recNo;
    FRecordPtr = FCurrent.data();
    FOrderPos = pos;
    FOrderGeneration = UsesIndex() ? FActiveIndex->Generation() : 0;
}

void TTable::SetEmpty()
{
    FRecNo = 0;
    FRecordPtr = nullptr;
    FBof = true;
    FEof = true;
}

bool TTable::SeekForward(qint64 from)
{
    PrepareActiveIndex();
    const qint64 high = HighPos();
    for (qint64 pos = qMax(from, LowPos()); pos < high; ++pos) {
        const qint64 recNo = RecAt(pos);
        const char *record = FFile->Record(recNo);
        if (Accept(recNo, record)) {
            LandOn(recNo, record, pos);
            return true;
        }
    }
    return false;
}

bool TTable::SeekBackward(qint64 from)
{
    PrepareActiveIndex();
    const qint64 low = LowPos();
    for (qint64 pos = qMin(from, HighPos() - 1); pos >= low; --pos) {
        const qint64 recNo = RecAt(pos);
        const char *record = FFile->Record(recNo);
        if (Accept(recNo, record)) {
            LandOn(recNo, record, pos);
            return true;
        }
    }
    return false;
}

// --- TTable: navigation --------------------------------------------------------------------------

void TTable::First()
{
    CheckActive();
    CheckBrowseMode();
    if (SeekForward(LowPos())) {
        FBof = true;
        FEof = false;
    } else {
        SetEmpty();
    }
}

void TTable::Last()
{
    CheckActive();
    CheckBrowseMode();
    if (SeekBackward(HighPos() - 1)) {
        FEof = true;
        FBof = false;
    } else {
        SetEmpty();
    }
}

void TTable::Next()
{
    CheckActive();
    CheckBrowseMode();
    if (FRecNo == 0) {
        FEof = true;
        return;
    }
    const qint64 pos = CurrentPos();
    if (SeekForward(pos >= 0 ? pos + 1 : -pos - 1)) {
        FBof = false;
        FEof = false;
    } else {
        FEof = true;
    }
}

void TTable::Prior()
{
    CheckActive();
    CheckBrowseMode();
    if (FRecNo == 0) {
        FBof = true;
        return;
    }
    const qint64 pos = CurrentPos();
    if (SeekBackward(pos >= 0 ? pos - 1 : -pos - 2)) {
        FBof = false;
        FEof = false;
    } else {
        FBof = true;
    }
}

int TTable::MoveBy(int distance)
{
    int moved = 0;
    while (distance > 0 && !FEof) {
        Next();
        if (!FEof) {
            ++moved;
            --distance;
        }
    }
    while (distance < 0 && !FBof) {
        Prior();
        if (!FBof) {
            --moved;
            ++distance;
        }
    }
    return moved;
}

qint64 TTable::RecNo() const
{
    if (FState == dsInsert)
        return -1;
    if (FFilterRecNo)
        return FFilterRecNo;
    return FRecNo;
}

void TTable::SetRecNo(qint64 recNo)
{
    CheckActive();
    CheckBrowseMode();
    const qint64 count = FFile->RecordCount();
    if (recNo < 1)
        throw EDBEngineError(TDbErrorCode::BeginningOfFile, QStringLiteral("At beginning of table."), FFile->FileName());
    if (recNo > count)
        throw EDBEngineError(TDbErrorCode::EndOfFile, QStringLiteral("At end of table."), FFile->FileName());
    const char *record = FFile->Record(recNo);
    if (FFile->IsDeleted(record))
        throw EDBEngineError(TDbErrorCode::RecordDeleted, QStringLiteral("Record/Key deleted."), FFile->FileName());
    LandOn(recNo, record, UsesIndex() ? -1 : recNo);
    FOrderGeneration = 0;
    FBof = false;
    FEof = false;
}

qint64 TTable::RecordCount()
{
    CheckActive();
    if (!FRangeActive && !FilterActive())
        return FFile->RecordCount();
    PrepareActiveIndex();
    qint64 count = 0;
    const qint64 high = HighPos();
    for (qint64 pos = LowPos(); pos < high; ++pos) {
        const qint64 recNo = RecAt(pos);
        if (Accept(recNo, FFile->Record(recNo)))
            ++count;
    }
    return count;
}

void TTable::SetKeepKey(const QVariantList &values)
{
    SetKeepKeys(values.isEmpty() ? QList<QVariantList>() : QList<QVariantList>{values});
}

void TTable::SetKeepKeys(const QList<QVariantList> &keys)
{
    FKeepKeys = keys;
    if (!Active())
        return;
    FFile->SetKeepKeys(keys);
    Refresh();
}

void TTable::Refresh()
{
    CheckActive();
    CheckBrowseMode();
    FFile->Refresh();
    VisitHeldRecords();
    for (auto &item : FIndexes)
        item.second.Stale = item.second.Built;
    FRangeGeneration = ~0ULL;
    FOrderGeneration = 0;
    Reposition();
}

void TTable::VisitHeldRecords()
{
    // A Paradox table hands its records over as it reads them.
    if (!FVisitRecords || !FReadOnly || FFile->TableType() == QLatin1String("PARADOX"))
        return;
    qint64 number = 0;
    for (qint64 recNo = 1, count = FFile->RecordCount(); recNo <= count; ++recNo)
        if (const char *record = FFile->Record(recNo); !FFile->IsDeleted(record))
            VisitRecord(*FFile, ++number, record);
}

void TTable::Reposition()
{
    if (FRecNo == 0) {
        First();
        return;
    }
    if (FRecNo <= FFile->RecordCount()) {
        const char *record = FFile->Record(FRecNo);
        if (Accept(FRecNo, record)) {
            // Still in the index: its place is found when the cursor moves, so that a Refresh
            // before a key search (which may not need the index in memory) costs no rebuild.
            if (UsesIndex() && !FRangeActive) {
                std::vector<char> key(size_t(FActiveIndex->KeyLength()));
                if (FActiveIndex->RecordKey(FRecNo, record, key.data())) {
                    LandOn(FRecNo, record, -1);
                    return;
                }
            }
            const qint64 pos = UsesIndex() ? CurrentPos() : FRecNo;
            if (pos >= LowPos() && pos < HighPos()) {
                LandOn(FRecNo, FFile->Record(FRecNo), pos);
                return;
            }
        }
    }
    const qint64 pos = UsesIndex() ? CurrentPos() : FRecNo;
    SettleFrom(pos >= 0 ? pos : -pos - 1);
}

// After the current record went away: the record at `from` or after takes its place, else the
// one before it.
void TTable::SettleFrom(qint64 from)
{
    if (SeekForward(from)) {
        FBof = FEof = false;
    } else if (SeekBackward(from - 1)) {
        FEof = true;
        FBof = false;
    } else {
        SetEmpty();
    }
}

// --- TTable: fields ------------------------------------------------------------------------------

TField &TTable::Fields(int index)
{
    CheckActive();
    if (index < 0 || index >= FieldCount())
        throw EDBEngineError(TDbErrorCode::FieldNotFound, QStringLiteral("Field index %1 out of range.").arg(index),
                             FFile->FileName());
    return *FFields[size_t(index)];
}

TField *TTable::FindField(const QString &name)
{
    if (!Active())
        return nullptr;
    const QString wanted = name.trimmed();
    for (auto &field : FFields)
        if (field->FieldName().compare(wanted, Qt::CaseInsensitive) == 0)
            return field.get();
    return nullptr;
}

TField &TTable::FieldByName(const QString &name)
{
    CheckActive();
    TField *field = FindField(name);
    if (!field)
        throw EDBEngineError(TDbErrorCode::FieldNotFound, QStringLiteral("Field '%1' not found.").arg(name), FFile->FileName());
    return *field;
}

QVariant TTable::PendingBlob(int index, bool *found) const
{
    *found = false;
    if ((FState != dsEdit && FState != dsInsert) || FPendingBlobs.isEmpty())
        return QVariant();
    const auto it = FPendingBlobs.constFind(index);
    *found = it != FPendingBlobs.constEnd();
    return *found ? it.value() : QVariant();
}

void TTable::SetFieldValue(int index, const QVariant &value)
{
    CheckEditing();
    if (IsBlobType(FFile->Fields()[index].DataType)) {
        if (FFile->Fields()[index].DataType == ftMemo && value.isValid()) {
            QByteArray probe;
            const QString text = value.toString();
            if (!FFile->CodePage().Encode(text, probe))
                throw EDBEngineError(TDbErrorCode::InvalidValue,
                                     QStringLiteral("Field %1: the text has a character (\"%2\") that the table's code page %3 can not hold")
                                         .arg(FFile->Fields()[index].Name, FFile->CodePage().FirstUnrepresentable(text),
                                              FFile->CodePage().Name()),
                                     FFile->FileName());
        }
        FPendingBlobs.insert(index, value);
    } else {
        const TPhysicalField &field = FFile->Fields()[index];
        if (FStrictText && value.isValid() && field.DataType == ftString) {
            QByteArray bytes;
            const QString text = value.toString();
            if (FFile->CodePage().Encode(text, bytes) && bytes.size() > field.Length)
                throw EDBEngineError(TDbErrorCode::InvalidValue,
                                     QStringLiteral("The text \"%1\" is longer than the %2 characters of %3.")
                                         .arg(text)
                                         .arg(field.Length)
                                         .arg(field.Name),
                                     FFile->FileName());
        }
        FFile->SetValue(FEditBuffer.data(), index, value);
    }
    FModified = true;
}

void TTable::SetFieldCurrencyRaw(int index, qint64 raw)
{
    CheckEditing();
    FFile->SetCurrencyRaw(FEditBuffer.data(), index, raw);
    FModified = true;
}

// --- TTable: searching ---------------------------------------------------------------------------

bool TTable::FieldMatches(const char *record, int field, const QVariant &value, TLocateOptions options)
{
    if (!value.isValid())
        return FFile->IsNull(record, field);
    const TPhysicalField &desc = FFile->Fields()[field];
    switch (desc.DataType) {
    case ftString:
    case ftMemo: {
        const QString text = RightTrimmed(FFile->AsString(record, field));
        const QString wanted = RightTrimmed(value.toString());
        const Qt::CaseSensitivity cs = options & loCaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        return options & loPartialKey ? text.startsWith(wanted, cs) : text.compare(wanted, cs) == 0;
    }
    case ftBoolean: {
        const QVariant stored = FFile->Value(record, field);
        return stored.isValid() && stored.toBool() == value.toBool();
    }
    case ftDate:
    case ftDateTime: {
        const QVariant stored = FFile->Value(record, field);
        if (!stored.isValid())
            return false;
        if (desc.DataType == ftDateTime && value.typeId() == QMetaType::QDateTime)
            return stored.toDateTime() == value.toDateTime();
        const QDate wanted = value.typeId() == QMetaType::QString ? DateFromText(value.toString()) : value.toDate();
        return stored.toDate() == wanted;
    }
    case ftBlob:
    case ftGraphic:
    case ftBytes:
        return FFile->Value(record, field).toByteArray() == value.toByteArray();
    default: {
        bool isNull = false;
        const double stored = FFile->AsFloat(record, field, &isNull);
        if (isNull)
            return false;
        bool ok = false;
        const double wanted = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
        return ok && std::fabs(stored - wanted) <= 1e-9 * qMax(1.0, std::fabs(wanted));
    }
    }
}

bool TTable::Locate(const QString &fields, const QVariantList &values, TLocateOptions options)
{
    CheckActive();
    CheckBrowseMode();
    const QStringList names = SplitFieldNames(fields);
    if (names.isEmpty() || names.size() != values.size())
        throw EDBEngineError(TDbErrorCode::InvalidValue, QStringLiteral("Locate needs one value for each of the fields \"%1\".").arg(fields),
                             FFile->FileName());
    std::vector<int> indexes;
    for (const QString &name : names)
        indexes.push_back(FieldByName(name).Index());

    // In physical order, an index already built on the one field finds the first match directly.
    if (!UsesIndex() && !FilterActive() && names.size() == 1 && options == 0 && values[0].isValid()) {
        for (auto &item : FIndexes) {
            TIndexEntry &entry = item.second;
            if (!entry.Built || !entry.Index->CoversFields(names))
                continue;
            TMemIndex &index = ReadyIndex(entry);
            const QByteArray key = index.SearchKey(values);
            qint64 best = 0;
            for (qint64 pos = index.LowerBound(key); pos < index.Count() && index.CompareAt(pos, key) == 0; ++pos)
                if (best == 0 || index.RecNoAt(pos) < best)
                    best = index.RecNoAt(pos);
            if (best == 0)
                return false;
            const char *record = FFile->Record(best);
            if (!FieldMatches(record, indexes[0], values[0], options))
                break; // the key form differs from the value (a text cut to its width): search plainly
            LandOn(best, record, best);
            FBof = FEof = false;
            return true;
        }
    }
    PrepareActiveIndex();
    const qint64 high = HighPos();
    for (qint64 pos = LowPos(); pos < high; ++pos) {
        const qint64 recNo = RecAt(pos);
        const char *record = FFile->Record(recNo);
        if (FFile->IsDeleted(record))
            continue;
        bool match = true;
        for (size_t i = 0; i < indexes.size() && match; ++i)
            match = FieldMatches(record, indexes[i], values[int(i)], options);
        if (!match)
            continue;
        record = FFile->Record(recNo);
        if (!Accept(recNo, record))
            continue;
        LandOn(recNo, FFile->Record(recNo), pos);
        FBof = FEof = false;
        return true;
    }
    return false;
}

// The search key of values on the active index, after the checks every key search makes.
QByteArray TTable::ActiveKey(const QVariantList &values)
{
    CheckActive();
    CheckBrowseMode();
    if (!UsesIndex())
        throw EDBEngineError(TDbErrorCode::IndexNotFound, QStringLiteral("No index is active."), FFile->FileName());
    PrepareActiveIndex();
    return FActiveIndex->SearchKey(values);
}

// A key search on an index that other programs' writes left to be read again: the table's index
// file answers it when it can, and the record found is checked against the key.
bool TTable::FindThroughIndexFile(const QByteArray &key)
{
    std::vector<char> recordKey(size_t(FActiveIndex->KeyLength()));
    for (const qint64 recNo : FFile->FindInIndexFile(FActiveIndex->Definition().Name, key, 16)) {
        if (recNo < 1 || recNo > FFile->RecordCount())
            continue;
        const char *record = FFile->Record(recNo);
        if (!FActiveIndex->RecordKey(recNo, record, recordKey.data())
            || std::memcmp(recordKey.data(), key.constData(), size_t(qMin<qsizetype>(key.size(), FActiveIndex->KeyLength()))) != 0
            || !Accept(recNo, record))
            continue;
        LandOn(recNo, record, -1);
        FBof = FEof = false;
        return true;
    }
    return false;
}

bool TTable::FindKey(const QVariantList &values)
{
    CheckActive();
    CheckBrowseMode();
    if (UsesIndex() && FActiveEntry && FActiveEntry->Stale && !FRangeActive && !FActiveIndex->Definition().Name.isEmpty()
        && FindThroughIndexFile(FActiveIndex->SearchKey(values)))
        return true;
    const QByteArray key = ActiveKey(values);
    const qint64 high = HighPos();
    for (qint64 pos = qMax(FActiveIndex->LowerBound(key), LowPos()); pos < high && FActiveIndex->CompareAt(pos, key) == 0; ++pos) {
        const qint64 recNo = FActiveIndex->RecNoAt(pos);
        const char *record = FFile->Record(recNo);
        if (Accept(recNo, record)) {
            LandOn(recNo, record, pos);
            FBof = FEof = false;
            return true;
        }
    }
    return false;
}

void TTable::FindNearest(const QVariantList &values)
{
    const QByteArray key = ActiveKey(values);
    if (SeekForward(FActiveIndex->LowerBound(key))) {
        FBof = FEof = false;
    } else if (SeekBackward(HighPos() - 1)) {
        FEof = true;
        FBof = false;
    } else {
        SetEmpty();
    }
}

void TTable::SetRange(const QVariantList &start, const QVariantList &end)
{
    const QByteArray startKey = ActiveKey(start);
    const QByteArray endKey = FActiveIndex->SearchKey(end);
    if (FRangeActive && startKey == FRangeStart && endKey == FRangeEnd)
        return;
    FRangeStart = startKey;
    FRangeEnd = endKey;
    FRangeActive = true;
    FRangeGeneration = ~0ULL;
    First();
}

void TTable::CancelRange()
{
    if (!FRangeActive)
        return;
    FRangeActive = false;
    if (Active())
        First();
}

void TTable::LoadIndexDefinitions()
{
    if (FIndexDefinitionsLoaded)
        return;
    FIndexDefinitions = FFile->IndexDefinitions();
    FIndexDefinitionsLoaded = true;
}

TTable::TIndexEntry &TTable::IndexEntryFor(const TIndexDef &def)
{
    const QString key = def.Name.toUpper();
    auto it = FIndexes.find(key);
    if (it == FIndexes.end()) {
        TIndexEntry entry;
        entry.Index = std::make_unique<TMemIndex>(*FFile, def);
        it = FIndexes.emplace(key, std::move(entry)).first;
    }
    return it->second;
}

void TTable::ApplyIndex()
{
    FActiveIndex = nullptr;
    FActiveEntry = nullptr;
    FRangeActive = false;
    FOrderGeneration = 0;
    if (!FIndexName.isEmpty()) {
        LoadIndexDefinitions();
        const TIndexDef *found = nullptr;
        for (const TIndexDef &def : FIndexDefinitions)
            if (def.Name.compare(FIndexName, Qt::CaseInsensitive) == 0)
                found = &def;
        if (!found)
            throw EDBEngineError(TDbErrorCode::IndexNotFound, QStringLiteral("Index does not exist. Index: %1").arg(FIndexName),
                                 FFile->FileName());
        FActiveEntry = &IndexEntryFor(*found);
    } else if (!FIndexFieldNames.isEmpty()) {
        const QString key = u'#' + SplitFieldNames(FIndexFieldNames).join(u';').toUpper();
        auto it = FIndexes.find(key);
        if (it == FIndexes.end()) {
            TIndexEntry entry;
            entry.Index = TMemIndex::ForFields(*FFile, FIndexFieldNames, 0);
            it = FIndexes.emplace(key, std::move(entry)).first;
        }
        FActiveEntry = &it->second;
    }
    if (FActiveEntry) {
        FActiveIndex = FActiveEntry->Index.get();
        ReadyIndex(*FActiveEntry);
    }
}

void TTable::SetIndexName(const QString &name)
{
    const QString wanted = name.trimmed();
    if (wanted.compare(FIndexName, Qt::CaseInsensitive) == 0 && FIndexFieldNames.isEmpty())
        return;
    ChangeIndex(wanted, QString());
}

void TTable::SetIndexFieldNames(const QString &names)
{
    const QString wanted = names.trimmed();
    if (wanted.compare(FIndexFieldNames, Qt::CaseInsensitive) == 0 && FIndexName.isEmpty())
        return;
    ChangeIndex(QString(), wanted);
}

// Switches the active index; an index that cannot be used leaves the previous one active.
void TTable::ChangeIndex(const QString &name, const QString &fieldNames)
{
    if (Active())
        CheckBrowseMode();
    const QString previousName = FIndexName;
    const QString previousFields = FIndexFieldNames;
    FIndexName = name;
    FIndexFieldNames = fieldNames;
    if (!Active())
        return;
    try {
        ApplyIndex();
    } catch (...) {
        FIndexName = previousName;
        FIndexFieldNames = previousFields;
        ApplyIndex();
        throw;
    }
}

QList<TIndexDef> TTable::IndexDefinitions()
{
    if (Active()) {
        LoadIndexDefinitions();
        return FIndexDefinitions;
    }
    const QString path = FullPath();
    TTableOpenOptions options = OpenOptions(false);
    options.ReadOnly = true;
    return FormatOf(path, true).Open(path, options)->IndexDefinitions();
}

QStringList TTable::IndexNames()
{
    QStringList names;
    for (const TIndexDef &def : IndexDefinitions())
        names << def.Name;
    return names;
}

// --- TTable: filter ------------------------------------------------------------------------------

void TTable::ParseFilter()
{
    FFilterExpression.reset();
    if (FFilterText.trimmed().isEmpty())
        return;
    auto expression = std::make_unique<TExpression>(FFilterText, FFile->Fields());
    if (!expression->IsCondition())
        throw EDBEngineError(TDbErrorCode::InvalidExpression,
                             QStringLiteral("The filter \"%1\" is not a condition.").arg(FFilterText), FFile->FileName());
    FFilterExpression = std::move(expression);
}

void TTable::SetFilter(const QString &text)
{
    if (Active())
        CheckBrowseMode();
    const QString previous = FFilterText;
    FFilterText = text;
    if (!Active())
        return;
    try {
        ParseFilter();
    } catch (...) {
        FFilterText = previous;
        ParseFilter();
        throw;
    }
    if (FFiltered)
        First();
}

void TTable::SetFiltered(bool filtered)
{
    if (filtered == FFiltered)
        return;
    if (Active())
        CheckBrowseMode();
    FFiltered = filtered;
    if (Active())
        First();
}

void TTable::SetFilterOptions(TFilterOptions options)
{
    FFilterOptions = options;
    if (Active() && FFiltered)
        First();
}

void TTable::SetOnFilterRecord(std::function<bool(TTable &)> callback)
{
    FOnFilterRecord = std::move(callback);
    if (Active() && FFiltered)
        First();
}

// --- TTable: editing -----------------------------------------------------------------------------

void TTable::Append()
{
    CheckActive();
    CheckBrowseMode();
    if (FBeforeInsert)
        FBeforeInsert(*this);
    if (FFile->IsReadOnly())
        throw EDBEngineError(TDbErrorCode::ReadOnly, QStringLiteral("The table is open read-only."), FFile->FileName());
    FEditBuffer.assign(size_t(FFile->RecordSize()), ' ');
    FFile->InitRecord(FEditBuffer.data());
    FPendingBlobs.clear();
    FRawBlobs.clear();
    FModified = false;
    FState = dsInsert;
    FRecordPtr = FEditBuffer.data();
}

void TTable::Edit()
{
    EditLocked(0);
}

void TTable::EditWaiting()
{
    EditLocked(FSession->LockWaitMs());
}

void TTable::EditLocked(int waitMs)
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert)
        return;
    if (FRecNo == 0) {
        Append();
        return;
    }
    if (FFile->IsReadOnly())
        throw EDBEngineError(TDbErrorCode::ReadOnly, QStringLiteral("The table is open read-only."), FFile->FileName());
    if (!(waitMs > 0 ? FFile->LockRecordWaiting(FRecNo, waitMs) : FFile->TryLockRecord(FRecNo)))
        throw EDBEngineError(TDbErrorCode::RecordLocked, QString::fromLatin1(RecordLockedText), FFile->FileName());
    const char *fresh = nullptr;
    try {
        fresh = FFile->ReloadRecord(FRecNo);
        if (FFile->IsDeleted(fresh))
            throw EDBEngineError(TDbErrorCode::RecordDeleted, QStringLiteral("Record/Key deleted."), FFile->FileName());
    } catch (...) {
        LetGoRecord(FRecNo);
        FHeldRecords.remove(FRecNo);
        throw;
    }
    FCurrent.assign(fresh, fresh + FFile->RecordSize());
    FOldRecord = FCurrent;
    FEditBuffer = FCurrent;
    FLockedRecNo = FRecNo;
    FPendingBlobs.clear();
    FRawBlobs.clear();
    FModified = false;
    FState = dsEdit;
    FRecordPtr = FEditBuffer.data();
}

QVariantList TTable::RecordValues(const char *record)
{
    QVariantList values;
    values.reserve(FieldCount());
    for (int i = 0; i < FieldCount(); ++i) {
        try {
            values << FFile->Value(record, i);
        } catch (const EDatabaseError &) {
            values << QVariant();
        }
    }
    return values;
}

void TTable::AfterWrite(qint64 from, qint64 to, const char *record, bool countJumped)
{
    const quint64 numbering = FFile->NumberingGeneration();
    if (numbering != FNumbering) {
        // Record numbers moved. Where this write alone moved them, as the file tells, each index
        // follows in place; anything else (another program's change read on the way) leaves every
        // index to be read again.
        const TTableFile::TRenumbering shift = FFile->LastRenumbering();
        const bool told = numbering == FNumbering + 1 && shift.Generation == numbering && shift.From == from && shift.To == to && from != to;
        FNumbering = numbering;
        for (auto &item : FIndexes) {
            TIndexEntry &entry = item.second;
            if (entry.Built && !entry.Stale && !(told && entry.Index->Renumber(from, to, record)))
                entry.Stale = true;
        }
    } else {
        for (auto &item : FIndexes) {
            TIndexEntry &entry = item.second;
            if (!entry.Built)
                continue;
            if (countJumped)
                entry.Stale = true;
            else if (!entry.Stale)
                entry.Index->Update(to, record);
        }
    }
    FRangeGeneration = ~0ULL;
}

void TTable::Post()
{
    CheckActive();
    CheckEditing();
    QByteArray record(FEditBuffer.data(), FFile->RecordSize());
    StoreBlobs(record, FPendingBlobs, FRawBlobs);
    FPendingBlobs.clear();
    FRawBlobs.clear();
    TWriteEvent event;
    if (FState == dsEdit) {
        const qint64 recNo = StoreImage(FRecNo, QByteArray(FOldRecord.data(), FFile->RecordSize()), record, event);
        LetGoRecord(FLockedRecNo);
        FHeldRecords.remove(FLockedRecNo);
        FLockedRecNo = 0;
        FRecNo = recNo;
        FCurrent.assign(record.constData(), record.constData() + record.size());
    } else {
        QByteArray stored;
        FRecNo = StoreImage(0, QByteArray(), record, event, &stored);
        FCurrent.assign(stored.constData(), stored.constData() + stored.size());
        FBof = FEof = false;
    }
    FRecordPtr = FCurrent.data();
    FState = dsBrowse;
    FModified = false;
    if (!event.TableFile.isEmpty())
        WriteObservers::Notify(event);
}

// --- TTable: writes of a change of several rows -------------------------------------------------

void TTable::RefreshForChange()
{
    CheckActive();
    const qint64 count = FFile->RecordCount();
    const quint64 numbering = FFile->NumberingGeneration();
    FFile->RefreshIfChanged();
    if (FFile->RecordCount() != count || FFile->NumberingGeneration() != numbering) {
        for (auto &item : FIndexes)
            item.second.Stale = item.second.Built;
        FRangeGeneration = ~0ULL;
        FOrderGeneration = 0;
    }
}

TTable::THandedEdit TTable::HandOverEdit()
{
    CheckActive();
    CheckEditing();
    THandedEdit edit;
    const int size = FFile->RecordSize();
    edit.Record = QByteArray(FEditBuffer.data(), size);
    edit.Blobs = FPendingBlobs;
    edit.RawBlobs = FRawBlobs;
    if (FState == dsEdit) {
        edit.RecNo = FLockedRecNo;
        edit.Old = QByteArray(FOldRecord.data(), size);
        // The lock stays, as LockRecord would hold it, until the change lets go.
        FHeldRecords.insert(FLockedRecNo);
        FLockedRecNo = 0;
    }
    FPendingBlobs.clear();
    FRawBlobs.clear();
    FModified = false;
    FState = dsBrowse;
    FRecordPtr = FRecNo ? FCurrent.data() : nullptr;
    return edit;
}

void TTable::StoreBlobs(QByteArray &record, const QHash<int, QVariant> &blobs, const QSet<int> &rawBlobs)
{
    CheckActive();
    char *buffer = record.data();
    for (auto it = blobs.cbegin(); it != blobs.cend(); ++it) {
        if (rawBlobs.contains(it.key()))
            FFile->StoreRawBlob(buffer, it.key(), it.value().toByteArray());
        else
            FFile->StoreBlob(buffer, it.key(), it.value());
    }
}

qint64 TTable::WriteImage(qint64 recNo, const QByteArray &old, const QByteArray &record, TWriteEvent &event)
{
    CheckActive();
    CheckBrowseMode();
    const qint64 written = StoreImage(recNo, old, record, event);
    // The cursor's record may be the one written.
    if (FRecNo == recNo && recNo != 0 && written == recNo) {
        FCurrent.assign(record.constData(), record.constData() + record.size());
        FRecordPtr = FCurrent.data();
    }
    return written;
}

qint64 TTable::StoreImage(qint64 recNo, const QByteArray &old, const QByteArray &record, TWriteEvent &event, QByteArray *stored)
{
    const int size = FFile->RecordSize();
    const bool observe = WriteObservers::Any();
    qint64 written = 0;
    if (recNo != 0) {
        FFile->WriteRecord(recNo, record.constData());
        written = FFile->RecNoAfterWrite(recNo);
        FFile->RecordWritten(written, old, record);
        AfterWrite(recNo, written, record.constData(), false);
        if (observe) {
            event.Kind = TWriteKind::Modify;
            event.OldValues = RecordValues(old.constData());
            event.NewValues = RecordValues(record.constData());
        }
    } else {
        const qint64 before = FFile->RecordCount();
        written = FFile->AppendRecord(record.constData());
        // As stored: the file may have filled in an autoincrement value.
        const QByteArray now(FFile->ReloadRecord(written), size);
        FFile->RecordWritten(written, QByteArray(), now);
        AfterWrite(0, written, now.constData(), written != before + 1);
        FOrderGeneration = 0;
        if (observe) {
            event.Kind = TWriteKind::Insert;
            event.NewValues = RecordValues(now.constData());
        }
        if (stored)
            *stored = now;
    }
    if (observe)
        DescribeWrite(event, written);
    return written;
}

qint64 TTable::AppendImages(const QByteArray &records, qint64 count, std::vector<TWriteEvent> &events)
{
    CheckActive();
    CheckBrowseMode();
    const int size = FFile->RecordSize();
    const qint64 before = FFile->RecordCount();
    const qint64 first = FFile->AppendRecords(records.constData(), count);
    const bool observe = WriteObservers::Any();
    for (qint64 i = 0; i < count; ++i) {
        const qint64 recNo = first + i;
        const QByteArray now = recNo == FFile->RecordCount() ? QByteArray(FFile->ReloadRecord(recNo), size)
                                                              : records.mid(i * size, size);
        FFile->RecordWritten(recNo, QByteArray(), now);
        AfterWrite(0, recNo, now.constData(), i == 0 && first != before + 1);
        if (observe) {
            TWriteEvent event;
            event.Kind = TWriteKind::Insert;
            event.NewValues = RecordValues(now.constData());
            DescribeWrite(event, recNo);
            events.push_back(std::move(event));
        }
    }
    FOrderGeneration = 0;
    return first;
}

void TTable::DeleteImage(qint64 recNo, TWriteEvent &event, const QByteArray &values)
{
    CheckActive();
    CheckBrowseMode();
    const int size = FFile->RecordSize();
    const char *fresh = FFile->ReloadRecord(recNo);
    std::vector<char> old(fresh, fresh + size);
    const bool withValues = !values.isEmpty() && FFile->TableType() == QLatin1String("DBASE");
    if (withValues && values.size() != size)
        throw EDBEngineError(TDbErrorCode::General, QStringLiteral("The values of a deleted record do not fit the table."),
                             FFile->FileName());
    std::vector<char> now = withValues ? std::vector<char>(values.constData(), values.constData() + size) : old;
    now[0] = '*';
    const quint64 numbering = FFile->NumberingGeneration();
    if (withValues)
        FFile->WriteRecord(recNo, now.data());     // values and mark in one write
    else
        FFile->DeleteRecord(recNo);
    const bool shifted = FFile->NumberingGeneration() != numbering;
    FFile->RecordWritten(recNo, QByteArray(old.data(), size), QByteArray(now.data(), size));
    AfterWrite(recNo, shifted ? 0 : recNo, now.data(), false);
    if (WriteObservers::Any()) {
        event.Kind = TWriteKind::Delete;
        event.OldValues = RecordValues(old.data());
        DescribeWrite(event, recNo);
    }
    if (FRecNo == recNo)
        FRecordPtr = nullptr;
}

void TTable::DescribeWrite(TWriteEvent &event, qint64 recNo) const
{
    event.TableFile = FFile->FileName();
    event.RecNo = recNo;
    event.FieldNames.reserve(FieldCount());
    for (const TPhysicalField &field : FFile->Fields())
        event.FieldNames << field.Name;
}

void TTable::NotifyWrite(TWriteEvent &event, qint64 recNo)
{
    DescribeWrite(event, recNo);
    WriteObservers::Notify(event);
}

void TTable::Cancel()
{
    if (FState == dsEdit) {
        LetGoRecord(FLockedRecNo);
        FHeldRecords.remove(FLockedRecNo);
        FLockedRecNo = 0;
    }
    if (FState == dsEdit || FState == dsInsert) {
        FPendingBlobs.clear();
    FRawBlobs.clear();
        FModified = false;
        FState = dsBrowse;
        FRecordPtr = FRecNo ? FCurrent.data() : nullptr;
    }
}

void TTable::CheckBrowseMode()
{
    if (FState != dsEdit && FState != dsInsert)
        return;
    if (FModified || !FPendingBlobs.isEmpty())
        Post();
    else
        Cancel();
}

void TTable::Delete()
{
    CheckActive();
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (FRecNo == 0)
        throw EDBEngineError(TDbErrorCode::General, QStringLiteral("Cannot perform this operation on an empty dataset."),
                             FFile->FileName());
    const bool holdsLock = FState == dsEdit;
    if (!holdsLock) {
        if (FFile->IsReadOnly())
            throw EDBEngineError(TDbErrorCode::ReadOnly, QStringLiteral("The table is open read-only."), FFile->FileName());
        if (!FFile->TryLockRecord(FRecNo))
            throw EDBEngineError(TDbErrorCode::RecordLocked, QString::fromLatin1(RecordLockedText), FFile->FileName());
    }
    const qint64 deleted = FRecNo;
    const int size = FFile->RecordSize();
    const bool observe = WriteObservers::Any();
    TWriteEvent event;
    qint64 pos = 0;
    const quint64 numbering = FFile->NumberingGeneration();
    bool shifted = false;
    try {
        const char *fresh = FFile->ReloadRecord(deleted);
        if (FFile->IsDeleted(fresh))
            throw EDBEngineError(TDbErrorCode::RecordDeleted, QStringLiteral("Record/Key deleted."), FFile->FileName());
        std::vector<char> old(fresh, fresh + size);
        pos = CurrentPos();
        FFile->DeleteRecord(deleted);
        shifted = FFile->NumberingGeneration() != numbering;
        std::vector<char> now = old;
        now[0] = '*';
        FFile->RecordWritten(deleted, QByteArray(old.data(), size), QByteArray(now.data(), size));
        AfterWrite(deleted, shifted ? 0 : deleted, now.data(), false);
        if (observe) {
            event.Kind = TWriteKind::Delete;
            event.OldValues = RecordValues(old.data());
        }
    } catch (...) {
        LetGoRecord(deleted);
        FHeldRecords.remove(deleted);
        throw;
    }
    LetGoRecord(deleted);
    FHeldRecords.remove(deleted);
    FLockedRecNo = 0;
    FPendingBlobs.clear();
    FRawBlobs.clear();
    FModified = false;
    FState = dsBrowse;
    if (observe)
        NotifyWrite(event, deleted);
    // Where the numbers behind a deleted record shifted, the next record has its number now.
    SettleFrom(UsesIndex() ? (pos >= 0 ? pos : -pos - 1) : shifted ? deleted : deleted + 1);
}
