/* C declarations shared with plug-in libraries: the functions the program exports to them and the
   entry points it looks up in them. Plain C, so a plug-in can be written in any language.

   Texts cross in both directions as zero-terminated UTF-8. A text the program answers belongs to
   the caller, who gives it back with TallricFreeText; texts handed to the program stay the
   caller's. Objects the program answers (a product, the planner registry, the concept list) are
   opaque handles owned by the program: read them through their accessors, never free them.
   Money is a 64-bit integer in ten-thousandths of the currency unit. Booleans are int, 0 or 1.

   C++ sees the declarations inside namespace TallricPluginApi, so they never clash with the
   program's own C++ functions of the same name; the exported symbols are the plain C names. */
#ifndef TALLRIC_PLUGIN_H
#define TALLRIC_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
namespace TallricPluginApi {
extern "C" {
#endif

#define TALLRIC_PLUGIN_API_VERSION 2

/* ---- Entry points the program looks up in a page library (file "*.trp" in the plug-in folder) ---- */

/* What a library tells about one page it offers; zeroed by the program before each call. */
typedef struct TExtPageDef {
    int32_t GroupIndex;          /* tag of the navigation-bar group for the item; else the first group */
    int32_t ItemIndex;           /* kept with the page, not used for placement */
    const unsigned char *Icon;   /* image file contents (PNG, BMP, ICO...) owned by the library, or 0 */
    int32_t IconSize;            /* bytes of Icon */
    const char *Title;           /* the item's caption before translation, owned by the library */
} TExtPageDef;

/* Makes the page inside `owner` (the page panel, a QWidget *) and answers it (a TTallricForm *).
   Page libraries are C++ and build against the program's headers; see docs/plugins.md. */
typedef void *(*TallricCreatePage)(void *owner);

/* "TallricPlugIn" and "TallricPlugIn_<n>": fill `page`; `application` is the QApplication,
   `screen` the primary QScreen. Required for the main page and for each sibling. */
typedef void (*TallricPlugInProc)(void *application, void *screen, TExtPageDef *page);
/* "GetPageClass" and "GetPageClass_<n>": the page's maker. Required. */
typedef TallricCreatePage (*TallricGetPageClassProc)(void);
/* "SiblingMenuCount": the number of sibling pages (absent: none). */
typedef int32_t (*TallricSiblingMenuCountProc)(void);
/* "TallricPlugInCmd_<n>": the page command (0 to 31) sibling n stands for; a sibling whose command
   the user's group withdrew from the main page is not offered. */
typedef int32_t (*TallricPlugInCmdProc)(void);

/* ---- Functions the program exports ---- */

/* The version of this interface that the running program speaks. */
int TallricPluginApiVersion(void);
/* Gives back a text the program answered; 0 is allowed. */
void TallricFreeText(char *text);
/* Gives back a list of numbers the program answered; 0 is allowed. */
void TallricFreeList(int32_t *list);

/* 1, 2: the station (or concept) set of a record in a validity kind ("ProductValidity"...), as
   bit numbers (station id - 1). Setting replaces the record's set. Getting copies at most
   `capacity` bit numbers, ascending, into `bits` and answers how many are set; -1 for an unknown
   kind. */
void ExtSetValidityBits(const char *kind, int32_t recordId, const int32_t *bits, int32_t count);
int32_t ExtGetValidityBits(const char *kind, int32_t recordId, int32_t *bits, int32_t capacity);
/* 3: the supplier's name; empty when unknown. */
char *ExtGetSupplierName(int32_t supplierId);

/* 4 to 7: the product seek. On success the chosen product numbers are in *plus (free with
   TallricFreeList), their number in *count. `filter` answers for a product number whether the seek
   may offer it; `planners` is a planner bit set as bit numbers. */
typedef int (*TallricProductFilter)(void *context, int32_t plu);
int ExtSelectProduct(int32_t **plus, int32_t *count, TallricProductFilter filter, void *context);
int ExtSeekProductListPlannerFilter(int32_t **plus, int32_t *count, const int32_t *planners, int32_t plannerCount);
int ExtSeekProductList(int32_t **plus, int32_t *count);
/* One product, starting at *plu; on success *plu is the chosen one. `startIndex` is not used. */
int ExtSeekProduct(int32_t *plu, int32_t startIndex);
/* 8: the client seek owned by `owner` (a QWidget *, or 0); `clientKind` -1 leaves the company
   check box as it is, 0 hides it unchecked, 1 checks and hides it. The client id, 0 when cancelled. */
int32_t ExpSeekClient(void *owner, int32_t clientKind);
/* 9, 10: a product's price at a level, into *price; 0 when there is none. A business unit or
   concept id of 0 or less means this workstation's. `date` is "yyyy-MM-dd", 0 for today. */
int ExtGetLocationPrice(int32_t plu, int32_t level, int32_t businessUnitId, int64_t *price, const char *date,
                        int32_t conceptId);
int ExtGetConceptPrice(int32_t plu, int32_t level, int32_t conceptId, int64_t *price);
/* 11: reloads one product from the product table into the program's product list. */
void ExtUpdateProductInfo(int32_t plu);
/* 12: whether the product may be used on this workstation by the current user. */
int ExpGetProdPosValidityWithConcepts(int32_t plu);

/* 13: the product of the program's product list; 0 when there is none. */
typedef struct TallricProduct TallricProduct;
TallricProduct *ExpGetProduct(int32_t plu);
int32_t TallricProductNumber(const TallricProduct *product);
char *TallricProductName(const TallricProduct *product);
int32_t TallricProductGroup(const TallricProduct *product);
/* 14: the product's price at level 1 to 8; 0 for an unknown product. */
int64_t ExtProductProductPrice(int32_t plu, int32_t level);

/* 15: the program's product version, "major.minor.release.build". */
char *ExtGetTallricVersion(void);
/* 16: the current user's name; "Supervisor" for user 0, empty before log-on. `userId` is not used. */
char *ExtGetUserName(int32_t userId);
/* 17: whether the current user is a restricted regional user. */
int ExtGetIsCurrUserROM(void);

/* 18: the menu-planner registry. */
typedef struct TallricPlanners TallricPlanners;
TallricPlanners *TallricMenuPlanners(void);
int32_t TallricPlannerCount(const TallricPlanners *planners);
int32_t TallricPlannerID(const TallricPlanners *planners, int32_t index);
char *TallricPlannerName(const TallricPlanners *planners, int32_t index);
/* 19: a complaint editor library in the plug-in folder is available. */
void ExtRegisterComplaintsEditor(const char *libraryFileName);
/* 20: registers a menu planner; 0 when the id is already registered (the first name stays). */
int ExtRegisterPlanner(int32_t plannerId, const char *plannerName);

/* 21, 22: the bar-code scanner of the program's scanner link. `scan` gets each code (UTF-8) and
   its length; `form` is the QWidget * the codes are for. OpenScanner answers 0 when there is no
   scanner. */
typedef void (*TallricScanCallback)(const char *code, int32_t length);
void CloseScanner(void);
int OpenScanner(TallricScanCallback scan, void *form);

/* 23 to 26: what a restricted regional user may see. */
int ExtProdIsValidForROM(int32_t plu);
int ExtBUIsValidForROM(int32_t businessUnitId);
int ExtConceptIsValidForROM(int32_t conceptId);
int ExtPosIsValidForROM(int32_t stationId);
/* 27: whether the current user's group allows command 0 to 31 of the library's page. */
int ExtGetPermission(const char *libraryName, int32_t command);
/* 28: copies at most `capacity` station ids, in list order, and answers how many there are. */
int32_t ExtGetPosIDList(int32_t *ids, int32_t capacity);

/* 29: the concept list. */
typedef struct TallricConcepts TallricConcepts;
TallricConcepts *ExtGetConceptList(void);
int32_t TallricConceptCount(const TallricConcepts *concepts);
int32_t TallricConceptID(const TallricConcepts *concepts, int32_t index);
char *TallricConceptName(const TallricConcepts *concepts, int32_t index);

/* Translates a text through the program's dictionary (the user's language); the caller frees it. */
char *TallricTranslate(const char *text);

#ifdef __cplusplus
}
}
#endif

#endif
