#include "platform/db/TableChange.h"

#include "platform/db/DbError.h"
#include "platform/db/DbLog.h"
#include "platform/db/PosixFile.h"
#include "platform/db/Table.h"
#include "platform/db/TableFile.h"
#include "platform/db/WriteObserver.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace TableChangeDetail {

enum TKind : quint8 { KindAppend = 1, KindModify = 2, KindDelete = 3 };

const char RecordMagic[] = "TALLRIC-CHANGE-1";
const char FolderName[] = ".tallric-changes";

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

QByteArray ReadAll(int fd)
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
        if (n == 0)
            return bytes;
        bytes.append(buffer, n);
    }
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
// content; 0 when there is none.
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
    return std::memcmp(record + 1, image.constData() + 1, size_t(image.size() - 1)) == 0;
}

QString Folder(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

// --- the change record on disk -----------------------------------------------------------------

struct TStoredRow {
    quint8 Kind = 0;
    quint32 Table = 0;
    qint64 RecNo = 0;       // dBASE: the record's number (for an append the one it gets)
    QByteArray Old;
    QByteArray New;
};

struct TStoredChange {
    QString Description;
    qint64 Pid = 0;
    QDateTime Made;
    QStringList Tables;
    std::vector<TStoredRow> Rows;
};

// A path as the record (or note) in `folder` stores it: relative to that folder, so that the
// record still leads to its tables where the folder tree is mounted or copied elsewhere (another
// station's mount of the share). A path read from one is made whole again the same way; an
// absolute one stays as it is.
QString StoredPath(const QString &folder, const QString &path)
{
    return QDir(folder).relativeFilePath(path);
}
QString ReadPath(const QString &folder, const QString &stored)
{
    return QDir::cleanPath(QDir(folder).absoluteFilePath(stored));
}

// The record as it is stored in `folder`.
QByteArray Encode(const TStoredChange &change, const QString &folder)
{
    QStringList tables;
    for (const QString &table : change.Tables)
        tables << StoredPath(folder, table);
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << change.Description << change.Pid << change.Made << tables << quint32(change.Rows.size());
        for (const TStoredRow &row : change.Rows)
            out << row.Kind << row.Table << row.RecNo << row.Old << row.New;
    }
    QByteArray bytes(RecordMagic, sizeof RecordMagic - 1);
    bytes += QCryptographicHash::hash(body, QCryptographicHash::Sha1);
    bytes += body;
    return bytes;
}

bool Decode(const QByteArray &bytes, const QString &folder, TStoredChange &change)
{
    const int magic = int(sizeof RecordMagic - 1);
    const int hash = 20;
    if (bytes.size() < magic + hash || !bytes.startsWith(QByteArray(RecordMagic, magic)))
        return false;
    const QByteArray body = bytes.mid(magic + hash);
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha1) != bytes.mid(magic, hash))
        return false;
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 rows = 0;
    in >> change.Description >> change.Pid >> change.Made >> change.Tables >> rows;
    for (quint32 i = 0; i < rows && in.status() == QDataStream::Ok; ++i) {
        TStoredRow row;
        in >> row.Kind >> row.Table >> row.RecNo >> row.Old >> row.New;
        if (row.Table >= quint32(change.Tables.size()) || row.Kind < KindAppend || row.Kind > KindDelete)
            return false;
        change.Rows.push_back(std::move(row));
    }
    for (QString &table : change.Tables)
        table = ReadPath(folder, table);
    return in.status() == QDataStream::Ok && change.Rows.size() == rows;
}

void MakeFolder(const QString &folder)
{
    if (::mkdir(folder.toLocal8Bit().constData(), 0777) != 0 && errno != EEXIST)
        throw EDBEngineError(TDbErrorCode::IoError,
                             QStringLiteral("The folder of change records can not be made: %1.").arg(SystemText()), folder);
}

