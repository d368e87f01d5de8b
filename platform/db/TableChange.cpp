#include "platform/db/TableChange.h"
#include "platform/db/TableChangeRecord.h"

#include "platform/db/DbError.h"
#include "platform/db/DbLog.h"
#include "platform/db/PosixFile.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/TableFile.h"
#include "platform/db/WriteObserver.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace TableChangeDetail {

const char RecordMagic[] = "TALLRIC-CHANGE-2";
const char OlderMagic[] = "TALLRIC-CHANGE-1";
const char FolderName[] = ".tallric-changes";
// No change of this program makes a record this large, nor a note.
constexpr qint64 LargestRecord = qint64(1) << 30;
constexpr qint64 LargestNote = 4096;

QString SystemText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool LockWhole(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool WriteAll(int fd, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

QByteArray ReadAll(int fd, qint64 limit)
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return QByteArray();
        }
        if (n == 0 || bytes.size() + n > limit)
            return n == 0 ? bytes : QByteArray();
        bytes.append(buffer, n);
    }
}

// Whether `path` still names the file open as `fd`: a record or temporary file that its writer
// removed (or renamed) between another process's open and its lock is not the file it locked.
bool SameFile(int fd, const QString &path)
{
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && open.st_nlink > 0 && ::lstat(path.toLocal8Bit().constData(), &named) == 0
           && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Makes what was written to a folder's names (a rename, a removal) reach the disk.
void SyncFolder(const QString &folder)
{
    const int fd = ::open(folder.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// A record in a dBASE table keeps its number; a Paradox table moves records when it inserts or
// deletes, so their rows are found by key (or by their whole content where there is none).
bool FindsByContent(TTableFile &file)
{
    return file.TableType() != QLatin1String("DBASE");
}

bool SameKey(TTableFile &file, const QByteArray &a, const char *b)
{
    const int keyLength = file.PrimaryKeyLength();
    return std::memcmp(a.constData(), b, size_t(keyLength)) == 0;
}

// The number of the record with `image`'s primary key (a keyed table), or with exactly its
// content; 0 when there is none. `image` has the table's record size.
qint64 FindRecord(TTableFile &file, const QByteArray &image)
{
    const int keyLength = file.PrimaryKeyLength();
    const qint64 count = file.RecordCount();
    if (keyLength > 0) {
        // A keyed table holds its records in key order, and the stored key bytes sort as the keys.
        qint64 low = 1, high = count + 1;
        while (low < high) {
            const qint64 mid = low + (high - low) / 2;
            if (std::memcmp(file.Record(mid), image.constData(), size_t(keyLength)) < 0)
                low = mid + 1;
            else
                high = mid;
        }
        return low <= count && SameKey(file, image, file.Record(low)) ? low : 0;
    }
    const int size = file.RecordSize();
    for (qint64 recNo = 1; recNo <= count; ++recNo)
        if (std::memcmp(file.Record(recNo), image.constData(), size_t(size)) == 0)
            return recNo;
    return 0;
}

bool SameRecord(TTableFile &file, qint64 recNo, const QByteArray &image)
{
    return recNo >= 1 && recNo <= file.RecordCount()
           && std::memcmp(file.Record(recNo), image.constData(), size_t(file.RecordSize())) == 0;
}

// The same record apart from the deletion mark.
bool SameBesidesMark(const char *record, const QByteArray &image)
{
    return image.size() > 1 && std::memcmp(record + 1, image.constData() + 1, size_t(image.size() - 1)) == 0;
}

QString Folder(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

// Makes the writes of the change's tables reach the disk: every file of each table, and each
// folder, where a new index file may have come.
void SyncTables(const std::vector<TTable *> &tables)
{
    QStringList folders;
    for (TTable *table : tables) {
        table->File()->SyncToDisk();
        const QString folder = Folder(table->File()->FileName());
        if (!folders.contains(folder))
            folders << folder;
    }
    for (const QString &folder : folders)
        SyncFolder(folder);
}

// --- the change record on disk -----------------------------------------------------------------

class TEncoder {
public:
    QByteArray Bytes;
    void U8(quint8 value) { Bytes.append(char(value)); }
    void U32(quint32 value)
    {
        char raw[4];
        qToLittleEndian(value, raw);
        Bytes.append(raw, 4);
    }
    void I64(qint64 value)
    {
        char raw[8];
        qToLittleEndian(value, raw);
        Bytes.append(raw, 8);
    }
    void Data(const QByteArray &value)
    {
        U32(quint32(value.size()));
        Bytes.append(value);
    }
    void Text(const QString &value) { Data(value.toUtf8()); }
};

// Reads what TEncoder wrote; every length is checked against what is left, so a record cut short
// or made up ends the reading instead of the program.
class TDecoder {
public:
    TDecoder(const char *at, qsizetype length) : FAt(at), FLeft(length) {}
    bool Ok() const { return FOk; }
    qsizetype Left() const { return FLeft; }
    quint8 U8()
    {
        const char *at = Take(1);
        return at ? quint8(*at) : 0;
    }
    quint32 U32()
    {
        const char *at = Take(4);
        return at ? qFromLittleEndian<quint32>(at) : 0;
    }
    qint64 I64()
    {
        const char *at = Take(8);
        return at ? qFromLittleEndian<qint64>(at) : 0;
    }
    QByteArray Data()
    {
        const quint32 length = U32();
        const char *at = Take(qsizetype(length));
        return at ? QByteArray(at, qsizetype(length)) : QByteArray();
    }
    QString Text() { return QString::fromUtf8(Data()); }

private:
    const char *Take(qsizetype length)
    {
        if (!FOk || length > FLeft) {
            FOk = false;
            return nullptr;
        }
        const char *at = FAt;
        FAt += length;
        FLeft -= length;
        return at;
    }
    const char *FAt;
    qsizetype FLeft;
    bool FOk = true;
};

QByteArray Encode(const TStoredChange &change)
{
    TEncoder body;
    body.Text(change.Description);
    body.I64(change.Pid);
    body.I64(change.MadeMs);
    body.U32(quint32(change.Folders.size()));
    for (const QString &folder : change.Folders)
        body.Text(folder);
    body.U32(quint32(change.Tables.size()));
    for (const TStoredTable &table : change.Tables) {
        body.U32(table.Folder);
        body.Text(table.Name);
    }
    body.U32(quint32(change.Rows.size()));
    for (const TStoredRow &row : change.Rows) {
        body.U8(row.Kind);
        body.U32(row.Table);
        body.I64(row.RecNo);
        body.Data(row.Old);
        body.Data(row.New);
    }
    QByteArray bytes(RecordMagic, sizeof RecordMagic - 1);
    bytes += QCryptographicHash::hash(body.Bytes, QCryptographicHash::Sha1);
    bytes += body.Bytes;
    return bytes;
}

// A table's name as a record may give it: one file name, nothing that leads elsewhere.
bool PlainFileName(const QString &name)
{
    return !name.isEmpty() && name.size() <= 255 && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

bool Decode(const QByteArray &bytes, TStoredChange &change, QString &reason)
{
    const qsizetype magic = qsizetype(sizeof RecordMagic - 1);
    const qsizetype hash = 20;
    if (bytes.startsWith(QByteArray(OlderMagic, magic))) {
        reason = QStringLiteral("it was written by an older version of the program");
        return false;
    }
    if (bytes.size() < magic + hash || !bytes.startsWith(QByteArray(RecordMagic, magic))) {
        reason = QStringLiteral("it is not a change record");
        return false;
    }
    const char *body = bytes.constData() + magic + hash;
    const qsizetype length = bytes.size() - magic - hash;
    if (QCryptographicHash::hash(QByteArrayView(body, length), QCryptographicHash::Sha1) != bytes.mid(magic, hash)) {
        reason = QStringLiteral("its checksum does not match its content");
        return false;
    }
    TDecoder in(body, length);
    const auto fail = [&](const QString &why) {
        reason = why;
        return false;
    };
    change.Description = in.Text();
    change.Pid = in.I64();
    change.MadeMs = in.I64();
    // Each entry takes at least 4 bytes, each row 21: a count beyond that is made up.
    const quint32 folders = in.U32();
    if (!in.Ok() || folders == 0 || folders > quint32(in.Left() / 4))
        return fail(QStringLiteral("its list of folders does not read"));
    for (quint32 i = 0; i < folders; ++i) {
        const QString folder = in.Text();
        if (!in.Ok() || (i == 0) != folder.isEmpty() || folder.contains(QChar(0)) || change.Folders.contains(folder))
            return fail(QStringLiteral("its folder %1 does not read or is named twice").arg(i));
        change.Folders << folder;
    }
    const quint32 tables = in.U32();
    if (!in.Ok() || tables == 0 || tables > quint32(in.Left() / 8))
        return fail(QStringLiteral("its list of tables does not read"));
    for (quint32 i = 0; i < tables; ++i) {
        TStoredTable table;
        table.Folder = in.U32();
        table.Name = in.Text();
        if (!in.Ok() || table.Folder >= folders)
            return fail(QStringLiteral("its table %1 does not read").arg(i));
        if (!PlainFileName(table.Name))
            return fail(QStringLiteral("its table \"%1\" is not a plain file name").arg(table.Name));
        for (const TStoredTable &other : change.Tables)
            if (other.Folder == table.Folder && other.Name.compare(table.Name, Qt::CaseInsensitive) == 0)
                return fail(QStringLiteral("it names the table %1 twice").arg(table.Name));
        change.Tables.push_back(table);
    }
    const quint32 rows = in.U32();
    if (!in.Ok() || rows > quint32(in.Left() / 21))
        return fail(QStringLiteral("its list of rows does not read"));
    std::vector<qsizetype> sizes(tables, -1);
    for (quint32 i = 0; i < rows; ++i) {
        TStoredRow row;
        row.Kind = in.U8();
        row.Table = in.U32();
        row.RecNo = in.I64();
        row.Old = in.Data();
        row.New = in.Data();
        if (!in.Ok())
            return fail(QStringLiteral("its row %1 is cut short").arg(i + 1));
        if (row.Table >= tables || row.Kind < KindAppend || row.Kind > KindDelete || row.RecNo < 0)
            return fail(QStringLiteral("its row %1 names no table or kind of write of it").arg(i + 1));
        // An append has a new image only, a change both, a delete the old one (and the values it
        // leaves behind its mark); the images of one table have one size.
        const qsizetype size = row.Kind == KindAppend ? row.New.size() : row.Old.size();
        const bool fits = size > 1 && (row.Kind == KindAppend ? row.Old.isEmpty()
                                       : row.Kind == KindModify ? row.New.size() == size
                                                                : row.New.isEmpty() || row.New.size() == size);
        qsizetype &tableSize = sizes[row.Table];
        if (!fits || (tableSize >= 0 && tableSize != size))
            return fail(QStringLiteral("the images of its row %1 do not fit their table").arg(i + 1));
        tableSize = size;
        change.Rows.push_back(std::move(row));
    }
    if (in.Left() != 0)
        return fail(QStringLiteral("it holds more than its rows"));
    return true;
}

// Makes `folder` (a folder of records) where it is missing; `durable` makes its name reach the disk.
void MakeFolder(const QString &folder, bool durable)
{
    if (::mkdir(folder.toLocal8Bit().constData(), 0777) == 0) {
        if (durable)
            SyncFolder(Folder(folder));
        return;
    }
    if (errno != EEXIST)
        throw EDBEngineError(TDbErrorCode::IoError,
                             QStringLiteral("The folder of change records can not be made: %1.").arg(SystemText()), folder);
}

// A file of the record (the record itself, or a note in another folder that points at it), made
// whole under a temporary name and then renamed, locked by its writer for as long as the change
// is under way: a lock that can be taken means the writer is gone.
class TLockedFile {
public:
    ~TLockedFile() { Close(); }
    void Close()
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }
    // Writes `bytes` as `path`, replacing a file of that name, and holds it from then on;
    // `durable` flushes the bytes and the folder's names. A folder that another process removed
    // meanwhile is made again, and so is a temporary file that another process swept away
    // before its lock was taken.
    void Write(const QString &path, const QByteArray &bytes, bool durable)
    {
        QString reason;
        for (int attempt = 0; attempt < 8; ++attempt) {
            MakeFolder(Folder(path), durable);
            const QString temporary = QStringLiteral("%1.%2.tmp").arg(path).arg(attempt);
            const QByteArray native = temporary.toLocal8Bit();
            FileWrites::Count();
            const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd < 0) {
                const int error = errno;
                reason = SystemText();
                if (error == ENOENT || error == EEXIST)
                    continue;
                break;
            }
            if (!LockWhole(fd) || !SameFile(fd, temporary)) {
                ::close(fd);
                reason = QStringLiteral("another process removed it");
                continue;
            }
            const auto fail = [&](const QString &name) {
                const QString why = SystemText();
                ::unlink(native.constData());
                ::close(fd);
                throw EDBEngineError(TDbErrorCode::IoError, QStringLiteral("The change record can not be written: %1.").arg(why), name);
            };
            if (!WriteAll(fd, bytes) || (durable && ::fdatasync(fd) != 0))
                fail(temporary);
            FileWrites::Count();
            if (::rename(native.constData(), path.toLocal8Bit().constData()) != 0)
                fail(path);
            if (durable)
                SyncFolder(Folder(path));
            Close();
            FFd = fd;
            FPath = path;
            return;
        }
        throw EDBEngineError(TDbErrorCode::IoError, QStringLiteral("The change record can not be made: %1.").arg(reason), path);
    }
    // Removes the file; `durable` makes the removal reach the disk. The folder goes when it is
    // empty, so that an open of a table looks no further.
    void Remove(bool durable)
    {
        if (FPath.isEmpty())
            return;
        FileWrites::Count();
        ::unlink(FPath.toLocal8Bit().constData());
        if (durable)
            SyncFolder(Folder(FPath));
        ::rmdir(Folder(FPath).toLocal8Bit().constData());
        FPath.clear();
        Close();
    }
    // Takes over a file that is open and locked already.
    void Adopt(int fd, const QString &path)
    {
        Close();
        FFd = fd;
        FPath = path;
    }

private:
    int FFd = -1;
    QString FPath;
};

// The files of one change record: the record beside the first table, a note in each other folder
// naming the record's folder.
class TRecordFiles {
public:
    // `folders` are the absolute folders of the change, its own first.
    void Write(const TStoredChange &change, const QStringList &folders)
    {
        const QString name = QStringLiteral("%1-%2-%3")
                                 .arg(change.Pid)
                                 .arg(QDateTime::currentMSecsSinceEpoch())
                                 .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        // The notes first: a note without its record is a change that never began.
        for (qsizetype i = 1; i < folders.size(); ++i) {
            FFiles.push_back(std::make_unique<TLockedFile>());
            const QString notes = TableChanges::RecordFolder(folders[i]);
            FFiles.back()->Write(QDir(notes).filePath(name + QStringLiteral(".ref")),
                                 QDir(folders[i]).relativeFilePath(folders.first()).toUtf8(), false);
        }
        FFiles.insert(FFiles.begin(), std::make_unique<TLockedFile>());
        FFiles.front()->Write(QDir(TableChanges::RecordFolder(folders.first())).filePath(name + QStringLiteral(".chg")),
                              Encode(change), true);
    }
    // The record first: a note without its record is stale. `durable` once the tables' writes
    // reached the disk: a record that comes back after a power cut would judge later writes.
    void Remove(bool durable)
    {
        for (auto &file : FFiles)
            file->Remove(durable && file == FFiles.front());
        FFiles.clear();
    }
    // Leaves the files for the next open to finish from (the locks go with the handles).
    void Abandon()
    {
        for (auto &file : FFiles)
            file->Close();
        FFiles.clear();
    }
    bool Written() const { return !FFiles.empty(); }

private:
    std::vector<std::unique_ptr<TLockedFile>> FFiles;
};

thread_local int Recovering = 0;

struct TRecoveringGuard {
    TRecoveringGuard() { ++Recovering; }
    ~TRecoveringGuard() { --Recovering; }
};

QMutex &KnownFoldersLock()
{
    static QMutex lock;
    return lock;
}

QStringList &KnownFolders()
{
    static QStringList folders;
    return folders;
}

} // namespace TableChangeDetail

using namespace TableChangeDetail;

// --- TTableChange --------------------------------------------------------------------------------

struct TTableChange::TRow {
    TKind Kind = KindAppend;
    TTable *Table = nullptr;
    qint64 RecNo = 0;
    QByteArray Old;
    QByteArray New;
    QHash<int, QVariant> Blobs;
    QSet<int> RawBlobs;
    qint64 Written = 0;     // the number it was written at (an append's), 0 before
    bool Done = false;
};

namespace TableChangeDetail {
// The change of this thread that has begun (TTableChange::Begin) and not ended: changes made
// meanwhile join it.
thread_local TTableChange *BegunChange = nullptr;
void LockTables(std::vector<TTable *> &tables);
} // namespace TableChangeDetail

TTableChange::TTableChange(const QString &description) : FDescription(description), FOuter(BegunChange)
{
}

void TTableChange::Begin(const std::vector<TTable *> &tables)
{
    if (FOuter) {
        FOuter->Begin(tables);
        return;
    }
    std::vector<TTable *> locking;
    for (TTable *table : tables)
        if (std::find(locking.begin(), locking.end(), table) == locking.end())
            locking.push_back(table);
    std::vector<TTable *> newlyHeld;
    for (TTable *table : locking)
        if (table->Active() && !table->TableLocked())
            newlyHeld.push_back(table);
    LockTables(locking);
    for (TTable *table : newlyHeld)
        FLockedHere.push_back(table);
    for (TTable *table : locking) {
        table->RefreshForChange();
        if (!table->StrictText()) {
            table->SetStrictText(true);
            FStrict.push_back(table);
        }
    }
    if (!BegunChange)
        BegunChange = this;
}

TTableChange::~TTableChange()
{
    Release();
}

bool TTableChange::IsEmpty() const
{
    return FOuter ? FOuter->IsEmpty() : FRows.empty();
}

int TTableChange::RowCount() const
{
    return FOuter ? FOuter->RowCount() : int(FRows.size());
}

TTableChange::TRow *TTableChange::Staged(const TTable &table, qint64 recNo) const
{
    return FStaged.value(qMakePair(&table, recNo), nullptr);
}

void TTableChange::Post(TTable &table)
{
    if (FOuter) {
        FOuter->Post(table);
        return;
    }
    TTable::THandedEdit edit = table.HandOverEdit();
    if (edit.RecNo != 0) {
        // A row changed twice in one change is written once, with what it had before the first.
        if (TRow *row = Staged(table, edit.RecNo)) {
            if (row->Kind == KindDelete)
                throw EDBEngineError(TDbErrorCode::RecordDeleted, QStringLiteral("Record/Key deleted."), table.File()->FileName());
            row->New = edit.Record;
            for (auto it = edit.Blobs.cbegin(); it != edit.Blobs.cend(); ++it)
                row->Blobs.insert(it.key(), it.value());
            row->RawBlobs.unite(edit.RawBlobs);
            return;
        }
    }
    auto row = std::make_unique<TRow>();
    row->Kind = edit.RecNo != 0 ? KindModify : KindAppend;
    row->Table = &table;
    row->RecNo = edit.RecNo;
    row->Old = edit.Old;
    row->New = edit.Record;
    row->Blobs = edit.Blobs;
    row->RawBlobs = edit.RawBlobs;
    if (edit.RecNo != 0)
        FStaged.insert(qMakePair(&table, edit.RecNo), row.get());
    FRows.push_back(std::move(row));
}

void TTableChange::Delete(TTable &table)
{
    if (FOuter) {
        FOuter->Delete(table);
        return;
    }
    if (table.State() == dsEdit || table.State() == dsInsert)
        table.Cancel();
    if (table.RecNo() <= 0)
        throw EDBEngineError(TDbErrorCode::General, QStringLiteral("Cannot perform this operation on an empty dataset."),
                             table.FullPath());
    Delete(table, table.RecNo());
}

void TTableChange::Delete(TTable &table, qint64 recNo)
{
    if (FOuter) {
        FOuter->Delete(table, recNo);
        return;
    }
    if (TRow *row = Staged(table, recNo)) {
        row->Kind = KindDelete;
        row->New.clear();
        row->Blobs.clear();
        row->RawBlobs.clear();
        return;
    }
    table.LockRecord(recNo);
    TTableFile &file = *table.File();
    const char *record = nullptr;
    try {
        record = file.ReloadRecord(recNo);
        if (file.IsDeleted(record))
            throw EDBEngineError(TDbErrorCode::RecordDeleted, QStringLiteral("Record/Key deleted."), file.FileName());
    } catch (...) {
        table.UnlockRecord(recNo);
        throw;
    }
    auto row = std::make_unique<TRow>();
    row->Kind = KindDelete;
    row->Table = &table;
    row->RecNo = recNo;
    row->Old = QByteArray(record, file.RecordSize());
    FStaged.insert(qMakePair(&table, recNo), row.get());
    FRows.push_back(std::move(row));
}

void TTableChange::PostDeleted(TTable &table)
{
    if (FOuter) {
        FOuter->PostDeleted(table);
        return;
    }
    if (table.State() != dsEdit)
        throw EDBEngineError(TDbErrorCode::General, QStringLiteral("Only a record being edited can be deleted with its values."),
                             table.FullPath());
    TTable::THandedEdit edit = table.HandOverEdit();
    TRow *row = Staged(table, edit.RecNo);
    if (!edit.Blobs.isEmpty()) {
        if (!row)
            table.UnlockRecord(edit.RecNo);
        throw EDBEngineError(TDbErrorCode::General, QStringLiteral("A deleted record takes no new memo or blob values."),
                             table.FullPath());
    }
    if (row) {
        if (row->Kind == KindDelete)
            throw EDBEngineError(TDbErrorCode::RecordDeleted, QStringLiteral("Record/Key deleted."), table.File()->FileName());
        row->Kind = KindDelete;
        row->New = edit.Record;
        row->Blobs.clear();
        row->RawBlobs.clear();
        return;
    }
    auto fresh = std::make_unique<TRow>();
    fresh->Kind = KindDelete;
    fresh->Table = &table;
    fresh->RecNo = edit.RecNo;
    fresh->Old = edit.Old;
    fresh->New = edit.Record;
    FStaged.insert(qMakePair(&table, edit.RecNo), fresh.get());
    FRows.push_back(std::move(fresh));
}

// In a keyed table, a row deleted and a new row with the same key is one row written over: found
// again by its key after a kill, the two could not be told apart.
void TTableChange::JoinReplacedKeys()
{
    std::map<TTable *, QHash<QByteArray, TRow *>> deletedKeys;
    bool joined = false;
    for (auto &row : FRows) {
        const int keyLength = row->Table->File()->PrimaryKeyLength();
        if (keyLength == 0)
            continue;
        if (row->Kind == KindDelete) {
            deletedKeys[row->Table].insert(row->Old.left(keyLength), row.get());
        } else if (row->Kind == KindAppend) {
            auto &deleted = deletedKeys[row->Table];
            const auto it = deleted.find(row->New.left(keyLength));
            if (it == deleted.end())
                continue;
            TRow *replaced = it.value();
            deleted.erase(it);
            replaced->Kind = KindModify;
            replaced->New = row->New;
            replaced->Blobs = row->Blobs;
            replaced->RawBlobs = row->RawBlobs;
            row->Table = nullptr;      // joined into the deleted row
            joined = true;
        }
    }
    if (joined)
        FRows.erase(std::remove_if(FRows.begin(), FRows.end(), [](const auto &row) { return row->Table == nullptr; }), FRows.end());
}

void TTableChange::Cancel()
{
    if (!FOuter)
        Release();
}

void TTableChange::AfterCommit(std::function<void()> work)
{
    if (FOuter)
        FOuter->AfterCommit(std::move(work));
    else
        FAfterCommit.push_back(std::move(work));
}

void TTableChange::Release()
{
    if (FOuter)
        return;
    for (TTable *table : FStrict)
        if (table->Active())
            table->SetStrictText(false);
    FStrict.clear();
    if (BegunChange == this)
        BegunChange = nullptr;
    for (auto &row : FRows)
        if (row->Kind != KindAppend && row->Table->Active())
            row->Table->UnlockRecord(row->RecNo);
    // A lock the writer held around the change stays with the writer.
    for (TTable *table : FLockedHere)
        if (table->Active())
            table->UnlockTable();
    FLockedHere.clear();
    FStaged.clear();
    FRows.clear();
    FAfterCommit.clear();
}

namespace TableChangeDetail {

// Writes the rows of a change in order, and takes them back in reverse when one fails.
class TRowWriter {
public:
    struct TTarget {
        TTable *Table = nullptr;
        quint8 Kind = 0;
        qint64 RecNo = 0;       // dBASE
        const QByteArray *Old = nullptr;
        const QByteArray *New = nullptr;
        qint64 Written = 0;
        bool Done = false;
    };

    std::vector<TWriteEvent> Events;

    // Writes targets[from, to) (consecutive appends to one dBASE table in one go).
    void Write(std::vector<TTarget> &targets)
    {
        for (size_t i = 0; i < targets.size();) {
            TTarget &target = targets[i];
            TTable &table = *target.Table;
            TTableFile &file = *table.File();
            if (target.Kind == KindAppend && !FindsByContent(file)) {
                size_t end = i + 1;
                while (end < targets.size() && targets[end].Kind == KindAppend && targets[end].Table == target.Table)
                    ++end;
                QByteArray records;
                for (size_t k = i; k < end; ++k)
                    records += *targets[k].New;
                const qint64 first = table.AppendImages(records, qint64(end - i), Events);
                for (size_t k = i; k < end; ++k) {
                    targets[k].Written = first + qint64(k - i);
                    targets[k].Done = true;
                }
                // The record says where they are; under the table lock nobody else appends.
                if (target.RecNo != 0 && target.RecNo != first)
                    throw EDBEngineError(TDbErrorCode::General,
                                         QStringLiteral("The new records went to %1 instead of %2.").arg(first).arg(target.RecNo),
                                         file.FileName());
                i = end;
                continue;
            }
            TWriteEvent event;
            if (target.Kind == KindAppend) {
                target.Written = table.WriteImage(0, QByteArray(), *target.New, event);
            } else {
                const qint64 recNo = FindsByContent(file) ? FindRecord(file, *target.Old) : target.RecNo;
                if (recNo == 0)
                    throw EDBEngineError(TDbErrorCode::RecordDeleted, QStringLiteral("Record/Key deleted."), file.FileName());
                if (target.Kind == KindModify)
                    target.Written = table.WriteImage(recNo, *target.Old, *target.New, event);
                else
                    table.DeleteImage(recNo, event, *target.New);
            }
            target.Done = true;
            if (!event.TableFile.isEmpty())
                Events.push_back(std::move(event));
            ++i;
        }
    }

    // Takes back the targets written, last first. False when one of them could not be.
    bool TakeBack(std::vector<TTarget> &targets)
    {
        bool whole = true;
        for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
            if (!it->Done)
                continue;
            try {
                TakeBackOne(*it);
                it->Done = false;
            } catch (const std::exception &error) {
                DbLogError(QStringLiteral("A row of a change that failed could not be taken back in %1: %2")
                               .arg(it->Table->File()->FileName(), QString::fromUtf8(error.what())));
                whole = false;
            }
        }
        Events.clear();
        return whole;
    }

private:
    static void TakeBackOne(TTarget &target)
    {
        TTable &table = *target.Table;
        TTableFile &file = *table.File();
        TWriteEvent ignored;
        const bool byContent = FindsByContent(file);
        switch (target.Kind) {
        case KindAppend:
            if (const qint64 recNo = byContent ? FindRecord(file, *target.New) : target.Written)
                table.DeleteImage(recNo, ignored);
            break;
        case KindModify:
            if (const qint64 recNo = byContent ? FindRecord(file, *target.New) : target.RecNo)
                table.WriteImage(recNo, *target.New, *target.Old, ignored);
            break;
        case KindDelete:
            if (byContent) {
                table.WriteImage(0, QByteArray(), *target.Old, ignored);
            } else {
                QByteArray deleted = target.New->isEmpty() ? *target.Old : *target.New;
                deleted[0] = '*';
                table.WriteImage(target.RecNo, deleted, *target.Old, ignored);
            }
            break;
        }
    }
};

// Takes the table locks of `tables` in the order of their paths, so that two changes never wait
// for each other; lets go of every one when one stays busy.
void LockTables(std::vector<TTable *> &tables)
{
    for (TTable *table : tables)
        if (!table->Active())
            throw EDBEngineError(TDbErrorCode::General, QStringLiteral("A table of the change was closed before it was written."),
                                 table->TableName());
    const auto path = [](TTable *table) { return table->File()->FileName(); };
    std::sort(tables.begin(), tables.end(), [&](TTable *a, TTable *b) { return path(a) < path(b); });
    for (size_t i = 1; i < tables.size(); ++i)
        if (path(tables[i]) == path(tables[i - 1]))
            throw EDBEngineError(TDbErrorCode::General,
                                 QStringLiteral("A change takes part in a table through one table object only."),
                                 path(tables[i]));
    size_t locked = 0;
    std::vector<bool> held;
    for (TTable *table : tables)
        held.push_back(table->TableLocked());
    try {
        for (; locked < tables.size(); ++locked)
            tables[locked]->LockTable();
    } catch (...) {
        for (size_t i = 0; i < locked; ++i)
            if (!held[i])
                tables[i]->UnlockTable();
        throw;
    }
}

void NotifyAll(std::vector<TWriteEvent> &events)
{
    for (const TWriteEvent &event : events)
        WriteObservers::Notify(event);
}

} // namespace TableChangeDetail

void TTableChange::CheckRoom() const
{
    std::vector<std::pair<TTable *, std::vector<const char *>>> added;
    for (const auto &row : FRows) {
        if (row->Kind != KindAppend || !row->Table->Active())
            continue;
        auto it = std::find_if(added.begin(), added.end(), [&](const auto &entry) { return entry.first == row->Table; });
        if (it == added.end())
            it = added.insert(added.end(), {row->Table, {}});
        it->second.push_back(row->New.constData());
    }
    for (const auto &[table, records] : added)
        table->File()->CheckRoomFor(records);
}

void TTableChange::Commit()
{
    if (FOuter)
        return;
    std::vector<std::function<void()>> afterCommit = std::move(FAfterCommit);
    FAfterCommit.clear();
    const auto done = [&afterCommit] {
        for (const auto &work : afterCommit)
            work();
    };
    if (FRows.empty()) {
        done();
        return;
    }
    std::vector<TWriteEvent> events;
    try {
        std::vector<TTable *> tables;
        for (auto &row : FRows)
            if (std::find(tables.begin(), tables.end(), row->Table) == tables.end())
                tables.push_back(row->Table);
        for (TTable *table : tables)
            if (table->Active() && !table->TableLocked())
                FLockedHere.push_back(table);
        LockTables(tables);
        for (TTable *table : tables)
            table->RefreshForChange();

        // What only the tables can tell, before anything is written: a row that a writer without
        // locks changed meanwhile, a key that a keyed table already holds.
        JoinReplacedKeys();
        std::map<TTable *, QSet<QByteArray>> keysLeaving, keysComing;
        for (auto &row : FRows) {
            TTableFile &file = *row->Table->File();
            // A dBASE row is held by its record lock since it was read; a Paradox row is not
            // (the tills' engine keeps those locks elsewhere), so it is looked at again.
            if (row->Kind != KindAppend && FindsByContent(file)) {
                const qint64 recNo = FindRecord(file, row->Old);
                if (recNo == 0 || !SameRecord(file, recNo, row->Old))
                    throw EDBEngineError(TDbErrorCode::RecordLocked,
                                         QStringLiteral("Another program changed the record meanwhile; nothing was written."),
                                         file.FileName());
            }
            const int keyLength = file.PrimaryKeyLength();
            if (keyLength == 0)
                continue;
            const auto keyOf = [&](const QByteArray &image) { return image.left(keyLength); };
            if (row->Kind != KindAppend && (row->Kind == KindDelete || keyOf(row->Old) != keyOf(row->New)))
                keysLeaving[row->Table].insert(keyOf(row->Old));
        }
        for (auto &row : FRows) {
            TTableFile &file = *row->Table->File();
            const int keyLength = file.PrimaryKeyLength();
            if (keyLength == 0)
                continue;
            const auto keyOf = [&](const QByteArray &image) { return image.left(keyLength); };
            if (row->Kind == KindAppend || (row->Kind == KindModify && keyOf(row->Old) != keyOf(row->New))) {
                const QByteArray key = keyOf(row->New);
                // A key that another row of the change gives up can not be told apart from it
                // after a kill; a key the table holds, or that comes twice, is a violation.
                if (keysLeaving[row->Table].contains(key))
                    throw EDBEngineError(TDbErrorCode::KeyViolation,
                                         QStringLiteral("A change can not give one row the key that another row of it gives up."),
                                         file.FileName());
                auto &coming = keysComing[row->Table];
                if (coming.contains(key) || FindRecord(file, row->New) != 0)
                    throw EDBEngineError(TDbErrorCode::KeyViolation, QStringLiteral("Key violation."), file.FileName());
                coming.insert(key);
            }
        }

        CheckRoom();

        for (auto &row : FRows)
            if (!row->Blobs.isEmpty())
                row->Table->StoreBlobs(row->New, row->Blobs, row->RawBlobs);

        std::vector<TRowWriter::TTarget> targets;
        targets.reserve(FRows.size());
        std::map<TTable *, qint64> next;
        for (auto &row : FRows) {
            TRowWriter::TTarget target;
            target.Table = row->Table;
            target.Kind = row->Kind;
            target.RecNo = row->RecNo;
            target.Old = &row->Old;
            target.New = &row->New;
            if (row->Kind == KindAppend && !FindsByContent(*row->Table->File())) {
                auto it = next.find(row->Table);
                if (it == next.end())
                    it = next.emplace(row->Table, row->Table->File()->RecordCount() + 1).first;
                target.RecNo = it->second++;
            }
            targets.push_back(target);
        }

        // One row, or new rows of one dBASE table alone (one write of them all), is whole by
        // itself: it needs no record.
        const bool appendsOnly = tables.size() == 1 && !FindsByContent(*tables.front()->File())
                                 && std::all_of(FRows.begin(), FRows.end(), [](const auto &row) { return row->Kind == KindAppend; });
        TRecordFiles record;
        if (!appendsOnly && FRows.size() > 1) {
            TStoredChange stored;
            stored.Description = FDescription;
            stored.Pid = qint64(::getpid());
            stored.MadeMs = QDateTime::currentMSecsSinceEpoch();
            // The record lies beside the first table; the tables are named in their folders.
            QStringList folders;
            for (TTable *table : tables) {
                const QFileInfo file(table->File()->FileName());
                if (!folders.contains(file.absolutePath()))
                    folders << file.absolutePath();
                stored.Tables.push_back({quint32(folders.indexOf(file.absolutePath())), file.fileName()});
            }
            for (const QString &folder : folders)
                stored.Folders << (folder == folders.first() ? QString() : QDir(folders.first()).relativeFilePath(folder));
            for (const TRowWriter::TTarget &target : targets) {
                TStoredRow row;
                row.Kind = target.Kind;
                row.Table = quint32(std::find(tables.begin(), tables.end(), target.Table) - tables.begin());
                row.RecNo = target.RecNo;
                row.Old = *target.Old;
                row.New = *target.New;
                stored.Rows.push_back(std::move(row));
            }
            record.Write(stored, folders);
            for (TTable *table : tables)
                table->File()->SetRecorded(true);
        }
        const auto unrecorded = [&] {
            for (TTable *table : tables)
                table->File()->SetRecorded(false);
        };

        TRowWriter writer;
        try {
            writer.Write(targets);
            // The index blocks kept back under the locks go out while the record still tells
            // a kill which rows to look at again.
            for (TTable *table : tables)
                table->File()->WriteKeptBack();
            // Every row on the disk before the record goes: after a power cut the record is
            // there, or every row of the change is.
            if (record.Written())
                SyncTables(tables);
            unrecorded();
        } catch (...) {
            bool whole = writer.TakeBack(targets);
            for (TTable *table : tables)
                try {
                    table->File()->MarkEnd();
                    table->File()->WriteKeptBack();
                    // A record that came back after a power cut would finish what was taken back.
                    if (record.Written())
                        SyncTables({table});
                } catch (const std::exception &) {
                    whole = false;
                }
            unrecorded();
            if (whole)
                record.Remove(true);
            else
                record.Abandon();   // the next open finishes it
            throw;
        }
        record.Remove(true);
        events = std::move(writer.Events);
    } catch (...) {
        Release();
        throw;
    }
    Release();
    NotifyAll(events);
    done();
}


// --- finishing what a killed change left ---------------------------------------------------------

class TTableChangeRecovery {
public:
    // Finishes the change of the record at `path`, found in (or through a note in) `folder`;
    // false when it is under way elsewhere, must wait, or was set aside.
    static bool Recover(const QString &path, const QString &folder);
};

namespace TableChangeDetail {

// The byte ranges in which two records differ.
std::vector<std::pair<int, int>> Differences(const QByteArray &a, const QByteArray &b)
{
    std::vector<std::pair<int, int>> ranges;
    const int size = int(std::min(a.size(), b.size()));
    for (int i = 0; i < size;) {
        if (a[i] == b[i]) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < size && a[i] != b[i])
            ++i;
        ranges.emplace_back(start, i - start);
    }
    return ranges;
}

bool SameIn(const char *record, const QByteArray &image, const std::vector<std::pair<int, int>> &ranges)
{
    for (const auto &[start, length] : ranges)
        if (std::memcmp(record + start, image.constData() + start, size_t(length)) != 0)
            return false;
    return true;
}

// `record` with the bytes of `ranges` taken from `image`.
QByteArray Merged(const char *record, int size, const QByteArray &image, const std::vector<std::pair<int, int>> &ranges)
{
    QByteArray merged(record, size);
    for (const auto &[start, length] : ranges)
        std::memcpy(merged.data() + start, image.constData() + start, size_t(length));
    return merged;
}

// Whether `record`, found where the change put a new row, is that row with another program's
// edit: it holds the change's values in more fields than not. A row another program appended
// there instead is a record of its own.
bool OwnRowEdited(TTableFile &file, const char *record, const QByteArray &image)
{
    int same = 0, other = 0;
    for (const TPhysicalField &field : file.Fields()) {
        if (field.Offset < 0 || field.Length <= 0 || field.Offset + field.Length > image.size())
            continue;
        if (std::memcmp(record + field.Offset, image.constData() + field.Offset, size_t(field.Length)) == 0)
            ++same;
        else
            ++other;
    }
    return same > other;
}

// How a row of the change stands now.
enum class TVerdict {
    Written,        // the change's bytes are there
    Pending,        // what the row held before is there (a new row is not)
    Changed,        // another program wrote the bytes that the change writes, since
    PlaceTaken,     // a new dBASE row's place holds other bytes: the row with another program's edit, or that program's own row
    Gone,           // the row, or its table, is gone
};

struct TRowState {
    TVerdict Verdict = TVerdict::Pending;
    bool Written = false;       // the change had written it
    bool Kept = false;          // another program wrote it since: its bytes stay
};

// Where a row stands now. A change of a record is judged by the bytes it changes, and `row`'s
// images take over the rest of the record as it is now, so that finishing or taking back keeps
// what another program wrote there.
TVerdict Judge(TTableFile &file, TStoredRow &row)
{
    const int size = file.RecordSize();
    const bool byContent = FindsByContent(file);
    if (row.Kind == KindAppend) {
        if (byContent) {
            const qint64 recNo = FindRecord(file, row.New);
            if (recNo == 0)
                return TVerdict::Pending;
            // A keyed row found by its key is the change's, whatever was written into it since.
            return SameRecord(file, recNo, row.New) ? TVerdict::Written : TVerdict::Changed;
        }
        if (row.RecNo > file.RecordCount())
            return TVerdict::Pending;
        return SameBesidesMark(file.Record(row.RecNo), row.New) ? TVerdict::Written : TVerdict::PlaceTaken;
    }
    if (row.Kind == KindDelete) {
        if (byContent)
            return FindRecord(file, row.Old) == 0 ? TVerdict::Written : TVerdict::Pending;
        return file.IsDeleted(file.Record(row.RecNo)) ? TVerdict::Written : TVerdict::Pending;
    }
    const auto ranges = Differences(row.Old, row.New);
    qint64 recNo = row.RecNo;
    if (byContent) {
        // By the new key first: a change of the key may have been written.
        recNo = FindRecord(file, row.New);
        if (recNo == 0 || !SameIn(file.Record(recNo), row.New, ranges))
            recNo = FindRecord(file, row.Old);
    }
    if (recNo <= 0 || recNo > file.RecordCount() || file.IsDeleted(file.Record(recNo)))
        return TVerdict::Gone;
    const char *now = file.Record(recNo);
    const TVerdict verdict = SameIn(now, row.New, ranges)   ? TVerdict::Written
                             : SameIn(now, row.Old, ranges) ? TVerdict::Pending
                                                            : TVerdict::Changed;
    if (verdict != TVerdict::Changed) {
        const QByteArray current(now, size);
        row.New = Merged(now, size, row.New, ranges);
        row.Old = Merged(now, size, row.Old, ranges);
        // Found by content from here on: the images must be what the record holds.
        if (verdict == TVerdict::Written)
            row.New = current;
        else
            row.Old = current;
    }
    return verdict;
}

// What the change had written, from the order of its writes: its writer (and a recovery) writes
// the rows in the record's order, the state the tills act on last, so the rows written come
// first. A row another program wrote since was written by the change when a later row of it is
// there, and was not when an earlier one is not: the other program acted on the new document, or
// on the old one. At the edge between the two it acted on what it saw of the new document (the
// rows before it): the change's row was there. A new row's place that holds other bytes there is
// the change's row when it holds the change's values in most fields.
void Decide(std::vector<TRowState> &states, const std::function<bool(size_t)> &ownRowEdited)
{
    qint64 lastWritten = -1, firstPending = qint64(states.size());
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i].Verdict == TVerdict::Written)
            lastWritten = qint64(i);
        if (states[i].Verdict == TVerdict::Pending && firstPending == qint64(states.size()))
            firstPending = qint64(i);
    }
    for (size_t i = 0; i < states.size(); ++i) {
        TRowState &state = states[i];
        switch (state.Verdict) {
        case TVerdict::Written:
            state.Written = true;
            break;
        case TVerdict::Pending:
        case TVerdict::Gone:
            break;
        case TVerdict::Changed:
        case TVerdict::PlaceTaken:
            if (qint64(i) < lastWritten)
                state.Written = true;
            else if (qint64(i) > firstPending)
                state.Written = false;
            else
                state.Written = state.Verdict == TVerdict::Changed || ownRowEdited(i);
            // A place another program's row took is simply not the change's: the row goes
            // elsewhere.
            state.Kept = state.Written || state.Verdict == TVerdict::Changed;
            break;
        }
    }
}

