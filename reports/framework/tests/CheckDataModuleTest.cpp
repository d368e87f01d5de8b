/*
 * Writes small CHECK.DBF and CHECKED.DBF tables into a temporary data or archive folder, opens the
 * day, and compares the resulting records with values worked out by hand. TCheckDataPump turns
 * rows into activity, money and shift records, while TCheckDataModuleEx hands the CHECK.DBF rows
 * over one by one without filtering their codes. The fixture's fixed clock decides which folder is
 * live and which is an archive, and its payment and user tables supply rates, accounts and hourly
 * costs. Tables must be written before OpenDay, because that call does the reading. Damaged,
 * missing and incomplete tables are tried as well.
 */
#include "reports/framework/CheckDataModule.h"
#include "reports/framework/CheckDataModuleEx.h"

#include "reports/framework/tests/DayDataFixture.h"
#include "reports/framework/tests/DayTablesWriter.h"
#include "till-config/tests/PaymentTablesWriter.h"

#include <QFile>
#include <QFileInfo>

namespace CheckDataModuleTests {

using TestSupport::Amount;
using TestSupport::ReportTime;

// Payment methods: 1 local cash, 2 a foreign currency at 1.5, 3 a card (no cash), 4 cash without
// end money. Users 1 and 2 with an hourly cost; user 3 is not in USERS.DBF.
class CheckDataModuleTest : public TestSupport::DayDataFixture {
protected:
    // The base SetUp has to run first, since it makes the folder behind Data.DataPath and frees
    // the payments of an earlier test. The payment rows are built by copying: dollar and noEnd
    // start as cash and so keep its Cash flag, and noEnd also keeps account 570 and differs only
    // in ID and EndMode. A change to cash made after a copy would not reach that copy.
    void SetUp() override
    {
        DayDataFixture::SetUp();
        CreatePaymentsTable(Data.DataPath);
        TPaymentRow cash{.ID = 1, .Name = QStringLiteral("EUR")};
        cash.Cash = true;
        cash.EndMode = 1;
        cash.FinAccount = 570;
        TPaymentRow dollar = cash;
        dollar.ID = 2;
        dollar.Name = QStringLiteral("USD");
        dollar.BuyValue = Amount("1.5");
        dollar.FinAccount = 571;
        // Cash and EndMode are left at their defaults here. Account 580 is set on purpose, so that
        // a test can see that it does not reach the record of a method that is no cash method.
        TPaymentRow card{.ID = 3, .Name = QStringLiteral("Card")};
        card.FinAccount = 580;
        TPaymentRow noEnd = cash;
        noEnd.ID = 4;
        noEnd.EndMode = 0;
        AppendPayments(Data.DataPath, {cash, dollar, card, noEnd});
        WriteDayUsersTable(Data.DataPath, {{1, QStringLiteral("Anna"), Amount("12.5")}, {2, QStringLiteral("Bert"), Amount("10")}});
    }

