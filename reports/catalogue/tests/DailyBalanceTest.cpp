/*
 * Books small hand-made tickets into daily account balances and compares the outcome, written as
 * "account:amount" text, with figures worked out by hand. The fixture builds one chart of accounts
 * that the tests share; tickets come from lists of sale lines and payments. The ticket-level
 * balance is tested alone first, then the array that splits tickets over days and tills, then one
 * balance in its plain mode and in the mode switched on by Data.HCDaily. Balances and arrays are
 * read after ProcessData and a closing UpdateData, while the ticket-level balance is read straight
 * after ProcessData. The last test covers how an account takes its settings from a database row.
 */
#include "core/Accounts.h"
#include "reports/catalogue/DailyAccount.h"
#include "reports/catalogue/DailyBalance.h"
#include "reports/framework/tests/ReportDayFixture.h"
#include "tickets/JournalTicket.h"
#include "tickets/TicketConsts.h"

#include <gtest/gtest.h>

namespace DailyBalanceTests {

using TestSupport::ReportDay;

// One sale line of a test ticket. Sale and Vat are account numbers, and the tests also pass 0, -1,
// 46, 98 and 99 here on purpose to reach accounts that the chart does not have.
struct TLine {
    int Sale;
    int Vat;          // VAT account
    const char *Total;
    int VatCode;      // 1 is 6 %, 2 is 21 %
};
// One payment of a test ticket. The account decides how it is booked: 40 is plain cash, while 41
// is marked as an internal sale and sets off the corrections.
struct TPay {
    int Account;
    const char *Amount;
};

// Amounts are written as text and parsed, so that a value such as 8.2645 reaches the comparison
// without passing through a floating-point literal.
Money DailyMoney(const char *text)
{
    return Money::Parse(QString::fromLatin1(text));
}

// Builds a whole ticket from its lines and payments and hands ownership to the caller. Nothing
// checks that the payments match the lines, which lets the cases state differences of a cent or
// leave one side empty. The defaults, till 1 and day 0, serve the tests that split by neither.
std::unique_ptr<TTicket> DailyTicket(std::initializer_list<TLine> lines, std::initializer_list<TPay> payments, int pos = 1,
                                double day = 0)
{
    auto ticket = std::make_unique<TTicket>();
    ticket->TicketHeader.nPOS = pos;
    ticket->DayStamp = day;
    for (const TLine &line : lines) {
        auto product = std::make_unique<TProduct>();
        product->nCode = N_CODE_PRODUCT;
        product->nSaleAcc = line.Sale;
        product->nVatAcc = line.Vat;
        product->nTotalPr = DailyMoney(line.Total);
        product->nVat = line.VatCode;
        // The code and the percentage have to agree, so the percentage is derived from the code: 1
        // gives 6, 2 gives 21 and any other code gives 0, which is how the cases write a line
        // without VAT.
        product->nVatPercent = Money::FromInt(line.VatCode == 1 ? 6 : line.VatCode == 2 ? 21 : 0);
        ticket->AddProduct(std::move(product));
    }
    for (const TPay &pay : payments) {
        auto payment = std::make_unique<TPayment>();
        payment->nCode = N_CODE_PAYMENT;
        payment->nFinAccount = pay.Account;
        // The total and the paid amount are set to the same value, so a payment in these tests
        // never carries a difference between the two.
        payment->nTotalPr = payment->nAmount = DailyMoney(pay.Amount);
        ticket->AddPayment(std::move(payment));
    }
    return ticket;
}

// The chart: 10 sales 21 %, 11 sales 6 %, 12 correction sales (credit); 20 VAT 21 % and 21 VAT 6 %
// (credit) with their counter (30, 33), net-share (31, 34) and second net-share (32, 35) accounts;
// 40 cash (debit); 41 an internal-sale account (debit, 21 %, correction 50 %, correction into 42,
// its 21 % share re-booked on 43 and its 6 % share on 44, correction sales 12, counter 30). Slots
// run to 45; the list is not in number order.
class DailyBalanceTest : public TestSupport::ReportDayFixture {
protected:
    void SetUp() override
    {
        ReportDayFixture::SetUp();
        // The list is in the order of the VAT codes: code 1 finds 6 in the first place and code 2
        // finds 21 in the second. The same rates stand on accounts 21 and 20 below.
        Data.VATS = {Money::FromInt(6), Money::FromInt(21), Money::FromInt(12), Money::FromInt(-1), Money::FromInt(-1)};
        // The slots are made before any account is added. Only 16 of the 46 are filled below, so
        // code that walks the list has to cope with slots to which no account was given.
        Accounts.resize(46);
        size_t slot = 0;
        // Fills the next free slot and returns the account for further settings. The slot index
        // says nothing about the account number: account 40 lands in slot 0, so a lookup that took
        // the number for the index would fail these tests.
        const auto add = [&](int id, bool credit) -> TDailyAccount & {
            auto account = std::make_unique<TDailyAccount>();
            account->ID = id;
            account->Credit = credit;
            Accounts[slot++] = std::move(account);
            return *Accounts[slot - 1];
        };
        // Account 40 is the one debit account of this group; 10, 11 and 12 are credit accounts.
        for (int id : {40, 10, 11, 12})
            add(id, id != 40);
        TDailyAccount &vat21 = add(20, true);
        vat21.VatPerc = Money::FromInt(21);
        vat21.TegCorr = 30;
        vat21.CorrBuy = 31;
        vat21.CorrVat = 32;
        TDailyAccount &vat6 = add(21, true);
        vat6.VatPerc = Money::FromInt(6);
        vat6.TegCorr = 33;
        vat6.CorrBuy = 34;
        vat6.CorrVat = 35;
        TDailyAccount &internal = add(41, false);
        internal.IntSale = true;
        internal.VatPerc = Money::FromInt(21);
        internal.CorrPerc = Money::FromInt(50);
        internal.BuyAcc = 42;
        internal.CorrVat = 32;
        internal.CorrSale = 12;
        internal.TegCorr = 30;
        // The first argument is the VAT code and not the rate: code 2 (21 %) is re-booked on 43
        // and code 1 (6 %) on 44.
        internal.RecalcList.SetAccount(2, 43);
        internal.RecalcList.SetAccount(1, 44);
        // These accounts get no settings beyond number and side. They must exist all the same,
        // because the accounts above refer to them by number.
        for (int id : {30, 31, 32, 33, 34, 35, 42, 43, 44})
            add(id, false);
    }

