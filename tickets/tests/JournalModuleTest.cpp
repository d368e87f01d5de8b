/*
 * Checks how a journal module finds, opens and reads the sales tickets of one business day, using
 * tables and binary journals written into a temporary folder. The fixture publishes one settings
 * object through a global pointer, with a data folder for the running day's till tables and the
 * lookup tables, and a results folder for archived days. It also pins the clock, so the test
 * decides which day is still running. A test writes its files first, stamps their times where the
 * choice between table and binary journal depends on them, then opens a day and pulls tickets
 * until GetNextTicket returns false. A journal that cannot be read leaves a text in ReadErrors,
 * while a bad data path is refused by an exception at construction.
 */
#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "products/ProductSideTables.h"
#include "products/ProductsList.h"
#include "products/tests/ProductTables.h"
#include "tickets/JournalColumns.h"
#include "tickets/JournalModule.h"
#include "tickets/TicketModel.h"
#include "tickets/tests/BinJournalWriter.h"
#include "tickets/tests/JournalTableWriter.h"
#include "tickets/tests/TicketTestLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tuple>

using TicketTestLines::M;

namespace {

// The pinned present, 10 May 2024. The dates written out in the expected error texts and the
// archive path depend on it, so changing it means changing those too.
const QDate Today(2024, 5, 10);

// Gives a moment as a day number whose fraction is the part of the day gone by: 14:30 is (14 *
// 3600 + 30 * 60) / 86400 = 52200 / 86400, about 0.604. With hour 0 the result is a whole day
// number, which the tests pass to mean the day itself.
double At(const QDate &day, int hour, int minute = 0)
{
    return double(DateToDayNumber(day)) + (hour * 3600 + minute * 60) / 86400.0;
}

// Each test gets a fresh fixture, and so its own folder and settings. Locals of a test body, such
// as modules and open tables, are destroyed before TearDown clears the global pointer and before
// the folder is removed.
class JournalModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, so no test runs on paths below
        // a folder that could not be made.
        ASSERT_TRUE(Dir.isValid());
        // Both paths end in a slash because the tests append file names to them directly, as in
        // Data.DataPath + "SALE_1.DBF".
        Data.DataPath = Dir.filePath(QStringLiteral("DATA")) + u'/';
        Data.ResultsPath = Dir.filePath(QStringLiteral("RESULTS")) + u'/';
        // The closing time lies before the opening time, so a business day runs past midnight: 10
        // May lasts from 07:00 that day to 06:00 on 11 May. The boundary tests rest on these two
        // values.
        Data.OpenTime = QTime(7, 0);
        Data.CloseTime = QTime(6, 0);
        Data.CurrentUserName = QStringLiteral("Back office");
        Data.FormatSettings.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        Data.FormatSettings.DateSeparator = u'/';
        // The position in this list, counted from 1, matches the VAT codes used below: 21 is the
        // second entry and goes with nVat 2.
        Data.VATS = {M("6"), M("21"), M("-1"), M("-1"), M("-1")};
        QDir().mkpath(Data.DataPath);
        QDir().mkpath(Data.ResultsPath);
        SetDravikData(&Data);
        WritePaymentMethods();
        WriteUsers();
    }
    // The global pointer must not outlive Data, which is destroyed with the fixture right after
    // this.
    void TearDown() override { SetDravikData(nullptr); }

    // Payment methods: 1 cash, 2 card (ledger account 5710), 3 a foreign currency at 1.5.
    void WritePaymentMethods()
    {
        TTable table;
        table.SetDatabaseName(Data.DataPath);
        table.SetTableName(QStringLiteral("VALUES.DBF"));
        table.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        table.FieldDefs().Add(QStringLiteral("C_ABBREV"), ftString, 8);
        table.FieldDefs().Add(QStringLiteral("L_CASH"), ftBoolean);
        table.FieldDefs().Add(QStringLiteral("N_BUY_VAL"), ftCurrency);
        table.FieldDefs().Add(QStringLiteral("N_FIN_ACC"), ftInteger);
        table.CreateTable();
        table.Open();
        // Each method has its own ledger account, so a test can tell whether a payment took its
        // account from here (5700, 5720) or kept one of its own. Only method 3 has a rate other
        // than 1, which makes a rate filled in from this table visible in the amount.
        const struct { int Id; bool Cash; const char *Rate; int Account; } methods[] = {
            {1, true, "1", 5700}, {2, false, "1", 5710}, {3, true, "1.5", 5720}};
        for (const auto &m : methods) {
            table.Append();
            table.FieldByName(QStringLiteral("ID")).SetAsInteger(m.Id);
            table.FieldByName(QStringLiteral("L_CASH")).SetAsBoolean(m.Cash);
            // The rate is stored as the raw value of a Money, so 1.5 gets into the table without
            // passing through a floating-point number.
            table.FieldByName(QStringLiteral("N_BUY_VAL")).SetAsCurrencyRaw(M(m.Rate).Raw());
            table.FieldByName(QStringLiteral("N_FIN_ACC")).SetAsInteger(m.Account);
            table.Post();
        }
    }
    void WriteUsers()
    {
        TTable table;
        table.SetDatabaseName(Data.DataPath);
        table.SetTableName(QStringLiteral("USERS.DBF"));
        table.FieldDefs().Add(QStringLiteral("N_NR"), ftInteger);
        table.FieldDefs().Add(QStringLiteral("C_NAME"), ftString, 20);
        table.FieldDefs().Add(QStringLiteral("C_SYSNAME"), ftString, 20);
        table.CreateTable();
        table.Open();
        table.Append();
        // The sales written by Sale carry user number 4, so their tickets resolve to this row. A
        // number without a row falls back to Data.CurrentUserName.
        table.Fields(0).SetAsInteger(4);
        table.Fields(1).SetAsString(QStringLiteral("Anna"));
        table.Fields(2).SetAsString(QStringLiteral("anna.b"));
        table.Post();
    }

    // A ticket of one product at 2.50 paid in cash.
    static std::unique_ptr<TTicket> Sale(int station, int number, double when)
    {
        // The product number follows from the ticket number: 21 gives 1000 + 21 = 1021, and 201
        // gives 1000 + 1 = 1001 because only the last two digits count. Tests that look up
        // dimensions, suppliers or product numbers rely on this.
        return OneProductSale(station, number, 4, when, 1000 + number % 100, M("2.5"));
    }
    static std::vector<std::unique_ptr<TTicket>> Sales(int station, std::initializer_list<int> numbers, double when)
    {
        std::vector<std::unique_ptr<TTicket>> tickets;
        for (const int n : numbers)
            tickets.push_back(Sale(station, n, when));
        return tickets;
    }

    static void WriteBinary(const QString &path, const std::vector<std::unique_ptr<TTicket>> &tickets)
    {
        TBinJournalWriter writer(4);
        for (const auto &t : tickets)
            writer.AddTicket(*t);
        writer.WriteFile(path);
    }
    // Sets the modification time, which decides between table and binary journal. Call it after
    // the last write to the file, since a later write would change the time again. The assertions
    // end only this helper, not the calling test, though they do mark the test as failed.
    static void Stamp(const QString &path, const QDateTime &when)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }
    // Makes the archive folder as well as naming it, because a day without a folder counts as a
    // day without tickets.
    QString DayFolder(const QDate &day)
    {
        const QString folder = Data.GetArchiveFolder(day);
        QDir().mkpath(folder);
        return folder;
    }
    // An archived day whose table holds tickets 11 and 12 and whose binary journal, when written,
    // holds 1 and 2, written `binaryAge` seconds after the table (negative: before).
    QString WriteArchivedDay(const QDate &day, bool table, bool binary, int binaryAge = 10)
    {
        const QString folder = DayFolder(day);
        // Half an hour after the 06:00 close of that business day, which falls on the next
        // calendar day. The different ticket numbers in the two files let a test see from the
        // tickets alone which file was read.
        const QDateTime tableTime(day.addDays(1), QTime(6, 30));
        if (table) {
            WriteJournalTable(folder + "SALEDATA.DBF", Sales(1, {11, 12}, At(day, 12)));
            Stamp(folder + "SALEDATA.DBF", tableTime);
        }
        if (binary) {
            WriteBinary(folder + "SALEDATA.BIN", Sales(1, {1, 2}, At(day, 12)));
            Stamp(folder + "SALEDATA.BIN", tableTime.addSecs(binaryAge));
        }
        return folder;
    }

    std::unique_ptr<TJournalModule> Module(const QDateTime &now = QDateTime(Today, QTime(10, 0)))
    {
        auto module = std::make_unique<TJournalModule>(Data.DataPath);
        // The time is captured by value and never advances, so the running day cannot change in
        // the middle of a test. By default it is 10:00, well inside the business day of Today.
        module->Clock = [now] { return now; };
        return module;
    }
    // The ticket numbers of the open day, in reading order.
    static QList<int> ReadAll(TJournalModule &module)
    {
        QList<int> numbers;
        // One ticket object is reused for the whole day, so this also relies on GetNextTicket
        // replacing what the ticket held before. An empty list can mean an empty day or one that
        // did not open; callers check the open result or ReadErrors to tell them apart.
        auto ticket = module.CreateTicket();
        while (module.GetNextTicket(*ticket))
            numbers << ticket->TicketHeader.nTicket;
        return numbers;
    }

    // Declared before Data and so destroyed after it; its destructor removes the folder with the
    // files the test wrote.
    QTemporaryDir Dir;
    TDravikData Data;
};

