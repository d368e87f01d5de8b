/*
 * Finds the maximum in one pass over the records of the table file, from record 1 up to the count
 * taken at the start.
 */
#include "tickets/TicketNumbers.h"

#include "platform/db/Table.h"
#include "platform/db/TableFile.h"
#include "tickets/JournalColumns.h"

#include <algorithm>

int HighestTicketNumber(TTable &journal, int pos)
{
    journal.Refresh();
    TTableFile *file = journal.File();
    // A file too narrow to hold N_POS gives 0, the same answer as a till without tickets.
    if (!file || file->Fields().size() <= JournalColumn::N_POS)
        return 0;
    int highest = 0;
    const qint64 count = file->RecordCount();
    for (qint64 recNo = 1; recNo <= count; ++recNo) {
        const char *record = file->Record(recNo);
        if (file->IsDeleted(record))
            continue;
        bool isNull = false;
        if (file->AsInteger(record, JournalColumn::N_POS, &isNull) != pos || isNull)
            continue;
        const qint64 ticket = file->AsInteger(record, JournalColumn::N_TICKET, &isNull);
        // Capped at 2147483647, so narrowing to int cannot turn a larger number negative.
        if (!isNull && ticket > highest)
            highest = int(std::min<qint64>(ticket, 0x7FFFFFFF));
    }
    return highest;
}
