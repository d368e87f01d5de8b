/* Add-on libraries: shared objects ("*.so") in the program's plug-in folder that add an entry to the
   application menu ("Title") or stay loaded as a module ("TallricModule"). Plain C; the program
   looks the entry points up by these names. */
#ifndef TALLRIC_ADDON_H
#define TALLRIC_ADDON_H

#ifdef __cplusplus
extern "C" {
#endif

/* "Title": writes the menu entry's caption into `buffer` (32 bytes; a caption of 32 characters
   needs no terminator). Makes the library a menu add-on. */
typedef void (*TallricAddOnTitleProc)(char *buffer);
/* "TallricModule": `application` is the QApplication; answering non-zero keeps the library loaded
   as a module add-on. Not called for a library that exports "Title". */
typedef int (*TallricAddOnModuleProc)(void *application);
/* "DBPath": the program's data folder, zero-terminated UTF-8; called before each "Execute". */
typedef void (*TallricAddOnDBPathProc)(const char *dataFolder);
/* "Execute": the menu entry was chosen; `screen` is the primary QScreen. */
typedef void (*TallricAddOnExecuteProc)(void *application, void *screen);
/* "Close": called before a module add-on is unloaded. */
typedef void (*TallricAddOnCloseProc)(void);

#ifdef __cplusplus
}
#endif

#endif
