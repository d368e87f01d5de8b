#pragma once
#include <QString>

// The payment methods of the demo's tills in PAYMENTS.DBF (cash and card, which the journals pay
// with, a gift voucher, two foreign currencies, client account, staff meals, own use and a deleted
// cheque) with their groups in PAYGROUP.DBF, and the money actions of MoneyActions.dbf booked on
// the chart's cash, bank and purchase accounts. Throws Exception on failure.
void WriteDemoPayments(const QString &dataFolder);
// What links the methods to the tills, once the installation's tables are there: their stations
// and the groups' (both tills, PAYVALID.DBF and PAYGRPVALID.DBF), the ID counters past theirs and
// their key looks in funcimg.DBF (function 2000 + ID, black on white; "#DELETED" when deleted).
void WriteDemoPaymentTillLinks(const QString &dataFolder);