// The binary journal is used when it is at least as new as the table and intact; equal times still
// count as new enough. Otherwise the table is read, and without a table the day does not open at
// all, even if a binary journal is there.
TEST_F(JournalModuleTest, ArchivedDayReadsTheBinaryJournalUnlessItIsOlderOrDamaged)
{
    struct Case {
        const char *what;
        bool table, binary;
        int binaryAge;
        bool damaged;
        bool opens, fromBinary;
        QList<int> tickets;
    };
    const Case cases[] = {
        {"binary newer", true, true, 10, false, true, true, {1, 2}},
        {"same time", true, true, 0, false, true, true, {1, 2}},
        {"binary older", true, true, -10, false, true, false, {11, 12}},
        {"binary damaged", true, true, 10, true, true, false, {11, 12}},
        {"table only", true, false, 0, false, true, false, {11, 12}},
        {"binary only", false, true, 10, false, false, false, {}},
    };
    // The same cases run under both archive formats. The offset restarts at 1 for each format, so
    // a case lands on the same date both times: the first on Today - 2, the last on Today - 7.
    for (const int format : {0, 1}) {
        Data.ArchiveFormat = format;
        int offset = 1;
        for (const Case &c : cases) {
            SCOPED_TRACE(QStringLiteral("%1, archive format %2").arg(QString::fromLatin1(c.what)).arg(format).toStdString());
            const QDate day = Today.addDays(-1 - offset++);
            const QString folder = WriteArchivedDay(day, c.table, c.binary, c.binaryAge);
            if (c.damaged) {
                QFile file(folder + "SALEDATA.BIN");
                ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                // Overwrites two bytes near the start of the journal. The new stamp below puts the
                // file 60 seconds after the table, so its age would still favour it and only the
                // damage can make the module turn to the table.
                file.seek(9);
                file.write("\xFF\xFF");
                file.close();
                Stamp(folder + "SALEDATA.BIN", QDateTime(day.addDays(1), QTime(6, 31)));
            }
            auto module = Module();
            EXPECT_EQ(module->OpenArchiveDay(false, At(day, 0)), c.opens);
            EXPECT_EQ(module->BinarySource(), c.fromBinary);
            EXPECT_EQ(ReadAll(*module), c.tickets);
            // A damaged binary journal is passed over silently: the tickets come from the table
            // and no error is kept.
            EXPECT_TRUE(module->ReadErrors().isEmpty());
        }
    }
    // Today - 2 is the "binary newer" day, so one of the two formats must have placed its table in
    // 2024/05/080524 below the results folder.
    EXPECT_TRUE(QFileInfo::exists(Data.ResultsPath + Today.addDays(-2).toString("yyyy/MM/ddMMyy/SALEDATA.DBF")));
}

