#pragma once
#include "core/DravikData.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/DayNumber.h"
#include "reports/framework/ReportPeriod.h"
#include "testing/ProgramDateForm.h"

#include <gtest/gtest.h>

#include <optional>

namespace TestSupport {

inline double ReportDay(int year, int month, int day)
{
    return double(DateToDayNumber(QDate(year, month, day)));
}

// A time of day as the fraction of a day number.
inline double ReportTime(int hour, int minute)
{
    return (hour * 60 + minute) / 1440.0;
}

// Report periods on a fixed clock (Wednesday 15 May 2024, noon), a data module with the default
// business day (07:00 to 06:00 the next morning) and dates shown as "dd/mm/yyyy" unless a test
// sets another form.
class ReportDayFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDravikData(&Data);
        SetDateForm("dd/mm/yyyy", u'/');
        SetNow(QDateTime(QDate(2024, 5, 15), QTime(12, 0)));
    }
    void TearDown() override
    {
        SetReportClock({});
        FDateForm.reset();
        SetDravikData(nullptr);
    }
    // The program's short date form until the test ends.
    void SetDateForm(const char *shortDate, QChar separator)
    {
        FDateForm.reset();
        FDateForm.emplace(shortDate, separator);
    }
    static void SetNow(const QDateTime &now)
    {
        SetReportClock([now] { return now; });
    }

    TDravikData Data;

private:
    std::optional<TestSupport::TProgramDateForm> FDateForm;
};

} // namespace TestSupport
