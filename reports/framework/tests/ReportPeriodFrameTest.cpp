#include "reports/framework/ReportPeriodFrame.h"

#include "reports/framework/tests/ReportDayFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

namespace ReportPeriodFrameTests {

using TestSupport::ReportDay;

QDate DateOf(double day)
{
    return DayNumberToDate(qint64(day));
}

// A frame bound to a period, on the fixture's clock (Wednesday 15 May 2024), counting its beeps
// and change events.
class ReportPeriodFrameFixture : public TestSupport::ReportDayFixture {
protected:
    void SetUp() override
    {
        ReportDayFixture::SetUp();
        Frame = std::make_unique<TReportPeriodFrame>();
        Frame->Beep = [this] { ++Beeps; };
        Frame->OnChange = [this] { ++Changes; };
    }
    void TearDown() override
    {
        Frame.reset();
        ReportDayFixture::TearDown();
    }
    void Bind(int preset, double from, double until)
    {
        Period.SetFromDate(from);
        Period.SetUntilDate(until);
        Period.SetPeriod(preset);
        Frame->SetReportPeriod(&Period);
    }

    TReportPeriod Period;
    std::unique_ptr<TReportPeriodFrame> Frame;
    int Beeps = 0;
    int Changes = 0;
};

} // namespace ReportPeriodFrameTests

using namespace ReportPeriodFrameTests;

TEST_F(ReportPeriodFrameFixture, BindingShowsThePeriod)
{
    Bind(rpNone, ReportDay(2024, 5, 2), ReportDay(2024, 5, 9));
    EXPECT_EQ(Frame->PeriodComboBox->currentIndex(), -1);
    EXPECT_EQ(Frame->GetPeriod(), 0);
    EXPECT_EQ(Frame->FromPicker->date(), QDate(2024, 5, 2));
    EXPECT_EQ(Frame->UntilPicker->date(), QDate(2024, 5, 9));
    EXPECT_FALSE(Frame->MonthComboBox->isEnabled());

    Period.SetPeriod(rpMonth);
    Period.SetMonth(1);
    Frame->UpdateControls();
    EXPECT_EQ(Frame->GetPeriod(), rpMonth);
    EXPECT_TRUE(Frame->MonthComboBox->isEnabled());
    EXPECT_EQ(Frame->MonthComboBox->currentIndex(), 1);
    EXPECT_EQ(Changes, 0);   // showing is no change
    EXPECT_EQ(Beeps, 0);
}

TEST_F(ReportPeriodFrameFixture, MonthWithoutAMonthTakesTheCurrentOneUpToToday)
{
    Bind(rpNone, ReportDay(2024, 1, 2), ReportDay(2024, 1, 9));
    Frame->PeriodComboBox->setCurrentIndex(Frame->PeriodComboBox->findData(int(rpMonth)));
    EXPECT_EQ(Frame->MonthComboBox->currentIndex(), 4);
    EXPECT_EQ(Period.Period(), rpMonth);
    EXPECT_EQ(Period.Month(), 4);
    EXPECT_EQ(DateOf(Period.FromDate()), QDate(2024, 5, 1));
    EXPECT_EQ(DateOf(Period.UntilDate()), QDate(2024, 5, 15));
    EXPECT_EQ(Frame->UntilPicker->date(), QDate(2024, 5, 15));
    EXPECT_EQ(Changes, 1);

    // A later month than today's lies in the year before, its whole length.
    Frame->MonthComboBox->setCurrentIndex(7);
    EXPECT_EQ(DateOf(Period.FromDate()), QDate(2023, 8, 1));
    EXPECT_EQ(DateOf(Period.UntilDate()), QDate(2023, 8, 31));
    EXPECT_EQ(Period.Month(), 7);

    // Another preset clears and locks the month.
    Frame->PeriodComboBox->setCurrentIndex(Frame->PeriodComboBox->findData(int(rpYesterday)));
    EXPECT_EQ(Period.Month(), -1);
    EXPECT_FALSE(Frame->MonthComboBox->isEnabled());
    EXPECT_EQ(DateOf(Period.FromDate()), QDate(2024, 5, 14));
}

