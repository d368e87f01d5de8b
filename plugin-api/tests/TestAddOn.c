#define _POSIX_C_SOURCE 200809L
/* Add-ons for the core's tests, built from the C declarations alone. Without TEST_MODULE_ONLY it is
   a menu add-on (its "TallricModule" must never be called); with it, a module add-on. What the
   program called is told through environment variables the test reads. */
#include "plugin-api/TallricAddOn.h"

#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

#ifndef TEST_MODULE_ONLY
EXPORT void Title(char *buffer)
{
    /* 32 characters and no terminator: the caption uses all of them. */
    memcpy(buffer, "Stock count from the hand scanne", 32);
}

EXPORT void DBPath(const char *dataFolder)
{
    setenv("TALLRIC_TEST_ADDON_DBPATH", dataFolder, 1);
}

EXPORT void Execute(void *application, void *screen)
{
    setenv("TALLRIC_TEST_ADDON_EXECUTED", application && screen ? "1" : "0", 1);
}
#endif

EXPORT int TallricModule(void *application)
{
#ifdef TEST_MODULE_ONLY
    setenv("TALLRIC_TEST_ADDON_MODULE", application ? "1" : "0", 1);
#else
    setenv("TALLRIC_TEST_ADDON_TITLE_ASKED", "1", 1);
#endif
    return 1;
}

#ifdef TEST_MODULE_ONLY
EXPORT void Close(void)
{
    setenv("TALLRIC_TEST_ADDON_CLOSED", "1", 1);
}
#endif
