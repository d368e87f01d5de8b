/* The group editor library: an installation may name a library in Sales.ini
   ("ExterenalGroupEditor") that adds and changes product groups with its own windows in place of
   the program's group dialog. It is loaded once, by bare file name from the plug-in folder, when
   the groups page first adds or changes a group, and stays loaded until the program ends. A
   library that is missing, does not load, lacks one of the four functions or declines "InitGroup"
   is dropped and the program's own dialog edits groups.

   The library exports these four functions under exactly these names (plain C linkage):

       int  InitGroup(const TallricGroupEditorHost *host);
       void CloseGroup(void);
       int  AddGroup(TallricGroup *group);
       int  ChangeGroup(TallricGroup *group);

   "InitGroup" is called once after loading: non-zero means the editor is ready; 0 makes the
   program call "CloseGroup" and unload the library. "AddGroup" and "ChangeGroup" are called one at
   a time on the program's main thread and return when the user has finished: non-zero when the
   group was stored. "CloseGroup" is called once before the library is unloaded.

   The group travels as a TallricGroup that the program fills before the call and reads back after
   a non-zero answer. A group is stored in GROUPS.DBF by the host's "StoreGroup", which gives a new
   group its key by the program's rules and writes every field the table has: a library stores
   through it rather than writing the table itself. After a non-zero "AddGroup" the group must carry
   its key and ID (as "StoreGroup" leaves them); after a non-zero "ChangeGroup" it holds the new
   values (its ID, key and parent stay those the program gave). Texts are zero-terminated UTF-8.
   Plain C, so a library can be written in any language. */
#ifndef TALLRIC_GROUP_EDITOR_H
#define TALLRIC_GROUP_EDITOR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TALLRIC_GROUP_EDITOR_API_VERSION 1

/* Amounts are fixed point with four decimals: 12.5 is 125000. */
typedef struct TallricGroup {
    int StructSize;          /* sizeof(TallricGroup) as the program knows it */
    int ID;                  /* the key's value; 0 for a group not stored yet */
    int ParentID;            /* 0 for a top-level group */
    char Key[32];            /* C_GR; empty for a group not stored yet */
    char Name[128];          /* C_DISPLAY; the program's dialog allows 42 characters */
    int Vat;                 /* N_VAT: 0 no VAT, 1 to 5 the installation's rates */
    int Message;             /* L_MESSAGE, 0 or 1 */
    int SaleAccount;         /* N_SALE_ACC */
    int VatAccount;          /* N_VAT_ACC */
    char Print[32];          /* C_PRINT: decimal mask, bit n-1 for logical printing device n */
    int Deleted;             /* L_DELETED, 0 or 1 */
    uint32_t BColor;         /* BCOLOR, FCOLOR: Windows colour values 00BBGGRR */
    uint32_t FColor;
    int64_t Upmark;          /* N_UPMARK, percent */
    int Hidden;              /* L_HIDDEN, 0 or 1 */
    int Units;               /* UNITS: sale unit ID */
    char BU[32];             /* BU: decimal 64-bit mask, bit n-1 for business unit n; empty for none */
    int Fashion;             /* 1 fashion group, 0 not, -1 not offered */
    int Exported;            /* 1 exported, 0 not, -1 not applicable */
    int CourceOrder;         /* N_COURCE: course ID, -1 not offered */
    int64_t Prices[8];       /* N_PRICE1 to N_PRICE8, VAT included */
    int SaleProduct;         /* SALEPROD, read only */
} TallricGroup;

/* What the program gives the editor at "InitGroup"; valid until "CloseGroup". */
typedef struct TallricGroupEditorHost {
    int StructSize;          /* sizeof(TallricGroupEditorHost) as the program knows it */
    int ApiVersion;          /* TALLRIC_GROUP_EDITOR_API_VERSION of the program */
    const char *DataPath;    /* the data folder, which holds GROUPS.DBF */
    const char *RetailPath;  /* the retail folder (Dimensions.DBF, GroupDim.dbf) */
    uint64_t ParentWindow;   /* native id of the program's main window, for the editor's windows; 0 none */
    /* The program's translation of an English text of the editor's windows, valid until the next
       call; the text itself when the dictionary has none. */
    const char *(*Translate)(const char *text);
    /* The table's layout, as the program's group list found it: no C_PARENT (keys carry the
       parent), a BU field, an L_FASHION field, the price fields N_PRICE1 to N_PRICE8. */
    int OldFormat, BUnitUsed, FashionUsed, PricesUsed;
    /* Stores the group in GROUPS.DBF: a group whose ID is 0 first gets its key and ID. Non-zero
       when stored; 0 when not, with the reason (UTF-8, cut to `errorSize`) in `error`. */
    int (*StoreGroup)(TallricGroup *group, char *error, int errorSize);
} TallricGroupEditorHost;

typedef int (*TallricGroupInitFunc)(const TallricGroupEditorHost *host);
typedef void (*TallricGroupCloseFunc)(void);
typedef int (*TallricGroupAddFunc)(TallricGroup *group);
typedef int (*TallricGroupChangeFunc)(TallricGroup *group);

#ifdef __cplusplus
}
#endif

#endif
