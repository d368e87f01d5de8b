/* The test product editor library: what it does is set by the test through TestEditorSetScript. */
#ifndef TEST_PRODUCT_EDITOR_H
#define TEST_PRODUCT_EDITOR_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TestEditorScript {
    int InitResult;                                  /* what Init answers */
    int (*OnAdd)(const char *groupCode);             /* none: Add answers 0 */
    int (*OnChange)(int plu);                        /* none: Change answers 0 */
    int (*OnChangeList)(const int *plus, int count); /* none: ChangeList answers 0 */
    /* Counted and kept by the library. */
    int InitCalls, CloseCalls, AddCalls, ChangeCalls, ChangeListCalls;
    int HostStructSize, HostApiVersion;
    char Translated[64];                             /* the host's translation of "Close" */
    char DataPath[512];
} TestEditorScript;

typedef void (*TestEditorSetScriptFunc)(TestEditorScript *script);

#ifdef __cplusplus
}

#include <QString>
#include <dlfcn.h>

// The test's own hold on the editor library, to set its script. The loader's own, which comes and
// goes with the editor, does not unload it while the test holds it.
class TScriptedEditor {
public:
    ~TScriptedEditor()
    {
        if (FHandle)
            dlclose(FHandle);
    }
    bool Open(const QString &path)
    {
        FHandle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW);
        FSet = FHandle ? reinterpret_cast<TestEditorSetScriptFunc>(dlsym(FHandle, "TestEditorSetScript")) : nullptr;
        return FSet != nullptr;
    }
    void SetScript(TestEditorScript *script)
    {
        if (FSet)
            FSet(script);
    }

private:
    void *FHandle = nullptr;
    TestEditorSetScriptFunc FSet = nullptr;
};
#endif

#endif
