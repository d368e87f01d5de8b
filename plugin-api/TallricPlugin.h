/* C declarations shared with plug-in libraries: the functions the program exports to them and the
   entry points it looks up in them. Plain C, so a plug-in can be written in any language. */
#ifndef TALLRIC_PLUGIN_H
#define TALLRIC_PLUGIN_H

#ifdef __cplusplus
extern "C" {
#endif

#define TALLRIC_PLUGIN_API_VERSION 1

/* The version of this interface that the running program speaks. */
int TallricPluginApiVersion(void);

#ifdef __cplusplus
}
#endif

#endif