    // "account:amount" of every item in order.
    static QString Items(const TTicketBalance &balance)
    {
        // The items keep the order in which the balance made them, so the expected strings also
        // fix that order. In the first case the sale account comes first, then its VAT account,
        // then the payment.
        QStringList parts;
        for (int i = 0; i < balance.Count(); ++i)
            parts << QStringLiteral("%1:%2").arg(balance.Item(i)->ID()).arg(balance.Item(i)->Amount.ToPlainString());
        return parts.join(u' ');
    }

    // "account:value" of the accounts whose value is not 0, by number.
    static QString Values(const TDailyBalance *balance)
    {
        // A missing balance is written as "none" and an existing one without amounts as an empty
        // text, so the two stay apart in a comparison.
        if (!balance)
            return QStringLiteral("none");
        QStringList parts;
        // Goes through the numbers 0 to 45 rather than the slots, which gives a sorted text that
        // does not depend on the order of the chart.
        for (int id = 0; id < 46; ++id)
            if (!balance->GetValue(id).IsZero())
                parts << QStringLiteral("%1:%2").arg(id).arg(balance->GetValue(id).ToPlainString());
        return parts.join(u' ');
    }

    // The balances and arrays of the tests are constructed on this list. It belongs to the fixture
    // and so outlives them, since they are locals of the test bodies.
    TDailyAccountList Accounts;
};

} // namespace DailyBalanceTests

using namespace DailyBalanceTests;

