#pragma once
#include <QString>

// The documents whose number and date stay once they are accepted (a package: closed): their
// stock bookings, orders and invoices, or the tills' journal, name them by both.
enum class TFixedDocument { Order, Delivery, Invoice, Package };

// The refusal of a changed number or date of such a document, translated, e.g. "Invoice %1 is
// accepted: its number and date can not be changed."; %1 is for its stored number.
QString FixedNumberAndDateRefusal(TFixedDocument document);
