#pragma once
#include <QString>
#include <QStringList>
#include <cstddef>

// Named blocks of memory shared between processes (POSIX shared memory) and the lock files that
// stand for named mutexes. Both live in the user's runtime folder or its shared-memory namespace,
// so two users of one machine never meet.
namespace SharedMemory {

// The user's runtime folder for the program's lock files and local sockets: XDG_RUNTIME_DIR (or
// Qt's runtime location), else a private folder (mode 0700) under the temporary folder.
QString RuntimeFolder();

// A name of the shared-memory namespace for `name`, unique per user ("/tallric-<uid>-<name>").
QByteArray ObjectName(const QString &name);

// The names (as given to CreateGlobals) of this user's blocks that exist now.
QStringList BlockNames();

// Gives the name of a block up; a process that maps it keeps its view. False when there was none.
bool RemoveBlock(const QString &name);

} // namespace SharedMemory

// What CreateGlobals does with a block of that name that exists already.
enum class TExistingBlock {
    Open,      // map it: another process made it and still uses it
    Replace,   // give its name up and make a new, zeroed block: it can only be a leftover
};

// Creates the named block of `InstanceSize` bytes, or opens it when it exists, and maps all of it
// writable. `FirstInstance` tells whether this call created it; a block made here starts zeroed.
// A block that is not this user's, or that others may write, is never opened.
// Throws Exception "Can not create map file" or "Can not map file view".
void *CreateGlobals(const QString &ApplicationID, std::size_t InstanceSize,
                    TExistingBlock existing = TExistingBlock::Open);
// True when `Ptr` is a view made by CreateGlobals; then the view is unmapped and the name given
// back (by the process that created it). Any other pointer: false, nothing released.
bool DestroyGlobals(void *Ptr);
// Whether the last CreateGlobals made the block.
extern bool FirstInstance;

// Opens an existing named block for writing, `size` bytes of it (0: all of it); null when
// nobody made it, or when it is not this user's or others may write it. DestroyGlobals releases
// the view.
void *OpenExistingGlobals(const QString &name, std::size_t size);

// A named lock held by a lock file in the runtime folder (flock). The file stays while any
// process holds it; the lock goes with the process.
class TNamedLock {
public:
    explicit TNamedLock(const QString &name);
    ~TNamedLock();
    TNamedLock(const TNamedLock &) = delete;
    TNamedLock &operator=(const TNamedLock &) = delete;

    // Takes the lock shared (any number of holders) or exclusive; false when it is held elsewhere
    // in a way that excludes this one, or the file cannot be made.
    bool TryLockShared();
    bool TryLockExclusive();
    void Unlock();
    bool Locked() const { return FLocked; }
    // False when the lock file could not be opened or made.
    bool Usable() const { return FFd >= 0; }
    const QString &FileName() const { return FFileName; }

private:
    bool TryLock(int operation);
    QString FFileName;
    int FFd = -1;
    bool FLocked = false;
};
