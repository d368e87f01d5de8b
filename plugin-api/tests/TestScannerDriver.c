/* A scanner driver for the tests, written against TallricDevices.h alone. Built twice: ready,
   and refusing (InitScanner answers 0). The Test* functions let a test act as the scanner. */
#include "plugin-api/TallricDevices.h"

#include <pthread.h>
#include <string.h>

#ifndef TEST_SCANNER_READY
#define TEST_SCANNER_READY 1
#endif

static TallricScanProc Scan;
static int Opens;
static int *Finals;
static char Start[TALLRIC_SENTINEL_MAX + 1], End[TALLRIC_SENTINEL_MAX + 1];

int InitScanner(void) { return TEST_SCANNER_READY; }
void OpenScanner(TallricScanProc scan) { Scan = scan; ++Opens; }
void CloseScanner(void) {}
void FinalScanner(void)
{
    Scan = 0;
    if (Finals)
        ++*Finals;
}

void SetBarSentinels(const char *start, const char *end)
{
    strncpy(Start, start, TALLRIC_SENTINEL_MAX);
    strncpy(End, end, TALLRIC_SENTINEL_MAX);
}

int TestScannerOpens(void) { return Opens; }
/* Where FinalScanner counts, so the count outlives the library. */
void TestScannerCountFinalsIn(int *counter) { Finals = counter; }
const char *TestScannerStart(void) { return Start; }
const char *TestScannerEnd(void) { return End; }

/* A code read by the scanner, handed to the program's receiver. */
void TestScannerRead(const char *code)
{
    if (Scan)
        Scan(code, (int)strlen(code));
}

static void *ReadInThread(void *code)
{
    TestScannerRead((const char *)code);
    return 0;
}

/* The same from a thread of the driver's own, as many drivers read their device. */
void TestScannerReadFromThread(const char *code)
{
    pthread_t thread;
    if (pthread_create(&thread, 0, ReadInThread, (void *)code) == 0)
        pthread_join(thread, 0);
}

/* The program's functions a driver may call instead. */
void TestScannerSendCode(int quantity, const char *code) { TallricScannerCode(quantity, code); }
int TestScannerCollect(void *data) { return TallricCollectorData(data); }
