/* C declarations shared with the device libraries: a bar-code scanner (or data collector) driver
   and the photo camera. Both are shared objects in the program's plug-in folder, loaded by file
   name; the program looks their entries up by the names below. Plain C, so a driver can be
   written in any language. */
#ifndef TALLRIC_DEVICES_H
#define TALLRIC_DEVICES_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Scanner driver library (its file name is the Sales.ini key "Scanner") ---- */

/* The longest sentinel in bytes, without the terminating zero. */
#define TALLRIC_SENTINEL_MAX 10

/* The program's scan receiver: one code, zero-terminated, and its length in bytes. It may be
   called from any thread; the program copies the code before it returns. */
typedef void (*TallricScanProc)(const char *data, int length);

/* "InitScanner" (required): called once right after loading; nonzero when the scanner is ready.
   0 makes the program unload the library. */
typedef int (*TallricInitScannerFunc)(void);
/* "OpenScanner": start reading and hand every code to `scan`. Called when the first receiver
   opens the scanner, and again after all receivers had closed it. */
typedef void (*TallricOpenScannerFunc)(TallricScanProc scan);
/* "CloseScanner": looked up, not called by the program (the driver runs until it is unloaded). */
typedef void (*TallricCloseScannerFunc)(void);
/* "SetBarSentinels": the bytes that frame a code, each zero-terminated and at most
   TALLRIC_SENTINEL_MAX bytes long; called after a successful load and whenever they change. */
typedef void (*TallricSetBarSentinelsFunc)(const char *start, const char *end);
/* "FinalScanner" (optional): called before the library is unloaded. */
typedef void (*TallricFinalScannerFunc)(void);

/* Functions of the program a driver may call besides the scan receiver. Both may be called from
   any thread and return once the program has taken the data; a driver must not call them from a
   thread that FinalScanner waits for. */

/* A code with its quantity for the current receiver (nothing happens without one). */
void TallricScannerCode(int quantity, const char *code);
/* Collected data for the collector receiver, which reads it during the call; answers 1. */
int TallricCollectorData(void *data);

/* ---- Camera library "photocoder.so" ---- */

/* "OpenVideo": nonzero when a video device is present and open. */
typedef int (*TallricOpenVideoFunc)(void);
/* "CloseVideo": called before the library is unloaded. */
typedef void (*TallricCloseVideoFunc)(void);
/* "GetPhoto": takes a photo; its JPEG bytes, valid until the next call, with their count in
   `size` (0 or less: no photo). */
typedef const unsigned char *(*TallricGetPhotoFunc)(int *size);

#ifdef __cplusplus
}
#endif

#endif
