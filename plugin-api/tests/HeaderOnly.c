/* The plug-in header alone must make a strict C99 program. */
#include "plugin-api/TallricComplaintEditor.h"
#include "plugin-api/TallricOrderExport.h"
#include "plugin-api/TallricPlugin.h"

int TallricHeaderOnlyCheck(void)
{
    TExtPageDef page = {0, 0, 0, 0, "Title"};
    TallricPlugInProc plugIn = 0;
    TallricOrderExportHost host = {(int)sizeof(TallricOrderExportHost), TALLRIC_ORDER_EXPORT_API_VERSION, 0, 0, 0, 0, 0};
    TallricComplaintDelivery delivery = {(int32_t)sizeof(TallricComplaintDelivery), (int32_t)sizeof(TallricComplaintLine),
                                         TALLRIC_COMPLAINT_EDITOR_API_VERSION, 0, 0, 0, "", 0, 0, 0};
    TallricChangeComplaintFunc change = 0;
    return (int)sizeof page + (change != 0) + delivery.ApiVersion + (plugIn != 0) + TALLRIC_PLUGIN_API_VERSION + host.ApiVersion;
}
