/* The complaint editor library: complaints about delivered goods are edited by a library that an
   add-on announces with the program's export ExtRegisterComplaintsEditor (a bare file name of the
   plug-in folder). The delivery dialog then offers "Complaints"; the program loads the library
   once, from the plug-in folder only, and hands it the focused delivery line with the other lines
   of the same order (for a line without order: the other lines without order).

   The library exports this function under exactly this name (plain C linkage):

       void ChangeComplaint(TallricComplaintDelivery *delivery, int32_t selectedItemID);

   It is called on the program's main thread and returns when the user has finished; it answers
   nothing. `selectedItemID` is the focused line's order line ID (0 for a line without order).
   The structure and its lines are the program's and valid only during the call. The library may
   change the fields of a line marked "changeable"; the program copies them back into its lines,
   and the delivery's next save stores them. Everything else is read only. Texts are
   zero-terminated UTF-8. Plain C, so a library can be written in any language. */
#ifndef TALLRIC_COMPLAINT_EDITOR_H
#define TALLRIC_COMPLAINT_EDITOR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TALLRIC_COMPLAINT_EDITOR_API_VERSION 1
/* Room of a changeable text, the closing zero included. */
#define TALLRIC_COMPLAINT_TEXT_SIZE 256

/* One delivery line. Quantities are positive; IsReturn marks goods sent back to the supplier. */
typedef struct TallricComplaintLine {
    int32_t PLU;
    const char *Name;          /* the product's long name */
    int32_t UnitID;
    const char *UnitName;
    const char *OrderNr;       /* "" without order */
    int32_t OrderID;           /* 0 without order */
    int32_t OrdDetlId;         /* the order line, 0 without one */
    int32_t DeliveryID;        /* the delivery, or the order line's supply condition for a line taken from an order */
    int32_t PackageID;         /* the delivered package, 0 for single units */
    int32_t OrderedItems;      /* units still to be delivered on the order line */
    /* changeable: */
    int32_t IsReturn;
    int32_t Received;          /* packages */
    int32_t ReseivedItems;     /* units */
    int32_t Accepted;          /* units */
    int32_t ToReturn;          /* units */
    int32_t Damaged;           /* units */
    char ReturnReason[TALLRIC_COMPLAINT_TEXT_SIZE];
    char DamageReason[TALLRIC_COMPLAINT_TEXT_SIZE];
} TallricComplaintLine;

/* The delivery as the focused line sees it. */
typedef struct TallricComplaintDelivery {
    int32_t StructSize;        /* sizeof(TallricComplaintDelivery) as the program knows it */
    int32_t LineSize;          /* sizeof(TallricComplaintLine) as the program knows it */
    int32_t ApiVersion;        /* TALLRIC_COMPLAINT_EDITOR_API_VERSION of the program */
    int32_t DeliveryID;        /* the focused line's DeliveryID */
    int32_t VendorId;          /* the supplier */
    int32_t DeliveryDate;      /* yyyymmdd, 0 when none */
    const char *OrderNr;       /* the focused line's order number, "" without order */
    int32_t OrderID;           /* the focused line's order, 0 without order */
    int32_t Count;             /* lines */
    TallricComplaintLine *Lines;
} TallricComplaintDelivery;

typedef void (*TallricChangeComplaintFunc)(TallricComplaintDelivery *delivery, int32_t selectedItemID);

#ifdef __cplusplus
}
#endif

#endif
