#pragma once
#include "tickets/JournalColumns.h"
#include "tickets/JournalTicket.h"

#include <QString>
#include <functional>

class TCustomTicketContext;
class TTable;

// Writes journal tables as the tills do, for the tests, the benchmarks and the demo installation,
// through the ticket model's journal-row writer. Each ticket is described by a TTicket: a header
// line, its products, the couverts, budget and remark lines, a staff-card line before each payment
// of a staff member, the payments and the end line.

// Creates a journal table at `path` (replacing one there) with the tills' layout, or an older one's
// first `columns` columns, and the N_TICKET index unless `withIndex` is false. The table is left
// open in `table`.
void CreateJournalTable(TTable &table, const QString &path, int columns = JournalColumn::Count, bool withIndex = true);

// Names of products in the rows; when not given, "PLU <number>".
using TJournalProductNames = std::function<QString(int plu)>;

// The ticket model of a journal ticket.
void BuildJournalTicketModel(const TTicket &ticket, TCustomTicketContext &context, const TJournalProductNames &names = {});

// Appends the rows of `ticket` to the open journal table; `dayClosing` makes its end line the one
// that closes the business day.
void AppendJournalTicket(TTable &table, const TTicket &ticket, const TJournalProductNames &names = {},
                         bool dayClosing = false);