TEST_F(JournalModuleTest, BusinessDayBoundaries)
{
    // Open from 07:00 to 06:00 the next morning.
    const QDate yesterday = Today.addDays(-1);
    // Yesterday exists only as an archived table with tickets 11 and 12, and the running day only
    // as a till table with ticket 501. The numbers read therefore show which source a case was
    // sent to.
    WriteArchivedDay(yesterday, true, false);
    WriteJournalTable(Data.DataPath + "SALE_1.DBF", Sales(1, {501}, At(Today, 9)));
    // With useTime the time of day in `day` takes part in choosing the business day; without it
    // `day` means the calendar date. `now` decides whether that day is still running.
    struct Case {
        bool useTime;
        double day;
        QTime now;
        QList<int> tickets;
        double currentDay;
    };
    const Case cases[] = {
        {false, At(yesterday, 0), QTime(5, 59), {501}, At(Today, 0)},     // yesterday is still running
        {false, At(Today, 0), QTime(5, 59), {}, 0},                         // so today has no tickets yet
        {false, At(yesterday, 0), QTime(6, 0), {11, 12}, At(yesterday, 0)},
        {false, At(Today, 0), QTime(6, 0), {501}, At(Today, 0)},
        {true, At(Today, 3), QTime(10, 0), {11, 12}, At(Today, 3)},     // last night belongs to yesterday
        {true, At(Today, 8), QTime(10, 0), {501}, At(Today, 0)},
        {true, At(Today, 3), QTime(5, 0), {501}, At(Today, 0)},         // the night that still runs
        {false, At(Today.addDays(-5), 0), QTime(10, 0), {}, At(Today.addDays(-5), 0)},   // no folder
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("day %1 at %2").arg(c.day).arg(c.now.toString()).toStdString());
        auto module = Module(QDateTime(Today, c.now));
        EXPECT_EQ(module->OpenArchiveDay(c.useTime, c.day), !c.tickets.isEmpty());
        // Compared exactly. The running day is reported as Today at midnight, even when yesterday
        // was asked for at 05:59, while an archived day keeps the value that was asked for, time
        // included. A day with no folder keeps it too, but the day that has not begun gives 0.
        EXPECT_EQ(module->CurrentDay(), c.currentDay);
        EXPECT_EQ(ReadAll(*module), c.tickets);
    }
    auto module = Module();
    EXPECT_EQ(module->GetDayDataPath(At(Today, 3)), Data.GetArchiveFolder(yesterday));
    // The closing minute itself still belongs to the day before, so 06:00 gives yesterday's folder
    // and 06:01 gives today's. This differs from the clock in the cases above, where yesterday is
    // over as soon as it is 06:00.
    EXPECT_EQ(module->GetDayDataPath(At(Today, 6)), Data.GetArchiveFolder(yesterday));
    EXPECT_EQ(module->GetDayDataPath(At(Today, 6, 1)), QString());   // today's folder does not exist
}

TEST_F(JournalModuleTest, RunningDayReadsEveryTillAfterABinaryDay)
{
    // The binary day is left after one of its two tickets, so opening the running day has to drop
    // a half-read binary source; a leftover would show up as ticket 2 or as BinarySource still
    // being true.
    const QDate day = Today.addDays(-3);
    WriteArchivedDay(day, true, true);
    WriteJournalTable(Data.DataPath + "SALE_2.DBF", Sales(2, {201, 202}, At(Today, 9)));
    WriteJournalTable(Data.DataPath + "SALE_10.DBF", Sales(10, {1001}, At(Today, 9)));
    // A lower-case file name, and a table without its ticket index: both must still be read as
    // till 1.
    WriteJournalTable(Data.DataPath + "sale_1.dbf", Sales(1, {101}, At(Today, 9)), false);
    QFile garbage(Data.DataPath + "SALE_3.DBF");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // 300 bytes of x are not a table header. The damaged till must cost one error and not the
    // tickets of the other tills.
    garbage.write(QByteArray(300, 'x'));
    garbage.close();
    // This table is empty, so it adds neither tickets nor an error to the running day.
    WriteJournalTable(Data.DataPath + "SALEDATA.DBF", {});      // the template of new journal tables

    auto module = Module();
    ASSERT_TRUE(module->OpenArchiveDay(false, At(day, 0)));
    EXPECT_TRUE(module->BinarySource());
    auto first = module->CreateTicket();
    ASSERT_TRUE(module->GetNextTicket(*first));
    EXPECT_EQ(first->TicketHeader.nTicket, 1);

    ASSERT_TRUE(module->OpenArchiveDay(false, At(Today, 0)));
    EXPECT_FALSE(module->BinarySource());
    // Till 10 comes after till 2, although SALE_10 sorts before SALE_2 as text.
    EXPECT_EQ(ReadAll(*module), (QList<int>{101, 201, 202, 1001}));
    ASSERT_EQ(module->ReadErrors().size(), 1);
    EXPECT_TRUE(module->ReadErrors()[0].startsWith("Can not read the journal " + Data.DataPath + "SALE_3.DBF of 10/05/2024. Reason: "))
        << module->ReadErrors()[0].toStdString();
}

