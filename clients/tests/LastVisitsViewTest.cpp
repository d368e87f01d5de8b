/*
 * Checks the calendar of a client's visit days, which the view fills from one of two sources: the
 * client's row in the visits table, or the visitor logs kept per day. Prepare sets the client and
 * the twelve months shown and uses the visits row; SetAllVisits(true) switches to the logs, and
 * MoveMonths shifts the months. Days read from the logs are held by the view, and DaysRead lists
 * them so that the tests can see what was read and in which order. The fixture writes the tables
 * into a fresh temporary folder for each test.
 */
#include "clients/Client.h"
#include "clients/LastVisitsView.h"
#include "clients/tests/ClientTablesWriter.h"
#include "testing/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace LastVisitsTesting {

// Now is 15 March 2026 at noon. Client 10 keeps three last visits in ClVisits.DB; the visitor
// logs hold today (Log.DB: two entrances and a re-entry), 2 March 2026 (one entrance), 20 May 2025
// and 10 March 2025 (each one entrance); client 20 has no visits row.
class VisitDays : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Log = Dir.path();
        // The row and the logs differ on purpose: 14 February 2026 and 31 December 2024 stand only
        // in this row, so a test can tell by the bold days which source was used.
        CreateClientVisitsTable(Log, {{.Client = 10,
                                       .LastVisits = {QDateTime(QDate(2026, 3, 2), QTime(19, 5)),
                                                      QDateTime(QDate(2026, 2, 14), QTime(20, 0)),
                                                      QDateTime(QDate(2024, 12, 31), QTime(21, 0))},
                                       .FirstVisit = QDate(2024, 12, 31),
                                       .Amount = 3}});
        CreateVisitorLog(Log, "Log.DB",
                         {{10, QDateTime(Today, QTime(9, 0)), 1}, {20, QDateTime(Today, QTime(9, 30)), 1},
                          {10, QDateTime(Today, QTime(11, 15)), 2}, {10, QDateTime(Today, QTime(11, 45)), 1}});
        // The log of a past day is named by year, month and day in two digits each: 2 March 2026
        // is 260302.db. Log.DB holds the current day.
        CreateVisitorLog(Log, "260302.db", {{10, QDateTime(QDate(2026, 3, 2), QTime(19, 5)), 1}});
        CreateVisitorLog(Log, "250520.db", {{10, QDateTime(QDate(2025, 5, 20), QTime(12, 0)), 1}});
        CreateVisitorLog(Log, "250310.db", {{10, QDateTime(QDate(2025, 3, 10), QTime(13, 0)), 1}});
        Ann.SetID(10);
        Ann.SetName("Dam");
        Ann.FFirstName = "Ann";
        Bob.SetID(20);
        Bob.SetName("Smit");
    }
    // BoldDays is a set without an order, so the days are sorted before they are compared with a
    // list.
    QList<QDate> Bold(TLastVisitsView &view)
    {
        QList<QDate> days = view.Calender().BoldDays().values();
        std::sort(days.begin(), days.end());
        return days;
    }
    const QDate Today{2026, 3, 15};
    // Built from Today, so it has to be declared after it: members are initialized in the order of
    // their declaration.
    const QDateTime Now{Today, QTime(12, 0)};
    QTemporaryDir Dir;
    QString Log;
    TClient Ann, Bob;
};