// A file of the record (the record itself, or a note in another folder that points at it), made
// whole under a temporary name and then renamed, locked by the writer for as long as the change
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
    // Writes `bytes` as `path` (a folder that another process removed meanwhile is made again).
    void Write(const QString &path, const QByteArray &bytes, bool flush)
    {
        const QString temporary = path + QStringLiteral(".tmp");
        const QByteArray native = temporary.toLocal8Bit();
        for (int attempt = 0;; ++attempt) {
            MakeFolder(Folder(path));
            FileWrites::Count();
            FFd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (FFd >= 0 || errno != ENOENT || attempt == 4)
                break;
        }
        if (FFd < 0)
            throw EDBEngineError(TDbErrorCode::IoError, QStringLiteral("The change record can not be made: %1.").arg(SystemText()),
                                 temporary);
        FPath = temporary;
        if (!LockWhole(FFd) || !WriteAll(FFd, bytes) || (flush && ::fdatasync(FFd) != 0)) {
            const QString reason = SystemText();
            Remove();
            throw EDBEngineError(TDbErrorCode::IoError, QStringLiteral("The change record can not be written: %1.").arg(reason),
                                 temporary);
        }
        FileWrites::Count();
        if (::rename(native.constData(), path.toLocal8Bit().constData()) != 0) {
            const QString reason = SystemText();
            Remove();
            throw EDBEngineError(TDbErrorCode::IoError, QStringLiteral("The change record can not be written: %1.").arg(reason), path);
        }
        FPath = path;
    }
    void Remove()
    {
        if (FPath.isEmpty())
            return;
        FileWrites::Count();
        ::unlink(FPath.toLocal8Bit().constData());
        // The folder goes when it is empty, so that an open of a table looks no further.
        ::rmdir(Folder(FPath).toLocal8Bit().constData());
        FPath.clear();
        Close();
    }

private:
    int FFd = -1;
    QString FPath;
};

