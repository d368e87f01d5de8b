#pragma once
#include "foundation/qBaseClasses.h"

#include <QByteArray>

// One entry of an account's recalc list: the VAT code is the object's ID, AccountID the ledger
// account (N_NR) that takes the share of a payment at that rate; 0 means none.
class TRecalcAccount : public TqObject {
public:
    int AccountID = 0;
};

// The VAT-code-to-account list an internal-sale account keeps in M_REMARKS of ACC_NR.DBF. Entries
// keep the order they were added in; a code has at most one entry.
//
// Stored form (GetAsString): a 32-bit count, then per entry the 32-bit VAT code and the 32-bit
// account, all little-endian and signed; no entries is the empty value, never a count of 0. The
// value is binary: keep it out of any code page (TField::AsRawBytes / SetAsRawBytes).
class TRecalcList : public TqObjectList {
public:
    TRecalcList();

    // The entry of the code; when missing and `createIt`, a new one (account 0) at the end.
    TRecalcAccount *FindAccount(int vatID, bool createIt);
    // The entry's account, 0 without an entry; never adds one.
    int GetAccount(int vatID);
    // Finds or adds the code's entry and sets its account (0 too).
    void SetAccount(int vatID, int value);
    TRecalcAccount *Account(int index) const;

    QByteArray GetAsString() const;
    // Replaces the list with the stored value. Pairs go through SetAccount, so a repeated code
    // keeps its first place and its last account. A count of 0 or less, or a value that ends
    // early, gives only the complete pairs it holds; nothing is reported.
    void SetAsString(const QByteArray &value);

    // A linear search: the base's ID index would sort the entries and lose their order.
    int FindKeyIndex(int id) override;
};
