#pragma once
#include "tickets/JournalTicket.h"

#include <QByteArray>
#include <QString>

// Writes binary day journals (SALEDATA.BIN) as the tills do, for the tests, the benchmarks and the
// demo installation; the program itself only reads them. Each ticket is described by a TTicket: the
// writer takes the values the journal carries and ignores the rest (the staff code is the one all
// payments share), and chooses per ticket the smallest size code that holds each field. A value the
// format cannot hold (a fraction of a cent, a sale type above 7, a remark before version 3 ...)
// throws Exception, so that a generator never writes something the reader would decode otherwise.
class TBinJournalWriter {
public:
    explicit TBinJournalWriter(int version = 4);

    void AddTicket(const TTicket &ticket);
    int TicketCount() const { return FTicketCount; }

    // The whole file: version, checksum (version 4), ticket count and the records.
    QByteArray Bytes() const;
    void WriteFile(const QString &path) const;

private:
    int FVersion;
    int FTicketCount = 0;
    QByteArray FRecords;
};
