/*
 * Runs TEntranceDataModule over small entrance journals and subscription tables written to a
 * temporary folder for each test. The fixture sets the shared Dravik data and a fixed report clock
 * first, since a module reads the subscription tables as it is made and the clock decides whether
 * a day's journal is today's or an archived one. ReadDay then opens a day, collects its actions
 * and closes it, and the tests compare visitor counts, card holders and times. The last tests take
 * tables away or damage them, to tell errors that are thrown from those that are only collected
 * for TakeReadErrors.
 */
#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "reports/framework/EntranceData.h"
#include "reports/framework/ReportPeriod.h"
#include "reports/framework/tests/DayDataWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace EntranceDataTest {

// The day as a whole number in a double; a time of day is added to it as a fraction, so noon is
// 0.5.
double Day(int y, int m, int d)
{
    return double(DateToDayNumber(QDate(y, m, d)));
}

// Subscriptions 2001 (subscriber 11, then card holder 12), 2002 (only 21) and 1005 (card holder
// 50) in the entrance folder; now is 20 March 2026, noon, so the 19th lies in the archive.
class EntranceDataFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QDir root(Dir.path());
        // An archived day has a folder named by day, month and two-digit year, so 19 March 2026 is
        // 190326.
        ASSERT_TRUE(root.mkpath(QStringLiteral("ENTRANCE")) && root.mkpath(QStringLiteral("RESULTS/190326")));
        Data.EntrancePath = Dir.filePath(QStringLiteral("ENTRANCE")) + u'/';
        Data.ResultsPath = Dir.filePath(QStringLiteral("RESULTS")) + u'/';
        SetDravikData(&Data);
        SetReportClock([] { return QDateTime(QDate(2026, 3, 20), QTime(12, 0)); });
        // The flag marks the card holder. For 2001 it stands on the second of three subscribers,
        // so taking the first or the last one would give a wrong client.
        WriteSubscriptions(Data.EntrancePath, {QStringLiteral("2001"), QStringLiteral("2002"), QStringLiteral("1005")},
                           {{QStringLiteral("2002"), 21, false}, {QStringLiteral("2001"), 11, false},
                            {QStringLiteral("1005"), 50, true}, {QStringLiteral("2001"), 12, true},
                            {QStringLiteral("2001"), 13, false}});
    }
    // Clock and data are shared by the whole program, and Data is a member of the fixture, so both
    // are reset before it is destroyed.
    void TearDown() override
    {
        SetReportClock({});
        SetDravikData(nullptr);
    }
    // Gives an empty list when the day does not open. The day is closed in either case, so one
    // module can read several days in turn.
    std::vector<TEntranceAction> ReadDay(TEntranceDataModule &module, double day)
    {
        std::vector<TEntranceAction> actions;
        if (module.OpenDay(day, false))
            while (module.GetNextData())
                actions.push_back(*module.GetData().As<TEntranceAction>());
        module.CloseDay();
        return actions;
    }

    QTemporaryDir Dir;
    TDravikData Data;
};

TEST_F(EntranceDataFixture, CountsVisitorsPerCardAndDayAndFindsTheCardHolder)
{
    const double today = Day(2026, 3, 20);
    WriteEntranceJournal(Data.EntrancePath, {
        {1, today, "10:00:00", 500, 2, 0, "2001", "IN"},
        {1, today, "11:00:00", 500, 4, 0, "2001", "IN"},
        {2, today, "12:00:00", 500, 3, 0, "2001", "IN"},
        {1, today, "12:05:00", 501, 1, 0, "2002", "IN"},
        {1, today, "12:06:00", 501, 1, 0, "1005", "IN"},
        {1, today, "12:07:00", 501, 1, 0, "2003", "IN"},
        {1, today, "12:08:00", 501, 5, 3, "2002", "IN"},   // refused
    });
    TEntranceDataModule module;
    const auto actions = ReadDay(module, today);
    ASSERT_EQ(actions.size(), 6u);
    struct Case { int visitors, client, qty; };
    // A card's visitors are its largest quantity of the day, not the sum, and stand on its first
    // pass only: 2, 4 and 3 for card 2001 give 4, 0 and 0, even across two stations. The refused
    // pass is not returned, and its 5 persons do not raise the count of 2002.
    const Case expected[] = {{4, 12, 2}, {0, 12, 4}, {0, 12, 3}, {1, 21, 1}, {1, 0, 1}, {1, 0, 1}};
    for (size_t i = 0; i < actions.size(); ++i) {
        EXPECT_EQ(actions[i].VisitorCount, expected[i].visitors) << i;
        EXPECT_EQ(actions[i].ClientId, expected[i].client) << i;
        EXPECT_EQ(actions[i].Qty, expected[i].qty) << i;
    }
    EXPECT_EQ(actions[2].StationID, 2);
    EXPECT_EQ(actions[2].PLU, 500);
    EXPECT_EQ(actions[2].Barcode, QStringLiteral("2001"));
    EXPECT_EQ(actions[2].ActionType, QStringLiteral("IN"));
    // This pass was at 12:00:00, half a day after midnight.
    EXPECT_DOUBLE_EQ(actions[2].ActionDate, today + 0.5);
    // Only a whole barcode matches; the first digit of 2001 and 2002 finds no one.
    EXPECT_EQ(module.GetClientId(QStringLiteral("2")), 0);
}

