/*
 * Wraps a Linux file descriptor for positioned reads and writes and for byte-range locks between
 * handles, and turns system errors into EDBEngineError. Creations, positioned writes and
 * truncations pass through FileWrites::Count before they touch the file, so a test can end the
 * process or look at the files between two of them; reads add to a separate total. A lock is first
 * tried without waiting; a timed wait then sleeps in the kernel until the lock comes or a timer
 * signal of the waiting thread breaks it off. A handle must be open before it is read, written,
 * measured or locked.
 */
#include "platform/db/PosixFile.h"

#include "platform/db/DbError.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace PosixFileDetail {

// Reads errno as it stands, so it must be called before another system call can change it.
QString SystemText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

struct flock ByteRange(short type, qint64 offset, qint64 length)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(offset);
    lock.l_len = off_t(length);
    // The F_OFD commands refuse a lock whose l_pid is not 0.
    lock.l_pid = 0;
    return lock;
}

// The signal that ends a lock wait at its deadline. It is delivered only to a thread inside that
// wait: every other time the waiting thread keeps it blocked, and what is left pending when the
// wait ends is taken away.
int WakeSignal()
{
    return SIGRTMIN + 3;
}

// Does nothing, yet has to exist: an ignored signal would not interrupt fcntl, and the default
// action would end the process.
void Woken(int)
{
}

// A signal handler belongs to the whole process, so the first Lock that has to wait installs it
// for all threads.
void InstallWakeHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = &Woken;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;    // no SA_RESTART: the wait must return with EINTR
        ::sigaction(WakeSignal(), &action, nullptr);
    });
}

// The kernel wants tv_nsec below one second: 1500 ms becomes 1 s and 500000000 ns.
timespec Span(std::chrono::nanoseconds span)
{
    timespec t {};
    t.tv_sec = time_t(span.count() / 1000000000);
    t.tv_nsec = long(span.count() % 1000000000);
    return t;
}

} // namespace PosixFileDetail

namespace FileWrites {

namespace {
std::atomic<qint64> WritesCounted{0};
// The count at which the process ends, not a distance to it; 0 means no limit.
std::atomic<qint64> EndBefore{0};
std::function<void()> &Look()
{
    static std::function<void()> look;
    return look;
}
} // namespace

void EndProcessBefore(qint64 nth)
{
    // With 10 writes counted, nth = 3 stores 13: writes 11 and 12 go through and the process ends
    // before the 13th.
    EndBefore.store(nth <= 0 ? 0 : WritesCounted.load() + nth, std::memory_order_relaxed);
}

void LookBeforeEach(std::function<void()> look)
{
    Look() = std::move(look);
}

void Count()
{
    const qint64 n = WritesCounted.fetch_add(1, std::memory_order_relaxed) + 1;
    const qint64 limit = EndBefore.load(std::memory_order_relaxed);
    // _exit skips destructors, exit handlers and stdio flushing, as a kill would. The limit is
    // tested before the look, so the write that ends the process is not looked at.
    if (limit != 0 && n >= limit)
        ::_exit(KilledExitCode);
    if (Look())
        Look()();
}

qint64 Counted()
{
    return WritesCounted.load(std::memory_order_relaxed);
}

} // namespace FileWrites

namespace FileReads {

namespace {
std::atomic<qint64> BytesRead{0};
} // namespace

qint64 Counted()
{
    return BytesRead.load(std::memory_order_relaxed);
}

} // namespace FileReads

TPosixFile::~TPosixFile()
{
    Close();
}

