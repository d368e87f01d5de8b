/* A plug-in library for the clients' tests, built from the C declarations alone: it asks the
   program that loads it for a company through the exported client seek. */
#include "plugin-api/TallricPlugin.h"

__attribute__((visibility("default"))) int32_t TestSeekCompany(void *owner)
{
    return ExpSeekClient(owner, 1);
}