    // Fills only what a shift needs; the remaining fields keep the defaults of TCheckRow. An
    // invalid day is allowed, and the table writer then leaves D_DATE_IN empty.
    TCheckRow Row(int code, const QDate &day, const char *time, int user)
    {
        TCheckRow row;
        row.Code = code;
        row.DateIn = day;
        row.TimeIn = QString::fromLatin1(time);
        row.User = user;
        return row;
    }
    // Builds on Row with the date fixed to Today. Rate stays unset, so N_RATE is written empty
    // unless the test sets it afterwards, as ownRate does.
    TCheckRow MoneyRow(int code, const char *time, int user, int payment, int pieces, const char *value)
    {
        TCheckRow row = Row(code, Today, time, user);
        row.Payment = payment;
        row.Pieces = pieces;
        row.Value = Amount(value);
        return row;
    }
    // The records of a day's check pump.
    static std::vector<const TCheckRecord *> Records(const TCheckDataPump &pump)
    {
        // The pointers lead into the pump's own records, so they may be used only until the pump
        // closes the day.
        std::vector<const TCheckRecord *> records;
        for (int i = 0; i < pump.Count(); ++i)
            records.push_back(&pump.Items(i));
        return records;
    }
    // A shift record carries one of two marks: WorkTimeRecord once it is closed, StartShiftRecord
    // while it is still open. Both are collected, in the pump's order, so the first element is the
    // user's earliest shift in these tests.
    static std::vector<const TCheckRecord *> Shifts(const TCheckDataPump &pump, int user)
    {
        std::vector<const TCheckRecord *> shifts;
        for (const TCheckRecord *record : Records(pump))
            if ((record->WorkTimeRecord || record->StartShiftRecord) && record->UserID == user)
                shifts.push_back(record);
        return shifts;
    }
    // Days are whole numbers and times are fractions of a day, so a difference of two results is a
    // duration: 17:00 less 09:00 gives 8/24.
    static double At(const QDate &day, int hour, int minute = 0) { return Day(day) + ReportTime(hour, minute); }
};

TEST(TillDayTables, TimeTexts)
{
    struct Case {
        const char *text;
        bool ok;
        int seconds;
    };
    // The expected seconds count from midnight: 12:30 is 12 * 3600 + 30 * 60 = 45000. Blanks
    // around the text and a one-digit hour are accepted, while a missing part, a fourth part or a
    // value out of range is refused.
    const Case cases[] = {
        {"12:30", true, 45000}, {"12:30:15", true, 45015}, {" 9:05 ", true, 32700}, {"00:00", true, 0},
        {"", false, 0}, {"12", false, 0}, {"12:", false, 0}, {"24:00", false, 0}, {"12:60", false, 0},
        {"1:2:3:4", false, 0}, {"ab:cd", false, 0}, {"123:00", false, 0}, {"-1:30", false, 0},
    };
    for (const Case &c : cases) {
        // Starting at -1 shows that a refused text still sets the fraction to 0; an untouched
        // value would give -86400 seconds below.
        double fraction = -1;
        EXPECT_EQ(TillDayTables::TimeOfText(QString::fromLatin1(c.text), fraction), c.ok) << c.text;
        EXPECT_NEAR(fraction * 86400, c.seconds, 1e-6) << c.text;
    }
}

TEST_F(CheckDataModuleTest, UserShiftsAreClosedByEndOfWorkAndAllByCloseAll)
{
    // The rows give user 1 a shift from 09:00 to 17:00 and another from 18:00, user 3 one from
    // 10:00 and user 2 one from 19:30. The code-5 row at 23:00 belongs to user 2 but ends the open
    // shifts of users 1 and 3 too.
    WriteCheckTable(Data.DataPath, {
        Row(1, Today, "09:00", 1), Row(1, Today, "10:00", 3), Row(1, Today, "12:00", 1), Row(0, Today, "17:00", 1),
        Row(1, Today, "18:00", 1), Row(12, Today, "19:30", 2), Row(7, Today, "20:00", 4), Row(5, Today, "23:00", 2),
        Row(1, QDate(), "", 1)});
    TCheckDataPump pump;
    // The half day added to the argument must be dropped: CurrentDay is the whole day number, and
    // the shift end is 06:00 of the following day.
    ASSERT_TRUE(pump.OpenDay(Day(Today) + 0.5));
    EXPECT_EQ(pump.CurrentDay(), Day(Today));
    EXPECT_DOUBLE_EQ(pump.ShiftEnd(), At(Today.addDays(1), 6));

    const auto anna = Shifts(pump, 1);
    // ASSERT rather than EXPECT, because the lines below index the vector and must not run when
    // its size differs.
    ASSERT_EQ(anna.size(), 2u);
    EXPECT_TRUE(anna[0]->WorkTimeRecord);
    EXPECT_FALSE(anna[0]->StartShiftRecord);
    EXPECT_DOUBLE_EQ(anna[0]->StartShift, At(Today, 9));
    EXPECT_DOUBLE_EQ(anna[0]->EndShift, At(Today, 17));
    // Working time is a fraction of a day, compared with a tolerance because it comes from
    // subtracting two large day numbers.
    EXPECT_NEAR(anna[0]->WorkingTime, 8.0 / 24, 1e-9);
    EXPECT_EQ(anna[0]->DayStamp, Day(Today));
    EXPECT_EQ(anna[0]->Salary, Amount("12.5"));
    // Reopened at 18:00, closed with everyone by the code-5 row.
    EXPECT_DOUBLE_EQ(anna[1]->StartShift, At(Today, 18));
    EXPECT_DOUBLE_EQ(anna[1]->EndShift, At(Today, 23));
    EXPECT_TRUE(anna[1]->WorkTimeRecord);

    // User 3 has no row in USERS.DBF, so the salary is zero, yet the shift is still kept: 10:00 to
    // 23:00 is 13 hours.
    const auto unknown = Shifts(pump, 3);
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0]->Salary, ::Money());
    EXPECT_NEAR(unknown[0]->WorkingTime, 13.0 / 24, 1e-9);
    // The code-12 row opens this shift without becoming a record of its own; 19:30 to 23:00 is 3.5
    // hours.
    const auto bert = Shifts(pump, 2);
    ASSERT_EQ(bert.size(), 1u);
    EXPECT_DOUBLE_EQ(bert[0]->StartShift, At(Today, 19, 30));
    EXPECT_NEAR(bert[0]->WorkingTime, 3.5 / 24, 1e-9);
    EXPECT_TRUE(Shifts(pump, 4).empty());   // code 7 is no check row of the pump

    // Code 1 rows are records of their own; codes 0, 5 and 12 are not. The row without a date
    // opens no shift but is a record.
    int activity = 0;
    for (const TCheckRecord *record : Records(pump))
        activity += !record->WorkTimeRecord && !record->StartShiftRecord;
    // The five are the code-1 rows at 09:00, 10:00, 12:00 and 18:00 and the one without a date.
    // With two shifts of user 1 and one each of users 2 and 3, the total is 5 + 4 = 9.
    EXPECT_EQ(activity, 5);
    EXPECT_EQ(pump.Count(), 9);

    pump.CloseDay();
    EXPECT_EQ(pump.Count(), 0);
    EXPECT_EQ(pump.CurrentDay(), 0);
}