// Sets a record or note aside inside its own folder, so that nothing reads it again, and says why.
void SetAside(const QString &path, const QString &reason)
{
    QString aside = path + QStringLiteral(".aside");
    for (int i = 1; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++i)
        aside = QStringLiteral("%1.aside%2").arg(path).arg(i);
    FileWrites::Count();
    if (::rename(path.toLocal8Bit().constData(), aside.toLocal8Bit().constData()) != 0) {
        DbLogError(QStringLiteral("The change record %1 does not add up (%2), and it can not be set aside: %3. Nothing was done "
                                  "with it.")
                       .arg(path, reason, SystemText()));
        return;
    }
    DbLogError(QStringLiteral("The change record %1 does not add up: %2. It is kept as %3 and nothing was done with it.")
                   .arg(path, reason, aside));
}

// The canonical form of the folders a change over several folders may name.
QStringList KnownRoots(const QString &folder)
{
    QStringList folders = TSession::AllDatabaseFolders();
    {
        QMutexLocker locker(&KnownFoldersLock());
        folders << KnownFolders();
    }
    QStringList roots;
    for (const QString &known : folders) {
        const QString canonical = QFileInfo(known).canonicalFilePath();
        if (!canonical.isEmpty())
            roots << canonical;
    }
    if (const QString canonical = QFileInfo(folder).canonicalFilePath(); !canonical.isEmpty())
        roots << canonical;
    return roots;
}

