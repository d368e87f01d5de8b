#pragma once
#include <QString>
#include <memory>

class TFileDictionary;
class TNamedLock;

// The process globals: a shared block named "TallricGlobals<pid>" through which libraries loaded
// into this process find the skin and the translation dictionaries without linking to the
// program. The references are meaningful inside this process only.
struct TGlobals {
    const QString *SkinName;
    const TFileDictionary *AppDictionary;
    const void *AppDictionaries;
};
using PGlobals = TGlobals *;

// The skin the main window shows; published through the globals block while it exists.
void SetGlobalSkinName(const QString &name);
QString GlobalSkinName();

// The block of this process; null before TProcessUnits made it and after it went.
PGlobals TallricGlobals();
// The block's name for a process id.
QString TallricGlobalsName(qint64 pid);

// What the program sets up before anything else and releases last: the start-up mutex
// "Quarro Mutex" (held for the life of the process) and the process globals block. The blocks
// that ended processes of this user left behind are removed first.
// Throws Exception when the block cannot be made.
class TProcessUnits {
public:
    TProcessUnits();
    ~TProcessUnits();
    TProcessUnits(const TProcessUnits &) = delete;
    TProcessUnits &operator=(const TProcessUnits &) = delete;

    // The current skin's name, published through the globals block.
    void SetSkinName(const QString &name);

private:
    std::unique_ptr<TNamedLock> FMutex;
    QString FSkinName;
};