TEST_F(ReportPeriodFrameFixture, AnUntilDateBeforeTheFromDateTurnsRedWithOneBeep)
{
    Bind(rpToday, ReportDay(2024, 5, 10), ReportDay(2024, 5, 12));
    Frame->UntilPicker->setDate(QDate(2024, 5, 8));
    EXPECT_TRUE(Frame->UntilMarkedRed());
    EXPECT_EQ(Frame->UntilPicker->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::red));
    EXPECT_EQ(Beeps, 1);
    Frame->UntilPicker->setDate(QDate(2024, 5, 7));
    EXPECT_EQ(Beeps, 1);
    EXPECT_EQ(DateOf(Period.UntilDate()), QDate(2024, 5, 7));
    // A typed date makes a free range and raises no change.
    EXPECT_EQ(Period.Period(), rpNone);
    EXPECT_EQ(Frame->PeriodComboBox->currentIndex(), -1);
    EXPECT_EQ(Changes, 0);

    Frame->UntilPicker->setDate(QDate(2024, 5, 11));
    EXPECT_FALSE(Frame->UntilMarkedRed());
    EXPECT_NE(Frame->UntilPicker->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::red));
    EXPECT_EQ(Beeps, 1);
}

TEST_F(ReportPeriodFrameFixture, ADateBefore1999ClearsThePresetOnly)
{
    Bind(rpYesterday, ReportDay(2024, 5, 14), ReportDay(2024, 5, 14));
    Frame->PeriodComboBox->setCurrentIndex(Frame->PeriodComboBox->findData(int(rpMonth)));
    Frame->FromPicker->setDate(QDate(1998, 12, 31));
    EXPECT_EQ(DateOf(Period.FromDate()), QDate(2024, 5, 1));
    EXPECT_EQ(DateOf(Period.UntilDate()), QDate(2024, 5, 15));
    EXPECT_EQ(Period.Period(), rpNone);
    EXPECT_EQ(Period.Month(), -1);
    EXPECT_EQ(Frame->PeriodComboBox->currentIndex(), -1);
    EXPECT_FALSE(Frame->MonthComboBox->isEnabled());
    EXPECT_EQ(Beeps, 0);
}

TEST_F(ReportPeriodFrameFixture, WeekDayItemsAreTheBitsOfThePeriod)
{
    Bind(rpToday, ReportDay(2024, 5, 15), ReportDay(2024, 5, 15));
    const QList<QAction *> items = Frame->WeekDaysComboBox->menu()->actions();
    ASSERT_EQ(items.size(), 7);
    items[6]->trigger();   // Sunday, as the user clicks it
    EXPECT_EQ(Period.WeekDays(), 1 << 6);
    Frame->ClickWeekDay(0);
    EXPECT_EQ(Period.WeekDays(), (1 << 6) | 1);
    items[6]->trigger();
    EXPECT_EQ(Period.WeekDays(), 1);
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_FALSE(items[6]->isChecked());
    EXPECT_EQ(Changes, 3);
}

TEST_F(ReportPeriodFrameFixture, TheTimeWindowFollowsUseTime)
{
    Data.OpenTime = QTime(8, 0);
    Data.CloseTime = QTime(2, 30);
    Bind(rpToday, ReportDay(2024, 5, 15), ReportDay(2024, 5, 15));
    EXPECT_FALSE(Frame->FromTimePicker->isEnabled());
    Frame->UseTimeCheckBox->click();
    EXPECT_TRUE(Period.TimeRangeUse());
    EXPECT_DOUBLE_EQ(Period.FromTime(), TestSupport::ReportTime(8, 0));
    EXPECT_DOUBLE_EQ(Period.UntilTime(), TestSupport::ReportTime(2, 30));
    Frame->OnlyRangeBox->click();
    EXPECT_TRUE(Period.OnlyRange());

    Frame->UseTimeCheckBox->click();
    EXPECT_FALSE(Period.TimeRangeUse());
    EXPECT_EQ(Period.FromTime(), 0);
    EXPECT_EQ(Period.UntilTime(), 0);
    EXPECT_FALSE(Period.OnlyRange());
    EXPECT_FALSE(Frame->OnlyRangeBox->isEnabled());
}
