/*
 * Copies a few client tickets from the demo's journals into the invoice table. It makes the table
 * first, then walks back day by day from yesterday, opens the archived journals and appends a
 * record for each suitable ticket, with its key figures and the whole ticket as a byte stream. The
 * journals must already be in the archive folders.
 */
#include "tools/demo/DemoDetailReport.h"

#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "reports/catalogue/DetailData.h"
#include "sales-documents/TicketList.h"
#include "tickets/TicketModel.h"
#include "tools/demo/DemoJournal.h"

#include <QBuffer>
#include <QDir>

void WriteDemoInvoiceTickets(const QString &invoiceFolder, const QString &dataFolder, const QDate &today)
{
    QDir().mkpath(invoiceFolder);
    CreateInvTicketTable(invoiceFolder);
    if (!today.isValid())
        return;
    TDravikData folders;
    folders.ResultsPath = dataFolder + u'/';
    folders.ArchiveFormat = DemoArchiveFormat;
    TTable table;
    table.SetDatabaseName(invoiceFolder);
    table.SetTableName(QStringLiteral("InvTicket.DBF"));
    table.Open();
    constexpr int marks = 3;
    int marked = 0;
    // Newest day first, at most seven days back. Both loops test `marked`, so the third ticket
    // ends the whole search.
    for (int back = 1; back <= 7 && marked < marks; ++back) {
        const QDate day = today.addDays(-back);
        TTicketList journal;
        if (!journal.OpenDay(folders.GetArchiveFolder(day), QStringLiteral("SALEDATA.DBF")))
            continue;
        for (int i = 0; i < journal.Count() && marked < marks; ++i) {
            TCustomTicketContext &ticket = *journal.Items(i);
            if (ticket.FSaleType != 2 || ticket.FType == 1 || ticket.GetCount() == 0)
                continue;
            QByteArray stream;
            QBuffer buffer(&stream);
            buffer.open(QIODevice::WriteOnly);
            // The ticket is streamed before UpdateSubtotal runs; TOTAL below reads SubTotal and so
            // comes after that call.
            ticket.SaveToStream(buffer);
            ticket.UpdateSubtotal();
            table.Append();
            table.FieldByName(QStringLiteral("TICKET")).SetAsInteger(ticket.FTicket);
            table.FieldByName(QStringLiteral("WORK_DAY")).SetAsDate(day);
            table.FieldByName(QStringLiteral("DATE")).SetAsDateTime(ticket.FDateTime);
            table.FieldByName(QStringLiteral("TIME")).SetAsString(DayNumberToDateTime(ticket.FDateTime).time().toString(QStringLiteral("hh:mm:ss")));
            table.FieldByName(QStringLiteral("TOTAL")).SetAsCurrencyRaw(ticket.SubTotal.Raw());
            table.FieldByName(QStringLiteral("CLIENT")).SetAsInteger(ticket.FTypeNr);
            table.FieldByName(QStringLiteral("CONTEXT")).SetAsBytes(stream);
            table.Post();
            ++marked;
        }
    }
    // One or two tickets are enough to go on, but none at all is an error.
    if (marked == 0)
        throw Exception(QStringLiteral("No client ticket to mark for invoice before %1").arg(today.toString(Qt::ISODate)));
}
