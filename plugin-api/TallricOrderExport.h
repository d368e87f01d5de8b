/* The order-export library: orders and deliveries are passed on to a supplier's own system by a
   library named per supplier in Sales.ini (section "OrderExportPlugins", a name and the library's
   bare file name), loaded from the plug-in folder. The program loads the library for one export,
   hands it the ID of the order or delivery and unloads it again; the library reads what it needs
   from the order and delivery tables of the stock folder itself.

   The library exports these functions under exactly these names (plain C linkage):

       int  Init(const TallricOrderExportHost *host);
       void Close(void);
       int  PlaceOrder(int orderID);        (older libraries: DoExport, same form)
       int  PlaceDelivery(int deliveryID);

   A library is used when it exports "Init", "Close", and at least one of the order export and
   "PlaceDelivery"; otherwise it is unloaded at once. "DoExport" is looked up only when
   "PlaceOrder" is missing. "Init" is called once after loading: non-zero means the library is
   ready; 0 makes the program call "Close" and unload the library at once. "PlaceOrder",
   "DoExport" and "PlaceDelivery" answer non-zero when the order or delivery was passed on; they
   are called on the program's main thread. "Close" is called once before the library is unloaded.
   Texts are zero-terminated UTF-8. Plain C, so a library can be written in any language. */
#ifndef TALLRIC_ORDER_EXPORT_H
#define TALLRIC_ORDER_EXPORT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TALLRIC_ORDER_EXPORT_API_VERSION 1

/* What the program gives the library at "Init"; valid until "Close". A library checks StructSize
   before it reads a field that a later version added. */
typedef struct TallricOrderExportHost {
    int StructSize;           /* sizeof(TallricOrderExportHost) as the program knows it */
    int ApiVersion;           /* TALLRIC_ORDER_EXPORT_API_VERSION of the program */
    const char *ProgramPath;  /* the program's folder */
    const char *DataPath;     /* the data folder */
    const char *StockPath;    /* the stock folder, which holds the order and delivery tables */
    const char *RetailPath;   /* the retail folder (supply conditions, packages) */
    uint64_t ParentWindow;    /* native id of the program's main window, for the library's windows; 0 none */
} TallricOrderExportHost;

typedef int (*TallricOrderExportInitFunc)(const TallricOrderExportHost *host);
typedef void (*TallricOrderExportCloseFunc)(void);
/* "PlaceOrder" and "DoExport": the order's ID; non-zero when it was passed on. */
typedef int (*TallricOrderExportOrderFunc)(int orderID);
/* "PlaceDelivery": the delivery's ID; non-zero when it was passed on. */
typedef int (*TallricOrderExportDeliveryFunc)(int deliveryID);

#ifdef __cplusplus
}
#endif

#endif
