/* What a page (also a page inside a plug-in library) exchanges with the program when it asks for
   a product seek. Plain C, fixed layout: the record is shared across library boundaries. */
#ifndef TALLRIC_PAGE_H
#define TALLRIC_PAGE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A text the program keeps for a record: 0 is the empty text. Handles are reference-counted;
   "TallricTextNew" gives one with a count of 1, "TallricTextRelease" drops one reference. */
typedef uint32_t TallricText;

/* The single-seek record, 88 bytes. Amounts are fixed-point: the value times 10000. */
typedef struct TProductDef {
    int64_t PLU;              /* offset  0: the product number times 10000; the seek starts there */
    TallricText Description;  /* offset  8: the long name */
    TallricText Group;        /* offset 12: the group; a group number on the way in opens that group */
    int32_t VAT;              /* offset 16: the VAT rate ID */
    int32_t Reserved;         /* offset 20: alignment */
    int64_t Price[8];         /* offset 24: price levels 1 to 8 */
} TProductDef;

#ifdef __cplusplus
static_assert(sizeof(TProductDef) == 88, "TProductDef is shared with plug-in libraries");
#else
_Static_assert(sizeof(TProductDef) == 88, "TProductDef is shared with plug-in libraries");
#endif

/* What a page's seek request carries besides its record or list. */
#define TALLRIC_SEEK_SINGLE 0          /* wParam: a TProductDef */
#define TALLRIC_SEEK_LIST 1            /* wParam: the list that receives the chosen products */
#define TALLRIC_SEEK_LIST_NOT_LINKED 2 /* as 1, also offering products not linked to the menu planner */

/* A new text holding a copy of the zero-terminated UTF-8 `text` (null: the empty text, 0). */
TallricText TallricTextNew(const char *text);
/* The text of a handle, zero-terminated UTF-8; "" for 0 or a handle that is not live. Valid until
   the handle's last reference goes. */
const char *TallricTextGet(TallricText handle);
void TallricTextAddRef(TallricText handle);
void TallricTextRelease(TallricText handle);

#ifdef __cplusplus
}
#endif

#endif
