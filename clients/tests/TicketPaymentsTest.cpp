#include "clients/RepCards.h"
#include "clients/TicketPayments.h"
#include "clients/tests/TicketsFixture.h"
#include "testing/ModalAnswer.h"

#include <QAbstractItemModelTester>
#include <QDialog>
#include <QPushButton>
#include <QTreeView>

namespace ClientsTesting {

class PaymentLines : public TicketsInstallation {};

TEST_F(PaymentLines, RatesConvertBetweenAmountAndLocalAmount)
{
    TPayments payments(Data);
    TPaymentList &methods = payments.PaymentList();
    struct Case { int method; const char *rate; const char *amount; const char *local; };
    const Case cases[] = {
        {3, "1.25", "10", "12.50"},     // a foreign currency
        {5, "1", "10", "10.00"},        // a buy value of 0 is no rate
        {0, "1", "7.5", "7.50"},        // no method at all
        {1, "1", "3.333", "3.33"},      // rounded to the currency's decimals
    };
    for (const Case &c : cases) {
        TPaymentItem line;
        line.SetPaymentInfo(methods.SeekPayment(c.method));
        EXPECT_EQ(line.Rate(), Money::Parse(QString::fromLatin1(c.rate))) << c.method;
        line.SetAmount(Money::Parse(QString::fromLatin1(c.amount)));
        EXPECT_EQ(line.GetNettoAmount().ToString(2), c.local) << c.method;
    }
    TPaymentItem usd;
    usd.SetPaymentInfo(methods.SeekPayment(3));
    usd.SetValue(4, QVariant::fromValue(Money::Parse(u"12.50")));
    EXPECT_EQ(usd.Amount(), Money::FromInt(10));
    EXPECT_EQ(usd.GetValue(1).toString(), "USD");
    EXPECT_FALSE(usd.GetValue(6).isValid());
    // A rate the user set to 0 has no amount to give: the amount stays.
    usd.SetValue(3, QVariant::fromValue(Money()));
    usd.SetNettoAmount(Money::FromInt(99));
    EXPECT_EQ(usd.Amount(), Money::FromInt(10));
}

TEST_F(PaymentLines, AnotherMethodDropsTheCard)
{
    TPayments payments(Data);
    TPaymentItem line;
    line.SetPaymentInfo(payments.PaymentList().SeekPayment(4));
    line.RepCardRecord = {.ClientID = 7, .ClientName = "Anna Verbeek"};
    EXPECT_TRUE(line.IsRepCardPayment());
    EXPECT_EQ(line.GetPaymentProperty(), "Anna Verbeek");
    line.SetPaymentInfo(payments.PaymentList().SeekPayment(2));
    EXPECT_EQ(line.RepCardRecord.ClientID, 0);
    EXPECT_EQ(line.GetValue(5).toString(), "");
    TPaymentItem bare;
    EXPECT_EQ(bare.GetValue(1).toString(), "");
}

TEST_F(PaymentLines, ListNumbersLinesInTheLocalCurrencyAndShowsThemInAGrid)
{
    TPayments payments(Data);
    EXPECT_EQ(payments.PaymentList().SeekPayment(6), nullptr);   // deleted methods are not offered
    QAbstractItemModelTester tester(&payments.DataSource(), QAbstractItemModelTester::FailureReportingMode::Warning);
    payments.DataSource().SetColumns({{.Tag = 1, .Kind = TqColumnKind::Integer}, {.Tag = 2, .Kind = TqColumnKind::Money},
                                      {.Tag = 4, .Kind = TqColumnKind::Money}});
    for (const char *amount : {"20", "5.5"}) {
        auto line = payments.CreateItem();
        EXPECT_EQ(line->ID(), payments.Count() + 1);
        ASSERT_NE(line->PaymentInfo(), nullptr);
        EXPECT_EQ(line->PaymentInfo()->ID(), 1);
        line->SetAmount(Money::Parse(QString::fromLatin1(amount)));
        payments.Add(std::move(line));
    }
    EXPECT_EQ(payments.GetNettoAmount(), Money::Parse(u"25.5"));
    TqDataSource &grid = payments.DataSource();
    ASSERT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(grid.index(0, 0).data(Qt::EditRole).toInt(), 1);
    // Choosing a method in the grid takes its rate; the local amount follows.
    EXPECT_TRUE(grid.setData(grid.index(1, 0), 3, Qt::EditRole));
    EXPECT_EQ(payments.Payment(1)->PaymentInfo()->ID(), 3);
    EXPECT_EQ(grid.index(1, 2).data(Qt::DisplayRole).toString(), "6.88");
    EXPECT_EQ(payments.GetNettoAmount(), Money::Parse(u"26.88"));
}

TEST_F(PaymentLines, CardChoiceFillsTheRecord)
{
    TRepCardRecord card;
    int rows = -1;
    TestSupport::AnswerNextModal([&rows](QWidget *dialog) {
        auto *grid = dialog->findChild<QTreeView *>();
        rows = grid->model()->rowCount();
        grid->setCurrentIndex(grid->model()->index(1, 0));
        for (auto *button : dialog->findChildren<QPushButton *>())
            if (button->text() == "OK")
                button->click();
    });
    ASSERT_TRUE(SelectRepCard(card, Data));
    EXPECT_EQ(rows, 3);   // the deleted card is not offered
    EXPECT_EQ(card.ClientID, 8);
    EXPECT_EQ(card.ClientName, "Bart Claes");
    EXPECT_EQ(card.AccountID, 42);
    EXPECT_EQ(card.Budget, Money::FromInt(100));
    EXPECT_TRUE(card.UseBudget);
    EXPECT_FALSE(card.PrintBudget);

    TestSupport::AnswerNextModal([](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); });
    TRepCardRecord cancelled;
    EXPECT_FALSE(SelectRepCard(cancelled, Data));
    EXPECT_EQ(cancelled.ClientID, 0);
}

TEST_F(PaymentLines, NoCardTableNoDialog)
{
    // Neither a missing table nor an empty one shows a dialog (which would wait here for ever).
    TRepCardRecord card;
    QTemporaryDir empty;
    EXPECT_FALSE(SelectRepCard(card, empty.path()));
    CreateRepCardTable(empty.path());
    EXPECT_FALSE(SelectRepCard(card, empty.path()));
}

} // namespace ClientsTesting
