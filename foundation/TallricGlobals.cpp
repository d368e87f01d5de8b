#include "foundation/TallricGlobals.h"

#include "platform/os/SharedMemory.h"

#include <QCoreApplication>
#include <unistd.h>

namespace TallricGlobalsDetail {
PGlobals TheGlobals = nullptr;
bool CreatedHere = false;
}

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
