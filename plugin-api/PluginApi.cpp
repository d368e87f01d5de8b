#include "plugin-api/TallricPlugin.h"

extern "C" int TallricPluginApiVersion(void)
{
    return TALLRIC_PLUGIN_API_VERSION;
}
