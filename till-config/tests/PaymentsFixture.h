#pragma once
// A small installation for the payment-method and money-action tests: the ledger accounts'
// installation (stations 1 to 3) with payment validity on, PAYVALID.DBF, the accounts 24 "570000
// Cash" and 26 "580000 Card payments", Sales.ini's "LocCoin" 1 and the exchange settings given.
#include "core/tests/AccountsFixture.h"
#include "till-config/PaymentList.h"
#include "till-config/tests/PaymentTablesWriter.h"

namespace PaymentsTesting {

class PaymentsInstallation : public AccountsTesting::AccountsInstallation {
protected:
    void SetUp() override
    {
        AccountsInstallation::SetUp();
        WriteSalesIni();
        TIndexDefs indexes;
        indexes.Add("ID", "ID");
        TFieldDefs validity;
        validity.Add("ID", ftInteger);
        validity.Add("VALIDITY", ftString, 8);
        DbTest::CreateTable(Data, "PAYVALID.DBF", validity, 3, indexes);
        AccountsTesting::AppendRows(Data, {AccountsTesting::Account(24, "570000", "Cash", 0),
                                           AccountsTesting::Account(26, "580000", "Card payments", 0)});
    }
    void TearDown() override
    {
        FreePayments();
        AccountsInstallation::TearDown();
    }
    // Sales.ini with payment validity; `extra` lines go into the SALES section.
    void WriteSalesIni(const QByteArray &extra = {})
    {
        QFile ini(Root + "/Sales.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[SALES]\r\nTallricID=1-3\r\nPaymentValidity=3\r\nAccountValidity=0\r\nLocCoin=1\r\nPriceLevelDescr2=Terrace\r\n" + extra
                  + "[Business Units]\r\nNorth=1\r\nSouth=2\r\n[POS1]\r\nBusinessUnit=1\r\n[POS2]\r\nBusinessUnit=1\r\n"
                    "[POS3]\r\nBusinessUnit=2\r\n[PATH]\r\nSalesDir=DATA\r\nFormsDir=FORMS\r\n");
    }
    // The stations a payment method is valid on in PAYVALID.DBF, as three bits ("110": 1 and 2).
    void SetPaymentStations(int id, const char *bits) { AppendValidityRow("PAYVALID.DBF", id, bits); }
};

} // namespace PaymentsTesting