TEST_F(CheckDataModuleTest, AShiftStillOpenAtTheEndOfTheTableStaysOpen)
{
    // Neither a code-0 nor a code-5 row follows, so nothing closes the shift. Its end then shows
    // the user's last row, 11:15, and the working time stays 0 instead of 2.25 hours.
    WriteCheckTable(Data.DataPath, {Row(1, Today, "09:00", 1), Row(1, Today, "11:15", 1)});
    TCheckDataPump pump;
    ASSERT_TRUE(pump.OpenDay(Day(Today)));
    const auto shifts = Shifts(pump, 1);
    ASSERT_EQ(shifts.size(), 1u);
    EXPECT_TRUE(shifts[0]->StartShiftRecord);
    EXPECT_FALSE(shifts[0]->WorkTimeRecord);
    EXPECT_DOUBLE_EQ(shifts[0]->EndShift, At(Today, 11, 15));
    EXPECT_EQ(shifts[0]->WorkingTime, 0);
}

TEST_F(CheckDataModuleTest, MoneyRowsInTheLocalMoney)
{
    // Codes 3 and 4 carry start and end money, codes 10 and 11 money put in and taken out. The
    // amount is pieces times value times rate, so these 4 pieces of 5.00 at 1.5 come to 30.
    TCheckRow emptyRate = MoneyRow(3, "09:00", 1, 2, 4, "5.00");
    TCheckRow ownRate = MoneyRow(4, "22:00", 1, 2, 3, "10.00");
    ownRate.Rate = Amount("2");
    TCheckRow put = MoneyRow(10, "11:00", 2, 1, 2, "20.00");
    put.TypeID = 4;
    put.Description = QStringLiteral("Float");
    TCheckRow taken = MoneyRow(11, "13:00", 2, 3, 1, "30.00");
    TCheckRow takenTyped = MoneyRow(11, "14:00", 2, 1, 1, "7.25");
    takenTyped.TypeID = 4;
    takenTyped.Description = QStringLiteral("Tips");
    WriteCheckTable(Data.DataPath, {MoneyRow(3, "08:00", 1, 2, 10, "5.00"), emptyRate, put, taken, takenTyped, ownRate});

    TCheckDataPump pump;
    ASSERT_TRUE(pump.OpenDay(Day(Today)));
    std::vector<const TCheckRecord *> money;
    // Shift records are mixed in with the money records, so they are filtered out before indexing.
    // What remains follows the order of the table rows, with ownRate last at index 5.
    for (const TCheckRecord *record : Records(pump))
        if (!record->WorkTimeRecord && !record->StartShiftRecord)
            money.push_back(record);
    ASSERT_EQ(money.size(), 6u);

    // 10 pieces of 5.00 in a currency bought at 1.5.
    EXPECT_EQ(money[0]->StartCoins, 10);
    EXPECT_EQ(money[0]->StartValue, Amount("5"));
    EXPECT_EQ(money[0]->StartAmount, Amount("75"));
    EXPECT_EQ(money[0]->Rate, Amount("1.5"));
    EXPECT_EQ(money[0]->FinAccount, 571);
    EXPECT_EQ(money[0]->PaymentID, 2);
    EXPECT_DOUBLE_EQ(money[0]->DateTime, At(Today, 8));
    // An empty rate field keeps the method's rate.
    EXPECT_EQ(money[1]->StartAmount, Amount("30"));
    // Money put in of a money-action type.
    EXPECT_EQ(money[2]->PutMoney, Amount("40"));
    ASSERT_TRUE(money[2]->CheckMoneyAction);
    EXPECT_EQ(money[2]->CheckMoneyAction->TypeID(), 4);
    EXPECT_EQ(money[2]->CheckMoneyAction->Amount(), Amount("40"));
    EXPECT_EQ(money[2]->CheckMoneyAction->Description(), QStringLiteral("Float"));
    // A method that is no cash method: rate 1, no account; no type, no money action.
    EXPECT_EQ(money[3]->GetMoney, Amount("30"));
    EXPECT_EQ(money[3]->Rate, Amount("1"));
    EXPECT_EQ(money[3]->FinAccount, 0);
    EXPECT_FALSE(money[3]->CheckMoneyAction);
    // The row's own rate replaces the method's.
    EXPECT_EQ(money[5]->EndCoins, 3);
    // 3 pieces of 10.00 at the row's rate of 2 give 60; the method's 1.5 would have given 45.
    EXPECT_EQ(money[5]->EndAmount, Amount("60"));
    EXPECT_EQ(money[5]->Rate, Amount("2"));

    // A cell sums the money actions per type, the last description kept.
    TCheckMoneyActionList sums;
    for (const TCheckRecord *record : money)
        SumMoneyAction(sums, *record);
    // Only put and takenTyped have a type, and both have type 4, so one entry remains. Money put
    // in and money taken out are added with the same sign: 40 + 7.25 = 47.25.
    ASSERT_EQ(sums.Count(), 1);
    EXPECT_EQ(sums.SeekMoneyAction(4)->Amount(), Amount("47.25"));
    EXPECT_EQ(sums.SeekMoneyAction(4)->Description(), QStringLiteral("Tips"));
    EXPECT_EQ(sums.SeekMoneyAction(5), nullptr);
}