TEST_F(JournalModuleTest, MissingTicketIndexIsCreatedAndTheBinaryJournalStaysNewer)
{
    const QDate day = Today.addDays(-2);
    const QString folder = DayFolder(day);
    // The last argument leaves out the ticket index, and the tickets are stored as 13, 11, 12 so
    // that record order and ticket order differ.
    WriteJournalTable(folder + "SALEDATA.DBF", Sales(1, {13, 11, 12}, At(day, 12)), false);
    WriteBinary(folder + "SALEDATA.BIN", Sales(1, {1, 2}, At(day, 12)));
    Stamp(folder + "SALEDATA.DBF", QDateTime(Today, QTime(6, 30)));
    // Starts 40 seconds newer than the table. Adding the index touches the table, after which the
    // binary journal would look older and be ignored from then on, unless its time is moved along.
    Stamp(folder + "SALEDATA.BIN", QDateTime(Today, QTime(6, 30, 40)));

    auto detailed = Module();
    detailed->SetDetailInclude(true);             // read from the table
    ASSERT_TRUE(detailed->OpenArchiveDay(false, At(day, 0)));
    EXPECT_TRUE(detailed->SaleTable().IndexNames().contains("N_TICKET"));
    EXPECT_EQ(ReadAll(*detailed), (QList<int>{11, 12, 13}));   // in ticket order
    // The day is closed before the times are read, so the table is no longer held open when they
    // are compared.
    detailed->CloseDay();
    const QDateTime table = QFileInfo(folder + "SALEDATA.DBF").lastModified();
    // Two seconds, not the original 40: the module has stamped the binary journal again, relative
    // to the table's new time. The second module below then picks the binary journal as before.
    EXPECT_EQ(QFileInfo(folder + "SALEDATA.BIN").lastModified(), table.addSecs(2));

    auto module = Module();
    ASSERT_TRUE(module->OpenArchiveDay(false, At(day, 0)));
    EXPECT_TRUE(module->BinarySource());
}

TEST_F(JournalModuleTest, WithoutATicketRangeTheTableIsReadInRecordOrderAndNotSorted)
{
    const QDate day = Today.addDays(-2);
    const QString folder = DayFolder(day);
    WriteJournalTable(folder + "SALEDATA.DBF", Sales(1, {13, 11, 12}, At(day, 12)), false);
    int start = 0, end = 0;
    auto module = Module();
    module->SetDetailInclude(true);
    // The handler reads start and end by reference, so changing these locals later changes the
    // range for the next open without setting a new handler.
    module->OnSetTicketRange = [&](int &from, int &to) { from = start; to = end; };
    ASSERT_TRUE(module->OpenArchiveDay(false, At(day, 0)));
    EXPECT_TRUE(module->SaleTable().IndexNames().contains("N_TICKET"));   // a missing tag is still made
    // With 0 and 0 there is no range, so no index is active and the tickets come as stored. The
    // test above sets no handler at all and gets ticket order from the same records.
    EXPECT_TRUE(module->SaleTable().IndexName().isEmpty());
    EXPECT_EQ(ReadAll(*module), (QList<int>{13, 11, 12}));
    module->CloseDay();

    start = 11;
    end = 12;
    // The day is opened again so that the new range applies: 13, the first record, drops out and
    // 11 and 12 remain.
    ASSERT_TRUE(module->OpenArchiveDay(false, At(day, 0)));
    EXPECT_EQ(ReadAll(*module), (QList<int>{11, 12}));
}

TEST_F(JournalModuleTest, UnreadableTablesGiveTheirErrorAndTheNextDayIsRead)
{
    // A day cut short while it is read.
    const QDate cut = Today.addDays(-4);
    const QString cutFolder = DayFolder(cut);
    std::vector<std::unique_ptr<TTicket>> many;
    // Enough tickets that half the file is still missing many of them after the first three have
    // been read.
    for (int n = 1; n <= 200; ++n)
        many.push_back(Sale(1, n, At(cut, 12)));
    WriteJournalTable(cutFolder + "SALEDATA.DBF", many);
    // A day whose table header is damaged, and a day whose table another program holds exclusively.
    const QDate damaged = Today.addDays(-3);
    const QString damagedFolder = WriteArchivedDay(damaged, true, false);
    {
        QFile file(damagedFolder + "SALEDATA.DBF");
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // A DBF header keeps its own length in the two bytes at offset 8, low byte first, so FF 7F
        // reads as 0x7FFF = 32767, far more than this two-ticket table holds.
        file.seek(8);
        file.write("\xFF\x7F");           // a header length beyond the file
    }
    // Taken after the damage was done and compared at the end, to show that a failed open does not
    // alter the file, for instance by trying to add an index.
    const QByteArray damagedBytes = [&] {
        QFile file(damagedFolder + "SALEDATA.DBF");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const QDate locked = Today.addDays(-2);
    const QString lockedFolder = WriteArchivedDay(locked, true, false);
    TTable holder;
    holder.SetDatabaseName(lockedFolder);
    holder.SetTableName(QStringLiteral("SALEDATA.DBF"));
    // Exclusive use has to be set before Open. The holder stays open until the end of the test, so
    // the lock is in place when the module tries this day.
    holder.SetExclusive(true);
    holder.Open();
    const QDate good = Today.addDays(-1);
    WriteArchivedDay(good, true, false);

    auto module = Module();
    ASSERT_TRUE(module->OpenArchiveDay(false, At(cut, 0)));
    QList<int> read;
    auto ticket = module->CreateTicket();
    for (int i = 0; i < 3 && module->GetNextTicket(*ticket); ++i)
        read << ticket->TicketHeader.nTicket;
    EXPECT_EQ(read, (QList<int>{1, 2, 3}));
    // The file is halved while the module has it open and has read three tickets. How many more
    // come out depends on what was already buffered, so the test only asks for fewer than 200
    // tickets and exactly one error.
    ASSERT_TRUE(QFile::resize(cutFolder + "SALEDATA.DBF", QFileInfo(cutFolder + "SALEDATA.DBF").size() / 2));
    while (module->GetNextTicket(*ticket))
        read << ticket->TicketHeader.nTicket;
    EXPECT_LT(read.size(), 200);
    ASSERT_EQ(module->ReadErrors().size(), 1);
    EXPECT_TRUE(module->ReadErrors()[0].startsWith("Can not read the journal " + cutFolder + "SALEDATA.DBF of 06/05/2024. Reason: "))
        << module->ReadErrors()[0].toStdString();
    // After a read error the day stays at its end; asking again does not resume or repeat the
    // error as a ticket.
    EXPECT_FALSE(module->GetNextTicket(*ticket));

    for (const auto &[day, folder] : {std::pair{damaged, damagedFolder}, std::pair{locked, lockedFolder}}) {
        EXPECT_FALSE(module->OpenArchiveDay(false, At(day, 0)));
        // One error each time, though the days before also failed: opening a day starts with an
        // empty error list.
        ASSERT_EQ(module->ReadErrors().size(), 1);
        EXPECT_TRUE(module->ReadErrors()[0].contains(folder + "SALEDATA.DBF of " + day.toString("dd/MM/yyyy")))
            << module->ReadErrors()[0].toStdString();
    }
    QFile after(damagedFolder + "SALEDATA.DBF");
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), damagedBytes);     // nothing was written to it

    // The same module recovers without being made anew, while the locked table is still being
    // held.
    ASSERT_TRUE(module->OpenArchiveDay(false, At(good, 0)));
    EXPECT_TRUE(module->ReadErrors().isEmpty());
    EXPECT_EQ(ReadAll(*module), (QList<int>{11, 12}));
}