// `path` as a folder among the program's own: one of `roots` or below one (links resolved, so a
// link can not lead out); empty when it is none.
QString KnownFolder(const QString &path, const QStringList &roots)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isDir())
        return QString();
    for (const QString &root : roots)
        if (canonical == root || canonical.startsWith(root + u'/'))
            return canonical;
    return QString();
}

// A record or note opened and locked: its writer is gone and the name is still the file.
class TOpenedFile {
public:
    ~TOpenedFile()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    enum TResult { Opened, Busy, Missing, Odd };
    TResult Open(const QString &path, qint64 largest, QString &reason)
    {
        Fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (Fd < 0) {
            if (errno == ELOOP) {
                reason = QStringLiteral("it is a link, not a file");
                return Odd;
            }
            return Missing;
        }
        struct stat info {};
        if (::fstat(Fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            reason = QStringLiteral("it is not a file");
            return Odd;
        }
        if (!LockWhole(Fd))
            return Busy;        // its writer is still at work
        if (!SameFile(Fd, path))
            return Missing;     // finished by its writer, or by another process, meanwhile
        Bytes = ReadAll(Fd, largest);
        if (info.st_size > largest || (Bytes.isEmpty() && info.st_size > 0)) {
            reason = QStringLiteral("it is larger than any the program writes");
            return Odd;
        }
        return Opened;
    }
    int Fd = -1;
    QByteArray Bytes;
};

void RemoveFile(const QString &path, bool durable)
{
    FileWrites::Count();
    ::unlink(path.toLocal8Bit().constData());
    if (durable)
        SyncFolder(Folder(path));
    ::rmdir(Folder(path).toLocal8Bit().constData());
}

// The record locks of the rows a recovery writes, held until it is done.
class TRowLocks {
public:
    ~TRowLocks() { Release(); }
    bool Take(TTableFile &file, qint64 recNo, int waitMs)
    {
        if (std::find(FHeld.begin(), FHeld.end(), std::make_pair(&file, recNo)) != FHeld.end())
            return true;
        if (!(waitMs > 0 ? file.LockRecordWaiting(recNo, waitMs) : file.TryLockRecord(recNo)))
            return false;
        FHeld.emplace_back(&file, recNo);
        return true;
    }
    void Release()
    {
        for (const auto &[file, recNo] : FHeld)
            file->UnlockRecord(recNo);
        FHeld.clear();
    }

private:
    std::vector<std::pair<TTableFile *, qint64>> FHeld;
};

// Records that could not be finished for now (a table busy or damaged, a row held longer than
// the wait) rest a moment before they are looked at again, so that every open and every table
// lock in their folder does not do the work over and log it again.
class TRestingRecords {
public:
    static bool Resting(const QString &path)
    {
        QMutexLocker locker(&Lock());
        const auto it = Records().find(path);
        if (it == Records().end())
            return false;
        struct stat info {};
        if (::lstat(path.toLocal8Bit().constData(), &info) != 0 || info.st_ino != it->second.Inode
            || std::chrono::steady_clock::now() >= it->second.Until) {
            Records().erase(it);
            return false;
        }
        return true;
    }
    static void Rest(const QString &path)
    {
        struct stat info {};
        if (::lstat(path.toLocal8Bit().constData(), &info) != 0)
            return;
        QMutexLocker locker(&Lock());
        Records()[path] = {info.st_ino, std::chrono::steady_clock::now() + std::chrono::seconds(2)};
    }

private:
    struct TRest {
        ino_t Inode = 0;
        std::chrono::steady_clock::time_point Until;
    };
    static QMutex &Lock()
    {
        static QMutex lock;
        return lock;
    }
    static std::map<QString, TRest> &Records()
    {
        static std::map<QString, TRest> records;
        return records;
    }
};

} // namespace TableChangeDetail

