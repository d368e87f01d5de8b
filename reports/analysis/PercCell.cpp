/*
 * Adds up closed shifts into worked days, salary cost and the span from earliest start to latest
 * end, keeping each shift as a detail cell. ShiftLength decides which records count and SalaryOf
 * prices them. Add merges only the sums and the span, and Divide sets the shares afterwards, for
 * the cell and its shifts alike.
 */
#include "reports/analysis/PercCell.h"

#include "reports/framework/CheckDataModule.h"
#include "reports/framework/CubeDimension.h"

#include <cfenv>
#include <cmath>

namespace {

// Date-times are day numbers in doubles: a shift from 22:00 to 22:00 the next day differs from 1.0
// in its last bits, and must still count as one whole day.
constexpr double OneDay = 1.0 + 1e-9;

} // namespace

double TPercCell::ShiftLength(const TCheckRecord &record)
{
    if (!record.WorkTimeRecord)
        return -1;
    const double days = std::fabs(record.EndShift - record.StartShift);
    // A length of 1.5 days is refused, while one a few bits above 1.0 passes and is cut to exactly
    // 1.0 below.
    if (days > OneDay)
        return -1;
    return std::min(days, 1.0);
}

// Works on the raw scaled integer, so the result has the same scale as `hourly`: half a day at a
// raw cost of 1000 gives 24 * 0.5 * 1000 = 12000.
Money TPercCell::SalaryOf(double days, Money hourly)
{
    // The wide intermediate keeps the product of hours and the scaled cost exact enough for the
    // last digit; nearbyint rounds halves to even in the default rounding mode.
    const long double raw = 24.0L * static_cast<long double>(days) * static_cast<long double>(hourly.Raw());
    return Money::FromRaw(static_cast<std::int64_t>(std::nearbyint(raw)));
}

void TPercCell::ProcessData(const TCheckRecord &record)
{
    const double days = ShiftLength(record);
    if (days < 0)
        return;
    const Money salary = SalaryOf(days, record.Salary);
    FWorkTime += days;
    FSalary += salary;
    // Zero stands for no start yet; without that test no real start could ever be earlier.
    if (FStartTime == 0 || record.StartShift < FStartTime)
        FStartTime = record.StartShift;
    if (record.EndShift > FEndTime)
        FEndTime = record.EndShift;
    auto detail = std::make_unique<TPercCell>();
    // Filled field by field, because ProcessData on the detail would create a detail of its own,
    // and so on without end.
    detail->FWorkTime = days;
    detail->FStartTime = record.StartShift;
    detail->FEndTime = record.EndShift;
    detail->FSalary = salary;
    FDetails.push_back(std::move(detail));
}

void TPercCell::Add(const TPercCell *value)
{
    if (!value)
        return;
    FWorkTime += value->FWorkTime;
    FSalary += value->FSalary;
    FExtraSalary += value->FExtraSalary;
    // A cell without shifts has start 0, which must not win as the earliest.
    if (value->FStartTime != 0 && (FStartTime == 0 || value->FStartTime < FStartTime))
        FStartTime = value->FStartTime;
    if (value->FEndTime > FEndTime)
        FEndTime = value->FEndTime;
}

void TPercCell::Divide(const TPercCell *value)
{
    if (!value)
        return;
    const auto share = [](Money &percent, double part, double total) {
        if (total != 0)
            percent = Money::FromDouble(part * 100 / total);
    };
    share(FTimePercent, FWorkTime, value->FWorkTime);
    SetCubeShare(FSalaryPercent, FSalary, value->FSalary);
    for (const auto &detail : FDetails) {
        // Shifts are measured against the reference, not against their own cell: with a reference
        // of 2 days, a cell of 0.5 gets 25 and its shift of 0.25 gets 12.5.
        share(detail->FTimePercent, detail->FWorkTime, value->FWorkTime);
        SetCubeShare(detail->FSalaryPercent, detail->FSalary, value->FSalary);
    }
}

void TPercCell::Reset()
{
    FStartTime = FEndTime = FWorkTime = 0;
    FSalary = FExtraSalary = FTimePercent = FSalaryPercent = Money();
    // This destroys the detail cells, so pointers obtained from Detail are no longer valid.
    FDetails.clear();
}

const TPublishedClass &TPercCell::Published()
{
    static const TPublishedClass table = [] {
        using K = TPublishedKind;
        using C = TPercCell;
        TPublishedClass t(QStringLiteral("TPercCell"));
        t.Add(QStringLiteral("StartTime"), K::DateTime, &C::StartTime, &C::SetStartTime);
        t.Add(QStringLiteral("EndTime"), K::DateTime, &C::EndTime, &C::SetEndTime);
        t.Add(QStringLiteral("WorkTime"), K::DateTime, &C::WorkTime, &C::SetWorkTime);
        t.Add(QStringLiteral("Salary"), K::Money, &C::Salary, &C::SetSalary);
        t.Add(QStringLiteral("ExtraSalary"), K::Money, &C::ExtraSalary, &C::SetExtraSalary);
        // The shares have no setter, as they are meant to come from Divide; the other entries can
        // be written by scripts.
        t.Add(QStringLiteral("TimePercent"), K::Money, &C::TimePercent);
        t.Add(QStringLiteral("SalaryPercent"), K::Money, &C::SalaryPercent);
        return t;
    }();
    return table;
}
