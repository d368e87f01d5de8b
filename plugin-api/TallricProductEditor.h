/* The product editor library: the program does not edit products itself, it hands adding and
   changing a product to a library named in Sales.ini ("ExterenalProductEditor"), loaded by bare
   file name from the plug-in folder. The library shows its own windows and writes the product
   tables itself; the program then reads the product again from its table. The plates page edits
   its dishes through a library of this same interface with the fixed name "MenuProductEditor.so";
   it calls only "Add" and "ChangeList".

   The library exports these five functions under exactly these names (plain C linkage):

       int  Init(const TallricEditorHost *host);
       void Close(void);
       int  Add(const char *groupCode);
       int  Change(int plu);
       int  ChangeList(const int *plus, int count);

   "Init" is called once after loading: non-zero means the editor is ready; 0 makes the program call
   "Close" and unload the library at once (the operation goes on without an editor). "Add", "Change"
   and "ChangeList" are called one at a time on the program's main thread and return when the user
   has finished. "Close" is called once before the library is unloaded, at program end.
   Texts are zero-terminated UTF-8. Plain C, so a library can be written in any language. */
#ifndef TALLRIC_PRODUCT_EDITOR_H
#define TALLRIC_PRODUCT_EDITOR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TALLRIC_PRODUCT_EDITOR_API_VERSION 1

/* What "Change" and "ChangeList" answer. */
typedef enum TallricChangeProdResult {
    TALLRIC_CP_CANCEL = 0,    /* nothing changed */
    TALLRIC_CP_OK = 1,        /* changed */
    TALLRIC_CP_NEXT = 2,      /* changed; go on with the next product of the list shown */
    TALLRIC_CP_PRIOR = 3,     /* changed; go on with the previous product */
    TALLRIC_CP_MAKE_COPY = 4  /* changed; copy the product and go on with the copy */
} TallricChangeProdResult;

/* What the program gives the editor at "Init"; valid until "Close". */
typedef struct TallricEditorHost {
    int StructSize;           /* sizeof(TallricEditorHost) as the program knows it */
    int ApiVersion;           /* TALLRIC_PRODUCT_EDITOR_API_VERSION of the program */
    const char *DataPath;     /* the data folder, which holds PRODUCT.DBF */
    const char *RetailPath;   /* the retail folder (supply, barcodes, stock) */
    uint64_t ParentWindow;    /* native id of the program's main window, for the editor's windows; 0 none */
    /* The program's translation of an English text of the editor's windows, valid until the next
       call; the text itself when the dictionary has none. */
    const char *(*Translate)(const char *text);
} TallricEditorHost;

typedef int (*TallricEditorInitFunc)(const TallricEditorHost *host);
typedef void (*TallricEditorCloseFunc)(void);
/* `groupCode`: the code of the group the new product goes into ("" for none). The new product's
   number (PLU), 0 when none was added. */
typedef int (*TallricEditorAddFunc)(const char *groupCode);
/* A TallricChangeProdResult. */
typedef int (*TallricEditorChangeFunc)(int plu);
/* Several products at once; any answer but TALLRIC_CP_CANCEL means "changed". */
typedef int (*TallricEditorChangeListFunc)(const int *plus, int count);

#ifdef __cplusplus
}
#endif

#endif
