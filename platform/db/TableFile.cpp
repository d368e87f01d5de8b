/*
 * Supplies what the table formats have in common: typed reads built on the virtual Value, a
 * registry that picks a format by file extension, and the byte locks by which programs share a
 * table. A format opens its file through OpenTableFile, which takes the open lock, and later takes
 * record or table locks around its writes. Taking the table lock also finishes a change left
 * pending in the folder. The caller keeps the `locked` flag for its handle, and these functions
 * update it. The format list and the list of held table locks are shared by the whole process,
 * each behind its own mutex.
 */
#include "platform/db/TableFile.h"

#include "platform/db/DbError.h"
#include "platform/db/DbfTableFile.h"
#include "platform/db/ParadoxTableFile.h"
#include "platform/db/PosixFile.h"
#include "platform/db/TableChange.h"
#include "platform/os/WinPath.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

// Adds the records one by one, so when AppendRecord throws midway the ones before it stay in the
// table. A count of 0 returns 0, which is no record number since they start at 1.
qint64 TTableFile::AppendRecords(const char *records, qint64 count)
{
    qint64 first = 0;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 recNo = AppendRecord(records + i * RecordSize());
        if (i == 0)
            first = recNo;
    }
    return first;
}

// Text is trimmed and compared in upper case, so " y " is true while "0", "no" and empty text are
// false.
bool BooleanOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toUpper();
        return text == QLatin1String("T") || text == QLatin1String("Y") || text == QLatin1String("TRUE") || text == QLatin1String("1");
    }
    return value.isValid() && value.toBool();
}

QString TTableFile::AsString(const char *record, int field)
{
    const QVariant value = Value(record, field);
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    // The field's own decimals fix the form: 2.5 in a field with 2 decimals reads "2.50".
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'f', Fields()[field].Decimals);
    return value.toString();
}

bool TTableFile::AsBoolean(const char *record, int field)
{
    return BooleanOf(Value(record, field));
}

qint64 TTableFile::AsInteger(const char *record, int field, bool *isNull)
{
    const QVariant value = Value(record, field);
    *isNull = !value.isValid();
    if (*isNull)
        return 0;
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (value.typeId() == QMetaType::Double)
        return qint64(std::llround(value.toDouble()));
    bool ok = false;
    const qint64 result = value.toLongLong(&ok);
    if (!ok)
        throw EDBEngineError(TDbErrorCode::InvalidValue,
                             QStringLiteral("\"%1\" is not a valid integer value for field %2.")
                                 .arg(value.toString(), Fields()[field].Name),
                             FileName());
    return result;
}

double TTableFile::AsFloat(const char *record, int field, bool *isNull)
{
    const QVariant value = Value(record, field);
    *isNull = !value.isValid();
    if (*isNull)
        return 0;
    bool ok = false;
    const double result = value.toDouble(&ok);
    if (!ok)
        throw EDBEngineError(TDbErrorCode::InvalidValue,
                             QStringLiteral("\"%1\" is not a valid number for field %2.")
                                 .arg(value.toString(), Fields()[field].Name),
                             FileName());
    return result;
}

// A value that does not convert to a date gives an invalid QDate with *isNull false; unlike
// AsInteger and AsFloat, this raises no error.
QDate TTableFile::AsDate(const char *record, int field, bool *isNull)
{
    const QVariant value = Value(record, field);
    *isNull = !value.isValid();
    return value.toDate();
}

qint64 TTableFile::AsCurrencyRaw(const char *record, int field, bool *isNull)
{
    const double value = AsFloat(record, field, isNull);
    // Rounding removes the binary error of the product: 12.34 gives 123400. A Null arrives as 0
    // and so gives 0, with *isNull set by AsFloat.
    return qint64(std::llround(value * 10000.0));
}

void TTableFile::SetCurrencyRaw(char *record, int field, qint64 raw)
{
    // The amount passes through a double, so raw values beyond 2^53 may lose their last digits.
    SetValue(record, field, double(raw) / 10000.0);
}

namespace TableFileDetail {

QMutex &FormatsLock()
{
    static QMutex lock;
    return lock;
}

// Kept by pointer, so that a format found once stays valid while others register.
std::vector<std::unique_ptr<TTableFormat>> &Formats()
{
    static std::vector<std::unique_ptr<TTableFormat>> formats;
    return formats;
}

// Formats built into this library register on first use, so that no static initialiser has to
// survive the linker.
void EnsureBuiltIn()
{
    // A plain flag is enough because both callers hold FormatsLock.
    static bool done = false;
    if (done)
        return;
    done = true;
    Formats().push_back(std::make_unique<TTableFormat>(DbfTableFormat()));
    Formats().push_back(std::make_unique<TTableFormat>(ParadoxTableFormat()));
}

} // namespace TableFileDetail

