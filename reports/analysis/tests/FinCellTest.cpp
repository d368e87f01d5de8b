#include "reports/analysis/FinCell.h"
#include "reports/analysis/tests/FinCubeFixture.h"
#include "reports/framework/StockReportData.h"

#include <gtest/gtest.h>

using namespace FinCubeTests;

// An order adds nothing and is held back from the sub-reports; tickets and invoices add their
// payments. Records of kinds the report does not sum pass untouched.
TEST(FinCell, OrdersAddNothingAndAreNotPassedOn)
{
    struct Case { int type; bool passed; const char *amount; };
    const Case cases[] = {{0, true, "12"}, {1, false, "0"}, {2, true, "12"}};
    for (const Case &c : cases) {
        FinCube cube(nullptr, nullptr, nullptr);
        auto ticket = Ticket(1, {{1, "12"}}, c.type);
        EXPECT_EQ(cube.Add(0, *ticket), c.passed) << c.type;
        const TFinCell *cell = cube.Root().Value(0);
        EXPECT_EQ(cell ? cell->Amount() : Money(), M(c.amount)) << c.type;
    }
    FinCube cube(nullptr, nullptr, nullptr);
    TStockTicket stock;
    EXPECT_TRUE(cube.Data->ProcessData(0, rdStock, TReportRecord(&stock)));
    EXPECT_EQ(cube.Root().ValueCount(), 0);
}

// A payment of no own-currency amount is skipped entirely; one whose base amount is 0 (rate 0)
// counts its own-currency amount only. Cash payments lower both differences.
TEST(FinCell, PaymentsByTheirOwnAndBaseAmounts)
{
    struct Case { TPaymentSpec payment; int qty; const char *amount; const char *currency; const char *difference; };
    const Case cases[] = {
        {{1, "10", "10"}, 1, "10", "10", "0"},
        {{1, "0", "7"}, 0, "0", "0", "0"},           // no own-currency amount: not a payment here
        {{2, "20", "0"}, 0, "0", "20", "0"},          // rate 0
        {{3, "50", "45", true}, 1, "45", "50", "-45"},
        {{1, "-5", "-5", true}, 1, "-5", "-5", "5"},  // a refund in cash
    };
    for (const Case &c : cases) {
        FinCube cube(nullptr, nullptr, nullptr);
        auto ticket = Ticket(1, {c.payment});
        cube.Add(0, *ticket);
        const TFinCell *cell = cube.Root().Value(0);
        const QString label = QString::fromLatin1(c.payment.Own) + u'/' + QString::fromLatin1(c.payment.Base);
        EXPECT_EQ(cell ? cell->Qty() : 0, c.qty) << qPrintable(label);
        EXPECT_EQ(cell ? cell->Amount() : Money(), M(c.amount)) << qPrintable(label);
        EXPECT_EQ(cell ? cell->CurrencyAmount() : Money(), M(c.currency)) << qPrintable(label);
        EXPECT_EQ(cell ? cell->CalcDifference() : Money(), M(c.difference)) << qPrintable(label);
        EXPECT_EQ(cell ? cell->SoftDifference() : Money(), M(c.difference)) << qPrintable(label);
    }
}

// A cash payment of 10.00 and the start, end and calculated counts, each its own check record, on
// one cell: the soft amount is what the drawer gained by its counts, the differences what it gained
// beyond the cash taken.
TEST(FinCell, CashCountsAgainstCashPayments)
{
    FinCube cube(nullptr, PaymentsHeader(), nullptr);
    cube.Header(1).Add(1);
    auto ticket = Ticket(1, {{1, "10", "10", true}});
    TCheckRecord start = Check(1, "100", "0", "0");
    TCheckRecord end = Check(1, "0", "108", "0");
    TCheckRecord calculated = Check(1, "0", "0", "110");
    cube.Add(0, *ticket);
    for (TCheckRecord *check : {&start, &end, &calculated})
        EXPECT_TRUE(cube.Add(0, *check));

    const TFinCell &cell = *cube.Root().Item(0)->Item(0)->Value(0);
    EXPECT_EQ(cell.SoftCalcAmount(), M("8"));
    EXPECT_EQ(cell.CalcAmount(), M("110"));
    EXPECT_EQ(cell.CalcDifference(), M("0"));
    EXPECT_EQ(cell.SoftDifference(), M("-2"));
    EXPECT_EQ(cell.StartAmount(), M("100"));
    EXPECT_EQ(cell.EndAmount(), M("108"));
    EXPECT_EQ(cell.CashAmount(), M("10"));

    // Money taken out counts back in, money put in counts out.
    TFinCell moved;
    moved.ProcessData(Check(1, "50", "80", "85", "10", "30"));
    EXPECT_EQ(moved.SoftCalcAmount(), M("50"));     // 80 + 30 - 50 - 10
    EXPECT_EQ(moved.CalcDifference(), M("55"));     // 85 + 30 - 50 - 10
    EXPECT_EQ(moved.GetAmount(), M("30"));
    EXPECT_EQ(moved.PutAmount(), M("10"));
}

