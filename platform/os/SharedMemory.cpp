#include "platform/os/SharedMemory.h"

#include "platform/os/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

bool FirstInstance = false;

namespace SharedMemoryDetail {

struct TView {
    std::size_t Size = 0;
    QByteArray Name;
    bool Created = false;
};

QMutex ViewsLock;
QMap<void *, TView> &Views()
{
    static QMap<void *, TView> views;
    return views;
}

// Whether an open block may be trusted: made by this user, and nobody else may write it (its
// content is read as this process's own).
bool OwnBlock(int fd, struct stat &info)
{
    return fstat(fd, &info) == 0 && info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Where the system keeps the shared-memory names as files.
constexpr const char *BlockFolder = "/dev/shm";

} // namespace SharedMemoryDetail

namespace SharedMemory {

QString RuntimeFolderUncached()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).isWritable())
        return runtime;
    // Without a session's runtime folder: one of our own that only this user may enter. A folder
    // of that name that another user made (or a link) is not used.
    const QString folder = QDir::tempPath() + QStringLiteral("/tallric-runtime-") + QString::number(getuid());
    const QByteArray path = QFile::encodeName(folder);
    mkdir(path.constData(), 0700);
    struct stat info {};
    if (lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid()) {
        chmod(path.constData(), 0700);
        return folder;
    }
    const QString home = QDir::homePath() + QStringLiteral("/.cache/tallric-runtime");
    QDir().mkpath(home);
    QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return home;
}

QString RuntimeFolder()
{
    static const QString folder = RuntimeFolderUncached();
    return folder;
}

QByteArray ObjectName(const QString &name)
{
    QByteArray safe;
    for (const QChar c : name)
        safe += c.isLetterOrNumber() && c.unicode() < 128 ? char(c.unicode()) : '_';
    return "/tallric-" + QByteArray::number(getuid()) + '-' + safe;
}

QStringList BlockNames()
{
    const QString prefix = QString::fromLatin1(ObjectName(QString()).mid(1));
    QStringList names;
    const QFileInfoList entries = QDir(QString::fromLatin1(SharedMemoryDetail::BlockFolder))
                                      .entryInfoList({prefix + u'*'}, QDir::Files | QDir::System | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        struct stat info {};
        if (lstat(QFile::encodeName(entry.absoluteFilePath()).constData(), &info) == 0 && info.st_uid == geteuid())
            names << entry.fileName().mid(prefix.size());
    }
    return names;
}

bool RemoveBlock(const QString &name)
{
    return shm_unlink(ObjectName(name).constData()) == 0;
}

} // namespace SharedMemory

void *CreateGlobals(const QString &ApplicationID, std::size_t InstanceSize, TExistingBlock existing)
{
    const QByteArray name = SharedMemory::ObjectName(ApplicationID);
    // A process that ended without giving its name back leaves the block behind; whoever still
    // maps the old block keeps it, this one gets a new one.
    if (existing == TExistingBlock::Replace)
        shm_unlink(name.constData());
    // A name that could not be given up (another user's) is not opened in its place.
    bool created = true;
    int fd = shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST && existing == TExistingBlock::Open) {
        created = false;
        fd = shm_open(name.constData(), O_RDWR | O_CLOEXEC, 0600);
    }
    if (fd < 0)
        throw Exception(QStringLiteral("Can not create map file"));
    if (created && ftruncate(fd, off_t(InstanceSize)) != 0) {
        close(fd);
        shm_unlink(name.constData());
        throw Exception(QStringLiteral("Can not create map file"));
    }
    struct stat info {};
    if (!created && (!SharedMemoryDetail::OwnBlock(fd, info) || std::size_t(info.st_size) < InstanceSize)) {
        close(fd);
        throw Exception(QStringLiteral("Can not map file view"));
    }
    void *view = mmap(nullptr, InstanceSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);   // the mapping keeps the block
    if (view == MAP_FAILED) {
        if (created)
            shm_unlink(name.constData());
        throw Exception(QStringLiteral("Can not map file view"));
    }
    FirstInstance = created;   // a new block is zero-filled by ftruncate
    QMutexLocker lock(&SharedMemoryDetail::ViewsLock);
    SharedMemoryDetail::Views().insert(view, {InstanceSize, name, created});
    return view;
}

void *OpenExistingGlobals(const QString &name, std::size_t size)
{
    const QByteArray objectName = SharedMemory::ObjectName(name);
    const int fd = shm_open(objectName.constData(), O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    void *view = MAP_FAILED;
    const bool own = SharedMemoryDetail::OwnBlock(fd, info);
    if (own && size == 0)
        size = std::size_t(info.st_size);
    if (own && size > 0 && std::size_t(info.st_size) >= size)
        view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (view == MAP_FAILED)
        return nullptr;
    QMutexLocker lock(&SharedMemoryDetail::ViewsLock);
    SharedMemoryDetail::Views().insert(view, {size, objectName, false});
    return view;
}

bool DestroyGlobals(void *Ptr)
{
    SharedMemoryDetail::TView view;
    {
        QMutexLocker lock(&SharedMemoryDetail::ViewsLock);
        auto it = SharedMemoryDetail::Views().find(Ptr);
        if (Ptr == nullptr || it == SharedMemoryDetail::Views().end())
            return false;
        view = it.value();
        SharedMemoryDetail::Views().erase(it);
    }
    munmap(Ptr, view.Size);
    // POSIX names outlive their users; the maker removes its name so that it does not linger.
    if (view.Created)
        shm_unlink(view.Name.constData());
    return true;
}

TNamedLock::TNamedLock(const QString &name)
    : FFileName(SharedMemory::RuntimeFolder() + u'/' + QString::fromLatin1(SharedMemory::ObjectName(name).mid(1)) + QStringLiteral(".lock"))
{
}

TNamedLock::~TNamedLock()
{
    Unlock();
}

bool TNamedLock::TryLock(int operation)
{
    if (FFd < 0)
        FFd = open(QFile::encodeName(FFileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FFd < 0)
        return false;
    FLocked = flock(FFd, operation | LOCK_NB) == 0;
    return FLocked;
}

bool TNamedLock::TryLockShared()
{
    return TryLock(LOCK_SH);
}

bool TNamedLock::TryLockExclusive()
{
    return TryLock(LOCK_EX);
}

void TNamedLock::Unlock()
{
    if (FFd >= 0)
        close(FFd);   // the lock goes with the file handle
    FFd = -1;
    FLocked = false;
}
