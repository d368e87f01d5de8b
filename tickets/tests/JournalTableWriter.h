#pragma once
#include "tickets/JournalColumns.h"
#include "tickets/JournalTicket.h"

#include "foundation/Money.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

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

// Creates a journal table at `path` (as CreateJournalTable) holding the rows of `tickets`.
void WriteJournalTable(const QString &path, const std::vector<std::unique_ptr<TTicket>> &tickets, bool withIndex = true);

// A sale of station `pos` (its business unit too) numbered `number` by user `user` at `dateTime`
// (a day number): one product `plu` at `price` and 6 % VAT, paid in full with payment type 1.
std::unique_ptr<TTicket> OneProductSale(int pos, int number, int user, double dateTime, int plu, Money price);

// Names of products in the rows; when not given, "PLU <number>".
using TJournalProductNames = std::function<QString(int plu)>;

// The ticket model of a journal ticket.
void BuildJournalTicketModel(const TTicket &ticket, TCustomTicketContext &context, const TJournalProductNames &names = {});

// Appends the rows of `ticket` to the open journal table; `dayClosing` makes its end line the one
// that closes the business day.
void AppendJournalTicket(TTable &table, const TTicket &ticket, const TJournalProductNames &names = {},
                         bool dayClosing = false);

// One product line of a plain sale: PLU, quantity and unit price.
struct TSoldLine {
    int PLU = 0;
    int Qty = 0;
    Money UnitPrice;
};

// Appends a sale of station `pos` numbered `number` at `dateTime` (a day number) to the open
// journal table: the header lines, one product line per sold line at 21 % VAT, the end line.
void AppendSaleTicket(TTable &table, int pos, int number, double dateTime, const std::vector<TSoldLine> &lines);

