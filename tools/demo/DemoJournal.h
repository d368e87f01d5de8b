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

// Writes the binary day journals (SALEDATA.BIN) of the `days` closed business days before `today`
// into their archive folders ("ddmmyy") under `resultsFolder`. The shop closes on Sundays and the
// bistro on Mondays. Throws Exception on failure.
void WriteDemoJournal(const QString &resultsFolder, const QDate &today, int days = 14);
