#include "reports/framework/OrderedDataModule.h"

#include "reports/framework/tests/DayDataFixture.h"
#include "reports/framework/tests/DayTablesWriter.h"
#include "testing/LogCapture.h"

#include <QFile>

namespace OrderedDataModuleTests {

using TestSupport::Amount;
using TestSupport::ReportTime;

class OrderedDataModuleTest : public TestSupport::DayDataFixture {
protected:
    void SetUp() override
    {
        DayDataFixture::SetUp();
        WriteDayUsersTable(Data.DataPath, {{1, QStringLiteral("Anna")}, {2, QStringLiteral("Bert")}});
    }
    TOrderRow Order(double nr, const QDate &day, const char *time, int user, const char *sale)
    {
        TOrderRow row;
        row.Nr = nr;
        row.Date = day;
        row.Time = QString::fromLatin1(time);
        row.User = user;
        row.Persons = 2;
        row.Number = int(nr * 10);
        row.Sale = Amount(sale);
        row.BusUnit = 3;
        return row;
    }
    static QList<double> Numbers(const TPumpOrderList &orders)
    {
        QList<double> numbers;
        for (int i = 0; i < orders.Count(); ++i)
            numbers << orders.Items(i).Nr;
        return numbers;
    }
};

TEST_F(OrderedDataModuleTest, OpenTablesOfTheLiveDaySortedByNumber)
{
    TOrderRow unused = Order(7, Today, "10:00", 1, "5");
    unused.Used = false;
    WriteOrderTable(Data.DataPath, QStringLiteral("TABLES.DBF"),
                    {Order(12.4, Today, "11:30", 1, "42.50"), Order(3, Today, "", 2, "8"), unused,
                     Order(12.1, Today, "12:00", 9, "10"), Order(1, QDate(), "12:00", 1, "1")});
    TTablesDataPump pump;
    ASSERT_TRUE(pump.OpenDay(Day(Today) + 0.6));
    EXPECT_FALSE(pump.DataFromArchive());
    const TPumpOrderList &orders = pump.OrderData();
    EXPECT_EQ(orders.Date, Day(Today));
    // Without the unused table 7; the parts of table 12 compare as equal and keep their order.
    EXPECT_EQ(Numbers(orders), (QList<double>{1, 3, 12.4, 12.1}));
    const TOrderedInfo &first = orders.Items(2);
    EXPECT_DOUBLE_EQ(first.LastAction, Day(Today) + ReportTime(11, 30));
    EXPECT_EQ(first.UserID, 1);
    EXPECT_EQ(first.UserName, QStringLiteral("Anna"));
    EXPECT_EQ(first.Couverts, 2);
    EXPECT_EQ(first.Used, 124);
    EXPECT_EQ(first.Amount, Amount("42.50"));
    EXPECT_EQ(first.BusUnit, 3);
    EXPECT_TRUE(first.ClientName.isEmpty());
    EXPECT_DOUBLE_EQ(orders.Items(1).LastAction, Day(Today));   // no time: the date alone
    EXPECT_EQ(orders.Items(0).LastAction, 0);                    // no date
    EXPECT_TRUE(orders.Items(3).UserName.isEmpty());             // user 9 is unknown
}

TEST_F(OrderedDataModuleTest, RoomsOfAnArchivedDayWithoutBusinessUnits)
{
    const QDate day = Today.addDays(-4);
    WriteOrderTable(ArchiveFolder(day), QStringLiteral("ROOMS.DBF"), {Order(101, day, "20:00", 2, "300")},
                    {.BusUnit = false});
    TRoomsDataPump pump;
    ASSERT_TRUE(pump.OpenDay(Day(day)));
    EXPECT_TRUE(pump.DataFromArchive());
    ASSERT_EQ(pump.OrderData().Count(), 1);
    EXPECT_EQ(pump.OrderData().Items(0).BusUnit, 0);
    EXPECT_EQ(pump.OrderData().Items(0).UserName, QStringLiteral("Bert"));
    // No table for the day before: no data.
    EXPECT_FALSE(pump.OpenDay(Day(day.addDays(-1))));
    EXPECT_TRUE(pump.ReadError().isEmpty());
}

TEST_F(OrderedDataModuleTest, ClientAccountsOfAPastAndOfTheCurrentDay)
{
    // The clients folder's client table holds the names and, as the tills keep it, the live
    // accounts.
    TOrderRow person = Order(0, Today, "09:00", 1, "12");
    person.ClientID = 11;
    person.Name = QStringLiteral("Mr");
    person.Prename = QStringLiteral("Jan");
    person.Surnames = QStringLiteral("Peeters");
    TOrderRow company = Order(0, Today, "10:00", 2, "99");
    company.ClientID = 12;
    company.Sexe = 2;
    company.Name = QStringLiteral("Mr");
    company.Surnames = QStringLiteral("Bakkerij Noord");
    company.Used = false;
    WriteOrderTable(Data.ClientsPath, QStringLiteral("cliens.db"), {person, company}, {.ClientNames = true});

    const QDate past = Today.addDays(-1);
    TOrderRow archived = Order(5, past, "18:00", 1, "20");
    archived.ClientID = 12;
    WriteOrderTable(ArchiveFolder(past), QStringLiteral("CLIENTS.DBF"), {archived}, {.ClientID = true});

    TClientsDataPump pump;
    ASSERT_TRUE(pump.OpenDay(Day(past)));
    EXPECT_TRUE(pump.DataFromArchive());
    ASSERT_EQ(pump.OrderData().Count(), 1);
    const TOrderedInfo &old = pump.OrderData().Items(0);
    EXPECT_EQ(old.Nr, 12);                      // CLIENTID rather than N_NR
    EXPECT_EQ(old.Couverts, 1);
    EXPECT_EQ(old.ClientName, QStringLiteral("Bakkerij Noord"));

    ASSERT_TRUE(pump.OpenDay(Day(Today)));
    EXPECT_FALSE(pump.DataFromArchive());
    ASSERT_EQ(pump.OrderData().Count(), 1);
    EXPECT_EQ(pump.OrderData().Items(0).Nr, 11);
    EXPECT_EQ(pump.OrderData().Items(0).ClientName, QStringLiteral("Mr Jan Peeters"));
    EXPECT_EQ(pump.OrderData().Items(0).Amount, Amount("12"));
}

TEST_F(OrderedDataModuleTest, AnUnreadableUsersTableLeavesTheNamesEmpty)
{
    QFile users(Data.DataPath + QStringLiteral("USERS.DBF"));
    ASSERT_TRUE(users.open(QIODevice::WriteOnly | QIODevice::Truncate));
    users.write("not a table");
    users.close();
    WriteOrderTable(Data.DataPath, QStringLiteral("TABLES.DBF"), {Order(4, Today, "09:00", 1, "3")});
    TestSupport::LogCapture log;
    TTablesDataPump pump;
    EXPECT_TRUE(log.Text().contains(QStringLiteral("USERS.DBF"))) << log.Text().toStdString();
    ASSERT_TRUE(pump.OpenDay(Day(Today)));
    ASSERT_EQ(pump.OrderData().Count(), 1);
    EXPECT_EQ(pump.OrderData().Items(0).UserID, 1);
    EXPECT_TRUE(pump.OrderData().Items(0).UserName.isEmpty());
}

TEST_F(OrderedDataModuleTest, EachDaysListIsOneDatumServedOnce)
{
    const QDate first = Today.addDays(-2);
    const QDate empty = Today.addDays(-1);
    WriteOrderTable(ArchiveFolder(first), QStringLiteral("TABLES.DBF"),
                    {Order(1, first, "12:00", 1, "10"), Order(2, first, "13:00", 1, "20")});
    TOrderRow unused = Order(3, empty, "12:00", 1, "1");
    unused.Used = false;
    WriteOrderTable(ArchiveFolder(empty), QStringLiteral("TABLES.DBF"), {unused});
    WriteOrderTable(Data.DataPath, QStringLiteral("TABLES.DBF"), {Order(9, Today, "12:00", 1, "90")});

    QList<QList<double>> lists;
    ASSERT_TRUE(RunPump(rdTables, first, Today, [&](const TReportRecord &data) {
        const TPumpOrderList *orders = data.As<TPumpOrderList>();
        ASSERT_NE(orders, nullptr);
        lists << Numbers(*orders);
    }));
    // The day without open tables hands over nothing.
    EXPECT_EQ(lists, (QList<QList<double>>{{1, 2}, {9}}));

    // The day already loaded is served as it was left, pruned orders staying away.
    TTablesDataModule module;
    ASSERT_TRUE(module.OpenDay(Day(first), false));
    ASSERT_TRUE(module.GetNextData());
    module.GetData().As<TPumpOrderList>()->Delete(0);
    EXPECT_FALSE(module.GetNextData());
    module.CloseDay();
    QFile::remove(ArchiveFolder(first) + QStringLiteral("TABLES.DBF"));
    ASSERT_TRUE(module.OpenDay(Day(first), true));
    ASSERT_TRUE(module.GetNextData());
    EXPECT_EQ(Numbers(*module.GetData().As<TPumpOrderList>()), (QList<double>{2}));
}

TEST_F(OrderedDataModuleTest, ADamagedOrderTableIsNoted)
{
    const QDate day = Today.addDays(-1);
    WriteOrderTable(ArchiveFolder(day), QStringLiteral("ROOMS.DBF"), {Order(1, day, "12:00", 1, "10")});
    QFile file(ArchiveFolder(day) + QStringLiteral("ROOMS.DBF"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(40));
    file.close();
    TRoomsDataModule module;
    EXPECT_FALSE(module.OpenDay(Day(day), true));
    EXPECT_FALSE(module.GetNextData());
    const QStringList errors = module.TakeReadErrors();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("ROOMS.DBF"))) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("14/05/2024"))) << errors[0].toStdString();
}

} // namespace OrderedDataModuleTests