// Each case books one ticket and compares the items. Amounts are split into net and VAT and
// rounded to cents: 10.00 at 6 % gives 9.43 and 0.57, 10.00 at 21 % gives 8.26 and 1.74. Against a
// payment of 20.01 one cent is left, and it turns the 1.74 on account 20 into 1.75. Differences of
// 0.04 are evened out this way, while 0.05 stays as it is.
TEST_F(DailyBalanceTest, TicketPostings)
{
    struct TCase {
        const char *name;
        std::unique_ptr<TTicket> ticket;
        const char *items;
    };
    TCase cases[] = {
        {"plain sale, nothing left over", DailyTicket({{10, 20, "121.00", 2}}, {{40, "121.00"}}), "10:100 20:21 40:121"},
        {"sale account 0 or unknown: not booked; VAT account unknown: all on the sale account",
         DailyTicket({{0, 20, "50.00", 2}, {99, 20, "5.00", 2}, {10, 98, "30.00", 2}}, {{40, "30.00"}}), "10:30 40:30"},
        {"payments only on unknown accounts: neither rounded nor balanced",
         DailyTicket({{10, 20, "10.01", 2}}, {{97, "10.01"}, {0, "1.00"}}), "10:8.2727 20:1.7373"},
        {"a cent left over goes to the VAT account of the highest rate",
         DailyTicket({{11, 21, "10.00", 1}, {10, 20, "10.00", 2}}, {{40, "20.01"}}), "11:9.43 21:0.57 10:8.26 20:1.75 40:20.01"},
        {"no VAT amount: the cent goes to the highest rate's counter account",
         DailyTicket({{11, 21, "0.00", 1}, {10, 20, "0.00", 2}, {10, 0, "10.00", 0}}, {{40, "10.01"}}),
         "11:0 21:0 10:10 20:0 40:10.01 30:-0.01"},
        {"a negative VAT amount is no target either",
         DailyTicket({{10, 20, "-1.21", 2}, {11, 21, "10.60", 1}}, {{40, "9.40"}}), "10:-1 20:-0.21 11:10 21:0.61 40:9.4"},
        {"just under the limit is balanced", DailyTicket({{10, 20, "12.10", 2}}, {{40, "12.14"}}), "10:10 20:2.14 40:12.14"},
        {"a difference of exactly the limit stays", DailyTicket({{10, 20, "12.10", 2}}, {{40, "12.15"}}), "10:10 20:2.1 40:12.15"},
        {"internal-sale payment of half the ticket, corrected at 50 %",
         DailyTicket({{10, 20, "121.00", 2}, {11, 21, "106.00", 1}}, {{40, "113.50"}, {41, "113.50"}}),
         // VAT halved; recalc accounts take half of each VAT amount, 42 and the counter accounts
         // a quarter, the net-share accounts half of each net amount.
         "10:100 20:10.5 11:100 21:3 40:113.5 41:113.5 43:10.5 42:6.75 30:5.25 31:50 32:50 44:3 33:1.5 34:50 35:50"},
    };
    // One balance serves all the cases, so ProcessData has to start afresh for each ticket; items
    // kept from the ticket before would show up in the next expected string.
    TTicketBalance balance(Accounts);
    for (const TCase &c : cases) {
        balance.ProcessData(*c.ticket);
        EXPECT_EQ(Items(balance), c.items) << c.name;
    }
    // Unknown accounts never count as paid.
    balance.ProcessData(*DailyTicket({{10, 20, "10.00", 2}}, {{97, "10.00"}, {40, "2.00"}}));
    // Of the two payments only the 2.00 on account 40 counts. The net total is held unrounded
    // here: 10.00 / 1.21 gives 8.2645.
    EXPECT_EQ(balance.TotalPayed(), DailyMoney("2.00"));
    EXPECT_EQ(balance.TotalNetto(), DailyMoney("8.2645"));
}