TEST_F(JournalModuleTest, TableTicketsAreReadAndCompleted)
{
    const QDate day = Today.addDays(-2);
    const QString folder = DayFolder(day);
    TTable table;
    CreateJournalTable(table, folder + "SALEDATA.DBF");
    // A table ticket with couverts, budget, remark, a staff card and three payments.
    auto rich = Sale(2, 21, At(day, 14, 30));
    rich->TicketHeader.nSaleType = N_SALETYPE_TABLE;
    rich->TicketHeader.nTypeNr = Money::FromInt(7);
    rich->TicketHeader.nPriceLevel = 9;            // out of range: read as 1
    rich->Couverts = 3;
    rich->RepBudget = M("40");
    rich->Remark = QStringLiteral("Window table");
    rich->Products()[0]->cGroup = QStringLiteral("BAR");
    rich->Products()[0]->nVat = 2;
    rich->Products()[0]->nVatPercent = M("21");
    rich->Payments()[0]->StaffCode = 66;
    // Its rate stays 0, so reading must take 1.5 from payment method 3: 10 * 1.5 = 15 as the
    // amount.
    TPayment &foreign = rich->AddPayment(std::make_unique<TPayment>());
    foreign.nTypeNr = 3;                          // 1.5 from the payment method, as the rate is 0
    foreign.nTotalPr = M("10");
    TPayment &card = rich->AddPayment(std::make_unique<TPayment>());
    card.nTypeNr = 2;
    card.nTotalPr = M("4");
    card.nRate = M("1");
    card.nFinAccount = 9999;                      // its own account stays
    AppendJournalTicket(table, *rich);
    auto closing = Sale(2, 22, At(day, 23));
    closing->TicketHeader.nPriceLevel = 0;
    // The last argument adds an end-of-day line after ticket 22. So 22 itself is not after the
    // closing, while 23, read past that line, is.
    AppendJournalTicket(table, *closing, {}, true);
    AppendJournalTicket(table, *Sale(2, 23, At(day, 23, 30)));
    // A ticket whose end line was never written.
    TCustomTicketContext open;
    BuildJournalTicketModel(*Sale(2, 24, At(day, 23, 45)), open);
    // Drops the last line of the model, which is the ticket's end line, before saving. Such a
    // ticket is neither returned nor reported as an error.
    open.Remove(open.GetItems(open.GetCount() - 1));
    open.Save(table);
    table.Close();
    // Product 1021 has two dimensions: 3 = 40 and 5 = 2.
    TTable dims;
    dims.SetDatabaseName(Data.DataPath);
    dims.SetTableName(QStringLiteral("ProdDim.DBF"));
    dims.FieldDefs().Add(QStringLiteral("PLU"), ftInteger);
    dims.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    dims.FieldDefs().Add(QStringLiteral("VALUE"), ftInteger);
    dims.CreateTable();
    dims.Open();
    // The row of product 1022 stands between the two of 1021, so the dimensions must be gathered
    // by product number and not from neighbouring rows.
    for (const auto &[plu, id, value] : {std::tuple{1021, 3, 40}, std::tuple{1022, 1, 1}, std::tuple{1021, 5, 2}}) {
        dims.Append();
        dims.Fields(0).SetAsInteger(plu);
        dims.Fields(1).SetAsInteger(id);
        dims.Fields(2).SetAsInteger(value);
        dims.Post();
    }
    dims.Close();

    auto module = Module();
    ASSERT_TRUE(module->OpenArchiveDay(false, At(day, 0)));
    auto t = module->CreateTicket();
    ASSERT_TRUE(module->GetNextTicket(*t));
    const TJournalTicketHeader &h = t->TicketHeader;
    EXPECT_EQ(h.nTicket, 21);
    EXPECT_EQ(h.nPOS, 2);
    EXPECT_EQ(h.nUser, 4);
    EXPECT_EQ(h.nSaleType, N_SALETYPE_TABLE);
    EXPECT_EQ(h.nTypeNr, Money::FromInt(7));
    EXPECT_EQ(h.nPriceLevel, 1);
    EXPECT_EQ(h.nCode, N_CODE_FIRSTLINE);
    EXPECT_DOUBLE_EQ(h.dDateTime, At(day, 14, 30));
    // DayStamp is the day's midnight value, while dDateTime above keeps the time of the sale.
    EXPECT_EQ(t->DayStamp, At(day, 0));
    EXPECT_EQ(t->Couverts, 3);
    EXPECT_EQ(t->RepBudget, M("40"));
    EXPECT_EQ(t->Remark, "Window table");
    EXPECT_FALSE(t->AfterDayClosing);
    EXPECT_EQ(t->GetUsername(), "Anna");
    EXPECT_EQ(t->GetUserSysname(), "anna.b");
    ASSERT_EQ(t->Products().size(), 1u);
    const TProduct &p = *t->Products()[0];
    EXPECT_EQ(p.nCode, N_CODE_PRODUCT);
    EXPECT_EQ(p.nPlu, Money::FromInt(1021));
    EXPECT_EQ(p.cGroup, "BAR");
    EXPECT_EQ(p.nVatPercent, M("21"));
    EXPECT_EQ(p.nProductVatPercent, M("0.21"));
    // Each dimension is packed into 32 bits, the ID in the low 16 and the value in the high 16: ID
    // 3 with value 40 becomes 40 * 65536 + 3 = 2621443.
    EXPECT_EQ(p.Dimensions, (std::vector<std::uint32_t>{3 | (40 << 16), 5 | (2 << 16)}));
    ASSERT_EQ(t->Payments().size(), 3u);
    const TPayment &cash = *t->Payments()[0];
    EXPECT_EQ(cash.nCode, N_CODE_PAYMENT);
    EXPECT_TRUE(cash.IsCash);
    EXPECT_EQ(cash.StaffCode, 66);
    EXPECT_EQ(cash.nFinAccount, 5700);
    EXPECT_EQ(cash.nAmount, M("2.5"));
    EXPECT_EQ(t->Payments()[1]->nRate, M("1.5"));
    EXPECT_EQ(t->Payments()[1]->nAmount, M("15"));
    EXPECT_EQ(t->Payments()[1]->StaffCode, 0);
    EXPECT_FALSE(t->Payments()[2]->IsCash);
    EXPECT_EQ(t->Payments()[2]->nFinAccount, 9999);

    ASSERT_TRUE(module->GetNextTicket(*t));
    EXPECT_EQ(t->TicketHeader.nTicket, 22);
    EXPECT_EQ(t->TicketHeader.nPriceLevel, 1);
    EXPECT_FALSE(t->AfterDayClosing);
    // The end-of-day line is already known once ticket 22 has been returned, before ticket 23 is
    // asked for.
    EXPECT_GT(module->EndOfDayLine(), 0);
    ASSERT_TRUE(module->GetNextTicket(*t));
    EXPECT_EQ(t->TicketHeader.nTicket, 23);
    EXPECT_TRUE(t->AfterDayClosing);
    EXPECT_FALSE(module->GetNextTicket(*t));      // 24 has no end line
    EXPECT_TRUE(module->ReadErrors().isEmpty());

    t->TicketHeader.nUser = 99;
    EXPECT_EQ(t->GetUsername(), "Back office");    // an unknown user
}

