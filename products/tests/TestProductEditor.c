/* A product editor library as an installation would have one, written in plain C against
   plugin-api/TallricProductEditor.h. The test decides its answers. */
#include "plugin-api/TallricProductEditor.h"
#include "products/tests/TestProductEditor.h"

#include <string.h>

static TestEditorScript *script;

static void CopyText(char *to, size_t size, const char *from)
{
    strncpy(to, from ? from : "", size - 1);
    to[size - 1] = 0;
}

void TestEditorSetScript(TestEditorScript *value)
{
    script = value;
}

int Init(const TallricEditorHost *host)
{
    if (!script)
        return 1;
    ++script->InitCalls;
    script->HostStructSize = host->StructSize;
    script->HostApiVersion = host->ApiVersion;
    CopyText(script->Translated, sizeof script->Translated, host->Translate("Close"));
    CopyText(script->DataPath, sizeof script->DataPath, host->DataPath);
    return script->InitResult;
}

void Close(void)
{
    if (script)
        ++script->CloseCalls;
}

int Add(const char *groupCode)
{
    if (!script)
        return 0;
    ++script->AddCalls;
    return script->OnAdd ? script->OnAdd(groupCode) : 0;
}

int Change(int plu)
{
    if (!script)
        return TALLRIC_CP_CANCEL;
    ++script->ChangeCalls;
    return script->OnChange ? script->OnChange(plu) : TALLRIC_CP_CANCEL;
}

#ifndef TEST_EDITOR_WITHOUT_CHANGE_LIST
int ChangeList(const int *plus, int count)
{
    if (!script)
        return TALLRIC_CP_CANCEL;
    ++script->ChangeListCalls;
    return script->OnChangeList ? script->OnChangeList(plus, count) : TALLRIC_CP_CANCEL;
}
#endif
