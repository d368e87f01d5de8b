#pragma once
#include "tools/demo/DemoTills.h"

#include <QDate>
#include <QString>
#include <memory>
#include <vector>

class TTicket;

// Ticket numbers of the two demo tills, carried on from one day to the next.
struct TDemoTicketNumbers {
    int Shop = 4001;
    int Bistro = 2001;
    int Orders = 1;   // the bistro's kitchen orders (ticket type 1) have their own numbers
};

// The tickets of one business day of the demo's shop (station 1) and bistro (station 2), in time
// order, the same for the same day. The counts say how many tickets each till sells that day.
std::vector<std::unique_ptr<TTicket>> DemoDayTickets(const QDate &day, int shopTickets, int bistroTickets,
                                                     TDemoTicketNumbers &numbers);

// The tickets of one business day as the demo's tills sell them: the shop closes on Sundays and
// the bistro on Mondays, and Fridays and Saturdays are busier.
std::vector<std::unique_ptr<TTicket>> DemoDayTickets(const QDate &day, TDemoTicketNumbers &numbers);

// The ticket of a client's invoice on the shop till, `seconds` into `day`: the products (PLU,
// quantity, sold by the piece) at the tills' prices, paid in cash, sale type 2 for the client.
std::unique_ptr<TTicket> DemoInvoiceTicket(const QDate &day, int seconds, int client, const std::vector<std::pair<int, int>> &lines);

// Client tickets (sale type 2) of the shop go to the accounts of the demo's first clients; some
// are paid in dollars at 0.92 (USD), the change given in euro.
inline constexpr int DemoFirstAccountClient = 1001;
inline constexpr int DemoAccountClients = 30;
inline constexpr int DemoPayDollar = 4;

// The running day's tickets in the live tables are those sold before this time.
inline constexpr int DemoRunningDayUntilHour = 13;

// Writes the demo's journals into `dataFolder`, which is also the results folder: the `days` closed
// business days before `today` in their archive folders (named by `archiveFormat`, as the setting
// ArchiveFormat), the last `binaryDays` of them as the journal table SALEDATA.DBF with the binary
// journal SALEDATA.BIN beside it (written after it, so the binary journal is read), the days
// before as the table only; each till's live table SALE_<station>.DBF with the running day's
// tickets sold before DemoRunningDayUntilHour; the empty SALEDATA.DBF that new journal tables are
// made from; and the payment methods the journals name (VALUES.DBF). Stations, prices, VAT and
// payment methods are DemoTills'. Ticket numbers run on from day to day. `ticketsPerDay` other than 0
// has the two tills sell that many tickets every closed day (the shop five eighths of them, the
// bistro the rest), as a big shop's. Throws Exception on failure.
void WriteDemoJournal(const QString &dataFolder, const QDate &today, int days = 14, int binaryDays = 10,
                      int archiveFormat = DemoArchiveFormat, int ticketsPerDay = 0);
