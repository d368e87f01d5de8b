/* A plug-in library that asks the program the five rights questions, as a page library would. */
#include "plugin-api/TallricPlugin.h"

__attribute__((visibility("default"))) void RightsProbe(const char *library, int32_t command, int32_t id, int32_t answers[5])
{
    answers[0] = ExtGetPermission(library, command);
    answers[1] = ExtPosIsValidForROM(id);
    answers[2] = ExtProdIsValidForROM(id);
    answers[3] = ExtConceptIsValidForROM(id);
    answers[4] = ExtBUIsValidForROM(id);
}
