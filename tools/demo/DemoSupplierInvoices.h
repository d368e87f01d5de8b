#pragma once
#include <QString>

// Three supplier invoices, written through the invoice model into the invoice tables of the stock
// folder (made here): one created, one accepted, one closed, each billing the received lines of the
// demo's delivery in the same state (its number is the invoice's reference; the lines name the
// delivery and its rows). After the supplier deliveries. Throws on failure.
void WriteDemoSupplierInvoices(const QString &dataFolder, const QString &stockFolder);