TEST_F(DailyBalanceTest, DaysAndTills)
{
    // Makes tills 1 and 2 the ones that the installation knows. Tills 7 and 9, used below, stay
    // unknown to it.
    Data.PosIDList = {1, 2};
    Data.LoadPosSystems();
    const double monday = ReportDay(2024, 5, 13);
    const double tuesday = monday + 1;
    const double wednesday = monday + 2;

    // Neither per day nor grouped: one balance.
    {
        TDailyArray array(0, false, Accounts);
        array.ProcessData(*DailyTicket({}, {{40, "1.00"}}, 1, tuesday));
        array.ProcessData(*DailyTicket({}, {{40, "2.00"}}, 2, monday));
        array.ProcessData(*DailyTicket({}, {{40, "4.00"}}, 7, monday));   // a till the installation does not know
        array.UpdateData();
        ASSERT_EQ(array.GetCount(), 1);
        // Without a split per day the single entry carries date 0, although its tickets came from
        // two different days. Their amounts add up in one balance: 1 + 2 + 4 = 7, the unknown till
        // included.
        EXPECT_EQ(array.GetPosArray(0)->Date, 0);
        EXPECT_EQ(array.GetPosArray(0)->Count(), 1);
        EXPECT_EQ(Values(array.GetPosArray(0)->GetBalance(0)), "40:7");
        EXPECT_EQ(array.GetPosArray(1), nullptr);
        EXPECT_EQ(array.GetPosArray(-1), nullptr);
    }
    // Per day, grouped by tills: a day entry per business day in date order, a balance per till
    // and one for the business unit; an unknown till books nothing and makes no day.
    {
        TDailyArray array(2, true, Accounts);
        // The tickets come in neither by day nor by till, so the date order expected below has to
        // be made by the array. Tuesday exists because of till 1's 4.00; the 8.00 of unknown till
        // 9 must not appear anywhere.
        for (const auto &[pos, day, amount] : {std::tuple{1, wednesday, "1.00"}, std::tuple{2, monday, "2.00"},
                                               std::tuple{9, tuesday, "8.00"}, std::tuple{1, tuesday, "4.00"},
                                               std::tuple{2, wednesday, "16.00"}})
            array.ProcessData(*DailyTicket({}, {{40, amount}}, pos, day));
        array.UpdateData();
        ASSERT_EQ(array.GetCount(), 3);
        QStringList days;
        for (int i = 0; i < array.GetCount(); ++i) {
            const TDailyPosArray &entry = *array.GetPosArray(i);
            QStringList tills;
            for (int index = 0; index < entry.Count(); ++index)
                tills << Values(entry.GetBalance(index));
            // Days are written as their distance from Monday, which keeps the expected text free
            // of dates. Wednesday reads "40:1|40:17|40:16": till 1, the business unit with 1 + 16,
            // then till 2.
            days << QStringLiteral("%1 [%2]").arg(entry.Date - monday).arg(tills.join(u'|'));
        }
        // Indexes: till 1 is 0, its business unit 1, till 2 is 2 (numbered as tickets reach them).
        EXPECT_EQ(days.join(u' '), "0 [none|40:2|40:2] 1 [40:4|40:4] 2 [40:1|40:17|40:16]");
        EXPECT_EQ(array.GetPosArray(0)->GetBalance(5), nullptr);
    }
}

// Checks the balance without touching Data.HCDaily, which the next test turns on. An internal sale
// of 121.00 on account 41 splits into 100 net and 21 VAT. The net goes to accounts 12 and 30, and
// half of the VAT, 10.5, moves from 41 to 32, which leaves 110.5 on 41.
TEST_F(DailyBalanceTest, PlainBooking)
{
    struct TCase {
        const char *name;
        std::unique_ptr<TTicket> ticket;
        const char *values;
    };
    TCase cases[] = {
        {"a line at the reduced rate", DailyTicket({{11, 21, "10.00", 1}}, {}), "11:9.43 21:0.57"},
        {"no VAT code or no VAT account: all on the sale account",
         DailyTicket({{10, 20, "10.00", 0}, {10, 0, "5.00", 2}, {10, 46, "1.00", 2}}, {}), "10:16"},
        {"accounts beyond the highest number and payments on account 0 are skipped",
         DailyTicket({{46, 20, "10.00", 2}, {-1, 20, "10.00", 2}}, {{0, "3.00"}, {46, "3.00"}, {-4, "3.00"}, {40, "1.00"}}), "40:1"},
        {"an internal sale: VAT correction, correction sales and counter account",
         DailyTicket({}, {{41, "121.00"}}), "12:100 30:100 32:10.5 41:110.5"},
        {"the correction adds to what the accounts hold",
         DailyTicket({{12, 0, "50.00", 0}, {11, 30, "10.60", 1}}, {{41, "121.00"}, {32, "-1.00"}}),
         "11:10 12:150 30:100.6 32:9.5 41:110.5"},
    };
    // Each case gets a balance of its own, because a balance adds up whatever tickets it is given.
    for (const TCase &c : cases) {
        TDailyBalance balance(Accounts);
        balance.ProcessData(*c.ticket);
        balance.UpdateData();
        EXPECT_EQ(Values(&balance), c.values) << c.name;
    }

    TDailyBalance balance(Accounts);
    balance.ProcessData(*DailyTicket({{10, 20, "121.00", 2}}, {{40, "121.00"}}));
    // Account numbers outside the list, 46 being the first above it, give a zero amount and no
    // failure.
    for (int outside : {-1, 46, 1000})
        EXPECT_EQ(balance.GetValue(outside), Money()) << outside;
}