TEST_F(JournalModuleTest, BinaryTicketsAreCompleted)
{
    const QDate day = Today.addDays(-2);
    const QString folder = DayFolder(day);
    auto ticket = Sale(1, 5, At(day, 9));
    ticket->Products()[0]->nVatPercent = M("21");
    ticket->Payments()[0]->nRate = Money();
    ticket->Payments()[0]->nTypeNr = 3;
    TPayment &unknown = ticket->AddPayment(std::make_unique<TPayment>());
    unknown.nTypeNr = 8;
    unknown.nTotalPr = M("1");
    unknown.nRate = M("1");
    std::vector<std::unique_ptr<TTicket>> tickets;
    tickets.push_back(std::move(ticket));
    // An empty table is needed because a binary journal alone does not open a day. It is written
    // first, so that the binary journal is not the older file.
    WriteJournalTable(folder + "SALEDATA.DBF", {});
    WriteBinary(folder + "SALEDATA.BIN", tickets);

    auto module = Module();
    ASSERT_TRUE(module->OpenArchiveDay(false, At(day, 0)));
    ASSERT_TRUE(module->BinarySource());
    TTicket t;                                    // a ticket of the caller's own takes the module
    ASSERT_TRUE(module->GetNextTicket(t));
    EXPECT_EQ(t.FOwner, module.get());
    const TProduct &p = *t.Products()[0];
    EXPECT_EQ(p.nCode, N_CODE_PRODUCT);
    EXPECT_EQ(p.nVat, 2);
    EXPECT_EQ(p.nProductVatPercent, M("0.21"));
    const TPayment &known = *t.Payments()[0];
    EXPECT_EQ(known.nCode, N_CODE_PAYMENT);
    EXPECT_TRUE(known.IsCash);
    EXPECT_EQ(known.nFinAccount, 5720);
    EXPECT_EQ(known.nRate, M("1.5"));
    // 2.50 paid at the filled-in rate of 1.5 gives 3.75.
    EXPECT_EQ(known.nAmount, M("3.75"));
    // Type 8 has no row in the payment methods, so the payment is not completed with a code, but
    // its amount is still worked out from its own rate of 1.
    EXPECT_EQ(t.Payments()[1]->nCode, 0);
    EXPECT_EQ(t.Payments()[1]->nAmount, M("1"));

    auto again = module->GetFirstTicket();        // rewinds the binary journal
    ASSERT_TRUE(again);
    EXPECT_EQ(again->TicketHeader.nTicket, 5);
}

