/*
 * Gathers client payments from archived days and from the tills' live tables, and checks the
 * totals per client and per payment method, with the split by month and day. Each test writes
 * small journal tables, opens a range of dates and reads the resulting client list. OpenDate takes
 * the end of the range first and its start second. Messages to the user are collected in Boxes, so
 * the tests can also tell which days were reported and how often.
 */
#include "reports/catalogue/DebiteurData.h"

#include "reports/catalogue/tests/ClientTicketsFixture.h"
#include "reports/framework/ProgressDlg.h"
#include "testing/ProgramDateForm.h"

namespace DebiteurDataTests {

using TestSupport::Amount;

// Adds cleanup and two lookups to the client ticket fixture. The lookups search by number and
// return null when nothing matches, so a test can assert absence and does not depend on the order
// of the lists.
class DebiteurDataTest : public TestSupport::ClientTicketsFixture {
protected:
    void TearDown() override
    {
        // The hook is static and so outlives a test. One of the tests installs a lambda that
        // refers to its local counter; left in place, it would be called in a later test after
        // that counter is gone.
        TDebiteurData::SetProgressHook({});
        ClientTicketsFixture::TearDown();
    }
    static const TPaymentReportClient *FindClient(TDebiteurData &data, int id)
    {
        for (const auto &client : data.ClientList())
            if (client->FID == id)
                return client.get();
        return nullptr;
    }
    static const TSaleType *FindMethod(const TPaymentReportClient &client, int id)
    {
        for (const auto &method : client.FPaymentList)
            if (method->FID == id)
                return method.get();
        return nullptr;
    }
};

// Shows which payment lines count and at what rate. The rate on the line wins; a line without one
// takes the rate of its method; a method that is not known counts at 1. Invoices count as client
// sales, orders and cash sales do not.
TEST_F(DebiteurDataTest, CountsClientPaymentsAtTheirOwnRateAndSkipsOtherSales)
{
    WriteDay(May10, Tickets(
        // 10.00 USD at the line's rate 1.5; 5.00 EUR without a rate of its own takes the method's 1.
        ClientTicket(May10, 9, 1, 10, {{2, "10", "1.5"}, {1, "5"}}),
        // A change line of 0 is no payment, a money-back line of 0 is; a change of -2.00 counts.
        ClientTicket(May10, 10, 2, 10, {{1, "20", "1"}, {1, "0", "0", N_CODE_CHANGE}, {1, "0", "0", N_CODE_MONEYBACK},
                                        {1, "-2", "1", N_CODE_CHANGE}}),
        // USD without the line's rate takes the method's 1.5.
        ClientTicket(May10, 11, 3, 9, {{2, "4", "0"}}),
        // An invoice counts, an order and a cash sale do not.
        ClientTicket(May10, 12, 4, 9, {{3, "7.25", "1"}}, 2),
        ClientTicket(May10, 13, 5, 9, {{3, "99", "1"}}, 1),
        ClientTicket(May10, 14, 6, 10, {{3, "99", "1"}}, 0, 0),
        // A payment method the installation does not know: no name, rate 1, group 0.
        ClientTicket(May10, 15, 7, 77, {{42, "3", "0"}})));

    TDebiteurData data;
    data.OpenDate(May10, May10);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
    // Three clients remain: 9, 10 and 77. The order and the cash sale add no client, and their 99
    // must not appear in any total.
    ASSERT_EQ(data.ClientList().size(), 3u);

    const TPaymentReportClient *bert = FindClient(data, 10);
    ASSERT_NE(bert, nullptr);
    // The table's PreName, SurNames and Name fields, in that order.
    EXPECT_EQ(bert->FName, QStringLiteral("van Dam Bert"));
    EXPECT_EQ(bert->FCardID, QStringLiteral("K-77"));
    EXPECT_EQ(bert->FCLType, QStringLiteral("Gold"));
    // Two lines of the first ticket and three of the second: 20, the money-back line of 0 and the
    // change of -2. The change line of 0 is left out.
    EXPECT_EQ(bert->FTOTALQTY, 5);
    EXPECT_EQ(bert->FtotalAmount, Amount("38"));    // 15 + 5 + 20 + 0 - 2
    const TSaleType *usd = FindMethod(*bert, 2);
    ASSERT_NE(usd, nullptr);
    EXPECT_EQ(usd->FName, QStringLiteral("USD"));
    // FAmount is in the currency of the method and FExAmount is converted: 10 x 1.5 = 15.
    // FtotalAmount above adds the converted amounts.
    EXPECT_EQ(usd->FAmount, Amount("10"));
    EXPECT_EQ(usd->FExAmount, Amount("15"));
    EXPECT_EQ(usd->FExchangeRate, Amount("1.5"));
    EXPECT_EQ(usd->FGroup, 10);
    const TSaleType *eur = FindMethod(*bert, 1);
    ASSERT_NE(eur, nullptr);
    // The lines are 5, 20, 0 and -2, so a line of 0 raises the count without changing the sum of
    // 23.
    EXPECT_EQ(eur->FQTY, 4);
    EXPECT_EQ(eur->FAmount, Amount("23"));
    // This client's only payment by method 3 was the cash sale, so the method must not be listed
    // at all.
    EXPECT_EQ(FindMethod(*bert, 3), nullptr);

    const TPaymentReportClient *anna = FindClient(data, 9);
    ASSERT_NE(anna, nullptr);
    EXPECT_EQ(anna->FName, QStringLiteral("Anna"));
    EXPECT_EQ(anna->FCLType, QString());
    EXPECT_EQ(anna->FtotalAmount, Amount("13.25"));  // 4 × 1.5 + 7.25
    EXPECT_EQ(FindMethod(*anna, 3)->FAmount, Amount("7.25"));

    const TPaymentReportClient *unknown = FindClient(data, 77);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->FName, QString());
    const TSaleType *odd = FindMethod(*unknown, 42);
    EXPECT_EQ(odd->FName, QString());
    EXPECT_EQ(odd->FExchangeRate, Amount("1"));
    EXPECT_EQ(odd->FGroup, 0);
    // No dates were asked for.
    EXPECT_TRUE(usd->FMonthDataList.empty());
}