TEST_F(CheckDataModuleTest, CountedEndAmountsOfCashMethods)
{
    // An empty CHECK.DBF means that the records can come only from CHECKED.DBF.
    WriteCheckTable(Data.DataPath, {});
    // Two of the five rows give a record. Unit 0 is passed over, payment 3 is no cash method, and
    // payment 4 has EndMode 0.
    WriteCheckedTable(Data.DataPath, {{.Pos = 2, .User = 1, .Unit = -1, .Payment = 1, .Total = Amount("123.45")},
                                      {.User = 1, .Unit = 0, .Payment = 1, .Pieces = 9, .Value = Amount("1")},
                                      {.User = 1, .Unit = 5, .Payment = 3, .Pieces = 9, .Value = Amount("1")},
                                      {.User = 2, .Unit = 4, .Payment = 4, .Pieces = 9, .Value = Amount("1")},
                                      {.User = 2, .Unit = 2, .Payment = 2, .Pieces = 4, .Value = Amount("10")}});
    TCheckDataPump pump;
    ASSERT_TRUE(pump.OpenDay(Day(Today)));
    ASSERT_EQ(pump.Count(), 2);
    const TCheckRecord &whole = pump.Items(0);
    // Unit -1 marks a row holding a whole amount: N_TOTAL is taken as one piece of 123.45, and the
    // row's pieces and value play no part.
    EXPECT_EQ(whole.CalcEndCoins, 1);
    EXPECT_EQ(whole.CalcEndValue, Amount("123.45"));
    EXPECT_EQ(whole.CalcEndAmount, Amount("123.45"));
    EXPECT_EQ(whole.PosID, 2);
    EXPECT_EQ(whole.FinAccount, 570);
    // CHECKED.DBF has no date or time column, so the record is stamped with the end of the shift.
    EXPECT_DOUBLE_EQ(whole.DateTime, pump.ShiftEnd());
    const TCheckRecord &dollars = pump.Items(1);
    EXPECT_EQ(dollars.CalcEndCoins, 4);
    // 4 pieces of 10 at the buying rate 1.5 give 60.
    EXPECT_EQ(dollars.CalcEndAmount, Amount("60"));
    EXPECT_EQ(dollars.Rate, Amount("1.5"));
}

