#pragma once
#include <QString>

// The ledger accounts of the demo's bookkeeping in ACC_NR.DBF: groups for revenue, cash and bank,
// VAT and purchases, a chart of accounts below them, one deleted group and one deleted account;
// the account types (ACC_TYPE.dbf), the shop and bistro revenue accounts valid on their own tills
// (ACCVALID.DBF, which must exist) and the record-ID counter past the last account. Throws
// Exception on failure.
void WriteDemoAccounts(const QString &dataFolder);