// Money actions are summed per type, put in and taken out alike, and read through the published
// MoneyActionID that a value script sets.
TEST(FinCell, MoneyActionsArePerTypeAndReadThroughTheirID)
{
    TFinCell cell;
    const auto action = [](int type, const char *put, const char *get, const char *name) {
        TCheckRecord check = Check(1, "0", "0", "0", put, get);
        check.CheckMoneyAction = std::make_unique<TCheckMoneyAction>(type);
        check.CheckMoneyAction->SetDescription(QString::fromLatin1(name));
        return check;
    };
    cell.ProcessData(action(3, "20", "0", "Float"));
    cell.ProcessData(action(3, "0", "5", "Float in"));
    cell.ProcessData(action(4, "0", "7", "Bank"));
    cell.ProcessData(Check(1, "0", "0", "0", "1", "0"));   // no action

    ASSERT_EQ(cell.MoneyActions().Count(), 2);
    EXPECT_EQ(cell.MoneyActions().SeekMoneyAction(3)->Description(), "Float in");

    const TPublishedClass &published = cell.PublishedClass();
    const TPublishedValue *id = published.Find(u"moneyactionid");
    const TPublishedValue *amount = published.Find(u"MoneyActionAmount");
    ASSERT_TRUE(id && amount && id->Set);
    EXPECT_FALSE(amount->Set);
    struct Case { int type; const char *amount; };
    for (const Case c : {Case{3, "25"}, Case{4, "7"}, Case{5, "0"}, Case{0, "0"}}) {
        id->Set(cell, QVariant(c.type));
        EXPECT_EQ(amount->Get(cell).value<Money>(), M(c.amount)) << c.type;
    }
    EXPECT_FALSE(published.Find(u"CashAmount"));
}

// Totals sum the count, the amount, the calculated and soft amounts and the differences; the
// counts of the tills, what was put in and taken out, the own-currency amount and the money
// actions stay 0 in a total.
TEST(FinCell, TotalsSumTheAmountsAndDifferencesOnly)
{
    TFinCell a;
    auto ticket = Ticket(1, {{1, "12", "10", true}});
    a.ProcessData(*ticket->Payments().front(), *ticket);
    TCheckRecord check = Check(1, "100", "108", "110", "5", "3");
    check.CheckMoneyAction = std::make_unique<TCheckMoneyAction>(3);
    a.ProcessData(check);

    TFinCell total;
    total.Add(&a);
    total.Add(&a);
    total.Add(nullptr);
    struct Case { const char *name; const char *value; };
    const Case cases[] = {
        {"Qty", "2"}, {"Amount", "20"}, {"CalcAmount", "220"}, {"SoftCalcAmount", "12"},
        {"CalcDifference", "-4"}, {"SoftDifference", "-8"},
        {"StartAmount", "0"}, {"EndAmount", "0"}, {"GetAmount", "0"}, {"PutAmount", "0"},
        {"CurrencyAmount", "0"},
    };
    for (const Case &c : cases) {
        const QVariant value = total.PublishedClass().Find(QString::fromLatin1(c.name))->Get(total);
        const Money money = value.typeId() == QMetaType::Int ? Money::FromInt(value.toInt()) : value.value<Money>();
        EXPECT_EQ(money, M(c.value)) << c.name;
    }
    EXPECT_EQ(total.CashAmount(), Money());
    EXPECT_EQ(total.MoneyActions().Count(), 0);

    // Shares of the total; a total of 0 leaves a share as it was.
    a.Divide(&total);
    EXPECT_EQ(a.AmountPercent(), M("50"));
    EXPECT_EQ(a.QtyPercent(), M("50"));
    EXPECT_EQ(a.SoftCalcAmountPercent(), M("50"));
    a.Divide(nullptr);
    TFinCell zero;
    a.Divide(&zero);
    EXPECT_EQ(a.CalcDifferencePercent(), M("50"));
    zero.Divide(&total);
    EXPECT_EQ(zero.AmountPercent(), Money());
}
