/*
 * Checks how the cash-register figures are gathered. The first tests work on the record types
 * alone: sorting, copying and the soft count. The others write check tables and journals into
 * archived day folders, let Run execute a new TData over them, and compare the returned total, the
 * start and stop money and the lists that TData keeps. Those lists belong to Data_, so a reference
 * into them ends with the next Run, while StartDate and StopDate live in the fixture and carry
 * over from one Run to the next.
 */
#include "reports/catalogue/CashRegisterData.h"

#include "reports/catalogue/tests/CashRegisterFixture.h"

#include <QCryptographicHash>

namespace CashRegisterDataTests {

using TestSupport::Amount;

// ---- the records ----

TEST(CashRegisterRecords, DrawerSortsByTimeThenNameAndByNameAlone)
{
    TReporterUser user;
    const auto add = [&](double moment, const char *name) {
        user.FopenDrawerList.push_back(std::make_unique<TOpenDrawerListItem>(TOpenDrawerListItem{moment, 1, QString::fromUtf8(name)}));
    };
    // The entries go in unsorted, and "Zoe" and "anna" share the moment 1.5, so between those two
    // the name has to decide. The mixed capitals show that names compare without regard to case: a
    // plain character compare would put "Zoe" before "anna".
    add(2.5, "bert");
    add(1.5, "Zoe");
    add(1.5, "anna");
    add(3.5, "Carl");
    const auto names = [&] {
        QStringList list;
        for (const auto &item : user.FopenDrawerList)
            list << item->FUsername;
        return list;
    };
    struct Case {
        const TSortFunctionArray *Sort;
        int Direction;
        QStringList Expected;
    };
    // Direction 1 is ascending and 2 descending. Descending turns the whole order round, the names
    // of equal moments too: by time, "Zoe" then comes before "anna".
    const Case cases[] = {
        {&ArrOpenDrawer_Compare_Time, 1, {"anna", "Zoe", "bert", "Carl"}},
        {&ArrOpenDrawer_Compare_Time, 2, {"Carl", "bert", "Zoe", "anna"}},
        {&ArrOpenDrawer_Compare_username, 1, {"anna", "bert", "Carl", "Zoe"}},
        {&ArrOpenDrawer_Compare_username, 2, {"Zoe", "Carl", "bert", "anna"}},
    };
    for (const Case &c : cases) {
        // The direction is set first, then the column's compare functions are chosen, and then the
        // list is sorted; the test keeps to this order for each case.
        user.FOpenDrawerSortAscDesc = c.Direction;
        user.SetOpenDrawerSort(*c.Sort);
        user.SortOpenDrawerList();
        EXPECT_EQ(names(), c.Expected) << c.Direction;
    }
    // A new user sorts by time, ascending.
    EXPECT_EQ(TReporterUser().FListSortCompare, &OpenDrawer_Compare_Time_asc);
    EXPECT_EQ(TReporterUser().FOpenDrawerSortAscDesc, 1);
}

TEST(CashRegisterRecords, CopiesLeaveTypeAndRateAndTotalizeDeletedProducts)
{
    // The source has a value in each field, among them action type 3 and rate 1.5, so a field that
    // Copy leaves out shows up as a default in the copy.
    TMoneyHandles source{7, QStringLiteral("USD"), Amount("15"), 45000.5, QStringLiteral("Safe drop"), true, 3, Amount("1.5"),
                         QStringLiteral("Bag 12")};
    TMoneyHandles copy;
    copy.Copy(&source);
    EXPECT_EQ(copy.FPaymentID, 7);
    EXPECT_EQ(copy.FPaymentName, QStringLiteral("USD"));
    EXPECT_EQ(copy.FAmount, Amount("15"));
    EXPECT_EQ(copy.FDateHandling, 45000.5);
    EXPECT_EQ(copy.FMoneyActionDescript, QStringLiteral("Safe drop"));
    EXPECT_TRUE(copy.FisCash);
    EXPECT_EQ(copy.FMoneyActionCheckDescription, QStringLiteral("Bag 12"));
    // The action type and the rate are the two fields Copy does not take over: the copy still has
    // its initial 0 and not the source's 3 and 1.5.
    EXPECT_EQ(copy.FMoneyActionID, 0);
    EXPECT_EQ(copy.FExchangeRate, Money());
    // A null source leaves the record as it was, so payment 7 from the first copy is still there.
    copy.Copy(nullptr);
    EXPECT_EQ(copy.FPaymentID, 7);

    TDeletedProduct product{12, QStringLiteral("Cola"), 2, Amount("5"), 0, true, 45000.25};
    TDeletedProduct total;
    // With false the record takes over the product's values; with true it adds quantity and price
    // to what it has. The two calls therefore give 2 + 2 = 4 pieces and 5 + 5 = 10, while the PLU
    // stays 12.
    total.Copy(&product, false);
    EXPECT_EQ(total.FProductName, QStringLiteral("Cola"));
    EXPECT_TRUE(total.FCompleteErase);
    total.Copy(&product, true);
    EXPECT_EQ(total.FProductQTY, 4);
    EXPECT_EQ(total.FProductPrice, Amount("10"));
    EXPECT_EQ(total.FPLU, 12);

    // A copy made before its user is freed stays valid.
    TOpenDrawerListItem kept;
    {
        // The user, and with it the list item, is freed at the end of this block. The checks after
        // it hold only if the copy has a name of its own and not a reference into the freed item.
        auto owner = std::make_unique<TReporterUser>();
        owner->FopenDrawerList.push_back(std::make_unique<TOpenDrawerListItem>(TOpenDrawerListItem{1.25, 7, QStringLiteral("Seán")}));
        kept.Copy(owner->FopenDrawerList.front().get());
    }
    EXPECT_EQ(kept.FUsername, QStringLiteral("Seán"));
    EXPECT_EQ(kept.FUserID, 7);
}

TEST(CashRegisterRecords, SoftCountAndDifferencePercent)
{
    TReporterUser user;
    user.FMoneyIn.push_back(std::make_unique<TMoneyHandles>());
    user.FMoneyIn.back()->FAmount = Amount("20");
    user.FSales.push_back(std::make_unique<TMoneyHandles>());
    user.FSales.back()->FAmount = Amount("300");
    user.FMoneyOut.push_back(std::make_unique<TMoneyHandles>());
    user.FMoneyOut.back()->FAmount = Amount("50");
    // Start money plus money in plus sales minus money out: 100 + 20 + 300 - 50 = 370.
    const Money soft = CashRegisterSoftCount(Amount("100"), user);
    EXPECT_EQ(soft, Amount("370"));
    // The difference is taken as a part of the soft count: (370 - 365) / 370 = 1.35 %. Dividing by
    // the counted 365 would give 1.37.
    EXPECT_EQ(CashRegisterDifferencePercent(soft, Amount("365")).ToString(2), QStringLiteral("1.35"));
    // A soft count of zero has nothing to divide by, so the result is zero whatever was counted.
    EXPECT_EQ(CashRegisterDifferencePercent(Money(), Amount("365")), Money());
}

// ---- gathering ----

class CashRegisterDataTest : public TestSupport::CashRegisterFixture {
protected:
    // Position 0 stands for all tills and user -1 for all users. The money and the moments come
    // back through the fixture's members; the returned total belongs to the caller.
    std::unique_ptr<TReporterUser> Run(int pos, int user, const QDate &from, const QDate &to, bool detailed = false)
    {
        Data_ = std::make_unique<TData>();
        // Product names come from this function, so the tests need no product table and can tell
        // from a name like "Product 8" which PLU was looked up.
        Data_->ProductName = [](int plu) { return QStringLiteral("Product %1").arg(plu); };
        return Data_->Execute(pos, user, from, to, StartMoney, StopMoney, StartDate, StopDate, detailed);
    }
    // "user@till" of every user met, in order.
    QStringList Users() const
    {
        QStringList users;
        for (const auto &user : Data_->UserList())
            users << QStringLiteral("%1@%2").arg(user->FUserID).arg(user->FPosID);
        return users;
    }