TEST_F(CheckDataModuleTest, LiveAndArchivedDaysAndATableWithoutStations)
{
    const QDate yesterday = Today.addDays(-1);
    WriteCheckTable(Data.DataPath, {Row(1, Today, "09:00", 1)});
    TCheckRow archived = Row(1, yesterday, "10:00", 2);
    archived.Pos = 7;
    // Station 7 is set on the row, but the column is switched off and the number never reaches the
    // table. This archive also lacks N_RATE, which the pump accepts.
    WriteCheckTable(ArchiveFolder(yesterday), {archived}, {.Pos = false, .Rate = false});

    TCheckDataPump pump;
    ASSERT_TRUE(pump.OpenDay(Day(yesterday)));
    // The single row gives two records, its own and the shift it opens.
    ASSERT_EQ(pump.Count(), 2);
    EXPECT_EQ(pump.Items(0).UserID, 2);
    EXPECT_EQ(pump.Items(0).PosID, 0);     // the archived table has no N_POS
    pump.CloseDay();
    // A day ahead of the business day is read live as well.
    ASSERT_TRUE(pump.OpenDay(Day(Today.addDays(1))));
    EXPECT_EQ(pump.Items(0).UserID, 1);
    pump.CloseDay();
    // No archive folder: no data, and nothing to note.
    EXPECT_FALSE(pump.OpenDay(Day(Today.addDays(-2))));
    EXPECT_EQ(pump.CurrentDay(), 0);
    EXPECT_TRUE(pump.ReadError().isEmpty());
}

// Cuts the table's last record off, so that its header counts more records than it holds.
void Truncate(const QString &path)
{
    // The 20 bytes are less than one record, since DESCRIPT alone is 40 characters wide. ASSERT
    // returns from the function it stands in, which is why this helper returns void.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() - 20));
}

