#pragma once
#include <QDate>
#include <QString>

// Every sales-document table pair in the invoices folder, with a few offers (open, closed),
// customer orders (new, accepted with a part delivered, closed) and deliveries against those orders
// (open, accepted, closed) and invoices (open; accepted and closed, their tickets in the demo journal
// of their day) of the data folder's products,
// numbered by the counters of its Gen_ID.DBF. The demo journal (WriteDemoJournal) must be there.
// Throws on failure.
void WriteDemoSalesDocuments(const QString &invoiceFolder, const QString &dataFolder, const QDate &today);