bool TTableChangeRecovery::Recover(const QString &path, const QString &folder)
{
    if (TRestingRecords::Resting(path))
        return false;
    QString reason;
    TOpenedFile opened;
    switch (opened.Open(path, LargestRecord, reason)) {
    case TOpenedFile::Opened:
        break;
    case TOpenedFile::Odd:
        SetAside(path, reason);
        return false;
    default:
        return false;
    }
    TLockedFile record;
    record.Adopt(std::exchange(opened.Fd, -1), path);
    TStoredChange change;
    if (!Decode(opened.Bytes, change, reason)) {
        SetAside(path, reason);
        return false;
    }
    const TRecoveringGuard guard;
    const QString what = change.Description.isEmpty() ? QStringLiteral("a change") : change.Description;
    const QString origin = QStringLiteral("%1 (process %2, %3)")
                               .arg(what)
                               .arg(change.Pid)
                               .arg(QDateTime::fromMSecsSinceEpoch(change.MadeMs).toString(Qt::ISODate));

    // The folders: the record's own, and the others only among the program's own.
    const QString own = Folder(Folder(path));
    QStringList folders{own};
    if (change.Folders.size() > 1) {
        const QStringList roots = KnownRoots(folder);
        for (qsizetype i = 1; i < change.Folders.size(); ++i) {
            const QString named = QDir::cleanPath(QDir(own).absoluteFilePath(change.Folders[i]));
            const QString known = KnownFolder(named, roots);
            if (known.isEmpty()) {
                SetAside(path, QStringLiteral("it names the folder %1, which is not one of the program's database folders").arg(named));
                return false;
            }
            if (folders.contains(known) || known == QFileInfo(own).canonicalFilePath()) {
                SetAside(path, QStringLiteral("it names the folder %1 twice").arg(known));
                return false;
            }
            folders << known;
        }
    }

    // The tables: plain files in their folders, each once.
    std::vector<std::unique_ptr<TTable>> tables;
    std::vector<TTable *> present;
    std::vector<bool> missing(change.Tables.size(), false);
    std::vector<std::pair<dev_t, ino_t>> files;
    for (size_t i = 0; i < change.Tables.size(); ++i) {
        const QString table = QDir(folders[qsizetype(change.Tables[i].Folder)]).filePath(change.Tables[i].Name);
        struct stat info {};
        if (::lstat(table.toLocal8Bit().constData(), &info) != 0) {
            missing[i] = true;
        } else if (!S_ISREG(info.st_mode)) {
            SetAside(path, QStringLiteral("its table %1 is a link or not a file").arg(table));
            return false;
        } else if (!FindTableFormat(table)) {
            SetAside(path, QStringLiteral("its table %1 is not a table of a kind the program reads").arg(table));
            return false;
        } else if (std::find(files.begin(), files.end(), std::make_pair(info.st_dev, info.st_ino)) != files.end()) {
            SetAside(path, QStringLiteral("it names the table %1 twice").arg(table));
            return false;
        } else {
            files.emplace_back(info.st_dev, info.st_ino);
        }
        auto opened = std::make_unique<TTable>();
        opened->SetTableName(table);
        tables.push_back(std::move(opened));
    }
    try {
        for (size_t i = 0; i < tables.size(); ++i)
            if (!missing[i]) {
                tables[i]->Open();
                present.push_back(tables[i].get());
            }
    } catch (const std::exception &error) {
        DbLogError(QStringLiteral("A change that was cut short, %1, waits to be finished: %2").arg(origin, QString::fromUtf8(error.what())));
        TRestingRecords::Rest(path);
        return false;
    }

    // Every image of its table's size, every number within its table.
    std::vector<qint64> appends(change.Tables.size(), 0);
    for (const TStoredRow &row : change.Rows)
        appends[row.Table] += row.Kind == KindAppend;
    for (size_t i = 0; i < change.Rows.size(); ++i) {
        const TStoredRow &row = change.Rows[i];
        if (missing[row.Table])
            continue;
        TTableFile &file = *tables[row.Table]->File();
        const qsizetype size = row.Kind == KindAppend ? row.New.size() : row.Old.size();
        if (size != file.RecordSize()) {
            SetAside(path, QStringLiteral("its row %1 has %2 bytes for the table %3, whose records have %4")
                               .arg(i + 1)
                               .arg(size)
                               .arg(file.FileName())
                               .arg(file.RecordSize()));
            return false;
        }
        if (FindsByContent(file))
            continue;
        const qint64 count = file.RecordCount();
        const bool fits = row.Kind == KindAppend ? row.RecNo >= 1 && row.RecNo <= count + appends[row.Table]
                                                 : row.RecNo >= 1 && row.RecNo <= count;
        if (!fits) {
            SetAside(path, QStringLiteral("its row %1 names record %2 of the table %3, which holds %4")
                               .arg(i + 1)
                               .arg(row.RecNo)
                               .arg(file.FileName())
                               .arg(count));
            return false;
        }
    }

    // The rows' locks first, as a writer takes them (a program holding one writes it back and
    // lets go), then the tables'.
    TRowLocks rowLocks;
    const auto waitMs = [deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TSession::Default().LockWaitMs())] {
        return int(std::max<qint64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count()));
    };
    const auto lockRows = [&](bool wait) {
        for (const TStoredRow &row : change.Rows) {
            if (missing[row.Table])
                continue;
            TTableFile &file = *tables[row.Table]->File();
            // A Paradox row by where its key (or content) is now: its editor locks it there.
            qint64 recNo = row.RecNo;
            if (FindsByContent(file)) {
                recNo = row.Kind == KindDelete ? 0 : FindRecord(file, row.New);
                if (recNo == 0 && row.Kind != KindAppend)
                    recNo = FindRecord(file, row.Old);
            }
            if (recNo <= 0 || recNo > file.RecordCount())
                continue;
            if (!rowLocks.Take(file, recNo, wait ? std::max(1, waitMs()) : 0))
                return QStringLiteral("record %1 of %2 is held by another program").arg(recNo).arg(file.FileName());
        }
        return QString();
    };
    if (const QString busy = lockRows(true); !busy.isEmpty()) {
        DbLogError(QStringLiteral("A change that was cut short, %1, waits to be finished: %2.").arg(origin, busy));
        TRestingRecords::Rest(path);
        return false;
    }
    try {
        LockTables(present);
    } catch (const std::exception &error) {
        DbLogError(QStringLiteral("A change that was cut short, %1, waits to be finished: %2").arg(origin, QString::fromUtf8(error.what())));
        TRestingRecords::Rest(path);
        return false;
    }

    const auto recorded = [&](bool on) {
        for (TTable *table : present)
            table->File()->SetRecorded(on);
    };
    const auto unlockTables = [&] {
        for (TTable *table : present)
            table->UnlockTable();
    };
    QStringList tillNotes;
    bool takenBack = false;
    qint64 writtenNow = 0, takenNow = 0;
    try {
        recorded(true);
        for (TTable *table : present)
            table->RefreshForChange();
        // Rows that another program appended up to meanwhile.
        if (const QString busy = lockRows(false); !busy.isEmpty())
            throw EDBEngineError(TDbErrorCode::RecordLocked, busy + u'.', QString());

        std::vector<TRowState> states(change.Rows.size());
        for (size_t i = 0; i < change.Rows.size(); ++i) {
            TStoredRow &row = change.Rows[i];
            states[i].Verdict = missing[row.Table] ? TVerdict::Gone : Judge(*tables[row.Table]->File(), row);
        }
        Decide(states, [&](size_t i) {
            const TStoredRow &row = change.Rows[i];
            TTableFile &file = *tables[row.Table]->File();
            return OwnRowEdited(file, file.Record(row.RecNo), row.New);
        });
        for (size_t i = 0; i < states.size(); ++i) {
            const TStoredRow &row = change.Rows[i];
            if (states[i].Kept)
                tillNotes << QStringLiteral("row %1 (%2 of %3) was written by another program %4 the change")
                                 .arg(i + 1)
                                 .arg(row.Kind == KindAppend ? QStringLiteral("a new record") : QStringLiteral("record %1").arg(row.RecNo))
                                 .arg(QFileInfo(change.Tables[row.Table].Name).fileName())
                                 .arg(states[i].Written ? QStringLiteral("after") : QStringLiteral("before"));
            if (states[i].Verdict == TVerdict::Gone || (states[i].Verdict == TVerdict::Changed && !states[i].Written))
                takenBack = true;
        }

        std::vector<TRowWriter::TTarget> targets;
        std::vector<size_t> rowOf;
        for (size_t i = 0; i < change.Rows.size(); ++i) {
            const TStoredRow &row = change.Rows[i];
            if (missing[row.Table])
                continue;
            // Finishing writes what is not there; taking back undoes what is, but for rows
            // another program wrote since, whose bytes stay.
            if (takenBack ? !states[i].Written || (states[i].Kept && row.Kind != KindAppend) : states[i].Written)
                continue;
            TRowWriter::TTarget target;
            target.Table = tables[row.Table].get();
            target.Kind = row.Kind;
            target.RecNo = row.RecNo;
            target.Old = &row.Old;
            target.New = &row.New;
            target.Written = row.RecNo;
            target.Done = takenBack;
            targets.push_back(target);
            rowOf.push_back(i);
        }
        TRowWriter writer;
        if (!takenBack) {
            // New dBASE rows go behind the last record, each where the record says once it is
            // written again: a recovery killed after them finds them there, whoever appended since.
            std::map<TTable *, qint64> next;
            bool moved = false;
            for (TRowWriter::TTarget &target : targets) {
                if (target.Kind != KindAppend || FindsByContent(*target.Table->File()))
                    continue;
                auto it = next.find(target.Table);
                if (it == next.end())
                    it = next.emplace(target.Table, target.Table->File()->RecordCount() + 1).first;
                moved = moved || target.RecNo != it->second;
                target.RecNo = it->second++;
            }
            if (moved) {
                for (size_t k = 0; k < targets.size(); ++k)
                    change.Rows[rowOf[k]].RecNo = targets[k].RecNo;
                record.Write(path, Encode(change), true);
            }
            writer.Write(targets);
            writtenNow = qint64(targets.size());
        } else {
            // A row that can not take the change (another program wrote its bytes before the
            // change reached it, or it is gone): what of the change was written is taken back.
            if (!writer.TakeBack(targets))
                throw EDBEngineError(TDbErrorCode::IoError, QStringLiteral("A row of it could not be taken back."), QString());
            for (TTable *table : present)
                table->File()->MarkEnd();
            takenNow = qint64(targets.size());
        }
        NotifyAll(writer.Events);
        // Rows killed before the index files took their keys (kept back under the lock): the
        // files are built again.
        for (TTable *table : present) {
            if (!table->File()->CheckIndexFiles().isEmpty())
                table->RepairIndexFiles();
            table->File()->WriteKeptBack();
        }
        // On the disk before the record goes.
        SyncTables(present);
        recorded(false);
    } catch (const std::exception &error) {
        recorded(false);
        unlockTables();
        DbLogError(QStringLiteral("A change that was cut short, %1, could not be finished: %2").arg(origin, QString::fromUtf8(error.what())));
        TRestingRecords::Rest(path);
        return false;
    }
    unlockTables();
    rowLocks.Release();

    const QString tills = tillNotes.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(tillNotes.join(QStringLiteral("; ")));
    if (takenBack)
        DbLogError(QStringLiteral("A change that was cut short, %1, is taken back: a row of it was changed by another program "
                                  "before the change reached it, or is gone; %2 rows written before were taken back%3.")
                       .arg(origin)
                       .arg(takenNow)
                       .arg(tills));
    else
        DbLogError(QStringLiteral("A change that was cut short, %1, is finished: %2 of its %3 rows were written now%4.")
                       .arg(origin)
                       .arg(writtenNow)
                       .arg(change.Rows.size())
                       .arg(tills));

    // The notes in the other folders, then the record.
    const QString name = QFileInfo(path).completeBaseName();
    for (qsizetype i = 1; i < folders.size(); ++i)
        RemoveFile(QDir(TableChanges::RecordFolder(folders[i])).filePath(name + QStringLiteral(".ref")), false);
    record.Remove(true);
    return true;
}

