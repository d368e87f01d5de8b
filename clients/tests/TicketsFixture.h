#pragma once
// A small installation for the payment-line and correction tests: the payments installation
// (Sales.ini "LocCoin" 1) with the methods EUR (1, local, change in itself), CARD (2), USD (3,
// buy value 1.25), REPCARD (4, a representation card), ZERO (5, buy value 0) and OLD (6,
// deleted), and the representation cards 7 (limited, printed), 8 (limited, not printed) and 9
// (unlimited) of group 1; the data module started.
#include "clients/tests/RepCardTablesWriter.h"
#include "till-config/tests/PaymentsFixture.h"

namespace ClientsTesting {

class TicketsInstallation : public PaymentsTesting::PaymentsInstallation {
protected:
    void SetUp() override
    {
        PaymentsInstallation::SetUp();
        CreatePaymentsTable(Data);
        AppendPayments(Data, {TPaymentRow{.ID = 1, .Name = "EUR", .RetVal = 1, .FinAccount = 24, .Cash = true},
                              TPaymentRow{.ID = 2, .Name = "CARD", .RetVal = 1, .FinAccount = 26},
                              TPaymentRow{.ID = 3, .Name = "USD", .BuyValue = Money::Parse(u"1.25"), .RetVal = 1},
                              TPaymentRow{.ID = 4, .Name = "REPCARD", .FinAccount = 40, .Type = ptInternal},
                              TPaymentRow{.ID = 5, .Name = "ZERO", .BuyValue = Money()},
                              TPaymentRow{.ID = 6, .Name = "OLD", .Deleted = true}});
        CreateRepGroupTable(Data);
        CreateRepCardTable(Data);
        AppendRepGroups(Data, {{.ID = 1, .Name = "Sales reps", .FinAccount = 40}});
        AppendRepCards(Data, {{.ID = 7, .Name = "Anna Verbeek", .Group = 1, .Account = 41, .LastVisit = QDate(2026, 3, 2),
                               .UseBudget = true, .PrintBudget = true, .Budget = Money::FromInt(500),
                               .State = Money::FromInt(200)},
                              {.ID = 8, .Name = "Bart Claes", .Group = 1, .Account = 42, .UseBudget = true,
                               .Budget = Money::FromInt(300), .State = Money::FromInt(100)},
                              {.ID = 9, .Name = "Cor Smit", .Group = 1, .Account = 43, .State = Money::FromInt(50)},
                              {.ID = 10, .Name = "Gone", .Group = 1, .Deleted = true}});
        Start();
    }
    // The budget state of a card as its record holds it now.
    Money StateOf(int id)
    {
        auto table = DbTest::OpenTable(Data, "Rep_card.DBF");
        return table->Locate("N_CL_NR", {id}) ? Money::FromRaw(table->FieldByName("N_BGTSTATE").AsCurrencyRaw()) : Money();
    }
};

} // namespace ClientsTesting