void RegisterTableFormat(const TTableFormat &format)
{
    QMutexLocker locker(&TableFileDetail::FormatsLock());
    // The built-in formats go in first, so that registering ".dbf" replaces the built-in entry
    // instead of adding a second one.
    TableFileDetail::EnsureBuiltIn();
    auto &formats = TableFileDetail::Formats();
    for (auto &existing : formats)
        if (existing->Extension.compare(format.Extension, Qt::CaseInsensitive) == 0) {
            *existing = format;
            return;
        }
    formats.push_back(std::make_unique<TTableFormat>(format));
}

// The first entry whose extension ends the path wins. The pointer stays usable after the mutex is
// released, because entries are overwritten in place and not removed.
const TTableFormat *FindTableFormat(const QString &path)
{
    QMutexLocker locker(&TableFileDetail::FormatsLock());
    TableFileDetail::EnsureBuiltIn();
    for (const auto &format : TableFileDetail::Formats())
        if (path.endsWith(format->Extension, Qt::CaseInsensitive))
            return format.get();
    return nullptr;
}

namespace TableFiles {

bool OpenTableFile(TPosixFile &file, const QString &path, TTableOpenOptions &options)
{
    // An exclusive open asks for write access even when ReadOnly is set, and the fallback below
    // does not apply to it.
    bool writable = !options.ReadOnly || options.Exclusive;
    try {
        file.Open(path, writable ? TPosixFile::TAccess::ReadWrite : TPosixFile::TAccess::ReadOnly);
    } catch (const EDBEngineError &error) {
        // A file this user may not write (an archive, a read-only share) opens for reading.
        if (error.ErrorCode() != TDbErrorCode::ReadOnly || !writable || options.Exclusive)
            throw;
        file.Open(path, TPosixFile::TAccess::ReadOnly);
        writable = false;
        options.ReadOnly = true;
    }
    // Tried once, without waiting. Ordinary opens share this byte, so any one of them keeps an
    // exclusive open out, and an exclusive open keeps out all others.
    if (!file.TryLock(OpenLockOffset, 1, options.Exclusive ? TPosixFile::TLockKind::Exclusive : TPosixFile::TLockKind::Shared))
        throw EDBEngineError(TDbErrorCode::TableBusy,
                             options.Exclusive ? QStringLiteral("The table is open in another program; it can not be opened exclusively.")
                                               : QStringLiteral("The table is opened exclusively by another program."),
                             path);
    return writable;
}

// Record locks lie below the table lock, going down: record 1 is at 0xEFFFFFFD, record 5 at
// 0xEFFFFFF9. The number must be at least 1, since 0 would hit the table lock's own byte.
bool TryLockRecordByte(TPosixFile &file, qint64 recNo)
{
    return file.TryLock(TableLockOffset - recNo, 1, TPosixFile::TLockKind::Exclusive);
}

bool LockRecordByteWaiting(TPosixFile &file, qint64 recNo, int waitMs)
{
    return file.Lock(TableLockOffset - recNo, 1, TPosixFile::TLockKind::Exclusive, waitMs);
}

void UnlockRecordByte(TPosixFile &file, qint64 recNo)
{
    file.Unlock(TableLockOffset - recNo, 1);
}

// A change that a killed process left half written in the table's folder is finished before a
// table lock there is used: its writer held the lock, so whoever takes it next would otherwise
// read or write beside half a change. Finishing takes the locks itself, so the one just had is let
// go for it and taken again.
static bool FinishPendingChange(TPosixFile &file, bool &locked, const std::function<bool()> &take)
{
    const QString folder = QFileInfo(file.Path()).absolutePath();
    if (!locked || !TableChanges::Pending(folder))
        return locked;
    file.Unlock(TableLockOffset, 1);
    // Cleared before the recovery, so that the flag is true to the file if RecoverFolder throws.
    locked = false;
    TableChanges::RecoverFolder(folder);
    // Another program may have taken the lock in between, so this can fail and callers must look
    // at `locked` again.
    locked = take();
    return locked;
}

bool TryLockTableByte(TPosixFile &file, bool &locked)
{
    // A lock already held is kept as it is, without a second look for a pending change.
    if (!locked) {
        const auto take = [&file] { return file.TryLock(TableLockOffset, 1, TPosixFile::TLockKind::Exclusive); };
        locked = take();
        FinishPendingChange(file, locked, take);
    }
    return locked;
}

void UnlockTableByte(TPosixFile &file, bool &locked)
{
    if (!locked)
        return;
    file.Unlock(TableLockOffset, 1);
    locked = false;
}

void WaitForTableLock(TPosixFile &file, bool &locked, int waitMs)
{
    if (!locked) {
        // The wait applies to each take: with a recovery in between, 5000 ms can become two waits
        // of 5000 ms plus the recovery itself.
        const auto take = [&file, waitMs] { return file.Lock(TableLockOffset, 1, TPosixFile::TLockKind::Exclusive, waitMs); };
        locked = take();
        FinishPendingChange(file, locked, take);
    }
    if (!locked)
        throw EDBEngineError(TDbErrorCode::RecordLocked, QStringLiteral("Table is busy."), file.Path());
}

void WaitForTableLock(const std::function<bool()> &tryLock, int waitMs, const QString &path)
{
    // Short pauses: a till holds its locks for moments, and long ones would miss the gaps.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    std::chrono::microseconds pause(200);
    // The lock is tried before the clock is read, so a waitMs of 0 still gets one attempt.
    while (!tryLock()) {
        if (Clock::now() >= deadline)
            throw EDBEngineError(TDbErrorCode::RecordLocked, QStringLiteral("Table is busy."), path);
        std::this_thread::sleep_for(pause);
        // The pauses run 200, 400, 800, 1600 and then 2000 microseconds, where they stay.
        pause = std::min(pause * 2, std::chrono::microseconds(2000));
    }
}

void UnderTableLock(bool held, const std::function<void()> &take, const std::function<void()> &release,
                    const std::function<void()> &work)
{
    // Called even when the lock was held before, so `take` must accept that. It stands outside the
    // try: a failed take releases nothing.
    take();
    try {
        work();
    } catch (...) {
        // `held` is a copy made before `take` ran, so it still tells whether the lock belongs to
        // the caller.
        if (!held)
            release();
        throw;
    }
    if (!held)
        release();
}

void CompleteNewTable(const QString &path, const std::function<QStringList(const QString &)> &companions,
                      const std::function<void()> &work)
{
    try {
        work();
    } catch (...) {
        // The companions are looked up only after the failure, so files that `work` had already
        // made can be found too. Failed removals are ignored and the first error goes on to the
        // caller.
        for (const QString &companion : companions(path))
            QFile::remove(companion);
        QFile::remove(path);
        throw;
    }
}

void CheckNotInUse(const QString &path)
{
    if (!QFileInfo::exists(path))
        return;
    TPosixFile existing;
    existing.Open(path, TPosixFile::TAccess::ReadWrite);
    // Every open through OpenTableFile holds at least a shared lock on this byte, so an exclusive
    // one is refused while any other program has the table open.
    if (!existing.TryLock(OpenLockOffset, 1, TPosixFile::TLockKind::Exclusive))
        throw EDBEngineError(TDbErrorCode::TableBusy, QStringLiteral("The table is in use and can not be replaced."), path);
}

QString SiblingPath(const QString &path, const QString &extension)
{
    const QFileInfo info(path);
    // "orders.dbf" with ".MDX" gives "orders.mdx"; "orders.DBF", a mixed "Dbf" or no suffix gives
    // upper case.
    const bool lowerCase = info.suffix() == info.suffix().toLower() && !info.suffix().isEmpty();
    const QString name = info.completeBaseName() + (lowerCase ? extension.toLower() : extension.toUpper());
    return WinPath::FindNoCase(info.path(), name);
}

namespace {

// The table locks that handles of this process hold: by file, handle and thread.
struct THeldTableLock {
    TPosixFile::TIdentity File;
    const TPosixFile *Handle;
    std::thread::id Thread;
};

QMutex &HeldTableLocksMutex()
{
    static QMutex mutex;
    return mutex;
}

std::vector<THeldTableLock> &HeldTableLocks()
{
    static std::vector<THeldTableLock> held;
    return held;
}

} // namespace

void NoteTableLock(const TPosixFile &file, bool locked)
{
    QMutexLocker guard(&HeldTableLocksMutex());
    auto &held = HeldTableLocks();
    // Handles are matched by address alone, so a handle's entry must be taken out before the
    // handle goes away, or a later one at the same address would be mistaken for it.
    const auto mine = std::find_if(held.begin(), held.end(), [&file](const THeldTableLock &lock) { return lock.Handle == &file; });
    if (!locked && mine != held.end())
        held.erase(mine);
    else if (locked && mine == held.end())
        held.push_back({file.Identity(), &file, std::this_thread::get_id()});
}

bool ThisThreadHoldsTableLock(const TPosixFile &file)
{
    // Comparing the file's identity instead of the handle lets a second handle on the same table
    // find the lock. One held by another thread does not count.
    const TPosixFile::TIdentity identity = file.Identity();
    const std::thread::id thread = std::this_thread::get_id();
    QMutexLocker guard(&HeldTableLocksMutex());
    const auto &held = HeldTableLocks();
    return std::any_of(held.begin(), held.end(),
                       [&](const THeldTableLock &lock) { return lock.File == identity && lock.Thread == thread; });
}

} // namespace TableFiles