TEST_F(EntranceDataFixture, ArchivedDayWithoutQuantityCountsOnePersonAPass)
{
    const double yesterday = Day(2026, 3, 19);
    // Without a quantity each pass counts as one person, so the card's largest quantity is 1 and
    // only its first pass carries a visitor.
    WriteEntranceJournal(Dir.filePath(QStringLiteral("RESULTS/190326")), {
        {1, yesterday, "09:00:00", 500, 0, 0, "2001", "IN"},
        {1, yesterday, "bad", 500, 0, 0, "2001", "IN"},
    }, false);
    // Today's journal must not be read for yesterday.
    WriteEntranceJournal(Data.EntrancePath, {{1, Day(2026, 3, 20), "09:00:00", 500, 9, 0, "2001", "IN"}});
    TEntranceDataModule module;
    const auto actions = ReadDay(module, yesterday);
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].Qty, 1);
    EXPECT_EQ(actions[0].VisitorCount, 1);
    EXPECT_EQ(actions[1].VisitorCount, 0);
    EXPECT_DOUBLE_EQ(actions[1].ActionDate, yesterday);   // an unreadable time adds nothing
    // A day without a journal is an ordinary case: nothing is read, and no error is collected
    // either.
    EXPECT_TRUE(ReadDay(module, Day(2026, 3, 18)).empty());   // no journal that day
    EXPECT_TRUE(module.TakeReadErrors().isEmpty());
}

TEST_F(EntranceDataFixture, DamagedJournalGivesNothingAndSaysSo)
{
    ASSERT_TRUE(WriteDamagedTable(Data.EntrancePath + QStringLiteral("EntJournal.DBF"), "garbage"));
    TEntranceDataModule module;
    // A journal that cannot be read is not thrown but gives an empty day; the error waits in
    // TakeReadErrors, so a caller has to ask for it.
    EXPECT_TRUE(ReadDay(module, Day(2026, 3, 20)).empty());
    const QStringList errors = module.TakeReadErrors();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("EntJournal.DBF"))) << errors[0].toStdString();
}

TEST_F(EntranceDataFixture, JournalWithoutItsFieldsRaisesNamingTheFile)
{
    // A sound table that lacks the journal's other fields. Unlike a damaged file, this is thrown
    // by OpenDay and not collected.
    TTable table;
    table.SetDatabaseName(Data.EntrancePath);
    table.SetTableName(QStringLiteral("EntJournal.DBF"));
    table.FieldDefs().Add(QStringLiteral("STATION"), ftInteger);
    table.CreateTable();
    TEntranceDataModule module;
    try {
        module.OpenDay(Day(2026, 3, 20), false);
        FAIL() << "no error";
    } catch (const Exception &error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("EntJournal.DBF"))) << error.Message().toStdString();
    }
}

TEST_F(EntranceDataFixture, MissingSubscriptionTablesStopTheModule)
{
    for (const char *name : {"Subscribers.DBF", "Subscriptions.DBF"}) {
        ASSERT_TRUE(QFile::remove(Data.EntrancePath + QString::fromLatin1(name)));
        try {
            // The subscription tables are opened while the module is made, so the error comes out
            // of the constructor and there is no module to use.
            TEntranceDataModule module;
            FAIL() << "made without " << name;
        } catch (const EDBEngineError &error) {
            EXPECT_EQ(error.ErrorCode(), TDbErrorCode::TableNotFound) << name;
        }
    }
}

} // namespace EntranceDataTest
