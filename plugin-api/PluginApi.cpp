#include "plugin-api/TallricPlugin.h"

int TallricPluginApi::TallricPluginApiVersion(void)
{
    return TALLRIC_PLUGIN_API_VERSION;
}
