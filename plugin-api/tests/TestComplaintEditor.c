/* A complaint editor library as an add-on would ship one, written in plain C against
   plugin-api/TallricComplaintEditor.h alone. It writes what it got, one line per call and one per
   delivery line, to the file named by the environment variable TEST_COMPLAINT_FILE, and then
   files a complaint on the focused line: two units damaged, "Crushed box". The variant without
   "ChangeComplaint" exports only a function of another name. */
#include "plugin-api/TallricComplaintEditor.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef TEST_WITHOUT_CHANGE_COMPLAINT

int ComplaintEditorVersion(void)
{
    return TALLRIC_COMPLAINT_EDITOR_API_VERSION;
}

#else

void ChangeComplaint(TallricComplaintDelivery *delivery, int32_t selectedItemID)
{
    const char *name = getenv("TEST_COMPLAINT_FILE");
    FILE *file = name ? fopen(name, "a") : 0;
    int32_t i;
    if (file) {
        fprintf(file, "delivery %d vendor %d date %d order %d %s selected %d lines %d size %d\n", (int)delivery->DeliveryID,
                (int)delivery->VendorId, (int)delivery->DeliveryDate, (int)delivery->OrderID, delivery->OrderNr,
                (int)selectedItemID, (int)delivery->Count, delivery->LineSize == (int32_t)sizeof(TallricComplaintLine));
        for (i = 0; i < delivery->Count; ++i) {
            const TallricComplaintLine *line = &delivery->Lines[i];
            fprintf(file, "line %d %s order %d detail %d received %d\n", (int)line->PLU, line->Name, (int)line->OrderID,
                    (int)line->OrdDetlId, (int)line->ReseivedItems);
        }
        fclose(file);
    }
    for (i = 0; i < delivery->Count; ++i) {
        TallricComplaintLine *line = &delivery->Lines[i];
        if (line->OrdDetlId == selectedItemID) {
            line->Damaged = 2;
            strncpy(line->DamageReason, "Crushed box", TALLRIC_COMPLAINT_TEXT_SIZE - 1);
        }
    }
}

#endif