TEST_F(JournalModuleTest, DetailedReadingBuildsTheTicketModel)
{
    const QDate day = Today.addDays(-2);
    const QString folder = WriteArchivedDay(day, true, true);
    auto module = Module();
    module->SetDetailInclude(true);
    ASSERT_TRUE(module->OpenArchiveDay(false, At(day, 0)));
    // The binary journal is newer and intact here, yet detailed reading takes the table, as ticket
    // 11 below confirms.
    EXPECT_FALSE(module->BinarySource());
    auto t = module->CreateTicket();
    ASSERT_TRUE(module->GetNextTicket(*t));
    EXPECT_EQ(t->TicketHeader.nTicket, 11);
    ASSERT_TRUE(t->TicketContext);
    const TCustomTicketContext &model = *t->TicketContext;
    ASSERT_EQ(model.GetCount(), 4);                // header, product, payment, end
    EXPECT_EQ(model.GetItems(0)->c_Name, folder);  // where the ticket lies
    EXPECT_EQ(model.GetItems(1)->n_PLU, 1011);
    EXPECT_EQ(model.GetItems(3)->n_Code, N_CODE_LASTLINE);
    EXPECT_EQ(model.FTicket, 11);
    EXPECT_EQ(t->Products().size(), 1u);
    EXPECT_EQ(t->Payments().size(), 1u);
    ASSERT_TRUE(module->GetNextTicket(*t));
    // Fetched through the ticket again, since the `model` reference above was taken for ticket 11.
    EXPECT_EQ(t->TicketContext->FTicket, 12);
    EXPECT_FALSE(module->GetNextTicket(*t));
}

