/* The plug-in header alone must make a strict C99 program. */
#include "plugin-api/TallricOrderExport.h"
#include "plugin-api/TallricPlugin.h"

int TallricHeaderOnlyCheck(void)
{
    TExtPageDef page = {0, 0, 0, 0, "Title"};
    TallricPlugInProc plugIn = 0;
    TallricOrderExportHost host = {(int)sizeof(TallricOrderExportHost), TALLRIC_ORDER_EXPORT_API_VERSION, 0, 0, 0, 0, 0};
    return (int)sizeof page + (plugIn != 0) + TALLRIC_PLUGIN_API_VERSION + host.ApiVersion;
}
