#pragma once
#include <QString>

// The empty table of tickets marked for invoicing (InvTicket.DBF) in the invoice folder, which the
// detail report appends to. Throws on failure.
void WriteDemoInvoiceTickets(const QString &invoiceFolder);
