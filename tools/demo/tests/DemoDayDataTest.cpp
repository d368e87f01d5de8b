#include "tools/demo/DemoDayData.h"

#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "reports/framework/CheckDataModule.h"
#include "reports/framework/OrderedDataModule.h"
#include "reports/framework/ReportPeriod.h"
#include "till-config/PaymentList.h"
#include "tools/demo/DemoPayments.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace DemoDayDataTests {

// The demo's days read back through the report modules: a Friday with every shift closed and
// money actions, the running day with open shifts, open tables and rooms at both ends.
TEST(DemoDayData, ShiftsMoneyActionsAndOpenOrdersReadBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.path() + u'/';
    const QDate today(2024, 5, 13);   // a Monday: the bistro is closed
    WriteDemoPayments(data);
    WriteDemoDayData(data, today);
    TDravikData settings;
    settings.DataPath = settings.ResultsPath = data;
    SetDravikData(&settings);
    SetReportClock([today] { return QDateTime(today, QTime(13, 0)); });
    FreePayments();
    {
        TCheckDataPump checks;
        ASSERT_TRUE(checks.OpenDay(double(DateToDayNumber(QDate(2024, 5, 10)))));
        int closedShifts = 0, openShifts = 0, actions = 0;
        for (int i = 0; i < checks.Count(); ++i) {
            closedShifts += checks.Items(i).WorkTimeRecord;
            openShifts += checks.Items(i).StartShiftRecord;
            actions += bool(checks.Items(i).CheckMoneyAction);
        }
        EXPECT_EQ(closedShifts, 4);
        EXPECT_EQ(openShifts, 0);
        EXPECT_GT(actions, 4);
        checks.CloseDay();
        ASSERT_TRUE(checks.OpenDay(double(DateToDayNumber(today))));
        openShifts = 0;
        for (int i = 0; i < checks.Count(); ++i)
            openShifts += checks.Items(i).StartShiftRecord;
        EXPECT_EQ(openShifts, 1);   // the shop's morning shift

        TTablesDataPump tables;
        ASSERT_TRUE(tables.OpenDay(double(DateToDayNumber(today))));
        EXPECT_EQ(tables.OrderData().Count(), 5);
        ASSERT_TRUE(tables.OpenDay(double(DateToDayNumber(today.addDays(-1)))));
        EXPECT_EQ(tables.OrderData().Count(), 1);
        TRoomsDataPump rooms;
        ASSERT_TRUE(rooms.OpenDay(double(DateToDayNumber(today.addDays(-1)))));
        EXPECT_EQ(rooms.OrderData().Count(), 2);
    }
    FreePayments();
    SetReportClock({});
    SetDravikData(nullptr);
}

} // namespace DemoDayDataTests
