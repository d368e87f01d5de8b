#include "foundation/TallricGlobals.h"

#include "platform/os/SharedMemory.h"

#include <QCoreApplication>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace TallricGlobalsDetail {
PGlobals TheGlobals = nullptr;
bool CreatedHere = false;

// A run that was killed never gave its block's name back: the blocks of this user's processes
// that no longer exist are removed, so they do not pile up run after run.
void RemoveBlocksOfEndedProcesses()
{
    const QString prefix = TallricGlobalsName(0).chopped(1);
    for (const QString &name : SharedMemory::BlockNames()) {
        if (!name.startsWith(prefix))
            continue;
        bool ok = false;
        const qint64 pid = name.mid(prefix.size()).toLongLong(&ok);
        if (ok && pid > 0 && pid != getpid() && kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            SharedMemory::RemoveBlock(name);
    }
}
} // namespace TallricGlobalsDetail

PGlobals TallricGlobals()
{
    return TallricGlobalsDetail::TheGlobals;
}

QString TallricGlobalsName(qint64 pid)
{
    return QStringLiteral("TallricGlobals") + QString::number(pid);
}

TProcessUnits::TProcessUnits()
    : FMutex(std::make_unique<TNamedLock>(QStringLiteral("Quarro Mutex")))
{
    // The mutex only marks that the program runs; every copy holds it shared.
    FMutex->TryLockShared();
    TallricGlobalsDetail::RemoveBlocksOfEndedProcesses();
    // The name carries this process's id, so a block found under it was left by an ended process
    // whose id the system gave again: its references are not ours, it is replaced by a clean one.
    TallricGlobalsDetail::TheGlobals = static_cast<PGlobals>(
        CreateGlobals(TallricGlobalsName(getpid()), sizeof(TGlobals), TExistingBlock::Replace));
    TallricGlobalsDetail::CreatedHere = FirstInstance;
}

TProcessUnits::~TProcessUnits()
{
    if (PGlobals globals = TallricGlobalsDetail::TheGlobals) {
        if (TallricGlobalsDetail::CreatedHere)
            globals->SkinName = nullptr;
        DestroyGlobals(globals);
    }
    TallricGlobalsDetail::TheGlobals = nullptr;
}

void TProcessUnits::SetSkinName(const QString &name)
{
    FSkinName = name;
    if (PGlobals globals = TallricGlobals())
        globals->SkinName = &FSkinName;
}

namespace TallricGlobalsDetail {
QString &SkinName()
{
    static QString name;
    return name;
}
} // namespace TallricGlobalsDetail

void SetGlobalSkinName(const QString &name)
{
    TallricGlobalsDetail::SkinName() = name;
    if (PGlobals globals = TallricGlobals())
        globals->SkinName = &TallricGlobalsDetail::SkinName();
}

QString GlobalSkinName()
{
    return TallricGlobalsDetail::SkinName();
}