namespace TableChangeDetail {

// A note in another folder of a change: it names the folder of its record, whose name it shares.
int FollowNote(const QString &folder, const QString &note)
{
    QString reason;
    TOpenedFile opened;
    switch (opened.Open(note, LargestNote, reason)) {
    case TOpenedFile::Opened:
        break;
    case TOpenedFile::Odd:
        SetAside(note, reason);
        return 0;
    default:
        return 0;
    }
    const QString named = QString::fromUtf8(opened.Bytes);
    const QString recordFolder = named.isEmpty() || named.contains(QChar(0))
                                     ? QString()
                                     : KnownFolder(QDir::cleanPath(QDir(folder).absoluteFilePath(named)), KnownRoots(QString()));
    if (recordFolder.isEmpty()) {
        SetAside(note, QStringLiteral("it names \"%1\", which is not one of the program's database folders").arg(named.left(200)));
        return 0;
    }
    const QString record =
        QDir(TableChanges::RecordFolder(recordFolder)).filePath(QFileInfo(note).completeBaseName() + QStringLiteral(".chg"));
    struct stat info {};
    if (::lstat(record.toLocal8Bit().constData(), &info) != 0) {
        // The change was finished, or never began.
        RemoveFile(note, false);
        return 0;
    }
    if (TTableChangeRecovery::Recover(record, folder))
        return 1;
    // A record set aside leaves its note with nothing to lead to.
    if (::lstat(record.toLocal8Bit().constData(), &info) != 0)
        RemoveFile(note, false);
    return 0;
}

// A temporary record or note whose writer is gone: the change had not begun.
void Sweep(const QString &path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ELOOP)
            ::unlink(path.toLocal8Bit().constData());
        return;
    }
    if (LockWhole(fd) && SameFile(fd, path))
        ::unlink(path.toLocal8Bit().constData());
    ::close(fd);
}