// One range covers an archived day in April, one in May and the running day, whose tickets are
// read from two live tables. The split by month has to be switched on before OpenDate.
TEST_F(DebiteurDataTest, SplitsPerMonthAndDayAndReadsTheRunningDayFromTheLiveTables)
{
    WriteDay(QDate(2024, 4, 30), Tickets(ClientTicket(QDate(2024, 4, 30), 9, 1, 9, {{2, "10", "1.5"}})));
    WriteDay(May10, Tickets(ClientTicket(May10, 9, 2, 9, {{2, "2", "2"}}), ClientTicket(May10, 19, 3, 9, {{2, "1", "1.5"}})));
    WriteLive(1, Tickets(ClientTicket(Today, 9, 4, 9, {{2, "4", "1.5"}})));
    WriteLive(2, Tickets(ClientTicket(Today, 10, 5, 9, {{2, "6", "1.5"}})));

    // Fixes the notation in which the missing days are named, so the text does not depend on the
    // settings of the machine.
    const TestSupport::TProgramDateForm dateForm("dd.mm.yy", u'.');
    TDebiteurData data;
    data.SetGroupOnMonth(true);
    data.OpenDate(Today, QDate(2024, 4, 30));
    // The days between without an archive are named; the others count.
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("Date not available :\r\n01.05.24\r\n02.05.24"))) << Boxes[0].toStdString();
    ASSERT_EQ(data.ClientList().size(), 1u);
    const TSaleType &usd = *data.ClientList()[0]->FPaymentList[0];
    EXPECT_EQ(usd.FQTY, 5);
    // The same foreign method is used at two rates: 10 x 1.5, 2 x 2, 1 x 1.5, 4 x 1.5 and 6 x 1.5.
    // Each line is converted by itself before adding, as a single rate over the sum of 23 would
    // give 34.5.
    EXPECT_EQ(usd.FExAmount, Amount("35.5"));   // 15 + 4 + 1.5 + 6 + 9
    ASSERT_EQ(usd.FMonthDataList.size(), 2u);
    const TMonthData &april = *usd.FMonthDataList[0];
    EXPECT_EQ(april.FName, QStringLiteral("2024-04"));
    EXPECT_EQ(april.FExAmount, Amount("15"));
    const TMonthData &may = *usd.FMonthDataList[1];
    EXPECT_EQ(may.FName, QStringLiteral("2024-05"));
    // A month is dated by its first day, not by the day of its first ticket.
    EXPECT_EQ(may.FDataDate, QDate(2024, 5, 1));
    EXPECT_EQ(may.FQTY, 4);
    ASSERT_EQ(may.FDayDataList.size(), 2u);
    EXPECT_EQ(may.FDayDataList[0]->FName, QStringLiteral("2024-05-10"));
    // Quantities and amounts add up over the tickets of a day: 2 + 1 = 3 in the currency of the
    // method, 4 + 1.5 = 5.5 converted.
    EXPECT_EQ(may.FDayDataList[0]->FQTY, 2);
    EXPECT_EQ(may.FDayDataList[0]->FAmount, Amount("3"));
    EXPECT_EQ(may.FDayDataList[0]->FExAmount, Amount("5.5"));
    EXPECT_EQ(may.FDayDataList[1]->FName, QStringLiteral("2024-05-15"));
    // The running day joins the tickets of both live tables: 6 from till 1 and 9 from till 2.
    EXPECT_EQ(may.FDayDataList[1]->FExAmount, Amount("15"));
}