// The files of one change record: the record beside the first table, a note in each other folder.
class TRecordFiles {
public:
    void Write(const TStoredChange &change)
    {
        const QString name = QStringLiteral("%1-%2-%3")
                                 .arg(change.Pid)
                                 .arg(QDateTime::currentMSecsSinceEpoch())
                                 .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        QStringList folders;
        for (const QString &table : change.Tables)
            if (!folders.contains(Folder(table)))
                folders << Folder(table);
        const QString record = QDir(TableChanges::RecordFolder(folders.first())).filePath(name + QStringLiteral(".chg"));
        // The notes first: a note without its record is a change that never began.
        for (qsizetype i = 1; i < folders.size(); ++i) {
            FFiles.push_back(std::make_unique<TLockedFile>());
            const QString notes = TableChanges::RecordFolder(folders[i]);
            FFiles.back()->Write(QDir(notes).filePath(name + QStringLiteral(".ref")), StoredPath(notes, record).toUtf8(), false);
        }
        FFiles.insert(FFiles.begin(), std::make_unique<TLockedFile>());
        FFiles.front()->Write(record, Encode(change, Folder(record)), true);
    }
    // The record first: a note without its record is stale.
    void Remove()
    {
        for (auto &file : FFiles)
            file->Remove();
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

TTableChange::TTableChange(const QString &description) : FDescription(description)
{
}

TTableChange::~TTableChange()
{
    Release();
}

bool TTableChange::IsEmpty() const
{
    return FRows.empty();
}

int TTableChange::RowCount() const
{
    return int(FRows.size());
}

TTableChange::TRow *TTableChange::Staged(const TTable &table, qint64 recNo) const
{
    return FStaged.value(qMakePair(&table, recNo), nullptr);
}

void TTableChange::Post(TTable &table)
{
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
    if (table.State() == dsEdit || table.State() == dsInsert)
        table.Cancel();
    if (table.RecNo() <= 0)
        throw EDBEngineError(TDbErrorCode::General, QStringLiteral("Cannot perform this operation on an empty dataset."),
                             table.FullPath());
    Delete(table, table.RecNo());
}

void TTableChange::Delete(TTable &table, qint64 recNo)
{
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
    Release();
}

void TTableChange::AfterCommit(std::function<void()> work)
{
    FAfterCommit.push_back(std::move(work));
}

void TTableChange::Release()
{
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

void TTableChange::Commit()
{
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
            stored.Made = QDateTime::currentDateTime();
            for (TTable *table : tables)
                stored.Tables << QFileInfo(table->File()->FileName()).absoluteFilePath();
            for (const TRowWriter::TTarget &target : targets) {
                TStoredRow row;
                row.Kind = target.Kind;
                row.Table = quint32(std::find(tables.begin(), tables.end(), target.Table) - tables.begin());
                row.RecNo = target.RecNo;
                row.Old = *target.Old;
                row.New = *target.New;
                stored.Rows.push_back(std::move(row));
            }
            record.Write(stored);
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
            unrecorded();
        } catch (...) {
            bool whole = writer.TakeBack(targets);
            for (TTable *table : tables)
                try {
                    table->File()->MarkEnd();
                    table->File()->WriteKeptBack();
                } catch (const std::exception &) {
                    whole = false;
                }
            unrecorded();
            if (whole)
                record.Remove();
            else
                record.Abandon();   // the next open finishes it
            throw;
        }
        record.Remove();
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
    // Finishes the change of the record at `path`; false when it is under way elsewhere or must wait.
    static bool Recover(const QString &path);

private:
    enum TState { Pending, Written, Conflict };
    // Where a row stands now. Another program may have written the row since the kill: a change
    // of a record is judged by the bytes it changes, and `row`'s images take over the rest of the
    // record as it is now, so that finishing or taking back keeps what the other program wrote.
    static TState StateOf(TTableFile &file, TStoredRow &row);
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

} // namespace TableChangeDetail

TTableChangeRecovery::TState TTableChangeRecovery::StateOf(TTableFile &file, TStoredRow &row)
{
    const int size = file.RecordSize();
    const bool byContent = FindsByContent(file);
    if (row.Kind == KindAppend) {
        if (byContent) {
            const qint64 recNo = FindRecord(file, row.New);
            if (recNo == 0)
                return Pending;
            return SameRecord(file, recNo, row.New) || file.PrimaryKeyLength() == 0 ? Written : Conflict;
        }
        return row.RecNo <= file.RecordCount() && SameBesidesMark(file.Record(row.RecNo), row.New) ? Written : Pending;
    }
    if (row.Kind == KindDelete) {
        if (byContent)
            return FindRecord(file, row.Old) == 0 ? Written : Pending;
        if (row.RecNo > file.RecordCount())
            return Conflict;
        return file.IsDeleted(file.Record(row.RecNo)) ? Written : Pending;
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
        return Conflict;
    const char *now = file.Record(recNo);
    const TState state = SameIn(now, row.New, ranges) ? Written : SameIn(now, row.Old, ranges) ? Pending : Conflict;
    if (state != Conflict) {
        const QByteArray current(now, size);
        row.New = Merged(now, size, row.New, ranges);
        row.Old = Merged(now, size, row.Old, ranges);
        // Found by content from here on: the images must be what the record holds.
        if (state == Written)
            row.New = current;
        else
            row.Old = current;
    }
    return state;
}

bool TTableChangeRecovery::Recover(const QString &path)
{
    const QByteArray native = path.toLocal8Bit();
    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;       // finished by someone else meanwhile
    struct TCloser {
        int Fd;
        ~TCloser() { ::close(Fd); }
    } closer{fd};
    if (!LockWhole(fd))
        return false;       // its writer is still at work
    TStoredChange change;
    if (!Decode(ReadAll(fd), Folder(path), change)) {
        // Only the disk can spoil a record that was renamed into place whole.
        const QString aside = path + QStringLiteral(".damaged");
        ::rename(native.constData(), aside.toLocal8Bit().constData());
        DbLogError(QStringLiteral("The change record %1 does not read; it is kept as %2 and nothing was done with it.").arg(path, aside));
        return false;
    }
    const TRecoveringGuard guard;
    const QString what = change.Description.isEmpty() ? QStringLiteral("a change") : change.Description;
    const QString origin = QStringLiteral("%1 (process %2, %3)").arg(what).arg(change.Pid).arg(change.Made.toString(Qt::ISODate));

    std::vector<std::unique_ptr<TTable>> tables;
    std::vector<TTable *> present;
    std::vector<bool> missing(size_t(change.Tables.size()), false);
    try {
        for (qsizetype i = 0; i < change.Tables.size(); ++i) {
            auto table = std::make_unique<TTable>();
            table->SetTableName(change.Tables[i]);
            if (!QFileInfo::exists(change.Tables[i])) {
                missing[size_t(i)] = true;
            } else {
                table->Open();
                present.push_back(table.get());
            }
            tables.push_back(std::move(table));
        }
        LockTables(present);
    } catch (const std::exception &error) {
        DbLogError(QStringLiteral("A change that was cut short, %1, waits to be finished: %2").arg(origin, QString::fromUtf8(error.what())));
        return false;
    }

    int written = 0, conflicts = 0;
    std::vector<TState> states;
    const auto recorded = [&](bool on) {
        for (TTable *table : present)
            table->File()->SetRecorded(on);
    };
    try {
        recorded(true);
        for (TTable *table : present)
            table->RefreshForChange();
        for (TStoredRow &row : change.Rows) {
            const TState state = missing[row.Table] ? Conflict : StateOf(*tables[row.Table]->File(), row);
            states.push_back(state);
            written += state == Written;
            conflicts += state == Conflict;
        }
        std::vector<TRowWriter::TTarget> targets;
        for (size_t i = 0; i < change.Rows.size(); ++i) {
            const TStoredRow &row = change.Rows[i];
            if (missing[row.Table])
                continue;
            TRowWriter::TTarget target;
            target.Table = tables[row.Table].get();
            target.Kind = row.Kind;
            target.RecNo = row.RecNo;
            target.Old = &row.Old;
            target.New = &row.New;
            target.Written = row.RecNo;
            target.Done = states[i] == Written;
            if (conflicts == 0 && target.Done)
                continue;
            targets.push_back(target);
        }
        TRowWriter writer;
        if (conflicts == 0) {
            writer.Write(targets);
            DbLogError(QStringLiteral("A change that was cut short, %1, is finished: %2 of its %3 rows were written now.")
                           .arg(origin)
                           .arg(change.Rows.size() - size_t(written))
                           .arg(change.Rows.size()));
        } else {
            // A row that another program changed since (or a table that is gone) can not take the
            // change: what of it was written is taken back, so the tables hold none of it.
            writer.TakeBack(targets);
            for (TTable *table : present)
                table->File()->MarkEnd();
            DbLogError(QStringLiteral("A change that was cut short, %1, is taken back: %2 of its rows were changed by another "
                                      "program since or their table is gone; %3 rows written before were taken back.")
                           .arg(origin)
                           .arg(conflicts)
                           .arg(written));
        }
        NotifyAll(writer.Events);
        // Rows killed before the index files took their keys (kept back under the lock): the
        // files are built again.
        for (TTable *table : present) {
            if (!table->File()->CheckIndexFiles().isEmpty())
                table->RepairIndexFiles();
            table->File()->WriteKeptBack();
        }
        recorded(false);
    } catch (const std::exception &error) {
        recorded(false);
        for (TTable *table : present)
            table->UnlockTable();
        DbLogError(QStringLiteral("A change that was cut short, %1, could not be finished: %2").arg(origin, QString::fromUtf8(error.what())));
        return false;
    }
    for (TTable *table : present)
        table->UnlockTable();

    // The notes in the other folders, then the record.
    const QString name = QFileInfo(path).completeBaseName();
    QStringList folders;
    for (const QString &table : change.Tables)
        if (!folders.contains(Folder(table)))
            folders << Folder(table);
    for (qsizetype i = 1; i < folders.size(); ++i) {
        const QString note = QDir(TableChanges::RecordFolder(folders[i])).filePath(name + QStringLiteral(".ref"));
        ::unlink(note.toLocal8Bit().constData());
        ::rmdir(TableChanges::RecordFolder(folders[i]).toLocal8Bit().constData());
    }
    ::unlink(native.constData());
    ::rmdir(Folder(path).toLocal8Bit().constData());
    return true;
}

namespace TableChanges {

QString RecordFolder(const QString &tableFolder)
{
    return QDir(tableFolder).filePath(QString::fromLatin1(FolderName));
}

int RecoverFolder(const QString &folder)
{
    if (Recovering > 0)
        return 0;
    const QString records = RecordFolder(folder);
    struct stat info {};
    if (::stat(records.toLocal8Bit().constData(), &info) != 0)
        return 0;
    int finished = 0;
    const QDir dir(records);
    for (const QString &name : dir.entryList({QStringLiteral("*.tmp")}, QDir::Files)) {
        // A record or note its writer never finished: the change had not begun.
        const QByteArray native = dir.filePath(name).toLocal8Bit();
        const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (LockWhole(fd))
            ::unlink(native.constData());
        ::close(fd);
    }
    for (const QString &name : dir.entryList({QStringLiteral("*.ref")}, QDir::Files)) {
        const QByteArray native = dir.filePath(name).toLocal8Bit();
        const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (LockWhole(fd)) {
            const QString stored = QString::fromUtf8(ReadAll(fd));
            const QString record = stored.isEmpty() ? QString() : ReadPath(records, stored);
            if (record.isEmpty() || !QFileInfo::exists(record))
                ::unlink(native.constData());
            else
                finished += TTableChangeRecovery::Recover(record);
        }
        ::close(fd);
    }
    for (const QString &name : dir.entryList({QStringLiteral("*.chg")}, QDir::Files))
        finished += TTableChangeRecovery::Recover(dir.filePath(name));
    ::rmdir(records.toLocal8Bit().constData());
    return finished;
}

} // namespace TableChanges
