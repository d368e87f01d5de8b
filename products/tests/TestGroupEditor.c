/* A group editor library as an installation would have one, written in plain C against
   plugin-api/TallricGroupEditor.h: it names the group as the test says and stores it through the
   host. */
#include "plugin-api/TallricGroupEditor.h"
#include "products/tests/TestGroupEditor.h"

#include <string.h>

static TestGroupEditorScript *script;
static const TallricGroupEditorHost *host;

static void CopyText(char *to, size_t size, const char *from)
{
    strncpy(to, from ? from : "", size - 1);
    to[size - 1] = 0;
}

void TestGroupEditorSetScript(TestGroupEditorScript *value)
{
    script = value;
}

int InitGroup(const TallricGroupEditorHost *given)
{
    host = given;
    if (!script)
        return 1;
    ++script->InitCalls;
    script->HostStructSize = given->StructSize;
    script->HostApiVersion = given->ApiVersion;
    script->HostOldFormat = given->OldFormat;
    script->HostPricesUsed = given->PricesUsed;
    CopyText(script->Translated, sizeof script->Translated, given->Translate("Cancel"));
    return script->InitResult;
}

void CloseGroup(void)
{
    host = 0;
    if (script)
        ++script->CloseCalls;
}

static int Store(TallricGroup *group)
{
    if (!script->Store)
        return 1;
    script->StoreResult = host->StoreGroup(group, script->StoreError, (int)sizeof script->StoreError);
    return script->StoreResult;
}

int AddGroup(TallricGroup *group)
{
    if (!script || !host)
        return 0;
    ++script->AddCalls;
    script->AddedParent = group->ParentID;
    CopyText(group->Name, sizeof group->Name, script->NewName);
    group->Deleted = 0;
    return Store(group);
}

#ifndef TEST_GROUP_EDITOR_WITHOUT_CHANGE
int ChangeGroup(TallricGroup *group)
{
    if (!script || !host)
        return 0;
    ++script->ChangeCalls;
    CopyText(group->Name, sizeof group->Name, script->NewName);
    group->Upmark = script->NewUpmark;
    return Store(group);
}
#endif
