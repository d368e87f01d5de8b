#pragma once

class TTable;

// The highest ticket number (N_TICKET) that till `pos` (N_POS) has in an open journal table, 0
// when it has none. The table is read again first, so rows other programs appended count; deleted
// rows do not. Reads the columns by position through the table file, whatever index, range or
// filter the table has. Callers that append the next number hold the table lock around both.
int HighestTicketNumber(TTable &journal, int pos);
