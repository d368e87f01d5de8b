#pragma once
#include <QString>

// Three supplier invoices, written through the invoice model into the invoice tables of the stock
// folder (made here): one created, one accepted, one closed, each billing one of the demo's placed
// or closed supplier orders line by line (the demo keeps no deliveries, so the lines name none).
// After the supplier orders. Throws on failure.
void WriteDemoSupplierInvoices(const QString &dataFolder, const QString &stockFolder);