// Says once per process that a folder of records is not one.
void ReportOddFolder(const QString &records)
{
    static QMutex lock;
    static QSet<QString> reported;
    QMutexLocker locker(&lock);
    if (reported.contains(records))
        return;
    reported.insert(records);
    DbLogError(QStringLiteral("%1 is not a folder (a link, or a file); nothing in it is read as a change record.").arg(records));
}

} // namespace TableChangeDetail

namespace TableChanges {

QString RecordFolder(const QString &tableFolder)
{
    return QDir(tableFolder).filePath(QString::fromLatin1(FolderName));
}

bool Pending(const QString &folder)
{
    if (Recovering > 0)
        return false;
    struct stat info {};
    if (::lstat(RecordFolder(folder).toLocal8Bit().constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    const QDir records(RecordFolder(folder));
    for (const QString &name : records.entryList({QStringLiteral("*.chg"), QStringLiteral("*.ref")}, QDir::Files | QDir::System))
        if (!name.endsWith(QLatin1String(".chg")) || !TRestingRecords::Resting(records.filePath(name)))
            return true;
    return false;
}

void AddKnownFolder(const QString &folder)
{
    QMutexLocker locker(&KnownFoldersLock());
    if (!KnownFolders().contains(folder))
        KnownFolders() << folder;
}

int RecoverFolder(const QString &folder)
{
    if (Recovering > 0)
        return 0;
    const QString records = RecordFolder(folder);
    struct stat info {};
    if (::lstat(records.toLocal8Bit().constData(), &info) != 0)
        return 0;
    if (!S_ISDIR(info.st_mode)) {
        ReportOddFolder(records);
        return 0;
    }
    int finished = 0;
    const QDir dir(records);
    const QDir::Filters files = QDir::Files | QDir::System | QDir::Hidden;
    for (const QString &name : dir.entryList({QStringLiteral("*.tmp")}, files))
        Sweep(dir.filePath(name));
    for (const QString &name : dir.entryList({QStringLiteral("*.ref")}, files))
        finished += FollowNote(folder, dir.filePath(name));
    for (const QString &name : dir.entryList({QStringLiteral("*.chg")}, files))
        finished += TTableChangeRecovery::Recover(dir.filePath(name), folder);
    ::rmdir(records.toLocal8Bit().constData());
    return finished;
}

} // namespace TableChanges