TEST_F(CheckDataModuleTest, ADamagedDayIsNotedAndTheNextDayIsRead)
{
    const QDate damaged = Today.addDays(-2);
    const QDate next = Today.addDays(-1);
    // The damaged day belongs to user 1 and the good day to user 2, so the users collected below
    // tell which day was read.
    WriteCheckTable(ArchiveFolder(damaged), {Row(1, damaged, "09:00", 1), Row(0, damaged, "17:00", 1)});
    Truncate(ArchiveFolder(damaged) + QStringLiteral("CHECK.DBF"));
    WriteCheckTable(ArchiveFolder(next), {Row(1, next, "09:00", 2)});

    QList<int> users;
    QStringList errors;
    // The run counts as done although one day fails; the failure shows only in the error list. As
    // gives null for a record of another kind, hence the test before use.
    ASSERT_TRUE(RunPump(rdCheck, damaged, next, [&](const TReportRecord &data) {
        if (const TCheckRecord *record = data.As<TCheckRecord>())
            users << record->UserID;
    }, &errors));
    // User 2 appears twice, once for the row and once for the shift it opened. No record of the
    // damaged day may come through.
    EXPECT_EQ(users, (QList<int>{2, 2}));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("CHECK.DBF"))) << errors[0].toStdString();
    // The message names the damaged day, two days before 15 May.
    EXPECT_TRUE(errors[0].contains(QStringLiteral("13/05/2024"))) << errors[0].toStdString();
}

TEST_F(CheckDataModuleTest, TheStandardModulesOfTheCheckKinds)
{
    // The temporary that owns the module lives until the end of the statement, so the raw pointer
    // is still valid during the cast.
    EXPECT_TRUE(dynamic_cast<TCheckDataModule *>(CreateStandardReportDataModule(rdCheck).get()));
    EXPECT_TRUE(dynamic_cast<TCheckDataModuleEx *>(CreateStandardReportDataModule(rdCheckEx).get()));
}

// --- till check records ----------------------------------------------------------------------------

TEST_F(CheckDataModuleTest, TillCheckRecordsAsTheyAreInTableOrder)
{
    const QDate march(2024, 3, 1);
    // Each field gets a value of its own, so that two columns mixed up in reading would show. Code
    // 7, which the pump passes over, is kept by this module.
    TCheckRow first = Row(7, march, "12:30", 3);
    first.Pieces = 2;
    first.Value = Amount("1234567");
    first.Payment = 2;
    first.Unit = 5;
    first.Pos = 4;
    first.TypeID = 9;
    first.Account = 700;
    first.Description = QStringLiteral("Voided");
    first.Rate = Amount("1.5");
    first.TotalPrice = Amount("12.40");
    first.DateOut = march;
    first.TimeOut = QStringLiteral("13:05");
    // One time is empty and the other is not a time at all; both must fall back to the date.
    TCheckRow second = Row(0, march, "", 1);
    second.DateOut = march;
    second.TimeOut = QStringLiteral("noon");
    WriteCheckTable(ArchiveFolder(march), {first, second, Row(99, march, "08:00", 2)});

    TCheckDataModuleEx module;
    // The second argument is false for an archived day and true for the live one. The fraction 0.3
    // must not disturb finding the day.
    ASSERT_TRUE(module.OpenDay(Day(march) + 0.3, false));
    QList<TCheckRecordEx> records;
    // GetNextData has to succeed before each GetData. The record is copied into the list, so it
    // can be compared after the module has moved on.
    while (module.GetNextData())
        records << *module.GetData().As<TCheckRecordEx>();
    ASSERT_EQ(records.size(), 3);
    const TCheckRecordEx &r = records[0];
    EXPECT_EQ(r.nUser, 3);
    EXPECT_EQ(r.nCode, 7);
    EXPECT_EQ(r.cNr, Amount("2"));
    EXPECT_EQ(r.nUnit, 5);
    EXPECT_EQ(r.cValue, Amount("1234567"));
    EXPECT_EQ(r.nValNr, 2);
    EXPECT_DOUBLE_EQ(r.dtDateIn, At(march, 12, 30));
    EXPECT_DOUBLE_EQ(r.dtDateOut, At(march, 13, 5));
    EXPECT_EQ(r.nPos, 4);
    EXPECT_EQ(r.nTypeID, 9);
    EXPECT_EQ(r.nAccount, 700);
    EXPECT_EQ(r.sDecript, QStringLiteral("Voided"));
    EXPECT_EQ(r.cRate, Amount("1.5"));
    EXPECT_EQ(r.cTotalPrice, Amount("12.40"));
    // An empty or unreadable time gives the date alone.
    EXPECT_DOUBLE_EQ(records[1].dtDateIn, Day(march));
    EXPECT_DOUBLE_EQ(records[1].dtDateOut, Day(march));
    EXPECT_EQ(records[2].nCode, 99);
    module.CloseDay();
    // Closing ends the reading: no further record comes, and the current day goes back to 0.
    EXPECT_FALSE(module.GetNextData());
    EXPECT_EQ(module.CurrentDay(), 0);
}

