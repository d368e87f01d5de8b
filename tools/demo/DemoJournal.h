#pragma once
#include <QDate>
#include <QString>
#include <memory>
#include <vector>

class TTicket;

// Ticket numbers of the two demo tills, carried on from one day to the next.
struct TDemoTicketNumbers {
    int Shop = 4001;
    int Bistro = 2001;
};

// The tickets of one business day of the demo's shop (station 1) and bistro (station 2), in time
// order, the same for the same day. The counts say how many tickets each till sells that day.
std::vector<std::unique_ptr<TTicket>> DemoDayTickets(const QDate &day, int shopTickets, int bistroTickets,
                                                     TDemoTicketNumbers &numbers);

// The tickets of one business day as the demo's tills sell them: the shop closes on Sundays and
// the bistro on Mondays, and Fridays and Saturdays are busier.
std::vector<std::unique_ptr<TTicket>> DemoDayTickets(const QDate &day, TDemoTicketNumbers &numbers);

// The running day's tickets in the live tables are those sold before this time.
inline constexpr int DemoRunningDayUntilHour = 13;

// Writes the demo's journals into `dataFolder`, which is also the results folder: the `days` closed
// business days before `today` in their archive folders ("ddmmyy"), the last `binaryDays` of them
// as the journal table SALEDATA.DBF with the binary journal SALEDATA.BIN beside it (written after
// it, so the binary journal is read), the days before as the table only; the running day's live
// tables SALE_1.DBF (shop) and SALE_2.DBF (bistro) with today's tickets sold before
// DemoRunningDayUntilHour; the empty SALEDATA.DBF that new journal tables are made from; and the
// payment methods the journals name (VALUES.DBF: 1 cash, 2 card). Ticket numbers run on from day to
// day. Throws Exception on failure.
void WriteDemoJournal(const QString &dataFolder, const QDate &today, int days = 14, int binaryDays = 10);
