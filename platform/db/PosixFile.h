#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

// A file opened with open(2), read and written at positions, with byte-range locks on its open
// file description (F_OFD_SETLK): two handles on one file, even in one process, lock against each
// other, and closing one handle never drops the locks of another. Errors raise EDBEngineError
// naming the file.
class TPosixFile {
public:
    TPosixFile() = default;
    ~TPosixFile();
    TPosixFile(const TPosixFile &) = delete;
    TPosixFile &operator=(const TPosixFile &) = delete;

    enum class TAccess { ReadOnly, ReadWrite };
    // Opens an existing file; TableNotFound when it does not exist.
    void Open(const QString &path, TAccess access);
    // Creates the file, replacing one that exists.
    void Create(const QString &path);
    void Close();
    bool IsOpen() const { return FFd >= 0; }
    bool IsWritable() const { return FWritable; }
    const QString &Path() const { return FPath; }

    qint64 Size() const;
    // What changes whenever anyone writes the file: its size and its change and modification
    // times, to the nanosecond the file system keeps.
    struct TStamp {
        qint64 Size = -1;
        qint64 Modified = 0;
        qint64 Changed = 0;
        qint64 Links = 0;       // names the file has; 0 once it was removed
        bool operator==(const TStamp &) const = default;
    };
    TStamp Stamp() const;
    // The file itself (device and inode), whatever name or handle it was opened by.
    struct TIdentity {
        quint64 Device = 0;
        quint64 Inode = 0;
        bool operator==(const TIdentity &) const = default;
    };
    TIdentity Identity() const;
    // Reads up to `length` bytes at `offset`; returns how many were read (fewer at the end).
    qint64 ReadAt(qint64 offset, char *buffer, qint64 length) const;
    QByteArray ReadAt(qint64 offset, qint64 length) const;
    // Writes all bytes at `offset` with one positioned write (repeated only if the system splits it).
    void WriteAt(qint64 offset, const char *data, qint64 length);
    void WriteAt(qint64 offset, const QByteArray &data) { WriteAt(offset, data.constData(), data.size()); }
    void Truncate(qint64 length);
    // Writes `bytes` as the whole content of `path`: in place when it exists, so that other
    // programs holding it open read the new content.
    static void WriteWhole(const QString &path, const QByteArray &bytes);
    // Makes what was written reach the disk (fdatasync); throws IoError when it can not.
    void Sync();
    static void SyncPath(const QString &path);

    enum class TLockKind { Shared, Exclusive };
    // Takes the lock without waiting; false when another handle holds a conflicting one.
    bool TryLock(qint64 offset, qint64 length, TLockKind kind);
    // Takes the lock, waiting up to `waitMs` for a conflicting one to go (F_OFD_SETLKW, woken by a
    // timer of this thread at the deadline): the lock is had the moment its holder lets go, however
    // briefly. False when it was still held at the deadline.
    bool Lock(qint64 offset, qint64 length, TLockKind kind, int waitMs);
    void Unlock(qint64 offset, qint64 length);

private:
    int FFd = -1;
    bool FWritable = false;
    QString FPath;
};

// Every write of a file through this layer (a positioned write, a truncation, a creation) and of
// a change record is counted here. The kill harness of the tests sets a limit: the process then
// ends itself, as if killed, just before its n-th write, so that a test can end a writer at
// every single write in turn. Or it looks at the files before each write: a killed writer leaves
// nothing but its files, so what they hold then is what a kill there would leave.
namespace FileWrites {

constexpr int KilledExitCode = 86;
// The process ends (_exit(KilledExitCode)) before its `nth` write from now on; 0 lifts the limit.
void EndProcessBefore(qint64 nth);
// `look` is called before each write from now on (it must write through nothing that counts);
// an empty one ends that.
void LookBeforeEach(std::function<void()> look);
// Called before each write: counts it, and ends the process when the limit is reached.
void Count();
// The writes counted since the process started.
qint64 Counted();

} // namespace FileWrites

// The bytes read through this layer since the process started, so that a test can tell how much
// of a file a read took.
namespace FileReads {

qint64 Counted();

} // namespace FileReads