// A damaged archive counts as a day that is not available and is named like a day without one.
// Days after the running day are named too, while the running day itself is not, although one of
// its two live tables is damaged.
TEST_F(DebiteurDataTest, ListsUnreadableAndLaterDaysOnceAndGathersTheRest)
{
    WriteDay(May13, Tickets(ClientTicket(May13, 9, 1, 9, {{1, "5"}})));
    WriteGarbage(ArchiveFolder(May14) + QStringLiteral("SALEDATA.DBF"));
    // A live table that does not read is passed over quietly.
    WriteGarbage(Data.DataPath + QStringLiteral("SALE_1.DBF"));
    WriteLive(2, Tickets(ClientTicket(Today, 9, 2, 9, {{1, "2"}})));

    const TestSupport::TProgramDateForm dateForm("yyyy-mm-dd", u'-');
    TDebiteurData data;
    data.OpenDate(QDate(2024, 5, 17), May13);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0], QStringLiteral("Date not available :\r\n2024-05-14\r\n2024-05-16\r\n2024-05-17"));
    // The same list can be read afterwards without the heading of the message.
    EXPECT_EQ(data.EmptyDates(), QStringLiteral("2024-05-14\r\n2024-05-16\r\n2024-05-17"));
    ASSERT_EQ(data.ClientList().size(), 1u);
    // 5 from the archived day and 2 from the readable live table; the damaged files cost nothing
    // but their own tickets.
    EXPECT_EQ(data.ClientList()[0]->FtotalAmount, Amount("7"));
}

TEST_F(DebiteurDataTest, AReversedRangeOrAStoppedGatheringLeavesNothing)
{
    WriteDay(May13, Tickets(ClientTicket(May13, 9, 1, 9, {{1, "5"}})));
    WriteDay(May14, Tickets(ClientTicket(May14, 9, 2, 9, {{1, "5"}})));
    int steps = 0;
    TDebiteurData::SetProgressHook([&](TProgressDlg &) { ++steps; });
    TDebiteurData data;
    data.OpenDate(May13, May14);
    // With the start after the end not a single day is visited, so the hook never runs.
    EXPECT_EQ(steps, 0);
    EXPECT_TRUE(data.ClientList().empty());

    // Gathered before, then stopped on the second day: the result is empty, nothing is shown.
    data.OpenDate(May13, May13);
    ASSERT_EQ(data.ClientList().size(), 1u);
    TDebiteurData::SetProgressHook([&](TProgressDlg &progress) {
        // The counter runs on from the call before, where one day made one step. The new range
        // starts with step 2 on 13 May, and step 3 on 14 May stops it.
        if (++steps == 3)
            progress.reject();
    });
    data.OpenDate(QDate(2024, 5, 20), May13);
    EXPECT_EQ(steps, 3);
    // The stop drops both the result of the earlier call and the day already gathered in this one.
    // Later days of the range have no archive, yet no message names them.
    EXPECT_TRUE(data.ClientList().empty());
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(DebiteurDataTest, UnreadableClientTablesAreReportedOnceAndLeaveClientsUnnamed)
{
    // The table and its index are removed first, and then a file that is not a table takes the
    // place of the table.
    QFile::remove(Data.ClientsPath + QStringLiteral("Cliens.DB"));
    QFile::remove(Data.ClientsPath + QStringLiteral("Cliens.PX"));
    WriteGarbage(Data.ClientsPath + QStringLiteral("Cliens.DB"));
    WriteDay(May13, Tickets(ClientTicket(May13, 9, 1, 10, {{1, "5"}}), ClientTicket(May13, 10, 2, 9, {{1, "5"}})));
    TDebiteurData data;
    // The message comes when the object is made, before any dates are opened. Opening the dates
    // twice must not repeat it.
    ASSERT_EQ(Boxes.size(), 1);
    data.OpenDate(May13, May13);
    data.OpenDate(May13, May13);
    EXPECT_EQ(Boxes.size(), 1);
    ASSERT_EQ(data.ClientList().size(), 2u);
    for (const auto &client : data.ClientList()) {
        EXPECT_EQ(client->FName, QString());
        // Also shows that a second OpenDate replaces the result; adding to it would give 10.
        EXPECT_EQ(client->FtotalAmount, Amount("5"));
    }

    // Without a client database at all nothing is said.
    Boxes.clear();
    // A missing folder counts as an installation without clients and is not an error, unlike a
    // table that is present but damaged.
    QDir(Data.ClientsPath).removeRecursively();
    TDebiteurData quiet;
    EXPECT_TRUE(Boxes.isEmpty());
}

} // namespace DebiteurDataTests