TEST_F(CheckDataModuleTest, TillCheckRecordsWithoutExitDateOrAField)
{
    // Only D_DATE_OUT and C_TIME_OUT are left out; they are the pair this module can do without.
    WriteCheckTable(Data.DataPath, {Row(1, Today, "09:10", 1)}, {.DateOut = false});
    TCheckDataModuleEx module;
    ASSERT_TRUE(module.OpenDay(Day(Today), true));
    ASSERT_TRUE(module.GetNextData());
    // No exit fields: the day's opening moment.
    EXPECT_DOUBLE_EQ(module.GetData().As<TCheckRecordEx>()->dtDateOut, At(Today, 7));
    EXPECT_DOUBLE_EQ(module.GetData().As<TCheckRecordEx>()->dtDateIn, At(Today, 9, 10));
    module.CloseDay();

    // Any other field missing is an error of the module, naming the table and the field.
    WriteCheckTable(Data.DataPath, {Row(1, Today, "09:10", 1)}, {.Rate = false});
    try {
        module.OpenDay(Day(Today), true);
        FAIL() << "a table without N_RATE was read";
    } catch (const Exception &error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("N_RATE"))) << error.Message().toStdString();
        EXPECT_TRUE(error.Message().contains(QStringLiteral("CHECK.DBF"))) << error.Message().toStdString();
    }
    // The table was closed before the error left: it can be replaced at once.
    EXPECT_TRUE(QFile::remove(Data.DataPath + QStringLiteral("CHECK.DBF")));
    // With CHECK.DBF gone, the day simply has no data: OpenDay returns false without throwing and
    // leaves no read error, unlike a damaged or incomplete table.
    EXPECT_FALSE(module.OpenDay(Day(Today), true));
    EXPECT_TRUE(module.TakeReadErrors().isEmpty());
}

TEST_F(CheckDataModuleTest, ADamagedTillCheckTableIsNoted)
{
    const QDate damaged = Today.addDays(-3);
    WriteCheckTable(ArchiveFolder(damaged), {Row(1, damaged, "09:00", 1), Row(1, damaged, "10:00", 1)});
    Truncate(ArchiveFolder(damaged) + QStringLiteral("CHECK.DBF"));
    TCheckDataModuleEx module;
    // Damage is handled differently from a missing field: OpenDay returns false instead of
    // throwing, and the reason waits in TakeReadErrors.
    EXPECT_FALSE(module.OpenDay(Day(damaged), false));
    EXPECT_FALSE(module.GetNextData());
    const QStringList errors = module.TakeReadErrors();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("CHECK.DBF")));
    // Three days before 15 May.
    EXPECT_TRUE(errors[0].contains(QStringLiteral("12/05/2024")));
}

} // namespace CheckDataModuleTests