    std::unique_ptr<TData> Data_;
    Money StartMoney, StopMoney;
    // No archived day gives the moment -1, so a value still at -1 shows that Execute did not write
    // it.
    double StartDate = -1, StopDate = -1;
    const QDate May10{2024, 5, 10}, May11{2024, 5, 11}, May12{2024, 5, 12};
};

TEST_F(CashRegisterDataTest, DaysAreReadInDateOrderAndAReversedRangeReadsNone)
{
    for (const QDate &day : {May10, May11, May12}) {
        WriteCheckTable(ArchiveFolder(day), {CashRow(3, day, "08:00", 1, 1, 1, 1, "100")});
        std::vector<std::unique_ptr<TTicket>> tickets;
        // The ticket number is the day of the month, 10 to 12, which makes the order of the days
        // readable in the annulation list. Its one line has a negative quantity on a ticket of
        // type 0, which is what that list collects.
        tickets.push_back(Ticket(day, 10, day.day(), 1, 1, 0, {{10, -1, "-2.5"}}, {{1, "-2.5"}}));
        WriteJournal(day, tickets);
    }
    auto total = Run(0, -1, May10, May12);
    ASSERT_EQ(Data_->UserList().size(), 1u);
    const auto &starts = Data_->UserList().front()->FStartMoney;
    ASSERT_EQ(starts.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(starts[i]->FDateHandling, Day(May10.addDays(qint64(i))) + 8 / 24.0);
    ASSERT_EQ(Data_->AnnulationList().size(), 3u);
    EXPECT_EQ(Data_->AnnulationList()[0]->FTicketID, 10);
    EXPECT_EQ(Data_->AnnulationList()[2]->FTicketID, 12);
    EXPECT_EQ(total->FTotalTickets, 3);
    // The same 100 at the start of each of the three days adds up to 300.
    EXPECT_EQ(StartMoney, Amount("300"));
    EXPECT_TRUE(Data_->ReadErrors().isEmpty()) << Data_->ReadErrors().join(u'\n').toStdString();

    // The first run has stored a real moment here. Setting it back to -1 lets the reversed range
    // prove that it leaves the moment alone, while the start money itself does go back to zero.
    StartDate = -1;
    total = Run(0, -1, May12, May10);
    EXPECT_TRUE(Data_->UserList().empty());
    EXPECT_EQ(StartMoney, Money());
    EXPECT_EQ(StartDate, -1) << "the moments keep their values without start money";
}

TEST_F(CashRegisterDataTest, ATillReportTakesThatTillAndAUserReportThatUserOnEveryTill)
{
    // Amounts of 10, 20, 40, 80 and quantities of 1, 2, 4, 8 make each sum tell which rows went
    // into it. Till 1 gives 10 + 40 = 50 and 1 + 4 = 5 pieces; user 1 gives 10 + 20 = 30 and 1 + 2
    // = 3.
    WriteCheckTable(ArchiveFolder(May10), {CashRow(3, May10, "08:00", 1, 1, 1, 1, "10"), CashRow(3, May10, "08:00", 1, 2, 1, 1, "20"),
                                           CashRow(3, May10, "08:00", 2, 1, 1, 1, "40"), CashRow(3, May10, "08:00", 7, 0, 1, 1, "80")});
    std::vector<std::unique_ptr<TTicket>> tickets;
    tickets.push_back(Ticket(May10, 9, 1, 1, 1, 0, {{5, 1, "1"}}, {{1, "1"}}));
    tickets.push_back(Ticket(May10, 9, 2, 1, 2, 0, {{5, 2, "2"}}, {{1, "2"}}));
    tickets.push_back(Ticket(May10, 9, 3, 2, 1, 0, {{5, 4, "4"}}, {{1, "4"}}));
    tickets.push_back(Ticket(May10, 9, 4, 7, 0, 0, {{5, 8, "8"}}, {{1, "8"}}));
    WriteJournal(May10, tickets);

    struct Case {
        int Pos, User;
        QStringList Users;
        const char *Start;
        int Quantity;
    };
    // User 7 sits on position 0, which as an argument means all tills. The entry "7@0" therefore
    // turns up just in the last case, where neither till nor user narrows the search.
    const Case cases[] = {
        {1, -1, {"1@1", "2@1"}, "50", 5},
        {0, 1, {"1@1", "1@2"}, "30", 3},
        {0, -1, {"1@1", "1@2", "2@1", "7@0"}, "150", 15},
    };
    for (const Case &c : cases) {
        const auto total = Run(c.Pos, c.User, May10, May10);
        EXPECT_EQ(Users(), c.Users) << c.Pos << "/" << c.User;
        EXPECT_EQ(StartMoney, Amount(c.Start)) << c.Pos << "/" << c.User;
        EXPECT_EQ(total->FTotalQTYTickets, c.Quantity) << c.Pos << "/" << c.User;
    }
}

TEST_F(CashRegisterDataTest, StartMoneyRowsAndTheirRates)
{
    TCheckRow rated = CashRow(3, May10, "08:05", 1, 1, 1, 2, "10");
    // A rate in the row itself is used for the amount: 2 pieces of 10 at 1.1 make 22.
    rated.Rate = Amount("1.1");
    WriteCheckTable(ArchiveFolder(May10), {CashRow(3, May10, "08:00", 1, 1, 1, 5, "20"), rated,
                                           CashRow(3, May10, "08:10", 1, 1, 2, 3, "10"),      // USD at its buy value 1.5
                                           CashRow(3, May10, "08:15", 1, 1, 9, 1, "1000"),    // unknown method: skipped
                                           CashRow(4, May10, "18:00", 1, 1, 1, 1, "150.25")});
    const auto total = Run(1, -1, May10, May10);
    const auto &starts = Data_->UserList().front()->FStartMoney;
    ASSERT_EQ(starts.size(), 3u);
    // An amount is pieces times value times rate: 5 x 20 = 100 here, and 3 x 10 x 1.5 = 45 for the
    // dollars, already converted. The sum is 100 + 22 + 45 = 167; the row of method 9 adds
    // nothing, though it is worth 1000.
    EXPECT_EQ(starts[0]->FAmount, Amount("100"));
    EXPECT_EQ(starts[1]->FAmount, Amount("22"));
    EXPECT_EQ(starts[1]->FExchangeRate, Amount("1.1"));
    EXPECT_EQ(starts[2]->FAmount, Amount("45"));
    EXPECT_EQ(starts[2]->FPaymentName, QStringLiteral("USD"));
    EXPECT_EQ(StartMoney, Amount("167"));
    EXPECT_DOUBLE_EQ(StartDate, Day(May10) + 8 / 24.0);
    EXPECT_EQ(StopMoney, Amount("150.25"));
    EXPECT_DOUBLE_EQ(StopDate, Day(May10) + 18 / 24.0);
}

TEST_F(CashRegisterDataTest, MoneyActionsAreNamedAndMergedOrListedOneByOne)
{
    // Code 11 takes money out of the drawer and code 10 puts money in; TypeID picks the action's
    // name from the money actions table.
    TCheckRow drop1 = CashRow(11, May10, "12:00", 1, 1, 1, 1, "100");
    drop1.TypeID = 1;
    drop1.Description = QStringLiteral("Bag 1");
    TCheckRow drop2 = drop1;
    drop2.Value = Amount("50");
    TCheckRow put = CashRow(10, May10, "09:00", 1, 1, 1, 2, "5");   // no name for type 0
    TCheckRow take = CashRow(11, May10, "13:00", 1, 1, 1, 1, "7");
    take.TypeID = 4;                                                  // not in MoneyActions.dbf
    TCheckRow topUp = CashRow(10, May10, "10:00", 1, 1, 2, 1, "10");
    topUp.TypeID = 3;
    WriteCheckTable(ArchiveFolder(May10), {put, topUp, drop1, drop2, take});

    // Without details, entries of the same action are merged: the two drops become 100 + 50 = 150
    // and keep the description "Bag 1". Rows whose type has no name fall back to "PUT MONEY" or
    // "GET MONEY". The top-up of 10 dollars counts as 15.
    auto total = Run(1, -1, May10, May10);
    ASSERT_EQ(total->FMoneyIn.size(), 2u);
    EXPECT_EQ(total->FMoneyIn[0]->FMoneyActionDescript, QStringLiteral("PUT MONEY"));
    EXPECT_EQ(total->FMoneyIn[0]->FAmount, Amount("10"));
    EXPECT_EQ(total->FMoneyIn[1]->FMoneyActionDescript, QStringLiteral("Float top-up"));
    EXPECT_EQ(total->FMoneyIn[1]->FAmount, Amount("15"));
    ASSERT_EQ(total->FMoneyOut.size(), 2u);
    EXPECT_EQ(total->FMoneyOut[0]->FMoneyActionDescript, QStringLiteral("Safe drop"));
    EXPECT_EQ(total->FMoneyOut[0]->FAmount, Amount("150"));
    EXPECT_EQ(total->FMoneyOut[0]->FMoneyActionCheckDescription, QStringLiteral("Bag 1"));
    EXPECT_EQ(total->FMoneyOut[1]->FMoneyActionDescript, QStringLiteral("GET MONEY"));

    // With details each row stays an entry of its own, so money out has 100, 50 and the unnamed 7.
    total = Run(1, -1, May10, May10, true);
    ASSERT_EQ(total->FMoneyOut.size(), 3u);
    EXPECT_EQ(total->FMoneyOut[0]->FAmount, Amount("100"));
    EXPECT_EQ(total->FMoneyOut[1]->FAmount, Amount("50"));
}

TEST_F(CashRegisterDataTest, SalesPerCashMethodCountsAndReturnAndVoidLines)
{
    std::vector<std::unique_ptr<TTicket>> tickets;
    tickets.push_back(Ticket(May10, 9, 1, 1, 1, 0, {{5, 3, "30"}, {6, -1, "-4"}}, {{1, "26"}}));
    tickets.push_back(Ticket(May10, 10, 2, 1, 1, 0, {{5, 1, "10"}}, {{3, "10"}}));   // the card: counted, no sales entry
    // Type 1 makes this an order: its 4 - 2 = 2 pieces count for the orders, and its negative line
    // goes to the returns and not to the annulations.
    tickets.push_back(Ticket(May10, 11, 3, 1, 1, 1, {{7, 4, "8"}, {8, -2, "-6"}}, {}));
    tickets.push_back(Ticket(May10, 12, 4, 1, 1, 0, {{9, -1, "-3"}}, {{1, "-3"}}));   // marked
    // The payment of -2 dollars is converted at 1.5 and counts as -3. The line must keep ticket
    // number 5, which shows that the marker of ticket 4 does not carry over.
    tickets.push_back(Ticket(May10, 13, 5, 1, 1, 0, {{9, -1, "-3"}}, {{2, "-2"}}));   // after a marked one
    WriteJournal(May10, tickets, {4});

    const auto total = Run(1, -1, May10, May10);
    EXPECT_EQ(total->FTotalTickets, 4);
    EXPECT_EQ(total->FTotalOrders, 1);
    EXPECT_EQ(total->FTotalQTYTickets, 3 - 1 + 1 - 1 - 1);
    EXPECT_EQ(total->FTotalQTYOrders, 2);
    // The card's 10 counts in the total of the sales but gets no entry in FSales, which holds the
    // cash methods: 26 - 3 = 23 in EUR, and USD.
    EXPECT_EQ(total->FTotalSales, Amount("26") + Amount("10") - Amount("3") - Amount("3"));
    ASSERT_EQ(total->FSales.size(), 2u);
    EXPECT_EQ(total->FSales[0]->FPaymentName, QStringLiteral("EUR"));
    EXPECT_EQ(total->FSales[0]->FAmount, Amount("23"));
    EXPECT_EQ(total->FSales[1]->FPaymentName, QStringLiteral("USD"));

    ASSERT_EQ(Data_->RetourList().size(), 1u);
    EXPECT_EQ(Data_->RetourList()[0]->FTicketID, 3);
    EXPECT_EQ(Data_->RetourList()[0]->FQty, -2);
    EXPECT_EQ(Data_->RetourList()[0]->FPrice, Amount("-6"));
    EXPECT_EQ(Data_->RetourList()[0]->FName, QStringLiteral("Product 8"));
    ASSERT_EQ(Data_->AnnulationList().size(), 3u);
    EXPECT_EQ(Data_->AnnulationList()[0]->FTicketID, 1);
    EXPECT_EQ(Data_->AnnulationList()[0]->FPLU, 6);
    // A ticket with a marker row is listed without its number, as -1.
    EXPECT_EQ(Data_->AnnulationList()[1]->FTicketID, -1);
    EXPECT_EQ(Data_->AnnulationList()[2]->FTicketID, 5);
    EXPECT_DOUBLE_EQ(Data_->AnnulationList()[2]->FTime, Day(May10) + 13 / 24.0);
}

TEST_F(CashRegisterDataTest, DrawerOpeningsAndDeletedProductsReachTheTotal)
{
    // In rows of code 14 and 15 the value column carries the PLU and the pieces column the
    // quantity; the price stands in TotalPrice. Code 15 is the complete erase.
    TCheckRow erased = CashRow(15, May10, "11:00", 2, 1, 0, 2, "1234");
    erased.TotalPrice = Amount("5");
    TCheckRow deleted = CashRow(14, May10, "11:30", 1, 1, 0, 1, "77");
    deleted.TotalPrice = Amount("2.5");
    WriteCheckTable(ArchiveFolder(May10), {Check(13, May10, "10:00", 7, 1), erased, deleted, Check(13, May10, "09:00", 1, 1)});
    const auto total = Run(1, -1, May10, May10);
    ASSERT_EQ(total->FopenDrawerList.size(), 2u);
    // The total keeps the openings as they were met: user 7 at 10:00 comes before user 1 at 09:00,
    // since nothing has sorted the list yet.
    EXPECT_EQ(total->FopenDrawerList[0]->FUsername, QStringLiteral("Seán O'Brien"));
    EXPECT_EQ(total->FopenDrawerList[0]->FUserID, 7);
    EXPECT_DOUBLE_EQ(total->FopenDrawerList[0]->FDate, Day(May10) + 10 / 24.0);
    ASSERT_EQ(total->FDeletedProductList.size(), 2u);
    const TDeletedProduct &first = *total->FDeletedProductList[0];
    EXPECT_EQ(first.FPLU, 1234);
    EXPECT_EQ(first.FProductName, QStringLiteral("Product 1234"));
    EXPECT_EQ(first.FProductQTY, 2);
    EXPECT_EQ(first.FProductPrice, Amount("5"));
    EXPECT_TRUE(first.FCompleteErase);
    EXPECT_FALSE(total->FDeletedProductList[1]->FCompleteErase);
}

// Gives an empty array when the file can not be opened.
QByteArray FileHash(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

TEST_F(CashRegisterDataTest, ACheckTableThatCannotBeReadIsNamedAndTheOtherDaysCount)
{
    // Two rows a day make a half-read day visible: the cut table still has its first row of 100
    // intact, and that row must not count either. May 10 alone leaves 100 + 1 = 101.
    for (const QDate &day : {May10, May11, May12})
        WriteCheckTable(ArchiveFolder(day), {CashRow(3, day, "08:00", 1, 1, 1, 1, "100"), CashRow(3, day, "08:30", 1, 1, 1, 1, "1")});
    const QString cut = ArchiveFolder(May11) + QStringLiteral("CHECK.DBF");
    {
        QFile file(cut);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(file.size() - 20));   // the last row cut short
    }
    QFile damaged(ArchiveFolder(May12) + QStringLiteral("CHECK.DBF"));
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    ASSERT_TRUE(damaged.write("\x01\x02\x03", 3) == 3);   // not a table header
    // Closing writes the buffered bytes to disk before the gathering opens the table.
    damaged.close();
    const QByteArray before = FileHash(cut);

    Run(0, -1, May10, May12);
    EXPECT_EQ(StartMoney, Amount("101")) << "only the readable day counts, and none of a cut-short day";
    ASSERT_EQ(Data_->ReadErrors().size(), 2) << Data_->ReadErrors().join(u'\n').toStdString();
    EXPECT_TRUE(Data_->ReadErrors()[0].contains(QStringLiteral("11/05/2024"))) << Data_->ReadErrors()[0].toStdString();
    EXPECT_TRUE(Data_->ReadErrors()[0].contains(QStringLiteral("CHECK.DBF"), Qt::CaseInsensitive));
    EXPECT_TRUE(Data_->ReadErrors()[1].contains(QStringLiteral("12/05/2024")));
    // Reading a damaged table must leave it as it is, so its hash is the same before and after.
    EXPECT_EQ(FileHash(cut), before);

    // Held exclusively by another program.
    TTable holder;
    holder.SetDatabaseName(ArchiveFolder(May10));
    holder.SetTableName(QStringLiteral("CHECK.DBF"));
    holder.SetExclusive(true);
    // The holder stays open until the test ends, so the run below meets the lock on a day that was
    // readable a moment ago.
    holder.Open();
    Run(0, -1, May10, May10);
    EXPECT_EQ(StartMoney, Money());
    ASSERT_EQ(Data_->ReadErrors().size(), 1);
    EXPECT_TRUE(Data_->ReadErrors()[0].contains(QStringLiteral("10/05/2024")));
}

} // namespace CashRegisterDataTests