// The detailed reading takes the ticket's products and payments from the lines it reads anyway:
// they must be what the plain reading gives, also for cells a line holds otherwise (blanks before
// a text, a number too wide for 32 bits) and for an older table's fewer columns.
TEST_F(JournalModuleTest, DetailedReadingGivesTheTicketsThePlainReadingGives)
{
    const QDate day = Today.addDays(-2);
    // The folder is the same in both rounds, so the second table, with 59 columns, replaces the
    // first. No binary journal is written, which makes both kinds of reading use the table.
    for (const int columns : {JournalColumn::Count, 59}) {
        SCOPED_TRACE(columns);
        const QString folder = DayFolder(day);
        {
            TTable table;
            CreateJournalTable(table, folder + "SALEDATA.DBF", columns);
            auto rich = Sale(2, 21, At(day, 14, 30));
            rich->Couverts = 3;
            rich->Remark = QStringLiteral("Window table");
            rich->Products()[0]->nWeight = 2;
            rich->Payments()[0]->StaffCode = 66;
            // Copies the first product, including the weight set above, and then changes only the
            // product number, giving the ticket a second line that can be told apart.
            rich->AddProduct(std::make_unique<TProduct>(*rich->Products()[0])).nPlu = Money::FromInt(1022);
            AppendJournalTicket(table, *rich);
            AppendJournalTicket(table, *Sale(2, 22, At(day, 15)));
            // Cells as other tills write them: blanks before the group and the print text, an
            // account and a seller number beyond 32 bits.
            for (table.First(); !table.Eof(); table.Next()) {
                const int code = table.Fields(JournalColumn::N_CODE).AsInteger();
                table.Edit();
                if (code == N_CODE_PRODUCT) {
                    table.Fields(JournalColumn::C_GROUP).SetAsString(QStringLiteral("  BAR"));
                    table.Fields(JournalColumn::C_PRINT).SetAsString(QStringLiteral(" 12"));
                    if (table.Fields(JournalColumn::N_PLU).AsInteger() == 1022)
                        table.Fields(JournalColumn::N_SALE_ACC).SetAsInteger(9'000'000'000);
                } else if (code == N_CODE_PAYMENT) {
                    table.Fields(JournalColumn::N_WHOSPROV).SetAsInteger(9'000'000'000);
                    // Beyond the unsigned 32-bit limit of 4294967296 too. Cutting it to 32 bits
                    // would give 705032704; instead the account counts as absent and payment
                    // method 1 supplies 5700, as checked below.
                    table.Fields(JournalColumn::N_FIN_ACC).SetAsInteger(5'000'000'000);
                }
                table.Post();
            }
        }
        std::vector<std::unique_ptr<TTicket>> read[2];
        for (const bool detail : {false, true}) {
            auto module = Module();
            module->SetDetailInclude(detail);
            ASSERT_TRUE(module->OpenArchiveDay(false, At(day, 0)));
            // A fresh ticket is made for each round because the previous one has been moved into
            // the list. The tickets outlive their module, so the comparison further down looks at
            // their own data.
            for (auto t = module->CreateTicket(); module->GetNextTicket(*t); t = module->CreateTicket())
                read[detail].push_back(std::move(t));
            EXPECT_TRUE(module->ReadErrors().isEmpty()) << module->ReadErrors().join(u'\n').toStdString();
        }
        ASSERT_EQ(read[0].size(), 2u);
        ASSERT_EQ(read[1].size(), 2u);
        EXPECT_EQ(read[1][0]->Products()[0]->cGroup, "BAR");
        EXPECT_EQ(read[1][0]->Products()[1]->nSaleAcc, 0);    // not a 32-bit number: none
        EXPECT_EQ(read[1][0]->Payments()[0]->nFinAccount, 5700);
        for (std::size_t i = 0; i < 2; ++i) {
            const TTicket &plain = *read[0][i];
            const TTicket &detailed = *read[1][i];
            ASSERT_TRUE(detailed.TicketContext);
            EXPECT_EQ(detailed.TicketHeader.nTicket, plain.TicketHeader.nTicket);
            ASSERT_EQ(detailed.Products().size(), plain.Products().size());
            for (std::size_t p = 0; p < plain.Products().size(); ++p)
                EXPECT_TRUE(*detailed.Products()[p] == *plain.Products()[p]) << "ticket " << i << " product " << p;
            ASSERT_EQ(detailed.Payments().size(), plain.Payments().size());
            for (std::size_t p = 0; p < plain.Payments().size(); ++p)
                EXPECT_TRUE(*detailed.Payments()[p] == *plain.Payments()[p]) << "ticket " << i << " payment " << p;
            EXPECT_EQ(detailed.RowCodes, plain.RowCodes);
            EXPECT_EQ(detailed.Remark, plain.Remark);
            EXPECT_EQ(detailed.Couverts, plain.Couverts);
        }
    }
}

TEST_F(JournalModuleTest, FirstTicketStampsAndTicketRanges)
{
    const QDate day = Today.addDays(-2);
    const QString folder = DayFolder(day);
    auto tickets = Sales(1, {11, 12, 13, 14}, At(day, 12));
    tickets[2]->TicketHeader.nSaleType = N_SALETYPE_TABLE;
    tickets[2]->TicketHeader.nTypeNr = Money::FromInt(6);
    WriteJournalTable(folder + "SALEDATA.DBF", tickets);

    auto module = Module();
    ASSERT_TRUE(module->OpenArchiveDay(false, At(day, 0)));
    auto first = module->GetFirstTicket();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->TicketHeader.nTicket, 11);
    // Only the sale-type number is set. GetFirstTicket starts from the beginning and returns the
    // first ticket that matches, which is 13, the one ticket given number 6. When nothing matches
    // it returns null and records no error.
    TJournalTicketHeader stamp;
    stamp.nTypeNr = Money::FromInt(6);            // the sale-type number, not the line code
    auto table = module->GetFirstTicket(&stamp);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->TicketHeader.nTicket, 13);
    stamp.nTypeNr = Money::FromInt(5);
    EXPECT_FALSE(module->GetFirstTicket(&stamp));
    EXPECT_TRUE(module->ReadErrors().isEmpty());

    struct Case { int start, end; QList<int> tickets; };
    // A bound of 0 takes the value of the other one, so {0, 13} reads just 13 and {14, 0} just 14.
    // With both at 0 there is no limit.
    const Case ranges[] = {{12, 13, {12, 13}}, {0, 13, {13}}, {14, 0, {14}}, {0, 0, {11, 12, 13, 14}}};
    for (const Case &c : ranges) {
        auto ranged = Module();
        ranged->OnSetTicketRange = [&](int &start, int &end) {
            start = c.start;
            end = c.end;
        };
        ASSERT_TRUE(ranged->OpenArchiveDay(false, At(day, 0)));
        EXPECT_EQ(ReadAll(*ranged), c.tickets) << c.start << "-" << c.end;
    }
}

TEST_F(JournalModuleTest, DataPathMustBeAFolder)
{
    // The folder is never created, so the constructor must throw rather than leave the problem to
    // the first open. An empty path is refused in the same way.
    EXPECT_THROW(TJournalModule{Data.DataPath + "missing"}, Exception);
    EXPECT_THROW(TJournalModule{QString()}, Exception);
}

// A module made before the product list (a report-only start) still gives each product line its
// supplier, though the supplier rows come from a background pass that attaches them through the
// event loop, which nothing here runs.
TEST_F(JournalModuleTest, ProductLinesCarryTheirSupplierWhenTheListLoadsAfterTheModule)
{
    const QDate day = Today.addDays(-2);
    WriteJournalTable(DayFolder(day) + "SALEDATA.DBF", Sales(2, {21, 22}, At(day, 12)));   // products 1021, 1022
    auto module = Module();

    MakeProductTable(Data.DataPath, {{1021, "Cola", {"2.5", "2.5", "2.5", "2.5", "2.5", "2.5", "2.5", "2.5"}, "BAR"}});
    MakeTable(Data.DataPath, "Vendors.DB", {{"ID", ftInteger}, {"Vendor Name", ftString, 30}}, {{7, "Brouwerij Vos"}});
    // One supply row that links product 1021 to vendor 7 and marks it as preferred. The other
    // columns stay empty.
    QVariantList supply(9);
    supply[IS_PLU] = 1021, supply[IS_VENDOR] = 7, supply[IS_PREFFERED] = true;
    MakeTable(Data.DataPath, "rtItemSupply.DBF",
              PositionalFields(9, {{IS_PREFFERED, {"PREFFERED", ftBoolean}}, {IS_ARTICUL, {"ARTICUL", ftString, 20}}}),
              {supply});
    FreeProductBaseLists();
    CreateProductsList(Data.DataPath);
    // The lists are shared by the whole process, so they have to go even when an ASSERT leaves the
    // test early. The guard runs after the ticket is destroyed and before the module is, because
    // locals are destroyed in reverse order.
    const auto freeLists = qScopeGuard([] {
        FreeSideTableLoaders();
        DestroyProductsList();
        FreeProductBaseLists();
    });
    ASSERT_NE(ProductsList()->SeekProduct(1021), nullptr);
    ItemSupplyLoader()->SetFolder(Data.DataPath);
    ItemSupplyLoader()->StockPath = Data.DataPath;
    // Starts the load and goes straight on. No event loop runs in this test, so the supplier
    // expected below can only arrive if reading the day makes sure the loaded rows are attached.
    ItemSupplyLoader()->StartLoad(ProductsList());

    ASSERT_TRUE(module->OpenArchiveDay(false, At(day, 0)));
    auto ticket = module->CreateTicket();
    ASSERT_TRUE(module->GetNextTicket(*ticket));
    ASSERT_EQ(ticket->Products().size(), 1u);
    EXPECT_EQ(ticket->Products()[0]->cGroup, "BAR");
    EXPECT_EQ(ticket->Products()[0]->SupplierID, 7);
    ASSERT_TRUE(module->GetNextTicket(*ticket));
    EXPECT_EQ(ticket->Products()[0]->SupplierID, 0);   // a product the list does not know
    EXPECT_TRUE(module->ReadErrors().isEmpty());
}

} // namespace
