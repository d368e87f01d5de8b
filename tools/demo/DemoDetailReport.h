#pragma once
#include <QDate>
#include <QString>

// The table of tickets marked for invoicing (InvTicket.DBF) in the invoice folder, which the
// detail report appends to. With `today` valid it holds three client tickets of the closed days
// before it (the journals of `dataFolder` written first), as the detail report marks them.
// Throws on failure.
void WriteDemoInvoiceTickets(const QString &invoiceFolder, const QString &dataFolder = {}, const QDate &today = {});