void TPosixFile::Open(const QString &path, TAccess access)
{
    // Opening again drops the old descriptor, and with it the locks held through it.
    Close();
    const QByteArray native = path.toLocal8Bit();
    // O_CLOEXEC keeps a started program from inheriting the descriptor, which would hold this
    // handle's locks after Close.
    const int flags = (access == TAccess::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    FFd = ::open(native.constData(), flags);
    if (FFd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            throw EDBEngineError(TDbErrorCode::TableNotFound, QStringLiteral("The file does not exist."), path);
        throw EDBEngineError(error == EACCES || error == EROFS ? TDbErrorCode::ReadOnly : TDbErrorCode::IoError,
                             QStringLiteral("The file can not be opened: %1.").arg(PosixFileDetail::SystemText()), path);
    }
    FWritable = access == TAccess::ReadWrite;
    FPath = path;
}

void TPosixFile::Create(const QString &path)
{
    Close();
    // Counted before open, because O_TRUNC already empties an existing file.
    FileWrites::Count();
    const QByteArray native = path.toLocal8Bit();
    FFd = ::open(native.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (FFd < 0)
        throw EDBEngineError(TDbErrorCode::IoError,
                             QStringLiteral("The file can not be created: %1.").arg(PosixFileDetail::SystemText()), path);
    FWritable = true;
    FPath = path;
}

void TPosixFile::Close()
{
    if (FFd >= 0)
        ::close(FFd);
    // The path stays for later messages; only the descriptor and the write flag are reset, so a
    // second Close does nothing.
    FFd = -1;
    FWritable = false;
}

qint64 TPosixFile::Size() const
{
    struct stat info {};
    if (::fstat(FFd, &info) != 0)
        throw EDBEngineError(TDbErrorCode::IoError,
                             QStringLiteral("The file size can not be read: %1.").arg(PosixFileDetail::SystemText()), FPath);
    return qint64(info.st_size);
}

void TPosixFile::WriteWhole(const QString &path, const QByteArray &bytes)
{
    TPosixFile file;
    // An existing file is opened without truncation, so readers do not find it empty before the
    // new bytes arrive.
    if (::access(path.toLocal8Bit().constData(), F_OK) == 0)
        file.Open(path, TAccess::ReadWrite);
    else
        file.Create(path);
    file.WriteAt(0, bytes);
    // Cuts off what a longer old content leaves: 40 bytes written over 100 leave 60 old ones until
    // this line. It counts as a write of its own.
    file.Truncate(bytes.size());
}

TPosixFile::TStamp TPosixFile::Stamp() const
{
    struct stat info {};
    if (::fstat(FFd, &info) != 0)
        throw EDBEngineError(TDbErrorCode::IoError,
                             QStringLiteral("The file can not be examined: %1.").arg(PosixFileDetail::SystemText()), FPath);
    TStamp stamp;
    stamp.Size = qint64(info.st_size);
    // Seconds and nanoseconds go into one number: 5 s and 7 ns give 5000000007.
    stamp.Modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.Changed = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    stamp.Links = qint64(info.st_nlink);
    return stamp;
}

TPosixFile::TIdentity TPosixFile::Identity() const
{
    struct stat info {};
    if (::fstat(FFd, &info) != 0)
        throw EDBEngineError(TDbErrorCode::IoError,
                             QStringLiteral("The file can not be examined: %1.").arg(PosixFileDetail::SystemText()), FPath);
    // An inode number is unique only within its device, so both are needed.
    return {quint64(info.st_dev), quint64(info.st_ino)};
}

qint64 TPosixFile::ReadAt(qint64 offset, char *buffer, qint64 length) const
{
    qint64 done = 0;
    while (done < length) {
        // pread leaves the descriptor's file position alone, so reads do not depend on one
        // another's order.
        const ssize_t n = ::pread(FFd, buffer + done, size_t(length - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EDBEngineError(TDbErrorCode::IoError,
                                 QStringLiteral("The file can not be read: %1.").arg(PosixFileDetail::SystemText()), FPath);
        }
        // End of file. Reading 20 bytes at 90 of a 100-byte file gets 10, then 0, and returns 10.
        if (n == 0)
            break;
        done += n;
    }
    FileReads::BytesRead.fetch_add(done, std::memory_order_relaxed);
    return done;
}

QByteArray TPosixFile::ReadAt(qint64 offset, qint64 length) const
{
    QByteArray bytes(length, Qt::Uninitialized);
    // Cuts the buffer to what was read, so no uninitialized bytes are handed out past the end of
    // the file.
    bytes.resize(ReadAt(offset, bytes.data(), length));
    return bytes;
}

void TPosixFile::WriteAt(qint64 offset, const char *data, qint64 length)
{
    // Counted once before the loop: a write the system splits is still one write to the limit.
    FileWrites::Count();
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pwrite(FFd, data + done, size_t(length - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EDBEngineError(TDbErrorCode::IoError,
                                 QStringLiteral("The file can not be written: %1.").arg(PosixFileDetail::SystemText()), FPath);
        }
        done += n;
    }
}

void TPosixFile::Truncate(qint64 length)
{
    // ftruncate can also lengthen a file, filling it with zeros; either way it counts as one
    // write.
    FileWrites::Count();
    if (::ftruncate(FFd, off_t(length)) != 0)
        throw EDBEngineError(TDbErrorCode::IoError,
                             QStringLiteral("The file can not be shortened: %1.").arg(PosixFileDetail::SystemText()), FPath);
}

void TPosixFile::Sync()
{
    // A closed handle has nothing to flush and returns quietly.
    if (FFd >= 0 && ::fdatasync(FFd) != 0)
        throw EDBEngineError(TDbErrorCode::IoError,
                             QStringLiteral("The file's writes can not be flushed: %1.").arg(PosixFileDetail::SystemText()), FPath);
}

void TPosixFile::SyncPath(const QString &path)
{
    TPosixFile file;
    // Read access is enough: fdatasync flushes the file's data, whichever handle wrote it.
    file.Open(path, TAccess::ReadOnly);
    file.Sync();
}

bool TPosixFile::TryLock(qint64 offset, qint64 length, TLockKind kind)
{
    struct flock lock = PosixFileDetail::ByteRange(kind == TLockKind::Exclusive ? F_WRLCK : F_RDLCK, offset, length);
    while (::fcntl(FFd, F_OFD_SETLK, &lock) != 0) {
        if (errno == EINTR)
            continue;
        // Both codes mean that another handle holds a conflicting lock. Anything else is an error,
        // such as an exclusive lock asked of a read-only descriptor.
        if (errno == EAGAIN || errno == EACCES)
            return false;
        throw EDBEngineError(TDbErrorCode::IoError,
                             QStringLiteral("The file can not be locked: %1.").arg(PosixFileDetail::SystemText()), FPath);
    }
    return true;
}

bool TPosixFile::Lock(qint64 offset, qint64 length, TLockKind kind, int waitMs)
{
    using namespace PosixFileDetail;
    using Clock = std::chrono::steady_clock;
    if (TryLock(offset, length, kind))
        return true;
    if (waitMs <= 0)
        return false;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    InstallWakeHandler();
    const int signal = WakeSignal();
    sigset_t wake, before;
    sigemptyset(&wake);
    sigaddset(&wake, signal);
    // Blocked before the timer exists, so that no tick can arrive outside the wait.
    pthread_sigmask(SIG_BLOCK, &wake, &before);
    // The thread's own mask with only the wake signal let through; it is in force just around the
    // waiting fcntl.
    sigset_t waiting = before;
    sigdelset(&waiting, signal);
    // The timer of this thread fires at the deadline and every 10 ms after it, so that a signal
    // that came between unblocking it and entering the wait only delays the end by a tick.
    sigevent event {};
    // Aims the signal at this thread; one sent to the process could land in a thread that is not
    // waiting.
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = signal;
    event._sigev_un._tid = ::gettid();
    timer_t timer {};
    const bool timed = ::timer_create(CLOCK_MONOTONIC, &event, &timer) == 0;
    if (timed) {
        itimerspec when {};
        // With waitMs = 50 the ticks come at 50, 60, 70 ms and so on, until the timer is deleted.
        when.it_value = Span(std::chrono::milliseconds(waitMs));
        when.it_interval = Span(std::chrono::milliseconds(10));
        ::timer_settime(timer, 0, &when, nullptr);
    }
    struct flock lock = ByteRange(kind == TLockKind::Exclusive ? F_WRLCK : F_RDLCK, offset, length);
    bool locked = false;
    int error = 0;
    while (!locked && Clock::now() < deadline) {
        if (!timed) {
            // No timer to be had (the system's limit): a short poll instead.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            locked = TryLock(offset, length, kind);
            continue;
        }
        pthread_sigmask(SIG_SETMASK, &waiting, nullptr);
        const int result = ::fcntl(FFd, F_OFD_SETLKW, &lock);
        // Saved at once, since later calls may overwrite errno; it is put back before the message
        // is built.
        error = result == 0 ? 0 : errno;
        pthread_sigmask(SIG_BLOCK, &wake, nullptr);
        locked = result == 0;
        // EINTR may come from a tick or from another signal, so the loop's clock test decides
        // whether to wait on.
        if (!locked && error != EINTR)
            break;
    }
    if (timed) {
        ::timer_delete(timer);
        // A tick still pending goes with its timer, before the thread's own mask comes back.
        const timespec none {};
        // The zero timeout only collects what is pending. Without this, a leftover tick would be
        // delivered to the thread once its own mask is back.
        while (::sigtimedwait(&wake, nullptr, &none) == signal) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!locked && error != 0 && error != EINTR) {
        errno = error;
        throw EDBEngineError(TDbErrorCode::IoError,
                             QStringLiteral("The file can not be locked: %1.").arg(SystemText()), FPath);
    }
    return locked;
}

void TPosixFile::Unlock(qint64 offset, qint64 length)
{
    if (FFd < 0)
        return;
    struct flock lock = PosixFileDetail::ByteRange(F_UNLCK, offset, length);
    // Only an interrupted call is repeated.
    while (::fcntl(FFd, F_OFD_SETLK, &lock) != 0 && errno == EINTR) {
    }
}
