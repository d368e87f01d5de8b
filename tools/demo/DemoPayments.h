#pragma once
#include <QString>

// The payment methods of the demo's tills in PAYMENTS.DBF (cash and card, which the journals pay
// with, a gift voucher, two foreign currencies, client account, staff meals, own use and a deleted
// cheque) with their groups in PAYGROUP.DBF, and the money actions of MoneyActions.dbf booked on
// the chart's cash, bank and purchase accounts; the methods and groups are valid on both tills
// (PAYVALID.DBF, PAYGRPVALID.DBF, which must exist) and new IDs follow theirs. Throws Exception on
// failure.
void WriteDemoPayments(const QString &dataFolder);
// The methods' key looks in funcimg.DBF (function 2000 + ID, black on white; "#DELETED" for a
// deleted method), after the shared tables made the table.
void WriteDemoPaymentKeyLooks(const QString &dataFolder);
