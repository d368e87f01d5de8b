#pragma once
#include <QByteArray>
#include <QString>

// The ticket definition TicketDef.xsd that the ticket printer reads: every property of the ticket
// views, typed by kind (numbers "integer", texts "string", money "float", moments "dateTime").
QByteArray DemoTicketDefinition();
// Writes it into the configuration folder, never over a file that is there.
void WriteDemoTicketDefinition(const QString &configFolder);
