/* An order-export library as a supplier would ship one, written in plain C against
   plugin-api/TallricOrderExport.h alone. Each call is written as one line to "order-export.calls"
   in the data folder the host names, so the test sees what was called and with what. Orders and
   deliveries with an even ID are passed on, odd ones are not (every order with TEST_TAKE_ALL). Variants leave out entry points,
   change answers or end the process as they answer (the definitions given by the build). */
#include "plugin-api/TallricOrderExport.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef TEST_INIT_RESULT
#define TEST_INIT_RESULT 1
#endif

static char callsFile[1024];

static void Note(const char *what, int value)
{
    FILE *file;
    if (!callsFile[0])
        return;
    file = fopen(callsFile, "a");
    if (!file)
        return;
    fprintf(file, "%s %d\n", what, value);
    fclose(file);
}

int Init(const TallricOrderExportHost *host)
{
    if (host && host->DataPath && strlen(host->DataPath) + 32 < sizeof callsFile)
        sprintf(callsFile, "%s/order-export.calls", host->DataPath);
    Note("Init", host && host->StructSize == (int)sizeof(TallricOrderExportHost) ? host->ApiVersion : -1);
    return TEST_INIT_RESULT;
}

#ifndef TEST_WITHOUT_CLOSE
void Close(void)
{
    Note("Close", 0);
    callsFile[0] = 0;
}
#endif

#if !defined(TEST_WITHOUT_ORDER) && !defined(TEST_OLD_ORDER_NAME)
int PlaceOrder(int orderID)
{
#ifdef TEST_CRASH
    volatile int *nowhere = 0;
    if (orderID >= 0)
        *nowhere = orderID;
#endif
    Note("PlaceOrder", orderID);
#ifdef TEST_END_AT_ANSWER
    /* The supplier has the order, and the program ends before it hears so. */
    _Exit(TEST_END_AT_ANSWER);
#endif
#ifdef TEST_TAKE_ALL
    return 1;
#else
    return orderID % 2 == 0;
#endif
}
#endif

#ifndef TEST_WITHOUT_ORDER
int DoExport(int orderID)
{
    Note("DoExport", orderID);
    return orderID % 2 == 0;
}
#endif

#ifndef TEST_WITHOUT_DELIVERY
int PlaceDelivery(int deliveryID)
{
    Note("PlaceDelivery", deliveryID);
    return deliveryID % 2 == 0;
}
#endif
