#include "tools/demo/DemoDetailReport.h"

#include "reports/catalogue/DetailData.h"

#include <QDir>

void WriteDemoInvoiceTickets(const QString &invoiceFolder)
{
    QDir().mkpath(invoiceFolder);
    CreateInvTicketTable(invoiceFolder);
}