TEST_F(DailyBalanceTest, WithHCDailyTicketsGoThroughTheTicketBalance)
{
    // Has to be set before the tickets are processed. From here on each ticket is rounded and
    // evened out by itself before its amounts are added, so the cent of the first ticket ends up
    // on account 20 as 1.75.
    Data.HCDaily = true;
    TDailyBalance balance(Accounts);
    balance.ProcessData(*DailyTicket({{10, 20, "10.00", 2}}, {{40, "10.01"}}));
    // A ticket paid wholly on account 41 loses its whole VAT amount, so account 20 keeps just the
    // 1.75 of the first ticket. The 21 goes to 43, and half of it, 10.5, to both 42 and 30.
    balance.ProcessData(*DailyTicket({{10, 20, "121.00", 2}}, {{41, "121.00"}}));
    balance.UpdateData();   // corrects nothing a second time
    EXPECT_EQ(Values(&balance), "10:108.26 20:1.75 30:10.5 31:100 32:100 40:10.01 41:121 42:10.5 43:21");

    // Grouped: the till and its business unit each get the ticket once.
    Data.PosIDList = {1, 2};
    Data.LoadPosSystems();
    TDailyArray array(1, false, Accounts);
    array.ProcessData(*DailyTicket({{10, 20, "10.00", 2}}, {{40, "10.01"}}, 1));
    array.ProcessData(*DailyTicket({{10, 20, "10.00", 2}}, {{40, "10.01"}}, 2));
    array.UpdateData();
    ASSERT_EQ(array.GetCount(), 1);
    QStringList balances;
    for (int index = 0; index < array.GetPosArray(0)->Count(); ++index)
        balances << Values(array.GetPosArray(0)->GetBalance(index));
    // The order is till 1, its business unit, till 2. The unit holds exactly twice a till's
    // amounts, for instance 2 x 8.26 = 16.52; booking a ticket twice on the unit would double that
    // again.
    EXPECT_EQ(balances.join(u'|'), "10:8.26 20:1.75 40:10.01|10:16.52 20:3.5 40:20.02|10:8.26 20:1.75 40:10.01");
}

TEST(DailyAccount, TakesTheAccountRow)
{
    TAccountRecord record;
    record.ID = 41;
    record.Number = QStringLiteral("604000");
    record.Text = QStringLiteral("Internal consumption");
    record.IntSale = true;
    record.VatPercent = Money::FromInt(21);
    record.CorrPercent = Money::FromInt(50);
    record.TegCorrAccount = 30;
    // The re-booking accounts travel in this binary field. The last check below expects account 20
    // for code 2, a number that no other field of the record holds, so it can only come from here.
    record.Remarks = QByteArray::fromHex("01000000" "0200000014000000");
    // The account types are the rows of ACC_TYPE.dbf: only 1 is credit.
    for (const auto &[type, credit] : {std::pair{0, false}, std::pair{1, true}, std::pair{2, false}}) {
        record.DebCred = type;
        TDailyAccount account;
        account.Assign(record);
        EXPECT_EQ(account.Credit, credit) << type;
        EXPECT_EQ(account.cNR, "604000");
        EXPECT_TRUE(account.IntSale);
        EXPECT_EQ(account.TegCorr, 30);
        EXPECT_EQ(account.RecalcList.GetAccount(2), 20);
    }
}