TEST_F(VisitDays, TwoSources)
{
    TLastVisitsView view(Log);
    view.Prepare(&Ann, Now);
    EXPECT_EQ(view.NameText(), "Ann Dam");
    EXPECT_FALSE(view.FirstVisitText().isEmpty());
    EXPECT_EQ(view.CountText(), "3");
    // Twelve whole months that end with the month of Now.
    EXPECT_EQ(view.Calender().FirstDate(), QDate(2025, 4, 1));
    EXPECT_EQ(view.Calender().LastDate(), QDate(2026, 3, 31));
    // The visit of 31 December 2024 lies before the shown months.
    EXPECT_EQ(Bold(view), (QList<QDate>{{2026, 2, 14}, {2026, 3, 2}}));
    // The visits row was enough so far; no log is read until all visits are asked for.
    EXPECT_TRUE(view.DaysRead().isEmpty());

    view.SetAllVisits(true);
    // 14 February drops out because no log has it. 10 March 2025 has a log but lies before 1 April
    // 2025, the first day shown.
    EXPECT_EQ(Bold(view), (QList<QDate>{{2025, 5, 20}, {2026, 3, 2}, Today}));
    EXPECT_EQ(view.GetHintText(Today), "First entrance : 11:45:00\r\n3 entrance(s)");
    EXPECT_EQ(view.GetHintText(QDate(2026, 3, 2)), "First entrance : 19:05:00\r\n1 entrance(s)");
    view.SetAllVisits(false);
    EXPECT_EQ(view.GetHintText(QDate(2026, 3, 2)), "First entrance : 19:05:00");

    // A client without a visits row: empty labels and no visit days.
    view.Prepare(&Bob, Now);
    // The same view showed Ann before, so this also proves that Prepare clears the former client's
    // labels and days. Bob's entrance of today stays unseen, as it stands only in the log.
    EXPECT_EQ(view.CountText(), "");
    EXPECT_EQ(view.FirstVisitText(), "");
    EXPECT_TRUE(view.Calender().BoldDays().isEmpty());
}

TEST_F(VisitDays, MonthsAreReadOnceAndNeverAfterToday)
{
    TLastVisitsView view(Log);
    view.Prepare(&Ann, Now);
    view.SetAllVisits(true);
    // Counts both ends: 1 April 2025 to 15 March 2026 is 348 days apart and so 349 days. The last
    // 16 days of March are shown but not read. Days without a log count as read too.
    const qsizetype year = QDate(2025, 4, 1).daysTo(Today) + 1;
    ASSERT_EQ(view.DaysRead().size(), year);
    EXPECT_EQ(view.DaysRead().first(), QDate(2025, 4, 1));
    EXPECT_EQ(view.DaysRead().last(), Today);

    view.SetAllVisits(false);
    view.SetAllVisits(true);
    EXPECT_EQ(view.DaysRead().size(), year);

    // One month back reads that month only, not the day already held.
    view.MoveMonths(-1);
    ASSERT_EQ(view.DaysRead().size(), year + 31);
    EXPECT_EQ(view.DaysRead().last(), QDate(2025, 3, 31));
    EXPECT_TRUE(view.Calender().BoldDays().contains(QDate(2025, 3, 10)));
    // The months shown now run to the end of April 2026, which lies wholly after Today, so nothing
    // is added.
    view.MoveMonths(2);
    EXPECT_EQ(view.DaysRead().size(), year + 31);
    QSet<QDate> distinct;
    for (const QDate &day : view.DaysRead())
        EXPECT_TRUE(!distinct.contains(day) && (distinct.insert(day), true)) << day.toString(Qt::ISODate).toStdString();
    for (const QDate &day : view.DaysRead())
        EXPECT_LE(day, Today);
    // Ann's six log rows fall on four days. 10 March 2025 is among them, although its month is no
    // longer shown.
    EXPECT_EQ(view.AllMemData().size(), 4);
}

TEST_F(VisitDays, DamagedLogShowsNoVisitsThatDay)
{
    QFile damaged(QDir(Log).filePath("250520.db"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write(QByteArray(300, '\x7f'));
    // Closed before the view reads the folder, so that the 300 bytes are on disk and not in a
    // buffer.
    damaged.close();
    // Has to exist before the view does its reading, or the message about the damaged log would
    // not be caught.
    TestSupport::LogCapture log;
    TLastVisitsView view(Log);
    view.Prepare(&Ann, Now);
    view.SetAllVisits(true);
    EXPECT_EQ(Bold(view), (QList<QDate>{{2026, 3, 2}, Today}));
    EXPECT_EQ(log.Lines().filter("client 10").filter("250520.db").size(), 1) << log.Text().toStdString();
    // Reading must leave the damaged file as it is, neither repaired nor emptied.
    EXPECT_EQ(QFileInfo(damaged).size(), 300);
}

} // namespace LastVisitsTesting
