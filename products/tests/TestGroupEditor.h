/* The test group editor library: what it does is set by the test through TestGroupEditorSetScript. */
#ifndef TEST_GROUP_EDITOR_H
#define TEST_GROUP_EDITOR_H

#include "plugin-api/TallricGroupEditor.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TestGroupEditorScript {
    int InitResult;                          /* what InitGroup answers */
    int StoreResult;                         /* what the last StoreGroup of the host answered */
    char StoreError[256];                    /* and its reason */
    const char *NewName;                     /* the name Add and Change give the group */
    int64_t NewUpmark;                       /* the upmark Change gives the group */
    int Store;                               /* non-zero: Add and Change store through the host */
    /* Counted and kept by the library. */
    int InitCalls, CloseCalls, AddCalls, ChangeCalls;
    int HostStructSize, HostApiVersion, HostOldFormat, HostPricesUsed;
    int AddedParent;                         /* the parent of the group Add was given */
    char Translated[64];                     /* the host's translation of "Cancel" */
} TestGroupEditorScript;

typedef void (*TestGroupEditorSetScriptFunc)(TestGroupEditorScript *script);

#ifdef __cplusplus
}

#include <QString>
#include <dlfcn.h>

// The test's own hold on the group editor library, to set its script.
class TScriptedGroupEditor {
public:
    ~TScriptedGroupEditor()
    {
        if (FHandle)
            dlclose(FHandle);
    }
    bool Open(const QString &path)
    {
        FHandle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW);
        FSet = FHandle ? reinterpret_cast<TestGroupEditorSetScriptFunc>(dlsym(FHandle, "TestGroupEditorSetScript")) : nullptr;
        return FSet != nullptr;
    }
    void SetScript(TestGroupEditorScript *script)
    {
        if (FSet)
            FSet(script);
    }

private:
    void *FHandle = nullptr;
    TestGroupEditorSetScriptFunc FSet = nullptr;
};
#endif

#endif
